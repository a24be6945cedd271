// Workbooks written to .xlsx and .csv files and read back in process, and the
// files that cannot be read or written.

#include "tests/modules/xls/XlsModuleFixture.h"

#include "modules/xls/QyrXlsCsv.h"
#include "modules/xls/QyrXlsFiles.h"
#include "modules/xls/QyrXlsxReader.h"
#include "tests/data/DataMainTestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace qyrtest;

namespace {

// Writes workbooks into a temporary folder and reads them back. Files come from the module itself
// through #xls_stop, from Python snippets that imitate other writers, or as raw bytes from Put.
// The tests load them with #xls_load, or call the reader classes directly where a limit or a
// parsed text has to be passed in. They then check cells through the script functions and the
// model. The folder belongs to the fixture object and disappears with it, so no test sees the
// files of another.
class XlsFiles : public XlsModule
{
protected:
    QString P(const QString& AName) const { return Dir.filePath(AName); }
    static QByteArray Bytes(const QString& APath)
    {
        QFile f(APath);
        // The marker keeps a file that cannot be opened apart from an empty one when bytes are
        // compared.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void Put(const QString& APath, const QByteArray& ABytes)
    {
        QFile f(APath);
        // A failed ASSERT leaves only this helper; the calling test runs on and is reported as
        // failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
    }
    // A workbook with every cell kind, styles, a span, widths, heights and a freeze.
    void WriteSample(const QString& AFile)
    {
        // The extension of AFile selects the format, so the same sample serves the XLSX and the
        // CSV test. Kopf spans three columns, which puts the next cell into column 3. The value
        // 12,50 is given without a type and must stay text, in contrast to the number 12,5 in the
        // same row.
        Run(QStringLiteral("#xls_start\n#xls_sheet c=Daten fr=1 fc=1\n#xls_row h=40\n"
                           "#xls_cell z=Kopf cs=3 fs=b cl=yellow bt=medium w=120\n"
                           "#xls_cell z=\"a;b 'c'\" a=c va=c\n"
                           "#xls_row\n#xls_cell z=12,5 y=curr\n#xls_cell z=7 y=int\n"
                           "#xls_cell z=24.12.2026 y=date\n#xls_cell z=\"24.12.2026 18:30:15\" y=datesek\n"
                           "#xls_cell z=12,50\n#xls_cell z=line1|line2 bt=none bl=none br=none bb=none\n"
                           "#xls_row\n#xls_cell n=2 z=gap\n"
                           "#xls_sheet c=Zweite\n#xls_row\n#xls_cell z=second\n"
                           "#xls_stop fn=") +
            AFile);
    }

    // Runs a Python snippet with the temporary folder as its argument.
    void Python(const char* ACode) const
    {
        QProcess p;
        // After -c the folder arrives in the snippet as sys.argv[1].
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(ACode), Dir.path()});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QTemporaryDir Dir;
};

// A workbook as other programs write it: shared strings, rich text, a formula
// with its cached value, a boolean, built-in and custom date formats,
// prefixed element names, cells left out.
const char* const kForeignBook = R"PY(
import sys, zipfile
ns = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
parts = {
 "_rels/.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="x/book.xml"/></Relationships>',
 "x/book.xml": '<x:workbook %s><x:sheets><x:sheet name="Gr&#252;n &amp; Co" sheetId="1" r:id="rId7"/></x:sheets></x:workbook>' % ns,
 "x/_rels/book.xml.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/one.xml"/><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/x/strings.xml"/><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
 "x/strings.xml": '<x:sst %s><x:si><x:t>plain</x:t></x:si><x:si><x:r><x:rPr><x:b/></x:rPr><x:t xml:space="preserve">rich </x:t></x:r><x:r><x:t>text</x:t></x:r><x:rPh><x:t>phonetic</x:t></x:rPh></x:si><x:si><x:t>a_x000D_b &lt;c&gt; &apos;d&apos; &quot;e&quot;</x:t></x:si></x:sst>' % ns,
 "x/styles.xml": '<x:styleSheet %s><x:numFmts count="1"><x:numFmt numFmtId="164" formatCode="[$-407]dd/mm/yyyy\ hh:mm"/></x:numFmts><x:fonts><x:font/><x:font><x:b val="1"/><x:i val="0"/><x:color rgb="FF112233"/></x:font></x:fonts><x:fills><x:fill><x:patternFill patternType="none"/></x:fill><x:fill><x:patternFill patternType="gray125"/></x:fill><x:fill><x:patternFill patternType="solid"><x:fgColor rgb="FFAABBCC"/></x:patternFill></x:fill></x:fills><x:borders><x:border/><x:border><x:left style="dashDot"/><x:right/><x:top style="thick"/><x:bottom/></x:border></x:borders><x:cellStyleXfs><x:xf numFmtId="14"/></x:cellStyleXfs><x:cellXfs><x:xf numFmtId="0"/><x:xf numFmtId="14"/><x:xf numFmtId="164" fontId="1" fillId="2" borderId="1"><x:alignment horizontal="right" vertical="top"/></x:xf><x:xf numFmtId="2"/></x:cellXfs></x:styleSheet>' % ns,
 "x/sheets/one.xml": '<?xml version="1.0"?><!-- made by hand --><x:worksheet %s><x:sheetData><x:row r="2"><x:c r="B2" t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c r="E2" t="s"><x:v>2</x:v></x:c></x:row><x:row r="3"><x:c r="A3" s="1"><x:v>46380</x:v></x:c><x:c r="B3" s="2"><x:v>46380.75</x:v></x:c><x:c r="C3" s="3"><x:f>1+1</x:f><x:v>2</x:v></x:c><x:c r="D3" t="str"><x:f>"a"&amp;"b"</x:f><x:v>ab</x:v></x:c><x:c r="E3" t="b"><x:v>1</x:v></x:c><x:c r="F3" t="inlineStr"><x:is><x:t><![CDATA[<raw>]]></x:t></x:is></x:c><x:c r="G3" s="3"/></x:row></x:sheetData></x:worksheet>' % ns,
}
with zipfile.ZipFile(sys.argv[1] + "/foreign.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
def book(name, sheet):
    with zipfile.ZipFile(sys.argv[1] + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="rId1" Type="t/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", sheet)
book("huge.xlsx", "<worksheet><sheetData>%s</sheetData></worksheet>" % "".join('<row r="%d"><c r="XFD%d"><v>1</v></c></row>' % (r, r) for r in range(1, 10)))
book("cutxml.xlsx", '<worksheet><sheetData><row r="1"><c r="A1"><v>1')
book("badattr.xlsx", '<worksheet><sheetData><row r="1><c r="A1"><v>1</v></c></row></sheetData></worksheet>')
)PY";

TEST_F(XlsFiles, ReadsWorkbooksOfOtherWriters)
{
    Python(kForeignBook);
    // Loading selects neither sheet nor row, so both are chosen here before $XLS_CELL is asked.
    Run(QStringLiteral("#xls_load fn=") + P(QStringLiteral("foreign.xlsx")) + QStringLiteral("\n#xls_sheet n=0\n#xls_row n=1"));
    ASSERT_EQ(Book()->SheetCount(), 1);
    EXPECT_EQ(Book()->Sheet(0).Name(), QStringLiteral("Grün & Co"));
    // The file holds only rows 2 and 3. The missing first row is added empty, so that row r of the
    // file stays at index r - 1.
    EXPECT_EQ(Book()->Sheet(0).RowCount(), 3);
    EXPECT_TRUE(Book()->Sheet(0).Row(0).Cells.empty());
    // B2 is column 1, the cell without a reference follows it as column 2, and E2 is column 4,
    // which makes 5 cells with gaps. Rich text is joined from its runs without the phonetic part,
    // and _x000D_ turns into a carriage return.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_COUNT(cells)|$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(4)")),
              QStringLiteral("5||plain|rich text|a\rb <c> 'd' \"e\""));
    Run(QStringLiteral("#xls_row n=2"));
    // The serial number 46380 is 24 December 2026, and the fraction .75 is 18:00. Formula cells
    // give their cached value, the boolean gives 1, and G3, which has a style but no value, gives
    // an empty text.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)|$XLS_CELL(5)|$XLS_CELL(6)")),
              QStringLiteral("2026-12-24|2026-12-24 18:00:00|2|ab|1|<raw>|"));
    const TQyrXlsRow& row = Book()->Sheet(0).Row(2);
    // Dates are stored as plain numbers, so only the number format tells them apart: built-in
    // format 14 makes a date, and the custom format with hh:mm makes a date with minutes.
    EXPECT_EQ(row.Cells[0].Kind, TQyrXlsCellKind::Date);
    EXPECT_EQ(row.Cells[1].Kind, TQyrXlsCellKind::DateMin);
    EXPECT_EQ(row.Cells[2].Kind, TQyrXlsCellKind::Number);
    const TQyrXlsStyle& styled = Book()->Style(row.Cells[1].Style);
    // The font says b val="1" and i val="0". An element that is present but switched off must not
    // count, so bold alone remains.
    EXPECT_EQ(styled.FontStyle, QyrXlsFont::Bold);
    // Colours in the file carry an alpha byte in front, which is dropped: FF112233 becomes
    // 0x112233.
    EXPECT_EQ(styled.FontColor, 0x112233u);
    EXPECT_TRUE(styled.Filled);
    EXPECT_EQ(styled.FillColor, 0xAABBCCu);
    EXPECT_EQ(styled.Left, TQyrXlsBorder::DashDotted);
    EXPECT_EQ(styled.Top, TQyrXlsBorder::Thick);
    EXPECT_EQ(styled.HAlign, TQyrXlsHAlign::Right);
    EXPECT_EQ(styled.VAlign, TQyrXlsVAlign::Top);
    // Format 2 is built in and has no entry in the styles part; the reader has to supply its text
    // itself.
    EXPECT_EQ(Book()->Style(row.Cells[2].Style).NumFormat, QStringLiteral("0.00"));

    for (const char* broken : {"cutxml.xlsx", "badattr.xlsx"}) {
        const QString e = RunError(QStringLiteral("#xls_load fn=") + P(QString::fromLatin1(broken)));
        // The message names both the file and the part inside the archive where the XML breaks
        // off.
        EXPECT_TRUE(e.contains(P(QString::fromLatin1(broken)) + QStringLiteral(": xl/worksheets/sheet1.xml: ")))
            << e.toStdString();
    }

    // Cells spread far apart are refused before they fill the memory.
    try {
        // The nine rows each have a single value in XFD, the column 16384. Filling the gaps would
        // take 147456 cells, and the limit of 100000 is passed at the seventh row. The direct call
        // allows a limit far below what a real sheet may need.
        TQyrXlsxReader::Load(P(QStringLiteral("huge.xlsx")), 100000);
        // Reached only when the load did not throw; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("xl/worksheets/sheet1.xml: more than 100000 cells")))
            << e.message().toStdString();
    }
}

