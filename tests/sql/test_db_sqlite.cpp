// SQLite alone: how a connection is opened and refused, and how its log rows
// wait for a write lock.

#include "tests/sql/DbTestBackend.h"

#include "base/QyrError.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qyrtest;

namespace {

// Checks the SQLite side of the connection layer: which settings are refused, how providers,
// servers and database paths are resolved, and what happens to log statements that cannot be
// written at once. The first tests call the free functions directly, using the helper here to turn
// a connect into its error text or "<connected>". The queue tests go through a connection object
// and a log statement, and make writes fail in two ways: a trigger that refuses rows while a gate
// table says so, or a second connection that holds the write lock. They then compare the queue
// count, the table's rows and the captured Qt warnings.
QString ConnectError(const TQyrConnectSettings& ASettings)
{
    try {
        QSqlDatabase db = OpenSqlConnection(ASettings);
        CloseSqlConnection(db);
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<connected>");
}

} // namespace

TEST(DbSqliteOpen, RefusedSettingsNameTheCause)
{
    QTemporaryDir dir;
    TQyrConnectSettings s;
    s.Root = dir.path();
    s.ProviderName = QStringLiteral("SQLite");
    s.Database = QStringLiteral("missing.db");
    EXPECT_EQ(ConnectError(s), QStringLiteral("database file not found: ") + dir.filePath(QStringLiteral("missing.db")));
    // SQLite itself would create a missing file on open, so the check has to come before the
    // driver is asked.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));   // never created
    s.Database = dir.path();   // a folder is no database file either
    EXPECT_EQ(ConnectError(s), QStringLiteral("database file not found: ") + dir.path());

    // An empty file is a valid, empty SQLite database. It gets the attempts below past the file
    // check, so that the options are what decides.
    QFile(dir.filePath(QStringLiteral("ok.db"))).open(QIODevice::WriteOnly);
    s.Database = QStringLiteral("ok.db");
    s.Options = QStringList{QStringLiteral("port=abc")};
    EXPECT_EQ(ConnectError(s), QStringLiteral("invalid port \"abc\""));
    s.Options = QStringList{QStringLiteral("no value here")};
    EXPECT_EQ(ConnectError(s), QStringLiteral("invalid connection option \"no value here\" (expected name=value)"));
    s.Options = QStringList{QString(), QStringLiteral("QSQLITE_OPEN_READONLY=1")};   // empty so-lines are skipped
    EXPECT_EQ(ConnectError(s), QStringLiteral("<connected>"));

    s.ProviderName = QStringLiteral("Oracle");
    EXPECT_EQ(ConnectError(s), QStringLiteral("provider Oracle not supported"));
    s.ProviderName = QString();
    // The two spaces in the text are the empty name between its neighbours.
    EXPECT_EQ(ConnectError(s), QStringLiteral("provider  not supported"));
}

TEST(DbSqliteOpen, ProviderNamesMapToInstalledDrivers)
{
    const QStringList all = {QStringLiteral("QSQLITE"), QStringLiteral("QPSQL"), QStringLiteral("QMYSQL"),
                             QStringLiteral("QIBASE"), QStringLiteral("QODBC")};
    const struct {
        const char* provider;
        const char* driver;
    } cases[] = {{"SQLite", "QSQLITE"},   {"sqlite", "QSQLITE"},     {"PostgreSQL", "QPSQL"}, {"MYSQL", "QMYSQL"},
                 {"InterBase", "QIBASE"}, {"Firebird", "QIBASE"},    {"SQL Server", "QODBC"}, {"sqlserver", "QODBC"},
                 {"ODBC", "QODBC"},       {"Oracle", nullptr},       {"Access", nullptr},     {"", nullptr}};
    // Each row may end in either branch: a returned driver must equal the table's, and an
    // exception is right only where the table has nullptr. A supported name that throws therefore
    // fails in the catch block.
    for (const auto& c : cases) {
        const QString provider = QString::fromUtf8(c.provider);
        try {
            EXPECT_EQ(ResolveProviderDriver(provider, all), QString::fromUtf8(c.driver)) << c.provider;
        } catch (const EQyrError& e) {
            EXPECT_EQ(c.driver, nullptr) << c.provider;
            EXPECT_EQ(e.message(), QStringLiteral("provider %1 not supported").arg(provider));
        }
    }
    // A known provider whose driver plugin is not installed.
    try {
        // The second argument stands for the installed drivers; with only QSQLITE in it, a known
        // provider gets the same message as an unknown one.
        ResolveProviderDriver(QStringLiteral("PostgreSQL"), {QStringLiteral("QSQLITE")});
        ADD_FAILURE() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("provider PostgreSQL not supported"));
    }
}

