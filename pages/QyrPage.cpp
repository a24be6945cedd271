/*
 * Holds the state of a page and walks its divisions, categories and segments to size them, save
 * them and report on them. Work that may run handlers goes through AllSegFunction, while SetStatus
 * and GetDebugInfos walk the tree plainly. Clear counts up FGeneration before it frees the tree,
 * and AllSegFunction stops as soon as that number differs. Deferred work is queued by name in
 * AddTimerTask and carried out by tick; what a task needs beyond its name waits in fields such as
 * FLinkParents and FLastCatOpenClose, which Clear resets.
 */
#include "pages/QyrPage.h"

#include "pages/QyrDiagram.h"
#include "pages/QyrMap.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPageSegment.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/QyrDataCache.h"
#include "pages/QyrSimpleGrid.h"

namespace {
// Selects the segment types whose grid counts for the editing status and whose columns appear in
// the debug text.
bool IsListOrGrid(TQyrPageSegmentType AType)
{
    using namespace QyrPageSegmentType;
    return AType == stValueList || AType == stGrid || AType == stXGrid || AType == stXXGrid;
}

// "%8.2f" with the process's decimal separator.
QString Fixed82(double AValue)
{
    // asprintf writes a point whatever the locale, so the replacement finds it. 12.5 becomes three
    // blanks and 12.50; a number wider than eight characters is not cut.
    QString s = QString::asprintf("%8.2f", AValue);
    s.replace(u'.', FormatSettings().DecimalSeparator);
    return s;
}
} // namespace

TQyrPage::TQyrPage() : FPrimaryDivs(std::make_unique<TQyrPagePrimaryDivs>(this)) {}

TQyrPage::~TQyrPage()
{
    ++FGeneration;
    // Frees the tree by hand while the task list, the button list and the link record still exist.
    // Left to the compiler, those members would go first, because they are declared after
    // FPrimaryDivs.
    FPrimaryDivs.reset();
}

void TQyrPage::CloseMaps()
{
    AllSegFunction([](TQyrPageSegment* ASegment) {
        if (TQyrMap* map = ASegment->Map())
            map->Close();
        return true;
    });
}

void TQyrPage::Clear()
{
    if (OnBeforeClear)
        OnBeforeClear();
    // The maps save their views while the page still stands.
    CloseMaps();
    // Counted up before the nodes are freed, so that a walk or an event raiser further up the call
    // stack finds a different number when control returns to it.
    ++FGeneration;
    // Queued tasks refer to what is being removed: drop them with it.
    FTimerTaskList.clear();
    // A tick that still arrives finds the list empty and does nothing, and the next AddTimerTask
    // raises OnTimerStart again.
    FTimerActive = false;
    // The link record and the last toggled category point into the tree that is about to be freed.
    // The link's command and value are plain text and may stay.
    FLinkParents = TQyrPageParents();
    FLastCatOpenClose = nullptr;
    FPageButtonList.clear();
    FPrimaryDivs->Clear();
}

// --- size and layout ------------------------------------------------------------

void TQyrPage::Resize(float AWidth, float AHeight)
{
    // A change of height alone skips both steps below. SetAutoSize has an effect only in divisions
    // whose categories have DoAutoSize set.
    const bool widthChanged = AWidth != FWidth;
    FWidth = AWidth;
    FHeight = AHeight;
    if (widthChanged) {
        // New widths: categories share them again, button docks flow again.
        for (int i = 0; i < FPrimaryDivs->Count(); ++i)
            FPrimaryDivs->Item(i)->Categories()->SetAutoSize();
        AllSegFunction([](TQyrPageSegment* ASeg) {
            if (ASeg->SegmentType() == TQyrPageSegmentType::stButtons)
                ASeg->PlaceDockControls();
            return true;
        });
    }
    Resize();
}

void TQyrPage::Resize()
{
    // The order depends on the kind. On pkPage the segments refresh their heights first and the
    // divisions calculate theirs afterwards; on pkDashHor the divisions get their share of the
    // page height first and the segments follow. For pkDashVert nothing is calculated here.
    switch (PageKind) {
    case TQyrPageKind::pkPage:
        AllSegFunction([](TQyrPageSegment* ASeg) {
            ASeg->RefreshHeight();
            return true;
        });
        for (int i = 0; i < FPrimaryDivs->Count(); ++i)
            FPrimaryDivs->Item(i)->CalcHeight();
        break;
    case TQyrPageKind::pkDashHor:
        FPrimaryDivs->ResizeHorz();
        AllSegFunction([](TQyrPageSegment* ASeg) {
            ASeg->RefreshHeight();
            return true;
        });
        break;
    case TQyrPageKind::pkDashVert:
        break;
    }
}

void TQyrPage::SetAutoSize()
{
    for (int i = 0; i < FPrimaryDivs->Count(); ++i) {
        TQyrPageCategories* cats = FPrimaryDivs->Item(i)->Categories();
        // Stays on, so later changes of the page width share the widths again.
        cats->DoAutoSize = true;
        cats->SetAutoSize();
    }
}

