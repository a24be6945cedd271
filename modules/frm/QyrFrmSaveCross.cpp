// Saving cross grids: each changed group of a flagged data row (double cross
// grids: each group and sub-group) is one record of the cross table named by
// the segment's data line, with the fixed columns of the statement; a group
// without key is new and goes in under a new GUID with its header caption.
// Cross grids then write the fixed columns of their numbered data slots, row
// by row, into the slots' own tables.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmRowRecord.h"

#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "data/QyrUpsert.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "sql/QyrDbCon.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

using namespace QyrFrmRowRecord;

namespace {

// What the data line names for the records of the cross table.
struct TCrossTable
{
    QString Table;
    QString Key;
    // Takes the header caption of a new group (fcol) or sub-group (fxxcol).
    QString CaptionField;
    // Takes the first-axis value of a new sub-group (fxcol).
    QString AxisField;
    bool Hst = true;
};

// The columns of the grid by group, in column order: each group's own
// columns, and those a record of the group reads (the fixed ones, which
// belong to no group, and the group's own).
struct TCrossColumns
{
    std::vector<std::vector<int>> Groups;
    std::vector<std::vector<int>> Records;
    int LastSubGroup = -1;

    explicit TCrossColumns(const TQyrSgColumns& ACols)
    {
        // The highest indexes, not those of the last column: an ordinary
        // column defined after the generated ones must not hide the groups.
        std::vector<int> fixed;
        for (int c = 0; c < ACols.Count(); ++c) {
            const TQyrSgColumn& col = *ACols.Item(c);
            LastSubGroup = std::max(LastSubGroup, col.XXGridIndex);
            if (col.XGridIndex < 0) {
                fixed.push_back(c);
                continue;
            }
            if (col.XGridIndex >= int(Groups.size()))
                Groups.resize(col.XGridIndex + 1);
            Groups[col.XGridIndex].push_back(c);
        }
        Records.resize(Groups.size());
        for (size_t g = 0; g < Groups.size(); ++g)
            std::merge(fixed.begin(), fixed.end(), Groups[g].begin(), Groups[g].end(), std::back_inserter(Records[g]));
    }
};

QString CellText(const TQyrSgRow& ARow, int ACol)
{
    const TQyrSgCell* cell = ARow.PeekCell(ACol);
    return cell ? cell->Text() : QString();
}

QString HeaderText(const TQyrSimpleGrid& AGrid, int ACol)
{
    const TQyrSgRow* header = AGrid.PeekRow(TQyrGridRowType::rtHeader, 0);
    return header ? CellText(*header, ACol) : QString();
}

// The group test: the group (ASubGroup -1: every column of it, else its
// sub-group) is saved when one of its cells changed and it has a column of
// the key field, whose text is then the key value.
bool GroupToSave(const TQyrSgRow& ARow, const TQyrSgColumns& ACols, const std::vector<int>& AGroup,
                 const QString& AKey, int ASubGroup, QString& AKeyValue)
{
    bool changed = false;
    bool keyFound = false;
    for (int c : AGroup) {
        const TQyrSgColumn& col = *ACols.Item(c);
        if (ASubGroup >= 0 && col.XXGridIndex != ASubGroup)
            continue;
        const TQyrSgCell* cell = ARow.PeekCell(c);
        changed = changed || (cell && cell->HasChanged());
        if (!keyFound && SameText(col.CellFieldName(), AKey)) {
            keyFound = true;
            AKeyValue = cell ? cell->Text() : QString();
        }
        if (changed && keyFound)
            return true;
    }
    return false;
}

// The record of one group of ARow (sub-group ASubGroup; -1 in a cross grid,
// where every column of the group counts) after StartRecord: its changed
// cells and the changed fixed ones, every one of them for a new group
// (ANewKey not empty), which also takes ANewKey as its key and its axis
// values; nd columns stay out. Returns the cells written; AKeyColumns gets
// the columns whose cells take the new key.
int FillGroupRecord(TQyrUpsertRecord& ARecord, const TQyrSimpleGrid& AGrid, const TQyrSgRow& ARow,
                    const std::vector<int>& AColumns, const TCrossTable& ATarget, int ASubGroup,
                    const QString& ANewKey, const TQyrInterpreterCustomModule& AReader, std::vector<int>& AKeyColumns)
{
    const bool isNew = !ANewKey.isEmpty();
    const TQyrSgColumns& cols = *AGrid.Columns();
    QString caption, axis;
    int written = 0;
    for (int c : AColumns) {
        const TQyrSgColumn& col = *cols.Item(c);
        if (col.CellDataQuelle != TQyrDataQuelle::dqSQL)
            continue;
        const bool inSubGroup = ASubGroup < 0 || col.XXGridIndex == ASubGroup;
        const QString& field = col.CellFieldName();
        const QString text = CellText(ARow, c);
        if (isNew && axis.isEmpty() && !ATarget.AxisField.isEmpty() && SameText(field, ATarget.AxisField))
            axis = text;
        if (isNew && caption.isEmpty() && inSubGroup && !ATarget.CaptionField.isEmpty() &&
            SameText(AReader.TextParamString(col.LineP, QStringLiteral("f1"), QString()), ATarget.CaptionField) &&
            !AReader.TextParamBoolean(col.LineP, QStringLiteral("nd1"), false))
            caption = HeaderText(AGrid, c);
        const TQyrSgCell* cell = ARow.PeekCell(c);
        if (((cell && cell->HasChanged()) || isNew) && !field.isEmpty() && (col.XGridIndex < 0 || inSubGroup) &&
            !col.CellNoData) {
            ARecord.Set(field, SavedText(col.CellType(), text));
            ++written;
        }
        if (isNew && inSubGroup && SameText(field, ATarget.Key)) {
            AKeyColumns.push_back(c);
            ARecord.Set(field, ANewKey);
        }
    }
    if (isNew && !axis.isEmpty())
        ARecord.Set(ATarget.AxisField, axis);
    if (isNew && !caption.isEmpty())
        ARecord.Set(ATarget.CaptionField, caption);
    return written;
}

}  // namespace

