// Cross grids through a real root interpreter with the var, db and frm
// modules on SQLite, PostgreSQL and MariaDB: columns generated from a query
// by the stored lines (#xgrd_xdata, #xxgrd_xdata), cells filled by row,
// column and sub-group keys (#xgrd_data, #xxgrd_data), and the totals of
// #xgrd_calc and $XGRD_CALC; columns, cells and results read from the model;
// #save of both kinds, read back from the database.

#include "modules/frm/QyrFrmModule.h"

#include "data/DataHistSql.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/modules/frm/FrmPageTest.h"

#include <gtest/gtest.h>

namespace {

class FrmCross : public qyrtest::TFrmPageDbTest
{
protected:
    void SetUp() override
    {
        TFrmPageDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        e->Exec(QStringLiteral("create table mon (ord integer, m_name varchar(10), kind varchar(10))"));
        e->Exec(QStringLiteral("insert into mon values (0, '', 'pre'), (1, 'Jan', 'a'), (1, 'Jan', 'b'), "
                               "(2, 'Feb', 'a'), (3, 'Mar', 'a')"));
        e->Exec(QStringLiteral("create table sale (cust varchar(10), m_name varchar(10), kind varchar(10), "
                               "qty integer, total integer)"));
    }
    TQyrSimpleGrid* Grid(const QString& AName) { return Seg(AName)->Grid(); }
    // Per column: its group indexes and the text of its first header cell.
    QStringList Columns(const QString& AName)
    {
        QStringList cols;
        TQyrSimpleGrid* grid = Grid(AName);
        for (int c = 0; c < grid->Columns()->Count(); ++c) {
            const TQyrSgColumn* col = grid->Columns()->Item(c);
            cols << QStringLiteral("%1/%2 %3")
                        .arg(col->XGridIndex)
                        .arg(col->XXGridIndex)
                        .arg(grid->GetCell(QyrGridRowType::rtHeader, c, 0)->Text());
        }
        return cols;
    }
    // Every data row as its cells joined by "|" ("-" for a cell never written).
    QStringList Rows(const QString& AName)
    {
        QStringList rows;
        TQyrSimpleGrid* grid = Grid(AName);
        for (int r = 0; r < grid->RowCount(QyrGridRowType::rtData); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->Columns()->Count(); ++c) {
                const TQyrSgCell* cell = grid->PeekRow(QyrGridRowType::rtData, r)->PeekCell(c);
                cells << (cell ? cell->Text() : QStringLiteral("-"));
            }
            rows << cells.join(u'|');
        }
        return rows;
    }
    void MustFail(const QString& ACode, const QString& AText)
    {
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }
    // A table with the change stamps (and its history table) through the
    // history DDL generator, so every back-end gets the same column types.
    void Table(const QString& ADefinition)
    {
        const QString dialect = Backend() == TTestDb::PostgreSQL ? QStringLiteral("postgres")
                                : Backend() == TTestDb::MySQL    ? QStringLiteral("mysql")
                                                                 : QStringLiteral("sqlite");
        const QString protocol = TDataHistSql::ExecuteScript(
            *e->dm, QString(), dialect,
            ADefinition + QStringLiteral(",\n usrchg varchar(40),\n datechg timestamp,\n progchg varchar(40)\n)"),
            false, false);
        ASSERT_FALSE(protocol.contains(QStringLiteral(">>> Error"))) << qPrintable(protocol);
    }
    QString Value(const QString& ASql) { return e->Scalar(ASql); }
    void Edit(const QString& ASeg, int ACol, int ARow, const QString& AText)
    {
        Grid(ASeg)->GetDataCells(ACol, ARow)->SetTextChange(AText);
    }
    QString Text(const QString& ASeg, int ACol, int ARow) { return Grid(ASeg)->GetDataCells(ACol, ARow)->Text(); }
    // Rows of a table that a save stamped.
    int Stamped(const QString& ATable) { return e->Count(ATable + QStringLiteral(" where datechg is not null")); }
    void Sales(const QString& AValues) { e->Exec(QStringLiteral("insert into sale values ") + AValues); }
    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
    TQyrPageCategory* Cat() { return Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0); }
    // A cross grid "x": customer, then one qty column per month up to :upto.
    void MonthGrid(int AUpto, const QString& ASegLine = QStringLiteral("#xgrd_seg n=x"))
    {
        MustRun(ASegLine + QStringLiteral("\n#xgrd_col f=cust c1=Customer\n#xgrd_xcol f=qty y=int f1=m_name\n"
                                          "#sql select distinct ord, m_name from mon where ord between 1 and :upto "
                                          "order by ord\n#xgrd_xdata upto=") +
                QString::number(AUpto));
    }
};
QYR_DB_TEST_SUITE_WITH_MYSQL(FrmCross);

