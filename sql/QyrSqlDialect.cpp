/*
 * Gives each database engine its own answers to the questions on which they differ: SQL fragments,
 * locks, column letters, row reading and bulk insertion. The base class holds the defaults, one
 * subclass per engine overrides what differs, and a table built once hands out shared constant
 * objects by provider or driver name. These objects keep no state of a connection or a read, so
 * what a read must remember lives in the row buffer the caller passes in. For speed, SQLite,
 * PostgreSQL and MySQL rows can be taken from the client library's own result behind the Qt query;
 * methods that cannot do so say so before they consume a row, and the driver can carry on from
 * there.
 */
#include "sql/QyrSqlDialect.h"

#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"
#include "base/QyrError.h"
#include "platform/QyrPgCopy.h"
#include "platform/QyrProcessMemory.h"
#include "platform/QyrSqlDriver.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <cstring>

#include <dlfcn.h>

TQyrSqlDialect::~TQyrSqlDialect() = default;

bool TQyrSqlDialect::SingleConnection(const QString&) const { return false; }

// Starts the transaction through the Qt driver. AError is written only on failure; on success it
// keeps whatever the caller had in it.
bool TQyrSqlDialect::BeginTransaction(QSqlDatabase& ADb, QString& AError) const
{
    if (ADb.transaction())
        return true;
    AError = SqlErrorText(ADb.lastError());
    return false;
}

// Selects the key alone, as the row is wanted for its lock and not for its data. Table "job", key
// "job_id" and parameter "id" give "select job_id from job where job_id = :id for update".
QString TQyrSqlDialect::RowLockSelect(const QString& ATable, const QString& AKey, const QString& AParam) const
{
    return QStringLiteral("select %2 from %1 where %2 = :%3 for update").arg(ATable, AKey, AParam);
}

// Returns 1 for a row, 0 at the end and -1 for "not read here". The base reads nothing, so the
// query still stands where it stood and the driver can fetch the row.
int TQyrSqlDialect::NextRow(QSqlQuery&, QList<QVariant>&) const { return -1; }

// Unlike NextRow this has no "not read here" answer: a dialect that says yes in ReadsRowBytes must
// override this method as well.
int TQyrSqlDialect::NextRowBytes(QSqlQuery&, TRowBytes&) const
{
    throw EQyrError(QStringLiteral("the database's rows cannot be read as bytes"));
}

// False means that this dialect has no direct way to read the text, not that the row is missing; a
// missing row is true with AFound false.
bool TQyrSqlDialect::ReadLongText(const QSqlDatabase&, const QString&, const QString&, const QString&, QString&,
                                  bool&) const
{
    return false;
}

// Without a direct way to ASCII bytes the text arrives in AText and AAscii stays empty, so a
// caller has to look at both.
bool TQyrSqlDialect::ReadLongAscii(const QSqlDatabase& ADb, const QString& ASql, const QString& AParam,
                                   const QString& AValue, QByteArray& AAscii, QString& AText, bool& AFound) const
{
    AAscii.clear();
    return ReadLongText(ADb, ASql, AParam, AValue, AText, AFound);
}

// Derives the letters from the Qt types the driver reports. Types without a case of their own,
// 64-bit integers among them, become S; the dialects that can see the server's or the declared
// types override this.
QList<QChar> TQyrSqlDialect::FieldLetters(QSqlQuery& AQuery) const
{
    const QSqlRecord rec = AQuery.record();
    QList<QChar> letters;
    for (int i = 0; i < rec.count(); ++i) {
        switch (rec.field(i).metaType().id()) {
        case QMetaType::Int: letters << u'I'; break;
        case QMetaType::Double:
        case QMetaType::Float: letters << u'F'; break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: letters << u'D'; break;
        default: letters << u'S'; break;
        }
    }
    return letters;
}

QString TQyrSqlDialect::LimitClause(int) const { return QString(); }

// The row count is ignored here: without an override the select returns the whole table.
QString TQyrSqlDialect::LimitedSelect(const QString& ATable, int) const
{
    return QStringLiteral("select * from %1").arg(ATable);
}

// An engine without a clock expression gives an empty text, not a broken "select ".
QString TQyrSqlDialect::CurrentTimeSelect() const
{
    const QString now = CurrentTimeSql();
    return now.isEmpty() ? QString() : QStringLiteral("select ") + now;
}

// Compares a cut of the text with the prefix, so "%" and "_" in a prefix mean themselves, which
// they would not with LIKE. For 'abcdef' and 'abc' the length is 3 and the cut 'abc' is equal. The
// prefix expression appears twice; a named parameter in it is bound for both places.
QString TQyrSqlDialect::StartsWith(const QString& AText, const QString& APrefix) const
{
    return QStringLiteral("substr(%1, 1, length(%2)) = %2").arg(AText, APrefix);
}

bool TQyrSqlDialect::CanCopy(const QSqlDatabase&) const { return false; }

void TQyrSqlDialect::CopyIn(const QSqlDatabase&, const QString& ATable, const QStringList&, const QByteArray&) const
{
    throw EQyrError(QStringLiteral("COPY is not available for table %1").arg(ATable));
}

// By default the whole copy is done at the sending step, so errors show here and CopyResult has
// nothing left to collect. A dialect that really splits the two steps must override both.
void TQyrSqlDialect::CopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                              const QByteArray& AData) const
{
    CopyIn(ADb, ATable, AColumns, AData);
}

void TQyrSqlDialect::CopyResult(const QSqlDatabase&, const QString&, const QStringList&) const {}

// The plain way runs the named query like any other statement. SQLite replaces it for statements
// with many parameters.
int TQyrSqlDialect::InsertRows(TQyrDbCon& ACon, const QString& AQueryName) const
{
    return QueryExecute(&ACon, AQueryName);
}

