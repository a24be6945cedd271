// Grids by script in interactive mode, with the real "var" and "db" modules
// on a SQLite file: segments and their shared parameters, the column
// definition, lookup lists from definitions, null values, $GVAL / $PVAL,
// $GRD_CHECK, $GRD_REGEX and #page_check. Grids are filled by the test.

#include "modules/frm/QyrFrmModule.h"

#include "data/QyrComboHelper.h"
#include "interp/QyrInterpreterServices.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/modules/frm/FrmPageTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QyrInterType;
using namespace QyrPageCellType;
using qyrtest::SysTablesEnv;

namespace {

// Fixture for the grid tests. A test runs script lines through the real interpreter, then reads
// the resulting segment, column and cell objects directly, so a failure points at the parsing of a
// key and not at its display.
class FrmGrids : public qyrtest::TFrmPageTest
{
protected:
    // Columns are addressed by their position, which is the order of their #grd_col lines. The
    // segment is dereferenced unchecked, so it must exist before the call.
    TQyrSgColumn* Col(const QString& ASeg, int AIndex) const { return Seg(ASeg)->Grid()->Columns()->Item(AIndex); }
    // A grid segment with one column from ALine; its column.
    TQyrSgColumn* OneColumn(const QString& ALine, const QString& ASegLine = QStringLiteral("#grd_seg n=g"))
    {
        // Run instead of MustRun leaves the error text in Error, so the check below can report the
        // column line that caused it.
        Run(ASegLine + QStringLiteral("\n#grd_col ") + ALine);
        EXPECT_EQ(Error, QString()) << qPrintable(ALine);
        // Tests call this helper several times and the segment is usually named g again. A search
        // by name could therefore meet an earlier grid, while the last segment is the one just
        // made.
        TQyrPageSegment* seg = Frm()->LastSeg();
        // Null when the line made no column. The condition goes step by step from segment to grid
        // to column count, so a failed line ends in a failed expectation here and not in an access
        // to column 0.
        return seg && seg->Grid() && seg->Grid()->Columns()->Count() ? seg->Grid()->Columns()->Item(0) : nullptr;
    }
    // Writes the rows (cells separated by "|") into the grid of ASeg.
    void Fill(const QString& ASeg, const QStringList& ARows)
    {
        // Rows and columns count from 0, so "b|1,50|1" puts b, 1,50 and 1 into columns 0 to 2 of
        // its row. A "|" at the end gives one more, empty cell, and columns beyond the last part
        // are not touched. No row is created beforehand: asking for the cell is enough. SetText
        // does not mark the cell as changed, which the checks on changed cells depend on.
        TQyrSimpleGrid* grid = Seg(ASeg)->Grid();
        for (int r = 0; r < ARows.size(); ++r) {
            const QStringList cells = ARows.at(r).split(u'|');
            for (int c = 0; c < cells.size(); ++c)
                grid->GetDataCells(c, r)->SetText(cells.at(c));
        }
    }
    // Replaces the functions in a text directly, without a script line around it, so a test sees
    // the bare result of $GVAL and the others.
    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
};

// ---------------------------------------------------------------------------
// Segments

TEST_F(FrmGrids, GridSegmentDefaultsAndEveryCommonParameter)
{
    // The segment with nothing but a name pins the defaults. The second one sets nearly every key,
    // so a key that is no longer read shows up as a default value.
    MustRun(QStringLiteral("#grd_seg n=Plain"));
    TQyrPageSegment* plain = Seg(QStringLiteral("plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->SegmentType(), TQyrPageSegmentType::stGrid);
    // LineP holds the parameters as written, without the keyword, and the name keeps its capital
    // although the segment is found as "plain".
    EXPECT_EQ(plain->LineP, QStringLiteral("n=Plain"));
    EXPECT_EQ(Frm()->HeaderRowCount(), 1);
    EXPECT_EQ(Frm()->FooterRowCount(), 0);
    EXPECT_EQ(plain->Grid()->RowCount(TQyrGridRowType::rtHeader), 1);
    EXPECT_EQ(plain->Grid()->RowCount(TQyrGridRowType::rtFooter), 0);
    EXPECT_EQ(plain->Grid()->Columns()->FixedColsCount, 0);
    EXPECT_EQ(plain->Grid()->Columns()->LineType, TQyrGridLineType::ltSingle);
    EXPECT_EQ(plain->Grid()->SelectionColumn, -1);
    EXPECT_FALSE(plain->Grid()->WithoutHorizontalScrollBar);
    EXPECT_EQ(plain->OpenClose(), TQyrOpenCloseType::ocOnlyOpen);
    EXPECT_EQ(plain->SegRight(), QyrRight::brWrite);
    EXPECT_FALSE(plain->ReadOnly());
    EXPECT_EQ(plain->MaxHeightOpened, -1);
    EXPECT_EQ(plain->MaxHeightClosed, -1);

    // $VAL(1) in the caption has to come out as Kopf, which shows that c is replaced when the
    // segment is made. The value must be set in an earlier line for that.
    MustRun(QStringLiteral("#setval n=1 z=Kopf\n"
                           "#seggrd n=Full r=ro c=$VAL(1) b=F oc=c mho=200 mhc=30 aso=Y asc=j pc=p1 xc=x1 hrc=2 "
                           "frc=1 fcc=1 clt=MS sc=0 whs=Y acmd=#cout"));
    TQyrPageSegment* full = Frm()->LastSeg();
    EXPECT_EQ(full->SegmentName, QStringLiteral("Full"));
    EXPECT_EQ(full->SegRight(), QyrRight::brRead);
    EXPECT_TRUE(full->ReadOnly());
    EXPECT_EQ(full->Header(), QStringLiteral("Kopf"));
    EXPECT_EQ(full->Buttons(), QStringLiteral("F"));
    EXPECT_EQ(full->OpenClose(), TQyrOpenCloseType::ocOnlyClose);
    EXPECT_EQ(full->MaxHeightOpened, 200);
    EXPECT_EQ(full->MaxHeightClosed, 30);
    EXPECT_TRUE(full->AutoSizeOpened);
    EXPECT_TRUE(full->AutoSizeClosed);
    EXPECT_EQ(full->PdfCommand, QStringLiteral("p1"));
    EXPECT_EQ(full->XlsCommand, QStringLiteral("x1"));
    // The row counts live in the module as well as in the grid, because the following #grd_col
    // lines need them to place their header and footer cells.
    EXPECT_EQ(Frm()->HeaderRowCount(), 2);
    EXPECT_EQ(Frm()->FooterRowCount(), 1);
    EXPECT_EQ(full->Grid()->Columns()->FixedColsCount, 1);
    EXPECT_EQ(full->Grid()->Columns()->LineType, TQyrGridLineType::ltMultiStretch);
    EXPECT_EQ(full->Grid()->SelectionColumn, 0);
    EXPECT_TRUE(full->Grid()->WithoutHorizontalScrollBar);
    EXPECT_EQ(full->Grid()->AddCommand, QStringLiteral("#cout"));

    // An unknown clt falls back to the single line without an error, and r=none also makes the
    // segment read-only.
    MustRun(QStringLiteral("#grd_seg n=x clt=xx r=none"));
    EXPECT_EQ(Frm()->LastSeg()->Grid()->Columns()->LineType, TQyrGridLineType::ltSingle);
    EXPECT_EQ(Frm()->LastSeg()->SegRight(), QyrRight::brNone);
    EXPECT_TRUE(Frm()->LastSeg()->ReadOnly());
    // Back to 1 after the segment with hrc=2: the count belongs to the latest segment line and is
    // not carried over from the one before.
    EXPECT_EQ(Frm()->HeaderRowCount(), 1);
}

TEST_F(FrmGrids, KeywordsWithoutTheirParentNameTheKeyword)
{
    // A page with its primary part but no category is the state in which a segment has no parent.
    // Adding the category in the next step moves the failure on to the column keyword, which then
    // lacks a grid.
    MustRun(QStringLiteral("#page\n#page_prim"));
    EXPECT_EQ(RunError(QStringLiteral("#grd_seg n=a")), QStringLiteral("Error: #grd_seg: no category yet (#page_cat missing)"));
    MustRun(QStringLiteral("#page_cat"));
    // The message names the keyword as it was written, here #xgrd_col, so the script's author
    // finds the line.
    EXPECT_EQ(RunError(QStringLiteral("#xgrd_col f=a")), QStringLiteral("Error: #xgrd_col: the current segment has no grid"));
    // cnd=N makes no column and asks for nothing.
    MustRun(QStringLiteral("#grd_col f=a cnd=N"));

    // i names a segment, ignoring case; without i the line fails.
    MustRun(QStringLiteral("#grd_seg n=Orders"));
    TQyrPageSegment* seg = nullptr;
    // #setval serves only as a carrier here. FindSegmentParam reads i from the parameters of the
    // line that ran last, so each call needs a fresh line before it.
    MustRun(QStringLiteral("#setval n=1 z=1 i=ORDERS"));
    EXPECT_TRUE(Frm()->FindSegmentParam(QStringLiteral("x"), seg));
    EXPECT_EQ(seg, Seg(QStringLiteral("orders")));
    MustRun(QStringLiteral("#setval n=1 z=1 i=other"));
    // An unknown name is an ordinary false, and the caller decides what to do. Only a missing i
    // raises an error, as the last case shows.
    EXPECT_FALSE(Frm()->FindSegmentParam(QStringLiteral("x"), seg));
    MustRun(QStringLiteral("#setval n=1 z=1"));
    try {
        // The first argument is used for the message: the text passed here comes back in brackets
        // in the error below.
        Frm()->FindSegmentParam(QStringLiteral("#grd_pos"), seg);
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& AError) {
        EXPECT_EQ(AError.message(), QStringLiteral("Error: FindSegment (#grd_pos) - Parameter i not set"));
    }
}

// ---------------------------------------------------------------------------
// Columns

TEST_F(FrmGrids, ColumnKeysTakeTheirPlaces)
{
    // Two different values, so that a replaced key can be told from a raw one and the caption from
    // the change command.
    MustRun(QStringLiteral("#setval n=1 z=Preis\n#setval n=2 z=x"));
    TQyrSgColumn* col = OneColumn(
        QStringLiteral("f=Price yf=PriceY h=tip c=$VAL(1) w=80 wst=2 q=y3 y=curr l=12 rof=Locked a=d2 cmd=curr "
                       "lcmd=$VAL(2) ccc=$VAL(2) chg=$VAL(2) grp=g1 nd=Y cy=upper ci=-/ arp=1,5 soc=2 jy=SUM"));
    ASSERT_NE(col, nullptr);
    // The field names of f and yf are stored in lower case, while the read-only field of rof
    // further down keeps its spelling.
    EXPECT_EQ(col->CellFieldName(), QStringLiteral("price"));
    EXPECT_EQ(col->CellYFieldName(), QStringLiteral("pricey"));
    EXPECT_EQ(col->CellHintFieldName, QStringLiteral("tip"));
    EXPECT_EQ(col->Caption, QStringLiteral("Preis"));
    EXPECT_EQ(col->Width(), 80);
    EXPECT_EQ(col->Stretch(), 2);
    // One key carries two values: the letter of q=y3 chooses the source and the digit behind it
    // becomes the index 3.
    EXPECT_EQ(col->CellDataQuelle, TQyrDataQuelle::dqY);
    EXPECT_EQ(col->CellDataQIndex, 3);
    EXPECT_EQ(col->CellType(), ctCurr);
    EXPECT_EQ(col->CellMaxLength, 12);
    EXPECT_EQ(col->CellReadOnlyFieldName, QStringLiteral("Locked"));
    // a=d2 is an alignment on the decimal sign with two places, not a plain right alignment.
    EXPECT_EQ(col->CellAlignment, TQyrAlignment::taDecimal2);
    EXPECT_EQ(col->CellCommand, QStringLiteral("curr"));
    EXPECT_EQ(col->CellLoadCommand, QStringLiteral("$VAL(2)"));   // raw
    EXPECT_EQ(col->CellColorCommand, QStringLiteral("$VAL(2)"));  // raw
    EXPECT_EQ(col->CellChangeCommand, QStringLiteral("x"));       // replaced
    EXPECT_EQ(col->ColumnGroups, QStringLiteral("g1"));
    EXPECT_TRUE(col->CellNoData);
    EXPECT_EQ(col->CellCharCase, QyrCharCase::ccUpperCase);
    EXPECT_EQ(col->CellCharsIgnore, QStringLiteral("-/"));
    // The number is read with a decimal comma: arp=1,5 gives 1.5.
    EXPECT_FLOAT_EQ(col->CellArp, 1.5f);
    EXPECT_EQ(col->SortColumn, 2);
    EXPECT_EQ(col->JoinType, TQyrJoinType::jtSum);
    EXPECT_TRUE(col->LineP.startsWith(QStringLiteral("f=Price yf=PriceY"))) << qPrintable(col->LineP);
    // A column written in the script has no position in an outer data set, so both indexes stay at
    // -1. The test with replayed column lines shows them set.
    EXPECT_EQ(col->XGridIndex, -1);
    EXPECT_EQ(col->XXGridIndex, -1);
    // Without oc the column is there in both states of the segment. An unknown oc is a different
    // case: oc=x further down gives the open state only.
    EXPECT_EQ(col->OpenClose, TQyrOpenCloseType::ocOpenAndClose);
    EXPECT_EQ(col->CellRight, QyrRight::brWrite);
    EXPECT_FALSE(col->CellReadOnly);

    // Defaults: width 100, text, bound to SQL, no null value, no sort column.
    col = OneColumn(QStringLiteral("f=a"));
    EXPECT_EQ(col->Width(), 100);
    EXPECT_EQ(col->CellType(), ctText);
    EXPECT_EQ(col->CellDataQuelle, TQyrDataQuelle::dqSQL);
    EXPECT_EQ(col->CellAlignment, TQyrAlignment::taLeftJustify);
    EXPECT_EQ(col->CellNullValueAction(), TQyrNullValueAction::nvNone);
    EXPECT_EQ(col->SortColumn, -1);
    EXPECT_EQ(col->JoinType, TQyrJoinType::jtKomma);
    EXPECT_EQ(OneColumn(QStringLiteral("f=a oc=x"))->OpenClose, TQyrOpenCloseType::ocOnlyOpen);
    // The short q=d binds the column to the grid's own data instead of SQL.
    EXPECT_EQ(OneColumn(QStringLiteral("f=a q=d"))->CellDataQuelle, TQyrDataQuelle::dqData);
}

TEST_F(FrmGrids, CellTypeNamesOfTheColumn)
{
    // Several names share a type: curr2 gives the plain ctCurr, and datesec and datesek are one.
    // "Lookup" with a capital shows that case is ignored. "multiline" and the unknown "xx" both
    // end as text, so a misspelt type raises no error.
    const struct
    {
        const char* Name;
        TQyrPageCellType Type;
    } cases[] = {{"header", ctHeader},       {"Lookup", ctLookup},      {"curr2", ctCurr},        {"curr4", ctCurr4},
                 {"int", ctInt},             {"bool", ctBool},          {"boolinv", ctBoolInv},   {"bool2", ctBool2},
                 {"guid", ctGuid},           {"link", ctLink},          {"lookuplive", ctLookupLive},
                 {"lookupstatus", ctLookupStatus},                      {"button", ctButton},     {"iban", ctIBAN},
                 {"date", ctDate},           {"datemin", ctDateMin},    {"datesec", ctDateSek},   {"datesek", ctDateSek},
                 {"color", ctColor},         {"colorhex", ctColorHex},  {"todo", ctTodo},         {"memo", ctMemo},
                 {"radio", ctRadio},         {"triplus", ctTriPlus},    {"triex", ctTriEx},
                 {"lookuptext", ctLookupText},                          {"currint", ctCurrInt},   {"multiline", ctText},
                 {"xx", ctText}};
    // All columns go into one segment, so the position of a column equals the index of its case in
    // the table.
    MustRun(QStringLiteral("#grd_seg n=g"));
    for (const auto& c : cases)
        MustRun(QStringLiteral("#grd_col f=a y=") + QLatin1String(c.Name));
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(Col(QStringLiteral("g"), i)->CellType(), cases[i].Type) << cases[i].Name;
}

TEST_F(FrmGrids, VisibilityAndRightsFollowWidthAndSegment)
{
    // The hidden cases carry wst=5 so that the check on Stretch has something to suppress. The
    // right comes from both levels: r=frm in a read-only segment gives read, and ro=Y on the
    // column turns r=frm into read as well. Width 0 hides a column without taking its write right,
    // whereas r=none does both.
    const struct
    {
        const char* Seg;
        const char* Col;
        bool Visible;
        bool ReadOnly;
        TQyrRight Right;
    } cases[] = {
        {"", "w=0 wst=5", false, false, QyrRight::brWrite},
        {"", "r=none wst=5", false, true, QyrRight::brNone},
        {"r=none", "wst=5", false, true, QyrRight::brNone},
        {"r=ro", "r=frm", true, true, QyrRight::brRead},
        {"", "r=frm ro=Y", true, true, QyrRight::brRead},
        {"", "r=ro", true, true, QyrRight::brRead},
        {"", "", true, false, QyrRight::brWrite},
    };
    for (const auto& c : cases) {
        TQyrSgColumn* col = OneColumn(QStringLiteral("f=a ") + QLatin1String(c.Col),
                                      QStringLiteral("#grd_seg n=g ") + QLatin1String(c.Seg));
        ASSERT_NE(col, nullptr);
        const QString which = QLatin1String(c.Seg) + QStringLiteral(" / ") + QLatin1String(c.Col);
        EXPECT_EQ(col->CellVisible(), c.Visible) << qPrintable(which);
        EXPECT_EQ(col->CellReadOnly, c.ReadOnly) << qPrintable(which);
        EXPECT_EQ(col->CellRight, c.Right) << qPrintable(which);
        // A hidden column must take no space. If it kept its stretch of 5 it would still claim a
        // share of the free width, so both values have to be 0.
        if (!c.Visible) {
            EXPECT_EQ(col->GetWidthValue(), 0) << qPrintable(which);
            EXPECT_EQ(col->Stretch(), 0) << qPrintable(which);
        }
    }
}

TEST_F(FrmGrids, CommandAndNullValueTakeTheFirstKeyThatCounts)
{
    // cmd wins over cmdn and has its functions replaced when the column is made. cmdn is the form
    // that stays raw, so $VAL(2) is still in the command afterwards.
    MustRun(QStringLiteral("#setval n=1 z=one\n#setval n=2 z=two"));
    EXPECT_EQ(OneColumn(QStringLiteral("cmd=$VAL(1) cmdn=$VAL(2)"))->CellCommand, QStringLiteral("one"));
    EXPECT_EQ(OneColumn(QStringLiteral("cmdn=$VAL(2)"))->CellCommand, QStringLiteral("$VAL(2)"));

    // nvic wins over the other three, and nvi and nvc each win over nv, whatever their order in
    // the line. The value is stored raw, as the first case shows; it is replaced when it is
    // applied to a cell.
    const struct
    {
        const char* Keys;
        TQyrNullValueAction Action;
        const char* Value;
    } cases[] = {
        {"nv=a nvi=$VAL(1)", TQyrNullValueAction::nvInsert, "$VAL(1)"},
        {"nvc=c nv=a nvi=i nvic=ic", TQyrNullValueAction::nvInsertChange, "ic"},
        {"nv=a nvc=c", TQyrNullValueAction::nvChange, "c"},
        {"nv=a", TQyrNullValueAction::nvValue, "a"},
        {"", TQyrNullValueAction::nvNone, ""},
    };
    for (const auto& c : cases) {
        TQyrSgColumn* col = OneColumn(QStringLiteral("f=a ") + QLatin1String(c.Keys));
        EXPECT_EQ(col->CellNullValueAction(), c.Action) << c.Keys;
        EXPECT_EQ(col->CellNullValue(), QLatin1String(c.Value)) << c.Keys;
    }
}

TEST_F(FrmGrids, NullValuesFillOnlyEmptyCellsWithTheirMarks)
{
    // One column for each kind of null value and a last one without any. The value of the first is
    // a function and must arrive in the cell as "filled", not as $VAL(1).
    MustRun(QStringLiteral("#setval n=1 z=filled\n#grd_seg n=g\n#grd_col f=v nv=$VAL(1)\n#grd_col f=i nvi=x\n"
                           "#grd_col f=ic nvic=y\n#grd_col f=c nvc=z\n#grd_col f=n"));
    TQyrSimpleGrid* grid = Seg(QStringLiteral("g"))->Grid();
    const struct
    {
        int Col;
        const char* Text;
        bool Changed;
        bool Inserted;
    } cases[] = {{0, "filled", false, false}, {1, "x", false, true}, {2, "y", true, true},
                 {3, "z", true, false},       {4, "", false, false}};
    // The marks differ by kind: nv fills the cell silently, nvi marks it as inserted, nvc as
    // changed and nvic as both. They decide how the cell counts later, so a wrong mark is as bad
    // as a wrong text.
    for (const auto& c : cases) {
        TQyrSgCell* cell = grid->GetDataCells(c.Col, 0);
        Frm()->ApplyNullValue(cell);
        EXPECT_EQ(cell->Text(), QLatin1String(c.Text)) << c.Col;
        EXPECT_EQ(cell->HasChanged(), c.Changed) << c.Col;
        EXPECT_EQ(cell->Inserted(), c.Inserted) << c.Col;
    }
    // The inserted cells of columns 1 and 2 pass their mark on to the whole row.
    EXPECT_TRUE(grid->GetDataRow(0)->RowInserted());
    // A cell with a text keeps it, and its row is not marked.
    TQyrSgCell* kept = grid->GetDataCells(1, 1);
    // Column 1 has nvi, so an empty cell here would be filled and its row marked. The text must be
    // set before ApplyNullValue for the case to mean anything.
    kept->SetText(QStringLiteral("own"));
    Frm()->ApplyNullValue(kept);
    EXPECT_EQ(kept->Text(), QStringLiteral("own"));
    EXPECT_FALSE(kept->Inserted());
    EXPECT_FALSE(grid->GetDataRow(1)->RowInserted());
}

TEST_F(FrmGrids, HeaderAndFooterCellsPerRow)
{
    // The number behind a key is the row, counted from 1, so c1 and h1 belong to header row 0 in
    // GetCell and fc1 to footer row 0. GetCell takes the row type, then the column, then the row.
    MustRun(QStringLiteral("#setval n=1 z=Summe\n#grd_seg n=g hrc=2 frc=1\n"
                           "#grd_col f=a c=Caption c1=$VAL(1) c2=Second h1=one|^|two a1=r ss1=N cs1=2 "
                           "fc1=$GVAL(g,a,sum) fa1=c fcs1=3 fy1=curr fh1=foot\n"
                           "#grd_col f=b c=Only"));
    TQyrSimpleGrid* grid = Seg(QStringLiteral("g"))->Grid();
    EXPECT_EQ(grid->RowCount(TQyrGridRowType::rtHeader), 2);
    EXPECT_EQ(grid->RowCount(TQyrGridRowType::rtFooter), 1);
    const TQyrSgCell* h1 = grid->GetCell(TQyrGridRowType::rtHeader, 0, 0);
    const TQyrSgCell* h2 = grid->GetCell(TQyrGridRowType::rtHeader, 0, 1);
    EXPECT_EQ(h1->Text(), QStringLiteral("Summe"));
    EXPECT_EQ(h2->Text(), QStringLiteral("Second"));
    // The mark |^| stands for a line break in a hint, since a parameter sits on one script line.
    EXPECT_EQ(h1->Hint(), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(h1->Alignment(), TQyrAlignment::taRightJustify);
    EXPECT_EQ(h2->Alignment(), TQyrAlignment::taLeftJustify);
    // ss1=N switches the sort sign off for the first header row only. The second has no such key
    // and shows the default, as it does for alignment and column span.
    EXPECT_FALSE(h1->ShowSort());
    EXPECT_TRUE(h2->ShowSort());
    EXPECT_EQ(h1->ColSpan(), 2);
    EXPECT_EQ(h2->ColSpan(), 1);
    const TQyrSgCell* f1 = grid->GetCell(TQyrGridRowType::rtFooter, 0, 0);
    // The footer keeps its function as text and as command, unreplaced, because no calculation has
    // run yet. The test of the calculated cells shows the same kind of footer after RecalcCells.
    EXPECT_EQ(f1->Text(), QStringLiteral("$GVAL(g,a,sum)"));
    EXPECT_EQ(f1->Command(), QStringLiteral("$GVAL(g,a,sum)"));
    EXPECT_EQ(f1->Alignment(), TQyrAlignment::taCenter);
    EXPECT_EQ(f1->ColSpan(), 3);
    EXPECT_EQ(f1->CellType(), ctCurr);
    EXPECT_EQ(f1->Hint(), QStringLiteral("foot"));
    // c alone names the column, not a header cell.
    EXPECT_EQ(Col(QStringLiteral("g"), 1)->Caption, QStringLiteral("Only"));
    // Header and footer cells exist for a column that says nothing about them, with an empty text
    // and the text type.
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtHeader, 1, 0)->Text(), QString());
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtFooter, 1, 0)->CellType(), ctText);
}

