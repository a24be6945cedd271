/*
 * Keeps the grid's rows in owning lists and makes rows and cells when they are first asked for.
 * Data, header and footer rows are owned. The display list is either the data list itself or,
 * while a filter is set, a list of raw pointers into it, so code that removes or reorders data
 * rows must keep both in step. Raw cell pointers (hover, editor, mouse, painted, linked) are
 * dropped through ForgetRow or ClearDataRows before a row goes. Filtering and sorting end by
 * renumbering the display rows. Steps that can run page handlers compare the page's generation
 * afterwards and stop if it changed.
 */
#include "pages/QyrSimpleGrid.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "pages/QyrGridFilter.h"
#include "pages/QyrGridSort.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"

TQyrSimpleGrid::TQyrSimpleGrid(TQyrPageSegment* ASegment)
    : FParents(ASegment ? TQyrPageParents::CreateFrom(ASegment->Parents()) : TQyrPageParents())
{
    FParents.SimpleGrid = this;
    FColumns = std::make_unique<TQyrSgColumns>(this);
}

TQyrSimpleGrid::~TQyrSimpleGrid()
{
    // Columns first, then the rows (a cell never reaches a column while dying).
    FPaintedCells.clear();
    HintList.clear();
    // The raw pointers go before the rows they point to, and the columns go last. Spare rows are
    // destroyed only with the members, after the columns, so a dying cell must not reach for its
    // column.
    FFilteredRows.clear();
    FFooter.clear();
    FHeader.clear();
    FData.clear();
    FColumns.reset();
}

TQyrPageSegmentType TQyrSimpleGrid::SegmentKind() const
{
    return Segment() ? Segment()->SegmentType() : TQyrPageSegmentType::stGrid;
}

bool TQyrSimpleGrid::IsGridSegment() const
{
    using namespace QyrPageSegmentType;
    const TQyrPageSegmentType t = SegmentKind();
    return t == stGrid || t == stXGrid || t == stXXGrid;
}

bool TQyrSimpleGrid::IsValueList() const
{
    const TQyrPageSegmentType t = SegmentKind();
    return t == TQyrPageSegmentType::stValueList || t == TQyrPageSegmentType::stSGrid;
}

bool TQyrSimpleGrid::IsDataLoading() const
{
    return Segment() && Segment()->IsDataLoading;
}

// --- rows and cells -----------------------------------------------------------------

TQyrSimpleGrid::TOwnedRows* TQyrSimpleGrid::OwnedList(TQyrGridRowType AType)
{
    switch (AType) {
    case TQyrGridRowType::rtData:
        return &FData;
    case TQyrGridRowType::rtHeader:
        return &FHeader;
    case TQyrGridRowType::rtFooter:
        return &FFooter;
    default:
        return nullptr;
    }
}

// May append rows, so it can change the row count even when the caller only wants to read; PeekRow
// is the lookup that creates nothing.
TQyrSgRow* TQyrSimpleGrid::GetRow(TQyrGridRowType AType, int ARow)
{
    if (AType == TQyrGridRowType::rtDisplayData) {
        if (!FFiltered)
            return GetRow(TQyrGridRowType::rtData, ARow);
        if (ARow < 0)
            RaiseListIndexError(ARow);
        // New display rows of a filtered grid belong to the data list.
        while (int(FFilteredRows.size()) <= ARow) {
            // The new row goes to the end of the data list but is numbered by its display
            // position. With 10 data rows of which 3 pass the filter, asking for display row 3
            // adds data row 10 with RowIndex 3.
            FData.push_back(NewRow(TQyrGridRowType::rtData, int(FFilteredRows.size())));
            FData.back()->SetInFilter(true);
            FFilteredRows.push_back(FData.back().get());
        }
        return FFilteredRows[size_t(ARow)];
    }
    TOwnedRows* list = OwnedList(AType);
    if (!list)
        return nullptr;
    // Checked before the index is cast to size_t, where a negative value would become a huge
    // position.
    if (ARow < 0)
        RaiseListIndexError(ARow);
    while (int(list->size()) <= ARow)
        list->push_back(NewRow(AType, int(list->size())));
    return (*list)[size_t(ARow)].get();
}