TEST(DbSqliteOpen, ServerChoiceAndProgramFolderRule)
{
    TQyrConnectSettings s;
    s.Server = QStringLiteral("one");
    // The picker returns 1, yet the first server is chosen, because Server2 is still empty.
    EXPECT_EQ(ChooseServer(s, [] { return 1; }), QStringLiteral("one"));   // no second server: always the first
    s.Server2 = QStringLiteral("two");
    EXPECT_EQ(ChooseServer(s, [] { return 0; }), QStringLiteral("one"));
    EXPECT_EQ(ChooseServer(s, [] { return 1; }), QStringLiteral("two"));
    // Without a picker the choice varies from call to call. If both servers are equally likely, 64
    // draws miss one of them with a chance of 1 in 2^63.
    QSet<QString> seen;
    for (int i = 0; i < 64; ++i)
        seen << ChooseServer(s);
    EXPECT_EQ(seen.size(), 2);

    // InterBase gets the program folder only for the exact spelling "localhost" and a bare file
    // name. SQLite gets it for any relative path, whatever the server, but not for an absolute
    // path or :memory:. For PostgreSQL and MySQL the database is a name, not a path, and stays as
    // it is.
    const struct {
        const char* provider;
        const char* server;
        const char* database;
        const char* expected;
    } cases[] = {
        {"InterBase", "localhost", "data.fdb", "/prog/data.fdb"},
        {"InterBase", "LOCALHOST", "data.fdb", "data.fdb"},
        {"InterBase", "localhost", "sub/data.fdb", "sub/data.fdb"},
        {"PostgreSQL", "localhost", "qyr", "qyr"},
        {"MySQL", "localhost", "qyr", "qyr"},
        {"SQLite", "localhost", "q.db", "/prog/q.db"},
        {"SQLite", "", "q.db", "/prog/q.db"},            // services do not run in the program folder
        {"SQLite", "", "sub/q.db", "/prog/sub/q.db"},
        {"SQLite", "", "/abs/q.db", "/abs/q.db"},
        {"SQLite", "", ":memory:", ":memory:"},
    };
    s.Root = QStringLiteral("/prog/");
    for (const auto& c : cases) {
        s.ProviderName = QString::fromUtf8(c.provider);
        s.Database = QString::fromUtf8(c.database);
        // The server comes from the table as an argument; s.Server still holds "one" and must not
        // matter. cleanPath evens out doubled slashes that could come from the trailing one in
        // Root.
        EXPECT_EQ(QDir::cleanPath(EffectiveDatabase(s, QString::fromUtf8(c.server))), QString::fromUtf8(c.expected))
            << c.provider << " " << c.server << " " << c.database;
    }
}

TEST(DbSqliteOpen, ConnectionsUseWalAndIdentifiersAreChecked)
{
    ResetSqliteDb();
    QSqlDatabase db = OpenSqlConnection(SqliteDbSettings());
    {
        // The block ends the query before the connection is closed, since a live QSqlQuery still
        // holds on to the driver's connection.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    }
    CloseSqlConnection(db);
    // The caller's own handle is invalid afterwards, so it cannot be used by mistake after the
    // close.
    EXPECT_FALSE(db.isValid());

    for (const char* ok : {"t", "_t1", "schema.Table_2"})
        EXPECT_TRUE(IsValidSqlIdentifier(QString::fromUtf8(ok))) << ok;
    // "t\n" is there because a pattern ending in $ can also match before a final line break; "ä"
    // shows that letters outside ASCII are refused.
    for (const char* bad : {"", "1t", "a.b.c", "t;", "t --", "a b", "\"t\"", ".t", "t.", "t\n", "ä"})
        EXPECT_FALSE(IsValidSqlIdentifier(QString::fromUtf8(bad))) << bad;
}

// The log rows that wait behind a transaction: a row whose write fails stays
// queued, in order with the rows after it, through a reconnect, and is
// written once the database takes it; nothing is dropped without a word.
class DbSqliteLogQueue : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        Warnings.clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and Warnings
        // has to be static. Messages of other types are swallowed while the handler is installed.
        qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext&, const QString& AText) {
            if (AType == QtWarningMsg)
                Warnings << AText;
        });
    }
    void TearDown() override
    {
        // A null pointer brings back Qt's default handler, so later tests print their messages
        // again.
        qInstallMessageHandler(nullptr);
        DbFixture::TearDown();
    }
    // Ordering by rowid gives the order in which the rows were inserted, which is what the queue
    // has to preserve; ordering by nr would hide a mix-up.
    static QList<int> Rows(TQyrDbCon& ACon)
    {
        QSqlQuery q(ACon.MainDatabase());
        q.exec(QStringLiteral("select nr from loglines order by rowid"));
        QList<int> rows;
        while (q.next())
            rows << q.value(0).toInt();
        return rows;
    }
    static inline QStringList Warnings;
};
QYR_SQLITE_TEST_SUITE(DbSqliteLogQueue);