namespace {

using THistStyle = TQyrSqlDialect::THistStyle;
using THistAlter = TQyrSqlDialect::THistAlter;
using THistTriggers = TQyrSqlDialect::THistTriggers;

// Pairs each neutral type name with the engine's own. Several names share one target: "date",
// "datetime" and "timestamp" all take ADate, and "text" and "clob" both take AText.
QList<std::pair<QString, QString>> HistTypes(const char* ADate, const char* AInt, const char* ANumeric,
                                             const char* AText)
{
    const QString date = QLatin1String(ADate), integer = QLatin1String(AInt), numeric = QLatin1String(ANumeric),
                  text = QLatin1String(AText);
    return {{QStringLiteral("date"), date},       {QStringLiteral("datetime"), date},
            {QStringLiteral("timestamp"), date},  {QStringLiteral("int4"), integer},
            {QStringLiteral("int"), integer},     {QStringLiteral("number"), numeric},
            {QStringLiteral("numeric"), numeric}, {QStringLiteral("text"), text},
            {QStringLiteral("clob"), text}};
}

// The lookup statements with translations, which differ in the null function,
// the status filter and the column names.
QString LookupSql(const char* ANvl, bool AStatus, bool ANewNames)
{
    const QString key = ANewNames ? QStringLiteral("ckey") : QStringLiteral("key");
    const QString value = ANewNames ? QStringLiteral("cvalue") : QStringLiteral("value");
    const QString sort = ANewNames ? QStringLiteral("csort") : QStringLiteral("sort");
    const QString nvl = QLatin1String(ANvl);
    // The value is the first one that is not NULL among the translation for :klangid, the one for
    // :klangid2 and the item's own. With "ifnull" and the new names it reads ifnull(t.cvalue,
    // ifnull(t2.cvalue, i.cvalue)). The outer joins keep items without a translation, and the key
    // orders items of equal sort value.
    return QStringLiteral("select i.%1, %4(t.%2, %4(t2.%2, i.%2)) as %2 from data_list l "
                          "inner join data_list_item i on i.data_list_id = l.data_list_id%5 "
                          "left outer join translate_list_item t on t.data_list_item_id = i.data_list_item_id "
                          "and t.translate_language_id = :klangid "
                          "left outer join translate_list_item t2 on t2.data_list_item_id = i.data_list_item_id "
                          "and t2.translate_language_id = :klangid2 "
                          "where l.name = :kname order by i.%3, i.%1")
        .arg(key, value, sort, nvl, AStatus ? QStringLiteral(" and i.status < 7") : QString());
}

// ODBC without a DriverName: the source is unknown; its SQL Server leanings
// (row locks) are the most likely.
class TGenericDialect : public TQyrSqlDialect {
public:
    QString Name() const override { return QString(); }
    QString RowLockSelect(const QString& ATable, const QString& AKey, const QString& AParam) const override
    {
        return QStringLiteral("select %2 from %1 with (updlock, rowlock) where %2 = :%3").arg(ATable, AKey, AParam);
    }
    // An empty text tells that no expression is known for this source; it cannot be placed into a
    // statement as it is.
    QString Concat(const QStringList&) const override { return QString(); }
    QString Nvl(const QString&, const QString&) const override { return QString(); }
};

// Turns a declared column type into a field letter. Length and extra blanks are dropped first, so
// "varchar(20)" is judged as "VARCHAR" and "double  precision" as "DOUBLE PRECISION". Names not
// listed, such as "DECIMAL(10,2)", give S.
QChar SqliteLetter(const QString& ADeclType)
{
    QString base = ADeclType.toUpper();
    const qsizetype paren = base.indexOf(u'(');
    if (paren >= 0)
        base.truncate(paren);
    base = base.simplified();
    if (base == u"INT" || base == u"INTEGER" || base == u"MEDIUMINT" || base == u"INT4")
        return u'I';
    if (base.contains(QStringLiteral("INT")))
        return u'S';   // small, tiny and 64-bit integers
    if (base == u"REAL" || base == u"FLOAT" || base == u"DOUBLE" || base == u"DOUBLE PRECISION" ||
        base == u"FLOAT4" || base == u"FLOAT8")
        return u'F';
    if (base == u"MONEY" || base == u"SMALLMONEY" || base == u"CURRENCY")
        return u'C';
    if (base == u"DATE" || base == u"DATETIME" || base.startsWith(QStringLiteral("TIMESTAMP")))
        return u'D';
    return u'S';
}

// True when the ANum bytes at AText are plain ASCII.
bool IsAscii(const char* AText, int ANum)
{
    int i = 0;
    // Tests eight bytes at a time: the mask picks the top bit of each byte, which is set in every
    // byte of a non-ASCII UTF-8 character. 20 bytes take two words and four single bytes. The copy
    // through memcpy allows any alignment of the text.
    for (; i + 8 <= ANum; i += 8) {
        quint64 word;
        std::memcpy(&word, AText + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < ANum; ++i) {
        if (uchar(AText[i]) >= 0x80)
            return false;
    }
    return true;
}

// Puts the ASCII text at AText into AValue. The text of the row before,
// when nobody else holds it, takes it in its own storage: a forward-only
// read then costs no allocation per field. False when the text is not ASCII.
bool PutAsciiText(QVariant& AValue, const char* AText, int ANum)
{
    // The value is left as it was when the text is not ASCII, so the caller can still convert the
    // text its own way.
    if (!IsAscii(AText, ANum))
        return false;
    // A value that held NULL or a number in the row before has no QString to write into and gets a
    // new one.
    if (AValue.metaType().id() == QMetaType::QString)
        *static_cast<QString*>(AValue.data()) = QLatin1String(AText, ANum);   // in place when it fits
    else
        AValue = QString::fromLatin1(AText, ANum);
    return true;
}

// The MySQL/MariaDB client library the QMYSQL driver reads through, found
// among the libraries already loaded (the driver loaded it), never opened
// anew: a second client library would not know the driver's results.
struct TMysqlRows
{
    using TFetchRow = char** (*)(void*);
    using TFetchLengths = unsigned long* (*)(void*);
    using TNumFields = unsigned int (*)(void*);
    using TNumRows = unsigned long long (*)(void*);
    // The four functions may be called only when Ready is true; it needs all of them, so one
    // missing symbol turns the direct reading off as a whole.
    TFetchRow FetchRow = nullptr;
    TFetchLengths FetchLengths = nullptr;
    TNumFields NumFields = nullptr;
    TNumRows NumRows = nullptr;
    bool Ready = false;

    TMysqlRows()
    {
        for (const char* soname : {"libmariadb.so.3", "libmysqlclient.so.21"}) {
            // RTLD_NOLOAD returns a handle only for a library already in the process. The handle
            // is not closed again, which keeps the library loaded and the function pointers valid.
            void* lib = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
            if (!lib)
                continue;
            FetchRow = reinterpret_cast<TFetchRow>(dlsym(lib, "mysql_fetch_row"));
            FetchLengths = reinterpret_cast<TFetchLengths>(dlsym(lib, "mysql_fetch_lengths"));
            NumFields = reinterpret_cast<TNumFields>(dlsym(lib, "mysql_num_fields"));
            NumRows = reinterpret_cast<TNumRows>(dlsym(lib, "mysql_num_rows"));
            Ready = FetchRow && FetchLengths && NumFields && NumRows;
            // The first library found decides, even when it lacks a symbol; the other name is then
            // not tried.
            return;
        }
    }
};

const TMysqlRows& MysqlRows()
{
    // Looked up once, at the first call, and kept for the life of the process. That call must come
    // after the driver has loaded its library, or Ready stays false; the callers here have a query
    // in hand when they ask.
    static const TMysqlRows rows;
    return rows;
}

// The PostgreSQL client library the QPSQL driver reads through, found the
// same way.
struct TPgRows
{
    using TCount = int (*)(const void*);
    using TCell = int (*)(const void*, int, int);
    using TValue = char* (*)(const void*, int, int);
    TCount NumRows = nullptr;
    TCount NumFields = nullptr;
    TCell IsNull = nullptr;
    TCell Length = nullptr;
    TValue Value = nullptr;
    bool Ready = false;

    TPgRows()
    {
        // With no such library in the process the pointers stay null and Ready false, and rows are
        // then read through the driver.
        void* lib = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            return;
        NumRows = reinterpret_cast<TCount>(dlsym(lib, "PQntuples"));
        NumFields = reinterpret_cast<TCount>(dlsym(lib, "PQnfields"));
        IsNull = reinterpret_cast<TCell>(dlsym(lib, "PQgetisnull"));
        Length = reinterpret_cast<TCell>(dlsym(lib, "PQgetlength"));
        Value = reinterpret_cast<TValue>(dlsym(lib, "PQgetvalue"));
        Ready = NumRows && NumFields && IsNull && Length && Value;
    }
};

const TPgRows& PgRows()
{
    // Filled at the first call like the MySQL table, with the same need: the driver's library has
    // to be loaded by then.
    static const TPgRows rows;
    return rows;
}

// The driver's result handle of AQuery when its type is named ATypeA or ATypeB.
void* ResultHandle(QSqlQuery& AQuery, const char* ATypeA, const char* ATypeB)
{
    const QVariant h = AQuery.result() ? AQuery.result()->handle() : QVariant();
    // The type name is checked before the cast because another driver, or another kind of
    // statement, may hand out a different pointer. Two names are accepted since the same struct
    // can be registered under its typedef or its tag.
    if (!h.isValid() || (qstrcmp(h.typeName(), ATypeA) != 0 && qstrcmp(h.typeName(), ATypeB) != 0))
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of that pointer and is read
    // through once. The handle still belongs to the driver and must not be freed.
    return *static_cast<void* const*>(h.constData());
}

// Every column of AQuery's record reads as a QString.
bool AllColumnsText(QSqlQuery& AQuery)
{
    // A record without columns counts as "not text", so a statement that returns no rows is not
    // taken for a readable one.
    const QSqlRecord rec = AQuery.record();
    for (int i = 0; i < rec.count(); ++i)
        if (rec.field(i).metaType().id() != QMetaType::QString)
            return false;
    return rec.count() > 0;
}

// An ASCII text as a QString. A text of megabytes is written into memory that
// was given huge pages first: faulting it in page by page costs more than
// reading it.
QByteArray CopyAscii(const char* AText, int ANum)
{
    constexpr int LargeText = 4 * 1024 * 1024;
    if (ANum < LargeText)
        return QByteArray(AText, ANum);
    // The order matters: the buffer is left uninitialised and the advice given before the copy,
    // because pages touched earlier would already have been handed out in the small size.
    QByteArray result(ANum, Qt::Uninitialized);
    TQyrProcessMemory::AdviseHugePages(result.data(), size_t(ANum));
    std::memcpy(result.data(), AText, size_t(ANum));
    return result;
}

// Each byte becomes one 16-bit unit, which is right only for text already tested as ASCII. The
// limit counts characters, so at 4194304 of them the result takes 8 MiB.
QString WidenAscii(const char* AText, int ANum)
{
    constexpr int LargeText = 4 * 1024 * 1024;
    if (ANum < LargeText)
        return QString::fromLatin1(AText, ANum);
    QString result(ANum, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(result.data());
    TQyrProcessMemory::AdviseHugePages(d, size_t(ANum) * sizeof(char16_t));
    const auto* s = reinterpret_cast<const unsigned char*>(AText);
    for (int i = 0; i < ANum; ++i)
        d[i] = s[i];
    return result;
}

// The SQLite answers. The reading methods go past the Qt query to the sqlite3 handles behind it,
// check the handle's type name first, and must leave the statement in a state the driver can go on
// with.
class TSqliteDialect : public TQyrSqlDialect {
public:
    QString Name() const override { return QStringLiteral("sqlite"); }
    // The server is this machine: its local time, as the statements bind it.
    QString CurrentTimeSql() const override
    {
        // %f writes the seconds with three decimals, such as 09.250, so the text has the same form
        // as the bound date-times and the two compare correctly as texts.
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
    }
    THistStyle HistStyle() const override
    {
        return {QStringLiteral("yyyy-mm-dd hh:mm:ss"), {}, false, THistAlter::OneColumn, THistTriggers::Sqlite};
    }
    QString LookupItemsSql(bool ANewNames) const override { return LookupSql("ifnull", true, ANewNames); }
    bool DatabaseIsFile() const override { return true; }
    // Each connection to ":memory:" gets an empty database of its own, so a second one would not
    // see the tables of the first.
    bool SingleConnection(const QString& ADatabase) const override { return ADatabase == u":memory:"; }
    bool BeginTransaction(QSqlDatabase& ADb, QString& AError) const override
    {
        // A deferred transaction that reads and then writes fails at once when
        // another writer came first; an immediate one takes the write lock at
        // its start and waits for it as long as the busy timeout says.
        QSqlQuery q(ADb);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        AError = SqlErrorText(q.lastError());
        return false;
    }
    bool ExclusiveWriter() const override { return true; }
    bool LocksPerStatement() const override { return true; }
    // SQLite has no lock on single rows, so there is no select to give. A transaction begun above
    // holds the write lock of the whole database already.
    QString RowLockSelect(const QString&, const QString&, const QString&) const override { return QString(); }
    bool PreparesWithoutParams() const override { return true; }
    bool CursorSurvivesStatements() const override { return true; }
    QList<QChar> FieldLetters(QSqlQuery& AQuery) const override
    {
        // The value types say little in SQLite; the declared column types tell dates and numbers.
        QList<QChar> letters = TQyrSqlDialect::FieldLetters(AQuery);
        const QVariant h = AQuery.result() ? AQuery.result()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
            return letters;
        sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        // Expressions such as count(*) have no declared type and keep the letter the driver's type
        // gave them. The loop stops at the shorter of the two column lists.
        for (int i = 0; stmt && i < letters.size() && i < sqlite3_column_count(stmt); ++i) {
            const QString decl = QString::fromUtf8(sqlite3_column_decltype(stmt, i));
            if (!decl.isEmpty())
                letters[i] = SqliteLetter(decl);
        }
        return letters;
    }
    // A schema change makes SQLite prepare the statement again, and that
    // alone can change its columns (a "select *" after a column was added),
    // so the count of those renewals marks them.
    TColumnsMark ColumnsMark(QSqlQuery& AQuery) const override
    {
        const QVariant h = AQuery.result() ? AQuery.result()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
            return {};
        sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        if (!stmt)
            return {};
        // The last argument 0 reads the counter without resetting it. A reset would let a later
        // state carry the same mark as an earlier one and pass off old columns as current.
        return {stmt, sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0)};
    }
    int NextRow(QSqlQuery& AQuery, QList<QVariant>& ARow) const override
    {
        // The driver would read every text as UTF-16, which SQLite converts
        // for it; plain ASCII texts come straight from SQLite's own UTF-8.
        const QVariant h = AQuery.result() ? AQuery.result()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
            return -1;
        sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        // All reasons to answer -1 are tested before the first step. After a step the row would be
        // gone for the driver.
        if (!stmt || sqlite3_column_count(stmt) != ARow.size())
            return -1;
        if (!Step(stmt))
            return 0;
        for (int i = 0; i < ARow.size(); ++i) {
            QVariant& v = ARow[i];
            // The type is asked for each value, not each column, because SQLite may hold a number
            // in one row and a text in the next of the same column.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL: v = QVariant(); break;
            case SQLITE_INTEGER: v = QVariant(qlonglong(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: v = QVariant(sqlite3_column_double(stmt, i)); break;
            case SQLITE_BLOB:
                v = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
                break;
            default: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                // Must follow sqlite3_column_text: the byte count belongs to the form the value
                // was last converted to, here UTF-8.
                const int n = sqlite3_column_bytes(stmt, i);
                // A non-ASCII text is asked for again as UTF-16, which may invalidate the first
                // pointer; it is not used after that. The size comes in bytes and is halved, so 10
                // bytes make 5 units.
                if (!PutAsciiText(v, text, n))
                    v = QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(stmt, i)),
                                sqlite3_column_bytes16(stmt, i) / qsizetype(sizeof(QChar)));
                break;
            }
            }
        }
        return 1;
    }
    // Columns declared as texts hold texts, NULL or (rarely) bytes: SQLite
    // stores a number given to such a column as its text. Their UTF-8 comes
    // straight from SQLite's row, without the driver's values.
    bool ReadsRowBytes(QSqlQuery& AQuery) const override
    {
        auto* stmt = static_cast<sqlite3_stmt*>(ResultHandle(AQuery, "sqlite3_stmt*", "sqlite3_stmt*"));
        // Stepping the statement directly is sound only for a running forward-only query.
        // Otherwise the driver keeps rows in a cache of its own, which would miss the ones read
        // here.
        if (!AQuery.isForwardOnly() || !AQuery.isActive())
            return false;
        const int count = stmt ? sqlite3_column_count(stmt) : 0;
        for (int i = 0; i < count; ++i) {
            // An expression has no declared type, gives an empty text here and so sends the whole
            // result to the driver. One column that is not a text is enough for that.
            const QByteArray decl = QByteArray(sqlite3_column_decltype(stmt, i)).toUpper();
            // SQLite's rules: INT first, then CHAR, CLOB or TEXT make a text column.
            if (decl.contains("INT") || !(decl.contains("CHAR") || decl.contains("CLOB") || decl.contains("TEXT")))
                return false;
        }
        return count > 0;
    }
    int NextRowBytes(QSqlQuery& AQuery, TRowBytes& ARow) const override
    {
        auto* stmt = static_cast<sqlite3_stmt*>(ResultHandle(AQuery, "sqlite3_stmt*", "sqlite3_stmt*"));
        if (!stmt)
            throw EQyrError(QStringLiteral("the driver's row cannot be read"));
        if (!Step(stmt))
            return 0;
        const int fields = sqlite3_column_count(stmt);
        ARow.Text.resize(size_t(fields));
        ARow.Size.resize(size_t(fields));
        ARow.Own.resize(size_t(fields));
        for (int i = 0; i < fields; ++i) {
            // The type has to be read before sqlite3_column_text, which may convert the value and
            // leave its type undefined.
            const int type = sqlite3_column_type(stmt, i);
            if (type == SQLITE_NULL) {
                // A null pointer stands for NULL; an empty text gets a valid pointer to "" further
                // down, so the two remain distinct.
                ARow.Text[size_t(i)] = nullptr;
                ARow.Size[size_t(i)] = 0;
                continue;
            }
            if (type == SQLITE_FLOAT) {
                // Written as the value read writes a number.
                ARow.Own[size_t(i)] = QyrDbValueText(QVariant(sqlite3_column_double(stmt, i))).toUtf8();
                // The number's text is made here and SQLite does not hold it, so Own keeps it
                // alive for as long as the row buffer is unchanged. The other pointers belong to
                // SQLite and end with the next step.
                ARow.Text[size_t(i)] = ARow.Own[size_t(i)].constData();
                ARow.Size[size_t(i)] = ARow.Own[size_t(i)].size();
                continue;
            }
            // Texts, bytes (read as UTF-8 as the value read does) and whole
            // numbers (their decimal digits either way).
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            ARow.Size[size_t(i)] = sqlite3_column_bytes(stmt, i);
            ARow.Text[size_t(i)] = text ? text : "";
        }
        return 1;
    }
    // The next row of AStmt: false at the end; raises the driver's error.
    static bool Step(sqlite3_stmt* AStmt)
    {
        // Steps once and sorts the outcome: a row gives true, the end gives false, and anything
        // else raises. NextRow and NextRowBytes both fetch through it, so their errors read alike.
        const int rc = sqlite3_step(AStmt);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW) {
            // The driver's error: a generic one says more after the reset.
            const int code = rc == SQLITE_ERROR ? sqlite3_reset(AStmt) : rc;
            const QSqlError error(
                QStringLiteral("Unable to fetch row"),
                QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(AStmt)))),
                QSqlError::ConnectionError, QString::number(code));
            // For the other codes the message has been taken already and the reset comes last.
            // Either way the statement is reset exactly once before the error is raised.
            if (rc != SQLITE_ERROR)
                sqlite3_reset(AStmt);
            throw EQyrError(SqlErrorText(error));
        }
        return true;
    }
    QString SchemaResource() const override { return QStringLiteral(":/qyr/db/sqlite/schema.sql"); }
    // The driver reads a text as UTF-16, which SQLite makes for it in a copy
    // of its own (twice the text's size), and copies it again; plain ASCII
    // (a command's code, mostly) comes straight from SQLite's own UTF-8.
    bool ReadLongText(const QSqlDatabase& ADb, const QString& ASql, const QString& AParam, const QString& AValue,
                      QString& AText, bool& AFound) const override
    {
        return ReadLong(ADb, ASql, AParam, AValue, nullptr, AText, AFound);
    }
    bool ReadLongAscii(const QSqlDatabase& ADb, const QString& ASql, const QString& AParam, const QString& AValue,
                       QByteArray& AAscii, QString& AText, bool& AFound) const override
    {
        return ReadLong(ADb, ASql, AParam, AValue, &AAscii, AText, AFound);
    }
    // Reads the first column of the first row with a statement of its own, apart from the
    // driver's. False means the caller must read another way, and AFound is then not set. On true
    // the text is in AAscii when the caller asked for bytes and it is ASCII, otherwise in AText;
    // the other one stays empty.
    bool ReadLong(const QSqlDatabase& ADb, const QString& ASql, const QString& AParam, const QString& AValue,
                  QByteArray* AAscii, QString& AText, bool& AFound) const
    {
        if (AAscii)
            AAscii->clear();
        const QVariant h = ADb.isOpen() && ADb.driver() ? ADb.driver()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            return false;
        sqlite3* db = *static_cast<sqlite3* const*>(h.constData());
        if (!db)
            return false;
        const QByteArray sql = ASql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        // Errors read as the driver's would.
        auto fail = [&](int ACode) {
            // The message is taken before the statement is finalized, as later calls on the
            // connection may replace it. After a failed prepare stmt is null, and finalizing null
            // does nothing.
            const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                  QString::number(ACode));
            sqlite3_finalize(stmt);
            throw EQyrError(SqlStatementErrorText(error, ASql));
        };
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        const QByteArray param = (QLatin1Char(':') + AParam).toUtf8();
        const int at = sqlite3_bind_parameter_index(stmt, param.constData());
        const QByteArray value = AValue.toUtf8();
        // Only a statement with this one parameter and at least one column is read here. SQLite
        // counts a name used twice as one parameter, so ":id" in two places still passes, while a
        // second name gives false.
        if (at <= 0 || sqlite3_bind_parameter_count(stmt) != 1 || sqlite3_column_count(stmt) < 1) {
            sqlite3_finalize(stmt);
            return false;
        }
        // SQLITE_STATIC makes SQLite use the bytes without copying them, so value has to live
        // until the statement is finalized.
        rc = sqlite3_bind_text(stmt, at, value.constData(), int(value.size()), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            fail(rc);
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(rc);
        AFound = rc == SQLITE_ROW;
        AText.clear();
        // A NULL in a row that exists gives an empty text with AFound true; only a missing row
        // gives AFound false.
        if (AFound && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const int n = sqlite3_column_bytes(stmt, 0);
            const bool ascii = IsAscii(text, n);
            if (ascii && AAscii)
                *AAscii = CopyAscii(text, n);
            else if (ascii)
                AText = WidenAscii(text, n);
            else
                AText = QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(stmt, 0)),
                                sqlite3_column_bytes16(stmt, 0) / qsizetype(sizeof(QChar)));
        }
        // Comes after the copies above, since the text SQLite handed out ends with the statement.
        sqlite3_finalize(stmt);
        return true;
    }
    QString AnyRowSelect(const QString& ATable) const override
    {
        return QStringLiteral("select 1 from %1 limit 1").arg(ATable);
    }
    QString Concat(const QStringList& AParts) const override { return AParts.join(QStringLiteral(" || ")); }
    QString Nvl(const QString& A, const QString& B) const override
    {
        return QStringLiteral("ifnull(%1, %2)").arg(A, B);
    }
    // The driver gives SQLite a name for each "?", and SQLite looks each
    // name up among the ones before it: a statement of thousands of
    // parameters took seconds to prepare. SQLite gets the plain "?" here,
    // the values bound as the driver binds them.
    int InsertRows(TQyrDbCon& ACon, const QString& AQueryName) const override
    {
        // Runs the cached named query with its current values, but through a statement prepared
        // directly on the SQLite handle. It returns the number of rows changed, or -1 when the
        // confirmation refuses.
        TQyrParams* p = ACon.GetQuery(AQueryName, TQyrQueryType::qtMain);
        const QSqlDatabase db = ACon.MainDatabase();
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        // Another driver's handle, a closed database or a statement without parameters takes the
        // ordinary way.
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(h.constData()) ||
            p->Count() == 0)
            return TQyrSqlDialect::InsertRows(ACon, AQueryName);
        // The question is put here because this way does not pass through QueryExecute. Nothing
        // has been prepared yet when it is refused.
        IQyrStatementConfirm* confirm = ACon.StatementConfirm();
        if (confirm && !confirm->ConfirmStatement(TQyrDebugKind::Exec, *p))
            return -1;
        sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
        // A name used twice gives its value twice: ":a, :b, :a" becomes three "?" with the values
        // a, b, a. The list must stay alive until the statement is finalized, because texts and
        // bytes are bound below without a copy.
        const QVariantList values = p->PositionalValues();
        const QString& sql = p->PositionalSql();
        sqlite3_stmt* stmt = nullptr;
        auto fail = [&](const char* AWhat, int ACode) {
            const QSqlError error(QString::fromLatin1(AWhat), QString::fromUtf8(sqlite3_errmsg(handle)),
                                  QSqlError::StatementError, QString::number(ACode));
            sqlite3_finalize(stmt);
            throw EQyrError(SqlStatementErrorText(error, p->SqlText()));
        };
        // The length is given in bytes, two for each UTF-16 unit.
        int rc = sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail("Unable to execute statement", rc);
        // The statement is null when the text holds no SQL at all, such as a comment alone.
        // Checking the count first keeps a wrong list from leaving parameters unbound, which
        // SQLite would silently read as NULL.
        if (!stmt || sqlite3_bind_parameter_count(stmt) != values.size()) {
            sqlite3_finalize(stmt);
            throw EQyrError(QStringLiteral("Parameter count mismatch: ") + p->SqlText());
        }
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values.at(i);
            // SQLite numbers its parameters from 1, the list from 0.
            const int at = i + 1;
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, at);
                continue;
            }
            switch (v.metaType().id()) {
            case QMetaType::QString: {
                const QString* text = static_cast<const QString*>(v.constData());
                // A null QString inside a variant does not make the variant itself null in Qt 6,
                // so it is tested on its own and bound as NULL. An empty but not null text stays
                // an empty text.
                rc = text->isNull() ? sqlite3_bind_null(stmt, at)
                                    : sqlite3_bind_text16(stmt, at, text->utf16(), int(text->size() * sizeof(QChar)),
                                                          SQLITE_STATIC);
                break;
            }
            case QMetaType::LongLong:
            // An unsigned int goes in as 64 bits; as a plain int 3000000000 would turn negative.
            case QMetaType::UInt: rc = sqlite3_bind_int64(stmt, at, v.toLongLong()); break;
            case QMetaType::Int:
            case QMetaType::Bool: rc = sqlite3_bind_int(stmt, at, v.toInt()); break;
            case QMetaType::Double: rc = sqlite3_bind_double(stmt, at, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray* bytes = static_cast<const QByteArray*>(v.constData());
                rc = bytes->isNull()
                         ? sqlite3_bind_null(stmt, at)
                         : sqlite3_bind_blob(stmt, at, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime time = v.toDateTime();
                const QString text = time.toString(Qt::ISODateWithMs);
                // The text is local to this case and gone before the step, so SQLITE_TRANSIENT has
                // SQLite copy it. An invalid date-time becomes NULL.
                rc = !time.isValid() ? sqlite3_bind_null(stmt, at)
                                     : sqlite3_bind_text16(stmt, at, text.utf16(), int(text.size() * sizeof(QChar)),
                                                           SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Types without a case of their own are bound as their text, again copied because
                // the text is a local one.
                const QString text = v.toString();
                rc = sqlite3_bind_text16(stmt, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
            if (rc != SQLITE_OK)
                fail("Unable to bind parameters", rc);
        }
        // A row is as good as the end here, since an insert with a returning clause delivers one.
        // One step is taken and rows returned are not read.
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail("Unable to fetch row", rc);
        // The count belongs to the connection, not to the statement, so it is read before anything
        // else can run on the handle.
        const int rows = sqlite3_changes(handle);
        sqlite3_finalize(stmt);
        return rows;
    }
};

class TPostgresDialect : public TQyrSqlDialect {
public:
    QString Name() const override { return QStringLiteral("postgres"); }
    // The driver steps through the rows (one result per row when it reads
    // forward); the current row's bytes come from its result as they are.
    bool ReadsRowBytes(QSqlQuery& AQuery) const override
    {
        // Ready is tested first, so without the library the query is not examined further. All
        // columns must be texts, because the bytes are passed on without conversion.
        return PgRows().Ready && AQuery.isForwardOnly() && AQuery.isActive() && AQuery.isSelect() &&
               AllColumnsText(AQuery);
    }
    int NextRowBytes(QSqlQuery& AQuery, TRowBytes& ARow) const override
    {
        if (!AQuery.next()) {
            // next() is false at the end and after an error alike; only the error text tells a
            // broken read from a complete one.
            if (AQuery.lastError().isValid())
                throw EQyrError(SqlErrorText(AQuery.lastError()));
            return 0;
        }
        const TPgRows& pg = PgRows();
        const void* res = ResultHandle(AQuery, "PGresult*", "pg_result*");
        // With one row per result the position in the query says nothing about the result: at the
        // 58th row at() is 57, but the row to read is 0. When the result holds all rows, at() is
        // the index itself.
        const int rows = res ? pg.NumRows(res) : 0;
        // One row a result, or all of them in one.
        const int row = rows == 1 ? 0 : AQuery.at();
        if (!res || row < 0 || row >= rows)
            throw EQyrError(QStringLiteral("the driver's row cannot be read"));
        const int fields = pg.NumFields(res);
        ARow.Text.resize(size_t(fields));
        ARow.Size.resize(size_t(fields));
        for (int i = 0; i < fields; ++i) {
            // libpq gives an empty string for the value of a NULL, so NULL has to be asked for
            // separately.
            if (pg.IsNull(res, row, i)) {
                ARow.Text[size_t(i)] = nullptr;
                ARow.Size[size_t(i)] = 0;
            } else {
                // The pointer leads into the driver's result and holds only until the driver moves
                // on to the next row or is closed.
                ARow.Text[size_t(i)] = pg.Value(res, row, i);
                ARow.Size[size_t(i)] = pg.Length(res, row, i);
            }
        }
        return 1;
    }
    // The clock at the statement, not at the start of an open transaction;
    // local wall time in the session's zone (the client's, set at connect).
    QString CurrentTimeSql() const override { return QStringLiteral("cast(clock_timestamp() as timestamp(3))"); }
    THistStyle HistStyle() const override
    {
        return {QStringLiteral("dd.mm.yyyy hh:mm:ss"), HistTypes("timestamp", "int4", "numeric", "text"), true,
                THistAlter::Columns, THistTriggers::Postgres};
    }
    // The schema gives PostgreSQL an ifnull function.
    QString LookupItemsSql(bool) const override { return LookupSql("ifnull", true, true); }
    // After a failed statement PostgreSQL refuses all others in the same transaction until a
    // rollback.
    bool FailureSpoilsTransaction() const override { return true; }
    QList<QChar> FieldLetters(QSqlQuery& AQuery) const override
    {
        const QSqlRecord rec = AQuery.record();
        QList<QChar> letters;
        for (int i = 0; i < rec.count(); ++i) {
            // The letters come from the server's type numbers, not from the Qt types the driver
            // chose. Small and 64-bit integers and numerics have no case and become S.
            switch (rec.field(i).typeID()) {
            case 23: letters << u'I'; break;                            // int4
            case 700: case 701: letters << u'F'; break;                 // float4, float8
            case 790: letters << u'C'; break;                           // money
            case 1082: case 1114: case 1184: letters << u'D'; break;    // date, timestamp, timestamptz
            default: letters << u'S'; break;
            }
        }
        return letters;
    }
    // The driver lists every schema, qualified; the listing means the current one.
    QString ListTablesSql() const override
    {
        return QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema()");
    }
    // "already exists, skipping" notices of a repeated run are no news.
    QString QuietScriptSql() const override { return QStringLiteral("set local client_min_messages = warning"); }
    QString SchemaResource() const override { return QStringLiteral(":/qyr/db/postgresql/schema.sql"); }
    // Starts with a blank so that it can be put directly behind a select.
    QString LimitClause(int ARows) const override { return QStringLiteral(" limit %1").arg(ARows); }
    QString LimitedSelect(const QString& ATable, int ARows) const override
    {
        return QStringLiteral("select * from %1 limit %2").arg(ATable).arg(ARows);
    }
    QString Concat(const QStringList& AParts) const override { return AParts.join(QStringLiteral(" || ")); }
    QString Nvl(const QString& A, const QString& B) const override
    {
        return QStringLiteral("coalesce(%1, %2)").arg(A, B);
    }
    bool CanCopy(const QSqlDatabase& ADb) const override { return QyrPgCopyAvailable(ADb); }
    void CopyIn(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                const QByteArray& AData) const override
    {
        QyrPgCopyIn(ADb, ATable, AColumns, AData);
    }
    void CopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                  const QByteArray& AData) const override
    {
        QyrPgCopySend(ADb, ATable, AColumns, AData);
    }
    void CopyResult(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns) const override
    {
        QyrPgCopyResult(ADb, ATable, AColumns);
    }
};

class TMysqlDialect : public TQyrSqlDialect {
public:
    QString Name() const override { return QStringLiteral("mysql"); }
    QString CurrentTimeSql() const override { return QStringLiteral("now(3)"); }
    THistStyle HistStyle() const override
    {
        return {QStringLiteral("yyyy-mm-dd hh:mm:ss"), HistTypes("datetime", "int", "numeric", "text"), false,
                THistAlter::None, THistTriggers::Mysql};
    }
    QString SchemaResource() const override { return QStringLiteral(":/qyr/db/mysql/schema.sql"); }
    // In a text such as 'it\'s :x' the backslash keeps the string open, so the parameter scan must
    // know about it or it would take :x for a parameter.
    bool BackslashEscapes() const override { return true; }
    QString AnyRowSelect(const QString& ATable) const override
    {
        return QStringLiteral("select 1 from %1 limit 1").arg(ATable);
    }
    QList<QChar> FieldLetters(QSqlQuery& AQuery) const override
    {
        // The driver reads small integers and decimals as int and double; the
        // server's own column types give the letters the other databases give.
        const QSqlRecord rec = AQuery.record();
        QList<QChar> letters;
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            // Unlisted types, among them small and 64-bit integers and decimals, give S as they do
            // for PostgreSQL.
            switch (f.typeID()) {
            case 3: case 9:                                          // int, mediumint
                letters << (f.metaType().id() == QMetaType::Int ? u'I' : u'S');   // unsigned exceeds int
                break;
            case 4: case 5: letters << u'F'; break;                  // float, double
            case 7: case 10: case 12: case 14: letters << u'D'; break;   // timestamp, date, datetime
            default: letters << u'S'; break;
            }
        }
        return letters;
    }
    QString Concat(const QStringList& AParts) const override
    {
        // MySQL reads "||" as a logical OR unless a server mode changes it, so the parts go into
        // concat().
        return QStringLiteral("concat(") + AParts.join(QStringLiteral(", ")) + u')';
    }
    // The driver would make each text through a QString and a QVariant of
    // its own, asking the library for the row's lengths once per field. A
    // result held by the client (the driver stores every result) of texts
    // alone is read here; a row before that held anything but texts (NULL
    // included: its column's type is unknown) leaves the rest to the driver,
    // which goes on from the same row of the library's result.
    int NextRow(QSqlQuery& AQuery, QList<QVariant>& ARow) const override
    {
        // ARow still holds the row before, and its types decide. If row 5 has a NULL, it is
        // delivered with an invalid value; the call for row 6 finds that value, returns -1 before
        // fetching, and the driver reads row 6.
        for (const QVariant& v : std::as_const(ARow))
            if (v.metaType().id() != QMetaType::QString)
                return -1;
        const TMysqlRows& my = MysqlRows();
        const QVariant h = AQuery.result() ? AQuery.result()->handle() : QVariant();
        if (!my.Ready || !h.isValid() ||
            (qstrcmp(h.typeName(), "MYSQL_RES*") != 0 && qstrcmp(h.typeName(), "st_mysql_res*") != 0))
            return -1;
        // A prepared statement (one that ran with bound values) hands out its
        // column description, which holds no rows and whose row count is
        // not to be trusted.
        if (!AQuery.boundValues().isEmpty())
            return -1;
        void* res = *static_cast<void* const*>(h.constData());
        if (!res || my.NumFields(res) != unsigned(ARow.size()) || my.NumRows(res) == 0)
            return -1;
        char** row = my.FetchRow(res);
        if (!row)
            return 0;
        // The lengths belong to the row fetched last, so they are asked for after the fetch and
        // once for the whole row. They also carry texts with a zero byte inside, which a search
        // for the end would cut.
        const unsigned long* lengths = my.FetchLengths(res);
        for (int i = 0; i < ARow.size(); ++i) {
            QVariant& v = ARow[i];
            if (!row[i]) {
                v = QVariant();
                continue;
            }
            const int n = int(lengths[i]);
            if (!PutAsciiText(v, row[i], n))
                v = QString::fromUtf8(row[i], n);
        }
        return 1;
    }
    // A result held by the client, of texts alone, read as NextRow reads it.
    bool ReadsRowBytes(QSqlQuery& AQuery) const override
    {
        const TMysqlRows& my = MysqlRows();
        void* res = my.Ready ? ResultHandle(AQuery, "MYSQL_RES*", "st_mysql_res*") : nullptr;
        // Checked once for a whole result, so a NULL in a row does not end the direct reading here
        // as it does in NextRow.
        return res && AQuery.boundValues().isEmpty() && my.NumRows(res) > 0 && AllColumnsText(AQuery);
    }
    int NextRowBytes(QSqlQuery& AQuery, TRowBytes& ARow) const override
    {
        const TMysqlRows& my = MysqlRows();
        // The result the client holds stays the same to its end.
        if (!ARow.Result)
            ARow.Result = ResultHandle(AQuery, "MYSQL_RES*", "st_mysql_res*");
        void* res = ARow.Result;
        if (!res)
            throw EQyrError(QStringLiteral("the driver's row cannot be read"));
        // Moves the library's own position in the result, the same one the driver reads from, so
        // rows taken here are gone for the driver.
        char** row = my.FetchRow(res);
        if (!row)
            return 0;
        const unsigned long* lengths = my.FetchLengths(res);
        const unsigned fields = my.NumFields(res);
        ARow.Text.resize(fields);
        ARow.Size.resize(fields);
        for (unsigned i = 0; i < fields; ++i) {
            // The library gives a null pointer for NULL, which is already the mark the row buffer
            // uses; only the size needs the test.
            ARow.Text[i] = row[i];
            ARow.Size[i] = row[i] ? qsizetype(lengths[i]) : 0;
        }
        return 1;
    }
    // length() counts bytes here, substring() characters.
    QString StartsWith(const QString& AText, const QString& APrefix) const override
    {
        return QStringLiteral("substring(%1, 1, char_length(%2)) = %2").arg(AText, APrefix);
    }
    QString Nvl(const QString& A, const QString& B) const override
    {
        return QStringLiteral("ifnull(%1, %2)").arg(A, B);
    }
};