// Only data rows are recycled. ClearDataRows has already reset a spare with index 0, so its
// position is all that must be set here.
std::unique_ptr<TQyrSgRow> TQyrSimpleGrid::NewRow(TQyrGridRowType AType, int AIndex)
{
    if (AType != TQyrGridRowType::rtData || FSpareRows.empty())
        return std::make_unique<TQyrSgRow>(this, AType, AIndex);
    std::unique_ptr<TQyrSgRow> row = std::move(FSpareRows.back());
    FSpareRows.pop_back();
    row->SetRowIndex(AIndex);
    return row;
}

TQyrSgRow* TQyrSimpleGrid::PeekRow(TQyrGridRowType AType, int ARow) const
{
    if (ARow < 0)
        return nullptr;
    if (AType == TQyrGridRowType::rtDisplayData)
        return ARow < DisplayCount() ? DisplayRow(ARow) : nullptr;
    // The const_cast only reuses OwnedList for the lookup; the list is read, not changed.
    const TOwnedRows* list = const_cast<TQyrSimpleGrid*>(this)->OwnedList(AType);
    return list && ARow < int(list->size()) ? (*list)[size_t(ARow)].get() : nullptr;
}

QString TQyrSimpleGrid::ColumnCaption(int ACol) const
{
    const TQyrSgColumn* col = FColumns->ItemOrNull(ACol);
    if (!col)
        return QString();
    if (!col->Caption.isEmpty())
        return col->Caption;
    const TQyrSgRow* header = PeekRow(TQyrGridRowType::rtHeader, 0);
    const TQyrSgCell* cell = header ? header->PeekCell(ACol) : nullptr;
    return cell ? cell->Text() : QString();
}

// The row is made before the column is checked, so a column index that raises can still leave a
// newly appended row behind.
TQyrSgCell* TQyrSimpleGrid::GetCell(TQyrGridRowType AType, int ACol, int ARow)
{
    TQyrSgRow* row = GetRow(AType, ARow);
    return row ? row->GetCell(ACol) : nullptr;
}

int TQyrSimpleGrid::RowCount(TQyrGridRowType AType) const
{
    switch (AType) {
    case TQyrGridRowType::rtDisplayData:
        return DisplayCount();
    case TQyrGridRowType::rtHeader:
        return int(FHeader.size());
    case TQyrGridRowType::rtFooter:
        return int(FFooter.size());
    default:
        return int(FData.size());
    }
}

// Grows by asking for the last wanted row and shrinks from the end; a negative count acts as 0.
// Without a filter the display type is treated as the data type.
void TQyrSimpleGrid::SetRowCount(TQyrGridRowType AType, int ACount)
{
    if (AType == TQyrGridRowType::rtDisplayData && !FFiltered)
        AType = TQyrGridRowType::rtData;
    if (AType == TQyrGridRowType::rtDisplayData) {
        if (ACount > 0)
            GetRow(AType, ACount - 1);
        // Shrinking a filtered list deletes the data rows themselves. DeleteRow also takes the row
        // out of FFilteredRows, which is what ends this loop: going from 5 shown rows to 3 deletes
        // two data rows. The search runs backwards because filtered rows follow data order, so the
        // last one tends to sit near the end.
        while (int(FFilteredRows.size()) > std::max(ACount, 0)) {
            TQyrSgRow* row = FFilteredRows.back();
            for (size_t i = FData.size(); i-- > 0;)
                if (FData[i].get() == row) {
                    DeleteRow(int(i));
                    break;
                }
        }
        return;
    }
    TOwnedRows* list = OwnedList(AType);
    if (!list)
        return;
    if (ACount > 0)
        GetRow(AType, ACount - 1);
    while (int(list->size()) > std::max(ACount, 0)) {
        if (AType == TQyrGridRowType::rtData) {
            DeleteRow(int(list->size()) - 1);
            continue;
        }
        // Header and footer rows bypass DeleteRow, so they must be forgotten here while the row
        // still exists.
        ForgetRow(list->back().get());
        list->pop_back();
    }
}

