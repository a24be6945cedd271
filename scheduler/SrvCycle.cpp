/*
 * Keeps the job list and starts what is due, driven by Tick. While the cycle is active, a tick
 * either reloads the list through LoadDef or lets CheckExecution walk the due jobs at its front.
 * CheckLog judges the newest run of a job, StartCommand claims the start in a transaction, and
 * RunWorker launches the process for the committed row. SweepDeadRuns ends open runs whose worker
 * has gone, so that they do not block their job. Failures go through CheckConnectionLost, which
 * tells a broken statement from a broken connection; in the lost state ticks only try to
 * reconnect.
 */
#include "scheduler/SrvCycle.h"

#include "base/QyrError.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"
#include "scheduler/DmSrvMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

namespace {

const QString kFrm = QStringLiteral("FRM");

// The driver's message without the statement (the "Q" line carries it), on
// one line.
QString OneLineMessage(const QString& AMessage)
{
    QString msg = AMessage;
    const int sqlAt = msg.indexOf(QLatin1String("\r\nSQL: "));
    if (sqlAt >= 0)
        msg.truncate(sqlAt);
    // The pair goes first, so that a Windows line break becomes one space and not two.
    msg.replace(QLatin1String("\r\n"), QLatin1String(" "));
    msg.replace(QLatin1Char('\n'), QLatin1Char(' '));
    msg.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return msg;
}

QString MessageOf(const std::exception& AError)
{
    // The database layer's own exception keeps its text as a QString; what any other exception
    // says is read as UTF-8.
    if (const auto* e = dynamic_cast<const EQyrError*>(&AError))
        return e->message();
    return QString::fromUtf8(AError.what());
}

// No descriptor of the scheduler (database files, sockets) may reach the
// worker. Qt runs no child modifier for detached starts, so the scheduler's
// own descriptors are marked; it never replaces itself by another program,
// so the mark changes nothing else.
void MarkDescriptorsCloseOnExec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    // Descriptors 0 to 2 are left out, as the launcher redirects them itself. When the running
    // kernel does not know the call or the flag, it fails and the loop below does the work.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    long max = ::sysconf(_SC_OPEN_MAX);
    // The limit can be unknown (-1) or huge. The cap keeps the loop to at most some 65 thousand
    // descriptors.
    if (max < 0 || max > 65536)
        max = 65536;
    for (int fd = 3; fd < max; ++fd) {
        // Fails for a number that is not open, which the test on the flags then skips.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// The scheduler's times are bound as the database layer binds local times,
// zone-less wall time, but in the zone of its reload (which its clock may
// carry) rather than the process's.
void BindLocalTime(TQyrParams* AParams, const QString& AName, const QDateTime& AValue, const TQyrLocalZone& AZone)
{
    // An invalid time has no text form, so it is left to the date-time parameter of the database
    // layer.
    if (!AValue.isValid()) {
        AParams->ParamAsDateTime(AName, AValue);
        return;
    }
    AParams->ParamAsString(AName, AZone.Zoned(AValue).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

}  // namespace

// ---------------------------------------------------------------------------

bool TQyrDetachedLauncher::StartDetached(const QString& AProgram, const QStringList& AArguments,
                                         const QString& AWorkingFolder, QString& AError, qint64& APid)
{
    APid = 0;
    const QFileInfo info(AProgram);
    // Both checks come before the start so that the log can name the program and the reason.
    if (!info.isFile()) {
        AError = QStringLiteral("program not found: %1").arg(AProgram);
        return false;
    }
    if (!info.isExecutable()) {
        AError = QStringLiteral("program is not executable: %1").arg(AProgram);
        return false;
    }
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(AArguments);
    // RunWorker passes no folder, so its worker runs in the folder of its own program.
    process.setWorkingDirectory(AWorkingFolder.isEmpty() ? info.absolutePath() : AWorkingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Has to stand before the start, because the child takes over the descriptors as they are at
    // that moment.
    MarkDescriptorsCloseOnExec();
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        AError = process.errorString();
        if (AError.isEmpty())
            AError = QStringLiteral("the process could not be started");
        return false;
    }
    APid = pid;
    return true;
}

bool TQyrDetachedLauncher::IsRunning(qint64 APid, const QString& ARunId)
{
    if (APid <= 0)
        return true;   // not known: only the alive rule can tell
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(APid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The arguments are separated by zero bytes, and a whole one must equal the run id. The system
    // reuses process numbers, so a number alone could belong to a different program; without the
    // id among its arguments the worker counts as gone.
    const QList<QByteArray> args = f.readAll().split('\0');
    return args.contains(ARunId.toUtf8());
}

// ---------------------------------------------------------------------------

TSrvCycle::TSrvCycle(const TStringIniFile& AIni, const QString& ARoot, TdmSrvMain* ADm,
                     IQyrProcessLauncher* ALauncher, TQyrClock ANow)
    : FIni(AIni), FRoot(ARoot), FDm(ADm), FLauncher(ALauncher), FContext(std::make_shared<TCmdItemContext>())
{
    if (!FRoot.isEmpty() && !FRoot.endsWith(QLatin1Char('/')))
        FRoot += QLatin1Char('/');
    // FRoot ends with a slash by now, unless it is empty; then the log lies in the current folder.
    FLogFileName = FRoot + QStringLiteral("ServerLog.txt");
    FContext->Now = std::move(ANow);
    // The context is shared with the jobs, so they log through the cycle without knowing it.
    FContext->Log = [this](const QString& ATyp, const QString& AText) { DoLog(ATyp, AText); };
    FWorkerProgram = DefaultWorkerProgram();
}

TSrvCycle::~TSrvCycle()
{
    // Jobs that outlive the cycle must not log into it.
    FContext->Log = nullptr;
}

QString TSrvCycle::DefaultWorkerProgram()
{
    QString folder;
    // Without an application object the path comes from the link to the running program, and
    // section cuts off the last part: /opt/qyr/Scheduler gives /opt/qyr.
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return folder + QStringLiteral("/QyrWorker");
}

QDateTime TSrvCycle::Now() const
{
    return FContext->CurrentTime();
}

// The moment that the limits for dead runs are counted back from. A clock that was set comes
// first, then the database's own time; the scheduler's clock serves when there is no database
// object or the dialect has no statement for it.
QDateTime TSrvCycle::DatabaseNow()
{
    if (FDatabaseClock)
        return FDatabaseClock();
    const QString sql = FDm ? FDm->Connection()->Dialect().CurrentTimeSelect() : QString();
    if (sql.isEmpty())
        return Now();
    FDm->QueryPrepare(QStringLiteral("dbnow"), sql);
    TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("dbnow"));
    ds->First();
    // Read with the same conversion and zone as the times of the run rows, so that the two can be
    // compared.
    const QDateTime now = ds->Eof() ? QDateTime() : TCmdItem::LastExecFromValue(ds->Value(0), FContext->Zone());
    FDm->QueryClose(QStringLiteral("dbnow"));
    // An answer that cannot be read raises instead of serving as a limit. The callers are then
    // left without a time to judge runs by, and no run is ended on it.
    if (!now.isValid() || now == TCmdItem::ZeroDateTime())
        throw EQyrError(QStringLiteral("the database gave no current time: ") + sql);
    return now;
}

void TSrvCycle::ReadSettings()
{
    FScale = FIni.ReadInteger(kFrm, QStringLiteral("Scale"), 100);
    if (FScale < 10 || FScale > 1000)
        FScale = 100;
    FSysSrvMax = FIni.ReadInteger(kFrm, QStringLiteral("CmdsRefresh"), 317);
    // A full counter makes the first active tick reload: with 317 it goes to 318, which is not
    // below the limit.
    FSysSrvCnt = FSysSrvMax;
    FServerName = FIni.ReadString(kFrm, QStringLiteral("ServerName"), QString());
    FDontStart = FIni.ReadInteger(kFrm, QStringLiteral("DontStart"), 0) != 0;
    FActive = FIni.ReadInteger(kFrm, QStringLiteral("Active"), 0) != 0;
    FDeadAfterSecs = FIni.ReadInteger(QStringLiteral("SRV"), QStringLiteral("DeadAfterSeconds"), 90);
    // A limit of zero or less would make runs stale the moment they are written, so the default
    // takes its place.
    if (FDeadAfterSecs <= 0)
        FDeadAfterSecs = 90;
}

void TSrvCycle::ActiveClicked(bool AChecked)
{
    FActive = AChecked;
    // Fills the counter, so the first tick after switching on reads the jobs afresh instead of
    // working through a list that may be old.
    FSysSrvCnt = FSysSrvMax;
}

// ---------------------------------------------------------------------------
// Log

QString TSrvCycle::LogLine(const QDateTime& ATime, const QString& ATyp, const QString& AText)
{
    return ATime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" - ") + ATyp +
           QStringLiteral(" - ") + AText;
}

void TSrvCycle::DoLog(const QString& ATyp, const QString& AText)
{
    const QString line = LogLine(Now(), ATyp, AText);
    // Kept in memory as well, whether or not the file can be written.
    FLog << line;
    // The file holds the lines since the start: the first line replaces the
    // file of the previous run, every later one is appended.
    QFile file(FLogFileName);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (FLogStarted ? QIODevice::Append : QIODevice::Truncate);
    if (file.open(mode)) {
        // Set only after the file could be opened. If the first open fails, the next line still
        // replaces the old file instead of being added to it.
        FLogStarted = true;
        file.write(line.toUtf8());
        file.write("\n");
    } else {
        fprintf(stderr, "%s (%s: %s)\n", qUtf8Printable(line), qUtf8Printable(FLogFileName),
                qUtf8Printable(file.errorString()));
    }
}

void TSrvCycle::LogError(const QString& AWhere, const QString& AMessage, const QString& ASql)
{
    DoLog(QStringLiteral("E"), AWhere + OneLineMessage(AMessage));
    DoLog(QStringLiteral("Q"), QStringLiteral("SQL-Statement: ") + ASql);
}

// ---------------------------------------------------------------------------
// Statements

QString TSrvCycle::CmdsSql() const
{
    // The run-once mark stands outside the bracket, so such a row is read on any weekday, for any
    // server and whatever its status. The other rows need status 1, the day's digit in dayofweek
    // and a matching or empty server name. The outer join keeps jobs that never ran; their cstart
    // is null.
    const QString srv = FDm ? FDm->TableNameSrv() : QStringLiteral("sys_srv");
    const QString log = FDm ? FDm->TableNameLog() : QStringLiteral("sys_srv_log");
    return QStringLiteral("select s.sys_srv_id, s.cmd, s.timedef, max(l.cstart) as cstart, s.single_next ") +
           QStringLiteral(" from %1 s  ").arg(srv) + QStringLiteral(" left outer join ") + log +
           QStringLiteral(" l on l.sys_srv_id = s.sys_srv_id ") +
           QStringLiteral(" where s.single_next = 'Y' or  (s.status = 1  and s.dayofweek like :kdow ") +
           QStringLiteral(" and  (upper(s.srv_name) = upper(:kserver) or s.srv_name is null  or s.srv_name = '')) ") +
           QStringLiteral(" group by s.sys_srv_id, s.cmd, s.timedef, s.single_next");
}

// The newest run is the one changed last, not the one started last. Rows with the same datechg all
// come back, and CheckLog looks at the first.
QString TSrvCycle::LogSql() const
{
    const QString log = FDm ? FDm->TableNameLog() : QStringLiteral("sys_srv_log");
    return QStringLiteral("select * from %1 l1 where l1.sys_srv_id = :kid  and l1.datechg = "
                          "(select max(datechg)  from %1 where sys_srv_id = :kid )")
        .arg(log);
}

// One moment fills both cstart and datechg, so a run whose worker never reports grows stale
// counted from its start. Status 1 is what the sweep later words as "worker never started".
QString TSrvCycle::StartInsertSql() const
{
    const QString log = FDm ? FDm->TableNameLog() : QStringLiteral("sys_srv_log");
    return QStringLiteral("insert into %1 (sys_srv_log_id, sys_srv_id, cstart, status, datechg, srv_name) "
                          "values (:kid, :ksys_srv_id, :kstart, 1,  :kstart, :ksrv_name)")
        .arg(log);
}

// The status test makes the update a claim: it changes one row for whoever comes first and none
// for the next. With AStaleOnly the age is tested again as well, so a sign of life written since
// the run was read saves it.
QString TSrvCycle::EndRunSql(bool AStaleOnly) const
{
    const QString log = FDm ? FDm->TableNameLog() : QStringLiteral("sys_srv_log");
    return QStringLiteral("update %1 set status = 5, datechg = :know where sys_srv_log_id = :kid "
                          "and status in (1, 2)")
               .arg(log) +
           (AStaleOnly ? QStringLiteral(" and (datechg is null or datechg < :kstale)") : QString());
}

QString TSrvCycle::EndRunLineSql() const
{
    const QString line = FDm ? FDm->TableNameLogLine() : QStringLiteral("sys_srv_log_line");
    return QStringLiteral("insert into %1 (sys_srv_log_line_id, sys_srv_log_id, typ, logtext, lfdnr, datechg, "
                          "srv_name) select :kid, :krun, 'E', :ktext, coalesce(max(lfdnr), 0) + 1, :know, :ksrv_name "
                          "from %1 where sys_srv_log_id = :krun")
        .arg(line);
}

QString TSrvCycle::DeadRunsSql() const
{
    const QString log = FDm ? FDm->TableNameLog() : QStringLiteral("sys_srv_log");
    // An open run without any change time counts as stale too.
    return QStringLiteral("select sys_srv_log_id, sys_srv_id, status from %1 where status in (1, 2) "
                          "and (datechg < :kstale or datechg is null)")
        .arg(log);
}

QString TSrvCycle::DeadEndedSql() const
{
    const QString line = FDm ? FDm->TableNameLogLine() : QStringLiteral("sys_srv_log_line");
    // Looks for the texts the sweep writes, so their wording has to stay the same here, in
    // WasEndedDead and where runs are ended.
    return QStringLiteral("select count(*) from %1 where sys_srv_log_id = :kid and typ = 'E' and "
                          "(logtext = :kgone or logtext = :knever or logtext like :kstale)")
        .arg(line);
}

QString TSrvCycle::StartUpdateSql() const
{
    const QString srv = FDm ? FDm->TableNameSrv() : QStringLiteral("sys_srv");
    // Touches the row only while the mark is set. The number of changed rows thus tells
    // StartCommand whether it took the mark itself.
    return QStringLiteral("update %1 set single_next = 'N', datechg = :kstart,  progchg = 'QY3' "
                          "where sys_srv_id = :kid  and single_next = 'Y' ")
        .arg(srv);
}

// ---------------------------------------------------------------------------
// Cycle

void TSrvCycle::Tick()
{
    if (!FActive)
        return;
    const QDateTime now = Now();
    if (OnActiveTick)
        OnActiveTick(now);
    if (FLost) {
        // While the connection is lost nothing is started or swept; the tick only waits for the
        // next attempt.
        if (now < FNextReconnect)
            return;
        if (TryReconnect())
            LoadDef();
        return;
    }
    ++FSysSrvCnt;
    // With a limit of 317 the counter runs from 1 to 316 on ticks that check the jobs, and the
    // 317th tick after a reload reloads again.
    if (FSysSrvCnt < FSysSrvMax) {
        if (++FSweepCnt >= SweepEveryTicks)
            SweepDeadRuns();
        // The sweep may just have found the connection gone.
        if (!FLost)
            CheckExecution();
    } else {
        LoadDef();
    }
}

void TSrvCycle::LoadDef()
{
    FSysSrvCnt = 0;
    // The zone of local time, once for all the jobs of this reload.
    const QDateTime now = FContext->LookUpZone();
    if (OnReloaded)
        OnReloaded(now);
    FDoW = now.date().dayOfWeek();
    // Emptied before the statement runs, so after a failed reload the list holds no more than the
    // rows read until then.
    FCmdItemList.clear();
    QString sql = CmdsSql();
    try {
        if (!FDm)
            throw EQyrError("no database object");
        // A lost connection or a failed connect at start-up: start afresh.
        if (FLost) {
            if (!TryReconnect())
                throw EQyrError(QStringLiteral("the database connection is lost"));
            // InitConnection reads the table names again, so the statement is built anew with
            // them.
            sql = CmdsSql();
        } else if (!FDm->Connected()) {
            FDm->InitConnection();
            sql = CmdsSql();
        }
        TQyrParams* p = FDm->QueryPrepare(QStringLiteral("cmds"), sql);
        p->ParamAsString(QStringLiteral("kserver"), FServerName);
        // The day is searched as a digit within the column, Monday being 1: on a Wednesday the
        // pattern is %3%, which finds 12345 but not 67.
        p->ParamAsString(QStringLiteral("kdow"), QStringLiteral("%") + QString::number(FDoW) + QStringLiteral("%"));
        TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("cmds"));
        FCmdItemList.reserve(size_t(ds->RecordCount()));
        // Reads from whatever row the data set stands on, so one reader serves the whole loop.
        const TCmdItemFieldReader field = [ds](const QString& AName) { return ds->Value(AName); };
        for (ds->First(); !ds->Eof(); ds->Next()) {
            TCmdItem& item = *TCmdItem::MakeCommand(field, FCmdItemList, FContext);
            ReportTimeDef(item);
            // The run log keeps local wall times, which repeat in the autumn
            // hour: a start of this scheduler that is later than what the
            // table tells counts instead.
            const auto own = FLastStarts.constFind(item.CmdId());
            if (item.ItemType() == citInterval && own != FLastStarts.constEnd() && item.LastExec() < own.value()) {
                item.SetLastExec(own.value());
                // Works the next run out again from the start that was just put in.
                item.EvalTimeDef();
            }
        }
        FDm->QueryClose(QStringLiteral("cmds"));
    } catch (const std::exception& e) {
        // True means the loss has been logged already, so the error is reported once.
        if (!CheckConnectionLost(MessageOf(e)))
            LogError(QStringLiteral("Error in LoadDef: "), MessageOf(e), sql);
    }
    // Forgets the remembered answers, so they are read anew after each reload. It stands before
    // the sweep, which enters the runs it ends.
    FEndedDead.clear();
    SweepDeadRuns();
    ShowCommands();
}

void TSrvCycle::CheckExecution()
{
    // The tick's moment is also the start's: an interval job then keeps the
    // phase of the timer instead of slipping by the time the statements take.
    struct TickTime
    {
        QDateTime& Value;
        // Clears the moment on each way out, exceptions included. A value left behind would date
        // later work outside a tick with an old time.
        ~TickTime() { Value = QDateTime(); }
    } tick{FTickNow};
    try {
        const QDateTime now = Now();
        FTickNow = now;
        // The list is sorted by next run: the due jobs come first. A start
        // that another scheduler won moves its job within the list, so the
        // walk goes over the due jobs as they stood.
        std::vector<TCmdItem*> due;
        for (const auto& item : FCmdItemList) {
            if (!item->IsDue(now))
                break;
            // Sorting moves the owning pointers within the list but not the jobs, so these plain
            // pointers stay good while starts reorder it.
            due.push_back(item.get());
        }
        for (TCmdItem* item : due) {
            // One start ends the walk, so a tick starts at most one job. Of three jobs due in the
            // same second, the other two follow on later ticks.
            if (CheckLog(*item))
                break;
        }
    } catch (const std::exception& e) {
        if (!CheckConnectionLost(MessageOf(e)))
            LogError(QStringLiteral("Error in CheckExecution: "), MessageOf(e), LogSql());
    }
}

// Decides whether an error came from a dead connection. True means it did and the loss is logged;
// false leaves the report to the caller. Once the state is set, later calls return true without
// another ping.
bool TSrvCycle::CheckConnectionLost(const QString& AMessage)
{
    if (FLost)
        return true;
    // Only a connection that was open can be lost; a failed connect is
    // retried by the next reload.
    if (!FDm || !FDm->Connected())
        return false;
    try {
        // An open transaction that has failed can refuse further statements, as on PostgreSQL, and
        // the ping would then fail on a live connection.
        if (FDm->Connection() && FDm->Connection()->InTransaction())
            FDm->Connection()->Rollback();
    } catch (const EQyrError&) {
        // The ping below tells what state the connection is in.
    }
    if (FDm->Ping())
        return false;
    FLost = true;
    FLostSince = Now();
    // The first attempt comes a second later; after that TryReconnect sets the pause.
    FReconnectDelay = 1;
    FNextReconnect = FLostSince.addSecs(FReconnectDelay);
    DoLog(QStringLiteral("E"), QStringLiteral("database connection lost: ") + OneLineMessage(AMessage));
    return true;
}

bool TSrvCycle::TryReconnect()
{
    const QDateTime now = Now();
    try {
        FDm->InitConnection();
    } catch (const std::exception&) {
        // The pause grows with the time lost (a quarter of it, 1 to 30 s):
        // a short outage is noticed soon after it ends, a long one is not
        // hammered.
        FReconnectDelay = int(std::clamp<qint64>(FLostSince.secsTo(now) / 4, 1, 30));
        FNextReconnect = now.addSecs(FReconnectDelay);
        return false;
    }
    FLost = false;
    // Workers could write no sign of life meanwhile: they get the limit again.
    FSweepFrom = now.addSecs(FDeadAfterSecs);
    DoLog(QStringLiteral("I"),
          QStringLiteral("database connection is back after %1 s").arg(FLostSince.secsTo(now)));
    return true;
}

void TSrvCycle::ReportTimeDef(const TCmdItem& AItem)
{
    const QString problem = AItem.TimeDefProblem();
    if (problem.isEmpty())
        return;
    // Once per row and text, not at every reload.
    const QString key = AItem.CmdId() + QLatin1Char('\n') + AItem.TimeDef();
    if (FReportedTimeDefs.contains(key))
        return;
    FReportedTimeDefs.insert(key);
    DoLog(QStringLiteral("W"), QStringLiteral("time definition of %1 (%2) cannot be read: %3: \"%4\"")
                                   .arg(AItem.Cmd(), AItem.CmdId(), problem, AItem.TimeDef().trimmed()));
}

void TSrvCycle::SweepDeadRuns()
{
    // Reset before the early returns, so a sweep that cannot run waits a full round as well.
    FSweepCnt = 0;
    if (!FDm || FLost || !FDm->Connected())
        return;
    const QDateTime now = Now();
    QString sql;
    try {
        // Workers this scheduler started whose process is gone.
        QStringList gone;
        for (auto it = FStarted.begin(); it != FStarted.end();) {
            // Without a launcher nothing can vouch for a process, and the run goes to the list of
            // gone ones. It leaves FStarted whatever its row says below.
            if (FLauncher && FLauncher->IsRunning(it.value(), it.key())) {
                ++it;
            } else {
                gone << it.key();
                it = FStarted.erase(it);
            }
        }
        for (const QString& runId : gone) {
            sql = QStringLiteral("select status, sys_srv_id from %1 where sys_srv_log_id = :kid").arg(FDm->TableNameLog());
            TQyrParams* p = FDm->QueryPrepare(QStringLiteral("sweep"), sql);
            p->ParamAsString(QStringLiteral("kid"), runId);
            TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("sweep"));
            ds->First();
            // A missing row gives 0, which is not an open status, so nothing is ended for it.
            const int status = ds->Eof() ? 0 : ds->Value(0).toInt();
            const QString cmdId = ds->Eof() ? QString() : ds->Value(1).toString();
            FDm->QueryClose(QStringLiteral("sweep"));
            // Any other status means the run is no longer open. The empty time passed on leaves
            // out the age test, because the process is known to be gone.
            if (status == 1 || status == 2)
                EndDeadRunLogged(runId, CmdOfId(cmdId), status, QStringLiteral("worker ended without a final status"),
                                 QDateTime());
        }

        // Every open run without a sign of life for the limit, whoever started it.
        if (FSweepFrom.isValid() && now < FSweepFrom)
            return;
        // Set only for the error line, so that a failure in DatabaseNow is logged with the
        // statement it ran.
        sql = FDm->Connection()->Dialect().CurrentTimeSelect();
        const QDateTime staleBefore = DatabaseNow().addSecs(-qint64(FDeadAfterSecs));
        sql = DeadRunsSql();
        TQyrParams* p = FDm->QueryPrepare(QStringLiteral("sweep"), sql);
        BindLocalTime(p, QStringLiteral("kstale"), staleBefore, FContext->Zone());
        TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("sweep"));
        struct Dead
        {
            QString RunId, CmdId;
            int Status;
        };
        std::vector<Dead> dead;
        // The rows are copied and the query closed before any run is ended, since ending one runs
        // statements of its own on the same connection.
        for (ds->First(); !ds->Eof(); ds->Next())
            dead.push_back({ds->Value(0).toString(), ds->Value(1).toString(), ds->Value(2).toInt()});
        FDm->QueryClose(QStringLiteral("sweep"));
        for (const Dead& d : dead) {
            // A worker of ours that still runs is alive, whatever its row says.
            const auto own = FStarted.constFind(d.RunId);
            // The first part has just removed the workers that are gone, so an entry still here
            // was found running.
            if (own != FStarted.constEnd())
                continue;
            EndDeadRunLogged(d.RunId, CmdOfId(d.CmdId), d.Status,
                             d.Status == 1 ? QStringLiteral("worker never started") : NoSignOfLifeText(), staleBefore);
        }
    } catch (const std::exception& e) {
        if (!CheckConnectionLost(MessageOf(e)))
            LogError(QStringLiteral("Error in SweepDeadRuns: "), MessageOf(e), sql);
    }
}

