#pragma once

// The scheduler's cycle without any widget: the [FRM] settings, the job list,
// the one-second tick (reload every CmdsRefresh ticks, otherwise start at most
// one due command), the run-log check, the start of a command and the log file
// "ServerLog.txt". The window (FrmSrvMain) is a view on it; tests drive it with a
// fixed clock and a fake process launcher.
//
// No exception leaves Tick, LoadDef or CheckExecution: failures become "E"
// and "Q" lines of the log, and the cycle goes on at the next tick. A failed
// statement on a connection that no longer answers is one line "database
// connection lost"; from the next tick on it is reconnected with back-off
// (pauses of a quarter of the time lost, 1 to 30 s) and nothing else runs,
// and one line tells when it is back (then the schedule is reloaded).
//
// Dead runs are found from the database: every few ticks, and at each
// reload, one statement looks for runs at 1 or 2 whose row has not changed
// for [SRV] DeadAfterSeconds (default 90; the worker writes a sign of life
// every 20 s), and ends them with status 5: a run at 2 with "no sign of life
// for N s", a run at 1 with "worker never started". The age is measured on
// the database server's clock, which the worker's sign of life takes too, so
// a scheduler whose own clock runs ahead never ends a live run. Runs this scheduler
// started are checked by their process first: one whose worker is gone ends
// at once ("worker ended without a final status"), one whose worker still
// runs is never ended. After a lost connection comes back, the sweep waits
// the limit once more, so workers can write a sign of life first. The end is
// claimed (status 5 only where the row is still open, in one transaction
// with its log line), so two schedulers never end a run twice. A run ended
// so does not hold its command back: it starts again by its schedule (a
// run-once row has lost its mark at the start and does not run twice).
//
// Main thread only.

#include "base/QyrFormat.h"
#include "scheduler/CmdItem.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TStringIniFile;
class TdmSrvMain;
class TQyrDataSet;

// Starts a program without waiting for it.
class IQyrProcessLauncher
{
public:
    virtual ~IQyrProcessLauncher() = default;
    // Starts AProgram with AArguments in AWorkingFolder (empty: the program's
    // folder) and returns at once, APid := its process id (0 when unknown).
    // False, with AError saying why, when the program could not be started.
    virtual bool StartDetached(const QString& AProgram, const QStringList& AArguments,
                               const QString& AWorkingFolder, QString& AError, qint64& APid) = 0;
    // Whether the process APid started for the run ARunId still runs (a
    // process id used again by another program does not count).
    virtual bool IsRunning(qint64 APid, const QString& ARunId) = 0;
};

// The real launcher: a detached process (QProcess::startDetached) in a session
// of its own, standard input, output and error on /dev/null, no other file
// descriptors inherited, the scheduler's environment.
class TQyrDetachedLauncher : public IQyrProcessLauncher
{
public:
    bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString& AWorkingFolder,
                       QString& AError, qint64& APid) override;
    // /proc/PID/cmdline names the run id (a zombie has no command line).
    bool IsRunning(qint64 APid, const QString& ARunId) override;
};

class TSrvCycle
{
public:
    // AIni: the shared settings file; ARoot: the program folder with a
    // trailing "/" (the log file lives there); ADm and ALauncher must outlive
    // the cycle (ADm may be null: every reload then fails with an "E" line).
    // ANow: the clock (empty: the process clock).
    TSrvCycle(const TStringIniFile& AIni, const QString& ARoot, TdmSrvMain* ADm, IQyrProcessLauncher* ALauncher,
              TQyrClock ANow = {});
    ~TSrvCycle();
    TSrvCycle(const TSrvCycle&) = delete;
    TSrvCycle& operator=(const TSrvCycle&) = delete;

    // Reads the [FRM] keys: CmdsRefresh (also sets the counter to it, so the
    // first active tick reloads), ServerName, DontStart, Active (integers,
    // anything but 0 checks; a letter reads as 0), Scale (percent, 10..1000;
    // anything else or unreadable gives 100).
    void ReadSettings();

