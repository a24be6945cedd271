// The grid's selection and keys, its inline editors and the mouse on its
// desk. Every rule lives here; the view only turns Qt events into these
// calls and shows the editor the model opened.

#include "pages/QyrSimpleGrid.h"

#include "base/QyrText.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPic.h"

#include <cmath>

namespace {
using namespace QyrPageCellType;

// These types change by key or click in KeyDown and ClickCell, so ShowEdit refuses an inline
// editor for cells of these types.
bool IsToggleType(TQyrPageCellType AType)
{
    return AType == ctBool || AType == ctBool2 || AType == ctTodo || AType == ctRadio || AType == ctTriPlus ||
           AType == ctTriEx;
}

// For these cell types ShowEdit opens the combo; the remaining non-toggle types get the text edit.
bool IsLookupEditor(TQyrPageCellType AType)
{
    return AType == ctLookup || AType == ctLookupLive || AType == ctLookupStatus || AType == ctLookupText;
}

// Stops code that raised a page event once a handler rebuilt the page.
struct TGenerationGuard
{
    TQyrPage* Page;
    quint64 Generation;
    // Build the guard before the call that may raise an event, as it stores the generation of that
    // moment. Without a page it stores 0 and Cleared() stays false.
    explicit TGenerationGuard(TQyrPage* APage) : Page(APage), Generation(APage ? APage->Generation() : 0) {}
    bool Cleared() const { return Page && Page->Generation() != Generation; }
};
} // namespace

// --- selection -------------------------------------------------------------------------

void TQyrSimpleGrid::FireSelectCell()
{
    // Silently skipped when the selection lies outside the rows or columns, or nobody listens. The
    // handler may rebuild the page, so the setters take a TGenerationGuard before they call this.
    TQyrPage* page = Page();
    if (SelectedRow < 0 || SelectedCol < 0 || SelectedRow >= DisplayCount() || !page || !page->OnSelectCell)
        return;
    if (SelectedCol >= FColumns->Count())
        return;
    page->OnSelectCell(GetCell(TQyrGridRowType::rtDisplayData, SelectedCol, SelectedRow)->Parents());
}

// Setting the same column again raises no event. After the event the grid is repainted only if the
// page still has its old generation.
void TQyrSimpleGrid::SetSelectedCol(int AValue)
{
    if (AValue == SelectedCol)
        return;
    SelectedCol = AValue;
    const TGenerationGuard guard(Page());
    FireSelectCell();
    if (!guard.Cleared())
        Repaint();
}

// Must run while SelectedRow still holds the old row: a changed memo is written back there before
// the new row is loaded. Going from row 2 to row 5 stores the memo in row 2, then fills it from
// row 5.
void TQyrSimpleGrid::LinkedSegmentsFollow(int ANewRow)
{
    for (int c = 0; c < FColumns->Count(); ++c) {
        TQyrSgColumn* col = FColumns->Item(c);
        TQyrPageSegment* seg = col->LinkedSegment;
        if (!seg)
            continue;
        if (seg->SegmentType() == TQyrPageSegmentType::stMemo) {
            if (seg->HasChanged() && SelectedRow >= 0 && SelectedRow < DisplayCount())
                GetCell(TQyrGridRowType::rtDisplayData, c, SelectedRow)
                    ->SetTextChange(seg->Lines().join(u'\n'), TQyrTextChange::AlwaysChanged);
            // A row out of range empties the memo and unlinks it, so no old cell stays attached to
            // the text.
            if (ANewRow >= 0 && ANewRow < DisplayCount()) {
                TQyrSgCell* cell = GetCell(TQyrGridRowType::rtDisplayData, c, ANewRow);
                seg->SetLinesUnchanged(cell->Text());
                seg->LinkedCell = cell;
            } else {
                seg->SetLinesUnchanged(QString());
                seg->LinkedCell = nullptr;
            }
        }
        // A picture segment takes the cell's text as its file name; without a valid row the name
        // becomes empty.
        if (seg->SegmentType() == TQyrPageSegmentType::stPic && seg->Pic())
            seg->Pic()->SetPictureFileName(ANewRow >= 0 && ANewRow < DisplayCount()
                                               ? GetCell(TQyrGridRowType::rtDisplayData, c, ANewRow)->Text()
                                               : QString());
        // Filling the segment is not an edit. Without this reset the next row change would write
        // the memo back again.
        seg->SetHasChanged(false);
    }
    if (TQyrPage* page = Page())
        page->SetStatus();
}

