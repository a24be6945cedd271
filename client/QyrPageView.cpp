/*
 * Builds a tree of widgets for a TQyrPage, from divisions through categories to segments, and
 * keeps it in step with the model. Clicks, edits, resizes and timer ticks run through Call, which
 * reports an error and then either copies the model's state to the widgets with Sync or, when the
 * page's generation has changed, queues a Rebuild. FBuiltGeneration tells whether the model
 * pointers kept in FDivs, FCats and FSegs still hold. FSyncing keeps changes made by Sync from
 * coming back as user input. The page is held by reference, so Detach must be called before the
 * page is destroyed if the view lives longer.
 */
#include "client/QyrPageView.h"

#include "base/QyrError.h"
#include "client/QyrButtonDockView.h"
#include "client/QyrDeskView.h"
#include "client/QyrButtonView.h"
#include "client/QyrFonts.h"
#include "client/QyrGridView.h"
#include "client/QyrTheme.h"
#include "client/frmQyrFilter.h"
#include "client/frmQyrHistory.h"
#include "pages/QyrButtonDock.h"
#include "pages/QyrPageUtils.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {
QFont IconFont(const QString& AGlyph, double ASize = 16)
{
    return TQyrFonts::ToQFont(TQyrCanvasFont{TQyrPageUtils::FamilyIcons, ASize}, AGlyph);
}

QPushButton* GlyphButton(QWidget* AParent, const QString& AGlyph, double ASize = 16)
{
    auto* button = new QPushButton(AParent);
    button->setFont(IconFont(AGlyph, ASize));
    button->setText(AGlyph);
    // A click leaves the keyboard focus where it is, for instance in a memo being edited.
    button->setFocusPolicy(Qt::NoFocus);
    TQyrTheme::SetStyleName(*button, QStringLiteral("donetoolbutton"));
    return button;
}

// The inner widget of a scroll box, laid out by docking.
QWidget* ScrollContent(QScrollArea* AScroll)
{
    auto* content = new QWidget;
    TQyrAlignLayout::Of(*content);
    AScroll->setWidget(content);
    return content;
}
} // namespace

TQyrPageView::TQyrPageView(TQyrPage& APage, QWidget* AParent) : TQyrVertScrollBox(AParent), FPage(APage)
{
    FTimer.setInterval(TimerInterval);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    // The page starts the timer through this hook and Tick stops it. Both hooks capture this view,
    // so Detach has to clear them.
    FPage.OnTimerStart = [this] { FTimer.start(); };
    FPage.OnRepaint = [this] { viewport()->update(); };
    // The F header button of a grid segment opens the filter dialog.
    if (!FPage.OnShowFilter)
        FPage.OnShowFilter = [](TQyrPageSegment* ASeg) { TFrmQyrFilter::ShowSegment(ASeg); };
    // The H header button opens the change-history dialog.
    if (!FPage.OnShowHistory)
        FPage.OnShowHistory = [](TQyrPageSegment* ASeg) { TfrmQyrHistory::ShowSegment(ASeg); };
    // The page may have become active before the hook was set, and that start would otherwise be
    // missed.
    if (FPage.TimerActive())
        FTimer.start();
    Rebuild();
}

TQyrPageView* TQyrPageView::Place(TQyrPage& APage, QWidget* AParent)
{
    auto* view = new TQyrPageView(APage, AParent);
    TQyrAlignLayout::Of(*AParent).AddWidget(view, TQyrAlign::Client, QMargins(8, 8, 8, 8));
    return view;
}

TQyrPageView::~TQyrPageView()
{
    // The page may outlive its view.
    if (!FDetached)
        Detach();
}

void TQyrPageView::DetachCharts()
{
    // There is no content before the first build.
    if (!FContent)
        return;
    // Charts may let go of their models only while those exist, that is while the view is attached
    // and the page is still of the generation that was built. Otherwise they just forget them.
    const bool alive = !FDetached && FPage.Generation() == FBuiltGeneration;
    for (QWidget* widget : FContent->findChildren<QWidget*>())
        if (auto* chart = dynamic_cast<TQyrDeskViewBase*>(widget)) {
            if (alive)
                chart->Detach();
            else
                chart->Forget();
            // The callback captures this view, while the old chart lives on until its deferred
            // delete.
            chart->Alive = nullptr;
        }
}

