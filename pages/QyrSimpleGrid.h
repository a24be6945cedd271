#pragma once
// The grid model of a grid segment: columns, the five row lists (data,
// filtered, display, header, footer) with rows and cells made on demand,
// the change mark that climbs to the segment, the filter statement and the
// sort by the column stack. No widget: a view paints it and turns events
// into calls here; OnRepaint asks the view to paint again.
//
// Errors: a negative row index and a column index outside the collection
// raise "List index out of bounds (n)". Main thread only.

#include "base/QyrTypes.h"
#include "data/QyrGridCache.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"

#include <QString>
#include <QStringList>

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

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
    // back, selection, read-only, header, font, edit, green, yellow, red
    std::array<TQyrAlphaColor, 9> Colors{};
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

    // Display rows as a list (the data rows while no filter is set).
    int DisplayCount() const { return FFiltered ? int(FFilteredRows.size()) : int(FData.size()); }
    TQyrSgRow* DisplayRow(int AIndex) const
    {
        return FFiltered ? FFilteredRows[size_t(AIndex)] : FData[size_t(AIndex)].get();
    }

private:
    using TOwnedRows = std::vector<std::unique_ptr<TQyrSgRow>>;
    TOwnedRows* OwnedList(TQyrGridRowType AType);
    void ForgetRow(TQyrSgRow* ARow);
    void RenumberData();
    void RenumberDisplay();

    TQyrPageParents FParents;
    std::unique_ptr<TQyrSgColumns> FColumns;
    TOwnedRows FData;
    std::vector<TQyrSgRow*> FFilteredRows;
    TOwnedRows FHeader;
    TOwnedRows FFooter;
    bool FFiltered = false;
    bool FHasChanged = false;
    QString FFilterStatement;
};
