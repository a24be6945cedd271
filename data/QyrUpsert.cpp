/*
 * Turns a table name, a key and column texts into one bound insert or update. UpsertRecord and
 * UpsertIni2 both drive a TUpsert: it loads the table's type letters, converts each text to a
 * TQyrUpsertValue, builds SQL from the checked names and binds by parameter name. UpsertRecord is
 * given the key value, while UpsertIni2 finds it with a filter query or makes one. UpsertIni wraps
 * UpsertRecord and copies changed stamps and the insert flag back to the ini form. The order
 * matters: types first, then stamps, then columns, then the key value, and only then a statement
 * that binds them.
 */
#include "data/QyrUpsert.h"

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "data/QyrSystemTables.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "base/StringIniFile.h"

#include <QHash>

#include <utility>

namespace {

const QString kAdditional = QStringLiteral("Additional");
const QString kData = QStringLiteral("Data");

// Stamps are left out when rows are compared: datechg is set to the current time, so a stamped
// record would practically never equal the stored row.
bool IsStampColumn(const QString& AColumn)
{
    return SameText(AColumn, QStringLiteral("usrchg")) || SameText(AColumn, QStringLiteral("datechg")) ||
           SameText(AColumn, QStringLiteral("progchg"));
}

// For these letters an empty text becomes NULL and other text has to parse. A column of any other
// letter is plain text, where empty stays empty.
bool IsTypedLetter(QChar ALetter)
{
    return ALetter == u'C' || ALetter == u'D' || ALetter == u'F' || ALetter == u'I';
}

// What a value that does not read should have been, for the upsert's message.
QString TypeName(QChar ALetter)
{
    // The default stands for I: Read gives false only for C, D, F and I, so no text column gets
    // here.
    switch (ALetter.unicode()) {
    case u'C': return QStringLiteral("currency amount");
    case u'D': return QStringLiteral("date-time");
    case u'F': return QStringLiteral("number");
    default: return QStringLiteral("integer");
    }
}

// One upsert on one table. Call Start, then Stamp if wanted, ReadColumns and SetKeyValue before
// any statement that binds columns or key. The record is held by reference, but FColumns and
// FValues are copies, so a column Set later counts only after another ReadColumns.
class TUpsert
{
public:
    // All statements of the upsert share this one query name, so a result has to be read out
    // before the next Prepare.
    TUpsert(TdataMain& ADm, TQyrUpsertRecord& ARec, const QString& AQyrConName, const TQyrStringList* AMultiLines,
            bool AUpsert2, TQyrUpsertCache* ACache = nullptr)
        : FDm(ADm), FRec(ARec), FMultiLines(AMultiLines), FUpsert2(AUpsert2), FCache(ACache),
          FCon(TQyrSystemTables(ADm).Con(AQyrConName)), FQueryName(QStringLiteral("intern upsert~") + AQyrConName)
    {
    }

    // Checks table and key, loads the table's column types.
    void Start(const QString& ATable, const QString& AKey)
    {
        FTable = ATable;
        FKey = AKey;
        // Both names are joined into the SQL text and cannot be bound, so they are checked before
        // anything else uses them.
        CheckSqlIdentifier(FTable);
        CheckSqlIdentifier(FKey);
        if (FCache) {
            for (const auto& table : FCache->Tables) {
                // The connection is matched by address and the table by exact spelling, so a table
                // written in another case gets an entry of its own.
                if (table->Con == &FCon && table->Table == FTable) {
                    FLetters = &table->Letters;
                    break;
                }
            }
        }
        if (!FLetters)
            LoadLetters();
        // Also catches an empty type list: with no columns loaded the key is unknown, and the
        // upsert stops here.
        if (!FLetters->contains(LowerCase(FKey)))
            throw EQyrError(QStringLiteral("upsert: unknown column %1 in table %2").arg(FKey, FTable));
    }

