/*
 * Fills grid rows, tree nodes or a value list from database queries or HTTP answers without
 * blocking the main thread. StartLoad copies the keys first; Execute then runs on the loader
 * thread, picks one Load method by ThreadType and fetches by those keys. Results travel back as
 * posted closures, and the Apply methods in them are what writes to cells and nodes. Rows are
 * named by index in between, so each Apply method for a grid checks the index against the current
 * row count. Termination is tested between steps on both sides.
 */
#include "modules/frm/QyrLoadDataThread.h"
#include "modules/frm/QyrRowTexts.h"


#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrText.h"
#include "interp/QyrModuleServices.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>

#include <memory>


namespace {

// A batch goes to the main thread when it holds this many rows or when it
// is this old, so the main thread never gets long stalls and sees progress.
constexpr size_t kBatchRows = 256;
constexpr qint64 kBatchMs = 25;
// A bulk load reads its clock every so many rows, not at every row.
constexpr size_t kAgeEvery = 8;

// Sections of a tree node's ini: the key and the field values are read from Data, results go to
// Data and DB, and Additional names the fields to fill.
const QString kData = QStringLiteral("Data");
const QString kDB = QStringLiteral("DB");
const QString kAdditional = QStringLiteral("Additional");

// The kinds whose keys come from grid rows. TakeKeys leaves early for the others, so a value list
// load takes no keys and uses KeyValue instead.
bool IsGridKind(TQyrLoadDataThreadType AType)
{
    return AType == TQyrLoadDataThreadType::ttGrid || AType == TQyrLoadDataThreadType::ttGridList ||
           AType == TQyrLoadDataThreadType::ttGridBulk || AType == TQyrLoadDataThreadType::ttGridXml ||
           AType == TQyrLoadDataThreadType::ttGridJson;
}

// Depth first, each parent before its children; AParent itself is not collected. A root with
// children A (child A1) and B gives A, A1, B.
void CollectNodes(TQyrTreeNode& AParent, std::vector<TQyrTreeNode*>& ANodes)
{
    for (int i = 0; i < AParent.ChildCount(); ++i) {
        TQyrTreeNode* node = AParent.GetChilds(i);
        ANodes.push_back(node);
        CollectNodes(*node, ANodes);
    }
}

}  // namespace

// Finds the key column that TakeKeys reads for the grid kinds, so it has to run before StartLoad.
// False means no grid, a blank key name or a column the grid does not have.
bool TQyrLoadDataThread::Init()
{
    TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr;
    if (!grid || Trim(KeyName).isEmpty())
        return false;
    FKeyCol = grid->Columns()->FieldName2Ix(KeyName);
    return FKeyCol >= 0;
}

// The keys are taken before the thread starts, so the loader works on a fixed copy and has no need
// to read cells or nodes while the main thread changes them.
void TQyrLoadDataThread::StartLoad(TDoneEvent AOnDone)
{
    TakeKeys();
    Start(std::move(AOnDone));
}