void TQyrPageView::Detach()
{
    // Charts and grids come first because both steps read FDetached, which is set last. A second
    // call therefore takes the path for models that are gone.
    DetachCharts();
    // The grids let go as the charts do: for good when their models are gone.
    ReleaseGrids(FDetached || FPage.Generation() != FBuiltGeneration);
    FTimer.stop();
    FPage.OnTimerStart = nullptr;
    FPage.OnRepaint = nullptr;
    FDetached = true;
}

// --- building -----------------------------------------------------------------------

void TQyrPageView::Rebuild()
{
    // A rebuild queued by a handler may come after the form was cleared: the
    // page it would read may be gone by then.
    if (FDetached)
        return;
    // Must run before FSegs is cleared, as it finds the grids there.
    ReleaseGrids(FBuiltGeneration != FPage.Generation());
    if (FContent) {
        DetachCharts();
        // A widget whose event is running may be among the old ones.
        takeWidget();
        // takeWidget leaves the old content without an owner, so it is hidden now and deleted from
        // the event loop. Had it stayed in place, setWidget would have deleted it at once.
        FContent->hide();
        FContent->deleteLater();
    }
    FDivs.clear();
    FCats.clear();
    FSegs.clear();
    FContent = new QWidget;
    TQyrAlignLayout::Of(*FContent);
    TQyrPagePrimaryDivs* divs = FPage.PrimaryDivs();
    for (int i = 0; i < divs->Count(); ++i)
        BuildDivision(divs->Item(i));
    setWidget(FContent);
    // Has to be set before Sync, which compares it with the page and would otherwise call Rebuild
    // again without end.
    FBuiltGeneration = FPage.Generation();
    Sync();
}

void TQyrPageView::BuildDivision(TQyrPagePrimaryDiv* ADiv)
{
    // Vertical divisions stand side by side from the left, others are stacked from the top. Only
    // the docking side is chosen here; Sync sets the sizes.
    QWidget* panel = ADiv->IsVertical() ? TQyrPanel::Place(FContent, TQyrAlign::Left)
                                        : TQyrPanel::Place(FContent, TQyrAlign::Top, QMargins(0, 0, 2, 0));
    FDivs.emplace_back(ADiv, panel);
    TQyrPageCategories* cats = ADiv->Categories();
    for (int i = 0; i < cats->Count(); ++i)
        BuildCategory(cats->Item(i), panel);
}

void TQyrPageView::BuildCategory(TQyrPageCategory* ACat, QWidget* AParent)
{
    // Side by side: vertical bars and panels from the left; stacked: from the top.
    const bool side = ACat->IsVertical();
    if (ACat->HasSplitter())
        TQyrSplitterBar::Place(AParent, !side, side ? QMargins(2, 0, 0, 0) : QMargins());
    QWidget* panel = side ? TQyrPanel::Place(AParent, TQyrAlign::Left, QMargins(1, 0, 0, 0))
                          : TQyrPanel::Place(AParent, TQyrAlign::Top);
    panel->installEventFilter(this);   // a dragged splitter bar resizes it
    QWidget* header = TQyrPanel::Place(panel, TQyrAlign::Top);
    header->setFixedHeight(int(TQyrPageCategory::HeaderHeight));
    QPushButton* toggle = GlyphButton(header, ACat->ToggleGlyph());
    toggle->setFixedWidth(30);
    TQyrAlignLayout::Of(*header).AddWidget(toggle, TQyrAlign::Left);
    // Only the model is switched here. The Sync that follows in Call brings the new glyph and
    // panel size to the widgets.
    connect(toggle, &QPushButton::clicked, this, [this, ACat] { Call([ACat] { ACat->SetOpened(!ACat->Opened()); }); });
    auto* caption = new QLabel(header);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    TQyrAlignLayout::Of(*header).AddWidget(caption, TQyrAlign::Client, QMargins(2, 0, 0, 0));
    auto* scroll = new TQyrVertScrollBox(panel);
    TQyrAlignLayout::Of(*panel).AddWidget(scroll, TQyrAlign::Client, QMargins(0, 0, 0, int(TQyrPageCategory::BottomMargin)));
    QWidget* inner = ScrollContent(scroll);
    FCats.push_back({ACat, panel, toggle, caption, scroll});
    TQyrPageSegments* segs = ACat->Segments();
    for (int i = 0; i < segs->Count(); ++i)
        BuildSegment(segs->Item(i), inner, ACat, scroll);
}

