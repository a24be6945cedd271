// Saving and cancelling a page: #save and #cancel, SavePage with the row
// records of grids, value lists, node grids and maps, memos to the memo
// table or their file, and the user's map views.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "data/QyrUpsert.h"
#include "interp/QyrModuleContext.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "modules/frm/QyrFrmRowRecord.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrMap.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "platform/QyrSqlDriver.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <utility>

namespace QyrFrmRowRecord {

const QString kDefault = QStringLiteral("default");

// Parameters of data slot n carry its number (t1, db1, hst1); slot 0 none.
QString SlotSuffix(int ASlot)
{
    return ASlot == 0 ? QString() : QString::number(ASlot);
}

// Columns whose cells came from the statement and go back to it.
bool IsSqlSource(TQyrDataQuelle AQuelle)
{
    return AQuelle == TQyrDataQuelle::dqSQL || AQuelle == TQyrDataQuelle::dqY || AQuelle == TQyrDataQuelle::dqThread;
}

// A record that starts anew with table, key field and the stamp flag.
void StartRecord(TQyrUpsertRecord& ARecord, const QString& ATable, const QString& AKey, bool AHst)
{
    ARecord.Clear();
    ARecord.Table = ATable;
    ARecord.Key = AKey;
    ARecord.Hst = AHst;
}

void FinishRecord(TQyrUpsertRecord& ARecord, const QString& AKeyField, bool AInsert, const QString& AKeyValue)
{
    ARecord.Key = AKeyField;
    ARecord.Ins = AInsert;
    ARecord.KeyValue = AKeyValue;
}

QString SavedText(TQyrPageCellType AType, const QString& AText)
{
    return AType == TQyrPageCellType::ctCurrInt ? CurrToCents(AText) : AText;
}

// The grid's selection is -1 while rows are saved, so no selection logic
// runs in between; it comes back however the save ends.
class TSelectionPark
{
public:
    explicit TSelectionPark(TQyrSimpleGrid& AGrid) : FGrid(AGrid), FSaved(AGrid.SelectedRow)
    {
        FGrid.SelectedRow = -1;
    }
    ~TSelectionPark() { FGrid.SelectedRow = FSaved; }
    TSelectionPark(const TSelectionPark&) = delete;
    TSelectionPark& operator=(const TSelectionPark&) = delete;

private:
    TQyrSimpleGrid& FGrid;
    int FSaved;
};

// Every data cell of the grid, row by row, column by column.
template <class TFn>
void ForEachDataCell(const TQyrSimpleGrid& AGrid, TFn AFn)
{
    for (int r = 0, n = AGrid.RowCount(TQyrGridRowType::rtData); r < n; ++r) {
        const TQyrSgRow* row = AGrid.PeekRow(TQyrGridRowType::rtData, r);
        for (int c = 0; row && c < row->CellCount(); ++c)
            AFn(*row->PeekCell(c));
    }
}

QString MemoText(const TQyrPageSegment& ASeg)
{
    return ASeg.Lines().join(CrLf());
}

// The columns of a grid or map row that belong to data slot ASlot and
// carry data.
bool InSlot(const TQyrSgColumn& ACol, int ASlot)
{
    return !ACol.CellYFieldName().isEmpty() && !ACol.CellNoData && ACol.CellDataQIndex == ASlot;
}

TCellCount CountSlot(const TQyrSgRow& ARow, const TQyrSgColumns& ACols, int ASlot)
{
    TCellCount count;
    for (int c = 0; c < ACols.Count(); ++c)
        if (InSlot(*ACols.Item(c), ASlot))
            count.Add(ARow.PeekCell(c));
    return count;
}

// The record of a grid row (AGrid) or map row for data slot ASlot after
// StartRecord: the changed cells of the slot's columns, every one of them
// when the row has inserted cells, and the key under its target name. Grid
// rows also take the columns their loader filled and write cents for
// ctCurrInt; map rows keep their texts. Slot 0 keeps the key on the row.
void WriteRowRecord(TQyrUpsertRecord& ARecord, TQyrSgRow& ARow, const TQyrSgColumns& ACols, int ASlot,
                    const QString& AKey, const TCellCount& ACount, bool AGrid)
{
    QString keyField, keyValue;
    for (int c = 0; c < ACols.Count(); ++c) {
        const TQyrSgColumn& col = *ACols.Item(c);
        const bool source = AGrid ? IsSqlSource(col.CellDataQuelle)
                                  : col.CellDataQuelle == TQyrDataQuelle::dqSQL ||
                                        col.CellDataQuelle == TQyrDataQuelle::dqY;
        if (!source)
            continue;
        const TQyrSgCell* cell = ARow.PeekCell(c);
        const QString text = cell ? cell->Text() : QString();
        const bool isKey = !col.CellNoData && !col.CellFieldName().isEmpty() && SameText(col.CellFieldName(), AKey);
        // A key column with a target name writes the key under that name only.
        const bool keyRenamed = isKey && col.CellYFieldName() != col.CellFieldName();
        if (((cell && cell->HasChanged()) || ACount.Inserted > 0) && InSlot(col, ASlot) && !keyRenamed)
            ARecord.Set(col.CellFieldName(), AGrid ? SavedText(col.CellType(), text) : text);
        if (isKey) {
            keyValue = text;
            keyField = col.CellYFieldName();
            if (ASlot == 0)
                ARow.SetDataKeyValue(text);
            ARecord.Set(keyField, keyValue);
        }
    }
    FinishRecord(ARecord, keyField, ACount.Inserted > 0, keyValue);
}

bool NodeInTree(TQyrTreeNode& AParent, const TQyrTreeNode* ANode)
{
    for (int i = 0; i < AParent.ChildCount(); ++i) {
        TQyrTreeNode* child = AParent.GetChilds(i);
        if (child == ANode || NodeInTree(*child, ANode))
            return true;
    }
    return false;
}

}  // namespace QyrFrmRowRecord

