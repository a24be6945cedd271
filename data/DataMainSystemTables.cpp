// TdataMain's system-table and upsert operations, delegated to their units.

#include "data/DataMain.h"

#include "base/QyrError.h"
#include "data/QyrSystemTables.h"

// Each delegating method here wraps this object in a temporary TQyrSystemTables that lives for one
// statement. Nothing kept in that temporary survives the call, so lasting state has to sit
// elsewhere. ACode is handed on without clearing it; TQyrCommandCache::ReadCommand empties its
// list before calling this.
bool TdataMain::GetCommand(const QString& AName, QStringList& ACode)
{
    return TQyrSystemTables(*this).GetCommand(AName, ACode);
}

// ADateChg is a non-const reference that goes straight through, so the caller's variable may
// change during the call.
bool TdataMain::WriteCommand(const QString& AQyrConName, const QString& AId, const QString& AName,
                             const QString& ACode, const QString& AParent, QChar AMode, QDateTime& ADateChg)
{
    return TQyrSystemTables(*this).WriteCommand(AQyrConName, AId, AName, ACode, AParent, AMode, ADateChg);
}

// TQyrDataCache::RefreshUserGroups takes an empty result as the signal to use its built-in
// statement.
QString TdataMain::GetSqlTextFromDevtext(const QString& AName, const QString& ADriverName)
{
    return TQyrSystemTables(*this).GetSqlTextFromDevtext(AName, ADriverName);
}

QString TdataMain::GetHistSqlStatement(const QString& AQyrConName, const QString& ATableName,
                                       const QString& AKeyName, const QString& AKeyValue)
{
    return TQyrSystemTables(*this).GetHistSqlStatement(AQyrConName, ATableName, AKeyName, AKeyValue);
}

bool TdataMain::GetDataMemoHistTable(QString& ATableName, QString& AKeyName)
{
    return TQyrSystemTables(*this).GetDataMemoHistTable(ATableName, AKeyName);
}

bool TdataMain::LoadDataMemo(const QString& AItem, const QString& ARef, QString& AId, QString& AText)
{
    return TQyrSystemTables(*this).LoadDataMemo(AItem, ARef, AId, AText);
}

void TdataMain::SaveDataMemo(const QString& AItem, const QString& ARef, const QString& AId, const QString& AText,
                             const QString& AFunctionName)
{
    TQyrSystemTables(*this).SaveDataMemo(AItem, ARef, AId, AText, AFunctionName);
}

// TQyrDataCache::Fill arrives here with a list the cache owns; the pointer is passed along
// unchecked and ownership does not move.
void TdataMain::RefreshLookup(const QString& AName, TQyrComboHelper* AHelper)
{
    TQyrSystemTables(*this).RefreshLookup(AName, AHelper);
}

void TdataMain::RefreshSpecial(const QString& AName, TQyrComboHelper* AHelper)
{
    TQyrSystemTables(*this).RefreshSpecial(AName, AHelper);
}

QString TdataMain::ReplaceSqlFunction(const QString& AText) { return TQyrSystemTables(*this).ReplaceSqlFunction(AText); }

QString TdataMain::GetUserInfo(const QString& AName, const QString& AParam)
{
    return TQyrSystemTables(*this).GetUserInfo(AName, AParam);
}

QString TdataMain::GetDefaultUserIdent() { return TQyrSystemTables(*this).GetDefaultUserIdent(); }

QString TdataMain::AddLimit(const QString& AQyrConName, int AValue)
{
    return TQyrSystemTables(*this).AddLimit(AQyrConName, AValue);
}

QString TdataMain::GetLimitedSelect(const QString& AQyrConName, const QString& ATableName, int AValue)
{
    return TQyrSystemTables(*this).GetLimitedSelect(AQyrConName, ATableName, AValue);
}

int TdataMain::ColumnConvert(const QString& ATableName, const QString& AKeyName, const QString& AColumnName,
                             int AConvert)
{
    return TQyrSystemTables(*this).ColumnConvert(ATableName, AKeyName, AColumnName, AConvert);
}

void TdataMain::Sync2Desc(const QString& ATableName, const QString& AKeyName, const QString& AWhere)
{
    TQyrSystemTables(*this).Sync2Desc(ATableName, AKeyName, AWhere);
}

// The record comes as a pointer but the free function takes a reference, so null is refused before
// it is dereferenced. The leading :: is required: inside a member, the plain name would find this
// method and hide the free function. AMultiLineFields arrives by value and is moved on, so it must
// not be read after the call.
void TdataMain::UpsertIni(TStringIniFile* AIni, const QString& AQyrConName, const QString& AProg,
                          int& ARowAffected, TQyrMultiLineFields AMultiLineFields)
{
    if (!AIni)
        throw EQyrError(QStringLiteral("upsert: no record"));
    ::UpsertIni(*this, *AIni, AQyrConName, AProg, ARowAffected, std::move(AMultiLineFields));
}

void TdataMain::UpsertIni2(TStringIniFile* AIni, const QString& AQyrConName, const QString& AProg,
                           const QString& ASql, const std::vector<TQyrUpsertKeyParam>& AKeyParams,
                           int& ARowAffected, QString& AKeyValue, TUpsert2KeyValue AUpsert2KeyValue,
                           TQyrMultiLineFields AMultiLineFields)
{
    // Runs before any work, so ARowAffected and AKeyValue keep the caller's values when it raises.
    if (!AIni)
        throw EQyrError(QStringLiteral("upsert: no record"));
    ::UpsertIni2(*this, *AIni, AQyrConName, AProg, ASql, AKeyParams, ARowAffected, AKeyValue, AUpsert2KeyValue,
                 std::move(AMultiLineFields));
}