// ---------------------------------------------------------------------------
// Generating the columns

TEST_P(FrmCross, XdataMakesOneGroupPerRowFromEveryStoredLine)
{
    Root->SetValues(1, QStringLiteral("3"));
    MustRun(QStringLiteral("#segxgrd n=x hrc=2 whs=Y\n#xgrd_col f=cust c1=Customer\n"
                           "#xgrd_xcol f=qty y=int f1=m_name c2=Qty h1=m_name\n#xgrdxcol f=total f1=m_name c2=Sum\n"
                           "#sql select distinct ord, m_name from mon where ord between 1 and :upto order by ord\n"
                           "#xgrd_xdata upto=$VAL(1)"));
    EXPECT_EQ(Columns(QStringLiteral("x")),
              (QStringList{"-1/-1 Customer", "0/-1 Jan", "0/-1 Jan", "1/-1 Feb", "1/-1 Feb", "2/-1 Mar", "2/-1 Mar"}));
    TQyrSimpleGrid* grid = Grid(QStringLiteral("x"));
    EXPECT_EQ(Seg(QStringLiteral("x"))->SegmentType(), TQyrPageSegmentType::stXGrid);
    EXPECT_TRUE(grid->WithoutHorizontalScrollBar);
    // Every column of a line shares its field; header row 2 and hints as the line says.
    EXPECT_EQ(grid->Columns()->Item(3)->CellFieldName(), "qty");
    EXPECT_EQ(grid->Columns()->Item(4)->CellFieldName(), "total");
    EXPECT_EQ(grid->GetCell(QyrGridRowType::rtHeader, 4, 1)->Text(), "Sum");
    EXPECT_EQ(grid->GetCell(QyrGridRowType::rtHeader, 3, 0)->Hint(), "Feb");
    QString sql;
    Root->GetSqlAndClear(1, sql);
    EXPECT_TRUE(sql.trimmed().isEmpty());

    // A second generating keyword appends another set; a new segment empties the lines.
    MustRun(QStringLiteral("#sql select 'Apr' as m_name\n#xgrd_xdata"));
    EXPECT_EQ(Columns(QStringLiteral("x")).mid(7), (QStringList{"0/-1 Apr", "0/-1 Apr"}));
    MustRun(QStringLiteral("#xgrd_seg n=y\n#sql select 'Apr' as m_name\n#xgrd_xdata"));
    EXPECT_TRUE(Columns(QStringLiteral("y")).isEmpty());
}

TEST_P(FrmCross, XxdataStartsAGroupAtEachNewKeyAndSubGroupsWithinIt)
{
    MustRun(QStringLiteral("#xxgrd_seg n=xx\n#xxgrd_col f=cust c1=Customer\n#xxgrd_xcol f=total f1=m_name\n"
                           "#xxgrd_xxcol f=qty f1=kind\n"
                           "#sql select m_name, kind from mon order by ord, kind\n#xxgrd_xdata k=m_name"));
    // The empty first key starts no group: its sub-group column is in none.
    EXPECT_EQ(Columns(QStringLiteral("xx")), (QStringList{"-1/-1 Customer", "-1/-1 pre", "0/-1 Jan", "0/0 a",
                                                          "0/1 b", "1/-1 Feb", "1/0 a", "2/-1 Mar", "2/0 a"}));
    EXPECT_EQ(Seg(QStringLiteral("xx"))->SegmentType(), TQyrPageSegmentType::stXXGrid);
    MustFail(QStringLiteral("#sql select m_name from mon\n#xxgrd_xdata k=nope"), QStringLiteral("nope"));
}

// ---------------------------------------------------------------------------
// Filling the cells

