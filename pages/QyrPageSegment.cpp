/*
 * Runs one segment of a category: it builds the grid, diagram, map or picture its type asks for,
 * keeps memo lines and docked buttons itself, and works out its panel's height and visibility.
 * Memo and grid heights go through SetCalcedHeight, which limits them by the category's open state
 * and then has the division recompute itself. The type comes first, since setting it drops the old
 * parts and resets the memo flags. Page handlers may rebuild the page and free the segment, so
 * code that goes on after one checks the page's generation or a weak handle.
 */
#include "pages/QyrPageSegment.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageUtils.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrDiagram.h"
#include "pages/QyrMap.h"
#include "pages/QyrPic.h"

#include <QRegularExpression>

#include <cmath>

namespace {
// The types that get a grid in SetSegmentType and a height counted from its rows in
// GridCalcHeight.
bool IsGridKind(TQyrPageSegmentType AType)
{
    using namespace QyrPageSegmentType;
    return AType == stValueList || AType == stGrid || AType == stXGrid || AType == stXXGrid || AType == stSGrid;
}

// For these types LimitHeight ignores the wanted height and uses a set one for open and one for
// closed.
bool IsPictureKind(TQyrPageSegmentType AType)
{
    using namespace QyrPageSegmentType;
    return AType == stDia || AType == stMap || AType == stPic;
}

// The dock sits 16 in from the segment's left edge.
constexpr float DockLeft = 16;

// Reading grows the list: slot 3 of an empty list appends four empty strings and returns the last,
// so the getters built on this can't be const.
QString SlotValue(QStringList& AList, int AIndex)
{
    if (AIndex < 0)
        RaiseListIndexError(AIndex);
    while (AList.size() <= AIndex)
        AList.append(QString());
    return AList.at(AIndex);
}

void SetSlotValue(QStringList& AList, int AIndex, const QString& AValue)
{
    // Called for its index check and for the growth, so that the assignment below finds its slot.
    SlotValue(AList, AIndex);
    AList[AIndex] = LowerCase(AValue);
}
} // namespace

// --- creation ----------------------------------------------------------------------

TQyrPageSegment::TQyrPageSegment(TQyrPageSegments* ASegments, bool AFirst)
    : FParents(TQyrPageParents::CreateFrom(ASegments->Parents())), FTopAdd(AFirst ? 4 : 0), FHeaderHeight(FTopAdd)
{
    // The first segment of a category has 4 extra at the top, so its header height is 4 even
    // without a header text.
    FParents.Segment = this;
    // The callback keeps a bare pointer to this segment; the dock is a member and doesn't outlive
    // it.
    FDock.OnHeightChange = [this] { DockHeightChanged(); };
}

TQyrPageSegment::~TQyrPageSegment() = default;

// Drops the parts of the old type before building the new one, so at most one of grid, diagram,
// map and picture exists. Setting the same type again also starts with a new, separate part. The
// memo lines are kept.
void TQyrPageSegment::SetSegmentType(TQyrPageSegmentType AValue)
{
    using namespace QyrPageSegmentType;
    FSegmentType = AValue;
    FGrid.reset();
    FDia.reset();
    if (FMap)
        FMap->Close();
    FMap.reset();
    FPic.reset();
    FHasMemo = AValue == stText || AValue == stMemo;
    if (FHasMemo) {
        // Only the starting value: SetReadOnly and SetSegRight overwrite it, so they have to be
        // called after the type is set.
        FMemoReadOnly = AValue == stText;
        FWordWrap = true;
    }
    if (IsGridKind(AValue))
        FGrid = std::make_unique<TQyrSimpleGrid>(this);
    if (AValue == stButtons)
        PlaceDockControls();
    if (AValue == stDia)
        FDia = std::make_unique<TQyrDiagram>(this);
    if (AValue == stMap)
        FMap = std::make_unique<TQyrMap>(this);
    if (AValue == stPic)
        FPic = std::make_unique<TQyrPic>(this);
}

void TQyrPageSegment::SetPictureFile(const QString& AFileName)
{
    if (!FPic || FPic->PictureFileName() == AFileName)
        return;
    FPic->SetPictureFileName(AFileName);
    FPic->Repaint();
}

bool TQyrPageSegment::HasMemo() const
{
    return FHasMemo;
}

