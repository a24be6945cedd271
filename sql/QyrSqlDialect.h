#pragma once
// The SQL that differs between databases, behind one table of operations.
// Every connection holds one dialect, chosen when it connects from its
// provider (for ODBC, whose source may be anything, from its DriverName).
// Code above this layer asks its connection's dialect and never names a
// driver or a dialect itself. Tests give a connection a dialect of their own
// (TQyrDbCon::SetDialect) to make one operation fail without a server.
//
// Errors: the bulk-load operations raise EQyrError with the database's
// message; the rest never raise.
// Threads: dialects are immutable and shared between connections; any thread.

#include <QChar>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QSqlQuery;
class TQyrDbCon;

class TQyrSqlDialect {
public:
    virtual ~TQyrSqlDialect();

    // The dialect of a provider name (SQLite, PostgreSQL, MySQL, Firebird,
    // SQL Server, ODBC). ODBC and unknown providers take the dialect named by
    // ADriverName, else the generic one. Never null.
    static std::shared_ptr<const TQyrSqlDialect> ForProvider(const QString& AProvider,
                                                             const QString& ADriverName = QString());
    // The dialect of that name (case-insensitive, see Name); nullptr when unknown.
    static const TQyrSqlDialect* Find(const QString& AName);

    // The dialect's name as history SQL and $SQL_CONCAT know it: "sqlite",
    // "postgres", "mysql", "firebird", "mssql", "oracle"; "" for the generic one.
    virtual QString Name() const = 0;

    // --- Connections and transactions
    // Database names a file in the program folder (SQLite), not a database on a server.
    virtual bool DatabaseIsFile() const { return false; }
    // No second connection sees the same data (SQLite ":memory:").
    virtual bool SingleConnection(const QString& ADatabase) const;
    // Starts a transaction on ADb; false with the driver's message in AError.
    virtual bool BeginTransaction(QSqlDatabase& ADb, QString& AError) const;
    // A write transaction locks every other connection's writes out.
    virtual bool ExclusiveWriter() const { return false; }
    // Outside a transaction each statement takes and drops the database's
    // read locks (file locks), which costs more than a short lookup: a run
    // of lookups reads faster inside one read transaction.
    virtual bool LocksPerStatement() const { return false; }
    // A failed statement spoils an open transaction unless it ran within a savepoint.
    virtual bool FailureSpoilsTransaction() const { return false; }
    // The statement that takes the lock of one row for the rest of the
    // transaction, selecting AKey of ATable where AKey = :AParam; "" when the
    // transaction itself holds the lock.
    virtual QString RowLockSelect(const QString& ATable, const QString& AKey, const QString& AParam) const;

