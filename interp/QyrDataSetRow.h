#pragma once
// The current row of a data set as a record (IQyrDataObject), for the row
// hooks and row writers that read fields by name: a field's value as the
// modules write it into cells and slots (QyrDbValueText).
//
// Errors: none; a missing field or no current row answers false. Threads:
// the data set's.

#include "interp/QyrInterpreterServices.h"
#include "sql/QyrParams.h"

class TQyrDataSetRow : public IQyrDataObject
{
public:
    explicit TQyrDataSetRow(const TQyrDataSet& ADataSet) : FDataSet(ADataSet) {}
    bool FieldText(const QString& AName, const QString& /*ASep*/, QString& AValue) const override
    {
        const int field = FDataSet.FieldIndex(AName);
        if (field < 0 || !FDataSet.Active() || FDataSet.Eof())
            return false;
        AValue = QyrDbValueText(FDataSet.Value(field));
        return true;
    }

private:
    const TQyrDataSet& FDataSet;
};
