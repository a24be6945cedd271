// The scheduler's cycle on a SQLite database, with a fixed clock and a
// launcher that only records: the run-log check, one start per tick, the
// start row, reloads, the log file and the failures.

#include "tests/scheduler/SrvTestEnv.h"

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "scheduler/DmSrvMain.h"
#include "scheduler/SrvCycle.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <fcntl.h>
#include <unistd.h>

using namespace srvtest;

namespace {

// Wednesday.
const QDateTime T0 = Local(2024, 5, 15, 10, 0, 0);

struct Cycle
{
    explicit Cycle(const QString& AFrm = QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=3"),
                   const QString& AExtraDb = QString())
        : Env(AFrm, AExtraDb)
    {
        Ini = std::make_unique<TStringIniFile>(Env.Root() + "QyrSchedulerFM.ini");
        Dm = std::make_unique<TdmSrvMain>(*Ini, Env.Root());
        Dm->InitConnection();
        Srv = std::make_unique<TSrvCycle>(*Ini, Env.Root(), Dm.get(), &Launcher, [this] { return ClockValue(Now); });
        // The database keeps the same fixed time (rows are dated from T0).
        Srv->SetDatabaseClock([this] { return ClockValue(Now); });
        Srv->SetWorkerProgram(Env.Root() + "QyrWorker");
        Srv->ReadSettings();
        Db = std::make_unique<Sql>(Env.DbFile());
    }

    // Lines of the log without their time stamps.
    QStringList Lines() const
    {
        QStringList out;
        for (const QString& line : Srv->Log())
            out << line.mid(22);
        return out;
    }
    int Runs(const QString& AJob) { return Db->Value("select count(*) from sys_srv_log where sys_srv_id = ?", {AJob}).toInt(); }
    int StartRows(const QString& AJob)
    {
        return Db->Value("select count(*) from sys_srv_log where sys_srv_id = ? and status = 1 and srv_name = 'sched1'",
                         {AJob})
            .toInt();
    }

    QDateTime Now = T0;
    SrvEnv Env;
    FakeLauncher Launcher;
    std::unique_ptr<TStringIniFile> Ini;
    std::unique_ptr<TdmSrvMain> Dm;
    std::unique_ptr<TSrvCycle> Srv;
    std::unique_ptr<Sql> Db;
};

}  // namespace

// The newest run-log row decides: 7 or more starts, 1/2/5 only with ie=Y,
// everything else (and a status that is not there) holds the command back.
TEST(SrvCycle, RunLogBlockingTable)
{
    struct Case
    {
        const char* Name;
        bool HasRun;
        QVariant Status;
        bool Ie;
        bool Starts;
    };
    const Case cases[] = {
        {"never ran", false, {}, false, true},
        {"ended 7", true, 7, false, true},
        {"status 9", true, 9, false, true},
        {"start row 1", true, 1, false, false},
        {"running 2", true, 2, false, false},
        {"error 5", true, 5, false, false},
        {"1 with ie", true, 1, true, true},
        {"2 with ie", true, 2, true, true},
        {"5 with ie", true, 5, true, true},
        {"0 with ie", true, 0, true, false},
        {"3 with ie", true, 3, true, false},
        {"4", true, 4, false, false},
        {"6 with ie", true, 6, true, false},
        {"negative", true, -1, true, false},
        {"no status", true, QVariant(QMetaType(QMetaType::Int)), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Cycle f;
        f.Db->AddJob("J", "job(1)", c.Ie ? "y=int z=60 ie=Y" : "y=int z=60");
        if (c.HasRun)   // started two hours ago, alive a minute ago
            f.Db->AddRun("R0", "J", T0.addSecs(-7200), c.Status, T0.addSecs(-60));
        f.Srv->LoadDef();
        f.Srv->CheckExecution();
        EXPECT_EQ(f.Launcher.Calls.size(), c.Starts ? 1u : 0u);
        EXPECT_EQ(f.StartRows("J"), c.Starts ? 1 : 0);
        EXPECT_TRUE(f.Lines().filter(" - E - ").isEmpty()) << f.Lines().join("\n").toStdString();
    }
}

TEST(SrvCycle, NewestRunLogRowDecides)
{
    for (const bool newestEnded : {false, true}) {
        Cycle f;
        f.Db->AddJob("J", "job", "y=int z=60");
        f.Db->AddRun("OLD", "J", T0.addSecs(-9000), newestEnded ? 2 : 7, T0.addSecs(-9000));
        f.Db->AddRun("NEW", "J", T0.addSecs(-7200), newestEnded ? 7 : 2, T0.addSecs(-60));
        f.Srv->LoadDef();
        f.Srv->CheckExecution();
        EXPECT_EQ(f.Launcher.Calls.size(), newestEnded ? 1u : 0u);
    }
}

// At most one start per tick, in order of next run; a refused job does not
// hold up the ones after it, and stays due.
TEST(SrvCycle, OneStartPerTickInOrder)
{
    Cycle f;
    f.Db->AddJob("A", "first", "y=int z=60");            // never ran: due since 1899
    f.Db->AddJob("C", "blocked", "y=int z=60");          // still running since 1999
    f.Db->AddJob("B", "second", "y=int z=60");           // ended in 2000
    f.Db->AddRun("RC", "C", Local(1999, 1, 1, 0, 0), 2, T0.addSecs(-60));   // alive a minute ago
    f.Db->AddRun("RB", "B", Local(2000, 1, 1, 0, 0), 7);
    f.Srv->LoadDef();
    ASSERT_EQ(f.Srv->CommandLines(),
              QStringList({"30.12.1899 00:01:00 - I - first", "01.01.1999 00:01:00 - I - blocked",
                           "01.01.2000 00:01:00 - I - second"}));

    f.Now = T0.addSecs(1);
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 1u);
    EXPECT_EQ(f.StartRows("A"), 1);

    f.Now = T0.addSecs(2);
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 2u);
    EXPECT_EQ(f.StartRows("B"), 1);
    EXPECT_EQ(f.StartRows("C"), 0);
    EXPECT_EQ(f.Srv->CommandLines(),
              QStringList({"01.01.1999 00:01:00 - I - blocked", "15.05.2024 10:01:01 - I - first",
                           "15.05.2024 10:01:02 - I - second"}));

    f.Now = T0.addSecs(3);
    f.Srv->CheckExecution();
    EXPECT_EQ(f.Launcher.Calls.size(), 2u);
    EXPECT_TRUE(f.Srv->CmdItemList().front()->IsDue(f.Now));   // C, refused, first in line
    EXPECT_EQ(f.Srv->CmdItemList().front()->CmdId(), "C");
}

