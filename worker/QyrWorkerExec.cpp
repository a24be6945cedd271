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
#include "base/QyrTypes.h"
#include "platform/QyrSqlDriver.h"

#include <QFileInfo>

#include <cstdio>
#include <limits>

namespace {

const QString kLogQuery = QStringLiteral("log");
const QString kStatusQuery = QStringLiteral("status");
const QString kCmdQuery = QStringLiteral("cmd");
constexpr int kLogTextMax = 250;

std::function<void(const QString&)>& ConsoleSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

TQyrWorkerExec::TCustomerDataObjectFactory& CustomerFactory()
{
    static TQyrWorkerExec::TCustomerDataObjectFactory factory;
    return factory;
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

TdataMain& DataModule()
{
    if (!dataMain || !dataMain->DefaultCon())
        throw EQyrError(QStringLiteral("the worker has no database connection"));
    return *dataMain;
}

QString LogSql(const TdataMain& ADm)
{
    return QStringLiteral("insert into %1 (sys_srv_log_line_id, sys_srv_log_id, typ, logtext, lfdnr, datechg, "
                          "srv_name) values (:kid, :ksys_srv_log_id, :ktyp, :klogtext, :klfdnr, :kdatechg, "
                          ":ksrv_name)")
        .arg(ADm.TableNameLogLine());
}

QString StatusSql(const TdataMain& ADm)
{
    return QStringLiteral("update %1 set status = :kstatus, cnt_error = :kerr, cnt_warning = :kwrn, "
                          "cnt_ops = :kops, datechg = :know where sys_srv_log_id = :kid")
        .arg(ADm.TableNameLog());
}

// A script that reuses the name "log" or "status" for its own query changes
// the shared object; the worker takes its statement back before each use.
TQyrParams* OwnLogStatement(TQyrParams* AParams, const QString& AName, const QString& ASql)
{
    if (AParams->SqlText() == ASql && AParams->QueryType() == TQyrQueryType::qtLog)
        return AParams;
    TQyrDbCon* con = DataModule().DefaultCon();
    ::QueryClose(con, AName);
    return ::QueryPrepare(con, AName, ASql, TQyrQueryType::qtLog);
}

// Whatever a script left open on the default connection ends with the run.
// Rolling it back also writes the log rows that waited for it (SQLite).
bool RollbackOpenTransaction()
{
    if (!dataMain || !dataMain->DefaultCon() || !dataMain->DefaultCon()->InTransaction())
        return false;
    dataMain->DefaultCon()->Rollback();
    return true;
}

// The objects of one run, freed in reverse order of creation however the run ends.
struct TRunObjects
{
    std::unique_ptr<TdataMain> DataMain;
    std::unique_ptr<IQyrCustomerDataObject> CustomerData;
    std::unique_ptr<TQyrWorkerExec> Run;

    ~TRunObjects()
    {
        Run.reset();
        if (CustomerData) {
            SetCustomerDataObject(nullptr);
            CustomerData.reset();
        }
        DataMain.reset();
    }
};

} // namespace

// ---------------------------------------------------------------------------

void TQyrWorkerExec::SetConsole(std::function<void(const QString&)> AConsole)
{
    ConsoleSink() = std::move(AConsole);
}

void TQyrWorkerExec::ConsoleLine(const QString& ALine)
{
    if (ConsoleSink()) {
        ConsoleSink()(ALine);
        return;
    }
    const QByteArray bytes = ALine.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void TQyrWorkerExec::SetCustomerDataObjectFactory(TCustomerDataObjectFactory AFactory)
{
    CustomerFactory() = std::move(AFactory);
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

int TQyrWorkerExec::Execute(const QString& ALogId)
{
    SetProcessInterType(TQyrInterType::itSrvProc);
    TRunObjects objects;
    objects.DataMain = std::make_unique<TdataMain>();
    if (CustomerFactory()) {
        objects.CustomerData = CustomerFactory()();
        SetCustomerDataObject(objects.CustomerData.get());
    }
    // The data module would take a missing file for an empty one and then
    // complain about its [DB] section; name the real fault.
    const QString settings = TdataMain::ProgramFolder() + QStringLiteral("QyrSchedulerFM.ini");
    if (!QFileInfo::exists(settings))
        throw EQyrError(QStringLiteral("settings file not found: ") + settings);
    objects.DataMain->Init();
    objects.Run = std::make_unique<TQyrWorkerExec>(ALogId);
    return objects.Run->RunCommand();
}

TQyrWorkerExec::TQyrWorkerExec(const QString& ALogId)
    : FInter(std::make_unique<TQyrInterpreter>(TQyrInterType::itSrvProc)), FLogId(ALogId)
{
    FInter->SetName(QStringLiteral("QyrWorker"));
    FInter->OnNeedCommand = [this](TQyrInterpreter* AInter, const QString& AName, QStringList& ACode) {
        DoNeedCommand(AInter, AName, ACode);
    };
    FInter->OnLog = [this](TQyrInterpreter* AInter, const QString& AType, const QString& AText) {
        DoLog(AInter, AType, AText);
    };
    TQyrInterpreterModuleList::CreateModule(FInter.get());
    // Nobody is there to read a notice: it becomes a log line of the run.
    TDataHistSql::OnNotice() = [this](const QString& ATitle, const QString& AText) {
        DoLog(nullptr, QStringLiteral("I"), ATitle + QStringLiteral(": ") + AText);
    };

    TdataMain& dm = DataModule();
    FSrvName = dm.ProgName();
    CheckSqlIdentifier(dm.TableNameLogLine());
    CheckSqlIdentifier(dm.TableNameLog());
    CheckSqlIdentifier(dm.TableNameSrv());
    FLogSql = LogSql(dm);
    FStatusSql = StatusSql(dm);
    FLogParams = dm.QueryPrepare(dm.DefaultCon(), kLogQuery, FLogSql, TQyrQueryType::qtLog);
    FStatusParams = dm.QueryPrepare(dm.DefaultCon(), kStatusQuery, FStatusSql, TQyrQueryType::qtLog);
}

TQyrWorkerExec::~TQyrWorkerExec()
{
    TDataHistSql::OnNotice() = nullptr;
    // Modules may still log while they go; nobody listens any more.
    if (FInter) {
        FInter->OnLog = nullptr;
        FInter->OnNeedCommand = nullptr;
    }
    FInter.reset();
}

void TQyrWorkerExec::LoadCommand()
{
    TdataMain& dm = DataModule();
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
    try {
        DoLog(nullptr, QStringLiteral("I"), QStringLiteral("End init, cmd: ") + QyrMaskSecrets(FCommand));
        SetStatus(2);
    } catch (const EQyrError&) {
        // The run cannot start; a run row left at 1 would block the command.
        if (FLogFailed) {
            try {
                SetStatus(5);
            } catch (const EQyrError&) {
            }
        }
        throw;
    }
    try {
        FInter->Execute(FCommand, false);
        if (RollbackOpenTransaction())
            DoLog(nullptr, QStringLiteral("W"), QStringLiteral("open transaction rolled back at the end of the run"));
        if (FLogFailed)
            return FinishFailed(QStringLiteral("a log line could not be written: ") + FLogFailure);
        DoLog(nullptr, QStringLiteral("I"), QStringLiteral("End exec"));
        SetStatus(7);
        return 7;
    } catch (const EQyrError& e) {
        return FinishFailed(e.message());
    } catch (const std::exception& e) {
        return FinishFailed(QString::fromUtf8(e.what()));
    } catch (...) {
        return FinishFailed(QStringLiteral("unknown error"));
    }
}

int TQyrWorkerExec::FinishFailed(const QString& AMessage)
{
    try {
        RollbackOpenTransaction();
    } catch (const EQyrError&) {
        // The rows that waited for it could not be written; the status below still can be.
    }
    try {
        DoLog(nullptr, QStringLiteral("E"), QStringLiteral("Error: ") + AMessage);
    } catch (const EQyrError&) {
        // The line is lost; the console has it, and status 5 still says how the run ended.
    }
    SetStatus(5);
    return 5;
}

void TQyrWorkerExec::SetStatus(int AStatus)
{
    FStatusParams = OwnLogStatement(FStatusParams, kStatusQuery, FStatusSql);
    FLastAlive = QyrNow();
    FStatusParams->ParamAsString(QStringLiteral("kid"), FLogId);
    FStatusParams->ParamAsDateTime(QStringLiteral("know"), FLastAlive);
    FStatusParams->ParamAsInteger(QStringLiteral("kstatus"), AStatus);
    FStatusParams->ParamAsInteger(QStringLiteral("kerr"), FCntErr);
    FStatusParams->ParamAsInteger(QStringLiteral("kwrn"), FCntWrn);
    FStatusParams->ParamAsInteger(QStringLiteral("kops"), FCntOps);
    FStatusParams->Execute();
}

void TQyrWorkerExec::DoNeedCommand(TQyrInterpreter* /*AInter*/, const QString& AName, QStringList& ACode)
{
    const QString name = LowerCase(AName);
    ACode.clear();
    TQyrSystemTables tables(DataModule());
    if (!tables.GetCommand(name, ACode)) {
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
        FCntOps = SaturatedAdd(FCntOps, amount);
        return;
    }
    if (type == u"E")
        FCntErr = SaturatedAdd(FCntErr, 1);
    else if (type == u"W")
        FCntWrn = SaturatedAdd(FCntWrn, 1);
    // Command and code lines (the debug copies among them) may carry passwords.
    const bool mask = type == u"C" || type == u"D";
    WriteLogLine(ALogType, mask ? QyrMaskSecrets(ALogText) : ALogText);
}

void TQyrWorkerExec::WriteLogLine(const QString& ALogType, const QString& ALogText)
{
    // One clock reading per line: each one asks the C library for the local zone.
    const QDateTime now = QyrNow();
    ConsoleLine(TimeText(now) + QStringLiteral(" - ") + ALogType + QStringLiteral(" - ") + ALogText);
    const QString trimmedType = Trim(ALogType);
    const QString typ = trimmedType.isEmpty() ? QStringLiteral("I") : trimmedType.left(1);
    try {
        FLogParams = OwnLogStatement(FLogParams, kLogQuery, FLogSql);
        FLogParams->ParamAsString(QStringLiteral("kid"), NewGuidId());
        FLogParams->ParamAsString(QStringLiteral("ksys_srv_log_id"), FLogId);
        FLogParams->ParamAsString(QStringLiteral("ktyp"), typ);
        FLogParams->ParamAsString(QStringLiteral("klogtext"), LogTextCut(ALogText));
        FLogParams->ParamAsInteger(QStringLiteral("klfdnr"), FLogLfdNr + 1);
        FLogParams->ParamAsDateTime(QStringLiteral("kdatechg"), now);
        FLogParams->ParamAsString(QStringLiteral("ksrv_name"), FSrvName);
        FLogParams->Execute();
    } catch (const EQyrError& e) {
        FLogFailed = true;
        FLogFailure = e.message();
        throw EQyrError(QStringLiteral("a log line could not be written: ") + e.message());
    }
    ++FLogLfdNr;
}
