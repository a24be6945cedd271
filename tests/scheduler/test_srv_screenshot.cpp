// A screenshot of the scheduler's window on a real X server (Xvfb): the
// window is shown on the xcb platform, the screen is grabbed from the server
// and written as a PNG, and the components are checked in place on it.
// Skipped where Xvfb is not installed.

#include "tests/scheduler/SrvTestEnv.h"

#include "scheduler/FrmSrvMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

using namespace srvtest;

// Leak checks (sanitizer builds): fontconfig and D-Bus keep one-time
// allocations of their own until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

// An Xvfb server on a display number nobody uses; stopped when it goes.
class Xvfb
{
public:
    Xvfb()
    {
        const QString bin = QStandardPaths::findExecutable("Xvfb");
        if (bin.isEmpty())
            return;
        for (int n = 91; n < 160 && Display.isEmpty(); ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            Proc.start(bin, {QStringLiteral(":%1").arg(n), "-screen", "0", "800x600x24", "-nolisten", "tcp"});
            if (!Proc.waitForStarted(5000))
                return;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 10000 && Proc.state() == QProcess::Running &&
                   !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                QThread::msleep(20);
            if (Proc.state() == QProcess::Running && QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                Display = QStringLiteral(":%1").arg(n);
            else
                Proc.waitForFinished(2000);
        }
    }
    ~Xvfb()
    {
        if (Proc.state() != QProcess::NotRunning) {
            Proc.terminate();
            if (!Proc.waitForFinished(5000))
                Proc.kill();
            Proc.waitForFinished(2000);
        }
    }
    QString Display;
    QProcess Proc;
};

// The number of distinct colours in a rectangle of the picture.
int Colours(const QImage& AImage, const QRect& ARect)
{
    std::set<QRgb> seen;
    const QRect r = ARect.intersected(AImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            seen.insert(AImage.pixel(x, y));
    return int(seen.size());
}

}  // namespace

TEST(SrvScreenshot, WindowOnXvfb)
{
    Xvfb server;
    if (server.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    qputenv("DISPLAY", server.Display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");

    SrvEnv env(QStringLiteral("ServerName=screen\nLeft=40\nTop=30\nWidth=532\nHeight=448"));
    {
        Sql db(env.DbFile());
        db.AddJob("A", "daily_report(1)", "y=time t1=06:30 t2=18:00");
        db.AddJob("B", "import_orders", "y=int z=300");
        db.AddJob("C", "cleanup", "y=min m1=15 m2=45");
    }
    int argc = 1;
    char name[] = "test_srv_screenshot";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    FakeLauncher launcher;
    TSrvRuntime runtime(env.Root(), &launcher);
    TfrmSrvMain frm(runtime);
    frm.show();
    frm.btnLoadDef()->click();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString png = QDir::current().absoluteFilePath("srv_window.png");
    const QRect frame(frm.mapToGlobal(QPoint(0, 0)), frm.size());
    ASSERT_TRUE(shot.copy(frame).save(png)) << png.toStdString();
    RecordProperty("screenshot", png.toStdString());
    std::cout << "screenshot: " << png.toStdString() << std::endl;

    // Every component lies inside the window on the screen and shows
    // something (text, frame), not a uniform patch.
    const QWidget* parts[] = {frm.cbActive(),    frm.btnLoadDef(),     frm.lblLoadDef(), frm.Label1(),
                              frm.cbDontStart(), frm.cbHeavyLogging(), frm.memCommand()};
    for (const QWidget* w : parts) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(frame.contains(r));
        EXPECT_GT(Colours(shot, r), 2);
    }
    // The memo holds the three jobs; the grey desk around it has one colour.
    EXPECT_EQ(frm.memCommand()->toPlainText().split('\n').size(), 3);
    const QRect gap(frm.mapToGlobal(QPoint(300, 110)), QSize(150, 60));
    EXPECT_EQ(Colours(shot, gap), 1);
}
