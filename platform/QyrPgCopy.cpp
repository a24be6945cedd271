#include "platform/QyrPgCopy.h"

#include "base/QyrError.h"

#include <QSqlDriver>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#ifdef QYR_HAVE_LIBPQ
#include "platform/QyrDynLib.h"

#include <libpq-fe.h>
#endif

namespace {

#ifdef QYR_HAVE_LIBPQ
// The client library, opened on the first COPY. The QPSQL driver has loaded
// it by then, so this finds the copy already in the process.
struct TPq
{
    decltype(&PQexec) Exec = nullptr;
    decltype(&PQresultStatus) ResultStatus = nullptr;
    decltype(&PQclear) Clear = nullptr;
    decltype(&PQputCopyData) PutCopyData = nullptr;
    decltype(&PQputCopyEnd) PutCopyEnd = nullptr;
    decltype(&PQgetResult) GetResult = nullptr;
    decltype(&PQerrorMessage) ErrorMessage = nullptr;
    decltype(&PQresultErrorMessage) ResultErrorMessage = nullptr;
    TQyrDynLib Lib{QYR_LIBPQ_SONAME,
                   "the PostgreSQL client library",
                   {{"PQexec", Exec},
                    {"PQresultStatus", ResultStatus},
                    {"PQclear", Clear},
                    {"PQputCopyData", PutCopyData},
                    {"PQputCopyEnd", PutCopyEnd},
                    {"PQgetResult", GetResult},
                    {"PQerrorMessage", ErrorMessage},
                    {"PQresultErrorMessage", ResultErrorMessage}}};
};

TPq& Pq()
{
    static TPq pq;
    return pq;
}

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

// The connection's client handle with the library ready, or an error.
PGconn* CopyHandle(const QSqlDatabase& ADb, const QString& ASql)
{
    PGconn* conn = ClientHandle(ADb);
    if (!conn)
        throw EQyrError(QStringLiteral("COPY needs an open PostgreSQL connection\r\nSQL: ") + ASql);
    if (!Pq().Lib.Load())
        throw EQyrError(Pq().Lib.Error() + QStringLiteral("\r\nSQL: ") + ASql);
    return conn;
}

QString ServerText(PGconn* AConn, PGresult* AResult)
{
    const TPq& pq = Pq();
    QString text = QString::fromUtf8(AResult ? pq.ResultErrorMessage(AResult) : pq.ErrorMessage(AConn)).trimmed();
    return text.isEmpty() ? QStringLiteral("COPY failed") : text;
}
#endif

}  // namespace

bool QyrPgCopyAvailable(const QSqlDatabase& ADb)
{
#ifdef QYR_HAVE_LIBPQ
    // Without the library at run time the rows go in as inserts instead.
    return ClientHandle(ADb) != nullptr && Pq().Lib.Load();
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
    // Plain ASCII (most values) is written in place, one pass, at most two
    // bytes a character; anything else goes through UTF-8.
    const qsizetype start = ARow.size();
    ARow.resize(start + 2 * AText.size());
    char* out = ARow.data() + start;
    const char16_t* in = reinterpret_cast<const char16_t*>(AText.constData());
    const char16_t* const end = in + AText.size();
    for (; in != end; ++in) {
        const char16_t ch = *in;
        if (ch >= 0x80)
            break;
        switch (ch) {
        case u'\\': *out++ = '\\'; *out++ = '\\'; break;
        case u'\t': *out++ = '\\'; *out++ = 't'; break;
        case u'\n': *out++ = '\\'; *out++ = 'n'; break;
        case u'\r': *out++ = '\\'; *out++ = 'r'; break;
        default: *out++ = char(ch); break;
        }
    }
    ARow.truncate(out - ARow.constData());
    if (in == end)
        return;
    ARow.truncate(start);
    for (const char c : AText.toUtf8())
        AppendByte(ARow, c);
}

