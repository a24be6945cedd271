#pragma once
// One run of the worker: the command of one run-log row, executed in a root
// interpreter "QyrWorker" with every module, each log line written as a row
// of the run-log lines and the final status and counters left in the run-log
// row (1 scheduler start, 2 command loaded, 7 ended without error, 5 ended
// with an error).
//
// The run claims its row first: status 1 becomes 2 in one statement, and a
// run id that is not a GUID, a row that does not exist or is not at status 1
// is refused (EQyrRunRefused) before anything is written. While the run is at
// status 2 a thread of its own, on a connection of its own, refreshes the
// row's datechg and counters (the sign of life the scheduler watches).
//
// Log and status rows go through the log path of the default connection
// (autocommit; on SQLite queued while a script transaction is open), so they
// survive a rolled-back script transaction. The run's log and status
// statements are its own (no script can reach them by name). A line that
// cannot be written stays in the connection's log queue, the one owner of
// unwritten lines, and the run goes on: each later line first writes those
// before it, and at most once a second the log connection is opened again.
// When the command has ended, lines still waiting are retried on a new
// connection with back-off; a brief outage fails no run. Only when they are
// not written within FinalWriteLimitMs of the options (60 s, shared with the
// final status)
// the run ends with status 5 where that can still be written, never with 7.
// The final status does not wait for a line the database refuses. Lines
// still not written then leave the queue for "ServerLog.txt" in the program
// folder with the run id and their running number, so each running number
// ends up once, in the table or in the server log. Execute raises
// EQyrFinalStatusLost when the final status, or lines that are in neither
// place, could not be saved.
// Secrets in logged command, code and debug lines are masked. What the
// program's user-interface service is told (notices of the data module among
// them) becomes a log line of the run while the run object lives, when the
// service is the worker's (a notice: "I" line "TITLE: TEXT").
//
// Failures before the command runs (settings, connection, preparing the
// statements, loading the command, the claim) raise EQyrError out of Execute;
// the run row then keeps its status. Main thread only; the sign of life runs
// on its own thread and reads only the counters (atomics) and fixed texts.

#include "interp/QyrInterpreter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "base/QyrError.h"

class IQyrCustomerDataObject;
class TQyrDbCon;
class TdataMain;
class TQyrParams;
class TQyrRunAlive;
class TQyrRuntime;

// The run may not start: a run id that is not a GUID, a run row that does not
// exist or is not waiting at status 1. Nothing has been written.
class EQyrRunRefused : public EQyrError
{
public:
    using EQyrError::EQyrError;
};

// The run ended, but its final status could not be written within the limit
// (the lines not written are in "ServerLog.txt").
class EQyrFinalStatusLost : public EQyrError
{
public:
    using EQyrError::EQyrError;
};

// What a run takes from its program rather than from the settings: where
// console lines go, how often the sign of life is written and how long the
// final writes are retried (tests shorten both and read the console). The
// program's main owns them beside its runtime.
struct TQyrWorkerOptions
{
    // Empty: standard output, UTF-8, each line flushed as it comes.
    std::function<void(const QString& ALine)> Console;
    int AliveIntervalMs = 20000;     // at least 1
    int FinalWriteLimitMs = 60000;   // at least 0

    void ConsoleLine(const QString& ALine) const;
};

class TQyrWorkerExec
{
public:
    // The root interpreter (itSrvProc, "QyrWorker", every module, the code
    // loader and the log writer) and the prepared "log" and "status"
    // statements, on the runtime's context, whose data module must be started.
    TQyrWorkerExec(TQyrRuntime& ARuntime, const QString& ALogId, TQyrWorkerOptions AOptions = {});
    ~TQyrWorkerExec();
    TQyrWorkerExec(const TQyrWorkerExec&) = delete;
    TQyrWorkerExec& operator=(const TQyrWorkerExec&) = delete;

    // The whole run: sets ProcessInterType to itSrvProc, creates and starts
    // the data module (and the customer data object, when the runtime has a
    // factory for it) and lends it to the runtime's context, runs the command and
    // frees everything in reverse order.
    // Returns the final status (7 or 5); raises when the run could not start
    // (EQyrRunRefused when it was refused) or the final status could not be
    // written (EQyrFinalStatusLost).
    static int Execute(TQyrRuntime& ARuntime, const QString& ALogId, const TQyrWorkerOptions& AOptions = {});

    // The worker program's exit code for one run of Execute: 0 when it ended
    // with status 7, 1 with status 5, 3 when its final status or lines that
    // are in neither the table nor "ServerLog.txt" could not be saved, 2 when
    // it could not start (any other error). An error goes to the options'
    // console as ErrorLine says.
    static int ExecuteForExitCode(TQyrRuntime& ARuntime, const QString& ALogId,
                                  const TQyrWorkerOptions& AOptions = {});
    // "CLASS: message" for the console (EQyrError for every error of ours).
    static QString ErrorLine(const std::exception& AError);