void TQyrPageView::BuildSegment(TQyrPageSegment* ASeg, QWidget* AParent, TQyrPageCategory* ACat, QScrollArea* AScroll)
{
    // The values follow the order of the fields in TSegWidgets and must be changed along with it.
    // Parts a segment does not have stay null, which is how Sync and the look-ups tell that they
    // are missing.
    TSegWidgets w{ASeg, TQyrPanel::Place(AParent, TQyrAlign::Top), nullptr, nullptr, {}, nullptr, nullptr, nullptr, {}, ACat,
                  AScroll};
    w.HeaderRow = TQyrPanel::Place(w.Panel, TQyrAlign::Top);
    QWidget* headerPanel = TQyrPanel::Place(w.HeaderRow, TQyrAlign::Left);
    // A starting width; for a segment with a grid, Sync replaces it with the width of the columns.
    headerPanel->setFixedWidth(300);
    w.Label = new QLabel(headerPanel);
    const int top = ASeg->TopAdd();
    TQyrAlignLayout::Of(*headerPanel).AddWidget(w.Label, TQyrAlign::Client, QMargins(24, top + 7, 4, 1));
    // From the last letter to the first, each at the right end: they stand in the letters' order.
    const auto& letters = ASeg->HeaderButtons();
    // The index is unsigned, so it is tested before it is lowered: three letters give 2, 1, 0, and
    // an empty list gives no pass.
    for (size_t i = letters.size(); i-- > 0;) {
        const QChar letter = letters[i].Letter;
        QPushButton* button = GlyphButton(headerPanel, QString(letters[i].Glyph), 14);
        button->setFixedWidth(22);
        // The last letter stands at the right end and keeps 5 pixels from it, the others 1 pixel
        // from their neighbour.
        TQyrAlignLayout::Of(*headerPanel)
            .AddWidget(button, TQyrAlign::Right, QMargins(1, top + 6, i + 1 == letters.size() ? 5 : 1, 0));
        connect(button, &QPushButton::clicked, this,
                [this, ASeg, letter] { Call([ASeg, letter] { ASeg->SegHeaderButtonClick(letter); }); });
        // Put in front because the loop runs backwards, so the list ends up in the order of the
        // letters.
        w.HeaderButtons.insert(w.HeaderButtons.begin(), button);
    }
    if (ASeg->HasMemo()) {
        w.Memo = new QPlainTextEdit(w.Panel);
        TQyrTheme::SetStyleName(*w.Memo, ASeg->SegmentType() == TQyrPageSegmentType::stText
                                             ? QStringLiteral("memolabelstyle")
                                             : QStringLiteral("memotextstyle"));
        // Text segments show no scroll bars of their own; the category's scroll box moves them,
        // and eventFilter keeps the cursor in view.
        if (ASeg->SegmentType() == TQyrPageSegmentType::stText) {
            w.Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            w.Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        TQyrAlignLayout::Of(*w.Panel).AddWidget(w.Memo, TQyrAlign::Client, QMargins(24, 4, 4, 4));
        w.Memo->installEventFilter(this);
        QPlainTextEdit* memo = w.Memo;
        // The signal also comes when Sync writes the text, hence the test. After a user's edit the
        // model holds the same text as the memo, so the Sync that follows has no need to write it
        // back.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, ASeg, memo] {
            if (!FSyncing)
                Call([ASeg, memo] { ASeg->SetLines(memo->toPlainText().split(u'\n')); });
        });
    }
    // At most one chart is made, the first of diagram, map and picture that the segment has.
    QWidget* chart = nullptr;
    if (ASeg->Dia())
        chart = new TQyrDiagramView(ASeg->Dia(), w.Panel);
    else if (ASeg->Map())
        chart = new TQyrMapView(ASeg->Map(), w.Panel);
    else if (ASeg->Pic())
        chart = new TQyrPicView(ASeg->Pic(), w.Panel);
    if (chart) {
        const quint64 generation = FBuiltGeneration;
        static_cast<TQyrDeskViewBase*>(chart)->Alive = [this, generation] {
            return !FDetached && FPage.Generation() == generation;
        };
        TQyrAlignLayout::Of(*w.Panel).AddWidget(chart, TQyrAlign::Client, QMargins(4, 0, 4, 4));
    }
    if (TQyrSimpleGrid* grid = ASeg->Grid()) {
        w.Grid = new TQyrGridView(*grid, w.Panel);
        TQyrAlignLayout::Of(*w.Panel).AddWidget(w.Grid, TQyrAlign::Client, QMargins(8, 4, 8, 4));
        // The grid's own handlers run through Call as well, so their errors and rebuilds are
        // treated like those of a button.
        w.Grid->Run = [this](const std::function<void()>& AWork) { Call(AWork); };
        TQyrGridView* view = w.Grid;
        // The grid shows all its rows: the category's scroll box scrolls for it.
        grid->OnPageViewport = [AScroll, view](float& ADeskTop, float& AViewportY, float& AViewportHeight) {
            if (!AScroll->widget())
                return false;
            ADeskTop = float(view->Desk()->mapTo(AScroll->widget(), QPoint(0, 0)).y());
            AViewportY = float(AScroll->verticalScrollBar()->value());
            AViewportHeight = float(AScroll->viewport()->height());
            return true;
        };
        // Home and End go to the limits and ignore the delta; other requests move by the rounded
        // delta, and the bar stops at its ends.
        grid->OnPageScroll = [AScroll](TQyrPageScroll AHow, float ADelta) {
            QScrollBar* bar = AScroll->verticalScrollBar();
            if (AHow == TQyrPageScroll::Home)
                bar->setValue(bar->minimum());
            else if (AHow == TQyrPageScroll::End)
                bar->setValue(bar->maximum());
            else
                bar->setValue(bar->value() + qRound(ADelta));
        };
    }
    if (ASeg->SegmentType() == TQyrPageSegmentType::stButtons) {
        w.Dock = new TQyrButtonDockView(w.Panel);
        TQyrAlignLayout::Of(*w.Panel).AddWidget(w.Dock, TQyrAlign::Top, QMargins(16, 0, 0, 0));
        for (const auto& model : ASeg->ButtonList()) {
            auto* button = new TQyrButtonView(w.Dock);
            button->setText(model->Caption);
            // No tool tip: pages show hints through OnHintMouseEnter and OnHintMouseLeave.
            button->setFixedWidth(int(model->Item.Width));
            button->setProperty("tag", model->Item.Tag);
            // Lets eventFilter see the mouse enter and leave the button, which is where the hints
            // come from.
            button->installEventFilter(this);
            TQyrPageButton* m = model.get();
            connect(button, &QPushButton::clicked, this, [this, ASeg, m] { Call([ASeg, m] { ASeg->ButtonClick(m); }); });
            w.Buttons.emplace_back(button, m);
        }
    }
    // The handlers above captured plain pointers and not w, so it can be moved into the list.
    FSegs.push_back(std::move(w));
}