// The order matters: linked segments need the old SelectedRow, while the select event must already
// see the new one.
void TQyrSimpleGrid::SetSelectedRow(int AValue)
{
    if (AValue == SelectedRow)
        return;
    if (FColumns->HasLinkedColumns)
        LinkedSegmentsFollow(AValue);
    SelectedRow = AValue;
    const TGenerationGuard guard(Page());
    FireSelectCell();
    if (!guard.Cleared())
        Repaint();
}

// Tells NextCell and PriorCell where they may stop. A column that is missing or has no width is
// passed over; in a value list the cell itself must also be visible and reach right of the desk's
// left edge.
bool TQyrSimpleGrid::CellVisibleForMove(int ACol, int ARow)
{
    const TQyrSgColumn* col = FColumns->ItemOrNull(ACol);
    if (!col || col->Width() <= 0)
        return false;
    if (!IsValueList())
        return true;
    const TQyrSgCell* cell = GetCell(TQyrGridRowType::rtDisplayData, ACol, ARow);
    return cell->Visible() && cell->DisplayRect().right() > 0;
}

// The column is assigned directly, so an event raised by the row change already reports the new
// column. A move within one row raises its event through SelectedColumnIntoView.
void TQyrSimpleGrid::FinishCellMove(int ACol, int ARow, bool AWrapped, bool ADown)
{
    SelectedCol = ACol;
    if (ARow != SelectedRow)
        SetSelectedRow(ARow);
    KeyChange = true;
    if (AWrapped)
        ScrollPageForRow(ADown);
    SelectedColumnIntoView();
    Repaint();
}

// Searches with local row and col and hands them to FinishCellMove once a cell is found, so a
// search that fails leaves the selection as it was. With 4 columns, going on from row 0, column 3
// tries row 1, column 0.
void TQyrSimpleGrid::NextCell()
{
    const int cols = FColumns->Count();
    const int rows = DisplayCount();
    if (SelectedRow < 0 || SelectedCol < 0 || cols == 0)
        return;
    if (SelectedRow >= rows - 1 && SelectedCol >= cols - 1)
        return;
    int row = SelectedRow;
    int col = SelectedCol;
    bool wrapped = false;
    // Moves on until a visible cell; at the end of the rows the selection stays.
    for (;;) {
        // In a value list the step covers the columns the cell spans. The lower limit of 1 keeps
        // the loop moving when a span is 0.
        int step = 1;
        if (IsValueList())
            step = std::max(1, GetCell(TQyrGridRowType::rtDisplayData, col, row)->ColSpan());
        col += step;
        if (col >= cols) {
            if (row >= rows - 1)
                return;
            ++row;
            col = 0;
            wrapped = true;
        }
        if (CellVisibleForMove(col, row))
            break;
    }
    FinishCellMove(col, row, wrapped, true);
}

// Walks back one column at a time and does not step by span. With 4 columns, going back from row
// 2, column 0 tries row 1, column 3; running out above row 0 keeps the selection.
void TQyrSimpleGrid::PriorCell()
{
    if (SelectedRow < 0 || SelectedCol < 0)
        return;
    if (SelectedRow == 0 && SelectedCol == 0)
        return;
    int row = SelectedRow;
    int col = SelectedCol;
    bool wrapped = false;
    for (;;) {
        --col;
        if (col < 0) {
            if (row == 0)
                return;
            --row;
            col = FColumns->Count() - 1;
            wrapped = true;
        }
        if (CellVisibleForMove(col, row))
            break;
    }
    FinishCellMove(col, row, wrapped, false);
}

void TQyrSimpleGrid::NextRow()
{
    if (SelectedRow < 0 || SelectedRow >= DisplayCount() - 1)
        return;
    // The flag swallows one move and is then used up. On the last row the test above returns
    // first, so the flag stays set.
    if (IgnoreNextRow) {
        IgnoreNextRow = false;
        return;
    }
    SetSelectedRow(SelectedRow + 1);
    KeyChange = true;
    ScrollPageForRow(true);
}

void TQyrSimpleGrid::PriorRow()
{
    if (SelectedRow <= 0)
        return;
    SetSelectedRow(SelectedRow - 1);
    KeyChange = true;
    ScrollPageForRow(false);
}