TEST_P(FrmCross, DataPlacesEachRowByRowKeyAndColumnKey)
{
    Sales(QStringLiteral("('A', 'Jan', 'a', 1, 0), ('A', 'Feb', 'a', 2, 0), ('B', 'Jan', 'a', 3, 0), "
                         "('B', 'Dec', 'a', 9, 0), ('C', 'Dec', 'a', 8, 0)"));
    MonthGrid(2);
    Cat()->SetOpened(false);
    Root->SetValues(5, QStringLiteral("10"));
    const QString select = QStringLiteral("#sql select cust, m_name, qty from sale where qty < :lim order by cust, qty\n");
    MustRun(select + QStringLiteral("#xgrd_data t=sale k=cust fcol=M_NAME frow=cust lim=$VAL(5) ocd=Y"));
    // Dec names no group: its rows fill only the customer.
    EXPECT_EQ(Rows(QStringLiteral("x")), (QStringList{"A|1|2", "B|3|-", "C|-|-"}));
    EXPECT_EQ(Grid(QStringLiteral("x"))->GetDataRow(1)->DataKeyValue(), "B");
    TQyrPageSegment* seg = Seg(QStringLiteral("x"));
    EXPECT_FALSE(seg->IsDataLoading);
    EXPECT_FALSE(Grid(QStringLiteral("x"))->HasChanged());
    EXPECT_EQ(seg->GetDataTable(0), "sale");
    EXPECT_EQ(seg->GetQyrConName(0), "default");
    EXPECT_TRUE(Cat()->Opened());
    // A second fill replaces the rows of the first.
    MustRun(QStringLiteral("#sql select cust, m_name, qty from sale where cust = 'B'\n"
                           "#xgrd_data fcol=m_name frow=cust"));
    EXPECT_EQ(Rows(QStringLiteral("x")), (QStringList{"B|3|-"}));

    // m=1: the loop ends after the first result row of row 1.
    MonthGrid(2, QStringLiteral("#xgrd_seg n=m"));
    MustRun(select + QStringLiteral("#xgrddata fcol=m_name frow=cust lim=100 m=1"));
    EXPECT_EQ(Rows(QStringLiteral("m")), QStringList{"A|1|-"});

    // ocd with no row leaves the category as it is.
    Cat()->SetOpened(false);
    MonthGrid(2, QStringLiteral("#xgrd_seg n=e"));
    MustRun(QStringLiteral("#sql select cust, m_name, qty from sale where 1 = 0\n"
                           "#xgrd_data fcol=m_name frow=cust ocd=Y"));
    EXPECT_TRUE(Rows(QStringLiteral("e")).isEmpty());
    EXPECT_FALSE(Cat()->Opened());
}

TEST_P(FrmCross, ACachedGridRunsNoStatement)
{
    Sales(QStringLiteral("('A', 'Jan', 'a', 1, 0), ('B', 'Feb', 'a', 2, 0)"));
    MonthGrid(2);
    MustRun(QStringLiteral("#sql select cust, m_name, qty from sale order by cust\n"
                           "#xgrd_data fcol=m_name frow=cust gc=sales"));
    Runtime.DataCache().SaveGridCache(*Grid(QStringLiteral("x")));
    MonthGrid(2, QStringLiteral("#xgrd_seg n=c"));
    Cat()->SetOpened(false);
    // Neither the statement (it would fail) nor the keys are needed.
    MustRun(QStringLiteral("#sql select * from no_such_table\n#xgrd_data gc=sales ocd=Y"));
    EXPECT_EQ(Rows(QStringLiteral("c")), (QStringList{"A|1|", "B||2"}));
    EXPECT_TRUE(Cat()->Opened());
    QString sql;
    Root->GetSqlAndClear(1, sql);
    EXPECT_TRUE(sql.trimmed().isEmpty());
}

