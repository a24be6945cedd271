/*
 * Fills one grid or map row from a document node and gives empty value-list cells their null
 * value. The caller hands in a callback that reads text below its node, so the row fill knows no
 * document format. The null-value step stores its text first and then may mark the cell inserted,
 * which can also write that text into the record of the tree's selected node.
 */
#include "pages/QyrGridDocumentFill.h"

#include "base/QyrText.h"
#include "data/QyrComboHelper.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrMap.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"
#include "base/StringIniFile.h"

#include <memory>

TQyrSimpleGrid* QyrDataGridOf(TQyrPageSegment* ASegment)
{
    if (!ASegment)
        return nullptr;
    // A map segment answers with its map's grid alone: without a map the result is null, and the
    // segment's own grid is not tried.
    if (ASegment->SegmentType() == TQyrPageSegmentType::stMap)
        return ASegment->Map() ? ASegment->Map()->Grid() : nullptr;
    return ASegment->Grid();
}

void QyrFetchGridFields(TQyrPageSegment* ASegment, int& ARow, int AXGridIndex, int AXXGridIndex, bool AIncRow,
                        TQyrDataQuelle AQuelle, TQyrCustomInterpreter* AExecInter,
                        const std::function<bool(const QString& APath, QString& AValue)>& AValueAt)
{
    TQyrSimpleGrid* grid = QyrDataGridOf(ASegment);
    if (!grid)
        return;
    TQyrSgColumns& cols = *grid->Columns();
    TQyrSgRow* row = grid->GetDataRow(ARow);
    for (int c = 0; c < cols.Count(); ++c) {
        TQyrSgColumn* col = cols.Item(c);
        // An index of -1 fits any cross-grid position. A column with XGridIndex 2 is filled only
        // by a call with AXGridIndex 2, so several calls can complete the same row while AIncRow
        // is false.
        if ((col->XGridIndex != -1 && col->XGridIndex != AXGridIndex) ||
            (col->XXGridIndex != -1 && col->XXGridIndex != AXXGridIndex))
            continue;
        TQyrSgCell* cell = row->GetCell(c);
        cell->SetCellType(col->CellType());
        if (!col->CellFieldName().isEmpty() && col->CellDataQuelle == AQuelle) {
            QString value;
            AValueAt(col->CellFieldName(), value);
            cell->SetText(col->CellCommand.isEmpty() ? value : ConvertNamed(value, col->CellCommand));
        } else if (!col->CellCommand.isEmpty()) {
            cell->SetCommand(col->CellCommand);
        } else {
            cell->SetText(AExecInter ? AExecInter->FindParamStringReplaced(col->LineP, QStringLiteral("z"), QString())
                                     : QString());
        }
        if (!col->CellHintFieldName.isEmpty()) {
            QString hint;
            // A name that is not found as a path in the document serves as the hint text itself.
            if (!AValueAt(col->CellHintFieldName, hint))
                hint = col->CellHintFieldName;
            cell->SetHint(hint);
        }
        if (!col->CellReadOnlyFieldName.isEmpty()) {
            QString flag;
            // A path that is found but holds empty text locks the cell too. A path that is not
            // found leaves the cell's state as it was; nothing here unlocks a cell.
            if (AValueAt(col->CellReadOnlyFieldName, flag) &&
                (flag.isEmpty() || IsTrueText(flag) || LowerCase(flag) == u"true"))
                cell->SetReadOnly(true);
        }
        if (col->CellType() == QyrPageCellType::ctLookupLive && AExecInter) {
            // The form module keeps the list as long as the page may use it.
            auto list = std::make_shared<TQyrComboHelper>(false);
            // The cell gets a bare pointer, so the list must be handed on to the interpreter;
            // without an interpreter no list is made.
            cell->SetLookupHelper(list.get());
            AExecInter->AddGridObjectList(std::move(list));
        }
        // This comes after the fill because the row's key takes the cell's final text, after any
        // conversion, and not the raw value.
        if (ASegment->GetDataKey(col->CellDataQIndex) == col->CellFieldName() && !col->CellFieldName().isEmpty())
            row->SetDataKeyValue(cell->Text());
    }
    if (AIncRow)
        ++ARow;
}

bool QyrVlApplyNullValue(TQyrSgCell& ACell, TQyrTree* ATree, TQyrCustomInterpreter& AExecInter,
                         bool AChangeWhileLoading)
{
    if (!ACell.Text().isEmpty() || !ACell.Row())
        return false;
    enum TWrite : uint8_t { wChange, wPlain };
    static const struct
    {
        const char* Key;
        TWrite Write;
        bool Inserts;
    } rules[] = {{"nvic", wChange, true}, {"nvc", wChange, false}, {"nvi", wPlain, true}, {"nv", wPlain, false}};
    const QString& line = ACell.Row()->LineP();
    const QString n = QString::number(ACell.ColIndex() + 1);
    // The table's order decides: for column index 2 the line is searched for nvic3, nvc3, nvi3 and
    // nv3, so with both nvc3 and nv3 present the value of nvc3 is stored, as a change.
    for (const auto& rule : rules) {
        QString value;
        if (!TQyrCustomInterpreter::FindParam(line, QLatin1String(rule.Key) + n, value))
            continue;
        value = AExecInter.ReplaceFunctions(value);
        if (rule.Write == wChange) {
            TQyrTextChange flags = TQyrTextChange::AlwaysChanged | TQyrTextChange::LookupAsText;
            if (rule.Inserts && AChangeWhileLoading)
                flags = flags | TQyrTextChange::ChangeWhileLoading;
            ACell.SetTextChange(value, flags);
        } else {
            ACell.SetText(value);
        }
        // The text must be in the cell by now, since marking may copy it into the node's record.
        if (rule.Inserts)
            QyrVlMarkInserted(ACell, ATree, AExecInter);
        return true;
    }
    return false;
}

void QyrVlMarkInserted(TQyrSgCell& ACell, TQyrTree* ATree, TQyrCustomInterpreter& AExecInter)
{
    ACell.SetInserted(true);
    TQyrSimpleGrid* grid = ACell.Grid();
    grid->VlInsert = true;
    TQyrTreeNode* node = ATree ? ATree->Selected() : nullptr;
    TQyrPageSegment* segment = grid->Segment();
    // The two flags above are set before this test, so they hold even without a tree, a selected
    // node or a segment.
    if (!node || !segment || ACell.DataQIndex() != 0)
        return;
    TStringIniFile& ini = node->Ini();
    const QString& field = ACell.DataFieldName();
    if (node->GetTableName() == segment->GetDataTable(0) &&
        ini.ReadString(QStringLiteral("Additional"), QStringLiteral("k"), QString()) == field &&
        ini.ReadString(QStringLiteral("Data"), field, QString()).isEmpty())
        ini.WriteString(QStringLiteral("Data"), field, ACell.Text());
    if (TQyrInterpreter* root = AExecInter.Inter())
        root->DebugNodeIni(&ini);
}