    // The table's column types from the connection's cache; with a cache of
    // the save, parsed once per table.
    void LoadLetters()
    {
        // A missing table must not spoil an open PostgreSQL transaction; a
        // table read before needs no statement (and so no savepoint) at all.
        const QStringList* lines = FCon.CachedFieldTypes(LowerCase(FTable));
        QString error;
        // The tolerant read runs only when the connection has no cached types. The lambda fills
        // lines, which may still be null after a read that raised nothing.
        if (!lines && !FCon.RunTolerant([&] { lines = GetTableFieldTypes(&FCon, FTable); }, &error))
            throw EQyrError(QStringLiteral("upsert: table %1 cannot be read: %2").arg(FTable, error));
        FOwnLetters.clear();
        if (lines) {
            for (const QString& line : *lines) {
                // A line "amount=C" gives amount the letter C. With no "=" eq is -1, left(-1)
                // returns the whole line as the name, and the letter is S; "amount=" gives S too.
                // Lookups use lower-case names, so the lines must carry them that way.
                const qsizetype eq = line.lastIndexOf(u'=');
                FOwnLetters.insert(line.left(eq), eq >= 0 && eq + 1 < line.size() ? line.at(eq + 1) : QChar(u'S'));
            }
        }
        FLetters = &FOwnLetters;
        // Types declined in the debug dialog are asked for again next time.
        if (FCache && lines) {
            auto table = std::make_unique<TQyrUpsertCache::TTable>();
            table->Con = &FCon;
            table->Table = FTable;
            table->Letters = std::move(FOwnLetters);
            // FOwnLetters has just been moved from, so the pointer must go to the cached map. The
            // table lives on the heap behind a unique_ptr, so its address holds when the vector
            // grows.
            FLetters = &table->Letters;
            FCache->Tables.push_back(std::move(table));
        }
    }

    // Sets the stamps as ordinary columns of the record, so it must run before ReadColumns, and
    // the table must have all three. datechg is written as text and converted back by its column's
    // letter like any other value.
    void Stamp(const QString& AProg)
    {
        const bool zorv = FCon.QyrGen() == TQyrGeneration::bg303ZORV;
        FRec.Set(QStringLiteral("usrchg"), zorv ? FDm.UserId() : FDm.UserGuid());
        FRec.Set(QStringLiteral("datechg"), DateTimeToStr(Now()));
        FRec.Set(QStringLiteral("progchg"), AProg.left(zorv ? 20 : 40));
    }

    // Reads the columns of [Data] and converts every value; raises naming the
    // first column that is no identifier, missing from the table, or whose
    // value does not read as its type.
    void ReadColumns()
    {
        // Both copies are rebuilt from the record, so a second call after a Set picks up the new
        // column and value.
        FColumns = FRec.Columns();
        FValues.clear();
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            const QString& column = FColumns.at(i);
            CheckSqlIdentifier(column);
            const QString lower = LowerCase(column);
            const auto letter = FLetters->constFind(lower);
            if (letter == FLetters->constEnd())
                throw EQyrError(QStringLiteral("upsert: unknown column %1 in table %2").arg(column, FTable));
            // Columns and values are parallel lists, so index i gives the text that belongs to
            // this column.
            FValues.insert(lower, Convert(column, *letter, FRec.Values().at(i)));
        }
    }

    void SetKeyValue(const QString& AKeyValue)
    {
        // The key value is converted by the key column's own letter, so an integer key "12x"
        // raises here and not in the database.
        FKeyValue = Convert(FKey, Letter(FKey), AKeyValue);
        // The key's parameter must not meet a column's.
        FKeyParam = QStringLiteral("qyr_keyvalue");
        // The key column may also be among the written columns, so the where clause needs a name
        // no column has. If the table has a column qyr_keyvalue, the parameter becomes
        // qyr_keyvalue1, then qyr_keyvalue2 and so on.
        for (int n = 1; FLetters->contains(FKeyParam); ++n)
            FKeyParam = QStringLiteral("qyr_keyvalue%1").arg(n);
    }

    // The insert or update of the current columns; a save writing row after
    // row reuses the text, so the prepared statement stays.
    QString WriteSql(bool AInsert) const
    {
        if (!FCache)
            return AInsert ? InsertSql() : UpdateSql();
        TQyrUpsertCache::TStatement& last = FCache->LastStatement;
        // Everything the text is built from is compared, the order of the columns included. An
        // empty Sql marks a cache that holds no statement yet. The connection is not compared
        // because the text does not depend on it.
        if (last.Sql.isEmpty() || last.Insert != AInsert || last.Table != FTable || last.Key != FKey ||
            last.KeyParam != FKeyParam || last.Columns != FColumns) {
            last.Sql = AInsert ? InsertSql() : UpdateSql();
            last.Insert = AInsert;
            last.Table = FTable;
            last.Key = FKey;
            last.KeyParam = FKeyParam;
            last.Columns = FColumns;
        }
        return last.Sql;
    }