using namespace QyrFrmRowRecord;

// The transactions of one segment's save, one per connection it writes on (a
// transaction the script opened is used as it stands): committed when the
// segment is written, rolled back when its save fails, so a segment is
// stored whole or not at all and keeps its marks for the next save (a new
// row written before the failure would otherwise be inserted a second time).
struct TQyrFrmModule::TSaveScope
{
    TQyrFrmModule& Module;
    std::vector<TQyrDbCon*> Started;
    // What the save did outside the database, to take back with it.
    std::vector<std::function<void()>> Undo;
    bool Opened = false;
    bool Committed = false;
    // Column types and statement texts of the segment's tables, row after row.
    TQyrUpsertCache Upserts;

    explicit TSaveScope(TQyrFrmModule& AModule) : Module(AModule) { Module.FSaveScope = this; }
    ~TSaveScope()
    {
        Module.FSaveScope = nullptr;
        for (TQyrDbCon* con : Started) {
            try {
                con->Rollback();
            } catch (const std::exception&) {
                // The save's own error is the one to report.
            }
        }
        if (Opened && !Committed)
            for (auto undo = Undo.rbegin(); undo != Undo.rend(); ++undo)
                (*undo)();
    }
    TSaveScope(const TSaveScope&) = delete;
    TSaveScope& operator=(const TSaveScope&) = delete;

    void Use(TQyrDbCon* ACon)
    {
        if (!ACon || ACon->InTransaction())
            return;
        ACon->StartTransaction();
        Started.push_back(ACon);
        Opened = true;
    }
    void Commit()
    {
        while (!Started.empty()) {
            TQyrDbCon* con = Started.front();
            Started.erase(Started.begin());
            con->Commit();
        }
        Committed = true;
    }
};

