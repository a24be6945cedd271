#pragma once
// The grid model of a grid segment: columns, the five row lists (data,
// filtered, display, header, footer) with rows and cells made on demand,
// the change mark that climbs to the segment, the filter statement and the
// sort by the column stack. No widget: it lays its columns out, paints
// itself through IQyrCanvas, and owns the rules of the selection, the keys,
// the inline editors and the mouse; a view hands it its size, Qt's key and
// mouse events and the focus, shows the editor the model opened, and paints
// again when OnRepaint asks.
//
// Errors: a negative row index and a column index outside the collection
// raise "List index out of bounds (n)". Main thread only.

#include "base/QyrTypes.h"
#include "data/QyrComboHelper.h"
#include "data/QyrGridCache.h"
#include "pages/QyrCanvas.h"
#include "pages/QyrComboBox.h"
#include "pages/QyrEdit.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrStyleColors.h"

#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

// A scroll bar of the grid: Value is the first display row (vertical) or
// the pixels scrolled (horizontal); Max and ViewportSize as the bar shows them.
struct TQyrGridScrollBar
{
    bool Visible = false;
    double Value = 0;
    double Max = 0;
    double ViewportSize = 0;
};

// How the grid asks its page's scroll box to move (the grid shows all its
// rows and the page scrolls instead).
enum class TQyrPageScroll : uint8_t { By, Home, End };