// Workbooks whose parts would inflate far beyond their stored size (a sheet
// padded with 40 MB of blanks packs a thousand to one), or beyond a total.
const char* const kInflatingBooks = R"PY(
import sys, zipfile
def book(name, parts):
    with zipfile.ZipFile(sys.argv[1] + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="rId1" Type="t/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        for part, data in parts:
            z.writestr(part, data)
pad = " " * (40 * 1024 * 1024)
book("bomb.xlsx", [("xl/worksheets/sheet1.xml", '<worksheet><sheetData><row r="1"><c r="A1"><v>7</v></c></row>' + pad + '</sheetData></worksheet>')])
book("many.xlsx", [("xl/worksheets/sheet1.xml", '<worksheet><sheetData><row r="1"><c r="A1"><v>8</v></c></row></sheetData></worksheet>')] +
     [("xl/media/pad%d.bin" % i, pad[:3 * 1024 * 1024]) for i in range(4)])
)PY";

TEST_F(XlsFiles, ArchivesThatWouldInflateBeyondTheLimitsAreRefusedUnread)
{
    Python(kInflatingBooks);
    const QString bomb = P(QStringLiteral("bomb.xlsx")), many = P(QStringLiteral("many.xlsx"));
    const QString ratio = QStringLiteral("cannot read %1: xl/worksheets/sheet1.xml would inflate to 40 MB from ");
    const QString ratioEnd = QStringLiteral("more than 200 times its stored size (setting [XLS] MaxInflateRatio)");
    QString e = RunError(QStringLiteral("#xls_load fn=") + bomb);
    // The message is compared in two halves because the stored size between them depends on how
    // well the compressor packed the blanks.
    EXPECT_TRUE(e.contains(ratio.arg(bomb)) && e.endsWith(ratioEnd)) << e.toStdString();
    // The refused load leaves no workbook open.
    EXPECT_EQ(Book(), nullptr);

    // The total: four parts of 3 MB each stay below the size that the ratio
    // is asked of.
    TQyrXlsxLimits tight;
    // Only the total is lowered and the ratio keeps its default. The four parts add up to 12 MB,
    // just over the 10 allowed.
    tight.MaxInflateMB = 10;
    e = qyrtest::ErrorOf([&] { TQyrXlsxReader::Load(many, tight); });
    EXPECT_EQ(e, QStringLiteral("cannot read %1: the archive would inflate to more than 10 MB (setting [XLS] "
                                "MaxInflateMB)")
                     .arg(many));
    // With the default limits the same archive loads, so it was the total alone that stopped it.
    EXPECT_EQ(TQyrXlsxReader::Load(many)->Sheet(0).Row(0).Cells.at(0).Number, 8);

    // Both limits are settings of the program.
    qyrtest::DataMainEnv env;
    // Blanks pack about a thousand to one, so a ratio of 5000 takes that limit out of play and
    // leaves only the total to decide.
    env.WriteWorkerSettings(QStringLiteral("[XLS]\nMaxInflateMB=10\nMaxInflateRatio=5000\n"));
    TdataMain dm;
    dm.InitWorker();
    Context().SetData(&dm);
    // The context only borrows dm. The guard is declared after dm and therefore runs first at the
    // end of the scope, so the context never points to a destroyed object, even when an ASSERT
    // leaves the test early.
    const auto lent = qScopeGuard([this] { Context().SetData(nullptr); });
    e = RunError(QStringLiteral("#xls_load fn=") + many);
    EXPECT_TRUE(e.endsWith(QStringLiteral("more than 10 MB (setting [XLS] MaxInflateMB)"))) << e.toStdString();
    // The setting is read again for each load: with 64 MB allowed the sheet of 40 MB now passes,
    // without another InitWorker.
    dm.Ini()->WriteInteger(QStringLiteral("XLS"), QStringLiteral("MaxInflateMB"), 64);
    EXPECT_EQ(RunError(QStringLiteral("#xls_load fn=") + bomb), QString());
    ASSERT_NE(Book(), nullptr);
    EXPECT_EQ(Book()->Sheet(0).Row(0).Cells.at(0).Number, 7);
}

