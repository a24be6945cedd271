#pragma once
// The owner-drawn tree: an invisible root whose children are the top rows,
// the list of visible rows (children of opened nodes, in order), the
// selection, and a vertical scroll bar that scrolls by whole rows. It paints
// one 18-pixel row per visible node through IQyrCanvas: a rounded row
// background, an expander triangle and the caption, indented by depth, at
// half opacity when the tree is disabled. The view in client/ hands it mouse,
// wheel and key events and its size, and repaints when asked.
//
// BeginUpdate/EndUpdate batch changes: inside them the visible rows are
// rebuilt only when something reads them (rows, counts, searches,
// selection, painting, events) and once at EndUpdate, so every caller sees
// them current. Freeing a node drops it from the selection and the rows.
//
// Errors: none of its own; node errors pass through.
// Threads: the user-interface thread; no locks.

#include "pages/QyrFormComponent.h"
#include "pages/QyrCanvas.h"
#include "pages/QyrStyleColors.h"
#include "pages/QyrTreeNode.h"
#include "pages/QyrTreeNodePool.h"

#include <functional>
#include <memory>
#include <vector>

enum class TQyrTreeFindMode : uint8_t { fmSelf, fmNext, fmPrior, fmVisibleNext, fmVisiblePrior };

// The tree's vertical scroll bar: Value is the first drawn row, a whole
// number kept between Min and Max - ViewportSize rounded up (never below Min).
struct TQyrTreeScrollBar
{
    bool Visible = false;
    double Value = 0;
    double Min = 0;
    double Max = 0;
    double ViewportSize = 0;
};

class TQyrTree : public TQyrFormComponent
{
public:
    using TNodeEvent = std::function<void(TQyrTree& ASender, TQyrTreeNode* ANode)>;
    static constexpr int RowHeight = 18;

    TQyrTree();
    ~TQyrTree() override;
    TQyrTree(const TQyrTree&) = delete;
    TQyrTree& operator=(const TQyrTree&) = delete;

    TQyrTreeNode& Root() { return *FRoot; }

    // Rebuilds the visible rows now (or at the next read inside an update)
    // and repaints.
    void RefreshVisibleNodes();
    int VisibleNodesCount();
    // The node of a visible row; none outside the rows.
    TQyrTreeNode* GetVisibleNodes(int AIndex);
    void BeginUpdate();
    void EndUpdate();

    bool FindNode(TQyrTreeNode* ARef, TQyrTreeFindMode AFind, TQyrTreeNode*& AResult);

    TQyrTreeNode* Selected() const { return FSelected; }
    // Selects, fires OnSelect (only while enabled), scrolls the node into
    // the upper part of the view (unless the event freed it or selected
    // another) and repaints. The tree must outlive the event.
    void SetSelected(TQyrTreeNode* AValue);
    // Selects only: no event, no scrolling, no repaint.
    void SilentTreeSelect(TQyrTreeNode* ASelected) { FSelected = ASelected; }

    int Scale = 0;  // kept for callers; no effect
    TNodeEvent OnSelect;
    TNodeEvent OnOpenClose;
    // Asks the view to repaint; to take the focus (mouse down).
    std::function<void()> OnRepaint;
    std::function<void()> OnFocusRequest;
    // A node is about to be freed (not while the tree itself goes): the
    // owner stops what still fills nodes and drops what it points at.
    std::function<void(TQyrTreeNode* ANode)> OnNodeFreed;

    // The view's state.
    bool Enabled = true;
    bool Focused = false;
    bool CanFocus = true;
    // The drawing area: the width left of the scroll bar, and the height.
    void SetSize(double AWidth, double AHeight);
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    const TQyrTreeScrollBar& ScrollBar() { return EnsureRows(), FScrollBar; }
    void SetScrollValue(double AValue);
    const TQyrStyleColors& Colors() const { return FColors; }
    void SetColors(const TQyrStyleColors& AColors);

    void Paint(IQyrCanvas& ACanvas, const QRectF& ARect);
    void MouseDown(double AX, double AY);
    // One row per event; true when the wheel scrolled.
    bool MouseWheel(int AWheelDelta);
    // Arrow keys move the selection and open or close; while focused every
    // key is consumed (AKey := 0, result true).
    bool DialogKey(int& AKey);

private:
    friend class TQyrTreeNode;

    void EnsureRows();
    void BuildRows();
    void UpdateScrollBar();
    void Repaint();
    void NodeFreed(TQyrTreeNode* ANode);
    void PaintNode(IQyrCanvas& ACanvas, TQyrTreeNode& ANode, int ASlot, double AOpacity);

    // Before the root: the nodes are freed into it.
    TQyrTreeNodePool FNodePool{sizeof(TQyrTreeNode)};
    std::unique_ptr<TQyrTreeNode> FRoot;
    std::vector<TQyrTreeNode*> FVisibleNodes;
    TQyrTreeNode* FSelected = nullptr;
    TQyrTreeScrollBar FScrollBar;
    TQyrStyleColors FColors;
    double FWidth = 0;
    double FHeight = 0;
    int FUpdateCount = 0;
    bool FRowsDirty = false;
    bool FRepaintPending = false;
    bool FDestroying = false;
};