bool TQyrPageSegment::CategoryOpened() const
{
    return FParents.Category && FParents.Category->Opened();
}

// --- header --------------------------------------------------------------------------

void TQyrPageSegment::SetHeader(const QString& AValue)
{
    // A text adds 28: the first segment goes from 4 to 32, the others from 0 to 28. Only a memo
    // follows at once through LinesRefresh.
    FHeader = AValue;
    FHeaderHeight = float(FTopAdd + (AValue.isEmpty() ? 0 : 28));
    LinesRefresh();
}

void TQyrPageSegment::SetButtons(const QString& AValue)
{
    FButtons = UpperCase(AValue);
    FHeaderButtons.clear();
    // The glyph depends on the segment type, so the type must already be set. Letters without a
    // glyph stay in FButtons but get no header button.
    for (QChar letter : FButtons) {
        const QString glyph = TQyrPageUtils::GetButtonText(letter, FSegmentType);
        if (!glyph.isEmpty())
            FHeaderButtons.push_back({letter, glyph.at(0)});
    }
}

// Expects the upper-case letters that SetButtons stores. Plus and minus zoom a map; without a map
// plus goes to the page's event like X and Y, and minus does nothing.
void TQyrPageSegment::SegHeaderButtonClick(QChar ALetter)
{
    TQyrPage* page = Page();
    switch (ALetter.unicode()) {
    case '+':
        if (FMap)
            FMap->ZoomInOut(125);
        else if (page && page->OnHeaderButtonClickedEvent)
            page->OnHeaderButtonClickedEvent(FParents, ALetter);
        break;
    case '-':
        if (FMap)
            FMap->ZoomInOut(80);
        break;
    case 'A':
        GridSellectAll(true);
        break;
    case 'I':
        GridSellectAll(false);
        break;
    case 'F':
        if (page && page->OnShowFilter)
            page->OnShowFilter(this);
        break;
    case 'H':
        if (page && page->OnShowHistory)
            page->OnShowHistory(this);
        break;
    case 'X':
    case 'Y':
        if (page && page->OnHeaderButtonClickedEvent)
            page->OnHeaderButtonClickedEvent(FParents, ALetter);
        break;
    default:
        break;   // ? C D E O L M P do nothing
    }
}

// --- buttons ------------------------------------------------------------------------

TQyrPageButton* TQyrPageSegment::AddButton(const QString& ACaption, const QString& AHint, const QString& ALineP,
                                           const QString& AStatusEnabled, int AWidth, bool AReadOnly, bool ANewLine,
                                           TQyrRight ARight)
{
    // Shared, so that ButtonClick can watch the button through a weak pointer. The raw pointer
    // returned at the end is valid only while an owner is left.
    auto button = std::make_shared<TQyrPageButton>();
    button->Caption = ACaption;
    button->Hint = AHint;
    button->Item.Width = AWidth;
    button->Enabled = !AReadOnly;
    button->StatusEnabled = AStatusEnabled;
    button->Right = ARight;
    button->LineP = ALineP;
    if (ANewLine)
        button->Item.Tag = TQyrButtonDock::NewRowTag;
    FDockButtons.push_back(button);
    if (TQyrPage* page = Page())
        page->AddPageButton(button);
    // Comes before CalcHeight, because placing the buttons may change the dock's height and with
    // it the panel height that the division adds up.
    PlaceDockControls();
    if (FParents.PrimaryDiv)
        FParents.PrimaryDiv->CalcHeight();
    return button.get();
}

