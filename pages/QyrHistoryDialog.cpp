/*
 * Shows the history of the selected record by running a command in an interpreter of its own. The
 * constructor connects the interpreter to the source, Run chooses the command and prepares
 * selection and hidden fields, and the command's questions come back through OnNeedInfo to Answer,
 * which reads the segment. HistSql also stores the key value and connection that "histkey" and
 * "histcon" hand out, so "histsql" has to be asked before them.
 */
#include "pages/QyrHistoryDialog.h"

#include "data/DataMain.h"
#include "data/QyrSystemTables.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrClientTabRules.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

using namespace QyrPageSegmentType;

namespace {

// The dialogs' interpreters are "I1", "I2", … in the order they were made.
int DialogCounter = 0;

// Table, key column, key value and connection of the record histsql lists.
struct TRecord
{
    QString Table;
    QString Key;
    QString Value;
    // Left empty when the segment type names none; HistSql then takes the connection of slot 0.
    QString Con;
};

// The first column whose field name is AKey (exactly).
const TQyrSgColumn* KeyColumn(const TQyrSimpleGrid& AGrid, const QString& AKey)
{
    const TQyrSgColumns& cols = *AGrid.Columns();
    for (int c = 0; c < cols.Count(); ++c)
        if (cols.Item(c)->CellFieldName() == AKey)
            return cols.Item(c);
    return nullptr;
}

// The grid's selected cell; none outside its rows and columns (asking the
// grid would make a row there).
TQyrSgCell* SelectedCellOf(TQyrSimpleGrid* AGrid)
{
    if (!AGrid || AGrid->SelectedRow < 0 || AGrid->SelectedRow >= AGrid->DisplayCount() || AGrid->SelectedCol < 0 ||
        AGrid->SelectedCol >= AGrid->Columns()->Count())
        return nullptr;
    return AGrid->GetSelectedCell();
}

QString CellText(TQyrSgRow* ARow, int ACol)
{
    // A missing row or cell reads as empty text; peeking makes neither.
    const TQyrSgCell* cell = ARow ? ARow->PeekCell(ACol) : nullptr;
    return cell ? cell->Text() : QString();
}

// Cross grids with slot 0: from the selected column down to the first, the
// first column of the key field (any case) within the selected column's
// groups; a column of a lower group ends the search without a value.
QString CrossKeyValue(TQyrSimpleGrid& AGrid, const TQyrSgCell& ASelected, const QString& AKey, bool AOuter)
{
    const TQyrSgColumns& cols = *AGrid.Columns();
    const TQyrSgColumn* selected = ASelected.Column();
    const int x = selected->XGridIndex;
    const int xx = selected->XXGridIndex;
    // A negative index means the selected column belongs to no group, so there is no key to find.
    // The outer index counts only when AOuter is set.
    if (x < 0 || (AOuter && xx < 0))
        return QString();
    // With group indexes 0 0 0 1 1 1 and column 5 selected, a key field in column 3 is found, but
    // one in column 0 is not: the search stops at column 2, whose index is lower. The group is
    // tested before the name, so a neighbouring group's key is never taken for this one's.
    for (int c = ASelected.ColIndex(); c >= 0; --c) {
        const TQyrSgColumn* col = cols.Item(c);
        if (col->XGridIndex < x || (AOuter && col->XXGridIndex < xx))
            return QString();
        if (col->CellFieldName().compare(AKey, Qt::CaseInsensitive) == 0)
            return CellText(ASelected.Row(), c);
    }
    return QString();
}

}  // namespace

TQyrHistoryDialog::TQyrHistoryDialog(TQyrPageSegment* ASegment, TQyrHistorySource ASource)
    : FSegment(ASegment), FSource(std::move(ASource))
{
    if (FSource.NewRoot)
        FInter = FSource.NewRoot();
    // Without an interpreter no handler is set, and Run returns without doing anything.
    if (!FInter)
        return;
    FInter->SetName(QStringLiteral("I%1").arg(++DialogCounter));
    // The handlers capture this, so the dialog must stay alive and in place as long as the
    // interpreter can call them. A command that is not found is reported to the debug line and
    // raises no error here.
    FInter->OnNeedCommand = [this](TQyrInterpreter*, const QString& AName, QStringList& ACode) {
        const QString name = AName.toLower();
        if (!FSource.GetCommand || !FSource.GetCommand(name, ACode))
            if (FSource.DebugLine)
                FSource.DebugLine(QStringLiteral("Kommando nicht gefunden: ") + name);
    };
    FInter->OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString& AParam, QString& AInfo) {
        AInfo = Answer(AName, AParam);
    };
    // Only errors are kept, for the developer; the rest is the command's own.
    FInter->OnLog = [this](TQyrInterpreter*, const QString& AType, const QString& AText) {
        if (AType == u"E" && FSource.DebugLine)
            FSource.DebugLine(AText);
    };
}

