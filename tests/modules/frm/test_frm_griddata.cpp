// #grd_data through a real root interpreter with the var, db, frm, json and
// xml modules on SQLite, PostgreSQL and MariaDB: grids set up as the column
// keywords leave them, filled from tables, statements, joins, merges, the
// grid cache, text buffers and JSON/XML documents; cells, keys, hints and
// marks read back from the page model.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrError.h"
#include "base/QyrStringList.h"
#include "data/QyrComboHelper.h"
#include "data/QyrDataCache.h"
#include "interp/QyrInterpreter.h"
#include "modules/db/QyrDbModule.h"
#include "modules/json/QyrJsonModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/xml/QyrXmlModule.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"
#include "base/StringIniFile.h"
#include "tests/data/SysTablesTestEnv.h"
#include "tests/interp/ScriptRoot.h"
#include "tests/modules/frm/GridTestRows.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qyrtest::SysTablesEnv;
using namespace QyrPageCellType;

// Each test gets a fresh item table, a client root interpreter and grids it fills by running
// script lines. The usual path is Item() for records, NewGrid() for an empty current grid, Col()
// for its bindings, MustRun() for a statement plus its fill, and Rows() to compare the whole grid
// as text. Grid is a plain pointer into the page and NewGrid() overwrites it, so a test that needs
// an earlier grid must keep its own pointer. Tests that build grids with #grd_seg set Grid
// themselves from the last segment. SetUp and TearDown mirror each other, because the context
// holds a raw pointer to data owned by e.
class GridData : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    void SetUp() override
    {
        // Stands before anything is built: when SetUp ends here, e is still null and no root has
        // started, yet GoogleTest runs TearDown all the same.
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        e = std::make_unique<SysTablesEnv>(GetParam());
        Context().SetData(e->dm.get());
        SetProcessInterType(TQyrInterType::itClient);
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterFrmModule, QyrRegisterJsonModule,
                   QyrRegisterXmlModule},
                  TQyrInterType::itClient, QStringLiteral("QyrClient"));
        ModuleOf<TQyrVarModule>(QStringLiteral("var")).RightDefs().SetValue(QStringLiteral("frm"), QStringLiteral("w"));
        // The handler reads the member at the moment of the request, so a test can set NoShowList
        // long after SetUp. Requests under another name leave AInfo untouched.
        Root->OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString&, QString& AInfo) {
            if (AName == u"NoShowList")
                AInfo = NoShowList;
        };
        // The null after timestamp is spelled out because MariaDB can otherwise make such a column
        // not null with an automatic default. ro is text, so that empty, N and J stay distinct
        // flags.
        e->Exec(QStringLiteral("create table item (item_id varchar(40) primary key, name varchar(40), qty integer, "
                               "cents integer, code varchar(20), d timestamp null, ro varchar(5), grp varchar(10))"));
    }
    void TearDown() override
    {
        // The order matters: the root stops first, then the context lets go of its raw data
        // pointer, and after that e destroys what it pointed to.
        StopRoot();
        Context().SetData(nullptr);
        e.reset();
    }

    // The assertion ends this helper and not the calling test, so a test goes on after a failed
    // run and callers that depend on the result must check it themselves.
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    // Compares a part of the message, since the text around it can come from the database driver.
    void MustFail(const QString& ACode, const QString& AText)
    {
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }
    // AMore adds columns as "names|values", split at the first bar: "ro|'N'" for a, Anna, 1 gives
    // insert into item (item_id, name, qty, ro) values ('a', 'Anna', 1, 'N'). The texts are pasted
    // in unescaped, so the caller doubles a quote inside a name and quotes the extra values.
    void Item(const QString& AId, const QString& AName, int AQty, const QString& AMore = QString())
    {
        // The first arg call fills %1 to %3 in one pass. The next two each take the lowest marker
        // left, %4 and then %5, so their order must stay as it is.
        e->Exec(QStringLiteral("insert into item (item_id, name, qty%1) values ('%2', '%3', %4%5)")
                    .arg(AMore.isEmpty() ? QString() : QStringLiteral(", ") + AMore.section(u'|', 0, 0), AId, AName)
                    .arg(AQty)
                    .arg(AMore.isEmpty() ? QString() : QStringLiteral(", ") + AMore.section(u'|', 1)));
    }

    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    TQyrPageCategory* Cat() const { return Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0); }
    // A page with one category and an empty grid segment, the current one.
    TQyrSimpleGrid* NewGrid(TQyrPageSegmentType AType = TQyrPageSegmentType::stGrid,
                            const QString& ALayout = QStringLiteral("page"))
    {
        MustRun(QStringLiteral("#frm y=") + ALayout + QStringLiteral("\n#page n=P\n#page_prim\n#page_cat c=Lines"));
        // A failed MustRun returns here as if nothing had happened; without the throw, Cat() would
        // go through a null page.
        if (!Frm()->Page())
            throw EQyrError(QStringLiteral("no page"));
        // The segment is added directly and not by #grd_seg, so that a test decides the exact
        // state of every column before the fill.
        TQyrPageSegment* seg = Cat()->Segments()->Add();
        seg->SetSegmentType(AType);
        seg->SegmentName = QStringLiteral("g");
        Frm()->SetLastSeg(seg);
        Grid = QyrDataGridOf(seg);
        return Grid;
    }
    // A column as #grd_col leaves it: bound to field AField (none: a value or
    // command column), the line text kept for z.
    TQyrSgColumn* Col(const QString& AField, TQyrPageCellType AType = ctText, const QString& ALineP = QString())
    {
        // Columns start bound to SQL; the JSON and XML tests change CellDataQuelle on the returned
        // column.
        return qyrtest::AddGridColumn(*Grid, AField, TQyrDataQuelle::dqSQL, AType, ALineP);
    }
    QString Cell(int ACol, int ARow) const { return qyrtest::GridCellText(*Grid, ACol, ARow); }
    QStringList Rows() const { return qyrtest::GridRowTexts(*Grid); }
    // Asking also takes the statement out of buffer 1, so this can be asked once per fill and not
    // before a run that still needs the statement.
    bool SqlBufferEmpty()
    {
        QString sql;
        Root->GetSqlAndClear(1, sql);
        return sql.trimmed().isEmpty();
    }

    std::unique_ptr<SysTablesEnv> e;
    TQyrSimpleGrid* Grid = nullptr;
    QString NoShowList;
};
QYR_DB_TEST_SUITE_WITH_MYSQL(GridData);

