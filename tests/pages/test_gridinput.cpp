// The grid's selection, keys, inline editors and mouse as model calls.

#include "PageFixture.h"

#include "data/QyrComboHelper.h"
#include "base/QyrError.h"
#include "pages/QyrGridReplay.h"
#include "pages/QyrPic.h"
#include "pages/QyrRecordingCanvas.h"

#include <gtest/gtest.h>

namespace {
using namespace QyrPageCellType;
constexpr auto rtDisplay = TQyrGridRowType::rtDisplayData;
constexpr auto rtHeader = TQyrGridRowType::rtHeader;

// Each cell's text names its own place, such as r2c1, so an expectation shows where a copied or
// moved text came from. The page's edit callbacks append to Events, which lets tests check their
// order as well as their arguments.
struct TGridInput : TPageFixture
{
    QStringList Events;

    explicit TGridInput(int AColumns = 3, int ARows = 5) : TPageFixture(TQyrPageSegmentType::stGrid, AColumns)
    {
        for (int r = 0; r < ARows; ++r)
            for (int c = 0; c < AColumns; ++c)
                Cell(c, r)->SetText(QStringLiteral("r%1c%2").arg(r).arg(c));
        Page.BeforeEdit = [this](const TQyrPageParents&, QString& AText, bool&, const QString&, bool) {
            Events << "before " + AText;
        };
        Page.AfterEdit = [this](const TQyrPageParents&, QString& AText, bool&, const QString&, bool AChanged) {
            Events << QStringLiteral("after %1 %2").arg(AText).arg(AChanged);
        };
        Grid()->Focused = true;
        Paint();
    }
    // Lays the grid out at 600 by 400 and paints it to a recording canvas. Mouse tests need this
    // first, and again after changing rows or widths, because they aim at the cells' display
    // rectangles. It also undoes any other size a test has set.
    void Paint()
    {
        Grid()->Resize(600, 400);
        Grid()->GridHeaderLineBreak();
        TQyrRecordingCanvas canvas;
        Grid()->DeskPaint(canvas, QRectF(0, 0, 600, 400));
    }
    // Writes the two fields directly, past SetSelectedRow, so selecting here does not stand in for
    // what that method does with linked segments.
    void Select(int ACol, int ARow)
    {
        Grid()->SelectedCol = ACol;
        Grid()->SelectedRow = ARow;
    }
    QPair<int, int> Selection() const { return {Grid()->SelectedCol, Grid()->SelectedRow}; }
    bool Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) { return Grid()->DialogKey(AKey, AMods); }
    // Characters go through KeyDown without a key code, whereas Key sends navigation keys through
    // DialogKey.
    void Type(QChar AChar) { Grid()->KeyDown(0, AChar, Qt::NoModifier); }
    // The row is a display row, so after sorting or filtering it need not be the data row of that
    // number.
    QPointF Centre(int ACol, int ARow) const { return Grid()->GetCell(rtDisplay, ACol, ARow)->DisplayRect().center(); }
    // Press and release fall on the same point; releasing on another cell would be a drop instead.
    void Click(QPointF APos)
    {
        Grid()->MouseDown(Qt::LeftButton, float(APos.x()), float(APos.y()), false);
        Grid()->MouseUp(Qt::LeftButton, float(APos.x()), float(APos.y()));
    }
};

