#pragma once
// A throw-away program folder for the scheduler: the settings file, a SQLite
// database with the schema, rows of the schedule and the run log, a fixed
// clock and a launcher that only records.

#include "sql/QyrDbCon.h"
#include "sql/QyrSchema.h"
#include "base/QyrKeyStore.h"
#include "platform/QyrSqlDriver.h"
#include "scheduler/CmdItem.h"
#include "scheduler/DmSrvMain.h"
#include "scheduler/SrvCycle.h"
#include "sql/QyrParams.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace srvtest {

// Europe/Berlin, pinned through TZ; or, when QYR_TEST_CLOCK_ZONE names a
// zone, carried by the test clock's values with TZ unset (the scheduler then
// takes its zone from the clock).
inline const QByteArray ClockZone = qgetenv("QYR_TEST_CLOCK_ZONE");
inline const bool BerlinPinned = [] {
    if (ClockZone.isEmpty())
        qputenv("TZ", "Europe/Berlin");
    else
        qunsetenv("TZ");
    tzset();
    return true;
}();

// What the test clock gives for ANow.
inline QDateTime ClockValue(const QDateTime& ANow)
{
    return ClockZone.isEmpty() ? ANow : ANow.toTimeZone(QTimeZone(ClockZone));
}

inline QDateTime Local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Records every start; fails while Fail is set. Each started process gets
// the pid 1000 + its number and runs until the test names it in Gone.
class FakeLauncher : public IQyrProcessLauncher
{
public:
    struct Call
    {
        QString Program;
        QStringList Arguments;
        QString Folder;
    };
    bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString& AWorkingFolder,
                       QString& AError, qint64& APid) override
    {
        Calls.push_back({AProgram, AArguments, AWorkingFolder});
        APid = Fail ? 0 : qint64(1000 + Calls.size());
        if (Fail)
            AError = QStringLiteral("permission denied");
        return !Fail;
    }
    bool IsRunning(qint64 APid, const QString& ARunId) override
    {
        return !Gone.contains(ARunId) && APid > 0;
    }
    std::vector<Call> Calls;
    QStringList Gone;   // run ids whose process has ended
    bool Fail = false;
};

// The program folder with the settings file and an empty database that has
// the schema.
class SrvEnv
{
public:
    explicit SrvEnv(const QString& AFrm = QString(), const QString& AExtraDb = QString())
    {
        QDir().mkpath(Root());
        WriteSettings(QStringLiteral("[FRM]\n") + AFrm + QStringLiteral("\n[DB]\nsec=SchedDb\n\n[SchedDb]\n"
                                                                         "uProviderName=SQLite\nDatabase=sched.db\n") +
                      AExtraDb);
        QFile f(Root() + QStringLiteral("sched.db"));
        f.open(QIODevice::WriteOnly);
        f.close();
        TQyrDbCon con;
        TQyrConnectSettings s;
        s.ProviderName = QStringLiteral("SQLite");
        s.Database = Root() + QStringLiteral("sched.db");
        con.Connect(s);
        ApplySchema(con);
    }

