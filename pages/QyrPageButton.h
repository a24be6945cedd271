#pragma once
// A button of a button segment: the button's rule (TQyrButton) with what its
// dock and the view need besides: caption, hint, and its place in the dock's
// flow (width, the new-row tag, position). A view shows it; a click comes
// back through TQyrPageSegment::ButtonClick.
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrButton.h"
#include "pages/QyrButtonDock.h"

#include <QString>

class TQyrPageButton : public TQyrButton
{
public:
    QString Caption;
    QString Hint;
    TQyrDockItem Item;   // Width, Tag (1337 starts a row) and Pos in the dock
};
