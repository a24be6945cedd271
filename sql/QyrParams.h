#pragma once
// Statements: TQyrParams (one named, parameterised statement of one
// connection) and its buffered result TQyrDataSet. A statement knows its
// connection only through IQyrStatementConnection; the connections
// (sql/QyrDbCon.h) make the statements, keep the named ones of each
// connection in a cache of their own and offer the query entry points of the
// data module.
//
// Parameters: ":name" in the SQL text marks a parameter (outside quotes,
// comments, "::" casts and $tag$ bodies; a name may occur several times and
// names compare case-insensitively). Values are always bound, never pasted
// into the SQL text. Date-times are bound as zone-less local text
// "yyyy-MM-dd HH:mm:ss.zzz" and read back as local wall time on every driver.
//
// Errors are EQyrError: database errors carry the driver's message and the SQL.
// Everything here runs on the main thread, except the query of a pooled
// connection, which runs on the thread that holds that connection.

#include "base/QyrFormat.h"
#include "sql/QyrSqlDialect.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class QSqlQuery;
class TQyrParams;

namespace QyrQueryType {
// Which connection path a new named query takes.
enum TQyrQueryType : uint8_t {
    qtMain,   // the connection's main transaction
    qtLog     // the log path: autocommit, survives a rolled-back main transaction
};
}
using QyrQueryType::TQyrQueryType;

// What the log path does with a qtLog statement it cannot write now (a lost
// connection, a refused row).
enum class TQyrLogFailure : uint8_t {
    Raise,   // it raises and is not kept; the caller decides (the default)
    Keep,    // it stays queued, in order, and is written before the next log
             // statement or at the next flush; Execute still raises
    Ahead    // it runs even when statements queued before it cannot be
             // written (they stay queued); it raises only for its own failure
};

// One statement of the log path as the connection runs or queues it: the SQL
// with "?" for each parameter, the values in that order, the text as written.
struct TQyrLogStatement {
    QString Sql;
    QVariantList Values;
    QString OriginalSql;
};

// What a statement needs of its connection. TQyrDbCon gives it for the
// statements it makes, a pooled connection (TQyrThreadCon) for its one.
class IQyrStatementConnection {
public:
    virtual const TQyrSqlDialect& Dialect() const = 0;
    // The Qt connection a statement of that type runs on, for the calling
    // thread; raises when it is not open.
    virtual QSqlDatabase StatementDatabase(TQyrQueryType AType) = 0;
    // The log path of qtLog statements (TQyrDbCon::ExecuteLog, FlushLogQueue).
    virtual int ExecuteLog(const TQyrLogStatement& AStatement, TQyrLogFailure AFailure) = 0;
    virtual void FlushLogQueue() = 0;
    // A statement its caller owned is freed.
    virtual void StatementGone(TQyrParams* AParams) = 0;

protected:
    ~IQyrStatementConnection() = default;
};

// The result of :name scanning. Sql has every parameter replaced by "?"; Names
// lists each distinct name once, in order of first occurrence, as written;
// Occurrences gives, for each "?" in order, its index into Names.
struct TQyrSqlParamScan {
    QString Sql;
    QStringList Names;
    QList<int> Occurrences;
};
// ABackslashEscapes: a backslash escapes the next character in every quoted
// string, not only in E'..' (the connection's dialect says so).
TQyrSqlParamScan ScanSqlParams(const QString& ASql, bool ABackslashEscapes = false);

// One opened result. Open holds it in memory: rows are fetched completely at
// open, so RecordCount is exact on every driver and no cursor stays open on
// the server. OpenForward holds one row at a time: Next fetches the next one
// from the driver, RecordCount is -1, and First, Last, Prior and MoveTo reach
// only the current row (they raise "forward-only result" otherwise), so memory
// stays flat whatever the row count.
// Navigation follows the usual data-set rules: Eof is true for an empty result
// and after Next on the last row (which stays current).
// A column value as text, as the modules write it into slots, variables,
// records, files and grid cells: NULL → "", date-times in the process's
// date-time format, floating-point numbers with the process's decimal
// separator, bytes as UTF-8.
QString QyrDbValueText(const QVariant& AValue);

class TQyrDataSet {
public:
    bool Active() const { return FActive; }
    bool Forward() const { return FForward; }

    int FieldCount() const { return int(FFields.size()); }
    QString FieldName(int AIndex) const;           // as the driver reports it; "" outside the range
    int FieldIndex(const QString& AName) const;    // case-insensitive; -1 when absent
    QChar FieldLetter(int AIndex) const;           // I F C D S (see GetFieldDef); 'S' outside the range
    // The length the driver reports for the field (characters of a text
    // field); -1 when it reports none or outside the range.
    int FieldSize(int AIndex) const;