// A data set of one row, for header texts of replayed column lines.
class TOneRow : public IQyrDataObject
{
public:
    bool FieldText(const QString& AName, const QString&, QString& AValue) const override
    {
        // The false tells the caller that there is no such field, which is not the same as a field
        // with an empty text. The column lines depend on it to choose between data and literal
        // text. The comparison respects case.
        if (!Fields.contains(AName))
            return false;
        AValue = Fields.value(AName);
        return true;
    }
    QHash<QString, QString> Fields;
};

TEST_F(FrmGrids, ReplayedColumnLinesTakeHeaderTextsFromTheDataSet)
{
    // The lines go straight to GridColLine, as a replay would pass them, so the segment with its
    // header row has to exist first.
    MustRun(QStringLiteral("#grd_seg n=g hrc=1"));
    TOneRow row;
    row.Fields.insert(QStringLiteral("month"), QStringLiteral("Mai"));
    row.Fields.insert(QStringLiteral("tip"), QStringLiteral("from data"));
    // The text of c1 and the value of field f1 are joined: Umsatz_ and Mai give Umsatz_Mai. MONTH
    // finds the field "month" although the hash respects case, so the name arrives here in lower
    // case. h1 names an existing field and is replaced by its value. The last two arguments become
    // XGridIndex 2 and XXGridIndex 1.
    Frm()->GridColLine(QStringLiteral("f=a c1=Umsatz_ f1=MONTH h1=tip"), &row, 2, 1);
    // Neither name is a field of the row. The missing f1 adds nothing to the caption, and h1 is
    // then taken as the hint itself.
    Frm()->GridColLine(QStringLiteral("f=b c1=Plain f1=missing h1=\"no field\""), &row, 3, -1);
    TQyrSimpleGrid* grid = Seg(QStringLiteral("g"))->Grid();
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtHeader, 0, 0)->Text(), QStringLiteral("Umsatz_Mai"));
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtHeader, 0, 0)->Hint(), QStringLiteral("from data"));
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtHeader, 1, 0)->Text(), QStringLiteral("Plain"));
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtHeader, 1, 0)->Hint(), QStringLiteral("no field"));
    EXPECT_EQ(Col(QStringLiteral("g"), 0)->XGridIndex, 2);
    EXPECT_EQ(Col(QStringLiteral("g"), 0)->XXGridIndex, 1);
}