// ---------------------------------------------------------------------------
// Statements and the row fill

TEST_P(GridData, SqlFillsBoundValueCommandAndKeyColumnsWithTheirFormats)
{
    Item(QStringLiteral("a"), QStringLiteral("Anna"), 1, QStringLiteral("cents, code, d, ro|1250, '12a-3', '2024-03-05 14:07:09', ''"));
    Item(QStringLiteral("b"), QStringLiteral("Bert"), 2, QStringLiteral("cents, code, d, ro|7, 'x', null, 'N'"));
    Item(QStringLiteral("c"), QStringLiteral("Cara"), 3, QStringLiteral("cents, code, ro|null, '4.5', 'J'"));
    NewGrid();
    Col(QStringLiteral("item_id"));
    Col(QStringLiteral("name"))->CellHintFieldName = QStringLiteral("qty");
    Col(QStringLiteral("cents"), ctCurrInt);
    Col(QStringLiteral("code"))->CellCommand = QStringLiteral("int");
    Col(QStringLiteral("d"), ctDateMin);
    Col(QStringLiteral("d"), ctDateSek);
    // The z text is evaluated while the row fills: with value 7 set to "!" below, fix$VAL(7)
    // becomes "fix!" in each row.
    TQyrSgColumn* value = Col(QString(), ctText, QStringLiteral("z=fix$VAL(7)"));
    // A hint name that matches no field of the result is no error; the name itself becomes the
    // hint.
    value->CellHintFieldName = QStringLiteral("no such field");
    // Unlike the z text, this command is not evaluated by the fill: the cell hands back $VAL(1) as
    // written.
    Col(QString(), ctText)->CellCommand = QStringLiteral("$VAL(1)");
    Col(QString(), ctButton, QStringLiteral("z=Go"))->CellCommand = QStringLiteral("#run");
    TQyrSgColumn* ro = Col(QStringLiteral("qty"), ctInt);
    ro->CellReadOnlyFieldName = QStringLiteral("ro");
    ro->CellColorCommand = QStringLiteral("$COLOR()");
    Root->SetValues(7, QStringLiteral("!"));

    // The parameter upto=3 on the fill line supplies :upto of the statement above it, so the three
    // records with qty 1, 2 and 3 all qualify.
    MustRun(QStringLiteral("#sql select * from item where qty <= :upto order by item_id\n"
                           "#grd_data q=sql t=item upto=3"));
    // The amounts are whole cents: 1250 shows as 12,50 and 7 as 0,07, while null stays empty. The
    // int command keeps the digits alone, so '12a-3' gives 123, '4.5' gives 45 and 'x' gives
    // nothing. The two date types differ by the seconds.
    EXPECT_EQ(Rows(), (QStringList{"a|Anna|12,50|123|05.03.2024 14:07|05.03.2024 14:07:09|fix!||Go|1",
                                   "b|Bert|0,07||||fix!||Go|2", "c|Cara||45|||fix!||Go|3"}));
    TQyrSgRow* first = Grid->GetDataRow(0);
    EXPECT_EQ(first->DataKeyValue(), "a");   // t=item: key item_id
    EXPECT_EQ(Grid->GetDataRow(2)->DataKeyValue(), "c");
    EXPECT_EQ(first->GetCell(1)->Hint(), "1");
    EXPECT_EQ(first->GetCell(6)->Hint(), "no such field");
    EXPECT_EQ(first->GetCell(7)->Command(), "$VAL(1)");
    EXPECT_EQ(first->GetCell(8)->Command(), "#run");
    EXPECT_EQ(first->GetCell(9)->CellColorCommand(), "$COLOR()");
    // An empty flag and a true one make the cell read-only, N does not.
    EXPECT_TRUE(first->GetCell(9)->OwnReadOnly());
    EXPECT_FALSE(Grid->GetDataRow(1)->GetCell(9)->OwnReadOnly());
    EXPECT_TRUE(Grid->GetDataRow(2)->GetCell(9)->OwnReadOnly());
    // Loading leaves no change marks; the mark and the row counter are gone.
    EXPECT_FALSE(Grid->HasChanged());
    EXPECT_FALSE(Grid->Segment()->IsDataLoading);
    EXPECT_EQ(Frm()->GridDataRow(), -1);
    // The fill has consumed its statement, so a later fill without #sql cannot run it again by
    // accident.
    EXPECT_TRUE(SqlBufferEmpty());
    EXPECT_EQ(Grid->Segment()->DataQuelle, TQyrDataQuelle::dqSQL);
    EXPECT_EQ(Grid->Segment()->GetDataTable(0), "item");

    // m=1 over three rows fills one.
    NewGrid();
    Col(QStringLiteral("name"));
    MustRun(QStringLiteral("#sql select name from item order by name\n#grd_data q=sql m=1"));
    EXPECT_EQ(Rows(), QStringList{"Anna"});
}