// Fills the one key container that the chosen load reads: FKeys with FNodes for trees, FKeyGroups
// for one query per key, FBulkKeys for the bulk query, FKeys alone for HTTP. In each of them a
// key's position is its row or node number.
void TQyrLoadDataThread::TakeKeys()
{
    FKeys.clear();
    FNodes.clear();
    if (ThreadType == TQyrLoadDataThreadType::ttTree) {
        // RootNode limits the load to the nodes below it; without one the whole tree is taken.
        if (TQyrTreeNode* root = RootNode ? RootNode : (Tree ? &Tree->Root() : nullptr))
            CollectNodes(*root, FNodes);
        // FKeys[n] belongs to FNodes[n], and PostRecords finds the node again by that n. The
        // pointers are kept as they are, so the nodes have to outlive the batches posted for them.
        for (TQyrTreeNode* node : FNodes)
            FKeys.push_back(node->GetNodeValue(kData, KeyName, QString()));
        return;
    }
    FKeyGroups.Clear();
    TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr;
    if (!grid || !IsGridKind(ThreadType) || FKeyCol < 0)
        return;
    const int rows = grid->RowCount(QyrGridRowType::rtData);
    // AAdd gets the key cell of every data row in order (none where a row has none).
    const auto eachKeyCell = [&](auto AAdd) {
        // A missing row or cell still hands over a null cell, which becomes an empty key. Skipping
        // it would shift the number of every later row, and records would land in the wrong rows.
        for (int r = 0; r < rows; ++r) {
            const TQyrSgRow* row = grid->PeekRow(QyrGridRowType::rtData, r);
            AAdd(row ? row->PeekCell(FKeyCol) : nullptr);
        }
    };
    const auto keyView = [](const TQyrSgCell* ACell) { return ACell ? QStringView(ACell->Text()) : QStringView(); };
    if (ThreadType == TQyrLoadDataThreadType::ttGrid || ThreadType == TQyrLoadDataThreadType::ttGridList) {
        FKeyGroups.Reserve(rows);
        eachKeyCell([&](const TQyrSgCell* ACell) { FKeyGroups.Add(keyView(ACell)); });
        return;
    }
    if (ThreadType == TQyrLoadDataThreadType::ttGridBulk) {
        // The keys' characters are copied into the index here, the texts
        // only read; the loader orders them.
        FBulkKeys.Clear();
        FBulkKeys.Reserve(size_t(rows));
        eachKeyCell([&](const TQyrSgCell* ACell) { FBulkKeys.Add(keyView(ACell)); });
        return;
    }
    FKeys.reserve(size_t(rows));
    eachKeyCell([&](const TQyrSgCell* ACell) { FKeys.push_back(ACell ? ACell->Text() : QString()); });
}

void TQyrLoadDataThread::Execute()
{
    // Stands in when no DataStore was set and lives until Execute ends. A store given from outside
    // may already hold records, and keys found there need no query.
    std::unique_ptr<TQyrSimpleDataStore> own;
    TQyrSimpleDataStore* store = DataStore;
    if (!store) {
        own = std::make_unique<TQyrSimpleDataStore>();
        store = own.get();
    }
    switch (ThreadType) {
    case TQyrLoadDataThreadType::ttGrid:
    case TQyrLoadDataThreadType::ttGridList:
        LoadGridRows(*store);
        break;
    case TQyrLoadDataThreadType::ttGridBulk:
        LoadGridBulk();
        break;
    case TQyrLoadDataThreadType::ttTree:
        LoadTree(*store);
        break;
    case TQyrLoadDataThreadType::ttVL:
        LoadValueList();
        break;
    case TQyrLoadDataThreadType::ttGridXml:
    case TQyrLoadDataThreadType::ttGridJson:
        LoadHttpRows();
        break;
    default:
        break;
    }
    // A terminated load has left its work half done, so it is not marked as finished.
    if (!IsTerminated())
        SetFinished();
}

// Hands the batch over to the main thread and leaves ABatch empty for the next rows. The shared
// pointer lets the closure be copied without copying the records.
void TQyrLoadDataThread::PostRecords(std::vector<TRowRecord>& ABatch, bool ATree)
{
    if (ABatch.empty())
        return;
    auto batch = std::make_shared<std::vector<TRowRecord>>(std::move(ABatch));
    ABatch.clear();
    Post([this, batch, ATree] {
        // The column names are put in lower case once per batch rather than once per row, and here
        // inside the closure, where the grid may be read.
        const std::vector<TColumnNames> names = ATree ? std::vector<TColumnNames>() : GridColumnNames();
        for (const TRowRecord& item : *batch) {
            if (IsTerminated())
                return;
            if (ATree)
                ApplyTreeRecord(*FNodes[size_t(item.Row)], *item.Record);
            else
                ApplyGridRecord(item.Row, *item.Record, names);
        }
    });
}

// A null ARecord adds nothing, but the batch's age is still checked, so rows already waiting are
// not held back by a run of keys without records.
void TQyrLoadDataThread::Queue(TRecordBatch& ABatch, int AIndex, TQyrStoreRecordPtr ARecord, bool ATree)
{
    if (ARecord)
        ABatch.Items.push_back({AIndex, std::move(ARecord)});
    SendWhenDue(ABatch, ATree);
}

// Either limit is enough: 256 rows at once, or 3 rows after 25 ms. An empty batch that is old
// enough posts nothing and only has its clock restarted.
void TQyrLoadDataThread::SendWhenDue(TRecordBatch& ABatch, bool ATree)
{
    if (ABatch.Items.size() >= kBatchRows || ABatch.Age.elapsed() >= kBatchMs) {
        PostRecords(ABatch.Items, ATree);
        ABatch.Age.restart();
    }
}