// ---------------------------------------------------------------------------
// Lookup lists

TEST_F(FrmGrids, LookupListsFromSqlBuffersTextBuffersCacheAndLiveCommands)
{
    // Two sources for the data cache: a list with its items, and a special whose code is a query
    // of its own over the same items.
    e->Exec(QStringLiteral("insert into data_list (data_list_id, name) values ('L1', 'countries')"));
    e->Exec(QStringLiteral("insert into data_list_item (data_list_item_id, data_list_id, ckey, cvalue, csort, status) "
                           "values ('I1', 'L1', 'de', 'Deutschland', 1, 1)"));
    e->Exec(QStringLiteral("insert into data_special (data_special_id, name, code) values ('S1', 'items', "
                           "'select ckey, cvalue from data_list_item order by csort')"));
    // The number of objects the module holds for its grids. It must stay the same for lists of the
    // data cache and grow by one for a list made for a column.
    const int before = Frm()->GridObjectCount();

    // ld wins over ls and llc; the data cache's list is shared, not the module's.
    TQyrSgColumn* col = OneColumn(QStringLiteral("f=c y=lookup ld=countries ls=items llc=#x"));
    // The pointers are compared, not the contents: the column has to use the very list of the
    // cache, so that no second copy is filled.
    EXPECT_EQ(col->CellLookupHelper, Runtime.DataCache().GetLookup(QStringLiteral("countries")));
    EXPECT_EQ(col->CellLookupHelper->Captions(), QStringList{QStringLiteral("Deutschland")});
    EXPECT_EQ(Frm()->GridObjectCount(), before);
    col = OneColumn(QStringLiteral("f=c y=lookupstatus ls=items llc=#x"));
    EXPECT_EQ(col->CellLookupHelper, Runtime.DataCache().GetSpecial(QStringLiteral("items")));
    col = OneColumn(QStringLiteral("f=c y=lookuplive llc=\"#grd_lookuplivefill $VAL(1)\""));
    ASSERT_NE(col->CellLookupHelper, nullptr);
    // The command is kept raw because it runs later, when the list is needed. Until then the list
    // exists but is empty.
    EXPECT_EQ(col->CellLookupHelper->Command(), QStringLiteral("#grd_lookuplivefill $VAL(1)"));
    EXPECT_EQ(col->CellLookupHelper->Count(), 0);
    EXPECT_EQ(Frm()->GridObjectCount(), before + 1);
    // A type without a lookup ignores the definition.
    EXPECT_EQ(OneColumn(QStringLiteral("f=c y=text ld=countries"))->CellLookupHelper, nullptr);

    // sqlN takes buffer N (captions with functions replaced) and leaves it empty.
    MustRun(QStringLiteral("#setval n=1 z=Eins\n"
                           "#sql2 select 'k1' as ckey, char(36) || 'VAL(1)' as cvalue union select 'k2', 'Zwei' "
                           "order by 1"));
    // In the query above char(36) is the dollar sign. The text $VAL(1) thus comes into being in
    // the result and not in the script line, where it would be replaced too early. Getting "Eins"
    // as the caption proves that the list replaces functions in the fetched captions.
    col = OneColumn(QStringLiteral("f=c y=lookuptext ld=sql2"));
    ASSERT_NE(col->CellLookupHelper, nullptr);
    EXPECT_EQ(col->CellLookupHelper->Captions(), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
    EXPECT_EQ(col->CellLookupHelper->GetCaptionGuid(QStringLiteral("k2")), QStringLiteral("Zwei"));
    // The rows are taken out of the buffer, so a second column with the same ld=sql2 would get an
    // empty list.
    EXPECT_TRUE(Db()->SqlBuffer(2)->IsEmpty());
    // An empty buffer gives an empty list.
    col = OneColumn(QStringLiteral("f=c y=lookup ld=SQL9"));
    // The list is not null even without rows, so the column still has its lookup. The upper case
    // SQL9 is understood as well.
    ASSERT_NE(col->CellLookupHelper, nullptr);
    EXPECT_EQ(col->CellLookupHelper->Count(), 0);

    // With a postfix (value-list lines): ld1=sql3 takes buffer 3, and the plain ld is not read.
    MustRun(QStringLiteral("#sql3 select 'a' as ckey, 'A' as cvalue\n#sql4 select 'b' as ckey, 'B' as cvalue"));
    // The third argument is an output. It gets a text only when the lookup names a list of the
    // data cache, so "kept" must survive the calls that use a buffer or find no key.
    QString definition = QStringLiteral("kept");
    TQyrComboHelper* helper = Frm()->LookupFromDefinition(QStringLiteral("ld=sql4 ld1=sql3"), QStringLiteral("1"),
                                                          definition);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->Captions(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(definition, QStringLiteral("kept"));
    EXPECT_TRUE(Db()->SqlBuffer(3)->IsEmpty());
    // Buffer 4 still holds its row, which shows that the plain ld=sql4 was passed over and not
    // merely overruled after reading.
    EXPECT_FALSE(Db()->SqlBuffer(4)->IsEmpty());
    EXPECT_EQ(Frm()->LookupFromDefinition(QStringLiteral("x=1"), QString(), definition), nullptr);
    EXPECT_EQ(definition, QStringLiteral("kept"));
    MustRun(QStringLiteral("#setval n=1 z=countries"));
    Frm()->LookupFromDefinition(QStringLiteral("ld=$VAL(1)"), QString(), definition);
    // The definition comes back with its functions replaced, so it can be stored and used later
    // without the values of this line.
    EXPECT_EQ(definition, QStringLiteral("ld=countries"));
    Frm()->LookupFromDefinition(QStringLiteral("ls2=items"), QStringLiteral("2"), definition);
    // The postfix is gone from the returned definition: ls2=items becomes ls=items, whichever line
    // it came from.
    EXPECT_EQ(definition, QStringLiteral("ls=items"));

    // tvlN fills from text buffer N (1 without a number).
    Root->GetTextStringList(3)->AddStrings(QStringList{QStringLiteral("a=Alpha"), QStringLiteral("b=Beta")});
    // Buffer 1 gets a text of its own, so the TVL without a number can be told from tvl3. Each
    // entry is split at the equals sign into key and caption.
    Root->GetTextStringList(1)->Add(QStringLiteral("x=Ix"));
    helper = Frm()->LookupFromDefinition(QStringLiteral("ld=tvl3"), QString(), definition);
    EXPECT_EQ(helper->Captions(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(helper->GetCaptionGuid(QStringLiteral("b")), QStringLiteral("Beta"));
    EXPECT_EQ(Frm()->LookupFromDefinition(QStringLiteral("ld=TVL"), QString(), definition)->Captions(),
              QStringList{QStringLiteral("Ix")});
}

TEST_F(FrmGrids, LineTypeAndPrimaryKeys)
{
    // The four short names in mixed case, then an unknown one and none at all, which both give the
    // single line.
    const struct
    {
        const char* Clt;
        TQyrGridLineType Type;
    } types[] = {{"clt=sf", TQyrGridLineType::ltSingle},       {"clt=SS", TQyrGridLineType::ltSingleStretch},
                 {"clt=mf", TQyrGridLineType::ltMulti},        {"clt=MS", TQyrGridLineType::ltMultiStretch},
                 {"clt=xx", TQyrGridLineType::ltSingle},       {"", TQyrGridLineType::ltSingle}};
    for (const auto& t : types) {
        // As with the segment name, the #setval line is there to provide the current parameters
        // that ParamGridLineType reads.
        MustRun(QStringLiteral("#setval n=1 z=1 ") + QLatin1String(t.Clt));
        EXPECT_EQ(Frm()->ParamGridLineType(), t.Type) << t.Clt;
    }
    // The key is derived from the table name: sales.orders loses its schema and gets _id, giving
    // orders_id. An explicit k2 wins over this. With the postfix 2 a plain t is not read, so the
    // result is empty.
    EXPECT_EQ(Frm()->PrimaryKeyOf(QStringLiteral("t2=sales.orders"), QStringLiteral("2")), QStringLiteral("orders_id"));
    EXPECT_EQ(Frm()->PrimaryKeyOf(QStringLiteral("t2=orders k2=nr"), QStringLiteral("2")), QStringLiteral("nr"));
    EXPECT_EQ(Frm()->PrimaryKeyOf(QStringLiteral("t=orders"), QStringLiteral("2")), QString());
    MustRun(QStringLiteral("#setval n=1 z=1 t=items"));
    // The form for the current line: it takes the table from the parameters of the #setval above
    // and has no postfix.
    EXPECT_EQ(Frm()->LinePrimaryKey(), QStringLiteral("items_id"));
}

// ---------------------------------------------------------------------------
// $GVAL and $PVAL

class FrmGridValues : public FrmGrids
{
protected:
    void SetUp() override
    {
        // The base class prepares the page and the interpreter and must come first, since the
        // script lines below need both.
        FrmGrids::SetUp();
        // Columns: 0 name (text), 1 price (curr), 2 qty (int), 3 day (date),
        // 4 sel (bool), 5 calc (text, group "n"), 6 empty (curr4).
        MustRun(QStringLiteral("#grd_seg n=Orders sc=4 frc=1\n#grd_col f=name\n#grd_col f=price y=curr grp=n a=d2\n"
                               "#grd_col f=qty y=int grp=n fc1=$GVAL(orders,qty,sum)\n#grd_col f=day y=date\n#grd_col f=sel y=bool\n"
                               "#grd_col f=calc\n#grd_col f=empty y=curr4"));
        // Four rows chosen for their odd values: "x" as a price, "bad" as a date and an empty last
        // cell in calc. Column 6 gets no cell text at all. The Y in the selection column 4 selects
        // rows 0 and 2. Price and qty are the two columns with grp=n. Changing a value here
        // changes the expected numbers of several tests.
        Fill(QStringLiteral("orders"), {QStringLiteral("b|1,50|1|01.02.2024|Y|x"),
                                        QStringLiteral("c|2,25|2|15.03.2024|N|y"),
                                        QStringLiteral("a|x|10|31.12.2023|Y|z"),
                                        QStringLiteral("d|0|3|bad|N|")});
        // A segment without a grid, for the calls that must refuse it or read its lines. It
        // becomes the last segment, so the tests reach the grid by its name.
        Frm()->AddSegment(QStringLiteral("n=m"), TQyrPageSegmentType::stMemo);
    }
    TQyrSimpleGrid* Grid() { return Seg(QStringLiteral("orders"))->Grid(); }
};

TEST_F(FrmGridValues, ColumnAggregates)
{
    // Worked on the rows of SetUp: the prices 1,50, 2,25, 0 and 0 sum to 3,75 and their mean
    // 0,9375 shows as 0,94. The names with sel use rows 0 and 2, so the quantities 1 and 10 give
    // 11. Segment, column and function names ignore case, and a column may also be given by its
    // index. The column's type formats the result.
    const struct
    {
        const char* Call;
        const char* Result;
    } cases[] = {
        {"$GVAL(orders,price,sum)", "3,75"},          // x counts 0
        {"$GVAL(Orders,PRICE,count)", "4"},
        {"$GVAL(orders,price,max)", "2,25"},
        {"$GVAL(orders,price,avg)", "0,94"},
        {"$GVAL(orders,qty,sum)", "16"},              // ctInt: an integer
        {"$GVAL(orders,qty,avg)", "4,00"},            // avg keeps two decimals
        {"$GVAL(orders,qty,min)", "1"},
        {"$GVAL(orders,day,max)", "15.03.2024"},
        {"$GVAL(orders,day,min)", "30.12.1899"},      // "bad" reads as 0
        {"$GVAL(orders,sel,sum)", "2,00"},
        {"$GVAL(orders,empty,count)", "4"},
        {"$GVAL(orders,6,sum)", "0,0000"},
        {"$GVAL(orders,qty,countsel)", "2"},
        {"$GVAL(orders,qty,sumsel)", "11"},
        {"$GVAL(orders,qty,medsel)", "6"},            // 1 and 10: 5,5 rounds to the even 6
        {"$GVAL(orders,name,allsel,-)", "b-a"},
        {"$GVAL(orders,name,all,; )", "b; c; a; d"},
        {"$GVAL(orders,qty,med)", "2"},               // 1 2 3 10: 2,5 rounds to 2
        {"$GVAL(orders,name,med)", ""},               // an even count of texts has no median
        {"$GVAL(orders,price,med)", "0,75"},          // x reads 0: 0, 0, 1,50, 2,25
        {"$GVAL(orders,unknown,sum)", ""},
        {"$PVAL(orders,qty,SUM)", "16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F(QLatin1String(c.Call)), QLatin1String(c.Result)) << c.Call;
    // Dates sort as dates: the mean of 01.02.2024 and 15.03.2024.
    Grid()->GetDataCells(3, 3)->SetText(QStringLiteral("01.01.2030"));
    // The two middle days are 45323 and 45366, so their mean is 45344,5. It is shown as day 45344,
    // which is the 22nd of February. The date replacing "bad" is the latest and stays outside the
    // middle pair.
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,day,med)")), QStringLiteral("22.02.2024"));
}

TEST_F(FrmGridValues, EmptyColumnMedianOfTextsAndVisibleRows)
{
    // A grid without rows first: count is 0, the mean must not divide by zero, and median and list
    // are empty.
    MustRun(QStringLiteral("#grd_seg n=e\n#grd_col f=v y=curr\n#grd_col f=i y=int\n#grd_col f=t"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,v,count)")), QStringLiteral("0"));
    // Minimum and maximum start from the largest and smallest value of the search and are returned
    // as they are when no row replaces them. The pair is therefore the sign of an empty column,
    // not of a cell value.
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,v,min)")), QStringLiteral("2147483647,00"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,v,max)")), QStringLiteral("-2147483647,00"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,i,min)")), QStringLiteral("2147483647"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,v,avg)")), QStringLiteral("0,00"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,v,med)")), QString());
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,t,all,;)")), QString());
    Fill(QStringLiteral("e"), {QStringLiteral("|1|pear"), QStringLiteral("|2|Apple"), QStringLiteral("|3|fig")});
    // Sorted, the texts are Apple, fig, pear, so the middle is fig. Taking the middle row unsorted
    // would give Apple.
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,t,med)")), QStringLiteral("fig"));
    // Only the rows the filter lets through count for the vis names.
    Seg(QStringLiteral("e"))->Grid()->SetFilterStatement(QString());
    // An empty filter lets all three rows through, so the visible sum is 1 + 2 + 3 = 6.
    EXPECT_EQ(F(QStringLiteral("$GVAL(e,i,sumvis)")), QStringLiteral("6"));
}

