// Node grids by script through a real root with the var, db and frm modules
// on SQLite, PostgreSQL and MariaDB: #sgrd_seg and its column slots,
// #sgrd_hf, #sgrd_node and #sgrd_data (rows per level key, nc, the node
// condition, cells defined by the node line and filled from the row, the
// missing-field error, the missing-key warning, rights and the lifetime of
// the node definitions).

#include "tests/modules/frm/FrmPageTest.h"

#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

namespace {

using namespace qyrtest;
using namespace QyrPageCellType;

class NodeGrids : public TFrmPageDbTest
{
protected:
    void SetUp() override
    {
        TFrmPageDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        e->Exec(QStringLiteral("create table sgord (cust varchar(10), cname varchar(40), ord varchar(10), "
                               "amount integer, d timestamp null)"));
        e->Exec(QStringLiteral("insert into sgord (cust, cname, ord, amount, d) values "
                               "('C1', 'Anna', 'O1', 1250, '2024-03-05 07:08:09'), "
                               "('C1', 'Anna', 'O2', 300, null), "
                               "('C2', 'Bert', 'O2', 700, '2024-03-06 10:11:12'), "
                               "('C2', 'Bert', 'O3', 50, null)"));
    }
    int RowCount() const { return Grid()->RowCount(QyrGridRowType::rtData); }
    // A grid of three columns with a customer and an order level.
    void CustomerOrderGrid(const QString& ACustomerExtra = QString())
    {
        MustRun(QStringLiteral("#sgrd_seg n=s cc=3 w1=100 w2=100 w3=100\n"
                               "#sgrd_node k=cust c1=Customer f2=cname ro=Y ") +
                ACustomerExtra +
                QStringLiteral("\n#sgrd_node k=ord f2=ord f3=amount y3=currint u=add"));
    }
    static QString Statement() { return QStringLiteral("#sql select * from sgord where cust <> :skip order by cust, ord\n"); }
};

TEST_P(NodeGrids, EachLevelWritesARowWhenItsKeyChanges)
{
    struct Case
    {
        const char* CustomerExtra;
        QStringList Rows;
    };
    const QStringList withoutNc{"Customer|Anna|", "|O1|12,50", "|O2|3,00", "Customer|Bert|", "|O3|0,50"};
    // With nc the customer's row starts its orders afresh: Bert's O2 comes
    // although Anna's last order was O2 too.
    const QStringList withNc{"Customer|Anna|", "|O1|12,50", "|O2|3,00", "Customer|Bert|", "|O2|7,00", "|O3|0,50"};
    for (const Case& c : {Case{"", withoutNc}, Case{"nc=Y", withNc}}) {
        CustomerOrderGrid(QLatin1String(c.CustomerExtra));
        // skip is bound: a quote in it breaks nothing and matches no row.
        MustRun(Statement() + QStringLiteral("#sgrd_data skip=C9' or '1'='1"));
        EXPECT_EQ(Rows(), c.Rows) << c.CustomerExtra;
    }
    // The rows carry their node lines; the order rows are additional rows
    // of their customer (u=add), and ro of the customer's line locks its row.
    TQyrSgRow* customer = Grid()->GetDataRow(0);
    EXPECT_TRUE(customer->SGridZeile().startsWith(u"k=cust c1=Customer"));
    EXPECT_EQ(customer->LineP(), customer->SGridZeile());
    EXPECT_FALSE(customer->IsAdditionalRow());
    EXPECT_TRUE(Grid()->GetDataRow(1)->IsAdditionalRow());
    EXPECT_TRUE(Cell(0, 1)->OwnReadOnly());
    EXPECT_FALSE(Cell(1, 1)->OwnReadOnly());
    EXPECT_FALSE(Frm()->LastSeg()->IsDataLoading);
    EXPECT_FALSE(Frm()->LastSeg()->HasChanged());
    EXPECT_GT(Frm()->LastSeg()->CalcedHeight(), 0);

    // The fill consumed the definitions: a second fill writes no row.
    MustRun(Statement() + QStringLiteral("#sgrd_data skip=C1"));
    EXPECT_EQ(RowCount(), 6);

    // skip narrows the statement; chg marks the segment changed.
    CustomerOrderGrid();
    MustRun(Statement() + QStringLiteral("#sgrd_data skip=C1 chg=Y"));
    EXPECT_EQ(Rows(), (QStringList{"Customer|Bert|", "|O2|7,00", "|O3|0,50"}));
    EXPECT_TRUE(Frm()->LastSeg()->HasChanged());
}

TEST_P(NodeGrids, NodeConditionAndMissingKeyField)
{
    // A false node condition writes nothing for that level.
    CustomerOrderGrid();
    // (#sgrd_node reads the same cnd when the line comes.)
    MustRun(QStringLiteral("#setval n=1 z=Y\n#sgrd_node k=cust c1=Never cnd=$VAL(1)=Y\n#setval n=1 z=N\n") +
            Statement() +
            QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(RowCount(), 5);
    EXPECT_FALSE(Rows().join(u'\n').contains(u"Never"));

    // A false condition keeps the level's last key, so the next row with
    // the same key is tested again: only the second test passes, on C1's
    // second row. ($VAR with ib counts the tests; #sgrd_node counted one.)
    MustRun(QStringLiteral("#sgrd_seg n=s w1=50 w2=50\n#sgrd_node k=cust f1=cust f2=ord cnd=$VAR(cnt,ib)=2\n"
                           "#setvar n=cnt z=0\n") +
            Statement() + QStringLiteral("#sgrd_data skip=x\n#log c=tests_$VAR(cnt)"));
    EXPECT_EQ(Rows(), QStringList{"C1|O2"});
    EXPECT_EQ(Log.filter(QStringLiteral("tests_4")).size(), 1) << qPrintable(Log.join(u'\n'));

    // A key field the rows lack (named by the table after its schema and
    // the key suffix): the line's c is the key, so the level writes once,
    // with a warning naming the field for every row.
    Log.clear();
    MustRun(QStringLiteral("#sgrd_seg n=s w1=50 w2=50\n#sgrd_node t=shop.nokey c=fixed f2=cname\n") + Statement() +
            QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(Rows(), QStringList{"|Anna"});
    EXPECT_EQ(Log.count(QStringLiteral("W:#sgrid_data - can not find key field: nokey_id")), 4);
}

TEST_P(NodeGrids, CellsTakeTheirSettingsFromTheNodeLine)
{
    MustRun(QStringLiteral("#sgrd_seg n=s cc=4 w1=60 w2=60 w3=60 w4=60\n"
                           "#sgrd_node k=ord ccc=rowcol "
                           "c1=Label y1=currint a1=r cy1=u h1=cname cs1=2 cmd1=go "
                           "y2=datemin f2=d h2=nofield l2=16 ci2=- pw2=Y nd2=Y chg2=#log yf2=DY ccc2=own "
                           "y3=datesek f3=d r3=ro "
                           "z4=zz r4=none\n") +
            Statement() + QStringLiteral("#sgrd_data skip=x"));
    ASSERT_EQ(RowCount(), 3);
    TQyrSgCell* label = Cell(0, 0);
    EXPECT_EQ(label->Text(), "Label");
    EXPECT_EQ(label->CellType(), ctText);   // c1 wins over y1
    EXPECT_TRUE(label->OwnReadOnly());
    EXPECT_EQ(label->Alignment(), TQyrAlignment::taRightJustify);
    EXPECT_EQ(label->CharCase(), QyrCharCase::ccUpperCase);
    EXPECT_EQ(label->Hint(), "Anna");   // the hint field's text
    EXPECT_EQ(label->ColSpan(), 2);
    EXPECT_EQ(label->Command(), "go");
    EXPECT_EQ(label->CellColorCommand(), "rowcol");

    TQyrSgCell* date = Cell(0, 1);
    EXPECT_EQ(date->Text(), "05.03.2024 07:08");
    EXPECT_EQ(Cell(1, 1)->Text(), "");   // a null date stays empty
    EXPECT_EQ(date->Hint(), "nofield");   // a hint field the rows lack is the hint
    EXPECT_EQ(date->MaxLength(), 16);
    EXPECT_EQ(date->CharsIgnore(), "-");
    EXPECT_TRUE(date->Password());
    EXPECT_TRUE(date->NoData());
    EXPECT_EQ(date->ChangeCommand(), "#log");
    EXPECT_EQ(date->YFieldName(), "dy");
    EXPECT_EQ(date->CellColorCommand(), "own");
    EXPECT_FALSE(date->OwnReadOnly());
    EXPECT_FALSE(date->HasChanged());

    EXPECT_EQ(Cell(0, 2)->Text(), "05.03.2024 07:08:09");
    EXPECT_TRUE(Cell(0, 2)->OwnReadOnly());
    EXPECT_TRUE(Cell(0, 2)->Visible());
    EXPECT_EQ(Cell(0, 3)->Text(), "zz");
    EXPECT_FALSE(Cell(0, 3)->Visible());
}

TEST_P(NodeGrids, SlotsHeaderAndFooterCells)
{
    MustRun(QStringLiteral("#setval n=2 z=Two\n"
                           "#sgrd_seg n=s cc=3 w1=80 w3=120 wst3=5 fcc=1 hrc=2 frc=1 whs=Y clt=ms\n"
                           "#sgrd_hf c11=A c12=$VAL(2) c21=Second h11=a|^|b a12=r cs11=2 "
                           "fc11=Sum fa11=r fcs11=2 fy11=curr fc12=End"));
    TQyrSimpleGrid& grid = *Grid();
    ASSERT_EQ(grid.Columns()->Count(), 2);
    EXPECT_EQ(grid.Columns()->Item(0)->Width(), 80);
    EXPECT_EQ(grid.Columns()->Item(1)->Width(), 120);
    EXPECT_EQ(grid.Columns()->Item(1)->Stretch(), 5);
    EXPECT_EQ(grid.Columns()->FixedColsCount, 1);
    EXPECT_EQ(grid.Columns()->LineType, TQyrGridLineType::ltMultiStretch);
    EXPECT_TRUE(grid.WithoutHorizontalScrollBar);
    EXPECT_EQ(Frm()->LastSeg()->SegmentType(), TQyrPageSegmentType::stSGrid);
    ASSERT_EQ(grid.RowCount(QyrGridRowType::rtHeader), 2);
    ASSERT_EQ(grid.RowCount(QyrGridRowType::rtFooter), 1);

    auto header = [&](int ARow, int ACol) { return grid.GetCell(QyrGridRowType::rtHeader, ACol, ARow); };
    auto footer = [&](int ACol) { return grid.GetCell(QyrGridRowType::rtFooter, ACol, 0); };
    EXPECT_EQ(header(0, 0)->Text(), "A");
    // w2 was missing, so slot 3 is column 2.
    EXPECT_EQ(header(0, 1)->Text(), "Two");
    EXPECT_EQ(header(1, 0)->Text(), "Second");
    EXPECT_EQ(header(0, 0)->Hint(), "a\r\nb");
    EXPECT_EQ(header(0, 0)->ColSpan(), 2);
    EXPECT_EQ(header(0, 1)->Alignment(), TQyrAlignment::taRightJustify);
    EXPECT_EQ(header(0, 1)->ColSpan(), 1);
    EXPECT_EQ(footer(0)->Text(), "Sum");
    EXPECT_EQ(footer(0)->Alignment(), TQyrAlignment::taRightJustify);
    EXPECT_EQ(footer(0)->ColSpan(), 2);
    EXPECT_EQ(footer(0)->CellType(), ctCurr);
    EXPECT_EQ(footer(1)->Text(), "End");

    // Row and column numbers are written one after the other: at eleven
    // columns, row 1 column 11 and row 11 column 1 both read c111.
    QString widths;
    for (int n = 1; n <= 11; ++n)
        widths += QStringLiteral(" w%1=10").arg(n);
    MustRun(QStringLiteral("#sgrd_seg n=wide cc=11 hrc=11") + widths + QStringLiteral("\n#sgrd_hf c111=X"));
    EXPECT_EQ(grid.Columns()->Count(), 2);   // the earlier grid is unchanged
    EXPECT_EQ(Grid()->GetCell(QyrGridRowType::rtHeader, 10, 0)->Text(), "X");
    EXPECT_EQ(Grid()->GetCell(QyrGridRowType::rtHeader, 0, 10)->Text(), "X");
    EXPECT_EQ(Grid()->GetCell(QyrGridRowType::rtHeader, 0, 0)->Text(), "");
}

TEST_P(NodeGrids, RightsConditionAndErrorsDecideWhatHappensToTheDefinitions)
{
    // Without a right nothing happens: the statement and the definitions
    // wait for the next fill.
    CustomerOrderGrid();
    MustRun(Statement() + QStringLiteral("#sgrd_data skip=x r=none"));
    EXPECT_EQ(RowCount(), 0);
    MustRun(QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(RowCount(), 5);

    // A false cnd empties them.
    CustomerOrderGrid();
    MustRun(QStringLiteral("#sgrd_data cnd=N\n") + Statement() + QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(RowCount(), 0);

    // A field the rows lack ends the line after the rows before it; the
    // definitions go all the same. A thread cell may lack its field.
    MustRun(QStringLiteral("#sgrd_seg n=s w1=50 w2=50\n#sgrd_node k=cust f1=cname f2=later q2=thread\n"
                           "#sgrd_node k=ord f2=nosuch\n") +
            Statement());
    MustFail(QStringLiteral("#sgrd_data skip=x"), QStringLiteral("#sgrd_data, f \"nosuch\" not found"));
    EXPECT_EQ(RowCount(), 2);
    EXPECT_EQ(Cell(0, 0)->Text(), "Anna");
    EXPECT_FALSE(Frm()->LastSeg()->IsDataLoading);
    MustRun(Statement() + QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(RowCount(), 2);

    // An empty statement loads nothing.
    CustomerOrderGrid();
    MustRun(QStringLiteral("#sgrd_data"));
    EXPECT_EQ(RowCount(), 0);

    // The data and header keywords need a node grid.
    MustRun(QStringLiteral("#vl_seg n=v w1=10"));
    MustFail(QStringLiteral("#sgrd_data"), QStringLiteral("#sgrd_data: the current segment is no node grid"));
    MustFail(QStringLiteral("#sgrd_hf c11=x"), QStringLiteral("#sgrd_hf: the current segment is no node grid"));
}

TEST_P(NodeGrids, DefinitionsWrittenWhileFillingGoWithTheFill)
{
    // A function of the node line runs a command that writes definitions:
    // the running fill keeps its own, and the new ones go when it ends.
    Commands[QStringLiteral("addnodes")] = QStringLiteral(
        "#sgrd_node k=a1\n#sgrd_node k=a2\n#sgrd_node k=a3\n#sgrd_node k=a4\n#sgrd_node k=a5\n#setvar n=result z=x");
    MustRun(QStringLiteral("#sgrd_seg n=s w1=50 w2=50\n#sgrd_node k=cust f1=cname z2=$EXEC(addnodes)\n") +
            Statement() + QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(Rows(), (QStringList{"Anna|x", "Bert|x"}));
    MustRun(Statement() + QStringLiteral("#sgrd_data skip=x"));
    EXPECT_EQ(RowCount(), 2);
}

}  // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(NodeGrids);