    QString Root() const { return Dir.path() + QStringLiteral("/prog/"); }
    QString DbFile() const { return Root() + QStringLiteral("sched.db"); }
    void WriteSettings(const QString& AText) const
    {
        QFile f(Root() + QStringLiteral("QyrSchedulerFM.ini"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(AText.toUtf8());
    }
    QStringList LogFileLines() const
    {
        QFile f(Root() + QStringLiteral("ServerLog.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir Dir;
};

// Statements on a connection of the test's own.
class Sql
{
public:
    explicit Sql(const QString& AFile)
    {
        TQyrConnectSettings s;
        s.ProviderName = QStringLiteral("SQLite");
        s.Database = AFile;
        FDb = OpenSqlConnection(s);
    }
    ~Sql() { CloseSqlConnection(FDb); }

    void Exec(const QString& ASql, const QVariantList& AValues = {})
    {
        QSqlQuery q(FDb);
        if (!q.prepare(ASql))
            throw std::runtime_error(SqlErrorText(q.lastError()).toStdString());
        for (int i = 0; i < AValues.size(); ++i)
            q.bindValue(i, AValues[i]);
        if (!q.exec())
            throw std::runtime_error(SqlErrorText(q.lastError()).toStdString() + " in " + ASql.toStdString());
    }
    // Rows as lists of values.
    std::vector<QVariantList> Rows(const QString& ASql, const QVariantList& AValues = {})
    {
        QSqlQuery q(FDb);
        q.prepare(ASql);
        for (int i = 0; i < AValues.size(); ++i)
            q.bindValue(i, AValues[i]);
        if (!q.exec())
            throw std::runtime_error(SqlErrorText(q.lastError()).toStdString() + " in " + ASql.toStdString());
        std::vector<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows.push_back(row);
        }
        return rows;
    }
    QVariant Value(const QString& ASql, const QVariantList& AValues = {})
    {
        const auto rows = Rows(ASql, AValues);
        return rows.empty() ? QVariant() : rows.front().value(0);
    }

    // A schedule row.
    void AddJob(const QString& AId, const QString& ACmd, const QString& ATimeDef, const QString& ASingleNext = "N",
                const QString& ADayOfWeek = "1234567", const QVariant& ASrvName = QVariant(), int AStatus = 1)
    {
        Exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, dayofweek, srv_name, single_next, status) "
                            "values (?, ?, ?, ?, ?, ?, ?)"),
             {AId, ACmd, ATimeDef, ADayOfWeek, ASrvName, ASingleNext, AStatus});
    }
    // A run-log row; datechg as local text like the programs bind it.
    void AddRun(const QString& ARunId, const QString& AJobId, const QDateTime& AStart, const QVariant& AStatus,
                const QDateTime& AChanged = QDateTime())
    {
        const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
        Exec(QStringLiteral("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, cstart, status, datechg, srv_name) "
                            "values (?, ?, ?, ?, ?, 'x')"),
             {ARunId, AJobId, AStart.toString(fmt), AStatus, (AChanged.isValid() ? AChanged : AStart).toString(fmt)});
    }

private:
    QSqlDatabase FDb;
};

// Signs of life are judged by the database's clock, whatever the scheduler's
// own says: ACycle (on ADm, its clock reading ANow, starting through
// ALauncher) runs ASkewSecs (beyond its limit) off the server. Its limit is
// an hour, so no machine is slow enough to let a live run age past it. LIVE runs carry a sign of life
// written as the worker writes it, DEAD runs one older than the limit by the
// server's clock. J and K are this scheduler's commands (the run-log check
// ends K's run and starts it), OTHER another scheduler's (the sweep).
inline void CheckSignsOfLifeOnTheDatabaseClock(TdmSrvMain& ADm, TSrvCycle& ACycle, QDateTime& ANow,
                                               const FakeLauncher& ALauncher, int ASkewSecs)
{
    const QString serverNow = ADm.Connection()->Dialect().CurrentTimeSql();
    ASSERT_FALSE(serverNow.isEmpty());
    ACycle.SetDatabaseClock({});
    const QDateTime dbNow = ACycle.DatabaseNow();
    ASSERT_TRUE(dbNow.isValid());
    const int limit = ACycle.DeadAfterSecs();
    ASSERT_GE(limit, 3600);
    ASSERT_GT(qAbs(ASkewSecs), limit);
    auto exec = [&](const QString& ASql, const std::function<void(TQyrParams&)>& ABind = {}) {
        TQyrParams* p = ADm.QueryPrepare(QStringLiteral("t"), ASql);
        if (ABind)
            ABind(*p);
        ADm.QueryExecute(QStringLiteral("t"));
        ADm.QueryClose(QStringLiteral("t"));
    };
    exec(QStringLiteral("insert into sys_srv (sys_srv_id, cmd, timedef, dayofweek, srv_name, single_next, status) "
                        "values ('J', 'j', 'y=int z=60', '1234567', null, 'N', 1), "
                        "('K', 'k', 'y=int z=60', '1234567', null, 'N', 1), "
                        "('OTHER', 'other', 'y=int z=60', '1234567', 'elsewhere', 'N', 1)"));
    const struct
    {
        const char* Run;
        const char* Job;
        int Status;
    } runs[] = {{"LIVEJ", "J", 2}, {"DEADK", "K", 2}, {"LIVEO", "OTHER", 2}, {"DEADO", "OTHER", 1}};
    for (const auto& r : runs) {
        exec(QStringLiteral("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, cstart, status, datechg, srv_name) "
                            "values (:kid, :kjob, :kstart, :kstatus, :kchg, 'x')"),
             [&](TQyrParams& p) {
                 p.ParamAsString(QStringLiteral("kid"), QString::fromLatin1(r.Run));
                 p.ParamAsString(QStringLiteral("kjob"), QString::fromLatin1(r.Job));
                 p.ParamAsDateTime(QStringLiteral("kstart"), dbNow.addDays(-3));
                 p.ParamAsInteger(QStringLiteral("kstatus"), r.Status);
                 p.ParamAsDateTime(QStringLiteral("kchg"), dbNow.addSecs(-2 * limit));
             });
    }
    exec(QStringLiteral("update sys_srv_log set datechg = %1 where sys_srv_log_id in ('LIVEJ', 'LIVEO')").arg(serverNow));

    ANow = QDateTime::currentDateTime().addSecs(ASkewSecs);
    ACycle.LoadDef();   // sweeps
    for (int i = 0; i < 3; ++i) {
        ANow = ANow.addSecs(1);
        ACycle.CheckExecution();
    }
    ACycle.SweepDeadRuns();

    auto row = [&](const char* ARun) {
        TQyrParams* p = ADm.QueryPrepare(QStringLiteral("t"),
                                         QStringLiteral("select l.status, (select max(logtext) from sys_srv_log_line t "
                                                        "where t.sys_srv_log_id = l.sys_srv_log_id) from sys_srv_log l "
                                                        "where l.sys_srv_log_id = :kid"));
        p->ParamAsString(QStringLiteral("kid"), QString::fromLatin1(ARun));
        TQyrDataSet* ds = ADm.QueryOpen(QStringLiteral("t"));
        ds->First();
        const QString result = ds->Eof() ? QStringLiteral("missing")
                                         : ds->Value(0).toString() + QStringLiteral(" ") + ds->Value(1).toString();
        ADm.QueryClose(QStringLiteral("t"));
        return result.toStdString();
    };
    EXPECT_EQ(row("LIVEJ"), "2 ");
    EXPECT_EQ(row("LIVEO"), "2 ");
    EXPECT_EQ(row("DEADK"), "5 no sign of life for " + std::to_string(limit) + " s");
    EXPECT_EQ(row("DEADO"), "5 worker never started");
    ASSERT_EQ(ALauncher.Calls.size(), 1u) << ACycle.Log().join(u'\n').toStdString();
    EXPECT_EQ(ACycle.Log().filter(QStringLiteral(" - E - ")), QStringList());
}

}  // namespace srvtest