    int RecordCount() const { return FForward ? -1 : int(FRows.size()); }
    int RecNo() const { return FRows.isEmpty() ? -1 : FRow + FSkipped; }   // 0-based current row
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    bool MoveTo(int ARow);                         // false (position unchanged) outside the rows

    // Value of the current row: QVariant() for NULL; D fields as QDateTime in
    // local time; I as qlonglong; F and C as double; others as the driver gives.
    // An unknown field name or index raises "field not found: NAME" / a list-index error;
    // reading with no current row raises "no current record".
    QVariant Value(int AField) const;
    QVariant Value(const QString& AFieldName) const;
    // The current row's values, one per field; a shared copy, cheap to keep.
    QList<QVariant> RowValues() const { return CurrentRow(); }
    // Forward-only, for a reader that wants texts alone: steps to the next
    // row as Next does and puts its fields' UTF-8 bytes into ABytes (valid
    // until the next read; TQyrSqlDialect::TRowBytes) without making values,
    // so the row's values read as NULL. 1 a row, 0 the end (Eof then true),
    // -1 where the connection's dialect cannot or a field is not a text
    // (nothing read; Next reads on). Raises the driver's error.
    int NextBytes(TQyrSqlDialect::TRowBytes& ABytes);
    bool IsNull(int AField) const { return Value(AField).isNull(); }
    bool IsNull(const QString& AFieldName) const { return Value(AFieldName).isNull(); }

    void Close();                                  // drops fields and rows
    // Makes this an active, buffered result with AFieldsOf's fields and
    // ARows at its first row: rows read on a loader's thread reach the main
    // thread this way, without the driver's statement.
    void AssignRows(const TQyrDataSet& AFieldsOf, QList<QList<QVariant>> ARows);
    // Closes a buffered result and hands its rows over (to be filled again).
    QList<QList<QVariant>> TakeRows();

private:
    friend class TQyrParams;
    struct Field { QString Name; QChar Letter; int Size = -1; };
    bool FActive = false;
    bool FEof = true;
    bool FBof = true;
    int FRow = 0;
    QList<Field> FFields;
    QList<QList<QVariant>> FRows;
    // Forward-only: the driver's statement, until its last row has been read.
    bool FForward = false;
    QSqlQuery* FCursor = nullptr;
    const TQyrSqlDialect* FDialect = nullptr;
    bool FDirect = false;   // the connection's dialect reads the next row (TQyrSqlDialect::NextRow)
    int FBytes = 0;         // NextBytes: 1 the dialect reads the rows' bytes, -1 not, 0 not asked yet
    int FSkipped = 0;   // rows read before the current one
    const QList<QVariant>& CurrentRow() const;
    bool FetchRow();
    void CheckBuffered() const;
};

// One named query. Made by TQyrDbCon::GetQuery (a named statement of the
// connection's cache, owned by the connection; callers keep plain pointers),
// by TQyrDbCon::NewStatement (owned by its caller, in no cache, freed before
// its connection; one that outlives it raises at its next run) or by a pooled
// connection (its one statement).
class TQyrParams {
public:
    ~TQyrParams();
    TQyrParams(const TQyrParams&) = delete;
    TQyrParams& operator=(const TQyrParams&) = delete;

    const QString& Name() const { return FName; }       // lower-case cache name
    IQyrStatementConnection* QyrDbCon() const { return FQyrDbCon; }
    TQyrQueryType QueryType() const { return FType; }
    // What the log path does when this qtLog statement cannot be written now.
    TQyrLogFailure LogFailure() const { return FLogFailure; }
    void SetLogFailure(TQyrLogFailure AValue) { FLogFailure = AValue; }

    // The SQL text. Setting a different text rescans the parameters and sets
    // every value to NULL; setting the same text keeps the values and the
    // prepared statement.
    const QString& SqlText() const { return FSql; }
    void SetSqlText(const QString& ASql);

    // Prepares the statement now, so that syntax errors show here (drivers
    // that cannot prepare a statement without parameters check it at the run).
    // Raises "SQL text is empty" for an empty text.
    void Prepare();

    // Parameters, by index 0..Count-1 (a list-index error outside) or by name
    // (case-insensitive; an unknown name raises "parameter not found: NAME").
    int Count() const { return int(FScan.Names.size()); }
    // The text with "?" for each parameter and the values in that order, as
    // the statement runs (a name used twice gives its value twice).
    const QString& PositionalSql() const { return FScan.Sql; }
    QVariantList PositionalValues() const;
    QString GetParamName(int AIndex) const;
    QString GetParamNameAndValue(int AIndex) const;   // "name = value"; NULL shows as an empty value
    int ParamIndex(const QString& AName) const;        // -1 when absent
    QVariant ParamValue(int AIndex) const;