    // One tick of the one-second timer.
    void Tick();
    // Reloads the schedule at once (the "Load sys_srv" button and every
    // CmdsRefresh-th active tick).
    void LoadDef();
    // One checking tick: walks the due jobs in order of next run and starts
    // the first one the run log allows. At most one start per call.
    void CheckExecution();
    // The run-log check of one job; true when it started the job. Raises
    // EQyrError (CheckExecution catches it).
    bool CheckLog(TCmdItem& AItem);
    // Moves the job's next run on and shows the list again, then claims the
    // start in one transaction under a lock of the schedule row: when the
    // command's newest start lies at or after the job's due time (another
    // scheduler started it) or the single_next mark is gone, nothing is
    // written and the result is false (an interval job then counts from that
    // start); otherwise the start row is written and single_next cleared, and
    // after the commit the worker starts (unless DontStart).
    // Raises EQyrError when a statement fails (nothing stays written).
    bool StartCommand(TCmdItem& AItem);
    // Sorts the jobs by next run and tells the view.
    void ShowCommands();
    // The job list as shown: "dd.mm.yyyy hh:mm:ss - T - cmd", one per job.
    QStringList CommandLines() const;
    static QString CommandLine(const TCmdItem& AItem);
    // Ticks fall this many milliseconds after a whole second: jobs fall due at
    // whole seconds (times of day, intervals), so a tick finds them due soon
    // after. MsecsToTickPhase: the wait from ANow to the next such moment.
    static constexpr int TickPhaseMsecs = 100;
    static int MsecsToTickPhase(const QDateTime& ANow);
    // Negative, 0 or positive as a's next run lies before, at or after b's.
    static int CompareNextExec(const TCmdItem& A, const TCmdItem& B);

    // One line of "ServerLog.txt": "dd.mm.yyyy hh:mm:ss - T - text". The
    // file holds exactly the lines written since the cycle was made.
    void DoLog(const QString& ATyp, const QString& AText);
    static QString LogLine(const QDateTime& ATime, const QString& ATyp, const QString& AText);

    // State the window shows and switches.
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    // The "Active" box was clicked: the next active tick reloads.
    void ActiveClicked(bool AChecked);
    bool DontStart() const { return FDontStart; }
    void SetDontStart(bool AValue) { FDontStart = AValue; }
    bool HeavyLogging() const { return FContext->HeavyLogging; }
    void SetHeavyLogging(bool AValue) { FContext->HeavyLogging = AValue; }

    int Scale() const { return FScale; }
    int SysSrvCnt() const { return FSysSrvCnt; }
    int SysSrvMax() const { return FSysSrvMax; }
    const QString& ServerName() const { return FServerName; }
    int DoW() const { return FDoW; }
    const QString& Root() const { return FRoot; }
    const QString& LogFileName() const { return FLogFileName; }
    const QStringList& Log() const { return FLog; }
    const TCmdItemList& CmdItemList() const { return FCmdItemList; }
    TdmSrvMain* DataModule() const { return FDm; }
    void SetDataModule(TdmSrvMain* ADm) { FDm = ADm; }

    // The worker program: QyrWorker next to the running program unless set.
    const QString& WorkerProgram() const { return FWorkerProgram; }
    void SetWorkerProgram(const QString& APath) { FWorkerProgram = APath; }
    static QString DefaultWorkerProgram();

    // The statements, with the table names of the data module.
    QString CmdsSql() const;
    QString LogSql() const;
    QString StartInsertSql() const;
    QString StartUpdateSql() const;
    QString LockSql() const;        // empty on SQLite
    QString LastStartSql() const;
    QString EndRunSql(bool AStaleOnly) const;
    QString EndRunLineSql() const;
    QString DeadRunsSql() const;
    QString DeadEndedSql() const;

    // [SRV] DeadAfterSeconds: how old the newest change of an open run may
    // be before the run counts as dead.
    int DeadAfterSecs() const { return FDeadAfterSecs; }
    // Ticks between two sweeps for dead runs.
    static constexpr int SweepEveryTicks = 5;
    // Ends every dead run on the database (see above); failures become log
    // lines, as in Tick.
    void SweepDeadRuns();

