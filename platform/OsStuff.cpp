/*
 * Serves saved window placement, opening through the desktop, folder lookup and the clipboard,
 * with Qt Gui reached solely through the IQyrGuiDesktop interface. Placement runs from the ini
 * section through ReadBounds, which applies the minimum size and the top-left limit, into one of
 * two functions that treat the right and bottom edges differently. FolderByName maps keywords to
 * numbers for SpecialFolderPath or resolves a few names itself, then adds the slash.
 * RunningDesktop is asked anew on each call, so the desktop and clipboard functions change
 * behaviour as soon as a QGuiApplication comes or goes.
 */
#include "platform/OsStuff.h"

#include "base/QyrTypes.h"
#include "base/StringIniFile.h"

#include "platform/QyrGuiDesktop.h"
#include "platform/QyrGuiLoader.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Saving and reading share these keys; changing one makes bounds already stored under the old key
// unreadable, and the defaults apply instead.
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");

// The desktop's edges as whole pixels, halves going to the even number.
struct Edges
{
    // Right and Bottom lie one past the last pixel: a 1920 wide desktop at 0 has Right 1920, so a
    // window fits while Left + Width <= Right.
    int Left, Top, Right, Bottom;
};

int RoundEven(double AValue)
{
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(AValue));
}

Edges EdgesOf(const QRectF& ADesktop)
{
    // The far edges are summed before rounding, not after: left 0.5 with width 1.0 gives the edges
    // 0 and 2, where adding rounded parts would give 1.
    return {RoundEven(ADesktop.left()), RoundEven(ADesktop.top()), RoundEven(ADesktop.left() + ADesktop.width()),
            RoundEven(ADesktop.top() + ADesktop.height())};
}

// Steps shared by both variants: saved values, minimum size 100, top-left
// corner not left of / above the desktop.
TQyrFormBounds ReadBounds(const TStringIniFile& AIni, const QString& ASection, int ADefLeft, int ADefTop,
                          int ADefWidth, int ADefHeight, const Edges& AEdges)
{
    TQyrFormBounds b;
    b.Left = AIni.ReadInteger(ASection, kLeft, ADefLeft);
    b.Top = AIni.ReadInteger(ASection, kTop, ADefTop);
    b.Width = std::max(100, AIni.ReadInteger(ASection, kWidth, ADefWidth));
    b.Height = std::max(100, AIni.ReadInteger(ASection, kHeight, ADefHeight));
    // Just the near edges are enforced here; what sticks out to the right or below is left to the
    // callers, which move or shrink the window.
    if (b.Left < AEdges.Left)
        b.Left = AEdges.Left;
    if (b.Top < AEdges.Top)
        b.Top = AEdges.Top;
    return b;
}

QString WithSlash(const QString& APath)
{
    if (APath.endsWith(QLatin1Char('/')))
        return APath;
    // An empty path also lands here and becomes "/".
    return APath + QLatin1Char('/');
}

QString Writable(QStandardPaths::StandardLocation ALocation)
{
    return QStandardPaths::writableLocation(ALocation);
}

// The system-wide configuration folder: the first XDG config folder that is
// not the user's own.
QString SystemConfigFolder()
{
    const QString own = Writable(QStandardPaths::GenericConfigLocation);
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& path : all) {
        // The user's own folder is in the list as well, so it is skipped by comparing the path
        // text.
        if (path != own)
            return path;
    }
    return QString();
}

// The desktop while a QGuiApplication runs; null otherwise, and then nothing
// of Qt Gui is loaded.
IQyrGuiDesktop* RunningDesktop()
{
    return QyrHasGuiApplication() ? QyrGuiDesktop() : nullptr;
}

