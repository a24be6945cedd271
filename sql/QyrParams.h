#pragma once
// Named queries: TQyrParams (one named, parameterised statement of one
// connection), its buffered result TQyrDataSet, the process-wide
// NamedQueryCache, and the query entry points of the data module.
//
// The entry points are free functions taking the connection object; the data
// module (TdataMain) adds the variants by connection name on top of them
// (look the name up with GetQyrDbCon, pass nullptr when it is not listed).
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
class TQyrDbCon;
class TQyrThreadCon;

namespace QyrQueryType {
// Which connection path a new named query takes.
enum TQyrQueryType : uint8_t {
    qtMain,   // the connection's main transaction
    qtLog     // the log path: autocommit, survives a rolled-back main transaction
};
}
using QyrQueryType::TQyrQueryType;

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
class TQyrDataSet {
public:
    bool Active() const { return FActive; }
    bool Forward() const { return FForward; }

    int FieldCount() const { return int(FFields.size()); }
    QString FieldName(int AIndex) const;           // as the driver reports it; "" outside the range
    int FieldIndex(const QString& AName) const;    // case-insensitive; -1 when absent
    QChar FieldLetter(int AIndex) const;           // I F C D S (see GetFieldDef); 'S' outside the range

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
    bool IsNull(int AField) const { return Value(AField).isNull(); }
    bool IsNull(const QString& AFieldName) const { return Value(AFieldName).isNull(); }

    void Close();                                  // drops fields and rows

private:
    friend class TQyrParams;
    struct Field { QString Name; QChar Letter; };
    bool FActive = false;
    bool FEof = true;
    bool FBof = true;
    int FRow = 0;
    QList<Field> FFields;
    QList<QList<QVariant>> FRows;
    // Forward-only: the driver's statement, until its last row has been read.
    bool FForward = false;
    QSqlQuery* FCursor = nullptr;
    TQyrDbCon* FCon = nullptr;
    bool FDirect = false;   // the connection's dialect reads the next row (TQyrSqlDialect::NextRow)
    int FSkipped = 0;   // rows read before the current one
    const QList<QVariant>& CurrentRow() const;
    bool FetchRow();
    void CheckBuffered() const;
};

// One named query. Made by TQyrDbCon::GetQuery (or a pooled connection) and
// owned by its connection; callers keep plain pointers.
class TQyrParams {
public:
    ~TQyrParams();
    TQyrParams(const TQyrParams&) = delete;
    TQyrParams& operator=(const TQyrParams&) = delete;

    const QString& Name() const { return FName; }       // lower-case cache name
    TQyrDbCon* QyrDbCon() const { return FQyrDbCon; }
    TQyrQueryType QueryType() const { return FType; }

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
    void SetReader(TQyrThreadCon* AReader);
    // Runs the statement; the number of rows affected (counted by fetching for a
    // statement that returns rows; 0 where the driver reports none). A log
    // statement queued during a SQLite transaction returns 0.
    int Execute();
    // Closes the data set and frees the driver's statement.
    void Close();
    TQyrDataSet* DataSet() { return &FDataSet; }

private:
    friend class TQyrDbCon;
    friend class TQyrThreadCon;
    TQyrParams(TQyrDbCon* ACon, TQyrThreadCon* AThreadCon, const QString& AName, TQyrQueryType AType);

    void CheckIndex(int AIndex) const;
    int IndexOrThrow(const QString& AName) const;
    void Bind(int AIndex, const QVariant& AValue);
    QSqlDatabase TargetDatabase() const;
    QSqlQuery& EnsureQuery(const QSqlDatabase& ADb, bool APrepare);
    QVariantList PositionalValues() const;
    // Runs the statement on its target connection with the bound values;
    // raises the driver's message when it fails.
    QSqlQuery& RunStatement();
    void ReleaseQuery();
    void FillDataSet(QSqlQuery& AQuery, bool AForward = false);
    void Reset(const QString& AName, TQyrQueryType AType);

    QString FName;
    TQyrDbCon* FQyrDbCon = nullptr;
    TQyrThreadCon* FThreadCon = nullptr;
    TQyrThreadCon* FReader = nullptr;
    TQyrQueryType FType = TQyrQueryType::qtMain;
    QString FSql;
    TQyrSqlParamScan FScan;
    QList<QVariant> FValues;           // one per distinct name
    std::unique_ptr<QSqlQuery> FQuery; // driver statement, made on the thread that runs it
    QString FQueryConnection;          // Qt connection name FQuery was made on
    bool FPrepared = false;
    TQyrDataSet FDataSet;
};

