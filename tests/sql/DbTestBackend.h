#pragma once
// The test database of the connection and named-query tests on each back-end:
// SQLite a fresh file in a temporary folder (db_backend_sqlite.cpp),
// PostgreSQL a schema of this process on the server of QYR_TEST_PG
// (db_backend_pg.cpp), MariaDB a database of this process on the server of
// QYR_TEST_MYSQL (db_backend_mysql.cpp). DbFixture runs a case on the back-end of its parameter.
// Connecting raises EQyrError; test threads only.

#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"
#include "platform/QyrSqlDriver.h"

#include "tests/sql/TestDb.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace qyrtest {

// SQLite: a new file per ResetSqliteDb.
QString SqliteDbUnavailable();
TQyrConnectSettings SqliteDbSettings();
void ResetSqliteDb();

// PostgreSQL: the schema is dropped and created again by ResetPgDb.
TQyrConnectSettings PgDbSettings();
void ResetPgDb();

// MariaDB: the database is dropped and created again by ResetMysqlDb.
TQyrConnectSettings MysqlDbSettings();
void ResetMysqlDb();

inline QString DbUnavailable(TTestDb ADb)
{
    return ADb == TTestDb::SQLite ? SqliteDbUnavailable() : TestDbUnavailable(ADb);
}
inline TQyrConnectSettings DbSettings(TTestDb ADb)
{
    switch (ADb) {
    case TTestDb::PostgreSQL: return PgDbSettings();
    case TTestDb::MySQL: return MysqlDbSettings();
    case TTestDb::SQLite: break;
    }
    return SqliteDbSettings();
}
inline void ResetDb(TTestDb ADb)
{
    switch (ADb) {
    case TTestDb::PostgreSQL: ResetPgDb(); break;
    case TTestDb::MySQL: ResetMysqlDb(); break;
    case TTestDb::SQLite: ResetSqliteDb(); break;
    }
}

inline std::unique_ptr<TQyrDbCon> ConnectTestDb(const TQyrConnectSettings& ASettings, bool AWithLog,
                                                const QString& AName = QStringLiteral("testdb"))
{
    auto con = std::make_unique<TQyrDbCon>();
    con->SetDbName(AName);
    if (AWithLog)
        con->InitLog();
    con->Connect(ASettings);
    return con;
}

// Runs a statement without parameters on the main connection; throws on error.
inline void Exec(TQyrDbCon& ACon, const QString& ASql)
{
    TQyrParams* p = QueryPrepare(&ACon, QStringLiteral("#test exec"), ASql, TQyrQueryType::qtMain, false);
    p->Execute();
}

inline void UseBerlinTime()
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

// Fixture: Berlin time and a fresh database of the parameter's back-end.
class DbFixture : public ::testing::TestWithParam<TTestDb> {
protected:
    void SetUp() override
    {
        const QString why = DbUnavailable(GetParam());
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        UseBerlinTime();
        ResetDb(GetParam());
    }

    bool IsPg() const { return GetParam() == TTestDb::PostgreSQL; }
    bool IsMysql() const { return GetParam() == TTestDb::MySQL; }
    TQyrConnectSettings DbSettings() const { return qyrtest::DbSettings(GetParam()); }
    std::unique_ptr<TQyrDbCon> ConnectTestDb(bool AWithLog, const QString& AName = QStringLiteral("testdb")) const
    {
        return qyrtest::ConnectTestDb(DbSettings(), AWithLog, AName);
    }
};

} // namespace qyrtest