// --- following the model ---------------------------------------------------------------

void TQyrPageView::Sync()
{
    // The stored model pointers must not be read once the generation differs. Rebuild ends with a
    // Sync of its own, so nothing is left to do here.
    if (FBuiltGeneration != FPage.Generation()) {
        Rebuild();
        return;
    }
    // Stays set for the whole pass, layout included: sizing a category's panel raises the resize
    // event that eventFilter would take for a dragged splitter bar.
    FSyncing = true;
    for (const auto& [div, panel] : FDivs) {
        if (div->IsVertical())
            panel->setFixedWidth(qRound(div->Size()));
        else
            panel->setFixedHeight(qRound(div->Size()));
    }
    for (const TCatWidgets& c : FCats) {
        const QString glyph = c.Model->ToggleGlyph();
        // The font is chosen for the glyph, so both change together when the category opens or
        // closes.
        c.Toggle->setFont(IconFont(glyph));
        c.Toggle->setText(glyph);
        c.Caption->setText(c.Model->Caption());
        if (c.Model->IsVertical())
            c.Panel->setFixedWidth(qMax(0, qRound(c.Model->PanelWidth())));
        else
            c.Panel->setFixedHeight(qMax(0, qRound(c.Model->PanelHeight())));
    }
    for (const TSegWidgets& s : FSegs) {
        TQyrPageSegment* seg = s.Model;
        s.Panel->setVisible(seg->PanelVisible());
        s.Panel->setFixedHeight(qMax(0, qRound(seg->PanelHeight())));
        s.HeaderRow->setFixedHeight(qRound(seg->HeaderHeight()));
        s.Label->setText(seg->Header());
        // A grid's layout gives its header panel the width of its columns.
        if (s.Grid)
            s.Label->parentWidget()->setFixedWidth(qRound(seg->Grid()->HeaderPanelWidth));
        if (s.Memo) {
            const QString text = seg->Lines().join(u'\n');
            // Writing the text again would put the cursor back to the start and clear the undo
            // list, so it is done only when the text differs.
            if (s.Memo->toPlainText() != text)
                s.Memo->setPlainText(text);
            s.Memo->setReadOnly(seg->MemoReadOnly());
            s.Memo->setVisible(seg->MemoVisible());
            s.Memo->setLineWrapMode(seg->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        }
        for (const auto& [button, model] : s.Buttons)
            button->setEnabled(model->Enabled);
        if (s.Dock)
            s.Dock->PlaceControls();
        if (s.Grid)
            s.Grid->Sync();
    }
    LayOutContent();
    FSyncing = false;
    viewport()->update();
}

void TQyrPageView::LayOutContent()
{
    // Bands stack from the top and the page scrolls when they are taller than it.
    int height = viewport()->height();
    // Only this kind of page can grow beyond the window. Divisions of 300 and 500 in a viewport of
    // 600 give 800, so 200 pixels are scrolled; smaller sums keep the full viewport height.
    if (FPage.PageKind == TQyrPageKind::pkPage) {
        int sum = 0;
        for (const auto& [div, panel] : FDivs)
            sum += qRound(div->Size());
        height = qMax(height, sum);
    }
    FContent->setMinimumHeight(height);
    for (const TCatWidgets& c : FCats) {
        // A category's scroll box holds its segments one under the other.
        int sum = 0;
        // Hidden segments take no room: visible ones of 120 and 80 give 200, whatever else the
        // category holds.
        for (const TSegWidgets& s : FSegs)
            if (s.Category == c.Model && s.Model->PanelVisible())
                sum += qRound(s.Model->PanelHeight());
        if (QWidget* inner = c.Scroll->widget())
            inner->setMinimumHeight(sum);
    }
}

// The common way for an event to change the model. An EQyrError goes to OnError, if one is set,
// and the widgets are still brought in line afterwards, since the work may have changed something
// before it failed. Other exceptions pass through.
void TQyrPageView::Call(const std::function<void()>& AWork)
{
    try {
        AWork();
    } catch (const EQyrError& e) {
        if (OnError)
            OnError(e.message());
    }
    if (FPage.Generation() != FBuiltGeneration) {
        // The handler rebuilt the page; the widget whose event runs now may
        // be one of those to go, so the new ones come after it returns.
        ReleaseGrids(true);
        // With this view as its context, the call is dropped if the view is destroyed first.
        // Rebuild itself returns early if the view was detached in the meantime.
        QTimer::singleShot(0, this, [this] { Rebuild(); });
    }
    else
        Sync();
}

void TQyrPageView::Tick()
{
    Call([this] { FPage.tick(); });
    // Checked after the tick, which may have ended the last activity; a later one starts the timer
    // again through OnTimerStart.
    if (!FPage.TimerActive())
        FTimer.stop();
}

void TQyrPageView::resizeEvent(QResizeEvent* AEvent)
{
    TQyrVertScrollBox::resizeEvent(AEvent);
    // The viewport is measured after the base class has handled the event. The Sync in Call then
    // gives the widgets the sizes the page worked out.
    Call([this] { FPage.Resize(float(viewport()->width()), float(viewport()->height())); });
}

bool TQyrPageView::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::Resize && !FSyncing) {
        // Only a splitter bar resizes a category's panel outside Sync: the
        // model takes the new size.
        for (const TCatWidgets& c : FCats)
            if (c.Panel == AObject) {
                const int size = c.Model->IsVertical() ? c.Panel->width() : c.Panel->height();
                const int model = qRound(c.Model->IsVertical() ? c.Model->PanelWidth() : c.Model->PanelHeight());
                // Compared with the rounded model size, because widgets have whole pixels: a model
                // at 200.4 and a panel at 200 count as equal and nothing is sent back.
                if (size != model) {
                    TQyrPageCategory* cat = c.Model;
                    Call([cat, size] { cat->SetSize(float(size)); });
                }
                // False lets the panel handle the resize as usual.
                return false;
            }
    } else if (AEvent->type() == QEvent::KeyPress) {
        for (const TSegWidgets& s : FSegs) {
            if (s.Memo != AObject)
                continue;
            const int key = static_cast<QKeyEvent*>(AEvent)->key();
            // The filter runs before the memo handles the key, so the cursor is still on its old
            // line. The step of 16 down or -16 up allows for the move to come; other keys count as
            // no move.
            const float step = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down ? 16
                               : key == Qt::Key_Up                                                  ? -16
                                                                                                    : 0;
            QScrollBar* bar = s.Scroll->verticalScrollBar();
            // The memo's top is taken within the scrolled content, so it can be compared with the
            // bar's value.
            const float top = float(s.Memo->mapTo(s.Scroll->widget(), QPoint(0, 0)).y());
            const float delta = TQyrPageSegment::MemoScrollDelta(top, float(s.Memo->cursorRect().top()), step,
                                                                 float(bar->value()), float(s.Scroll->viewport()->height()));
            // The delta is subtracted: -16 at a value of 100 scrolls down to 116. The key is not
            // consumed and still reaches the memo.
            if (delta != 0)
                bar->setValue(bar->value() - qRound(delta));
        }
    } else if (AEvent->type() == QEvent::Enter || AEvent->type() == QEvent::Leave) {
        for (const TSegWidgets& s : FSegs)
            for (const auto& [button, model] : s.Buttons)
                if (button == AObject) {
                    // Refers to the page's own handler, which may be empty; then nothing is
                    // called, and no Sync runs for the event.
                    const auto& hint = AEvent->type() == QEvent::Enter ? FPage.OnHintMouseEnter : FPage.OnHintMouseLeave;
                    TQyrPageButton* m = model;
                    if (hint)
                        Call([&hint, m] { hint(m); });
                    return false;
                }
    }
    return TQyrVertScrollBox::eventFilter(AObject, AEvent);
}

