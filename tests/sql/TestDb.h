#pragma once
// The database back-ends a database test runs on, as the parameter of a
// value-parameterised GoogleTest suite: one binary runs every case on SQLite
// and on PostgreSQL. A suite is instantiated with QYR_DB_TEST_SUITE (both
// back-ends; QYR_DB_TEST_SUITE_WITH_MYSQL adds MariaDB), QYR_SQLITE_TEST_SUITE
// or QYR_PG_TEST_SUITE (one of them); the case names end in "/SQLite",
// "/PostgreSQL" or "/MySQL", and tests/CMakeLists.txt gives the PostgreSQL
// cases the label "pg", the MariaDB cases "mysql". PostgreSQL is the server named by QYR_TEST_PG
// ("host=H;port=P;db=D;user=U;password=W"); without it those cases skip.
// Raises nothing; test threads only.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

enum class TTestDb { SQLite, PostgreSQL, MySQL };

inline const char* TestDbName(TTestDb ADb)
{
    return ADb == TTestDb::PostgreSQL ? "PostgreSQL" : ADb == TTestDb::MySQL ? "MySQL" : "SQLite";
}

// GoogleTest prints the parameter with this.
inline void PrintTo(TTestDb ADb, std::ostream* AOs) { *AOs << TestDbName(ADb); }

namespace qyrtest {

// One value of QYR_TEST_PG, or of AVariable ("" when it or the key is missing).
inline QString PgTestValue(const QString& AKey, const char* AVariable = "QYR_TEST_PG")
{
    for (const QString& part : qEnvironmentVariable(AVariable).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed() == AKey)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

// Empty when the back-end can run here; otherwise why not (the case then skips).
inline QString TestDbUnavailable(TTestDb ADb)
{
    if (ADb == TTestDb::PostgreSQL && qEnvironmentVariableIsEmpty("QYR_TEST_PG"))
        return QStringLiteral("QYR_TEST_PG is not set");
    if (ADb == TTestDb::MySQL && qEnvironmentVariableIsEmpty("QYR_TEST_MYSQL"))
        return QStringLiteral("QYR_TEST_MYSQL is not set");
    return QString();
}

// The case names' suffix: "SQLite", "PostgreSQL" or "MySQL".
struct TestDbParamName {
    std::string operator()(const ::testing::TestParamInfo<TTestDb>& AInfo) const { return TestDbName(AInfo.param); }
};

} // namespace qyrtest

// Skips the current case (from SetUp or a test body) when its back-end cannot run.
#define QYR_SKIP_UNAVAILABLE_DB(db)                                                                                \
    do {                                                                                                           \
        const QString qyrWhyNot = ::qyrtest::TestDbUnavailable(db);                                               \
        if (!qyrWhyNot.isEmpty())                                                                                  \
            GTEST_SKIP() << qyrWhyNot.toStdString();                                                               \
    } while (0)

// Every case of the suite on both back-ends.
#define QYR_DB_TEST_SUITE(suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(TTestDb::SQLite, TTestDb::PostgreSQL),                     \
                             ::qyrtest::TestDbParamName())

// Every case of the suite on both back-ends and MariaDB ("/MySQL"; the server
// named by QYR_TEST_MYSQL, in QYR_TEST_PG's form; skipped without it).
#define QYR_DB_TEST_SUITE_WITH_MYSQL(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(TTestDb::SQLite, TTestDb::PostgreSQL, TTestDb::MySQL),     \
                             ::qyrtest::TestDbParamName())

// Every case of the suite on SQLite alone.
#define QYR_SQLITE_TEST_SUITE(suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(TTestDb::SQLite), ::qyrtest::TestDbParamName())

// Every case of the suite on PostgreSQL alone.
#define QYR_PG_TEST_SUITE(suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(TTestDb::PostgreSQL), ::qyrtest::TestDbParamName())
