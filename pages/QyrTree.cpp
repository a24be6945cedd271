/*
 * Flattens the opened part of the node hierarchy into a list of rows that painting, clicks, keys
 * and scrolling all index. Structural changes mark the list dirty; EnsureRows rebuilds it before a
 * read, and BuildRows then refits the scroll bar. Changes to selection, scroll position and
 * colours end in Repaint, which calls OnRepaint or, inside an update, leaves the request for
 * EndUpdate. Event handlers may free nodes or change rows, so the rows are ensured again after an
 * event.
 */
#include "pages/QyrTree.h"

#include "pages/QyrPageUtils.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>

// Level -1 puts the root's children at level 0, without indent. FTree must be set before
// SetOpened, which does not refresh the rows of a node without a tree.
TQyrTree::TQyrTree() : FRoot(std::make_unique<TQyrTreeNode>())
{
    FRoot->FTree = this;
    FRoot->FLevel = -1;
    FRoot->SetOpened(true);
}

TQyrTree::~TQyrTree()
{
    // Set before the nodes go, so that NodeFreed returns at once for each and no handler runs on a
    // dying tree.
    FDestroying = true;
    FRoot.reset();
}

void TQyrTree::NodeFreed(TQyrTreeNode* ANode)
{
    if (FDestroying)
        return;
    // The handler runs while FSelected may still point at the node. The row list also keeps the
    // pointer, so the dirty flag must be set to have it rebuilt before the next read.
    if (OnNodeFreed)
        OnNodeFreed(ANode);
    if (FSelected == ANode)
        FSelected = nullptr;
    FRowsDirty = true;
}

void TQyrTree::RefreshVisibleNodes()
{
    FRowsDirty = true;
    if (FUpdateCount == 0)
        BuildRows();
    Repaint();
}

void TQyrTree::EnsureRows()
{
    if (FRowsDirty)
        BuildRows();
}

void TQyrTree::BuildRows()
{
    // Cleared first: UpdateScrollBar can reach SetScrollValue, whose EnsureRows would otherwise
    // start this build again without end.
    FRowsDirty = false;
    // Nodes that leave the rows keep their last index (FindNode checks the
    // list itself); the old list may hold nodes already freed.
    FVisibleNodes.clear();
    // Depth first without recursion: deep trees cost no stack.
    std::vector<std::pair<TQyrTreeNode*, size_t>> stack;
    if (FRoot->FOpened)
        stack.emplace_back(FRoot.get(), 0);
    while (!stack.empty()) {
        // References into the stack: the emplace_back below can move its storage, so neither is
        // used after it.
        auto& [node, next] = stack.back();
        if (next == node->FChilds.size()) {
            stack.pop_back();
            continue;
        }
        TQyrTreeNode* child = node->FChilds[next++].get();
        child->FVisibleIndex = int(FVisibleNodes.size());
        FVisibleNodes.push_back(child);
        // An opened child goes on top, so its rows come before its next sibling: A with child A1,
        // then B, get the indexes 0, 1, 2.
        if (child->FOpened && !child->FChilds.empty())
            stack.emplace_back(child, 0);
    }
    UpdateScrollBar();
}

void TQyrTree::UpdateScrollBar()
{
    const double rows = double(FVisibleNodes.size());
    FScrollBar.ViewportSize = FHeight / RowHeight;
    if (FScrollBar.ViewportSize < rows) {
        FScrollBar.Visible = true;
        FScrollBar.Max = rows;
        // A position past the end of a shortened list goes back to the top; others are only
        // clamped by SetScrollValue.
        if (FScrollBar.Max <= FScrollBar.Value)
            FScrollBar.Value = 0;
        SetScrollValue(FScrollBar.Value);
    } else {
        // The maximum follows the rows here too, so a hidden bar never
        // scrolls to rows of an earlier, longer list.
        FScrollBar.Max = rows;
        FScrollBar.Value = 0;
        FScrollBar.Visible = false;
    }
}

int TQyrTree::VisibleNodesCount()
{
    EnsureRows();
    return int(FVisibleNodes.size());
}

TQyrTreeNode* TQyrTree::GetVisibleNodes(int AIndex)
{
    EnsureRows();
    return AIndex >= 0 && AIndex < int(FVisibleNodes.size()) ? FVisibleNodes[AIndex] : nullptr;
}

