// The real programs end to end: QyrScheduler (offscreen, Active=1) on a
// SQLite database starts the real QyrWorker for a due single_next row and an
// interval row; the run rows end with status 7 and carry their log lines.
// With DontStart=1 the run rows are written and no worker runs.

#include "tests/scheduler/SrvTestEnv.h"

#include "base/StringIniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace srvtest;

namespace {

const QString SchedulerBin = QStringLiteral(QYR_SCHEDULER_BIN);

class SrvE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString worker = QFileInfo(SchedulerBin).absolutePath() + "/QyrWorker";
        if (!QFileInfo(SchedulerBin).isExecutable() || !QFileInfo(worker).isExecutable())
            GTEST_SKIP() << "QyrScheduler and QyrWorker are not both built in " << worker.toStdString();
    }

    // AJobs: rows to add instead of the two standard ones.
    void Start(SrvEnv& AEnv, const std::function<void(Sql&)>& AJobs = {})
    {
        Db = std::make_unique<Sql>(AEnv.DbFile());
        Db->Exec("insert into sys_commands (sys_commands_id, name, code) values ('C1', 'hello', '-- nothing to do')");
        if (AJobs) {
            AJobs(*Db);
        } else {
            Db->AddJob("S1", "hello", "", "Y", "1234567", QVariant(), 0);
            Db->AddJob("S2", "hello", "y=int z=2");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QYR_ROOT", AEnv.Root());
        env.insert("XDG_CONFIG_HOME", AEnv.Dir.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("QYR_KEYFILE");
        // Sanitizer builds: fontconfig and D-Bus keep one-time allocations of
        // their own until the programs end.
        QFile sup(AEnv.Dir.path() + "/lsan.supp");
        sup.open(QIODevice::WriteOnly);
        sup.write("leak:libfontconfig.so\nleak:libdbus-1.so\n");
        sup.close();
        env.insert("LSAN_OPTIONS", "suppressions=" + sup.fileName() + ":print_suppressions=0");
        Proc.setProcessEnvironment(env);
        Proc.setProcessChannelMode(QProcess::MergedChannels);
        Proc.start(SchedulerBin, {});
        ASSERT_TRUE(Proc.waitForStarted(10000));
    }

    // Polls until ADone holds (or 30 s pass); records the statuses seen.
    bool WaitFor(const std::function<bool()>& ADone)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            for (const auto& row : Db->Rows("select sys_srv_log_id, status from sys_srv_log"))
                Seen[row[0].toString()].insert(row[1].toInt());
            if (ADone())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void Stop()
    {
        if (Proc.state() == QProcess::NotRunning)
            return;
        Proc.terminate();   // SIGTERM: the scheduler ends cleanly
        if (!Proc.waitForFinished(10000)) {
            Proc.kill();
            Proc.waitForFinished(5000);
        }
    }

    void TearDown() override
    {
        Stop();
        // Workers still waiting in their commands end with the test.
        if (Db) {
            for (const auto& row : Db->Rows("select sys_srv_log_id from sys_srv_log"))
                KillWorker(row[0].toString());
        }
    }

    // The process whose command line names the run; 0 when there is none.
    static pid_t WorkerPid(const QString& ARunId)
    {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool ok = false;
            const int pid = entry.toInt(&ok);
            if (!ok)
                continue;
            QFile f("/proc/" + entry + "/cmdline");
            if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(ARunId.toUtf8()))
                return pid_t(pid);
        }
        return 0;
    }
    static void KillWorker(const QString& ARunId)
    {
        if (const pid_t pid = WorkerPid(ARunId))
            ::kill(pid, SIGKILL);
    }

    int Count(const QString& ASql) { return Db->Value(ASql).toInt(); }

    std::unique_ptr<Sql> Db;
    QProcess Proc;
    std::map<QString, std::set<int>> Seen;
};

}  // namespace

