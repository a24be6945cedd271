#include "modules/frm/QyrSimpleDataStore.h"

#include "base/QyrText.h"
#include "sql/QyrParams.h"

#include <QDateTime>

#include <vector>

void TQyrStoreRecord::SetValue(const QString& ALowerName, const QString& AValue)
{
    if (AValue.isEmpty())
        FValues.remove(ALowerName);
    else
        FValues.insert(ALowerName, AValue);
}

TQyrStoreRecordPtr TQyrSimpleDataStore::HasData(const QString& AKeyValue) const
{
    return FRecords.value(LowerCase(AKeyValue));
}

std::shared_ptr<TQyrStoreRecord> TQyrSimpleDataStore::NewRecord()
{
    auto record = std::make_shared<TQyrStoreRecord>();
    record->TimeStamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return record;
}

void TQyrSimpleDataStore::Store(const QString& AKeyValue, std::shared_ptr<TQyrStoreRecord> ARecord)
{
    const QString key = LowerCase(AKeyValue);
    if (!FRecords.contains(key))
        FRecords.insert(key, std::move(ARecord));
}

void TQyrSimpleDataStore::WriteData(const QString& AKeyValue, const QString& AFieldPrefix,
                                    const TQyrDataSet& ADataSet)
{
    auto record = NewRecord();
    const QString prefix = LowerCase(AFieldPrefix);
    if (ADataSet.Active() && !ADataSet.Eof()) {
        const QList<QVariant> values = ADataSet.RowValues();
        for (int f = 0; f < ADataSet.FieldCount(); ++f)
            record->SetValue(prefix + LowerCase(ADataSet.FieldName(f)), QyrDbValueText(values.at(f)));
    }
    Store(AKeyValue, std::move(record));
}

void TQyrSimpleDataStore::WriteList(const QString& AKeyValue, const QString& AFieldPrefix, TQyrDataSet& ADataSet,
                                    const QString& AListSeparator)
{
    auto record = NewRecord();
    const QString prefix = LowerCase(AFieldPrefix);
    std::vector<QString> joined(size_t(ADataSet.FieldCount()));
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
        const QList<QVariant> values = ADataSet.RowValues();
        for (size_t f = 0; f < joined.size(); ++f) {
            if (!joined[f].isEmpty())
                joined[f] += AListSeparator;
            joined[f] += QyrDbValueText(values.at(qsizetype(f)));
        }
    }
    for (size_t f = 0; f < joined.size(); ++f)
        record->SetValue(prefix + LowerCase(ADataSet.FieldName(int(f))), joined[f]);
    Store(AKeyValue, std::move(record));
}

void TQyrSimpleDataStore::WriteValues(const QString& AKeyValue, const QString& AFieldPrefix,
                                      const std::vector<IQyrGridDocumentFill::TRecordValue>& AValues)
{
    auto record = NewRecord();
    const QString prefix = LowerCase(AFieldPrefix);
    for (const auto& value : AValues)
        record->SetValue(value.NoPrefix ? value.Name : prefix + value.Name, value.Value);
    Store(AKeyValue, std::move(record));
}
