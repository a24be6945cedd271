// The grid filter dialog's page: its rows from the target's columns and
// filter, and the statement that Ok gives the target.

#include "PageFixture.h"

#include "pages/QyrGridFilterDialog.h"

#include <gtest/gtest.h>

namespace {
using D = TQyrGridFilterDialog;

// Column 0 has one empty text and column 3 holds whole numbers, so the tests can tell an emptiness
// filter from a numeric comparison.
struct TFilterTarget : TPageFixture
{
    TFilterTarget() : TPageFixture(TQyrPageSegmentType::stGrid, 4)
    {
        Fill(0, {"a", "b", "", "d"});
        Fill(3, {"1", "2", "3", "4"});
        Col(3)->SetCellType(TQyrPageCellType::ctInt);
    }
    QString RowText(D& ADialog, int ACol, int ARow) { return ADialog.FilterGrid()->GetDataCells(ACol, ARow)->Text(); }
};

// Dialog rows and target columns are numbered differently once a column is skipped. Here column 1
// is hidden, so dialog row 1 stands for column 2 and row 2 for column 3; colNo keeps the target's
// number for the way back.
TEST(GridFilterDialog, RowsFollowTheShownColumnsAndTheFilter)
{
    TFilterTarget t;
    t.Col(1)->SetWidth(0);                       // hidden: no row
    t.Col(2)->Caption = "Menge";                  // the caption before the header text
    t.Grid()->SetFilterStatement("[Col 3]\nfilter=Between\nwert_1=2\nwert_2=3\n");
    D d(t.Seg);
    ASSERT_TRUE(d.Built());
    ASSERT_EQ(d.FilterGrid()->RowCount(TQyrGridRowType::rtData), 3);
    EXPECT_EQ(QStringList({t.RowText(d, D::colNo, 0), t.RowText(d, D::colNo, 1), t.RowText(d, D::colNo, 2)}),
              QStringList({"0", "2", "3"}));
    EXPECT_EQ(t.RowText(d, D::colField, 1), "Menge");
    EXPECT_EQ(t.RowText(d, D::colField, 2), "Col 3");
    EXPECT_TRUE(d.FilterGrid()->GetDataCells(D::colField, 0)->GetReadOnly());
    EXPECT_EQ(t.RowText(d, D::colOperator, 2), "Between");
    // The cell stores the operator's key Between and only displays the German word, so the
    // statement does not depend on the display language.
    EXPECT_EQ(d.FilterGrid()->GetDataCells(D::colOperator, 2)->GetDisplayText(false), "zwischen");
    EXPECT_EQ(t.RowText(d, D::colWert2, 2), "3");
    EXPECT_EQ(d.Operators().Count(), 17);
    EXPECT_EQ(d.FilterGrid()->Columns()->LineType, TQyrGridLineType::ltSingleStretch);

    // A column with neither caption nor header text gets no row.
    TFilterTarget u;
    u.Grid()->GetCell(TQyrGridRowType::rtHeader, 0, 0)->SetText(QString());
    D e(u.Seg);
    EXPECT_EQ(e.FilterGrid()->RowCount(TQyrGridRowType::rtData), 3);
    EXPECT_EQ(u.RowText(e, D::colField, 0), "Col 1");
}

// A row reaches the statement only if its operator can work with the values given: notempty needs
// none, Equal without a value is dropped.
TEST(GridFilterDialog, OkWritesTheStatementByTheRules)
{
    TFilterTarget t;
    D d(t.Seg);
    // All four columns are shown here, so a dialog row number is also the column number.
    auto set = [&](int ARow, const QString& AOp, const QString& A1 = QString()) {
        d.FilterGrid()->GetDataCells(D::colOperator, ARow)->SetText(AOp);
        d.FilterGrid()->GetDataCells(D::colWert1, ARow)->SetText(A1);
    };
    set(0, "notempty");        // kept without values
    set(1, "Equal");           // dropped: no value
    set(3, ">=", "2");
    d.Apply();
    EXPECT_EQ(t.Grid()->FilterStatement(),
              "[Col 0]\r\nfilter=notempty\r\nwert_1=\r\nwert_2=\r\n\r\n[Col 3]\r\nfilter=>=\r\nwert_1=2\r\nwert_2=\r\n\r\n")
        << t.Grid()->FilterStatement().toStdString();
    // Both conditions must hold: a fails because 1 is below 2, the third row because its text is
    // empty, leaving b and d.
    EXPECT_EQ(t.DisplayTexts(0), QStringList({"b", "d"}));

    // Clear all, then Ok: the empty statement shows every row.
    D again(t.Seg);
    // A new dialog reads the target's statement back into its rows, so the earlier choice is there
    // to be cleared.
    EXPECT_EQ(t.RowText(again, D::colOperator, 0), "notempty");
    again.ClearAll();
    EXPECT_EQ(t.Grid()->FilterStatement().isEmpty(), false);   // not before Ok
    again.Apply();
    EXPECT_TRUE(t.Grid()->FilterStatement().isEmpty());
    EXPECT_EQ(t.DisplayTexts(0), QStringList({"a", "b", "", "d"}));
}

// Building the dialog on an unsuitable segment does not throw; it just reports Built as false,
// which callers have to check.
TEST(GridFilterDialog, OnlyGridSegmentsHaveOne)
{
    TPageFixture list(TQyrPageSegmentType::stValueList, 2);
    EXPECT_FALSE(D::CanFilter(list.Seg));
    EXPECT_FALSE(D(list.Seg).Built());
    TPageFixture memo(TQyrPageSegmentType::stMemo, 0);
    EXPECT_FALSE(D::CanFilter(memo.Seg));
}
} // namespace