QString TSrvCycle::NoSignOfLifeText() const
{
    return QStringLiteral("no sign of life for %1 s").arg(FDeadAfterSecs);
}

QString TSrvCycle::CmdOfId(const QString& ACmdId) const
{
    for (const auto& item : FCmdItemList)
        if (item->CmdId() == ACmdId)
            return item->Cmd();
    // A job that is not in the current list is logged by its id.
    return ACmdId;
}

bool TSrvCycle::EndDeadRunLogged(const QString& ARunId, const QString& ACmd, int AStatus, const QString& AText,
                                 const QDateTime& AStaleBefore)
{
    // When someone else ended or finished the run first, nothing is logged or remembered.
    if (!EndRun(ARunId, AText, AStaleBefore))
        return false;
    // CheckLog then knows status 5 of this run as a dead one without asking the database.
    FEndedDead.insert(ARunId, true);
    DoLog(QStringLiteral("W"), QStringLiteral("run %1 of %2 ended with status 5 (was %3): %4")
                                   .arg(ARunId, ACmd)
                                   .arg(AStatus)
                                   .arg(AText));
    return true;
}

// Tells apart the two meanings of status 5: an error of the command, which holds the job back, and
// a run ended by a sweep, which does not. Only the log lines show the difference. The answer is
// kept until the next reload, so a blocked job does not cost a query on each tick.
bool TSrvCycle::WasEndedDead(const QString& ARunId)
{
    const auto known = FEndedDead.constFind(ARunId);
    if (known != FEndedDead.constEnd())
        return known.value();
    TQyrParams* p = FDm->QueryPrepare(QStringLiteral("dead"), DeadEndedSql());
    p->ParamAsString(QStringLiteral("kid"), ARunId);
    p->ParamAsString(QStringLiteral("kgone"), QStringLiteral("worker ended without a final status"));
    p->ParamAsString(QStringLiteral("knever"), QStringLiteral("worker never started"));
    // The percent sign stands for the number of seconds, so "no sign of life for 90 s" is found
    // even after the limit was changed or when a scheduler with another limit wrote it.
    p->ParamAsString(QStringLiteral("kstale"), QStringLiteral("no sign of life for % s"));
    TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("dead"));
    ds->First();
    const bool dead = !ds->Eof() && ds->Value(0).toInt() > 0;
    FDm->QueryClose(QStringLiteral("dead"));
    FEndedDead.insert(ARunId, dead);
    return dead;
}