void TQyrPageSegment::ButtonClick(TQyrPageButton* AButton)
{
    // AButton must belong to this segment, or the handle stays empty and the button isn't enabled
    // again.
    std::weak_ptr<TQyrPageButton> handle;
    for (const auto& b : FDockButtons)
        if (b.get() == AButton)
            handle = b;
    // A copy, so SegButton is set for this click only and the record lives on if the segment is
    // freed.
    TQyrPageParents parents = FParents;
    parents.SegButton = AButton;
    TQyrPage* page = Page();
    // The old state is put back, not simply true, so a button that was disabled stays disabled.
    const bool wasEnabled = AButton->Enabled;
    AButton->Enabled = false;
    // The handler may rebuild the page and free this segment and the button:
    // from here on only the weak handle is touched.
    auto restore = [&handle, wasEnabled] {
        if (auto button = handle.lock())
            button->Enabled = wasEnabled;
    };
    try {
        if (page)
            page->SegButtonClick(parents);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

float TQyrPageSegment::PanelWidth() const
{
    return FParents.Category ? FParents.Category->PanelWidth() : 0;
}

float TQyrPageSegment::PlaceDockControls()
{
    std::vector<TQyrDockItem> items;
    items.reserve(FDockButtons.size());
    for (const auto& b : FDockButtons)
        items.push_back(b->Item);
    // The dock places copies of the items, and only their positions are taken back, index by
    // index. A panel width of 300 leaves the dock 284.
    FDock.Resize(PanelWidth() - DockLeft);
    FDock.PlaceControls(items, FDock.Width());
    for (size_t i = 0; i < items.size(); ++i)
        FDockButtons[i]->Item.Pos = items[i].Pos;
    return DockHeight();
}

void TQyrPageSegment::DockHeightChanged()
{
    // Other types can have docked buttons too, but their height doesn't come from the dock.
    if (FSegmentType == TQyrPageSegmentType::stButtons)
        FPanelHeight = FHeaderHeight + DockHeight();
}

// --- memo -------------------------------------------------------------------------------

float TQyrPageSegment::MemoContentHeight() const
{
    return float(std::max<qsizetype>(FLines.size(), 1) * 16);
}

void TQyrPageSegment::LinesRefresh()
{
    // Three lines under a header height of 28 want 48 + 34 + 28 = 110.
    if (FHasMemo)
        SetCalcedHeight(MemoContentHeight() + 34 + FHeaderHeight);
}

// Returns how far the view must move to show the caret after a key step: positive is up, negative
// down, 0 when the caret is in view or the move is at most 3. With ATop 40, a view of 200 at
// position 0 and the caret at 180, the limit is 144, the target 180 + 40 - 200 + 30 = 50 and the
// result -50.
float TQyrPageSegment::MemoScrollDelta(float ATop, float ACaret, float AKeyStep, float AViewportPos,
                                       float AViewportHeight)
{
    const float caret = ACaret + AKeyStep;
    const float v = AViewportPos;
    float target = v;
    if (caret < v - ATop)
        target = caret + ATop - 30;
    else if (caret > AViewportHeight + v - ATop - 16)
        target = caret + ATop - AViewportHeight + 30;
    const float delta = v - target;
    return std::fabs(delta) > 3 ? delta : 0;
}

void TQyrPageSegment::MemoChange()
{
    // The height follows for every data source; the change mark below is only for the three that
    // are tested.
    SetCalcedHeight(MemoContentHeight() + 34 + FHeaderHeight);
    using namespace QyrDataQuelle;
    if (DataQuelle != dqData && DataQuelle != dqLink && DataQuelle != dqFile)
        return;
    FHasChanged = true;
    TQyrPage* page = Page();
    // Read before the cell's event can run. If the number differs afterwards, the page was rebuilt
    // and this segment may be gone, so only the locals are used from there on.
    const quint64 generation = page ? page->Generation() : 0;
    if (LinkedCell)
        LinkedCell->SetHasChanged(true);   // may run the page's status event
    if (page && page->Generation() == generation)
        page->SetStatus();
}

void TQyrPageSegment::SetLines(const QStringList& ALines)
{
    FLines = ALines;
    MemoChange();
}

void TQyrPageSegment::AddLine(const QString& AText)
{
    FLines.append(AText);
    MemoChange();
}

// Fits the height like AddLine, but leaves the change mark, the linked cell and the page's status
// alone.
void TQyrPageSegment::AddLineUnchanged(const QString& AText)
{
    FLines.append(AText);
    SetCalcedHeight(MemoContentHeight() + 34 + FHeaderHeight);
}

void TQyrPageSegment::SetLinesUnchanged(const QString& AText)
{
    // The pair \r\n is tried first and so counts as one break. Empty text is handled apart,
    // because split would return one empty line for it.
    FLines = AText.isEmpty() ? QStringList() : AText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    SetCalcedHeight(MemoContentHeight() + 34 + FHeaderHeight);
}

// --- heights --------------------------------------------------------------------------------

void TQyrPageSegment::SetCalcedHeight(float AValue)
{
    // Kept without limits, so that RefreshHeight can later apply those of the other open state.
    FCalcedHeight = AValue;
    if (AValue == FPanelHeight)
        return;
    RefreshHeight();
    FPanelHeight = LimitHeight(AValue);
    if (FParents.PrimaryDiv)
        FParents.PrimaryDiv->CalcHeight();
}

// Applies the limits again to the stored height but doesn't tell the division; the caller has to
// do that. The scroll bars come last, when the new height is in place.
void TQyrPageSegment::RefreshHeight()
{
    if (FSegmentType == TQyrPageSegmentType::stButtons)
        FPanelHeight = FHeaderHeight + DockHeight();
    else
        FPanelHeight = LimitHeight(FCalcedHeight);
    if (FGrid)
        FGrid->CalcScrollbars();
}

float TQyrPageSegment::LimitHeight(float AValue) const
{
    const bool open = CategoryOpened();
    // Self-sizing comes first and ignores AValue: a scroll box of 262 with 100 taken by other
    // segments gives 162; with 240 taken it gives 42, not 22.
    if ((open && AutoSizeOpened) || (!open && AutoSizeClosed)) {
        float others = 0;
        if (const TQyrPageCategory* cat = FParents.Category)
            for (int i = 0; i < cat->Segments()->Count(); ++i)
                if (cat->Segments()->Item(i) != this)
                    others += cat->Segments()->Item(i)->PanelHeight();
        const float scroll = FParents.Category ? FParents.Category->ScrollHeight() : 0;
        return std::max(42.0f, scroll - others);
    }
    if (IsPictureKind(FSegmentType))
        return open ? HeightOpened : HeightClosed;
    // A maximum of 0 means no limit: a wanted 500 becomes 300 under a maximum of 300 and stays 500
    // under 0.
    if (open && MaxHeightOpened > 0 && AValue > MaxHeightOpened)
        return MaxHeightOpened;
    if (!open && MaxHeightClosed > 0 && AValue > MaxHeightClosed)
        return MaxHeightClosed;
    return AValue;
}

void TQyrPageSegment::GridCalcHeight()
{
    if (IsGridKind(FSegmentType) && FGrid) {
        using namespace QyrGridRowType;
        // Display rows are counted, so a filter makes the grid lower. One header and ten display
        // rows with two column rows make 22 lines; under a header of 28 that is 28 + 484 + 34 =
        // 546.
        const int records =
            FGrid->RowCount(rtHeader) + FGrid->RowCount(rtDisplayData) + FGrid->RowCount(rtFooter);
        const int lines = std::max(1, records * FGrid->Columns()->RowCount());
        SetCalcedHeight(FHeaderHeight + float(lines) * 22 + (FGrid->WithoutHorizontalScrollBar ? 14 : 34));
    } else if (IsPictureKind(FSegmentType))
        SetCalcedHeight(CategoryOpened() ? MaxHeightOpened : MaxHeightClosed);
}

// --- open, close, rights --------------------------------------------------------------------

void TQyrPageSegment::SetOpenClose(TQyrOpenCloseType AValue)
{
    FOpenClose = AValue;
    ApplyOpenClose(CategoryOpened());
}

// Changes the visible flag only; heights are left to the caller.
void TQyrPageSegment::ApplyOpenClose(bool ACategoryOpened)
{
    switch (FOpenClose) {
    case TQyrOpenCloseType::ocOnlyOpen:
        FPanelVisible = ACategoryOpened;
        break;
    case TQyrOpenCloseType::ocOnlyClose:
        FPanelVisible = !ACategoryOpened;
        break;
    case TQyrOpenCloseType::ocOpenAndClose:
        FPanelVisible = true;
        break;
    }
}

void TQyrPageSegment::SetColumnsOpenClose(bool AOpen)
{
    using namespace QyrPageSegmentType;
    if (!FGrid || (FSegmentType != stGrid && FSegmentType != stXGrid && FSegmentType != stXXGrid))
        return;
    TQyrSgColumns* cols = FGrid->Columns();
    for (int i = 0; i < cols->Count(); ++i) {
        TQyrSgColumn* col = cols->Item(i);
        bool visible = true;
        if (col->OpenClose == TQyrOpenCloseType::ocOnlyOpen)
            visible = AOpen;
        else if (col->OpenClose == TQyrOpenCloseType::ocOnlyClose)
            visible = !AOpen;
        // A column without width stays hidden in both states, whatever its OpenClose says.
        col->SetCellVisible(visible && col->GetWidthValue() > 0);
    }
}

void TQyrPageSegment::SetSegRight(TQyrRight AValue)
{
    FSegRight = AValue;
    if (!FHasMemo)
        return;
    // No right hides the memo, and any right but write makes it read-only. This and SetReadOnly
    // set the same flag, so the later call wins.
    FMemoVisible = AValue != TQyrRight::brNone;
    FMemoReadOnly = AValue != TQyrRight::brWrite;
}

void TQyrPageSegment::SetReadOnly(bool AValue)
{
    FReadOnly = AValue;
    if (FHasMemo)
        FMemoReadOnly = AValue;
}

// --- data ----------------------------------------------------------------------------------

void TQyrPageSegment::SetHasChanged(bool AValue)
{
    FHasChanged = AValue;
    // Setting the mark touches the segment alone; clearing it goes down to the map, the grid and
    // the cells of its data rows.
    if (!AValue && FMap)
        FMap->SetHasChanged(false);
    if (AValue || !FGrid)
        return;
    FGrid->SetHasChanged(false);
    for (int r = 0, n = FGrid->RowCount(TQyrGridRowType::rtData); r < n; ++r) {
        const TQyrSgRow* row = FGrid->PeekRow(TQyrGridRowType::rtData, r);
        for (int c = 0; c < row->CellCount(); ++c)
            row->PeekCell(c)->SetHasChanged(false);
    }
}

void TQyrPageSegment::GridSellectAll(bool ASelect)
{
    if (!FGrid || FGrid->SelectionColumn < 0)
        return;
    TQyrPage* page = Page();
    const quint64 generation = page ? page->Generation() : 0;
    const int col = FGrid->SelectionColumn;
    TQyrSimpleGrid* grid = FGrid.get();
    const QString text = ASelect ? QStringLiteral("Y") : QStringLiteral("N");
    // Selecting marks only the rows on display, while clearing goes through all data rows, so none
    // that a filter hides stays selected.
    const TQyrGridRowType type = ASelect ? TQyrGridRowType::rtDisplayData : TQyrGridRowType::rtData;
    for (int r = 0; r < grid->RowCount(type); ++r) {
        // Each change may run a status handler that frees this segment, so the check after it
        // reads only locals.
        grid->GetRow(type, r)->GetCell(col)->SetTextChange(text, TQyrTextChange::AlwaysChanged);
        if (page && page->Generation() != generation)
            return;   // a status handler rebuilt the page
    }
    grid->Repaint();
}

QString TQyrPageSegment::GetDataTable(int AIndex)
{
    return SlotValue(FDataTable, AIndex);
}

void TQyrPageSegment::SetDataTable(int AIndex, const QString& AValue)
{
    SetSlotValue(FDataTable, AIndex, AValue);
}

QString TQyrPageSegment::GetDataKey(int AIndex)
{
    return SlotValue(FDataKey, AIndex);
}

void TQyrPageSegment::SetDataKey(int AIndex, const QString& AValue)
{
    SetSlotValue(FDataKey, AIndex, AValue);
}

QString TQyrPageSegment::GetQyrConName(int AIndex)
{
    return SlotValue(FDataConnection, AIndex);
}

void TQyrPageSegment::SetQyrConName(int AIndex, const QString& AValue)
{
    SetSlotValue(FDataConnection, AIndex, AValue);
}

// --- TQyrPageSegments ------------------------------------------------------------------------

TQyrPageSegments::TQyrPageSegments(TQyrPageCategory* ACategory)
    : FParents(TQyrPageParents::CreateFrom(ACategory->Parents()))
{
    FParents.Segments = this;
}

TQyrPageSegments::~TQyrPageSegments() = default;

TQyrPageSegment* TQyrPageSegments::Item(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseListIndexError(AIndex);
    return FItems[size_t(AIndex)].get();
}

TQyrPageSegment* TQyrPageSegments::Add()
{
    // The first segment is told that it is the first, which gives it the extra space at the top.
    // Items are held by pointer, so their addresses in the parent records stay valid when the
    // vector grows.
    FItems.push_back(std::make_unique<TQyrPageSegment>(this, FItems.empty()));
    return FItems.back().get();
}

TQyrPageSegment* TQyrPageSegments::Insert(int AIndex)
{
    Q_UNUSED(AIndex);
    return Add();
}
