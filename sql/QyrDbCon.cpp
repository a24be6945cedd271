/*
 * Runs a connection's statements over three routes: the main connection with its transaction, the
 * log path, and a pool of connections for other threads. Log statements enter at ExecuteLog, which
 * queues them or runs them through RunLogNow; Commit, Rollback and Disconnect come back to the
 * queue through FlushLogQueue. Closing goes from the inside out: statements are released before
 * the Qt connection they were made on. Pooled connections are marked in use under FLock and reopen
 * themselves when another thread uses them. The free functions at the end build on GetQuery and
 * accept a null connection.
 */
#include "sql/QyrDbCon.h"

#include "base/QyrError.h"
#include "base/QyrJobThread.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "platform/QyrSqlDriver.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// Marks the order in which GetQuery hands queries out, across connections.
std::atomic<quint64> GQueryTaken{0};

}  // namespace

// ---------------------------------------------------------------------------
// TQyrThreadCon

TQyrThreadCon::TQyrThreadCon(TQyrDbCon* AOwner, int AIx)
    : FOwner(AOwner), FIx(AIx),
      FParams(new TQyrParams(this, QString(), TQyrQueryType::qtMain))
{
}

// Read from the owner at each call, so a later Connect or SetDialect there shows here too.
const TQyrSqlDialect& TQyrThreadCon::Dialect() const
{
    return FOwner->Dialect();
}

int TQyrThreadCon::ExecuteLog(const TQyrLogStatement&, TQyrLogFailure)
{
    throw EQyrError("a pooled connection has no log path");
}

// A connection opened by FRunner's thread must be closed there, so the closing is posted as the
// last job and the reset of FRunner waits for it. The two lines after the block do the work when
// there is no runner or when another thread opened the connection.
TQyrThreadCon::~TQyrThreadCon()
{
    if (FRunner) {
        // A connection and statement made on the own thread end there.
        FRunner->Post([this] {
            // FThread differs when the holder opened the connection itself through Database(), and
            // is null when none is open; the job then leaves the closing to the destructor.
            if (FThread == QThread::currentThread()) {
                FParams.reset();
                CloseDb();
            }
        });
        FRunner.reset();   // runs what is queued, then joins
    }
    FParams.reset();
    CloseDb();
}

// Connects with the settings of the owner's last Connect and records which thread did it; Database
// and OpenFor compare that with the thread about to use the connection.
void TQyrThreadCon::Open()
{
    FDb = OpenSqlConnection(FOwner->FSettings);
    FThread = QThread::currentThread();
    FOnOwnThread = FRunner && FRunner->IsCurrent();
}

// The thread marks go with the connection, so neither OpenFor nor Database takes a closed one for
// usable.
void TQyrThreadCon::CloseDb()
{
    CloseSqlConnection(FDb);
    FThread = nullptr;
    FOnOwnThread = false;
}

bool TQyrThreadCon::OpenFor(bool AOwnThread) const
{
    if (!FDb.isValid())
        return false;
    // The caller asks from its own thread even when the job will run on FRunner's, so that case
    // needs the flag; comparing with the current thread would give the wrong answer.
    return AOwnThread ? FOnOwnThread : FThread == QThread::currentThread();
}

void TQyrThreadCon::Post(std::function<void()> AJob)
{
    // Made on first use, so a pooled connection that is only used by its holder's thread costs no
    // extra thread.
    if (!FRunner)
        FRunner = std::make_unique<TQyrJobThread>();
    FRunner->Post(std::move(AJob));
}

QSqlDatabase TQyrThreadCon::Database()
{
    if (FDb.isValid() && FDb.isOpen() && FThread == QThread::currentThread())
        return FDb;
    // A Qt connection serves only the thread that opened it.
    if (FParams)
        FParams->ReleaseQuery();
    // Clearing FThread first means that if Open raises, the next call fails the test above and
    // tries to connect again.
    CloseDb();
    Open();
    return FDb;
}

// ---------------------------------------------------------------------------
// TQyrDbCon