    // Columns id and name give "insert into T (id, name) values (:id, :name)", with a line break
    // before values. The key is written only if it is one of the columns; SetKeyValue alone does
    // not add it.
    QString InsertSql() const
    {
        QStringList params;
        for (const QString& column : FColumns)
            params << QLatin1Char(':') + column;
        return QStringLiteral("insert into %1 (%2) \r\nvalues (%3)")
            .arg(FTable, FColumns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    }

    // For key id and columns id and name the text is "update T set id = :id, name = :name where id
    // = :qyr_keyvalue". The new and the searched key are separate parameters.
    QString UpdateSql() const
    {
        QStringList sets;
        for (const QString& column : FColumns)
            sets << column + QStringLiteral(" = :") + column;
        return QStringLiteral("update %1 set %2 where %3 = :%4")
            .arg(FTable, sets.join(QStringLiteral(", ")), FKey, FKeyParam);
    }

    QString KeyCondition() const { return FKey + QStringLiteral(" = :") + FKeyParam; }

    // The condition of an identical row: every column but the stamps. With
    // ANullTest, empty typed values (and, where the dialect makes empty text NULL, every empty value) test
    // for NULL.
    QStringList ValueConditions(bool ANullTest) const
    {
        const bool emptyIsNull = FCon.Dialect().EmptyTextIsNull();
        QStringList conditions;
        for (const QString& column : FColumns) {
            if (IsStampColumn(column))
                continue;
            // "column = NULL" is never true in SQL, so an empty amount of letter C must become
            // "amount is null" to match a stored NULL. Without ANullTest such a row is not found
            // identical and the update runs.
            const bool nullTest = ANullTest && ColumnText(column).isEmpty() &&
                                  (emptyIsNull || IsTypedLetter(Letter(column)));
            conditions << column + (nullTest ? QStringLiteral(" is null") : QStringLiteral(" = :") + column);
        }
        return conditions;
    }

    // True when a row matches ACondition.
    bool RowExists(const QString& ACondition)
    {
        // Only the parameters named in the condition are bound, so the same BindAll serves this
        // count and the writing statements. count(*) gives a row even when nothing matches, so the
        // value decides.
        Prepare(QStringLiteral("select count(*) as cnt from %1 where %2").arg(FTable, ACondition));
        TQyrDataSet* ds = QueryOpen(&FCon, FQueryName);
        return ds->Active() && !ds->Eof() && ds->Value(QStringLiteral("cnt")).toLongLong() != 0;
    }

    TQyrParams* Prepare(const QString& ASql)
    {
        TQyrParams* q = QueryPrepare(&FCon, FQueryName, ASql, TQyrQueryType::qtMain, false);
        BindAll(q);
        return q;
    }

    int Execute(const QString& ASql)
    {
        Prepare(ASql);
        return QueryExecute(&FCon, FQueryName);
    }

    TQyrDbCon& Con() { return FCon; }
    const QStringList& Columns() const { return FColumns; }
    const QString& QueryName() const { return FQueryName; }

private:
    QChar Letter(const QString& AColumn) const { return FLetters->value(LowerCase(AColumn), u'S'); }

    // The column's multi-line value when one is given, else its [Data] text.
    const TQyrStringList* MultiLines(const QString& AColumn) const
    {
        // A listed column without a list object gives null here, which ColumnText turns into empty
        // text; it does not fall back to the [Data] text.
        const int index = FMultiLines ? FMultiLines->IndexOf(AColumn) : -1;
        return index >= 0 ? FMultiLines->ObjectAs<TQyrStringList>(index) : nullptr;
    }
    bool HasMultiLines(const QString& AColumn) const { return FMultiLines && FMultiLines->IndexOf(AColumn) >= 0; }
    QString ColumnText(const QString& AColumn) const
    {
        if (HasMultiLines(AColumn)) {
            const TQyrStringList* lines = MultiLines(AColumn);
            return lines ? lines->Lines().join(CrLf()) : QString();
        }
        return FRec.Value(AColumn);
    }

    // Converted before any statement runs, so a value that does not read
    // stops the upsert before anything is written.
    TQyrUpsertValue Convert(const QString& AColumn, QChar ALetter, const QString& AValue) const
    {
        // A fresh value has the kind bkNull, so returning it unread binds NULL.
        TQyrUpsertValue v;
        const QChar letter = ALetter;
        // Upsert2 binds an empty text as NULL where the database makes no
        // difference (typed columns read empty as NULL anyway).
        if (FUpsert2 && AValue.isEmpty() && FCon.Dialect().EmptyTextIsNull())
            return v;
        if (!v.Read(letter, AValue))
            throw EQyrError(QStringLiteral("upsert: the value '%1' of the column %2 (table %3) is not a valid %4")
                                .arg(AValue, AColumn, FTable, TypeName(letter)));
        return v;
    }

    // Goes by the names found in the prepared statement, so the order and number of parameters may
    // differ between the count, insert and update texts.
    void BindAll(TQyrParams* AQuery) const
    {
        for (int i = 0; i < AQuery->Count(); ++i) {
            const QString name = LowerCase(AQuery->GetParamName(i));
            // Tested first, as this name belongs to no column and would find no entry in FValues.
            if (name == FKeyParam) {
                FKeyValue.BindTo(AQuery, i);
                continue;
            }
            // Multi-line text is bound as text whatever the column's letter. It only supplies the
            // value: the column must still be in [Data] to appear in the SQL, and its [Data] text
            // must still convert.
            if (HasMultiLines(name)) {
                AQuery->ParamAsString(i, ColumnText(name));
                continue;
            }
            FValues.value(name).BindTo(AQuery, i);
        }
    }

    TdataMain& FDm;
    // The caller's own record: stamps and a changed key set through it are visible to the caller.
    TQyrUpsertRecord& FRec;
    const TQyrStringList* FMultiLines;
    bool FUpsert2;
    TQyrUpsertCache* FCache;
    TQyrDbCon& FCon;
    QString FQueryName;
    QString FTable;
    QString FKey;
    // Points into the cache's table or at FOwnLetters; null until Start has found or loaded the
    // types.
    const QHash<QString, QChar>* FLetters = nullptr;   // lower-case column -> type letter
    QHash<QString, QChar> FOwnLetters;                // without a cache
    QStringList FColumns;
    QHash<QString, TQyrUpsertValue> FValues;   // lower-case column
    TQyrUpsertValue FKeyValue;
    QString FKeyParam;
};

[[noreturn]] void MissingPart(const QString& APart, const QString& AText)
{
    throw EQyrError(QStringLiteral("upsert: the record has no %1 - %2").arg(APart, AText));
}

}  // namespace

