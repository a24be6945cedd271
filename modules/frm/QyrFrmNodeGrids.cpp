// Node grids by script: #sgrd_seg (the segment and its column slots),
// #sgrd_hf (header and footer cells of all columns in one line),
// #sgrd_node (one node definition a level) and #sgrd_data (a statement whose
// rows, sorted by the levels' keys, write one grid row whenever the key of
// a level changes, each row defined cell by cell by its node line).

#include "modules/frm/QyrFrmKeywords.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "modules/frm/QyrFrmModule.h"

#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <QScopeGuard>

#include <vector>

namespace {

// The key value a level starts with; no key has it, so the first row
// always writes.
const QString kNoKeyYet = QStringLiteral("{FE6802CC-CE08-4399-91B0-F3F64EAACF89}");

}  // namespace

bool TQyrFrmModule::RunNodeGridKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckSgrdseg:
        NodeGridSegLine();
        return true;
    case ckSgrdhf:
        NodeGridHfLine();
        return true;
    case ckSgrdnode:
        NodeGridNodeLine();
        return true;
    case ckSgrddata:
        NodeGridDataLine();
        return true;
    default:
        return false;
    }
}

TQyrPageSegment& TQyrFrmModule::CurrentNodeGrid()
{
    return CurrentSegmentOfType(TQyrPageSegmentType::stSGrid, QStringLiteral("node grid (#sgrd_seg missing)"));
}

// ---------------------------------------------------------------------------
// #sgrd_seg

void TQyrFrmModule::NodeGridSegLine()
{
    TQyrSimpleGrid& grid = AddSlotSegment(TQyrPageSegmentType::stSGrid);
    FHeaderRowCount = qMax(0, ParamIntegerReplaced(QStringLiteral("hrc"), 1));
    FFooterRowCount = qMax(0, ParamIntegerReplaced(QStringLiteral("frc"), 0));
    grid.SetRowCount(TQyrGridRowType::rtHeader, FHeaderRowCount);
    grid.SetRowCount(TQyrGridRowType::rtFooter, FFooterRowCount);
}

// ---------------------------------------------------------------------------
// #sgrd_hf

void TQyrFrmModule::NodeGridHfLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrSimpleGrid& grid = *CurrentNodeGrid().Grid();
    // The key names row r and column n as "r" and "n" written one after the
    // other, so row 1 column 11 and row 11 column 1 share the key c111.
    auto key = [](const char* AName, int ARow, int ACol) {
        return QLatin1String(AName) + QString::number(ARow) + QString::number(ACol);
    };
    const QString t = CurrentLineP();
    for (int n = 1; n <= grid.Columns()->Count(); ++n) {
        for (int r = 1; r <= FHeaderRowCount; ++r) {
            TQyrSgCell* cell = grid.GetCell(TQyrGridRowType::rtHeader, n - 1, r - 1);
            cell->SetText(TextParamStringReplaced(t, key("c", r, n), QString()));
            cell->SetHint(LinesFromJoined(TextParamStringReplaced(t, key("h", r, n), QString())));
            cell->SetAlignment(
                AlignmentFromName(TextParamString(t, key("a", r, n), QString()), TQyrAlignment::taLeftJustify));
            cell->SetColSpan(TextParamIntegerReplaced(t, key("cs", r, n), 1));
        }
        for (int r = 1; r <= FFooterRowCount; ++r) {
            TQyrSgCell* cell = grid.GetCell(TQyrGridRowType::rtFooter, n - 1, r - 1);
            cell->SetText(TextParamStringReplaced(t, key("fc", r, n), QString()));
            cell->SetAlignment(
                AlignmentFromName(TextParamString(t, key("fa", r, n), QString()), TQyrAlignment::taLeftJustify));
            cell->SetColSpan(TextParamInteger(t, key("fcs", r, n), 1));
            cell->SetCellType(CellTypeFromName(TextParamStringLower(t, key("fy", r, n), QString())));
        }
    }
}

// ---------------------------------------------------------------------------
// #sgrd_node

void TQyrFrmModule::NodeGridNodeLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    FDefNodes.push_back({CurrentLineP(), TDefNodeObject{LinePrimaryKey(), kNoKeyYet}});
}

// ---------------------------------------------------------------------------
// #sgrd_data

