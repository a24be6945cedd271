// Grids saved into the data cache under their key and written back.

#include "PageFixture.h"

#include "base/QyrError.h"
#include "data/QyrDataCache.h"

#include <gtest/gtest.h>

#include <climits>

// Grids are stored in a cache under their GridCache key and read back into other grids that carry
// the same key. Loading answers false for an empty or unknown key, and saving again under a key
// replaces the earlier entry: the empty three-column entry gives way to one with five rows. Texts,
// both key values and the inserted flag make the round trip.
TEST(GridCache, SaveAndLoad)
{
    TQyrDataCache cache;
    TPageFixture source;
    EXPECT_FALSE(cache.LoadGridCache(*source.Grid()));   // empty key
    source.Grid()->GridCache = QStringLiteral("orders");
    EXPECT_FALSE(cache.LoadGridCache(*source.Grid()));   // no entry yet

    // Three columns, no rows: an entry that loads as true and changes nothing.
    cache.SaveGridCache(*source.Grid());
    EXPECT_EQ(cache.GridCacheCount(), 1);
    TPageFixture empty;
    empty.Grid()->GridCache = QStringLiteral("orders");
    EXPECT_TRUE(cache.LoadGridCache(*empty.Grid()));
    EXPECT_EQ(empty.Grid()->RowCount(QyrGridRowType::rtData), 0);

    // Each column carries a different kind of value, so losing any one of the three on the way
    // would show up below.
    for (int r = 0; r < 4; ++r) {
        source.Cell(0, r)->SetText(QStringLiteral("row %1").arg(r));
        source.Cell(1, r)->SetDataKeyValue(QStringLiteral("K%1").arg(r));
        source.Cell(2, r)->SetDataKeyColValue(QStringLiteral("C%1").arg(r));
    }
    source.Grid()->InsertRow(INT_MAX)->GetCell(0)->SetText(QStringLiteral("new"));
    source.Page.SaveGridCache();   // without a process cache: nothing happens
    cache.SaveGridCache(*source.Grid());

    TPageFixture target;
    target.Grid()->GridCache = QStringLiteral("orders");
    // The load runs as it would inside a data load, and the grid must not count as changed
    // afterwards.
    target.Seg->IsDataLoading = true;
    EXPECT_TRUE(cache.LoadGridCache(*target.Grid()));
    EXPECT_EQ(target.Grid()->RowCount(QyrGridRowType::rtData), 5);
    EXPECT_EQ(target.Cell(0, 3)->Text(), QStringLiteral("row 3"));
    EXPECT_EQ(target.Cell(1, 2)->DataKeyValue(), QStringLiteral("K2"));
    EXPECT_EQ(target.Cell(2, 1)->DataKeyColValue(), QStringLiteral("C1"));
    EXPECT_FALSE(target.Grid()->GetDataRow(3)->RowInserted());
    EXPECT_TRUE(target.Grid()->GetDataRow(4)->RowInserted());
    EXPECT_FALSE(target.Grid()->HasChanged());

    cache.ClearGridChache();
    EXPECT_FALSE(cache.LoadGridCache(*target.Grid()));
}

// The page walks its grids and hands them to the cache set with SetDataCache; without one the call
// does nothing.
TEST(GridCache, ThePageSavesEveryGridWithAKey)
{
    TQyrDataCache cache;
    TPageFixture f;
    f.Page.SaveGridCache();   // no cache: nothing saved, nothing fails
    f.Page.SetDataCache(&cache);
    f.Cell(0, 0)->SetText(QStringLiteral("kept"));
    // A second grid without a key must be passed over, which the count of 1 below confirms.
    TQyrPageSegment* keyless = f.Cat->Segments()->Add();
    keyless->SetSegmentType(TQyrPageSegmentType::stGrid);
    f.Grid()->GridCache = QStringLiteral("k");
    f.Page.SaveGridCache();
    EXPECT_EQ(cache.GridCacheCount(), 1);
    TPageFixture again;
    again.Grid()->GridCache = QStringLiteral("k");
    EXPECT_TRUE(cache.LoadGridCache(*again.Grid()));
    EXPECT_EQ(again.Cell(0, 0)->Text(), QStringLiteral("kept"));
}

// Dimensions are columns, then rows: 2 by 3 allows columns 0 to 1 and rows 0 to 2, so (1, 2) is
// the last valid cell. Entries do not grow on demand as grids do.
TEST(GridCache, CellsOutsideTheStoredSizeRaise)
{
    TQyrGridSegmentCache entry;
    entry.SetDimensions(2, 3);
    EXPECT_EQ(entry.GetCell(1, 2).Text, QString());
    EXPECT_THROW(entry.GetCell(2, 0), EQyrError);
    EXPECT_THROW(entry.GetCell(0, -1), EQyrError);
}
