// The graphical layer is loaded only on demand: a program linked like the
// worker has no Qt Gui in memory until something asks for a QGuiApplication,
// which then runs on the offscreen platform when there is no display.

#include "base/QyrError.h"
#include "platform/OsStuff.h"
#include "platform/QyrGuiDesktop.h"
#include "platform/QyrGuiLoader.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

bool GuiLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt6Gui.so");
}

}  // namespace

TEST(GuiLoader, GuiLoadsOnlyWhenAskedAndRunsOffscreenWithoutDisplay)
{
    ASSERT_FALSE(GuiLibraryMapped());
    // The desktop helpers answer without a graphical application and load nothing.
    EXPECT_FALSE(QyrHasGuiApplication());
    EXPECT_FALSE(QyrClipboard().HasClip());
    EXPECT_EQ(VirtualDesktop(), QRectF(0, 0, 1920, 1080));
    EXPECT_FALSE(GuiLibraryMapped());

    // Without arguments kept for it, no application can be made.
    EXPECT_THROW(QyrEnsureGuiApplication(), EQyrError);

    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    int argc = 1;
    char name[] = "test_guiloader";
    char* argv[] = {name, nullptr};
    {
        TQyrGuiScope scope(argc, argv);
        QyrEnsureGuiApplication();
        EXPECT_TRUE(GuiLibraryMapped());
        ASSERT_TRUE(QyrHasGuiApplication());
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
        // A second call keeps the same application.
        const QCoreApplication* app = QCoreApplication::instance();
        QyrEnsureGuiApplication();
        EXPECT_EQ(QCoreApplication::instance(), app);

        // The offscreen platform's clipboard and screen are the process's now.
        QyrClipboard().SetAsText(QStringLiteral("Größe"));
        EXPECT_TRUE(QyrClipboard().HasClip());
        EXPECT_EQ(QyrGuiDesktop()->ClipboardText(), QStringLiteral("Größe"));
        EXPECT_FALSE(VirtualDesktop().isEmpty());
    }
    // The scope ends the application it made.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(QyrClipboard().HasClip());
}

// A program that already runs without a graphical application cannot switch.
TEST(GuiLoader, RefusesBesideACoreApplication)
{
    int argc = 1;
    char name[] = "test_guiloader";
    char* argv[] = {name, nullptr};
    TQyrGuiScope scope(argc, argv);
    QCoreApplication app(argc, argv);
    try {
        QyrEnsureGuiApplication();
        FAIL() << "expected an error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("without a graphical application"))) << e.message().toStdString();
    }
}