TQyrDbCon::TQyrDbCon() = default;

TQyrDbCon::~TQyrDbCon()
{
    CloseAll();
}

// The order matters: the pool ends first, since its connections refer to this object. Disconnect
// then gives queued log rows their last chance, and only what it could not write is dropped.
void TQyrDbCon::CloseAll()
{
    std::vector<std::unique_ptr<TQyrThreadCon>> pool;
    {
        std::lock_guard<std::mutex> lock(FLock);
        pool.swap(FThreadConList);
    }
    // Outside the lock: each one waits for its own thread.
    pool.clear();
    Disconnect();
    DropLogQueue("were not written");
    // FNamed holds bare pointers into FQueries, so it is emptied before the objects go.
    FNamed.clear();
    FQueries.clear();
    // Statements of callers that outlive the connection raise at their next run.
    for (TQyrParams* p : std::as_const(FCallerOwned))
        p->FQyrDbCon = nullptr;
    FCallerOwned.clear();
}

// AWhy completes the sentence of the warning, as in "3 queued log statements of connection X were
// not written". Each statement follows with at most its first 200 characters.
void TQyrDbCon::DropLogQueue(const char* AWhy)
{
    if (FLogQueue.isEmpty())
        return;
    // Nothing else can write them any more: say so rather than lose them quietly.
    qWarning("%d queued log statements of connection %s %s", int(FLogQueue.size()),
             qUtf8Printable(FDbName.isEmpty() ? QStringLiteral("?") : FDbName), AWhy);
    for (const TQyrLogStatement& item : FLogQueue)
        qWarning("  %s", qUtf8Printable(item.OriginalSql.left(200)));
    FLogQueue.clear();
}

namespace {

// The log path's settings: the same server, a longer wait for a lock.
TQyrConnectSettings LogSettings(const TQyrConnectSettings& ASettings)
{
    TQyrConnectSettings s = ASettings;
    // Never shorter than the main connection's wait: 5000 and 30000 give 30000, 5000 and 0 stay at
    // 5000.
    s.BusyTimeoutMs = qMax(ASettings.BusyTimeoutMs, ASettings.LogBusyTimeoutMs);
    return s;
}

// Whether two settings reach the same database, so that log statements queued
// for one may be written through the other.
bool SameDatabase(const TQyrConnectSettings& A, const TQyrConnectSettings& B)
{
    // Only the provider is compared without regard to case. The timeouts are left out because they
    // do not change which database is reached.
    return A.ProviderName.compare(B.ProviderName, Qt::CaseInsensitive) == 0 && A.Server == B.Server &&
           A.Server2 == B.Server2 && A.Database == B.Database && A.User == B.User && A.Options == B.Options &&
           A.Root == B.Root;
}

}  // namespace

// Works on either side of Connect: before it only the flag is set, and Connect acts on it; on an
// open connection the log connection is opened here. A repeated call does nothing once FLogDb is
// valid or FLogOnMain is set.
void TQyrDbCon::InitLog()
{
    FHasLog = true;
    if (FConnected && !FLogDb.isValid() && !FLogOnMain) {
        if (FDialect->SingleConnection(FSettings.Database))
            FLogOnMain = true;
        else
            FLogDb = OpenSqlConnection(LogSettings(FSettings), &FServer);
    }
}

// Disconnect comes first, while settings and dialect are still the old ones, because it writes
// queued rows to the old database. Rows left over are carried on only if SameDatabase agrees.
// FConnected is set last, so after a failed connect MainDatabase raises.
void TQyrDbCon::Connect(const TQyrConnectSettings& ASettings)
{
    Disconnect();
    if (!SameDatabase(FSettings, ASettings))
        DropLogQueue("were meant for another database and are dropped");
    FSettings = ASettings;
    FDialect = TQyrSqlDialect::ForProvider(ASettings.ProviderName, FDriverName);
    FDb = OpenSqlConnection(ASettings, nullptr, &FServer);
    FLogOnMain = false;
    if (FHasLog) {
        if (FDialect->SingleConnection(ASettings.Database)) {
            FLogOnMain = true;   // a second connection would see another database
        } else {
            try {
                FLogDb = OpenSqlConnection(LogSettings(ASettings), &FServer);
            } catch (...) {
                // The main connection is already open at this point; without this it would stay
                // open while FConnected is false.
                CloseSqlConnection(FDb);
                throw;
            }
        }
    }
    FConnected = true;
}