TEST_F(FrmGridValues, CellsRowSelectorsAndRowInformation)
{
    TQyrSimpleGrid* grid = Grid();
    // Each selector points at a row of its own, and the names b, c, a and d differ, so the result
    // tells which row was used. The calculation row is kept in the segment, the other three in the
    // grid.
    grid->SelectedRow = 1;
    grid->SelectedCol = 0;
    grid->LoopRow = 2;
    grid->CheckRow = 3;
    Seg(QStringLiteral("orders"))->CountRow = 0;
    // With fewer arguments the selected row and column step in: $GVAL(orders) reads column 0 of
    // row 1. Unknown segments, columns, rows and selectors give an empty text and no error. The
    // names with ? run across the columns of one row, optionally limited to a group. Their ?all
    // puts the separator behind each value, the last included, unlike the all of a column.
    const struct
    {
        const char* Call;
        const char* Result;
    } cases[] = {
        {"$GVAL(orders)", "c"},
        {"$GVAL(orders,2)", "2"},
        {"$GVAL(orders,name,0)", "b"},
        {"$GVAL(orders,name,looprow)", "a"},
        {"$GVAL(orders,name,CheckRow)", "d"},
        {"$GVAL(orders,name,calcrow)", "b"},
        {"$GVAL(orders,name,sel)", "c"},
        {"$GVAL(orders,name,radio)", "b"},          // first row whose selection cell is true
        {"$GVAL(orders,name,data)", ""},            // no fill or calculation runs
        {"$GVAL(orders,name,change)", ""},
        {"$GVAL(orders,name,lookuplive)", ""},
        {"$GVAL(orders,name,9)", ""},
        {"$GVAL(orders,name,nonsense)", ""},
        {"$GVAL(orders,-1,0)", ""},
        {"$GVAL(orders,!,rowcount)", "4"},
        {"$GVAL(orders,!,visiblerowcount)", "4"},
        {"$GVAL(orders,!,LOOPROW)", "2"},
        {"$GVAL(orders,!,checkrow)", "3"},
        {"$GVAL(orders,!,calcrow)", "0"},
        {"$GVAL(orders,!,other)", ""},
        {"$GVAL(orders,?count,0,,,n)", "2"},
        {"$GVAL(orders,?all,1,;)", "c;2,25;2;15.03.2024;N;y;;"},
        {"$GVAL(orders,?all,1,;,,n)", "2,25;2;"},
        {"$GVAL(orders,?max,0,,bool,n)", "Y"},
        {"$GVAL(orders,?Sum,0)", ""},               // names compared as written
        {"$GVAL(orders,?sum,nonsense)", ""},
        {"$GVAL(nothing,name,0)", ""},
        {"$GVAL()", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F(QLatin1String(c.Call)), QLatin1String(c.Result)) << c.Call;
    // Row 0 across all columns: price 1,5, qty 1, date 01.02.2024 (45323), bool 1.
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,?sum,0)")), QStringLiteral("45326,50"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,?sum,0,,int,n)")), QStringLiteral("2"));  // 2,5 to the even 2
    // The day number 45323 is the largest value of the row, and the type argument turns it back
    // into a date.
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,?max,0,,date)")), QStringLiteral("01.02.2024"));
    // The mean over the group is (1,5 + 1) / 2 = 1,25, shown with the four places of curr4.
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,?avg,0,,curr4,n)")), QStringLiteral("1,2500"));
    // The display argument formats the number as the cell shows it.
    Grid()->GetDataCells(1, 3)->SetText(QStringLiteral("7,5"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,price,3)")), QStringLiteral("7,5"));
    // Without the argument the cell's text comes back as entered. With it the currency format adds
    // the second place. Blanks around the number are left out of the comparison.
    EXPECT_EQ(F(QStringLiteral("$GVAL(orders,price,3,,,,DISPLAY)")).trimmed(), QStringLiteral("7,50"));
    EXPECT_EQ(F(QStringLiteral("$GVAL(m,x,y)")), QString());
    Seg(QStringLiteral("m"))->SetLinesUnchanged(QStringLiteral("line 1\r\nline 2"));
    // For a memo the column and function arguments do not matter: the result is the whole text,
    // with a line break after the last line too. Before any lines are set it is empty.
    EXPECT_EQ(F(QStringLiteral("$GVAL(m,anything,sum)")), QStringLiteral("line 1\r\nline 2\r\n"));
}

