// The record-writing keywords of the "db" module: upserts, table filling
// along definition lines, table transfer files and migration between
// connections. Every write goes through the record upsert (data/QyrUpsert.h),
// except that the import and the migration insert rows that are certain to be
// new in batches, and hand a batch that fails back to the upsert row by row.

#include "modules/db/QyrDbModule.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "sql/QyrParams.h"
#include "sql/QyrSqlDialect.h"
#include "base/QyrText.h"
#include "data/QyrUpsert.h"
#include "data/DataMain.h"
#include "base/StringIniFile.h"
#include "platform/QyrPgCopy.h"

#include <charconv>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString sE = QStringLiteral("E");
const QString sW = QStringLiteral("W");
const QString sI = QStringLiteral("I");
const QString kAdditional = QStringLiteral("Additional");
const QString kData = QStringLiteral("Data");

// Stands for "no value seen yet" in a definition line.
const QString kNoKeyValue = QStringLiteral("{FE6802CC-CE08-4399-91B0-F3F64EAACF89}");

bool IsStampColumn(const QString& AColumn)
{
    return SameText(AColumn, QStringLiteral("datechg")) || SameText(AColumn, QStringLiteral("usrchg")) ||
           SameText(AColumn, QStringLiteral("progchg"));
}

// The [Additional] part of a record.
void StartRecord(TStringIniFile& AIni, const QString& ATable, const QString& AKey, bool AHst)
{
    AIni.WriteString(kAdditional, QStringLiteral("t"), ATable);
    AIni.WriteString(kAdditional, QStringLiteral("k"), AKey);
    AIni.WriteBool(kAdditional, QStringLiteral("hst"), AHst);
}

void SetKeyValueFromData(TStringIniFile& AIni, const QString& AKey)
{
    AIni.WriteString(kAdditional, QStringLiteral("kv"), AIni.ReadString(kData, AKey, QString()));
}

// The lower-case column names of a table (from the connection's field-type
// cache, so repeated calls cost nothing).
QSet<QString> TableColumns(TdataMain& ADm, const QString& AQyrConName, const QString& ATable)
{
    QSet<QString> columns;
    if (const QStringList* lines = ADm.GetTableFieldTypes(AQyrConName, ATable)) {
        for (const QString& line : *lines)
            columns.insert(line.left(line.lastIndexOf(u'=')));
    }
    return columns;
}

}  // namespace

void TQyrDbModule::SetMigrateBatchRows(int ARows)
{
    FMigrateBatchRows = std::max(1, ARows);
}

// ===========================================================================
// Upserts

void TQyrDbModule::KwUpsert(int)
{
    if (!Cnd())
        return;
    const QString db = DbParam();
    const bool hst = ParamBoolean(QStringLiteral("hst"), true);
    TStringIniFile ini;
    const QString table = ParamStringReplaced(QStringLiteral("t"), QString());
    const QString key = FInter->GetPrimaryKey(CurrentLineP(), QString());
    StartRecord(ini, table, key, hst);
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("i"));
    if (y == u"i") {
        ini.WriteBool(kAdditional, QStringLiteral("ins"), true);
    } else if (y == u"a") {
        ini.WriteBool(kAdditional, QStringLiteral("autoins"), true);
    } else if (y == u"c") {
        ini.WriteBool(kAdditional, QStringLiteral("autoins"), true);
        ini.WriteBool(kAdditional, QStringLiteral("checkupdate"), true);
    }
    ReaderInter()->Fields2Ini(&ini);
    SetKeyValueFromData(ini, key);
    int rows = 0;
    UpsertIni(Dm(), ini, db, ProgName(db), rows);
    ReaderInter()->SetVarOrValue(QStringLiteral("n"), IntToStr(rows));
}

void TQyrDbModule::KwUpsert2(int)
{
    if (!Cnd())
        return;
    const QString db = DbParam();
    const bool hst = ParamBoolean(QStringLiteral("hst"), true);
    const QString table = ParamStringReplaced(QStringLiteral("t"), QString());
    const QString key = FInter->GetPrimaryKey(CurrentLineP(), QString());
    TStringIniFile ini;
    ini.WriteString(kAdditional, QStringLiteral("t"), table);
    if (!key.isEmpty())
        ini.WriteString(kData, key, QString());
    ini.WriteString(kAdditional, QStringLiteral("k"), key);
    ini.WriteBool(kAdditional, QStringLiteral("hst"), hst);
    ReaderInter()->Fields2Ini(&ini);

    // The key filter: values are parameters, names are checked identifiers.
    if (!table.isEmpty())
        CheckSqlIdentifier(table);
    if (!key.isEmpty())
        CheckSqlIdentifier(key);
    QString sql = QStringLiteral("select %1 as id from %2 where 1 = 1").arg(key, table);
    std::vector<TQyrUpsertKeyParam> params;
    for (int i = 1; i <= 9; ++i) {
        const QString field = ParamStringReplaced(QStringLiteral("kf%1").arg(i), QString());
        if (field.isEmpty())
            continue;
        CheckSqlIdentifier(field);
        const QString kind = ParamStringReplacedLower(QStringLiteral("ky%1").arg(i), QString());
        const QString param = QStringLiteral("kf%1").arg(i);
        sql += QStringLiteral(" and %1 = :%2").arg(field, param);
        params.push_back({param,
                          kind == u"int" || kind == u"date" ? kind : QStringLiteral("text"),
                          ini.ReadString(kData, field, QString())});
    }
    const QString yk = ParamStringReplacedLower(QStringLiteral("yk"), QStringLiteral("guid"));
    TUpsert2KeyValue source = QyrUpsert2KeyValue::ukvGuid;
    if (yk == u"null")
        source = QyrUpsert2KeyValue::ukvNull;
    else if (yk == u"0")
        source = QyrUpsert2KeyValue::ukv0;
    else if (yk == u"value")
        source = QyrUpsert2KeyValue::ukvValue;
    int rows = 0;
    QString keyValue;
    UpsertIni2(Dm(), ini, db, ProgName(db), sql, params, rows, keyValue, source);
    ReaderInter()->SetVarOrValue(QStringLiteral("n"), IntToStr(rows));
    ReaderInter()->SetVarOrValue(QStringLiteral("nk"), keyValue);
}

// ===========================================================================
// Table filling

void TQyrDbModule::KwDefLine(int)
{
    auto def = std::make_shared<TDefLineObject>();
    def->FKeyColumn = ParamString(QStringLiteral("lk"), QString());
    def->FKeyColumnValue = kNoKeyValue;
    FDefLines.AddObject(CurrentLineP(), def);
}

void TQyrDbModule::KwFillTables(int)
{
    struct TClearDefs
    {
        TQyrStringList& Defs;
        ~TClearDefs() { Defs.Clear(); }
    } clearDefs{FDefLines};

    QString sql;
    if (FInter)
        FInter->GetSqlAndClear(1, sql);
    const QString db = DbParam();
    const QString name = QueryName(db + QStringLiteral("~#filltables"));
    if (Trim(sql).isEmpty())
        return;
    const int m = ParamInteger(QStringLiteral("m"), INT_MAX);
    const bool hst = ParamBoolean(QStringLiteral("hst"), true);
    SqlAndParams(db, name, sql);
    TOnceReader reader;
    TQyrDataSet* ds = OpenOnce(db, name, true, reader);
    if (!ds->Active())
        return;
    int done = 0;
    for (; !ds->Eof(); ds->Next()) {
        for (int j = 0; j < FDefLines.Count(); ++j) {
            TDefLineObject* def = FDefLines.ObjectAs<TDefLineObject>(j);
            const int field = ds->FieldIndex(def->FKeyColumn);
            if (field < 0)
                Fail(QStringLiteral("#filltables, Spalte nicht gefunden"));
            const QString value = QyrDbFieldText(ds, field);
            if (value != def->FKeyColumnValue) {
                def->FKeyColumnValue = value;
                for (int later = j + 1; later < FDefLines.Count(); ++later)
                    FDefLines.ObjectAs<TDefLineObject>(later)->FKeyColumnValue = kNoKeyValue;
                FillDefinition(j, db, ds, hst);
            }
        }
        if (++done >= m)
            break;
    }
}

void TQyrDbModule::FillDefinition(int AIndex, const QString& AQyrConName, TQyrDataSet* ARow, bool AHst)
{
    const QString def = FDefLines.Strings(AIndex);
    const QString table = TextParamString(def, QStringLiteral("t"), QString());
    const QString key = FInter->GetPrimaryKey(def, QString());
    if (table.isEmpty() || key.isEmpty())
        Fail(QStringLiteral("#filltables, param t or k empty"));
    CheckSqlIdentifier(table);
    // The record carries the source row's columns that the table has.
    const QSet<QString> known = TableColumns(Dm(), AQyrConName, table);
    if (!known.contains(LowerCase(key)))
        Fail(QStringLiteral("#filltables, key column %1 not found in table %2").arg(key, table));
    if (ARow->FieldIndex(key) < 0)
        Fail(QStringLiteral("#filltables, key column %1 not found in the query").arg(key));
    TStringIniFile ini;
    StartRecord(ini, table, key, AHst);
    ini.WriteBool(kAdditional, QStringLiteral("autoins"), true);
    for (int f = 0; f < ARow->FieldCount(); ++f) {
        const QString column = ARow->FieldName(f);
        if (known.contains(LowerCase(column)))
            ini.WriteString(kData, column, QyrDbFieldText(ARow, f));
    }
    SetKeyValueFromData(ini, key);
    // A row without a key value (an outer join without partner) fills nothing.
    if (ini.ReadString(kAdditional, QStringLiteral("kv"), QString()).isEmpty())
        return;
    int rows = 0;
    UpsertIni(Dm(), ini, AQyrConName, ProgName(AQyrConName), rows);
}

