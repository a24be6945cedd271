#pragma once
// The flow of a button dock: buttons, edits and check boxes laid into rows
// from the left, 8 pixels from the edges, 4 apart, 35 a row; a control with
// the tag 1337 starts a row of its own. The dock's height follows its rows,
// and a change of it is announced, so the panels around can make room.
//
// Errors: none. Threads: the user-interface thread.

#include <QPointF>

#include <functional>
#include <vector>

// One child of the dock as the flow sees it.
struct TQyrDockItem
{
    bool Flowed = true;  // a button, edit or check box; others stay where they are
    double Width = 0;
    int Tag = 0;
    QPointF Pos;  // set by PlaceControls for flowed items
};

class TQyrButtonDock
{
public:
    static constexpr double Margin = 8;
    static constexpr double Gap = 4;
    static constexpr double RowHeight = 35;
    static constexpr int NewRowTag = 1337;

    // Places the flowed items for a dock AWidth wide and sets the height;
    // fires OnHeightChange when the height differs from the last one.
    void PlaceControls(std::vector<TQyrDockItem>& AItems, double AWidth);
    // A new width: true when it differs from the last one seen (the caller
    // then flows the controls again).
    bool Resize(double AWidth);

    double Height() const { return FOldHeight; }
    double Width() const { return FOldWidth; }

    std::function<void()> OnHeightChange;

private:
    double FOldWidth = -1;
    double FOldHeight = -1;
};
