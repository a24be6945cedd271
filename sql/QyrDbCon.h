#pragma once
// One named database connection (TQyrDbCon) with its transactions, log path,
// field-type cache, named queries and its pool of connections for background
// threads (TQyrThreadCon), and the query entry points of the data module.
//
// Named queries belong to their connection: each connection has its own name
// space (lower-case names), so two connections may hold queries of the same
// name. Statements that a program keeps for itself (the worker's log and
// status rows) are made with NewStatement, owned by their caller and in no
// name space, so no script can reach them.
//
// Log path: a log statement that cannot be written is kept or not as its
// TQyrLogFailure says; the statements kept, and those waiting behind a SQLite
// transaction, are the unwritten log rows of the connection, in order, and
// have no other owner. TakeLogQueue hands them to a program that saves them
// elsewhere.
//
// Transactions: the main connection carries the script's transaction. The log
// path (InitLog; the default connection only) is a second connection in
// autocommit, so log and status rows written while a transaction is open
// survive its rollback. On SQLite a second writer is locked out while the
// main connection holds a write transaction, so there log statements queue
// while a transaction is open and are written, in order, when it ends (and
// before any later log statement, the status writes among them). The log
// connection waits for a lock as long as LogBusyTimeoutMs says.
//
// Threads: everything but the pool runs on the main thread. A pooled
// connection is used by the thread that holds it; its Qt connection is opened
// by that thread (a pooled connection first opened by another thread is
// reopened by the thread that uses it). Each pooled connection may also keep
// a thread of its own (Post): jobs queued there find the connection still
// open from the job before, so background loads do not connect anew each
// time. One lock per TQyrDbCon guards the pool.

#include "sql/QyrParams.h"
#include "sql/QyrSqlDialect.h"
#include "base/QyrTypes.h"
#include "platform/QyrSqlDriver.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QSqlQuery;
class QThread;
class TQyrDbCon;
class TQyrJobThread;

// One pooled connection for one background thread.
class TQyrThreadCon : public IQyrStatementConnection {
public:
    ~TQyrThreadCon();
    bool Active() const { return FActive; }             // in use by a thread (read under the pool lock)
    void SetActive(bool AValue) { FActive = AValue; }
    int Ix() const { return FIx; }
    const QString& DriverName() const { return FDriverName; }
    void SetDriverName(const QString& AValue) { FDriverName = AValue; }
    TQyrParams* Params() { return FParams.get(); }      // its one query; never in the named-query cache
    // The connection for the calling thread: opened (or reopened) on this thread
    // when it is not open here. Throws EQyrError when the connect fails.
    QSqlDatabase Database();
    // Runs AJob on this pooled connection's own thread (made on the first
    // call, kept until the pool ends), after the jobs queued before it. The
    // holder calls it from the thread that holds the connection in use.
    void Post(std::function<void()> AJob);

    // IQyrStatementConnection: its statements run on Database(); no log path.
    const TQyrSqlDialect& Dialect() const override;
    QSqlDatabase StatementDatabase(TQyrQueryType) override { return Database(); }
    int ExecuteLog(const TQyrLogStatement& AStatement, TQyrLogFailure AFailure) override;
    void FlushLogQueue() override {}
    void StatementGone(TQyrParams*) override {}

private:
    friend class TQyrDbCon;
    TQyrThreadCon(TQyrDbCon* AOwner, int AIx);
    void Open();
    void CloseDb();
    // True when the connection is open for the thread that is to use it
    // (under the pool lock, while it is free).
    bool OpenFor(bool AOwnThread) const;

    TQyrDbCon* FOwner;
    bool FActive = false;
    int FIx;
    QSqlDatabase FDb;
    QThread* FThread = nullptr;     // the thread that opened FDb
    bool FOnOwnThread = false;      // FDb was opened by FRunner's thread
    std::unique_ptr<TQyrParams> FParams;
    QString FDriverName;
    std::unique_ptr<TQyrJobThread> FRunner;   // made and freed on the holder's thread
};

class TQyrDbCon : public IQyrStatementConnection {
public:
    TQyrDbCon();
    // Rolls back an open transaction, writes queued log rows (warns of any
    // left), closes everything; statements of callers that outlive it raise
    // at their next run.
    ~TQyrDbCon();
    TQyrDbCon(const TQyrDbCon&) = delete;
    TQyrDbCon& operator=(const TQyrDbCon&) = delete;