// Sheets and shared strings of several MB, which are read in pieces: plain
// names, prefixed names, and a sheet with a comment in its rows.
const char* const kLargeBooks = R"PY(
import sys, zipfile
rows = 40000
def book(name, p, comment):
    ns = ' xmlns:x="m"' if p else ''
    sst = '<%ssst%s>' % (p, ns) + ''.join('<%ssi><%st>s%d &amp; ä</%st></%ssi>' % (p, p, i, p, p) for i in range(rows)) + '</%ssst>' % p
    cells = []
    for i in range(rows):
        if comment and i == rows // 2:
            cells.append('<!-- </%srow> -->' % p)
        cells.append('<%srow r="%d"><%sc r="A%d"><%sv>%d</%sv></%sc><%sc r="B%d" t="s"><%sv>%d</%sv></%sc><%sc r="C%d" t="inlineStr"><%sis><%st>t%d</%st></%sis></%sc></%srow>'
                     % (p, i + 1, p, i + 1, p, i, p, p, p, i + 1, p, i, p, p, p, i + 1, p, p, i, p, p, p, p))
    sheet = '<?xml version="1.0"?><%sworksheet%s><%ssheetData>' % (p, ns, p) + ''.join(cells) + '</%ssheetData></%sworksheet>' % (p, p)
    with zipfile.ZipFile(sys.argv[1] + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="rId1" Type="t/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
book("large.xlsx", "", False)
book("prefixed.xlsx", "x:", False)
book("commented.xlsx", "", True)
)PY";