void TQyrSimpleGrid::ScrollPageForRow(bool ADown)
{
    // Scrolls the surrounding page when the grid has no vertical bar of its own, so that the
    // selected row keeps clear of the outer fifths of the viewport.
    const TQyrSgCell* cell = GetSelectedCell();
    float deskTop = 0, viewportY = 0, viewportHeight = 0;
    if (!VertBar.Visible && cell && OnPageViewport && OnPageScroll &&
        OnPageViewport(deskTop, viewportY, viewportHeight)) {
        const TQyrSgColumn* col = FColumns->Item(SelectedCol);
        // The cell's top as seen from the viewport's top. With a viewport height of 500 the limits
        // are 100 and 400: moving down with t = 390 and h = 20 gives 410, so the page scrolls by
        // one record.
        const float t = deskTop + float(cell->DisplayRect().top()) - viewportY;
        const float h = float(col->CalcedRow * LineHeight);
        // One record takes as many lines as the columns are laid out in: 2 lines of 20 make a
        // scroll step of 40.
        const float record = float(std::max(1, FColumns->RowCount()) * LineHeight);
        if (!ADown && t - h < 0.2f * viewportHeight)
            OnPageScroll(TQyrPageScroll::By, -record);
        else if (ADown && t + h > 0.8f * viewportHeight)
            OnPageScroll(TQyrPageScroll::By, record);
    }
    Repaint();
}

void TQyrSimpleGrid::SelectedColumnIntoView()
{
    const TQyrSgColumn* col = FColumns->ItemOrNull(SelectedCol);
    if (col) {
        // Fixed columns cover the left part of the desk, so a column counts as in view only from
        // the right edge of the last fixed one.
        const float W = FWidth;
        float fixedRight = 0;
        if (FColumns->FixedColsCount > 0)
            if (const TQyrSgColumn* fixed = FColumns->ItemOrNull(FColumns->FixedColsCount - 1))
                fixedRight = float(fixed->CalcedRect.right());
        const double v = HorzBar.Value;
        double value = v;
        // With a width of 300 and a column reaching to 360, the bar moves on by 60.
        if (col->ScrollRect.right() > W)
            value += col->ScrollRect.right() - W;
        // Applied after the right edge, so for a column too wide to fit the left edge has the last
        // word. A left edge at 20 under fixed columns ending at 50 takes 30 off.
        if (col->ScrollRect.left() < fixedRight)
            value -= fixedRight - col->ScrollRect.left();
        value = std::max(0.0, value);
        // Differences of up to 1 are ignored, which spares a new header layout for mere rounding.
        if (std::fabs(value - v) > 1) {
            HorzBar.Value = value;
            GridHeaderLineBreak();
        }
    }
    // Raised after the scrolling and also when nothing had to scroll; FinishCellMove relies on it
    // to report a new column.
    FireSelectCell();
}

// --- keys -----------------------------------------------------------------------------------

bool TQyrSimpleGrid::DialogKey(int AKey, Qt::KeyboardModifiers AShift)
{
    // Returns true when the key was used here. While an editor is open only the Tab keys are
    // taken, so the arrows, Home and End stay with the editor.
    const bool ctrl = AShift & Qt::ControlModifier;
    const bool shift = AShift & Qt::ShiftModifier;
    if (FEditorShown != TQyrClientEditComp::ecNone) {
        // Tab in the editor: save, then move on.
        if (AKey == Qt::Key_Tab || AKey == Qt::Key_Backtab) {
            // Saving comes first because HideEdit writes to the cell being edited, and the move
            // then starts from a closed editor.
            HideEdit(true);
            if (AKey == Qt::Key_Backtab || shift)
                PriorCell();
            else
                NextCell();
            return true;
        }
        return false;
    }
    if (SelectedRow < 0 || SelectedCol < 0)
        return false;
    switch (AKey) {
    case Qt::Key_Tab:
        shift ? PriorCell() : NextCell();
        return true;
    case Qt::Key_Backtab:
        PriorCell();
        return true;
    case Qt::Key_Left:
        PriorCell();
        return true;
    case Qt::Key_Right:
        NextCell();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With Ctrl the arrows copy the cell's value through Fill instead of just moving.
        if (ctrl)
            Fill(AKey, shift);
        else if (AKey == Qt::Key_Up)
            PriorRow();
        else
            NextRow();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // Without Ctrl the keys run along the columns. With Ctrl they go to the ends of the rows,
        // or of the whole page when the grid has no vertical bar.
        const bool end = AKey == Qt::Key_End;
        if (!ctrl)
            SetHorzScroll(end ? HorzBar.Max : 0);
        else if (VertBar.Visible)
            SetVertScroll(end ? VertBar.Max : 0);
        else if (OnPageScroll)
            OnPageScroll(end ? TQyrPageScroll::End : TQyrPageScroll::Home, 0);
        return true;
    }
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Plain plus and minus are refused here because they are also input, such as the signs
        // KeyDown accepts for ctTriPlus.
        if (!ctrl)
            return false;
        Fill(AKey, shift);
        return true;
    default:
        return false;
    }
}

