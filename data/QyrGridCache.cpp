/*
 * Copies a grid's data cells into a flat store under its cache key and writes them back later.
 * Save sizes the entry to the grid and fills it cell by cell; Load replays it, and both pass over
 * a grid with an empty key.
 */
#include "data/QyrGridCache.h"

#include "base/QyrError.h"

void TQyrGridSegmentCache::SetDimensions(int AColCount, int ARowCount)
{
    FCells.clear();
    // Zeroed before the check, so a raise leaves an empty, consistent cache.
    FRowCount = FColCount = 0;
    if (AColCount < 0 || ARowCount < 0)
        RaiseListIndexError(qMin(AColCount, ARowCount));
    FCells.resize(size_t(AColCount) * size_t(ARowCount));
    FColCount = AColCount;
    FRowCount = ARowCount;
}

TQyrGridSegmentCacheCell& TQyrGridSegmentCache::GetCell(int ACol, int ARow)
{
    if (ARow < 0 || ARow >= FRowCount)
        RaiseListIndexError(ARow);
    if (ACol < 0 || ACol >= FColCount)
        RaiseListIndexError(ACol);
    // Row-major: with 3 columns, cell (2, 1) is at 1 * 3 + 2 = 5.
    return FCells[size_t(ARow) * size_t(FColCount) + size_t(ACol)];
}

void TQyrGridCacheList::Save(IQyrCachedGrid& AGrid)
{
    const QString key = AGrid.GridCacheKey();
    if (key.isEmpty())
        return;
    // Makes the entry or reuses the old one, whose cells SetDimensions drops.
    TQyrGridSegmentCache& entry = FEntries[key];
    const int cols = AGrid.CachedColCount();
    const int rows = AGrid.CachedRowCount();
    entry.SetDimensions(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            entry.GetCell(c, r) = AGrid.ReadCachedCell(c, r);
}

bool TQyrGridCacheList::Load(IQyrCachedGrid& AGrid) const
{
    const QString key = AGrid.GridCacheKey();
    if (key.isEmpty())
        return false;
    const auto it = FEntries.constFind(key);
    if (it == FEntries.cend())
        return false;
    TQyrGridSegmentCache entry = *it;   // a handler of the grid may clear the cache
    for (int r = 0; r < entry.RowCount(); ++r)
        for (int c = 0; c < entry.ColCount(); ++c)
            AGrid.WriteCachedCell(c, r, entry.GetCell(c, r));
    return true;
}