// The process-wide named-query cache: lower-case name → query. It does not own
// the queries; their connections do. Created and freed explicitly by the
// program (or a test); main thread only.
class TQyrNamedQueryCache {
public:
    TQyrParams* Find(const QString& AName) const { return FItems.value(AName.toLower(), nullptr); }
    void Add(const QString& AName, TQyrParams* AParams);   // raises "duplicate query name: NAME"
    void Remove(const QString& AName) { FItems.remove(AName.toLower()); }
    void RemoveConnection(const TQyrDbCon* ACon);          // drops every entry of that connection
    int Count() const { return int(FItems.size()); }

private:
    QHash<QString, TQyrParams*> FItems;
};
void CreateNamedQueryCache();              // no-op when it exists
void FreeNamedQueryCache();
TQyrNamedQueryCache* NamedQueryCache();    // nullptr when not created

// Debug confirmation of the interactive client before a statement runs. With no
// handler installed (the worker, tests) every statement runs.
enum class TQyrDebugKind { Exec, Select, Upsert };
using TQyrDebugConfirmHandler = std::function<bool(TQyrDebugKind AKind, TQyrParams* AParams, bool ACmd)>;
void SetDebugConfirmHandler(TQyrDebugConfirmHandler AHandler);
bool ConfirmDebugExec(TQyrParams* AParams);
bool ConfirmDebugSelect(TQyrParams* AParams, bool ACmd);

// ---------------------------------------------------------------------------
// Entry points of the data module, by connection object. A nullptr connection
// gives nullptr / -1 / nothing, as for a connection name that is not listed.

// GetQuery(AName, AType) and SQL text := ASql. APrepareNow prepares the
// statement at once (the variant by connection object: syntax errors raise
// here); the variant by name passes false (prepared at its first run).
TQyrParams* QueryPrepare(TQyrDbCon* AAddDb, const QString& AName, const QString& ASql,
                         TQyrQueryType AType = TQyrQueryType::qtMain, bool APrepareNow = true);
// Opens the named query (after ConfirmDebugSelect); returns its data set whether
// or not it was opened. Adds "QueryOpen: <ms>" to the debug lines. AForward
// opens it forward-only (TQyrParams::OpenForward).
TQyrDataSet* QueryOpen(TQyrDbCon* AAddDb, const QString& AName, bool ACmd = false, bool AForward = false);
// Executes the named query (after ConfirmDebugExec, -1 when declined); rows affected.
int QueryExecute(TQyrDbCon* AAddDb, const QString& AName);
// The data set of the cached query of that name on any connection; nullptr when
// the cache has none. Creates nothing.
TQyrDataSet* QueryData(const QString& AName);
// The data set of GetQuery(AName, qtMain) on that connection (creates an empty query).
TQyrDataSet* QueryData(TQyrDbCon* AAddDb, const QString& AName);
// Closes the named query and removes the name from the cache.
void QueryClose(TQyrDbCon* AAddDb, const QString& AName);

// Field-type letters of a table: lines "field=L" (lower-case field names, in
// table order), cached per connection for the life of the process. The table
// name must be a valid identifier ("invalid identifier: NAME"). nullptr without
// a connection. Letters: I 32-bit integer, F floating point, C currency, D date
// or date-time, S everything else (text, time, small and 64-bit integers,
// numeric/decimal, Boolean, binary).
const QStringList* GetTableFieldTypes(TQyrDbCon* AAddDb, const QString& ATableName);
// The letter of a field; 'S' for a field the table lacks (or no connection).
QChar GetFieldDef(TQyrDbCon* AAddDb, const QString& ATableName, const QString& AFieldName);
// The table's column names, lower-cased, in table order (query "ColumnNames").
void ColumnNames(TQyrDbCon* AAddDb, const QString& ATableName, QStringList& AColumns);
// The tables and views of the connection (its current schema; no system
// tables), sorted case-insensitively.
void GetTables(TQyrDbCon* AAddDb, QStringList& AList);
