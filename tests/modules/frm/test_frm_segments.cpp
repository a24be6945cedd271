// Diagram, button, text, memo, picture and map segments by script in
// interactive mode, with the real "var" and "db" modules on a SQLite file.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrFormat.h"
#include "base/QyrTypes.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "pages/QyrDiagram.h"
#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPic.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/modules/frm/FrmPageTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

using namespace QyrInterType;
using qyrtest::SysTablesEnv;

namespace {

// Fixture of the scripts that run without a database parameter. The helpers find a segment by its
// name and go straight on to its grid or diagram, so the name must belong to a segment already
// made, and of the right kind: Seg gives nullptr for an unknown name.
class FrmSegments : public qyrtest::TFrmPageTest
{
protected:
    TQyrDiagram* Dia(const QString& AName) const { return Seg(AName)->Dia(); }
    // A grid segment AName with the columns of AFields and the rows (cells
    // separated by "|").
    void Grid(const QString& AName, const QStringList& AFields, const QStringList& ARows)
    {
        // The columns come from a script, the cells are written directly. Column c has the c-th
        // field of AFields, so "a|b|c" fills columns 0, 1 and 2 of its row. No row is added first:
        // addressing a cell of a row that is not there yet has to make it.
        QString code = QStringLiteral("#grd_seg n=") + AName;
        for (const QString& f : AFields)
            code += QStringLiteral("\n#grd_col f=") + f;
        MustRun(code);
        TQyrSimpleGrid* grid = Seg(AName)->Grid();
        for (int r = 0; r < ARows.size(); ++r) {
            const QStringList cells = ARows.at(r).split(u'|');
            for (int c = 0; c < cells.size(); ++c)
                grid->GetDataCells(c, r)->SetText(cells.at(c));
        }
    }
    QStringList Labels(const QString& ADia) const
    {
        QStringList labels;
        for (int r = 0; r < Dia(ADia)->RowCount(); ++r)
            labels << Dia(ADia)->RowLabel(r);
        return labels;
    }
    // Column 0 belongs to the label series: it holds the day number in date mode and 0 when the
    // label is plain text. The amounts the tests compare therefore start at column 1.
    std::vector<double> Column(const QString& ADia, int ACol) const
    {
        std::vector<double> values;
        for (int r = 0; r < Dia(ADia)->RowCount(); ++r)
            values.push_back(Dia(ADia)->Cells(ACol, r));
        return values;
    }
    // The message of the error a line ends with.
    static QString Err(const QString& AText) { return QStringLiteral("Error: ") + AText; }
    // The path is absolute, so it can be written into a script line and compared unchanged with
    // the file name the segment stored.
    QString TempFile(const QString& AName) const { return QDir::current().absoluteFilePath(AName); }
};

// ---------------------------------------------------------------------------
// Diagrams

TEST_F(FrmSegments, DiagramSegmentDefaultsAndParameters)
{
    MustRun(QStringLiteral("#dia_seg n=d1"));
    TQyrPageSegment* plain = Seg(QStringLiteral("d1"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->Dia(), nullptr);
    EXPECT_EQ(plain->SegmentType(), TQyrPageSegmentType::stDia);
    EXPECT_EQ(plain->Dia()->DiaType(), TQyrGridDiaType::dtLine);
    EXPECT_EQ(plain->Dia()->LegendPos(), TQyrDiaLegendPos::lpNone);
    EXPECT_TRUE(plain->Dia()->ScrollVertVisible());
    EXPECT_TRUE(plain->Dia()->ScrollHorzVisible());
    EXPECT_EQ(plain->HeightOpened, 200);
    EXPECT_EQ(plain->HeightClosed, 0);

    // The values of y and pos are read without regard to case: STACK and Right are both recognised
    // here.
    MustRun(QStringLiteral("#dia_seg n=d2 y=STACK pos=Right sv=N sh=N ho=150 hc=20"));
    TQyrDiagram* dia = Dia(QStringLiteral("d2"));
    EXPECT_EQ(dia->DiaType(), TQyrGridDiaType::dtStack);
    EXPECT_EQ(dia->LegendPos(), TQyrDiaLegendPos::lpRight);
    EXPECT_FALSE(dia->ScrollVertVisible());
    EXPECT_FALSE(dia->ScrollHorzVisible());
    EXPECT_EQ(Seg(QStringLiteral("d2"))->HeightOpened, 150);
    EXPECT_EQ(Seg(QStringLiteral("d2"))->HeightClosed, 20);

    // A missing y and an unknown one differ: without y the diagram is a line diagram, with "Line3"
    // it is dtNone. For pos both cases end at lpNone.
    MustRun(QStringLiteral("#dia_seg n=d3 y=Line3 pos=middle"));
    EXPECT_EQ(Dia(QStringLiteral("d3"))->DiaType(), TQyrGridDiaType::dtNone);
    EXPECT_EQ(Dia(QStringLiteral("d3"))->LegendPos(), TQyrDiaLegendPos::lpNone);
}

TEST_F(FrmSegments, DiagramSeriesTakeTheirLine)
{
    // Decimals in parameters take a comma, so al=0,5 is an alpha of 0.5. The first series sets
    // neither cl nor al and shows the defaults, opaque black and alpha 1; the second sets no y and
    // becomes a string column.
    MustRun(QStringLiteral("#dia_seg n=d\n#dia_col f=day y=DATE\n#dia_col f=amount c=Betrag cl=red al=0,5\n"
                           "#dia_col f=x cl=#0000FF"));
    TQyrDiaColumns* cols = Dia(QStringLiteral("d"))->Columns();
    ASSERT_EQ(cols->Count(), 3);
    EXPECT_EQ(cols->Items(0)->ColumnType, TQyrDiaColumnType::dtDate);
    EXPECT_EQ(cols->Items(0)->Color, 0xFF000000u);
    EXPECT_EQ(cols->Items(0)->Alpha, 1);
    EXPECT_EQ(cols->Items(1)->ColumnType, TQyrDiaColumnType::dtString);
    EXPECT_EQ(cols->Items(1)->FieldName, QStringLiteral("amount"));
    EXPECT_EQ(cols->Items(1)->Caption, QStringLiteral("Betrag"));
    EXPECT_EQ(cols->Items(1)->ParamLine, QStringLiteral("f=amount c=Betrag cl=red al=0,5"));
    EXPECT_EQ(cols->Items(1)->Color, 0xFFFF0000u);
    EXPECT_EQ(cols->Items(1)->Alpha, 0.5);
    // Hexadecimal colours are written blue-green-red.
    EXPECT_EQ(cols->Items(2)->Color, 0xFFFF0000u);
}

TEST_F(FrmSegments, DiagramRowsFromAGrid)
{
    // The amount "x" of the second row is no number on purpose: it has to arrive as 0 in the
    // diagram without ending the load.
    Grid(QStringLiteral("g"), {QStringLiteral("day"), QStringLiteral("name"), QStringLiteral("amount")},
         {QStringLiteral("01.03.2024|a|1,5"), QStringLiteral("02.03.2024|b|x"), QStringLiteral("03.03.2024|c|7")});
    // An empty Values marks a case whose load must fail. Its Labels are then not compared; they
    // only show what the labels would have become.
    struct Case
    {
        const char* Series;
        QStringList Labels;
        std::vector<double> Values;
    } cases[] = {
        // f=2 is the third column; f=amount the column of that field.
        {"#dia_col f=0 y=date\n#dia_col f=2", {"2024-03-01", "2024-03-02", "2024-03-03"}, {1.5, 0, 7}},
        {"#dia_col f=day y=date\n#dia_col f=amount", {"2024-03-01", "2024-03-02", "2024-03-03"}, {1.5, 0, 7}},
        // Without date mode the cell text is the label.
        {"#dia_col f=name\n#dia_col f=AMOUNT", {"a", "b", "c"}, {1.5, 0, 7}},
        // A label that is no date gives day 0.
        {"#dia_col f=name y=date\n#dia_col f=amount", {"1899-12-30", "1899-12-30", "1899-12-30"}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("d%1").arg(++n);
        // The grid is named g and the line says j=G, so the lookup has to ignore case, as does the
        // field name AMOUNT in the third case.
        const bool ok = Run(QStringLiteral("#dia_seg n=%1\n%2\n#dia_data q=grid j=G").arg(name, QLatin1String(c.Series)));
        // In the last case "a" is no date and becomes day 0, shown as 1899-12-30. "b" gives the
        // same day, and because a label may occur once only, the load ends at that second row.
        if (c.Values.empty()) {
            // The labels collide: the second row is refused by name.
            EXPECT_FALSE(ok) << c.Series;
            EXPECT_EQ(Error, QStringLiteral("String list does not allow duplicates: 1899-12-30"));
            continue;
        }
        ASSERT_TRUE(ok) << qPrintable(Error) << c.Series;
        EXPECT_EQ(Labels(name), c.Labels) << c.Series;
        EXPECT_EQ(Column(name, 1), c.Values) << c.Series;
    }
    // Case d1 names its value series by number: f=2 counts from 0 and so resolves to the grid's
    // third column, amount.
    EXPECT_EQ(Dia(QStringLiteral("d1"))->Columns()->Items(1)->ColIx, 2);
    EXPECT_EQ(Column(QStringLiteral("d1"), 0)[0], double(EncodeDate(2024, 3, 1)));
    EXPECT_EQ(Column(QStringLiteral("d3"), 0)[0], 0);
    // Prepared: the value range is known.
    EXPECT_EQ(Dia(QStringLiteral("d2"))->MaxValue(), 7);
}

TEST_F(FrmSegments, DiagramRowsFromSql)
{
    e->Exec(QStringLiteral("create table dia_t (day date, name varchar(10), amount integer)"));
    // SQLite keeps the text 'x' in an integer column, as it cannot be converted, so the second row
    // delivers a non-numeric amount from a real query.
    e->Exec(QStringLiteral("insert into dia_t values ('2024-01-01', 'one', 3), ('2024-01-04', 'two', 'x')"));
    // Parameters of the #dia_data line feed the placeholders of the statement. No amount equals
    // 'all', so both rows come back only if the second :amount receives the value as well as the
    // first.
    MustRun(QStringLiteral("#dia_seg n=d\n#dia_col f=name\n#dia_col f=amount\n"
                           "#sql1 select name, amount from dia_t where amount = :amount or :amount = 'all'\n"
                           "#dia_data q=sql amount=all"));
    EXPECT_EQ(Labels(QStringLiteral("d")), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(Column(QStringLiteral("d"), 1), (std::vector<double>{3, 0}));
    EXPECT_EQ(Seg(QStringLiteral("d"))->GetQyrConName(0), QStringLiteral("default"));

    // The same two rows read in date mode lie three days apart, so the diagram has to insert the
    // 2nd and 3rd of January between them.
    MustRun(QStringLiteral("#dia_seg n=dd\n#dia_col f=day y=date\n#dia_col f=amount\n"
                           "#sql1 select day, amount from dia_t\n#dia_data q=sql"));
    // Filler days join the two read ones.
    EXPECT_EQ(Labels(QStringLiteral("dd")), (QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-02"),
                                                         QStringLiteral("2024-01-03"), QStringLiteral("2024-01-04")}));
    // The zeros have two causes: the two inserted days have no value, and the amount of the 4th is
    // the text 'x'.
    EXPECT_EQ(Column(QStringLiteral("dd"), 1), (std::vector<double>{3, 0, 0, 0}));

    // The statement of the run before is not used again. A #dia_data q=sql needs its own #sql1,
    // even for a diagram that was loaded from SQL already.
    EXPECT_EQ(ErrorOf(QStringLiteral("#dia_data q=sql i=dd")), Err(QStringLiteral("empty SQL statement")));
    // Any other source adds no rows, and the diagram is prepared all the same.
    MustRun(QStringLiteral("#dia_seg n=e\n#dia_col f=a\n#dia_data q=other"));
    EXPECT_EQ(Dia(QStringLiteral("e"))->RowCount(), 0);
}

TEST_F(FrmSegments, DiagramDataErrorsNameWhatIsMissing)
{
    Grid(QStringLiteral("g"), {QStringLiteral("a")}, {QStringLiteral("1")});
    // The order matters: d is made last and so is the current segment, which the lines without i=
    // below work on. It has a series, so those lines get as far as checking j=. The diagram named
    // empty has none and fails on that before anything else is reported.
    MustRun(QStringLiteral("#memo_seg n=m q=none\n#dia_seg n=empty\n#dia_seg n=d\n#dia_col f=a"));
    struct Case
    {
        const char* Line;
        const char* Error;
    } cases[] = {
        {"#dia_data q=grid j=g i=empty", "#dia_data: the diagram has no series (#dia_col missing)"},
        {"#dia_data q=grid j=g i=g", "#dia_data: i=g names no diagram segment"},
        {"#dia_data q=grid j=g i=nothing", "#dia_data: i=nothing names no diagram segment"},
        {"#dia_data q=grid j=m", "#dia_data: j=m names no grid segment"},
        {"#dia_data q=grid", "#dia_data: j= names no grid segment"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(QString::fromLatin1(c.Line)), Err(QString::fromLatin1(c.Error))) << c.Line;
    // A new memo becomes the current segment, so #dia_col, which goes to the current one, now
    // meets a segment that is no diagram.
    MustRun(QStringLiteral("#memo_seg n=m2 q=none"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#dia_col f=a")), Err(QStringLiteral("#dia_col: the current segment is no diagram")));
}

TEST_F(FrmSegments, DiagramJoinsAnotherByLd)
{
    Grid(QStringLiteral("g"), {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("01.01.2024|1")});
    MustRun(QStringLiteral("#dia_seg n=first\n#dia_col f=a y=date\n#dia_col f=b\n#dia_data q=grid j=g\n"
                           "#dia_seg n=second\n#dia_col f=a y=date\n#dia_col f=b\n#dia_data q=grid j=g ld=first"));
    EXPECT_EQ(Dia(QStringLiteral("second"))->JoinDiagram(), Dia(QStringLiteral("first")));
    // The join goes one way: second knows first, but first is left without a partner.
    EXPECT_EQ(Dia(QStringLiteral("first"))->JoinDiagram(), nullptr);
    // A name of no diagram, or of the diagram itself, joins nothing.
    MustRun(QStringLiteral("#dia_seg n=third\n#dia_col f=a y=date\n#dia_col f=b\n#dia_data q=grid j=g ld=g\n"
                           "#dia_data q=other ld=third"));
    EXPECT_EQ(Dia(QStringLiteral("third"))->JoinDiagram(), nullptr);
}

// ---------------------------------------------------------------------------
// Buttons and text

TEST_F(FrmSegments, SegmentButtonsFollowTheirRight)
{
    // Five button lines leave three buttons. r=none and cnd=N drop their button altogether, so
    // "Locked" moves up to index 2, whereas r=ro and ro=Y keep the button and disable it.
    // #segbuttons and #segbtn are other spellings of #btns_seg and #btns_btn.
    MustRun(QStringLiteral("#segbuttons n=b\n#btns_btn c=Go h=Hint w=120 se=BE nl=Y cmd=#cout\n"
                           "#segbtn c=Look r=ro\n#btns_btn c=Hidden r=none\n#btns_btn c=Off cnd=N\n"
                           "#btns_btn c=Locked ro=Y"));
    const auto& buttons = Seg(QStringLiteral("b"))->ButtonList();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(Seg(QStringLiteral("b"))->SegmentType(), TQyrPageSegmentType::stButtons);
    EXPECT_EQ(buttons[0]->Caption, QStringLiteral("Go"));
    EXPECT_EQ(buttons[0]->Hint, QStringLiteral("Hint"));
    EXPECT_EQ(buttons[0]->Item.Width, 120);
    // The status letters are stored in lower case, though LineP keeps the line as it was written.
    // A button without se gets "b", as the second one shows.
    EXPECT_EQ(buttons[0]->StatusEnabled, QStringLiteral("be"));
    // nl=Y has no field of its own on the button; it is kept as this tag value on the layout item.
    EXPECT_EQ(buttons[0]->Item.Tag, TQyrButtonDock::NewRowTag);
    EXPECT_EQ(buttons[0]->LineP, QStringLiteral("c=Go h=Hint w=120 se=BE nl=Y cmd=#cout"));
    EXPECT_TRUE(buttons[0]->Enabled);
    EXPECT_EQ(buttons[0]->Right, QyrRight::brWrite);
    EXPECT_EQ(buttons[1]->Caption, QStringLiteral("Look"));
    EXPECT_FALSE(buttons[1]->Enabled);
    EXPECT_EQ(buttons[1]->Right, QyrRight::brRead);
    EXPECT_EQ(buttons[1]->StatusEnabled, QStringLiteral("b"));
    EXPECT_EQ(buttons[1]->Item.Width, 200);
    EXPECT_EQ(buttons[2]->Caption, QStringLiteral("Locked"));
    EXPECT_FALSE(buttons[2]->Enabled);

    // On a segment line cnd=N suppresses the whole segment, so the lookup by name finds nothing.
    MustRun(QStringLiteral("#btns_seg n=never cnd=N"));
    EXPECT_EQ(Seg(QStringLiteral("never")), nullptr);
    MustRun(QStringLiteral("#text_seg n=t"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#btns_btn c=x")), Err(QStringLiteral("#btns_btn: the current segment is no button segment")));
}

// Text lines are taken raw: $VAL(1) is not evaluated and the two blanks before "line" survive.
// Only the separator after the keyword is removed.
TEST_F(FrmSegments, TextSegmentTakesLinesAsWritten)
{
    MustRun(QStringLiteral("#segtext n=t c=Head\n#text_line first $VAL(1)  line\n#textline second"));
    TQyrPageSegment* seg = Seg(QStringLiteral("t"));
    EXPECT_EQ(seg->SegmentType(), TQyrPageSegmentType::stText);
    EXPECT_EQ(seg->Lines(), (QStringList{QStringLiteral("first $VAL(1)  line"), QStringLiteral("second")}));
    // Text that comes from the script is not a change by the user, so the segment must not count
    // as having something to save.
    EXPECT_FALSE(seg->HasChanged());
}

// ---------------------------------------------------------------------------
// Memos and pictures

TEST_F(FrmSegments, MemoSourcesDecideItsText)
{
    // One file exists and one does not, because the two are treated differently: the existing file
    // replaces the text of z, the missing one raises no error and leaves z in place.
    const QString existing = TempFile(QStringLiteral("memo.txt"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from\nfile");
    file.close();
    const QString missing = TempFile(QStringLiteral("missing.txt"));
    struct Case
    {
        // Table is what GetDataTable(0) has to return. For a file source that is the file name,
        // also when the file is missing; for the others it is empty.
        QString Line;
        QStringList Lines;
        TQyrDataQuelle Source;
        QString Table;
    } cases[] = {
        {QStringLiteral("z=Hello"), {}, TQyrDataQuelle::dqData, QString()},
        {QStringLiteral("z=Hello q=none"), {QStringLiteral("Hello")}, TQyrDataQuelle::dqNone, QString()},
        {QStringLiteral("z=Hello q=file fn=") + missing, {QStringLiteral("Hello")}, TQyrDataQuelle::dqFile, missing},
        {QStringLiteral("z=Hello q=f fn=") + existing, {QStringLiteral("from"), QStringLiteral("file")},
         TQyrDataQuelle::dqFile, existing},
    };
    // Each case gets a segment name of its own, m1 to m4, so that Seg finds the memo just made and
    // not one of an earlier case.
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("m%1").arg(++n);
        MustRun(QStringLiteral("#memo_seg n=%1 %2").arg(name, c.Line));
        TQyrPageSegment* seg = Seg(name);
        EXPECT_EQ(seg->SegmentType(), TQyrPageSegmentType::stMemo);
        EXPECT_EQ(seg->Lines(), c.Lines) << qPrintable(c.Line);
        EXPECT_EQ(seg->DataQuelle, c.Source) << qPrintable(c.Line);
        EXPECT_EQ(seg->GetDataTable(0), c.Table) << qPrintable(c.Line);
        EXPECT_FALSE(seg->HasChanged());
        EXPECT_TRUE(seg->WordWrap());
    }
    MustRun(QStringLiteral("#memo_seg n=nw q=none ww=N"));
    EXPECT_FALSE(Seg(QStringLiteral("nw"))->WordWrap());
}

// Without q a memo reads the memo table by item (i) and reference (k). A stored text is split at
// its line breaks, and z is no fallback: whether or not a row is found, "lost" must not show up.
TEST_F(FrmSegments, MemoFromTheMemoTable)
{
    e->Tables().SaveDataMemo(QStringLiteral("item"), QStringLiteral("ref"), QString(), QStringLiteral("kept\r\ntext"),
                             QStringLiteral("test"));
    MustRun(QStringLiteral("#memo_seg n=m i=item k=ref z=lost"));
    TQyrPageSegment* seg = Seg(QStringLiteral("m"));
    EXPECT_EQ(seg->Lines(), (QStringList{QStringLiteral("kept"), QStringLiteral("text")}));
    // The test passes no key when it saves the memo, so the value cannot be known here and only
    // its length is compared.
    EXPECT_EQ(seg->DataKeyValue.size(), 36);
    EXPECT_EQ(seg->DataItem, QStringLiteral("item"));
    EXPECT_EQ(seg->DataRef, QStringLiteral("ref"));
    EXPECT_EQ(seg->GetQyrConName(0), QStringLiteral("default"));

    // No row exists for this reference. The key stays empty, which tells it apart from a loaded
    // memo, while the reference asked for is kept on the segment.
    MustRun(QStringLiteral("#memo_seg n=none i=item k=other z=lost"));
    EXPECT_TRUE(Seg(QStringLiteral("none"))->Lines().isEmpty());
    EXPECT_TRUE(Seg(QStringLiteral("none"))->DataKeyValue.isEmpty());
    EXPECT_EQ(Seg(QStringLiteral("none"))->DataRef, QStringLiteral("other"));
}

TEST_F(FrmSegments, MemoAndPictureLinkToGridColumns)
{
    // Two columns share the field name text, so one link has to reach both of them and not stop at
    // the first match.
    Grid(QStringLiteral("g"), {QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("text")},
         {QStringLiteral("a|b|c")});
    MustRun(QStringLiteral("#memo_seg n=m q=link i=G f=TEXT z=kept"));
    TQyrSgColumns* cols = Seg(QStringLiteral("g"))->Grid()->Columns();
    TQyrPageSegment* memo = Seg(QStringLiteral("m"));
    EXPECT_EQ(cols->Item(0)->LinkedSegment, nullptr);
    EXPECT_EQ(cols->Item(1)->LinkedSegment, memo);
    EXPECT_EQ(cols->Item(2)->LinkedSegment, memo);
    EXPECT_TRUE(cols->HasLinkedColumns);
    EXPECT_EQ(memo->DataQuelle, TQyrDataQuelle::dqLink);
    // A link to a grid column copies no cell text when it is made, so the memo still shows its z
    // although the grid has a row.
    EXPECT_EQ(memo->Lines(), QStringList{QStringLiteral("kept")});

    // q=l is the short form of q=link. The link is stored on the column, so the picture takes
    // column 0 and leaves the memo's columns alone.
    MustRun(QStringLiteral("#pic_seg n=p q=l i=g f=name"));
    EXPECT_EQ(cols->Item(0)->LinkedSegment, Seg(QStringLiteral("p")));
    EXPECT_EQ(Seg(QStringLiteral("p"))->Pic()->DataQuelle, TQyrDataQuelle::dqLink);

    EXPECT_EQ(ErrorOf(QStringLiteral("#memo_seg n=x q=link i=nothing f=a")),
              Err(QStringLiteral("#memo_seg: i=nothing names no segment")));
    EXPECT_EQ(ErrorOf(QStringLiteral("#pic_seg n=y q=link f=a")), Err(QStringLiteral("#pic_seg: i= names no segment")));
}

TEST_F(FrmSegments, MemoAndPictureLinkToAValueListCell)
{
    // A value list of two rows (caption and value cells) as its keyword
    // leaves it: the value cells carry their data field names.
    TQyrPageSegment* list = Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
    list->SetSegmentType(TQyrPageSegmentType::stValueList);
    list->SegmentName = QStringLiteral("vl");
    // The list gets a connection name that differs from the default, so that the memo's name
    // checked below can only have come from the list.
    list->SetQyrConName(0, QStringLiteral("other"));
    TQyrSimpleGrid* grid = list->Grid();
    grid->Columns()->Add();
    grid->Columns()->Add();
    const char* rows[][2] = {{"name", "Anna"}, {"logo", "/pics/logo.png"}};
    for (int r = 0; r < 2; ++r) {
        grid->GetDataCells(0, r)->SetText(QString::fromLatin1(rows[r][0]));
        grid->GetDataCells(1, r)->SetText(QString::fromLatin1(rows[r][1]));
        // The field name goes on the value cell, not on the caption beside it. That is how f=Name
        // finds cell (1, 0) with "Anna", although cell (0, 0) contains the word "name" itself.
        grid->GetDataCells(1, r)->SetDataFieldName(QString::fromLatin1(rows[r][0]));
    }

    // Unlike a link to a grid column, a link to a single cell has a text at once, and it wins over
    // z.
    MustRun(QStringLiteral("#memo_seg n=m q=link i=VL f=Name z=lost"));
    TQyrPageSegment* memo = Seg(QStringLiteral("m"));
    TQyrSgCell* cell = grid->GetDataCells(1, 0);
    EXPECT_EQ(memo->Lines(), QStringList{QStringLiteral("Anna")});
    // The link is kept at both ends, the cell in the memo and the memo in the cell. Taking over
    // the text must not mark the memo as changed.
    EXPECT_EQ(memo->LinkedCell, cell);
    EXPECT_EQ(cell->LinkedSegment(), memo);
    EXPECT_EQ(memo->GetQyrConName(0), QStringLiteral("other"));
    EXPECT_FALSE(memo->HasChanged());

    // No cell of that field: nothing is linked and z stays.
    MustRun(QStringLiteral("#memo_seg n=none q=link i=vl f=city z=kept"));
    EXPECT_EQ(Seg(QStringLiteral("none"))->Lines(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(Seg(QStringLiteral("none"))->LinkedCell, nullptr);

    // A picture takes the cell's text as its file name (a missing file loads nothing).
    MustRun(QStringLiteral("#pic_seg n=p q=link i=vl f=logo"));
    EXPECT_EQ(Seg(QStringLiteral("p"))->Pic()->PictureFileName(), QStringLiteral("/pics/logo.png"));
    EXPECT_EQ(grid->GetDataCells(1, 1)->LinkedSegment(), Seg(QStringLiteral("p")));
    EXPECT_EQ(Seg(QStringLiteral("p"))->LinkedCell, grid->GetDataCells(1, 1));
}

TEST_F(FrmSegments, PictureSegmentDefaultsAndFile)
{
    const QString missing = TempFile(QStringLiteral("none.png"));
    MustRun(QStringLiteral("#pic_seg n=p fn=") + missing);
    TQyrPageSegment* seg = Seg(QStringLiteral("p"));
    EXPECT_EQ(seg->SegmentType(), TQyrPageSegmentType::stPic);
    EXPECT_EQ(seg->Pic()->DataQuelle, TQyrDataQuelle::dqFile);
    EXPECT_EQ(seg->Pic()->PictureFileName(), missing);
    EXPECT_TRUE(seg->Pic()->ScrollVertVisible());
    EXPECT_TRUE(seg->Pic()->ScrollHorzVisible());
    EXPECT_EQ(seg->HeightOpened, 200);
    EXPECT_EQ(seg->HeightClosed, 0);

    // Here q is both the segment's name (n=q) and a parameter. The unknown source "other" becomes
    // dqNone, and fn is then ignored instead of loaded.
    MustRun(QStringLiteral("#pic_seg n=q sv=N sh=N ho=80 hc=10 q=other fn=x.png"));
    TQyrPageSegment* other = Seg(QStringLiteral("q"));
    EXPECT_FALSE(other->Pic()->ScrollVertVisible());
    EXPECT_FALSE(other->Pic()->ScrollHorzVisible());
    EXPECT_EQ(other->HeightOpened, 80);
    EXPECT_EQ(other->HeightClosed, 10);
    EXPECT_EQ(other->Pic()->DataQuelle, TQyrDataQuelle::dqNone);
    EXPECT_TRUE(other->Pic()->PictureFileName().isEmpty());

    // A file that is no picture ends the line with the loading error.
    const QString bad = TempFile(QStringLiteral("bad.png"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    // A missing file is accepted silently, but one that exists and cannot be read as a picture
    // fails the line. The wording comes from the loading, so only its presence is checked.
    EXPECT_FALSE(Run(QStringLiteral("#pic_seg n=bad fn=") + bad));
    EXPECT_FALSE(Error.isEmpty());
}

// ---------------------------------------------------------------------------
// Maps

class FrmMaps : public FrmSegments
{
protected:
    // The base SetUp runs first because it provides the database e. The three rows each cover one
    // variant: caption below, above and unset; a small, a larger and a negative colour number;
    // checked as Y, N and empty.
    void SetUp() override
    {
        FrmSegments::SetUp();
        e->Exec(QStringLiteral("create table map_t (cap varchar(10), x integer, y integer, pos varchar(10), "
                               "col integer, chk varchar(1), other varchar(10))"));
        e->Exec(QStringLiteral("insert into map_t values ('A', 10, 20, 'unten', 3, 'Y', 'o1'), "
                               "('B', 30, 40, 'oben', 23, 'N', 'o2'), ('C', 50, 60, '', -1, '', 'o3')"));
    }
    // Goes by the segment made last, not by name. That matters where a test makes several maps
    // named m: this gives the newest one.
    TQyrMap* Map() const { return Frm()->LastSeg()->Map(); }
    // Seven columns, indexes 0 to 6, of which the last has no map key and stays an ordinary
    // column. The text ends with a line break so that a test can append further lines directly.
    static constexpr const char* kColumns =
        "#grd_col f=cap y=map_c\n#grd_col f=x y=map_x\n#grd_col f=y y=map_y\n#grd_col f=pos y=map_p\n"
        "#grd_col f=col y=map_q\n#grd_col f=chk y=map_z\n#grd_col f=other\n";
};

TEST_F(FrmMaps, MapSegmentDefaultsAndParameters)
{
    MustRun(QStringLiteral("#map_seg n=m"));
    TQyrPageSegment* seg = Seg(QStringLiteral("m"));
    EXPECT_EQ(seg->SegmentType(), TQyrPageSegmentType::stMap);
    EXPECT_EQ(seg->Map()->MapType(), TQyrMapType::mtCheck);
    EXPECT_EQ(seg->Map()->FontSizeScale, 1);
    EXPECT_EQ(seg->Map()->MonthCalendarSize, 1);
    EXPECT_TRUE(seg->Map()->Definition.isEmpty());
    EXPECT_TRUE(seg->Map()->ScrollVertVisible());
    EXPECT_EQ(seg->HeightOpened, 200);
    EXPECT_EQ(seg->HeightClosed, 0);

    // As with the diagrams, y ignores case and decimals take a comma: fss=1,5 is a scale of 1.5.
    MustRun(QStringLiteral("#map_seg n=mc y=MC fss=1,5 mcs=2 d=plan sv=N sh=N ho=300 hc=5"));
    TQyrMap* map = Map();
    EXPECT_EQ(map->MapType(), TQyrMapType::mtMonthCalendar);
    EXPECT_EQ(map->FontSizeScale, 1.5);
    EXPECT_EQ(map->MonthCalendarSize, 2);
    EXPECT_EQ(map->Definition, QStringLiteral("plan"));
    EXPECT_FALSE(map->ScrollVertVisible());
    EXPECT_FALSE(map->ScrollHorzVisible());
    EXPECT_EQ(Seg(QStringLiteral("mc"))->HeightOpened, 300);
}

TEST_F(FrmMaps, MapKeysOfColumnsNameTheItemFields)
{
    MustRun(QStringLiteral("#map_seg n=m\n") + QLatin1String(kColumns) +
            QStringLiteral("#grd_col f=h y=map_h\n#grd_col f=s y=map_s\n#grd_col f=b y=map_b\n"
                           "#grd_col f=e y=map_e\n#grd_col f=flag y=bool"));
    TQyrMap* map = Map();
    EXPECT_EQ(map->ItemFields().Caption, QStringLiteral("cap"));
    EXPECT_EQ(map->Field_PosX, QStringLiteral("x"));
    EXPECT_EQ(map->Field_PosY, QStringLiteral("y"));
    EXPECT_EQ(map->Field_CaptionPos, QStringLiteral("pos"));
    EXPECT_EQ(map->ItemFields().FontColor, QStringLiteral("col"));
    EXPECT_EQ(map->ItemFields().IsChecked, QStringLiteral("chk"));
    EXPECT_EQ(map->ItemFields().Hint, QStringLiteral("h"));
    EXPECT_EQ(map->ItemFields().FontSize, QStringLiteral("s"));
    EXPECT_EQ(map->ItemFields().FontBold, QStringLiteral("b"));
    EXPECT_EQ(map->ItemFields().CanCheck, QStringLiteral("e"));
    TQyrSgColumns* cols = map->Columns();
    // Seven columns of kColumns plus the five added here. A map key marks its column as special
    // and sets its cell type, integer for map_x and boolean for map_z, whereas the plain y=bool of
    // column 11 gives the type without the mark.
    ASSERT_EQ(cols->Count(), 12);
    EXPECT_TRUE(cols->Item(1)->IsMapSpecCol);
    EXPECT_EQ(cols->Item(1)->CellType(), QyrPageCellType::ctInt);
    EXPECT_EQ(cols->Item(5)->CellType(), QyrPageCellType::ctBool);
    EXPECT_FALSE(cols->Item(6)->IsMapSpecCol);
    EXPECT_EQ(cols->Item(6)->CellType(), QyrPageCellType::ctText);
    EXPECT_FALSE(cols->Item(11)->IsMapSpecCol);
    EXPECT_EQ(cols->Item(11)->CellType(), QyrPageCellType::ctBool);
}

TEST_F(FrmMaps, ItemsFromSqlAndTable)
{
    // Both ways of loading must give the same items, so one set of expectations serves them.
    // Without q the rows come from the statement of #sql1.
    for (const char* load : {"#sql1 select * from map_t\n#map_data i2c=Y", "#map_data q=t t=map_t i2c=Y"}) {
        MustRun(QStringLiteral("#map_seg n=m\n") + QLatin1String(kColumns) + QLatin1String(load));
        TQyrMap* map = Map();
        ASSERT_EQ(map->DataRowCount(), 3) << load;
        const QStringList captions{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        const QPointF positions[] = {{10, 20}, {30, 40}, {50, 60}};
        // The position is given by German words in the data: "unten" is below, "oben" above, and
        // an empty text means no position.
        const TQyrDiaLegendPos captionPos[] = {TQyrDiaLegendPos::lpBottom, TQyrDiaLegendPos::lpTop,
                                               TQyrDiaLegendPos::lpNone};
        // With i2c=Y the number in col is an index into the palette. 23 lies beyond its end and
        // comes round to the colour of 3; -1 is no index and gives opaque black.
        const TQyrColorValue colors[] = {TQyrColorValue(PaletteColor(3)), TQyrColorValue(PaletteColor(3)),
                                         TQyrColorValue(0xFF000000u)};
        const bool checked[] = {true, false, false};
        for (int r = 0; r < 3; ++r) {
            TQyrSgRow* item = map->GetDataRow(r);
            EXPECT_EQ(item->Caption(), captions[r]) << load;
            EXPECT_EQ(item->Pos(), positions[r]) << load;
            EXPECT_EQ(item->CaptionPos(), captionPos[r]) << load << r;
            EXPECT_EQ(item->FontColor(), colors[r]) << load << r;
            EXPECT_EQ(item->IsChecked(), checked[r]) << load;
            // Ordinary columns take the row's other values.
            EXPECT_EQ(map->GetCell(TQyrGridRowType::rtData, 6, r)->Text(), QStringLiteral("o%1").arg(r + 1)) << load;
            // Fields the map does not name read empty: defaults.
            EXPECT_EQ(item->FontSize(), 10);
            EXPECT_FALSE(item->FontBold());
            EXPECT_FALSE(item->CanCheck());
        }
        // Filling the items must leave neither a change to save nor the loading mark behind.
        EXPECT_FALSE(Frm()->LastSeg()->HasChanged());
        EXPECT_FALSE(Frm()->LastSeg()->IsDataLoading);
        EXPECT_EQ(Frm()->LastSeg()->MapStartDate, EncodeDate(2000, 1, 1));
    }
}

TEST_F(FrmMaps, FontColourWithoutPaletteIsTheLinesColour)
{
    // Without i2c=Y the number 3 in col is not looked up in the palette, and the item takes the
    // colour of cl instead.
    MustRun(QStringLiteral("#map_seg n=m\n") + QLatin1String(kColumns) +
            QStringLiteral("#sql1 select * from map_t\n#map_data cl=red sdt=15.03.2024"));
    EXPECT_EQ(Map()->GetDataRow(0)->FontColor(), TQyrColorValue(0xFFFF0000u));
    EXPECT_EQ(Frm()->LastSeg()->MapStartDate, EncodeDate(2024, 3, 15));
    // Without cl the items are opaque black.
    MustRun(QStringLiteral("#sql1 select * from map_t\n#map_data"));
    EXPECT_EQ(Map()->GetDataRow(0)->FontColor(), TQyrColorValue(0xFF000000u));
}

TEST_F(FrmMaps, JoinedRowsCollectTheirDates)
{
    e->Exec(QStringLiteral("create table join_t (k varchar(5), cap varchar(5), cdate date)"));
    e->Exec(QStringLiteral("insert into join_t values ('A', 'a', '2024-03-01'), ('A', 'a', '2024-03-05'), "
                           "('B', 'b', null)"));
    // jk names the field whose equal values make one item, so three rows give two items. The query
    // sorts by that field and then by date, which puts the two rows of A next to each other with
    // their dates ascending.
    MustRun(QStringLiteral("#map_seg n=m\n#grd_col f=cap y=map_c\n#grd_col f=k y=map_h\n"
                           "#sql1 select * from join_t order by k, cdate\n#map_data q=j jk=k"));
    TQyrMap* map = Map();
    ASSERT_EQ(map->DataRowCount(), 2);
    TQyrSgRow* a = map->GetDataRow(0);
    EXPECT_EQ(a->Caption(), QStringLiteral("a"));
    EXPECT_EQ(a->JoinList().Lines(), (QStringList{QStringLiteral("01.03.2024"), QStringLiteral("05.03.2024")}));
    // The hint starts with the value of the map_h column and then has one line for each collected
    // date. B has only a null date, which adds nothing, so its hint stays "B".
    EXPECT_EQ(a->Hint(), QStringLiteral("A\r\n01.03.2024\r\n05.03.2024"));
    TQyrSgRow* b = map->GetDataRow(1);
    EXPECT_EQ(b->JoinList().Count(), 0);
    EXPECT_EQ(b->Hint(), QStringLiteral("B"));
}

TEST_F(FrmMaps, ErrorsEndTheLineAndClearTheLoadingMark)
{
    MustRun(QStringLiteral("#map_seg n=m\n#grd_col f=cap y=map_c"));
    struct Case
    {
        const char* Line;
        const char* Error;
    } cases[] = {
        {"#map_data q=t", "#grddata, Parameter t empty"},
        {"#map_data", "empty SQL statement"},
        {"#map_data q=j jk=k", "empty SQL statement"},
        {"#sql1 select * from map_t\n#map_data q=j jk=nothing", "#map_data: field not found: nothing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(QString::fromLatin1(c.Line)), Err(QString::fromLatin1(c.Error))) << c.Line;
        // The load sets this mark while it works. It has to be cleared on failure too, including
        // the last case, where the statement is there and only the join field is missing.
        EXPECT_FALSE(Seg(QStringLiteral("m"))->IsDataLoading) << c.Line;
    }
    // The wording for a bad date is left open. ErrorOf returns "<no error>" when a line succeeds,
    // so anything else proves that the line failed.
    EXPECT_NE(ErrorOf(QStringLiteral("#sql1 select * from map_t\n#map_data sdt=someday")), QStringLiteral("<no error>"));
    MustRun(QStringLiteral("#text_seg n=t"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#map_data q=t t=map_t")), Err(QStringLiteral("#map_data: the current segment is no map")));
}

// The view saved for the user and the map's definition, read with bound
// parameters on every back-end.
class FrmSavedView : public qyrtest::TFrmPageDbTest
{
};

TEST_P(FrmSavedView, IsAppliedOnlyWithADefinition)
{
    e->Exec(QStringLiteral("create table map_t (cap varchar(10))"));
    e->Exec(QStringLiteral("insert into map_t values ('A')"));
    // sys_map_rect comes with the schema.
    e->Exec(QStringLiteral("insert into sys_map_rect values ('U1', 'plan', 10, 110, 20, 220, 5, 50, 6, 60, 1), "
                           "('U2', 'plan', 0, 1, 0, 1, 0, 1, 0, 1, 0)"));
    QStringList asked;
    // Notes each name the interpreter asks for, so the test can tell whether the user was needed
    // at all, and answers only the user id.
    Root->OnNeedInfo = [&asked](TQyrInterpreter*, const QString& AName, const QString&, QString& AInfo) {
        asked << AName;
        if (AName == u"usrid")
            AInfo = QStringLiteral("U1");
    };
    MustRun(QStringLiteral("#map_seg n=m\n#grd_col f=cap y=map_c\n#map_data q=t t=map_t"));
    // Without d= there is no definition to look up, so the load must not even ask who the user is.
    EXPECT_FALSE(Frm()->LastSeg()->Map()->RectLoaded());
    EXPECT_FALSE(asked.contains(QStringLiteral("usrid")));

    MustRun(QStringLiteral("#map_seg n=d d=plan\n#grd_col f=cap y=map_c\n#map_data q=t t=map_t"));
    EXPECT_TRUE(Frm()->LastSeg()->Map()->RectLoaded());
    // The current user's row, not another user's.
    EXPECT_EQ(Frm()->LastSeg()->Map()->View().DestRect, QRectF(QPointF(10, 20), QPointF(110, 220)));
    EXPECT_EQ(Frm()->LastSeg()->Map()->View().Stretch, 1);
    EXPECT_EQ(asked.count(QStringLiteral("usrid")), 1);
    MustRun(QStringLiteral("#map_data q=t t=map_t"));
    // The user is asked for again at each load and not remembered from the one before.
    EXPECT_EQ(asked.count(QStringLiteral("usrid")), 2);

    // A definition without a stored row keeps the map's own view.
    MustRun(QStringLiteral("#map_seg n=x d=other\n#grd_col f=cap y=map_c\n#map_data q=t t=map_t"));
    EXPECT_FALSE(Frm()->LastSeg()->Map()->RectLoaded());
}

// Tests written with TEST_P run only once their suite is instantiated, so this line must stay for
// the test above to run.
QYR_DB_TEST_SUITE(FrmSavedView);

}  // namespace
