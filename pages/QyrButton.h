#pragma once
// A button of a dock or a form: the command it runs, the line it came from,
// and the rule that enables it by the user's right and the grid's status.
//
// Errors: none. Threads: the user-interface thread.

#include "base/QyrTypes.h"
#include "pages/QyrPageTypes.h"

#include <QString>

class TQyrButton
{
public:
    static constexpr double DefaultHeight = 30;

    QString Command;
    TQyrRight Right = QyrRight::brNone;
    // Status letters: b browse, c changed, e editing, p or f check failed.
    QString StatusEnabled;
    QString LineP;
    bool Enabled = true;

    // Enables the button when Right is brWrite and StatusEnabled holds the
    // letter of AGridStatus (exact, lower case); disables it otherwise.
    bool OpEnabled(TQyrGridStatus AGridStatus);
};