TEST_P(GridData, AMapSegmentFillsItsMapsRowsAndLeavesItsSpecialColumns)
{
    Item(QStringLiteral("a"), QStringLiteral("Anna"), 4);
    NewGrid(TQyrPageSegmentType::stMap);
    // Ends the test on a null grid, because Col() dereferences Grid without looking.
    ASSERT_NE(Grid, nullptr);
    Col(QStringLiteral("name"));
    Col(QStringLiteral("qty"), ctInt)->IsMapSpecCol = true;
    MustRun(QStringLiteral("#sql select name, qty from item\n#grd_data q=sql"));
    EXPECT_EQ(Rows(), QStringList{"Anna|<none>"});
}

TEST_P(GridData, ParametersAreBoundAndTableNamesMustBeIdentifiers)
{
    // The doubled quote is SQL escaping for the insert in Item(); the stored name is O'Brien.
    Item(QStringLiteral("a"), QStringLiteral("O''Brien"), 1);
    Item(QStringLiteral("b"), QStringLiteral("x"), 2);
    NewGrid();
    Col(QStringLiteral("item_id"));
    Root->SetVariable(QStringLiteral("who"), QStringLiteral("O'Brien"));
    // The value contains a quote and would break the statement if it were pasted in as text; as a
    // bound parameter it finds the record.
    MustRun(QStringLiteral("#sql select item_id from item where name = :nm\n#grd_data q=sql nm=$VAR(who)"));
    EXPECT_EQ(Rows(), QStringList{"a"});

    NewGrid();
    Col(QStringLiteral("name"));
    MustRun(QStringLiteral("#grddata t=item k=name"));   // the older name; q defaults to the table
    EXPECT_EQ(Rows().size(), 2);
    // The table is read without a set order, so the key is compared with the name cell of the same
    // row and not with a fixed text.
    EXPECT_EQ(Grid->GetDataRow(0)->DataKeyValue(), Cell(0, 0));

    NewGrid();
    Col(QStringLiteral("name"));
    // The name is refused before a statement runs: both records are still there and the loading
    // mark is off.
    MustFail(QStringLiteral("#grd_data q=t t=\"item where 1=1; delete from item\""),
             QStringLiteral("#grd_data, invalid identifier: item where 1=1; delete from item"));
    EXPECT_EQ(e->Count(QStringLiteral("item")), 2);
    EXPECT_FALSE(Grid->Segment()->IsDataLoading);
    NewGrid();
    Col(QStringLiteral("name"));
    MustFail(QStringLiteral("#grd_data q=tab"), QStringLiteral("#grddata, Parameter t empty"));
    MustFail(QStringLiteral("#grd_data q=sql"), QStringLiteral("empty SQL statement"));
    MustFail(QStringLiteral("#grd_data q=thread"), QStringLiteral("empty SQL statement"));
    // SetUp registers no web module, which is what this source asks for.
    MustFail(QStringLiteral("#grd_data q=xmlthread"), QStringLiteral("#grd_data: no module \"web\" for the requests"));
    EXPECT_EQ(Rows().size(), 0);
}

TEST_P(GridData, AFailingStatementEndsTheLineWithItsErrorAndTheLoadingMarkGone)
{
    NewGrid();
    Col(QStringLiteral("name"));
    // Each database words this error in its own way; the table name is the part they share.
    MustFail(QStringLiteral("#sql select name from no_such_table\n#grd_data q=sql"), QStringLiteral("no_such_table"));
    EXPECT_FALSE(Grid->Segment()->IsDataLoading);
    EXPECT_EQ(Frm()->GridDataRow(), -1);
    // The named query runs again afterwards.
    Item(QStringLiteral("a"), QStringLiteral("A"), 1);
    MustRun(QStringLiteral("#sql select name from item\n#grd_data q=sql"));
    EXPECT_EQ(Rows(), QStringList{"A"});
}