void TQyrFrmModule::UndoWhenSaveGoesBack(std::function<void()> AUndo)
{
    if (FSaveScope)
        FSaveScope->Undo.push_back(std::move(AUndo));
}

// ---------------------------------------------------------------------------
// #save and #cancel

void TQyrFrmModule::SaveLine(bool ASave)
{
    if (!ASave) {
        CancelLine();
        return;
    }
    NeedPage();
    RunInNewLevel(FPageBeforeSaveCommand);
    SavePage();
    RunInNewLevel(FPageAfterSaveCommand);
    if (FGridRefreshAfterSave && FTree && FTree->Selected())
        RunInNewLevel(FTree->Selected()->GetSelectionCommand());
    if (FPage)
        FPage->SetStatus();
}

void TQyrFrmModule::CancelLine()
{
    if (!FTree) {
        RunInNewLevel(FFilterStatement);
        if (FPage) {
            FPage->SetStatus();
            FPage->Resize();
        }
    } else {
        if (TQyrTreeNode* node = FTree->Selected())
            node->DbCancel();
        FPageFailed.clear();
        ShowPageFailed();
        TQyrTreeNode* node = FTree->Selected();
        if (node && node->ObjectToRemove) {
            FTree->SilentTreeSelect(nullptr);
            node->Delete();
            FTree->RefreshVisibleNodes();
            // The node before may have gone with the removed one.
            if (FBeforeSelected && NodeInTree(FTree->Root(), FBeforeSelected))
                FTree->SilentTreeSelect(FBeforeSelected);
            FBeforeSelected = nullptr;
        }
        if (TQyrTreeNode* selected = FTree->Selected()) {
            FTree->Enabled = true;
            FTree->SetSelected(selected);
        } else if (FPage) {
            FPage->Clear();
        }
    }
    if (FPage)
        FPage->SetStatus();
}

// ---------------------------------------------------------------------------
// The page

void TQyrFrmModule::SavePage()
{
    TQyrPage& page = NeedPage();
    const TQyrPagePrimaryDivs* divs = page.PrimaryDivs();
    for (int d = 0; d < divs->Count(); ++d) {
        const TQyrPageCategories* cats = divs->Item(d)->Categories();
        for (int c = 0; c < cats->Count(); ++c) {
            const TQyrPageSegments* segs = cats->Item(c)->Segments();
            for (int s = 0; s < segs->Count(); ++s) {
                TQyrPageSegment& seg = *segs->Item(s);
                if (!seg.HasChanged())
                    continue;
                TSaveScope transactions(*this);
                FSaveRowsUnsent = false;
                SaveSegment(seg);
                transactions.Commit();
                // Rows a peer refused keep their marks for the next save.
                if (std::exchange(FSaveRowsUnsent, false))
                    continue;
                seg.SetHasChanged(false);
                if (TQyrSimpleGrid* grid = QyrDataGridOf(&seg)) {
                    ForEachDataCell(*grid, [](TQyrSgCell& ACell) { ACell.SetInserted(false); });
                    // The record of a value list exists now: the next save updates it.
                    grid->VlInsert = false;
                }
            }
        }
    }
}