TEST_F(XlsFiles, LargeSheetsAndSharedStringsReadWhole)
{
    Python(kLargeBooks);
    // Must equal the number of rows in the snippet above.
    const int rows = 40000;
    // The commented book has a closing row tag inside a comment, placed before row 20001. Code
    // that looks for row ends to cut the sheet into pieces must not take it for a real one.
    for (const char* name : {"large.xlsx", "prefixed.xlsx", "commented.xlsx"}) {
        // The book owns the sheet referenced below, so it has to live as long as the loop over the
        // rows.
        const auto book = TQyrXlsxReader::Load(P(QString::fromLatin1(name)));
        const TQyrXlsSheet& sheet = book->Sheet(0);
        ASSERT_EQ(sheet.RowCount(), rows) << name;
        int wrong = 0;
        for (int i = 0; i < rows; ++i) {
            const TQyrXlsRow& row = sheet.Row(i);
            // The size is tested first, so that the cell accesses behind it stay within the row.
            // Row i holds i as a number, the shared string number i and an inline text; a piece
            // lost or read twice shifts them against each other.
            if (row.Cells.size() != 3 || row.Cells[0].Number != i ||
                row.Cells[1].Text != QString::fromUtf8("s%1 & ä").arg(i) ||
                row.Cells[2].Text != QStringLiteral("t%1").arg(i)) {
                // Reports the first four wrong rows and only counts the others, since one shift
                // could otherwise fill the log with thousands of lines.
                if (++wrong < 5)
                    ADD_FAILURE() << name << " row " << i;
            }
        }
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST_F(XlsFiles, XlsxRoundTripKeepsValuesStylesAndLayout)
{
    WriteSample(P(QStringLiteral("book.xlsx")));
    // A successful #xls_stop closes the workbook it has saved.
    EXPECT_EQ(Book(), nullptr);
    // Without o=N the saved file would be opened for the user. A worker does not do that and says
    // so in the log.
    EXPECT_EQ(Of(QStringLiteral("I")).value(0),
              QStringLiteral("#xls_stop - %1 not opened: the worker opens no files").arg(P(QStringLiteral("book.xlsx"))));
    Run(QStringLiteral("#xls_load fn=") + P(QStringLiteral("book.xlsx")));
    ASSERT_NE(Book(), nullptr);
    // Right after loading no sheet is current, which is shown as -1.
    EXPECT_EQ(Module()->CurrentSheet(), -1);
    ASSERT_EQ(Book()->SheetCount(), 2);
    // This reference and those taken from it point into the loaded workbook. They end with the
    // next #xls_load further down, so the later checks ask Book() anew.
    const TQyrXlsSheet& s = Book()->Sheet(0);
    EXPECT_EQ(s.Name(), QStringLiteral("Daten"));
    EXPECT_EQ(Book()->Sheet(1).Name(), QStringLiteral("Zweite"));
    EXPECT_EQ(s.FrozenRows(), 1);
    EXPECT_EQ(s.FrozenCols(), 1);
    EXPECT_EQ(s.ColWidths().at(0), 120.0);
    // A worksheet stores heights in points, so the 40 pixels pass through a conversion each way
    // and are compared with a tolerance.
    EXPECT_NEAR(s.Row(0).HeightPx, 40.0, 0.01);
    // A negative height means that the row has none of its own; the file must not turn it into a
    // fixed value.
    EXPECT_LT(s.Row(1).HeightPx, 0);
    ASSERT_EQ(s.RowCount(), 3);

    Run(QStringLiteral("#xls_sheet n=0\n#xls_row n=1"));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)")),
              QStringLiteral("12.5|7|2026-12-24|2026-12-24 18:30:15|12,50"));
    EXPECT_EQ(s.Row(1).Cells[5].Text, QStringLiteral("line1|line2"));
    EXPECT_EQ(Book()->Style(s.Row(1).Cells[0].Style).NumFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.Row(1).Cells[2].Kind, TQyrXlsCellKind::Date);
    // The file has no cell kind for seconds; the kind is found again from the number format.
    EXPECT_EQ(s.Row(1).Cells[3].Kind, TQyrXlsCellKind::DateSek);
    EXPECT_EQ(s.Row(1).Cells[4].Kind, TQyrXlsCellKind::Text);

    const TQyrXlsRow& head = s.Row(0);
    // Three columns under the span and the cell behind it.
    ASSERT_EQ(head.Cells.size(), 4u);
    EXPECT_EQ(head.Cells[0].Span, 3);
    EXPECT_EQ(head.Cells[3].Text, QStringLiteral("a;b 'c'"));
    const TQyrXlsStyle& hs = Book()->Style(head.Cells[0].Style);
    EXPECT_EQ(hs.FontStyle, QyrXlsFont::Bold);
    EXPECT_TRUE(hs.Filled);
    EXPECT_EQ(hs.FillColor, 0xFFFF00u);
    // Only the top border was given as medium; the left one shows that the thin default survives
    // as well.
    EXPECT_EQ(hs.Top, TQyrXlsBorder::Medium);
    EXPECT_EQ(hs.Left, TQyrXlsBorder::Thin);
    EXPECT_EQ(Book()->Style(head.Cells[3].Style).HAlign, TQyrXlsHAlign::Center);
    EXPECT_EQ(Book()->Style(head.Cells[3].Style).VAlign, TQyrXlsVAlign::Center);
    EXPECT_EQ(Book()->Style(s.Row(1).Cells[5].Style).Top, TQyrXlsBorder::None);
    // The gap before "gap" is filled with empty cells.
    ASSERT_EQ(s.Row(2).Cells.size(), 3u);
    EXPECT_EQ(s.Row(2).Cells[0].Kind, TQyrXlsCellKind::Empty);

    // Changed and saved again, the workbook keeps what it had.
    Run(QStringLiteral("#xls_cell n=1 z=8 y=int\n#xls_stop o=N fn=") + P(QStringLiteral("again.xlsx")) +
        QStringLiteral("\n#xls_load fn=") + P(QStringLiteral("again.xlsx")) +
        QStringLiteral("\n#xls_sheet n=0\n#xls_row n=1"));
    // Only column 1 was changed, from 7 to 8. The other values have now been through the file
    // twice.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)")),
              QStringLiteral("12.5|8|2026-12-24|2026-12-24 18:30:15|12,50"));
    EXPECT_EQ(Book()->Sheet(0).Row(0).Cells[0].Span, 3);

    // A text longer than a cell takes is saved cut, with a warning naming the cell.
    Run(QStringLiteral("#xls_cell n=4 z=") + QString(40000, QChar(0xE4)) + QStringLiteral("\n#xls_stop o=N fn=") +
        P(QStringLiteral("long.xlsx")) + QStringLiteral("\n#xls_load fn=") + P(QStringLiteral("long.xlsx")) +
        QStringLiteral("\n#xls_sheet n=0\n#xls_row n=1"));
    // The limit counts characters and not bytes: 32767 umlauts remain, although each takes two
    // bytes in UTF-8.
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(4)")), QString(32767, QChar(0xE4)));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(1)")), QStringLiteral("8"));
    // The warning counts rows and columns from 1, as a spreadsheet user does, so the cell n=4 in
    // row n=1 is called row 2, column 5.
    EXPECT_TRUE(Of(QStringLiteral("W")).join(u'|').contains(
        QStringLiteral("sheet \"Daten\", row 2, column 5: text cut to 32767 characters")))
        << Of(QStringLiteral("W")).join(u'|').toStdString();
}