TEST_P(FrmCross, XxdataFillsGroupAndSubGroupColumns)
{
    Sales(QStringLiteral("('A', 'Jan', 'a', 1, 10), ('A', 'Jan', 'b', 2, 10), ('A', 'Feb', 'a', 3, 20), "
                         "('B', 'Jan', 'zz', 4, 30), ('B', 'Dec', 'a', 5, 40)"));
    MustRun(QStringLiteral("#xxgrd_seg n=xx\n#xxgrd_col f=cust c1=Customer\n#xxgrd_xcol f=total f1=m_name\n"
                           "#xxgrd_xxcol f=qty f1=kind\n"
                           "#sql select m_name, kind from mon where ord between 1 and 2 order by ord, kind\n"
                           "#xxgrd_xdata k=m_name\n"
                           "#sql select cust, m_name, kind, qty, total from sale order by cust, qty\n"
                           "#xxgrd_data fcol=m_name fxxcol=kind frow=cust"));
    // B's zz names no sub-group: only Jan's own column; Dec names no group:
    // only the customer (B's Jan total stays).
    EXPECT_EQ(Rows(QStringLiteral("xx")), (QStringList{"A|10|1|2|20|3", "B|30|-|-|-|-"}));
}

TEST_P(FrmCross, DataErrorsNameWhatIsMissingAndLoadNothing)
{
    MonthGrid(1);
    MustFail(QStringLiteral("#xgrd_data frow=cust"), QStringLiteral("#xgrddata - fcol:      frow: cust"));
    MustFail(QStringLiteral("#xxgrd_data fcol=m_name frow=cust"),
             QStringLiteral("#xxgrddata - fcol: m_name     fxcol:      frow: cust"));
    MustFail(QStringLiteral("#xgrd_data fcol=m_name frow=cust t=\"sale; drop table sale\""),
             QStringLiteral("#xgrd_data, invalid identifier: sale; drop table sale"));
    // The bad name stays with its segment; a new one reads the field error.
    MonthGrid(1, QStringLiteral("#xgrd_seg n=x2"));
    Sales(QStringLiteral("('A', 'Jan', 'a', 1, 0)"));
    MustFail(QStringLiteral("#sql select cust, qty from sale\n#xgrd_data fcol=m_name frow=cust"),
             QStringLiteral("m_name"));
    EXPECT_EQ(e->Count(QStringLiteral("sale")), 1);
    EXPECT_TRUE(Rows(QStringLiteral("x2")).isEmpty());
    EXPECT_FALSE(Seg(QStringLiteral("x2"))->IsDataLoading);
    EXPECT_EQ(Frm()->GridDataRow(), -1);
}

// ---------------------------------------------------------------------------
// Totals

