// SQLite alone: how a connection is opened and refused.

#include "tests/sql/DbTestBackend.h"

#include "base/QyrError.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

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
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));   // never created
    s.Database = dir.path();   // a folder is no database file either
    EXPECT_EQ(ConnectError(s), QStringLiteral("database file not found: ") + dir.path());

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
    EXPECT_EQ(ChooseServer(s, [] { return 1; }), QStringLiteral("one"));   // no second server: always the first
    s.Server2 = QStringLiteral("two");
    EXPECT_EQ(ChooseServer(s, [] { return 0; }), QStringLiteral("one"));
    EXPECT_EQ(ChooseServer(s, [] { return 1; }), QStringLiteral("two"));
    QSet<QString> seen;
    for (int i = 0; i < 64; ++i)
        seen << ChooseServer(s);
    EXPECT_EQ(seen.size(), 2);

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
        EXPECT_EQ(QDir::cleanPath(EffectiveDatabase(s, QString::fromUtf8(c.server))), QString::fromUtf8(c.expected))
            << c.provider << " " << c.server << " " << c.database;
    }
}

TEST(DbSqliteOpen, ConnectionsUseWalAndIdentifiersAreChecked)
{
    ResetSqliteDb();
    QSqlDatabase db = OpenSqlConnection(SqliteDbSettings());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    }
    CloseSqlConnection(db);
    EXPECT_FALSE(db.isValid());

    for (const char* ok : {"t", "_t1", "schema.Table_2"})
        EXPECT_TRUE(IsValidSqlIdentifier(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", "1t", "a.b.c", "t;", "t --", "a b", "\"t\"", ".t", "t.", "t\n", "ä"})
        EXPECT_FALSE(IsValidSqlIdentifier(QString::fromUtf8(bad))) << bad;
}