// ===========================================================================
// Bulk inserts
//
// "#sql_importtables" and "#sql_migrate" write many new rows into one table.
// Written one by one through the upsert, each row costs a round trip or two;
// here rows that are certain to be inserted go in batches: COPY on
// PostgreSQL, one insert of several rows elsewhere. Every value is read from
// its text exactly as the upsert reads it (same type letters, same
// conversions, same stamps). A batch that cannot be read or that the
// database refuses writes nothing and is handed back to be written row by
// row through the upsert, which then reports what was wrong.

namespace {

// One value ready to write, read from its text the way the record upsert
// reads it.
struct TBatchValue : TQyrUpsertValue
{
    // The value as COPY's text format reads it for the column's type.
    void AppendCopyField(QByteArray& ARow, bool AFirst) const
    {
        switch (Kind) {
        case bkNull: QyrPgCopyAppendField(ARow, AFirst, true, QString()); break;
        case bkText: QyrPgCopyAppendField(ARow, AFirst, false, Text); break;
        case bkInt: QyrPgCopyAppendField(ARow, AFirst, false, QString::number(Int)); break;
        case bkFloat:
            QyrPgCopyAppendField(ARow, AFirst, false, QString::number(Float, 'g', QLocale::FloatingPointShortest));
            break;
        case bkCurr: {
            const qint64 raw = Curr.Raw();
            const quint64 mag = raw < 0 ? 0ull - quint64(raw) : quint64(raw);
            const QString text = QStringLiteral("%1%2.%3")
                                     .arg(raw < 0 ? QStringLiteral("-") : QString())
                                     .arg(mag / quint64(TQyrCurrency::Scale))
                                     .arg(mag % quint64(TQyrCurrency::Scale), 4, 10, QLatin1Char('0'));
            QyrPgCopyAppendField(ARow, AFirst, false, text);
            break;
        }
        case bkDate:
            QyrPgCopyAppendField(ARow, AFirst, false, Date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            break;
        }
    }
};

// The type letters that TQyrUpsertValue reads as other than text.
bool IsTypedLetterOf(QChar ALetter)
{
    return ALetter == u'C' || ALetter == u'D' || ALetter == u'F' || ALetter == u'I';
}

// Inserts rows of one column list into one table, several at a time.
class TBulkInsert
{
public:
    // AColumns: the record's columns in order; with AHst the stamps that are
    // not among them follow, as the upsert adds them.
    TBulkInsert(TdataMain& ADm, TQyrDbCon& ACon, const QString& AQyrConName, const QString& ATable,
                const QString& AKey, bool AHst, const QString& AProg, const QStringList& AColumns, int AMaxRows)
        : FDm(ADm), FCon(ACon), FTable(ATable), FKey(AKey), FHst(AHst), FProg(AProg), FRowColumns(AColumns),
          FQueryName(QStringLiteral("intern bulk~") + AQyrConName)
    {
        FColumns = AColumns;
        if (FHst) {
            for (const char* stamp : {"usrchg", "datechg", "progchg"}) {
                const QString s = QString::fromLatin1(stamp);
                bool present = false;
                for (const QString& c : std::as_const(FColumns))
                    present = present || SameText(c, s);
                if (!present)
                    FColumns << s;
            }
        }
        FUsable = Prepare(AMaxRows);
    }

    // False when the names do not allow batches at all (the upsert then
    // writes and reports row by row).
    bool Usable() const { return FUsable; }
    const QStringList& RowColumns() const { return FRowColumns; }
    QChar KeyLetter() const { return FKeyLetter; }
    QChar Letter(const QString& AColumn) const { return FLetterOf.value(LowerCase(AColumn), QChar(u'S')); }
    int Pending() const { return FPending; }
    // Rows for the next batch; the most one batch can ever take.
    int MaxRows() const { return FMaxRows; }
    // The pending rows make a batch: as many as the next one takes, or data
    // of a size that keeps long values from filling the memory. A server
    // takes an insert's values in one packet, and drops the connection when
    // they exceed its limit (MariaDB's max_allowed_packet, 16 MB by default):
    // texts count in characters, up to 3 bytes each in UTF-8.
    bool Full() const
    {
        return FPending >= FMaxRows || FData.size() >= kMaxBatchBytes || FValueChars >= kMaxBatchBytes / 2;
    }
    static constexpr qsizetype kMaxBatchBytes = 8 << 20;

    // Adds a row; ATextOf(c) gives the text of row column c.
    template <class TTextOf>
    void AddRow(const TTextOf& ATextOf)
    {
        if (FPending == 0) {
            FBad = false;
            Stamp();
        }
        ++FPending;
        if (FBad)
            return;
        for (int c = 0; c < FColumns.size(); ++c) {
            const bool stamp = c >= FRowColumns.size() || (FHst && FStampAt.contains(c));
            const QString& text = stamp ? FStampTexts.at(c) : ATextOf(c);
            if (c == FKeyAt && text.isEmpty()) {
                FBad = true;
                return;
            }
            if (FCopy) {
                const int done = AppendCopyText(FLetters.at(c), text, c == 0);
                if (done > 0)
                    continue;
                if (done < 0) {
                    FBad = true;
                    return;
                }
            }
            TBatchValue v;
            if (!v.Read(FLetters.at(c), text)) {
                FBad = true;
                return;
            }
            if (FCopy) {
                v.AppendCopyField(FData, c == 0);
            } else {
                FValueChars += v.Text.size();
                FValues << v;
            }
        }
        if (FCopy)
            FData += '\n';
    }

    // AText as a COPY field when it is a plain decimal number of at most 32
    // characters in the process's format.
    bool AppendPlainDecimal(const QString& AText, bool AFirst)
    {
        char buf[32];
        const int n = PlainDecimalToChars(AText, FormatSettings().DecimalSeparator, buf);
        if (n < 0)
            return false;
        if (!AFirst)
            FData += '\t';
        FData.append(buf, n);
        return true;
    }

    // COPY's field of AText read for the column's type as TBatchValue reads
    // it, without building one: 1 done, -1 the text does not read, 0 left to
    // TBatchValue (currency and date columns).
    int AppendCopyText(QChar ALetter, const QString& AText, bool AFirst)
    {
        if (!IsTypedLetterOf(ALetter)) {
            QyrPgCopyAppendField(FData, AFirst, false, AText);
            return 1;
        }
        if (AText.isEmpty()) {
            QyrPgCopyAppendField(FData, AFirst, true, QString());
            return 1;
        }
        char digits[40];
        char* end;
        if (ALetter == u'I') {
            qint64 n = 0;
            if (!TryStrToInt64(AText, n))
                return -1;
            end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        } else if (ALetter == u'F') {
            // Any text that reads back as the same double will do: a plain
            // "[-]digits[<sep>digits]" as it stands, with a point, else the
            // shortest one.
            if (AppendPlainDecimal(AText, AFirst))
                return 1;
            double d = 0;
            if (!TryStrToFloat(AText, d))
                return -1;
            end = std::to_chars(digits, digits + sizeof digits, d).ptr;
        } else {
            return 0;
        }
        if (!AFirst)
            FData += '\t';
        FData.append(digits, end - digits);
        return 1;
    }

    // Adds a row of values as read from a source row; AValueOf(c) gives the
    // value of row column c. For COPY, source texts into text columns and
    // integers into integer columns go in as they stand: reading their text
    // back would give the same field. Everything else takes AddRow's way.
    template <class TValueOf>
    void AddRowValues(const TValueOf& AValueOf)
    {
        if (!FCopy) {
            AddRow([&](int c) { return QyrDbValueText(AValueOf(c)); });
            return;
        }
        if (FPending == 0) {
            FBad = false;
            Stamp();
        }
        ++FPending;
        if (FBad)
            return;
        char digits[24];
        for (int c = 0; c < FColumns.size(); ++c) {
            const bool stamp = c >= FRowColumns.size() || (FHst && FStampAt.contains(c));
            if (!stamp && c != FKeyAt) {
                const QChar letter = FLetters.at(c);
                const QVariant& v = AValueOf(c);
                const int type = v.isNull() ? QMetaType::UnknownType : v.metaType().id();
                if (type == QMetaType::QString && !IsTypedLetterOf(letter)) {
                    QyrPgCopyAppendField(FData, c == 0, false, *static_cast<const QString*>(v.constData()));
                    continue;
                }
                if ((type == QMetaType::LongLong || type == QMetaType::Int) && letter == u'I') {
                    if (c > 0)
                        FData += '\t';
                    const qint64 n = type == QMetaType::Int ? qint64(*static_cast<const int*>(v.constData()))
                                                            : *static_cast<const qlonglong*>(v.constData());
                    const auto r = std::to_chars(digits, digits + sizeof digits, n);
                    FData.append(digits, r.ptr - digits);
                    continue;
                }
            }
            const QString text = stamp ? FStampTexts.at(c) : QyrDbValueText(AValueOf(c));
            TBatchValue v;
            if ((c == FKeyAt && text.isEmpty()) || !v.Read(FLetters.at(c), text)) {
                FBad = true;
                return;
            }
            v.AppendCopyField(FData, c == 0);
        }
        FData += '\n';
    }