// Posted by each load after its last batch, and left out when the load was terminated.
void TQyrLoadDataThread::PostRepaint()
{
    Post([this] {
        if (ThreadType == TQyrLoadDataThreadType::ttTree) {
            if (Tree)
                Tree->RefreshVisibleNodes();
        } else if (TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr) {
            grid->Repaint();
        }
    });
}

// ---------------------------------------------------------------------------
// Grid rows, one query per distinct key

namespace {

// The lookups of a load inside one read transaction where the database takes
// its read locks per statement otherwise (SQLite), but only in WAL mode,
// where writers go on meanwhile: with the old journal the read lock would
// hold every writer off until the load ends. Ended on every path, so the
// pooled connection goes back without one.
class TReadTransaction
{
public:
    // Each early return leaves FOpen false, and the lookups then run without a shared transaction.
    // That covers no query, no connection, a dialect that does not lock per statement, no pooled
    // connection, and any journal mode other than WAL.
    explicit TReadTransaction(const TQyrPooledQuery& APooled)
    {
        TQyrDbCon* con = APooled.Con();
        if (!APooled.Query() || !con || !con->Dialect().LocksPerStatement())
            return;
        TQyrThreadCon* pooled = con->GetThreadCon(APooled.PoolIx());
        if (!pooled)
            return;
        try {
            FDb = pooled->Database();   // open on this thread already
        } catch (const EQyrError&) {
            return;
        }
        {
            QSqlQuery mode(FDb);
            if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next() ||
                mode.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
                return;
        }
        // A transaction that cannot be started is no error: FOpen stays false and the destructor
        // has nothing to end.
        FOpen = FDb.transaction();
    }
    ~TReadTransaction()
    {
        // Nothing was written, so the commit just ends the read. If it fails, the rollback ends
        // the transaction instead.
        if (FOpen && !FDb.commit())
            FDb.rollback();
    }
    // A copy would end the same transaction a second time.
    TReadTransaction(const TReadTransaction&) = delete;
    TReadTransaction& operator=(const TReadTransaction&) = delete;

private:
    QSqlDatabase FDb;
    bool FOpen = false;
};

}  // namespace

// Walks the groups of FKeyGroups and sends one record to all rows of a key. With keys A, b, a the
// order is row 0, row 2, row 1: the query for A fills rows 0 and 2 before b is asked.
void TQyrLoadDataThread::LoadGridRows(TQyrSimpleDataStore& AStore)
{
    TQyrPooledQuery pooled(*this, Con, SQL);
    TQyrParams* query = pooled.Query();
    const bool list = ThreadType == TQyrLoadDataThreadType::ttGridList;
    // Ends before the statement is given back.
    const TReadTransaction reading(pooled);
    // Grouping is done here rather than in TakeKeys, which keeps the hashing off the main thread.
    FKeyGroups.Group();
    TRecordBatch batch;
    // Key by key, each row in order: a row whose key has no record yet asks
    // with its own text (a failed or empty answer leaves the row, and the
    // next row of the key asks again); once a record is there, it fills
    // this row and every later one of the key.
    for (int g = 0; g < FKeyGroups.GroupCount(); ++g) {
        TQyrStoreRecordPtr record;
        // The store is asked once per group, with the key of its first row. The rows of a group
        // differ at most in case, so a miss is not looked up again.
        bool looked = false;
        for (int r = FKeyGroups.FirstRow(g); r >= 0; r = FKeyGroups.NextRow(r)) {
            if (IsTerminated())
                return;
            // The quick path for repeated keys: it reads the clock only once the batch is full,
            // and otherwise leaves the age check to the end of the group.
            if (record) {
                batch.Items.push_back({r, record});
                if (batch.Items.size() >= kBatchRows)
                    SendWhenDue(batch, false);
                continue;
            }
            const QString key = FKeyGroups.Key(r);
            if (!looked) {
                record = AStore.HasData(key);
                looked = true;
            }
            // Without a query the load still serves the rows whose records the store already has.
            if (!record && query) {
                TQyrDataSet* ds = nullptr;
                try {
                    if (query->Count() > 0)
                        query->ParamAsString(0, key);
                    // Counted before Open, so a statement that fails to open is counted too.
                    ++FQueryCount;
                    ds = query->Open();
                } catch (const EQyrError&) {
                    continue;   // this row stays as it is
                }
                if (IsTerminated())
                    return;
                // Only a result with a current row makes a record. Otherwise record stays null and
                // the next row of the group tries with its own spelling.
                if (ds && ds->Active() && !ds->Eof())
                    record = list ? AStore.WriteList(key, FieldPrefix, *ds, ListSeparator)
                                  : AStore.WriteData(key, FieldPrefix, *ds);
                if (IsTerminated())
                    return;
            }
            if (record)
                batch.Items.push_back({r, record});
        }
        // Checked after each group, so slow single queries still show progress: a batch of one row
        // goes out once it is 25 ms old.
        SendWhenDue(batch, false);
    }
    // The rest goes out whatever its size or age.
    PostRecords(batch.Items, false);
    PostRepaint();
}