void TQyrFrmModule::SaveXGridRows(TQyrPageSegment& ASeg)
{
    SaveCrossGroups(ASeg, false);
}

void TQyrFrmModule::SaveXXGridRows(TQyrPageSegment& ASeg)
{
    SaveCrossGroups(ASeg, true);
}

void TQyrFrmModule::SaveCrossGroups(TQyrPageSegment& ASeg, bool ASubGroups)
{
    const QString& line = ASeg.DataLineP;
    TCrossTable target;
    target.Table = TextParamStringLower(line, QStringLiteral("t"), QString());
    target.Key = PrimaryKeyOf(line, QString());
    if (ASubGroups) {
        target.AxisField = TextParamString(line, QStringLiteral("fxcol"), QString());
        target.CaptionField = TextParamString(line, QStringLiteral("fxxcol"), QString());
    } else {
        target.CaptionField = TextParamStringLower(line, QStringLiteral("fcol"), QString());
    }
    const QString required = ASubGroups ? target.AxisField : target.CaptionField;
    if (target.Table.isEmpty() || target.Key.isEmpty() || required.isEmpty())
        Log(QStringLiteral("E"), QStringLiteral("#xgriddata, Parameter t or k or lcol not set"));
    target.Hst = TextParamBoolean(line, QStringLiteral("hst"), true);

    TQyrSimpleGrid& grid = *ASeg.Grid();
    const TQyrSgColumns& cols = *grid.Columns();
    const TCrossColumns groups(cols);
    const QString con = ASeg.GetQyrConName(0);
    const int lastSubGroup = ASubGroups ? groups.LastSubGroup : -1;
    TQyrUpsertRecord record;
    auto forEachFlaggedRow = [&grid](auto AFn) {
        for (int r = 0, n = grid.RowCount(TQyrGridRowType::rtData); r < n; ++r)
            if (TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r); row && row->HasChanged())
                AFn(*row);
    };
    forEachFlaggedRow([&](TQyrSgRow& ARow) {
        for (int g = 0; g < int(groups.Groups.size()); ++g) {
            for (int s = ASubGroups ? 0 : -1; s <= lastSubGroup; ++s) {
                QString keyValue;
                if (!GroupToSave(ARow, cols, groups.Groups[g], target.Key, s, keyValue))
                    continue;
                const bool isNew = keyValue.trimmed().isEmpty();
                const QString newKey = isNew ? NewGuidId() : QString();
                StartRecord(record, target.Table, target.Key, target.Hst);
                record.Ins = isNew;
                record.KeyValue = isNew ? newKey : keyValue;
                std::vector<int> keyCols;
                if (FillGroupRecord(record, grid, ARow, groups.Records[g], target, s, newKey, *this, keyCols) == 0)
                    continue;
                SaveRecord(record, con);
                // The new key enters its cells once the record is written; when
                // the save's transaction goes back (a later record or the commit
                // failed) it leaves them again, so the next save inserts the group
                // once more instead of updating a row that does not exist. A
                // transaction the script opened keeps what was written, and the keys.
                for (int c : keyCols) {
                    TQyrSgCell* cell = ARow.GetCell(c);
                    UndoWhenSaveGoesBack([cell, old = cell->Text()] { cell->SetText(old); });
                    cell->SetText(newKey);
                }
            }
        }
    });
    // The numbered data slots of a cross grid: their fixed columns row by
    // row into their own tables, as grid rows are written (slot 0 went into
    // the group records).
    for (int slot = 1; !ASubGroups && slot < ASeg.GetDataTableCount(); ++slot) {
        const QString table = ASeg.GetDataTable(slot);
        if (table.isEmpty())
            continue;
        const QString key = ASeg.GetDataKey(slot);
        const bool hst = TextParamBoolean(line, QStringLiteral("hst") + QString::number(slot), true);
        forEachFlaggedRow([&](TQyrSgRow& ARow) {
            const TCellCount count = CountSlot(ARow, cols, slot);
            if (count.Changed == 0)
                return;
            StartRecord(record, table, key, hst);
            WriteRowRecord(record, ARow, cols, slot, key, count, true);
            SaveRecord(record, con);
        });
    }
}