// Moving the selection passes over columns that are hidden, whether by SetCellVisible(false) or by
// width 0. Tab wraps to the next row and Shift+Tab to the previous one, while at either end of the
// grid the selection stays put.
TEST(GridKeys, TabAndArrowsSkipHiddenColumnsAndStopAtTheEnds)
{
    TGridInput f(4);
    f.Col(3)->SetCellVisible(false);
    f.Select(2, 4);
    EXPECT_TRUE(f.Key(Qt::Key_Tab));                 // the last visible cell: Tab stays in the grid
    EXPECT_EQ(f.Selection(), qMakePair(2, 4));
    f.Select(0, 3);
    f.Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(f.Selection(), qMakePair(2, 2));       // the last visible column of row 2
    f.Key(Qt::Key_Tab);
    EXPECT_EQ(f.Selection(), qMakePair(0, 3));
    // With column 1 at width 0, Right goes from column 0 straight to 2.
    f.Col(1)->SetWidth(0);
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.Selection(), qMakePair(2, 3));
    f.Select(0, 0);
    f.Key(Qt::Key_Backtab);
    EXPECT_EQ(f.Selection(), qMakePair(0, 0));
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.Selection(), qMakePair(0, 0));
    f.Select(0, 4);
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Selection(), qMakePair(0, 4));
    // IgnoreNextRow swallows one step down.
    f.Select(0, 1);
    f.Grid()->IgnoreNextRow = true;
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Selection(), qMakePair(0, 2));
}

// Two kinds of scrolling follow the selection: the grid's own horizontal bar for columns, and the
// surrounding page for rows when the grid shows them all and has no vertical bar.
TEST(GridKeys, ColumnsComeIntoViewAndThePageScrollsForRows)
{
    // Four columns of 100 in a grid 250 wide: Right to column 3 scrolls by
    // what sticks out; back to column 0 scrolls home.
    TGridInput f(4, 12);
    f.Grid()->Resize(250, 400);
    f.Select(2, 0);
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.Grid()->HorzBar.Value, 150);   // ScrollRect.Right 400 - 250
    // Column 3 starts at 300 unscrolled; less the 150 scrolled, it now ends exactly at the grid's
    // right edge.
    EXPECT_EQ(f.Col(3)->CalcedRect.left(), 150);
    for (int i = 0; i < 3; ++i)
        f.Key(Qt::Key_Left);
    EXPECT_EQ(f.Grid()->HorzBar.Value, 0);

    // All rows shown: the page's scroll box moves by one record once the
    // selection passes 80 % of its height going down, 20 % going up.
    f.Grid()->Resize(250, 22 * 13 + 40);
    f.Paint();
    // Header and twelve rows need 13 * 22 = 286, which fits into the painted height of 400. With a
    // bar the grid would scroll itself and the page callbacks below would not be tested.
    ASSERT_FALSE(f.Grid()->VertBar.Visible);
    float viewportY = 0;
    QList<float> moves;
    f.Grid()->OnPageViewport = [&](float& ADeskTop, float& AY, float& AHeight) {
        ADeskTop = 0;
        AY = viewportY;
        AHeight = 200;
        return true;
    };
    // The delta has to be added to viewportY, because the next key press measures the row against
    // the viewport's new position.
    f.Grid()->OnPageScroll = [&](TQyrPageScroll, float ADelta) {
        moves << ADelta;
        viewportY += ADelta;
    };
    f.Select(0, 0);
    for (int i = 0; i < 7; ++i)
        f.Key(Qt::Key_Down);
    // Row r's top is 22 (header) + 22 r: past 160 from row 7 on.
    EXPECT_EQ(moves, QList<float>({22}));
    // Row 8 has its top at 198; less the 22 already scrolled that is 176, again past 160, so
    // another step follows.
    f.Key(Qt::Key_Down);
    EXPECT_EQ(moves, QList<float>({22, 22}));
    moves.clear();
    for (int i = 0; i < 8; ++i)
        f.Key(Qt::Key_Up);
    // On the way up the size and direction of each step are checked, but not how many there are.
    EXPECT_FALSE(moves.isEmpty());
    for (float m : moves)
        EXPECT_EQ(m, -22);
    // Ctrl+Home and Ctrl+End go to the page's ends when the grid has no bar.
    QList<TQyrPageScroll> ends;
    f.Grid()->OnPageScroll = [&](TQyrPageScroll AHow, float) { ends << AHow; };
    f.Key(Qt::Key_End, Qt::ControlModifier);
    f.Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ends, QList<TQyrPageScroll>({TQyrPageScroll::End, TQyrPageScroll::Home}));
}