TEST_F(FrmGridValues, CalculatedCellReadsItsNeighbourThroughTheDataRow)
{
    // The calc column shows the name of its own row: !col-5 from column 5.
    TQyrSgColumn* calc = Col(QStringLiteral("orders"), 5);
    // !col is the column being calculated, so !col-5 is 0, the name column. The selector data
    // means the row under calculation, which is why the same selector gives an empty text in the
    // test above, where no calculation runs.
    calc->CellCommand = QStringLiteral("$GVAL(orders,!col-5,data)");
    TQyrSimpleGrid* grid = Grid();
    // The rows exist since SetUp, before the column had this command, so the test hands it to the
    // cells itself.
    for (int r = 0; r < 4; ++r)
        grid->GetDataCells(5, r)->SetCommand(calc->CellCommand);
    Frm()->Page()->RecalcCells();
    QStringList shown;
    for (int r = 0; r < 4; ++r)
        shown << grid->GetDataCells(5, r)->Text();
    // The names come back in row order. One repeated name in all four places would mean that the
    // row did not move along with the calculation.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d")}));
    // The footer's aggregate is calculated with the cells.
    EXPECT_EQ(grid->GetCell(TQyrGridRowType::rtFooter, 2, 0)->Text(), QStringLiteral("16"));
}

