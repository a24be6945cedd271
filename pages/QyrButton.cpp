/*
 * Looks up the grid status as a letter in StatusEnabled and keeps the result in Enabled; a status
 * outside the four cases leaves the button disabled.
 */
#include "pages/QyrButton.h"

bool TQyrButton::OpEnabled(TQyrGridStatus AGridStatus)
{
    auto holds = [this](char16_t ALetter) { return StatusEnabled.contains(QChar(ALetter)); };
    bool status = false;
    switch (AGridStatus) {
    case QyrGridStatus::gsBrowse: status = holds(u'b'); break;
    case QyrGridStatus::gsChanged: status = holds(u'c'); break;
    case QyrGridStatus::gsEditing: status = holds(u'e'); break;
    case QyrGridStatus::gsCheckFailed: status = holds(u'p') || holds(u'f'); break;
    }
    Enabled = Right == QyrRight::brWrite && status;
    return Enabled;
}
