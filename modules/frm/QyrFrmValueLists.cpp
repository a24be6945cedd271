// Value lists by script: #vl_seg (the segment and its column slots),
// #vl_line (one row of label and value cells, each with its own settings),
// #vl_data (one record by key, by statement or from JSON into the value
// cells, with the rows' null values) and #vl_hist (fields the change-history
// dialog leaves out); VlFillCells, the per-record fill that the value-list
// loader shares.

#include "modules/frm/QyrFrmKeywords.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "modules/frm/QyrFrmModule.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "platform/QyrSqlDriver.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

using namespace QyrPageCellType;

// Builds a grid of label and value cells from script lines, fills it from one record and notes
// fields to leave out of the history. RunValueListKeyword passes a line to its handler and answers
// false for a keyword that is not handled here. The segment line comes first, since the others
// work on the current segment. Row lines store field names in their cells, and VlFillCells later
// matches these names against the record, so rows must exist before the data line runs. The
// segment also keeps the source, table and key that saving needs.
bool TQyrFrmModule::RunValueListKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckVlseg:
        VlSegLine();
        return true;
    case ckVlline:
        VlLine();
        return true;
    case ckVldata:
        VlDataLine();
        return true;
    case ckVlhist:
        VlHistLine();
        return true;
    default:
        return false;
    }
}

TQyrPageSegment& TQyrFrmModule::CurrentValueList()
{
    return CurrentSegmentOfType(TQyrPageSegmentType::stValueList, QStringLiteral("value list (#vl_seg missing)"));
}

// Callers use the segment and its grid without further tests, so a missing segment, another type
// and a missing grid are all refused here. AKind only completes the message.
TQyrPageSegment& TQyrFrmModule::CurrentSegmentOfType(TQyrPageSegmentType AType, const QString& AKind)
{
    if (!FLastSeg || FLastSeg->SegmentType() != AType || !FLastSeg->Grid())
        FailLine(CurrentKeyword() + QStringLiteral(": the current segment is no ") + AKind);
    return *FLastSeg;
}

// ---------------------------------------------------------------------------
// #vl_seg

void TQyrFrmModule::VlSegLine()
{
    AddSlotSegment(TQyrPageSegmentType::stValueList);
}

// Adds the segment first, because that sets FLastSeg, whose grid then receives its columns. AType
// is left to the caller, so other segments made of slots can use the same parameters.
TQyrSimpleGrid& TQyrFrmModule::AddSlotSegment(TQyrPageSegmentType AType)
{
    AddSegment(CurrentLineP(), AType);
    TQyrSimpleGrid& grid = *FLastSeg->Grid();
    TQyrSgColumns* columns = grid.Columns();
    columns->FixedColsCount = ParamInteger(QStringLiteral("fcc"), 0);
    columns->LineType = ParamGridLineType();
    grid.WithoutHorizontalScrollBar = ParamBooleanReplaced(QStringLiteral("whs"), false);
    // Only slots with a width get a column; the lines number the columns
    // that exist.
    const int slotCount = ParamIntegerReplaced(QStringLiteral("cc"), 2);
    // Slot numbers and column numbers can differ. With cc = 3, w1 = 100, no w2 and w3 = 50, two
    // columns arise, and a row line addresses the one from slot 3 with the number 2. A width of 0
    // still makes a column.
    for (int n = 1; n <= slotCount; ++n) {
        const QString postfix = QString::number(n);
        const int width = ParamIntegerReplaced(QStringLiteral("w") + postfix, -1);
        if (width < 0)
            continue;
        TQyrSgColumn* col = columns->Add();
        col->SetWidth(float(width));
        // A slot without stretch (the default -1) stretches nothing.
        col->SetStretch(float(qMax(0, ParamIntegerReplaced(QStringLiteral("wst") + postfix, -1))));
        col->SetCellVisible(true);
    }
    return grid;
}

// ---------------------------------------------------------------------------
// #vl_line

