#pragma once
// The category menu on screen: a vertical scroll box whose desk (style
// "pushpanel") TQyrMenu paints through a QPainter canvas, as high as the
// model painted itself. Mouse moves, leaving and releases go to the model.
//
// Errors: none. Threads: the user-interface thread.

#include "client/QyrPanel.h"
#include "pages/QyrMenu.h"

class TQyrMenuView : public TQyrVertScrollBox
{
public:
    explicit TQyrMenuView(QWidget* AParent = nullptr);
    TQyrMenu& Model() { return FModel; }
    QWidget* Desk() const;
    // Repaints and sets the desk's height to the painted height.
    void Refresh();

private:
    class TDesk;
    TQyrMenu FModel;
    TDesk* FDesk;
};