// The start: run row with status 1, single_next cleared with its stamp, the
// worker with the new run id, the job's next run moved on.
TEST(SrvCycle, StartWritesRunRowClearsSingleNextAndStartsWorker)
{
    Cycle f;
    // Marked single_next: loaded whatever its status, weekday and server.
    f.Db->AddJob("S", "once(7)", "y=int z=30", "Y", "7", "other", 0);
    f.Srv->LoadDef();
    ASSERT_EQ(f.Srv->CommandLines(), QStringList({"15.05.2024 10:00:00 - SN - once(7)"}));

    f.Srv->CheckExecution();   // due only strictly after its next run
    EXPECT_TRUE(f.Launcher.Calls.empty());

    f.Now = T0.addSecs(1);
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 1u);
    const FakeLauncher::Call& call = f.Launcher.Calls.front();
    EXPECT_EQ(call.Program, f.Env.Root() + "QyrWorker");
    EXPECT_EQ(call.Folder, QString());
    ASSERT_EQ(call.Arguments.size(), 1);
    const QString id = call.Arguments.front();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch())
        << id.toStdString();

    const auto runs = f.Db->Rows("select sys_srv_log_id, sys_srv_id, cstart, status, datechg, srv_name from sys_srv_log");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0].toString(), id);
    EXPECT_EQ(runs[0][1].toString(), "S");
    EXPECT_EQ(runs[0][2].toString(), "2024-05-15 10:00:01.000");
    EXPECT_EQ(runs[0][3].toInt(), 1);
    EXPECT_EQ(runs[0][4].toString(), "2024-05-15 10:00:01.000");
    EXPECT_EQ(runs[0][5].toString(), "sched1");

    const auto job = f.Db->Rows("select single_next, datechg, progchg from sys_srv");
    EXPECT_EQ(job[0][0].toString(), "N");
    EXPECT_EQ(job[0][1].toString(), "2024-05-15 10:00:01.000");
    EXPECT_EQ(job[0][2].toString(), "QY3");

    // The job now follows its rule: the interval from this start.
    EXPECT_EQ(f.Srv->CmdItemList().front()->SingleNext(), "N");
    EXPECT_EQ(f.Srv->CommandLines(), QStringList({"15.05.2024 10:00:31 - I - once(7)"}));
}

// A start in the middle of a second: the interval counts from that second
// (as the next reload counts it), a time of day just passed goes to tomorrow;
// the run row keeps the exact moment.
TEST(SrvCycle, NextRunAfterAStartWithinASecond)
{
    Cycle f;
    f.Db->AddJob("I", "every 30 s", "y=int z=30");
    f.Db->AddJob("T", "at 10:00:05", "y=time t1=10:00:05");
    f.Srv->LoadDef();
    f.Now = T0.addMSecs(1400);
    f.Srv->CheckExecution();
    f.Now = T0.addMSecs(5100);
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 2u);
    EXPECT_EQ(f.Srv->CommandLines(),
              QStringList({"15.05.2024 10:00:31 - I - every 30 s", "16.05.2024 10:00:05 - T - at 10:00:05"}));
    EXPECT_EQ(f.Srv->CmdItemList().front()->NextExec(), T0.addSecs(31));
    EXPECT_EQ(f.Db->Value("select cstart from sys_srv_log where sys_srv_id = 'I'").toString(),
              "2024-05-15 10:00:01.400");
}

TEST(SrvCycle, DontStartWritesTheRunRowOnly)
{
    Cycle f(QStringLiteral("ServerName=sched1\nDontStart=1"));
    EXPECT_TRUE(f.Srv->DontStart());
    f.Db->AddJob("S", "once", "", "Y");
    f.Srv->LoadDef();
    f.Now = T0.addSecs(1);
    f.Srv->CheckExecution();
    EXPECT_TRUE(f.Launcher.Calls.empty());
    EXPECT_EQ(f.StartRows("S"), 1);
    EXPECT_EQ(f.Db->Value("select single_next from sys_srv").toString(), "N");
    // The row at status 1 now holds the command back, for the alive seconds
    // of its time definition (3600 by default).
    f.Srv->LoadDef();
    f.Now = T0.addSecs(3600);
    f.Srv->CheckExecution();
    EXPECT_EQ(f.Runs("S"), 1);
    EXPECT_TRUE(f.Lines().filter(" - W - ").isEmpty()) << f.Lines().join("\n").toStdString();
}

// Which rows a reload takes: single_next rows always; active rows of today's
// weekday for this server, an empty or missing server name, any case.
TEST(SrvCycle, ReloadSelectsTodaysRowsForThisServer)
{
    Cycle f;
    f.Db->AddJob("A", "all", "y=int", "N", "1234567");
    f.Db->AddJob("B", "mine", "y=int", "N", "3", "SCHED1");
    f.Db->AddJob("C", "empty server", "y=int", "N", "3", "");
    f.Db->AddJob("D", "not today", "y=int", "N", "1245");
    f.Db->AddJob("E", "other server", "y=int", "N", "3", "other");
    f.Db->AddJob("F", "inactive", "y=int", "N", "3", QVariant(), 0);
    f.Db->AddJob("G", "single", "y=int", "Y", "1", "other", 0);
    // Runs of several schedulers: the newest start counts.
    f.Db->AddRun("A1", "A", Local(2024, 5, 15, 8, 0), 7);
    f.Db->AddRun("A2", "A", Local(2024, 5, 15, 9, 0, 30), 7);
    f.Srv->LoadDef();
    EXPECT_EQ(f.Srv->DoW(), 3);
    std::set<QString> ids;
    for (const auto& item : f.Srv->CmdItemList())
        ids.insert(item->CmdId());
    EXPECT_EQ(ids, (std::set<QString>{"A", "B", "C", "G"}));
    for (const auto& item : f.Srv->CmdItemList()) {
        if (item->CmdId() == "A") {
            EXPECT_EQ(item->LastExec(), Local(2024, 5, 15, 9, 0, 30));
        }
    }
    EXPECT_EQ(f.Dm->QueryCount(), 0);   // "cmds" is closed after use
}

// The counter: the first active tick reloads, CmdsRefresh - 1 checking ticks
// follow; inactive ticks do nothing; a click on Active reloads next.
TEST(SrvCycle, TickCountsReloadsAndChecks)
{
    Cycle f;
    int reloads = 0;
    int ticks = 0;
    f.Srv->OnReloaded = [&](const QDateTime&) { ++reloads; };
    f.Srv->OnActiveTick = [&](const QDateTime&) { ++ticks; };
    f.Db->AddJob("A", "a", "y=int z=5");
    f.Db->AddJob("B", "b", "y=int z=5");

    std::vector<int> seen;
    for (int i = 1; i <= 7; ++i) {
        f.Now = T0.addSecs(i);
        f.Srv->Tick();
        seen.push_back(reloads * 10 + int(f.Launcher.Calls.size()));
    }
    // reload, start A, start B, reload, -, -, reload (A and B wait 5 s)
    EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 22, 22, 22, 32}));
    EXPECT_EQ(ticks, 7);

    f.Srv->SetActive(false);
    f.Srv->Tick();
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(f.Srv->SysSrvCnt(), 0);

    f.Srv->ActiveClicked(true);
    f.Srv->Tick();
    EXPECT_EQ(reloads, 4);
}

