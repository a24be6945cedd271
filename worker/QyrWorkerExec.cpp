#include "worker/QyrWorkerExec.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "sql/QyrParams.h"
#include "base/QyrSecretMask.h"
#include "data/QyrSystemTables.h"
#include "data/DataHistSql.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrRuntime.h"
#include "base/QyrTypes.h"
#include "platform/QyrSqlDriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cxxabi.h>
#include <functional>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace {

const QString kLogQuery = QStringLiteral("log");
const QString kStatusQuery = QStringLiteral("status");
const QString kCmdQuery = QStringLiteral("cmd");
const QString kClaimQuery = QStringLiteral("claim");
constexpr int kLogTextMax = 250;

// The options as a run uses them: a sign of life at least every millisecond,
// no negative limit.
TQyrWorkerOptions ClampedOptions(TQyrWorkerOptions AOptions)
{
    AOptions.AliveIntervalMs = qMax(1, AOptions.AliveIntervalMs);
    AOptions.FinalWriteLimitMs = qMax(0, AOptions.FinalWriteLimitMs);
    return AOptions;
}

QString TimeText(const QDateTime& AWhen)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), DateTimeFromQDateTime(AWhen));
}

// Counters are integer columns: a sum saturates instead of wrapping.
int SaturatedAdd(int AValue, qint64 AAmount)
{
    const qint64 sum = qint64(AValue) + AAmount;
    if (sum > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(sum);
}

TdataMain& DataModule(const TQyrModuleContext& AContext)
{
    TdataMain* data = AContext.Data();
    if (!data || !data->DefaultCon())
        throw EQyrError(QStringLiteral("the worker has no database connection"));
    return *data;
}

QString LogSql(const TdataMain& ADm)
{
    return QStringLiteral("insert into %1 (sys_srv_log_line_id, sys_srv_log_id, typ, logtext, lfdnr, datechg, "
                          "srv_name) values (:kid, :ksys_srv_log_id, :ktyp, :klogtext, :klfdnr, :kdatechg, "
                          ":ksrv_name)")
        .arg(ADm.TableNameLogLine());
}

// The run row's datechg is its sign of life, which schedulers on other
// machines judge: it takes the database server's clock where the dialect
// names it; else the worker binds its own (:know, or the first "?").
QString ServerTime(const TdataMain& ADm)
{
    return ADm.DefaultCon()->Dialect().CurrentTimeSql();
}

QString StatusSql(const TdataMain& ADm)
{
    const QString now = ServerTime(ADm);
    return QStringLiteral("update %1 set status = :kstatus, cnt_error = :kerr, cnt_warning = :kwrn, "
                          "cnt_ops = :kops, datechg = %2 where sys_srv_log_id = :kid")
        .arg(ADm.TableNameLog(), now.isEmpty() ? QStringLiteral(":know") : now);
}

// The claim writes the whole running state (status 2, counters at zero, the
// first sign of life): a run's start costs one commit, not a claim and a
// status write, each waiting for the disk.
QString ClaimSql(const TdataMain& ADm)
{
    const QString now = ServerTime(ADm);
    return QStringLiteral("update %1 set status = 2, cnt_error = 0, cnt_warning = 0, cnt_ops = 0, datechg = %2 "
                          "where sys_srv_log_id = :kid and status = 1")
        .arg(ADm.TableNameLog(), now.isEmpty() ? QStringLiteral(":know") : now);
}

QString AliveSql(const TdataMain& ADm)
{
    const QString now = ServerTime(ADm);
    return QStringLiteral("update %1 set datechg = %2, cnt_error = ?, cnt_warning = ?, cnt_ops = ? "
                          "where sys_srv_log_id = ? and status = 2")
        .arg(ADm.TableNameLog(), now.isEmpty() ? QStringLiteral("?") : now);
}

QString LocalText(const QDateTime& AWhen)
{
    return AWhen.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Whatever a script left open on the default connection ends with the run.
// Rolling it back also writes the log rows that waited for it (SQLite).
bool RollbackOpenTransaction(const TQyrModuleContext& AContext)
{
    TdataMain* data = AContext.Data();
    if (!data || !data->DefaultCon() || !data->DefaultCon()->InTransaction())
        return false;
    data->DefaultCon()->Rollback();
    return true;
}

// The objects of one run, freed in reverse order of creation however the run
// ends; the data module is lent to the program's context while it lives.
struct TRunObjects
{
    explicit TRunObjects(TQyrModuleContext& AContext) : Context(AContext) {}
    TRunObjects(const TRunObjects&) = delete;
    TRunObjects& operator=(const TRunObjects&) = delete;

    TQyrModuleContext& Context;
    std::unique_ptr<TdataMain> DataMain;
    std::unique_ptr<IQyrCustomerDataObject> CustomerData;
    std::unique_ptr<TQyrWorkerExec> Run;

    ~TRunObjects()
    {
        Run.reset();
        if (DataMain)
            DataMain->SetCustomerDataObject(nullptr);
        CustomerData.reset();
        Context.SetData(nullptr);
        DataMain.reset();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The sign of life: a thread with a connection of its own, so a long
// statement of the script on the main thread does not stop it. A failed
// write is tried again at the next beat on a new connection.

class TQyrRunAlive
{
public:
    using TCounters = std::function<std::array<int, 3>()>;

    // ABindTime: ASql takes the worker's clock as its first value (the
    // dialect names no server clock).
    TQyrRunAlive(TQyrConnectSettings ASettings, QString ASql, bool ABindTime, QString ARunId, TCounters ACounters,
                 int AIntervalMs)
        : FSettings(std::move(ASettings)), FSql(std::move(ASql)), FBindTime(ABindTime), FRunId(std::move(ARunId)),
          FCounters(std::move(ACounters)), FIntervalMs(AIntervalMs)
    {
        FSettings.BusyTimeoutMs = qMax(FSettings.BusyTimeoutMs, FSettings.LogBusyTimeoutMs);
        FThread = std::thread([this] { Loop(); });
    }
    ~TQyrRunAlive() { Stop(); }
    TQyrRunAlive(const TQyrRunAlive&) = delete;
    TQyrRunAlive& operator=(const TQyrRunAlive&) = delete;

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

private:
    void Loop()
    {
        QSqlDatabase db;
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FWake.wait_for(lock, std::chrono::milliseconds(FIntervalMs), [this] { return FStop; })) {
            lock.unlock();
            Beat(db);
            lock.lock();
        }
        lock.unlock();
        CloseSqlConnection(db);
    }

    void Beat(QSqlDatabase& ADb)
    {
        try {
            if (!ADb.isValid() || !ADb.isOpen())
                ADb = OpenSqlConnection(FSettings);
            const std::array<int, 3> c = FCounters();
            bool ok = false;
            {
                QSqlQuery q(ADb);
                ok = q.prepare(FSql);
                if (ok) {
                    if (FBindTime)
                        q.addBindValue(LocalText(QyrNow()));
                    q.addBindValue(c[0]);
                    q.addBindValue(c[1]);
                    q.addBindValue(c[2]);
                    q.addBindValue(FRunId);
                    ok = q.exec();
                }
            }
            if (!ok)
                CloseSqlConnection(ADb);   // a new connection at the next beat
        } catch (const EQyrError&) {
            CloseSqlConnection(ADb);
        }
    }

    TQyrConnectSettings FSettings;
    const QString FSql;
    const bool FBindTime;
    const QString FRunId;
    const TCounters FCounters;
    const int FIntervalMs;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

// ---------------------------------------------------------------------------

bool TQyrWorkerExec::IsGuidId(const QString& AText)
{
    if (AText.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = AText.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

void TQyrWorkerOptions::ConsoleLine(const QString& ALine) const
{
    if (Console) {
        Console(ALine);
        return;
    }
    const QByteArray bytes = ALine.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Whoever watches the run (a service log, a pipe) sees each line as it comes.
    std::fflush(stdout);
}

QString TQyrWorkerExec::LogTextCut(const QString& AText)
{
    if (AText.size() <= kLogTextMax)
        return AText;
    qsizetype cut = kLogTextMax;
    if (AText.at(cut - 1).isHighSurrogate() && AText.at(cut).isLowSurrogate())
        --cut;
    return AText.left(cut);
}

// ---------------------------------------------------------------------------

int TQyrWorkerExec::Execute(TQyrRuntime& ARuntime, const QString& ALogId, const TQyrWorkerOptions& AOptions)
{
    if (!IsGuidId(ALogId))
        throw EQyrRunRefused(QStringLiteral("run id \"%1\" is not a GUID").arg(ALogId.left(100)));
    SetProcessInterType(TQyrInterType::itSrvProc);
    TQyrModuleContext& context = ARuntime.Context();
    TRunObjects objects(context);
    objects.DataMain = std::make_unique<TdataMain>();
    // Nobody is there to read a notice: the service makes it a log line of the run.
    objects.DataMain->OnNotice = [&context](const QString& ATitle, const QString& AText) {
        context.UserInterface().Notice(ATitle, AText);
    };
    context.SetData(objects.DataMain.get());
    objects.CustomerData = ARuntime.MakeCustomerDataObject();
    objects.DataMain->SetCustomerDataObject(objects.CustomerData.get());
    // The data module would take a missing file for an empty one and then
    // complain about its [DB] section; name the real fault.
    const QString settings = TdataMain::ProgramFolder() + QStringLiteral("QyrSchedulerFM.ini");
    if (!QFileInfo::exists(settings))
        throw EQyrError(QStringLiteral("settings file not found: ") + settings);
    objects.DataMain->Init();
    objects.Run = std::make_unique<TQyrWorkerExec>(ARuntime, ALogId, AOptions);
    return objects.Run->RunCommand();
}

int TQyrWorkerExec::ExecuteForExitCode(TQyrRuntime& ARuntime, const QString& ALogId,
                                       const TQyrWorkerOptions& AOptions)
{
    try {
        return Execute(ARuntime, ALogId, AOptions) == 7 ? 0 : 1;
    } catch (const EQyrFinalStatusLost& e) {
        AOptions.ConsoleLine(ErrorLine(e));
        return 3;
    } catch (const std::exception& e) {
        AOptions.ConsoleLine(ErrorLine(e));
        return 2;
    } catch (...) {
        AOptions.ConsoleLine(QStringLiteral("Exception: unknown error"));
        return 2;
    }
}

QString TQyrWorkerExec::ErrorLine(const std::exception& AError)
{
    if (const auto* e = dynamic_cast<const EQyrError*>(&AError))
        return QStringLiteral("EQyrError: ") + e->message();
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(AError).name(), nullptr, nullptr, &status);
    const QString result = QString::fromUtf8(status == 0 && name ? name : typeid(AError).name());
    std::free(name);
    return result + QStringLiteral(": ") + QString::fromUtf8(AError.what());
}

TQyrWorkerExec::TQyrWorkerExec(TQyrRuntime& ARuntime, const QString& ALogId, TQyrWorkerOptions AOptions)
    : FRuntime(ARuntime), FOptions(ClampedOptions(std::move(AOptions))), FInter(std::make_unique<TQyrInterpreter>(TQyrInterType::itSrvProc, &ARuntime.Context())),
      FLogId(ALogId)
{
    FInter->SetName(QStringLiteral("QyrWorker"));
    FInter->OnNeedCommandText = [this](TQyrInterpreter* AInter, const QString& AName, QString& ACode) {
        DoNeedCommand(AInter, AName, ACode);
    };
    // A large command of plain ASCII is held one byte a character.
    FInter->OnNeedCommandLatin1 = [this](TQyrInterpreter*, const QString& AName, QByteArray& AAscii, QString& ACode) {
        DoNeedCommand(AName, AAscii, ACode);
    };
    FInter->OnLog = [this](TQyrInterpreter* AInter, const QString& AType, const QString& AText) {
        DoLog(AInter, AType, AText);
    };
    TQyrInterpreterModuleList::CreateModule(FInter.get());
    // What the worker's user-interface service says becomes a log line of the run.
    if (auto* ui = dynamic_cast<TQyrWorkerUserInterface*>(&FRuntime.UserInterface()))
        ui->SetLog([this](const QString& AType, const QString& AText) { DoLog(nullptr, AType, AText); });

    TdataMain& dm = DataModule(FRuntime.Context());
    FSrvName = dm.ProgName();
    CheckSqlIdentifier(dm.TableNameLogLine());
    CheckSqlIdentifier(dm.TableNameLog());
    CheckSqlIdentifier(dm.TableNameSrv());
    FLogSql = LogSql(dm);
    FStatusSql = StatusSql(dm);
    FStatusTakesWorkerTime = ServerTime(dm).isEmpty();
    FLogParams = dm.DefaultCon()->NewStatement(kLogQuery, TQyrQueryType::qtLog);
    FLogParams->SetSqlText(FLogSql);
    FLogParams->SetLogFailure(TQyrLogFailure::Keep);
    FLogParams->Prepare();
    FStatusParams = dm.DefaultCon()->NewStatement(kStatusQuery, TQyrQueryType::qtLog);
    FStatusParams->SetSqlText(FStatusSql);
    FStatusParams->SetLogFailure(TQyrLogFailure::Ahead);
    FStatusParams->Prepare();
}

TQyrWorkerExec::~TQyrWorkerExec()
{
    StopAlive();
    if (auto* ui = dynamic_cast<TQyrWorkerUserInterface*>(&FRuntime.UserInterface()))
        ui->SetLog(nullptr);
    // Modules may still log while they go; nobody listens any more.
    if (FInter) {
        FInter->OnLog = nullptr;
        FInter->OnNeedCommandText = nullptr;
        FInter->OnNeedCommandLatin1 = nullptr;
    }
    FInter.reset();
}

void TQyrWorkerExec::LoadCommand()
{
    TdataMain& dm = DataModule(FRuntime.Context());
    TQyrDbCon* con = dm.DefaultCon();
    const QString sql =
        QStringLiteral("select s.cmd from %1 l join %2 s on l.sys_srv_id = s.sys_srv_id where l.sys_srv_log_id = :kid")
            .arg(dm.TableNameLog(), dm.TableNameSrv());
    TQyrParams* q = ::QueryPrepare(con, kCmdQuery, sql, TQyrQueryType::qtMain, false);
    q->ParamAsString(QStringLiteral("kid"), FLogId);
    TQyrDataSet* ds = ::QueryOpen(con, kCmdQuery);
    FCommand.clear();
    if (ds && ds->Active() && ds->RecordCount() > 0) {
        ds->First();
        const QVariant value = ds->Value(QStringLiteral("cmd"));
        if (!value.isNull())
            FCommand = value.toString();
    }
    ::QueryClose(con, kCmdQuery);
}

int TQyrWorkerExec::RunCommand()
{
    LoadCommand();
    const QString initLine = QStringLiteral("End init, cmd: ") + QyrMaskSecrets(FCommand);
    const bool started = ClaimWithFirstLine(initLine);
    if (!started)
        Claim();
    StartAlive();
    try {
        if (!started)
            DoLog(nullptr, QStringLiteral("I"), initLine);
        FInter->Execute(FCommand, false);
        if (RollbackOpenTransaction(FRuntime.Context()))
            DoLog(nullptr, QStringLiteral("W"), QStringLiteral("open transaction rolled back at the end of the run"));
        if (!LogCaughtUp())
            return FinishFailed(QStringLiteral("a log line could not be written: ") + FLogFailure);
        if (FinishWithLastLine(QStringLiteral("End exec")))
            return 7;
        DoLog(nullptr, QStringLiteral("I"), QStringLiteral("End exec"));
        if (!LogCaughtUp())
            return FinishFailed(QStringLiteral("a log line could not be written: ") + FLogFailure);
        return Finish(7);
    } catch (const EQyrFinalStatusLost&) {
        throw;
    } catch (const EQyrError& e) {
        return FinishFailed(e.message());
    } catch (const std::exception& e) {
        return FinishFailed(QString::fromUtf8(e.what()));
    } catch (...) {
        return FinishFailed(QStringLiteral("unknown error"));
    }
}

std::unique_ptr<TQyrParams> TQyrWorkerExec::ClaimStatement(TdataMain& ADm) const
{
    std::unique_ptr<TQyrParams> p = ADm.DefaultCon()->NewStatement(kClaimQuery, TQyrQueryType::qtLog);
    p->SetSqlText(ClaimSql(ADm));
    p->ParamAsString(QStringLiteral("kid"), FLogId);
    if (ServerTime(ADm).isEmpty())
        p->ParamAsDateTime(QStringLiteral("know"), QyrNow());
    return p;
}

std::unique_ptr<TQyrParams> TQyrWorkerExec::LineStatement(TdataMain& ADm, const QString& AText, int ALfdNr,
                                                         const QDateTime& ANow) const
{
    std::unique_ptr<TQyrParams> p = ADm.DefaultCon()->NewStatement(kLogQuery, TQyrQueryType::qtLog);
    p->SetSqlText(FLogSql);
    BindLogLine(*p, QStringLiteral("I"), AText, ALfdNr, ANow);
    return p;
}

bool TQyrWorkerExec::InOneCommit(const std::function<void(TdataMain&)>& AWrites)
{
    TdataMain& dm = DataModule(FRuntime.Context());
    TQyrDbCon* con = dm.DefaultCon();
    // Rows that wait must go first, and a script's transaction owns the
    // main connection: then the rows go one by one.
    if (con->InTransaction() || con->QueuedLogCount() > 0)
        return false;
    QSqlDatabase db;
    try {
        db = con->LogDatabase();
    } catch (const EQyrError&) {
        return false;
    }
    if (!db.transaction())
        return false;
    try {
        AWrites(dm);
        if (db.commit())
            return true;
    } catch (const EQyrError&) {
        // rolled back below; the caller writes the rows one by one
    }
    db.rollback();
    return false;
}

bool TQyrWorkerExec::ClaimWithFirstLine(const QString& AText)
{
    const QDateTime now = QyrNow();
    const bool written = InOneCommit([&](TdataMain& ADm) {
        if (ClaimStatement(ADm)->Execute() != 1)
            throw EQyrError(QStringLiteral("not claimed"));  // Claim says why
        LineStatement(ADm, AText, FLogLfdNr + 1, now)->Execute();
    });
    if (!written)
        return false;
    ++FLogLfdNr;
    FOptions.ConsoleLine(TimeText(now) + QStringLiteral(" - I - ") + AText);
    return true;
}

bool TQyrWorkerExec::FinishWithLastLine(const QString& AText)
{
    StopAlive();
    const QDateTime now = QyrNow();
    const bool written = InOneCommit([&](TdataMain& ADm) {
        LineStatement(ADm, AText, FLogLfdNr + 1, now)->Execute();
        const std::unique_ptr<TQyrParams> status = ADm.DefaultCon()->NewStatement(kStatusQuery, TQyrQueryType::qtLog);
        status->SetSqlText(FStatusSql);
        BindStatus(*status, 7);
        status->Execute();
    });
    if (!written)
        return false;
    ++FLogLfdNr;
    FOptions.ConsoleLine(TimeText(now) + QStringLiteral(" - I - ") + AText);
    return true;
}

void TQyrWorkerExec::Claim()
{
    TdataMain& dm = DataModule(FRuntime.Context());
    const std::unique_ptr<TQyrParams> p = ClaimStatement(dm);
    const int rows = p->Execute();
    if (rows == 1)
        return;
    // Why not: read the row as it is now.
    QSqlQuery q(dm.DefaultCon()->MainDatabase());
    q.prepare(QStringLiteral("select status from %1 where sys_srv_log_id = ?").arg(dm.TableNameLog()));
    q.addBindValue(FLogId);
    if (!q.exec())
        throw EQyrError(QStringLiteral("run %1 could not be claimed: %2").arg(FLogId, SqlErrorText(q.lastError())));
    if (!q.next())
        throw EQyrRunRefused(QStringLiteral("run %1 not found").arg(FLogId));
    const QVariant status = q.value(0);
    throw EQyrRunRefused(QStringLiteral("run %1 is not waiting to start (status %2)")
                             .arg(FLogId, status.isNull() ? QStringLiteral("empty") : status.toString()));
}

void TQyrWorkerExec::StartAlive()
{
    TdataMain& dm = DataModule(FRuntime.Context());
    FAlive = std::make_unique<TQyrRunAlive>(
        dm.DefaultCon()->ConnectSettings(), AliveSql(dm), ServerTime(dm).isEmpty(), FLogId,
        [this] { return std::array<int, 3>{FCntErr.load(), FCntWrn.load(), FCntOps.load()}; }, FOptions.AliveIntervalMs);
}

void TQyrWorkerExec::StopAlive()
{
    if (FAlive) {
        FAlive->Stop();
        FAlive.reset();
    }
}

int TQyrWorkerExec::Finish(int AStatus)
{
    StopAlive();
    if (AStatus == 7) {
        // A run whose last writes fail ends with 5, never with 7.
        try {
            DataModule(FRuntime.Context()).DefaultCon()->FlushLogQueue();
            SetStatus(7);
            return 7;
        } catch (const EQyrError& e) {
            return FinishFailed(QStringLiteral("the final status could not be written: ") + e.message());
        }
    }
    WriteFinal(AStatus);
    return AStatus;
}

int TQyrWorkerExec::FinishFailed(const QString& AMessage)
{
    try {
        RollbackOpenTransaction(FRuntime.Context());
    } catch (const EQyrError&) {
        // The rows that waited for it could not be written; the status below still can be.
    }
    try {
        DoLog(nullptr, QStringLiteral("E"), QStringLiteral("Error: ") + AMessage);
    } catch (const EQyrError&) {
        // The line waits with the others for the final write.
    }
    return Finish(5);
}

qint64 TQyrWorkerExec::FinalMsLeft()
{
    // One limit for the lines that wait at the end and the final status.
    if (!FFinalClock.isValid())
        FFinalClock.start();
    return FOptions.FinalWriteLimitMs - FFinalClock.elapsed();
}

bool TQyrWorkerExec::LogCaughtUp()
{
    TQyrDbCon* con = DataModule(FRuntime.Context()).DefaultCon();
    if (con->QueuedLogCount() == 0) {
        FLogFailed = false;
        return true;
    }
    // A database that restarts comes back: the lines that wait are retried
    // on a new connection with growing pauses until the limit.
    int pauseMs = 500;
    for (;;) {
        try {
            con->FlushLogQueue();
            FLogFailed = false;
            return true;
        } catch (const EQyrError& e) {
            FLogFailed = true;
            FLogFailure = e.message();
        }
        const qint64 left = FinalMsLeft();
        if (left <= 0)
            return false;
        PauseAndReconnect(QStringLiteral("%1 log lines").arg(con->QueuedLogCount()), pauseMs, left, FLogFailure);
    }
}

void TQyrWorkerExec::PauseAndReconnect(const QString& AWhat, int& APauseMs, qint64 ALeftMs, QString& AFailure)
{
    FOptions.ConsoleLine(QStringLiteral("run %1: %2 not written (%3), retrying").arg(FLogId, AWhat, AFailure));
    FRuntime.Context().Sleep(int(qMin<qint64>(APauseMs, ALeftMs)));
    APauseMs = qMin(APauseMs * 2, 8000);
    try {
        Reconnect();
    } catch (const EQyrError& e) {
        AFailure = e.message();
    }
}

void TQyrWorkerExec::WriteFinal(int AStatus)
{
    // A lost connection (a database restarting) may come back: retry on a new
    // connection with growing pauses until the limit. The status goes in as
    // soon as it can, the lines that wait may follow it.
    TQyrDbCon* con = DataModule(FRuntime.Context()).DefaultCon();
    int pauseMs = 500;
    bool statusWritten = false;
    QString failure;
    for (;;) {
        failure.clear();
        try {
            con->FlushLogQueue();
        } catch (const EQyrError& e) {
            failure = e.message();
        }
        if (!statusWritten) {
            try {
                SetStatus(AStatus);
                statusWritten = true;
            } catch (const EQyrError& e) {
                failure = e.message();
            }
        }
        if (statusWritten && con->QueuedLogCount() == 0)
            return;
        const qint64 left = FinalMsLeft();
        if (left <= 0)
            break;
        PauseAndReconnect(statusWritten ? QStringLiteral("%1 log lines").arg(con->QueuedLogCount())
                                        : QStringLiteral("final status %1").arg(AStatus),
                          pauseMs, left, failure);
    }
    SaveLostLines(failure);
    if (!statusWritten)
        throw EQyrFinalStatusLost(QStringLiteral("the final status %1 of run %2 could not be written: %3")
                                      .arg(AStatus)
                                      .arg(FLogId, failure));
}

void TQyrWorkerExec::Reconnect()
{
    TQyrDbCon* con = DataModule(FRuntime.Context()).DefaultCon();
    const TQyrConnectSettings settings = con->ConnectSettings();
    con->Disconnect();
    con->Connect(settings);
}

void TQyrWorkerExec::SaveLostLines(const QString& AReason)
{
    // What still waits leaves the connection's queue, so nothing writes it
    // later: the run's lines go to the file, its status rows are given up
    // (the caller reports a status that was not written).
    TQyrDbCon* con = DataModule(FRuntime.Context()).DefaultCon();
    struct TLostLine
    {
        QString Typ;
        QString Text;
        QString LfdNr;
        QDateTime When;
    };
    std::vector<TLostLine> lost;
    const auto value = [this](const TQyrLogStatement& AItem, const char* AName) {
        return AItem.Values.value(FLogParams->ParamIndex(QLatin1String(AName)));
    };
    for (const TQyrLogStatement& item : con->TakeLogQueue()) {
        if (item.OriginalSql != FLogSql)
            continue;
        lost.push_back({value(item, "ktyp").toString(), value(item, "klogtext").toString(),
                        value(item, "klfdnr").toString(),
                        QDateTime::fromString(value(item, "kdatechg").toString(),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    }
    if (lost.empty())
        return;
    const QString file = TdataMain::ProgramFolder() + QStringLiteral("ServerLog.txt");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw EQyrFinalStatusLost(QStringLiteral("%1 log lines of run %2 are lost: %3 cannot be written (%4); "
                                                 "the database said: %5")
                                      .arg(lost.size())
                                      .arg(FLogId, file, f.errorString(), AReason));
    }
    for (const TLostLine& line : lost) {
        const QString text = TimeText(line.When) + QStringLiteral(" - ") + line.Typ + QStringLiteral(" - run ") +
                             FLogId + QStringLiteral(" line ") + line.LfdNr + QStringLiteral(": ") + line.Text;
        f.write(text.toUtf8());
        f.write("\n");
    }
    f.close();
    if (f.error() != QFileDevice::NoError)
        throw EQyrFinalStatusLost(QStringLiteral("log lines of run %1 are lost: %2 cannot be written (%3)")
                                      .arg(FLogId, file, f.errorString()));
    FOptions.ConsoleLine(QStringLiteral("%1 log lines of run %2 written to %3").arg(lost.size()).arg(FLogId, file));
}

void TQyrWorkerExec::BindStatus(TQyrParams& AParams, int AStatus) const
{
    AParams.ParamAsString(QStringLiteral("kid"), FLogId);
    if (FStatusTakesWorkerTime)
        AParams.ParamAsDateTime(QStringLiteral("know"), QyrNow());
    AParams.ParamAsInteger(QStringLiteral("kstatus"), AStatus);
    AParams.ParamAsInteger(QStringLiteral("kerr"), FCntErr.load());
    AParams.ParamAsInteger(QStringLiteral("kwrn"), FCntWrn.load());
    AParams.ParamAsInteger(QStringLiteral("kops"), FCntOps.load());
}

void TQyrWorkerExec::SetStatus(int AStatus)
{
    BindStatus(*FStatusParams, AStatus);
    FStatusParams->Execute();
}

void TQyrWorkerExec::DoNeedCommand(TQyrInterpreter* /*AInter*/, const QString& AName, QString& ACode)
{
    const QString name = LowerCase(AName);
    ACode.clear();
    TQyrSystemTables tables(DataModule(FRuntime.Context()));
    if (!tables.GetCommandText(name, ACode)) {
        ACode.clear();
        DoLog(nullptr, QStringLiteral("E"), QStringLiteral("Kommando nicht gefunden: ") + name);
    }
}

void TQyrWorkerExec::DoNeedCommand(const QString& AName, QByteArray& AAscii, QString& ACode)
{
    const QString name = LowerCase(AName);
    TQyrSystemTables tables(DataModule(FRuntime.Context()));
    if (!tables.GetCommandAscii(name, AAscii, ACode)) {
        AAscii.clear();
        ACode.clear();
        DoLog(nullptr, QStringLiteral("E"), QStringLiteral("Kommando nicht gefunden: ") + name);
    }
}

void TQyrWorkerExec::DoLog(TQyrInterpreter* /*AInter*/, const QString& ALogType, const QString& ALogText)
{
    const QString type = UpperCase(Trim(ALogType));
    if (type == u"OPS") {
        qint64 amount = 1;
        if (!TryStrToInt64(Trim(ALogText), amount))
            amount = 1;
        FCntOps = SaturatedAdd(FCntOps.load(), amount);
        return;
    }
    if (type == u"E")
        FCntErr = SaturatedAdd(FCntErr.load(), 1);
    else if (type == u"W")
        FCntWrn = SaturatedAdd(FCntWrn.load(), 1);
    // Command and code lines (the debug copies among them) may carry passwords.
    const bool mask = type == u"C" || type == u"D";
    WriteLogLine(ALogType, mask ? QyrMaskSecrets(ALogText) : ALogText);
}

void TQyrWorkerExec::WriteLogLine(const QString& ALogType, const QString& ALogText)
{
    // One clock reading per line: each one asks the C library for the local zone.
    const QDateTime now = QyrNow();
    FOptions.ConsoleLine(TimeText(now) + QStringLiteral(" - ") + ALogType + QStringLiteral(" - ") + ALogText);
    // The line has its number from now on. One that cannot be written waits
    // in the connection's queue, before any later one, and the run goes on.
    BindLogLine(*FLogParams, ALogType, ALogText, ++FLogLfdNr, now);
    try {
        FLogParams->Execute();
        FLogFailed = false;
    } catch (const EQyrError& e) {
        FLogFailed = true;
        FLogFailure = e.message();
        RetryLogSoon();
    }
}

void TQyrWorkerExec::BindLogLine(TQyrParams& AParams, const QString& ALogType, const QString& ALogText, int ALfdNr,
                                 const QDateTime& ANow) const
{
    const QString trimmedType = Trim(ALogType);
    const QString typ = trimmedType.isEmpty() ? QStringLiteral("I") : trimmedType.left(1);
    AParams.ParamAsString(QStringLiteral("kid"), NewGuidId());
    AParams.ParamAsString(QStringLiteral("ksys_srv_log_id"), FLogId);
    AParams.ParamAsString(QStringLiteral("ktyp"), typ);
    AParams.ParamAsString(QStringLiteral("klogtext"), LogTextCut(ALogText));
    AParams.ParamAsInteger(QStringLiteral("klfdnr"), ALfdNr);
    AParams.ParamAsDateTime(QStringLiteral("kdatechg"), ANow);
    AParams.ParamAsString(QStringLiteral("ksrv_name"), FSrvName);
}

void TQyrWorkerExec::RetryLogSoon()
{
    // A server that restarted closed the log connection: open it again, at
    // most once a second, and write what waits.
    if (FRetryClock.isValid() && FRetryClock.elapsed() < 1000)
        return;
    FRetryClock.start();
    TQyrDbCon* con = DataModule(FRuntime.Context()).DefaultCon();
    try {
        con->ReopenLog();
        con->FlushLogQueue();
        FLogFailed = false;
    } catch (const EQyrError& e) {
        FLogFailure = e.message();
        FOptions.ConsoleLine(QStringLiteral("run %1: %2 log lines wait (%3)").arg(FLogId).arg(con->QueuedLogCount()).arg(e.message()));
    }
}