TEST_F(XlsFiles, CsvRoundTripWithSemicolonsAndGermanNumbers)
{
    // The extension in capitals must select the CSV format too.
    WriteSample(P(QStringLiteral("book.CSV")));
    const QByteArray bytes = Bytes(P(QStringLiteral("book.CSV")));
    // The byte order mark tells other programs that the file is UTF-8. It is skipped below before
    // the text is compared.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Covered columns become empty fields. The number 12.5 is written by its format as 12,50
    // without quotes, while the text 12,50 is quoted; this is the only thing that tells them apart
    // when the file is read again.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), QStringLiteral("Kopf;;;\"a;b 'c'\"\r\n"
                                          "12,50;7;24.12.2026;24.12.2026 18:30:15;\"12,50\";line1|line2\r\n"
                                          ";;gap\r\n"));
    EXPECT_EQ(Of(QStringLiteral("W")).value(0),
              QStringLiteral("#xls_stop - a CSV file holds one sheet: only \"Daten\" is written, 1 more left out"));

    Run(QStringLiteral("#xls_load fn=") + P(QStringLiteral("book.CSV")) + QStringLiteral("\n#xls_sheet n=0\n#xls_row n=1"));
    // CSV has no place for a sheet name, so the sheet takes the file name without its extension.
    EXPECT_EQ(Book()->Sheet(0).Name(), QStringLiteral("book"));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)")),
              QStringLiteral("12.5|7|2026-12-24|2026-12-24 18:30:15|12,50"));
    EXPECT_EQ(Book()->Sheet(0).Row(1).Cells[4].Kind, TQyrXlsCellKind::Text);
    Run(QStringLiteral("#xls_stop o=N fn=") + P(QStringLiteral("again.csv")));
    // Saving what was read gives the same bytes, so a file does not drift when it is loaded and
    // saved repeatedly.
    EXPECT_EQ(Bytes(P(QStringLiteral("again.csv"))), Bytes(P(QStringLiteral("book.CSV"))));
}

