#pragma once
// The page, root of the page tree: primary divisions laid out by the page's
// kind, the page status computed from its segments, the events through
// which the form module learns what a person did, the check list, and the
// task queue that carries out deferred work one task per tick (a view drives
// tick() from a 20 ms timer; tests call it).
//
// Clear() drains the task queue and counts up Generation(): code that raised
// an event compares the generation afterwards and stops touching nodes that
// a handler freed by rebuilding the page.
//
// Errors: handlers may raise; their errors pass through. Main thread only.

#include "base/QyrStringList.h"
#include "base/QyrTypes.h"
#include "pages/QyrFormComponent.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageTypes.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TQyrComboHelper;

namespace QyrPageKind {
// pkPage: divisions stacked from the top; pkDashHor: the page height shared
// among the divisions; pkDashVert: divisions side by side as columns.
enum TQyrPageKind : uint8_t { pkPage, pkDashHor, pkDashVert };
}
using QyrPageKind::TQyrPageKind;

using TQyrPageEvent = std::function<void(const TQyrPageParents& ASender)>;
using TQyrPageEditEvent = std::function<void(const TQyrPageParents& ASender, QString& AText, bool& AAbort,
                                             const QString& ACommand, bool AChanged)>;
using TQyrPageStatusEvent = std::function<void(TQyrPage* ASender, TQyrGridStatus AStatus)>;
using TQyrPageLinkEvent = std::function<void(const TQyrPageParents& ASender, const QString& ACommand)>;
using TQyrGridFillLookupLiveEvent = std::function<void(TQyrPage* ASender, TQyrComboHelper* ALookupHelper,
                                                       TQyrSgCell* ACell)>;
using TQyrHeaderButtonClickedEvent = std::function<void(const TQyrPageParents& ASender, QChar AButton)>;
using TQyrPageDragDropCellEvent = std::function<void(const TQyrPageParents& ADrag, const TQyrPageParents& ADrop)>;
using TQyrHintEvent = std::function<void(const TQyrPageButton* ASender)>;
using TAllSegFunction = std::function<bool(TQyrPageSegment* ASegment)>;

// One named check of the check list; the form module fills and evaluates it.
struct TQyrCheck
{
    TQyrCheckType CheckType = TQyrCheckType::ctNone;
    QString Condition;
    QString Caption;
    QString Check;
    bool Failed = false;
};

class TQyrDataCache;

class TQyrPage : public TQyrFormComponent
{
public:
    TQyrPage();
    ~TQyrPage() override;
    TQyrPage(const TQyrPage&) = delete;
    TQyrPage& operator=(const TQyrPage&) = delete;

    TQyrPageKind PageKind = TQyrPageKind::pkPage;
    TQyrPagePrimaryDivs* PrimaryDivs() const { return FPrimaryDivs.get(); }
    // Removes every division with its categories and segments, empties the
    // button list, drains the task queue and counts up the generation.
    // OnBeforeClear comes first (the owner stops what still fills segments).
    void Clear();
    std::function<void()> OnBeforeClear;
    // Every map saves its view (once); Clear does it first, and the page's
    // owner before it lets the page go (tab close, program end).
    void CloseMaps();
    quint64 Generation() const { return FGeneration; }

    // --- size and layout ---------------------------------------------------------
    float Width() const { return FWidth; }
    float Height() const { return FHeight; }
    // The view's new size, then the layout by the page's kind.
    void Resize(float AWidth, float AHeight);
    void Resize();
    void SetAutoSize();

    // --- walks ----------------------------------------------------------------------
    // AFunc for every segment in tree order; true when every call was true
    // (and for a page without segments). Every segment is visited.
    bool AllSegFunction(const TAllSegFunction& AFunc);
    void HideAllEdits();
    void RecalcCells();
    void RefreshOpenClose();
    // Every grid with a cache key into the program's data cache (nothing
    // without one). The page's owner hands it the cache of its context.
    void SaveGridCache();
    void SetDataCache(TQyrDataCache* ACache) { FDataCache = ACache; }
    // The cache maps load their pictures through (null: none).
    TQyrDataCache* DataCache() const { return FDataCache; }

