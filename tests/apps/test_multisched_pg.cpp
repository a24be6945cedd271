// Three real schedulers on one PostgreSQL database, all named alike and
// ticking at the same phase: a row meant for every scheduler and a row of
// their shared server name, each due every 2 s, a row due at listed times of
// day (every scheduler finds it due at the same whole second), start once per
// due time, and a run-once row starts exactly once. The test waits for the
// starts it needs with a deadline of minutes and checks what the run rows
// say, never how long anything took (starts per minute are a figure of
// bench/multisched_bench.sh).

#include "tests/apps/WorkerTestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace qyrtest;

namespace {

class MultiScheduler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = WorkerEnv::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Env = std::make_unique<WorkerEnv>();
    }
    void TearDown() override
    {
        for (auto& p : Procs) {
            p->terminate();
            if (!p->waitForFinished(120000))
                p->kill();
        }
    }

    // Starts a scheduler in a program folder of its own (settings and server
    // log), named "shared", reloading every ARefresh ticks, with the extra
    // settings AExtra; its index.
    int StartScheduler(const QString& AExtra = QString(), int ARefresh = 300)
    {
        const QString settings =
            Env->StandardSettings().replace(QStringLiteral("ServerName=srv-test"),
                                            QStringLiteral("ServerName=shared\nActive=1\nCmdsRefresh=%1").arg(ARefresh)) +
            AExtra;
        const int index = int(Procs.size());
        const QString root = Folder(index);
        QDir().mkpath(root);
        QFile f(root + QStringLiteral("/QyrSchedulerFM.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
        f.close();
        QProcessEnvironment env = Env->ProcessEnvironment();
        env.insert(QStringLiteral("QYR_ROOT"), root);
        // Sanitizer builds: fontconfig and D-Bus keep one-time allocations of
        // their own until the scheduler ends.
        QFile sup(root + QStringLiteral("/lsan.supp"));
        EXPECT_TRUE(sup.open(QIODevice::WriteOnly));
        sup.write("leak:libfontconfig.so\nleak:libdbus-1.so\n");
        sup.close();
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + sup.fileName() +
                                                      QStringLiteral(":print_suppressions=0"));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(QYR_SCHEDULER_BIN), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        Procs.push_back(std::move(p));
        return index;
    }
    QString Folder(int AIndex) const { return Env->Dir.filePath(QStringLiteral("sched%1").arg(AIndex)); }
    QStringList ServerLog(int AIndex) const
    {
        QFile f(Folder(AIndex) + QStringLiteral("/ServerLog.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QVariant Value(const QString& ASql)
    {
        QSqlQuery q(Env->Con->MainDatabase());
        return q.exec(ASql) && q.next() ? q.value(0) : QVariant();
    }
    bool WaitFor(const std::function<bool()>& ADone, int AMs = 300000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < AMs) {
            if (ADone())
                return true;
            QThread::msleep(250);
        }
        return false;
    }
    // Kills the worker process of the run ARunId (its command line names the
    // run); false when there is none.
    static bool KillWorkerOf(const QString& ARunId)
    {
        bool killed = false;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 id = pid.toLongLong(&number);
            if (!number)
                continue;
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(ARunId.toUtf8()))
                killed = ::kill(pid_t(id), SIGKILL) == 0 || killed;
        }
        return killed;
    }

    std::unique_ptr<WorkerEnv> Env;
    std::vector<std::unique_ptr<QProcess>> Procs;
};

}  // namespace