TEST(SrvCycle, CmdsRefreshOfOneOnlyReloads)
{
    Cycle f(QStringLiteral("Active=1\nCmdsRefresh=1"));
    f.Db->AddJob("A", "a", "y=int");
    for (int i = 1; i <= 4; ++i) {
        f.Now = T0.addSecs(i);
        f.Srv->Tick();
    }
    EXPECT_TRUE(f.Launcher.Calls.empty());
    EXPECT_EQ(f.Srv->CmdItemList().size(), 1u);
}

// Unreadable [FRM] values take their defaults; flags are integers.
TEST(SrvCycle, FrmSettingsAndDefaults)
{
    struct Case
    {
        const char* Frm;
        int Max;
        int Scale;
        bool Active;
        bool DontStart;
        const char* Server;
    };
    const Case cases[] = {
        {"", 317, 100, false, false, ""},
        {"CmdsRefresh=abc\nScale=x\nActive=Y\nDontStart=J", 317, 100, false, false, ""},
        {"CmdsRefresh=20\nScale=150\nActive=1\nDontStart=2\nServerName=Nord", 20, 150, true, true, "Nord"},
        {"Scale=0\nActive=-1", 317, 100, true, false, ""},
        {"Scale=5000", 317, 100, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Frm);
        Cycle f(QString::fromLatin1(c.Frm));
        EXPECT_EQ(f.Srv->SysSrvMax(), c.Max);
        EXPECT_EQ(f.Srv->SysSrvCnt(), c.Max);
        EXPECT_EQ(f.Srv->Scale(), c.Scale);
        EXPECT_EQ(f.Srv->Active(), c.Active);
        EXPECT_EQ(f.Srv->DontStart(), c.DontStart);
        EXPECT_EQ(f.Srv->ServerName(), QString::fromLatin1(c.Server));
    }
}

// "ServerLog.txt" holds exactly the lines since the start, in the format
// "dd.mm.yyyy hh:mm:ss - T - text"; heavy logging adds the check lines.
TEST(SrvCycle, ServerLogLines)
{
    Cycle f;
    {
        QFile old(f.Env.Root() + "ServerLog.txt");
        old.open(QIODevice::WriteOnly);
        old.write("line of the previous run\n");
    }
    f.Srv->DoLog("I", "End FormShow, ServerName: sched1");
    f.Db->AddJob("J", "job(2)", "y=int z=60");
    f.Db->AddRun("R", "J", T0.addSecs(-3600), 7);
    f.Srv->SetHeavyLogging(true);
    f.Now = T0.addSecs(1);
    f.Srv->LoadDef();
    f.Srv->CheckExecution();
    f.Srv->SetHeavyLogging(false);
    f.Srv->CheckExecution();

    const QStringList file = f.Env.LogFileLines();
    EXPECT_EQ(file, f.Srv->Log());
    ASSERT_GE(file.size(), 3);
    EXPECT_EQ(file[0], "15.05.2024 10:00:00 - I - End FormShow, ServerName: sched1");
    EXPECT_TRUE(file.contains("15.05.2024 10:00:01 - I - Cmd: job(2)   Status: 7   IgnoreErrors 0"))
        << file.join("\n").toStdString();
    EXPECT_TRUE(file.contains("15.05.2024 10:00:01 - I - MakeCommand  - FLastExec: 15.05.2024 09:00:00"));
    EXPECT_EQ(file.filter("Status:").size(), 1);
    EXPECT_EQ(TSrvCycle::LogLine(Local(2024, 1, 2, 3, 4, 5), "Q", "x"), "02.01.2024 03:04:05 - Q - x");
}

// A schedule table that cannot be read: "E" and "Q" lines, an empty list, and
// the cycle goes on with the next tick.
TEST(SrvCycle, UnreadableScheduleLogsAndGoesOn)
{
    Cycle f(QStringLiteral("Active=1\nCmdsRefresh=2"), QStringLiteral("NameSrv=no_such_table\n"));
    for (int i = 1; i <= 4; ++i) {
        f.Now = T0.addSecs(i);
        EXPECT_NO_THROW(f.Srv->Tick());
    }
    const QStringList lines = f.Lines();
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("E - Error in LoadDef: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("no_such_table"));
    EXPECT_FALSE(lines[0].contains("\n"));
    EXPECT_EQ(lines[1], "Q - SQL-Statement: " + f.Srv->CmdsSql());
    EXPECT_TRUE(lines[1].contains(" from no_such_table s "));
    EXPECT_TRUE(f.Srv->CmdItemList().empty());
}

TEST(SrvCycle, TableNameMustBeAnIdentifier)
{
    SrvEnv env(QString(), QStringLiteral("NameLog=log;drop table x\n"));
    TStringIniFile ini(env.Root() + "QyrSchedulerFM.ini");
    TdmSrvMain dm(ini, env.Root());
    try {
        dm.InitConnection();
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains("log;drop table x")) << e.what();
    }
    EXPECT_FALSE(dm.Connected());
}

// A worker that cannot be started: an "E" line, and the run row ends with 5
// instead of looking open for ever.
TEST(SrvCycle, FailedWorkerStartLogsAndEndsTheRun)
{
    Cycle f;
    f.Launcher.Fail = true;
    f.Db->AddJob("J", "job", "y=int z=1");
    f.Srv->LoadDef();
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 1u);
    const QStringList lines = f.Lines();
    ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "E - Error starting QyrWorker (" + f.Env.Root() + "QyrWorker): permission denied");
    EXPECT_EQ(f.Db->Value("select status from sys_srv_log").toInt(), 5);
    f.Now = T0.addSecs(10);
    f.Srv->CheckExecution();
    EXPECT_EQ(f.Launcher.Calls.size(), 1u);
}

// A statement of the start that fails: its own pair of lines, then the pair of
// the checking tick; no worker.
TEST(SrvCycle, FailedStartStatementGivesFourLines)
{
    Cycle f;
    f.Db->Exec("create trigger no_starts before insert on sys_srv_log begin select raise(abort, 'no starts'); end");
    f.Db->AddJob("J", "job", "y=int");
    f.Srv->LoadDef();
    f.Srv->CheckExecution();
    EXPECT_TRUE(f.Launcher.Calls.empty());
    const QStringList lines = f.Lines();
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("E - Error in CheckExecution: ") && lines[0].contains("no starts"));
    EXPECT_EQ(lines[1], "Q - SQL-Statement: " + f.Srv->StartInsertSql());
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], "Q - SQL-Statement: " + f.Srv->LogSql());
}