// ---------------------------------------------------------------------------
// $GRD_CHECK, $GRD_REGEX and #page_check

TEST_F(FrmGridValues, CellChecksAndPatterns)
{
    TQyrSimpleGrid* grid = Grid();
    // The third argument chooses the cells: a or all takes the column, rs the selected row, cc the
    // changed cells and rc the cells of changed rows. The result is Y when no chosen cell fails,
    // so an empty choice passes. For qty, >= 2 fails on the 1 in row 0. For calc the empty cell of
    // row 3 fails [xyz] until E excuses it.
    const struct
    {
        const char* Call;
        const char* Result;
    } cases[] = {
        {"$GRD_CHECK(orders,qty,a,$CELL$ > 0)", "Y"},
        {"$GRD_CHECK(orders,qty,all,$CELL$ >= 2)", "N"},
        {"$GRD_CHECK(orders,2,rs,$CELL$ = 2)", "Y"},          // selected row 1
        {"$GRD_CHECK(orders,qty,cc,$CELL$ = never)", "Y"},    // nothing changed
        {"$GRD_CHECK(orders,qty,rc,$CELL$ = never)", "Y"},
        {"$GRD_CHECK(orders,nosuch,a,$CELL$ = never)", "Y"},  // no column, nothing tested
        // $CELL$ anywhere in the condition and in any case.
        {"$GRD_CHECK(orders,qty,a,0 < $cell$)", "Y"},
        {"$GRD_CHECK(orders,qty,a,2 <= $Cell$)", "N"},
        {"$GRD_CHECK(orders,2,rs,$cell$ = 2 AND 2 = $CELL$)", "Y"},
        {"$GRD_REGEX(orders,name,a,^[a-d]$)", "Y"},
        {"$GRD_REGEX(orders,calc,a,[xyz])", "N"},             // the empty cell must match too
        {"$GRD_REGEX(orders,calc,a,[xyz],E)", "Y"},           // unless e lets it pass
        {"$GRD_REGEX(orders,day,a,  \\d{4}  )", "N"},         // "bad"; the pattern is trimmed
        {"$GRD_REGEX(orders,day,cellchanged,x)", "Y"},
    };
    // The rs cases read this row, whose quantity is 2. It has to be set before the loop.
    grid->SelectedRow = 1;
    for (const auto& c : cases)
        EXPECT_EQ(F(QLatin1String(c.Call)), QLatin1String(c.Result)) << c.Call;

    // The cell text is one operand: brackets or OR in it change nothing.
    grid->GetDataCells(0, 0)->SetText(QStringLiteral(" OR Y"));
    EXPECT_EQ(F(QStringLiteral("$GRD_CHECK(orders,name,a,$CELL$ = z)")), QStringLiteral("N"));
    // As a single operand "x AND N" differs from y, so the answer is Y. The selection moves to row
    // 0 because the text was put there.
    grid->GetDataCells(0, 0)->SetText(QStringLiteral("x AND N"));
    grid->SelectedRow = 0;
    EXPECT_EQ(F(QStringLiteral("$GRD_CHECK(orders,0,rs,$CELL$ <> y)")), QStringLiteral("Y"));
    // Changed cells only: the edited one fails, and CheckRow tells where.
    grid->GetDataCells(2, 3)->SetTextChange(QStringLiteral("-4"));
    EXPECT_EQ(F(QStringLiteral("$GRD_CHECK(orders,qty,cc,$CELL$ > 0)")), QStringLiteral("N"));
    EXPECT_EQ(grid->CheckRow, 3);
    EXPECT_EQ(F(QStringLiteral("$GRD_CHECK(orders,qty,rowchanged,$CELL$ > -5)")), QStringLiteral("Y"));

    // These errors are raised while the line is replaced, so they are caught through a #setval
    // line. Too few arguments, a segment without a grid and an unknown segment stop the line,
    // whereas an unknown column passes as Y in the table above.
    EXPECT_EQ(RunError(QStringLiteral("#setval n=1 z=$GRD_CHECK(orders,qty,a)")),
              QStringLiteral("Error: $GRD_CHECK number of params less 4"));
    EXPECT_EQ(RunError(QStringLiteral("#setval n=1 z=$GRD_REGEX(orders,qty)")),
              QStringLiteral("Error: $GRD_REGEX number of params less 4"));
    EXPECT_EQ(RunError(QStringLiteral("#setval n=1 z=$GRD_CHECK(m,qty,a,Y)")), QStringLiteral("Error: Wrong segment type"));
    EXPECT_EQ(RunError(QStringLiteral("#setval n=1 z=$GRD_REGEX(none,qty,a,Y)")),
              QStringLiteral("Error: $GRD_REGEX: segment \"none\" not found"));
    const QString bad = RunError(QStringLiteral("#setval n=1 z=$GRD_REGEX(orders,name,a,[a-)"));
    // Only the start of the message is fixed here. It must contain the pattern as written, so that
    // it can be found in the script.
    EXPECT_TRUE(bad.startsWith(QStringLiteral("Error: $GRD_REGEX: invalid regular expression \"[a-\""))) << qPrintable(bad);
}