void TQyrSimpleGrid::Fill(int AKey, bool AShift)
{
    // Value, type and column are read before anything moves, since NextRow and PriorRow change the
    // selection. Without Shift the value goes one row on; with Shift it goes to all rows in that
    // direction.
    TQyrSgCell* source = GetSelectedCell();
    if (!source)
        return;
    const QString value = source->Text();
    const TQyrPageCellType type = FColumns->Item(SelectedCol)->CellType();
    const int col = SelectedCol;
    const TGenerationGuard guard(Page());
    // Each store may end in a handler that rebuilds the page, so callers ask the guard again
    // before the next one.
    auto store = [&](int ARow, const QString& AText) {
        GetCell(TQyrGridRowType::rtDisplayData, col, ARow)->SetTextChange(AText, TQyrTextChange::AlwaysChanged);
    };
    if (!AShift) {
        if (AKey == Qt::Key_Down)
            NextRow();
        else if (AKey == Qt::Key_Up)
            PriorRow();
        // At the first or last row the move does nothing, and the value is simply stored in its
        // own cell again.
        if (!guard.Cleared() && SelectedRow >= 0)
            store(SelectedRow, value);
    } else if (AKey == Qt::Key_Down) {
        for (int r = SelectedRow; r < DisplayCount() && !guard.Cleared(); ++r)
            store(r, value);
    } else {
        // Upwards; the plus and minus keys make a series on whole numbers.
        const int step = AKey == Qt::Key_Plus ? 1 : AKey == Qt::Key_Minus ? -1 : 0;
        qint64 n = 0;
        // Text that is no whole number starts the series at 0.
        if (step != 0 && type == ctInt && !TryStrToInt64(value, n))
            n = 0;
        QString text = value;
        // Starts above the selected row, which keeps its value. With "10" in row 3, plus writes 11
        // to row 2, 12 to row 1 and 13 to row 0; the Up key writes "10" to all three.
        for (int r = SelectedRow - 1; r >= 0 && !guard.Cleared(); --r) {
            if (step != 0 && type == ctInt) {
                n += step;
                text = QString::number(n);
            }
            store(r, text);
        }
    }
    if (!guard.Cleared())
        Repaint();
}

void TQyrSimpleGrid::KeyDown(int AKey, QChar AChar, Qt::KeyboardModifiers AShift)
{
    (void)AShift;
    // Toggle types take their letters directly; other types open the editor with the typed
    // character. Nothing happens on a read-only cell or while an editor is open.
    TQyrSgCell* cell = GetSelectedCell();
    if (!cell || cell->GetReadOnly() || FEditorShown != TQyrClientEditComp::ecNone)
        return;
    const char16_t ch = AChar.unicode();
    const TQyrPageCellType type = FColumns->Item(SelectedCol)->CellType();
    const TGenerationGuard guard(Page());
    switch (type) {
    case ctBool:
    case ctBool2:
        if (ch == u' ')
            cell->ToggleBool();
        else if (QStringLiteral("1JYjy").contains(AChar))
            cell->SetBool(true);
        else if (QStringLiteral("0Nn").contains(AChar))
            cell->SetBool(false);
        break;
    case ctTodo:
        if (ch == u' ')
            cell->SetTodo(u' ');
        else if (QStringLiteral("ACRacr").contains(AChar))
            cell->SetTodo(AChar.toUpper());
        break;
    case ctRadio:
        if (ch == u' ' || AKey == Qt::Key_Return || AKey == Qt::Key_Enter)
            cell->ToggleRadio();
        break;
    case ctTriPlus:
        if (QStringLiteral("+Pp").contains(AChar))
            cell->SetTodo(u'+');
        else if (QStringLiteral("-Mm").contains(AChar))
            cell->SetTodo(u'-');
        else if (QStringLiteral("0Oo").contains(AChar))
            cell->SetTodo(u'0');
        break;
    case ctTriEx:
        // Several keys stand for one stored mark: "F", "Q" and "?" all store "?".
        if (QStringLiteral("!AEae").contains(AChar))
            cell->SetTodo(u'!');
        else if (QStringLiteral("0Oo").contains(AChar))
            cell->SetTodo(u'0');
        else if (QStringLiteral("?FQfq").contains(AChar))
            cell->SetTodo(u'?');
        break;
    default:
        if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter) {
            ShowEdit(false);
            // Remembers that Enter opened the editor. EditKeyUp then ignores the release of that
            // same key, which would otherwise close the editor at once. If ShowEdit refused, the
            // flag stays false.
            EditByEnter = FEditorShown != TQyrClientEditComp::ecNone;
            return;
        }
        // Space, plus, minus, comma and point all sort below "0" and so open no editor.
        if (AChar.isNull() || ch < u'0')
            return;
        KeyPressChar = AChar;
        // EditFilterKey works on these three Edit fields, so they must be set before it is called
        // although no editor is open yet.
        EditCellType = IsValueList() ? cell->CellType() : type;
        EditCell = cell;
        EditCharsIgnore = IsValueList() ? cell->CharsIgnore() : FColumns->Item(SelectedCol)->CellCharsIgnore;
        {
            QChar c = AChar;
            EditFilterKey(c);
            if (guard.Cleared())
                return;
            // A null character means the filter used the key up: it was on the ignore list or went
            // into the cell as a date.
            if (c.isNull()) {
                if (FEditorShown == TQyrClientEditComp::ecNone)
                    EditCell = nullptr;
                return;
            }
            KeyPressChar = c;
        }
        // ShowEdit sets this again once it has passed its checks. If it refuses, no cell is left
        // marked as being edited.
        EditCell = nullptr;
        ShowEdit(true);
        return;
    }
    if (!guard.Cleared())
        Repaint();
}