// Entry c belongs to column c. The names are in lower case because ApplyGridRecord hands them to
// the record's Value as they are.
std::vector<TQyrLoadDataThread::TColumnNames> TQyrLoadDataThread::GridColumnNames() const
{
    std::vector<TColumnNames> names;
    if (TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr) {
        const TQyrSgColumns& cols = *grid->Columns();
        names.reserve(size_t(cols.Count()));
        for (int c = 0; c < cols.Count(); ++c)
            names.push_back({LowerCase(cols.Item(c)->CellFieldName()), LowerCase(cols.Item(c)->CellHintFieldName)});
    }
    return names;
}

// Writes one record into one grid row. A column filled by the thread is overwritten by any value
// that is not empty; another column gets the value only while its cell is empty. Hints follow
// their own field, whatever the kind of column.
void TQyrLoadDataThread::ApplyGridRecord(int ARow, const TQyrStoreRecord& ARecord,
                                         const std::vector<TColumnNames>& ANames)
{
    TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr;
    // The grid may have become shorter since TakeKeys counted its rows; a row that is gone is
    // passed over.
    if (!grid || ARow >= grid->RowCount(QyrGridRowType::rtData))
        return;
    TQyrSgRow* row = grid->GetDataRow(ARow);
    const TQyrSgColumns& cols = *grid->Columns();
    for (int c = 0; c < cols.Count() && size_t(c) < ANames.size(); ++c) {
        if (IsTerminated())
            return;
        const TQyrSgColumn* col = cols.Item(c);
        const QString value = ARecord.Value(ANames[size_t(c)].Field);
        TQyrSgCell* cell = row->GetCell(c);
        if (col->CellDataQuelle == TQyrDataQuelle::dqThread) {
            if (!value.isEmpty())
                cell->SetText(value);
            // The mark is cleared even when the record had no value for this column.
            if (RowNoInsert)
                cell->SetInserted(false);
        } else if (!value.isEmpty() && cell->Text().isEmpty()) {
            cell->SetText(value);
        }
        if (!ANames[size_t(c)].Hint.isEmpty()) {
            const QString hint = ARecord.Value(ANames[size_t(c)].Hint);
            if (!hint.isEmpty())
                cell->SetHint(hint);
        }
    }
    if (RowNoInsert)
        row->SetRowInserted(false);
}

// ---------------------------------------------------------------------------
// Bulk: one query for all rows

namespace {

// AText in lower case: AText itself when it is so already (most keys),
// else a lower-case copy in ABuffer.
QStringView LowerKey(QStringView AText, QString& ABuffer)
{
    // The first character that would change ends the scan and the whole text is lowered: ab1 comes
    // back as it is, aB1 as ab1 in ABuffer. The view points into AText or ABuffer, so it holds
    // only until either one changes.
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u < 128 ? (u >= u'A' && u <= u'Z') : c.toLower() != c) {
            ABuffer = LowerCase(AText.toString());
            return ABuffer;
        }
    }
    return AText;
}