TEST_F(FrmGridValues, PageChecksRunOnEveryStatusAndAFailedErrorBlocks)
{
    TQyrPage* page = Frm()->Page();
    // The write right rules out a missing right as the reason for a disabled button. With the
    // status c it is enabled after a good edit, so the test can follow the effect of the checks on
    // it.
    auto button = std::make_shared<TQyrPageButton>();
    button->Right = QyrRight::brWrite;
    button->StatusEnabled = QStringLiteral("c");
    page->AddPageButton(button);
    // Three checks with different roles: the first would fail but is kept from running by cnd=N,
    // the second is an error by default, and the third is a warning on changed names. Expressions
    // with blanks need the quotes to stay one parameter.
    MustRun(QStringLiteral("#page_check n=Never cnd=N chk=N c=never\n"
                           "#page_check n=Qty chk=\"$GRD_CHECK(orders,qty,a,$CELL$ > 0)\" c=\"Quantity below 1\"\n"
                           "#page_check n=Name y=warning chk=$GRD_REGEX(orders,name,cc,^[a-z]+$) c=\"Name odd\""));
    ASSERT_EQ(page->CheckList.Count(), 3);
    EXPECT_EQ(page->CheckList.Strings(0), QStringLiteral("never"));
    const TQyrCheck* never = page->CheckList.ObjectAs<TQyrCheck>(0);
    EXPECT_EQ(never->CheckType, TQyrCheckType::ctError);
    EXPECT_EQ(never->Condition, QStringLiteral("N"));
    // The function is stored unreplaced. If it were replaced when the line runs, the check would
    // keep its first result and ignore later edits.
    EXPECT_EQ(page->CheckList.ObjectAs<TQyrCheck>(1)->Check, QStringLiteral("$GRD_CHECK(orders,qty,a,$CELL$ > 0)"));
    EXPECT_EQ(page->CheckList.ObjectAs<TQyrCheck>(2)->CheckType, TQyrCheckType::ctWarning);

    // A person's edit recomputes the status: a good value keeps the buttons.
    Grid()->GetDataCells(0, 0)->SetTextChange(QStringLiteral("e"));
    // The new name "e" matches the pattern and the quantities are still above 0, so nothing has
    // failed.
    EXPECT_EQ(Frm()->PageFailed(), QStringList{});
    EXPECT_TRUE(button->Enabled);
    Grid()->GetDataCells(0, 1)->SetTextChange(QStringLiteral("E!"));
    Grid()->GetDataCells(2, 1)->SetTextChange(QStringLiteral("0"));
    // The messages follow the order of the #page_check lines and not of the edits: the name was
    // changed first, but the quantity is listed first. Each one is a line with a dash and its own
    // line break.
    EXPECT_EQ(Frm()->PageFailed(),
              (QStringList{QStringLiteral("- Quantity below 1\r\n"), QStringLiteral("- Name odd\r\n")}));
    // The quantity and name checks have failed by now, while the one with cnd=N still has not,
    // because its condition keeps it out.
    EXPECT_FALSE(page->CheckList.ObjectAs<TQyrCheck>(0)->Failed);
    EXPECT_FALSE(button->Enabled);   // gsCheckFailed

    // y=n makes a check without a type. It is appended behind the first three, hence index 3.
    MustRun(QStringLiteral("#page_check n=w y=n chk=N"));
    EXPECT_EQ(page->CheckList.ObjectAs<TQyrCheck>(3)->CheckType, TQyrCheckType::ctNone);
}