    // True for 36 characters 8-4-4-4-12 of hexadecimal digits and dashes.
    static bool IsGuidId(const QString& AText);

    // Loads the command, claims the run (status 2) and logs "End init, cmd: ",
    // executes the command and ends with "End exec" and status 7, or "Error: "
    // and status 5.
    // Returns the final status.
    int RunCommand();

    // The handlers hooked into the root.
    void DoNeedCommand(TQyrInterpreter* AInter, const QString& AName, QString& ACode);
    void DoNeedCommand(const QString& AName, QByteArray& AAscii, QString& ACode);
    void DoLog(TQyrInterpreter* AInter, const QString& ALogType, const QString& ALogText);

    // Writes status, counters and now into the run-log row.
    void SetStatus(int AStatus);

    // Claims the run row: status 1 becomes 2 (datechg now, counters 0). Raises
    // EQyrRunRefused "run X not found" / "run X is not waiting to start
    // (status N)" when no row changed, writing nothing.
    void Claim();

    const TQyrWorkerOptions& Options() const { return FOptions; }
    TQyrInterpreter* Inter() const { return FInter.get(); }
    const QString& LogId() const { return FLogId; }
    const QString& Command() const { return FCommand; }
    int LogLfdNr() const { return FLogLfdNr; }
    int CntErr() const { return FCntErr.load(); }
    int CntWrn() const { return FCntWrn.load(); }
    int CntOps() const { return FCntOps.load(); }
    // A line could not be written and still waits in the connection's queue.
    bool LogFailed() const { return FLogFailed; }

    // The stored part of a log text: at most 250 UTF-16 code units, one less
    // where the cut would split a surrogate pair.
    static QString LogTextCut(const QString& AText);

private:
    void LoadCommand();
    void WriteLogLine(const QString& ALogType, const QString& ALogText);
    // The run's first and last writes each go in one commit of the log
    // connection, so a run waits for the disk as often as it writes lines:
    // the claim with "End init", "End exec" with status 7. AWrites raises on
    // any failure; then nothing is written and false returned, and the
    // caller writes the same rows one by one, with their retries.
    bool InOneCommit(const std::function<void(TdataMain&)>& AWrites);
    bool ClaimWithFirstLine(const QString& AText);
    bool FinishWithLastLine(const QString& AText);
    std::unique_ptr<TQyrParams> ClaimStatement(TdataMain& ADm) const;
    // A log statement of its own (it raises on failure, never queues) for line
    // ALfdNr of type I.
    std::unique_ptr<TQyrParams> LineStatement(TdataMain& ADm, const QString& AText, int ALfdNr,
                                              const QDateTime& ANow) const;
    void BindLogLine(TQyrParams& AParams, const QString& ALogType, const QString& ALogText, int ALfdNr,
                     const QDateTime& ANow) const;
    void BindStatus(TQyrParams& AParams, int AStatus) const;
    void RetryLogSoon();
    bool LogCaughtUp();
    qint64 FinalMsLeft();
    int Finish(int AStatus);
    int FinishFailed(const QString& AMessage);
    void WriteFinal(int AStatus);
    // Says what waits, pauses (the pause doubles up to 8 s, never past the
    // limit) and connects again; a failed connect becomes AFailure.
    void PauseAndReconnect(const QString& AWhat, int& APauseMs, qint64 ALeftMs, QString& AFailure);
    void Reconnect();
    void SaveLostLines(const QString& AReason);
    void StartAlive();
    void StopAlive();

    TQyrRuntime& FRuntime;
    const TQyrWorkerOptions FOptions;
    std::unique_ptr<TQyrInterpreter> FInter;
    QString FLogId;
    QString FCommand;
    std::unique_ptr<TQyrParams> FLogParams;      // keeps a line it cannot write queued
    std::unique_ptr<TQyrParams> FStatusParams;   // goes ahead of lines the database refuses
    int FLogLfdNr = 0;
    std::atomic<int> FCntErr{0};
    std::atomic<int> FCntWrn{0};
    std::atomic<int> FCntOps{0};
    std::unique_ptr<TQyrRunAlive> FAlive;
    // The status statement binds the worker's clock (no server clock known).
    bool FStatusTakesWorkerTime = true;
    QString FSrvName;
    QString FLogSql;
    QString FStatusSql;
    bool FLogFailed = false;
    QString FLogFailure;
    QElapsedTimer FRetryClock;     // the last time the log connection was opened again
    QElapsedTimer FFinalClock;     // since the final writes began (FinalWriteLimitMs)
};
