#pragma once
// Writes a record, in ini form or its light form, as one insert or update.
//
// The record: [Additional] t (table), k (key column), kv (key value), the
// integer flags hst (stamp usrchg, datechg, progchg first), ins (insert),
// autoins (insert when no row has the key, else update) and checkupdate
// (skip the update when a row with exactly these values exists); [Data] one
// line per column with its value as text.
//
// Every value is bound, typed by the column's type letter (C currency, D
// date-time, F float, I integer: empty binds NULL, a value that does not read
// raises; anything else binds text), the key value included. Table, key and
// column names must be identifiers and the columns must exist in the table;
// otherwise an error names the offender. All checks and conversions happen
// before the statement runs, so an error writes nothing. Nothing is rolled
// back here: the statement runs in the connection's transaction, which the
// caller controls. All statements run as the named query "intern upsert~" +
// connection name. Main thread only.

#include "base/QyrFormat.h"
#include "base/QyrStringList.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TdataMain;
class TQyrParams;
class TStringIniFile;

// One column value read from its text by the column's type letter, as the
// upsert binds it. The bulk loads read their values through it too, so that
// they write exactly what the upsert would.
struct TQyrUpsertValue
{
    enum TKind : uint8_t { bkNull, bkText, bkInt, bkFloat, bkCurr, bkDate } Kind = bkNull;
    QString Text;
    qint64 Int = 0;
    double Float = 0;
    TQyrCurrency Curr;
    QDateTime Date;

    // C currency, D date-time, F float, I 64-bit integer (empty reads as
    // NULL), any other letter text. False when the text does not read as the
    // letter's type.
    bool Read(QChar ALetter, const QString& AText);
    void BindTo(TQyrParams* AQuery, int AIndex) const;
};

// Column name → its whole multi-line value: each line of the list names a
// column and carries a TQyrStringList with that column's lines as its object.
using TQyrMultiLineFields = std::unique_ptr<TQyrStringList>;

// Where UpsertIni2 takes the key of a new row.
namespace QyrUpsert2KeyValue {
enum TUpsert2KeyValue : uint8_t {
    ukvGuid,    // a new GUID id
    ukvValue,   // the record's [Data] <k>
    ukvNull,    // empty
    ukv0        // "0"
};
}
using QyrUpsert2KeyValue::TUpsert2KeyValue;

// One parameter of UpsertIni2's key filter. Kind "int" binds an integer (a
// value that does not read raises), "date" a date in the process's format (a
// value that is no date gives 29.12.1899), any other kind the text.
struct TQyrUpsertKeyParam
{
    QString Name;
    QString Kind;
    QString Value;
};

// The record of UpsertRecord: what the ini form's [Additional] and [Data]
// carry, without a text store. A column keeps the place of its first Set; a
// later Set of the same name (compared case-insensitively, as the ini form
// does) replaces its value.
class TQyrUpsertRecord
{
public:
    QString Table;      // t
    QString Key;        // k
    QString KeyValue;   // kv
    bool Hst = false;
    bool Ins = false;
    bool AutoIns = false;
    bool CheckUpdate = false;

    static TQyrUpsertRecord FromIni(const TStringIniFile& AIni);
    void Clear();
    void Set(const QString& AColumn, const QString& AValue);
    int IndexOf(const QString& AColumn) const;
    QString Value(const QString& AColumn) const;
    const QStringList& Columns() const { return FColumns; }
    const QStringList& Values() const { return FValues; }

private:
    QStringList FColumns;
    QStringList FValues;
    // Lower-case column -> index, built on demand for wide records.
    mutable QHash<QString, int> FIndex;
    mutable int FIndexed = 0;
};

// What the upserts of one save reuse row after row: each table's column
// types and the last statement text. Valid while the tables stay as they are;
// the owner drops it when the save ends. Main thread only.
class TQyrUpsertCache
{
public:
    struct TTable
    {
        const void* Con = nullptr;
        QString Table;
        QHash<QString, QChar> Letters;   // lower-case column -> type letter
    };
    struct TStatement
    {
        QString Table, Key, KeyParam;
        QStringList Columns;
        bool Insert = false;
        QString Sql;
    };
    std::vector<std::unique_ptr<TTable>> Tables;
    TStatement LastStatement;
};

// The key value is known (kv). ARowAffected receives the rows written and is
// left unchanged when nothing runs. AMultiLineFields is taken over and freed.
void UpsertIni(TdataMain& ADataMain, TStringIniFile& AIni, const QString& AQyrConName, const QString& AProg,
               int& ARowAffected, TQyrMultiLineFields AMultiLineFields = nullptr);

// UpsertIni on the light record form; AutoIns that finds no row sets Ins and
// the stamps are Set in the record. ACache, when given, keeps the table's
// column types and the statement text for the next row of the same save.
void UpsertRecord(TdataMain& ADataMain, TQyrUpsertRecord& ARecord, const QString& AQyrConName, const QString& AProg,
                  int& ARowAffected, TQyrMultiLineFields AMultiLineFields = nullptr,
                  TQyrUpsertCache* ACache = nullptr);

// The key filter ASql (first column: the key of an existing row; its values
// are the parameters AKeyParams) decides: no row inserts with a key chosen by
// AUpsert2KeyValue; a row updates that row unless an identical row exists.
// AKeyValue receives the key used.
void UpsertIni2(TdataMain& ADataMain, TStringIniFile& AIni, const QString& AQyrConName, const QString& AProg,
                const QString& ASql, const std::vector<TQyrUpsertKeyParam>& AKeyParams, int& ARowAffected,
                QString& AKeyValue, TUpsert2KeyValue AUpsert2KeyValue, TQyrMultiLineFields AMultiLineFields = nullptr);