    using TFallback = std::function<void()>;

    // Writes the pending rows. When they turn out refused, now or at the next
    // Submit or Finish, AFallback writes them row by row (nothing of them was
    // written). PostgreSQL takes the rows while the caller reads the next
    // ones (within a transaction inside a savepoint of their own); Finish
    // waits for that, and nothing else may use the connection before it.
    void Submit(TFallback AFallback)
    {
        if (FPending == 0)
            return;
        // A full batch is likely followed by more: then the server's work is
        // shared out over connections of their own.
        if (FCopy && !FLanesTried && Full())
            OpenLanes();
        if (!FLanes.empty()) {
            const bool ok = !FBad;
            QByteArray data = std::move(FData);
            FPending = 0;
            FBad = false;
            FData.clear();
            if (ok) {
                SendOnLane(std::move(data), std::move(AFallback));
            } else {
                FinishLanes();
                Outcome(false, AFallback);
            }
            return;
        }
        Finish();
        bool ok = !FBad;
        bool inFlight = false;
        if (ok && FCopy) {
            ok = FCon.OpenTolerant(FSavepoint);
            if (ok) {
                try {
                    FCon.Dialect().CopySend(FCon.MainDatabase(), FTable, FColumns, FData);
                    inFlight = true;
                } catch (const EQyrError&) {
                    ok = false;
                    FCon.CloseTolerant(FSavepoint, false);
                }
            }
            // The rows of the batch before are freed while the server takes these.
            FDone = nullptr;
        } else if (ok) {
            const QString sql = InsertSql(FPending);
            ok = FCon.RunTolerant([&] {
                TQyrParams* q = QueryPrepare(&FCon, FQueryName, sql, TQyrQueryType::qtMain, false);
                for (int i = 0; i < FValues.size(); ++i)
                    FValues.at(i).BindTo(q, i);
                FCon.Dialect().InsertRows(FCon, FQueryName);
            });
        }
        FPending = 0;
        FBad = false;
        FData.clear();
        FValues.clear();
        FValueChars = 0;
        if (inFlight) {
            FInFlight = true;
            FInFlightFallback = std::move(AFallback);
        } else {
            Outcome(ok, AFallback);
        }
    }

    // Waits for the rows that PostgreSQL is still taking.
    void Finish()
    {
        FinishLanes();
        if (!FInFlight)
            return;
        FInFlight = false;
        TFallback fallback = std::move(FInFlightFallback);
        bool ok = true;
        try {
            FCon.Dialect().CopyResult(FCon.MainDatabase(), FTable, FColumns);
        } catch (const EQyrError&) {
            ok = false;
        }
        FCon.CloseTolerant(FSavepoint, ok);
        Outcome(ok, fallback);
        // Freeing a batch's rows takes a while; the server would wait for
        // that before it gets the next batch.
        FDone = std::move(fallback);
    }

    ~TBulkInsert()
    {
        // Leaving early (an error on the way): what went in before the first
        // refusal stays, as it would have one batch at a time; the rest is
        // undone, and the connections must be free again.
        bool refused = false;
        for (const TLoad& load : FLoads) {
            bool ok = !refused;
            try {
                ok = EndOnLane(load.Lane, ok);
            } catch (...) {
                ok = false;
            }
            refused = refused || !ok;
        }
        FLoads.clear();
        CloseLanes();
        if (FInFlight) {
            bool ok = true;
            try {
                FCon.Dialect().CopyResult(FCon.MainDatabase(), FTable, FColumns);
            } catch (...) {
                ok = false;
            }
            try {
                FCon.CloseTolerant(FSavepoint, ok);
            } catch (...) {
            }
        }
    }
    TBulkInsert(const TBulkInsert&) = delete;
    TBulkInsert& operator=(const TBulkInsert&) = delete;

private:
    // Outside a transaction each batch commits on its own. Batches then go to
    // connections of their own (lanes), several at once, each in a
    // transaction that is committed in the order the batches were made, after
    // those before it: what the table holds at any time, and after a refusal,
    // is what one batch after the other would have left.
    struct TLane
    {
        TQyrThreadCon* Con = nullptr;
        QSqlDatabase Db;
    };
    struct TLoad
    {
        int Lane = -1;
        QByteArray Data;
        TFallback Fallback;
    };
    static constexpr int kLanes = 2;

    void OpenLanes()
    {
        FLanesTried = true;
        if (FCon.InTransaction())
            return;
        for (int i = 0; i < kLanes; ++i) {
            TQyrThreadCon* con = FCon.AcquireThreadCon();
            if (!con)
                break;
            TLane lane;
            lane.Con = con;
            try {
                lane.Db = con->Database();
            } catch (const EQyrError&) {
                FCon.ReleaseThreadCon(con);
                break;
            }
            if (!FCon.Dialect().CanCopy(lane.Db)) {
                lane.Db = QSqlDatabase();
                FCon.ReleaseThreadCon(con);
                break;
            }
            FLanes.push_back(lane);
            FFreeLanes.push_back(int(FLanes.size()) - 1);
        }
        // One lane gains nothing over the main connection.
        if (FFreeLanes.size() < 2)
            CloseLanes();
        else
            Finish();   // a batch sent before the lanes goes first
    }

    void CloseLanes()
    {
        for (TLane& lane : FLanes) {
            lane.Db = QSqlDatabase();
            FCon.ReleaseThreadCon(lane.Con);
        }
        FLanes.clear();
        FFreeLanes.clear();
    }

    // Begins the lane's transaction and hands it the rows; false when that
    // fails (nothing of them is written then).
    bool StartOnLane(int ALane, const QByteArray& AData)
    {
        QSqlDatabase& db = FLanes[size_t(ALane)].Db;
        if (!db.transaction())
            return false;
        {
            // Batches wait for each other only where two of them hold the same
            // unique value; an earlier one waiting for a later one would wait
            // for ever, as the later one commits after it. The wait ends, the
            // earlier batch counts as refused and the later ones are redone.
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET LOCAL lock_timeout = '2s'"));
        }
        try {
            FCon.Dialect().CopySend(db, FTable, FColumns, AData);
        } catch (const EQyrError&) {
            db.rollback();
            return false;
        }
        return true;
    }

    // Waits for the lane's rows and commits them when AKeep and they went
    // in, else undoes them; true when they were committed. The lane is free
    // again.
    bool EndOnLane(int ALane, bool AKeep = true)
    {
        QSqlDatabase& db = FLanes[size_t(ALane)].Db;
        bool ok = true;
        try {
            FCon.Dialect().CopyResult(db, FTable, FColumns);
        } catch (const EQyrError&) {
            ok = false;
        }
        ok = ok && AKeep && db.commit();
        if (!ok)
            db.rollback();
        FFreeLanes.push_back(ALane);
        return ok;
    }

    void SendOnLane(QByteArray AData, TFallback AFallback)
    {
        if (FFreeLanes.empty())
            FinishOldest();
        const int lane = FFreeLanes.back();
        FFreeLanes.pop_back();
        if (!StartOnLane(lane, AData)) {
            FFreeLanes.push_back(lane);
            FinishLanes();
            Outcome(false, AFallback);
            return;
        }
        FLoads.push_back({lane, std::move(AData), std::move(AFallback)});
    }

    // The outcome of the oldest batch in flight. When it was refused, the
    // batches sent after it are undone first, so that its rows go in row by
    // row before theirs; those are then sent again one at a time.
    void FinishOldest()
    {
        TLoad load = std::move(FLoads.front());
        FLoads.pop_front();
        if (EndOnLane(load.Lane)) {
            Outcome(true, load.Fallback);
            return;
        }
        std::deque<TLoad> later;
        later.swap(FLoads);
        for (const TLoad& l : later)
            EndOnLane(l.Lane, false);
        Outcome(false, load.Fallback);
        for (const TLoad& l : later) {
            const int lane = FFreeLanes.back();
            FFreeLanes.pop_back();
            bool ok = StartOnLane(lane, l.Data);
            if (ok)
                ok = EndOnLane(lane);
            else
                FFreeLanes.push_back(lane);
            Outcome(ok, l.Fallback);
        }
    }