TQyrSgRow* TQyrSimpleGrid::InsertRow(int APos)
{
    if (APos < 0)
        RaiseListIndexError(APos);
    // INT_MAX is cut to the row count and so appends. Only the new row is numbered; the rows
    // behind it keep their RowIndex until a renumbering runs.
    const int pos = std::min(APos, int(FData.size()));
    auto row = std::make_unique<TQyrSgRow>(this, TQyrGridRowType::rtData, pos);
    row->SetRowInserted(true);
    TQyrSgRow* r = row.get();
    FData.insert(FData.begin() + pos, std::move(row));
    return r;
}

// Must run while the row is alive and still in the display list: cells are matched through their
// Row(), and the selection is corrected from the row's display position.
void TQyrSimpleGrid::ForgetRow(TQyrSgRow* ARow)
{
    std::erase_if(FPaintedCells, [ARow](const TQyrSgCell* ACell) { return ACell->Row() == ARow; });
    if (FMouseDownCell && FMouseDownCell->Row() == ARow)
        FMouseDownCell = nullptr;
    if (HoverCell && HoverCell->Row() == ARow)
        HoverCell = nullptr;
    if (EditCell && EditCell->Row() == ARow)
        ClearEditor();
    if (SelectedRow >= 0 && SelectedRow < DisplayCount()) {
        for (int i = 0; i < DisplayCount(); ++i)
            if (DisplayRow(i) == ARow) {
                // With SelectedRow 5, removing display row 5 gives -1, removing row 2 gives 4, and
                // removing row 7 leaves 5. A header or footer row is not found here and changes
                // nothing.
                if (i == SelectedRow)
                    SelectedRow = -1;
                else if (i < SelectedRow)
                    --SelectedRow;
                break;
            }
    }
    if (TQyrPage* page = Page())
        page->AllSegFunction([ARow](TQyrPageSegment* ASeg) {
            if (ASeg->LinkedCell && ASeg->LinkedCell->Row() == ARow)
                ASeg->LinkedCell = nullptr;
            return true;
        });
}

void TQyrSimpleGrid::ClearDataRows()
{
    if (FData.empty())
        return;
    // One test for all data cells replaces a ForgetRow for each row, which would walk the display
    // list every time. The grid is compared too, since a segment's linked cell may belong to
    // another grid.
    const auto inData = [this](const TQyrSgCell* ACell) {
        return ACell && ACell->Row()->Grid() == this && ACell->Row()->IsDataRow();
    };
    std::erase_if(FPaintedCells, inData);
    if (inData(FMouseDownCell))
        FMouseDownCell = nullptr;
    if (inData(HoverCell))
        HoverCell = nullptr;
    if (inData(EditCell))
        ClearEditor();
    SelectedRow = -1;
    if (TQyrPage* page = Page())
        page->AllSegFunction([&inData](TQyrPageSegment* ASeg) {
            if (inData(ASeg->LinkedCell))
                ASeg->LinkedCell = nullptr;
            return true;
        });
    // Emptied before the rows move to the spares, so that no reset row stays on display while a
    // filter is set.
    FFilteredRows.clear();
    // Spares are taken from the back: the first row comes back first.
    for (auto it = FData.rbegin(); it != FData.rend(); ++it) {
        (*it)->Reset(0);
        FSpareRows.push_back(std::move(*it));
    }
    // Only moved-from null pointers are left to drop; the rows now live in FSpareRows.
    FData.clear();
}

