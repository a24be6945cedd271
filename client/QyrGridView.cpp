/*
 * Connects a grid model to Qt widgets in both directions. Mouse, key, wheel and scroll events are
 * turned into model calls, which go through Call so that the owner's Run hook can wrap them. The
 * model answers through OnRepaint, which runs Sync to copy its bars and editor state onto the
 * widgets and to repaint the desk. FSyncing marks that copying, so that widget signals it causes
 * are not sent back to the model. Once FDetached is set, the handlers leave the model alone, and
 * since a call may set it, code that goes on to use the model checks it again.
 */
#include "client/QyrGridView.h"

#include "client/QyrComboBoxAdapter.h"
#include "client/QyrComboBoxView.h"
#include "client/QyrPainterCanvas.h"
#include "client/QyrTheme.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

// The surface the cells are painted on; it clips the editors.
class TQyrGridView::TDesk : public QWidget
{
public:
    explicit TDesk(TQyrGridView& AView) : QWidget(&AView), FView(AView)
    {
        // Without this attribute Qt does not draw a style sheet background on a plain QWidget
        // subclass.
        setAttribute(Qt::WA_StyledBackground);
        TQyrTheme::SetStyleName(*this, QStringLiteral("pushpanel2"));
        // Delivers moves with no button held, which the cursor change in mouseMoveEvent depends
        // on.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* AEvent) override
    {
        if (FView.FDetached)
            return;
        QPainter painter(this);
        TQyrPainterCanvas canvas(painter);
        FView.FModel.DeskPaint(canvas, QRectF(AEvent->rect()));
    }
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        const QPointF p = AEvent->position();
        FView.Call([&] { FView.FModel.MouseDown(AEvent->button(), float(p.x()), float(p.y()), false); });
    }
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override
    {
        const QPointF p = AEvent->position();
        FView.Call([&] { FView.FModel.MouseDown(AEvent->button(), float(p.x()), float(p.y()), true); });
    }
    void mouseMoveEvent(QMouseEvent* AEvent) override
    {
        const QPointF p = AEvent->position();
        FView.Call([&] { FView.FModel.MouseMove(float(p.x()), float(p.y())); });
        // Checked again because the call just made may have detached the view.
        if (!FView.FDetached)
            setCursor(FView.FModel.SizeCursor ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent* AEvent) override
    {
        const QPointF p = AEvent->position();
        FView.Call([&] { FView.FModel.MouseUp(AEvent->button(), float(p.x()), float(p.y())); });
    }
    void leaveEvent(QEvent*) override
    {
        // Reports a point outside the desk, so the model does not keep the last position inside
        // it.
        FView.Call([&] { FView.FModel.MouseMove(-1, -1); });
    }

private:
    TQyrGridView& FView;
};

// The inline edit: characters pass the model's key filter first; Tab, the
// key releases and the text go to the model.
class TQyrGridView::TEdit : public QLineEdit
{
public:
    explicit TEdit(TQyrGridView& AView) : QLineEdit(AView.FDesk), FView(AView)
    {
        hide();
        setFrame(false);
        // textEdited fires for the user's edits but not for setText, so text coming from the model
        // is not echoed back to it.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& AText) {
            if (!FView.FDetached)
                FView.FModel.Edit.Text = AText;
        });
    }

protected:
    bool event(QEvent* AEvent) override
    {
        // Tab has to be caught here, because QWidget::event uses it to move the focus before
        // keyPressEvent would see it.
        if (AEvent->type() == QEvent::KeyPress && !FView.FDetached) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                FView.Call([&] { FView.FModel.DialogKey(key->key(), key->modifiers()); });
                return true;
            }
        }
        return QLineEdit::event(AEvent);
    }
    void keyPressEvent(QKeyEvent* AEvent) override
    {
        if (FView.FDetached)
            return;
        const QString text = AEvent->text();
        // Keys without a single printable character, such as Backspace and the arrows, skip the
        // filter and go straight to the line edit.
        if (text.size() == 1 && text.at(0).isPrint()) {
            QChar c = text.at(0);
            const QString before = FView.FModel.Edit.Text;
            FView.FModel.EditFilterKey(c);
            // A nulled character means the filter has consumed the key, so the line edit must not
            // insert it.
            if (c.isNull()) {
                // A date letter rewrote the edit's text.
                if (FView.FModel.Edit.Text != before)
                    setText(FView.FModel.Edit.Text);
                return;
            }
        }
        QLineEdit::keyPressEvent(AEvent);
    }
    void keyReleaseEvent(QKeyEvent* AEvent) override
    {
        QLineEdit::keyReleaseEvent(AEvent);
        if (FView.FDetached || AEvent->isAutoRepeat())
            return;
        // Taken after the base class has handled the release, so the model works on the current
        // text.
        FView.FModel.Edit.Text = text();
        FView.Call([&] { FView.FModel.EditKeyUp(AEvent->key(), AEvent->modifiers()); });
    }

