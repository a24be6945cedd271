/*
 * Swaps Tab for Return when its conditions hold; other keys leave WithTabClosed untouched.
 */
#include "pages/QyrComboBox.h"

#include <QtCore/qnamespace.h>

int TQyrComboBox::DialogKey(int AKey, bool AFocused, bool ADroppedDown)
{
    if (AFocused && TabCloses && ADroppedDown && AKey == Qt::Key_Tab) {
        WithTabClosed = true;
        return Qt::Key_Return;
    }
    return AKey;
}
