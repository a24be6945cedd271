// The real programs through a PostgreSQL outage, on a server of this test's
// own (scripts/pg-server), halted for 15 s while a worker runs and the
// scheduler ticks: the run does not fail, its final status and every line
// reach the table once the server is back, and the scheduler starts commands
// again after it, with one line for the loss and one for the return. A worker
// whose lines fail in the middle of its run writes them as soon as the server
// is back, while it still runs. Every wait is for an event, with a deadline
// of minutes; how soon the scheduler starts again is a figure of
// bench/multisched_bench.sh.

#include "tests/apps/WorkerTestEnv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace qyrtest;

namespace {

const QString PgScript = QStringLiteral(QYR_PG_SERVER_SCRIPT);

QString RunScript(const QStringList& AArgs, bool* AOk = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{PgScript} + AArgs);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (AOk)
        *AOk = ok;
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

class PgOutage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bool ok = false;
        const QString out = RunScript({QStringLiteral("start")}, &ok);
        if (!ok) {
            Why = QStringLiteral("no PostgreSQL server of our own: ") + out;
            return;
        }
        for (QString line : out.split(u'\n')) {
            line = line.trimmed();
            if (line.startsWith(QStringLiteral("export QYR_PG_DIR=")))
                ServerDir = line.mid(18);
            else if (line.startsWith(QStringLiteral("export QYR_TEST_PG="))) {
                QString value = line.mid(19);
                value.remove(u'\'');
                // WorkerEnv connects with these; the shared server is not touched.
                qputenv("QYR_TEST_PG", value.toUtf8());
            }
        }
    }
    static void TearDownTestSuite()
    {
        if (!ServerDir.isEmpty())
            RunScript({QStringLiteral("stop"), ServerDir});
    }

    void SetUp() override
    {
        if (!Why.isEmpty())
            GTEST_SKIP() << Why.toStdString();
        Env = std::make_unique<WorkerEnv>();
    }
    void TearDown() override
    {
        if (Halted)
            RunScript({QStringLiteral("resume"), ServerDir});
        if (Scheduler.state() != QProcess::NotRunning) {
            Scheduler.terminate();
            if (!Scheduler.waitForFinished(10000))
                Scheduler.kill();
        }
        if (Worker.state() != QProcess::NotRunning) {
            Worker.kill();
            Worker.waitForFinished(5000);
        }
        if (Env) {
            Reconnect();
            Env.reset();
        }
    }

    void Reconnect()
    {
        Env->Con->Disconnect();
        try {
            Env->Con->Connect(Env->Settings());
        } catch (const std::exception&) {
        }
    }
    QVariant Value(const QString& ASql)
    {
        QSqlQuery q(Env->Con->MainDatabase());
        return q.exec(ASql) && q.next() ? q.value(0) : QVariant();
    }
    bool WaitFor(const std::function<bool()>& ADone, int AMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < AMs) {
            if (ADone())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    static QStringList Texts(const std::vector<TLogRow>& ARows)
    {
        QStringList texts;
        for (const TLogRow& row : ARows)
            texts << row.Text;
        return texts;
    }
    // Waits until the worker has written AText to its console.
    bool WaitForOutput(const QString& AText, int AMs)
    {
        return WaitFor(
            [&] {
                Worker.waitForReadyRead(100);
                Output += QString::fromUtf8(Worker.readAll());
                return Output.contains(AText);
            },
            AMs);
    }
    QStringList ServerLog() const
    {
        QFile f(Env->Root() + QStringLiteral("/ServerLog.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Settings for a scheduler that ticks at once, and the environment of its
    // processes (with their sanitizer suppressions).
    QProcessEnvironment SchedulerEnvironment()
    {
        Env->WriteSettings(Env->StandardSettings().replace(QStringLiteral("[FRM]\n"),
                                                           QStringLiteral("[FRM]\nActive=1\nCmdsRefresh=300\n")));
        QProcessEnvironment env = Env->ProcessEnvironment();
        // Sanitizer builds: fontconfig and D-Bus keep one-time allocations of
        // their own until the scheduler ends.
        QFile sup(Env->Dir.filePath(QStringLiteral("lsan.supp")));
        EXPECT_TRUE(sup.open(QIODevice::WriteOnly));
        sup.write("leak:libfontconfig.so\nleak:libdbus-1.so\n");
        sup.close();
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + sup.fileName() +
                                                      QStringLiteral(":print_suppressions=0"));
        return env;
    }

    static inline QString Why;
    static inline QString ServerDir;
    std::unique_ptr<WorkerEnv> Env;
    QProcess Scheduler;
    QProcess Worker;
    QString Output;
    bool Halted = false;   // a test that stops early leaves the server running again
};

}  // namespace

TEST_F(PgOutage, WorkerAndSchedulerComeThroughAFifteenSecondOutage)
{
    // A run of the worker that writes its second line only once the test
    // lets it, while the server is away; its schedule row is not the
    // scheduler's.
    const QString go = Env->Root() + QStringLiteral("/go");
    const QString run =
        Env->AddRun(QStringLiteral("#log c=before\n#file_wait fn=%1 sleep=100 to=1800000\n#log c=after").arg(go));
    // Stamped as a scheduler stamps the runs it starts: the sweep of runs
    // without a sign of life ends a run without a time at once, and this
    // worker may well start after the scheduler's first tick.
    Env->Exec(QStringLiteral("update sys_srv_log set datechg = ? where sys_srv_log_id = ?"),
              {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), run});
    Env->Exec(QStringLiteral("update sys_srv set status = 0"));
    // A command the scheduler starts every 2 s.
    Env->Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status) "
                             "values ('A', '#log c=tick', 'y=int z=2', 'srv-test', 1)"));
    const QProcessEnvironment env = SchedulerEnvironment();
    Worker.setProcessEnvironment(env);
    Worker.setProcessChannelMode(QProcess::MergedChannels);
    Scheduler.setProcessEnvironment(env);
    Scheduler.setProcessChannelMode(QProcess::MergedChannels);
    Scheduler.start(QStringLiteral(QYR_SCHEDULER_BIN), {});
    ASSERT_TRUE(Scheduler.waitForStarted(10000));
    Worker.start(QStringLiteral(QYR_WORKER_EXE), {run});
    ASSERT_TRUE(Worker.waitForStarted(10000));

    ASSERT_TRUE(WaitFor(
        [&] {
            const auto lines = Env->Lines(run);
            const bool before = std::any_of(lines.begin(), lines.end(), [](const auto& ALine) {
                return ALine.Text.startsWith(QStringLiteral("before"));
            });
            return Env->Run(run).Status == 2 && before &&
                   Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'A' and status = 7")).toInt() >= 1;
        },
        300000))
        << ServerLog().join(u'\n').toStdString();

    bool ok = false;
    const QString halted = RunScript({QStringLiteral("halt"), ServerDir}, &ok);
    ASSERT_TRUE(ok) << halted.toStdString();
    {
        QFile f(go);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QThread::sleep(15);
    const QString resumed = RunScript({QStringLiteral("resume"), ServerDir}, &ok);
    ASSERT_TRUE(ok) << resumed.toStdString();
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    Reconnect();
    const int startsBefore = Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'A'")).toInt();

    // The scheduler starts again after the server's return.
    const bool restarted = WaitFor(
        [&] {
            return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'A'")).toInt() > startsBefore;
        },
        300000);
    EXPECT_TRUE(restarted) << ServerLog().join(u'\n').toStdString();
    RecordProperty("ms from return to the next start", int(sinceReturn.elapsed()));

    // The outage failed no run: the worker wrote its final status and every
    // line after the return.
    ASSERT_TRUE(Worker.waitForFinished(300000));
    const QString out = QString::fromUtf8(Worker.readAll());
    EXPECT_EQ(Worker.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(Env->Run(run).Status, 7);
    const auto lines = Env->Lines(run);
    ASSERT_GE(lines.size(), 4u) << out.toStdString();
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].LfdNr, int(i) + 1);
    EXPECT_EQ(lines[0].Text.left(15), QStringLiteral("End init, cmd: "));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const TLogRow& ALine) { return ALine.Text.startsWith(QStringLiteral("after")); }),
              1)
        << out.toStdString();
    EXPECT_EQ(lines.back().Text, QStringLiteral("End exec"));
    EXPECT_FALSE(out.contains(QStringLiteral("ServerLog.txt"))) << out.toStdString();

    // One line for the loss, one for the return.
    const QStringList log = ServerLog();
    EXPECT_EQ(log.filter(QStringLiteral(" - E - database connection lost: ")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral(" - I - database connection is back after ")).size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_LE(log.filter(QStringLiteral(" - E - ")).size(), 2) << log.join(u'\n').toStdString();

    // No run of the scheduler's command stays open: each ends, or is ended.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'A' and status in (1, 2) "
                                        "and cstart < (select max(cstart) from sys_srv_log where sys_srv_id = 'A')"))
                       .toInt() == 0;
        },
        300000))
        << ServerLog().join(u'\n').toStdString();
}