TEST_P(GridData, EmptyResultWithIorGivesOneRowOfValuesAndOcdOpensOnlyFilledGrids)
{
    NewGrid();
    // With nvInsert the text stands in for a missing value and marks the cell as inserted, which
    // also marks its row.
    Col(QStringLiteral("name"))->SetNullValue(TQyrNullValueAction::nvInsert, QStringLiteral("new$VAL(3)"));
    Col(QString(), ctText, QStringLiteral("z=zz"));
    Col(QStringLiteral("qty"));
    Root->SetValues(3, QStringLiteral("!"));
    Cat()->SetOpened(false);
    // No record matches, so ior=Y makes one row from the null value, the z text and an empty qty.
    // That row does not count as data for ocd=Y: the category stays closed.
    MustRun(QStringLiteral("#sql select name, qty from item\n#grd_data q=sql ior=Y ocd=Y"));
    EXPECT_EQ(Rows(), QStringList{"new!|zz|"});
    EXPECT_TRUE(Grid->GetDataRow(0)->RowInserted());
    EXPECT_TRUE(Grid->GetDataRow(0)->GetCell(0)->Inserted());
    EXPECT_FALSE(Cat()->Opened());

    NewGrid();
    Col(QStringLiteral("name"));
    Cat()->SetOpened(false);
    MustRun(QStringLiteral("#sql select name from item\n#grd_data q=sql ocd=Y"));
    EXPECT_TRUE(Rows().isEmpty());   // no ior: no row
    Item(QStringLiteral("a"), QStringLiteral("A"), 1);
    // The same grid and the same line as before, now with one record to read, and the category
    // opens.
    MustRun(QStringLiteral("#sql select name from item\n#grd_data q=sql ocd=Y"));
    EXPECT_TRUE(Cat()->Opened());
}

TEST_P(GridData, MissingFieldFailsAFreshFillButNotRowsAddedToAFilledGrid)
{
    Item(QStringLiteral("a"), QStringLiteral("A"), 1);
    Item(QStringLiteral("b"), QStringLiteral("B"), 2);
    NewGrid();
    Col(QStringLiteral("name"));
    Col(QStringLiteral("qty"));
    // The select lacks qty, which a column is bound to. A fresh fill treats that as an error, but
    // it leaves the grid usable for the next run.
    MustFail(QStringLiteral("#sql select name from item\n#grd_data q=sql"),
             QStringLiteral("#grd_data / #xgrd_data, f \"qty\" not found"));
    EXPECT_FALSE(Grid->Segment()->IsDataLoading);
    MustRun(QStringLiteral("#sql select name, qty from item order by name\n#grd_data q=sql"));
    // The select lacks qty again, yet q=add on a grid that has rows accepts it and leaves those
    // cells empty.
    MustRun(QStringLiteral("#sql select name from item order by name\n#grd_data q=add"));
    EXPECT_EQ(Rows(), (QStringList{"A|1", "B|2", "A|", "B|"}));
}

TEST_P(GridData, AFreshFillReplacesTheRowsOfAnEarlierOne)
{
    Item(QStringLiteral("a"), QStringLiteral("A"), 1, QStringLiteral("ro|''"));
    Item(QStringLiteral("b"), QStringLiteral("B"), 2, QStringLiteral("ro|''"));
    Item(QStringLiteral("c"), QStringLiteral("C"), 3, QStringLiteral("ro|''"));
    NewGrid();
    Col(QStringLiteral("name"))->CellReadOnlyFieldName = QStringLiteral("ro");
    Col(QStringLiteral("qty"));
    MustRun(QStringLiteral("#sql select name, qty, ro from item order by name\n#grd_data q=sql"));
    // Sets up traces that must not survive a refill: an edited cell with its change mark, and a
    // selected row whose index the shorter result no longer reaches.
    Grid->GetDataCells(1, 0)->SetTextChange(QStringLiteral("9"));
    Grid->SelectedRow = 2;
    // A cell that a running handler may still hold outlives the refill.
    const TQyrSgCell* held = Grid->GetDataCells(0, 2);

    // The ro field is missing here on purpose. Unlike a bound field it may be absent, and the
    // read-only state from the first fill must not carry over to the new cell.
    MustRun(QStringLiteral("#sql select name, qty from item where qty = 2\n#grd_data q=sql"));
    EXPECT_EQ(Rows(), QStringList{"B|2"});
    EXPECT_FALSE(Grid->GetDataCells(0, 0)->OwnReadOnly());   // no ro field now
    EXPECT_FALSE(Grid->GetDataCells(1, 0)->HasChanged());
    EXPECT_FALSE(Grid->GetDataRow(0)->HasChanged());
    EXPECT_EQ(Grid->SelectedRow, -1);
    // The pointer was taken from the cell that showed C. It can still be read after the refill,
    // but its text is gone.
    EXPECT_TRUE(held->Text().isEmpty());
    // m=1 over three rows leaves one row; q=add appends; a failing statement
    // leaves the rows as they were.
    MustRun(QStringLiteral("#sql select name, qty from item order by name\n#grd_data q=sql m=1"));
    MustRun(QStringLiteral("#sql select name, qty from item where qty = 3\n#grd_data q=add"));
    EXPECT_EQ(Rows(), (QStringList{"A|1", "C|3"}));
    MustFail(QStringLiteral("#sql select name from no_such_table\n#grd_data q=sql"), QStringLiteral("no_such_table"));
    EXPECT_EQ(Rows(), (QStringList{"A|1", "C|3"}));
    // Tables, joins, text buffers and documents start afresh as well.
    MustRun(QStringLiteral("#grd_data q=t t=item"));
    EXPECT_EQ(Rows().size(), 3);
    // Item() never set grp here, so the three records share one empty key and fall into a single
    // row.
    MustRun(QStringLiteral("#sql select name, qty, grp from item order by name\n#grd_data q=join jk=grp"));
    EXPECT_EQ(Rows(), QStringList{"A, B, C|1, 2, 3"});
    MustRun(QStringLiteral("#grd_data q=text n=7"));   // an empty buffer
    EXPECT_TRUE(Rows().isEmpty());
    MustRun(QStringLiteral("#grd_data q=t t=item"));
    EXPECT_EQ(Rows().size(), 3);
    // The columns are bound to SQL, so one record gives one row of empty values.
    MustRun(QStringLiteral("#json_parse json={\"r\":[{\"name\":\"J\"}]}\n#grd_data q=json path=r"));
    EXPECT_EQ(Rows(), QStringList{"|"});
}