// The Firebird answers. Those not given here come from the base class, so for instance
// LimitedSelect returns the whole table and no schema script is named.
class TFirebirdDialect : public TQyrSqlDialect {
public:
    QString StartsWith(const QString& AText, const QString& APrefix) const override
    {
        return QStringLiteral("substring(%1 from 1 for char_length(%2)) = %2").arg(AText, APrefix);
    }
    QString Name() const override { return QStringLiteral("firebird"); }
    THistStyle HistStyle() const override
    {
        return {QStringLiteral("yyyy-mm-dd hh:mm:ss"), HistTypes("timestamp", "int", "numeric", "blob sub_type text"),
                false, THistAlter::Columns, THistTriggers::Firebird};
    }
    // Uses the new column names whatever the caller asks for, and leaves out the status filter.
    QString LookupItemsSql(bool) const override { return LookupSql("coalesce", false, true); }
    bool DatabaseIsFile() const override { return true; }
    QString RowLockSelect(const QString& ATable, const QString& AKey, const QString& AParam) const override
    {
        // "with lock" takes the place of "for update", which in Firebird does not lock the row by
        // itself.
        return QStringLiteral("select %2 from %1 where %2 = :%3 with lock").arg(ATable, AKey, AParam);
    }
    QString Concat(const QStringList& AParts) const override { return AParts.join(QStringLiteral(" || ")); }
    QString Nvl(const QString& A, const QString& B) const override
    {
        return QStringLiteral("coalesce(%1, %2)").arg(A, B);
    }
};

