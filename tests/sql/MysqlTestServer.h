#pragma once
// The MariaDB test server named by QYR_TEST_MYSQL (in QYR_TEST_PG's form):
// its values, and statements run on it outside the code under test, as its
// test user in its first database. Test threads only.

#include "platform/QyrSqlDriver.h"

#include "tests/sql/TestDb.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace qyrtest {

// One value of QYR_TEST_MYSQL ("" when it or the key is missing).
inline QString MysqlTestValue(const char* AKey)
{
    return PgTestValue(QString::fromLatin1(AKey), "QYR_TEST_MYSQL");
}

// Failures are left to the statements that follow in the test.
inline void MysqlAdmin(const QStringList& AStatements)
{
    TQyrConnectSettings s;
    s.ProviderName = QStringLiteral("MySQL");
    s.Server = MysqlTestValue("host");
    s.Database = MysqlTestValue("db");
    s.User = MysqlTestValue("user");
    s.Password = MysqlTestValue("password");
    s.Options << QStringLiteral("port=") + MysqlTestValue("port");
    QSqlDatabase db = OpenSqlConnection(s);
    {
        QSqlQuery q(db);
        for (const QString& stmt : AStatements)
            q.exec(stmt);
    }
    CloseSqlConnection(db);
}

} // namespace qyrtest