    void ParamAsString(int AIndex, const QString& AValue, bool AOraClob = false);
    void ParamAsString(const QString& AName, const QString& AValue, bool AOraClob = false);
    void ParamAsInteger(int AIndex, qint64 AValue);
    void ParamAsInteger(const QString& AName, qint64 AValue);
    void ParamAsFloat(int AIndex, double AValue);
    void ParamAsFloat(const QString& AName, double AValue);
    void ParamAsCurrency(int AIndex, TQyrCurrency AValue);
    void ParamAsCurrency(const QString& AName, TQyrCurrency AValue);
    // An invalid QDateTime binds NULL.
    void ParamAsDateTime(int AIndex, const QDateTime& AValue);
    void ParamAsDateTime(const QString& AName, const QDateTime& AValue);
    void ParamNull(int AIndex);
    void ParamNull(const QString& AName);
    void SetValue(int AIndex, const QString& AValue);   // as text

    // Runs the statement and fetches its rows into DataSet (closing it first).
    TQyrDataSet* Open();
    // Runs the statement and reads its first row; DataSet then reads one row
    // at a time (see TQyrDataSet). Nothing else may run this query until the
    // last row has been read or Close.
    TQyrDataSet* OpenForward();
    // Runs the statement on AReader, a pooled connection of the same
    // connection, instead of the main one, until SetReader(nullptr). A loop
    // that writes through the main connection while it reads reads there.
    void SetReader(IQyrStatementConnection* AReader);
    // Runs the statement; the number of rows affected (counted by fetching for a
    // statement that returns rows; 0 where the driver reports none). A log
    // statement queued during a SQLite transaction, or kept after a failure
    // (LogFailure), returns 0 or raises as TQyrDbCon::ExecuteLog says.
    int Execute();
    // Closes the data set and frees the driver's statement.
    void Close();
    TQyrDataSet* DataSet() { return &FDataSet; }

private:
    friend class TQyrDbCon;
    friend class TQyrThreadCon;
    TQyrParams(IQyrStatementConnection* ACon, const QString& AName, TQyrQueryType AType, bool ACallerOwned = false);

    void CheckIndex(int AIndex) const;
    int IndexOrThrow(const QString& AName) const;
    void Bind(int AIndex, const QVariant& AValue);
    QSqlDatabase TargetDatabase() const;
    QSqlQuery& EnsureQuery(const QSqlDatabase& ADb, bool APrepare);
    // Runs the statement on its target connection with the bound values;
    // raises the driver's message when it fails.
    QSqlQuery& RunStatement();
    void ReleaseQuery();
    void FillDataSet(QSqlQuery& AQuery, bool AForward = false);
    void Reset(const QString& AName, TQyrQueryType AType);

    QString FName;
    IQyrStatementConnection* FQyrDbCon = nullptr;   // nullptr: its connection is gone
    IQyrStatementConnection* FReader = nullptr;
    TQyrQueryType FType = TQyrQueryType::qtMain;
    TQyrLogFailure FLogFailure = TQyrLogFailure::Raise;
    bool FCallerOwned = false;
    quint64 FTaken = 0;                // when GetQuery last handed it out (TQyrDbCon)
    QString FSql;
    TQyrSqlParamScan FScan;
    QList<QVariant> FValues;           // one per distinct name
    std::unique_ptr<QSqlQuery> FQuery; // driver statement, made on the thread that runs it
    QString FQueryConnection;          // Qt connection name FQuery was made on
    bool FPrepared = false;
    bool FRanPrepared = false;         // the last run went through the prepared statement
    // The columns of the prepared statement's last run and their mark: a run
    // of the same mark takes them instead of asking the driver again.
    QList<TQyrDataSet::Field> FColumns;
    TQyrSqlDialect::TColumnsMark FColumnsMark;
    TQyrDataSet FDataSet;
};

// The question before a named statement runs (the interactive client's
// statement debug view). The program's runtime owns the one object that asks
// (through its user-interface service) and lends it to each connection of its
// data module; a connection without one runs every statement.
enum class TQyrDebugKind { Exec, Select, Upsert };
class IQyrStatementConfirm
{
public:
    virtual ~IQyrStatementConfirm() = default;
    // True runs the statement.
    virtual bool ConfirmStatement(TQyrDebugKind AKind, const TQyrParams& AParams) = 0;
};