// Derives from the generic dialect to take over its row lock with "updlock, rowlock", the form SQL
// Server understands; "for update" of the base class would not do there.
class TMssqlDialect : public TGenericDialect {
public:
    QString Name() const override { return QStringLiteral("mssql"); }
    THistStyle HistStyle() const override
    {
        return {QStringLiteral("dd.mm.yyyy hh:mm:ss"), HistTypes("datetime", "int", "numeric", "varchar(8000)"), false,
                THistAlter::None, THistTriggers::Mssql};
    }
    QString LimitedSelect(const QString& ATable, int ARows) const override
    {
        // SQL Server limits rows ahead of the column list: 10 rows of "job" give "select top 10 *
        // from job".
        return QStringLiteral("select top %1 * from %2").arg(ARows).arg(ATable);
    }
    QString Concat(const QStringList& AParts) const override { return AParts.join(QStringLiteral(" + ")); }
    QString Nvl(const QString& A, const QString& B) const override
    {
        return QStringLiteral("isnull(%1, %2)").arg(A, B);
    }
    QString StartsWith(const QString& AText, const QString& APrefix) const override
    {
        return QStringLiteral("left(%1, len(%2)) = %2").arg(AText, APrefix);
    }
};

// The Oracle answers. The row lock stays the base class's "for update", which Oracle knows.
class TOracleDialect : public TQyrSqlDialect {
public:
    QString Name() const override { return QStringLiteral("oracle"); }
    THistStyle HistStyle() const override
    {
        return {QStringLiteral("dd.mm.yyyy hh:mm:ss"), HistTypes("date", "int", "number", "clob"), false,
                THistAlter::OneColumn, THistTriggers::Oracle};
    }
    QString Concat(const QStringList& AParts) const override { return AParts.join(QStringLiteral(" || ")); }
    QString Nvl(const QString& A, const QString& B) const override
    {
        return QStringLiteral("NVL(%1, %2)").arg(A, B);
    }
    bool LongTextIsClob() const override { return true; }
    // Oracle stores an empty text as NULL, so an empty value does not come back as one.
    bool EmptyTextIsNull() const override { return true; }
};