void TQyrDbCon::Disconnect()
{
    if (FConnected) {
        // Queued log rows must survive; an open transaction ends with a rollback.
        // Rows that cannot be written now stay queued for the next connection.
        try {
            // Does nothing without an open transaction, and then flushes nothing either, which is
            // why FlushLogQueue has its own step below. After a failed rollback FInTransaction is
            // false as well, so that step can write instead of queueing.
            Rollback();
        } catch (const EQyrError& e) {
            qWarning("%s", e.what());
        }
        try {
            FlushLogQueue();
        } catch (const EQyrError& e) {
            qWarning("%d queued log statements wait for the next connection: %s", int(FLogQueue.size()),
                     e.what());
        }
    }
    ReleaseStatements(false);
    // These prepared statements are not TQyrParams, so ReleaseStatements does not reach them. With
    // FLogOnMain they belong to the main connection, so they must go before either one is closed.
    FLogQueries.clear();
    // The log connection goes last: on SQLite the last one to close writes
    // the journal back, and the log connection has already synced the
    // journal's folder entry once, which the main one would do again.
    CloseSqlConnection(FDb);
    CloseSqlConnection(FLogDb);
    FConnected = false;
    FInTransaction = false;
    FLogOnMain = false;
}

void TQyrDbCon::SetDialect(std::shared_ptr<const TQyrSqlDialect> ADialect)
{
    // Null is ignored because Dialect() dereferences FDialect without a test.
    if (ADialect)
        FDialect = std::move(ADialect);
}

QSqlDatabase TQyrDbCon::MainDatabase() const
{
    if (!FConnected || !FDb.isValid())
        throw EQyrError(QStringLiteral("database connection \"%1\" is not open")
                            .arg(FDbName.isEmpty() ? QStringLiteral("?") : FDbName));
    return FDb;
}

QSqlDatabase TQyrDbCon::LogDatabase() const
{
    if (!FHasLog || FLogOnMain || !FConnected)
        return MainDatabase();   // raises when not connected
    // Happens after ReopenLog closed the old connection and could not open a new one. Using the
    // main connection instead would put log rows into the script's transaction, where a rollback
    // takes them.
    if (!FLogDb.isValid())
        throw EQyrError(QStringLiteral("the log connection of \"%1\" is not open")
                            .arg(FDbName.isEmpty() ? QStringLiteral("?") : FDbName));
    return FLogDb;
}

// Only the log side is touched, so an open transaction on the main connection goes on. When the
// connect raises, FConnected stays true and log statements raise until a later call succeeds.
void TQyrDbCon::ReopenLog()
{
    if (!FConnected || !FHasLog || FLogOnMain)
        return;
    ReleaseStatements(true);
    FLogQueries.clear();
    CloseSqlConnection(FLogDb);
    FLogDb = OpenSqlConnection(LogSettings(FSettings), &FServer);
}

QSqlDatabase TQyrDbCon::StatementDatabase(TQyrQueryType AType)
{
    return AType == TQyrQueryType::qtLog ? LogDatabase() : MainDatabase();
}

void TQyrDbCon::ReleaseStatements(bool ALogOnly)
{
    // A driver statement must not outlive the Qt connection it was made on.
    auto release = [ALogOnly](TQyrParams* AParams) {
        if (!ALogOnly || AParams->QueryType() == TQyrQueryType::qtLog)
            AParams->ReleaseQuery();
    };
    // Walks FQueries and not FNamed: a query whose name was removed is still alive and may hold a
    // driver statement.
    for (auto& q : FQueries)
        release(q.get());
    for (TQyrParams* p : std::as_const(FCallerOwned))
        release(p);
}