private:
    TQyrGridView& FView;
};

// The lookup combo: its closed list closes the editor with saving.
class TQyrGridView::TCombo : public TQyrComboBoxView
{
public:
    explicit TCombo(TQyrGridView& AView) : TQyrComboBoxView(AView.FDesk), FView(AView)
    {
        hide();
        setMaxVisibleItems(12);
        Model().TabCloses = true;
    }
    void hidePopup() override
    {
        TQyrComboBoxView::hidePopup();
        // Hiding a combo box also closes its list. When SyncEditors does that, FSyncing is set and
        // the closing is not reported as a choice by the user.
        if (FView.FDetached || FView.FSyncing || FView.FModel.EditorShown() != TQyrClientEditComp::ecCombo)
            return;
        TQyrComboBoxAdapter adapter(*this);
        // The chosen index and the Tab flag must reach the model before ComboClosePopup runs. The
        // view's own flag is then cleared so that the next closing does not inherit it.
        FView.FModel.ComboItems.SetItemIndex(adapter.ItemIndex());
        FView.FModel.Combo.WithTabClosed = Model().WithTabClosed;
        Model().WithTabClosed = false;
        FView.Call([this] { FView.FModel.ComboClosePopup(); });
    }

private:
    TQyrGridView& FView;
};

TQyrGridView::TQyrGridView(TQyrSimpleGrid& AModel, QWidget* AParent) : QWidget(AParent), FModel(AModel)
{
    setFocusPolicy(Qt::StrongFocus);
    // The desk comes before the editors, which take it as their parent.
    FDesk = new TDesk(*this);
    FVertBar = new QScrollBar(Qt::Vertical, this);
    FHorzBar = new QScrollBar(Qt::Horizontal, this);
    FVertBar->hide();
    FHorzBar->hide();
    FEdit = new TEdit(*this);
    FCombo = new TCombo(*this);
    FModel.Colors = TQyrTheme::Active().Colors;
    // The same measure that LayOut uses for the bars, so the model's and the widgets' idea of the
    // bar size agree.
    FModel.ScrollBarSize = float(FHorzBar->sizeHint().height());
    // Both callbacks capture this view, so they must be cleared before it goes while the model
    // lives on; Detach does that.
    FModel.OnRepaint = [this] { Sync(); };
    FModel.OnFocusRequest = [this] { setFocus(Qt::MouseFocusReason); };
    connect(FVertBar, &QScrollBar::valueChanged, this, [this](int AValue) {
        // setValue in Sync also raises valueChanged; without this check the model's own scroll
        // position would come back to it as a user's scroll.
        if (!FSyncing)
            Call([this, AValue] { FModel.SetVertScroll(AValue); });
    });
    connect(FHorzBar, &QScrollBar::valueChanged, this, [this](int AValue) {
        if (!FSyncing)
            Call([this, AValue] { FModel.SetHorzScroll(AValue); });
    });
}

TQyrGridView::~TQyrGridView()
{
    // After Orphan the model is gone, so Detach, which writes to it, must not run.
    if (!FDetached)
        Detach();
}

void TQyrGridView::Detach()
{
    if (FDetached)
        return;
    FModel.OnRepaint = nullptr;
    FModel.OnFocusRequest = nullptr;
    FModel.Focused = false;
    FDetached = true;
}

QWidget* TQyrGridView::Desk() const
{
    return FDesk;
}

QLineEdit* TQyrGridView::EditWidget() const
{
    return FEdit;
}

QComboBox* TQyrGridView::ComboWidget() const
{
    return FCombo;
}

void TQyrGridView::Call(const std::function<void()>& AWork)
{
    if (FDetached)
        return;
    // Callers pass lambdas that capture locals by reference and read results straight afterwards,
    // so Run must do the work before it returns and must not store it for later.
    if (Run)
        Run(AWork);
    else
        AWork();
}

void TQyrGridView::LayOut()
{
    const int bar = FHorzBar->sizeHint().height();
    // isVisibleTo tells whether the bar would show once the grid does, so the layout is right even
    // while the grid is hidden. With both bars 15 thick, a 300 by 200 grid leaves a desk of 285 by
    // 185.
    const int right = FVertBar->isVisibleTo(this) ? bar : 0;
    const int bottom = FHorzBar->isVisibleTo(this) ? bar : 0;
    FVertBar->setGeometry(width() - right, 0, right, height());
    FHorzBar->setGeometry(0, height() - bottom, width() - right, bottom);
    FDesk->setGeometry(0, 0, width() - right, height() - bottom);
}