void TQyrFrmModule::VlLine()
{
    // Tested before the segment is asked for, so a line that is switched off does not fail for
    // want of a value list.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrPageSegment& seg = CurrentValueList();
    const QString t = CurrentLineP();
    TQyrCustomInterpreter* inter = ReaderInter();
    // The row's right only decides whether the row comes; its cells follow
    // their own rights.
    if (ClampToSegment(inter->GetRight(t, QString()), seg.SegRight()) == QyrRight::brNone)
        return;
    TQyrSimpleGrid& grid = *seg.Grid();
    // The row count is the index one past the last row: with two data rows this line takes index 2
    // and so goes to the end.
    TQyrSgRow* row = grid.GetDataRow(grid.RowCount(TQyrGridRowType::rtData));
    row->SetLineP(t);
    for (int c = 0; c < grid.Columns()->Count(); ++c) {
        const QString n = QString::number(c + 1);
        TQyrSgCell* cell = row->GetCell(c);
        SlotCellFromLine(*cell, t, n);
        // Stored as written, without replacement, unlike most other settings of the cell.
        cell->SetCellColorCommand(TextParamString(t, QStringLiteral("ccc") + n, QString()));
        cell->SetCellArp(TextParamSingleReplaced(t, QStringLiteral("arp") + n, 0));
    }
    // The height depends on the rows, so it is worked out anew after each line that adds one.
    seg.GridCalcHeight();
}

// Sets up one cell from the parameters ending in AN: for "2" it reads c2 first. A text there makes
// a read-only label; otherwise VlValueCell takes over with y2, z2, f2 and the rest. The settings
// after the branch hold for both kinds.
void TQyrFrmModule::SlotCellFromLine(TQyrSgCell& ACell, const QString& ALineP, const QString& AN)
{
    const QString& t = ALineP;
    const QString label = TextParamStringReplaced(t, QStringLiteral("c") + AN, QString());
    // A label gets no data field name here, so a fill leaves its text alone. It also skips the
    // slot's own right and is shown whenever the row is.
    if (!label.isEmpty()) {
        ACell.SetText(label);
        ACell.SetReadOnly(true);
        ACell.SetVisible(true);
    } else {
        VlValueCell(ACell, t, AN);
    }
    ACell.SetCharCase(uint8_t(ParamCharCase(t, QStringLiteral("cy") + AN, QyrCharCase::ccNormal)));
    ACell.SetAlignment(
        AlignmentFromName(TextParamString(t, QStringLiteral("a") + AN, QString()), TQyrAlignment::taLeftJustify));
    ACell.SetDataHintFieldName(TextParamStringReplaced(t, QStringLiteral("h") + AN, QString()));
    ACell.SetColSpan(TextParamIntegerReplaced(t, QStringLiteral("cs") + AN, 1));
    ACell.SetCommand(TextParamStringReplaced(t, QStringLiteral("cmd") + AN, QString()));
}

void TQyrFrmModule::VlValueCell(TQyrSgCell& ACell, const QString& ALineP, const QString& AN)
{
    const QString& t = ALineP;
    TQyrCustomInterpreter* inter = ReaderInter();
    const TQyrPageCellType type = CellTypeFromName(TextParamStringLower(t, QStringLiteral("y") + AN, QString()));
    ACell.SetCellType(type);
    switch (type) {
    case ctLookup:
    case ctLookupLive:
    case ctLookupStatus:
    case ctLookupText: {
        QString definition;
        // Only the lookup types need a helper; it is built from the same line and slot number. The
        // definition text that comes back is not used here.
        ACell.SetLookupHelper(LookupFromDefinition(t, AN, definition));
        break;
    }
    default:
        break;
    }
    // The starting text. It stays if a later fill finds no record, or no matching field under
    // rules that allow this.
    ACell.SetText(TextParamStringReplaced(t, QStringLiteral("z") + AN, QString()));
    // The right of this slot alone: write allows editing, none hides the cell, and anything
    // between shows it read-only.
    const TQyrRight right = inter->GetRight(t, AN);
    ACell.SetReadOnly(right != QyrRight::brWrite);
    ACell.SetVisible(right != QyrRight::brNone);
    ACell.SetMaxLength(TextParamIntegerReplaced(t, QStringLiteral("l") + AN, 0));
    ACell.SetCharsIgnore(TextParamStringReplaced(t, QStringLiteral("ci") + AN, QString()));
    ACell.SetDataFieldName(TextParamStringReplacedLower(t, QStringLiteral("f") + AN, QString()));
    ACell.SetYFieldName(TextParamStringReplacedLower(t, QStringLiteral("yf") + AN, QString()));
    int slot = 0;
    // FindParamQuelle also sets slot, so the index can be stored only after this call. The source
    // matters to VlFillCells too, where a dqThread cell may name a field that the record lacks.
    ACell.SetDataQuelle(inter->FindParamQuelle(t, TQyrDataQuelle::dqSQL, slot, AN));
    ACell.SetDataQIndex(slot);
    ACell.SetNoData(TextParamBooleanReplaced(t, QStringLiteral("nd") + AN, false));
    ACell.SetPassword(TextParamBooleanReplaced(t, QStringLiteral("pw") + AN, false));
    ACell.SetChangeCommand(TextParamStringReplaced(t, QStringLiteral("chg") + AN, QString()));
}