class TQyrSimpleGrid : public IQyrCachedGrid
{
public:
    // ASegment may be nullptr (a grid on its own behaves as in a grid segment).
    explicit TQyrSimpleGrid(TQyrPageSegment* ASegment);
    ~TQyrSimpleGrid() override;
    TQyrSimpleGrid(const TQyrSimpleGrid&) = delete;
    TQyrSimpleGrid& operator=(const TQyrSimpleGrid&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    // The map whose items this grid keeps: its rows' and cells' ancestry
    // names it.
    void SetOwnerMap(TQyrMap* AMap) { FParents.Map = AMap; }
    TQyrPageSegment* Segment() const { return FParents.Segment; }
    TQyrPage* Page() const { return FParents.Page; }
    // The segment's type; stGrid for a grid without segment.
    TQyrPageSegmentType SegmentKind() const;
    // stGrid, stXGrid, stXXGrid: cells take their settings from the column.
    bool IsGridSegment() const;
    // stValueList and stSGrid: every cell carries its own settings.
    bool IsValueList() const;
    bool IsDataLoading() const;

    TQyrSgColumns* Columns() const { return FColumns.get(); }
    // The column's caption, else the text of its cell in the first header
    // row (where AddColumn puts it); empty for a column outside.
    QString ColumnCaption(int ACol) const;

    // --- rows and cells (made on demand) ---------------------------------------
    // The row ARow of the list for AType, appending rows until it exists;
    // nullptr for other types. Rows made through the display list while a
    // filter is set belong to the data list and show in the filtered list.
    TQyrSgRow* GetRow(TQyrGridRowType AType, int ARow);
    TQyrSgCell* GetCell(TQyrGridRowType AType, int ACol, int ARow);
    TQyrSgRow* GetDataRow(int ARow) { return GetRow(TQyrGridRowType::rtData, ARow); }
    TQyrSgCell* GetDataCells(int ACol, int ARow) { return GetCell(TQyrGridRowType::rtData, ACol, ARow); }
    // Display, header or footer rows for those types, data rows otherwise.
    int RowCount(TQyrGridRowType AType) const;
    void SetRowCount(TQyrGridRowType AType, int ACount);
    // Rows of a list without making any; nullptr outside.
    TQyrSgRow* PeekRow(TQyrGridRowType AType, int ARow) const;
    // A new data row at APos (INT_MAX or past the end: appended), RowInserted.
    TQyrSgRow* InsertRow(int APos);
    // Removes exactly the data row AIndex from every list and renumbers the
    // data rows; hover, editor, selection and linked cells forget it.
    void DeleteRow(int AIndex);
    // Removes every data row, as a fill that starts afresh needs; hover,
    // editor, selection and linked cells forget them. The rows are kept as
    // empty spares that later data rows reuse, since a handler of one of
    // their cells may be running the fill.
    void ClearDataRows();
    TQyrSgCell* GetSelectedCell();
    QString GetVlCellText(const QString& AFieldName) const;
    QString GetVlCellIndexFieldName(int AQIndex) const;
    // The first display row whose selection cell reads true; -1 when none or
    // without a selection column.
    int RadioRow() const;

    bool HasChanged() const { return FHasChanged; }
    // True also marks the segment.
    void SetHasChanged(bool AValue);

    // Calculated cells through the page's OnCellCalc.
    void RecalcCells();

    // --- filter and sort --------------------------------------------------------
    const QString& FilterStatement() const { return FFilterStatement; }
    void SetFilterStatement(const QString& AValue);
    bool IsFiltered() const { return FFiltered; }
    // Sorts the data and the filtered rows by the columns' sort stack (stable)
    // and renumbers the display rows.
    void SortByStack();

    // --- state kept for the form module and the views ---------------------------
    int SelectedRow = -1;
    int SelectedCol = -1;
    int VisibleRecordCount = 0;
    QString GridCache;
    QString GridJson;
    QString AddCommand;
    bool VlInsert = false;
    bool IgnoreNextRow = false;
    int LoopRow = -1;
    int CheckRow = 0;
    int SelectionColumn = -1;
    bool WithoutHorizontalScrollBar = false;
    TQyrSgCell* HoverCell = nullptr;
    // The cell whose inline editor is showing (nullptr: none).
    TQyrSgCell* EditCell = nullptr;
    bool IsEditing() const { return EditCell != nullptr; }
    // The style's colours; a grid no theme reached paints with zeros.
    TQyrStyleColors Colors = NoColors();
    static TQyrStyleColors NoColors();
    QStringList HintList;
    // Field names of map items; nullptr for a grid.
    const TQyrSgItemFields* ItemFields = nullptr;
    std::function<void()> OnRepaint;
    void Repaint();

    // IQyrCachedGrid: the data cells for the grid cache.
    QString GridCacheKey() const override { return GridCache; }
    int CachedColCount() const override { return FColumns->Count(); }
    int CachedRowCount() const override { return int(FData.size()); }
    TQyrGridSegmentCacheCell ReadCachedCell(int ACol, int ARow) override;
    void WriteCachedCell(int ACol, int ARow, const TQyrGridSegmentCacheCell& ACell) override;

    // --- layout and painting ----------------------------------------------------
    static constexpr int LineHeight = 22;
    // The grid's size (vertical bar included) as the view has it; a width that
    // differs by more than 1 from the last layout lays the columns out again.
    void Resize(float AWidth, float AHeight);
    float GridWidth() const { return FWidth; }
    float GridHeight() const { return FHeight; }
    // The desk: the grid less its shown scroll bars.
    float DeskWidth() const { return FWidth - (VertBar.Visible ? ScrollBarSize : 0); }
    float DeskHeight() const { return FHeight - (HorzBar.Visible ? ScrollBarSize : 0); }
    // The thickness of both bars (the horizontal one's height stands for the
    // vertical one's width in the stretch rule).
    float ScrollBarSize = 16;
    TQyrGridScrollBar HorzBar;
    TQyrGridScrollBar VertBar;
    // Set by the layout: the segment's header panel width.
    float HeaderPanelWidth = 150;
    // Lays the columns out for the grid's width and horizontal scroll value.
    void GridHeaderLineBreak();
    // Visible record count and the vertical bar from the desk's height.
    void CalcScrollbars();
    void SetHorzScroll(double AValue);
    void SetVertScroll(double AValue);
    // Paints header, display and footer rows on ACanvas; only painted data
    // cells keep a DisplayRect afterwards.
    void DeskPaint(IQyrCanvas& ACanvas, const QRectF& APaintRect);
    // The frame of every cell (the canvas has no stroke of its own).
    TQyrColor FrameColor = 0xFFC8CDD3;
    // Whether the grid has the keyboard focus (the view keeps it current).
    bool Focused = false;
    bool KeyChange = false;
    float DecimalWidth2 = 0;
    float DecimalWidth4 = 0;

    // --- selection and keys --------------------------------------------------------
    void SetSelectedRow(int AValue);
    void SetSelectedCol(int AValue);
    // A dialog key (Tab, arrows, Home, End, plus, minus); true when used.
    bool DialogKey(int AKey, Qt::KeyboardModifiers AShift);
    // A key press that may type AChar on the selected cell.
    void KeyDown(int AKey, QChar AChar, Qt::KeyboardModifiers AShift);
    void NextCell();
    void PriorCell();
    void NextRow();
    void PriorRow();
    // The fill of Ctrl with Up, Down, plus or minus (Shift: many rows).
    void Fill(int AKey, bool AShift);
    void SelectedColumnIntoView();
    // The page's scroll box: where the desk stands in it and how to move it.
    std::function<bool(float& ADeskTop, float& AViewportY, float& AViewportHeight)> OnPageViewport;
    std::function<void(TQyrPageScroll AHow, float ADelta)> OnPageScroll;

    // --- inline editors ---------------------------------------------------------------
    TQyrClientEditComp EditorShown() const { return FEditorShown; }
    // The edit's state; the view mirrors Text both ways.
    TQyrEdit Edit;
    bool EditReadOnly = false;
    int EditMaxLength = 0;
    uint8_t EditCharCase = 0;
    QString EditCharsIgnore;
    bool EditPassword = false;
    // With a typed character the caret goes to the end, else all is selected.
    bool EditSelectAll = false;
    bool EditByEnter = false;
    TQyrPageCellType EditCellType = TQyrPageCellType::ctText;
    QChar KeyPressChar;
    // The combo: items and selection of the lookup list, and its Tab rule.
    TQyrComboBoxModel ComboItems;
    TQyrComboBox Combo;
    // Where the editor stands on the desk.
    QRectF EditorRect() const { return EditCell ? EditCell->DisplayRect() : QRectF(); }
    void ShowEdit(bool AWithKey);
    void HideEdit(bool ASave);
    // The editor's key filter for AChar (QChar() when refused); a date letter
    // on a closed cell stores the date into the edited cell.
    void EditFilterKey(QChar& AChar);
    // The edit's key release: Tab, Enter, Esc, Ctrl+Up/Down, Ctrl+plus/minus.
    void EditKeyUp(int AKey, Qt::KeyboardModifiers AShift);
    // The combo closed its list: close with saving.
    void ComboClosePopup();
    // The clock of the relative-date letters (the process clock unless set).
    void SetClock(TQyrClock AClock) { Edit.SetClock(std::move(AClock)); }

    // --- mouse -----------------------------------------------------------------------
    bool Mouse2Cell(float AX, float AY, TQyrGridRowType& ARowType, int& ACol, int& ARow);
    void MouseDown(Qt::MouseButton AButton, float AX, float AY, bool ADoubleClick);
    void MouseMove(float AX, float AY);
    void MouseUp(Qt::MouseButton AButton, float AX, float AY);
    // Positive ADelta turns away from the user; true when the bar moved.
    bool MouseWheel(int ADelta);
    // The cursor the desk shows: the horizontal split over a header border.
    bool SizeCursor = false;
    bool ColumnSizing() const { return FColumnSizing; }
    const QString& Hint() const { return FHint; }
    // The view asks the grid for the focus.
    std::function<void()> OnFocusRequest;

    // Display rows as a list (the data rows while no filter is set).
    int DisplayCount() const { return FFiltered ? int(FFilteredRows.size()) : int(FData.size()); }
    TQyrSgRow* DisplayRow(int AIndex) const
    {
        return FFiltered ? FFilteredRows[size_t(AIndex)] : FData[size_t(AIndex)].get();
    }

private:
    void PaintRows(IQyrCanvas& ACanvas, TQyrGridRowType AType, int AFirst, int ACount, int AStartLine);
    void PaintCell(IQyrCanvas& ACanvas, TQyrGridRowType AType, TQyrSgColumn* ACol, QRectF ARect, TQyrSgCell* ACell);
    bool CellVisibleForMove(int ACol, int ARow);
    // The end of every cell move: the new cell, the page scrolled when the
    // move wrapped to another row, the column brought into view.
    void FinishCellMove(int ACol, int ARow, bool AWrapped, bool ADown);
    void ScrollPageForRow(bool ADown);
    void FireSelectCell();
    void LinkedSegmentsFollow(int ANewRow);
    void ClearEditor();
    void ClickCell(TQyrSgCell* ACell);
    void SetHover(TQyrSgCell* ACell);
    void StoreRelativeDate();

    float FWidth = 0;
    float FHeight = 0;
    float FLayoutWidth = -1;
    std::vector<TQyrSgCell*> FPaintedCells;
    TQyrClientEditComp FEditorShown = TQyrClientEditComp::ecNone;
    TQyrSgCell* FMouseDownCell = nullptr;
    QPointF FMouseDownPoint;
    bool FColumnSizing = false;
    int FSizingCol = -1;
    QString FHint;
    TQyrPageButton FHintSender;

    using TOwnedRows = std::vector<std::unique_ptr<TQyrSgRow>>;
    TOwnedRows* OwnedList(TQyrGridRowType AType);
    // A new row of AType at AIndex: a spare data row when there is one.
    std::unique_ptr<TQyrSgRow> NewRow(TQyrGridRowType AType, int AIndex);
    void ForgetRow(TQyrSgRow* ARow);
    void RenumberData();
    void RenumberDisplay();

    TQyrPageParents FParents;
    std::unique_ptr<TQyrSgColumns> FColumns;
    TOwnedRows FData;
    TOwnedRows FSpareRows;   // emptied data rows (ClearDataRows)
    std::vector<TQyrSgRow*> FFilteredRows;
    TOwnedRows FHeader;
    TOwnedRows FFooter;
    bool FFiltered = false;
    bool FHasChanged = false;
    QString FFilterStatement;
};