    // Settings of the connection (filled by the start-up).
    TQyrGeneration QyrGen() const { return FQyrGen; }
    void SetQyrGen(TQyrGeneration AValue) { FQyrGen = AValue; }
    const QString& CommandTableId() const { return FCommandTableId; }
    void SetCommandTableId(const QString& AValue) { FCommandTableId = AValue; }
    const QString& IdExt() const { return FIdExt; }
    void SetIdExt(const QString& AValue) { FIdExt = AValue; }
    const QString& CommandTableHist() const { return FCommandTableHist; }
    void SetCommandTableHist(const QString& AValue) { FCommandTableHist = AValue; }
    const QString& CommandTable() const { return FCommandTable; }
    void SetCommandTable(const QString& AValue) { FCommandTable = AValue; }
    const QString& HistExt() const { return FHistExt; }
    void SetHistExt(const QString& AValue) { FHistExt = AValue; }
    const QString& ProgChg() const { return FProgChg; }
    void SetProgChg(const QString& AValue) { FProgChg = AValue; }
    const QString& DriverName() const { return FDriverName; }          // SQL dialect, lower-cased
    void SetDriverName(const QString& AValue) { FDriverName = AValue.toLower(); }
    const QString& DbName() const { return FDbName; }                  // its settings section
    void SetDbName(const QString& AValue) { FDbName = AValue; }
    // Who is asked before QueryOpen and QueryExecute run a statement
    // (borrowed from the program's runtime; null: every statement runs).
    IQyrStatementConfirm* StatementConfirm() const { return FStatementConfirm; }
    void SetStatementConfirm(IQyrStatementConfirm* AConfirm) { FStatementConfirm = AConfirm; }

    // Creates the log path; Connect then opens its connection too. The start-up
    // calls it for the default connection only (before Connect).
    void InitLog();
    bool HasLog() const { return FHasLog; }

    // Opens the connection from ASettings (closing an open one first); the
    // settings are kept for the log connection and the pool, which use the
    // same server as the main connection. Throws EQyrError (see OpenSqlConnection).
    void Connect(const TQyrConnectSettings& ASettings);
    void Disconnect();
    bool Connected() const { return FConnected; }
    const TQyrConnectSettings& ConnectSettings() const { return FSettings; }
    // The SQL dialect, chosen at Connect from the provider; the generic one before.
    const TQyrSqlDialect& Dialect() const override { return *FDialect; }
    // Replaces the dialect until the next Connect (tests inject faults with it).
    void SetDialect(std::shared_ptr<const TQyrSqlDialect> ADialect);
    // The main connection; raises "not connected: DBNAME" when it is not open.
    QSqlDatabase MainDatabase() const;
    // The log connection: the main one without InitLog (a qtLog query then
    // behaves as qtMain) and where no second connection can exist (SQLite
    // ":memory:"); raises as MainDatabase, and while ReopenLog could not open
    // it again (it never falls back to the main one).
    QSqlDatabase LogDatabase() const;
    // Opens the log connection again (after a server restart) and drops the
    // statements prepared on the old one. Nothing where the log runs on the
    // main connection, which carries the script's transaction. Raises when
    // the connect fails; the next call tries again.
    void ReopenLog();

    // Transactions of the main connection (on SQLite immediate ones, which
    // take the write lock at the start). StartTransaction raises when one is
    // open already; Commit and Rollback without an open transaction do nothing.
    // After Commit or Rollback queued log rows are written (errors raise after
    // the transaction has ended). A failed commit rolls back and raises.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }
    bool CanTransactions() const { return true; }
    bool CanTransaction() const { return !FInTransaction; }

    // Runs AOperation, a statement whose failure the caller ignores. Where a
    // failure spoils an open transaction (PostgreSQL) it runs within a savepoint that is
    // rolled back on failure, so the transaction stays usable. Returns false
    // and the message (AError) when AOperation threw EQyrError.
    bool RunTolerant(const std::function<void()>& AOperation, QString* AError = nullptr);
    // RunTolerant in two halves, for an operation whose outcome comes later
    // (nothing else may run on the connection in between): OpenTolerant sets
    // the savepoint where one is needed (ASavepoint "" otherwise) and is false
    // with the message when it cannot; CloseTolerant keeps (AOk) or undoes
    // what ran since.
    bool OpenTolerant(QString& ASavepoint, QString* AError = nullptr);
    void CloseTolerant(const QString& ASavepoint, bool AOk);

