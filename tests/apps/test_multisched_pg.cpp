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
    const QString settings = Env->StandardSettings().replace(QStringLiteral("ServerName=srv-test"),
                                                             QStringLiteral("ServerName=shared\nActive=1\nCmdsRefresh=300"));
    for (int i = 0; i < 3; ++i) {
        // Each scheduler in a folder of its own (settings and server log).
        const QString root = Env->Dir.filePath(QStringLiteral("sched%1").arg(i));
        QDir().mkpath(root);
        QFile f(root + QStringLiteral("/QyrSchedulerFM.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
        f.close();
        QProcessEnvironment env = Env->ProcessEnvironment();
        env.insert(QStringLiteral("QYR_ROOT"), root);
        QFile sup(root + QStringLiteral("/lsan.supp"));
        ASSERT_TRUE(sup.open(QIODevice::WriteOnly));
        sup.write("leak:libfontconfig.so\nleak:libdbus-1.so\n");
        sup.close();
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + sup.fileName() +
                                                      QStringLiteral(":print_suppressions=0"));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(QYR_SCHEDULER_BIN), {});
        ASSERT_TRUE(p->waitForStarted(10000));
        Procs.push_back(std::move(p));
    }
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