TEST_F(XlsFiles, CsvFieldsThatStayText)
{
    // Only 1,5 and -0,25 become numbers. A number would lose the zeros of 007 and the last digits
    // of the 18-digit value, which a double cannot hold exactly. There is no month 13, a thousands
    // point is not accepted, and quotes mark a field as text.
    const auto book = TQyrXlsCsv::Parse(
        QStringLiteral("007;1,5;-0,25;12.13.2026;1.234,5;\"quoted 5\";123456789012345678\n\"multi\nline\";x"),
        QStringLiteral("S"));
    const TQyrXlsSheet& s = book->Sheet(0);
    // Three lines of text make two rows, because the line break inside the quotes belongs to its
    // field.
    ASSERT_EQ(s.RowCount(), 2);
    const std::vector<TQyrXlsCellKind> kinds = {TQyrXlsCellKind::Text,   TQyrXlsCellKind::Number,
                                                TQyrXlsCellKind::Number, TQyrXlsCellKind::Text,
                                                TQyrXlsCellKind::Text,   TQyrXlsCellKind::Text,
                                                TQyrXlsCellKind::Text};
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ(s.Row(0).Cells.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(s.Row(0).Cells[i].Kind, kinds[i]) << i;
    EXPECT_EQ(s.Row(0).Cells[2].Number, -0.25);
    EXPECT_EQ(s.Row(1).Cells[0].Text, QStringLiteral("multi\nline"));
}

TEST_F(XlsFiles, BadFilesToLoadNameTheFile)
{
    Put(P(QStringLiteral("empty.xlsx")), QByteArray());
    Put(P(QStringLiteral("text.xlsx")), QByteArray("this is no archive at all, just text"));
    Put(P(QStringLiteral("empty.csv")), QByteArray());
    WriteSample(P(QStringLiteral("good.xlsx")));
    const QByteArray good = Bytes(P(QStringLiteral("good.xlsx")));
    // A ZIP archive keeps its directory at the end, so the first half alone cannot be opened.
    Put(P(QStringLiteral("cut.xlsx")), good.left(good.size() / 2));
    // A ZIP archive that holds no workbook: a workbook with its parts renamed.
    QByteArray renamed = good;
    // Part names stand uncompressed in the archive, and replace() changes every occurrence, in the
    // entries and in the directory. The new names have the same length, so all offsets stay right
    // and the archive itself remains readable.
    renamed.replace("xl/workbook.xml", "xl/workbook.xmx");
    renamed.replace("_rels/.rels", "_rels/.relx");
    Put(P(QStringLiteral("noworkbook.xlsx")), renamed);

    struct TCase
    {
        const char* File;
        const char* Why;
    };
    // The files book.ods and noext are never created. Their expected messages show that the format
    // is checked before the existence of the file.
    const TCase cases[] = {
        {"missing.xlsx", "the file does not exist"},
        {"empty.xlsx", "the file is empty"},
        {"text.xlsx", "not a readable ZIP archive"},
        {"cut.xlsx", "not a readable ZIP archive"},
        {"noworkbook.xlsx", "the ZIP archive holds no workbook"},
        {"missing.csv", "the file does not exist"},
        {"empty.csv", "the file is empty"},
        {"book.ods", "unsupported spreadsheet format: ods"},
        {"noext", "unsupported spreadsheet format: no extension"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        // Makes the first error line below belong to this case.
        Lines.clear();
        const QString file = P(QString::fromLatin1(c.File));
        // Each case starts with an open workbook, so the null pointer at the end shows that a
        // failed load closes it as well.
        RunError(QStringLiteral("#xls_start\n#xls_load fn=") + file);
        const QString e = Of(QStringLiteral("E")).value(0);
        EXPECT_TRUE(e.startsWith(QStringLiteral("#xls_load - "))) << e.toStdString();
        EXPECT_TRUE(e.contains(file)) << e.toStdString();
        EXPECT_TRUE(e.contains(QString::fromLatin1(c.Why))) << e.toStdString();
        EXPECT_EQ(Book(), nullptr);
    }
}

TEST_F(XlsFiles, FailedSaveLeavesTheOldFileAndTheWorkbook)
{
    Put(P(QStringLiteral("old.xlsx")), QByteArray("old content"));
    Put(P(QStringLiteral("old.ods")), QByteArray("old content"));
    QDir().mkpath(P(QStringLiteral("locked")));
    Put(P(QStringLiteral("locked/old.xlsx")), QByteArray("old content"));
    Put(P(QStringLiteral("locked/old.csv")), QByteArray("old content"));
    // Without the write permission no new file can be created in the folder, and the old ones
    // cannot be replaced through a temporary file.
    QFile::setPermissions(P(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root = ::geteuid() == 0;  // root writes into any folder

    struct TCase
    {
        const char* File;
        const char* Why;
    };
    std::vector<TCase> cases = {
        {"old.ods", "unsupported spreadsheet format: ods"},
        {"nofolder/new.xlsx", "does not exist"},
    };
    // For root the saves into the locked folder would succeed, so these cases are left out.
    if (!root) {
        cases.push_back({"locked/old.xlsx", "Permission denied"});
        cases.push_back({"locked/old.csv", ""});
    }
    // One workbook serves all cases. This works only because a failed #xls_stop, unlike a
    // successful one, keeps it open.
    Run(QStringLiteral("#xls_start\n#xls_sheet\n#xls_row\n#xls_cell z=new"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        Lines.clear();
        const QString file = P(QString::fromLatin1(c.File));
        RunError(QStringLiteral("#xls_stop fn=") + file);
        const QString e = Of(QStringLiteral("E")).value(0);
        EXPECT_TRUE(e.startsWith(QStringLiteral("#xls_stop - "))) << e.toStdString();
        EXPECT_TRUE(e.contains(file)) << e.toStdString();
        EXPECT_TRUE(e.contains(QString::fromLatin1(c.Why))) << e.toStdString();
        EXPECT_NE(Book(), nullptr);
    }
    EXPECT_EQ(Bytes(P(QStringLiteral("old.ods"))), QByteArray("old content"));
    EXPECT_EQ(Bytes(P(QStringLiteral("locked/old.xlsx"))), QByteArray("old content"));
    EXPECT_EQ(Bytes(P(QStringLiteral("locked/old.csv"))), QByteArray("old content"));
    // Gives the folder its write permission back, since otherwise the temporary directory could
    // not delete the files in it at the end.
    QFile::setPermissions(P(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
    // The library refuses the sheet: the old file stays, no temporary file is left.
    TQyrXlsWorkbook tooLong;
    // RowAt counts from 0 and adds the rows up to its index, so this gives 1048577 rows, one more
    // than a worksheet takes.
    tooLong.Sheet(tooLong.AddSheet(QStringLiteral("Lang"))).RowAt(1048576);
    QStringList warnings;
    try {
        // Called directly, because this workbook was built without a script and is not the one the
        // module holds.
        TQyrXlsFiles::Save(tooLong, P(QStringLiteral("old.xlsx")), warnings);
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("cannot write %1: sheet \"Lang\" has 1048577 rows, a worksheet takes at most "
                                              "1048576")
                                   .arg(P(QStringLiteral("old.xlsx"))));
    }
    EXPECT_EQ(Bytes(P(QStringLiteral("old.xlsx"))), QByteArray("old content"));

    // A good save replaces the old file and leaves no temporary file behind.
    Run(QStringLiteral("#xls_stop o=N fn=") + P(QStringLiteral("old.xlsx")));
    // The workbook from the failed cases is still open and is saved now. A ZIP archive begins with
    // PK, so the old text is gone.
    EXPECT_TRUE(Bytes(P(QStringLiteral("old.xlsx"))).startsWith("PK"));
    // Hidden files are listed too, because a leftover temporary file could have a name that starts
    // with a dot.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
}

}  // namespace
