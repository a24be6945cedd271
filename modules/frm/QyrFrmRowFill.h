#pragma once
// The plan of one row fill: what a data-set fill does with each column of
// the grid, worked out once per data set and column group, shared by the
// grid and cross-grid fills. Main thread only.

#include "modules/frm/QyrFrmModule.h"
#include "pages/QyrPageTypes.h"

#include <QString>

#include <vector>

class TQyrSgColumn;
class TQyrSimpleGrid;

// What a fill does with each column, worked out once per data set.
struct TQyrFrmModule::TRowFill
{
    enum TKind : uint8_t { kValue, kCommand, kButton, kBound };
    struct TCol
    {
        TQyrSgColumn* Column = nullptr;
        int Index = 0;
        TKind Kind = kValue;
        TQyrPageCellType Type = QyrPageCellType::ctText;
        int Field = -1;       // position in the data set; -1: missing
        int HintField = -1;   // -1: the hint name itself is the hint
        int ReadOnlyField = -1;
        bool HasHint = false;
        bool Converts = false;
        bool IsKey = false;
        bool LookupLive = false;
        bool NullValue = false;   // the column has a null-value rule
        bool ZHasFunctions = false;
        QString Z;   // z of the column's line (replaced once when it has no function)
        // The text of a value or button column in this row.
        QString ZText(const TQyrFrmModule& AModule) const
        {
            return ZHasFunctions ? AModule.TextParamStringReplaced(Z, QStringLiteral("z"), QString()) : Z;
        }
    };
    TQyrSimpleGrid* Grid = nullptr;
    std::vector<TCol> Cols;
    // The cells whose texts come from the data: a filled row shares them in
    // one block (TQyrSgRow::PackTexts).
    std::vector<int> BoundCells;
    std::vector<int> KeyCells;
    bool NullChangeInserts = false;   // the segment loader's nvChange marks inserted too
    // The caller packs the row's texts once the row is complete: a row that
    // several fills write (a cross grid's groups) gets one block, not one
    // for each fill.
    bool PackLater = false;
};