void TQyrSimpleGrid::DeleteRow(int AIndex)
{
    if (AIndex < 0 || AIndex >= int(FData.size()))
        RaiseListIndexError(AIndex);
    TQyrSgRow* row = FData[size_t(AIndex)].get();
    // Comes before both removals, since it needs the row's display position and its living cells.
    ForgetRow(row);
    // With no filter the display list is the data list: one removal serves both.
    const auto it = std::find(FFilteredRows.begin(), FFilteredRows.end(), row);
    if (it != FFilteredRows.end())
        FFilteredRows.erase(it);
    // Frees the row, so the local pointer must not be used after this.
    FData.erase(FData.begin() + AIndex);
    RenumberData();
}

// Numbers rows by data position, whether or not a filter is set; RenumberDisplay numbers by shown
// position instead.
void TQyrSimpleGrid::RenumberData()
{
    for (size_t i = 0; i < FData.size(); ++i)
        FData[i]->SetRowIndex(int(i));
}

// Hidden rows keep their old number. If data rows 1 and 4 of five pass the filter, they become 0
// and 1 while rows 0, 2 and 3 are untouched.
void TQyrSimpleGrid::RenumberDisplay()
{
    for (int i = 0, n = DisplayCount(); i < n; ++i)
        DisplayRow(i)->SetRowIndex(i);
}

TQyrSgCell* TQyrSimpleGrid::GetSelectedCell()
{
    // Tested first because GetCell would raise for a negative row; a SelectedRow past the end
    // makes rows up to it.
    if (SelectedRow < 0 || SelectedCol < 0)
        return nullptr;
    return GetCell(TQyrGridRowType::rtDisplayData, SelectedCol, SelectedRow);
}

// The first match in row, then column order wins, even if its text is empty; the name is compared
// with exact case.
QString TQyrSimpleGrid::GetVlCellText(const QString& AFieldName) const
{
    for (const auto& row : FData)
        for (int c = 0; c < row->CellCount(); ++c)
            if (row->PeekCell(c)->DataFieldName() == AFieldName)
                return row->PeekCell(c)->Text();
    return QString();
}

QString TQyrSimpleGrid::GetVlCellIndexFieldName(int AQIndex) const
{
    if (!Segment())
        return QString();
    const QString key = Segment()->GetDataKey(AQIndex);
    for (const auto& row : FData)
        for (int c = 0; c < row->CellCount(); ++c) {
            const TQyrSgCell* cell = row->PeekCell(c);
            if (cell->DataFieldName() == key && cell->DataQIndex() == AQIndex)
                return cell->YFieldName();
        }
    return QString();
}

int TQyrSimpleGrid::RadioRow() const
{
    if (SelectionColumn < 0)
        return -1;
    for (int i = 0, n = DisplayCount(); i < n; ++i)
        if (const TQyrSgCell* cell = DisplayRow(i)->PeekCell(SelectionColumn))
            if (IsTrueText(cell->Text()))
                return i;
    return -1;
}

void TQyrSimpleGrid::SetHasChanged(bool AValue)
{
    // False clears only the grid's own mark; the segment keeps its mark.
    FHasChanged = AValue;
    if (AValue && Segment())
        Segment()->SetHasChanged(true);
}

void TQyrSimpleGrid::Repaint()
{
    if (OnRepaint)
        OnRepaint();
}

void TQyrSimpleGrid::RecalcCells()
{
    TQyrPage* page = Page();
    if (!page || !page->OnCellCalc)
        return;
    const quint64 generation = page->Generation();
    // Sizes are read again on each pass, because a handler may add rows or cells while the loop
    // runs.
    for (TOwnedRows* list : {&FHeader, &FData, &FFooter})
        for (size_t r = 0; r < list->size(); ++r) {
            TQyrSgRow* row = (*list)[r].get();
            for (int c = 0; c < row->CellCount(); ++c) {
                TQyrSgCell* cell = row->PeekCell(c);
                if ((cell->Command().isEmpty() && cell->CellColorCommand().isEmpty()) ||
                    cell->CellType() == TQyrPageCellType::ctLink || cell->CellType() == TQyrPageCellType::ctButton)
                    continue;
                // The handler works on a copy, so setting abort leaves the cell's text as it was.
                QString text = cell->Text();
                bool abort = false;
                page->OnCellCalc(cell->Parents(), text, abort, cell->Command(), cell->HasChanged());
                // After a rebuild the row and cell held by these loops may be gone, so nothing
                // more of the grid is touched.
                if (page->Generation() != generation || !page->OnCellCalc)
                    return;   // the handler rebuilt the page
                if (!abort)
                    cell->SetText(text);
            }
        }
}