// --- inline editors ------------------------------------------------------------------------

void TQyrSimpleGrid::EditFilterKey(QChar& AChar)
{
    // Sets AChar to null when the key is to go no further. Needs EditCell, EditCellType and
    // EditCharsIgnore from the caller.
    if (AChar.isNull())
        return;
    if (EditCharsIgnore.contains(AChar)) {
        AChar = QChar();
        return;
    }
    Edit.DataType = EditCellType;
    if (FEditorShown == TQyrClientEditComp::ecEdit) {
        // A date letter becomes the open edit's text.
        Edit.KeyDown(0, AChar);
        return;
    }
    // On a closed cell a date letter goes straight into the cell.
    const QString before = Edit.Text;
    // Edit serves as a scratch pad here: its text is emptied, the key is run through it, the
    // result is read and the old text put back.
    Edit.Text.clear();
    Edit.KeyDown(0, AChar);
    const QString date = Edit.Text;
    Edit.Text = before;
    // Both signs are needed: the key was swallowed and it left a text. An ordinary character stays
    // in AChar and opens the editor later.
    if (AChar.isNull() && !date.isEmpty() && EditCell) {
        EditCell->SetTextChange(date, TQyrTextChange::AlwaysChanged);
        Repaint();
    }
}

void TQyrSimpleGrid::ShowEdit(bool AWithKey)
{
    // An open editor is not replaced; it has to be closed through HideEdit first, or its text
    // would be lost.
    if (FEditorShown != TQyrClientEditComp::ecNone)
        return;
    TQyrSgCell* cell = GetSelectedCell();
    if (!cell)
        return;
    TQyrSgColumn* col = FColumns->Item(SelectedCol);
    // A ctRadio column is let through on purpose of the second test, so a cell in it whose own
    // type is no toggle can still be edited.
    if (IsToggleType(cell->CellType()) ||
        (col->CellType() != ctRadio && IsToggleType(col->CellType())))
        return;
    if (IsValueList() ? !cell->Visible() : !col->CellVisible())
        return;
    // Cells that are not laid out, or are less than 5 wide or high, leave no room for an editor.
    const QRectF rect = cell->DisplayRect();
    if (rect.width() < 5 || rect.height() < 5)
        return;
    EditCell = cell;
    // A read-only cell can still be opened, for example by a double click, but HideEdit will not
    // save it.
    EditReadOnly = cell->GetReadOnly();
    if (IsLookupEditor(cell->CellType())) {
        TQyrComboHelper* list = cell->GetLookupHelper(true);
        if (list) {
            // The items must be in the combo before one can be chosen. ctLookupText cells hold the
            // shown name, the other lookup types a guid, and HideEdit reads the choice back the
            // same way.
            list->FillComboBox(&ComboItems);
            if (cell->CellType() == ctLookupText)
                list->SetName(&ComboItems, cell->Text());
            else
                list->SetGuid(&ComboItems, cell->Text());
        } else
            ComboItems.SetItems({});
        FEditorShown = TQyrClientEditComp::ecCombo;
    } else {
        // In a value list each cell has its own rules for input; otherwise the column's rules hold
        // for all its cells, and there is no password entry.
        if (IsValueList()) {
            EditMaxLength = cell->MaxLength();
            EditCharCase = cell->CharCase();
            EditCharsIgnore = cell->CharsIgnore();
            EditPassword = cell->Password();
            EditCellType = cell->CellType();
        } else {
            EditMaxLength = col->CellMaxLength;
            EditCharCase = col->CellCharCase;
            EditCharsIgnore = col->CellCharsIgnore;
            EditPassword = false;
            EditCellType = col->CellType();
        }
        Edit.DataType = EditCellType;
        // A typed key replaces the old text and must not be selected, or the next key would
        // overwrite it. Opened without a key, the whole text is selected.
        Edit.Text = AWithKey ? QString(KeyPressChar) : cell->Text();
        EditSelectAll = !AWithKey;
        // Cleared so that a value left from an earlier edit does not move the selection when this
        // editor closes.
        Edit.Tab2Return = false;
        FEditorShown = TQyrClientEditComp::ecEdit;
    }
    if (TQyrPage* page = Page())
        page->SetStatus();
    Repaint();
}