struct TDialects {
    // Kept outside the table of names: a search by name cannot find it, and it serves only as the
    // last resort of ForProvider.
    std::shared_ptr<const TQyrSqlDialect> Generic = std::make_shared<TGenericDialect>();
    QHash<QString, std::shared_ptr<const TQyrSqlDialect>> ByName;
    TDialects()
    {
        // Each dialect is entered under its own Name(). Searches lower the name they are given, so
        // Name() must be lower-case or the dialect could not be found.
        for (std::shared_ptr<const TQyrSqlDialect> d :
             {std::shared_ptr<const TQyrSqlDialect>(std::make_shared<TSqliteDialect>()),
              std::shared_ptr<const TQyrSqlDialect>(std::make_shared<TPostgresDialect>()),
              std::shared_ptr<const TQyrSqlDialect>(std::make_shared<TMysqlDialect>()),
              std::shared_ptr<const TQyrSqlDialect>(std::make_shared<TFirebirdDialect>()),
              std::shared_ptr<const TQyrSqlDialect>(std::make_shared<TMssqlDialect>()),
              std::shared_ptr<const TQyrSqlDialect>(std::make_shared<TOracleDialect>())})
            ByName.insert(d->Name(), d);
    }
};

const TDialects& Dialects()
{
    // Built at the first use and kept to the end of the process, so all connections share the same
    // objects.
    static const TDialects dialects;
    return dialects;
}

}  // namespace