bool TQyrUpsertValue::Read(QChar ALetter, const QString& AText)
{
    // Tested before parsing, since an empty text is a valid NULL for these letters and not a
    // failed number or date.
    if (IsTypedLetter(ALetter) && AText.isEmpty()) {
        Kind = bkNull;
        return true;
    }
    switch (ALetter.unicode()) {
    case u'C':
        Kind = bkCurr;
        return TryStrToCurr(AText, Curr);
    case u'D': {
        TDateTime d = 0;
        if (!TryStrToDateTime(AText, d))
            return false;
        Date = QDateTimeFromDateTime(d);
        Kind = bkDate;
        return true;
    }
    case u'F':
        Kind = bkFloat;
        return TryStrToFloat(AText, Float);
    case u'I':
        // SQLite integers are 64 bits wide.
        Kind = bkInt;
        return TryStrToInt64(AText, Int);
    default:
        Kind = bkText;
        Text = AText;
        return true;
    }
}

void TQyrUpsertValue::BindTo(TQyrParams* AQuery, int AIndex) const
{
    // Kind alone decides which member is read; the other members keep their defaults.
    switch (Kind) {
    case bkNull: AQuery->ParamNull(AIndex); break;
    case bkText: AQuery->ParamAsString(AIndex, Text); break;
    case bkInt: AQuery->ParamAsInteger(AIndex, Int); break;
    case bkFloat: AQuery->ParamAsFloat(AIndex, Float); break;
    case bkCurr: AQuery->ParamAsCurrency(AIndex, Curr); break;
    case bkDate: AQuery->ParamAsDateTime(AIndex, Date); break;
    }
}