    void FinishLanes()
    {
        while (!FLoads.empty())
            FinishOldest();
    }

    // Batches grow while the rows go in and start small again after a
    // refusal, so a bad row costs few rows written one by one.
    void Outcome(bool AOk, const TFallback& AFallback)
    {
        FMaxRows = AOk ? std::min(FCapRows, 2 * FMaxRows) : FFirstRows;
        if (!AOk)
            AFallback();
    }

    // The stamps as the upsert writes them, read back from their texts.
    void Stamp()
    {
        FStampTexts = QStringList(FColumns.size(), QString());
        if (!FHst)
            return;
        const bool zorv = FCon.QyrGen() == TQyrGeneration::bg303ZORV;
        for (int c : std::as_const(FStampAt)) {
            const QString name = LowerCase(FColumns.at(c));
            if (name == u"usrchg")
                FStampTexts[c] = zorv ? FDm.UserId() : FDm.UserGuid();
            else if (name == u"datechg")
                FStampTexts[c] = DateTimeToStr(Now());
            else
                FStampTexts[c] = FProg.left(zorv ? 20 : 40);
        }
    }

    bool Prepare(int AMaxRows)
    {
        if (!IsValidSqlIdentifier(FTable) || !IsValidSqlIdentifier(FKey) || FColumns.isEmpty())
            return false;
        QSet<QString> seen;
        for (const QString& c : std::as_const(FColumns)) {
            if (!IsValidSqlIdentifier(c) || seen.contains(LowerCase(c)))
                return false;
            seen.insert(LowerCase(c));
        }
        const QStringList* lines = nullptr;
        if (!FCon.RunTolerant([&] { lines = GetTableFieldTypes(&FCon, FTable); }) || !lines)
            return false;
        for (const QString& line : *lines) {
            const qsizetype eq = line.lastIndexOf(u'=');
            FLetterOf.insert(line.left(eq), eq >= 0 && eq + 1 < line.size() ? line.at(eq + 1) : QChar(u'S'));
        }
        if (!FLetterOf.contains(LowerCase(FKey)))
            return false;
        FKeyLetter = FLetterOf.value(LowerCase(FKey));
        for (int c = 0; c < FColumns.size(); ++c) {
            const QString lower = LowerCase(FColumns.at(c));
            if (!FLetterOf.contains(lower))
                return false;
            FLetters << FLetterOf.value(lower);
            if (lower == LowerCase(FKey))
                FKeyAt = c;
            if (IsStampColumn(lower) && (FHst || c >= FRowColumns.size()))
                FStampAt.insert(c);
        }
        if (FKeyAt < 0)
            return false;
        // COPY where the dialect has it; elsewhere one insert of several rows,
        // within the dialect's limit of parameters.
        FCopy = FCon.Dialect().CanCopy(FCon.MainDatabase());
        const int limit = FCopy ? (1 << 20) : std::max(1, FCon.Dialect().MaxInsertParams() / int(FColumns.size()));
        FCapRows = int(std::min<qint64>(limit, 16LL * AMaxRows));
        FFirstRows = std::max(1, std::min(AMaxRows, FCapRows));
        FMaxRows = FFirstRows;
        return true;
    }

    QString InsertSql(int ARows) const
    {
        QString sql = QStringLiteral("insert into %1 (%2) \r\nvalues ").arg(FTable, FColumns.join(QStringLiteral(", ")));
        for (int r = 0; r < ARows; ++r) {
            sql += r == 0 ? QStringLiteral("(") : QStringLiteral(", (");
            for (int c = 0; c < FColumns.size(); ++c) {
                if (c > 0)
                    sql += QStringLiteral(", ");
                sql += QStringLiteral(":p%1_%2").arg(r).arg(c);
            }
            sql += QLatin1Char(')');
        }
        return sql;
    }

    TdataMain& FDm;
    TQyrDbCon& FCon;
    QString FTable;
    QString FKey;
    bool FHst;
    QString FProg;
    QStringList FRowColumns;
    QString FQueryName;
    QStringList FColumns;
    QList<QChar> FLetters;
    QHash<QString, QChar> FLetterOf;   // lower-case column -> type letter
    QChar FKeyLetter = u'S';
    QSet<int> FStampAt;
    QStringList FStampTexts;
    int FKeyAt = -1;
    int FFirstRows = 1;
    int FMaxRows = 1;
    int FCapRows = 1;
    bool FCopy = false;
    bool FUsable = false;
    int FPending = 0;
    bool FBad = false;
    QByteArray FData;
    QList<TBatchValue> FValues;
    qsizetype FValueChars = 0;   // of the texts in FValues
    bool FInFlight = false;
    TFallback FInFlightFallback;
    TFallback FDone;   // of the batch that went in last, freed once the next one is sent
    QString FSavepoint;   // of the rows in flight within a transaction
    bool FLanesTried = false;
    std::vector<TLane> FLanes;
    std::vector<int> FFreeLanes;
    std::deque<TLoad> FLoads;   // batches in flight on lanes, oldest first
};

// Batches only outside the interactive client, whose debug switches look at
// every single statement.
bool BulkAllowed()
{
    return QyrProcessInterType() != TQyrInterType::itClient;
}

}  // namespace

// ===========================================================================
// Transfer files

namespace {

// Writes the pieces of a file on a thread of its own, so that the next piece
// is made while the one before goes to the disk. The file is the thread's
// until Finish or the destructor, which waits for the pieces handed over.
class TWriteBehind
{
public:
    TWriteBehind(QIODevice& AFile, const QString& AName) : FFile(AFile), FName(AName)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TWriteBehind() { Stop(); }
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    // Hands APiece over; APiece is then empty, with room for the next one.
    // Raises the error of a piece written before.
    void Write(QByteArray& APiece)
    {
        const qsizetype room = APiece.capacity();
        {
            std::unique_lock<std::mutex> lock(FLock);
            FChanged.wait(lock, [this] { return FQueue.size() < kAhead || !FError.isEmpty(); });
            if (!FError.isEmpty())
                throw EQyrError(FError);
            FQueue.push_back(std::move(APiece));
            APiece = QByteArray();
            if (!FFree.empty()) {
                APiece = std::move(FFree.back());
                FFree.pop_back();
            }
        }
        FChanged.notify_all();
        if (APiece.capacity() < room)
            APiece.reserve(room);
    }

    // Waits until every piece is written; raises the first error.
    void Finish()
    {
        Stop();
        if (!FError.isEmpty())
            throw EQyrError(FError);
    }

private:
    static constexpr size_t kAhead = 2;

    void Run()
    {
        for (;;) {
            QByteArray piece;
            bool failed;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                piece = std::move(FQueue.front());
                FQueue.pop_front();
                failed = !FError.isEmpty();
            }
            QString error;
            if (!failed && FFile.write(piece) != piece.size())
                error = QStringLiteral("Cannot write file \"%1\": %2").arg(FName, FFile.errorString());
            piece.resize(0);
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (!error.isEmpty())
                    FError = error;
                FFree.push_back(std::move(piece));
            }
            FChanged.notify_all();
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    QIODevice& FFile;
    QString FName;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<QByteArray> FQueue;   // pieces to write, oldest first
    std::vector<QByteArray> FFree;   // written pieces, their room kept
    QString FError;
    bool FStop = false;
    std::thread FThread;
};

}  // namespace

void TQyrDbModule::KwExportTables(int)
{
    const QString fn = ParamStringReplaced(QStringLiteral("fn"), QString());
    const QString db = DbParam();
    if (fn == u"abort")
        return;
    if (fn.isEmpty())
        Fail(QStringLiteral("#sql_exporttables, param fn is empty"));
    QStringList tables;
    for (int i = 0; i <= 9; ++i) {
        const QString t = ParamStringReplaced(i == 0 ? QStringLiteral("t") : QStringLiteral("t%1").arg(i), QString());
        if (!t.isEmpty())
            tables << t;
    }
    // Written as it is read, through a temporary file that takes the name
    // at the end, so a failed export leaves an existing file as it was.
    QSaveFile file(fn);
    if (!file.open(QIODevice::WriteOnly))
        throw EQyrError(QStringLiteral("Cannot write file \"%1\": %2").arg(fn, file.errorString()));
    // The file is UTF-8; it goes out in pieces of about 1 MB.
    QByteArray text;
    text.reserve((1 << 20) + (1 << 16));
    {
        TWriteBehind writer(file, fn);
        auto write = [&](QByteArray& AText) { writer.Write(AText); };
        for (const QString& table : tables)
            ExportTable(db, table, text, write);
        write(text);
        writer.Finish();
    }
    if (!file.commit())
        throw EQyrError(QStringLiteral("Cannot write file \"%1\": %2").arg(fn, file.errorString()));
}

namespace {

// The export writes its UTF-8 straight into the file's buffer, a row at a
// time: plain ASCII (most values) byte by byte, anything else through the
// encoder. Every piece that goes through the encoder ends with a line break,
// so the encoder never carries half a surrogate pair from one piece to the
// next and the bytes are those of encoding the whole text at once.
class TExportText
{
public:
    TExportText(QByteArray& AOut, const QByteArray& ARowHead, const QList<QByteArray>& AFieldLines, QChar ASep)
        : FOut(AOut), FRowHead(ARowHead), FFieldLines(AFieldLines), FSep(ASep)
    {
    }