// --- look-ups ----------------------------------------------------------------------------

const TQyrPageView::TSegWidgets* TQyrPageView::SegWidgets(const TQyrPageSegment* ASeg) const
{
    // Found by the model's address. The result points into FSegs and holds only until the next
    // Rebuild clears the list; callers get null for a segment that is not on the page.
    for (const TSegWidgets& s : FSegs)
        if (s.Model == ASeg)
            return &s;
    return nullptr;
}

QWidget* TQyrPageView::DivisionPanel(const TQyrPagePrimaryDiv* ADiv) const
{
    for (const auto& [div, panel] : FDivs)
        if (div == ADiv)
            return panel;
    return nullptr;
}

QWidget* TQyrPageView::SegmentPanel(const TQyrPageSegment* ASeg) const
{
    const TSegWidgets* s = SegWidgets(ASeg);
    return s ? s->Panel : nullptr;
}

QAbstractButton* TQyrPageView::ToggleButton(const TQyrPageCategory* ACat) const
{
    for (const TCatWidgets& c : FCats)
        if (c.Model == ACat)
            return c.Toggle;
    return nullptr;
}

QLabel* TQyrPageView::HeaderLabel(const TQyrPageSegment* ASeg) const
{
    const TSegWidgets* s = SegWidgets(ASeg);
    return s ? s->Label : nullptr;
}

