// Operating-system helpers: window bounds as a function of the desktop,
// folder keywords, opening files, the clipboard.

#include "platform/OsStuff.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One static object serves all callers: each call replaces its text, so a reference from an
// earlier call sees the new content too.
TStringIniFile& Ini(const QString& AText)
{
    static TStringIniFile ini;
    ini.SetAsString(AText);
    return ini;
}

}  // namespace

// Both variants on the same saved keys: the worker's moves the window onto
// the desktop, the scheduler's keeps the corner and shrinks it.
TEST(OsStuffBounds, BothVariants)
{
    struct Case
    {
        const char* Name;
        const char* Keys;
        QRectF Desktop;
        // Expected from RestoredFormBounds, which moves the window.
        TQyrFormBounds Moved;
        // Expected from RestoredSrvFormBounds, which shrinks it.
        TQyrFormBounds Shrunk;
    };
    const QRectF hd(0, 0, 1920, 1080);
    // On the 1920 wide desktop, Left 1500 and Width 1000 end at 2500: moving gives 1920 - 1000 =
    // 920, shrinking gives 1920 - 1500 = 420. A width of 80 is raised to 100 in both variants.
    // Width 1930 is within 1920 + 32 and is cut to 1920, while 2500 is beyond it, so the moving
    // variant falls back to the defaults.
    const Case cases[] = {
        {"nothing saved", "", hd, {10, 10, 300, 200}, {10, 10, 300, 200}},
        {"unreadable", "Left=x\nWidth=wide", hd, {10, 10, 300, 200}, {10, 10, 300, 200}},
        {"fits", "Left=100\nTop=50\nWidth=640\nHeight=480", hd, {100, 50, 640, 480}, {100, 50, 640, 480}},
        {"width 80", "Left=0\nTop=0\nWidth=80\nHeight=300", hd, {0, 0, 100, 300}, {0, 0, 100, 300}},
        {"left of the desktop", "Left=-500\nTop=-7\nWidth=400\nHeight=300", hd, {0, 0, 400, 300}, {0, 0, 400, 300}},
        {"beyond the right edge", "Left=1500\nTop=0\nWidth=1000\nHeight=300", hd, {920, 0, 1000, 300},
         {1500, 0, 420, 300}},
        {"beyond the bottom", "Left=0\nTop=900\nWidth=300\nHeight=400", hd, {0, 680, 300, 400}, {0, 900, 300, 180}},
        // A little too wide: the worker's variant tolerates 32 pixels.
        {"10 px too wide", "Left=0\nTop=0\nWidth=1930\nHeight=300", hd, {0, 0, 1920, 300}, {0, 0, 1920, 300}},
        {"far too wide", "Left=0\nTop=0\nWidth=2500\nHeight=300", hd, {10, 10, 300, 200}, {0, 0, 1920, 300}},
        {"far too high", "Left=0\nTop=0\nWidth=300\nHeight=1500", hd, {10, 10, 300, 200}, {0, 0, 300, 1080}},
        // A second screen left of the first; fractional edges round half to even.
        {"two screens", "Left=-1000\nTop=0\nWidth=500\nHeight=300", QRectF(-1280, 0, 3200, 1080),
         {-1000, 0, 500, 300}, {-1000, 0, 500, 300}},
        {"half pixels", "Left=0\nTop=0\nWidth=300\nHeight=300", QRectF(2.5, 0.5, 1000, 1000), {2, 0, 300, 300},
         {2, 0, 300, 300}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all cases share the same two checks.
        SCOPED_TRACE(c.Name);
        TStringIniFile& ini = Ini(QStringLiteral("[FRM]\n") + QString::fromLatin1(c.Keys));
        // 10, 10, 300, 200 are the defaults, used when a key is missing or unreadable.
        const TQyrFormBounds moved = RestoredFormBounds(ini, "FRM", 10, 10, 300, 200, c.Desktop);
        const TQyrFormBounds shrunk = RestoredSrvFormBounds(ini, "FRM", 10, 10, 300, 200, c.Desktop);
        EXPECT_EQ(moved, c.Moved) << moved.Left << "," << moved.Top << "," << moved.Width << "," << moved.Height;
        EXPECT_EQ(shrunk, c.Shrunk) << shrunk.Left << "," << shrunk.Top << "," << shrunk.Width << ","
                                    << shrunk.Height;
    }
}

TEST(OsStuffBounds, SaveWritesTheFourKeys)
{
    // Scale stands for a foreign key in the section: saving must replace the four bounds and leave
    // it in place.
    TStringIniFile& ini = Ini("[FRM]\nScale=120\n");
    SaveFormBounds(TQyrFormBounds{-3, 4, 500, 600}, ini, "FRM");
    EXPECT_EQ(ini.ReadString("FRM", "Left", ""), "-3");
    EXPECT_EQ(ini.ReadString("FRM", "Top", ""), "4");
    EXPECT_EQ(ini.ReadString("FRM", "Width", ""), "500");
    EXPECT_EQ(ini.ReadString("FRM", "Height", ""), "600");
    EXPECT_EQ(ini.ReadString("FRM", "Scale", ""), "120");
}

TEST(OsStuffFolders, KeywordsOnXdgFolders)
{
    QTemporaryDir home;
    // The variables must be set before the first lookup, so that the folders lie under the
    // temporary home and not under that of the user running the test.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/cfg").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    EXPECT_EQ(FolderByName("appdata"), home.path() + "/cfg/");
    EXPECT_EQ(FolderByName("Desktop"), FolderByName("desktop"));
    EXPECT_TRUE(FolderByName("desktop").startsWith(home.path())) << FolderByName("desktop").toStdString();
    EXPECT_EQ(FolderByName("DOC"), FolderByName("docdir"));
    EXPECT_EQ(FolderByName("fonts"), home.path() + "/data/fonts/");
    EXPECT_TRUE(FolderByName("downloads").startsWith(home.path()));
    EXPECT_TRUE(FolderByName("downloads").endsWith("/"));
    EXPECT_EQ(FolderByName("prog"), "/opt/");
    // An unknown keyword gives an empty path, and the slash that is added to it remains.
    EXPECT_EQ(FolderByName("nothing-like-it"), "/");
    EXPECT_EQ(FolderByName("fav"), "/");
    // The numeric lookup returns the same folder as "appdata" but without the closing slash; a
    // number it does not map gives an empty string.
    EXPECT_EQ(SpecialFolderPath(26), home.path() + "/cfg");
    EXPECT_EQ(SpecialFolderPath(7), QString());

    // The root folders are process-wide, so they are put back below for the tests that follow.
    const QString oldRoot = RootFolder;
    RootFolder.clear();
    EXPECT_EQ(FolderByName("root"), "/");
    RootFolder = "/srv/qyr/";
    UserRootFolder = "/home/u/.config/QYR/QyrClient";
    // A path that already ends with a slash is not given a second one; the user root below gets
    // the one it lacks.
    EXPECT_EQ(FolderByName("Root"), "/srv/qyr/");
    EXPECT_EQ(FolderByName("usrroot"), "/home/u/.config/QYR/QyrClient/");
    RootFolder = oldRoot;
    UserRootFolder.clear();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

namespace {
// A Qt message handler is a plain function and cannot capture, so the target list is reached
// through this pointer. It is null outside the test, and messages are then dropped.
QStringList* GShellMessages = nullptr;
void KeepShellMessage(QtMsgType, const QMessageLogContext&, const QString& AText)
{
    if (GShellMessages)
        *GShellMessages << AText;
}
}  // namespace

TEST(OsStuffShellOpen, WithoutAGuiApplicationNothingOpens)
{
    // A precondition: with a graphical application alive, ShellOpen would take another path.
    ASSERT_EQ(QGuiApplication::instance(), nullptr);
    QStringList logged;
    GShellMessages = &logged;
    const QtMessageHandler old = qInstallMessageHandler(KeepShellMessage);
    ShellOpen("/tmp/report.pdf");
    // The handler and the pointer are reset before logged goes out of scope; a later message would
    // otherwise write into a dead list.
    qInstallMessageHandler(old);
    GShellMessages = nullptr;
    EXPECT_EQ(logged, QStringList({"ShellOpen skipped: /tmp/report.pdf"}));
}

// Without a QGuiApplication the text stays in the process; with one (the
// offscreen platform) the platform's clipboard holds it.
TEST(OsStuffClipboard, InProcessAndPlatform)
{
    // The clipboard object is shared by the process, so its text outlives the application made in
    // the block below.
    TQyrClipboard& clip = QyrClipboard();
    EXPECT_FALSE(clip.HasClip());
    EXPECT_EQ(clip.AsText(), "");
    clip.SetAsText("Zeile 1\r\nÄrger");
    EXPECT_EQ(clip.AsText(), "Zeile 1\r\nÄrger");
    {
        int argc = 1;
        char name[] = "test_osstuff";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        EXPECT_TRUE(clip.HasClip());
        clip.SetAsText("über");
        EXPECT_EQ(clip.GetAsText(), "über");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "über");
        // Clearing behind the helper's back shows that it reads the platform's clipboard and keeps
        // no copy of "über".
        QGuiApplication::clipboard()->clear();
        EXPECT_EQ(clip.GetAsText(), "");
    }
    EXPECT_FALSE(clip.HasClip());
    // The text set before the application existed is back: what was written to the platform's
    // clipboard did not replace it.
    EXPECT_EQ(clip.AsText(), "Zeile 1\r\nÄrger");
}

TEST(OsStuffBounds, WidgetRoundTrip)
{
    int argc = 1;
    char name[] = "test_osstuff";
    char* argv[] = {name, nullptr};
    // Widgets need a QApplication; the offscreen platform has one screen.
    auto app = std::make_unique<QApplication>(argc, argv);
    const QRectF desk = VirtualDesktop();
    ASSERT_GT(desk.width(), 400);
    const int right = int(desk.left() + desk.width());
    QWidget w;
    // The saved window starts 100 pixels before the right edge and is 300 wide, so it sticks out
    // by 200.
    TStringIniFile& ini = Ini(QStringLiteral("[Dlg]\nLeft=%1\nTop=20\nWidth=300\nHeight=200\n").arg(right - 100));
    // The moving variant shifts the window left by those 200 pixels. All four keys are present, so
    // the defaults 1, 2, 3, 4 do not show.
    RestoreFormBounds(&w, ini, "Dlg", 1, 2, 3, 4);
    EXPECT_EQ(FormBoundsOf(&w), (TQyrFormBounds{right - 300, 20, 300, 200}));
    // The same keys again: the corner stays and the width shrinks to the 100 pixels left, which is
    // still the smallest width allowed.
    RestoreSrvFormBounds(&w, ini, "Dlg", 1, 2, 3, 4);
    EXPECT_EQ(FormBoundsOf(&w), (TQyrFormBounds{right - 100, 20, 100, 200}));
    w.move(5, 6);
    // The move changed the position alone, so the width saved is the 100 from the shrinking step,
    // not the 300 in the text.
    SaveFormBounds(&w, ini, "Dlg");
    EXPECT_EQ(ini.ReadInteger("Dlg", "Left", 0), 5);
    EXPECT_EQ(ini.ReadInteger("Dlg", "Width", 0), 100);
}