    // A text that ends with a line break (a name line).
    static QByteArray Encoded(const QString& AText)
    {
        QStringEncoder encoder(QStringEncoder::Utf8);
        return encoder.encode(AText);
    }

    // The row head, then each field's name line and value (AValues, one per
    // name line) as QyrDbValueText gives it, with a line break.
    void Row(const QVariant* const* AValues)
    {
        const qsizetype count = FFieldLines.size();
        if (FTexts.size() < count)
            FTexts.resize(count);
        // The most bytes the row can take: UTF-8 takes at most three bytes a
        // UTF-16 unit, a line break two.
        qsizetype most = FRowHead.size();
        for (qsizetype i = 0; i < count; ++i) {
            const QVariant& v = *AValues[i];
            most += FFieldLines.at(i).size() + 2;
            switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
            case QMetaType::UnknownType: break;
            case QMetaType::QString: most += 3 * static_cast<const QString*>(v.constData())->size(); break;
            case QMetaType::LongLong:
            case QMetaType::Int: most += 24; break;
            case QMetaType::Double: most += 3 * 32; break;
            default:
                FTexts[i] = QyrDbValueText(v);
                most += 3 * FTexts.at(i).size();
                break;
            }
        }
        const qsizetype start = FOut.size();
        FOut.resize(start + most);
        char* out = FOut.data() + start;
        out = Copy(out, FRowHead);
        for (qsizetype i = 0; i < count; ++i) {
            const QVariant& v = *AValues[i];
            out = Copy(out, FFieldLines.at(i));
            switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
            case QMetaType::UnknownType: break;
            case QMetaType::QString: out = Lines(out, *static_cast<const QString*>(v.constData())); continue;
            case QMetaType::LongLong:
                out = std::to_chars(out, out + 24, qint64(*static_cast<const qlonglong*>(v.constData()))).ptr;
                break;
            case QMetaType::Int: out = std::to_chars(out, out + 24, *static_cast<const int*>(v.constData())).ptr; break;
            case QMetaType::Double: {
                const double d = *static_cast<const double*>(v.constData());
                if (!std::isfinite(d) || FSep.unicode() >= 0x80) {
                    out = Lines(out, FloatToStr(d));
                    continue;
                }
                out += FloatToChars(d, out, char(FSep.unicode()));
                break;
            }
            default:
                out = Lines(out, FTexts.at(i));
                FTexts[i] = QString();
                continue;
            }
            *out++ = '\r';
            *out++ = '\n';
        }
        FOut.truncate(out - FOut.constData());
    }

private:
    static char* Copy(char* AOut, const QByteArray& ABytes)
    {
        std::memcpy(AOut, ABytes.constData(), size_t(ABytes.size()));
        return AOut + ABytes.size();
    }

    // AText and a line break at AOut (room for three bytes a unit and two);
    // a line break inside it (CR, LF or CR LF) becomes CR LF, and one at its
    // end leaves an empty line, so the value comes back whole.
    char* Lines(char* AOut, QStringView AText)
    {
        const char16_t* in = AText.utf16();
        const char16_t* const end = in + AText.size();
        for (; in != end; ++in) {
            const char16_t c = *in;
            if (c >= 0x80)
                break;
            if (c == u'\r' || c == u'\n') {
                *AOut++ = '\r';
                *AOut++ = '\n';
                if (c == u'\r' && in + 1 != end && in[1] == u'\n')
                    ++in;
            } else {
                *AOut++ = char(c);
            }
        }
        if (in == end) {
            *AOut++ = '\r';
            *AOut++ = '\n';
            return AOut;
        }
        // The rest holds other characters.
        const QStringView rest(in, end);
        QString lines;
        lines.reserve(rest.size() + 2);
        qsizetype from = 0;
        for (qsizetype at = 0; at < rest.size(); ++at) {
            const QChar c = rest.at(at);
            if (c != u'\r' && c != u'\n')
                continue;
            lines += rest.mid(from, at - from);
            lines += CrLf();
            if (c == u'\r' && at + 1 < rest.size() && rest.at(at + 1) == u'\n')
                ++at;
            from = at + 1;
        }
        lines += rest.mid(from);
        lines += CrLf();
        return Copy(AOut, FEncoder.encode(lines));
    }

    QByteArray& FOut;
    const QByteArray& FRowHead;
    const QList<QByteArray>& FFieldLines;
    QChar FSep;
    QStringEncoder FEncoder{QStringEncoder::Utf8};
    QList<QString> FTexts;   // values that went through QyrDbValueText
};

}  // namespace

void TQyrDbModule::ExportTable(const QString& AQyrConName, const QString& ATable, QByteArray& AText,
                               const std::function<void(QByteArray&)>& AWrite)
{
    CheckSqlIdentifier(ATable);
    AText += QByteArray(40, '=') + "\r\n";
    const QString name = QStringLiteral("export");
    Dm().QueryPrepare(AQyrConName, name, QStringLiteral("select * from ") + ATable);
    TQyrDataSet* ds = OpenQuery(AQyrConName, name, true);
    if (!ds->Active())
        return;
    const QByteArray rowHead = TExportText::Encoded(StringOfChar(u'-', 39) + CrLf() + QStringLiteral("@@") +
                                                    LowerCase(ATable) + QStringLiteral("@@") + CrLf());
    QList<int> fields;
    QList<QByteArray> fieldLines;
    for (int f = 0; f < ds->FieldCount(); ++f) {
        const QString column = LowerCase(ds->FieldName(f));
        if (IsStampColumn(column))
            continue;
        fields << f;
        fieldLines << TExportText::Encoded(QStringLiteral("@@@") + column + QStringLiteral("@@@") + CrLf());
    }
    TExportText out(AText, rowHead, fieldLines, FormatSettings().DecimalSeparator);
    std::vector<const QVariant*> values(size_t(fields.size()));
    for (; !ds->Eof(); ds->Next()) {
        if (AText.size() >= (1 << 20))
            AWrite(AText);
        const QList<QVariant> row = ds->RowValues();
        for (int i = 0; i < fields.size(); ++i)
            values[size_t(i)] = &row.at(fields.at(i));
        out.Row(values.data());
    }
}

void TQyrDbModule::KwImportDefs(int)
{
    FImportDefs << CurrentLineP();
}

void TQyrDbModule::KwImportTables(int)
{
    const QString fn = ParamStringReplaced(QStringLiteral("fn"), QString());
    const QString db = DbParam();
    if (fn == u"abort")
        return;
    if (!QFileInfo(fn).isFile())
        Fail(QStringLiteral("#sql_importtables, File does not exist: ") + fn);
    Dm().StartTransaction(db);
    try {
        ImportFile(fn, db);
        Dm().Commit(db);
    } catch (...) {
        Dm().Rollback(db);
        throw;
    }
    FImportDefs.clear();
}

namespace {

struct TImportDef
{
    QString Table;   // lower-case
    QString Key;
    QString Mode;
    bool Hst = true;
};

// One row read from a transfer file, kept until its batch is written.
struct TImportRow
{
    QStringList Columns;
    QStringList Texts;                       // a multi-line value joined with CR LF
    QHash<QString, QStringList> MultiLines;  // lower-case column -> its lines
};

// The rows of one table that go in together: which of them are new is asked
// once for all; new rows go in batches, the others through the upsert.
class TImportBatch
{
public:
    using TWriteOne = std::function<void(const TImportRow&)>;

    TImportBatch(TdataMain& ADm, const QString& AQyrConName, const TImportDef& ADef, const QString& AProg,
                 int ABatchRows, TWriteOne AWriteOne)
        : FDm(ADm), FCon(*ADm.GetQyrDbCon(AQyrConName)), FQyrConName(AQyrConName), FDef(ADef), FProg(AProg),
          FBatchRows(ABatchRows), FWriteOne(std::move(AWriteOne))
    {
    }

    void Add(TImportRow ARow)
    {
        // Rows mostly share one column list: the key's place is looked up once for it.
        if (ARow.Columns != FKeyColumns) {
            FKeyColumns = ARow.Columns;
            FKeyAt = IndexOfColumn(FKeyColumns, FDef.Key);
        }
        const int keyAt = FKeyAt;
        const QString key = keyAt >= 0 ? ARow.Texts.at(keyAt) : QString();
        // Rows the batch cannot take keep their place: what is pending goes first.
        if (!Batchable(ARow, key)) {
            Flush();
            FWriteOne(ARow);
            return;
        }
        if (!FRows.empty() && (ARow.Columns != FRows.front().Columns || FKeys.contains(key)))
            Flush(false);
        FKeys.insert(key);
        for (const QString& text : std::as_const(ARow.Texts))
            FPendingChars += text.size();
        FRows.push_back(std::move(ARow));
        // The inserter's batches grow from small ones, so the server starts early.
        const TBulkInsert* bulk = Inserter(FRows.front().Columns);
        if (int(FRows.size()) >= (bulk ? std::min(MaxRows(), bulk->MaxRows()) : MaxRows()) ||
            FPendingChars >= TBulkInsert::kMaxBatchBytes / 2)
            Flush(false);
    }

