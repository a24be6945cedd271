#include "tests/sql/DbTestBackend.h"

#include <QFile>
#include <QTemporaryDir>

namespace qyrtest {

namespace {
QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}
int GFileNo = 0;
} // namespace

QString SqliteDbUnavailable() { return Dir().isValid() ? QString() : QStringLiteral("no temporary folder"); }

TQyrConnectSettings SqliteDbSettings()
{
    TQyrConnectSettings s;
    s.ProviderName = QStringLiteral("SQLite");
    s.Database = QStringLiteral("test%1.db").arg(GFileNo);
    s.Root = Dir().path();
    s.BusyTimeoutMs = 2000;   // a blocked log write shows as an error, not a long wait
    return s;
}

void ResetSqliteDb()
{
    ++GFileNo;
    QFile f(Dir().filePath(QStringLiteral("test%1.db").arg(GFileNo)));
    f.open(QIODevice::WriteOnly);   // an empty file is an empty SQLite database
}

} // namespace qyrtest
