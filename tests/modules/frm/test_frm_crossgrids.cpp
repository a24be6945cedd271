// Cross grids through a real root interpreter with the var, db and frm
// modules on SQLite, PostgreSQL and MariaDB: columns generated from a query
// by the stored lines (#xgrd_xdata, #xxgrd_xdata), cells filled by row,
// column and sub-group keys (#xgrd_data, #xxgrd_data), and the totals of
// #xgrd_calc and $XGRD_CALC; columns, cells and results read from the model.

#include "modules/frm/QyrFrmModule.h"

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

}  // namespace