// Ctrl with Shift fills from the selected cell to the end of the column in the key's direction and
// leaves the selection where it is. Ctrl alone copies one cell down and moves along. Filled cells
// count as user changes.
TEST(GridKeys, FillsWithCtrlAndShift)
{
    {
        TGridInput f;
        f.Select(1, 2);
        EXPECT_TRUE(f.Key(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier));
        EXPECT_EQ(f.DisplayTexts(1), QStringList({"r0c1", "r1c1", "r2c1", "r2c1", "r2c1"}));
        EXPECT_TRUE(f.Cell(1, 4)->HasChanged());
        // The source is the selected row 2, so only rows 1 and 0 are written this time; rows 3 and
        // 4 got their text from the fill before.
        f.Key(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.DisplayTexts(1), QStringList({"r2c1", "r2c1", "r2c1", "r2c1", "r2c1"}));
        EXPECT_EQ(f.Selection(), qMakePair(1, 2));
    }
    {   // A rising series upwards on whole numbers.
        TGridInput f;
        f.Col(0)->SetCellType(ctInt);
        f.Cell(0, 3)->SetText("5");
        f.Select(0, 3);
        // The series starts from the selected 5 in row 3 and runs upwards: 6, 7, 8 in rows 2, 1,
        // 0. Row 4 below is untouched. Minus then starts again from the same 5 and overwrites them
        // with 4, 3, 2.
        f.Key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.DisplayTexts(0), QStringList({"8", "7", "6", "5", "r4c0"}));
        f.Key(Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.DisplayTexts(0), QStringList({"2", "3", "4", "5", "r4c0"}));
        EXPECT_FALSE(f.Key(Qt::Key_Plus));           // without Ctrl the key is not the grid's
    }
    {   // Ctrl+Down moves and stores, marked changed.
        TGridInput f;
        f.Select(0, 0);
        f.Key(Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(f.Selection(), qMakePair(0, 1));
        EXPECT_EQ(f.Cell(0, 1)->Text(), "r0c0");
        EXPECT_TRUE(f.Cell(0, 1)->HasChanged());
        // Only the cell written to is marked; the source keeps its text and its state.
        EXPECT_FALSE(f.Cell(0, 0)->HasChanged());
    }
}

// For these column types a typed character sets the value at once and no editor opens, which the
// last check confirms.
TEST(GridKeys, ToggleKeysByColumnType)
{
    TGridInput f;
    f.Col(0)->SetCellType(ctTodo);
    f.Col(1)->SetCellType(ctBool);
    f.Col(2)->SetCellType(ctTriEx);
    f.Select(0, 0);
    f.Type(' ');
    EXPECT_EQ(f.Cell(0, 0)->Text().trimmed(), "");
    f.Type('R');
    EXPECT_EQ(f.Cell(0, 0)->Text(), "R");
    // Read-only blocks both the letter and the space bar, so R stays.
    f.Cell(0, 0)->SetReadOnly(true);
    f.Type('a');
    f.Type(' ');
    EXPECT_EQ(f.Cell(0, 0)->Text(), "R");
    f.Select(1, 0);
    // The key j stands for yes but is stored as Y; space then flips the value to N.
    f.Type('j');
    EXPECT_EQ(f.Cell(1, 0)->Text(), "Y");
    f.Type(' ');
    EXPECT_EQ(f.Cell(1, 0)->Text(), "N");
    f.Select(2, 0);
    f.Type('q');
    EXPECT_EQ(f.Cell(2, 0)->Text(), "?");
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
}