void TQyrDbCon::StartTransaction()
{
    QSqlDatabase db = MainDatabase();
    if (FInTransaction)
        throw EQyrError(QStringLiteral("already in a transaction: %1").arg(FDbName));
    QString error;
    if (!FDialect->BeginTransaction(db, error))
        throw EQyrError(QStringLiteral("cannot start a transaction: %1").arg(error));
    // Set only after the begin succeeded; a failed start must not make log statements queue or
    // block the next start.
    FInTransaction = true;
}

void TQyrDbCon::Commit()
{
    if (!FInTransaction)
        return;
    QSqlDatabase db = MainDatabase();
    const bool ok = db.commit();
    QString err;
    if (!ok) {
        // The text is read before the rollback, which may replace the driver's last error.
        err = QStringLiteral("commit failed, transaction rolled back: %1").arg(SqlErrorText(db.lastError()));
        db.rollback();
    }
    // Must be cleared before the flush: while it is set, QueuesLogs can be true and FlushLogQueue
    // would return without writing.
    FInTransaction = false;
    if (ok) {
        FlushLogQueue();
        return;
    }
    // The caller must learn of the failed commit even when the flush fails too, so the second
    // message is added to the first on a new line.
    try {
        FlushLogQueue();
    } catch (const EQyrError& e) {
        err += QStringLiteral("\r\n") + e.message();
    }
    throw EQyrError(err);
}

void TQyrDbCon::Rollback()
{
    if (!FInTransaction)
        return;
    QSqlDatabase db = MainDatabase();
    const bool ok = db.rollback();
    const QString err = ok ? QString() : SqlErrorText(db.lastError());
    // Cleared even when the rollback failed, so that waiting log rows can be written and the next
    // StartTransaction is not refused.
    FInTransaction = false;
    FlushLogQueue();
    if (!ok)
        throw EQyrError(QStringLiteral("rollback failed: %1").arg(err));
}

// True with an empty ASavepoint means that none was needed: the dialect keeps a transaction usable
// after a failure, or no transaction is open.
bool TQyrDbCon::OpenTolerant(QString& ASavepoint, QString* AError)
{
    ASavepoint.clear();
    if (!(FDialect->FailureSpoilsTransaction() && FInTransaction && FConnected))
        return true;
    // The counter is not reset, so nested or repeated calls get names of their own: qyr_sp1, then
    // qyr_sp2.
    const QString name = QStringLiteral("qyr_sp%1").arg(++FSavepointNo);
    QSqlQuery q(FDb);
    if (!q.exec(QStringLiteral("SAVEPOINT ") + name)) {
        if (AError)
            *AError = SqlErrorText(q.lastError());
        return false;
    }
    ASavepoint = name;
    return true;
}

void TQyrDbCon::CloseTolerant(const QString& ASavepoint, bool AOk)
{
    if (ASavepoint.isEmpty())
        return;
    QSqlQuery q(FDb);
    // Rolling back to a savepoint undoes the work but leaves the savepoint set, so the RELEASE
    // below runs in both cases.
    if (!AOk)
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + ASavepoint);
    q.exec(QStringLiteral("RELEASE SAVEPOINT ") + ASavepoint);
}

// False covers two cases: the savepoint could not be set and AOperation never ran, or it ran,
// threw EQyrError and was undone as far as a savepoint allows.
bool TQyrDbCon::RunTolerant(const std::function<void()>& AOperation, QString* AError)
{
    QString savepoint;
    if (!OpenTolerant(savepoint, AError))
        return false;
    try {
        AOperation();
    } catch (const EQyrError& e) {
        CloseTolerant(savepoint, false);
        if (AError)
            *AError = e.message();
        return false;
    }
    CloseTolerant(savepoint, true);
    return true;
}

