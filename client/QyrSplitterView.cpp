/*
 * Builds a page of two panes with a bar between them, or of a single pane, and puts a button dock
 * and a client panel into each pane. The constructors create the widgets, the model keeps the
 * orientation and the first pane's size, and SetPanel1Size changes model and widget together so
 * that the two agree.
 */
#include "client/QyrSplitterView.h"

#include <QCoreApplication>

TQyrSplitterView::TQyrSplitterView(bool AVertical, QWidget* AParent) : QWidget(AParent), FModel(AVertical)
{
    if (AVertical) {
        FPanel01 = TQyrPanel::Place(this, TQyrAlign::Top);
        FSplit = TQyrSplitterBar::Place(this, true);
    } else {
        FPanel01 = TQyrPanel::Place(this, TQyrAlign::Left);
        FSplit = TQyrSplitterBar::Place(this, false, QMargins(1, 1, 1, 1));
    }
    FPanel02 = TQyrPanel::Place(this, TQyrAlign::Client);
    FDock1 = TQyrButtonDockView::Place(FPanel01);
    FPanel1 = TQyrPanel::Place(FPanel01, TQyrAlign::Client);
    FDock2 = TQyrButtonDockView::Place(FPanel02);
    FPanel2 = TQyrPanel::Place(FPanel02, TQyrAlign::Client);
}

void TQyrSplitterView::SetPanel1Size(int AValue)
{
    FModel.SetPanel1Size(AValue);
    if (FModel.Vertical())
        FPanel01->setFixedHeight(AValue);
    else
        FPanel01->setFixedWidth(AValue);
}

void TQyrSplitterView::ResizePage()
{
    QCoreApplication::processEvents();
    SetPanel1Size(FModel.Panel1Size() + 1);
    // Lets the layout run at the larger size; without this the two changes would cancel out before
    // it saw either.
    QCoreApplication::processEvents();
    SetPanel1Size(FModel.Panel1Size() - 1);
}

void TQyrSplitterView::RefreshDocks()
{
    FDock1->PlaceControls();
    FDock2->PlaceControls();
}

double TQyrSplitterView::GetPanel2X() const
{
    return FPanel02->x();
}

TQyrSingleSplitterView::TQyrSingleSplitterView(QWidget* AParent) : QWidget(AParent)
{
    FPanel01 = TQyrPanel::Place(this, TQyrAlign::Client);
    FDock1 = TQyrButtonDockView::Place(FPanel01);
    FPanel1 = TQyrPanel::Place(FPanel01, TQyrAlign::Client);
}