    // Log path: runs a prepared log statement, or queues it (SQLite with an
    // open transaction; returns 0 then). Used by TQyrParams for qtLog queries.
    // Statements queued earlier are written first; when one of them fails the
    // error raises and AFailure says what becomes of the new one (Raise: not
    // run; Keep: queued behind them; Ahead: run all the same). A new one that
    // fails raises; with Keep it stays queued.
    int ExecuteLog(const TQyrLogStatement& AStatement, TQyrLogFailure AFailure) override;
    // Writes the queued statements in order. A statement that fails stays at
    // the head of the queue with those after it, and the error raises. The
    // queue outlives Disconnect and a Connect to the same database; it is
    // dropped, with a warning, only by a Connect to another one or by the
    // destructor.
    void FlushLogQueue() override;
    int QueuedLogCount() const { return int(FLogQueue.size()); }
    // True while log statements queue (the next ExecuteLog would queue).
    bool QueuesLogs() const;
    // Takes every queued statement out, in order: its new owner writes them
    // another way (a file) and nothing here writes them any more.
    QList<TQyrLogStatement> TakeLogQueue();

    // Named queries of this connection. Name := AName lower-cased; with no
    // entry of that name a query is made (reusing this connection's earlier
    // object of the same name, so pointers callers still hold stay valid)
    // with AType. An existing query keeps its type, whatever AType says.
    TQyrParams* GetQuery(const QString& AName, TQyrQueryType AType);
    // Takes the name out of the cache; the object stays with the connection.
    void RemoveQuery(const QString& AName);
    // The cached query of that name; nullptr when the cache has none. Creates nothing.
    TQyrParams* FindQuery(const QString& AName) const;
    int QueryCount() const { return int(FNamed.size()); }
    // When GetQuery last handed out that query: among the connections of a
    // program, the larger mark was used later (0 for nullptr).
    static quint64 TakenMark(const TQyrParams* AParams) { return AParams ? AParams->FTaken : 0; }
    // A statement of this connection owned by its caller, in no cache (AName
    // names it in errors and debug views only).
    std::unique_ptr<TQyrParams> NewStatement(const QString& AName, TQyrQueryType AType);

    // Field-type cache: lower-case table name → "field=L" lines.
    QStringList* CachedFieldTypes(const QString& ATable);
    void CacheFieldTypes(const QString& ATable, const QStringList& ALines);

    // Thread-connection pool.
    TQyrThreadCon* GetThreadCon(int AIx);             // nullptr outside the pool
    int ThreadConCount();
    // The first free pooled connection (one open on the calling thread
    // first), marked in use; or a new one, appended. One that has no
    // connection yet is connected on the calling thread. A failed connect
    // gives nullptr and AError := "Error connecting " + DbName + CR LF +
    // message; the entry stays in the pool, free, and tries again when it is
    // taken next.
    TQyrThreadCon* AcquireThreadCon(QString* AError = nullptr);
    // For a load on the pooled connection's own thread (TQyrThreadCon::Post):
    // the first free pooled connection (one open on its own thread first),
    // marked in use; or a new one, appended. It is not connected here: Database()
    // connects it on its own thread, so the caller does not wait for the
    // server. ReleaseThreadCon marks it free again.
    TQyrThreadCon* ReserveThreadCon();
    void ReleaseThreadCon(TQyrThreadCon* ACon);
    // A pooled connection for reading beside the main one (AcquireThreadCon),
    // or nullptr when none can see the main connection's data: the main one
    // is in a transaction (its rows are not committed) or the database
    // allows one connection only. ReleaseReader marks it free again.
    TQyrThreadCon* AcquireReader();
    void ReleaseReader(TQyrThreadCon* AReader) { ReleaseThreadCon(AReader); }
    // Acquires a pooled connection, sets the SQL text of its query (not
    // prepared) and AConPoolIx := its index; nullptr (AConPoolIx unchanged) when
    // none could be opened.
    TQyrParams* ThreadQueryPrepare(const QString& ASql, int& AConPoolIx, QString* AError = nullptr);
    // Closes and reopens the query of that pooled connection (on the calling
    // thread); nullptr for an unknown index.
    TQyrDataSet* ThreadQueryOpen(int AConPoolIx);
    // Closes that query and marks the pooled connection free.
    void ThreadQueryClose(int AConPoolIx);