std::shared_ptr<const TQyrSqlDialect> TQyrSqlDialect::ForProvider(const QString& AProvider,
                                                                  const QString& ADriverName)
{
    const TDialects& all = Dialects();
    const char* name = nullptr;
    // A provider that names its engine decides alone, and the driver name is then ignored. For
    // ODBC and unknown providers the driver name is looked up without regard to case: "Oracle"
    // finds the Oracle dialect, an empty or unknown name gets the generic one. No provider kind
    // leads to Oracle here, so it is reached only by its driver name.
    switch (SqlKindForProvider(AProvider)) {
    case TQyrSqlKind::SQLite: name = "sqlite"; break;
    case TQyrSqlKind::PostgreSQL: name = "postgres"; break;
    case TQyrSqlKind::MySQL: name = "mysql"; break;
    case TQyrSqlKind::InterBase: name = "firebird"; break;
    case TQyrSqlKind::SqlServer: name = "mssql"; break;
    case TQyrSqlKind::Odbc:
    case TQyrSqlKind::Unknown: break;
    }
    if (name)
        return all.ByName.value(QString::fromLatin1(name));
    return all.ByName.value(ADriverName.toLower(), all.Generic);
}

// An empty text means that the dialect has no such statement; the callers must not run it.
QString TQyrSqlDialect::LookupItemsSql(bool) const
{
    return QString();
}

const TQyrSqlDialect* TQyrSqlDialect::Find(const QString& AName)
{
    // An unknown name gives nullptr, where ForProvider would fall back to the generic dialect. The
    // pointer leads into the shared table, so it stays valid for the life of the process and the
    // caller must not delete it.
    const auto it = Dialects().ByName.constFind(AName.toLower());
    return it == Dialects().ByName.constEnd() ? nullptr : it->get();
}