TEST_F(MultiScheduler, ThreeSchedulersStartEachDueCommandOnce)
{
    // Times of day every 10 s from 20 s on: whichever a scheduler loads in
    // time for, every scheduler ticks on it at the same second.
    const QDateTime first = QDateTime::currentDateTime().addSecs(20);
    QStringList times;
    std::vector<QDateTime> listed;
    for (int i = 0; i < 12; ++i) {
        const QDateTime t = first.addSecs(10 * i);
        listed.push_back(t.addMSecs(-t.time().msec()));
        times << QStringLiteral("t%1=%2").arg(i + 1).arg(t.toString(QStringLiteral("HH:mm:ss")));
    }
    Env->Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status) values "
                             "('ALL', '#log c=all', 'y=int z=2', '', 1), "
                             "('NAMED', '#log c=named', 'y=int z=2', 'shared', 1), "
                             "('TIME', '#log c=time', 'y=time %1', 'shared', 1), "
                             "('ONCE', '#log c=once', '', 'elsewhere', 0)")
                  .arg(times.join(u' ')));
    Env->Exec(QStringLiteral("update sys_srv set single_next = 'Y' where sys_srv_id = 'ONCE'"));
    for (int i = 0; i < 3; ++i)
        StartScheduler();
    auto starts = [&](const QString& AJob) {
        std::vector<QDateTime> times;
        QSqlQuery q(Env->Con->MainDatabase());
        q.prepare(QStringLiteral("select cstart from sys_srv_log where sys_srv_id = ? order by cstart"));
        q.addBindValue(AJob);
        if (q.exec()) {
            while (q.next())
                times.push_back(q.value(0).toDateTime());
        }
        return times;
    };
    // Enough starts of every row, however slowly the machine goes.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300000) {
        if (starts(QStringLiteral("ALL")).size() >= 5 && starts(QStringLiteral("NAMED")).size() >= 5 &&
            starts(QStringLiteral("TIME")).size() >= 2 && !starts(QStringLiteral("ONCE")).empty())
            break;
        QThread::msleep(500);
    }
    for (auto& p : Procs)
        p->terminate();
    for (auto& p : Procs)
        EXPECT_TRUE(p->waitForFinished(120000));

    // Whole seconds, as the claim compares them.
    auto second = [](const QDateTime& ATime) { return ATime.addMSecs(-ATime.time().msec()); };
    for (const char* job : {"ALL", "NAMED"}) {
        SCOPED_TRACE(job);
        const std::vector<QDateTime> times = starts(QString::fromLatin1(job));
        EXPECT_GE(times.size(), 5u);
        // An interval counts from the second of the start before: two starts
        // less than 2 s apart are two starts for one due time.
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(second(times[i - 1]).secsTo(second(times[i])), 2)
                << times[i - 1].toString(Qt::ISODateWithMs).toStdString() << " "
                << times[i].toString(Qt::ISODateWithMs).toStdString();
    }
    {
        // Each start of the time-of-day row belongs to the latest listed
        // time at or before it; no listed time has two.
        SCOPED_TRACE("TIME");
        const std::vector<QDateTime> times = starts(QStringLiteral("TIME"));
        EXPECT_GE(times.size(), 2u);
        std::map<qint64, int> perDue;
        for (const QDateTime& t : times) {
            qint64 due = 0;
            for (const QDateTime& l : listed)
                if (l <= second(t))
                    due = l.toSecsSinceEpoch();
            EXPECT_NE(due, 0) << t.toString(Qt::ISODateWithMs).toStdString();
            ++perDue[due];
        }
        for (const auto& [due, count] : perDue)
            EXPECT_EQ(count, 1) << QDateTime::fromSecsSinceEpoch(due).toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(starts(QStringLiteral("ONCE")).size(), 1u);
}