bool TQyrDbCon::QueuesLogs() const
{
    // SQLite locks a second writer out while the main connection writes in a
    // transaction; on the main connection itself a rollback would take the rows.
    return FInTransaction && (FDialect->ExclusiveWriter() || FLogOnMain || !FHasLog);
}

// With A waiting in the queue, B arrives and A fails again. Raise leaves A queued and drops B,
// Keep leaves A and B queued, and both raise A's error; Ahead runs B although A still waits.
int TQyrDbCon::ExecuteLog(const TQyrLogStatement& AStatement, TQyrLogFailure AFailure)
{
    if (QueuesLogs()) {
        FLogQueue.append(AStatement);
        return 0;
    }
    try {
        FlushLogQueue();
    } catch (const EQyrError&) {
        if (AFailure == TQyrLogFailure::Keep)
            FLogQueue.append(AStatement);
        if (AFailure != TQyrLogFailure::Ahead)
            throw;
    }
    try {
        // Reached with an empty queue, or under Ahead with older statements still in it.
        return RunLogNow(AStatement);
    } catch (const EQyrError&) {
        if (AFailure == TQyrLogFailure::Keep)
            FLogQueue.append(AStatement);
        throw;
    }
}

void TQyrDbCon::FlushLogQueue()
{
    if (QueuesLogs())
        return;
    // A statement leaves the queue only once it is written: with A, B and C queued and B failing,
    // A is gone and B and C remain.
    while (!FLogQueue.isEmpty()) {
        RunLogNow(FLogQueue.first());   // a failing row raises and stays first
        FLogQueue.removeFirst();
    }
}

QList<TQyrLogStatement> TQyrDbCon::TakeLogQueue()
{
    return std::exchange(FLogQueue, {});
}

int TQyrDbCon::RunLogNow(const TQyrLogStatement& AItem)
{
    QSqlDatabase db = LogDatabase();
    bool ok;
    QSqlQuery* q;
    std::shared_ptr<QSqlQuery> holder;
    // A statement without values runs directly. One with values is prepared once per SQL text and
    // kept in FLogQueries, so repeated log rows skip the prepare.
    if (AItem.Values.isEmpty()) {
        holder = std::make_shared<QSqlQuery>(db);
        q = holder.get();
        ok = q->exec(AItem.Sql);
    } else {
        std::shared_ptr<QSqlQuery>& cached = FLogQueries[AItem.Sql];
        if (!cached) {
            auto fresh = std::make_shared<QSqlQuery>(db);
            if (!fresh->prepare(AItem.Sql)) {
                const QString err = SqlStatementErrorText(fresh->lastError(), AItem.OriginalSql);
                // The lookup with [] has already inserted an empty entry for this text, which is
                // taken out again. The reference named cached is invalid from here on.
                FLogQueries.remove(AItem.Sql);
                throw EQyrError(err);
            }
            cached = fresh;
        }
        holder = cached;
        q = holder.get();
        // Values are bound by position from 0, so they must stand in the order of the statement's
        // placeholders.
        for (int i = 0; i < AItem.Values.size(); ++i)
            q->bindValue(i, AItem.Values[i]);
        ok = q->exec();
    }
    if (!ok) {
        const QString err = SqlStatementErrorText(q->lastError(), AItem.OriginalSql);
        q->finish();
        throw EQyrError(err);
    }
    // Qt reports -1 when the number of rows is unknown; it counts as 0 here.
    const int rows = qMax(0, q->numRowsAffected());
    // Ends this run but keeps the statement prepared for the next row with the same text.
    q->finish();
    return rows;
}

// Looks in the cache first, then among earlier objects of that name, which Reset prepares for new
// use, and only then makes a new one. AType counts in the last two cases.
TQyrParams* TQyrDbCon::GetQuery(const QString& AName, TQyrQueryType AType)
{
    const QString name = AName.toLower();
    TQyrParams* p = FNamed.value(name, nullptr);
    if (!p) {
        for (auto& q : FQueries) {
            if (q->Name() == name) {
                p = q.get();
                p->Reset(name, AType);
                break;
            }
        }
        if (!p) {
            // The vector holds pointers, so its growth does not move the queries, and those handed
            // out before stay valid.
            FQueries.emplace_back(new TQyrParams(this, name, AType));
            p = FQueries.back().get();
        }
        FNamed.insert(name, p);
    }
    p->FTaken = ++GQueryTaken;
    return p;
}

