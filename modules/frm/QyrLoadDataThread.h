#pragma once
// TQyrLoadDataThread completes data already on screen in the background: per
// row of a grid segment (ttGrid: the first result row of a query with the
// row's key; ttGridList: every result row, each field's values joined;
// ttGridBulk: one query for all rows, matched by key), per node below a tree
// node (ttTree) or for the cells of a value list (ttVL). The thread prepares
// and opens its statement on a pooled connection of its own and gives that
// connection back on every path; the records reach the main thread in
// batches, where the appliers write cells, hints, marks and node values and
// the grid or tree is repainted once at the end. A stop request is tested
// between rows and after each fetch, and by the appliers between columns; a
// stopped load writes and repaints nothing more. ttGrid and ttGridList go
// key by key: the rows of a key follow its fetch, so the main thread writes
// them while the next keys are fetched.
//
// What the appliers do:
//  - grid (ttGrid, ttGridList): a column of data source dqThread takes a
//    found value (and with RowNoInsert loses its inserted mark); any other
//    column takes it only into an empty cell; a column's hint field gives
//    the hint; with RowNoInsert the row loses its inserted mark;
//  - bulk: the result field named like the column fills a dqThread column
//    or an empty cell, the hint field the hint;
//  - tree: each caption field (c1, c2 of the node) whose Data value still
//    equals the field's name takes the record's value into Data and DB; the
//    caption is computed anew;
//  - value list: the first result row goes to OnValueList (the module's
//    value-list fill: each cell naming a data field the row has takes its
//    value, as a user change with DoChange, or DoChangeIfNotEmpty and a
//    value, else as plain text; the hint field gives the hint).
//
// Errors: a statement that fails for one key leaves that row (ttGrid,
// ttGridList); a bulk or tree statement that cannot be opened ends the load
// without Finished and without repaint; a value list that cannot be read
// ends quietly (still repainted). Without a connection (Con null) the SQL
// kinds load nothing. Init refuses a grid kind without segment, key name or
// key column.
// Threads: properties, Init and Start on the main thread; the fetch on the
// loader's thread; the appliers on the main thread.

#include "modules/frm/QyrKeyGroups.h"
#include "modules/frm/QyrLoaderThread.h"
#include "modules/frm/QyrRowsByKey.h"
#include "modules/frm/QyrRowTexts.h"
#include "modules/frm/QyrSimpleDataStore.h"
#include "modules/frm/QyrSpentRows.h"
#include "modules/frm/QyrVlRecord.h"
#include "pages/QyrGridDocumentFill.h"
#include "platform/QyrHttpClient.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

class IQyrHttpExchange;
class TQyrDataSet;
class TQyrDbCon;
class TQyrPageSegment;
class TQyrTree;
class TQyrTreeNode;

namespace QyrLoadDataThreadType {
enum TQyrLoadDataThreadType : uint8_t {
    ttGrid,
    ttGridList,
    ttGridXml,
    ttGridJson,
    ttTree,
    ttSegGrd,
    ttSegGrdXml,
    ttVL,
    ttGridBulk
};
}
using QyrLoadDataThreadType::TQyrLoadDataThreadType;

class TQyrLoadDataThread : public TQyrLoaderThread
{
public:
    TQyrLoadDataThreadType ThreadType = TQyrLoadDataThreadType::ttGrid;
    TQyrPageSegment* Segment = nullptr;
    TQyrTree* Tree = nullptr;
    // ttTree: the node whose descendants are filled; null: the whole tree.
    TQyrTreeNode* RootNode = nullptr;
    QString SQL;
    // The connection whose pool serves the load (null: nothing is loaded).
    TQyrDbCon* Con = nullptr;
    QString KeyName;
    QString KeyValue;   // ttVL
    bool DoChange = false;
    bool DoChangeIfNotEmpty = false;
    QString FieldPrefix;
    QString ListSeparator = QStringLiteral(",");
    bool RowNoInsert = false;
    // The cache to use; when null the load makes its own.
    TQyrSimpleDataStore* DataStore = nullptr;
    // ttVL, main thread: writes the record into the value list's cells
    // (DoChange and DoChangeIfNotEmpty are the starter's to hand on).
    std::function<void(const TQyrVlRecord& ARecord)> OnValueList;

