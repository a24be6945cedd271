#pragma once
// The script module "db": numbered SQL buffers, statements and queries on
// named connections, row loops, transactions around a command, further
// connections, the record-writing keywords (upserts, table filling, table
// transfer files, migration between connections) and the SQL functions.
//
// All database work goes through the data module of the module context
// (data/DataMain.h); the variables
// module's buffers and variables are reached through the root interpreter.
// Values reach SQL only as bound parameters: a ":name" placeholder of a
// buffer's SQL takes the current line's parameter of the same name. Table,
// key and column names that come from lines, records and files must be
// identifiers. Main thread only; each root interpreter has its own instance.
//
// Install the module in the program's module list with QyrRegisterDbModule
// before roots are equipped through TQyrInterpreterModuleList::CreateModule.

#include "base/QyrStringList.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TdataMain;
class TQyrDataSet;
class TQyrDbCon;
class TQyrParams;
class TQyrThreadCon;

// Installs the factory of "db" in the module list.
void QyrRegisterDbModule(TQyrInterpreterModuleList& AList);

// One "#defline" definition of "#filltables": the source column whose change
// fills the definition's table, and the last value seen.
class TDefLineObject
{
public:
    QString FKeyColumn;
    QString FKeyColumnValue;
};

// A column value as the module writes it into slots, variables, records and
// transfer files (QyrDbValueText, sql/QyrParams.h).
QString QyrDbFieldText(const TQyrDataSet* ADataSet, int AField);

class TQyrDbModule : public TQyrTableModule<TQyrDbModule>, public IQyrSqlBuffers
{
    friend class TQyrTableModule<TQyrDbModule>;

public:
    TQyrDbModule();
    ~TQyrDbModule() override;

    // ASql := buffer AIndex, each line followed by CR LF; the buffer is then
    // emptied. Always true (a number below 1 raises "List index out of bounds").
    bool GetSqlAndClear(int AIndex, QString& ASql) override;

    // Buffer N (from 1), created empty when first named. Buffers are held
    // sparsely. A number below 1 raises "List index out of bounds (N)".
    TQyrStringList* SqlBuffer(int N);
    // The buffer's text (each line followed by CR LF) without emptying it.
    QString SqlBufferText(int N);
    // Drops every buffer.
    void ClearAllSqlBuffers() { FSqlList.clear(); }

    const TQyrStringList& DefLines() const { return FDefLines; }
    const QStringList& ImportDefs() const { return FImportDefs; }

    // How many rows the migration and the import write per batch when they
    // insert many rows at once (tests lower it to reach the batch edges).
    int MigrateBatchRows() const { return FMigrateBatchRows; }
    void SetMigrateBatchRows(int ARows);

private:
    using TKeywordHandler = void (TQyrDbModule::*)(int N);
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    using TFunctionHandler = QString (TQyrDbModule::*)(const QStringList& AParams);
    static const TQyrTable<TFunctionHandler>& FunctionTable();

