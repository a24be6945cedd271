#pragma once
// The ancestry record of the page tree: which page, division, category,
// segment, grid, column, row and cell (diagram, map and picture) a node or an
// event belongs to. Every node hands out its own record, taken from its
// parent and completed with itself, so a handler knows the whole path.
// Plain data, no ownership; any thread that owns the page.

class TQyrPage;
class TQyrPagePrimaryDivs;
class TQyrPagePrimaryDiv;
class TQyrPageCategories;
class TQyrPageCategory;
class TQyrPageSegments;
class TQyrPageSegment;
class TQyrButton;
class TQyrSimpleGrid;
class TQyrSgColumns;
class TQyrSgColumn;
class TQyrSgRow;
class TQyrSgCell;
class TQyrDiagram;
class TQyrDiaColumns;
class TQyrDiaColumn;
class TQyrMap;
class TQyrPic;

struct TQyrPageParents
{
    TQyrPage* Page = nullptr;
    TQyrPagePrimaryDivs* PrimaryDivs = nullptr;
    TQyrPagePrimaryDiv* PrimaryDiv = nullptr;
    TQyrPageCategories* Categories = nullptr;
    TQyrPageCategory* Category = nullptr;
    TQyrPageSegments* Segments = nullptr;
    TQyrPageSegment* Segment = nullptr;
    TQyrButton* SegButton = nullptr;
    TQyrSimpleGrid* SimpleGrid = nullptr;
    TQyrSgColumns* Columns = nullptr;
    TQyrSgColumn* Column = nullptr;
    TQyrSgRow* Row = nullptr;
    TQyrSgCell* Cell = nullptr;
    TQyrDiagram* Dia = nullptr;
    TQyrDiaColumns* DiaColumns = nullptr;
    TQyrDiaColumn* DiaColumn = nullptr;
    TQyrMap* Map = nullptr;
    TQyrPic* Pic = nullptr;

    // A copy of every field but SegButton, which only a button click sets.
    static TQyrPageParents CreateFrom(const TQyrPageParents& AParents)
    {
        TQyrPageParents r = AParents;
        r.SegButton = nullptr;
        return r;
    }
};