// The UTF-8 key AKey (null: NULL) in lower case, ASCII written into ABuffer
// in place.
QStringView LowerKey(const char* AKey, qsizetype ASize, QString& AText, QString& ABuffer)
{
    // NULL becomes a null view, which keeps the length and byte tests below away from a null
    // pointer.
    if (!AKey)
        return QStringView();
    const auto* u = reinterpret_cast<const unsigned char*>(AKey);
    qsizetype ascii = 0;
    while (ascii < ASize && u[ascii] < 0x80)
        ++ascii;
    // One byte from 0x80 up means characters of several bytes, so the whole key is decoded and
    // goes through the other overload. The result may then point into AText, which is why the
    // caller owns both buffers.
    if (ascii < ASize) {
        AText = QString::fromUtf8(AKey, ASize);
        return LowerKey(AText, ABuffer);
    }
    // Each ASCII byte is one UTF-16 unit, so ASize units are enough: the bytes 0x41 0x62 (Ab)
    // become 0x0061 0x0062 (ab). The caller passes the same buffer for each row, so its memory can
    // be used again.
    ABuffer.resize(ASize);
    char16_t* at = reinterpret_cast<char16_t*>(ABuffer.data());
    for (qsizetype i = 0; i < ASize; ++i)
        at[i] = char16_t(u[i] >= 'A' && u[i] <= 'Z' ? u[i] + ('a' - 'A') : u[i]);
    return QStringView(ABuffer);
}

}  // namespace

// Reads the one result set from front to back and looks up each record's key in FBulkKeys. Matches
// collect in rows, with their grid row numbers beside them in gridRows, and flush posts both to
// ApplyBulkRows. Records whose key no grid row has are dropped here, before their texts are
// copied.
void TQyrLoadDataThread::LoadGridBulk()
{
    TQyrPooledQuery pooled(*this, Con, SQL);
    if (!pooled.Query())
        return;
    // A statement that cannot be opened ends the load (it raises).
    ++FQueryCount;
    TQyrDataSet* ds = pooled.Query()->OpenForward();
    if (IsTerminated())
        return;
    // Built while the first row is at hand: a server has been sending the
    // rows meanwhile.
    FBulkKeys.Index();
    const TQyrRowsByKey& rowOfKey = FBulkKeys;
    if (IsTerminated())
        return;
    // With a negative index no record can be matched: the loop still reads to the end but adds no
    // row.
    const int keyField = ds->FieldIndex(KeyName);
    // The names are shared by all batches of the load instead of being copied into each closure.
    auto fieldNames = std::make_shared<QStringList>();
    for (int f = 0; f < ds->FieldCount(); ++f)
        *fieldNames << ds->FieldName(f);
    const int fieldCount = ds->FieldCount();
    auto newBatch = [fieldCount] {
        auto batch = std::make_unique<TQyrRowTexts>(fieldCount);
        batch->Reserve(int(kBatchRows));
        return batch;
    };
    std::unique_ptr<TQyrRowTexts> rows = newBatch();
    // gridRows[i] is the grid row for record i in rows. The two are filled together and handed
    // over together, and must stay in step.
    std::vector<int> gridRows;
    gridRows.reserve(kBatchRows);
    TQyrRowsByKey::TCursor cursor;
    QString lowerBuffer;
    QElapsedTimer age;
    age.start();
    // Moves the full batch out and puts a new one in its place at once, since rows is null after
    // the move and the next AddRow needs it.
    auto flush = [&] {
        if (gridRows.empty())
            return;
        std::shared_ptr<TQyrRowTexts> batch(std::move(rows));
        auto targets = std::make_shared<std::vector<int>>(std::move(gridRows));
        rows = newBatch();
        gridRows = std::vector<int>();
        gridRows.reserve(kBatchRows);
        // The closure is mutable because it moves the batch on into FSpent after use. The main
        // thread gives batches there, and the loader calls Drop on it at each flush.
        Post([this, batch, targets, fieldNames]() mutable {
            ApplyBulkRows(*batch, *fieldNames, *targets);
            FSpent.Give(std::move(batch));
        });
        FSpent.Drop();
        age.restart();
    };
    // After the first row, texts alone are read as bytes where the
    // connection can (no values made); otherwise row by row as values.
    TQyrSqlDialect::TRowBytes bytes;
    // Starts as false because the first record is already current after OpenForward, before
    // NextBytes has filled anything.
    bool asBytes = false;
    QString keyText;
    while (ds->Active() && !ds->Eof() && !IsTerminated()) {
        // The try covers a single record, so an error in one of them does not end the load. The
        // step to the next record stands outside it.
        try {
            if (asBytes) {
                if (keyField >= 0 && size_t(keyField) < bytes.Text.size()) {
                    const int row = rowOfKey.Find(
                        LowerKey(bytes.Text[size_t(keyField)], bytes.Size[size_t(keyField)], keyText, lowerBuffer),
                        cursor);
                    if (row >= 0) {
                        rows->AddRow(bytes);
                        gridRows.push_back(row);
                    }
                }
            } else if (keyField >= 0) {
                // Let go before the next row, so the data set reads into the same list.
                const QList<QVariant> values = ds->RowValues();
                const QVariant& key = values.at(keyField);
                QStringView keyView;
                if (key.metaType().id() == QMetaType::QString) {
                    // A string key is viewed in place without a copy; the view holds because
                    // values lives until the end of this block.
                    keyView = *static_cast<const QString*>(key.constData());
                } else {
                    keyText = QyrDbValueText(key);
                    keyView = keyText;
                }
                const int row = rowOfKey.Find(LowerKey(keyView, lowerBuffer), cursor);
                if (row >= 0) {   // else no grid row has this key
                    rows->AddRow(values);
                    gridRows.push_back(row);
                }
            }
        } catch (const EQyrError&) {
            // a row that cannot be handled is skipped
        }
        // The clock matters only when the row count is a multiple of 8: with 17 rows waiting, age
        // is not looked at again until there are 24. The limit of 256 rows is tested each time.
        if (gridRows.size() >= kBatchRows || (gridRows.size() % kAgeEvery == 0 && age.elapsed() >= kBatchMs))
            flush();
        // A positive result means bytes holds the record, and the next pass reads it from there. A
        // negative one means the step has to be made with Next, and the record is then read as
        // values. Zero makes no further step and also goes back to values.
        const int got = ds->NextBytes(bytes);
        if (got < 0) {
            asBytes = false;
            ds->Next();
        } else {
            asBytes = got > 0;
        }
    }
    // Rows still waiting are dropped when the load was terminated.
    if (IsTerminated())
        return;
    flush();
    PostRepaint();
}

