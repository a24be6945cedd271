#include "platform/QyrPgCopy.h"

#include "core/QyrError.h"

#include <QSqlDriver>
#include <QVariant>

#ifdef QYR_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

namespace {

#ifdef QYR_HAVE_LIBPQ
PGconn* ClientHandle(const QSqlDatabase& ADb)
{
    if (!ADb.isOpen() || !ADb.driver() || ADb.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    const QVariant h = ADb.driver()->handle();
    // Qt registers the handle under the struct's own name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

QString ServerText(PGconn* AConn, PGresult* AResult)
{
    QString text = QString::fromUtf8(AResult ? PQresultErrorMessage(AResult) : PQerrorMessage(AConn)).trimmed();
    return text.isEmpty() ? QStringLiteral("COPY failed") : text;
}
#endif

}  // namespace

bool QyrPgCopyAvailable(const QSqlDatabase& ADb)
{
#ifdef QYR_HAVE_LIBPQ
    return ClientHandle(ADb) != nullptr;
#else
    Q_UNUSED(ADb);
    return false;
#endif
}

namespace {

// One byte of a field, escaped as COPY's text format wants it.
inline void AppendByte(QByteArray& ARow, char AByte)
{
    switch (AByte) {
    case '\\': ARow += "\\\\"; break;
    case '\t': ARow += "\\t"; break;
    case '\n': ARow += "\\n"; break;
    case '\r': ARow += "\\r"; break;
    default: ARow += AByte; break;
    }
}

}  // namespace

void QyrPgCopyAppendField(QByteArray& ARow, bool AFirst, bool ANull, const QString& AText)
{
    if (!AFirst)
        ARow += '\t';
    if (ANull) {
        ARow += "\\N";
        return;
    }
    bool ascii = true;
    for (const QChar ch : AText)
        ascii = ascii && ch.unicode() < 0x80;
    // Plain ASCII (most values) goes straight in, anything else through UTF-8.
    if (ascii) {
        for (const QChar ch : AText)
            AppendByte(ARow, char(ch.unicode()));
        return;
    }
    for (const char c : AText.toUtf8())
        AppendByte(ARow, c);
}

namespace {

QString CopySql(const QString& ATable, const QStringList& AColumns)
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(ATable, AColumns.join(QStringLiteral(", ")));
}

}  // namespace

void QyrPgCopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns, const QByteArray& AData)
{
    const QString sql = CopySql(ATable, AColumns);
#ifdef QYR_HAVE_LIBPQ
    PGconn* conn = ClientHandle(ADb);
    if (!conn)
        throw EQyrError(QStringLiteral("COPY needs an open PostgreSQL connection\r\nSQL: ") + sql);
    PGresult* res = PQexec(conn, sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        const QString err = ServerText(conn, res);
        PQclear(res);
        throw EQyrError(err + QStringLiteral("\r\nSQL: ") + sql);
    }
    PQclear(res);
    const bool sent = PQputCopyData(conn, AData.constData(), int(AData.size())) == 1;
    // A failed send ends the COPY with an error; the outcome then says so.
    PQputCopyEnd(conn, sent ? nullptr : "client failed to send the rows");
#else
    Q_UNUSED(ADb);
    Q_UNUSED(AData);
    throw EQyrError(QStringLiteral("COPY is not available in this build\r\nSQL: ") + sql);
#endif
}

void QyrPgCopyResult(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns)
{
    const QString sql = CopySql(ATable, AColumns);
#ifdef QYR_HAVE_LIBPQ
    PGconn* conn = ClientHandle(ADb);
    if (!conn)
        throw EQyrError(QStringLiteral("COPY needs an open PostgreSQL connection\r\nSQL: ") + sql);
    QString err;
    while (PGresult* res = PQgetResult(conn)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && err.isEmpty())
            err = ServerText(conn, res);
        PQclear(res);
    }
    if (!err.isEmpty())
        throw EQyrError(err + QStringLiteral("\r\nSQL: ") + sql);
#else
    Q_UNUSED(ADb);
    throw EQyrError(QStringLiteral("COPY is not available in this build\r\nSQL: ") + sql);
#endif
}

void QyrPgCopyIn(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns, const QByteArray& AData)
{
    QyrPgCopySend(ADb, ATable, AColumns, AData);
    QyrPgCopyResult(ADb, ATable, AColumns);
}