void TQyrFrmModule::NodeGridDataLine()
{
    const QString lineP = CurrentLineP();
    TQyrCustomInterpreter* inter = ReaderInter();
    // Without a right nothing happens, and the definitions wait for the
    // next fill.
    const bool passes = ParamBooleanReplaced(QStringLiteral("cnd"), true);
    if (passes && inter->GetRight(lineP, QString()) == QyrRight::brNone)
        return;
    // Each fill consumes the definitions written for it, however it ends.
    // It works on its own copy: a command that a function of a node line
    // runs may write new definitions.
    std::vector<std::pair<QString, TDefNodeObject>> nodes;
    nodes.swap(FDefNodes);
    const auto clearNodes = qScopeGuard([this] { FDefNodes.clear(); });
    if (!passes)
        return;
    TQyrPageSegment& seg = CurrentNodeGrid();
    TQyrSimpleGrid& grid = *seg.Grid();
    {
        QyrFrm::TLoadingScope loading(&seg, FGridDataRow);
        seg.DataLineP = lineP;
        const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
        seg.SetQyrConName(0, db);
        int index = 0;
        seg.DataQuelle = inter->FindParamQuelle(lineP, TQyrDataQuelle::dqSQL, index);
        // The height follows the rows written, also when a row fails.
        const auto height = qScopeGuard([&seg] { seg.GridCalcHeight(); });
        if (seg.DataQuelle == TQyrDataQuelle::dqSQL) {
            QString sql;
            FInter->GetSqlAndClear(1, sql);
            sql = Trim(sql);
            if (!sql.isEmpty()) {
                QString name;
                TQyrDataSet* ds = OpenGridQuery(db, sql, name);
                QyrFrm::TQueryCloser closer(Data()->GetQyrDbCon(db), name);
                if (ds && ds->Active()) {
                    // Field positions are the same for every row.
                    std::vector<int> keyFields;
                    for (const auto& node : nodes)
                        keyFields.push_back(node.second.KeyColumn.isEmpty() ? -1
                                                                            : ds->FieldIndex(node.second.KeyColumn));
                    while (!ds->Eof()) {
                        for (size_t i = 0; i < nodes.size(); ++i) {
                            const QString& line = nodes[i].first;
                            TDefNodeObject& node = nodes[i].second;
                            QString keyValue;
                            if (keyFields[i] >= 0) {
                                keyValue = QyrDbValueText(ds->Value(keyFields[i]));
                            } else {
                                keyValue = TextParamString(line, QStringLiteral("c"), QString());
                                if (!node.KeyColumn.isEmpty())
                                    Log(QStringLiteral("W"),
                                        QStringLiteral("#sgrid_data - can not find key field: ") + node.KeyColumn);
                            }
                            if (keyValue == node.KeyColumnValue)
                                continue;
                            const QString condition = TextParamStringReplaced(line, QStringLiteral("cnd"), QString());
                            if (!condition.isEmpty() && !inter->ParseBoolStatement(condition))
                                continue;
                            // nc: every lower level writes its row again.
                            if (TextParamBoolean(line, QStringLiteral("nc"), false))
                                for (size_t k = i + 1; k < nodes.size(); ++k)
                                    nodes[k].second.KeyColumnValue = kNoKeyYet;
                            NodeGridWriteRow(grid, line, *ds);
                            node.KeyColumnValue = keyValue;
                        }
                        ds->Next();
                    }
                }
            }
        }
    }
    if (!seg.HasChanged())
        seg.SetHasChanged(ParamBooleanReplaced(QStringLiteral("chg"), false));
    grid.Repaint();
}

void TQyrFrmModule::NodeGridWriteRow(TQyrSimpleGrid& AGrid, const QString& ALineP, const TQyrDataSet& ADataSet)
{
    const QString& t = ALineP;
    FGridDataRow = AGrid.RowCount(TQyrGridRowType::rtData);
    TQyrSgRow* row = AGrid.GetDataRow(FGridDataRow);
    row->SetLineP(t);
    row->SetSGridZeile(t);
    const QString use = TextParamStringReplacedLower(t, QStringLiteral("u"), QString());
    row->SetIsAdditionalRow(use.startsWith(u'a') || use.startsWith(u'w'));
    const bool rowReadOnly = TextParamBooleanReplaced(t, QStringLiteral("ro"), false);
    const QString rowColorCommand = TextParamStringReplaced(t, QStringLiteral("ccc"), QString());

    for (int c = 0; c < AGrid.Columns()->Count(); ++c) {
        const QString n = QString::number(c + 1);
        TQyrSgCell* cell = row->GetCell(c);
        SlotCellFromLine(*cell, t, n);
        if (rowReadOnly)
            cell->SetReadOnly(true);
        cell->SetCellColorCommand(TextParamStringReplaced(t, QStringLiteral("ccc") + n, rowColorCommand));

        const QString& field = cell->DataFieldName();
        if (!field.isEmpty()) {
            const int index = ADataSet.FieldIndex(field);
            if (index >= 0)
                cell->SetText(FieldCellText(ADataSet.Value(index), cell->CellType()));
            else if (cell->DataQuelle() != TQyrDataQuelle::dqThread)
                FailLine(QStringLiteral("#sgrd_data, f \"") + field + QStringLiteral("\" not found"));
        }
        const QString& hintField = cell->DataHintFieldName();
        if (!hintField.isEmpty()) {
            const int index = ADataSet.FieldIndex(hintField);
            cell->SetHint(index >= 0 ? QyrDbValueText(ADataSet.Value(index)) : hintField);
        }
    }
}