// Runs on the main thread for one batch. Fields are matched to columns once up front, so the loop
// over the rows works with indexes alone.
void TQyrLoadDataThread::ApplyBulkRows(const TQyrRowTexts& ARows, const QStringList& AFieldNames,
                                       const std::vector<int>& AGridRows)
{
    TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr;
    if (!grid)
        return;
    // Returns the first field whose name matches without regard to case, or -1, which the row loop
    // takes as nothing to write.
    const auto fieldIndex = [&AFieldNames](const QString& AName) {
        for (int f = 0; f < AFieldNames.size(); ++f)
            if (AFieldNames[f].compare(AName, Qt::CaseInsensitive) == 0)
                return f;
        return -1;
    };
    const TQyrSgColumns& cols = *grid->Columns();
    const int colCount = cols.Count();
    std::vector<int> fields(static_cast<size_t>(colCount));
    std::vector<int> hints(static_cast<size_t>(colCount));
    std::vector<bool> overwrite(static_cast<size_t>(colCount));
    for (int c = 0; c < colCount; ++c) {
        const TQyrSgColumn* col = cols.Item(c);
        fields[size_t(c)] = col->CellFieldName().isEmpty() ? -1 : fieldIndex(col->CellFieldName());
        hints[size_t(c)] = col->CellHintFieldName.isEmpty() ? -1 : fieldIndex(col->CellHintFieldName);
        overwrite[size_t(c)] = col->CellDataQuelle == TQyrDataQuelle::dqThread;
    }
    const int rowCount = grid->RowCount(QyrGridRowType::rtData);
    std::vector<int> written;
    written.reserve(size_t(colCount));
    for (int i = 0; i < ARows.RowCount() && size_t(i) < AGridRows.size(); ++i) {
        const int r = AGridRows[size_t(i)];
        // Only this record is passed over, because the batch's grid rows follow the order of the
        // query and a later one may still exist.
        if (r >= rowCount)
            continue;
        TQyrSgRow* row = grid->GetDataRow(r);
        written.clear();
        bool apart = false;
        for (int c = 0; c < colCount; ++c) {
            if (IsTerminated())
                return;
            const int field = fields[size_t(c)];
            const int hint = hints[size_t(c)];
            if (field < 0 && hint < 0)
                continue;
            TQyrSgCell* cell = row->GetCell(c);
            // The same choice between overwriting and filling as in ApplyGridRecord, but here an
            // empty text is written as well.
            if (field >= 0 && (overwrite[size_t(c)] || cell->Text().isEmpty())) {
                cell->SetText(ARows.Text(i, field));
                written.push_back(c);
                // One text that lies apart is enough to have the cells written in this row packed
                // together below.
                apart = apart || ARows.Apart(i, field);
            }
            if (hint >= 0)
                cell->SetHint(ARows.Text(i, hint));
        }
        // The row's texts share the block they were read into; a text made
        // here joins them in one block of its own.
        if (apart)
            row->PackTexts(written);
    }
}