    // Writes every pending row, in the order they came. Without AWait the
    // last batch may still be on its way (the next Flush waits for it).
    void Flush(bool AWait = true)
    {
        if (FRows.empty()) {
            if (FBulk)
                FBulk->Finish();
            return;
        }
        auto rows = std::make_shared<std::vector<TImportRow>>();
        rows->swap(FRows);
        FPendingChars = 0;
        FRows.reserve(rows->size());
        // The next batch's keys, as many as this one had, without growing the set step by step.
        FKeys.clear();
        FKeys.reserve(qsizetype(rows->size()));
        // Into a table that held no rows the rows become COPY data while the
        // server still takes the batch before; Submit waits for that one (and
        // writes it row by row if it was refused) before it sends these.
        if (FNoneBefore == 1 && FBulk && FBulk->Usable() && FBulk->RowColumns() == rows->front().Columns) {
            TBulkInsert* bulk = FBulk.get();
            for (const TImportRow& row : *rows)
                bulk->AddRow([&](int c) -> const QString& { return row.Texts.at(c); });
            bulk->Submit([this, rows] {
                FNoneBefore = 0;
                for (const TImportRow& row : *rows)
                    FWriteOne(row);
            });
            if (AWait)
                bulk->Finish();
            return;
        }
        if (FBulk)
            FBulk->Finish();
        TBulkInsert* bulk = Inserter(rows->front().Columns);
        QSet<QString> existing;
        // Into a table that held no rows, every key is new unless the file
        // repeats it in a later batch; the server then refuses that batch,
        // which goes row by row, and the keys are asked from then on.
        if (bulk && FNoneBefore < 0)
            FNoneBefore = TableEmpty() ? 1 : 0;
        if (!bulk || (FNoneBefore != 1 && !ExistingKeys(*rows, existing))) {
            for (const TImportRow& row : *rows)
                FWriteOne(row);
            return;
        }
        const int keyAt = IndexOfColumn(rows->front().Columns, FDef.Key);
        // Runs of new rows go in one batch; a refused batch goes row by row.
        size_t runStart = 0;
        auto flushRun = [&](size_t AEnd, bool AWaitRun) {
            bulk->Submit([this, rows, start = runStart, AEnd] {
                FNoneBefore = 0;
                for (size_t r = start; r < AEnd; ++r)
                    FWriteOne((*rows)[r]);
            });
            if (AWaitRun)
                bulk->Finish();
        };
        for (size_t r = 0; r < rows->size(); ++r) {
            const TImportRow& row = (*rows)[r];
            if (existing.contains(row.Texts.at(keyAt))) {
                flushRun(r, true);
                FWriteOne(row);
                runStart = r + 1;
                continue;
            }
            if (bulk->Pending() == 0)
                runStart = r;
            bulk->AddRow([&](int c) -> const QString& { return row.Texts.at(c); });
        }
        flushRun(rows->size(), AWait);
    }

private:
    static int IndexOfColumn(const QStringList& AColumns, const QString& AName)
    {
        for (int i = 0; i < AColumns.size(); ++i) {
            if (SameText(AColumns.at(i), AName))
                return i;
        }
        return -1;
    }

    // Each batch costs a look-up of its keys and a load, some round trips
    // each: batches of a few thousand rows keep those few.
    // Without that look-up (an empty table) larger batches save round trips
    // and hand-overs.
    int MaxRows() const
    {
        const int rows = std::min(4 * FBatchRows, 4000);
        return FNoneBefore == 1 ? 16 * rows : rows;
    }

    bool Batchable(const TImportRow& ARow, const QString& AKey)
    {
        if (AKey.isEmpty())
            return false;
        TBulkInsert* bulk = Inserter(ARow.Columns);
        if (!bulk || (bulk->KeyLetter() != u'S' && bulk->KeyLetter() != u'I'))
            return false;
        // The upsert binds a multi-line value as text whatever the column.
        for (auto it = ARow.MultiLines.cbegin(); it != ARow.MultiLines.cend(); ++it) {
            if (bulk->Letter(it.key()) != u'S')
                return false;
        }
        return true;
    }

    TBulkInsert* Inserter(const QStringList& AColumns)
    {
        if (!FBulk || FBulk->RowColumns() != AColumns) {
            if (FBulk)
                FBulk->Finish();
            FBulk = std::make_unique<TBulkInsert>(FDm, FCon, FQyrConName, FDef.Table, FDef.Key, FDef.Hst, FProg,
                                                  AColumns, MaxRows());
        }
        return FBulk->Usable() ? FBulk.get() : nullptr;
    }

    // True when the table holds no row (false when that cannot be asked).
    bool TableEmpty()
    {
        bool empty = false;
        const QString name = QStringLiteral("intern import empty~") + FQyrConName;
        FCon.RunTolerant([&] {
            QueryPrepare(&FCon, name, FCon.Dialect().AnyRowSelect(FDef.Table), TQyrQueryType::qtMain, false);
            TQyrDataSet* ds = QueryOpen(&FCon, name);
            empty = ds->Active() && ds->Eof();
        });
        return empty;
    }

    // The keys among the rows that the table holds already, asked in one go.
    bool ExistingKeys(const std::vector<TImportRow>& ARows, QSet<QString>& AExisting)
    {
        const int keyAt = IndexOfColumn(ARows.front().Columns, FDef.Key);
        const bool integer = FBulk->KeyLetter() == u'I';
        QStringList params;
        for (size_t i = 0; i < ARows.size(); ++i)
            params << QStringLiteral(":k%1").arg(i);
        const QString sql = QStringLiteral("select %1 from %2 where %1 in (%3)")
                                .arg(FDef.Key, FDef.Table, params.join(QStringLiteral(", ")));
        const QString name = QStringLiteral("intern import~") + FQyrConName;
        return FCon.RunTolerant([&] {
            TQyrParams* q = QueryPrepare(&FCon, name, sql, TQyrQueryType::qtMain, false);
            for (size_t i = 0; i < ARows.size(); ++i) {
                const QString& key = ARows[i].Texts.at(keyAt);
                qint64 value = 0;
                if (integer && !TryStrToInt64(key, value))
                    throw EQyrError(QStringLiteral("not an integer key"));
                if (integer)
                    q->ParamAsInteger(int(i), value);
                else
                    q->ParamAsString(int(i), key);
            }
            TQyrDataSet* ds = QueryOpen(&FCon, name);
            for (int r = 0; r < ds->RecordCount(); ++r) {
                ds->MoveTo(r);
                AExisting.insert(QyrDbFieldText(ds, 0));
            }
        });
    }

    TdataMain& FDm;
    TQyrDbCon& FCon;
    QString FQyrConName;
    TImportDef FDef;
    QString FProg;
    int FBatchRows;
    TWriteOne FWriteOne;
    std::vector<TImportRow> FRows;
    qsizetype FPendingChars = 0;   // of the texts of FRows
    QSet<QString> FKeys;
    std::unique_ptr<TBulkInsert> FBulk;
    QStringList FKeyColumns;
    int FKeyAt = -1;
    int FNoneBefore = -1;   // the table held no row before the first batch: 1 yes, 0 no, -1 not asked
};

}  // namespace

namespace {

// The lines of a transfer file, read a piece at a time so that a file of any
// size costs little memory. The encoding is the one the whole-file reader
// would find: a byte-order mark decides; without one, a file that is valid
// UTF-8 throughout is UTF-8, any other is ansi (a first pass checks).
class TTransferLines
{
public:
    explicit TTransferLines(const QString& AFileName) : FName(AFileName), FFile(AFileName)
    {
        if (QFileInfo(AFileName).isDir())
            throw EQyrError(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(AFileName));
        if (!FFile.open(QIODevice::ReadOnly))
            throw EQyrError(QStringLiteral("Cannot open file \"%1\": %2").arg(AFileName, FFile.errorString()));
        int bom = 0;
        const TQyrEncoding found = DetectBom(FFile.peek(4), &bom);
        FFile.skip(bom);
        switch (found.kind()) {
        case TQyrEncoding::ekUtf16LE: FDecoder = QStringDecoder(QStringDecoder::Utf16LE); break;
        case TQyrEncoding::ekUtf16BE: FDecoder = QStringDecoder(QStringDecoder::Utf16BE); break;
        case TQyrEncoding::ekUtf8: FDecoder = QStringDecoder(QStringDecoder::Utf8); break;
        default:
            FAnsi = !AllUtf8();
            if (!FAnsi)
                FDecoder = QStringDecoder(QStringDecoder::Utf8);
            break;
        }
        if (FAnsi)
            FAnsiEncoding = EncodingFromName(QStringLiteral("ansi"));
        // Reading and decoding take as long as the rest of the import: a
        // thread of their own keeps a few pieces ready.
        FReader = std::thread([this] { ReadAhead(); });
    }

