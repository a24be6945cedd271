#pragma once
// One record that fills the value cells of a value list: the field names as
// the statement reports them and the values of one row, plain data that a
// loader may take on its own thread and hand to the main thread; and the
// rules the fill follows (TQyrFrmModule::VlFillCells).
//
// Errors: none. Threads: any; a record is not shared while it is written.

#include "sql/QyrParams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

struct TQyrVlRecord
{
    QStringList Fields;
    QList<QVariant> Values;

    // The position of a field, ignoring case; -1 when the record lacks it.
    int FieldIndex(const QString& AName) const
    {
        for (int i = 0; i < Fields.size(); ++i)
            if (Fields.at(i).compare(AName, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // The current row of an open data set (none at its end: empty).
    static TQyrVlRecord OfCurrentRow(const TQyrDataSet& ADataSet)
    {
        TQyrVlRecord record;
        if (!ADataSet.Active() || ADataSet.Eof())
            return record;
        for (int f = 0; f < ADataSet.FieldCount(); ++f)
            record.Fields << ADataSet.FieldName(f);
        record.Values = ADataSet.RowValues();
        return record;
    }
};

// How VlFillCells writes a record into the cells.
struct TQyrVlFill
{
    enum class TRules : uint8_t {
        Data,    // #vl_data: a bound field the record lacks raises (cells of a
                 // thread source excepted), a hint field it lacks is the hint
                 // itself, and empty cells take their rows' null values
        Thread   // the value-list loader: missing fields and hints are left
                 // alone, no null values
    };
    enum class TWrite : uint8_t {
        Plain,            // without change mark
        Change,           // as a user change, always marked (DoChange)
        ChangeIfNotEmpty  // as a user change when the value is not empty (DoChangeIfNotEmpty)
    };
    TRules Rules = TRules::Data;
    TWrite Write = TWrite::Plain;
};
