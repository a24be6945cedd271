/*
 * Owns the divisions of a page and works out their sizes in two ways. On a plain page CalcHeight
 * takes the tallest category; ResizeHorz shares out the page height instead. Both end in SetSize,
 * which has the categories share their width again.
 */
#include "pages/QyrPagePrimaryDiv.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "pages/QyrPage.h"

// --- TQyrPagePrimaryDiv -----------------------------------------------------------

TQyrPagePrimaryDiv::TQyrPagePrimaryDiv(TQyrPagePrimaryDivs* ADivisions)
    : FParents(TQyrPageParents::CreateFrom(ADivisions->Parents())),
      FIsVertical(FParents.Page && FParents.Page->PageKind == TQyrPageKind::pkDashVert)
{
    // Set before the categories are made, because a node takes over its parent's record when it is
    // created.
    FParents.PrimaryDiv = this;
    FCategories = std::make_unique<TQyrPageCategories>(this);
}

TQyrPagePrimaryDiv::~TQyrPagePrimaryDiv() = default;

void TQyrPagePrimaryDiv::SetSize(float AValue)
{
    // Segments call CalcHeight after many small changes; an equal size stops here and costs no new
    // layout.
    if (AValue == FSize)
        return;
    FSize = AValue;
    FCategories->SetAutoSize();
}

void TQyrPagePrimaryDiv::CalcHeight()
{
    if (!AutoSize || !FParents.Page || FParents.Page->PageKind != TQyrPageKind::pkPage)
        return;
    // Categories of 120 and 64 give 120; without any category the height is 38.
    float h = MinHeight;
    for (int i = 0; i < FCategories->Count(); ++i)
        h = std::max(h, FCategories->Item(i)->CalcHeight());
    SetSize(h);
}

float TQyrPagePrimaryDiv::PanelWidth() const
{
    if (FIsVertical)
        return FSize;
    // A band spans the page less its right margin of 2.
    return FParents.Page ? std::max(0.0f, FParents.Page->Width() - 2) : 0;
}

float TQyrPagePrimaryDiv::PanelHeight() const
{
    if (!FIsVertical)
        return FSize;
    return FParents.Page ? FParents.Page->Height() : 0;
}

// --- TQyrPagePrimaryDivs ----------------------------------------------------------

TQyrPagePrimaryDivs::TQyrPagePrimaryDivs(TQyrPage* APage)
{
    FParents.Page = APage;
    FParents.PrimaryDivs = this;
}

TQyrPagePrimaryDivs::~TQyrPagePrimaryDivs() = default;

TQyrPagePrimaryDiv* TQyrPagePrimaryDivs::Item(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseListIndexError(AIndex);
    return FItems[size_t(AIndex)].get();
}

TQyrPagePrimaryDiv* TQyrPagePrimaryDivs::Add()
{
    FItems.push_back(std::make_unique<TQyrPagePrimaryDiv>(this));
    return FItems.back().get();
}

TQyrPagePrimaryDiv* TQyrPagePrimaryDivs::Insert(int AIndex)
{
    Q_UNUSED(AIndex);
    return Add();
}

TQyrPageSegment* TQyrPagePrimaryDivs::FindSegmentByName(const QString& AName) const
{
    for (const auto& div : FItems) {
        const TQyrPageCategories* cats = div->Categories();
        for (int c = 0; c < cats->Count(); ++c) {
            const TQyrPageSegments* segs = cats->Item(c)->Segments();
            for (int s = 0; s < segs->Count(); ++s)
                if (CompareText(segs->Item(s)->SegmentName, AName) == 0)
                    return segs->Item(s);
        }
    }
    return nullptr;
}

void TQyrPagePrimaryDivs::ResizeHorz()
{
    const int n = Count();
    if (n == 0 || !FParents.Page)
        return;
    int autoCount = 0;
    float fixed = 0;
    float total = 0;
    for (const auto& div : FItems) {
        total += div->Size();
        if (div->AutoSize)
            ++autoCount;
        else
            fixed += div->Size();
    }
    const float free = FParents.Page->Height() - fixed;
    // Nothing is fixed here, so free is the whole page height: sizes 100 and 300 on a height of
    // 800 become 200 and 600. The total was taken beforehand, so the sizes set in the loop don't
    // disturb it.
    if (autoCount == n) {
        // In the proportion of the current sizes; sizes adding up to 0 share equally.
        for (const auto& div : FItems)
            div->SetSize(total != 0 ? div->Size() * free / total : free / float(n));
        return;
    }
    // Equal shares, whatever the sizes were: a height of 600 with 200 fixed gives two self-sizing
    // divisions 200 each. Without any of them autoCount is 0, but then nothing is divided by it.
    for (const auto& div : FItems)
        if (div->AutoSize)
            div->SetSize(free / float(autoCount));
}