// ---------------------------------------------------------------------------
// Tree nodes

void TQyrLoadDataThread::LoadTree(TQyrSimpleDataStore& AStore)
{
    // One node after another in the order TakeKeys collected them. Nodes with an empty key are
    // passed over, and a key the store already knows is answered without a query.
    TQyrPooledQuery pooled(*this, Con, SQL);
    TQyrParams* query = pooled.Query();
    TRecordBatch batch;
    for (size_t n = 0; n < FKeys.size(); ++n) {
        if (IsTerminated())
            return;
        const QString& key = FKeys[n];
        if (key.isEmpty())
            continue;
        TQyrStoreRecordPtr record = AStore.HasData(key);
        if (!record) {
            if (!query)
                continue;
            if (query->Count() > 0)
                query->ParamAsString(0, key);
            // A statement that cannot be opened ends the load (it raises).
            ++FQueryCount;
            TQyrDataSet* ds = query->Open();
            if (IsTerminated())
                return;
            AStore.WriteData(key, FieldPrefix, *ds);
            // The record is read back from the store after writing, so new and known keys go on by
            // the same path.
            record = AStore.HasData(key);
        }
        // n is the index into FNodes that the posted closure uses to find the node.
        Queue(batch, int(n), std::move(record), true);
    }
    PostRecords(batch.Items, true);
    PostRepaint();
}

void TQyrLoadDataThread::ApplyTreeRecord(TQyrTreeNode& ANode, const TQyrStoreRecord& ARecord)
{
    TStringIniFile& ini = ANode.Ini();
    // c1 and c2 in Additional each name a field. It is filled only while its Data entry still
    // equals its own name: with c1=City, an entry City=City is replaced by the record's value for
    // city, while City=Rome or a missing entry is left alone.
    for (const char* key : {"c1", "c2"}) {
        const QString field = ANode.GetNodeValue(kAdditional, QLatin1String(key), QString());
        if (field.isEmpty())
            continue;
        if (ANode.GetNodeValue(kData, field, QString()) != field)
            continue;
        const QString value = ARecord.Value(LowerCase(field));
        ini.WriteString(kData, field, value);
        ini.WriteString(kDB, field, value);
    }
    // Has to follow the writes, so that the caption is taken after the new values are in.
    ANode.SetText(ANode.GetCaption());
}

// ---------------------------------------------------------------------------
// Value lists

void TQyrLoadDataThread::LoadValueList()
{
    // Reads only the first row of the result. Without a query, a row or a readable statement
    // OnValueList is not called, but the repaint is still posted.
    TQyrPooledQuery pooled(*this, Con, SQL);
    if (TQyrParams* query = pooled.Query()) {
        try {
            if (query->Count() > 0)
                query->ParamAsString(0, KeyValue);
            TQyrDataSet* ds = query->Open();
            if (ds && ds->Active() && !ds->Eof()) {
                // The record is made here on the loader thread, while the data set still stands on
                // its row; the closure carries the copy and does not touch the query.
                Post([this, record = TQyrVlRecord::OfCurrentRow(*ds)] {
                    // The try around the query cannot catch what OnValueList raises, because the
                    // closure runs later and on the main thread.
                    try {
                        if (OnValueList)
                            OnValueList(record);
                    } catch (const EQyrError&) {
                        // Errors while filling end the fill quietly.
                    }
                });
            }
        } catch (const EQyrError&) {
            // A value list that cannot be read stays as it is.
        }
    }
    PostRepaint();
}