// --- walks ---------------------------------------------------------------------------

bool TQyrPage::AllSegFunction(const TAllSegFunction& AFunc)
{
    // The walk stops where a call rebuilt the page: what it would visit is gone.
    const quint64 generation = FGeneration;
    bool result = true;
    for (int d = 0; d < FPrimaryDivs->Count(); ++d) {
        TQyrPageCategories* cats = FPrimaryDivs->Item(d)->Categories();
        for (int c = 0; c < cats->Count(); ++c) {
            TQyrPageSegments* segs = cats->Item(c)->Segments();
            for (int s = 0; s < segs->Count(); ++s) {
                // A false result is remembered but does not end the walk.
                if (!AFunc(segs->Item(s)))
                    result = false;
                // Must come right after the call: once the page was rebuilt, cats and segs point
                // to freed collections, and even asking for their Count would be invalid.
                if (FGeneration != generation)
                    return result;
            }
        }
    }
    return result;
}

void TQyrPage::HideAllEdits()
{
    // Saving runs edit handlers; the walk stops where one rebuilt the page.
    AllSegFunction([](TQyrPageSegment* ASeg) {
        if (ASeg->Grid())
            ASeg->Grid()->HideEdit(true);
        return true;
    });
}

void TQyrPage::RecalcCells()
{
    AllSegFunction([](TQyrPageSegment* ASeg) {
        if (ASeg->Grid())
            ASeg->Grid()->RecalcCells();
        return true;
    });
}

void TQyrPage::RefreshOpenClose()
{
    AllSegFunction([](TQyrPageSegment* ASeg) {
        // Applies the open state to the columns only; unlike SetOpened, this does not itself raise
        // OnOpenClose or queue tasks.
        ASeg->SetColumnsOpenClose(ASeg->Category()->Opened());
        return true;
    });
}

void TQyrPage::SaveGridCache()
{
    TQyrDataCache* cache = FDataCache;
    if (!cache)
        return;
    AllSegFunction([cache](TQyrPageSegment* ASeg) {
        if (ASeg->Grid() && !ASeg->Grid()->GridCache.isEmpty())
            cache->SaveGridCache(*ASeg->Grid());
        return true;
    });
}

// --- status ----------------------------------------------------------------------------

void TQyrPage::SetStatus()
{
    // Runs after every stored cell text: a plain walk, no handler in it.
    bool editing = false;
    bool changed = false;
    for (int d = 0; d < FPrimaryDivs->Count(); ++d) {
        const TQyrPageCategories* cats = FPrimaryDivs->Item(d)->Categories();
        for (int c = 0; c < cats->Count(); ++c) {
            const TQyrPageSegments* segs = cats->Item(c)->Segments();
            for (int s = 0; s < segs->Count(); ++s) {
                const TQyrPageSegment* seg = segs->Item(s);
                editing = editing || (IsListOrGrid(seg->SegmentType()) && seg->Grid() && seg->Grid()->IsEditing());
                changed = changed || seg->HasChanged();
            }
        }
    }
    // Editing outranks changed: an open editor on a page with changed cells gives gsEditing. The
    // status is stored before OnStatus, so a handler reading GridStatus sees the new value. The
    // event comes on every call, even when the status is the same as before.
    FGridStatus = editing ? TQyrGridStatus::gsEditing : changed ? TQyrGridStatus::gsChanged : TQyrGridStatus::gsBrowse;
    if (OnStatus)
        OnStatus(this, FGridStatus);
}

// --- entry points ------------------------------------------------------------------------

void TQyrPage::SegButtonClick(const TQyrPageParents& AParents)
{
    if (OnSegButtonClick)
        OnSegButtonClick(AParents);
}

void TQyrPage::LinkClick(const TQyrPageParents& AParents, const QString& ACommand, const QString& ALinkValue)
{
    // There is room for one link. Two clicks before the next tick leave one queued "link" with the
    // data of the second, so OnLinkClick runs once.
    FLinkValue = ALinkValue;
    FLinkParents = AParents;
    FLinkCommand = ACommand;
    AddTimerTask(QStringLiteral("link"));
}

void TQyrPage::DoEditEvent(const TQyrPageParents& ASender, bool AAfter, QString& AText, bool& AAbort,
                           const QString& ACommand, bool AChanged)
{
    // Without a handler, AText and AAbort go back to the caller as they came.
    const TQyrPageEditEvent& handler = AAfter ? AfterEdit : BeforeEdit;
    if (handler)
        handler(ASender, AText, AAbort, ACommand, AChanged);
}

// --- task queue --------------------------------------------------------------------------

