/*
 * Flows the items in one pass and takes the dock's height from the last row used.
 */
#include "pages/QyrButtonDock.h"

void TQyrButtonDock::PlaceControls(std::vector<TQyrDockItem>& AItems, double AWidth)
{
    double x = Margin, y = Margin;
    for (TQyrDockItem& item : AItems) {
        if (!item.Flowed)
            continue;
        if (item.Tag == NewRowTag && x > Margin) {
            y += RowHeight;
            x = Margin;
        }
        // An item at the start of a row stays there even when too wide, which avoids an empty row.
        if (x > Margin && x + item.Width + Gap > AWidth - Margin) {
            y += RowHeight;
            x = Margin;
        }
        item.Pos = QPointF(x, y);
        x += item.Width + Gap;
    }
    if (x > Margin)
        y += RowHeight;
    if (y != FOldHeight) {
        // Stored first, so the handler reads the new Height().
        FOldHeight = y;
        if (OnHeightChange)
            OnHeightChange();
    }
}

bool TQyrButtonDock::Resize(double AWidth)
{
    if (AWidth == FOldWidth)
        return false;
    FOldWidth = AWidth;
    return true;
}