// Decides from the newest run whether a due job may start, and returns true when it was started. A
// job held back stays in the list as it was and is looked at again while it is due.
bool TSrvCycle::CheckLog(TCmdItem& AItem)
{
    if (!FDm)
        throw EQyrError("no database object");
    TQyrParams* p = FDm->QueryPrepare(QStringLiteral("log"), LogSql());
    p->ParamAsString(QStringLiteral("kid"), AItem.CmdId());
    TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("log"));
    bool started = false;
    if (ds->RecordCount() == 0) {
        started = StartCommand(AItem);
    } else {
        ds->First();
        const QVariant value = ds->Value(QStringLiteral("status"));
        int status = 0;
        // A status that is null or blank stays 0, which starts nothing below.
        const QString text = value.isNull() ? QString() : value.toString().trimmed();
        if (!text.isEmpty()) {
            bool ok = false;
            status = text.toInt(&ok);
            if (!ok) {
                const double d = text.toDouble(&ok);
                // Some drivers may hand the column over as a decimal: 2.0 is taken as 2, while 2.5
                // or a word raises.
                if (!ok || d != double(int(d)))
                    throw EQyrError(QStringLiteral("the status \"%1\" of the newest run of %2 is not a number")
                                        .arg(text, AItem.CmdId()));
                status = int(d);
            }
        }
        if (HeavyLogging())
            DoLog(QStringLiteral("I"), QStringLiteral("Cmd: %1   Status: %2   IgnoreErrors %3")
                                           .arg(AItem.Cmd(), QString::number(status),
                                                AItem.IgnoreErrors() ? QStringLiteral("-1") : QStringLiteral("0")));
        const bool open = status == 1 || status == 2 || status == 5;
        // The order matters: an open run is first tested for being dead, and only if it is not
        // does the job's own setting count. Without IgnoreErrors a live status 1 or 2 and an error
        // 5 block the job, 7 and above let it start, and 3, 4 or 6 start nothing.
        if ((status == 1 || status == 2) && EndDeadRun(AItem, *ds, status))
            started = StartCommand(AItem);
        else if (status >= 7 || (open && AItem.IgnoreErrors()))
            started = StartCommand(AItem);
        else if (status == 5 && WasEndedDead(ds->Value(QStringLiteral("sys_srv_log_id")).toString()))
            started = StartCommand(AItem);   // a dead run, not an error of the command
    }
    // Closed only now because the row is still read above; the calls in between use queries under
    // other names.
    FDm->QueryClose(QStringLiteral("log"));
    return started;
}