TQyrHistoryDialog::~TQyrHistoryDialog() = default;

// After this Run does nothing, since it tests FInter first.
void TQyrHistoryDialog::ReleaseInterpreter()
{
    FInter.reset();
}

// An empty result means there is no history for the segment. The grid types also give it when the
// segment has no grid, which is why Run may use Grid() without a test.
QString TQyrHistoryDialog::CommandFor(const TQyrPageSegment& ASegment)
{
    switch (ASegment.SegmentType()) {
    case stValueList:
    case stGrid:
    case stXGrid:
    case stXXGrid:
        return ASegment.Grid() ? QStringLiteral("_history_grid") : QString();
    case stMemo:
        return QStringLiteral("_history_memo");
    default:
        return QString();
    }
}

void TQyrHistoryDialog::Run()
{
    const QString command = CommandFor(*FSegment);
    if (command.isEmpty() || !FInter)
        return;
    const TQyrPageSegmentType type = FSegment->SegmentType();
    if (type != stMemo)
        FNoShowList = FSegment->HistoryNoShowFields;
    if (type == stGrid || type == stXGrid || type == stXXGrid) {
        TQyrSimpleGrid& grid = *FSegment->Grid();
        const TQyrSgColumns& cols = *grid.Columns();
        for (int c = 0; c < cols.Count(); ++c)
            if (!cols.Item(c)->CellVisible())
                FNoShowList << cols.Item(c)->CellFieldName();
        // If either index is negative the first cell is selected, because the questions about the
        // record need a selected cell. In a grid without rows SelectedCellOf still finds none.
        if (grid.SelectedCol < 0 || grid.SelectedRow < 0) {
            grid.SetSelectedCol(0);
            grid.SetSelectedRow(0);
        }
    }
    // Comes last because the command may ask for the hidden fields and the selected record.
    FInter->Execute(command, false);
}

QString TQyrHistoryDialog::Answer(const QString& AName, const QString& AParam)
{
    // Questions match in any case, and an unknown one is answered with empty text.
    const QString key = AName.toLower();
    if (key == u"histsql")
        return HistSql();
    if (key == u"histcon")
        return HistCon();
    if (key == u"histkey")
        return FKeyValue;
    if (key == u"histtable")
        return HistTable();
    if (key == u"histmemofield")
        return HistMemoField();
    if (key == u"noshowlist")
        return FNoShowList.join(u'\n');
    if (key == u"usrid")
        return FSource.Data ? FSource.Data->UserGuid() : QString();
    if (key != u"rightusrid" && key != u"root" && key != u"usrroot" && key != u"usrini" && key != u"ini")
        return QString();
    // Without data the source stays at its defaults, and QyrTabInfo is asked all the same.
    TQyrTabInfoSource src;
    if (TdataMain* data = FSource.Data) {
        src.RightUserId = data->RightUserId();
        src.Root = data->Root();
        src.UserRoot = data->UserRoot();
        src.UserIni = data->UserIni();
        src.Ini = data->Ini();
    }
    return QyrTabInfo(key, AParam, src);
}

