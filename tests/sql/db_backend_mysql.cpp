/*
 * Supplies the MariaDB settings and a fresh database named after the process id. ResetMysqlDb
 * enters through the existing database named in QYR_TEST_MYSQL, because the process's own may not
 * exist yet. It has to run before the first connect with MysqlDbSettings, which points at the new
 * database.
 */
#include "tests/sql/DbTestBackend.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace qyrtest {

namespace {
// Every test process works in a database of its own, so parallel tests never meet.
QString Database()
{
    return QStringLiteral("c1t_%1").arg(QCoreApplication::applicationPid());
}

TQyrConnectSettings ServerSettings(const QString& ADatabase)
{
    TQyrConnectSettings s;
    s.ProviderName = QStringLiteral("MySQL");
    s.Server = PgTestValue(QStringLiteral("host"), "QYR_TEST_MYSQL");
    s.Database = ADatabase;
    s.User = PgTestValue(QStringLiteral("user"), "QYR_TEST_MYSQL");
    s.Password = PgTestValue(QStringLiteral("password"), "QYR_TEST_MYSQL");
    s.Options << QStringLiteral("port=") + PgTestValue(QStringLiteral("port"), "QYR_TEST_MYSQL");
    s.ConnectTimeoutSec = 3;
    return s;
}
} // namespace

TQyrConnectSettings MysqlDbSettings() { return ServerSettings(Database()); }

void ResetMysqlDb()
{
    QSqlDatabase db = OpenSqlConnection(ServerSettings(PgTestValue(QStringLiteral("db"), "QYR_TEST_MYSQL")));
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Database()));
        q.exec(QStringLiteral("CREATE DATABASE %1").arg(Database()));
    }
    // The inner block has already destroyed q, so no query outlives its connection.
    CloseSqlConnection(db);
}

} // namespace qyrtest
