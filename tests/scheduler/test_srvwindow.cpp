// The scheduler's window on the offscreen platform: components, texts,
// scale, saved bounds, the boxes and the job list.

#include "tests/scheduler/SrvTestEnv.h"

#include "base/StringIniFile.h"
#include "scheduler/FrmSrvMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace srvtest;

// Leak checks (sanitizer builds): fontconfig and D-Bus keep one-time
// allocations of their own until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

const QDateTime T0 = Local(2024, 5, 15, 10, 0, 0);

QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_srvwindow";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Window
{
    explicit Window(const QString& AFrm) : Env(AFrm)
    {
        App();
        Runtime = std::make_unique<TSrvRuntime>(Env.Root(), &Launcher, [this] { return Now; });
        Frm = std::make_unique<TfrmSrvMain>(*Runtime);
        Frm->Cycle()->SetWorkerProgram(Env.Root() + "QyrWorker");
        Frm->show();
        QCoreApplication::processEvents();
    }
    QDateTime Now = T0;
    SrvEnv Env;
    FakeLauncher Launcher;
    std::unique_ptr<TSrvRuntime> Runtime;
    std::unique_ptr<TfrmSrvMain> Frm;
};

}  // namespace

TEST(SrvWindow, ComponentsTextsAndPlaces)
{
    Window w(QStringLiteral("ServerName=sched1\nLeft=20\nTop=30\nWidth=532\nHeight=448"));
    TfrmSrvMain& f = *w.Frm;
    EXPECT_EQ(f.windowTitle(), "QYR-Server 0.2 - sched1 - SchedDb");
    EXPECT_EQ(f.pnlDesk()->geometry(), QRect(0, 0, 532, 448));

    struct Place
    {
        QWidget* Widget;
        const char* Name;
        QPoint Pos;
        const char* Text;
    };
    const Place places[] = {
        {f.cbActive(), "cbActive", {16, 24}, "Active"},
        {f.lblActive(), "lblActive", {144, 25}, ""},
        {f.btnLoadDef(), "btnLoadDef", {16, 64}, "Load sys_srv"},
        {f.lblLoadDef(), "lblLoadDef", {144, 68}, ""},
        {f.Label1(), "Label1", {16, 112}, "Debug"},
        {f.cbDontStart(), "cbDontStart", {16, 136}, "Don't start QyrWorker"},
        {f.cbHeavyLogging(), "cbHeavyLogging", {16, 160}, "Heavy Logging"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.Name);
        EXPECT_EQ(p.Widget->objectName(), p.Name);
        EXPECT_EQ(p.Widget->parentWidget(), f.pnlDesk());
        EXPECT_EQ(p.Widget->pos(), p.Pos);
        EXPECT_TRUE(p.Widget->isVisible());
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(p.Widget))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(p.Widget))
            text = l->text();
        EXPECT_EQ(text, QString::fromUtf8(p.Text));
    }
    EXPECT_FALSE(f.cbDontStart()->toolTip().isEmpty());
    EXPECT_FALSE(f.cbHeavyLogging()->isChecked());
    EXPECT_FALSE(f.cbActive()->isChecked());
    EXPECT_TRUE(f.memCommand()->isReadOnly());
    EXPECT_EQ(f.memCommand()->geometry(), QRect(8, 200, 532 - 16, 448 - 208));
    // The first tick waits for the phase just after a whole second.
    EXPECT_TRUE(f.Timer1()->isActive());
    EXPECT_LE(f.Timer1()->interval(), 1000 + TSrvCycle::TickPhaseMsecs);
    f.Timer1Timer();
    EXPECT_EQ(f.Timer1()->interval(), 1000);
    ASSERT_FALSE(f.Cycle()->Log().isEmpty());
    EXPECT_EQ(f.Cycle()->Log().last().mid(20), "- I - End FormShow, ServerName: sched1");

    // The memo follows the window.
    f.resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memCommand()->geometry(), QRect(8, 200, 600 - 16, 500 - 208));
}

TEST(SrvWindow, ScaleZoomsThePanel)
{
    Window w(QStringLiteral("Scale=150\nLeft=0\nTop=0\nWidth=780\nHeight=580"));
    TfrmSrvMain& f = *w.Frm;
    EXPECT_EQ(f.cbActive()->pos(), QPoint(24, 36));
    EXPECT_EQ(f.cbHeavyLogging()->pos(), QPoint(24, 240));
    EXPECT_EQ(f.lblActive()->pos(), QPoint(216, 38));   // 25 * 1.5 = 37.5, rounded away
    EXPECT_EQ(f.memCommand()->geometry(), QRect(12, 300, 780 - 24, 580 - 312));
    Window plain(QStringLiteral("Left=0\nTop=0\nWidth=780\nHeight=580"));
    EXPECT_NEAR(f.cbActive()->font().pointSizeF(), plain.Frm->cbActive()->font().pointSizeF() * 1.5, 0.01);
}