// ---------------------------------------------------------------------------
// #vl_data

void TQyrFrmModule::VlDataLine()
{
    TQyrPageSegment& seg = CurrentValueList();
    TQyrSimpleGrid& grid = *seg.Grid();
    // Lives to the end of the method, so the reading, the filling and the change mark below fall
    // within the loading state.
    QyrFrm::TLoadingScope loading(&seg, FGridDataRow);
    const QString lineP = CurrentLineP();
    seg.DataLineP = lineP;
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    seg.SetQyrConName(0, db);
    int index = 0;
    const TQyrDataQuelle quelle = ReaderInter()->FindParamQuelle(lineP, TQyrDataQuelle::dqTable, index);
    // Saving goes back to where the record came from (a JSON list to its peer).
    seg.DataQuelle = quelle;

    QString sql;
    switch (quelle) {
    case TQyrDataQuelle::dqTable: {
        const QString table = ParamStringLower(QStringLiteral("t"), QString());
        // The key is asked for only when there is a table; if either is empty, the line fails
        // before a statement is built.
        const QString key = table.isEmpty() ? QString() : LinePrimaryKey();
        seg.SetDataTable(0, table);
        seg.SetDataKey(0, key);
        if (table.isEmpty() || key.isEmpty())
            FailLine(QStringLiteral("#vl_data, t or k has no value"));
        // The check reads the names back from the segment, so they are stored first. It has to
        // come before the next step, which puts both into the statement text: table items and key
        // id give "select * from items where id = :kid".
        CheckDataSlotNames(seg, 1);
        // kid is bound from the line by its name.
        sql = QStringLiteral("select * from %1 where %2 = :kid").arg(table, key);
        break;
    }
    case TQyrDataQuelle::dqSQL:
        FInter->GetSqlAndClear(1, sql);
        ReadDataSlots(seg, lineP, false);
        // Saving names these tables and keys in its statements.
        CheckDataSlotNames(seg, seg.GetDataTableCount());
        break;
    case TQyrDataQuelle::dqJSON:
        // The document fill does its own work on the segment, so no call of VlFillCells follows
        // for this source.
        GridDataDocument(&seg, QStringLiteral("json"));
        break;
    default:
        break;   // nothing to read; the rows' null values still apply
    }

    if (quelle == TQyrDataQuelle::dqTable || quelle == TQyrDataQuelle::dqSQL) {
        QString name;
        TQyrDataSet* ds = OpenGridQuery(db, sql, name);
        QyrFrm::TQueryCloser closer(Data()->GetQyrDbCon(db), name);
        const bool found = ds && ds->Active() && !ds->Eof();
        // The values are taken from the current row into a record, which is what the cells are
        // filled from. Without a row it stays empty and is not passed on.
        const TQyrVlRecord record = found ? TQyrVlRecord::OfCurrentRow(*ds) : TQyrVlRecord();
        // Saving inserts a new record when none was found, and updates the
        // one found otherwise (also after an earlier fill found none).
        grid.VlInsert = !found;
        if (found) {
            // The key value is taken from the record itself. If no row was found or the result
            // lacks the key field, DataKeyValue keeps what it held.
            const int keyField = record.FieldIndex(seg.GetDataKey(0));
            if (!seg.GetDataKey(0).isEmpty() && keyField >= 0)
                seg.DataKeyValue = QyrDbValueText(record.Values.at(keyField));
        }
        // A null pointer tells the fill that there is no record: cells then keep their text, and
        // the null-value step can still apply.
        VlFillCells(seg, found ? &record : nullptr, TQyrVlFill());
    } else if (quelle != TQyrDataQuelle::dqJSON) {
        VlFillCells(seg, nullptr, TQyrVlFill());
    }

    // With chg a freshly filled list counts as changed although nobody has edited it. A segment
    // already marked is left as it is.
    if (!seg.HasChanged() && ParamBooleanReplaced(QStringLiteral("chg"), false))
        seg.SetHasChanged(true);
    grid.Repaint();
}

