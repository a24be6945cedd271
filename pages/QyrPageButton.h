#pragma once
// A button of a button segment as the page model sees it: caption, hint,
// width, whether it starts a new row of the dock, whether it is enabled, and
// the status letters and right that decide when it may be enabled. A view
// shows it; a click comes back through TQyrPageSegment::ButtonClick.
// Main thread only; no errors.

#include "base/QyrTypes.h"
#include "pages/QyrPageTypes.h"

#include <QPointF>
#include <QString>

class TQyrPageButton
{
public:
    QString Caption;
    QString Hint;
    QString Command;
    QString LineP;
    // Letters of the page states in which the button may be enabled:
    // b browse, c changed, e editing, p or f check failed.
    QString StatusEnabled;
    TQyrRight Right = TQyrRight::brNone;
    float Width = 0;
    float Height = 30;
    bool NewLine = false;   // starts a new row of its dock
    bool Enabled = true;
    QPointF Pos;            // placed by the dock's flow

    // Enabled when the right is brWrite and StatusEnabled holds the status's letter.
    void OpEnabled(TQyrGridStatus AStatus)
    {
        QString letters;
        switch (AStatus) {
        case TQyrGridStatus::gsBrowse:
            letters = QStringLiteral("b");
            break;
        case TQyrGridStatus::gsChanged:
            letters = QStringLiteral("c");
            break;
        case TQyrGridStatus::gsEditing:
            letters = QStringLiteral("e");
            break;
        case TQyrGridStatus::gsCheckFailed:
            letters = QStringLiteral("pf");
            break;
        }
        bool hit = false;
        for (QChar c : letters)
            hit = hit || StatusEnabled.contains(c);
        Enabled = Right == TQyrRight::brWrite && hit;
    }
};
