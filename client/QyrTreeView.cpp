/*
 * Shows a tree model on a desk widget beside a scroll bar, and passes mouse, wheel and key input
 * to the model. The model answers through OnRepaint, which runs Sync: it copies the model's scroll
 * state to the bar and repaints the desk. Moving the bar goes the other way, through
 * SetScrollValue, and FSyncing keeps the two directions from feeding each other. The model may
 * belong to the view or to another owner, who must call Detach first if the model is to go before
 * the view.
 */
#include "client/QyrTreeView.h"

#include "client/QyrPainterCanvas.h"
#include "client/QyrTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

// The surface the rows are painted on; it clips its children.
class TQyrTreeView::TDesk : public QWidget
{
public:
    TDesk(TQyrTreeView& AView) : QWidget(&AView), FView(AView)
    {
        setAttribute(Qt::WA_StyledBackground);
        TQyrTheme::SetStyleName(*this, QStringLiteral("pushpanel2"));
    }

protected:
    void paintEvent(QPaintEvent* AEvent) override
    {
        QPainter painter(this);
        TQyrPainterCanvas canvas(painter);
        FView.FModel.Paint(canvas, QRectF(AEvent->rect()));
    }
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        // Worked out anew at each press, because the enabled state and the focus policy can change
        // between presses. It must be set before MouseDown, which gets no other word on focus.
        FView.FModel.CanFocus = FView.FModel.Enabled && FView.isEnabled() && FView.focusPolicy() != Qt::NoFocus;
        FView.FModel.MouseDown(AEvent->position().x(), AEvent->position().y());
    }

private:
    TQyrTreeView& FView;
};

TQyrTreeView::TQyrTreeView(QWidget* AParent) : TQyrTreeView(*new TQyrTree, AParent)
{
    // The delegated constructor has already bound FModel to the new tree; from here the view owns
    // it and deletes it with its members, after the destructor body has detached.
    FOwnModel.reset(&FModel);
}

TQyrTreeView::TQyrTreeView(TQyrTree& AModel, QWidget* AParent) : QWidget(AParent), FModel(AModel)
{
    setFocusPolicy(Qt::StrongFocus);
    FDesk = new TDesk(*this);
    FScrollBar = new QScrollBar(Qt::Vertical, this);
    FScrollBar->hide();
    FModel.SetColors(TQyrTheme::Active().Colors);
    FModel.OnRepaint = [this] { Sync(); };
    FModel.OnFocusRequest = [this] { setFocus(Qt::MouseFocusReason); };
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int AValue) {
        // Ignores changes Sync itself makes to the bar, so that just a move by the user reaches
        // the model.
        if (!FSyncing)
            FModel.SetScrollValue(AValue);
    });
}

TQyrTreeView::~TQyrTreeView()
{
    // A model kept by another owner no longer calls into this view.
    if (!FDetached)
        Detach();
}

void TQyrTreeView::Detach()
{
    FModel.OnRepaint = nullptr;
    FModel.OnFocusRequest = nullptr;
    FDetached = true;
}

TQyrTreeView* TQyrTreeView::Place(QWidget* AParent)
{
    auto* tree = new TQyrTreeView(AParent);
    TQyrAlignLayout::Of(*AParent).AddWidget(tree, TQyrAlign::Client, QMargins(8, 8, 8, 8));
    return tree;
}

TQyrTreeView* TQyrTreeView::Place(TQyrTree& AModel, QWidget* AParent)
{
    auto* tree = new TQyrTreeView(AModel, AParent);
    TQyrAlignLayout::Of(*AParent).AddWidget(tree, TQyrAlign::Client, QMargins(8, 8, 8, 8));
    return tree;
}

void TQyrTreeView::Sync()
{
    const TQyrTreeScrollBar& bar = FModel.ScrollBar();
    // Must be set before the range: setRange can clamp the value and emit valueChanged just as
    // setValue does.
    FSyncing = true;
    // The bar scrolls whole rows: its range ends where the last row is in view.
    FScrollBar->setPageStep(qMax(1, int(bar.ViewportSize)));
    // With Min 0, Max 10 and ViewportSize 7.5 the range ends at 3, rounded up so that the last row
    // can come fully into view. When everything fits, the range shrinks to Min.
    FScrollBar->setRange(int(bar.Min), qMax(int(bar.Min), int(std::ceil(bar.Max - bar.ViewportSize))));
    FScrollBar->setValue(int(bar.Value));
    FSyncing = false;
    // isVisibleTo also answers correctly while the window is not yet shown. Showing or hiding the
    // bar changes the desk's width, so the resize code is run directly; it does not use its event,
    // hence the null pointer.
    if (FScrollBar->isVisibleTo(this) != bar.Visible) {
        FScrollBar->setVisible(bar.Visible);
        resizeEvent(nullptr);
    }
    FDesk->update();
}

void TQyrTreeView::resizeEvent(QResizeEvent* AEvent)
{
    (void)AEvent;
    const int barWidth = FScrollBar->isVisibleTo(this) ? FScrollBar->sizeHint().width() : 0;
    FScrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    FDesk->setGeometry(0, 0, width() - barWidth, height());
    // The model needs the new size before Sync reads its scroll bar.
    FModel.SetSize(FDesk->width(), height());
    Sync();
}

bool TQyrTreeView::event(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::FocusIn: FModel.Focused = true; break;
    case QEvent::FocusOut: FModel.Focused = false; break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Before focus chaining and shortcuts: Tab and Enter stay here.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        int code = key->key();
        FModel.Focused = hasFocus();
        if (AEvent->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the key as a normal key press instead of
            // triggering a shortcut; that press then reaches DialogKey below.
            if (FModel.Focused) {
                AEvent->accept();
                return true;
            }
            break;
        }
        // A key the model turns down goes on to QWidget::event and gets Qt's usual handling.
        if (FModel.DialogKey(code)) {
            AEvent->accept();
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::event(AEvent);
}

void TQyrTreeView::wheelEvent(QWheelEvent* AEvent)
{
    const int delta = AEvent->angleDelta().y();
    // A purely horizontal turn has delta 0. An ignored event is passed on to the parent widget.
    if (delta != 0 && FModel.MouseWheel(delta))
        AEvent->accept();
    else
        AEvent->ignore();
}

void TQyrTreeView::SetTreeEnabled(bool AValue)
{
    FModel.Enabled = AValue;
    setFocusPolicy(AValue ? Qt::StrongFocus : Qt::NoFocus);
    FDesk->update();
}

void TQyrTreeView::changeEvent(QEvent* AEvent)
{
    // A widget disabled the Qt way (with its window, say) paints as disabled too.
    if (AEvent->type() == QEvent::EnabledChange)
        SetTreeEnabled(isEnabled());
    QWidget::changeEvent(AEvent);
}

QWidget* TQyrTreeView::Desk() const
{
    return FDesk;
}