void TQyrDbCon::RemoveQuery(const QString& AName)
{
    FNamed.remove(AName.toLower());
}

TQyrParams* TQyrDbCon::FindQuery(const QString& AName) const
{
    // Does not raise the FTaken mark, so looking a query up this way does not count as a use.
    return FNamed.value(AName.toLower(), nullptr);
}

std::unique_ptr<TQyrParams> TQyrDbCon::NewStatement(const QString& AName, TQyrQueryType AType)
{
    std::unique_ptr<TQyrParams> p(new TQyrParams(this, AName, AType, true));
    // The registration lets ReleaseStatements free its driver statement and CloseAll cut its link
    // to this object; StatementGone takes it out again.
    FCallerOwned.insert(p.get());
    return p;
}

void TQyrDbCon::StatementGone(TQyrParams* AParams)
{
    FCallerOwned.remove(AParams);
}

// The pointer leads into FFieldDefs, so a later CacheFieldTypes may invalidate it; use it before
// the next table is cached.
QStringList* TQyrDbCon::CachedFieldTypes(const QString& ATable)
{
    auto it = FFieldDefs.find(ATable.toLower());
    return it == FFieldDefs.end() ? nullptr : &it.value();
}

void TQyrDbCon::CacheFieldTypes(const QString& ATable, const QStringList& ALines)
{
    FFieldDefs.insert(ATable.toLower(), ALines);
}

// The pointer remains good after the lock is released: entries are held by unique_ptr and leave
// the pool only in CloseAll.
TQyrThreadCon* TQyrDbCon::GetThreadCon(int AIx)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (AIx < 0 || AIx >= int(FThreadConList.size()))
        return nullptr;
    return FThreadConList[size_t(AIx)].get();
}

int TQyrDbCon::ThreadConCount()
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FThreadConList.size());
}

TQyrThreadCon* TQyrDbCon::FreeThreadCon(bool AOwnThread)
{
    // One already open for the thread that will use it saves a connect.
    TQyrThreadCon* free = nullptr;
    // An entry open for the right thread ends the search; otherwise the first free one is kept.
    // With entry 0 in use, 1 free but opened elsewhere and 2 free and open here, 2 is taken.
    for (auto& tc : FThreadConList) {
        if (tc->FActive)
            continue;
        if (tc->OpenFor(AOwnThread)) {
            free = tc.get();
            break;
        }
        if (!free)
            free = tc.get();
    }
    if (!free) {
        // The size before the append becomes the index, so Ix() equals the position by which
        // GetThreadCon finds the entry.
        FThreadConList.emplace_back(new TQyrThreadCon(this, int(FThreadConList.size())));
        free = FThreadConList.back().get();
        free->FDriverName = FDriverName;
    }
    free->FActive = true;
    return free;
}

TQyrThreadCon* TQyrDbCon::AcquireThreadCon(QString* AError)
{
    std::lock_guard<std::mutex> lock(FLock);
    TQyrThreadCon* tc = FreeThreadCon(false);
    // A connection opened by another thread passes too; Database() reopens it on the thread that
    // uses it.
    if (tc->FDb.isValid())
        return tc;
    try {
        tc->Open();
    } catch (const EQyrError& e) {
        // Free again: a connection that failed must not stay taken for good.
        tc->FActive = false;
        if (AError)
            *AError = QStringLiteral("Error connecting ") + FDbName + QStringLiteral("\r\n") + e.message();
        return nullptr;
    }
    return tc;
}

TQyrThreadCon* TQyrDbCon::ReserveThreadCon()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FreeThreadCon(true);
}

