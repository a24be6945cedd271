// The scheduler's cycle on a SQLite schedule of 10,000 rows (each with a
// finished run): one reload, checking ticks (nothing due / one refused job /
// one start), one start with the window showing the job list (CPU time per
// start, the memo included), and the delay from a job's due time to its
// worker's start with the real one-second timer.

#include "sql/QyrDbCon.h"
#include "sql/QyrSchema.h"
#include "base/StringIniFile.h"
#include "scheduler/DmSrvMain.h"
#include "scheduler/FrmSrvMain.h"
#include "scheduler/SrvCycle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 10000;

class NullLauncher : public IQyrProcessLauncher
{
public:
    bool StartDetached(const QString&, const QStringList&, const QString&, QString&, qint64& APid) override
    {
        Times.push_back(QDateTime::currentDateTime());
        APid = 0;
        return true;
    }
    bool IsRunning(qint64, const QString&) override { return true; }
    std::vector<QDateTime> Times;
};

// The program folder with 10,000 schedule rows and one finished run each;
// the first row is ARefused's job (running, status 2) or a job with ie=Y.
struct Schedule
{
    Schedule()
    {
        QDir().mkpath(Root());
        QFile ini(Root() + "QyrSchedulerFM.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[FRM]\nServerName=bench\nCmdsRefresh=100000\n[DB]\nsec=Bench\n[Bench]\nuProviderName=SQLite\n"
                  "Database=bench.db\n");
        ini.close();
        QFile db(Root() + "bench.db");
        db.open(QIODevice::WriteOnly);
        db.close();
        TQyrDbCon con;
        TQyrConnectSettings s;
        s.ProviderName = "SQLite";
        s.Database = Root() + "bench.db";
        con.Connect(s);
        ApplySchema(con);
        QSqlDatabase sql = con.MainDatabase();
        sql.transaction();
        QSqlQuery job(sql);
        job.prepare("insert into sys_srv (sys_srv_id, cmd, timedef, dayofweek, single_next, status) "
                    "values (?, ?, ?, '1234567', 'N', 1)");
        QSqlQuery run(sql);
        run.prepare("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, cstart, status, datechg, srv_name) "
                    "values (?, ?, ?, ?, ?, 'bench')");
        const QString recent = QDateTime::currentDateTime().addSecs(-60).toString("yyyy-MM-dd HH:mm:ss.zzz");
        const QString old = QDateTime::currentDateTime().addDays(-1).toString("yyyy-MM-dd HH:mm:ss.zzz");
        const char* defs[] = {"y=int z=3600", "y=time t1=06:30 t2=18:00", "y=min m1=15 m2=45", "y=int z=86400 ie=y"};
        for (int i = 0; i < Rows; ++i) {
            const QString id = QStringLiteral("J%1").arg(i, 5, 10, QLatin1Char('0'));
            job.addBindValue(id);
            job.addBindValue(QStringLiteral("command_%1(1)").arg(i));
            job.addBindValue(i == 0 ? QStringLiteral("y=int z=2 ie=y") : QString::fromLatin1(defs[i % 4]));
            job.exec();
            run.addBindValue("R" + id);
            run.addBindValue(id);
            // Row 0 ran a day ago and is due; the others ran a minute ago.
            run.addBindValue(i == 0 ? old : recent);
            run.addBindValue(i == 0 ? 2 : 7);
            run.addBindValue(i == 0 ? old : recent);
            run.exec();
        }
        sql.commit();
    }
    QString Root() const { return Dir.path() + "/prog/"; }
    QTemporaryDir Dir;
};

struct Cycle
{
    explicit Cycle(const Schedule& ASchedule)
        : Ini(ASchedule.Root() + "QyrSchedulerFM.ini"), Dm(Ini, ASchedule.Root()),
          Srv(Ini, ASchedule.Root(), &Dm, &Launcher)
    {
        Dm.InitConnection();
        Srv.ReadSettings();
        Srv.SetWorkerProgram("/bin/true");
    }
    TStringIniFile Ini;
    TdmSrvMain Dm;
    NullLauncher Launcher;
    TSrvCycle Srv;
};

// A start claims the due time it is for: a job made due again by hand must
// not find the start of the last iteration (it would follow that one).
void ForgetRuns(TdmSrvMain& ADm, const QString& AJob)
{
    QSqlQuery q(ADm.Connection()->MainDatabase());
    q.prepare("delete from sys_srv_log where sys_srv_id = ?");
    q.addBindValue(AJob);
    q.exec();
}

Schedule& SharedSchedule()
{
    static Schedule schedule;
    return schedule;
}

