// The scheduler's statements on PostgreSQL: reload with its weekday and
// server filters, the run-log check and the start, in a schema of this
// process. The password goes through the stored-password routine.

#include "tests/scheduler/SrvTestEnv.h"

#include "tests/base/QyrTestKeys.h"
#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "scheduler/DmSrvMain.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace srvtest;

namespace {

// Splits QYR_TEST_PG at semicolons and each part at its first equals sign, so a value may itself
// contain "=" but not ";". In "host=H;port=P" the key "port" gives "P". Keys match
// case-sensitively after trimming, and a missing key or variable gives an empty string.
QString PgValue(const QString& AKey)
{
    const QStringList parts = QString::fromLocal8Bit(qgetenv("QYR_TEST_PG")).split(u';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0 && part.left(eq).trimmed() == AKey)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

// The process id keeps test processes running at the same time out of each other's tables. Within
// one process the name stays the same, so OpenPg has to drop what an earlier case left.
QString Schema()
{
    return QStringLiteral("srvt_%1").arg(QCoreApplication::applicationPid());
}

// The settings of a scheduler on the test server (AExtra: further lines),
// and a fresh schema of this process with the tables.
bool OpenPg(TStringIniFile& AIni, std::unique_ptr<TdmSrvMain>& ADm, const QString& ARoot,
            const QString& AExtra = QString())
{
    // The key has to be in the store before ConnectSettingsFromSection reads the section, since
    // the password below is enciphered under the same number and key.
    SetKeyStore(TQyrKeyStore::FromKeys({{111, qyrtest::Key111()}}));
    AIni.SetAsString(QStringLiteral("[FRM]\nServerName=Nord\n[DB]\nsec=Pg\n[Pg]\nuProviderName=PostgreSQL\n") +
                     AExtra);
    AIni.WriteString("Pg", "uServer", PgValue("host"));
    AIni.WriteString("Pg", "Database", PgValue("db"));
    AIni.WriteString("Pg", "User", PgValue("user"));
    AIni.WriteString("Pg", "Password", qyrtest::Encipher(PgValue("password"), 111, qyrtest::Key111()));
    AIni.WriteString("Pg", "so1", "port=" + PgValue("port"));
    AIni.WriteString("Pg", "so2", "options=-csearch_path=" + Schema());
    ADm = std::make_unique<TdmSrvMain>(AIni, ARoot);
    {
        TQyrConnectSettings s = ADm->ConnectSettingsFromSection("Pg");
        // Takes off the last option, expected to be the search_path of so2, so that the schema is
        // dropped and created on a connection that doesn't point at it. An option written after
        // so2 would be removed in its place.
        s.Options.removeLast();
        QSqlDatabase db = OpenSqlConnection(s);
        QSqlQuery q(db);
        q.exec("drop schema if exists " + Schema() + " cascade");
        // Only this result counts. If the drop above failed and left the schema standing, the
        // create fails as well and the caller gets false.
        const bool made = q.exec("create schema " + Schema());
        // q is still in scope when the connection closes, so its statement is released by hand
        // first.
        q.clear();
        CloseSqlConnection(db);
        if (!made)
            return false;
    }
    // This connection keeps the search_path, so tables created without a schema name land in the
    // new schema.
    ADm->InitConnection();
    ApplySchema(*ADm->Connection());
    return true;
}

void DropPg(TdmSrvMain& ADm)
{
    // The message level is raised first because a cascading drop otherwise sends notices about the
    // objects it takes along.
    for (const QString& sql : {QStringLiteral("set client_min_messages to warning"),
                               QStringLiteral("drop schema ") + Schema() + QStringLiteral(" cascade")}) {
        ADm.QueryPrepare("t", sql);
        ADm.QueryExecute("t");
        ADm.QueryClose("t");
    }
    SetKeyStore(nullptr);
}

}  // namespace

TEST(SrvCyclePg, ReloadCheckAndStart)
{
    if (qEnvironmentVariableIsEmpty("QYR_TEST_PG"))
        GTEST_SKIP() << "QYR_TEST_PG is not set";
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    TStringIniFile ini;
    std::unique_ptr<TdmSrvMain> dmOwner;
    ASSERT_TRUE(OpenPg(ini, dmOwner, root));
    TdmSrvMain& dm = *dmOwner;
    EXPECT_EQ(dm.Connection()->ConnectSettings().Database, PgValue("db"));   // a server database stays bare

    // As the third day of the week, Wednesday lets B's '3' through the weekday filter and stops
    // D's '12'.
    const QDateTime t0 = Local(2024, 5, 15, 10, 0, 0);   // Wednesday
    QDateTime now = t0;
    FakeLauncher launcher;
    // The clock lambda captures now by reference, so assigning to now moves the scheduler's time.
    TSrvCycle cycle(ini, root, &dm, &launcher, [&] { return now; });
    cycle.SetDatabaseClock([&] { return now; });   // rows are dated from t0
    cycle.ReadSettings();
    cycle.SetWorkerProgram("/opt/qyr/QyrWorker");

    auto exec = [&](const QString& ASql) {
        TQyrParams* p = dm.QueryPrepare("t", ASql);
        p->Execute();
        dm.QueryClose("t");
    };
    // A shows that the server name matches in any case (NORD against Nord), B that a null name
    // fits this server. C fails on its server and D on its weekday. E fits neither, yet is loaded
    // because single_next is 'Y'.
    exec("insert into sys_srv (sys_srv_id, cmd, timedef, dayofweek, srv_name, single_next, status) values "
         "('A', 'a', 'y=int z=60', '1234567', 'NORD', 'N', 1), "
         "('B', 'b', 'y=int z=60', '3', null, 'N', 1), "
         "('C', 'c', 'y=int z=60', '3', 'sued', 'N', 1), "
         "('D', 'd', 'y=int z=60', '12', '', 'N', 1), "
         "('E', 'e', '', '1', 'sued', 'Y', 0)");
    // A's run has status 2 and a change 30 seconds before t0, so it counts as still running. B has
    // two runs, of which the later start must decide its next time.
    exec("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, cstart, status, datechg) values "
         "('R1', 'A', '2024-05-15 09:00:00', 2, '2024-05-15 09:59:30'), "
         "('R2', 'B', '2024-05-15 08:00:00', 7, '2024-05-15 08:00:05'), "
         "('R3', 'B', '2024-05-15 08:30:00', 7, '2024-05-15 08:30:05')");

    cycle.LoadDef();
    ASSERT_TRUE(cycle.Log().isEmpty()) << cycle.Log().join("\n").toStdString();
    std::set<QString> ids;
    for (const auto& item : cycle.CmdItemList())
        ids.insert(item->CmdId());
    EXPECT_EQ(ids, (std::set<QString>{"A", "B", "E"}));
    // An interval job is due z seconds after its last cstart, not after datechg: b at 08:30:00 +
    // 60 s = 08:31:00, a at 09:00:00 + 60 s = 09:01:00. E has no timedef and is due at t0 itself.
    // The lines are in order of time.
    EXPECT_EQ(cycle.CommandLines(), QStringList({"15.05.2024 08:31:00 - I - b", "15.05.2024 09:01:00 - I - a",
                                                 "15.05.2024 10:00:00 - SN - e"}));

    // B starts; A is still running; E is not yet due.
    cycle.CheckExecution();
    // E's time equals t0 and must have passed before it starts, hence the extra second.
    now = t0.addSecs(1);
    cycle.CheckExecution();
    cycle.CheckExecution();
    ASSERT_TRUE(cycle.Log().isEmpty()) << cycle.Log().join("\n").toStdString();
    // The two launches are B's and E's, in that order; A is overdue too, but its open run keeps it
    // from being started again.
    ASSERT_EQ(launcher.Calls.size(), 2u);
    TQyrParams* p = dm.QueryPrepare("t", "select sys_srv_id, status, srv_name, cstart from sys_srv_log "
                                         "where sys_srv_log_id = :id");
    // The worker's first argument is the id of the log row written for its start, which leads from
    // the launch back to the job.
    p->ParamAsString("id", launcher.Calls[0].Arguments.value(0));
    TQyrDataSet* ds = dm.QueryOpen("t");
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Value("sys_srv_id").toString(), "B");
    EXPECT_EQ(ds->Value("status").toInt(), 1);
    // B's own srv_name is null, so this name comes from the scheduler's ServerName.
    EXPECT_EQ(ds->Value("srv_name").toString(), "Nord");
    // The row holds the moment of the start, not the planned 08:31:00.
    EXPECT_EQ(ds->Value("cstart").toDateTime(), t0);
    p->ParamAsString("id", launcher.Calls[1].Arguments.value(0));
    ds = dm.QueryOpen("t");
    EXPECT_EQ(ds->Value("sys_srv_id").toString(), "E");
    dm.QueryClose("t");
    DropPg(dm);
}

// As on SQLite: the server's clock judges signs of life, the scheduler's runs a day off.
TEST(SrvCyclePg, SignsOfLifeAreJudgedByTheDatabaseClock)
{
    if (qEnvironmentVariableIsEmpty("QYR_TEST_PG"))
        GTEST_SKIP() << "QYR_TEST_PG is not set";
    // One day ahead and one day behind, both far beyond the 3600 seconds of DeadAfterSeconds, so
    // judging by the wrong clock would change the verdict. Each pass builds and drops the schema
    // anew.
    for (const int skew : {86400, -86400}) {
        SCOPED_TRACE(skew);
        QTemporaryDir dir;
        TStringIniFile ini;
        std::unique_ptr<TdmSrvMain> dm;
        ASSERT_TRUE(OpenPg(ini, dm, dir.path() + "/", QStringLiteral("[SRV]\nDeadAfterSeconds=3600\n")));
        QDateTime now;
        FakeLauncher launcher;
        TSrvCycle cycle(ini, dir.path() + "/", dm.get(), &launcher, [&] { return now; });
        cycle.ReadSettings();
        cycle.SetWorkerProgram("/opt/qyr/QyrWorker");
        CheckSignsOfLifeOnTheDatabaseClock(*dm, cycle, now, launcher, skew);
        DropPg(*dm);
    }
}