    // --- shared helpers ----------------------------------------------------------
    TdataMain& Dm() const;
    // The connection name of the db parameter (replaced, lower-cased, default
    // "default"); an unknown name raises "connection not found: NAME".
    QString DbParam(const QString& AName = QStringLiteral("db"), const QString& ADefault = QStringLiteral("default"));
    TQyrDbCon* CheckedCon(const QString& AQyrConName) const;
    // Buffer N taken and emptied.
    QString TakeSql(int N);
    // Root name + "~" + ASuffix.
    QString QueryName(const QString& ASuffix) const;
    // cnd of the current line (replaced truth, default true).
    bool Cnd();
    // Logs "E" (which raises) and makes sure nothing runs after it.
    [[noreturn]] void Fail(const QString& AText) const;
    // A slot (integer >= 0) of the running interpreter, else a root variable.
    void AssignTarget(const QString& ATarget, const QString& AValue);
    // The program code stamped into progchg: the connection's program code
    // followed by the root's command name.
    QString ProgName(const QString& AQyrConName) const;
    // Opens the prepared query AName of AQyrConName.
    // AForward: one row at a time (TQyrDataSet), for loops that read each row once.
    TQyrDataSet* OpenQuery(const QString& AQyrConName, const QString& AName, bool AForward = false);
    // The pooled connection a loop reads from; given back when the loop ends.
    struct TOnceReader {
        TQyrDbCon* Con = nullptr;
        TQyrParams* Query = nullptr;
        TQyrThreadCon* Reader = nullptr;
        TOnceReader() = default;
        TOnceReader(const TOnceReader&) = delete;
        TOnceReader& operator=(const TOnceReader&) = delete;
        ~TOnceReader();
    };
    // Opens the query of a loop that reads each row once, forward-only, so the
    // rows never sit in memory together. A loop that may write through the
    // same connection (AWritesHere) reads from a pooled connection beside it:
    // its rows are those of the open, as a buffered result's are. Where no
    // second connection sees the rows (an open transaction, SQLite in memory)
    // the result is buffered.
    TQyrDataSet* OpenOnce(const QString& AQyrConName, const QString& AName, bool AWritesHere, TOnceReader& AReader);
    // When OpenBufferQuery gives no data set for a result: never (oeKeep), when
    // it is not open, when it is not open or at its end, when it is not open
    // or has no rows.
    enum TOpenEmpty { oeKeep, oeStopInactive, oeStopEof, oeStopNoRows };
    // The course of the keywords that open buffer N into targets: the buffer is
    // taken and emptied, not cnd ends there; then db, the keyword's own reads
    // that come before the prepare (AOwnBefore), Root + "~" + db prepared with
    // the line's parameters, the own reads that come after it (AOwnAfter), and
    // the query opened. nullptr when the keyword has nothing more to do.
    TQyrDataSet* OpenBufferQuery(int N, TOpenEmpty AEmpty, const std::function<void()>& AOwnBefore = {},
                                 const std::function<void()>& AOwnAfter = {});
    // The list of the line's n in the var module: a text buffer appended to
    // (n default 1), a text buffer or a category list that needs n >= 1 and is
    // emptied when clr (default true). Failures name AKeyword.
    enum TListParam { lpText, lpTextCleared, lpKatCleared };
    TQyrStringList* ListParam(const QString& AKeyword, TListParam AKind);
    // The named query's data set on any connection; nullptr when unknown.
    TQyrDataSet* CachedData(const QString& AName) const;

    // --- keywords ----------------------------------------------------------------
    void KwSql(int N);
    void KwSqlLine(int N);
    void KwSqlText(int N);
    void KwSqlClear(int N);
    void KwSqlClearAll(int N);
    void KwSqlExec(int N);
    void KwSqlOpen(int N);
    void KwSqlOpenVal(int N);
    void KwSqlOpenValRows(int N);
    void KwSqlOpenValList(int N);
    void KwSqlOpenTvl(int N);
    void KwSqlOpenKvl(int N);
    void KwDefLine(int N);
    void KwFillTables(int N);
    void KwInTransaction(int N);
    void KwUpsert(int N);
    void KwUpsert2(int N);
    void KwDebugFullRow(int N);
    void KwExportTables(int N);
    void KwImportDefs(int N);
    void KwImportTables(int N);
    void KwMigrate(int N);
    void KwDbAdd(int N);

    // --- functions ---------------------------------------------------------------
    QString FnSql(const QStringList& AParams);
    QString FnSqlText(const QStringList& AParams);
    QString FnSqlConcat(const QStringList& AParams);
    QString FnSqlNvl(const QStringList& AParams);
    QString FnData(const QStringList& AParams);
    QString FnIsNull(const QStringList& AParams);
    QString FnDataXml(const QStringList& AParams);
    QString FnDDef(const QStringList& AParams);

    // --- record writing (QyrDbTransfer.cpp) ---------------------------------------
    void FillDefinition(int AIndex, const QString& AQyrConName, TQyrDataSet* ARow, bool AHst);
    // Appends the table's rows in the transfer format to AText (UTF-8); AWrite
    // takes the text whenever it has grown large and empties it.
    void ExportTable(const QString& AQyrConName, const QString& ATable, QByteArray& AText,
                     const std::function<void(QByteArray&)>& AWrite);
    void ImportFile(const QString& AFileName, const QString& AQyrConName);
    // One row of "#sql_migrate" through the record upsert.
    void MigrateRow(const QStringList& AColumns, const QStringList& ATexts, const QString& ADest, const QString& ATable, const QString& AKey, bool AHst,
                    const QString& AMode, const QString& AProg);

    std::map<int, std::unique_ptr<TQyrStringList>> FSqlList;
    TQyrStringList FDefLines;   // definition text, object TDefLineObject
    QStringList FImportDefs;
    // Loop names of the "#sql_open" loops that run at the moment.
    QSet<QString> FOpenLoops;
    int FMigrateBatchRows = 1000;
};
