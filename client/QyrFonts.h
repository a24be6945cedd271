#pragma once
// The fonts the views draw with: "Arial" and "Courier New" are Liberation
// Sans and Liberation Mono (fonts-liberation2), and the icon font "Font
// Awesome 5 Free" (its Regular and Solid faces, 5.15.4) comes from its own
// folder. Load registers the files with the application's font database;
// a code point the Regular face lacks is drawn from the Solid face.
//
// Folders: the text fonts from QYR_TEXT_FONT_DIR, else Debian's
// /usr/share/fonts/truetype/liberation2; the icon font from
// QYR_ICON_FONT_DIR, else "fonts" in the program folder (the build copies
// it there from the cache that scripts/setup fills).
//
// Errors: Load raises EQyrError naming the first font file that is missing
// or unreadable; the view layer does not start without its fonts.
// Threads: the user-interface thread, after the QGuiApplication exists.

#include "pages/QyrCanvas.h"

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringList>

class TQyrFonts
{
public:
    static const QString SansFamily;  // "Liberation Sans"
    static const QString MonoFamily;  // "Liberation Mono"
    static const QString IconFamily;  // "Font Awesome 5 Free"

    // Registers every font file once per process; raises before registering
    // any when one is missing.
    static void Load();
    // The paths of every font file, from the folders of the environment;
    // raises EQyrError naming the first that does not exist.
    static QStringList FontFiles();
    static bool Loaded();
    static QString TextFontFolder();
    static QString IconFontFolder();

    // The Qt font for a canvas font: the families of the pages mapped to the
    // shipped ones; icon text whose first character the Regular face lacks
    // takes the Solid face (weight 900).
    static QFont ToQFont(const TQyrCanvasFont& AFont, const QString& AText = QString());
    static bool IsIconFamily(const QString& AFamily);
    // The two icon faces, loaded from their files (empty before Load).
    static const QRawFont& IconRegular();
    static const QRawFont& IconSolid();
};