bool TSrvCycle::EndDeadRun(TCmdItem& AItem, TQyrDataSet& ARow, int AStatus)
{
    const QString runId = ARow.Value(QStringLiteral("sys_srv_log_id")).toString();
    if (runId.isEmpty())
        return false;
    const auto started = FStarted.constFind(runId);
    // For a worker of this scheduler the process decides and its age plays no part. Runs started
    // elsewhere go on to the time limit.
    if (started != FStarted.constEnd() && FLauncher) {
        if (FLauncher->IsRunning(started.value(), runId))
            return false;   // our worker still runs
        FStarted.remove(runId);
        return EndDeadRunLogged(runId, AItem.Cmd(), AStatus, QStringLiteral("worker ended without a final status"),
                                QDateTime());
    }
    const QDateTime now = FTickNow.isValid() ? FTickNow : Now();
    if (FSweepFrom.isValid() && now < FSweepFrom)
        return false;
    const QDateTime changed = TCmdItem::LastExecFromValue(ARow.Value(QStringLiteral("datechg")), FContext->Zone());
    // With a limit of 90 s and a database time of 12:00:00, runs last changed before 11:58:30 are
    // stale.
    const QDateTime staleBefore = DatabaseNow().addSecs(-qint64(FDeadAfterSecs));
    // Spares the transaction in the usual case. The update tests the age again, as the worker may
    // report in between.
    if (!(changed < staleBefore))
        return false;
    return EndDeadRunLogged(runId, AItem.Cmd(), AStatus,
                            AStatus == 1 ? QStringLiteral("worker never started") : NoSignOfLifeText(), staleBefore);
}

