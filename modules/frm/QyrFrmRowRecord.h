#pragma once
// The row records that the saves of grids and cross grids share: a record
// started for a table, the changed and inserted cells of a data slot, and
// the record of a grid row for one data slot. Errors: none. Main thread only.

#include "base/QyrTypes.h"
#include "data/QyrUpsert.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"

#include <QString>

namespace QyrFrmRowRecord {

// Changed and inserted cells among those that count.
struct TCellCount
{
    int Changed = 0;
    int Inserted = 0;
    void Add(const TQyrSgCell* ACell)
    {
        if (!ACell)
            return;
        Changed += ACell->HasChanged() ? 1 : 0;
        Inserted += ACell->Inserted() ? 1 : 0;
    }
};

// A record that starts anew with table, key field and the stamp flag.
void StartRecord(TQyrUpsertRecord& ARecord, const QString& ATable, const QString& AKey, bool AHst);
// The text a cell stores: whole cents for ctCurrInt, else the text.
QString SavedText(TQyrPageCellType AType, const QString& AText);
// The cells of ARow in the columns of data slot ASlot that carry data.
TCellCount CountSlot(const TQyrSgRow& ARow, const TQyrSgColumns& ACols, int ASlot);
// The record of a grid row (AGrid) or map row for data slot ASlot after
// StartRecord: the changed cells of the slot's columns (every one when
// ACount has inserted cells), the key under its target name, k, ins and kv.
void WriteRowRecord(TQyrUpsertRecord& ARecord, TQyrSgRow& ARow, const TQyrSgColumns& ACols, int ASlot,
                    const QString& AKey, const TCellCount& ACount, bool AGrid);

}  // namespace QyrFrmRowRecord