void TQyrTree::BeginUpdate()
{
    ++FUpdateCount;
}

void TQyrTree::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored, and only the outermost one goes on.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    EnsureRows();
    if (FRepaintPending)
        Repaint();
}

void TQyrTree::Repaint()
{
    if (FUpdateCount > 0) {
        FRepaintPending = true;
        return;
    }
    FRepaintPending = false;
    if (OnRepaint)
        OnRepaint();
}

void TQyrTree::SetSize(double AWidth, double AHeight)
{
    FWidth = AWidth;
    FHeight = AHeight;
    if (!FRowsDirty)
        UpdateScrollBar();
}

void TQyrTree::SetScrollValue(double AValue)
{
    EnsureRows();  // the limits of rows opened inside an update
    // Whole rows only: painting rounds the first row, clicks truncate it,
    // and both must find the same row.
    const double top = std::max(FScrollBar.Min, std::ceil(FScrollBar.Max - FScrollBar.ViewportSize));
    const double value = std::clamp(std::round(AValue), FScrollBar.Min, top);
    if (value == FScrollBar.Value)
        return;
    FScrollBar.Value = value;
    Repaint();
}

void TQyrTree::SetColors(const TQyrStyleColors& AColors)
{
    FColors = AColors;
    Repaint();
}

bool TQyrTree::FindNode(TQyrTreeNode* ARef, TQyrTreeFindMode AFind, TQyrTreeNode*& AResult)
{
    AResult = nullptr;
    switch (AFind) {
    case TQyrTreeFindMode::fmSelf: AResult = ARef; break;
    case TQyrTreeFindMode::fmNext:
    case TQyrTreeFindMode::fmPrior: {
        if (!ARef || !ARef->FParentNode)
            break;
        const int index = ARef->NodeIndex() + (AFind == TQyrTreeFindMode::fmNext ? 1 : -1);
        const auto& siblings = ARef->FParentNode->FChilds;
        if (index >= 0 && index < int(siblings.size()))
            AResult = siblings[index].get();
        break;
    }
    case TQyrTreeFindMode::fmVisibleNext:
    case TQyrTreeFindMode::fmVisiblePrior: {
        if (!ARef)
            break;
        EnsureRows();
        const int index = ARef->FVisibleIndex;
        // The index may be stale for a node that left the rows, so the list is checked. From such
        // a node, next starts at the first row and prior finds nothing.
        const bool listed = index >= 0 && index < int(FVisibleNodes.size()) && FVisibleNodes[index] == ARef;
        if (AFind == TQyrTreeFindMode::fmVisibleNext)
            AResult = GetVisibleNodes(listed ? index + 1 : 0);
        else if (listed)
            AResult = GetVisibleNodes(index - 1);
        break;
    }
    }
    return AResult != nullptr;
}

void TQyrTree::SetSelected(TQyrTreeNode* AValue)
{
    // Set before the event, so the handler sees the new selection and the check after it can
    // notice a change.
    FSelected = AValue;
    if (AValue) {
        if (OnSelect && Enabled)
            OnSelect(*this, AValue);
        // The event's command may have freed the node or selected another.
        if (FSelected != AValue) {
            Repaint();
            return;
        }
        EnsureRows();
        if (std::lround(FHeight / RowHeight) < FScrollBar.Max) {
            // Keeps one row above the node and a fifth of the view below: with 10 rows in view
            // from row 5, index 15 exceeds 5 + 8 and scrolls to 7, while index 5 scrolls to 4.
            const int index = AValue->FVisibleIndex;
            if (index < FScrollBar.Value + 1)
                SetScrollValue(index - 1);
            const double view = FScrollBar.ViewportSize;
            if (index > FScrollBar.Value + 0.8 * view)
                SetScrollValue(index - 0.8 * view);
        }
    }
    Repaint();
}