// Sets status 5 and writes the line that explains it in one transaction, so a run ended here is
// not left without the text WasEndedDead looks for. False means the run was no longer open or no
// longer stale, and nothing was changed. A valid AStaleBefore switches the age test on.
bool TSrvCycle::EndRun(const QString& ARunId, const QString& AText, const QDateTime& AStaleBefore)
{
    if (!FDm)
        throw EQyrError("no database object");
    const QDateTime now = FTickNow.isValid() ? FTickNow : Now();
    TQyrDbCon* con = FDm->Connection();
    con->StartTransaction();
    try {
        FLastSql = EndRunSql(AStaleBefore.isValid());
        TQyrParams* p = FDm->QueryPrepare(QStringLiteral("endrun"), FLastSql);
        p->ParamAsString(QStringLiteral("kid"), ARunId);
        BindLocalTime(p, QStringLiteral("know"), now, FContext->Zone());
        if (AStaleBefore.isValid())
            BindLocalTime(p, QStringLiteral("kstale"), AStaleBefore, FContext->Zone());
        if (FDm->QueryExecute(QStringLiteral("endrun")) != 1) {
            // Another scheduler, or the worker itself, came first.
            con->Rollback();
            return false;
        }
        FLastSql = EndRunLineSql();
        // The new text under the same name drops the earlier values, so each parameter is set
        // again. Here kid is the id of the new line and krun that of the run.
        p = FDm->QueryPrepare(QStringLiteral("endrun"), FLastSql);
        p->ParamAsString(QStringLiteral("kid"), NewGuidId());
        p->ParamAsString(QStringLiteral("krun"), ARunId);
        p->ParamAsString(QStringLiteral("ktext"), AText);
        BindLocalTime(p, QStringLiteral("know"), now, FContext->Zone());
        p->ParamAsString(QStringLiteral("ksrv_name"), FServerName);
        FDm->QueryExecute(QStringLiteral("endrun"));
        con->Commit();
    } catch (...) {
        try {
            // A failing rollback is swallowed so that the first error is the one passed on.
            con->Rollback();
        } catch (const EQyrError&) {
        }
        throw;
    }
    return true;
}