    // Ends the open run ARunId with status 5 and the "E" line AText, claimed:
    // only while it is still at 1 or 2 (and with AStaleBefore valid, only
    // while its datechg lies before it). True when this call ended it.
    // Raises EQyrError when a statement fails.
    bool EndRun(const QString& ARunId, const QString& AText, const QDateTime& AStaleBefore = QDateTime());

    // The connection was lost and is being reconnected.
    bool ConnectionLost() const { return FLost; }
    // The pause before the next reconnect attempt, in seconds.
    int ReconnectDelay() const { return FReconnectDelay; }
    // Runs started by this scheduler whose process is known: run id → pid.
    const QHash<QString, qint64>& StartedRuns() const { return FStarted; }

    QDateTime Now() const;
    // The clock a run's sign of life is judged by: the database server's
    // (asked at each use), the process clock where the dialect names none.
    // Raises EQyrError when the query fails.
    QDateTime DatabaseNow();
    // Replaces the database's clock (tests); empty: the server's again.
    void SetDatabaseClock(TQyrClock AClock) { FDatabaseClock = std::move(AClock); }

    // The view's hooks; each may be left empty.
    std::function<void(const QDateTime& ANow)> OnActiveTick;   // lblActive
    std::function<void(const QDateTime& ANow)> OnReloaded;     // lblLoadDef
    std::function<void()> OnCommandsChanged;                   // memCommand (read CommandLines)
    // After a start only its job moved, from index AFrom to ATo of the list
    // (its line changed too); without this hook OnCommandsChanged is called.
    std::function<void(int AFrom, int ATo)> OnCommandMoved;

private:
    void LogError(const QString& AWhere, const QString& AMessage, const QString& ASql);
    // After a failed statement: true (and the lost state entered, with one
    // line) when the connection no longer answers.
    bool CheckConnectionLost(const QString& AMessage);
    // One reconnect attempt of the lost state; true when it is back.
    bool TryReconnect();
    // The dead-run rules for the newest run row of AItem; true when a rule
    // ended the run (the command may then start).
    bool EndDeadRun(TCmdItem& AItem, TQyrDataSet& ARow, int AStatus);
    // Ends the run ARunId of the command ACmd (was AStatus) with the line
    // AText, claimed as EndRun is, and logs a "W" line when it did.
    bool EndDeadRunLogged(const QString& ARunId, const QString& ACmd, int AStatus, const QString& AText,
                          const QDateTime& AStaleBefore);
    // Whether the run was ended by one of the dead-run rules (its command
    // may then start again); the answer is kept per run until the next reload.
    bool WasEndedDead(const QString& ARunId);
    QString CmdOfId(const QString& ACmdId) const;
    QString NoSignOfLifeText() const;
    void ReportTimeDef(const TCmdItem& AItem);
    // ShowCommands after a start, which moved one job's next run later.
    void ResortStarted(const TCmdItem& AItem);
    void RunWorker(const QString& ARunId);

    const TStringIniFile& FIni;
    QString FRoot;
    TdmSrvMain* FDm;
    IQyrProcessLauncher* FLauncher;
    std::shared_ptr<TCmdItemContext> FContext;
    QString FWorkerProgram;

    int FSysSrvCnt = 317;
    int FSysSrvMax = 317;
    QString FServerName;
    int FDoW = 0;
    int FScale = 100;
    bool FActive = false;
    bool FDontStart = false;
    bool FLost = false;
    QDateTime FLostSince;
    QDateTime FNextReconnect;
    int FReconnectDelay = 1;
    QHash<QString, qint64> FStarted;
    int FDeadAfterSecs = 90;
    int FSweepCnt = 0;
    QDateTime FSweepFrom;                // no stale sweep before (after a reconnect)
    TQyrClock FDatabaseClock;            // tests; empty: DatabaseNow asks the server
    QHash<QString, bool> FEndedDead;     // run id → ended by a dead-run rule
    QHash<QString, QDateTime> FLastStarts;   // schedule row id → the last start this scheduler saw
    QSet<QString> FReportedTimeDefs;
    TCmdItemList FCmdItemList;
    QString FLogFileName;
    QStringList FLog;
    bool FLogStarted = false;
    QString FLastSql;   // the statement StartCommand prepared last
    QDateTime FTickNow; // the moment of the running checking tick
};
