// The grid's column layout, scroll bars and painting, on the recording canvas.

#include "PageFixture.h"

#include "pages/QyrPageUtils.h"
#include "pages/QyrRecordingCanvas.h"

#include <gtest/gtest.h>

namespace {
using namespace QyrPageCellType;
using R = TQyrRecordingCanvas;

struct TGridPaint : TPageFixture
{
    explicit TGridPaint(int AColumns = 3) : TPageFixture(TQyrPageSegmentType::stGrid, AColumns) {}

    QRectF Calced(int ACol) const { return Col(ACol)->CalcedRect; }
    QStringList Paint(float AWidth = 400, float AHeight = 200)
    {
        Grid()->Resize(AWidth, AHeight);
        R canvas;
        Grid()->DeskPaint(canvas, QRectF(0, 0, Grid()->DeskWidth(), Grid()->DeskHeight()));
        return canvas.Lines();
    }
    static QStringList Matching(const QStringList& ALines, const QString& APrefix)
    {
        QStringList r;
        for (const QString& l : ALines)
            if (l.startsWith(APrefix))
                r << l;
        return r;
    }
};

TEST(GridLayout, LineTypesFixedColumnsAndStretch)
{
    using namespace QyrGridLineType;
    {   // ltMulti: the third column opens the second line at x 0.
        TGridPaint f;
        f.Grid()->Columns()->LineType = ltMulti;
        f.Grid()->Resize(250, 200);
        EXPECT_EQ(f.Grid()->Columns()->RowCount(), 2);
        EXPECT_EQ(f.Col(2)->CalcedRow, 1);
        EXPECT_EQ(f.Calced(2), QRectF(QPointF(0, 22), QPointF(101, 44)));
        EXPECT_FALSE(f.Grid()->HorzBar.Visible);
    }
    {   // ltSingle: one line, the bar with total + 50, the last column cut at the edge.
        TGridPaint f;
        f.Grid()->Resize(250, 200);
        EXPECT_EQ(f.Grid()->Columns()->RowCount(), 1);
        EXPECT_TRUE(f.Grid()->HorzBar.Visible);
        EXPECT_EQ(f.Grid()->HorzBar.Max, 350);
        EXPECT_EQ(f.Grid()->HorzBar.ViewportSize, 250);
        EXPECT_EQ(f.Calced(2).right(), 251);   // x 200 + the 50 left + 1
        EXPECT_EQ(f.Col(2)->ScrollRect, QRectF(200, 0, 100, 22));
    }
    {   // ltSingleStretch: 500 - 5 - 200 - 16 = 279 spare, the first column gains its 50.
        TGridPaint f(2);
        f.Grid()->Columns()->LineType = ltSingleStretch;
        f.Col(0)->SetStretch(50);
        f.Grid()->Resize(500, 200);
        EXPECT_EQ(f.Calced(0), QRectF(QPointF(0, 0), QPointF(151, 22)));
        EXPECT_EQ(f.Calced(1), QRectF(QPointF(150, 0), QPointF(251, 22)));
    }
    {   // Stretch values summing to less than 3 leave the widths.
        TGridPaint f(2);
        f.Grid()->Columns()->LineType = ltSingleStretch;
        f.Col(0)->SetStretch(1);
        f.Col(1)->SetStretch(1);
        f.Grid()->Resize(500, 200);
        EXPECT_EQ(f.Calced(0).right(), 101);
        EXPECT_EQ(f.Calced(1), QRectF(QPointF(100, 0), QPointF(201, 22)));
    }
    {   // A fixed column stays; the scrolled one hides under it.
        TGridPaint f(2);
        f.Grid()->Columns()->FixedColsCount = 1;
        f.Grid()->Resize(150, 200);
        f.Grid()->SetHorzScroll(80);
        EXPECT_EQ(f.Calced(0), QRectF(QPointF(0, 0), QPointF(101, 22)));
        EXPECT_EQ(f.Calced(1), QRectF(QPointF(100, 0), QPointF(121, 22)));
    }
    {   // Hidden columns take no room; the header panel is right edge + 26, at least 150.
        TGridPaint f;
        f.Col(1)->SetCellVisible(false);
        f.Grid()->Resize(800, 200);
        EXPECT_EQ(f.Calced(2).left(), 100);
        EXPECT_EQ(f.Grid()->HeaderPanelWidth, 201 + 26);
    }
}

TEST(GridLayout, VerticalBarCountsWholeRecords)
{
    TGridPaint f;
    f.Grid()->SetRowCount(TQyrGridRowType::rtHeader, 1);
    f.Fill(0, {"a", "b", "c", "d", "e"});
    f.Grid()->Resize(400, 22 * 4 + 10);   // 4 records fit, 6 to show
    EXPECT_EQ(f.Grid()->VisibleRecordCount, 4);
    EXPECT_TRUE(f.Grid()->VertBar.Visible);
    EXPECT_EQ(f.Grid()->VertBar.Max, 6);
    f.Grid()->VertBar.Value = 9;
    f.Grid()->CalcScrollbars();
    EXPECT_EQ(f.Grid()->VertBar.Value, 2);   // clamped to n - visible
    f.Grid()->Resize(400, 22 * 6);
    EXPECT_FALSE(f.Grid()->VertBar.Visible);
}

// A 3 x 3 grid, one header row, the second row selected while focused.
TEST(GridPaint, ThreeByThreeGolden)
{
    TGridPaint f;
    f.Grid()->Colors = TQyrStyleColors{};
    f.Grid()->GetCell(TQyrGridRowType::rtHeader, 0, 0)->SetText("A");
    f.Grid()->GetCell(TQyrGridRowType::rtHeader, 1, 0)->SetText("B");
    f.Grid()->GetCell(TQyrGridRowType::rtHeader, 2, 0)->SetText("C");
    f.Col(1)->SetCellType(ctBool);
    f.Col(2)->SetCellType(ctCurr);
    f.Col(2)->CellAlignment = TQyrAlignment::taRightJustify;
    f.Col(2)->CellReadOnly = true;
    f.Fill(0, {"x", "y"});
    f.Fill(1, {"Y", "N"});
    f.Fill(2, {"5", ""});
    f.Grid()->SelectedRow = 1;
    f.Grid()->SelectedCol = 0;
    f.Grid()->Focused = true;
    const QStringList lines = f.Paint(320, 22 * 3);
    const QStringList golden = {
        "fillrect -1 -1 322 68 #FFFFFFFF @1",
        "font Arial 12",
        "rect 0 0 101 22 #FFC8CDD3 1 @1", "fillrect 1 1 99 20 #FFE9EDF2 @1",
        "text 3 1 97 20 #FF1E1E1E L C \"A\" @1",
        "rect 100 0 101 22 #FFC8CDD3 1 @1", "fillrect 101 1 99 20 #FFE9EDF2 @1",
        "text 103 1 97 20 #FF1E1E1E L C \"B\" @1",
        "rect 200 0 101 22 #FFC8CDD3 1 @1", "fillrect 201 1 99 20 #FFE9EDF2 @1",
        "text 203 1 97 20 #FF1E1E1E L C \"C\" @1",
        // row 0
        "rect 0 22 101 22 #FFC8CDD3 1 @1", "fillrect 1 23 99 20 #FFFFFBE6 @1",
        "text 3 23 97 20 #FF1E1E1E L C \"x\" @1",
        "rect 100 22 101 22 #FFC8CDD3 1 @1", "font Font Awesome 5 Free Regular 12",
        "fillrect 101 23 99 20 #FFFFFBE6 @1", "text 103 23 97 20 #FF1E1E1E C C \"\uF14A\" @1",
        "rect 200 22 101 22 #FFC8CDD3 1 @1", "font Arial 12", "fillrect 201 23 99 20 #FFF3F3F3 @1",
        "text 203 23 95 20 #FF1E1E1E T C \"5\" @1",
        // row 1: the selected cell
        "rect 0 44 101 22 #FFC8CDD3 1 @1", "fillrect 1 45 99 20 #FFCDE3F7 @1",
        "text 3 45 97 20 #FF1E1E1E L C \"y\" @1",
        "rect 100 44 101 22 #FFC8CDD3 1 @1", "font Font Awesome 5 Free Regular 12",
        "fillrect 101 45 99 20 #FFFFFBE6 @1", "text 103 45 97 20 #FF1E1E1E C C \"\uF0C8\" @1",
        "rect 200 44 101 22 #FFC8CDD3 1 @1", "font Arial 12", "fillrect 201 45 99 20 #FFF3F3F3 @1",
        "text 203 45 95 20 #FF1E1E1E T C \"\" @1",
    };
    EXPECT_EQ(lines, golden) << lines.join('\n').toStdString();
    // Painted cells can be hit; after a scroll the ones no longer painted cannot.
    EXPECT_EQ(f.Cell(0, 1)->DisplayRect(), QRectF(0, 44, 101, 22));
}

TEST(GridPaint, DecimalSplitSpanAndMarks)
{
    TGridPaint f;
    f.Grid()->SetRowCount(TQyrGridRowType::rtHeader, 1);
    f.Col(0)->SetCellType(ctCurr);
    f.Col(0)->CellAlignment = TQyrAlignment::taDecimal2;
    f.Fill(0, {"12,5"});
    // 12 px Arial on the fixed metrics: ",00" is 18 wide, D = 20.
    QStringList lines = f.Paint();
    EXPECT_TRUE(lines.contains("text 3 23 77 20 #00000000 T C \"12\" @1")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("text 80 23 20 20 #00000000 L C \",50\" @1"));

    // ColSpan 3 reaches over the next two cells, which keep ColSpan 0.
    f.Grid()->GetCell(TQyrGridRowType::rtHeader, 0, 0)->SetColSpan(3);
    f.Grid()->GetCell(TQyrGridRowType::rtHeader, 0, 0)->SetText("group");
    lines = f.Paint();
    EXPECT_TRUE(lines.contains("rect 0 0 301 22 #FFC8CDD3 1 @1"));
    EXPECT_EQ(TGridPaint::Matching(lines, "rect 100 0").size(), 0);
    EXPECT_EQ(f.Grid()->GetCell(TQyrGridRowType::rtHeader, 2, 0)->ColSpan(), 0);
    lines = f.Paint();
    EXPECT_EQ(TGridPaint::Matching(lines, "rect 200 0").size(), 0);

    // No theme: every colour 0, and the grid still paints.
    for (const QString& l : TGridPaint::Matching(lines, "fillrect"))
        EXPECT_TRUE(l.contains("#00000000")) << l.toStdString();

    // Sort mark on a header with ShowSort; drop-down marker on lookups.
    TGridPaint g;
    g.Grid()->SetRowCount(TQyrGridRowType::rtHeader, 1);
    g.Grid()->GetCell(TQyrGridRowType::rtHeader, 1, 0)->SetShowSort(true);
    g.Col(2)->SetCellType(ctLookup);
    g.Fill(0, {"a", "b"});
    g.Col(1)->ToggleSort();
    lines = g.Paint();
    EXPECT_TRUE(lines.contains("text 103 1 95 20 #00000000 T C \"\uF358\" @1")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("text 103 1 77 20 #00000000 L C \"Col 1\" @1")) << lines.join('\n').toStdString();
    g.Col(1)->ToggleSort();
    EXPECT_EQ(TGridPaint::Matching(g.Paint(), "text 103 1 95 20 #00000000 T C \"\uF35B\"").size(), 1);
    EXPECT_EQ(TGridPaint::Matching(lines, "line ").size(), 4);   // two strokes in each data row
    EXPECT_TRUE(lines.contains("line 295 28 291 32 #00000000 3 @0.8"));
    EXPECT_TRUE(lines.contains("line 287 28 291 32 #00000000 3 @0.8"));
}

TEST(GridPaint, OnlyVisibleRecordsArePaintedAndKeyMovesKeepTheSelectionInView)
{
    TGridPaint f(1);
    QStringList texts;
    for (int i = 0; i < 100; ++i)
        texts << QString::number(i);
    f.Fill(0, texts);
    QStringList lines = f.Paint(200, 22 * 5);
    EXPECT_EQ(TGridPaint::Matching(lines, "rect ").size(), 5);   // the header row and four of 100
    f.Grid()->Focused = true;
    f.Grid()->SelectedRow = 0;
    f.Grid()->SelectedCol = 0;
    for (int i = 0; i < 7; ++i)
        f.Grid()->DialogKey(Qt::Key_Down, Qt::NoModifier);
    lines = f.Paint(200, 22 * 5);
    EXPECT_EQ(f.Grid()->SelectedRow, 7);
    EXPECT_EQ(f.Grid()->VisibleRecordCount, 5);
    EXPECT_EQ(f.Grid()->VertBar.Value, 4);   // the header and four rows fit: row 7 is the last
    EXPECT_FALSE(f.Grid()->KeyChange);
    EXPECT_TRUE(lines.contains("text 3 89 97 20 #00000000 L C \"7\" @1")) << lines.join('\n').toStdString();
    // Cells painted before and scrolled away no longer hit.
    EXPECT_TRUE(f.Cell(0, 0)->DisplayRect().isEmpty());
}
} // namespace