TEST_P(DbSqliteLogQueue, AFailedFlushKeepsTheRowsInOrderThroughAReconnect)
{
    TQyrConnectSettings s = DbSettings();
    // Short waits make each attempt against a held lock fail quickly instead of stalling the test.
    s.BusyTimeoutMs = 50;
    s.LogBusyTimeoutMs = 50;
    auto con = qyrtest::ConnectTestDb(s, true);
    Exec(*con, QStringLiteral("create table loglines (nr integer)"));
    // The log table refuses rows while the gate is shut.
    Exec(*con, QStringLiteral("create table gate (shut integer)"));
    Exec(*con, QStringLiteral("insert into gate values (0)"));
    // The gate is read at every insert, so one update of its single row switches refusal on or off
    // without touching the log statement.
    Exec(*con, QStringLiteral("create trigger refuse before insert on loglines when (select shut from gate) = 1 "
                              "begin select raise(abort, 'log refused'); end"));
    TQyrParams* log = QueryPrepare(con.get(), QStringLiteral("log"),
                                   QStringLiteral("insert into loglines (nr) values (:nr)"), TQyrQueryType::qtLog);
    // Captures log by reference, so after a reconnect it uses whatever statement log was last set
    // to.
    auto writeLog = [&](int ANr) {
        log->ParamAsInteger(QStringLiteral("nr"), ANr);
        log->Execute();
    };

    con->StartTransaction();
    EXPECT_TRUE(con->QueuesLogs());
    writeLog(1);
    writeLog(2);
    writeLog(3);
    // Runs inside the transaction, after the three rows were queued. The commit makes it
    // permanent, and the flush that follows meets a shut gate.
    Exec(*con, QStringLiteral("update gate set shut = 1"));
    try {
        con->Commit();
        ADD_FAILURE() << "the failed flush was not reported";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("log refused"))) << e.what();
    }
    // The transaction itself has ended although Commit threw: new log rows are no longer queued,
    // while the three old ones still wait.
    EXPECT_FALSE(con->QueuesLogs());
    EXPECT_EQ(con->QueuedLogCount(), 3);
    EXPECT_TRUE(Rows(*con).isEmpty());

    // Another connection holds the write lock: the flush of Disconnect and
    // of the next row fail, and the rows stay; the new row is not run.
    Exec(*con, QStringLiteral("update gate set shut = 0"));
    QSqlDatabase other = OpenSqlConnection(s);
    QSqlQuery lock(other);
    // Takes the write lock at once; a plain BEGIN would wait for the first write and block nobody.
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    con->Disconnect();
    EXPECT_EQ(con->QueuedLogCount(), 3);
    con->Connect(s);
    EXPECT_EQ(con->QueuedLogCount(), 3);
    // Prepared anew because the connection was closed and opened in between.
    log = QueryPrepare(con.get(), QStringLiteral("log"), QStringLiteral("insert into loglines (nr) values (:nr)"),
                       TQyrQueryType::qtLog);
    // The waiting rows go first, so row 4 fails on their flush. The count stays at 3, which shows
    // that this statement does not join the queue when it raises.
    EXPECT_THROW(writeLog(4), EQyrError);
    EXPECT_EQ(con->QueuedLogCount(), 3);
    ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    // Drops the query's hold on the other connection before that is closed.
    lock = QSqlQuery();
    CloseSqlConnection(other);
    // With the lock gone, one write flushes 1, 2 and 3 and then adds 4.
    writeLog(4);
    EXPECT_EQ(Rows(*con), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(con->QueuedLogCount(), 0);
    EXPECT_TRUE(Warnings.filter(QStringLiteral("3 queued log statements wait for the next connection")).size() == 1)
        << Warnings.join(u'\n').toStdString();

    // Rows taken out of the queue are their new owner's to write: in order,
    // and nothing here writes them any more.
    con->StartTransaction();
    writeLog(5);
    writeLog(6);
    const QList<TQyrLogStatement> taken = con->TakeLogQueue();
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].Values, QVariantList{5});
    EXPECT_EQ(taken[1].Values, QVariantList{6});
    EXPECT_TRUE(con->TakeLogQueue().isEmpty());
    // The queue is empty by now, so the commit writes no log rows and 5 and 6 never reach the
    // table.
    con->Commit();
    EXPECT_EQ(Rows(*con), (QList<int>{1, 2, 3, 4}));

    // Rows nobody can write any more are named: at a connection to another
    // database, and at the end of the connection.
    auto failInATransaction = [&] {
        // Needs the gate shut, or the commit would succeed. Leaves exactly one row in the queue
        // and clears Warnings last, so the checks that follow see only what comes after.
        con->StartTransaction();
        writeLog(7);
        EXPECT_THROW(con->Commit(), EQyrError);
        EXPECT_EQ(con->QueuedLogCount(), 1);
        Warnings.clear();
    };
    Exec(*con, QStringLiteral("update gate set shut = 1"));
    failInATransaction();
    TQyrConnectSettings elsewhere = s;
    elsewhere.Database = QStringLiteral(":memory:");
    // Settings that name another database cannot take the row, so the queue is emptied with a
    // warning instead of being carried over as in the reconnect above.
    con->Connect(elsewhere);
    EXPECT_EQ(con->QueuedLogCount(), 0);
    EXPECT_EQ(Warnings.filter(QStringLiteral("1 queued log statements of connection testdb were meant for another "
                                             "database and are dropped")).size(), 1)
        << Warnings.join(u'\n').toStdString();
    con->Connect(s);
    log = QueryPrepare(con.get(), QStringLiteral("log"), QStringLiteral("insert into loglines (nr) values (:nr)"),
                       TQyrQueryType::qtLog);
    failInATransaction();
    // Destroying the connection is the last chance to write; the gate is still shut, so the row is
    // named in a warning.
    con.reset();
    EXPECT_EQ(Warnings.filter(QStringLiteral("1 queued log statements of connection testdb were not written")).size(), 1)
        << Warnings.join(u'\n').toStdString();
}