    // --- status -------------------------------------------------------------------
    // gsEditing when a list or grid segment shows its editor, gsChanged when
    // a segment has changed, else gsBrowse; stored, then OnStatus.
    void SetStatus();
    TQyrGridStatus GridStatus() const { return FGridStatus; }

    // --- entry points of the tree's controls -----------------------------------------
    void SegButtonClick(const TQyrPageParents& AParents);
    // Remembers the link and queues "link": OnLinkClick runs on a later tick.
    void LinkClick(const TQyrPageParents& AParents, const QString& ACommand, const QString& ALinkValue);
    void DoEditEvent(const TQyrPageParents& ASender, bool AAfter, QString& AText, bool& AAbort,
                     const QString& ACommand, bool AChanged);
    void VScrollChange() { AddTimerTask(QStringLiteral("repaint")); }

    // --- task queue --------------------------------------------------------------------
    // Lower-cased; a name already queued moves to the end.
    void AddTimerTask(const QString& AName);
    // One task off the queue; with an empty queue the timer stops.
    void tick();
    bool TimerActive() const { return FTimerActive; }
    const QStringList& TimerTasks() const { return FTimerTaskList; }
    void SetLastCatOpenClose(TQyrPageCategory* ACategory) { FLastCatOpenClose = ACategory; }

    QString GetDebugInfos() const;

    // --- events and lists ------------------------------------------------------------------
    TQyrPageEvent OnSegButtonClick;
    TQyrPageEditEvent BeforeEdit;
    TQyrPageEditEvent AfterEdit;
    TQyrPageStatusEvent OnStatus;
    TQyrPageEditEvent OnCellCalc;
    TQyrPageLinkEvent OnLinkClick;
    TQyrHintEvent OnHintMouseEnter;
    TQyrHintEvent OnHintMouseLeave;
    TQyrGridFillLookupLiveEvent OnFillLookupLiveEvent;
    TQyrHeaderButtonClickedEvent OnHeaderButtonClickedEvent;
    TQyrPageEvent OnCellButton;
    TQyrPageDragDropCellEvent OnPageDragDropCell;
    TQyrPageEvent OnSelectCell;
    TQyrPageEvent OnResizeCell;
    TQyrPageEvent OnOpenClose;
    // The view: paint the page again.
    std::function<void()> OnRepaint;
    // The view: a task was queued while none waited; start the 20 ms timer.
    std::function<void()> OnTimerStart;
    // The dialogs of a segment's F and H header buttons, set by the client.
    std::function<void(TQyrPageSegment*)> OnShowFilter;
    std::function<void(TQyrPageSegment*)> OnShowHistory;

    // Named TQyrCheck entries (owned through the list's objects).
    TQyrStringList CheckList;
    const QString& LinkValue() const { return FLinkValue; }
    // Buttons of the page's button segments; a removed button is gone from it.
    std::vector<std::shared_ptr<TQyrPageButton>> PageButtons() const;
    void AddPageButton(const std::shared_ptr<TQyrPageButton>& AButton) { FPageButtonList.push_back(AButton); }

private:
    TQyrDataCache* FDataCache = nullptr;
    void RunTask(const QString& AName);

    std::unique_ptr<TQyrPagePrimaryDivs> FPrimaryDivs;
    quint64 FGeneration = 0;
    float FWidth = 0;
    float FHeight = 0;
    TQyrGridStatus FGridStatus = TQyrGridStatus::gsBrowse;
    QString FLinkValue;
    TQyrPageParents FLinkParents;
    QString FLinkCommand;
    QStringList FTimerTaskList;
    bool FTimerActive = false;
    TQyrPageCategory* FLastCatOpenClose = nullptr;
    std::vector<std::weak_ptr<TQyrPageButton>> FPageButtonList;
};
