/*
 * Implements a category, which adds up the heights of its segments and opens or closes them
 * together, and the collection that owns the categories and shares the division's width among
 * them. The kind of division, read once at construction, decides whether a category's size is a
 * width or a height. SetOpened updates the segments first, then raises OnOpenClose, then has the
 * division's height calculated and queues the page's tasks. As the handler may rebuild the page,
 * the later steps run only if the generation is unchanged.
 */
#include "pages/QyrPageCategory.h"

#include "base/QyrError.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"

// --- TQyrPageCategory ---------------------------------------------------------------

TQyrPageCategory::TQyrPageCategory(TQyrPageCategories* ACategories, bool AFirst)
    : FParents(TQyrPageParents::CreateFrom(ACategories->Parents())),
      FIsVertical(!(FParents.PrimaryDiv && FParents.PrimaryDiv->IsVertical())), FHasSplitter(!AFirst)
{
    FParents.Category = this;
    FSegments = std::make_unique<TQyrPageSegments>(this);
}

TQyrPageCategory::~TQyrPageCategory() = default;

void TQyrPageCategory::SetSize(float AValue)
{
    FSize = AValue;
    if (FIsVertical)
        FPanelWidth = AValue;
    else
        FPanelHeight = AValue;
}

float TQyrPageCategory::PanelWidth() const
{
    // A negative value means that no width was set, so the division's width counts; 0 is a width
    // like any other.
    if (FPanelWidth >= 0)
        return FPanelWidth;
    return FParents.PrimaryDiv ? FParents.PrimaryDiv->PanelWidth() : 0;
}

float TQyrPageCategory::PanelHeight() const
{
    // Categories side by side fill their division's height.
    if (FIsVertical && FParents.PrimaryDiv)
        return FParents.PrimaryDiv->PanelHeight();
    return FPanelHeight;
}

float TQyrPageCategory::ScrollHeight() const
{
    // A panel lower than its header and bottom margin gives 0, not a negative height.
    return std::max(0.0f, PanelHeight() - HeaderHeight - BottomMargin);
}

void TQyrPageCategory::SetOpened(bool AValue)
{
    FOpened = AValue;
    FToggleGlyph = AValue ? QString(QChar(0xF146)) : QString(QChar(0xF0FE));
    for (int i = 0; i < FSegments->Count(); ++i) {
        TQyrPageSegment* seg = FSegments->Item(i);
        seg->ApplyOpenClose(AValue);
        seg->SetColumnsOpenClose(AValue);
    }
    TQyrPage* page = FParents.Page;
    // A category without OpenCloseIni toggles without the event.
    if (!OpenCloseIni.isEmpty() && page && page->OnOpenClose) {
        const quint64 generation = page->Generation();
        page->OnOpenClose(FParents);
        // Compares through the local page pointer, because FParents is freed along with the
        // category.
        if (page->Generation() != generation)
            return;   // the handler rebuilt the page: this category is gone
    }
    if (FParents.PrimaryDiv)
        FParents.PrimaryDiv->CalcHeight();
    if (page) {
        page->AddTimerTask(QStringLiteral("repaint"));
        // Set before the next tick can run, as "dia_zoom0" works on this category. The repaint is
        // queued ahead of it and so runs on an earlier tick.
        page->SetLastCatOpenClose(this);
        page->AddTimerTask(QStringLiteral("dia_zoom0"));
    }
}

float TQyrPageCategory::CalcHeight()
{
    using namespace QyrPageSegmentType;
    // Two visible segments 100 and 50 high give HeaderHeight + 158; hidden ones add nothing.
    float h = HeaderHeight + 8;
    for (int i = 0; i < FSegments->Count(); ++i) {
        TQyrPageSegment* seg = FSegments->Item(i);
        if (!seg->PanelVisible())
            continue;
        // Diagrams and maps get their height from the open state here, before it is added to the
        // sum.
        if (seg->SegmentType() == stDia || seg->SegmentType() == stMap)
            seg->SetPanelHeight(FOpened ? seg->MaxHeightOpened : seg->MaxHeightClosed);
        h += seg->PanelHeight();
    }
    return h;
}

// --- TQyrPageCategories -----------------------------------------------------------------

TQyrPageCategories::TQyrPageCategories(TQyrPagePrimaryDiv* ADivision)
    : FParents(TQyrPageParents::CreateFrom(ADivision->Parents()))
{
    FParents.Categories = this;
}

TQyrPageCategories::~TQyrPageCategories() = default;

TQyrPageCategory* TQyrPageCategories::Item(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseListIndexError(AIndex);
    return FItems[size_t(AIndex)].get();
}

TQyrPageCategory* TQyrPageCategories::Add()
{
    // AFirst is worked out before the new entry is in the list, so only the first category goes
    // without a splitter. The entries are owned pointers, so a category keeps its address when the
    // list grows.
    FItems.push_back(std::make_unique<TQyrPageCategory>(this, FItems.empty()));
    return FItems.back().get();
}

TQyrPageCategory* TQyrPageCategories::Insert(int AIndex)
{
    Q_UNUSED(AIndex);
    return Add();
}

void TQyrPageCategories::SetAutoSize()
{
    if (!DoAutoSize)
        return;
    int autoCount = 0;
    float autoSum = 0;
    float fixed = 0;
    for (const auto& cat : FItems) {
        if (cat->AutoSize) {
            ++autoCount;
            autoSum += cat->Size();
        } else
            fixed += cat->Size();
    }
    // Also keeps the division by autoCount below from meeting 0.
    if (autoCount == 0 || autoSum < 0)
        return;
    // What the fixed categories leave is shared in proportion to Size. A division 1000 wide with
    // 200 fixed and automatic sizes 1 and 3 gives 200 and 600; with sizes 0 and 0 each gets 400.
    const float width = (FParents.PrimaryDiv ? FParents.PrimaryDiv->PanelWidth() : 0) - fixed;
    // Sizes adding up to 0 share the width equally.
    for (const auto& cat : FItems)
        if (cat->AutoSize)
            cat->SetPanelWidth(autoSum != 0 ? width * cat->Size() / autoSum : width / float(autoCount));
}
