#pragma once

// The few places where the programs touch the desktop and the operating
// system: window bounds kept in an ini section, opening a file through the
// desktop, folder keywords, and the clipboard.
//
// Main thread only. Nothing here raises on its own: a missing folder gives an
// empty path, a missing clipboard reads empty, a failed open passes silently.
//
// Library qyr_os (Qt Core only: while a QGuiApplication runs, the desktop is
// reached through platform/QyrGuiLoader.h). The overloads that take a QWidget
// live in qyr_platform_widgets (platform/OsStuffWidgets.cpp), so programs without
// widgets do not link Qt Widgets.

#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;
class TStringIniFile;

// ---------------------------------------------------------------------------
// Window bounds. Left/Top are the frame's position, Width/Height the size of
// the window's content.

struct TQyrFormBounds
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TQyrFormBounds&) const = default;
};

// Writes Left, Top, Width and Height as integers into the section. Writing
// the file is left to the owner of the ini object.
void SaveFormBounds(const TQyrFormBounds& ABounds, TStringIniFile& AIni, const QString& ASection);

// The bounds that RestoreFormBounds applies, as a pure function of the saved
// keys and the desktop (the rectangle spanning all screens; its edges are
// rounded half to even). Keeps the window on the desktop by moving it; a
// window that cannot be placed gets the four defaults; width and height are at
// least 100.
TQyrFormBounds RestoredFormBounds(const TStringIniFile& AIni, const QString& ASection, int ADefLeft, int ADefTop,
                                  int ADefWidth, int ADefHeight, const QRectF& ADesktop);
// The scheduler's variant: keeps the top-left corner on the desktop and
// shrinks the window to fit; never falls back to the defaults.
TQyrFormBounds RestoredSrvFormBounds(const TStringIniFile& AIni, const QString& ASection, int ADefLeft,
                                     int ADefTop, int ADefWidth, int ADefHeight, const QRectF& ADesktop);

// The virtual desktop: the union of every screen's geometry. Without a
// QGuiApplication (or without screens) a 1920 x 1080 desktop at 0,0.
QRectF VirtualDesktop();

// The widget variants (qyr_platform_widgets): read the widget's bounds / apply the
// restored bounds on the virtual desktop.
void SaveFormBounds(const QWidget* AForm, TStringIniFile& AIni, const QString& ASection);
void RestoreFormBounds(QWidget* AForm, const TStringIniFile& AIni, const QString& ASection, int ADefLeft,
                       int ADefTop, int ADefWidth, int ADefHeight);
void RestoreSrvFormBounds(QWidget* AForm, const TStringIniFile& AIni, const QString& ASection, int ADefLeft,
                          int ADefTop, int ADefWidth, int ADefHeight);
TQyrFormBounds FormBoundsOf(const QWidget* AForm);
void ApplyFormBounds(QWidget* AForm, const TQyrFormBounds& ABounds);

// ---------------------------------------------------------------------------
// Opening files through the desktop.

// Opens the file, folder or URL (http, https, mailto; anything else is taken
// as a local path) with the desktop. Without a QGuiApplication nothing opens
// and "ShellOpen skipped: " + path goes to qInfo. The result of the desktop
// call is not looked at. Whether a program opens documents at all is its
// user-interface service's decision (the worker's never does).
void ShellOpen(const QString& APath);

// ---------------------------------------------------------------------------
// Folders.

// A folder by its keyword (case-insensitive), with a trailing "/":
//   doc, docdir → documents; desktop; music; video; pic, pictures; downloads;
//   fonts → the user's fonts; appdata → the XDG config folder;
//   cappdata → the first system XDG config folder (/etc/xdg);
//   cdoc, cmusic, cpic, cpictures, cvideo → the public share folder;
//   prog, program, prog86, program86 → /opt;
//   fav, favorites, cfav, cfavorites → none (the desktop has no such folder);
//   root → RootFolder, userroot, usrroot → UserRootFolder.
// Any other name, or a folder that does not exist in this environment, gives
// an empty path, which becomes "/" with the delimiter.
QString FolderByName(const QString& AName);

// The path of a numbered special folder (the numbers of the table above:
// 0 desktop, 5 documents, 6 favourites, 13 music, 14 videos, 20 fonts,
// 26 application data, 31 common favourites, 35 common application data,
// 38 program files, 39 pictures, 42 32-bit program files, 46 common
// documents, 53 common music, 54 common pictures, 55 common videos), without
// a trailing "/"; empty for any other number or a folder that has no path here.
QString SpecialFolderPath(int AFolder);

// ---------------------------------------------------------------------------
// Clipboard.

// Text on the clipboard. With a QGuiApplication the platform's clipboard is
// used (on the offscreen platform that is one in the process); without one
// the text is kept in this object, so scripts see what they put there.
class TQyrClipboard
{
public:
    TQyrClipboard() = default;
    TQyrClipboard(const TQyrClipboard&) = delete;
    TQyrClipboard& operator=(const TQyrClipboard&) = delete;

    // True when a QGuiApplication with a clipboard exists now.
    bool HasClip() const;
    // The clipboard's text; empty when it holds no text (e.g. a picture).
    QString GetAsText() const;
    void SetAsText(const QString& AText);
    QString AsText() const { return GetAsText(); }

private:
    QString FText;   // the in-process clipboard without a QGuiApplication
};

// The process-wide instance (made on first use, lives until the process ends).
TQyrClipboard& QyrClipboard();