// A scheduler killed with its workers, a new one started at once: the run at
// 2 ends once its sign of life is older than the limit, a run row left at 1
// without a worker ends as never started, and the command starts again by its
// schedule.
TEST_F(MultiScheduler, NewSchedulerEndsTheRunsOfAKilledOne)
{
    Env->Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status) values "
                             "('LONG', '#file_wait fn=%1/never sleep=200 to=1800000', 'y=int z=2', '', 1), "
                             "('LEFT', '#log c=left', 'y=int z=86400', 'elsewhere', 1)")
                  .arg(Env->Root()));
    // A claim whose scheduler died before the start.
    Env->Exec(QStringLiteral("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, cstart, status, datechg, srv_name) "
                             "values ('LEFT1', 'LEFT', ?, 1, ?, 'gone')"),
              {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    const QString dead = QStringLiteral("\n[SRV]\nDeadAfterSeconds=15\n");
    StartScheduler(dead);
    ASSERT_TRUE(WaitFor([&] {
        return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'LONG' and status = 2")).toInt() == 1;
    })) << ServerLog(0).join(u'\n').toStdString();
    const QString run = Value(QStringLiteral("select sys_srv_log_id from sys_srv_log where sys_srv_id = 'LONG'")).toString();
    ::kill(pid_t(Procs[0]->processId()), SIGKILL);
    Procs[0]->waitForFinished(60000);
    EXPECT_TRUE(KillWorkerOf(run));

    StartScheduler(dead);
    auto text = [&](const QString& ARun) {
        QSqlQuery q(Env->Con->MainDatabase());
        q.prepare(QStringLiteral("select typ, logtext from sys_srv_log_line where sys_srv_log_id = ? order by lfdnr desc"));
        q.addBindValue(ARun);
        return q.exec() && q.next() ? q.value(0).toString() + QStringLiteral(" ") + q.value(1).toString() : QString();
    };
    EXPECT_TRUE(WaitFor([&] {
        return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'LONG'")).toInt() >= 2;
    })) << ServerLog(1).join(u'\n').toStdString();
    EXPECT_EQ(Env->Run(run).Status, 5);
    EXPECT_EQ(text(run), QStringLiteral("E no sign of life for 15 s"));
    EXPECT_TRUE(WaitFor([&] { return Env->Run(QStringLiteral("LEFT1")).Status == 5; }))
        << ServerLog(1).join(u'\n').toStdString();
    EXPECT_EQ(text(QStringLiteral("LEFT1")), QStringLiteral("E worker never started"));
    const QStringList log = ServerLog(1);
    EXPECT_EQ(log.filter(QStringLiteral(" - W - run %1 of ").arg(run)).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral(" - W - run LEFT1 of LEFT ended with status 5 (was 1): worker never started")).size(),
              1)
        << log.join(u'\n').toStdString();
    // The new run of LONG is a worker of the new scheduler: alive, however
    // old its row grows, until it is killed.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'LONG' and status in (1, 2)")).toInt(), 1);
}

// The worker of a run-once row killed while a reload comes between: its run
// ends at once by its process, and the row does not run a second time.
TEST_F(MultiScheduler, KilledRunOnceWorkerIsEndedAndNotStartedAgain)
{
    Env->Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status, single_next) values "
                             "('ONCE', '#file_wait fn=%1/never sleep=200 to=1800000', '', 'elsewhere', 0, 'Y'), "
                             "('TICK', '#log c=tick', 'y=int z=2', '', 1, 'N')")
                  .arg(Env->Root()));
    // A reload every 3 ticks, so one comes between the kill and the end.
    StartScheduler(QStringLiteral("\n[SRV]\nDeadAfterSeconds=3600\n"), 3);
    ASSERT_TRUE(WaitFor([&] {
        return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'ONCE' and status = 2")).toInt() == 1;
    })) << ServerLog(0).join(u'\n').toStdString();
    const QString run = Value(QStringLiteral("select sys_srv_log_id from sys_srv_log where sys_srv_id = 'ONCE'")).toString();
    ASSERT_TRUE(KillWorkerOf(run));
    ASSERT_TRUE(WaitFor([&] { return Env->Run(run).Status == 5; })) << ServerLog(0).join(u'\n').toStdString();
    const auto lines = Env->Lines(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Text, QStringLiteral("worker ended without a final status"));
    // Several more starts of TICK: ONCE stays at its one run.
    const int ticks = Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'TICK'")).toInt();
    EXPECT_TRUE(WaitFor([&] {
        return Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'TICK'")).toInt() >= ticks + 3;
    }));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from sys_srv_log where sys_srv_id = 'ONCE'")).toInt(), 1);
}
