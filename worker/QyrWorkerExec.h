#pragma once
// One run of the worker: the command of one run-log row, executed in a root
// interpreter "QyrWorker" with every module, each log line written as a row
// of the run-log lines and the final status and counters left in the run-log
// row (1 scheduler start, 2 command loaded, 7 ended without error, 5 ended
// with an error).
//
// Log and status rows go through the log path of the default connection
// (autocommit; on SQLite queued while a script transaction is open), so they
// survive a rolled-back script transaction. A failed log or status write ends
// the run with status 5 where that can still be written, never with 7.
// Secrets in logged command, code and debug lines are masked. Notices that
// the interactive mode shows as a message (TDataHistSql::OnNotice) are logged
// as "I" lines "TITLE: TEXT" while the run object lives.
//
// Failures before the command runs (settings, connection, preparing the
// statements, loading the command) raise EQyrError out of Execute; the run
// row then keeps its status. Main thread only.

#include "interp/QyrInterpreter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IQyrCustomerDataObject;
class TQyrParams;

class TQyrWorkerExec
{
public:
    // The root interpreter (itSrvProc, "QyrWorker", every module, the code
    // loader and the log writer) and the prepared "log" and "status"
    // statements. dataMain must be started.
    explicit TQyrWorkerExec(const QString& ALogId);
    ~TQyrWorkerExec();
    TQyrWorkerExec(const TQyrWorkerExec&) = delete;
    TQyrWorkerExec& operator=(const TQyrWorkerExec&) = delete;

    // The whole run: sets ProcessInterType to itSrvProc, creates and starts
    // the data module (and the customer data object, when a factory is
    // installed), runs the command and frees everything in reverse order.
    // Returns the final status (7 or 5); raises when the run could not start
    // or the final status could not be written.
    static int Execute(const QString& ALogId);

    // Loads the command, logs "End init, cmd: ", sets status 2, executes the
    // command and ends with "End exec" and status 7, or "Error: " and status 5.
    // Returns the final status.
    int RunCommand();

    // The handlers hooked into the root.
    void DoNeedCommand(TQyrInterpreter* AInter, const QString& AName, QStringList& ACode);
    void DoLog(TQyrInterpreter* AInter, const QString& ALogType, const QString& ALogText);

    // Writes status, counters and now into the run-log row.
    void SetStatus(int AStatus);

    TQyrInterpreter* Inter() const { return FInter.get(); }
    const QString& LogId() const { return FLogId; }
    const QString& Command() const { return FCommand; }
    int LogLfdNr() const { return FLogLfdNr; }
    int CntErr() const { return FCntErr; }
    int CntWrn() const { return FCntWrn; }
    int CntOps() const { return FCntOps; }
    bool LogFailed() const { return FLogFailed; }

    // The stored part of a log text: at most 250 UTF-16 code units, one less
    // where the cut would split a surrogate pair.
    static QString LogTextCut(const QString& AText);

    // Where console lines go (standard output, UTF-8, unless replaced).
    static void SetConsole(std::function<void(const QString& ALine)> AConsole);
    static void ConsoleLine(const QString& ALine);

    // How the run makes the customer module's data object; none without a factory.
    using TCustomerDataObjectFactory = std::function<std::unique_ptr<IQyrCustomerDataObject>()>;
    static void SetCustomerDataObjectFactory(TCustomerDataObjectFactory AFactory);

private:
    void LoadCommand();
    void WriteLogLine(const QString& ALogType, const QString& ALogText);
    int FinishFailed(const QString& AMessage);

    std::unique_ptr<TQyrInterpreter> FInter;
    QString FLogId;
    QString FCommand;
    TQyrParams* FLogParams = nullptr;
    TQyrParams* FStatusParams = nullptr;
    int FLogLfdNr = 0;
    int FCntErr = 0;
    int FCntWrn = 0;
    int FCntOps = 0;
    QDateTime FLastAlive;
    QString FSrvName;
    QString FLogSql;
    QString FStatusSql;
    bool FLogFailed = false;
    QString FLogFailure;
};