void TQyrSimpleGrid::ClearEditor()
{
    // Drops the editor's state without saving; what is to be kept must be stored before this call.
    FEditorShown = TQyrClientEditComp::ecNone;
    EditCell = nullptr;
    EditByEnter = false;
}

void TQyrSimpleGrid::HideEdit(bool ASave)
{
    // Saves if asked, closes the editor, gives the focus back and moves on if Tab ended the edit.
    // A second call finds no editor and does nothing.
    if (FEditorShown == TQyrClientEditComp::ecNone)
        return;
    const bool wasCombo = FEditorShown == TQyrClientEditComp::ecCombo;
    TQyrSgCell* cell = EditCell;
    TQyrPage* page = Page();
    const TGenerationGuard guard(page);
    if (ASave && cell && !cell->GetReadOnly()) {
        QString text = Edit.Text;
        if (wasCombo) {
            TQyrComboHelper* list = cell->GetLookupHelper(false);
            // Starts from the cell's own text, so closing the combo with nothing chosen keeps the
            // old value.
            text = cell->Text();
            if (list && ComboItems.ItemIndex() >= 0)
                text = cell->CellType() == ctLookupText ? list->Strings(ComboItems.ItemIndex())
                                                        : list->GetGuidFromIndex(ComboItems.ItemIndex());
        }
        bool abort = false;
        // The edit event is raised twice, with false before the text is stored and with true
        // afterwards.
        if (page)
            page->DoEditEvent(cell->Parents(), false, text, abort, QString(), text != cell->Text());
        // After a rebuild the cell pointer may no longer be valid, so neither the cell nor the
        // editor is touched again.
        if (guard.Cleared())
            return;
        // Dates typed without points get them here: "010224" becomes "01.02.24" and "01022024"
        // becomes "01.02.2024".
        if (cell->CellType() == ctDate && (text.size() == 6 || text.size() == 8) && !text.contains(u'.'))
            text = text.left(2) + u'.' + text.mid(2, 2) + u'.' + text.mid(4);
        // Compared anew, as the points added above can make the text differ or match, and before
        // the store, after which both would be equal.
        const bool changed = text != cell->Text();
        cell->SetTextChange(text);
        if (page) {
            bool abortAfter = false;
            page->DoEditEvent(cell->Parents(), true, text, abortAfter, QString(), changed);
        }
        if (guard.Cleared())
            return;
    }
    const bool tabClosed = wasCombo && Combo.WithTabClosed;
    Combo.WithTabClosed = false;
    // Both flags are read and reset before NextCell runs, so one Tab moves the selection once.
    const bool moveOn = Edit.Tab2Return || tabClosed;
    Edit.Tab2Return = false;
    ClearEditor();
    if (OnFocusRequest)
        OnFocusRequest();
    Repaint();
    if (page)
        page->SetStatus();
    if (moveOn)
        NextCell();
}

void TQyrSimpleGrid::EditKeyUp(int AKey, Qt::KeyboardModifiers AShift)
{
    // Handles the text edit alone; a combo ends through ComboClosePopup.
    if (FEditorShown != TQyrClientEditComp::ecEdit)
        return;
    const bool ctrl = AShift & Qt::ControlModifier;
    const bool shift = AShift & Qt::ShiftModifier;
    const TGenerationGuard guard(Page());
    switch (AKey) {
    case Qt::Key_Tab:
        HideEdit(true);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // This is the release of the Enter that opened the editor; the next one saves and goes
        // down a row.
        if (EditByEnter) {
            EditByEnter = false;
            break;
        }
        HideEdit(true);
        if (!guard.Cleared())
            NextRow();
        break;
    case Qt::Key_Escape:
        HideEdit(false);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Without Ctrl the minus key types a sign ("-5").
        if (!ctrl)
            break;
        // Saved first, because Fill takes its value from the cell and not from the editor.
        HideEdit(true);
        if (!guard.Cleared())
            Fill(AKey, shift);
        break;
    default:
        break;
    }
}