    ~TTransferLines()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FReader.join();
    }
    TTransferLines(const TTransferLines&) = delete;
    TTransferLines& operator=(const TTransferLines&) = delete;

    // The next line, without its line break (CR, LF or CR LF); false after the
    // last. ALine stays valid until the next call.
    bool Next(QStringView& ALine)
    {
        for (;;) {
            const qsizetype end = LineEnd();
            if (end >= 0) {
                ALine = QStringView(FText).mid(FPos, end - FPos);
                FPos = end + 1;
                if (FText.at(end) == u'\r' && FPos < FText.size() && FText.at(FPos) == u'\n')
                    ++FPos;
                return true;
            }
            if (!Fill()) {
                if (FPos >= FText.size())
                    return false;
                ALine = QStringView(FText).mid(FPos);
                FPos = FText.size();
                return true;
            }
        }
    }

private:
    static constexpr qint64 kPiece = 1 << 20;

    // The first line break after FPos that is known to be whole (a CR at the
    // end of the text may still get its LF).
    qsizetype LineEnd() const
    {
        const char16_t* const text = reinterpret_cast<const char16_t*>(FText.constData());
        const char16_t* const end = text + FText.size();
        for (const char16_t* p = text + FPos; p != end; ++p) {
            if (*p > u'\r')
                continue;
            if (*p == u'\n' || (*p == u'\r' && (p + 1 != end || FEnd)))
                return p - text;
        }
        return -1;
    }

    bool Fill()
    {
        if (FEnd)
            return false;
        TPiece piece;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FChanged.wait(lock, [this] { return !FPieces.empty(); });
            piece = std::move(FPieces.front());
            FPieces.pop_front();
        }
        FChanged.notify_all();
        if (!piece.Error.isEmpty())
            throw EQyrError(piece.Error);
        FText.remove(0, FPos);
        FPos = 0;
        FText += piece.Text;
        FEnd = piece.Last;
        return true;
    }

    // One piece of the file, decoded; the last one is empty (end of file) or
    // carries the read error.
    struct TPiece
    {
        QString Text;
        bool Last = false;
        QString Error;
    };
    static constexpr size_t kPiecesAhead = 3;

    // The reader thread: the file's pieces in order, until the last or until
    // the lines are no longer wanted. The file and the decoder are its own.
    void ReadAhead()
    {
        QByteArray bytes;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(FLock);
                FChanged.wait(lock, [this] { return FStop || FPieces.size() < kPiecesAhead; });
                if (FStop)
                    return;
            }
            TPiece piece;
            bytes.resize(kPiece);
            const qint64 got = FFile.read(bytes.data(), kPiece);
            if (got < 0 || FFile.error() != QFileDevice::NoError) {
                piece.Error = QStringLiteral("Cannot read file \"%1\": %2").arg(FName, FFile.errorString());
                piece.Last = true;
            } else {
                bytes.truncate(got);
                piece.Text = FAnsi ? DecodeText(bytes, FAnsiEncoding) : FDecoder.decode(bytes);
                piece.Last = got == 0;
            }
            const bool last = piece.Last;
            {
                std::lock_guard<std::mutex> lock(FLock);
                FPieces.push_back(std::move(piece));
            }
            FChanged.notify_all();
            if (last)
                return;
        }
    }

    // Checks the rest of the file with the whole-file reader's rules, piece by
    // piece; a sequence cut at a piece's end is checked with the next piece.
    bool AllUtf8()
    {
        const qint64 start = FFile.pos();
        bool ok = true;
        QByteArray carry;
        for (;;) {
            const QByteArray bytes = carry + FFile.read(kPiece);
            const bool last = FFile.atEnd();
            qsizetype cut = bytes.size();
            if (!last) {
                qsizetype lead = bytes.size();
                while (lead > 0 && bytes.size() - lead < 4 && (uchar(bytes.at(lead - 1)) & 0xC0) == 0x80)
                    --lead;
                if (lead > 0) {
                    const uchar c = uchar(bytes.at(lead - 1));
                    const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                    if (bytes.size() - (lead - 1) < need)
                        cut = lead - 1;
                }
            }
            carry = bytes.mid(cut);
            if (!IsValidUtf8(bytes.left(cut))) {
                ok = false;
                break;
            }
            if (last || bytes.isEmpty())
                break;
        }
        FFile.seek(start);
        return ok;
    }

    QString FName;
    QFile FFile;
    QStringDecoder FDecoder;
    bool FAnsi = false;
    TQyrEncoding FAnsiEncoding;
    bool FEnd = false;
    QString FText;
    qsizetype FPos = 0;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TPiece> FPieces;
    bool FStop = false;
    std::thread FReader;   // last: it starts once everything else is there
};

}  // namespace

