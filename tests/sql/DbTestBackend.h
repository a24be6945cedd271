#pragma once
// One database for the connection and named-query tests: the SQLite and the
// PostgreSQL test binaries each link one implementation, so the shared cases
// in test_db_common.cpp run against both.

#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"
#include "platform/QyrSqlDriver.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace qyrtest {

// Empty when the backend can run; otherwise why not (the test then skips).
QString DbBackendUnavailable();
// Settings of the test database (for SQLite a fresh file per call of ResetDb).
TQyrConnectSettings DbSettings();
// Drops the tables a test may have left (PostgreSQL) or starts a new file (SQLite).
void ResetDb();
// Lower-case name of the backend, for messages.
QString DbBackendName();

inline std::unique_ptr<TQyrDbCon> ConnectTestDb(bool AWithLog, const QString& AName = QStringLiteral("testdb"))
{
    auto con = std::make_unique<TQyrDbCon>();
    con->SetDbName(AName);
    if (AWithLog)
        con->InitLog();
    con->Connect(DbSettings());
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

// Fixture: Berlin time, a fresh database and the named-query cache.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = DbBackendUnavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        UseBerlinTime();
        ResetDb();
        CreateNamedQueryCache();
    }
    void TearDown() override { FreeNamedQueryCache(); }
};

} // namespace qyrtest
