/*
 * Supplies the PostgreSQL settings and a fresh schema named after the process id, inside the one
 * database of QYR_TEST_PG. The search_path option sends unqualified table names to that schema, so
 * tests need no prefix.
 */
#include "tests/sql/DbTestBackend.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace qyrtest {

namespace {
// Every test process works in a schema of its own, so parallel tests never meet.
QString Schema()
{
    return QStringLiteral("c1t_%1").arg(QCoreApplication::applicationPid());
}
} // namespace

TQyrConnectSettings PgDbSettings()
{
    TQyrConnectSettings s;
    s.ProviderName = QStringLiteral("PostgreSQL");
    s.Server = PgTestValue(QStringLiteral("host"));
    s.Database = PgTestValue(QStringLiteral("db"));
    s.User = PgTestValue(QStringLiteral("user"));
    s.Password = PgTestValue(QStringLiteral("password"));
    s.Options << QStringLiteral("port=") + PgTestValue(QStringLiteral("port"));
    s.Options << QStringLiteral("options=-csearch_path=") + Schema();
    s.ConnectTimeoutSec = 3;
    return s;
}

void ResetPgDb()
{
    // The search_path may name a schema that doesn't exist yet; PostgreSQL still accepts the
    // connection, so the same settings serve here.
    QSqlDatabase db = OpenSqlConnection(PgDbSettings());
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Schema()));
        q.exec(QStringLiteral("CREATE SCHEMA %1").arg(Schema()));
    }
    CloseSqlConnection(db);
}

} // namespace qyrtest