// A typed character first passes the column type's filter and opens the editor only if it is
// accepted. From then on key-ups decide: Enter stores and moves down, Esc discards, Tab closes.
TEST(GridEditor, TypedCharactersOpenTheEditThroughItsFilter)
{
    TGridInput f;
    f.Col(0)->SetCellType(ctCurr);
    f.Select(0, 1);
    f.Type('a');
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
    f.Type('-');   // below "0": opens nothing
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
    f.Type('7');
    ASSERT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecEdit);
    // The typed character replaces the cell's text instead of being added to it, and the caret
    // stands behind it so that further digits follow on.
    EXPECT_EQ(f.Grid()->Edit.Text, "7");
    EXPECT_FALSE(f.Grid()->EditSelectAll);           // the caret at the end
    EXPECT_EQ(f.Page.GridStatus(), TQyrGridStatus::gsEditing);
    // In the editor the minus key types a sign; with Ctrl it closes and fills.
    f.Grid()->EditKeyUp(Qt::Key_Minus, Qt::NoModifier);
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecEdit);
    f.Grid()->Edit.Text = "-5";
    f.Grid()->EditKeyUp(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(f.Cell(0, 1)->Text(), "-5");
    EXPECT_EQ(f.Selection(), qMakePair(0, 2));       // Enter saves and moves on
    // The before callback already sees the new text, not the old one, and the trailing 1 of the
    // after entry is its changed flag.
    EXPECT_EQ(f.Events, QStringList({"before -5", "after -5 1"}));

    // Esc discards and fires nothing.
    f.Events.clear();
    f.Type('9');
    f.Grid()->Edit.Text = "99";
    f.Grid()->EditKeyUp(Qt::Key_Escape, Qt::NoModifier);
    // The 99 never reaches the cell, and since neither callback ran, the page has not been told of
    // an edit either.
    EXPECT_EQ(f.Cell(0, 2)->Text(), "r2c0");
    EXPECT_TRUE(f.Events.isEmpty());
    EXPECT_NE(f.Page.GridStatus(), TQyrGridStatus::gsEditing);

    // Enter opens with the cell's text, all selected; its key-up only clears the mark.
    f.Grid()->KeyDown(Qt::Key_Return, QChar(), Qt::NoModifier);
    EXPECT_EQ(f.Grid()->Edit.Text, "r2c0");
    EXPECT_TRUE(f.Grid()->EditSelectAll);
    f.Grid()->EditKeyUp(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecEdit);
    f.Grid()->EditKeyUp(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
}

// Date cells understand letters as shortcuts relative to the clock and add the dots to dates typed
// as bare digits.
TEST(GridEditor, DatesLettersAndDots)
{
    TGridInput f;
    f.Col(0)->SetCellType(ctDate);
    // The constructor has already made these cells, so their type is set on each one as well as on
    // the column.
    for (int r = 0; r < 5; ++r)
        f.Cell(0, r)->SetCellType(ctDate);
    // A fixed clock makes the shortcuts predictable: h gives the clock's day, 09.03.2024, and m
    // the day after.
    f.Grid()->SetClock([] { return QDateTime(QDate(2024, 3, 9), QTime(10, 0)); });
    f.Select(0, 0);
    f.Type('h');
    EXPECT_EQ(f.Cell(0, 0)->Text(), "09.03.2024");
    EXPECT_TRUE(f.Cell(0, 0)->HasChanged());
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
    f.Type('x');
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
    EXPECT_EQ(f.Cell(0, 0)->Text(), "09.03.2024");

    // Six digits become day, month and two-digit year, eight digits a four-digit year: 010224
    // turns into 01.02.24. Text that already has dots is stored as typed, without leading zeros.
    const struct
    {
        QString Typed, Stored;
    } cases[] = {{"010224", "01.02.24"}, {"01022024", "01.02.2024"}, {"1.2.24", "1.2.24"}};
    for (const auto& c : cases) {
        // The 0 only serves to open the editor; its text is replaced before HideEdit(true) stores
        // it.
        f.Type('0');
        ASSERT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecEdit);
        f.Grid()->Edit.Text = c.Typed;
        f.Grid()->HideEdit(true);
        EXPECT_EQ(f.Cell(0, 0)->Text(), c.Stored);
    }
    // A letter in the open edit becomes its text.
    f.Type('1');
    QChar m('m');
    f.Grid()->EditFilterKey(m);
    // The filter takes the character by reference and clears it once it is used up; otherwise m
    // would also be typed into the date it has just produced.
    EXPECT_TRUE(m.isNull());
    EXPECT_EQ(f.Grid()->Edit.Text, "10.03.2024");
}