// After a lost connection the checking ticks fail; the next reload connects
// again and the cycle carries on.
TEST(SrvCycle, ReconnectsOnTheNextReload)
{
    Cycle f;
    f.Db->AddJob("J", "job", "y=int z=60");
    f.Srv->LoadDef();
    f.Dm->Disconnect();
    f.Srv->CheckExecution();
    QStringList lines = f.Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("E - Error in CheckExecution: ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Q - SQL-Statement: " + f.Srv->LogSql());
    EXPECT_TRUE(f.Launcher.Calls.empty());

    f.Srv->LoadDef();
    EXPECT_TRUE(f.Dm->Connected());
    f.Srv->CheckExecution();
    EXPECT_EQ(f.Launcher.Calls.size(), 1u);
    EXPECT_EQ(f.Lines().size(), 2);
}

TEST(SrvCycle, ReloadConnectsWhenTheStartUpConnectFailed)
{
    Cycle f;
    f.Db->AddJob("J", "job", "y=int");
    TStringIniFile ini(f.Env.Root() + "QyrSchedulerFM.ini");
    ini.WriteString("SchedDb", "Database", "later.db");
    TdmSrvMain dm(ini, f.Env.Root());
    EXPECT_THROW(dm.InitConnection(), EQyrError);
    TSrvCycle cycle(ini, f.Env.Root(), &dm, &f.Launcher, [&] { return f.Now; });
    cycle.SetDatabaseClock([&] { return f.Now; });
    cycle.LoadDef();
    ASSERT_EQ(cycle.Log().size(), 2);
    EXPECT_TRUE(cycle.Log()[0].contains("E - Error in LoadDef: database file not found: " + f.Env.Root() + "later.db"))
        << cycle.Log()[0].toStdString();
    f.Db->Exec("pragma wal_checkpoint(TRUNCATE)");
    QFile::copy(f.Env.DbFile(), f.Env.Root() + "later.db");
    cycle.LoadDef();
    EXPECT_EQ(cycle.CmdItemList().size(), 1u);
}

// A worker this scheduler started whose process is gone while its row is
// still open: at the next check the run ends with 5 and a line after the
// worker's own, and the command starts again. While the process runs, the
// run holds the command back.
TEST(SrvCycle, RunOfAWorkerThatIsGoneIsEndedAndTheCommandStartsAgain)
{
    Cycle f;
    f.Db->AddJob("J", "job", "y=int z=1");
    f.Srv->LoadDef();
    f.Now = T0.addSecs(1);
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 1u);
    const QString run = f.Launcher.Calls[0].Arguments[0];
    EXPECT_EQ(f.Srv->StartedRuns().value(run), 1001);
    f.Db->Exec("update sys_srv_log set status = 2 where sys_srv_log_id = ?", {run});
    f.Db->Exec("insert into sys_srv_log_line (sys_srv_log_line_id, sys_srv_log_id, typ, logtext, lfdnr) "
               "values ('L1', ?, 'I', 'End init, cmd: job', 1)",
               {run});

    f.Now = T0.addSecs(3);
    f.Srv->CheckExecution();
    EXPECT_EQ(f.Launcher.Calls.size(), 1u);

    f.Launcher.Gone << run;
    f.Now = T0.addSecs(4);
    f.Srv->CheckExecution();
    ASSERT_EQ(f.Launcher.Calls.size(), 2u);
    EXPECT_EQ(f.Db->Value("select status from sys_srv_log where sys_srv_log_id = ?", {run}).toInt(), 5);
    const auto lines = f.Db->Rows("select typ, logtext, lfdnr, srv_name from sys_srv_log_line "
                                  "where sys_srv_log_id = ? order by lfdnr",
                                  {run});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], QVariantList({"E", "worker ended without a final status", 2, "sched1"}));
    EXPECT_FALSE(f.Srv->StartedRuns().contains(run));
    EXPECT_EQ(f.Lines(), QStringList({"W - run " + run + " of job ended with status 5 (was 2): worker ended "
                                                         "without a final status"}));
    EXPECT_EQ(f.StartRows("J"), 1);   // the new run
}

// The due command's newest run at 1 or 2 whose row has not changed for
// [SRV] DeadAfterSeconds (90 by default; the time definition's alive plays no
// part) is ended, whoever started it, and the command starts; a younger one
// holds it. A run at 1 never got its worker.
TEST(SrvCycle, RunWithoutSignOfLifeIsEnded)
{
    const struct
    {
        int Status;
        int AgeSecs;
        const char* Srv;   // the [SRV] section's lines
        const char* Text;  // the line that ends it; empty: not ended
    } cases[] = {
        {2, 91, "", "no sign of life for 90 s"},
        {2, 89, "", ""},
        {1, 91, "", "worker never started"},
        {1, 30, "", ""},
        {2, 60, "alive=50 in the time definition is no limit", ""},
        {2, 31, "DeadAfterSeconds=30", "no sign of life for 30 s"},
        {1, 31, "DeadAfterSeconds=30", "worker never started"},
        {2, 3000, "DeadAfterSeconds=3600", ""},
        {2, 91, "DeadAfterSeconds=0", "no sign of life for 90 s"},   // no limit of 0: the default
        {5, 9000, "", ""},   // ended already: held as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Srv) + " status " + std::to_string(c.Status) + " age " + std::to_string(c.AgeSecs));
        const QString srv = QString::fromLatin1(c.Srv);
        Cycle f(QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=3"),
                srv.startsWith("Dead") ? "\n[SRV]\n" + srv + "\n" : QString());
        f.Db->AddJob("J", "job", srv.startsWith("alive") ? "y=int z=60 alive=50" : "y=int z=60");
        f.Db->AddRun("R0", "J", T0.addSecs(-9000), c.Status, T0.addSecs(-c.AgeSecs));
        f.Srv->LoadDef();
        f.Srv->CheckExecution();
        const bool ended = *c.Text != 0;
        EXPECT_EQ(f.Launcher.Calls.size(), ended ? 1u : 0u);
        EXPECT_EQ(f.Db->Value("select status from sys_srv_log where sys_srv_log_id = 'R0'").toInt(),
                  ended ? 5 : c.Status);
        EXPECT_EQ(f.Db->Value("select logtext from sys_srv_log_line where sys_srv_log_id = 'R0'").toString(),
                  QString::fromLatin1(c.Text));
        if (ended) {
            EXPECT_EQ(f.Lines().filter(" - ").value(0), QStringLiteral("W - run R0 of job ended with status 5 (was %1): %2")
                                                            .arg(c.Status)
                                                            .arg(c.Text));
        }
    }
}