    // IQyrStatementConnection
    QSqlDatabase StatementDatabase(TQyrQueryType AType) override;
    void StatementGone(TQyrParams* AParams) override;

private:
    friend class TQyrParams;
    friend class TQyrThreadCon;
    int RunLogNow(const TQyrLogStatement& AItem);
    // Under FLock: a free pooled connection (one open for the thread that will
    // use it first: its own thread, or the calling one) or a new one, marked in use.
    TQyrThreadCon* FreeThreadCon(bool AOwnThread);
    void ReleaseStatements(bool ALogOnly);
    void DropLogQueue(const char* AWhy);
    void CloseAll();

    TQyrGeneration FQyrGen = TQyrGeneration::bg301;
    QString FCommandTableId;
    QString FIdExt;
    QString FCommandTableHist;
    QString FCommandTable;
    QString FHistExt;
    QString FProgChg;
    QString FDriverName;
    QString FDbName;
    IQyrStatementConfirm* FStatementConfirm = nullptr;

    TQyrConnectSettings FSettings;
    QString FServer;                       // server of the main connection
    std::shared_ptr<const TQyrSqlDialect> FDialect = TQyrSqlDialect::ForProvider(QString());
    QSqlDatabase FDb;
    QSqlDatabase FLogDb;
    bool FConnected = false;
    bool FHasLog = false;
    bool FLogOnMain = false;
    bool FInTransaction = false;
    int FSavepointNo = 0;
    QList<TQyrLogStatement> FLogQueue;
    QHash<QString, std::shared_ptr<QSqlQuery>> FLogQueries;   // prepared log statements by SQL text

    std::vector<std::unique_ptr<TQyrParams>> FQueries;   // every named query made here
    QHash<QString, TQyrParams*> FNamed;                  // the cache: lower-case name → one of FQueries
    QSet<TQyrParams*> FCallerOwned;                      // statements of NewStatement still alive
    QHash<QString, QStringList> FFieldDefs;

    // A standard mutex, so thread checkers see the hand-over of pooled connections.
    std::mutex FLock;
    std::vector<std::unique_ptr<TQyrThreadCon>> FThreadConList;
};

// Entry points of the data module, by connection object. A nullptr connection
// gives nullptr / -1 / nothing, as for a connection name that is not listed.

// GetQuery(AName, AType) and SQL text := ASql. APrepareNow prepares the
// statement at once (the variant by connection object: syntax errors raise
// here); the variant by name passes false (prepared at its first run).
TQyrParams* QueryPrepare(TQyrDbCon* AAddDb, const QString& AName, const QString& ASql,
                         TQyrQueryType AType = TQyrQueryType::qtMain, bool APrepareNow = true);
// Opens the named query (after the connection's statement question, which
// queries of the system's own commands, ACmd, skip); returns its data set whether
// or not it was opened. Adds "QueryOpen: <ms>" to the debug lines. AForward
// opens it forward-only (TQyrParams::OpenForward).
TQyrDataSet* QueryOpen(TQyrDbCon* AAddDb, const QString& AName, bool ACmd = false, bool AForward = false);
// Executes the named query (after the connection's statement question, -1
// when declined); rows affected.
int QueryExecute(TQyrDbCon* AAddDb, const QString& AName);
// The data set of GetQuery(AName, qtMain) on that connection (creates an empty query).
TQyrDataSet* QueryData(TQyrDbCon* AAddDb, const QString& AName);
// Closes the named query and removes the name from the cache.
void QueryClose(TQyrDbCon* AAddDb, const QString& AName);

// Field-type letters of a table: lines "field=L" (lower-case field names, in
// table order), cached per connection for the life of the process. The table
// name must be a valid identifier ("invalid identifier: NAME"). nullptr without
// a connection. Letters: I 32-bit integer, F floating point, C currency, D date
// or date-time, S everything else (text, time, small and 64-bit integers,
// numeric/decimal, Boolean, binary).
const QStringList* GetTableFieldTypes(TQyrDbCon* AAddDb, const QString& ATableName);
// The letter of a field; 'S' for a field the table lacks (or no connection).
QChar GetFieldDef(TQyrDbCon* AAddDb, const QString& ATableName, const QString& AFieldName);
// The table's column names, lower-cased, in table order (query "ColumnNames").
void ColumnNames(TQyrDbCon* AAddDb, const QString& ATableName, QStringList& AColumns);
// The tables and views of the connection (its current schema; no system
// tables), sorted case-insensitively.
void GetTables(TQyrDbCon* AAddDb, QStringList& AList);