    // ttGridXml, ttGridJson: Request holds method, content type, accept,
    // time-out, wait, certificate switch and header fields (evaluated on the
    // main thread); its URL is RequestUri and, for POST and PUT, its body SQL
    // (encoded by RequestEncoding), each with ":" + KeyName replaced by the
    // row's key. Http sends, Documents reads the answers (main thread).
    TQyrHttpRequest Request;
    QString RequestUri;
    QString RequestEncoding = QStringLiteral("utf8");
    QString ResultEncoding = QStringLiteral("utf8");
    bool ConvertUtf8 = false;
    QString Path;
    QString Prefix;
    QString Separator = QStringLiteral(".");
    IQyrHttpExchange* Http = nullptr;
    IQyrGridDocumentFill* Documents = nullptr;

    // Grid kinds: false without segment, with an empty key name or without a
    // grid column of that name; otherwise the key column is found.
    bool Init();
    // Takes the keys (grid rows, tree nodes) on the main thread, then starts.
    void StartLoad(TDoneEvent AOnDone);
    bool ServesTree() const override { return ThreadType == TQyrLoadDataThreadType::ttTree; }
    // The statements run so far (one per fetched key; prepared once).
    int QueryCount() const { return FQueryCount.load(); }

protected:
    void Execute() override;
    TQyrDbCon* PoolConnection() const override { return Con; }

private:
    struct TRowRecord
    {
        int Row;
        TQyrStoreRecordPtr Record;
    };
    // Records on their way to the main thread.
    struct TRecordBatch
    {
        std::vector<TRowRecord> Items;
        QElapsedTimer Age;
        TRecordBatch() { Age.start(); }
    };
    // Adds the record of row (or node) AIndex, when there is one, and sends
    // the batch once it is full or old enough.
    void Queue(TRecordBatch& ABatch, int AIndex, TQyrStoreRecordPtr ARecord, bool ATree);
    // Sends the batch once it is full or old enough.
    void SendWhenDue(TRecordBatch& ABatch, bool ATree);
    void TakeKeys();
    void LoadGridRows(TQyrSimpleDataStore& AStore);
    void LoadGridBulk();
    void LoadTree(TQyrSimpleDataStore& AStore);
    void LoadValueList();
    void LoadHttpRows();
    // Main thread: the answer for a key (none: the key was asked before)
    // goes into the store; the row takes the key's record.
    void ApplyHttpAnswer(int ARow, const QString& AKey, const QString* AAnswer);
    // Queues the batch for the main thread and empties it.
    void PostRecords(std::vector<TRowRecord>& ABatch, bool ATree);
    void PostRepaint();
    // Main thread.
    // The lower-case field and hint names of the grid's columns, taken once a batch.
    struct TColumnNames
    {
        QString Field;
        QString Hint;
    };
    std::vector<TColumnNames> GridColumnNames() const;
    void ApplyGridRecord(int ARow, const TQyrStoreRecord& ARecord, const std::vector<TColumnNames>& ANames);
    void ApplyTreeRecord(TQyrTreeNode& ANode, const TQyrStoreRecord& ARecord);
    void ApplyBulkRows(const TQyrRowTexts& ARows, const QStringList& AFieldNames, const std::vector<int>& AGridRows);

    std::atomic<int> FQueryCount{0};
    int FKeyCol = -1;
    std::vector<QString> FKeys;            // per data row or per node (not ttGrid, ttGridList, ttGridBulk)
    TQyrRowsByKey FBulkKeys{std::vector<QString>()};   // ttGridBulk: the rows' keys
    TQyrKeyGroups FKeyGroups;              // ttGrid, ttGridList: the rows' keys
    std::vector<TQyrTreeNode*> FNodes;     // ttTree, depth first
    TQyrSimpleDataStore FAnswers;          // HTTP kinds: records by key, on the main thread
    TQyrSpentRows<TQyrRowTexts> FSpent;   // bulk: applied batches
};