std::vector<QAbstractButton*> TQyrPageView::HeaderButtons(const TQyrPageSegment* ASeg) const
{
    const TSegWidgets* s = SegWidgets(ASeg);
    // A copy of the list; it is empty both for an unknown segment and for one without header
    // letters.
    return s ? s->HeaderButtons : std::vector<QAbstractButton*>();
}

QPlainTextEdit* TQyrPageView::Memo(const TQyrPageSegment* ASeg) const
{
    const TSegWidgets* s = SegWidgets(ASeg);
    return s ? s->Memo : nullptr;
}

TQyrButtonDockView* TQyrPageView::Dock(const TQyrPageSegment* ASeg) const
{
    const TSegWidgets* s = SegWidgets(ASeg);
    return s ? s->Dock : nullptr;
}

TQyrGridView* TQyrPageView::GridView(const TQyrPageSegment* ASeg) const
{
    const TSegWidgets* w = SegWidgets(ASeg);
    return w ? w->Grid : nullptr;
}

// With AModelsGone the grid's model must not be touched, so the view is only orphaned. That can
// happen twice to the same grid, first in Call and again in the Rebuild it queued, so Orphan has
// to bear a second call.
void TQyrPageView::ReleaseGrids(bool AModelsGone)
{
    for (TSegWidgets& s : FSegs)
        if (s.Grid) {
            if (AModelsGone)
                s.Grid->Orphan();
            else {
                s.Grid->Detach();
                // These handlers capture the old scroll box and view. The model stays in use, so
                // it must not keep them once those widgets go.
                s.Model->Grid()->OnPageViewport = nullptr;
                s.Model->Grid()->OnPageScroll = nullptr;
            }
        }
}