bool TSrvCycle::StartCommand(TCmdItem& AItem)
{
    const QDateTime now = FTickNow.isValid() ? FTickNow : Now();
    // The due time this start is for, in whole seconds as run rows are read.
    const QDateTime due = AItem.NextExec().addMSecs(-AItem.NextExec().time().msec());
    // Taken before the job is marked as started, so the later test goes by the type it came due
    // with.
    const bool singleNext = AItem.ItemType() == citSingleNext;
    AItem.MarkStarted(now);
    const bool interval = AItem.GetParam(QStringLiteral("y"), QString()) == QLatin1String("int");
    if (interval) {
        // The interval counts from the second of the start, as the next
        // reload counts it (the last start cut to the second): the job stays
        // due at whole seconds, which the ticks just pass.
        const QDateTime second = now.addMSecs(-now.time().msec());
        AItem.SetLastExec(second);
        // A tick at 10:00:00.020 with an interval of 60 s gives 10:01:00.000. Counted from the
        // tick itself it would be 10:01:00.020, which a slightly early tick would miss by a whole
        // second.
        AItem.SetNextExec(second.addSecs(AItem.Secs()));
    }
    // Done before the database is asked, so an interval job whose start fails is already set to
    // its next interval and is not tried again on the very next tick.
    ResortStarted(AItem);
    // Serves as the key of the run row and as the worker's only argument.
    const QString id = NewGuidId();
    TQyrDbCon* con = FDm ? FDm->Connection() : nullptr;
    try {
        if (!FDm)
            throw EQyrError("no database object");
        // The claim: check, start row and single_next under a lock of the
        // schedule row (on SQLite the immediate transaction's write lock), so
        // of several schedulers only one starts the command for this due time.
        con->StartTransaction();
        FLastSql = LockSql();
        // Empty where the dialect needs no lock statement of its own.
        if (!FLastSql.isEmpty()) {
            TQyrParams* p = FDm->QueryPrepare(QStringLiteral("start"), FLastSql);
            p->ParamAsString(QStringLiteral("kid"), AItem.CmdId());
            FDm->QueryExecute(QStringLiteral("start"));
        }
        FLastSql = LastStartSql();
        TQyrParams* p = FDm->QueryPrepare(QStringLiteral("claim"), FLastSql);
        p->ParamAsString(QStringLiteral("kid"), AItem.CmdId());
        TQyrDataSet* ds = FDm->QueryOpen(QStringLiteral("claim"));
        ds->First();
        const QDateTime last =
            ds->Eof() ? TCmdItem::ZeroDateTime() : TCmdItem::LastExecFromValue(ds->Value(0), FContext->Zone());
        FDm->QueryClose(QStringLiteral("claim"));
        // A start at or after the due time means the claim is lost. The due time was cut to the
        // second for this: due at 10:00:00.500 and a stored start read as 10:00:00 would otherwise
        // look like an earlier run, and the job would start twice.
        if (last != TCmdItem::ZeroDateTime() && !(last < due)) {
            // Another scheduler started it for this due time: the job follows
            // that start.
            con->Rollback();
            if (interval) {
                AItem.SetLastExec(last);
                AItem.SetNextExec(last.addSecs(AItem.Secs()));
                ResortStarted(AItem);
            }
            // The next reload compares with this start too, even though another scheduler made it.
            FLastStarts.insert(AItem.CmdId(), last);
            // False lets CheckExecution go on to the next due job in the same tick.
            return false;
        }

        FLastSql = StartUpdateSql();
        p = FDm->QueryPrepare(QStringLiteral("start"), FLastSql);
        p->ParamAsString(QStringLiteral("kid"), AItem.CmdId());
        BindLocalTime(p, QStringLiteral("kstart"), now, FContext->Zone());
        // No changed row is normal for a job that runs by its schedule. For a run-once job it
        // means the mark is gone, and with it the right to start.
        if (FDm->QueryExecute(QStringLiteral("start")) == 0 && singleNext) {
            // The run-once mark was taken by another scheduler.
            con->Rollback();
            return false;
        }

        FLastSql = StartInsertSql();
        p = FDm->QueryPrepare(QStringLiteral("start"), FLastSql);
        p->ParamAsString(QStringLiteral("kid"), id);
        p->ParamAsString(QStringLiteral("ksys_srv_id"), AItem.CmdId());
        BindLocalTime(p, QStringLiteral("kstart"), now, FContext->Zone());
        p->ParamAsString(QStringLiteral("ksrv_name"), FServerName);
        FDm->QueryExecute(QStringLiteral("start"));
        con->Commit();
        // Cut to the second like the times read from the table, so LoadDef compares like with
        // like.
        FLastStarts.insert(AItem.CmdId(), now.addMSecs(-now.time().msec()));

        // Follows the commit because the worker is told nothing but the id, and its row has to be
        // visible to other connections by then.
        if (!FDontStart)
            RunWorker(id);
    } catch (const std::exception& e) {
        try {
            // Errors after the commit find no open transaction, and the run row stays.
            if (con && con->InTransaction())
                con->Rollback();
        } catch (const EQyrError&) {
        }
        if (!CheckConnectionLost(MessageOf(e)))
            LogError(QStringLiteral("Error in CheckExecution: "), MessageOf(e), FLastSql);
        // Passed on, so CheckExecution ends its walk for this tick.
        throw;
    }
    return true;
}