void TQyrSimpleGrid::ComboClosePopup()
{
    // Closing the list saves the choice. If HideEdit already ran, the editor is ecNone and nothing
    // is saved twice.
    if (FEditorShown == TQyrClientEditComp::ecCombo)
        HideEdit(true);
}

// --- mouse ------------------------------------------------------------------------------------

bool TQyrSimpleGrid::Mouse2Cell(float AX, float AY, TQyrGridRowType& ARowType, int& ACol, int& ARow)
{
    // Counts in records, not single lines. With records 40 high, one header and the bar at 10, a Y
    // of 130 gives 3.25, which is display row 3 + 10 - 1 = 12. The row type and row may be set
    // even when the result is false, so use them only after true.
    const float line = AY / float(std::max(1, FColumns->RowCount()) * LineHeight);
    const int headers = RowCount(TQyrGridRowType::rtHeader);
    const int display = DisplayCount();
    const int footers = RowCount(TQyrGridRowType::rtFooter);
    const int v = int(std::trunc(VertBar.Value));
    const int l = int(std::trunc(line));
    // Tested on the fraction, since -0.5 is cut to 0 and would pass for the first line.
    if (line < 0)
        return false;
    if (line < headers) {
        ARowType = TQyrGridRowType::rtHeader;
        ARow = l;
    } else if (line < headers + display - v) {
        ARowType = TQyrGridRowType::rtDisplayData;
        ARow = l + v - headers;
    } else if (line < headers + display + footers) {
        ARowType = TQyrGridRowType::rtFooter;
        ARow = l - headers - display;
    } else
        return false;
    TQyrSgRow* row = PeekRow(ARowType, ARow);
    if (!row)
        return false;
    for (int c = 0; c < row->CellCount(); ++c) {
        const QRectF r = row->PeekCell(c)->DisplayRect();
        if (r.isEmpty())
            continue;
        // Both edges belong to the cell, so on a shared border the cell with the lower index wins.
        if (AX >= r.left() && AX <= r.right() && AY >= r.top() && AY <= r.bottom()) {
            ACol = c;
            return true;
        }
    }
    return false;
}

void TQyrSimpleGrid::MouseDown(Qt::MouseButton AButton, float AX, float AY, bool ADoubleClick)
{
    TQyrGridRowType type;
    int col = -1, row = -1;
    if (!Mouse2Cell(AX, AY, type, col, row))
        return;
    if (ADoubleClick && type == TQyrGridRowType::rtDisplayData) {
        // Selected without events, then the editor with the cell's text.
        SelectedRow = row;
        SelectedCol = col;
        ShowEdit(false);
        return;
    }
    if (AButton != Qt::LeftButton)
        return;
    // Only remembers the press; MouseUp decides whether it was a click, a drag or a column resize.
    FMouseDownCell = GetCell(type, col, row);
    FMouseDownPoint = QPointF(AX, AY);
    // A press within 3 of a header cell's right border grabs that border.
    if (type == TQyrGridRowType::rtHeader && std::fabs(FMouseDownCell->DisplayRect().right() - AX) <= 3) {
        FColumnSizing = true;
        FSizingCol = col;
        SizeCursor = true;
    }
}

void TQyrSimpleGrid::SetHover(TQyrSgCell* ACell)
{
    // Null passes this test, so leaving the cells still clears the hint.
    if (ACell == HoverCell && ACell)
        return;
    HoverCell = ACell;
    FHint = ACell ? ACell->Hint() : QString();
    FHintSender.Hint = FHint;
    TQyrPage* page = Page();
    if (!page)
        return;
    // Going from one hint straight to another raises enter again without a leave in between.
    if (!FHint.isEmpty()) {
        if (page->OnHintMouseEnter)
            page->OnHintMouseEnter(&FHintSender);
    } else if (page->OnHintMouseLeave)
        page->OnHintMouseLeave(&FHintSender);
}

void TQyrSimpleGrid::MouseMove(float AX, float AY)
{
    TQyrGridRowType type;
    int col = -1, row = -1;
    const bool hit = Mouse2Cell(AX, AY, type, col, row);
    // The sizing cursor stays during a resize, even when the mouse leaves the border.
    SizeCursor = FColumnSizing || (hit && type == TQyrGridRowType::rtHeader &&
                                   std::fabs(GetCell(type, col, row)->DisplayRect().right() - AX) <= 3);
    TQyrSgCell* cell = hit ? GetCell(type, col, row) : nullptr;
    // Off the cells, SetHover runs only while something is left to clear, which keeps the leave
    // event from firing on each move.
    if (cell ? cell != HoverCell : (HoverCell || !FHint.isEmpty()))
        SetHover(cell);
}

