#pragma once
// Our thin layer over Qt Sql: which Qt driver serves a provider name, how one
// connection is opened from its settings, and how driver errors become
// EQyrError texts. Nothing above this layer names a Qt driver.
//
// Threads: a QSqlDatabase returned here belongs to the thread that opened it
// and is used by that thread alone; every function may be called from any thread.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>

// What one connect needs. The data module fills it from a connection section
// of the settings file; the password is already deciphered.
struct TQyrConnectSettings {
    QString ProviderName;   // uProviderName: SQLite, PostgreSQL, MySQL, InterBase, Firebird, SQL Server, ODBC
    QString Server;         // uServer
    QString Server2;        // uServer2: when set, each connect picks it instead of Server with probability 1/2
    QString Database;       // Database: a name, a file, or for ODBC a DSN / connection string
    QString User;           // User
    QString Password;       // the plain password (never logged, never in a message)
    QStringList Options;    // so1..so12 that are not empty, in order, each "name=value"
    QString Root;           // the program folder; bare SQLite file names are taken from there
    int ConnectTimeoutSec = 15;   // network providers; an explicit option of the same name wins
    int BusyTimeoutMs = 10000;    // SQLite: how long a writer waits for a lock
    // SQLite: how long the log and status path waits for a lock. Another run's
    // script transaction may hold it for minutes; a log row must outwait it.
    int LogBusyTimeoutMs = 180000;
};

// The kind of driver behind a connection, for the few places where SQL differs.
enum class TQyrSqlKind { Unknown, SQLite, PostgreSQL, MySQL, InterBase, SqlServer, Odbc };

// Qt driver name for a provider (case-insensitive; blanks ignored, so "SQL Server"
// and "SQLServer" match): SQLite → QSQLITE, PostgreSQL → QPSQL, MySQL → QMYSQL,
// InterBase/Firebird → QIBASE, SQL Server → QODBC (FreeTDS), ODBC → QODBC.
// Empty for any other name.
QString QtDriverForProvider(const QString& AProvider);

// Like QtDriverForProvider, but also checks the driver against the installed
// ones (AInstalled, usually QSqlDatabase::drivers()). Throws EQyrError
// "provider X not supported" for an unknown provider or a driver that is missing.
QString ResolveProviderDriver(const QString& AProvider, const QStringList& AInstalled);

TQyrSqlKind SqlKindForProvider(const QString& AProvider);
TQyrSqlKind SqlKindOf(const QSqlDatabase& ADb);   // from the Qt driver / provider of an open connection

// The server a connect uses: Server, or Server2 when it is set and ADraw()
// gives 1. ADraw defaults to a fair random 0/1 draw.
QString ChooseServer(const TQyrConnectSettings& ASettings, const std::function<int()>& ADraw = {});

// The database a connect uses for the given server: the Database key, except
//  - a bare name (no folder part) with the server exactly "localhost" and a
//    provider other than PostgreSQL and MySQL is taken from the program folder;
//  - a relative SQLite file name is always taken from the program folder
//    (services do not run in the program folder), ":memory:" and "file:" URIs stay.
QString EffectiveDatabase(const TQyrConnectSettings& ASettings, const QString& AServer);

// Opens a new connection under a fresh unique Qt connection name on the calling
// thread: chooses the server (ChooseServer, unless AServer is given), applies
// EffectiveDatabase, port and options, the connect time-out for network
// providers, and for SQLite the busy timeout and WAL journal. Throws EQyrError:
//  - "provider X not supported" (unknown provider or driver not installed);
//  - "database file not found: PATH" (SQLite, instead of creating an empty file);
//  - the driver's message for any refused connect (naming provider, server and
//    database, never the password).
// On failure nothing stays registered with Qt. AChosenServer receives the server used.
QSqlDatabase OpenSqlConnection(const TQyrConnectSettings& ASettings, const QString* AServer = nullptr,
                               QString* AChosenServer = nullptr);

// Closes the connection and removes it from Qt's registry. Every QSqlQuery on
// it must be gone first. Safe on an invalid handle; the handle is reset.
void CloseSqlConnection(QSqlDatabase& ADb);

// The driver's message: database text and driver text, without duplicates.
QString SqlErrorText(const QSqlError& AError);

// Statement error text: driver message, then CR LF "SQL: " and the SQL text.
QString SqlStatementErrorText(const QSqlError& AError, const QString& ASql);

// Table, key and column names that come from scripts, records and files are
// placed into SQL text only when they match [A-Za-z_][A-Za-z0-9_]* with an
// optional "schema." prefix of the same form.
bool IsValidSqlIdentifier(const QString& AName);
// Throws EQyrError "invalid identifier: NAME" unless IsValidSqlIdentifier.
void CheckSqlIdentifier(const QString& AName);