QString TSrvCycle::LockSql() const
{
    const QString srv = FDm ? FDm->TableNameSrv() : QStringLiteral("sys_srv");
    // Without a connection the common form; SQLite's immediate transaction holds the lock itself.
    if (!FDm || !FDm->Connection())
        return QStringLiteral("select sys_srv_id from %1 where sys_srv_id = :kid for update").arg(srv);
    return FDm->Connection()->Dialect().RowLockSelect(srv, QStringLiteral("sys_srv_id"), QStringLiteral("kid"));
}

QString TSrvCycle::LastStartSql() const
{
    const QString log = FDm ? FDm->TableNameLog() : QStringLiteral("sys_srv_log");
    // Yields one row even for a job that never ran, with a null that stands for no start.
    return QStringLiteral("select max(cstart) as cstart from %1 where sys_srv_id = :kid").arg(log);
}

void TSrvCycle::RunWorker(const QString& ARunId)
{
    QString error;
    qint64 pid = 0;
    if (FLauncher && FLauncher->StartDetached(FWorkerProgram, {ARunId}, QString(), error, pid)) {
        // A worker without a known process number is not tracked; the time limit alone decides
        // about its run.
        if (pid > 0)
            FStarted.insert(ARunId, pid);
        return;
    }
    if (!FLauncher)
        error = QStringLiteral("no process launcher");
    DoLog(QStringLiteral("E"), QStringLiteral("Error starting QyrWorker (%1): %2").arg(FWorkerProgram, error));
    // The run ends here: an error, not a run that looks as if it were open.
    const QString log = FDm->TableNameLog();
    // No log line is written with it, so WasEndedDead does not take it for a dead run: the job is
    // held back like after an error of its command, unless it ignores errors.
    FLastSql = QStringLiteral("update %1 set status = 5, datechg = :know where sys_srv_log_id = :kid").arg(log);
    TQyrParams* p = FDm->QueryPrepare(QStringLiteral("start"), FLastSql);
    BindLocalTime(p, QStringLiteral("know"), Now(), FContext->Zone());
    p->ParamAsString(QStringLiteral("kid"), ARunId);
    FDm->QueryExecute(QStringLiteral("start"));
}