TQyrThreadCon* TQyrDbCon::AcquireReader()
{
    if (!FConnected || FInTransaction || FDialect->SingleConnection(FSettings.Database))
        return nullptr;
    // A failed connect also gives nullptr, without its message, so the caller must be ready to do
    // without a reader in either case.
    return AcquireThreadCon();
}

// Only the mark is cleared; the Qt connection stays open for the next holder. Null is accepted, so
// the result of AcquireReader can be passed on unchecked.
void TQyrDbCon::ReleaseThreadCon(TQyrThreadCon* ACon)
{
    if (!ACon)
        return;
    std::lock_guard<std::mutex> lock(FLock);
    ACon->FActive = false;
}

// Starts a sequence that goes on by index with ThreadQueryOpen and must end with ThreadQueryClose,
// since nothing else here marks this connection free for the caller.
TQyrParams* TQyrDbCon::ThreadQueryPrepare(const QString& ASql, int& AConPoolIx, QString* AError)
{
    TQyrThreadCon* tc = AcquireThreadCon(AError);
    if (!tc)
        return nullptr;
    tc->Params()->SetSqlText(ASql);
    AConPoolIx = tc->Ix();
    return tc->Params();
}

TQyrDataSet* TQyrDbCon::ThreadQueryOpen(int AConPoolIx)
{
    TQyrThreadCon* tc = GetThreadCon(AConPoolIx);
    if (!tc)
        return nullptr;
    // Closing first makes a repeated call run the statement anew.
    tc->Params()->Close();
    return tc->Params()->Open();
}

void TQyrDbCon::ThreadQueryClose(int AConPoolIx)
{
    TQyrThreadCon* tc = GetThreadCon(AConPoolIx);
    if (!tc)
        return;
    // The query is closed while the connection is still marked in use; after the mark is cleared
    // another thread may take it. The lock comes only now because GetThreadCon takes it too, and a
    // std::mutex cannot be locked twice by one thread.
    tc->Params()->Close();
    std::lock_guard<std::mutex> lock(FLock);
    tc->FActive = false;
}

// ---------------------------------------------------------------------------
// Entry points

TQyrParams* QueryPrepare(TQyrDbCon* AAddDb, const QString& AName, const QString& ASql, TQyrQueryType AType,
                         bool APrepareNow)
{
    if (!AAddDb)
        return nullptr;
    TQyrParams* p = AAddDb->GetQuery(AName, AType);
    p->SetSqlText(ASql);
    if (APrepareNow)
        p->Prepare();
    return p;
}

TQyrDataSet* QueryOpen(TQyrDbCon* AAddDb, const QString& AName, bool ACmd, bool AForward)
{
    if (!AAddDb)
        return nullptr;
    TQyrParams* p = AAddDb->GetQuery(AName, TQyrQueryType::qtMain);
    IQyrStatementConfirm* confirm = AAddDb->StatementConfirm();
    // The question is skipped for ACmd and when nobody is there to ask. After a refusal the data
    // set is returned without being opened here, so callers check Active().
    if (ACmd || !confirm || confirm->ConfirmStatement(TQyrDebugKind::Select, *p)) {
        QElapsedTimer timer;
        timer.start();
        if (AForward)
            p->OpenForward();
        else
            p->Open();
        AddDebugLine(QStringLiteral("QueryOpen: %1").arg(timer.elapsed()));
    }
    return p->DataSet();
}

int QueryExecute(TQyrDbCon* AAddDb, const QString& AName)
{
    if (!AAddDb)
        return -1;
    TQyrParams* p = AAddDb->GetQuery(AName, TQyrQueryType::qtMain);
    IQyrStatementConfirm* confirm = AAddDb->StatementConfirm();
    // A refusal gives -1, the same result as a missing connection, so -1 means that nothing was
    // run.
    if (confirm && !confirm->ConfirmStatement(TQyrDebugKind::Exec, *p))
        return -1;
    return p->Execute();
}

TQyrDataSet* QueryData(TQyrDbCon* AAddDb, const QString& AName)
{
    if (!AAddDb)
        return nullptr;
    return AAddDb->GetQuery(AName, TQyrQueryType::qtMain)->DataSet();
}

