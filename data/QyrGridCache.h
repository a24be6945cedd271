#pragma once
// The saved cells of grids by a cache key, so a page built again shows its
// grid without asking the database. The cache sees a grid only through
// IQyrCachedGrid, which the grid model implements one layer up.
//
// Errors: a cell outside the stored dimensions raises "List index out of
// bounds (n)". Main thread only.

#include <QHash>
#include <QString>

#include <vector>

// The stored state of one grid cell.
struct TQyrGridSegmentCacheCell
{
    QString Text;
    QString DataKeyValue;
    QString DataKeyColValue;
    bool RowInserted = false;
};

// What the cache needs of a grid: its key, its size, and its data cells.
class IQyrCachedGrid
{
public:
    virtual ~IQyrCachedGrid() = default;
    virtual QString GridCacheKey() const = 0;
    virtual int CachedColCount() const = 0;
    virtual int CachedRowCount() const = 0;
    // The data cell (ACol, ARow) with its row's RowInserted flag.
    virtual TQyrGridSegmentCacheCell ReadCachedCell(int ACol, int ARow) = 0;
    // Writes the text through the cell's text setter, the keys, and the
    // row's RowInserted flag; rows and cells the grid lacks are made.
    virtual void WriteCachedCell(int ACol, int ARow, const TQyrGridSegmentCacheCell& ACell) = 0;
};

// The cells of one grid, row by row.
class TQyrGridSegmentCache
{
public:
    int RowCount() const { return FRowCount; }
    int ColCount() const { return FColCount; }
    // Drops every cell, then makes ARowCount rows of AColCount empty cells.
    void SetDimensions(int AColCount, int ARowCount);
    TQyrGridSegmentCacheCell& GetCell(int ACol, int ARow);

private:
    std::vector<TQyrGridSegmentCacheCell> FCells;   // row-major
    int FRowCount = 0;
    int FColCount = 0;
};

// Grid cache key -> saved cells.
class TQyrGridCacheList
{
public:
    // Stores the grid's data cells under its key (an empty key stores nothing).
    void Save(IQyrCachedGrid& AGrid);
    // Writes the stored cells back into the grid; false for an empty key or
    // a key without entry.
    bool Load(IQyrCachedGrid& AGrid) const;
    void Clear() { FEntries.clear(); }
    int Count() const { return int(FEntries.size()); }

private:
    QHash<QString, TQyrGridSegmentCache> FEntries;
};