// ShowEdit and typing open nothing in a cell too narrow to edit, and a lookup column gets a combo
// in place of the text editor.
TEST(GridEditor, NoEditorOnNarrowOrToggleCellsAndTheLookupCombo)
{
    TGridInput f;
    f.Col(1)->SetWidth(3);                           // DisplayRect 4 wide
    f.Paint();
    f.Select(1, 0);
    f.Type('5');
    EXPECT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecNone);
    EXPECT_EQ(f.Grid()->EditCell, nullptr);

    TQyrComboHelper list(false);
    // The first string is what the user sees, the second what the cell stores: g selects Gruen at
    // index 1, and choosing index 0 stores r.
    list.AddGuidItem("Rot", "r");
    list.AddGuidItem("Gruen", "g");
    f.Col(2)->SetCellType(ctLookup);
    f.Col(2)->CellLookupHelper = &list;
    f.Cell(2, 0)->SetCellType(ctLookup);
    f.Cell(2, 0)->SetText("g");
    f.Select(2, 0);
    f.Grid()->ShowEdit(false);
    ASSERT_EQ(f.Grid()->EditorShown(), TQyrClientEditComp::ecCombo);
    EXPECT_EQ(f.Grid()->ComboItems.Items(), QStringList({"Rot", "Gruen"}));
    EXPECT_EQ(f.Grid()->ComboItems.ItemIndex(), 1);
    f.Grid()->ComboItems.SetItemIndex(0);
    f.Grid()->ComboClosePopup();
    EXPECT_EQ(f.Cell(2, 0)->Text(), "r");
    // Tab on the combo's list closes it and moves on.
    f.Grid()->ShowEdit(false);
    // The selection was on the last column, so moving on after the Tab wraps to the first column
    // of the next row.
    f.Grid()->Combo.WithTabClosed = true;
    f.Grid()->ComboClosePopup();
    EXPECT_EQ(f.Selection(), qMakePair(0, 1));
}

// Selecting a row copies the linked column's text into the memo, and leaving the row writes the
// memo's lines back into the cell. The selection is a display row and has to be translated to the
// data row behind it.
TEST(GridSelection, LinkedMemoFollowsTheDisplayRow)
{
    TGridInput f;
    TQyrPageSegment* memo = f.Cat->Segments()->Add();
    memo->SetSegmentType(TQyrPageSegmentType::stMemo);
    memo->DataQuelle = TQyrDataQuelle::dqLink;
    f.Col(1)->LinkedSegment = memo;
    f.Grid()->Columns()->HasLinkedColumns = true;
    // The filter leaves one row, so display row 0 is data row 3. Using the display index on the
    // data rows would link r0c1 instead.
    f.Grid()->SetFilterStatement("[Col 0]\nfilter=Equal\nwert_1=r3c0\n");
    ASSERT_EQ(f.Grid()->DisplayCount(), 1);
    // Resets the field without going through the setter, so the call after it is a real change of
    // row.
    f.Grid()->SelectedRow = -1;
    f.Grid()->SetSelectedRow(0);
    EXPECT_EQ(memo->Lines(), QStringList({"r3c1"}));
    EXPECT_EQ(memo->LinkedCell, f.Cell(1, 3));
    memo->SetLines({"new", "text"});
    f.Grid()->SetSelectedRow(-1);
    // The lines return to the cell joined by line feeds. This happens before the memo is emptied
    // and unlinked, or the user's text would be lost.
    EXPECT_EQ(f.Cell(1, 3)->Text(), "new\ntext");
    EXPECT_TRUE(memo->Lines().join("").isEmpty());
    EXPECT_EQ(memo->LinkedCell, nullptr);
    // Emptying the memo is housekeeping and must not make the segment look edited.
    EXPECT_FALSE(memo->HasChanged());

    // A linked picture segment takes the file named in the row.
    TQyrPageSegment* pic = f.Cat->Segments()->Add();
    pic->SetSegmentType(TQyrPageSegmentType::stPic);
    f.Col(2)->LinkedSegment = pic;
    f.Cell(2, 3)->SetText("/nowhere/r3.png");
    f.Grid()->SetSelectedRow(0);
    EXPECT_EQ(pic->Pic()->PictureFileName(), "/nowhere/r3.png");
}