TEST_P(GridData, EveryRowAFillReadsPassesTheRowHook)
{
    Item(QStringLiteral("a"), QStringLiteral("A"), 1, QStringLiteral("grp|'g'"));
    Item(QStringLiteral("b"), QStringLiteral("B"), 2, QStringLiteral("grp|'g'"));
    Item(QStringLiteral("c"), QStringLiteral("C"), 3, QStringLiteral("grp|'h'"));
    QStringList seen;
    Root->OnDebugDbRow = [&seen](TQyrInterpreter*, const IQyrDataObject* ARow, bool) {
        QString name;
        // The name is asked for in capitals although the column is lower case, so the lookup has
        // to ignore case. A row without the field would be logged as "?".
        seen << (ARow && ARow->FieldText(QStringLiteral("NAME"), QString(), name) ? name : QStringLiteral("?"));
    };
    // An empty list means that the hook stays silent: a merge does not report its rows, and the
    // row made by ior=Y comes from no record.
    const struct
    {
        const char* Code;
        QStringList Rows;
    } cases[] = {
        // The hook sees a row before it fills; m stops after the row that reaches it.
        {"#sql select name from item order by name\n#grd_data q=sql m=2", {"A", "B"}},
        {"#sql select name from item where qty = 3\n#grd_data q=add", {"C"}},
        {"#grd_data q=t t=item", {"A", "B", "C"}},
        {"#sql select name, grp from item order by name\n#grd_data q=join jk=grp", {"A", "B", "C"}},
        {"#sql select name from item\n#grd_data q=merge mk=name", {}},
        {"#sql select name from item where qty > 5\n#grd_data q=sql ior=Y", {}},
    };
    for (const auto& c : cases) {
        // Each case gets its own grid, so none depends on rows left by the one before; q=add
        // therefore starts on an empty grid here.
        NewGrid();
        Col(QStringLiteral("name"));
        seen.clear();
        MustRun(QLatin1String(c.Code));
        EXPECT_EQ(seen, c.Rows) << c.Code;
    }
}

TEST_P(GridData, MergeAddsOnlyKeysNotHeldIgnoringCase)
{
    Item(QStringLiteral("a"), QStringLiteral("alpha"), 1);
    Item(QStringLiteral("b"), QStringLiteral("beta"), 2);
    NewGrid();
    Col(QStringLiteral("name"));
    Col(QStringLiteral("qty"));
    // Puts a key into the grid by hand and leaves qty of that row untouched, so the test can see
    // whether the merge writes into a row it already holds.
    Grid->GetDataCells(0, 0)->SetText(QStringLiteral("ALPHA"));
    MustRun(QStringLiteral("#sql select name, qty from item order by name\n#grd_data q=merge mk=NAME"));
    EXPECT_EQ(Rows(), (QStringList{"ALPHA|<none>", "beta|2"}));
    MustFail(QStringLiteral("#sql select name from item\n#grd_data q=merge"), QStringLiteral("missing mk parameter"));
    // The statement stays in its buffer when mk is missing.
    MustFail(QStringLiteral("#sql_clear\n#grd_data q=sqlmerge mk=name"), QStringLiteral("empty SQL statement"));
}

TEST_P(GridData, JoinGroupsConsecutiveKeysIntoOneRow)
{
    // Keys in statement order: "", A, A, B, B, B.
    Item(QStringLiteral("1"), QStringLiteral("y"), 0, QStringLiteral("code, grp|'2~first', ''"));
    Item(QStringLiteral("2"), QStringLiteral("x"), 0, QStringLiteral("code, grp|'3', 'A'"));
    Item(QStringLiteral("3"), QStringLiteral("x"), 0, QStringLiteral("code, grp|'zz', 'A'"));
    Item(QStringLiteral("4"), QStringLiteral("B"), 0, QStringLiteral("code, grp|'2~a', 'B'"));
    Item(QStringLiteral("5"), QStringLiteral("a"), 0, QStringLiteral("code, grp|'2~b', 'B'"));
    Item(QStringLiteral("6"), QStringLiteral("b"), 0, QStringLiteral("code, grp|'2~b', 'B'"));
    NewGrid();
    Col(QStringLiteral("name"))->CellHintFieldName = QStringLiteral("item_id");
    Col(QStringLiteral("code"))->JoinType = TQyrJoinType::jtSum;
    Col(QString(), ctText, QStringLiteral("z=v"));
    // Grouping compares each record with the one before it, so the order by decides which records
    // meet in a row.
    MustRun(QStringLiteral("#sql select * from item order by item_id\n#grd_data q=join jk=grp"));
    // The leading empty key does not open a row of its own: records 1 to 3 form the first row. Its
    // names y, x, x are sorted and shown once each, and its sum is 2 + 3 + 0 = 5, with 'zz'
    // counting as zero. In the second row B, a, b become "a, B" ignoring case, and '2~b' occurs
    // twice but counts once, so 2 + 2 = 4.
    EXPECT_EQ(Rows(), (QStringList{"x, y|5|v", "a, B|4|v"}));
    EXPECT_EQ(Grid->GetDataRow(0)->GetCell(0)->Hint(), "1\r\n2\r\n3");
    EXPECT_FALSE(Grid->Segment()->IsDataLoading);

    // Equal texts count once in a sum; an empty result fills nothing.
    e->Exec(QStringLiteral("update item set code = '2' where grp = 'B'"));
    NewGrid();
    Col(QStringLiteral("code"))->JoinType = TQyrJoinType::jtSum;
    MustRun(QStringLiteral("#sql select code, grp from item where grp = 'B'\n#grd_data q=j jk=grp"));
    EXPECT_EQ(Rows(), QStringList{"2"});
    MustRun(QStringLiteral("#sql select code, grp from item where grp = 'none'\n#grd_data q=j jk=grp"));
    EXPECT_TRUE(Rows().isEmpty());   // a fresh fill: the earlier group goes too
    // A missing key field fails even though the result has records and the code column could be
    // filled.
    MustFail(QStringLiteral("#sql select code from item\n#grd_data q=j jk=grp"), QStringLiteral("#grddata, f \"grp\" not found"));
}