void TQyrFrmModule::SaveSegment(TQyrPageSegment& ASeg)
{
    const TQyrPageSegmentType type = ASeg.SegmentType();
    switch (ASeg.DataQuelle) {
    case TQyrDataQuelle::dqXML:
    case TQyrDataQuelle::dqXMLThread:
        if (type == TQyrPageSegmentType::stGrid)
            SaveGridXml(ASeg);
        return;
    case TQyrDataQuelle::dqJSON:
    case TQyrDataQuelle::dqJSONThread:
        if (type == TQyrPageSegmentType::stGrid)
            SaveGridJson(ASeg);
        else if (type == TQyrPageSegmentType::stValueList)
            SaveValueListJson(ASeg);
        return;
    default:
        break;
    }
    // Text, buttons, diagrams and pictures hold nothing to write.
    using TSave = void (TQyrFrmModule::*)(TQyrPageSegment&);
    static const std::pair<TQyrPageSegmentType, TSave> saves[] = {
        {TQyrPageSegmentType::stValueList, &TQyrFrmModule::SaveValueList},
        {TQyrPageSegmentType::stMemo, &TQyrFrmModule::SaveMemo},
        {TQyrPageSegmentType::stGrid, &TQyrFrmModule::SaveGridRows},
        {TQyrPageSegmentType::stMap, &TQyrFrmModule::SaveMapRows},
        {TQyrPageSegmentType::stSGrid, &TQyrFrmModule::SaveNodeGridRows},
        {TQyrPageSegmentType::stXGrid, &TQyrFrmModule::SaveXGridRows},
        {TQyrPageSegmentType::stXXGrid, &TQyrFrmModule::SaveXXGridRows}};
    for (const auto& [segmentType, save] : saves)
        if (segmentType == type)
            (this->*save)(ASeg);
}

void TQyrFrmModule::SaveRecord(TQyrUpsertRecord& ARecord, const QString& AQyrConName,
                               std::unique_ptr<TQyrStringList> AMultiLines)
{
    TdataMain& data = Context().DataModule();
    const QString con = AQyrConName.isEmpty() ? kDefault : AQyrConName;
    TQyrDbCon* dbCon = data.GetQyrDbCon(con);
    const QString prog = (dbCon ? dbCon->ProgChg() : QString()) + (FInter ? FInter->CommandName() : QString());
    if (FSaveScope)
        FSaveScope->Use(dbCon);
    int rows = -1;
    UpsertRecord(data, ARecord, con, prog, rows, std::move(AMultiLines), FSaveScope ? &FSaveScope->Upserts : nullptr);
    if (rows != 0 || ARecord.Ins)
        return;
    // An update that found nothing to change: some servers count only rows
    // whose values differ, so only a key that names no row is reported.
    const QString& table = ARecord.Table;
    const QString& key = ARecord.Key;
    const QString& keyValue = ARecord.KeyValue;
    CheckSqlIdentifier(table);
    CheckSqlIdentifier(key);
    const QString name = QStringLiteral("#save row check");
    TQyrParams* q = data.QueryPrepare(
        con, name, QStringLiteral("select count(*) as cnt from %1 where %2 = :kv").arg(table, key));
    // Bound as the upsert bound it, typed by the key column.
    TQyrUpsertValue keyTyped;
    keyTyped.Read(data.GetFieldDef(con, table, key), keyValue);
    keyTyped.BindTo(q, 0);
    QyrFrm::TQueryCloser closer(dbCon, name);
    TQyrDataSet* ds = data.QueryOpen(con, name);
    if (ds && ds->Active() && !ds->Eof() && ds->Value(0).toLongLong() == 0)
        Log(QStringLiteral("W"), QStringLiteral("#save, %1: no row with %2 = %3, the changes of this row are not stored")
                                     .arg(table, key, keyValue));
}

// ---------------------------------------------------------------------------
// Grid rows: one record per changed row and data slot

void TQyrFrmModule::SaveGridRows(TQyrPageSegment& ASeg)
{
    if (ASeg.GetDataTable(0).isEmpty() || ASeg.GetDataKey(0).isEmpty())
        Log(QStringLiteral("E"), QStringLiteral("#grddata, Parameter t or k not set"));
    TQyrSimpleGrid& grid = *ASeg.Grid();
    TSelectionPark park(grid);
    const TQyrSgColumns& cols = *grid.Columns();
    const int rowCount = grid.RowCount(TQyrGridRowType::rtData);
    TQyrUpsertRecord record;
    for (int n = 0; n < ASeg.GetDataTableCount(); ++n) {
        const QString table = ASeg.GetDataTable(n);
        if (table.isEmpty())
            continue;
        const QString suffix = SlotSuffix(n);
        const QString con = TextParamStringReplaced(ASeg.DataLineP, QStringLiteral("db") + suffix, kDefault);
        const bool hst = TextParamBoolean(ASeg.DataLineP, QStringLiteral("hst") + suffix, true);
        for (int r = 0; r < rowCount; ++r) {
            FGridSaveRow = r;
            TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r);
            if (!row || !row->HasChanged())
                continue;
            const TCellCount count = CountSlot(*row, cols, n);
            if (count.Changed == 0)
                continue;
            StartRecord(record, table, ASeg.GetDataKey(n), hst);
            record.Ins = count.Inserted > 0;
            WriteRowRecord(record, *row, cols, n, ASeg.GetDataKey(n), count, true);
            SaveRecord(record, con);
        }
    }
}