// What a click does depends on the cell's column type and on where the button is released: the
// same cell toggles or follows a link, another cell is a drop.
TEST(GridMouse, ClicksTogglesDropsAndLinks)
{
    TGridInput f;
    f.Col(0)->SetCellType(ctBool);
    f.Col(1)->SetCellType(ctTriEx);
    f.Col(2)->SetCellType(ctLink);
    f.Col(2)->CellCommand = "open_it";
    f.Fill(0, {"N", "N"});
    f.Fill(1, {"0", "0"});
    f.Cell(0, 0)->SetReadOnly(true);
    QStringList drops;
    f.Page.OnPageDragDropCell = [&](const TQyrPageParents& ADrag, const TQyrPageParents& ADrop) {
        drops << QStringLiteral("%1 -> %2").arg(ADrag.Cell->Text(), ADrop.Cell->Text());
    };
    f.Click(f.Centre(0, 0));
    EXPECT_EQ(f.Cell(0, 0)->Text(), "N");           // read-only ignores the click
    // The click is not lost on a read-only cell: it still selects it.
    EXPECT_EQ(f.Selection(), qMakePair(0, 0));
    f.Click(f.Centre(1, 1));
    EXPECT_EQ(f.Cell(1, 1)->Text(), "?");
    // Press on one cell, release on another: a drop, no toggle.
    const QPointF from = f.Centre(0, 1), to = f.Centre(1, 0);
    f.Grid()->MouseDown(Qt::LeftButton, float(from.x()), float(from.y()), false);
    f.Grid()->MouseUp(Qt::LeftButton, float(to.x()), float(to.y()));
    // The drop reports the pressed cell first and the one under the release second. Both texts
    // stay as they were, since moving data is left to the callback.
    EXPECT_EQ(drops, QStringList({"N -> 0"}));
    EXPECT_EQ(f.Cell(1, 0)->Text(), "0");
    EXPECT_EQ(f.Cell(0, 1)->Text(), "N");

    // The link runs on a later tick, after the click handler returned.
    QStringList log;
    f.Page.OnLinkClick = [&](const TQyrPageParents&, const QString& ACommand) { log << "link " + ACommand; };
    f.Cell(2, 0)->SetText("doc-7");
    f.Click(f.Centre(2, 0));
    log << "click returned";
    // The link is queued by the click and runs from the page's tick, so a handler that changes the
    // page does not do so in the middle of mouse handling.
    f.Page.tick();
    EXPECT_EQ(log, QStringList({"click returned", "link open_it"}));
    EXPECT_EQ(f.Page.LinkValue(), "doc-7");
}