TEST_P(GridData, GridCacheHitReadsNoSourceAndDiscardsTheStatementOnlyForSqlAndJoin)
{
    Item(QStringLiteral("a"), QStringLiteral("A"), 1);
    NewGrid();
    Col(QStringLiteral("name"));
    MustRun(QStringLiteral("#sql select name from item\n#grd_data q=sql gc=names"));
    // The test stores the filled grid itself; the name given by gc is what the next grids find it
    // by.
    Runtime.DataCache().SaveGridCache(*Grid);

    NewGrid();
    Col(QStringLiteral("name"));
    // The statement would fail if it ran.
    MustRun(QStringLiteral("#sql select name from no_such_table\n#grd_data q=sql gc=names"));
    EXPECT_EQ(Rows(), QStringList{"A"});
    // The hit read no source, but the unused statement is still taken away, or the next SQL fill
    // would pick it up.
    EXPECT_TRUE(SqlBufferEmpty());
    NewGrid();
    Col(QStringLiteral("name"));
    // The hit wins here as well, although buffer n has no lines. A text fill uses no statement, so
    // the one in the buffer is left alone.
    MustRun(QStringLiteral("#sql select 1\n#grd_data q=text gc=names"));
    EXPECT_EQ(Rows(), QStringList{"A"});
    EXPECT_FALSE(SqlBufferEmpty());
}

// ---------------------------------------------------------------------------
// Other sources

TEST_P(GridData, TextBufferLinesFillKeyValueAndTextColumns)
{
    NewGrid();
    Col(QStringLiteral("key"));
    Col(QStringLiteral("value"))->CellCommand = QStringLiteral("int");
    Col(QStringLiteral("text"));
    Col(QStringLiteral("other"));
    MustRun(QStringLiteral("#text3 a=1\n#text3 b=2x\n#text3 plain\n#grd_data q=text n=3"));
    // The part before the equals sign is the key, the part after it the value, and text is the
    // whole line. A line without the sign is all key. The int command turns 2x into 2, and a field
    // name the source does not know stays empty.
    EXPECT_EQ(Rows(), (QStringList{"a|1|a=1|", "b|2|b=2x|", "plain||plain|"}));
}

TEST_P(GridData, JsonAndXmlDocumentsFillTheirBoundColumns)
{
    NewGrid();
    TQyrSgColumn* id = Col(QStringLiteral("id"));
    id->CellDataQuelle = TQyrDataQuelle::dqJSON;
    TQyrSgColumn* name = Col(QStringLiteral("a/name"));
    name->CellDataQuelle = TQyrDataQuelle::dqJSON;
    name->CellHintFieldName = QStringLiteral("h");
    Col(QString(), ctText, QStringLiteral("z=z$VAL(2)"));
    Col(QStringLiteral("other"));   // bound to SQL: a value column here
    Root->SetValues(2, QStringLiteral("!"));
    // Slot 0 names the key field, so each row takes its key from the id of its own record, "2" for
    // the second.
    Grid->Segment()->SetDataKey(0, QStringLiteral("id"));
    // The separator given by sep applies to the path of the list and to the field names of the
    // columns, so a/name reaches into the nested object.
    MustRun(QStringLiteral("#json_parse json={\"r\":{\"list\":[{\"id\":1,\"a\":{\"name\":\"x\"},\"h\":\"hh\"},"
                           "{\"id\":2}]}}\n#grd_data q=json path=r/list sep=/"));
    EXPECT_EQ(Rows(), (QStringList{"1|x|z!|", "2||z!|"}));
    EXPECT_EQ(Grid->GetDataRow(0)->GetCell(1)->Hint(), "hh");
    // The second record has no h, so the field name itself becomes the hint, as in a fill from
    // SQL.
    EXPECT_EQ(Grid->GetDataRow(1)->GetCell(1)->Hint(), "h");
    EXPECT_EQ(Grid->GetDataRow(1)->DataKeyValue(), "2");
    EXPECT_FALSE(Grid->Segment()->IsDataLoading);

    NewGrid();
    Col(QStringLiteral("name"))->CellDataQuelle = TQyrDataQuelle::dqXML;
    Col(QStringLiteral("v:w"))->CellDataQuelle = TQyrDataQuelle::dqXML;
    // pfx=p picks the elements that become rows, so note between them gives none. The second p has
    // no v, which leaves its cell empty without an error.
    MustRun(QStringLiteral("#xml_parse xml=<r><s><p><name>A</name><v><w>1</w></v></p><note/>"
                           "<p><name>B</name></p></s></r>\n#grd_data q=xml path=r:s pfx=p sep=:"));
    EXPECT_EQ(Rows(), (QStringList{"A|1", "B|"}));
}

