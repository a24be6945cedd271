/*
 * Builds panels and splitter bars into their parent's TQyrAlignLayout, and a scroll box without
 * sideways scrolling. A bar drags in two steps: the press records the sibling before it, that
 * sibling's size and the mouse position, and each move sets a fixed size computed from these.
 */
#include "client/QyrPanel.h"

#include "client/QyrTheme.h"

#include <QMouseEvent>

TQyrPanel::TQyrPanel(QWidget* AParent) : QWidget(AParent)
{
    // Without this attribute Qt paints no style-sheet background for a subclass of QWidget.
    setAttribute(Qt::WA_StyledBackground);
    TQyrTheme::SetStyleName(*this, QStringLiteral("pushpanel"));
}

TQyrPanel* TQyrPanel::Place(QWidget* AParent, TQyrAlign AAlign, const QMargins& AMargins)
{
    auto* panel = new TQyrPanel(AParent);
    TQyrAlignLayout::Of(*AParent).AddWidget(panel, AAlign, AMargins);
    return panel;
}

TQyrSplitterBar::TQyrSplitterBar(bool AHorz, QWidget* AParent) : QWidget(AParent), FHorz(AHorz)
{
    if (AHorz)
        setFixedHeight(Size);
    else
        setFixedWidth(Size);
    // AHorz tells how the bar lies, not how it moves: a horizontal bar is dragged up and down.
    setCursor(AHorz ? Qt::SplitVCursor : Qt::SplitHCursor);
}

TQyrSplitterBar* TQyrSplitterBar::Place(QWidget* AParent, bool AHorz, const QMargins& AMargins)
{
    auto* bar = new TQyrSplitterBar(AHorz, AParent);
    TQyrAlignLayout::Of(*AParent).AddWidget(bar, AHorz ? TQyrAlign::Top : TQyrAlign::Left, AMargins);
    return bar;
}

void TQyrSplitterBar::mousePressEvent(QMouseEvent* AEvent)
{
    auto* layout = parentWidget() ? dynamic_cast<TQyrAlignLayout*>(parentWidget()->layout()) : nullptr;
    // Looked up at each press, so the bar follows changes in the layout. Without an align layout
    // or a sibling the target is null and moves do nothing.
    FTarget = layout ? layout->Before(this) : nullptr;
    // Global coordinates, because the bar itself shifts as its target is resized.
    const QPoint pos = AEvent->globalPosition().toPoint();
    FStartPos = FHorz ? pos.y() : pos.x();
    FStartSize = FTarget ? (FHorz ? FTarget->height() : FTarget->width()) : 0;
}

void TQyrSplitterBar::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FTarget || !(AEvent->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = AEvent->globalPosition().toPoint();
    // With a start size of 200 and a press at 500, a move to 440 gives 140; a move to 250 would
    // give -50 and is held at 0.
    const int size = qMax(0, FStartSize + (FHorz ? pos.y() : pos.x()) - FStartPos);
    if (FHorz)
        FTarget->setFixedHeight(size);
    else
        FTarget->setFixedWidth(size);
}

TQyrVertScrollBox::TQyrVertScrollBox(QWidget* AParent) : QScrollArea(AParent)
{
    // The content is as wide as the view: it scrolls up and down only.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}