// Header mouse work in two parts: dragging a border resizes a column, clicking inside a header
// sorts. The wheel then moves the row bar.
TEST(GridMouse, BorderDragHeaderSortAndWheel)
{
    TGridInput f(3, 0);
    f.Grid()->SetRowCount(rtHeader, 1);
    f.Col(1)->SetWidth(30);
    f.Col(1)->SetStretch(40);
    f.Fill(0, {"b", "c", "a"});
    f.Paint();
    QStringList resized;
    f.Page.OnResizeCell = [&](const TQyrPageParents& ACell) { resized << QString::number(ACell.Row->RowIndex()); };
    const QRectF header = f.Grid()->GetCell(rtHeader, 1, 0)->DisplayRect();
    // One pixel inside the right edge counts as the border, so the press starts a resize and not a
    // sort.
    f.Grid()->MouseDown(Qt::LeftButton, float(header.right() - 1), 10, false);
    EXPECT_TRUE(f.Grid()->SizeCursor);
    f.Grid()->MouseUp(Qt::LeftButton, float(header.right() - 41), 10);
    // Dragging 40 to the left from a width of 30 would give -10; the width stops at 5, which
    // leaves a border to grab.
    EXPECT_EQ(f.Col(1)->GetWidthValue(), 5);
    // The stretch is dropped as well, since otherwise the column would grow back over the width
    // just chosen. The next column then starts at 100 + 5.
    EXPECT_EQ(f.Col(1)->Stretch(), 0);
    EXPECT_EQ(f.Col(2)->CalcedRect.left(), 105);
    EXPECT_EQ(resized, QStringList({"0"}));

    // Two clicks on a header: down (ascending), then up.
    f.Paint();
    f.Click(f.Grid()->GetCell(rtHeader, 0, 0)->DisplayRect().center());
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"a", "b", "c"}));
    f.Click(f.Grid()->GetCell(rtHeader, 0, 0)->DisplayRect().center());
    // The direction names run against common use: sdUp is the descending order c, b, a.
    EXPECT_EQ(f.Col(0)->SortDirection, TQyrSortDirection::sdUp);
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"c", "b", "a"}));

    // One row per wheel step, only while the bar shows and can move.
    for (int r = 3; r < 40; ++r)
        f.Cell(0, r)->SetText(QString::number(r));
    f.Paint();
    ASSERT_TRUE(f.Grid()->VertBar.Visible);
    // The bar is already at the top, so the wheel is reported as unused. The bar's value counts
    // rows: two steps down give 2.
    EXPECT_FALSE(f.Grid()->MouseWheel(120));
    EXPECT_TRUE(f.Grid()->MouseWheel(-120));
    EXPECT_TRUE(f.Grid()->MouseWheel(-120));
    EXPECT_EQ(f.Grid()->VertBar.Value, 2);
    EXPECT_TRUE(f.Grid()->MouseWheel(120));
    EXPECT_EQ(f.Grid()->VertBar.Value, 1);
}

// Enter fires once per hovered cell: a second move within it adds nothing, and moving off the grid
// gives one leave and clears HoverCell.
TEST(GridMouse, HintsFollowTheHoveredCell)
{
    TGridInput f;
    f.Cell(1, 1)->SetHint("about r1c1");
    QStringList hints;
    f.Page.OnHintMouseEnter = [&](const TQyrPageButton* B) { hints << "enter " + B->Hint; };
    f.Page.OnHintMouseLeave = [&](const TQyrPageButton*) { hints << "leave"; };
    const QPointF p = f.Centre(1, 1);
    f.Grid()->MouseMove(float(p.x()), float(p.y()));
    f.Grid()->MouseMove(float(p.x()) + 1, float(p.y()));
    f.Grid()->MouseMove(2000, 2000);
    EXPECT_EQ(hints, QStringList({"enter about r1c1", "leave"}));
    EXPECT_EQ(f.Grid()->HoverCell, nullptr);
}
} // namespace