// ---------------------------------------------------------------------------
// Value lists: one record per data slot

void TQyrFrmModule::SaveValueList(TQyrPageSegment& ASeg)
{
    if (ASeg.GetDataTable(0).isEmpty() || ASeg.GetDataKey(0).isEmpty())
        Log(QStringLiteral("E"), QStringLiteral("#vldata, Parameter t or k not set"));
    TQyrSimpleGrid& grid = *ASeg.Grid();
    // Linked memos first, so their texts count as changes of their cells.
    ForEachDataCell(grid, [](TQyrSgCell& ACell) {
        const TQyrPageSegment* memo = ACell.LinkedSegment();
        if (memo && memo->HasChanged())
            ACell.SetTextChange(MemoText(*memo), TQyrTextChange::AlwaysChanged);
    });
    TQyrUpsertRecord record;
    for (int n = 0; n < ASeg.GetDataTableCount(); ++n) {
        const QString table = ASeg.GetDataTable(n);
        if (table.isEmpty())
            continue;
        const QString slotKey = ASeg.GetDataKey(n);
        const bool hst = TextParamBoolean(ASeg.DataLineP, QStringLiteral("hst") + SlotSuffix(n), true);
        auto inSlot = [n](const TQyrSgCell& ACell) {
            return !ACell.YFieldName().isEmpty() && !ACell.NoData() && ACell.DataQIndex() == n;
        };
        TCellCount count;
        ForEachDataCell(grid, [&](TQyrSgCell& ACell) {
            if (inSlot(ACell))
                count.Add(&ACell);
        });
        if (count.Changed == 0)
            continue;
        // A value list whose record was not found inserts it, as its fill
        // announced with VlInsert.
        const bool insert = count.Inserted > 0 || grid.VlInsert;
        auto multiLines = std::make_unique<TQyrStringList>();
        StartRecord(record, table, slotKey, hst);
        QString keyField, keyValue;
        ForEachDataCell(grid, [&](TQyrSgCell& ACell) {
            const QString& text = ACell.Text();
            if ((ACell.HasChanged() || insert) && inSlot(ACell)) {
                const TQyrPageCellType type = ACell.GetCellType(false);
                if (type == TQyrPageCellType::ctMemo) {
                    const QStringList lines =
                        text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
                    multiLines->AddObject(ACell.DataFieldName(), std::make_shared<TQyrStringList>(lines));
                    record.Set(ACell.DataFieldName(), QString());
                } else {
                    record.Set(ACell.YFieldName(), SavedText(type, text));
                }
            }
            if (!ACell.DataFieldName().isEmpty() && SameText(ACell.DataFieldName(), slotKey)) {
                keyValue = text;
                keyField = ACell.YFieldName();
                if (n == 0)
                    ASeg.DataKeyValue = text;
                record.Set(keyField, keyValue);
            }
        });
        FinishRecord(record, keyField, insert, keyValue);
        SaveRecord(record, ASeg.GetQyrConName(0), std::move(multiLines));
    }
}

// ---------------------------------------------------------------------------
// Node grids: a row with its additional rows is one record of the table its
// definition line names

