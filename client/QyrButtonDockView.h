#pragma once
// A push panel that flows its buttons, edits and check boxes into rows
// (TQyrButtonDock) whenever its width changes or RefreshDocks asks, and takes
// the height of its rows. A child's tag is its property "tag" (1337 starts a
// row).
// Errors: none. Threads: the user-interface thread.

#include "client/QyrPanel.h"
#include "pages/QyrButtonDock.h"

class TQyrButtonDockView : public TQyrPanel
{
public:
    explicit TQyrButtonDockView(QWidget* AParent = nullptr);
    // A dock at the top of AParent, after its siblings.
    static TQyrButtonDockView* Place(QWidget* AParent);

    TQyrButtonDock& Model() { return FModel; }
    void PlaceControls();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TQyrButtonDock FModel;
};