// The scheduler's bounds: the top-left corner stays, the window shrinks to
// the desktop (the offscreen screen is 800 x 600); only the four keys are
// written back, when the window goes.
TEST(SrvWindow, SavedBounds)
{
    Window w(QStringLiteral("Left=500\nTop=-40\nWidth=600\nHeight=80\nServerName=keep me"));
    EXPECT_EQ(w.Frm->pos(), QPoint(500, 0));
    EXPECT_EQ(w.Frm->size(), QSize(300, 100));
    w.Frm->move(40, 50);
    w.Frm->resize(400, 300);
    QCoreApplication::processEvents();
    w.Frm.reset();
    TStringIniFile ini(w.Env.Root() + "QyrSchedulerFM.ini");
    EXPECT_EQ(ini.ReadInteger("FRM", "Left", -1), 40);
    EXPECT_EQ(ini.ReadInteger("FRM", "Top", -1), 50);
    EXPECT_EQ(ini.ReadInteger("FRM", "Width", -1), 400);
    EXPECT_EQ(ini.ReadInteger("FRM", "Height", -1), 300);
    EXPECT_EQ(ini.ReadString("FRM", "ServerName", ""), "keep me");
    EXPECT_EQ(ini.ReadString("SchedDb", "Database", ""), "sched.db");

    Window d(QString{});
    EXPECT_EQ(QRect(d.Frm->pos(), d.Frm->size()), QRect(10, 10, 300, 200));
}

// The boxes start from the settings without a click; clicks and the button
// drive the cycle; the memo shows the jobs.
TEST(SrvWindow, BoxesButtonAndJobList)
{
    Window w(QStringLiteral("ServerName=sched1\nActive=1\nDontStart=1\nCmdsRefresh=5"));
    TfrmSrvMain& f = *w.Frm;
    EXPECT_TRUE(f.cbActive()->isChecked());
    EXPECT_TRUE(f.cbDontStart()->isChecked());
    EXPECT_TRUE(f.Cycle()->Active());
    EXPECT_TRUE(f.Cycle()->DontStart());
    f.cbHeavyLogging()->setChecked(true);
    EXPECT_TRUE(f.Cycle()->HeavyLogging());

    Sql db(w.Env.DbFile());
    db.AddJob("B", "later(1)", "y=time t1=23:00");
    db.AddJob("A", "soon", "y=int z=60", "Y");
    f.btnLoadDef()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.lblLoadDef()->text(), "15.05.2024 10:00:00");
    EXPECT_EQ(f.memCommand()->toPlainText(),
              "15.05.2024 10:00:00 - SN - soon\n15.05.2024 23:00:00 - T - later(1)");

    w.Now = T0.addSecs(1);
    f.Timer1Timer();   // a checking tick: starts "soon", but DontStart
    QCoreApplication::processEvents();
    EXPECT_EQ(f.lblActive()->text(), "15.05.2024 10:00:01");
    EXPECT_TRUE(w.Launcher.Calls.empty());
    EXPECT_EQ(db.Value("select count(*) from sys_srv_log").toInt(), 1);
    EXPECT_EQ(f.memCommand()->toPlainText(),
              "15.05.2024 10:01:01 - I - soon\n15.05.2024 23:00:00 - T - later(1)");

    f.cbActive()->click();   // off
    EXPECT_FALSE(f.Cycle()->Active());
    f.cbActive()->click();   // on again: the next tick reloads
    EXPECT_EQ(f.Cycle()->SysSrvCnt(), 5);
}

// After a start only the started job's line moves in the memo; it reads the
// same as the whole list written anew, wherever the line comes from and goes.
TEST(SrvWindow, JobListFollowsEachStart)
{
    Window w(QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=1000"));
    TfrmSrvMain& f = *w.Frm;
    Sql db(w.Env.DbFile());
    const int secs[] = {5, 3, 7, 2, 11};
    for (int i = 0; i < 5; ++i)
        db.AddJob(QStringLiteral("J%1").arg(i), QStringLiteral("job %1").arg(i),
                  QStringLiteral("y=int z=%1 ie=Y").arg(secs[i]));
    f.btnLoadDef()->click();
    QCoreApplication::processEvents();
    for (int s = 1; s <= 30; ++s) {
        w.Now = T0.addSecs(s);
        f.Cycle()->CheckExecution();
        QCoreApplication::processEvents();
        ASSERT_EQ(f.memCommand()->toPlainText(), f.Cycle()->CommandLines().join(u'\n')) << "second " << s;
    }
    EXPECT_GE(w.Launcher.Calls.size(), 20u);
}