    // --- Statements
    // A backslash escapes the next character in '..' and ".." strings.
    virtual bool BackslashEscapes() const { return false; }
    // Statements without parameters can be prepared (syntax checked) before they run.
    virtual bool PreparesWithoutParams() const { return false; }
    // A forward-only result stays readable while other statements run on the
    // same connection.
    virtual bool CursorSurvivesStatements() const { return false; }
    // The type letter (I F C D S) of every column of an executed query.
    virtual QList<QChar> FieldLetters(QSqlQuery& AQuery) const;
    // What tells the columns of a prepared statement apart between its runs:
    // two runs of the same prepared statement with equal marks give the same
    // columns (names, types, letters). An unknown mark (the default) says
    // nothing, so the columns are read anew.
    struct TColumnsMark {
        const void* Statement = nullptr;
        int Generation = 0;
        bool Known() const { return Statement != nullptr; }
        bool operator==(const TColumnsMark&) const = default;
    };
    virtual TColumnsMark ColumnsMark(QSqlQuery&) const { return {}; }
    // Forward-only reads after the first row (which the driver has read):
    // steps AQuery to its next row and puts its values into ARow (one per
    // column) as the driver would give them, NULL as an invalid QVariant,
    // without the driver's copy of the row. 1 a row, 0 the end, -1 where the
    // dialect leaves it to the driver; raises the driver's error.
    virtual int NextRow(QSqlQuery& AQuery, QList<QVariant>& ARow) const;
    // Reads of texts alone, for a reader that wants text and nothing else
    // (a loader): each field's UTF-8 bytes as the client library holds them,
    // Text null for NULL, valid until AQuery reads on.
    // One per result: Result is the dialect's own note of what it reads from.
    struct TRowBytes {
        std::vector<const char*> Text;
        std::vector<qsizetype> Size;
        void* Result = nullptr;
        // A value the dialect had to write as text itself (a number where
        // texts were declared), as the value read would give it.
        std::vector<QByteArray> Own;
    };
    // True when every column of the executed, forward-only AQuery reads as a
    // text (the driver would give a QString) and NextRowBytes can read it.
    virtual bool ReadsRowBytes(QSqlQuery&) const { return false; }
    // Steps AQuery to its next row and puts its fields' bytes into ARow,
    // without the driver's values. 1 a row, 0 the end; raises the driver's
    // error. Only after ReadsRowBytes said yes.
    virtual int NextRowBytes(QSqlQuery& AQuery, TRowBytes& ARow) const;
    // Texts of megabytes (a command's code): the first column of the first
    // row of ASql, a select with the one parameter AParam bound to AValue,
    // read through the client library without the driver's copies. AText is
    // empty for NULL; AFound tells whether a row came. False where the
    // dialect leaves the read to the driver; raises the database's error.
    virtual bool ReadLongText(const QSqlDatabase& ADb, const QString& ASql, const QString& AParam,
                              const QString& AValue, QString& AText, bool& AFound) const;
    // The same, a text of plain ASCII handed over one byte a character in
    // AAscii (AText then stays empty), any other text in AText.
    virtual bool ReadLongAscii(const QSqlDatabase& ADb, const QString& ASql, const QString& AParam,
                               const QString& AValue, QByteArray& AAscii, QString& AText, bool& AFound) const;
    // The select of the tables and views of the current schema; "" means the driver's listing.
    virtual QString ListTablesSql() const { return QString(); }
    // Runs before the statements of a schema script in its transaction ("" for none).
    virtual QString QuietScriptSql() const { return QString(); }
    // The resource of the system tables' schema script; "" when there is none.
    virtual QString SchemaResource() const { return QString(); }
    // " limit N" where the dialect limits a select at its end, else "".
    virtual QString LimitClause(int ARows) const;
    // A select of at most ARows rows of ATable (every row where the dialect has no limit).
    virtual QString LimitedSelect(const QString& ATable, int ARows) const;
    // A select that gives one row of ATable when it has any (at most a few
    // where the dialect cannot limit); asks whether the table is empty.
    virtual QString AnyRowSelect(const QString& ATable) const { return LimitedSelect(ATable, 1); }
    // The database server's clock: an expression for its current local wall
    // time, stored like the date-times the statements bind (to the
    // millisecond), so schedulers and workers on machines whose clocks differ
    // compare one time; "" where the dialect knows none (each side then takes
    // its own clock).
    virtual QString CurrentTimeSql() const { return QString(); }
    // A select of that time alone; "" likewise.
    virtual QString CurrentTimeSelect() const;
    // $SQL_CONCAT and $SQL_NVL: the concatenation of AParts, the null replacement.
    virtual QString Concat(const QStringList& AParts) const = 0;
    virtual QString Nvl(const QString& AExpression, const QString& AReplacement) const = 0;
    // A condition true when the text AText begins with the text APrefix, as
    // an exact prefix: no character of APrefix acts as a pattern (a LIKE
    // pattern built from a value would let "%" or "_" in it match more).
    virtual QString StartsWith(const QString& AText, const QString& APrefix) const;
    // Long texts are bound as CLOB; an empty text is NULL.
    virtual bool LongTextIsClob() const { return false; }
    virtual bool EmptyTextIsNull() const { return false; }

    // --- Bulk load (many new rows into one table)
    // Rows go through COPY's text format on ADb (QyrPgCopyAppendField).
    virtual bool CanCopy(const QSqlDatabase& ADb) const;
    // COPY in one go, or in two halves: CopySend hands the rows over without
    // waiting, CopyResult waits for the outcome. Raise on refusal.
    virtual void CopyIn(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                        const QByteArray& AData) const;
    virtual void CopySend(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns,
                          const QByteArray& AData) const;
    virtual void CopyResult(const QSqlDatabase& ADb, const QString& ATable, const QStringList& AColumns) const;
    // Without COPY: the most parameters one multi-row insert may bind.
    virtual int MaxInsertParams() const { return 30000; }
    // Runs the prepared, bound multi-row insert AQueryName of ACon; rows written.
    virtual int InsertRows(TQyrDbCon& ACon, const QString& AQueryName) const;

    // --- History tables and lookup lists (data/DataHistSql.h writes the statements)
    // How missing columns are added: not at all, all in one statement, one a statement.
    enum class THistAlter : uint8_t { None, Columns, OneColumn };
    // The family of copying triggers; None: the dialect has no history tables.
    enum class THistTriggers : uint8_t { None, Sqlite, Firebird, Mysql, Postgres, Mssql, Oracle };
    struct THistStyle {
        QString DateFormat;
        // Types of the neutral definition → the dialect's; none keeps the
        // types as written and makes a column's "primary key" "unique".
        QList<std::pair<QString, QString>> Types;
        bool SkipEmptyColumns = false;   // an empty first word adds no entry to a trigger's column list
        THistAlter Alter = THistAlter::None;
        THistTriggers Triggers = THistTriggers::None;
    };
    virtual THistStyle HistStyle() const { return {}; }
    // The built-in statement of a lookup list's items (parameters klangid,
    // klangid2 and kname); ANewNames for the column names of generation 302
    // and later. "" where the dialect has none.
    virtual QString LookupItemsSql(bool ANewNames) const;
};