// ---------------------------------------------------------------------------
// Grid rows, one HTTP request per distinct key

void TQyrLoadDataThread::LoadHttpRows()
{
    // Filled before the exchange, so a key is sent once even if its request fails. Unlike in
    // LoadGridRows, a later row with the same key does not ask again.
    QHash<QString, bool> asked;   // lower-case keys already sent
    const QString placeholder = QLatin1Char(':') + KeyName;
    using namespace QyrRequestMethod;
    const bool body = Request.Method == rmPOST || Request.Method == rmPUT;
    for (size_t r = 0; r < FKeys.size(); ++r) {
        if (IsTerminated())
            return;
        const QString& key = FKeys[r];
        const QString lower = LowerCase(key);
        if (asked.contains(lower)) {
            // The null answer tells ApplyHttpAnswer to use what FAnswers already holds for the
            // key. This relies on the first row's closure, posted earlier, having run before.
            Post([this, r, key] { ApplyHttpAnswer(int(r), key, nullptr); });
            continue;
        }
        asked.insert(lower, true);
        // Each key starts from a new copy of the request, and the placeholder is replaced in the
        // unchanged templates. With KeyName Id and key 42, item/:id becomes item/42, as case is
        // ignored.
        TQyrHttpRequest request = Request;
        request.Url = QString(RequestUri).replace(placeholder, key, Qt::CaseInsensitive);
        if (body) {
            request.SendBody = true;
            // For POST and PUT the SQL text serves as the template of the body.
            request.Body =
                EncodingFromName(RequestEncoding).encode(QString(SQL).replace(placeholder, key, Qt::CaseInsensitive));
        }
        if (IsTerminated())
            return;
        QString answer;
        try {
            // Without an Http object the answer is empty, and it is posted like any other.
            answer = Http ? Http->ExchangeText(request, ResultEncoding, ConvertUtf8) : QString();
        } catch (const EQyrError& e) {
            answer = e.message();   // a failed exchange is read as its error text
        }
        if (IsTerminated())
            return;
        // The answer travels as plain text and is parsed in the closure, so Documents and FAnswers
        // are used on the main thread only.
        Post([this, r, key, answer] { ApplyHttpAnswer(int(r), key, &answer); });
    }
    PostRepaint();
}

void TQyrLoadDataThread::ApplyHttpAnswer(int ARow, const QString& AKey, const QString* AAnswer)
{
    // Parses a new answer into FAnswers, then fills the row from there. A repeated key comes with
    // a null AAnswer and starts at the lookup.
    if (AAnswer && Documents) {
        std::vector<IQyrGridDocumentFill::TRecordValue> values;
        if (Documents->FirstRecord(*AAnswer, Path, Prefix, Separator, values))
            FAnswers.WriteValues(AKey, FieldPrefix, values);
    }
    const TQyrStoreRecordPtr record = FAnswers.HasData(AKey);
    TQyrSimpleGrid* grid = Segment ? Segment->Grid() : nullptr;
    // No record means that nothing was stored for this key, and the row keeps its texts.
    if (!record || !grid || ARow >= grid->RowCount(QyrGridRowType::rtData))
        return;
    TQyrSgRow* row = grid->GetDataRow(ARow);
    const TQyrSgColumns& cols = *grid->Columns();
    for (int c = 0; c < cols.Count(); ++c) {
        if (IsTerminated())
            return;
        const TQyrSgColumn* col = cols.Item(c);
        // Only columns filled by the thread take values here; empty cells of other columns are not
        // filled as they are in ApplyGridRecord. Hints are set for any column that names a hint
        // field.
        if (col->CellDataQuelle == TQyrDataQuelle::dqThread) {
            const QString value = record->Value(LowerCase(col->CellFieldName()));
            if (!value.isEmpty())
                row->GetCell(c)->SetText(value);
        }
        if (!col->CellHintFieldName.isEmpty()) {
            const QString hint = record->Value(LowerCase(col->CellHintFieldName));
            if (!hint.isEmpty())
                row->GetCell(c)->SetHint(hint);
        }
    }
}