TEST_P(FrmCross, CalcGroupsByRowOrColumnWithEveryFunction)
{
    // Row sums 3, 7, 5; C has no Feb cell.
    Sales(QStringLiteral("('A', 'Jan', 'a', 1, 0), ('A', 'Feb', 'a', 2, 0), ('B', 'Jan', 'a', 3, 0), "
                         "('B', 'Feb', 'a', 4, 0), ('C', 'Jan', 'a', 5, 0)"));
    MonthGrid(2);
    MustRun(QStringLiteral("#sql select cust, m_name, qty from sale order by cust\n"
                           "#xgrd_data fcol=m_name frow=cust"));
    const struct
    {
        const char* Line;
        const char* Result;
    } cases[] = {
        {"f=qty fnc2=max", "7,00"},
        {"f=qty fnc1=max", "11,00"},                   // 2 + 4 + 5
        {"f=qty fnc1=count", "5,00"},                  // non-empty cells
        {"f=qty fnc1=count nv0=Y", "6,00"},            // every cell
        {"f=qty fnc1=min fnc2=min", "0,00"},           // C's empty Feb counts 0
        {"f=qty y=x fnc2=avg", "7,50"},                // columns 9 and 6
        {"f=qty y=x fnc1=avg fnc2=max ry=curr4", "3,0000"},   // Jan 9/3, Feb 6/2
        {"f=qty y=x fnc1=avg nv0=Y ry=int", "5"},      // 9/3 + 6/3
        {"fnc2=count f=nothing", "3,00"},              // sum gives each empty row 0
        {"fnc1=min fnc2=count f=nothing", "0,00"},     // an empty group gives nothing
        {"fnc1=min fnc2=count f=nothing nv0=Y", "3,00"},   // ... or 0 with nv0
        {"f=QTY", "0,00"},                             // field names compare exactly
        {"f=qty cnd=N", "unchanged"},
    };
    for (const auto& c : cases) {
        Root->SetVariable(QStringLiteral("res"), QStringLiteral("unchanged"));
        MustRun(QStringLiteral("#xgrd_calc i=X z=res ") + QLatin1String(c.Line));
        EXPECT_EQ(F(QStringLiteral("$VAR(res)")), QLatin1String(c.Result)) << c.Line;
    }
    EXPECT_EQ(F(QStringLiteral("$XGRD_CALC(x,XY,qty,sum,MAX,N,curr)")), "7,00");
    EXPECT_EQ(F(QStringLiteral("$XGRD_CALC(x,xy,qty,count,sum,Y,int)")), "6");
    // Only the display rows count: a filter leaves B alone.
    Grid(QStringLiteral("x"))->SetFilterStatement(QStringLiteral("[Customer]\r\nfilter=Equal\r\nwert_1=B\r\n"));
    EXPECT_EQ(F(QStringLiteral("$XGRD_CALC(x,xy,qty,sum,sum,N,int)")), "7");
    Grid(QStringLiteral("x"))->SetFilterStatement(QString());
    // The result goes to a value slot when z is a number.
    MustRun(QStringLiteral("#xgrd_calc i=x f=qty z=2 fnc2=avg ry=curr4"));
    EXPECT_EQ(F(QStringLiteral("$VAL(2)")), "5,0000");

    // An empty grid: the start value of min, formatted; no such segment: empty.
    MonthGrid(2, QStringLiteral("#xgrd_seg n=empty"));
    MustRun(QStringLiteral("#xgrd_calc i=empty f=qty fnc2=min z=res"));
    EXPECT_EQ(F(QStringLiteral("$VAR(res)")), "2147483647,00");
    EXPECT_EQ(F(QStringLiteral("$XGRD_CALC(empty,xy,qty,sum,min,N,text)")), "2147483647,00");
    MustRun(QStringLiteral("#xgrd_calc i=nothing f=qty z=res"));
    EXPECT_EQ(F(QStringLiteral("$VAR(res)")), "");
    EXPECT_EQ(F(QStringLiteral("$XGRD_CALC(nothing,xy,qty,sum,min,N,text)")), "");

    MustFail(QStringLiteral("#xgrd_calc f=qty z=res"), QStringLiteral("FindSegment (xgrid_calc) - Parameter i not set"));
    MustFail(QStringLiteral("#xgrd_calc i=x f=qty fnc1=median z=res"),
             QStringLiteral("xgrid_calc - unknown function: median"));
    MustFail(QStringLiteral("#setvar n=r z=$XGRD_CALC(x,xy,qty,sum,top,N,text)"),
             QStringLiteral("xgrid_calc - unknown function: top"));
}

// ---------------------------------------------------------------------------
// Saving

class FrmCrossSave : public FrmCross
{
protected:
    void SetUp() override
    {
        FrmCross::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Root->SetCommandName(QStringLiteral("job"));
        e->LoginUser(QStringLiteral("G1"));
        Table(QStringLiteral("create table xs (\n xs_id varchar(40) primary key,\n cust varchar(10),\n"
                             " m_name varchar(10),\n qty integer not null,\n cents integer,\n note varchar(20)"));
        Table(QStringLiteral("create table cu (\n cust varchar(10) primary key,\n cname varchar(20)"));
        e->Exec(QStringLiteral("insert into xs (xs_id, cust, m_name, qty, cents, note) values "
                               "('K1', 'A', 'Jan', 1, 100, 'n1'), ('K2', 'A', 'Feb', 2, 200, 'n2'), "
                               "('K3', 'B', 'Jan', 3, 300, 'n3')"));
        e->Exec(QStringLiteral("insert into cu (cust, cname) values ('A', 'Anna'), ('B', 'Bert')"));
    }
    // Cross grid "x" over xs, slot 1 over cu: 0 cust, 1 cname (slot 1), then
    // per month (Jan 2-5, Feb 6-9, Mar 10-13) xs_id, qty, cents, note (nd).
    void SalesGrid(const QString& AData = QStringLiteral("t=xs k=xs_id t1=cu k1=cust fcol=m_name frow=cust"))
    {
        MustRun(QStringLiteral("#xgrd_seg n=x\n#xgrd_col f=cust c1=Customer\n#xgrd_col f=cname q=y1\n"
                               "#xgrd_xcol f=xs_id w=0\n#xgrd_xcol f=qty y=int f1=m_name\n"
                               "#xgrd_xcol f=cents y=currint\n#xgrd_xcol f=note nd=Y\n"
                               "#sql select distinct ord, m_name from mon where ord between 1 and 3 order by ord\n"
                               "#xgrd_xdata\n"
                               "#sql select s.cust, c.cname, s.m_name, s.xs_id, s.qty, s.cents, s.note from xs s "
                               "join cu c on c.cust = s.cust order by s.cust\n#xgrd_data ") +
                AData);
    }
    QString Xs(const QString& AId, const char* AField)
    {
        return Value(QStringLiteral("select %1 from xs where xs_id = '%2'").arg(QLatin1String(AField), AId));
    }
};
QYR_DB_TEST_SUITE_WITH_MYSQL(FrmCrossSave);

