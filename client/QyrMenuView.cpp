/*
 * Puts a TQyrMenu into a scroll box by way of a desk widget, which hands mouse input to the model
 * and lets it paint, while the model asks for repaints through OnRepaint.
 */
#include "client/QyrMenuView.h"

#include "client/QyrPainterCanvas.h"
#include "client/QyrTheme.h"

#include <QMouseEvent>
#include <QPainter>

class TQyrMenuView::TDesk : public QWidget
{
public:
    TDesk(TQyrMenu& AModel, QWidget* AParent) : QWidget(AParent), FModel(AModel)
    {
        setAttribute(Qt::WA_StyledBackground);
        TQyrTheme::SetStyleName(*this, QStringLiteral("pushpanel"));
        // Without tracking, moves would arrive only while a button is held down.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        {
            TQyrPainterCanvas canvas(painter);
            FModel.Paint(canvas, width());
        }
        const int h = int(FModel.PaintedHeight());
        // The height is known only after painting. Setting it only when it differs lets the
        // repaint it causes come to rest.
        if (h != height())
            setFixedHeight(h);
    }
    void mouseMoveEvent(QMouseEvent* AEvent) override
    {
        FModel.MouseMove(AEvent->position().x(), AEvent->position().y(), width());
    }
    void leaveEvent(QEvent*) override { FModel.MouseLeave(); }
    void mouseReleaseEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton)
            FModel.MouseUp(AEvent->modifiers() & Qt::ControlModifier);
    }

private:
    TQyrMenu& FModel;
};

TQyrMenuView::TQyrMenuView(QWidget* AParent) : TQyrVertScrollBox(AParent)
{
    FModel.Colors = TQyrTheme::Active().Colors;
    FDesk = new TDesk(FModel, this);
    setWidget(FDesk);
    FModel.OnRepaint = [this] { Refresh(); };
}

QWidget* TQyrMenuView::Desk() const { return FDesk; }

void TQyrMenuView::Refresh()
{
    FDesk->update();
}
