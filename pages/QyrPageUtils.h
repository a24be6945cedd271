#pragma once
// Page utilities: the glyph of a segment header button and the font families
// behind the three fonts of the pages.
//
// Errors: none. Threads: any (GetButtonText); SetFont on the canvas's thread.

#include "pages/QyrPageTypes.h"
#include "pages/QyrCanvas.h"

#include <QString>

class TQyrPageUtils
{
public:
    // The family names the fonts draw with; client/ resolves them to the
    // shipped font files.
    static const QString FamilyNormal;  // "Arial"
    static const QString FamilyIcons;   // "Font Awesome 5 Free Regular"
    static const QString FamilyFixed;   // "Courier New"

    // The icon-font character of a header button letter, empty for a letter
    // without a button. "+" differs on map segments.
    static QString GetButtonText(QChar AChar, TQyrPageSegmentType ASegmentType);
    // Sets the canvas font's family for AFont, only when it differs.
    static void SetFont(IQyrCanvas& ACan, TQyrFont AFont);
    static const QString& FamilyOf(TQyrFont AFont);
};