namespace {
// A script of steps drives the same keys, characters and clicks as the tests above, one step to a
// line. Segment names are matched without regard to case, as ORDERS shows, and comment lines are
// skipped.
TEST(GridReplay, OneFileOfKeysAndClicksOnANamedSegment)
{
    TGridInput f(3, 5);
    f.Seg->SegmentName = "orders";
    f.Col(2)->SetCellType(ctDate);
    for (int r = 0; r < 5; ++r)
        f.Cell(2, r)->SetCellType(ctDate);
    // The h step stores the clock's day, so the clock must be fixed before the script runs.
    f.Grid()->SetClock([] { return QDateTime(QDate(2024, 3, 9), QTime(10, 0)); });
    TQyrGridReplay replay(f.Page);
    replay.Run(QStringLiteral("# a comment, then steps\n"
                              "select ORDERS 2 4\n"
                              "key orders tab\n"
                              "select orders 0 3\n"
                              "key orders tab shift\n"
                              "type orders h\n"
                              "select orders 2 0\n"
                              "type orders 010224\n"
                              "key orders return\n"
                              "select orders 1 2\n"
                              "key orders down ctrl shift\n"));
    // Tab stayed on the last cell; Shift+Tab went to row 2's last column,
    // where "h" stored today; the typed date got its dots; the fill wrote
    // rows 2-4; then two header clicks sort down, then up.
    EXPECT_EQ(f.Cell(2, 2)->Text(), "09.03.2024");
    EXPECT_EQ(f.Cell(2, 0)->Text(), "01.02.24");
    EXPECT_EQ(f.Cell(1, 4)->Text(), "r2c1");
    replay.Run("header orders 0\nheader orders 0");
    EXPECT_EQ(f.Col(0)->SortDirection, TQyrSortDirection::sdUp);
    EXPECT_EQ(f.DisplayTexts(0), QStringList({"r4c0", "r3c0", "r2c0", "r1c0", "r0c0"}));

    // A grid that no view sized yet is laid out at its page's width.
    TPageFixture plain;
    plain.Seg->SegmentName = "plain";
    plain.Fill(0, {"b", "a"});
    TQyrGridReplay(plain.Page).Run("header plain 0");
    // This fixture was never resized or painted; the replay has to lay the grid out itself, since
    // a click needs a place to land.
    EXPECT_EQ(plain.Grid()->GridWidth(), 800);
    EXPECT_EQ(plain.DisplayTexts(0), QStringList({"a", "b"}));
    // A row out of sight is scrolled to; a grid too low for one record grows.
    for (int r = 2; r < 40; ++r)
        plain.Cell(0, r)->SetText(QString::number(r));
    // Room for the header and four records, so row 30 is out of sight and has to be scrolled to
    // before it can be clicked.
    plain.Grid()->Resize(800, 5 * 22);
    TQyrGridReplay(plain.Page).Run("select plain 0 30");
    EXPECT_EQ(plain.Grid()->SelectedRow, 30);
    EXPECT_EQ(plain.Grid()->VertBar.Value, 30);   // scrolled to the top of the desk
    // Less than one record of 22 high, so no row could be hit until the replay has enlarged the
    // grid.
    plain.Grid()->Resize(800, 10);
    TQyrGridReplay(plain.Page).Run("click plain 0 1");
    EXPECT_EQ(plain.Grid()->SelectedRow, 1);

    // Bad lines name their number and what was wrong.
    const struct
    {
        QString Line, Error;
    } bad[] = {{"click nobody 0 0", "events line 1: no grid segment named nobody"},
               {"click orders 9 0", "events line 1: no cell 9 0 in orders"},
               {"click orders x 0", "events line 1: click needs a number in place 2"},
               {"wiggle orders", "events line 1: unknown step wiggle"}};
    // Places are counted behind the step word, with the segment name as place 1, so x is place 2.
    for (const auto& b : bad) {
        try {
            replay.Run(b.Line);
            // ADD_FAILURE records the miss and goes on to the next entry, where FAIL would end the
            // test.
            ADD_FAILURE() << b.Line.toStdString();
        } catch (const EQyrError& e) {
            EXPECT_EQ(e.message(), b.Error);
        }
    }
    try {
        // The script begins with a blank line, which still counts, so the unknown key is reported
        // on the third.
        replay.Run("\nselect orders 0 0\nkey orders F13\n");
        ADD_FAILURE();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), "events line 3: unknown key F13");
    }
}
} // namespace
