/*
 * Keeps one record of field texts per lower-cased key. The three write methods each start with
 * NewRecord, fill it through SetValue and end in Store, which decides whether the new record or an
 * earlier one stands for the key. All the work of building is done before that decision, so a
 * caller saves it by asking HasData first. The time stamp text and the list of stored field names
 * are kept between calls, as they seldom differ from one record to the next.
 */
#include "modules/frm/QyrSimpleDataStore.h"

#include "base/QyrText.h"
#include "sql/QyrParams.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

TQyrStoreRecord::TValues::const_iterator TQyrStoreRecord::Find(const QString& ALowerName) const
{
    // Uses the same ordering as SetValue; the two have to change together.
    const auto at = std::lower_bound(FValues.begin(), FValues.end(), ALowerName,
                                     [](const auto& AEntry, const QString& AName) { return AEntry.first < AName; });
    return at != FValues.end() && at->first == ALowerName ? at : FValues.end();
}

QString TQyrStoreRecord::Value(const QString& ALowerName) const
{
    const auto at = Find(ALowerName);
    return at == FValues.end() ? QString() : at->second;
}

void TQyrStoreRecord::SetValue(const QString& ALowerName, const QString& AValue)
{
    auto at = std::lower_bound(FValues.begin(), FValues.end(), ALowerName,
                               [](const auto& AEntry, const QString& AName) { return AEntry.first < AName; });
    const bool found = at != FValues.end() && at->first == ALowerName;
    if (AValue.isEmpty()) {
        if (found)
            FValues.erase(at);
    } else if (found) {
        at->second = AValue;
    } else {
        // at is the first name greater than ALowerName, so inserting there keeps the order: b goes
        // in front of c in a record of a and c.
        FValues.emplace(at, ALowerName, AValue);
    }
}

TQyrStoreRecordPtr TQyrSimpleDataStore::HasData(const QString& AKeyValue) const
{
    // QHash::value gives a default-made pointer, which is null, for an unknown key.
    return FRecords.value(LowerCase(AKeyValue));
}

std::shared_ptr<TQyrStoreRecord> TQyrSimpleDataStore::NewRecord()
{
    auto record = std::make_shared<TQyrStoreRecord>();
    // Formatting the time is dear beside a record of a few fields.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    // Records made at 5200 ms and 5900 ms both fall in second 5 and share one text.
    if (second != FStampSecond) {
        FStampSecond = second;
        FStamp = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    record->TimeStamp = FStamp;
    return record;
}

TQyrStoreRecordPtr TQyrSimpleDataStore::Store(const QString& AKeyValue, std::shared_ptr<TQyrStoreRecord> ARecord)
{
    const QString key = LowerCase(AKeyValue);
    const auto at = FRecords.constFind(key);
    // The record just built is dropped here; the caller gets the one stored first.
    if (at != FRecords.constEnd())
        return at.value();
    FRecords.insert(key, ARecord);
    return ARecord;
}

const QStringList& TQyrSimpleDataStore::StoredNames(const QString& AFieldPrefix, const TQyrDataSet& ADataSet)
{
    // The prefix and names are compared exactly, case included, and in order; any difference
    // rebuilds the whole list. The size test comes first, so FNamesOf[f] stays in range.
    bool same = AFieldPrefix == FNamesPrefix && FNamesOf.size() == ADataSet.FieldCount();
    for (int f = 0; same && f < ADataSet.FieldCount(); ++f)
        same = FNamesOf[f] == ADataSet.FieldName(f);
    if (!same) {
        FNamesPrefix = AFieldPrefix;
        FNamesOf.clear();
        FNames.clear();
        const QString prefix = LowerCase(AFieldPrefix);
        for (int f = 0; f < ADataSet.FieldCount(); ++f) {
            FNamesOf << ADataSet.FieldName(f);
            FNames << prefix + LowerCase(ADataSet.FieldName(f));
        }
    }
    return FNames;
}

TQyrStoreRecordPtr TQyrSimpleDataStore::WriteData(const QString& AKeyValue, const QString& AFieldPrefix,
                                                  const TQyrDataSet& ADataSet)
{
    auto record = NewRecord();
    // Without a current row the record has no fields but is stored all the same, so HasData then
    // answers for the key with a record, not null.
    if (ADataSet.Active() && !ADataSet.Eof()) {
        const QStringList& names = StoredNames(AFieldPrefix, ADataSet);
        const QList<QVariant> values = ADataSet.RowValues();
        // When two fields have the same lower-case name the later one decides: its value replaces
        // the earlier one, and an empty value removes it.
        for (int f = 0; f < ADataSet.FieldCount(); ++f)
            record->SetValue(names[f], QyrDbValueText(values.at(f)));
    }
    return Store(AKeyValue, std::move(record));
}

TQyrStoreRecordPtr TQyrSimpleDataStore::WriteList(const QString& AKeyValue, const QString& AFieldPrefix,
                                                  TQyrDataSet& ADataSet, const QString& AListSeparator)
{
    auto record = NewRecord();
    const QString prefix = LowerCase(AFieldPrefix);
    std::vector<QString> joined(size_t(ADataSet.FieldCount()));
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
        const QList<QVariant> values = ADataSet.RowValues();
        for (size_t f = 0; f < joined.size(); ++f) {
            // The test looks at the text so far, not at the new value: "", "x", "", "y" joined by
            // ";" give "x;;y".
            if (!joined[f].isEmpty())
                joined[f] += AListSeparator;
            joined[f] += QyrDbValueText(values.at(qsizetype(f)));
        }
    }
    // A field that was empty in every row is left out, since SetValue stores no empty text.
    for (size_t f = 0; f < joined.size(); ++f)
        record->SetValue(prefix + LowerCase(ADataSet.FieldName(int(f))), joined[f]);
    return Store(AKeyValue, std::move(record));
}

void TQyrSimpleDataStore::WriteValues(const QString& AKeyValue, const QString& AFieldPrefix,
                                      const std::vector<IQyrGridDocumentFill::TRecordValue>& AValues)
{
    auto record = NewRecord();
    const QString prefix = LowerCase(AFieldPrefix);
    // The prefix was lower-cased once above; each name is used as it comes.
    for (const auto& value : AValues)
        record->SetValue(value.NoPrefix ? value.Name : prefix + value.Name, value.Value);
    Store(AKeyValue, std::move(record));
}