// One record per changed group: an existing group writes its changed cells
// only (ctCurrInt as cents, nothing for an nd column), a new group is
// inserted under a new GUID that its key cell takes, with the fixed
// columns, every group column without nd and its header caption in fcol; a
// later edit updates it. Slot 1 takes its fixed columns into its own table.
TEST_P(FrmCrossSave, ChangedGroupsAreUpdatedAndNewGroupsInserted)
{
    SalesGrid();
    ASSERT_EQ(Rows(QStringLiteral("x")),
              (QStringList{"A|Anna|K1|1|1,00|n1|K2|2|2,00|n2|-|-|-|-", "B|Bert|K3|3|3,00|n3|-|-|-|-|-|-|-|-"}));
    Edit(QStringLiteral("x"), 7, 0, QStringLiteral("5"));        // A Feb qty
    Edit(QStringLiteral("x"), 5, 0, QStringLiteral("nd only"));  // A Jan note
    Edit(QStringLiteral("x"), 4, 1, QStringLiteral("12,50"));    // B Jan cents
    Edit(QStringLiteral("x"), 11, 1, QStringLiteral("7"));       // B Mar qty: a new group
    // Unchanged cells, fixed ones included, are not written back.
    e->Exec(QStringLiteral("update xs set cents = 999, cust = 'Z' where xs_id = 'K2'"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Xs(QStringLiteral("K2"), "qty"), QStringLiteral("5"));
    EXPECT_EQ(Xs(QStringLiteral("K2"), "cents"), QStringLiteral("999"));
    EXPECT_EQ(Xs(QStringLiteral("K2"), "cust"), QStringLiteral("Z"));
    EXPECT_EQ(Xs(QStringLiteral("K2"), "usrchg"), QStringLiteral("G1"));
    EXPECT_EQ(Xs(QStringLiteral("K2"), "progchg"), e->Con().ProgChg() + "job");
    EXPECT_EQ(Xs(QStringLiteral("K3"), "cents"), QStringLiteral("1250"));
    EXPECT_EQ(Xs(QStringLiteral("K3"), "qty"), QStringLiteral("3"));
    EXPECT_EQ(Xs(QStringLiteral("K1"), "note"), QStringLiteral("n1"));
    EXPECT_TRUE(e->IsNull(QStringLiteral("select datechg from xs where xs_id = 'K1'")));
    const QString id = Text(QStringLiteral("x"), 10, 1);
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 4);
    EXPECT_EQ(e->Count(QStringLiteral("xs where xs_id = '%1' and cust = 'B' and m_name = 'Mar' and qty = 7 and "
                                      "cents is null and note is null and datechg is not null")
                           .arg(id)),
              1);
    EXPECT_EQ(Stamped(QStringLiteral("xs")), 3);
    EXPECT_EQ(Stamped(QStringLiteral("cu")), 0);
    EXPECT_FALSE(Seg(QStringLiteral("x"))->HasChanged());

    // Nothing changed since: nothing is written.
    e->Exec(QStringLiteral("update xs set datechg = null"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Stamped(QStringLiteral("xs")), 0);

    // The new group is an ordinary one now; slot 1 writes its row alone.
    Edit(QStringLiteral("x"), 11, 1, QStringLiteral("8"));
    Edit(QStringLiteral("x"), 1, 0, QStringLiteral("Anne"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 4);
    EXPECT_EQ(Xs(id, "qty"), QStringLiteral("8"));
    EXPECT_EQ(Stamped(QStringLiteral("xs")), 1);
    EXPECT_EQ(Value(QStringLiteral("select cname from cu where cust = 'A'")), QStringLiteral("Anne"));
    EXPECT_EQ(Value(QStringLiteral("select cname from cu where cust = 'B'")), QStringLiteral("Bert"));
    EXPECT_EQ(Stamped(QStringLiteral("cu")), 1);

    // A group whose row is gone meanwhile: a warning names table and key.
    e->Exec(QStringLiteral("delete from xs where xs_id = 'K2'"));
    Edit(QStringLiteral("x"), 7, 0, QStringLiteral("6"));
    MustRun(QStringLiteral("#save"));
    EXPECT_TRUE(Log.contains(QStringLiteral("W:#save, xs: no row with xs_id = K2, the changes of this row are "
                                            "not stored")))
        << qPrintable(Log.join(u'\n'));
}

// A group without key column is never written; without t the save ends with
// the error; an insert the database refuses takes the segment's other new
// groups back with it, their key cells stay empty, and the next save
// inserts them all.
TEST_P(FrmCrossSave, GroupsWithoutKeyErrorsAndARefusedInsert)
{
    MustRun(QStringLiteral("#xgrd_seg n=nk\n#xgrd_col f=cust c1=Customer\n#xgrd_xcol f=qty y=int f1=m_name\n"
                           "#sql select distinct ord, m_name from mon where ord between 1 and 2 order by ord\n"
                           "#xgrd_xdata\n#sql select cust, m_name, qty from xs order by cust\n"
                           "#xgrd_data t=xs k=xs_id fcol=m_name frow=cust"));
    Edit(QStringLiteral("nk"), 1, 0, QStringLiteral("9"));
    Edit(QStringLiteral("nk"), 2, 1, QStringLiteral("9"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Stamped(QStringLiteral("xs")), 0);
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 3);

    MustRun(QStringLiteral("#sql select cust, m_name, qty from xs order by cust\n"
                           "#xgrd_data k=xs_id fcol=m_name frow=cust"));
    Edit(QStringLiteral("nk"), 1, 0, QStringLiteral("9"));
    MustFail(QStringLiteral("#save"), QStringLiteral("#xgriddata, Parameter t or k or lcol not set"));
    Seg(QStringLiteral("nk"))->SetHasChanged(false);

    SalesGrid();
    Edit(QStringLiteral("x"), 11, 0, QStringLiteral("7"));       // A Mar: a new group
    Edit(QStringLiteral("x"), 12, 1, QStringLiteral("1,00"));    // B Mar: new, qty missing
    ASSERT_FALSE(Run(QStringLiteral("#save")));
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 3);
    EXPECT_EQ(Text(QStringLiteral("x"), 10, 0), QString());
    EXPECT_EQ(Text(QStringLiteral("x"), 10, 1), QString());
    EXPECT_TRUE(Seg(QStringLiteral("x"))->HasChanged());

    Edit(QStringLiteral("x"), 11, 1, QStringLiteral("4"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 5);
    EXPECT_EQ(Xs(Text(QStringLiteral("x"), 10, 0), "qty"), QStringLiteral("7"));
    EXPECT_EQ(Xs(Text(QStringLiteral("x"), 10, 1), "cents"), QStringLiteral("100"));
    EXPECT_EQ(e->Count(QStringLiteral("xs where m_name = 'Mar'")), 2);
}

// A commit the database refuses (a constraint it checks only at commit)
// takes the new keys back out of their cells with the transaction, so the
// next save inserts the group again instead of updating a row that is not
// there.
TEST_P(FrmCrossSave, ARefusedCommitTakesTheNewKeysBack)
{
    if (Backend() != TTestDb::PostgreSQL)
        GTEST_SKIP() << "only PostgreSQL checks a constraint at commit";
    e->Exec(QStringLiteral("alter table xs add constraint xs_once unique (cust, m_name) deferrable initially deferred"));
    SalesGrid();
    Edit(QStringLiteral("x"), 11, 1, QStringLiteral("7"));  // B Mar: a new group
    e->Exec(QStringLiteral("insert into xs (xs_id, cust, m_name, qty) values ('K9', 'B', 'Mar', 1)"));
    ASSERT_FALSE(Run(QStringLiteral("#save")));
    EXPECT_TRUE(Error.contains(QStringLiteral("commit failed"))) << qPrintable(Error);
    EXPECT_EQ(Text(QStringLiteral("x"), 10, 1), QString());
    EXPECT_TRUE(Seg(QStringLiteral("x"))->HasChanged());
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 4);

    e->Exec(QStringLiteral("delete from xs where xs_id = 'K9'"));
    MustRun(QStringLiteral("#save"));
    const QString id = Text(QStringLiteral("x"), 10, 1);
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(Xs(id, "qty"), QStringLiteral("7"));
    EXPECT_EQ(e->Count(QStringLiteral("xs")), 4);
}

// A double cross grid: one record per changed group and sub-group; a new
// sub-group takes the first-axis value from the data cell of the fxcol
// column and the sub-group's header caption in fxxcol. A double cross grid
// without fxcol cannot be saved.
TEST_P(FrmCrossSave, DoubleCrossGridsSaveEachSubGroup)
{
    Table(QStringLiteral("create table xxs (\n xxs_id varchar(40) primary key,\n cust varchar(10),\n"
                         " m_name varchar(10),\n kind varchar(10),\n qty integer"));
    e->Exec(QStringLiteral("insert into xxs (xxs_id, cust, m_name, kind, qty) values ('L1', 'A', 'Jan', 'a', 1), "
                           "('L2', 'A', 'Feb', 'a', 2)"));
    const QString grid = QStringLiteral(
        "#xxgrd_seg n=xx\n#xxgrd_col f=cust c1=Customer\n#xxgrd_xcol f=m_name f1=m_name\n"
        "#xxgrd_xxcol f=xxs_id w=0\n#xxgrd_xxcol f=qty y=int f1=kind\n"
        "#sql select m_name, kind from mon where ord between 1 and 2 order by ord, kind\n#xxgrd_xdata k=m_name\n"
        "#sql select cust, m_name, kind, xxs_id, qty from xxs order by cust\n"
        "#xxgrd_data t=xxs k=xxs_id fcol=m_name fxxcol=kind frow=cust");
    MustRun(grid + QStringLiteral(" fxcol=m_name"));
    // Jan: m_name 1, a 2-3, b 4-5; Feb: m_name 6, a 7-8.
    ASSERT_EQ(Rows(QStringLiteral("xx")), QStringList{"A|Jan|L1|1|||Feb|L2|2"});
    Edit(QStringLiteral("xx"), 3, 0, QStringLiteral("9"));   // Jan a
    Edit(QStringLiteral("xx"), 5, 0, QStringLiteral("4"));   // Jan b: new
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select qty from xxs where xxs_id = 'L1'")), QStringLiteral("9"));
    EXPECT_TRUE(e->IsNull(QStringLiteral("select datechg from xxs where xxs_id = 'L2'")));
    const QString id = Text(QStringLiteral("xx"), 4, 0);
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(e->Count(QStringLiteral("xxs where xxs_id = '%1' and cust = 'A' and m_name = 'Jan' and kind = 'b' "
                                      "and qty = 4")
                           .arg(id)),
              1);
    EXPECT_EQ(e->Count(QStringLiteral("xxs")), 3);
    Edit(QStringLiteral("xx"), 5, 0, QStringLiteral("6"));
    MustRun(QStringLiteral("#save"));
    EXPECT_EQ(Value(QStringLiteral("select qty from xxs where xxs_id = '%1'").arg(id)), QStringLiteral("6"));
    EXPECT_EQ(e->Count(QStringLiteral("xxs")), 3);

    MustRun(QString(grid).replace(QStringLiteral("n=xx"), QStringLiteral("n=nofx")));
    Edit(QStringLiteral("nofx"), 3, 0, QStringLiteral("2"));
    MustFail(QStringLiteral("#save"), QStringLiteral("#xgriddata, Parameter t or k or lcol not set"));
    EXPECT_EQ(Value(QStringLiteral("select qty from xxs where xxs_id = 'L1'")), QStringLiteral("9"));
}

}  // namespace