TEST_F(SrvE2E, SchedulerStartsWorkersAndRunsEndWith7)
{
    SrvEnv env(QStringLiteral("ServerName=e2e\nActive=1\nCmdsRefresh=3"));
    Start(env);
    const bool done = WaitFor([&] {
        return Count("select count(*) from sys_srv_log where sys_srv_id = 'S1' and status = 7") == 1 &&
               Count("select count(*) from sys_srv_log where sys_srv_id = 'S2' and status = 7") >= 1;
    });
    Stop();
    ASSERT_TRUE(done) << QString::fromUtf8(Proc.readAll()).toStdString();
    EXPECT_EQ(Proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Proc.exitCode(), 0);

    // Every finished run: written by this scheduler, then the worker's lines
    // "End init" (before status 2) and "End exec" (before status 7).
    const auto runs = Db->Rows("select sys_srv_log_id, sys_srv_id, status, srv_name, cstart from sys_srv_log "
                               "where status = 7");
    ASSERT_GE(runs.size(), 2u);
    for (const auto& run : runs) {
        const QString id = run[0].toString();
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(run[3].toString(), "e2e");
        EXPECT_FALSE(run[4].toString().isEmpty());
        const auto lines =
            Db->Rows("select typ, logtext, lfdnr from sys_srv_log_line where sys_srv_log_id = ? order by lfdnr", {id});
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front()[1].toString(), "End init, cmd: hello");
        EXPECT_EQ(lines.front()[2].toInt(), 1);
        EXPECT_EQ(lines.back()[1].toString(), "End exec");
        for (int status : Seen[id])
            EXPECT_TRUE(status == 1 || status == 2 || status == 7) << status;
    }
    // Statuses seen while polling (a fast worker may pass 1 and 2 unseen).
    int seenOpen = 0;
    for (const auto& entry : Seen)
        seenOpen += int(entry.second.count(1) + entry.second.count(2));
    RecordProperty("open statuses seen", seenOpen);

    const auto single = Db->Rows("select single_next, progchg from sys_srv where sys_srv_id = 'S1'");
    EXPECT_EQ(single[0][0].toString(), "N");
    EXPECT_EQ(single[0][1].toString(), "QY3");

    const QStringList log = env.LogFileLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].endsWith(" - I - End FormShow, ServerName: e2e")) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter(" - E - ").isEmpty()) << log.join("\n").toStdString();

    // Closing wrote the bounds into the settings file.
    TStringIniFile ini(env.Root() + "QyrSchedulerFM.ini");
    EXPECT_EQ(ini.ReadInteger("FRM", "Width", -1), 300);
    EXPECT_EQ(ini.ReadString("FRM", "ServerName", ""), "e2e");
}

TEST_F(SrvE2E, DontStartWritesRunRowsOnly)
{
    SrvEnv env(QStringLiteral("ServerName=e2e\nActive=1\nCmdsRefresh=3\nDontStart=1"));
    Start(env);
    const bool done = WaitFor([&] { return Count("select count(*) from sys_srv_log") >= 2; });
    ASSERT_TRUE(done) << QString::fromUtf8(Proc.readAll()).toStdString();
    // Time enough for a worker to have written something.
    QThread::msleep(1500);
    Stop();
    EXPECT_EQ(Count("select count(*) from sys_srv_log where status <> 1"), 0);
    EXPECT_EQ(Count("select count(*) from sys_srv_log where sys_srv_id = 'S1'"), 1);
    EXPECT_EQ(Count("select count(*) from sys_srv_log_line"), 0);
    EXPECT_EQ(Db->Value("select single_next from sys_srv where sys_srv_id = 'S1'").toString(), "N");
    const QStringList log = env.LogFileLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].endsWith(" - I - End FormShow, ServerName: e2e"));
}

// A worker killed mid-run leaves its row at 2; the scheduler that started it
// sees the process gone at its next check, ends the run with 5 and its line,
// and starts the command again.
TEST_F(SrvE2E, KilledWorkerIsEndedAndTheCommandStartsAgain)
{
    SrvEnv env(QStringLiteral("ServerName=e2e\nActive=1\nCmdsRefresh=300"));
    const QString wait = "#file_wait fn=" + env.Root() + "never sleep=50 to=20000";
    Start(env, [&](Sql& ADb) { ADb.AddJob("K", wait, "y=int z=2"); });
    QString run;
    ASSERT_TRUE(WaitFor([&] {
        run = Db->Value("select sys_srv_log_id from sys_srv_log where status = 2").toString();
        return !run.isEmpty() && WorkerPid(run) != 0;
    })) << QString::fromUtf8(Proc.readAll()).toStdString();
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_EQ(::kill(WorkerPid(run), SIGKILL), 0);
    const bool ended = WaitFor([&] {
        return Db->Value("select status from sys_srv_log where sys_srv_log_id = ?", {run}).toInt() == 5 &&
               Count("select count(*) from sys_srv_log") >= 2;
    });
    const qint64 ms = sinceKill.elapsed();
    ASSERT_TRUE(ended) << env.LogFileLines().join("\n").toStdString();
    RecordProperty("ms from kill to restart", int(ms));
    EXPECT_LT(ms, 10000);
    const auto lines = Db->Rows("select typ, logtext from sys_srv_log_line where sys_srv_log_id = ? order by lfdnr", {run});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), QVariantList({"E", "worker ended without a final status"}));
    EXPECT_EQ(env.LogFileLines().filter(" - W - run " + run + " of ").size(), 1) << env.LogFileLines().join("\n").toStdString();
    // The new run is the scheduler's and its worker runs.
    const QString next = Db->Value("select sys_srv_log_id from sys_srv_log where sys_srv_log_id <> ?", {run}).toString();
    EXPECT_TRUE(WaitFor([&] { return WorkerPid(next) != 0 || Db->Value("select status from sys_srv_log where "
                                                                         "sys_srv_log_id = ?", {next}).toInt() >= 2; }));
}