// Missing entries read as empty text or false, so the callers check for table and key themselves.
// Columns keep the order in which ReadSection lists them, and that order goes into the SQL.
TQyrUpsertRecord TQyrUpsertRecord::FromIni(const TStringIniFile& AIni)
{
    TQyrUpsertRecord record;
    record.Table = AIni.ReadString(kAdditional, QStringLiteral("t"), QString());
    record.Key = AIni.ReadString(kAdditional, QStringLiteral("k"), QString());
    record.KeyValue = AIni.ReadString(kAdditional, QStringLiteral("kv"), QString());
    record.Hst = AIni.ReadBool(kAdditional, QStringLiteral("hst"), false);
    record.Ins = AIni.ReadBool(kAdditional, QStringLiteral("ins"), false);
    record.AutoIns = AIni.ReadBool(kAdditional, QStringLiteral("autoins"), false);
    record.CheckUpdate = AIni.ReadBool(kAdditional, QStringLiteral("checkupdate"), false);
    AIni.ReadSection(kData, record.FColumns);
    record.FValues.reserve(record.FColumns.size());
    // One value is added per column, which keeps the two lists parallel; the other methods index
    // both with the same number.
    for (const QString& column : std::as_const(record.FColumns))
        record.FValues << AIni.ReadString(kData, column, QString());
    return record;
}

void TQyrUpsertRecord::Clear()
{
    *this = TQyrUpsertRecord();
}

// Up to 16 columns are compared one by one; from the 17th on the hash is used. Gives -1 for an
// unknown column.
int TQyrUpsertRecord::IndexOf(const QString& AColumn) const
{
    // A few columns compare faster than they hash.
    constexpr qsizetype kScanned = 16;
    if (FColumns.size() <= kScanned) {
        for (qsizetype i = 0; i < FColumns.size(); ++i)
            if (SameText(FColumns.at(i), AColumn))
                return int(i);
        return -1;
    }
    // FIndexed counts the columns already hashed, so only new ones are added: the first call with
    // 17 columns hashes 0 to 16, and after one more Set just 17. This holds because columns are
    // only appended, and Clear resets the count with the lists.
    for (; FIndexed < FColumns.size(); ++FIndexed)
        FIndex.insert(LowerCase(FColumns.at(FIndexed)), FIndexed);
    return FIndex.value(LowerCase(AColumn), -1);
}

void TQyrUpsertRecord::Set(const QString& AColumn, const QString& AValue)
{
    const int i = IndexOf(AColumn);
    if (i >= 0) {
        FValues[i] = AValue;
        return;
    }
    // Both lists must grow together. The hash is not touched here; the next IndexOf adds the
    // column if the record is wide enough.
    FColumns << AColumn;
    FValues << AValue;
}

// An unknown column and an empty one both give an empty text; use IndexOf to tell them apart.
QString TQyrUpsertRecord::Value(const QString& AColumn) const
{
    const int i = IndexOf(AColumn);
    return i >= 0 ? FValues.at(i) : QString();
}

namespace {

// The ini form is changed as the upsert changes the record: callers may read
// the stamps and the insert flag back.
void WriteBack(const TQyrUpsertRecord& ARecord, bool AInsBefore, TStringIniFile& AIni)
{
    if (ARecord.Hst) {
        for (const QString& stamp : {QStringLiteral("usrchg"), QStringLiteral("datechg"), QStringLiteral("progchg")}) {
            const int i = ARecord.IndexOf(stamp);
            // The stamps can be absent although Hst is set, when the upsert raised before Stamp
            // ran.
            if (i >= 0)
                AIni.WriteString(kData, stamp, ARecord.Values().at(i));
        }
    }
    // Written only when the upsert itself turned the flag on, which happens when AutoIns finds no
    // row.
    if (ARecord.Ins && !AInsBefore)
        AIni.WriteBool(kAdditional, QStringLiteral("ins"), true);
}

}  // namespace