TEST_P(GridData, JsonValueListCellsTakeTheirFieldsOrTheNullValuesOfTheirRow)
{
    NewGrid(TQyrPageSegmentType::stValueList);
    // In a value list the bindings belong to the single cells, so both columns stay unbound and
    // the rows below get their own field names.
    Col(QString());
    Col(QString());
    TQyrSgRow* first = Grid->GetDataRow(0);
    first->GetCell(0)->SetDataFieldName(QStringLiteral("a/b"));
    first->GetCell(1)->SetDataFieldName(QStringLiteral("missing"));
    first->GetCell(1)->SetDataHintFieldName(QStringLiteral("h"));
    // The digit is the column counted from 1. The second cell finds no field and takes nvi2; nv1
    // has no effect because the first cell gets B from the document.
    first->SetLineP(QStringLiteral("nvi2=new$VAL(3) nv1=unused"));
    TQyrSgRow* second = Grid->GetDataRow(1);
    second->GetCell(0)->SetDataHintFieldName(QStringLiteral("nope"));
    // Both cells lack a value. nvc1 fills the text without marking the cell as inserted, while
    // nvic2 fills and marks it, as nvi2 does above.
    second->SetLineP(QStringLiteral("nvc1=c nvic2=ic"));
    Root->SetValues(3, QStringLiteral("!"));
    MustRun(QStringLiteral("#json_parse json={\"d\":{\"a\":{\"b\":\"B\"},\"h\":\"hint\"}}\n"
                           "#grd_data q=json path=d sep=/"));
    EXPECT_EQ(Rows(), (QStringList{"B|new!", "c|ic"}));
    EXPECT_EQ(first->GetCell(1)->Hint(), "hint");
    EXPECT_EQ(second->GetCell(0)->Hint(), "nope");
    EXPECT_FALSE(first->GetCell(0)->Inserted());
    EXPECT_TRUE(first->GetCell(1)->Inserted());
    EXPECT_FALSE(second->GetCell(0)->Inserted());
    EXPECT_TRUE(second->GetCell(1)->Inserted());
    EXPECT_TRUE(Grid->VlInsert);
    EXPECT_TRUE(Grid->GridJson.contains(QStringLiteral("hint")));

    // An inserted key cell of slot 0 gives the selected node's record its key
    // when the node shows the segment's table and lacks the value.
    NewGrid(TQyrPageSegmentType::stValueList, QStringLiteral("treepage"));
    Col(QString());
    Grid->GetDataRow(0)->GetCell(0)->SetDataFieldName(QStringLiteral("item_id"));
    Grid->GetDataRow(0)->SetLineP(QStringLiteral("nvi1=K1"));
    // The node stands for a record of item without an item_id yet; the two entries below name its
    // table and key field.
    TQyrTreeNode* node = TQyrTreeNode::CreateInsertItem(*Frm()->Tree(), nullptr, QStringLiteral("n"));
    node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("table"), QStringLiteral("item"));
    node->Ini().WriteString(QStringLiteral("Additional"), QStringLiteral("k"), QStringLiteral("item_id"));
    Frm()->Tree()->SilentTreeSelect(node);
    // The document parsed earlier in this test is still loaded, so path=d works without another
    // parse. It has no item_id, so the cell is inserted as K1 and that value is passed on to the
    // node.
    MustRun(QStringLiteral("#grd_data q=json path=d sep=/ t=item"));
    EXPECT_EQ(node->Ini().ReadString(QStringLiteral("Data"), QStringLiteral("item_id"), QString()), "K1");
}