void TQyrTree::Paint(IQyrCanvas& ACanvas, const QRectF& ARect)
{
    EnsureRows();
    const double opacity = Enabled ? 1 : 0.5;
    ACanvas.SetOpacity(1);
    ACanvas.FillRect(ARect.adjusted(-1, -1, 1, 1), FColors.BackgroundColor);
    TQyrPageUtils::SetFont(ACanvas, QyrFont::fnNormal);
    // One slot more than the rounded height covers a row cut off at the bottom: 100 / 18 rounds to
    // 6, so slots 0 to 6 are tried.
    const long n = std::lround(FHeight / RowHeight);
    const double count = double(FVisibleNodes.size());
    for (long i = 0; i <= n; ++i)
        if (FScrollBar.Value + i < count)
            PaintNode(ACanvas, *FVisibleNodes[std::lround(FScrollBar.Value + i)], int(i), opacity);
    ACanvas.SetOpacity(1);
}

void TQyrTree::PaintNode(IQyrCanvas& ACanvas, TQyrTreeNode& ANode, int ASlot, double AOpacity)
{
    const double y = ASlot * RowHeight;
    const double x = ANode.FLevel * RowHeight;
    const double w = FWidth;
    ACanvas.SetOpacity(1);
    ACanvas.FillRoundRect(QRectF(x, y, w - x, RowHeight), 4,
                          &ANode == FSelected ? FColors.Selection : FColors.BackgroundColor);
    // The row background stays at full opacity; only the expander and caption fade.
    ACanvas.SetOpacity(AOpacity);
    if (!ANode.FChilds.empty() || ANode.HasOpenCommand) {
        if (ANode.FOpened)
            ACanvas.FillPolygon({{x + 8.3, y + 13.7}, {x + 15, y + 7}, {x + 15, y + 13.7}}, FColors.Text);
        else
            ACanvas.FillPolygon({{x + 9, y + 6}, {x + 9, y + 14}, {x + 15, y + 10}}, FColors.Text);
    }
    ACanvas.DrawText(QRectF(x + RowHeight, y, w - x - RowHeight, RowHeight), ANode.FCaption, FColors.Text,
                     TQyrTextFormat{});
}

void TQyrTree::MouseDown(double AX, double AY)
{
    if (CanFocus && OnFocusRequest)
        OnFocusRequest();
    EnsureRows();
    // With Value 3, a click at y 40 gives 3 + 2.2, so row 5.
    const double row = std::trunc(FScrollBar.Value + AY / RowHeight);
    if (row < 0 || row >= double(FVisibleNodes.size()))
        return;
    TQyrTreeNode* node = FVisibleNodes[size_t(row)];
    // Everything left of the caption toggles the node, the indent included, and does so even when
    // the tree is disabled. The handler may free the node, so it is not touched afterwards.
    if (AX < (node->FLevel + 1) * RowHeight)
        node->SetOpened(!node->FOpened);
    else if (Enabled)
        SetSelected(node);
}

bool TQyrTree::MouseWheel(int AWheelDelta)
{
    EnsureRows();
    if (!FScrollBar.Visible)
        return false;
    // Only the sign of the delta counts: negative moves down one row, positive up one.
    if (AWheelDelta < 0 && FScrollBar.Value < FScrollBar.Max) {
        SetScrollValue(FScrollBar.Value + 1);
        return true;
    }
    if (AWheelDelta > 0 && FScrollBar.Value > FScrollBar.Min) {
        SetScrollValue(FScrollBar.Value - 1);
        return true;
    }
    return false;
}

bool TQyrTree::DialogKey(int& AKey)
{
    if (!Focused || AKey == 0)
        return false;
    TQyrTreeNode* next = nullptr;
    switch (AKey) {
    case Qt::Key_Left:
        // SetOpened fires OnOpenClose even without a change, so the state is tested first.
        if (FSelected && FSelected->FOpened)
            FSelected->SetOpened(false);
        break;
    case Qt::Key_Right:
        if (FSelected && !FSelected->FOpened)
            FSelected->SetOpened(true);
        break;
    case Qt::Key_Up:
        if (FindNode(FSelected, TQyrTreeFindMode::fmVisiblePrior, next))
            SetSelected(next);
        break;
    case Qt::Key_Down:
        if (FindNode(FSelected, TQyrTreeFindMode::fmVisibleNext, next))
            SetSelected(next);
        break;
    default: break;
    }
    AKey = 0;
    return true;
}