void TQyrGridView::Sync()
{
    if (FDetached)
        return;
    FSyncing = true;
    const TQyrGridScrollBar& v = FModel.VertBar;
    // A Qt bar's maximum is its last start position, not the content's end: a Max of 1000 with a
    // viewport of 300 gives the range 0 to 700. Content smaller than the viewport gives 0.
    FVertBar->setRange(0, qMax(0, int(v.Max - v.ViewportSize)));
    FVertBar->setPageStep(qMax(1, int(v.ViewportSize)));
    FVertBar->setValue(int(v.Value));
    const TQyrGridScrollBar& h = FModel.HorzBar;
    FHorzBar->setRange(0, qMax(0, int(h.Max - h.ViewportSize)));
    FHorzBar->setPageStep(qMax(1, int(h.ViewportSize)));
    FHorzBar->setValue(int(h.Value));
    // Compared before setVisible below, which would make the difference disappear.
    const bool relayout = FVertBar->isVisibleTo(this) != v.Visible || FHorzBar->isVisibleTo(this) != h.Visible;
    FVertBar->setVisible(v.Visible);
    FHorzBar->setVisible(h.Visible);
    if (relayout)
        LayOut();
    SyncEditors();
    FSyncing = false;
    FDesk->update();
}

void TQyrGridView::SyncEditors()
{
    const TQyrClientEditComp shown = FModel.EditorShown();
    const QRect rect = FModel.EditorRect().toAlignedRect();
    // Only a change of editor kind sets up a widget afresh; otherwise each repaint would reset the
    // selection, take the focus or reopen the list.
    if (shown != FShownEditor) {
        FEdit->hide();
        FCombo->hide();
        FShownEditor = shown;
        if (shown == TQyrClientEditComp::ecEdit) {
            FEdit->setReadOnly(FModel.EditReadOnly);
            // A model limit of zero or less means no limit of its own; 32767 is QLineEdit's
            // default.
            FEdit->setMaxLength(FModel.EditMaxLength > 0 ? FModel.EditMaxLength : 32767);
            FEdit->setEchoMode(FModel.EditPassword ? QLineEdit::Password : QLineEdit::Normal);
            FEdit->setText(FModel.Edit.Text);
            if (FModel.EditSelectAll)
                FEdit->selectAll();
            else
                FEdit->end(false);
            FEdit->setGeometry(rect);
            FEdit->show();
            FEdit->setFocus(Qt::OtherFocusReason);
        } else if (shown == TQyrClientEditComp::ecCombo) {
            TQyrComboBoxAdapter adapter(*FCombo);
            adapter.SetItems(FModel.ComboItems.Items());
            adapter.SetItemIndex(FModel.ComboItems.ItemIndex());
            FCombo->setGeometry(rect);
            FCombo->show();
            FCombo->setFocus(Qt::OtherFocusReason);
            FCombo->showPopup();
        }
    } else if (shown == TQyrClientEditComp::ecEdit) {
        FEdit->setGeometry(rect);
        // Setting an equal text would still move the cursor to the end while the user types.
        if (FEdit->text() != FModel.Edit.Text)
            FEdit->setText(FModel.Edit.Text);
    } else if (shown == TQyrClientEditComp::ecCombo)
        FCombo->setGeometry(rect);
}

void TQyrGridView::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    if (FDetached)
        return;
    Call([this] { FModel.Resize(float(width()), float(height())); });
    // Needed even though Sync follows, because Sync lays out only when a bar appears or
    // disappears.
    LayOut();
    Sync();
}

bool TQyrGridView::event(QEvent* AEvent)
{
    if (FDetached)
        return QWidget::event(AEvent);
    switch (AEvent->type()) {
    case QEvent::FocusIn:
        FModel.Focused = true;
        FDesk->update();
        break;
    case QEvent::FocusOut:
        FModel.Focused = false;
        FDesk->update();
        break;
    case QEvent::ShortcutOverride:
        // Before focus chaining and shortcuts: Tab and Enter stay here.
        if (hasFocus()) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
            // triggering a shortcut.
            AEvent->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        FModel.Focused = hasFocus();
        bool used = false;
        // DialogKey has the first say; KeyDown gets the key only if it was not used and the view
        // is still attached.
        Call([&] { used = FModel.DialogKey(key->key(), key->modifiers()); });
        if (!used && !FDetached) {
            const QString text = key->text();
            const QChar c = text.size() == 1 ? text.at(0) : QChar();
            Call([&] { FModel.KeyDown(key->key(), c, key->modifiers()); });
        }
        // Accepted even if the model had no use for the key, so it does not travel on to the
        // parent widget.
        AEvent->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(AEvent);
}

void TQyrGridView::wheelEvent(QWheelEvent* AEvent)
{
    const int delta = AEvent->angleDelta().y();
    bool used = false;
    // A purely horizontal wheel movement has a delta of 0 and is not offered to the model. An
    // unused event is ignored so that a parent can scroll.
    Call([&] { used = delta != 0 && FModel.MouseWheel(delta); });
    if (used)
        AEvent->accept();
    else
        AEvent->ignore();
}
