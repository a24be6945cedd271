#include "tests/sql/DbTestBackend.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace qyrtest {

namespace {
// QYR_TEST_PG = "host=H;port=P;db=D;user=U;password=W"
QString PgValue(const QString& AKey)
{
    const QStringList parts = QString::fromLocal8Bit(qgetenv("QYR_TEST_PG")).split(u';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0 && part.left(eq).trimmed() == AKey)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}
// Every test process works in a schema of its own, so parallel tests never meet.
QString Schema()
{
    return QStringLiteral("c1t_%1").arg(QCoreApplication::applicationPid());
}
} // namespace

QString DbBackendUnavailable()
{
    return qEnvironmentVariableIsEmpty("QYR_TEST_PG") ? QStringLiteral("QYR_TEST_PG is not set") : QString();
}
QString DbBackendName() { return QStringLiteral("postgresql"); }

TQyrConnectSettings DbSettings()
{
    TQyrConnectSettings s;
    s.ProviderName = QStringLiteral("PostgreSQL");
    s.Server = PgValue(QStringLiteral("host"));
    s.Database = PgValue(QStringLiteral("db"));
    s.User = PgValue(QStringLiteral("user"));
    s.Password = PgValue(QStringLiteral("password"));
    s.Options << QStringLiteral("port=") + PgValue(QStringLiteral("port"));
    s.Options << QStringLiteral("options=-csearch_path=") + Schema();
    s.ConnectTimeoutSec = 3;
    return s;
}

void ResetDb()
{
    QSqlDatabase db = OpenSqlConnection(DbSettings());
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Schema()));
        q.exec(QStringLiteral("CREATE SCHEMA %1").arg(Schema()));
    }
    CloseSqlConnection(db);
}

} // namespace qyrtest