TEST_F(PgOutage, LinesOfAnOutageReachTheTableOnceTheServerIsBackWhileTheRunGoesOn)
{
    // Each step of the run waits for a file of the test.
    const QString root = Env->Root();
    const QString run = Env->AddRun(QStringLiteral("#log c=before\n"
                                                   "#file_wait fn=%1/halted sleep=100 to=600000\n"
                                                   "#log c=during\n"
                                                   "#file_wait fn=%1/resumed sleep=100 to=600000\n"
                                                   "#log c=after\n"
                                                   "#file_wait fn=%1/finish sleep=100 to=600000\n"
                                                   "#log c=end")
                                        .arg(root));
    auto touch = [&](const QString& AName) {
        QFile f(root + u'/' + AName);
        return f.open(QIODevice::WriteOnly);
    };
    auto texts = [&] { return Texts(Env->Lines(run)); };
    Worker.setProcessEnvironment(Env->ProcessEnvironment());
    Worker.setProcessChannelMode(QProcess::MergedChannels);
    Worker.start(QStringLiteral(QYR_WORKER_EXE), {run});
    ASSERT_TRUE(Worker.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return !texts().filter(QStringLiteral("before")).isEmpty(); }, 120000))
        << Output.toStdString();

    bool ok = false;
    const QString halted = RunScript({QStringLiteral("halt"), ServerDir}, &ok);
    ASSERT_TRUE(ok) << halted.toStdString();
    Halted = true;
    ASSERT_TRUE(touch(QStringLiteral("halted")));
    // The line cannot be written, nor the log connection opened again: it waits.
    ASSERT_TRUE(WaitForOutput(QStringLiteral("log lines wait ("), 120000)) << Output.toStdString();
    const QString resumed = RunScript({QStringLiteral("resume"), ServerDir}, &ok);
    ASSERT_TRUE(ok) << resumed.toStdString();
    Halted = false;
    Reconnect();
    // The worker opens its log connection again at most once a second.
    QThread::sleep(2);
    ASSERT_TRUE(touch(QStringLiteral("resumed")));

    // The next line brings the one that waited along, while the run goes on.
    EXPECT_TRUE(WaitFor(
        [&] {
            const QStringList t = texts();
            return !t.filter(QStringLiteral("during")).isEmpty() && !t.filter(QStringLiteral("after")).isEmpty();
        },
        120000))
        << Output.toStdString();
    EXPECT_EQ(Env->Run(run).Status, 2);
    ASSERT_TRUE(touch(QStringLiteral("finish")));

    ASSERT_TRUE(Worker.waitForFinished(180000));
    Output += QString::fromUtf8(Worker.readAll());
    EXPECT_EQ(Worker.exitCode(), 0) << Output.toStdString();
    EXPECT_EQ(Env->Run(run).Status, 7);
    const auto lines = Env->Lines(run);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].LfdNr, int(i) + 1);
    QStringList order;
    for (const QString& text : Texts(lines)) {
        for (const char* step : {"before", "during", "after", "end   "}) {
            if (text.startsWith(QLatin1String(step)))
                order << QLatin1String(step).trimmed();
        }
    }
    EXPECT_EQ(order, (QStringList{"before", "during", "after", "end"})) << Texts(lines).join(u'|').toStdString();
    EXPECT_EQ(lines.back().Text, QStringLiteral("End exec"));
    EXPECT_TRUE(ServerLog().filter(run).isEmpty()) << ServerLog().join(u'\n').toStdString();
}