IQyrGuiDesktop* GuiClipboard()
{
    IQyrGuiDesktop* desktop = RunningDesktop();
    // Null has two causes, no running application or one without a clipboard, and callers treat
    // both alike.
    return desktop && desktop->HasClipboard() ? desktop : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bounds

void SaveFormBounds(const TQyrFormBounds& ABounds, TStringIniFile& AIni, const QString& ASection)
{
    AIni.WriteInteger(ASection, kLeft, ABounds.Left);
    AIni.WriteInteger(ASection, kTop, ABounds.Top);
    AIni.WriteInteger(ASection, kWidth, ABounds.Width);
    AIni.WriteInteger(ASection, kHeight, ABounds.Height);
}

TQyrFormBounds RestoredFormBounds(const TStringIniFile& AIni, const QString& ASection, int ADefLeft, int ADefTop,
                                  int ADefWidth, int ADefHeight, const QRectF& ADesktop)
{
    const Edges e = EdgesOf(ADesktop);
    const TQyrFormBounds defaults{ADefLeft, ADefTop, ADefWidth, ADefHeight};
    TQyrFormBounds b = ReadBounds(AIni, ASection, ADefLeft, ADefTop, ADefWidth, ADefHeight, e);
    // A window past the right edge is moved left at its full width. On a 1920 wide desktop, Left
    // 1500 with Width 800 becomes Left 1120.
    if (b.Left + b.Width > e.Right) {
        b.Left = e.Right - b.Width;
        // A window up to 32 pixels too wide is shrunk instead of rejected: Width 1940 on 1920
        // gives Left -20, so Left becomes 0 and Width 1920. Width 2000 gives -80 and falls through
        // to the defaults.
        if (b.Left >= -32 && b.Left <= -1) {
            b.Left = 0;
            if (b.Left + b.Width > e.Right)
                b.Width = e.Right;
        }
        if (b.Left < 0)
            b = defaults;
    }
    // Works on the result of the horizontal step, which may already be the defaults. Falling back
    // here replaces all four values, so a window that is too tall also loses its saved Left and
    // Width.
    if (b.Top + b.Height > e.Bottom) {
        b.Top = e.Bottom - b.Height;
        if (b.Top >= -32 && b.Top <= -1) {
            b.Top = 0;
            if (b.Top + b.Height > e.Bottom)
                b.Height = e.Bottom;
        }
        if (b.Top < 0)
            b = defaults;
    }
    if (b.Width < 50 || b.Height < 20)
        b = defaults;
    return b;
}

TQyrFormBounds RestoredSrvFormBounds(const TStringIniFile& AIni, const QString& ASection, int ADefLeft,
                                     int ADefTop, int ADefWidth, int ADefHeight, const QRectF& ADesktop)
{
    const Edges e = EdgesOf(ADesktop);
    TQyrFormBounds b = ReadBounds(AIni, ASection, ADefLeft, ADefTop, ADefWidth, ADefHeight, e);
    // The corner stays and the size gives way: Left 1500 with Width 800 on a 1920 wide desktop
    // keeps Left and gets Width 420.
    if (b.Left + b.Width > e.Right)
        b.Width = e.Right - b.Left;
    if (b.Top + b.Height > e.Bottom)
        b.Height = e.Bottom - b.Top;
    return b;
}

QRectF VirtualDesktop()
{
    QRect r;
    if (IQyrGuiDesktop* desktop = RunningDesktop())
        r = desktop->ScreensGeometry();
    // A default QRect is empty, so this one test covers both a missing desktop and one that
    // reports no screens.
    if (r.isEmpty())
        r = QRect(0, 0, 1920, 1080);
    return QRectF(r);
}

// ---------------------------------------------------------------------------
// Opening files

void ShellOpen(const QString& APath)
{
    IQyrGuiDesktop* desktop = RunningDesktop();
    // Tested before the empty path, so without an application even an empty request is logged.
    if (!desktop) {
        qInfo("%s", qUtf8Printable(QStringLiteral("ShellOpen skipped: ") + APath));
        return;
    }
    if (APath.isEmpty())
        return;
    const QUrl url(APath);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        desktop->OpenUrl(url);
    else
        desktop->OpenUrl(QUrl::fromLocalFile(APath));
}

// ---------------------------------------------------------------------------
// Folders

QString SpecialFolderPath(int AFolder)
{
    switch (AFolder) {
    case 0:
        return Writable(QStandardPaths::DesktopLocation);
    case 5:
        return Writable(QStandardPaths::DocumentsLocation);
    case 13:
        return Writable(QStandardPaths::MusicLocation);
    case 14:
        return Writable(QStandardPaths::MoviesLocation);
    case 20:
        return Writable(QStandardPaths::FontsLocation);
    case 26:
        return Writable(QStandardPaths::GenericConfigLocation);
    case 35:
        return SystemConfigFolder();
    case 38:
    case 42:
        // A fixed path, returned without checking that the folder exists.
        return QStringLiteral("/opt");
    case 39:
        return Writable(QStandardPaths::PicturesLocation);
    case 46:
    case 53:
    case 54:
    case 55:
        return Writable(QStandardPaths::PublicShareLocation);
    default:
        // 6 and 31 (favourites) have no counterpart here.
        return QString();
    }
}

QString FolderByName(const QString& AName)
{
    // Keys must be lower case, because the name is lowered before the lookup; a key with a capital
    // would never match.
    static const QHash<QString, int> numbered = {
        {QStringLiteral("doc"), 5},       {QStringLiteral("docdir"), 5},     {QStringLiteral("desktop"), 0},
        {QStringLiteral("fav"), 6},       {QStringLiteral("favorites"), 6},  {QStringLiteral("music"), 13},
        {QStringLiteral("video"), 14},    {QStringLiteral("fonts"), 20},     {QStringLiteral("appdata"), 26},
        {QStringLiteral("cfav"), 31},     {QStringLiteral("cfavorites"), 31}, {QStringLiteral("cappdata"), 35},
        {QStringLiteral("prog"), 38},     {QStringLiteral("program"), 38},   {QStringLiteral("pic"), 39},
        {QStringLiteral("pictures"), 39}, {QStringLiteral("prog86"), 42},    {QStringLiteral("program86"), 42},
        {QStringLiteral("cdoc"), 46},     {QStringLiteral("cmusic"), 53},    {QStringLiteral("cpic"), 54},
        {QStringLiteral("cpictures"), 54}, {QStringLiteral("cvideo"), 55},
    };
    const QString name = AName.toLower();
    QString path;
    const auto it = numbered.constFind(name);
    // A keyword whose number has no folder stops here with an empty path: "fav" gives 6, then an
    // empty string, and finally "/".
    if (it != numbered.constEnd())
        path = SpecialFolderPath(it.value());
    else if (name == u"downloads")
        path = Writable(QStandardPaths::DownloadLocation);
    else if (name == u"root")
        path = RootFolder;
    else if (name == u"userroot" || name == u"usrroot")
        path = UserRootFolder;
    return WithSlash(path);
}

// ---------------------------------------------------------------------------
// Clipboard

bool TQyrClipboard::HasClip() const
{
    return GuiClipboard() != nullptr;
}

QString TQyrClipboard::GetAsText() const
{
    if (IQyrGuiDesktop* clip = GuiClipboard())
        return clip->ClipboardText();
    return FText;
}

void TQyrClipboard::SetAsText(const QString& AText)
{
    if (IQyrGuiDesktop* clip = GuiClipboard())
        clip->SetClipboardText(AText);
    else
        FText = AText;
}

TQyrClipboard& QyrClipboard()
{
    static TQyrClipboard clipboard;
    return clipboard;
}
