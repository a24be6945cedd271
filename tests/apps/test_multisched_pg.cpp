// Three real schedulers on one PostgreSQL database, all named alike and
// ticking at the same phase: a row meant for every scheduler and a row of
// their shared server name, each due every 2 s, start once per due time, and
// a run-once row starts exactly once.

#include "tests/apps/WorkerTestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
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
            if (!p->waitForFinished(10000))
                p->kill();
        }
    }

    std::unique_ptr<WorkerEnv> Env;
    std::vector<std::unique_ptr<QProcess>> Procs;
};

}  // namespace

TEST_F(MultiScheduler, ThreeSchedulersStartEachDueCommandOnce)
{
    Env->Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status) values "
                             "('ALL', '#log c=all', 'y=int z=2', '', 1), "
                             "('NAMED', '#log c=named', 'y=int z=2', 'shared', 1), "
                             "('ONCE', '#log c=once', '', 'elsewhere', 0)"));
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
    QThread::sleep(12);
    for (auto& p : Procs)
        p->terminate();
    for (auto& p : Procs)
        EXPECT_TRUE(p->waitForFinished(10000));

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
    for (const char* job : {"ALL", "NAMED"}) {
        SCOPED_TRACE(job);
        const std::vector<QDateTime> times = starts(QString::fromLatin1(job));
        // About one start every 2 s in 12 s, less the start-up; never two for one due time.
        EXPECT_GE(times.size(), 4u);
        EXPECT_LE(times.size(), 7u);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i - 1].msecsTo(times[i]), 1500)
                << times[i - 1].toString(Qt::ISODateWithMs).toStdString() << " "
                << times[i].toString(Qt::ISODateWithMs).toStdString();
    }
    EXPECT_EQ(starts(QStringLiteral("ONCE")).size(), 1u);
}