void TQyrFrmModule::SaveNodeGridRows(TQyrPageSegment& ASeg)
{
    TQyrSimpleGrid& grid = *ASeg.Grid();
    TSelectionPark park(grid);
    const int rowCount = grid.RowCount(TQyrGridRowType::rtData);
    auto rowAt = [&grid](int ARow) { return grid.PeekRow(TQyrGridRowType::rtData, ARow); };
    TQyrUpsertRecord record;
    for (int r = 0; r < rowCount; ++r) {
        FGridSaveRow = r;
        const TQyrSgRow* row = rowAt(r);
        if (!row || !row->HasChanged() || row->IsAdditionalRow())
            continue;
        const QString line = row->SGridZeile();
        const QString table = TextParamStringReplaced(line, QStringLiteral("t"), QString());
        if (table.isEmpty())
            continue;
        const QString key = PrimaryKeyOf(line, QString());
        int last = r;
        while (last + 1 < rowCount && rowAt(last + 1) && rowAt(last + 1)->IsAdditionalRow())
            ++last;
        auto forEachCell = [&](auto AFn) {
            for (int i = r; i <= last; ++i)
                for (int c = 0; c < rowAt(i)->CellCount(); ++c)
                    AFn(*rowAt(i)->PeekCell(c));
        };
        TCellCount count;
        forEachCell([&](const TQyrSgCell& ACell) {
            if (!ACell.NoData())
                count.Add(&ACell);
        });
        if (count.Changed == 0)
            continue;
        const QString con = TextParamStringReplaced(line, QStringLiteral("db"), kDefault);
        StartRecord(record, table, key, TextParamBoolean(line, QStringLiteral("hst"), true));
        record.Ins = count.Inserted > 0;
        forEachCell([&](const TQyrSgCell& ACell) {
            if (ACell.NoData() || ACell.DataFieldName().isEmpty())
                return;
            if (ACell.HasChanged() || count.Inserted > 0)
                record.Set(ACell.DataFieldName(), SavedText(ACell.GetCellType(false), ACell.Text()));
            if (SameText(ACell.DataFieldName(), key)) {
                record.Set(key, ACell.Text());
                record.KeyValue = ACell.Text();
            }
        });
        SaveRecord(record, con);
    }
}

// ---------------------------------------------------------------------------
// Maps: every flagged item row, with its check column

void TQyrFrmModule::SaveMapRows(TQyrPageSegment& ASeg)
{
    if (ASeg.GetDataTable(0).isEmpty() || ASeg.GetDataKey(0).isEmpty())
        Log(QStringLiteral("E"), QStringLiteral("#map_data, Parameter t or k not set"));
    TQyrMap& map = *ASeg.Map();
    TQyrSimpleGrid& grid = *map.Grid();
    const TQyrSgColumns& cols = *grid.Columns();
    const bool hst = TextParamBoolean(ASeg.DataLineP, QStringLiteral("hst"), true);
    const QString checkField = map.ItemFields().IsChecked;
    TQyrUpsertRecord record;
    for (int r = 0, n = grid.RowCount(TQyrGridRowType::rtData); r < n; ++r) {
        TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r);
        // A flagged item is written even when none of its cells changed.
        if (!row || !row->HasChanged())
            continue;
        const TCellCount count = CountSlot(*row, cols, 0);
        StartRecord(record, ASeg.GetDataTable(0), ASeg.GetDataKey(0), hst);
        record.Ins = count.Inserted > 0;
        WriteRowRecord(record, *row, cols, 0, ASeg.GetDataKey(0), count, false);
        if (!checkField.isEmpty())
            record.Set(checkField, row->IsChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
        SaveRecord(record, ASeg.GetQyrConName(0));
    }
}

// ---------------------------------------------------------------------------
// Memos

