/*
 * Flows buttons, edits and check boxes across a panel docked at its parent's top. PlaceControls
 * describes the child widgets to FModel, which computes positions and reports the height through a
 * callback; a resize repeats this when the model asks for it.
 */
#include "client/QyrButtonDockView.h"

#include "client/QyrButtonView.h"
#include "client/QyrCheckBoxView.h"
#include "client/QyrEditView.h"

TQyrButtonDockView::TQyrButtonDockView(QWidget* AParent) : TQyrPanel(AParent)
{
    // Also installs the height callback before any resize event arrives.
    PlaceControls();
}

TQyrButtonDockView* TQyrButtonDockView::Place(QWidget* AParent)
{
    auto* dock = new TQyrButtonDockView(AParent);
    TQyrAlignLayout::Of(*AParent).AddWidget(dock, TQyrAlign::Top);
    return dock;
}

void TQyrButtonDockView::PlaceControls()
{
    std::vector<TQyrDockItem> items;
    std::vector<QWidget*> widgets;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows have their own screen position and take no room here.
        if (!w || w->isWindow())
            continue;
        const bool flowed = dynamic_cast<TQyrButtonView*>(w) || dynamic_cast<TQyrEditView*>(w) ||
                            dynamic_cast<TQyrCheckBoxView*>(w);
        items.push_back({flowed, double(w->width()), w->property("tag").toInt(), QPointF()});
        widgets.push_back(w);
    }
    FModel.OnHeightChange = [this] { setFixedHeight(int(FModel.Height())); };
    FModel.PlaceControls(items, width());
    // Both vectors were filled together, so an index means the same control; the others keep their
    // place.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Flowed)
            widgets[i]->move(items[i].Pos.toPoint());
}

void TQyrButtonDockView::resizeEvent(QResizeEvent* AEvent)
{
    TQyrPanel::resizeEvent(AEvent);
    if (FModel.Resize(width()))
        PlaceControls();
}
