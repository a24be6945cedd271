#pragma once
// The data module's operations on the system tables: commands (read, with the
// built-in "xlive", and written with an optimistic check of datechg),
// developer texts per SQL dialect, the history statement of a record, memos,
// lookup and special lists, the logged-in user's data and a few dialect
// helpers. A thin object over one TdataMain; make one where needed.
//
// Every statement runs as a named query of the connection. Values are bound;
// table, key and column names that reach SQL text must be identifiers
// ("invalid identifier: NAME"). Errors are EQyrError. Main thread only.

#include "sql/QyrDbCon.h"
#include "base/QyrTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TdataMain;
class TQyrComboHelper;
class TQyrParams;

class TQyrSystemTables
{
public:
    // ADataMain must outlive the object.
    explicit TQyrSystemTables(TdataMain& ADataMain);

    // "xlive" (exact) appends its one line to ACode and gives true. Otherwise
    // the code of the command AName (query "command" on the default
    // connection, name bound as given): ACode := its lines and true, or
    // ACode emptied and false when there is no such command.
    bool GetCommand(const QString& AName, QStringList& ACode);
    // The same code as one text (lines not split).
    bool GetCommandText(const QString& AName, QString& ACode);
    // The same; a code of plain ASCII may come one byte a character in
    // AAscii, and ACode then stays empty.
    bool GetCommandAscii(const QString& AName, QByteArray& AAscii, QString& ACode);

    // Writes a command row on the named connection. AMode 'I' inserts, 'U'
    // updates the row AId whose datechg still equals ADateChg, 'A' counts
    // the rows of AId and goes on as 'U' or 'I'. ADateChg := now (also when
    // the optimistic check fails). True when exactly one row was written;
    // any other mode gives false and changes nothing.
    bool WriteCommand(const QString& AQyrConName, const QString& AId, const QString& AName, const QString& ACode,
                      const QString& AParent, QChar AMode, QDateTime& ADateChg);

    // The developer text AName for the dialect ADriverName (empty: the data
    // module's driver): the child named after the dialect, else the parent,
    // else empty; with its $-functions replaced.
    QString GetSqlTextFromDevtext(const QString& AName, const QString& ADriverName = QString());

    // The statement listing the history of one record: the developer text
    // "_history" (its child named after the connection first), else the
    // built-in one of the connection's generation, filled with the table and
    // key names. The key value is not placed into the text: the statement
    // carries the parameter :khistkey (HistKeyParam) in its place, which the
    // caller binds to the key value (PrepareHistQuery does both).
    QString GetHistSqlStatement(const QString& AQyrConName, const QString& ATableName, const QString& AKeyName,
                                const QString& AKeyValue);
    static const QString& HistKeyParam();
    // GetHistSqlStatement prepared as the named query AQueryName of the
    // connection, with khistkey bound to AKeyValue.
    TQyrParams* PrepareHistQuery(const QString& AQyrConName, const QString& AQueryName, const QString& ATableName,
                                 const QString& AKeyName, const QString& AKeyValue);

    // "data_memo" ("velkor.data_memo" for bg303ZORV) and "data_memo_id"; true.
    bool GetDataMemoHistTable(QString& ATableName, QString& AKeyName);
    // The memo of item and reference: true with AId and AText set, or false
    // with both unchanged.
    bool LoadDataMemo(const QString& AItem, const QString& ARef, QString& AId, QString& AText);
    // AId empty inserts a new memo row (new GUID id), otherwise updates row AId.
    // progchg := ("QYC - " + AFunctionName) cut to 20 characters.
    void SaveDataMemo(const QString& AItem, const QString& ARef, const QString& AId, const QString& AText,
                      const QString& AFunctionName);

    // Refills AHelper with the lookup list AName (statement of TDataHistSql).
    void RefreshLookup(const QString& AName, TQyrComboHelper* AHelper);
    // Refills AHelper from the SQL of the special list AName (query
    // "system_special"); an absent row or empty code leaves AHelper as it was.
    void RefreshSpecial(const QString& AName, TQyrComboHelper* AHelper);
    // AText with its $-functions replaced by the data cache's interpreter (the
    // data module's interpreter); unchanged without one.
    QString ReplaceSqlFunction(const QString& AText);

    // AName "usrid" and a logged-in user: the user's firstname, lastname,
    // tel, email or shortname by AParam, else user_user_id. Otherwise "".
    QString GetUserInfo(const QString& AName, const QString& AParam);
    // UserId for a bg303ZORV default connection, UserGuid otherwise.
    QString GetDefaultUserIdent();
    // " limit N" where the connection's dialect limits a select at its end (PostgreSQL), else "".
    QString AddLimit(const QString& AQyrConName, int AValue);
    // "select * from T limit N" (postgres), "select top N * from T" (mssql),
    // "select * from T" otherwise.
    QString GetLimitedSelect(const QString& AQyrConName, const QString& ATableName, int AValue);
    // With AConvert 0: every text of the column that reads as a date-time in
    // the process's format is rewritten as "yyyy-mm-dd hh:nn:ss"; the number
    // of rows rewritten. Other values rewrite nothing.
    int ColumnConvert(const QString& ATableName, const QString& AKeyName, const QString& AColumnName, int AConvert);
    void Sync2Desc(const QString& ATableName, const QString& AKeyName, const QString& AWhere);

    // The change user of a connection: UserId for bg303ZORV, UserGuid otherwise.
    QString ChangeUser(const TQyrDbCon& ACon) const;
    // The default connection; raises "not connected: no default connection".
    TQyrDbCon& DefaultCon() const;
    // The listed connection of that name; raises "unknown connection: NAME".
    TQyrDbCon& Con(const QString& AQyrConName) const;

private:
    bool ReadCommandCode(const QString& AName, QByteArray* AAscii, QString& ACode);
    TdataMain& FDm;
};