void UpsertIni(TdataMain& ADataMain, TStringIniFile& AIni, const QString& AQyrConName, const QString& AProg,
               int& ARowAffected, TQyrMultiLineFields AMultiLineFields)
{
    TQyrUpsertRecord record = TQyrUpsertRecord::FromIni(AIni);
    // Kept from before the call, because UpsertRecord may set record.Ins and WriteBack needs both
    // states.
    const bool ins = record.Ins;
    try {
        UpsertRecord(ADataMain, record, AQyrConName, AProg, ARowAffected, std::move(AMultiLineFields));
    } catch (...) {
        // The ini form gets the stamps and the flag on failure too, and then the error goes on to
        // the caller unchanged.
        WriteBack(record, ins, AIni);
        throw;
    }
    WriteBack(record, ins, AIni);
}

void UpsertRecord(TdataMain& ADataMain, TQyrUpsertRecord& ARecord, const QString& AQyrConName, const QString& AProg,
                  int& ARowAffected, TQyrMultiLineFields AMultiLineFields, TQyrUpsertCache* ACache)
{
    // These are references into the record, not copies, so the record's table and key must not
    // change while the upsert runs.
    const QString& table = ARecord.Table;
    const QString& key = ARecord.Key;
    const QString& keyValue = ARecord.KeyValue;
    if (table.isEmpty() || key.isEmpty() || keyValue.isEmpty()) {
        const QString text =
            QStringLiteral("Upsert   Database: %1   LTableName: %2   LKeyField: %3   LKeyValue: %4")
                .arg(AQyrConName, table, key, keyValue);
        // Names the first missing part in the order table, key column, key value; the text after
        // it shows all of them.
        MissingPart(table.isEmpty() ? QStringLiteral("table (t)")
                    : key.isEmpty() ? QStringLiteral("key column (k)")
                                    : QStringLiteral("key value (kv)"),
                    text);
    }

    // The object borrows the multi-line list. The parameter still owns it and is destroyed after
    // up, so the pointer holds for the whole call.
    TUpsert up(ADataMain, ARecord, AQyrConName, AMultiLineFields.get(), false, ACache);
    up.Start(table, key);
    if (ARecord.Hst)
        up.Stamp(AProg);
    up.ReadColumns();
    // Stamps count as columns, so a record with Hst and an empty [Data] passes this check.
    if (up.Columns().isEmpty())
        throw EQyrError(QStringLiteral("upsert: the record has no column to write ([Data] is empty)"));
    up.SetKeyValue(keyValue);

    // Needs SetKeyValue first, as the count binds the key. A row that is found leaves Ins as it
    // was given.
    if (ARecord.AutoIns && !up.RowExists(up.KeyCondition()))
        ARecord.Ins = true;

    QString sql;
    if (ARecord.Ins) {
        sql = up.WriteSql(true);
    } else {
        if (ARecord.CheckUpdate) {
            // Only the row of this key counts as identical.
            QStringList conditions = up.ValueConditions(false);
            // For key id and columns name and datechg the condition is "id = :qyr_keyvalue and
            // name = :name"; without the first part any other row with that name would stop the
            // update.
            conditions.prepend(up.KeyCondition());
            if (up.RowExists(conditions.join(QStringLiteral(" and "))))
                return;
        }
        sql = up.WriteSql(false);
    }
    ARowAffected = up.Execute(sql);
}