void TQyrFrmModule::CheckDataSlotNames(TQyrPageSegment& ASeg, int ACount, const QString& ACaller) const
{
    // Goes through the table and key of the first ACount slots. Empty names pass, so a caller that
    // needs a name has to test for that itself.
    for (int i = 0; i < ACount; ++i)
        for (const QString& name : {ASeg.GetDataTable(i), ASeg.GetDataKey(i)})
            if (!name.isEmpty() && !IsValidSqlIdentifier(name))
                FailLine(ACaller + QStringLiteral(", invalid identifier: ") + name);
}

// Goes through the data cells and takes their texts and hints from ARecord. AFill decides two
// things: whether a text is written as a change, and whether the data rules apply, under which
// unknown fields count and null values are set. ARecord may be null; then just the null-value step
// remains.
void TQyrFrmModule::VlFillCells(TQyrPageSegment& ASeg, const TQyrVlRecord* ARecord, const TQyrVlFill& AFill)
{
    TQyrSimpleGrid* grid = ASeg.Grid();
    if (!grid)
        return;
    const bool dataRules = AFill.Rules == TQyrVlFill::TRules::Data;
    const int rows = grid->RowCount(TQyrGridRowType::rtData);
    const int cols = grid->Columns()->Count();
    for (int r = 0; r < rows; ++r) {
        TQyrSgRow* row = grid->GetDataRow(r);
        for (int c = 0; c < cols; ++c) {
            TQyrSgCell* cell = row->GetCell(c);
            if (ARecord && !cell->DataFieldName().isEmpty()) {
                const int field = ARecord->FieldIndex(cell->DataFieldName());
                if (field >= 0) {
                    const QString text = FieldCellText(ARecord->Values.at(field), cell->CellType());
                    // ChangeIfNotEmpty marks a cell as changed only if the record brings a text:
                    // "5" goes through SetTextChange, an empty text through SetText. Change marks
                    // it in both cases.
                    const bool change = AFill.Write == TQyrVlFill::TWrite::Change ||
                                        (AFill.Write == TQyrVlFill::TWrite::ChangeIfNotEmpty && !text.isEmpty());
                    if (change)
                        cell->SetTextChange(text, TQyrTextChange::AlwaysChanged);
                    else
                        cell->SetText(text);
                } else if (dataRules && cell->DataQuelle() != TQyrDataQuelle::dqThread) {
                    FailLine(QStringLiteral("#vldata, f \"%1\" not found").arg(cell->DataFieldName()));
                }
            }
            if (ARecord && !cell->DataHintFieldName().isEmpty()) {
                const int field = ARecord->FieldIndex(cell->DataHintFieldName());
                if (field >= 0)
                    cell->SetHint(QyrDbValueText(ARecord->Values.at(field)));
                else if (dataRules)
                    cell->SetHint(cell->DataHintFieldName());
            }
            // Comes after the text is written, so that it works on the filled cell, and it also
            // reaches cells without a field or a record.
            if (dataRules)
                ApplyNullValue(cell);
        }
    }
}

// ---------------------------------------------------------------------------
// #vl_hist

void TQyrFrmModule::VlHistLine()
{
    TQyrPageSegment& seg = CurrentValueList();
    const TQyrRight right = ReaderInter()->GetRight(CurrentLineP(), QString());
    // The right works in reverse here: a field is hidden from the history when the line or the
    // segment gives no right, and a line with rights on both sides changes nothing.
    if (right != QyrRight::brNone && seg.SegRight() != QyrRight::brNone)
        return;
    const QString field = ParamStringReplacedLower(QStringLiteral("f"), QString());
    // Names are lower-cased before the comparison, so "Name" and "name" make one entry, and a
    // repeated line adds no second one.
    if (!field.isEmpty() && !seg.HistoryNoShowFields.contains(field))
        seg.HistoryNoShowFields << field;
}