// A 90 s outage, in which the scheduler's worker reaches its end and gives up
// its final status: once the server is back, the run is ended by its process
// (the worker is gone), not left at 2, and the command starts again.
TEST_F(PgOutage, RunWhoseWorkerDiedInALongOutageIsEnded)
{
    const QString go = Env->Root() + QStringLiteral("/go");
    Env->Exec(QStringLiteral("update sys_srv set status = 0"));
    Env->Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status) "
                             "values ('J', '#file_wait fn=%1 sleep=100 to=1800000\n#log c=after', 'y=int z=2', "
                             "'srv-test', 1)")
                  .arg(go));
    Scheduler.setProcessEnvironment(SchedulerEnvironment());
    Scheduler.setProcessChannelMode(QProcess::MergedChannels);
    Scheduler.start(QStringLiteral(QYR_SCHEDULER_BIN), {});
    ASSERT_TRUE(Scheduler.waitForStarted(10000));
    ASSERT_TRUE(WaitFor(
        [&] { return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'J' and status = 2")).toInt() == 1; },
        300000))
        << ServerLog().join(u'\n').toStdString();
    const QString run = Value(QStringLiteral("select sys_srv_log_id from sys_srv_log where sys_srv_id = 'J'")).toString();

    bool ok = false;
    const QString halted = RunScript({QStringLiteral("halt"), ServerDir}, &ok);
    ASSERT_TRUE(ok) << halted.toStdString();
    Halted = true;
    {
        QFile f(go);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QThread::sleep(90);
    const QString resumed = RunScript({QStringLiteral("resume"), ServerDir}, &ok);
    ASSERT_TRUE(ok) << resumed.toStdString();
    Halted = false;
    Reconnect();

    EXPECT_TRUE(WaitFor(
        [&] { return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'J'")).toInt() >= 2; },
        300000))
        << ServerLog().join(u'\n').toStdString();
    EXPECT_EQ(Env->Run(run).Status, 5);
    const auto lines = Env->Lines(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Typ, QStringLiteral("E"));
    EXPECT_EQ(lines.back().Text, QStringLiteral("worker ended without a final status"));
    EXPECT_EQ(ServerLog().filter(QStringLiteral(" - W - run %1 of ").arg(run)).size(), 1)
        << ServerLog().join(u'\n').toStdString();
}