// The sweep ends dead runs of any command, due or not, listed or not: at
// every reload and every few ticks, with one statement. A run ended so lets
// its command start by its schedule; a run the command itself ended with 5
// still holds it. A run-once row whose run died does not run twice.
TEST(SrvCycle, SweepEndsDeadRunsOfEveryCommand)
{
    Cycle f(QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=1000"));
    f.Db->AddJob("HOURLY", "hourly", "y=int z=3600");
    f.Db->AddJob("OTHER", "other", "y=int z=60", "N", "1234567", "elsewhere");   // another scheduler's
    f.Db->AddJob("ERR", "err", "y=int z=60");
    f.Db->AddJob("ONCE", "once", "", "N", "1234567", QVariant(), 0);            // its one run has started
    f.Db->AddRun("H1", "HOURLY", T0.addSecs(-120), 2, T0.addSecs(-100));       // not due for an hour
    f.Db->AddRun("O1", "OTHER", T0.addSecs(-200), 1, T0.addSecs(-200));
    f.Db->AddRun("E1", "ERR", T0.addSecs(-9000), 5, T0.addSecs(-9000));
    f.Db->AddRun("N1", "ONCE", T0.addSecs(-300), 2, T0.addSecs(-95));
    f.Db->AddRun("LIVE", "OTHER", T0.addSecs(-50), 2, T0.addSecs(-10));
    f.Srv->Tick();   // the first active tick reloads, and sweeps
    auto status = [&](const char* ARun) {
        return f.Db->Value("select status from sys_srv_log where sys_srv_log_id = ?", {ARun}).toInt();
    };
    auto text = [&](const char* ARun) {
        return f.Db->Value("select logtext from sys_srv_log_line where sys_srv_log_id = ?", {ARun}).toString();
    };
    EXPECT_EQ(status("H1"), 5);
    EXPECT_EQ(text("H1"), "no sign of life for 90 s");
    EXPECT_EQ(status("O1"), 5);
    EXPECT_EQ(text("O1"), "worker never started");
    EXPECT_EQ(status("N1"), 5);
    EXPECT_EQ(status("LIVE"), 2);
    EXPECT_EQ(status("E1"), 5);
    EXPECT_EQ(f.Lines().filter("W - ").size(), 3) << f.Lines().join("\n").toStdString();
    EXPECT_TRUE(f.Lines().contains("W - run O1 of OTHER ended with status 5 (was 1): worker never started"))
        << f.Lines().join("\n").toStdString();

    // ERR stays held, ONCE does not run, HOURLY waits for its hour.
    for (int i = 1; i <= 3; ++i) {
        f.Now = T0.addSecs(i);
        f.Srv->Tick();
    }
    EXPECT_TRUE(f.Launcher.Calls.empty());

    // LIVE stops its sign of life: within a few ticks of its limit the sweep
    // ends it, though OTHER is no command of this scheduler.
    f.Now = T0.addSecs(81);
    int ticks = 0;
    while (status("LIVE") == 2 && ticks < 3 * TSrvCycle::SweepEveryTicks) {
        f.Now = f.Now.addSecs(1);
        f.Srv->Tick();
        ++ticks;
    }
    EXPECT_EQ(status("LIVE"), 5);
    EXPECT_LE(ticks, TSrvCycle::SweepEveryTicks);
    EXPECT_EQ(text("LIVE"), "no sign of life for 90 s");

    // HOURLY's hour comes: its dead run does not hold it back.
    f.Now = T0.addSecs(3481);
    f.Srv->Tick();
    ASSERT_EQ(f.Launcher.Calls.size(), 1u);
    EXPECT_EQ(f.StartRows("HOURLY"), 1);
    EXPECT_EQ(f.Runs("ERR"), 1);
    EXPECT_EQ(f.Runs("ONCE"), 1);
}

// A worker this scheduler started whose process is gone is ended at the
// next sweep or reload, also when its command is not due again (a reload
// used to forget the process ids); one that still runs is never ended, however
// old its row.
TEST(SrvCycle, StartedWorkersAreCheckedByTheirProcess)
{
    Cycle f(QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=1000"));
    f.Db->AddJob("ONCE", "once", "", "Y", "1234567", QVariant(), 0);
    f.Db->AddJob("DAY", "day", "y=int z=86400");
    f.Srv->Tick();   // reload
    f.Now = T0.addSecs(1);
    f.Srv->Tick();
    f.Now = T0.addSecs(2);
    f.Srv->Tick();
    ASSERT_EQ(f.Launcher.Calls.size(), 2u);
    const QString first = f.Db->Value("select sys_srv_log_id from sys_srv_log where sys_srv_id = 'ONCE'").toString();
    const QString second = f.Db->Value("select sys_srv_log_id from sys_srv_log where sys_srv_id = 'DAY'").toString();
    f.Db->Exec("update sys_srv_log set status = 2");

    // Both rows age far beyond the limit; the processes run.
    f.Now = T0.addSecs(1000);
    f.Srv->LoadDef();
    f.Srv->SweepDeadRuns();
    EXPECT_EQ(f.Db->Value("select count(*) from sys_srv_log where status = 2").toInt(), 2);

    // One worker is killed: the reload ends its run, the run-once row stays ended.
    f.Launcher.Gone << first;
    f.Srv->LoadDef();
    EXPECT_EQ(f.Db->Value("select status from sys_srv_log where sys_srv_log_id = ?", {first}).toInt(), 5);
    EXPECT_EQ(f.Db->Value("select logtext from sys_srv_log_line where sys_srv_log_id = ?", {first}).toString(),
              "worker ended without a final status");
    EXPECT_EQ(f.Db->Value("select status from sys_srv_log where sys_srv_log_id = ?", {second}).toInt(), 2);
    for (int i = 0; i < 10; ++i) {
        f.Now = f.Now.addSecs(1);
        f.Srv->Tick();
    }
    EXPECT_EQ(f.Launcher.Calls.size(), 2u);
    EXPECT_EQ(f.Runs("ONCE"), 1);
}
// Ending a run is claimed: only while it is open (and, for the alive rule,
// still without a sign of life), so a second scheduler, or a worker that
// ended meanwhile, leaves nothing to end.
TEST(SrvCycle, EndingARunIsClaimed)
{
    Cycle f;
    f.Db->AddJob("J", "job", "y=int z=60");
    f.Db->AddRun("OPEN", "J", T0.addSecs(-600), 2, T0.addSecs(-600));
    f.Db->AddRun("DONE", "J", T0.addSecs(-900), 7, T0.addSecs(-900));
    f.Db->AddRun("FRESH", "J", T0.addSecs(-600), 2, T0.addSecs(-5));
    TdmSrvMain other(*f.Ini, f.Env.Root());
    other.InitConnection();
    TSrvCycle second(*f.Ini, f.Env.Root(), &other, &f.Launcher, [&] { return f.Now; });
    second.ReadSettings();

    EXPECT_TRUE(f.Srv->EndRun("OPEN", "gone", T0.addSecs(-60)));
    EXPECT_FALSE(second.EndRun("OPEN", "gone", T0.addSecs(-60)));
    EXPECT_FALSE(f.Srv->EndRun("DONE", "gone"));
    EXPECT_FALSE(f.Srv->EndRun("FRESH", "gone", T0.addSecs(-60)));
    EXPECT_EQ(f.Db->Value("select count(*) from sys_srv_log_line").toInt(), 1);
    EXPECT_EQ(f.Db->Value("select status from sys_srv_log where sys_srv_log_id = 'DONE'").toInt(), 7);
    EXPECT_EQ(f.Db->Value("select status from sys_srv_log where sys_srv_log_id = 'FRESH'").toInt(), 2);
}

// The database's clock judges signs of life: a scheduler whose own clock
// runs a day ahead never ends a live run, one a day behind still ends a dead one.
TEST(SrvCycle, SignsOfLifeAreJudgedByTheDatabaseClock)
{
    for (const int skew : {86400, -86400}) {
        SCOPED_TRACE(skew);
        Cycle f(QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=1000"),
                QStringLiteral("\n[SRV]\nDeadAfterSeconds=3600\n"));
        CheckSignsOfLifeOnTheDatabaseClock(*f.Dm, *f.Srv, f.Now, f.Launcher, skew);
    }
}

// A connection that stops answering: one line when it is lost, reconnects from
// the next tick on with growing pauses, nothing else meanwhile, one line when
// it is back; the schedule is reloaded and the cycle goes on.
TEST(SrvCycle, LostConnectionReconnectsWithBackOff)
{
    Cycle f;
    f.Db->AddJob("J", "job", "y=int z=60");
    f.Srv->Tick();   // reload
    ASSERT_EQ(f.Srv->CmdItemList().size(), 1u);
    QSqlDatabase db = f.Dm->Connection()->MainDatabase();
    db.close();
    const QString away = f.Env.DbFile() + ".away";
    ASSERT_TRUE(QFile::rename(f.Env.DbFile(), away));

    f.Now = T0.addSecs(1);
    f.Srv->Tick();
    EXPECT_TRUE(f.Srv->ConnectionLost());
    ASSERT_EQ(f.Lines().size(), 1);
    EXPECT_TRUE(f.Lines()[0].startsWith("E - database connection lost: ")) << f.Lines()[0].toStdString();

    // Attempts every second, from +9 on after a quarter of the time lost
    // (+11, +13, +16): all fail while the file is away.
    for (int s = 2; s <= 13; ++s) {
        f.Now = T0.addSecs(s);
        f.Srv->Tick();
    }
    EXPECT_TRUE(f.Srv->ConnectionLost());
    EXPECT_EQ(f.Lines().size(), 1);
    ASSERT_TRUE(QFile::rename(away, f.Env.DbFile()));
    for (int s = 14; s <= 15; ++s) {   // the next attempt is due at +16
        f.Now = T0.addSecs(s);
        f.Srv->Tick();
    }
    EXPECT_TRUE(f.Srv->ConnectionLost());
    EXPECT_TRUE(f.Launcher.Calls.empty());
    f.Now = T0.addSecs(16);
    f.Srv->Tick();
    EXPECT_FALSE(f.Srv->ConnectionLost());
    ASSERT_EQ(f.Lines().size(), 2);
    EXPECT_EQ(f.Lines()[1], "I - database connection is back after 15 s");
    f.Now = T0.addSecs(17);
    f.Srv->Tick();
    EXPECT_EQ(f.Launcher.Calls.size(), 1u);
    EXPECT_EQ(f.Lines().size(), 2);
}

// A long outage: the pauses between reconnect attempts grow with the time
// lost up to 30 s and stay there; the attempts go on.
TEST(SrvCycle, ReconnectPausesStopGrowingAtThirtySeconds)
{
    Cycle f;
    f.Srv->Tick();   // reload
    f.Dm->Connection()->MainDatabase().close();
    const QString away = f.Env.DbFile() + ".away";
    ASSERT_TRUE(QFile::rename(f.Env.DbFile(), away));
    std::vector<int> pauses;
    for (int s = 1; s <= 600; ++s) {
        f.Now = T0.addSecs(s);
        f.Srv->Tick();
        if (pauses.empty() || pauses.back() != f.Srv->ReconnectDelay())
            pauses.push_back(f.Srv->ReconnectDelay());
    }
    EXPECT_TRUE(f.Srv->ConnectionLost());
    EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
    EXPECT_EQ(pauses.back(), 30);
    ASSERT_TRUE(QFile::rename(away, f.Env.DbFile()));
    for (int s = 601; s <= 631 && f.Srv->ConnectionLost(); ++s) {
        f.Now = T0.addSecs(s);
        f.Srv->Tick();
    }
    EXPECT_FALSE(f.Srv->ConnectionLost());
}

// Two schedulers on one database with the same clock, even with ie=Y (which
// lets the run-log check pass while a run is open): each due time of a
// command starts once, the loser follows the winner's start, and the
// run-once mark is taken once.
TEST(SrvCycle, TwoSchedulersStartEachDueCommandOnce)
{
    Cycle f;
    f.Db->AddJob("J", "every minute", "y=int z=60 ie=Y");
    f.Db->AddJob("S", "once, then every minute", "y=int z=60 ie=Y", "Y");
    TdmSrvMain otherDm(*f.Ini, f.Env.Root());
    otherDm.InitConnection();
    FakeLauncher otherLauncher;
    TSrvCycle other(*f.Ini, f.Env.Root(), &otherDm, &otherLauncher, [&] { return f.Now; });
    other.SetDatabaseClock([&] { return f.Now; });
    other.ReadSettings();
    f.Srv->LoadDef();
    other.LoadDef();
    for (int s = 1; s <= 130; ++s) {
        f.Now = T0.addSecs(s);
        TSrvCycle* first = s % 2 ? f.Srv.get() : &other;
        TSrvCycle* second = s % 2 ? &other : f.Srv.get();
        first->CheckExecution();
        second->CheckExecution();
    }
    for (const char* job : {"J", "S"}) {
        SCOPED_TRACE(job);
        const auto starts = f.Db->Rows("select cstart from sys_srv_log where sys_srv_id = ? order by cstart", {job});
        QStringList times;
        for (const auto& row : starts)
            times << row[0].toString().mid(11, 8);
        EXPECT_EQ(times, QStringList({"10:00:01", "10:01:02", "10:02:03"}));
    }
    EXPECT_EQ(f.Launcher.Calls.size() + otherLauncher.Calls.size(), 6u);
    EXPECT_TRUE(f.Lines().filter(" - E - ").isEmpty()) << f.Lines().join("\n").toStdString();
    EXPECT_TRUE(other.Log().filter(" - E - ").isEmpty()) << other.Log().join("\n").toStdString();
}

// Two schedulers on one database: a time-of-day job both find due at the
// same second starts once (a start at exactly the due time takes it), and a
// run-once row starts once even when the second scheduler's clock is a
// second ahead (its due time lies after the first start, so only the
// run-once mark tells that the row has run).
TEST(SrvCycle, TwoSchedulersStartATimeOfDayJobAndARunOnceRowOnce)
{
    Cycle f;
    f.Db->AddJob("T", "at half past", "y=time t1=10:00:30");
    f.Db->AddJob("S", "once", "", "Y", "1234567", QVariant(), 0);
    TdmSrvMain otherDm(*f.Ini, f.Env.Root());
    otherDm.InitConnection();
    FakeLauncher otherLauncher;
    int ahead = 0;   // the other scheduler's clock, seconds after f's
    TSrvCycle other(*f.Ini, f.Env.Root(), &otherDm, &otherLauncher, [&] { return f.Now.addSecs(ahead); });
    other.SetDatabaseClock([&] { return f.Now; });   // one database
    other.ReadSettings();
    f.Srv->LoadDef();
    ahead = 1;
    other.LoadDef();
    // Each worker ends at once, so only the claim holds the second start back.
    f.Now = T0.addMSecs(100);
    f.Srv->CheckExecution();
    f.Db->Exec("update sys_srv_log set status = 7");
    other.CheckExecution();
    EXPECT_EQ(f.Runs("S"), 1);

    ahead = 0;
    f.Now = T0.addMSecs(30100);
    f.Srv->CheckExecution();
    f.Db->Exec("update sys_srv_log set status = 7");
    other.CheckExecution();
    f.Now = T0.addMSecs(31100);
    other.CheckExecution();
    EXPECT_EQ(f.Runs("T"), 1);
    EXPECT_EQ(f.Runs("S"), 1);
    EXPECT_EQ(f.Launcher.Calls.size() + otherLauncher.Calls.size(), 2u);
    EXPECT_TRUE(other.Log().filter(" - E - ").isEmpty()) << other.Log().join("\n").toStdString();
}

// A start whose statements fail leaves nothing behind: no start row, the
// run-once mark still set, no worker.
TEST(SrvCycle, FailedClaimLeavesNothing)
{
    Cycle f;
    f.Db->AddJob("S", "once", "y=int", "Y");
    f.Db->Exec("create trigger no_starts before insert on sys_srv_log begin select raise(abort, 'no starts'); end");
    f.Srv->LoadDef();
    f.Now = T0.addSecs(1);
    f.Srv->CheckExecution();
    EXPECT_TRUE(f.Launcher.Calls.empty());
    EXPECT_EQ(f.Db->Value("select single_next from sys_srv").toString(), "Y");
    EXPECT_EQ(f.Runs("S"), 0);
}

// The cycle across both clock changes of Europe/Berlin, one tick a second
// with reloads (also in the repeated autumn hour) and run rows that end at
// once: an interval, times of day and minutes of the hour each start when
// due, no start more, none less.
TEST(SrvCycle, ClockChangesNoExtraAndNoMissedStart)
{
    auto utc = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
    };
    const struct
    {
        const char* Name;
        QDateTime From;   // UTC
        int Hours;
        std::vector<QDateTime> Times;     // the "T" starts, UTC
        std::vector<QDateTime> Minutes;   // the "M" starts, UTC
    } windows[] = {
        // 01:00 CET .. 05:00 CEST: 02:30 does not exist, it runs at 03:00.
        {"spring", utc(2024, 3, 31, 0, 0), 3,
         {utc(2024, 3, 31, 0, 45), utc(2024, 3, 31, 1, 0), utc(2024, 3, 31, 1, 30)},
         {utc(2024, 3, 31, 0, 15), utc(2024, 3, 31, 0, 45), utc(2024, 3, 31, 1, 15), utc(2024, 3, 31, 1, 45),
          utc(2024, 3, 31, 2, 15), utc(2024, 3, 31, 2, 45)}},
        // 01:00 CEST .. 04:00 CET: 02:30 once, minutes in both 02 hours.
        {"autumn", utc(2024, 10, 26, 23, 0), 4,
         {utc(2024, 10, 26, 23, 45), utc(2024, 10, 27, 0, 30), utc(2024, 10, 27, 2, 30)},
         {utc(2024, 10, 26, 23, 15), utc(2024, 10, 26, 23, 45), utc(2024, 10, 27, 0, 15), utc(2024, 10, 27, 0, 45),
          utc(2024, 10, 27, 1, 15), utc(2024, 10, 27, 1, 45), utc(2024, 10, 27, 2, 15), utc(2024, 10, 27, 2, 45)}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Name);
        Cycle f(QStringLiteral("ServerName=sched1\nActive=1\nCmdsRefresh=317"));
        f.Db->AddJob("I", "interval", "y=int z=600");
        f.Db->AddJob("T", "times", "y=time t1=02:30 t2=03:30 t3=01:45");
        f.Db->AddJob("M", "minutes", "y=min m1=15 m2=45");
        std::map<QString, std::vector<QDateTime>> starts;
        const qint64 from = w.From.toMSecsSinceEpoch() + 100;
        for (int s = 0; s < w.Hours * 3600; ++s) {
            f.Now = QDateTime::fromMSecsSinceEpoch(from + qint64(s) * 1000, Qt::LocalTime);
            const size_t before = f.Launcher.Calls.size();
            f.Srv->Tick();
            for (size_t i = before; i < f.Launcher.Calls.size(); ++i) {
                const QString run = f.Launcher.Calls[i].Arguments[0];
                starts[f.Db->Value("select sys_srv_id from sys_srv_log where sys_srv_log_id = ?", {run}).toString()]
                    .push_back(f.Now.toUTC());
            }
            if (f.Launcher.Calls.size() > before)
                f.Db->Exec("update sys_srv_log set status = 7 where status = 1");
        }
        EXPECT_TRUE(f.Lines().isEmpty()) << f.Lines().join("\n").toStdString();
        // Each expected moment once, at the tick after it (two due in one
        // second start one tick apart).
        auto matches = [](const std::vector<QDateTime>& AGot, const std::vector<QDateTime>& AWant) {
            QStringList got, want;
            for (const QDateTime& t : AGot)
                got << t.toString(Qt::ISODate);
            for (const QDateTime& t : AWant)
                want << t.toString(Qt::ISODate);
            if (AGot.size() != AWant.size())
                return ::testing::AssertionFailure() << got.join(' ').toStdString() << " / " << want.join(' ').toStdString();
            for (size_t i = 0; i < AGot.size(); ++i) {
                const qint64 late = AWant[i].msecsTo(AGot[i]);
                if (late < 0 || late > 2100)
                    return ::testing::AssertionFailure() << got.join(' ').toStdString() << " / " << want.join(' ').toStdString();
            }
            return ::testing::AssertionSuccess();
        };
        EXPECT_TRUE(matches(starts["T"], w.Times));
        EXPECT_TRUE(matches(starts["M"], w.Minutes));
        // The interval: at once, then every 600 real seconds.
        const std::vector<QDateTime>& interval = starts["I"];
        EXPECT_EQ(interval.size(), size_t(w.Hours * 6));
        for (size_t i = 1; i < interval.size(); ++i) {
            const qint64 gap = interval[i - 1].msecsTo(interval[i]);
            EXPECT_TRUE(gap >= 600000 && gap <= 602000) << interval[i].toString(Qt::ISODate).toStdString() << " " << gap;
        }
    }
}

// A time definition that does not read is named once, at the reload that
// loads it, not at every reload.
TEST(SrvCycle, UnreadableTimeDefinitionIsNamedOnce)
{
    Cycle f;
    f.Db->AddJob("J", "job", "y=int z=abc");
    f.Db->AddJob("K", "fine", "y=int z=60");
    f.Srv->LoadDef();
    f.Srv->LoadDef();
    EXPECT_EQ(f.Lines(), QStringList({"W - time definition of job (J) cannot be read: z is not a number of "
                                      "seconds: \"y=int z=abc\""}));
}

// ---------------------------------------------------------------------------
// The data module

TEST(SrvDataModule, BareDatabaseNameRule)
{
    struct Case
    {
        const char* Provider;
        const char* Database;
        const char* Expected;
    };
    const Case cases[] = {
        {"SQLite", "data.db", "/srv/sched/data.db"},
        {"sqlite", "sub/data.db", "sub/data.db"},
        {"SQLite", "/var/db/data.db", "/var/db/data.db"},
        {"SQLite", ":memory:", ":memory:"},
        {"InterBase", "data.fdb", "/srv/sched/data.fdb"},
        {"PostgreSQL", "data", "data"},
        {"MySQL", "data", "data"},
        {"SQL Server", "dsn", "dsn"},
        {"SQLite", "", "/srv/sched/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TdmSrvMain::SrvDatabase(c.Provider, c.Database, "/srv/sched/"), QString::fromLatin1(c.Expected))
            << c.Provider << " " << c.Database;
}

TEST(SrvDataModule, ConnectionSectionSettings)
{
    SrvEnv env(QString(), QStringLiteral("uServer=far.away\nUser=sched\nso1=a=1\nso3=\nso4=b=2\nso13=c=3\n"));
    TStringIniFile ini(env.Root() + "QyrSchedulerFM.ini");
    TdmSrvMain dm(ini, env.Root());
    const TQyrConnectSettings s = dm.ConnectSettingsFromSection("SchedDb");
    EXPECT_EQ(s.Database, env.Root() + "sched.db");   // whatever the server
    EXPECT_EQ(s.Server, "far.away");
    EXPECT_EQ(s.User, "sched");
    EXPECT_EQ(s.Options, QStringList({"a=1", "b=2"}));
    EXPECT_EQ(s.Password, QString());

    try {
        dm.ConnectSettingsFromSection("Nowhere");
        FAIL();
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains("[Nowhere]")) << e.what();
    }
}

TEST(SrvDataModule, NamedQueriesByLowerCaseName)
{
    SrvEnv env;
    TStringIniFile ini(env.Root() + "QyrSchedulerFM.ini");
    TdmSrvMain dm(ini, env.Root());
    dm.InitConnection();
    EXPECT_EQ(dm.DBName(), "SchedDb");
    EXPECT_EQ(dm.TableNameSrv(), "sys_srv");
    EXPECT_EQ(dm.TableNameLog(), "sys_srv_log");

    TQyrParams* p = dm.QueryPrepare("Probe", "select :a as x");
    p->ParamAsString("a", "v");
    TQyrDataSet* ds = dm.QueryOpen("PROBE");
    EXPECT_EQ(ds, dm.QueryData("probe"));
    EXPECT_EQ(ds->Value("x").toString(), "v");
    EXPECT_EQ(dm.QueryCount(), 1);
    // A second statement under the same name replaces the first.
    dm.QueryPrepare("probe", "select 2 as y");
    EXPECT_EQ(dm.QueryOpen("probe")->Value("y").toInt(), 2);
    dm.QueryClose("PrObE");
    EXPECT_EQ(dm.QueryCount(), 0);
    dm.QueryClose("unknown");
    EXPECT_EQ(dm.QueryCount(), 0);
}

// ---------------------------------------------------------------------------
// The real launcher

// The worker runs detached with its standard channels on /dev/null and none of
// the scheduler's other descriptors (database files, the log).
TEST(SrvLauncher, DetachedWithoutInheritedDescriptors)
{
    QTemporaryDir dir;
    // A descriptor without close-on-exec, numbered clear of the shell's own.
    const int opened = ::open(qPrintable(dir.path()), O_RDONLY);
    const int leaked = ::fcntl(opened, F_DUPFD, 57);
    ::close(opened);
    ASSERT_GE(leaked, 57);
    const QString out = dir.path() + "/out.txt";
    const QString script = QStringLiteral("{ readlink /proc/self/fd/0; readlink /proc/self/fd/2; "
                                          "test -e /proc/self/fd/%1 && echo inherited || echo clean; pwd; echo \"$1\"; } "
                                          "> %2.tmp; mv %2.tmp %2")
                               .arg(leaked)
                               .arg(out);
    TQyrDetachedLauncher launcher;
    QString error;
    qint64 pid = 0;
    ASSERT_TRUE(launcher.StartDetached("/bin/sh", {"-c", script, "sh", "RUN-ID"}, dir.path(), error, pid))
        << error.toStdString();
    EXPECT_GT(pid, 0);
    ::close(leaked);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(out) && t.elapsed() < 10000)
        QThread::msleep(10);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts).join("|").toStdString(),
              QStringList({"/dev/null", "/dev/null", "clean", dir.path(), "RUN-ID"}).join("|").toStdString());
}