void BM_Reload(benchmark::State& state)
{
    Cycle c(SharedSchedule());
    for (auto _ : state)
        c.Srv.LoadDef();
    state.counters["jobs"] = double(c.Srv.CmdItemList().size());
    state.counters["log_lines"] = double(c.Srv.Log().size());
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// The share of the reload that is the schedule statement and its rows.
void BM_ReloadStatementOnly(benchmark::State& state)
{
    Cycle c(SharedSchedule());
    for (auto _ : state) {
        TQyrParams* p = c.Dm.QueryPrepare("cmds", c.Srv.CmdsSql());
        p->ParamAsString("kserver", "bench");
        p->ParamAsString("kdow", "%3%");
        benchmark::DoNotOptimize(c.Dm.QueryOpen("cmds")->RecordCount());
        c.Dm.QueryClose("cmds");
    }
}
BENCHMARK(BM_ReloadStatementOnly)->Unit(benchmark::kMillisecond);

// Nothing due: the walk stops at the first job.
void BM_TickNothingDue(benchmark::State& state)
{
    Cycle c(SharedSchedule());
    c.Srv.LoadDef();
    c.Srv.CmdItemList().front()->SetNextExec(QDateTime::currentDateTime().addDays(1));
    c.Srv.ShowCommands();
    for (auto _ : state)
        c.Srv.CheckExecution();
}
BENCHMARK(BM_TickNothingDue)->Unit(benchmark::kMicrosecond);

// One due job whose last run is still open (status 2, ie=Y is off here): one
// run-log query per tick, no start.
void BM_TickOneRefused(benchmark::State& state)
{
    Cycle c(SharedSchedule());
    c.Srv.LoadDef();
    TCmdItem& due = *c.Srv.CmdItemList().front();
    const QString def = due.TimeDef();
    due.SetTimeDef("y=int z=2");   // drops ie=y
    due.SetNextExec(QDateTime::currentDateTime().addDays(-1));
    c.Srv.ShowCommands();
    for (auto _ : state)
        c.Srv.CheckExecution();
    state.counters["starts"] = double(c.Launcher.Times.size());
    due.SetTimeDef(def);
}
BENCHMARK(BM_TickOneRefused)->Unit(benchmark::kMicrosecond);

// One start per tick: run-log query, start row, single_next update, launch.
void BM_TickOneStart(benchmark::State& state)
{
    Cycle c(SharedSchedule());
    c.Srv.LoadDef();
    TCmdItem* due = c.Srv.CmdItemList().front().get();
    for (auto _ : state) {
        state.PauseTiming();
        ForgetRuns(c.Dm, due->CmdId());
        due->SetNextExec(QDateTime::currentDateTime().addDays(-1));
        c.Srv.ShowCommands();
        state.ResumeTiming();
        c.Srv.CheckExecution();
    }
    state.counters["starts"] = double(c.Launcher.Times.size());
}
BENCHMARK(BM_TickOneStart)->Unit(benchmark::kMicrosecond);

// One start with the window: the start, then the window's update of its job
// list (the memo), both on the CPU clock that the benchmark reports.
void BM_WindowOneStart(benchmark::State& state)
{
    NullLauncher launcher;
    TSrvRuntime runtime(SharedSchedule().Root(), &launcher);
    TfrmSrvMain window(runtime);
    window.Cycle()->SetWorkerProgram("/bin/true");
    window.show();
    window.Cycle()->LoadDef();
    QCoreApplication::processEvents();
    TCmdItem* due = window.Cycle()->CmdItemList().front().get();
    for (auto _ : state) {
        state.PauseTiming();
        ForgetRuns(*window.DataModule(), due->CmdId());
        due->SetNextExec(QDateTime::currentDateTime().addDays(-1));
        window.Cycle()->ShowCommands();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window.Cycle()->CheckExecution();
        QCoreApplication::processEvents();
    }
    state.counters["starts"] = double(launcher.Times.size());
    state.counters["memo_lines"] = double(window.memCommand()->document()->blockCount());
}
BENCHMARK(BM_WindowOneStart)->Unit(benchmark::kMillisecond);

// The real timer and clock: a job due every 2 s (ie=Y), 10,000 others idle.
// The delay from its due time to the launch, over several starts.
void BM_DueToStartDelay(benchmark::State& state)
{
    for (auto _ : state) {
        Cycle c(SharedSchedule());
        c.Srv.LoadDef();
        std::vector<double> delays;
        QDateTime dueAt;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        c.Srv.SetActive(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (timer.interval() != 1000)
                timer.setInterval(1000);
            const size_t before = c.Launcher.Times.size();
            c.Srv.Tick();
            if (c.Launcher.Times.size() > before && dueAt.isValid())
                delays.push_back(double(dueAt.msecsTo(c.Launcher.Times.back())));
            for (const auto& item : c.Srv.CmdItemList()) {
                if (item->CmdId() == "J00000")
                    dueAt = item->NextExec();
            }
            if (delays.size() >= 6)
                QCoreApplication::quit();
        });
        timer.start(TSrvCycle::MsecsToTickPhase(QDateTime::currentDateTime()));
        QCoreApplication::exec();
        std::sort(delays.begin(), delays.end());
        double sum = 0;
        for (double d : delays)
            sum += d;
        state.counters["delay_avg_ms"] = sum / double(delays.size());
        state.counters["delay_max_ms"] = delays.back();
        state.counters["delay_min_ms"] = delays.front();
    }
}
BENCHMARK(BM_DueToStartDelay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