void TQyrFrmModule::SaveMemo(TQyrPageSegment& ASeg)
{
    const QString text = MemoText(ASeg);
    if (ASeg.DataQuelle == TQyrDataQuelle::dqData) {
        TdataMain& data = Context().DataModule();
        const QString command = FInter ? FInter->CommandName() : QString();
        if (FSaveScope)
            FSaveScope->Use(data.GetQyrDbCon(kDefault));
        data.SaveDataMemo(ASeg.DataItem, ASeg.DataRef, ASeg.DataKeyValue, text, command);
        // A new memo keeps its id, so the next save updates it instead of
        // adding a second memo for the same item.
        if (ASeg.DataKeyValue.isEmpty()) {
            QString id, stored;
            if (data.LoadDataMemo(ASeg.DataItem, ASeg.DataRef, id, stored))
                ASeg.DataKeyValue = id;
        }
    } else if (ASeg.DataQuelle == TQyrDataQuelle::dqFile) {
        // Written aside and renamed: a failed write leaves the old file.
        const QString fileName = ASeg.GetDataTable(0);
        QSaveFile file(fileName);
        if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 ||
            !file.commit())
            Log(QStringLiteral("E"), QStringLiteral("#save, segment \"%1\": cannot write %2: %3")
                                         .arg(ASeg.SegmentName, fileName, file.errorString()));
    }
}

// ---------------------------------------------------------------------------
// The user's map views

void TQyrFrmModule::MapSaveRect(const QRectF& ARect, const QString& ADefinition, double AHorzVal, double AHorzVP,
                                double AVertVal, double AVertVP, double AStretch)
{
    if (!FInter || !FInter->Context() || !Context().Data())
        return;
    try {
        TdataMain& data = Context().DataModule();
        TQyrDbCon* con = data.GetQyrDbCon(kDefault);
        if (!con)
            return;
        const QString user = FInter->NeedInfo(QStringLiteral("usrid"), QString());
        const QString name = QStringLiteral("SaveRect");
        auto replace = [&] {
            TQyrParams* del = data.QueryPrepare(kDefault, name,
                                                QStringLiteral("delete from sys_map_rect where user_user_id = "
                                                               ":user_user_id and cdefinition = :cdefinition"));
            del->ParamAsString(QStringLiteral("user_user_id"), user);
            del->ParamAsString(QStringLiteral("cdefinition"), ADefinition);
            data.QueryExecute(kDefault, name);
            TQyrParams* ins = data.QueryPrepare(
                kDefault, name,
                QStringLiteral("insert into sys_map_rect (user_user_id, cdefinition, cleft, cright, ctop, cbottom, "
                               "ahorzval, ahorzvp, avertval, avertvp, stretch) values (:user_user_id, :cdefinition, "
                               ":cleft, :cright, :ctop, :cbottom, :ahorzval, :ahorzvp, :avertval, :avertvp, "
                               ":stretch)"));
            ins->ParamAsString(QStringLiteral("user_user_id"), user);
            ins->ParamAsString(QStringLiteral("cdefinition"), ADefinition);
            const std::pair<const char*, double> numbers[] = {
                {"cleft", ARect.left()},     {"cright", ARect.right()},   {"ctop", ARect.top()},
                {"cbottom", ARect.bottom()}, {"ahorzval", AHorzVal},      {"ahorzvp", AHorzVP},
                {"avertval", AVertVal},      {"avertvp", AVertVP},        {"stretch", AStretch}};
            for (const auto& [field, value] : numbers)
                ins->ParamAsFloat(QLatin1String(field), value);
            data.QueryExecute(kDefault, name);
        };
        // Delete and insert stand or fall together, also inside a script's
        // transaction (there within a savepoint where the server needs one).
        if (con->InTransaction()) {
            con->RunTolerant(replace);
            return;
        }
        con->StartTransaction();
        try {
            replace();
            con->Commit();
        } catch (...) {
            try {
                con->Rollback();
            } catch (...) {
            }
            throw;
        }
    } catch (const std::exception&) {
        // A view that cannot be stored is not worth an error at close.
    }
}
