// Workbooks written to .xlsx and .csv files and read back in process, and the
// files that cannot be read or written.

#include "tests/modules/xls/XlsModuleFixture.h"

#include "modules/xls/QyrXlsCsv.h"
#include "modules/xls/QyrXlsFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace qyrtest;

namespace {

class XlsFiles : public XlsModule
{
protected:
    QString P(const QString& AName) const { return Dir.filePath(AName); }
    static QByteArray Bytes(const QString& APath)
    {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void Put(const QString& APath, const QByteArray& ABytes)
    {
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
    }
    // A workbook with every cell kind, styles, a span, widths, heights and a freeze.
    void WriteSample(const QString& AFile)
    {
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

    QTemporaryDir Dir;
};

TEST_F(XlsFiles, XlsxRoundTripKeepsValuesStylesAndLayout)
{
    WriteSample(P(QStringLiteral("book.xlsx")));
    EXPECT_EQ(Book(), nullptr);
    EXPECT_EQ(Of(QStringLiteral("I")).value(0),
              QStringLiteral("#xls_stop - %1 not opened: the worker opens no files").arg(P(QStringLiteral("book.xlsx"))));
    Run(QStringLiteral("#xls_load fn=") + P(QStringLiteral("book.xlsx")));
    ASSERT_NE(Book(), nullptr);
    EXPECT_EQ(Module()->CurrentSheet(), -1);
    ASSERT_EQ(Book()->SheetCount(), 2);
    const TQyrXlsSheet& s = Book()->Sheet(0);
    EXPECT_EQ(s.Name(), QStringLiteral("Daten"));
    EXPECT_EQ(Book()->Sheet(1).Name(), QStringLiteral("Zweite"));
    EXPECT_EQ(s.FrozenRows(), 1);
    EXPECT_EQ(s.FrozenCols(), 1);
    EXPECT_EQ(s.ColWidths().at(0), 120.0);
    EXPECT_NEAR(s.Row(0).HeightPx, 40.0, 0.01);
    EXPECT_LT(s.Row(1).HeightPx, 0);
    ASSERT_EQ(s.RowCount(), 3);

    Run(QStringLiteral("#xls_sheet n=0\n#xls_row n=1"));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)")),
              QStringLiteral("12.5|7|2026-12-24|2026-12-24 18:30:15|12,50"));
    EXPECT_EQ(s.Row(1).Cells[5].Text, QStringLiteral("line1|line2"));
    EXPECT_EQ(Book()->Style(s.Row(1).Cells[0].Style).NumFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.Row(1).Cells[2].Kind, TQyrXlsCellKind::Date);
    EXPECT_EQ(s.Row(1).Cells[3].Kind, TQyrXlsCellKind::DateSek);
    EXPECT_EQ(s.Row(1).Cells[4].Kind, TQyrXlsCellKind::Text);

    const TQyrXlsRow& head = s.Row(0);
    ASSERT_EQ(head.Cells.size(), 4u);
    EXPECT_EQ(head.Cells[0].Span, 3);
    EXPECT_EQ(head.Cells[3].Text, QStringLiteral("a;b 'c'"));
    const TQyrXlsStyle& hs = Book()->Style(head.Cells[0].Style);
    EXPECT_EQ(hs.FontStyle, QyrXlsFont::Bold);
    EXPECT_TRUE(hs.Filled);
    EXPECT_EQ(hs.FillColor, 0xFFFF00u);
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
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)")),
              QStringLiteral("12.5|8|2026-12-24|2026-12-24 18:30:15|12,50"));
    EXPECT_EQ(Book()->Sheet(0).Row(0).Cells[0].Span, 3);
}

TEST_F(XlsFiles, CsvRoundTripWithSemicolonsAndGermanNumbers)
{
    WriteSample(P(QStringLiteral("book.CSV")));
    const QByteArray bytes = Bytes(P(QStringLiteral("book.CSV")));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), QStringLiteral("Kopf;;;\"a;b 'c'\"\r\n"
                                          "12,50;7;24.12.2026;24.12.2026 18:30:15;\"12,50\";line1|line2\r\n"
                                          ";;gap\r\n"));
    EXPECT_EQ(Of(QStringLiteral("W")).value(0),
              QStringLiteral("#xls_stop - a CSV file holds one sheet: only \"Daten\" is written, 1 more left out"));

    Run(QStringLiteral("#xls_load fn=") + P(QStringLiteral("book.CSV")) + QStringLiteral("\n#xls_sheet n=0\n#xls_row n=1"));
    EXPECT_EQ(Book()->Sheet(0).Name(), QStringLiteral("book"));
    EXPECT_EQ(Fn(QStringLiteral("$XLS_CELL(0)|$XLS_CELL(1)|$XLS_CELL(2)|$XLS_CELL(3)|$XLS_CELL(4)")),
              QStringLiteral("12.5|7|2026-12-24|2026-12-24 18:30:15|12,50"));
    EXPECT_EQ(Book()->Sheet(0).Row(1).Cells[4].Kind, TQyrXlsCellKind::Text);
    Run(QStringLiteral("#xls_stop o=N fn=") + P(QStringLiteral("again.csv")));
    EXPECT_EQ(Bytes(P(QStringLiteral("again.csv"))), Bytes(P(QStringLiteral("book.CSV"))));
}

TEST_F(XlsFiles, CsvFieldsThatStayText)
{
    const auto book = TQyrXlsCsv::Parse(
        QStringLiteral("007;1,5;-0,25;12.13.2026;1.234,5;\"quoted 5\";123456789012345678\n\"multi\nline\";x"),
        QStringLiteral("S"));
    const TQyrXlsSheet& s = book->Sheet(0);
    ASSERT_EQ(s.RowCount(), 2);
    const std::vector<TQyrXlsCellKind> kinds = {TQyrXlsCellKind::Text,   TQyrXlsCellKind::Number,
                                                TQyrXlsCellKind::Number, TQyrXlsCellKind::Text,
                                                TQyrXlsCellKind::Text,   TQyrXlsCellKind::Text,
                                                TQyrXlsCellKind::Text};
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
    Put(P(QStringLiteral("cut.xlsx")), good.left(good.size() / 2));
    // A ZIP archive that holds no workbook: a workbook with its parts renamed.
    QByteArray renamed = good;
    renamed.replace("xl/workbook.xml", "xl/workbook.xmx");
    renamed.replace("_rels/.rels", "_rels/.relx");
    Put(P(QStringLiteral("noworkbook.xlsx")), renamed);

    struct TCase
    {
        const char* File;
        const char* Why;
    };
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
        Lines.clear();
        const QString file = P(QString::fromLatin1(c.File));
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
    if (!root) {
        cases.push_back({"locked/old.xlsx", "Permission denied"});
        cases.push_back({"locked/old.csv", ""});
    }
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
    QFile::setPermissions(P(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
    // A good save replaces the old file and leaves no temporary file behind.
    Run(QStringLiteral("#xls_stop o=N fn=") + P(QStringLiteral("old.xlsx")));
    EXPECT_TRUE(Bytes(P(QStringLiteral("old.xlsx"))).startsWith("PK"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
}

}  // namespace