// What becomes of a log statement that cannot be written: a kept one waits
// in order and goes in before the next one, one that goes ahead runs past
// the rows that wait, one that raises is not run at all.
TEST_P(DbSqliteLogQueue, KeptRowsWaitInOrderAndAheadRowsPassThem)
{
    auto con = ConnectTestDb(true);
    Exec(*con, QStringLiteral("create table loglines (nr integer)"));
    Exec(*con, QStringLiteral("create table runs (status integer)"));
    Exec(*con, QStringLiteral("insert into runs values (0)"));
    Exec(*con, QStringLiteral("create table gate (shut integer)"));
    // Shut from the start, and no transaction is opened here: each write is tried at once and
    // fails at once.
    Exec(*con, QStringLiteral("insert into gate values (1)"));
    Exec(*con, QStringLiteral("create trigger refuse before insert on loglines when (select shut from gate) = 1 "
                              "begin select raise(abort, 'log refused'); end"));
    std::unique_ptr<TQyrParams> log = con->NewStatement(QStringLiteral("log"), TQyrQueryType::qtLog);
    log->SetSqlText(QStringLiteral("insert into loglines (nr) values (:nr)"));
    log->SetLogFailure(TQyrLogFailure::Keep);
    // This statement updates runs, which has no trigger, so only the rows waiting ahead of it can
    // hold it up.
    std::unique_ptr<TQyrParams> status = con->NewStatement(QStringLiteral("status"), TQyrQueryType::qtLog);
    status->SetSqlText(QStringLiteral("update runs set status = :st"));
    auto writeLog = [&](int ANr) {
        log->ParamAsInteger(QStringLiteral("nr"), ANr);
        log->Execute();
    };
    auto setStatus = [&](int AStatus, TQyrLogFailure AFailure) {
        status->SetLogFailure(AFailure);
        status->ParamAsInteger(QStringLiteral("st"), AStatus);
        status->Execute();
    };
    // Gives -1 when the query fails, which no status used here equals.
    auto runStatus = [&] {
        QSqlQuery q(con->MainDatabase());
        return q.exec(QStringLiteral("select status from runs")) && q.next() ? q.value(0).toInt() : -1;
    };

    EXPECT_THROW(writeLog(1), EQyrError);
    // Keep raises the error and still queues the row. Row 2 has to wait behind row 1, so the count
    // becomes 2.
    EXPECT_THROW(writeLog(2), EQyrError);
    EXPECT_EQ(con->QueuedLogCount(), 2);
    // Raise neither runs the update nor queues it: the status stays 0 and the count stays 2.
    EXPECT_THROW(setStatus(2, TQyrLogFailure::Raise), EQyrError);
    EXPECT_EQ(runStatus(), 0);
    EXPECT_EQ(con->QueuedLogCount(), 2);
    // Ahead runs the update at once and leaves rows 1 and 2 waiting.
    setStatus(5, TQyrLogFailure::Ahead);
    EXPECT_EQ(runStatus(), 5);
    EXPECT_EQ(con->QueuedLogCount(), 2);

    Exec(*con, QStringLiteral("update gate set shut = 0"));
    // Flushes 1 and 2 before its own row, hence the order 1, 2, 3.
    writeLog(3);
    EXPECT_EQ(Rows(*con), (QList<int>{1, 2, 3}));
    EXPECT_EQ(con->QueuedLogCount(), 0);
}