namespace {

QString CopySql(const QString& ATable, const QStringList& AColumns)
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(ATable, AColumns.join(QStringLiteral(", ")));
}

}  // namespace

#ifdef QYR_HAVE_LIBPQ
namespace {

// Starts the COPY and hands the rows over; "" or the server's message.
QString SendRows(PGconn* AConn, const QString& ASql, const QByteArray& AData)
{
    const TPq& pq = Pq();
    PGresult* res = pq.Exec(AConn, ASql.toUtf8().constData());
    if (pq.ResultStatus(res) != PGRES_COPY_IN) {
        const QString err = ServerText(AConn, res);
        pq.Clear(res);
        return err;
    }
    pq.Clear(res);
    const bool sent = pq.PutCopyData(AConn, AData.constData(), int(AData.size())) == 1;
    // A failed send ends the COPY with an error; the outcome then says so.
    pq.PutCopyEnd(AConn, sent ? nullptr : "client failed to send the rows");
    return QString();
}

// Waits for the outcome of the COPY; "" or the server's message.
QString CollectOutcome(PGconn* AConn)
{
    const TPq& pq = Pq();
    QString err;
    while (PGresult* res = pq.GetResult(AConn)) {
        if (pq.ResultStatus(res) != PGRES_COMMAND_OK && err.isEmpty())
            err = ServerText(AConn, res);
        pq.Clear(res);
    }
    return err;
}

// A COPY that a thread of its own sends and waits for, so that the caller
// prepares the next rows meanwhile: handing over many rows blocks until the
// server has read them. One per connection at most.
struct TSending
{
    std::thread Thread;
    QString Error;
};
std::mutex gSendingLock;
std::map<PGconn*, std::unique_ptr<TSending>> gSending;

std::unique_ptr<TSending> TakeSending(PGconn* AConn)
{
    std::lock_guard<std::mutex> lock(gSendingLock);
    const auto it = gSending.find(AConn);
    if (it == gSending.end())
        return nullptr;
    std::unique_ptr<TSending> sending = std::move(it->second);
    gSending.erase(it);
    return sending;
}

}  // namespace
#endif

void QyrPgCopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns, const QByteArray& AData)
{
    const QString sql = CopySql(ATable, AColumns);
#ifdef QYR_HAVE_LIBPQ
    PGconn* conn = CopyHandle(ADb, sql);
    if (std::unique_ptr<TSending> earlier = TakeSending(conn))
        earlier->Thread.join();   // its outcome was not asked for; nothing waits on it
    auto sending = std::make_unique<TSending>();
    TSending* state = sending.get();
    state->Thread = std::thread([conn, sql, AData, state] {
        state->Error = SendRows(conn, sql, AData);
        const QString outcome = CollectOutcome(conn);
        if (state->Error.isEmpty())
            state->Error = outcome;
    });
    std::lock_guard<std::mutex> lock(gSendingLock);
    gSending[conn] = std::move(sending);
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
    PGconn* conn = CopyHandle(ADb, sql);
    QString err;
    if (std::unique_ptr<TSending> sending = TakeSending(conn)) {
        sending->Thread.join();
        err = sending->Error;
    } else {
        err = CollectOutcome(conn);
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
    const QString sql = CopySql(ATable, AColumns);
#ifdef QYR_HAVE_LIBPQ
    PGconn* conn = CopyHandle(ADb, sql);
    if (std::unique_ptr<TSending> earlier = TakeSending(conn))
        earlier->Thread.join();
    QString err = SendRows(conn, sql, AData);
    const QString outcome = CollectOutcome(conn);
    if (err.isEmpty())
        err = outcome;
    if (!err.isEmpty())
        throw EQyrError(err + QStringLiteral("\r\nSQL: ") + sql);
#else
    Q_UNUSED(ADb);
    Q_UNUSED(AData);
    throw EQyrError(QStringLiteral("COPY is not available in this build\r\nSQL: ") + sql);
#endif
}