// --- filter and sort --------------------------------------------------------------------

void TQyrSimpleGrid::SetFilterStatement(const QString& AValue)
{
    // The statement is kept as given, but one made only of blanks removes the filter.
    FFilterStatement = AValue;
    FFilteredRows.clear();
    if (!Trim(AValue).isEmpty()) {
        const TQyrGridFilter filter(*this, AValue);
        for (const auto& row : FData) {
            const bool passes = filter.Matches(*row);
            // The mark is stored on the row so that SortByStack can rebuild the filtered list
            // without evaluating the statement again.
            row->SetInFilter(passes);
            if (passes)
                FFilteredRows.push_back(row.get());
        }
        FFiltered = true;
        Repaint();
    } else {
        for (const auto& row : FData)
            row->SetInFilter(false);
        FFiltered = false;
    }
    RenumberDisplay();
    TQyrPage* page = Page();
    // Taken before the layout and held in a local, so the checks below need no member of a grid
    // that a page rebuild may have destroyed. Without a page the 0 is never compared.
    const quint64 generation = page ? page->Generation() : 0;
    GridHeaderLineBreak();
    if (page && page->Generation() != generation)
        return;
    if (Segment())
        Segment()->RefreshHeight();
    if (page && page->Generation() != generation)
        return;
    RecalcCells();
}

void TQyrSimpleGrid::SortByStack()
{
    std::vector<TQyrSgRow*> rows;
    rows.reserve(FData.size());
    for (const auto& row : FData)
        rows.push_back(row.get());
    // Each entry is the old position of the row that belongs at i: {2, 0, 1} puts old row 2 first.
    // Every position must occur exactly once, since a row can be moved out only once.
    const std::vector<size_t> order = QyrSortOrder(rows, *FColumns, FColumns->SortStack());
    TOwnedRows sorted(FData.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = std::move(FData[order[i]]);
    // Only the owning pointers change places, so raw row and cell pointers stay valid. SelectedRow
    // is a position and now names whichever row landed there.
    FData.swap(sorted);
    if (FFiltered) {
        // Filtered rows keep the data rows' order.
        FFilteredRows.clear();
        for (const auto& row : FData)
            if (row->InFilter())
                FFilteredRows.push_back(row.get());
    }
    RenumberDisplay();
}

// --- grid cache -------------------------------------------------------------------------

TQyrGridSegmentCacheCell TQyrSimpleGrid::ReadCachedCell(int ACol, int ARow)
{
    const TQyrSgCell* cell = GetDataCells(ACol, ARow);
    return {cell->Text(), cell->DataKeyValue(), cell->DataKeyColValue(), cell->Row()->RowInserted()};
}

void TQyrSimpleGrid::WriteCachedCell(int ACol, int ARow, const TQyrGridSegmentCacheCell& ACell)
{
    // Makes the row and cell when needed, so a cache can be written back into an emptied grid that
    // has its columns.
    TQyrSgCell* cell = GetDataCells(ACol, ARow);
    cell->SetText(ACell.Text);
    cell->SetDataKeyValue(ACell.DataKeyValue);
    cell->SetDataKeyColValue(ACell.DataKeyColValue);
    // The mark belongs to the row but comes with each cell, so the last cell written to a row
    // decides it.
    cell->Row()->SetRowInserted(ACell.RowInserted);
}