void QueryClose(TQyrDbCon* AAddDb, const QString& AName)
{
    if (!AAddDb)
        return;
    // GetQuery makes the query if the name is unknown, so closing one that was never opened does
    // no harm. The object stays in FQueries after its name is removed.
    AAddDb->GetQuery(AName, TQyrQueryType::qtMain)->Close();
    AAddDb->RemoveQuery(AName);
}

const QStringList* GetTableFieldTypes(TQyrDbCon* AAddDb, const QString& ATableName)
{
    if (!AAddDb)
        return nullptr;
    // A table name cannot be bound as a parameter and goes into the SQL as text, so it is checked
    // first.
    CheckSqlIdentifier(ATableName);
    const QString table = ATableName.toLower();
    if (QStringList* cached = AAddDb->CachedFieldTypes(table))
        return cached;
    const QString name = QStringLiteral("#intern FieldDefs");
    // The condition is false for each row, so the result has the columns but no data.
    QueryPrepare(AAddDb, name, QStringLiteral("select * from %1 where 0 = 1").arg(ATableName), TQyrQueryType::qtMain,
                 false);
    TQyrDataSet* ds = QueryOpen(AAddDb, name);
    if (!ds->Active())
        return nullptr;   // declined in the debug dialog: nothing to cache
    QStringList lines;
    // An integer column ID becomes "id=I", the form GetFieldDef searches.
    for (int i = 0; i < ds->FieldCount(); ++i)
        lines << ds->FieldName(i).toLower() + u'=' + ds->FieldLetter(i);
    AAddDb->CacheFieldTypes(table, lines);
    // Read back from the cache, because a pointer to the local list would be invalid after the
    // return.
    return AAddDb->CachedFieldTypes(table);
}

QChar GetFieldDef(TQyrDbCon* AAddDb, const QString& ATableName, const QString& AFieldName)
{
    const QStringList* lines = GetTableFieldTypes(AAddDb, ATableName);
    if (!lines)
        return u'S';
    const QString prefix = AFieldName.toLower() + u'=';
    for (const QString& line : *lines) {
        // The length test makes sure that exactly one letter follows: the prefix "name=" has 5
        // characters and fits only a line of 6, such as "name=S".
        if (line.startsWith(prefix) && line.size() == prefix.size() + 1)
            return line.back();
    }
    return u'S';
}

// Asks the database at each call and leaves the field-type cache alone, so it sees columns added
// since that was filled.
void ColumnNames(TQyrDbCon* AAddDb, const QString& ATableName, QStringList& AColumns)
{
    AColumns.clear();
    if (!AAddDb)
        return;
    CheckSqlIdentifier(ATableName);
    const QString name = QStringLiteral("ColumnNames");
    QueryPrepare(AAddDb, name, QStringLiteral("select * from %1 where 1 = 0").arg(ATableName), TQyrQueryType::qtMain,
                 false);
    TQyrDataSet* ds = QueryOpen(AAddDb, name);
    for (int i = 0; i < ds->FieldCount(); ++i)
        AColumns << ds->FieldName(i).toLower();
    QueryClose(AAddDb, name);
}

void GetTables(TQyrDbCon* AAddDb, QStringList& AList)
{
    AList.clear();
    if (!AAddDb)
        return;
    QSqlDatabase db = AAddDb->MainDatabase();
    const QString listing = AAddDb->Dialect().ListTablesSql();
    // The dialect's own listing is preferred; where it has none, the Qt driver names the tables
    // and views. Both ways end in the same sort.
    if (!listing.isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(listing))
            throw EQyrError(SqlErrorText(q.lastError()));
        while (q.next())
            AList << q.value(0).toString();
    } else {
        AList = db.tables(QSql::Tables) + db.tables(QSql::Views);
    }
    std::sort(AList.begin(), AList.end(), [](const QString& A, const QString& B) { return CompareText(A, B) < 0; });
}