void TQyrPage::AddTimerTask(const QString& AName)
{
    // RunTask compares with lower-case names. With "repaint" and "link" waiting, adding "Repaint"
    // leaves "link", then "repaint".
    const QString name = LowerCase(AName);
    FTimerTaskList.removeOne(name);
    FTimerTaskList.append(name);
    // OnTimerStart is raised once and not again until tick has found the queue empty or Clear has
    // reset the flag.
    if (!FTimerActive) {
        FTimerActive = true;
        if (OnTimerStart)
            OnTimerStart();
    }
}

void TQyrPage::tick()
{
    // The timer stops one tick after the last task, not with it, so a task queued by that last
    // task needs no new start.
    if (FTimerTaskList.isEmpty()) {
        FTimerActive = false;
        return;
    }
    // The name leaves the queue before the task runs, so a handler may queue the same name again
    // or clear the page.
    RunTask(FTimerTaskList.takeFirst());
}

// A name that matches no branch is used up without effect.
void TQyrPage::RunTask(const QString& AName)
{
    if (AName == QLatin1String("repaint")) {
        if (OnRepaint)
            OnRepaint();
    } else if (AName == QLatin1String("dia_zoom0")) {
        // Only the category toggled last is zoomed: when two are toggled before this task runs,
        // the name is queued once and the second has replaced the first. After Clear the pointer
        // is null.
        if (TQyrPageCategory* category = FLastCatOpenClose)
            for (int i = 0; i < category->Segments()->Count(); ++i)
                if (TQyrDiagram* dia = category->Segments()->Item(i)->Dia()) {
                    dia->Zoom0();
                    dia->Repaint();
                }
    } else if (AName == QLatin1String("link")) {
        // Without a handler the remembered link is dropped, not kept for a later tick.
        if (OnLinkClick) {
            // The handler may clear the page, which resets the record.
            const TQyrPageParents parents = FLinkParents;
            const QString command = FLinkCommand;
            OnLinkClick(parents, command);
        }
    }
}

std::vector<std::shared_ptr<TQyrPageButton>> TQyrPage::PageButtons() const
{
    std::vector<std::shared_ptr<TQyrPageButton>> r;
    // The list holds weak pointers, so it keeps no button alive. Expired entries are passed over
    // here and stay in the list until Clear. The shared pointers returned do keep their buttons
    // alive as long as the caller holds them.
    for (const auto& weak : FPageButtonList)
        if (auto button = weak.lock())
            r.push_back(std::move(button));
    return r;
}

// --- debug infos ----------------------------------------------------------------------------

QString TQyrPage::GetDebugInfos() const
{
    // One value per line without indentation: the values after an index line such as "Cat: 0"
    // belong to that node until the next index line.
    QStringList lines;
    lines << QStringLiteral("Prim Count: %1").arg(FPrimaryDivs->Count());
    for (int d = 0; d < FPrimaryDivs->Count(); ++d) {
        const TQyrPagePrimaryDiv* div = FPrimaryDivs->Item(d);
        const TQyrPageCategories* cats = div->Categories();
        lines << QStringLiteral("Prim: %1").arg(d) << QStringLiteral("Size: ") + Fixed82(div->Size())
              << QStringLiteral("Cat Count: %1").arg(cats->Count());
        for (int c = 0; c < cats->Count(); ++c) {
            const TQyrPageCategory* cat = cats->Item(c);
            const TQyrPageSegments* segs = cat->Segments();
            lines << QStringLiteral("Cat: %1").arg(c) << QStringLiteral("Size: ") + Fixed82(cat->Size())
                  << QStringLiteral("Seg Count: %1").arg(segs->Count());
            for (int s = 0; s < segs->Count(); ++s) {
                const TQyrPageSegment* seg = segs->Item(s);
                lines << QStringLiteral("Seg: %1").arg(s)
                      << QStringLiteral("CalcedHeight: ") + Fixed82(seg->CalcedHeight());
                // Other segments end with their CalcedHeight; only lists and grids go on to the
                // panel height and the columns.
                if (!IsListOrGrid(seg->SegmentType()) || !seg->Grid())
                    continue;
                // The drawing area is the panel below the header, inside the
                // content margins (4 at top and bottom).
                lines << QStringLiteral("FPanelDesk.Height: ") +
                             Fixed82(std::max(0.0f, seg->PanelHeight() - seg->HeaderHeight() - 8));
                const TQyrSgColumns* cols = seg->Grid()->Columns();
                for (int n = 0; n < cols->Count(); ++n) {
                    const TQyrSgColumn* col = cols->Item(n);
                    lines << QStringLiteral("Col: %1").arg(n) << QStringLiteral("Fieldname: ") + col->CellFieldName()
                          << QStringLiteral("CalcedRect.Left: ") + Fixed82(col->CalcedRect.left())
                          << QStringLiteral("CalcedRect.Width: ") + Fixed82(col->CalcedRect.width())
                          << QStringLiteral("CalcedRect.Top: ") + Fixed82(col->CalcedRect.top())
                          << QStringLiteral("CalcedRect.Height: ") + Fixed82(col->CalcedRect.height());
                }
            }
        }
    }
    return lines.join(u'\n');
}