TEST_P(GridData, AutomaticColumnsStandardAndHistory)
{
    e->Exec(QStringLiteral("create table hist (qyr_datechg varchar(20), qyr_shortname varchar(20), progchg "
                           "varchar(20), datechg varchar(20), usrchg varchar(20), Title varchar(50), n integer, "
                           "secret varchar(5))"));
    e->Exec(QStringLiteral("insert into hist values ('d', 'u', 'p', 'x', 'y', 'T', 4, 's')"));
    NewGrid();
    MustRun(QStringLiteral("#sql select Title, n from hist\n#grd_data q=sql"));
    // A grid without columns gets one for each field of the result.
    ASSERT_EQ(Grid->Columns()->Count(), 2);
    TQyrSgColumn* title = Grid->Columns()->Item(0);
    // The statement says Title, but databases differ in whether they keep that spelling, so the
    // automatic name is expected in lower case on each of them.
    EXPECT_EQ(title->CellFieldName(), "title");
    EXPECT_EQ(title->Caption, "title");
    EXPECT_EQ(Grid->GetCell(QyrGridRowType::rtHeader, 0, 0)->Text(), "title");
    EXPECT_TRUE(title->CellReadOnly);
    EXPECT_EQ(Grid->Columns()->Item(1)->Width(), 80);
    EXPECT_EQ(Rows(), QStringList{"T|4"});

    // One name per line; these fields get no column even though select * delivers them.
    NoShowList = QStringLiteral("secret\r\nn");
    NewGrid();
    MustRun(QStringLiteral("#sql select * from hist\n#grd_data q=sql acy=hist"));
    QStringList fields;
    for (int c = 0; c < Grid->Columns()->Count(); ++c)
        fields << Grid->Columns()->Item(c)->CellFieldName() + u'=' + Grid->Columns()->Item(c)->Caption;
    // Beyond the two hidden names, datechg and usrchg are left out as well, while the two qyr_
    // fields and progchg get readable captions. The expected row d, u, p, T follows from that.
    EXPECT_EQ(fields, (QStringList{"qyr_datechg=Date", "qyr_shortname=User", "progchg=Program", "title=title"}));
    EXPECT_EQ(Rows(), QStringList{"d|u|p|T"});

    NewGrid();
    MustRun(QStringLiteral("#sql select * from hist\n#grd_data q=sql acy=none"));
    EXPECT_EQ(Grid->Columns()->Count(), 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Grids built by the segment and column keywords

TEST_P(GridData, GridsBuiltByScriptFillFromEverySource)
{
    Item(QStringLiteral("a"), QStringLiteral("Anna"), 1, QStringLiteral("cents, code, grp|1250, '12a-3', 'G'"));
    Item(QStringLiteral("b"), QStringLiteral("Bert"), 2, QStringLiteral("code, grp|'2~x', 'G'"));
    MustRun(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                           "#grd_seg n=items\n"
                           "#grd_col f=item_id c=Id\n#grd_col f=cents y=currint\n#grd_col f=code cmd=int\n"
                           "#grd_col f=d y=datemin nvi=none\n#grd_col c=Fixed z=fix\n"
                           "#sql select * from item order by item_id\n#grd_data q=sql t=item"));
    // NewGrid() was not used, so Grid has to be taken from the segment that the script built last;
    // this repeats after each new segment.
    Grid = Frm()->LastSeg()->Grid();
    // Neither record has a date, so nvi=none fills both d cells and marks their rows as inserted.
    // The null amount of b has no such text and stays empty.
    EXPECT_EQ(Rows(), (QStringList{"a|12,50|123|none|fix", "b||2|none|fix"}));
    EXPECT_TRUE(Grid->GetDataRow(1)->RowInserted());
    EXPECT_EQ(Grid->GetDataRow(1)->DataKeyValue(), "b");

    MustRun(QStringLiteral("#grd_seg n=joined\n#grd_col f=grp\n#grd_col f=name\n#grd_col f=code jy=sum\n"
                           "#sql select grp, name, code from item order by item_id\n#grd_data q=join jk=grp"));
    Grid = Frm()->LastSeg()->Grid();
    // The sum is 0 + 2: '12a-3' is no number here, though the int command made 123 of it above,
    // and '2~x' counts with the part before the tilde.
    EXPECT_EQ(Rows(), QStringList{"G|Anna, Bert|2"});

    MustRun(QStringLiteral("#json_parse json={\"l\":[{\"k\":\"x\",\"v\":{\"n\":\"7\"}}]}\n"
                           "#grd_seg n=js\n#grd_col f=k q=json\n#grd_col f=v.n q=json cmd=int\n#grd_data q=json path=l"));
    Grid = Frm()->LastSeg()->Grid();
    // No sep is given on this fill, so the dot in v.n separates the levels.
    EXPECT_EQ(Rows(), QStringList{"x|7"});

    MustRun(QStringLiteral("#text2 a=1\n#text2 b=2\n#grd_seg n=tx\n#grd_col f=key\n#grd_col f=value\n"
                           "#grd_data q=text n=2"));
    Grid = Frm()->LastSeg()->Grid();
    EXPECT_EQ(Rows(), (QStringList{"a|1", "b|2"}));

    // Dates below day 1 (the zero date) show nothing; the data slots 1-9 keep
    // their tables, keys and connections.
    MustRun(QStringLiteral("#grd_seg n=dates\n#grd_col f=z y=datemin\n#grd_col f=d y=datesec\n"
                           "#sql select '1899-12-30 08:00:00' as z, '2024-01-02 03:04:05' as d\n"
                           "#grd_data q=s t1=other k1=oid db1=second t2=s.tab"));
    Grid = Frm()->LastSeg()->Grid();
    EXPECT_EQ(Rows(), QStringList{"|02.01.2024 03:04:05"});
    TQyrPageSegment* seg = Frm()->LastSeg();
    EXPECT_EQ(seg->GetDataTable(1) + u'/' + seg->GetDataKey(1) + u'/' + seg->GetQyrConName(1), "other/oid/second");
    // Slot 2 got a table but no key, so the key is derived from the table name without its schema:
    // s.tab gives tab_id, as item gave item_id.
    EXPECT_EQ(seg->GetDataTable(2) + u'/' + seg->GetDataKey(2), "s.tab/tab_id");
    // The fill names no t, so slot 0 has no table, yet its connection still reads as the default
    // one.
    EXPECT_TRUE(seg->GetDataTable(0).isEmpty());
    EXPECT_EQ(seg->GetQyrConName(0), "default");
}

}  // namespace