// Finds table, key field and key value by the kind of segment and turns them into a statement. An
// empty table or key field gives no statement; an empty key value does not prevent one.
QString TQyrHistoryDialog::HistSql()
{
    TRecord rec;
    TQyrPageSegment& seg = *FSegment;
    TQyrSimpleGrid* grid = seg.Grid();
    TQyrSgCell* selected = SelectedCellOf(grid);
    switch (seg.SegmentType()) {
    case stValueList: {
        // With nothing selected a value list falls back to slot 0.
        const int q = selected ? selected->DataQIndex() : 0;
        rec.Table = seg.GetDataTable(q);
        rec.Key = grid->GetVlCellIndexFieldName(q);
        rec.Value = grid->GetVlCellText(rec.Key);
        break;
    }
    case stMemo: {
        TQyrSgCell* linked = seg.LinkedCell;
        TQyrPageSegment* other = linked ? linked->Segment() : nullptr;
        // A memo linked to no cell carries its own key value and takes table and key field from
        // the system tables. A linked one describes the record of the cell it belongs to, in a
        // value list or a plain grid; other links leave the record empty.
        if (!linked) {
            if (FSource.Data)
                TQyrSystemTables(*FSource.Data).GetDataMemoHistTable(rec.Table, rec.Key);
            rec.Value = seg.DataKeyValue;
        } else if (other && other->SegmentType() == stValueList) {
            const int q = linked->DataQIndex();
            rec.Table = other->GetDataTable(q);
            rec.Key = other->GetDataKey(q);
            rec.Value = other->Grid()->GetVlCellText(rec.Key);
        } else if (other && other->SegmentType() == stGrid && linked->Column()) {
            const int q = linked->Column()->CellDataQIndex;
            rec.Table = other->GetDataTable(q);
            rec.Key = other->GetDataKey(q);
            // The key is read from the linked cell's row, so it does not depend on what is
            // selected in that grid.
            if (const TQyrSgColumn* col = KeyColumn(*other->Grid(), rec.Key))
                rec.Value = CellText(linked->Row(), col->Index());
        }
        break;
    }
    case stGrid:
    case stXGrid:
        if (selected && selected->Column()) {
            const int q = selected->Column()->CellDataQIndex;
            rec.Table = seg.GetDataTable(q);
            rec.Key = seg.GetDataKey(q);
            // In slot 0 the key is looked for within the selected column's group, so the search by
            // name over all columns below must not run.
            if (seg.SegmentType() == stXGrid && q == 0) {
                rec.Value = CrossKeyValue(*grid, *selected, rec.Key, false);
                break;
            }
            // A cross grid's other slots name no connection of their own.
            if (seg.SegmentType() == stGrid)
                rec.Con = seg.GetQyrConName(q);
            // The column is searched by the key field of the slot first; only then is that name
            // replaced by the column's own CellYFieldName for the statement.
            if (const TQyrSgColumn* col = KeyColumn(*grid, rec.Key)) {
                rec.Value = CellText(selected->Row(), col->Index());
                rec.Key = col->CellYFieldName();
            }
        }
        break;
    case stXXGrid:
        // Only columns of slot 0 lead to a record here; others leave table and key empty, and so
        // give no statement.
        if (selected && selected->Column() && selected->Column()->CellDataQIndex == 0) {
            rec.Table = seg.GetDataTable(0);
            rec.Key = seg.GetDataKey(0);
            rec.Value = CrossKeyValue(*grid, *selected, rec.Key, true);
        }
        break;
    default:
        break;
    }
    if (rec.Con.isEmpty())
        rec.Con = seg.GetQyrConName(0);
    // Stored before the early return, so both answers are up to date even when no statement can be
    // made.
    FQyrConName = rec.Con;
    FKeyValue = rec.Value;
    if (rec.Table.isEmpty() || rec.Key.isEmpty() || !FSource.Data)
        return QString();
    return TQyrSystemTables(*FSource.Data).GetHistSqlStatement(rec.Con, rec.Table, rec.Key, rec.Value);
}

// Prefers the connection found by the last HistSql, then that of slot 0, and falls back to
// "default", so the answer is never empty.
QString TQyrHistoryDialog::HistCon() const
{
    if (!FQyrConName.isEmpty())
        return FQyrConName;
    const QString con = FSegment->GetQyrConName(0);
    return con.isEmpty() ? QStringLiteral("default") : con;
}

// Works the table out afresh from the segment instead of using what HistSql found, so it can be
// asked at any time and follows the current selection.
QString TQyrHistoryDialog::HistTable() const
{
    TQyrPageSegment& seg = *FSegment;
    TQyrSimpleGrid* grid = seg.Grid();
    TQyrSgCell* selected = SelectedCellOf(grid);
    switch (seg.SegmentType()) {
    case stValueList:
        return seg.GetDataTable(selected ? selected->DataQIndex() : 0);
    case stMemo: {
        TQyrSgCell* linked = seg.LinkedCell;
        TQyrPageSegment* other = linked ? linked->Segment() : nullptr;
        if (!linked) {
            QString table, key;
            // The call fills both names, but only the table is wanted here. Without data it stays
            // empty.
            if (FSource.Data)
                TQyrSystemTables(*FSource.Data).GetDataMemoHistTable(table, key);
            return table;
        }
        if (other && other->SegmentType() == stValueList)
            return other->GetDataTable(linked->DataQIndex());
        if (other && other->SegmentType() == stGrid && linked->Column())
            return other->GetDataTable(linked->Column()->CellDataQIndex);
        return QString();
    }
    case stGrid:
        return selected && selected->Column() ? seg.GetDataTable(selected->Column()->CellDataQIndex) : QString();
    case stXGrid:
        return seg.GetDataTable(0);
    default:
        return QString();
    }
}

QString TQyrHistoryDialog::HistMemoField() const
{
    if (FSegment->SegmentType() != stMemo)
        return QString();
    TQyrSgCell* linked = FSegment->LinkedCell;
    if (!linked)
        return QStringLiteral("ctext");
    TQyrPageSegment* other = linked->Segment();
    // A value list cell knows its own field, while in a grid the field belongs to the cell's
    // column.
    if (other && other->SegmentType() == stValueList)
        return linked->DataFieldName();
    if (other && other->SegmentType() == stGrid && linked->Column())
        return linked->Column()->CellFieldName();
    return QString();
}