void TQyrDbModule::ImportFile(const QString& AFileName, const QString& AQyrConName)
{
    // The definitions, read once.
    std::vector<TImportDef> defs;
    TQyrCustomInterpreter* inter = ReaderInter();
    for (const QString& text : std::as_const(FImportDefs)) {
        TImportDef def;
        def.Table = TextParamStringLower(text, QStringLiteral("t"), QString());
        def.Key = TextParamStringLower(text, QStringLiteral("k"), QString());
        if (def.Key.isEmpty())
            def.Key = inter->GetPrimaryKey(text, QString());
        def.Mode = TextParamStringLower(text, QStringLiteral("y"), QStringLiteral("guid_only"));
        def.Hst = TextParamBooleanReplaced(text, QStringLiteral("hst"), true);
        defs.push_back(def);
    }

    TTransferLines lines(AFileName);
    const QString prog = ProgName(AQyrConName);

    // One row through the upsert, as the file's own record.
    auto writeOne = [&](const TImportDef& ADef, const TImportRow& ARow) {
        TStringIniFile record;
        StartRecord(record, ADef.Table, ADef.Key, ADef.Hst);
        TQyrMultiLineFields multi;
        for (int c = 0; c < ARow.Columns.size(); ++c) {
            const QString& column = ARow.Columns.at(c);
            const auto it = ARow.MultiLines.constFind(LowerCase(column));
            if (it == ARow.MultiLines.constEnd()) {
                record.WriteString(kData, column, ARow.Texts.at(c));
                continue;
            }
            record.WriteString(kData, column, QString());
            if (!multi)
                multi = std::make_unique<TQyrStringList>();
            multi->AddObject(column, std::make_shared<TQyrStringList>(it.value()));
        }
        SetKeyValueFromData(record, ADef.Key);
        record.WriteBool(kAdditional, QStringLiteral("autoins"), true);
        int rows = 0;
        UpsertIni(Dm(), record, AQyrConName, prog, rows, std::move(multi));
    };

    QString currentTable;
    const TImportDef* def = nullptr;   // nullptr: rows of this table are skipped
    QSet<QString> columns;             // lower-case columns of the definition's table
    std::unique_ptr<TImportBatch> batch;
    TImportRow row;
    QString fieldName;
    // The value lines of the field: the first; all of them once there are more.
    QString firstLine;
    QStringList valueLines;
    int lineCount = 0;
    QStringList checkedFields;         // column names of this table found good
    qsizetype nextChecked = 0;         // where the next field name is likely found
    bool caseTwins = false;            // two of them differ only in case
    // The rows of a table mostly repeat the columns of the row before; they
    // then share its list, which makes comparing them cheap further on.
    QStringList lastColumns;
    bool sameColumns = true;           // the row's columns so far are the first of lastColumns
    int columnCount = 0;
    bool beforeFirstTable = true;

    auto finishField = [&] {
        if (!fieldName.isEmpty() && def) {
            // The names come from checkedFields: a column the row has already
            // is the same string, unless two names differ only in case.
            int at = -1;
            for (int c = 0; c < columnCount && at < 0; ++c) {
                const QString& column = sameColumns ? lastColumns.at(c) : row.Columns.at(c);
                if (column.constData() == fieldName.constData() || (caseTwins && SameText(column, fieldName)))
                    at = c;
            }
            if (at < 0) {
                if (sameColumns && (columnCount >= lastColumns.size() ||
                                    lastColumns.at(columnCount).constData() != fieldName.constData())) {
                    row.Columns = lastColumns.mid(0, columnCount);
                    sameColumns = false;
                }
                if (!sameColumns)
                    row.Columns << fieldName;
                row.Texts << QString();
                at = columnCount++;
            }
            if (lineCount <= 1) {
                row.Texts[at] = Trim(firstLine);
                if (!row.MultiLines.isEmpty())
                    row.MultiLines.remove(LowerCase(fieldName));
            } else {
                row.Texts[at] = valueLines.join(CrLf());
                row.MultiLines.insert(LowerCase(fieldName), valueLines);
            }
        }
        firstLine = QString();
        valueLines.clear();
        lineCount = 0;
    };
    auto startRow = [&] {
        row = TImportRow();
        row.Texts.reserve(lastColumns.size());
        sameColumns = true;
        columnCount = 0;
    };
    auto finishRow = [&] {
        if (def) {
            if (sameColumns)
                row.Columns = columnCount == lastColumns.size() ? lastColumns : lastColumns.mid(0, columnCount);
            lastColumns = row.Columns;
        }
        if (def && def->Mode == u"guid_only") {
            if (batch)
                batch->Add(std::move(row));
            else
                writeOne(*def, row);
        }
        startRow();
        fieldName.clear();
    };
    auto startTable = [&](const QString& ATable) {
        if (batch)
            batch->Flush();
        batch.reset();
        currentTable = ATable;
        def = nullptr;
        columns.clear();
        checkedFields.clear();
        nextChecked = 0;
        caseTwins = false;
        lastColumns.clear();
        startRow();
        const QString lower = LowerCase(ATable);
        if (IsValidSqlIdentifier(ATable)) {
            for (const TImportDef& d : defs) {
                if (d.Table == lower) {
                    def = &d;
                    break;
                }
            }
        }
        if (!def) {
            Log(sW, QStringLiteral("#sql_importtables, table %1 is not named by an import definition, its rows "
                                   "are skipped")
                        .arg(ATable));
            return;
        }
        columns = TableColumns(Dm(), AQyrConName, def->Table);
        if (BulkAllowed() && def->Mode == u"guid_only") {
            const TImportDef* d = def;
            batch = std::make_unique<TImportBatch>(Dm(), AQyrConName, *def, prog, MigrateBatchRows(),
                                                   [&writeOne, d](const TImportRow& ARow) { writeOne(*d, ARow); });
        }
    };
    // A line that starts and ends with at least ACount '@'.
    auto framed = [](QStringView ALine, qsizetype ACount) {
        if (ALine.size() < 2 * ACount)
            return false;
        for (qsizetype i = 0; i < ACount; ++i) {
            if (ALine[i] != u'@' || ALine[ALine.size() - 1 - i] != u'@')
                return false;
        }
        return true;
    };

    QStringView line;
    while (lines.Next(line)) {
        const char16_t first = line.isEmpty() ? 0 : line.front().unicode();
        if ((first == u'-' && line.startsWith(u"-----")) || (first == u'=' && line.startsWith(u"=====")))
            continue;
        if (first == u'@' && framed(line, 3)) {
            finishField();
            const QStringView name = line.mid(3, line.size() - 6);
            qsizetype seen = nextChecked < checkedFields.size() && checkedFields.at(nextChecked) == name
                                 ? nextChecked
                                 : checkedFields.indexOf(name);
            if (seen >= 0) {
                fieldName = checkedFields.at(seen);
                nextChecked = seen + 1;
                continue;
            }
            fieldName = name.toString();
            if (def && (!IsValidSqlIdentifier(fieldName) || !columns.contains(LowerCase(fieldName))))
                Fail(QStringLiteral("#sql_importtables, unknown column %1 in table %2").arg(fieldName, def->Table));
            if (def) {
                for (const QString& known : std::as_const(checkedFields))
                    caseTwins = caseTwins || SameText(known, fieldName);
                checkedFields << fieldName;
                nextChecked = checkedFields.size();
            }
            continue;
        }
        if (first == u'@' && framed(line, 2)) {
            if (!beforeFirstTable) {
                finishField();
                finishRow();
            } else {
                // Whatever stood before the first row belongs to no row.
                fieldName.clear();
                firstLine = QString();
                valueLines.clear();
                lineCount = 0;
            }
            beforeFirstTable = false;
            nextChecked = 0;
            const QStringView table = line.mid(2, line.size() - 4);
            if (table != currentTable)
                startTable(table.toString());
            continue;
        }
        if (lineCount == 0) {
            firstLine = line.toString();
        } else {
            if (lineCount == 1)
                valueLines << firstLine;
            valueLines << line.toString();
        }
        ++lineCount;
    }
    if (!beforeFirstTable) {
        finishField();
        finishRow();
    }
    if (batch)
        batch->Flush();
}

// ===========================================================================
// Migration

void TQyrDbModule::MigrateRow(const QStringList& AColumns, const QStringList& ATexts, const QString& ADest,
                              const QString& ATable, const QString& AKey, bool AHst, const QString& AMode,
                              const QString& AProg)
{
    TStringIniFile ini;
    StartRecord(ini, ATable, AKey, AHst);
    if (AMode == u"i")
        ini.WriteBool(kAdditional, QStringLiteral("ins"), true);
    else if (AMode == u"a")
        ini.WriteBool(kAdditional, QStringLiteral("autoins"), true);
    for (int f = 0; f < AColumns.size(); ++f)
        ini.WriteString(kData, AColumns.at(f), ATexts.at(f));
    SetKeyValueFromData(ini, AKey);
    int rows = 0;
    UpsertIni(Dm(), ini, ADest, AProg, rows);
}

void TQyrDbModule::KwMigrate(int N)
{
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    const QString dest = ParamStringReplacedLower(QStringLiteral("db_dest"), QStringLiteral("default"));
    const bool hst = ParamBooleanReplaced(QStringLiteral("hst_dest"), true);
    const QString table = ParamStringReplaced(QStringLiteral("t_dest"), QString());
    const QString key = FInter->GetPrimaryKey(CurrentLineP(), QStringLiteral("_dest"));
    const int m = ParamIntegerReplaced(QStringLiteral("m"), INT_MAX);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    const QString mode = ParamStringReplacedLower(QStringLiteral("y_dest"), QStringLiteral("i"));
    const QString name = QueryName(QStringLiteral("sql_migrate"));
    const QString sql = TakeSql(N);
    if (!Cnd())
        return;
    TQyrDbCon* sourceCon = CheckedCon(db);
    TQyrDbCon* destCon = CheckedCon(dest);

    struct TCloser
    {
        TdataMain* Dm;
        QString Db, Name;
        ~TCloser()
        {
            if (Dm)
                Dm->QueryClose(Db, Name);
        }
    } closer{Data(), db, name};
    SqlAndParams(db, name, sql);
    TOnceReader reader;
    TQyrDataSet* ds = OpenOnce(db, name, sourceCon == destCon, reader);
    if (!ds->Active() || ds->Eof())
        return;
    const QString prog = ProgName(dest);
    QStringList columns;
    for (int f = 0; f < ds->FieldCount(); ++f)
        columns << ds->FieldName(f);
    auto rowTexts = [&] {
        QStringList texts;
        texts.reserve(columns.size());
        for (int f = 0; f < columns.size(); ++f)
            texts << QyrDbFieldText(ds, f);
        return texts;
    };

    // One row through the upsert; a failure is a warning with nex, else the end.
    auto writeRow = [&](const QStringList& ATexts) {
        QString error;
        bool ok = true;
        try {
            if (nex)
                ok = destCon->RunTolerant([&] { MigrateRow(columns, ATexts, dest, table, key, hst, mode, prog); },
                                          &error);
            else
                MigrateRow(columns, ATexts, dest, table, key, hst, mode, prog);
        } catch (const EQyrError& e) {
            ok = false;
            error = e.message();
        }
        if (!ok)
            Log(nex ? sW : sE, QStringLiteral("#sql_migrate - exception raised: ") + error);
    };

    // Plain inserts go in batches. The source is read once, so a batch keeps
    // its rows' texts until its outcome is known: a refused batch is written
    // again row by row.
    std::unique_ptr<TBulkInsert> batch;
    if (mode == u"i" && BulkAllowed()) {
        batch = std::make_unique<TBulkInsert>(Dm(), *destCon, dest, table, key, hst, prog, columns,
                                              MigrateBatchRows());
        if (!batch->Usable())
            batch.reset();
    }
    std::vector<QVariantList> pending;
    // Writes the pending rows; with AWait also waits for their outcome.
    auto flush = [&](bool AWait) {
        if (!batch)
            return;
        if (batch->Pending() > 0) {
            batch->Submit([&writeRow, rows = std::move(pending)] {
                for (const QVariantList& row : rows) {
                    QStringList texts;
                    texts.reserve(row.size());
                    for (const QVariant& v : row)
                        texts << QyrDbValueText(v);
                    writeRow(texts);
                }
            });
            pending.clear();
        }
        if (AWait)
            batch->Finish();
    };

    int done = 0;
    for (; !ds->Eof(); ds->Next()) {
        if (batch) {
            pending.push_back(ds->RowValues());
            const QVariantList& row = pending.back();
            batch->AddRowValues([&row](int c) -> const QVariant& { return row.at(c); });
            if (batch->Full())
                flush(false);
        } else {
            writeRow(rowTexts());
        }
        ++done;
        if (done >= m) {
            flush(true);
            Log(sI, QStringLiteral("OpenSql, Max (%1) reached, loop aborted").arg(m));
            return;
        }
    }
    flush(true);
}