void TQyrSimpleGrid::ClickCell(TQyrSgCell* ACell)
{
    TQyrPage* page = Page();
    const TQyrSgColumn* col = ACell->Column();
    // The cell and its column must both allow writing.
    const bool writable = !ACell->GetReadOnly() && !(col && col->CellReadOnly);
    switch (ACell->CellType()) {
    case ctBool:
    case ctBool2: ACell->ToggleBool(); break;
    case ctRadio: ACell->ToggleRadio(); break;
    case ctTodo:
        if (writable)
            ACell->ToggleTodo();
        break;
    case ctTriPlus:
        if (writable)
            ACell->ToggleTriPlus();
        break;
    case ctTriEx:
        if (writable)
            ACell->ToggleTriEx();
        break;
    case ctLink:
        if (!page)
            break;
        // A value list takes the command from the cell, a grid segment from the column. Links and
        // buttons return without a repaint, so the grid is not touched after their handlers.
        if (IsValueList() && !ACell->GetReadOnly())
            page->LinkClick(ACell->Parents(), ACell->Command(), ACell->Text());
        else if (IsGridSegment() && col && !col->CellReadOnly)
            page->LinkClick(ACell->Parents(), col->CellCommand, ACell->Text());
        return;
    case ctButton:
        if (page && page->OnCellButton)
            page->OnCellButton(ACell->Parents());
        return;
    default: return;
    }
    Repaint();
}

void TQyrSimpleGrid::MouseUp(Qt::MouseButton AButton, float AX, float AY)
{
    if (!Focused && OnFocusRequest)
        OnFocusRequest();
    TQyrPage* page = Page();
    const TGenerationGuard guard(page);
    // Editors are closed before the selection moves, so their text still goes to the cell they
    // were opened on.
    if (page)
        page->HideAllEdits();
    else
        HideEdit(true);
    if (guard.Cleared())
        return;
    if (AButton != Qt::LeftButton)
        return;
    // The press is copied and reset before any further event, so the exits below leave no
    // half-finished click or resize behind.
    TQyrSgCell* down = FMouseDownCell;
    const QPointF downPoint = FMouseDownPoint;
    const bool sizing = FColumnSizing;
    const int sizingCol = FSizingCol;
    FMouseDownCell = nullptr;
    FColumnSizing = false;
    FSizingCol = -1;
    SizeCursor = false;
    if (sizing) {
        TQyrSgColumn* col = FColumns->Item(sizingCol);
        // A column 80 wide, grabbed at 200 and released at 170, becomes 50 wide; released at 110
        // it would be -10 and is held at 5.
        col->SetWidth(std::max(5.0f, float(col->CalcedRect.width() + AX - downPoint.x())));
        col->SetStretch(0);
        GridHeaderLineBreak();
        Repaint();
        if (page && page->OnResizeCell)
            page->OnResizeCell(
                GetCell(TQyrGridRowType::rtDisplayData, sizingCol, std::max(0, SelectedRow))->Parents());
        return;
    }
    TQyrGridRowType type;
    int col = -1, row = -1;
    if (!Mouse2Cell(AX, AY, type, col, row))
        return;
    TQyrSgCell* cell = GetCell(type, col, row);
    if (type == TQyrGridRowType::rtDisplayData) {
        // The row goes first, so its event still names the old column; a changed column then
        // raises its own. Each handler may rebuild the page, hence a check after each.
        SetSelectedRow(row);
        if (guard.Cleared())
            return;
        SetSelectedCol(col);
        if (guard.Cleared())
            return;
        // Released on the cell it was pressed on, it is a click; on another cell, a drop.
        if (cell == down)
            ClickCell(cell);
        else if (down && page && page->OnPageDragDropCell)
            page->OnPageDragDropCell(down->Parents(), cell->Parents());
    } else if (type == TQyrGridRowType::rtHeader && cell == down) {
        // Sorting needs press and release on the same header cell.
        FColumns->Item(col)->ToggleSort();
        Repaint();
    }
}

bool TQyrSimpleGrid::MouseWheel(int ADelta)
{
    // Moves one row per call, whatever the size of ADelta. False means the wheel was not used
    // here, either without a bar or at its end.
    if (!VertBar.Visible || ADelta == 0)
        return false;
    const double before = VertBar.Value;
    // The last useful position: with Max 50 and a viewport of 12 rows the bar stops at 38.
    const double max = std::max(0.0, VertBar.Max - VertBar.ViewportSize);
    if (ADelta < 0 && VertBar.Value < max)
        VertBar.Value += 1;
    else if (ADelta > 0 && VertBar.Value > 0)
        VertBar.Value -= 1;
    if (VertBar.Value == before)
        return false;
    Repaint();
    return true;
}