TEST(SrvLauncher, MissingProgramIsAnError)
{
    TQyrDetachedLauncher launcher;
    QString error;
    qint64 pid = 0;
    EXPECT_FALSE(launcher.StartDetached("/nonexistent/QyrWorker", {"X"}, QString(), error, pid));
    EXPECT_EQ(error, "program not found: /nonexistent/QyrWorker");
    // Not a program (root may pass the permission check; exec then refuses).
    error.clear();
    EXPECT_FALSE(launcher.StartDetached("/etc/hostname", {"X"}, QString(), error, pid));
    EXPECT_FALSE(error.isEmpty());
}

// A started worker runs while its process names the run; once it has ended
// (reaped or a zombie) it does not, and neither does a process of another run.
TEST(SrvLauncher, RunningWhileTheProcessNamesTheRun)
{
    TQyrDetachedLauncher launcher;
    QString error;
    qint64 pid = 0;
    ASSERT_TRUE(launcher.StartDetached("/bin/sh", {"-c", "sleep 0.5", "sh", "RUN-ID"}, QString(), error, pid))
        << error.toStdString();
    EXPECT_TRUE(launcher.IsRunning(pid, "RUN-ID"));
    EXPECT_FALSE(launcher.IsRunning(pid, "OTHER-RUN"));
    QElapsedTimer t;
    t.start();
    while (launcher.IsRunning(pid, "RUN-ID") && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_FALSE(launcher.IsRunning(pid, "RUN-ID"));
    EXPECT_GE(t.elapsed(), 300);
}