int TSrvCycle::MsecsToTickPhase(const QDateTime& ANow)
{
    // At 250 ms past the second the wait is 750 ms plus the phase. Exactly on a second it is a
    // full second plus the phase, so the result does not fall below the phase.
    return 1000 - ANow.time().msec() + TickPhaseMsecs;
}

int TSrvCycle::CompareNextExec(const TCmdItem& A, const TCmdItem& B)
{
    // Compared as moments since the epoch, so the zones the two times carry make no difference.
    const qint64 a = A.NextExec().toMSecsSinceEpoch();
    const qint64 b = B.NextExec().toMSecsSinceEpoch();
    return a < b ? -1 : (a > b ? 1 : 0);
}

void TSrvCycle::ShowCommands()
{
    // Sort on the moments once computed; equal ones keep their order.
    std::vector<std::pair<qint64, std::unique_ptr<TCmdItem>>> keyed;
    keyed.reserve(FCmdItemList.size());
    for (auto& item : FCmdItemList) {
        const qint64 key = item->NextExec().toMSecsSinceEpoch();
        // Leaves an empty pointer in the list until the loop after the sort puts the jobs back, so
        // nothing may walk the list in between.
        keyed.emplace_back(key, std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        FCmdItemList[i] = std::move(keyed[i].second);
    if (OnCommandsChanged)
        OnCommandsChanged();
}

void TSrvCycle::ResortStarted(const TCmdItem& AItem)
{
    // The list was sorted and a start only moves the job's next run later:
    // one move puts it where the full sort would (before jobs of equal time,
    // as it stood before them), without the full sort of a long list.
    const auto it = std::find_if(FCmdItemList.begin(), FCmdItemList.end(),
                                 [&](const auto& AEntry) { return AEntry.get() == &AItem; });
    if (it == FCmdItemList.end()) {
        ShowCommands();
        return;
    }
    const qint64 key = AItem.NextExec().toMSecsSinceEpoch();
    // Needs the jobs behind this one to be sorted already; the search then halves the rest instead
    // of walking through it.
    const auto before = std::partition_point(it + 1, FCmdItemList.end(), [key](const auto& AEntry) {
        return AEntry->NextExec().toMSecsSinceEpoch() < key;
    });
    const int from = int(it - FCmdItemList.begin());
    // One less than the place found, because taking the job out moves those behind it up. With
    // next runs 60, 10, 30, 90 and the first job moved, the search stops at index 3, and the job
    // lands at 2: 10, 30, 60, 90.
    const int to = int(before - FCmdItemList.begin()) - 1;
    std::rotate(it, it + 1, before);
    // One line moved: a view need not rebuild the whole list.
    if (OnCommandMoved)
        OnCommandMoved(from, to);
    else if (OnCommandsChanged)
        OnCommandsChanged();
}

QString TSrvCycle::CommandLine(const TCmdItem& AItem)
{
    // The one place that forms a line. The window uses it for a single moved job and CommandLines
    // for the whole list, so the two agree.
    return TCmdItem::DateTimeText(AItem.NextExec()) + QStringLiteral(" - ") + AItem.GetItemTyp() +
           QStringLiteral(" - ") + AItem.Cmd();
}

QStringList TSrvCycle::CommandLines() const
{
    QStringList lines;
    lines.reserve(qsizetype(FCmdItemList.size()));
    for (const auto& item : FCmdItemList)
        lines << CommandLine(*item);
    return lines;
}