// Another run's transaction may hold the write lock for minutes: the log
// path waits for it (3 minutes by default) where the main connection gives up
// after its own busy timeout.
TEST_P(DbSqliteLogQueue, TheLogPathOutwaitsALongWriteLock)
{
    auto busyTimeout = [](const QSqlDatabase& ADb) {
        QSqlQuery q(ADb);
        return q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next() ? q.value(0).toInt() : -1;
    };
    {
        auto con = ConnectTestDb(true);
        EXPECT_EQ(busyTimeout(con->MainDatabase()), DbSettings().BusyTimeoutMs);
        // 3 minutes are 3 * 60 * 1000 = 180000 ms. Main and log path have separate connections,
        // each with a busy timeout of its own.
        EXPECT_EQ(busyTimeout(con->LogDatabase()), 180000);
    }

    TQyrConnectSettings s = DbSettings();
    // The lock is held for about 400 ms, well above the 50 ms of the main connection and well
    // below the 20000 ms of the log path.
    s.BusyTimeoutMs = 50;
    s.LogBusyTimeoutMs = 20000;
    auto con = qyrtest::ConnectTestDb(s, true);
    Exec(*con, QStringLiteral("create table loglines (nr integer)"));
    TQyrParams* log = QueryPrepare(con.get(), QStringLiteral("log"),
                                   QStringLiteral("insert into loglines (nr) values (1)"), TQyrQueryType::qtLog);
    std::atomic<bool> locked{false};
    std::thread other([&] {
        // Opened inside the thread, because Qt allows a connection to be used only by the thread
        // that created it.
        QSqlDatabase db = OpenSqlConnection(s);
        {
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            // Set only after BEGIN IMMEDIATE has returned, so the main thread does not start its
            // writes before the lock was requested.
            locked = true;
            QThread::msleep(400);
            q.exec(QStringLiteral("COMMIT"));
        }
        CloseSqlConnection(db);
    });
    while (!locked)
        QThread::msleep(5);
    // Gives up after its 50 ms while the other thread still sleeps on the lock.
    EXPECT_THROW(Exec(*con, QStringLiteral("insert into loglines (nr) values (0)")), EQyrError);
    // Waits through the rest of the lock and then succeeds.
    EXPECT_EQ(log->Execute(), 1);
    other.join();
    // Row 0 was refused for good, not postponed; only the log row is there.
    EXPECT_EQ(Rows(*con), QList<int>{1});
}
