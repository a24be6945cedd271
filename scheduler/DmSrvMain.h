#pragma once

// The scheduler's database object: one connection, read from the shared
// settings file, and a small cache of named queries. A lighter relative of the
// worker's TdataMain on the same connection layer (TQyrDbCon, TQyrParams):
// no pool, no log path; the cycle claims starts in transactions of its
// connection (Connection()).
//
// Errors are EQyrError. Main thread only.

#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"
#include "platform/QyrSqlDriver.h"

#include <QSet>
#include <QString>

#include <memory>

class TStringIniFile;

class TdmSrvMain
{
public:
    // AIni is the window's settings file ("QyrSchedulerFM.ini"), ARoot the
    // program folder with a trailing "/". Both must outlive this object.
    // Nothing is connected yet: call InitConnection.
    TdmSrvMain(const TStringIniFile& AIni, const QString& ARoot);
    ~TdmSrvMain();   // frees every cached query and closes the connection
    TdmSrvMain(const TdmSrvMain&) = delete;
    TdmSrvMain& operator=(const TdmSrvMain&) = delete;

    // [DB] sec: the connection section.
    const QString& DBName() const { return FDBName; }
    // NameSrv / NameLog of the connection section (defaults sys_srv, sys_srv_log).
    const QString& TableNameSrv() const { return FTableNameSrv; }
    const QString& TableNameLog() const { return FTableNameLog; }
    // NameLogLine (default sys_srv_log_line): the scheduler writes the line of
    // a run it ends.
    const QString& TableNameLogLine() const { return FTableNameLogLine; }

    // Reads the connection section and connects (closing an open connection
    // and dropping the cached queries first). Raises when the section is
    // missing, a table name is not a plain identifier, the password cannot be
    // deciphered or the connect fails; the object then stays disconnected.
    void InitConnection();
    bool Connected() const;
    void Disconnect();
    // Whether the connection still answers a trivial statement.
    bool Ping();

    // The settings of one connect from the section ASection: provider, server,
    // database by the scheduler's rule (SrvDatabase), user, deciphered
    // password, so1..so12 that are not empty.
    TQyrConnectSettings ConnectSettingsFromSection(const QString& ASection) const;

    // The database a connect uses: a bare name (no folder part) is taken from
    // the program folder, whatever the server is, unless the provider is
    // PostgreSQL or MySQL (server databases) or an ODBC / SQL Server one
    // (where Database names a DSN or a connection string). An empty name thus
    // becomes the program folder itself.
    static QString SrvDatabase(const QString& AProvider, const QString& ADatabase, const QString& ARoot);

    // Named queries, names compared in lower case.
    // Sets the statement (a new text drops earlier parameter values) and
    // returns the query for its parameters.
    TQyrParams* QueryPrepare(const QString& AName, const QString& ASql);
    // Runs the query and returns its rows.
    TQyrDataSet* QueryOpen(const QString& AName);
    // Runs the statement; the number of rows affected.
    int QueryExecute(const QString& AName);
    // The query's data set without running it.
    TQyrDataSet* QueryData(const QString& AName);
    // Closes the query and drops it from the cache.
    void QueryClose(const QString& AName);
    // Number of cached queries.
    int QueryCount() const { return int(FQueryNames.size()); }
    // The statement text of a cached query; empty when none.
    QString QuerySql(const QString& AName) const;

    // The connection (tests, tools).
    TQyrDbCon* Connection() const { return FConMain.get(); }

private:
    TQyrParams* GetQueryParams(const QString& AName);
    void RemoveQuery(const QString& AName);
    void DropQueries();
    void ConnectDatabase(TQyrDbCon& ACon);

    const TStringIniFile& FIni;
    QString FRoot;
    std::unique_ptr<TQyrDbCon> FConMain;
    QString FDBName;
    QString FTableNameSrv = QStringLiteral("sys_srv");
    QString FTableNameLog = QStringLiteral("sys_srv_log");
    QString FTableNameLogLine = QStringLiteral("sys_srv_log_line");
    QSet<QString> FQueryNames;   // lower-case names of the queries in use (held by FConMain)
};
