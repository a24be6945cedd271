#pragma once
// The per-load cache of a loader thread: one record of field values per key,
// so that every distinct key costs one fetch however many rows carry it.
// Keys compare without regard to case; a second write for a stored key is
// dropped and the first record stays. A record starts with its time of
// writing and holds no empty values: an empty field value is absent, so
// applying the record leaves the cell as it is.
//
// Errors: none. Threads: a store belongs to one thread (the loader's, or the
// main thread for the answers of the HTTP kinds); the records it hands out
// are immutable and may be read on the main thread meanwhile.

#include "pages/QyrGridDocumentFill.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TQyrDataSet;

// One stored record: lower-case field name (with the loader's field prefix)
// to its value as text.
class TQyrStoreRecord
{
public:
    static QString TimeStampName() { return QStringLiteral("TQyrSimpleDataStore_TimeStamp"); }
    QString TimeStamp;   // "dd.mm.yyyy hh:mm:ss"
    // The value of ALowerName; empty when the record has none.
    QString Value(const QString& ALowerName) const;
    bool Has(const QString& ALowerName) const { return Find(ALowerName) != FValues.end(); }
    int Count() const { return int(FValues.size()); }
    // An empty value removes the name.
    void SetValue(const QString& ALowerName, const QString& AValue);

private:
    using TValues = std::vector<std::pair<QString, QString>>;
    TValues::const_iterator Find(const QString& ALowerName) const;
    // Sorted by name: a record holds a few fields, and one allocation for
    // them all keeps thousands of records cheap to make.
    TValues FValues;
};

using TQyrStoreRecordPtr = std::shared_ptr<const TQyrStoreRecord>;

class TQyrSimpleDataStore
{
public:
    // The record of AKeyValue; null when none is stored.
    TQyrStoreRecordPtr HasData(const QString& AKeyValue) const;
    // The current row of ADataSet: each field under AFieldPrefix + its
    // lower-case name, the value as text. Returns the key's record (the
    // first one when the key was stored before).
    TQyrStoreRecordPtr WriteData(const QString& AKeyValue, const QString& AFieldPrefix, const TQyrDataSet& ADataSet);
    // Every row of ADataSet from the first: each field's values joined by
    // AListSeparator, which goes in front of a value only when the text so
    // far is not empty (leading empty values vanish). Moves the data set.
    // Returns the key's record, as WriteData.
    TQyrStoreRecordPtr WriteList(const QString& AKeyValue, const QString& AFieldPrefix, TQyrDataSet& ADataSet,
                                 const QString& AListSeparator);
    // The values of a document record (WriteDataXml, WriteDataJson): each
    // under AFieldPrefix + its name, those marked NoPrefix under the name.
    void WriteValues(const QString& AKeyValue, const QString& AFieldPrefix,
                     const std::vector<IQyrGridDocumentFill::TRecordValue>& AValues);
    int Count() const { return int(FRecords.size()); }

private:
    // Keeps ARecord unless AKeyValue is stored already; the key's record.
    TQyrStoreRecordPtr Store(const QString& AKeyValue, std::shared_ptr<TQyrStoreRecord> ARecord);
    std::shared_ptr<TQyrStoreRecord> NewRecord();
    // The stored names of ADataSet's fields (AFieldPrefix + lower-case name),
    // kept while the fields stay the same.
    const QStringList& StoredNames(const QString& AFieldPrefix, const TQyrDataSet& ADataSet);

    QHash<QString, TQyrStoreRecordPtr> FRecords;   // by lower-case key
    // The time stamp text of the current second, made once a second.
    qint64 FStampSecond = -1;
    QString FStamp;
    QString FNamesPrefix;
    QStringList FNamesOf;   // the field names as the data set has them
    QStringList FNames;     // as stored
};