void UpsertIni2(TdataMain& ADataMain, TStringIniFile& AIni, const QString& AQyrConName, const QString& AProg,
                const QString& ASql, const std::vector<TQyrUpsertKeyParam>& AKeyParams, int& ARowAffected,
                QString& AKeyValue, TUpsert2KeyValue AUpsert2KeyValue, TQyrMultiLineFields AMultiLineFields)
{
    const QString table = AIni.ReadString(kAdditional, QStringLiteral("t"), QString());
    const QString key = AIni.ReadString(kAdditional, QStringLiteral("k"), QString());
    if (table.isEmpty() || key.isEmpty()) {
        const QString text = QStringLiteral("Upsert2   Database: %1   LTableName: %2   LKeyField: %3  ")
                                 .arg(AQyrConName, table, key);
        MissingPart(table.isEmpty() ? QStringLiteral("table (t)") : QStringLiteral("key column (k)"), text);
    }

    TQyrUpsertRecord record = TQyrUpsertRecord::FromIni(AIni);
    // Works without a cache, so types are parsed and SQL is built on each call. The true makes
    // empty texts bind NULL where the dialect treats them as NULL.
    TUpsert up(ADataMain, record, AQyrConName, AMultiLineFields.get(), true);
    up.Start(table, key);
    if (record.Hst) {
        up.Stamp(AProg);
        // Passing the same flag twice writes back the stamps only. It happens before the columns
        // are checked, so the ini form keeps the stamps even if a later step raises.
        WriteBack(record, record.Ins, AIni);
    }
    // Checks every column and value before the key filter runs.
    up.ReadColumns();

    // The filter is the caller's own SQL, so its parameters are bound by the names in AKeyParams
    // and not through BindAll.
    TQyrParams* filter = QueryPrepare(&up.Con(), up.QueryName(), ASql, TQyrQueryType::qtMain, true);
    for (const TQyrUpsertKeyParam& param : AKeyParams) {
        const QString kind = LowerCase(param.Kind);
        if (kind == QLatin1String("int")) {
            qint64 value = 0;
            if (!TryStrToInt64(param.Value, value))
                throw EQyrError(QStringLiteral("upsert: the key value '%1' of %2 is not a valid integer")
                                    .arg(param.Value, param.Name));
            filter->ParamAsInteger(param.Name, value);
        } else if (kind == QLatin1String("date")) {
            // Day 0 of a TDateTime is 30.12.1899, so the default -1 is the day before it.
            filter->ParamAsDateTime(param.Name, QDateTimeFromDateTime(StrToDateDef(param.Value, -1)));
        } else {
            filter->ParamAsString(param.Name, param.Value);
        }
    }
    TQyrDataSet* ds = QueryOpen(&up.Con(), up.QueryName());
    const bool found = ds->Active() && !ds->Eof();
    QString keyValue;
    if (found) {
        // The key is turned into text because SetKeyValue parses it again by the key's letter.
        // Dates and doubles go through the process's own formatting so that this parse can read
        // them. It is read out now, as the next Prepare reuses the query.
        const QVariant v = ds->Value(0);
        if (v.metaType().id() == QMetaType::QDateTime)
            keyValue = DateTimeToStr(DateTimeFromQDateTime(v.toDateTime()));
        else if (v.metaType().id() == QMetaType::Double)
            keyValue = FloatToStr(v.toDouble());
        else
            keyValue = v.isNull() ? QString() : v.toString();
    } else {
        // ukvValue gives an empty key when [Data] has no such column. An empty key then binds NULL
        // for a typed key column or where the dialect treats empty text as NULL, otherwise empty
        // text.
        switch (AUpsert2KeyValue) {
        case QyrUpsert2KeyValue::ukvGuid: keyValue = NewGuidId(); break;
        case QyrUpsert2KeyValue::ukvValue: keyValue = AIni.ReadString(kData, key, QString()); break;
        case QyrUpsert2KeyValue::ukvNull: keyValue.clear(); break;
        case QyrUpsert2KeyValue::ukv0: keyValue = QStringLiteral("0"); break;
        }
    }
    AIni.WriteString(kData, key, keyValue);
    // Puts the key among the columns, so an insert writes it and the identical-row test includes
    // it.
    record.Set(key, keyValue);
    // Needed a second time: the first call copied the columns before the key was known.
    up.ReadColumns();
    up.SetKeyValue(keyValue);
    // Set before the write, so the caller has the key also when an identical row ends the call
    // early.
    AKeyValue = keyValue;

    QString sql;
    if (!found) {
        sql = up.InsertSql();
    } else {
        // The key column is among the conditions by now, so only a row with the found key counts
        // as identical. ARowAffected then stays as the caller passed it.
        if (up.RowExists(up.ValueConditions(true).join(QStringLiteral(" and "))))
            return;
        sql = up.UpdateSql();
    }
    ARowAffected = up.Execute(sql);
}