TEST_F(FrmGrids, GridDataLaysTheColumnsOut)
{
    // #text3 puts a line into text buffer 3 and #grd_data reads it from there. The layout is read
    // only after this, and no other call is made for it.
    MustRun(QStringLiteral("#grd_seg n=lay\n#grd_col f=a w=50\n#grd_col f=b w=70\n#text3 x=1\n#grd_data q=text n=3"));
    const TQyrSgColumns* cols = Seg(QStringLiteral("lay"))->Grid()->Columns();
    // The given widths must reach the scroll rectangles unchanged, in the order of the columns.
    EXPECT_EQ(cols->Item(0)->ScrollRect.width(), 50);
    EXPECT_EQ(cols->Item(1)->ScrollRect.width(), 70);
}

TEST(FrmGridsWorker, FunctionsWithoutAPageAreEmpty)
{
    // A root of its own instead of the page fixture, since the case is a server process in which
    // no page exists.
    qyrtest::TScriptRoot root;
    SetProcessInterType(itSrvProc);
    // The frm module is registered alone, without var and db, so its functions must get by without
    // them here.
    root.StartRoot({QyrRegisterFrmModule}, itSrvProc);
    // The brackets make an empty result visible and keep the three apart. A function that was not
    // recognised would leave its text between them.
    EXPECT_EQ(root.Fn(QStringLiteral("[$GVAL(a,b,sum)][$GRD_CHECK(a,b,c,d)][$GRD_REGEX(a,b,c,d)]")),
              QStringLiteral("[][][]"));
    // The arguments are counted before the page is looked for, so a wrong call is reported in a
    // process without pages too.
    EXPECT_EQ(root.RunError(QStringLiteral("#cout c=$GRD_CHECK(a,b)")), QStringLiteral("Error: $GRD_CHECK number of params less 4"));
}

}  // namespace
