#pragma once
// The script module "frm". Which keyword table it offers depends on the
// process-wide interpreter type:
//  - itSrvProc (the worker): #frm/#form (log options), #cout and #coutl
//    (console lines, logged with type "O") and #srv_ops (operation counts);
//    it also keeps the run's server log, which $COUT returns;
//  - itClient: the client table of layouts, console, controls, dialogs,
//    trees, pages, segments and grids (84 rows with aliases, matched exactly
//    and case-sensitively); a row whose handler is not built yet answers an
//    "E" naming the keyword and "not built yet";
//  - itThread: every keyword line is swallowed.
// Its eleven $-functions answer in every mode; without a page, tree, edit or
// console (always so in the worker) they give their empty results.
//
// Layouts and their controls are placed only through IQyrFormViews: the
// tab's views when the host sets them, else headless views of the module's
// own. The page, tree and memos are models the module owns; a view set by
// the host must stay alive until the module is freed or the views are set
// to others.
//
// Main thread only, like the interpreter that owns it.

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrJsonDocuments.h"
#include "pages/QyrFormViews.h"
#include "pages/QyrPageTypes.h"
#include "modules/frm/QyrVlRecord.h"
#include "modules/frm/QyrFrmNodePlan.h"
#include "pages/QyrTreeNode.h"
#include "data/QyrUpsert.h"

#include <QDateTime>
#include <QRectF>
#include <QHash>

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct TQyrFormControl;
enum class TQyrFormDock : uint8_t;
class IQyrDataObject;
class IQyrFormLoader;
class TQyrLoaderThread;
class TQyrDbCon;
class IQyrHttpExchange;
class IQyrGridDocumentFill;
struct TQyrHttpRequest;
class TQyrHeadlessFormViews;
class TQyrMap;
class TQyrMemo;
class TQyrDataSet;
class TQyrSgColumn;
class TQyrPage;
class TQyrPageCategory;
class TQyrPagePrimaryDiv;
class TQyrPageSegment;
class TQyrSgCell;
class TQyrSimpleGrid;
class TQyrTree;
class TQyrTreeNode;
class TStringIniFile;
class TQyrStringList;
struct TQyrPageParents;
namespace QyrFrm {
struct TPageWatch;
}

class TQyrFrmModule : public TQyrInterpreterCustomModule, public IQyrForms, public IQyrFormViewsTarget
{
public:
    TQyrFrmModule();
    ~TQyrFrmModule() override;

    // The tab's views (null: the module's own headless views).
    void SetFormViews(IQyrFormViews* AViews) override;
    IQyrFormViews& FormViews() const { return *FViews; }
    // The per-user settings file where categories keep their open state
    // (null: the data module's, when there is one).
    void SetUserSettings(TStringIniFile* AIni) { FUserSettings = AIni; }

    TQyrFormLayout Layout() const { return FLayout; }
    TQyrPage* Page() const { return FPage.get(); }
    TQyrTree* Tree() const { return FTree.get(); }
    // The console of the console and live layouts; null in the others.
    TQyrMemo* ConsoleMemo() const { return FConsoleMemo; }
    TQyrMemo* CommandMemo() const { return FCommandMemo.get(); }
    TQyrMemo* CheckMemo() const { return FCheckMemo.get(); }
    const QStringList& PageFailed() const { return FPageFailed; }
    TQyrPageSegment* LastSeg() const { return FLastSeg; }
    void SetLastSeg(TQyrPageSegment* ASegment) { FLastSeg = ASegment; }
    void SetPageCheckPause(bool AValue) { FPageCheckPause = AValue; }
    bool PageCheckPause() const { return FPageCheckPause; }
    // The controls of #btn, #chk, #edt and #lbl, in creation order.
    int ControlCount() const { return int(FCompList.size()); }
    TQyrFormControl& Control(int AIndex) const { return *FCompList[size_t(AIndex)]; }
    // The hint of a control or page button under the mouse; an empty hint
    // shows nothing.
    void HintMouseEnter(const QString& AHint);
    void HintMouseLeave();
    const QString& HintText() const { return FHintText; }
    // The node the tree selects when the running root command ends.
    void SetTreeSelectNode(TQyrTreeNode* ANode) { FTreeSelectNode = ANode; }
    // OnReturn2Tab of the root: with rar of #page, the selected node's
    // selection command, or without a tree the page's refresh command, runs
    // again.
    void Return2Tab();
    // The progress dialog's state: open, and the text of its memo.
    bool ProgressOpen() const { return FProgressOpen; }
    const QString& ProgressText() const { return FProgressText; }
    // Loader threads the module started and that still run.
    void AddLoader(IQyrFormLoader* ALoader);
    // Lists ALoader, keeps it until it has ended and starts it; its
    // completion (LoaderDone) comes on the main thread.
    void StartLoader(std::unique_ptr<TQyrLoaderThread> ALoader);
    // Stops the listed loaders of AScope and waits for them; none writes
    // into the models or runs a ready command afterwards. Whoever frees or
    // empties what loaders fill calls it first: #frm and the module's end
    // (all), the page's Clear (the segment loaders), a tree node freed (the
    // tree loaders); the page and tree are wired to it.
    enum class TLoaderScope : uint8_t { lsAll, lsSegments, lsTree };
    void StopLoaders(TLoaderScope AScope = TLoaderScope::lsAll);
    // Page tasks queued or loaders listed (IQyrFormViewsTarget).
    bool HasPendingWork() const override;
    int LoaderCount() const { return int(FThreadList.size()); }
    // A loader's completion, on the main thread: a row loader that finished
    // runs its ready command in a new level unless the command reads as a
    // whole number other than -1; every loader leaves the list.
    void LoaderDone(IQyrFormLoader* ALoader);
    // A button's click: its command runs in the root.
    void ButtonClick(const TQyrFormControl& AControl);

    // --- trees (QyrFrmTree.cpp, QyrFrmTreeFill.cpp) -------------------------------
    // Where a node's settings come from: #tree_add, SQL and path rows write
    // the table and key; JSON rows do not.
    enum class TNodeSource : uint8_t { nsTable, nsJson };
    // The settings of AParamText into section Additional of the node's
    // record: table and k (table sources), ins (AIns with t given), sel
    // (default "_page_empty"), treefocus (J/N), open, c1, c2, ld1, ld2, ls1,
    // ls2; with AFields also the f_ parameters into section Data, functions
    // replaced. Every tree source writes node settings through this.
    void WriteNodeDefinition(TQyrTreeNode& ANode, const QString& AParamText, TNodeSource ASource, bool AIns,
                             bool AFields);
    // The node a path word names (s, sp, l, o, spec, ...); null for none.
    TQyrTreeNode* TreeNodeByPath(const QString& AWord) const;
    // A new child with an empty caption under AParent (null or the tree's
    // root: a top row).
    TQyrTreeNode* CreateTreeNode(TQyrTreeNode* AParent);
    // The handlers the tree and its filled nodes call.
    void TreeSelect(TQyrTreeNode* ANode);
    void TreeOpenClose(TQyrTreeNode* ANode);
    void TreeNodeFunction(QString& AText);
    void TreeNodeLookup(bool ASpecial, const QString& AName, const QString& AKey, QString& AResult);
    // The selection history and its position (-1 while it is empty).
    const std::vector<TQyrTreeNode*>& TreeHistory() const { return FTreeNodeList; }
    int TreeHistoryPointer() const { return FTreeNodeListPointer; }
    // The definitions of #tree_node waiting for the next fill.
    int DefNodeCount() const { return int(FTreeDefNodes.size()); }

    // --- page events (the layouts wire them to the page) ----------------------
    void PageSegButtonClick(const TQyrPageParents& ASender);
    void PageStatus(TQyrPage* ASender, TQyrGridStatus AStatus);
    // False when a check of type ctError failed; lists every failed warning
    // and error in PageFailed().
    bool RunPageChecks();
    void PageAfterEdit(const TQyrPageParents& ASender, QString& AText, bool& AAbort, const QString& ACommand,
                       bool AChanged);
    void PageCellCalc(const TQyrPageParents& ASender, QString& AText, bool& AAbort, const QString& ACommand,
                      bool AChanged);
    void PageCellButton(const TQyrPageParents& ASender);
    void PageLinkClick(const TQyrPageParents& ASender, const QString& ACommand);
    void PageHeaderButtonClicked(const TQyrPageParents& ASender, QChar AButton);
    void PageFillLookupLive(TQyrPage* ASender, TQyrComboHelper* ALookupHelper, TQyrSgCell* ACell);
    void PageOpenClose(const TQyrPageParents& ASender);
    // The live window's buttons.
    void RunLiveCode();
    void ClearConsole();

    // foPage / foTree: the form's page or tree; nullptr while none is built.
    TQyrFormComponent* GetFormObject(TQyrFrmObject AFormObject) override;
    // Keeps the object (and so frees it) with the module.
    void AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject) override;
    // Appends one entry to the server log (secrets of "(C)" entries masked).
    void WriteSrvLog(const QString& AText) override;
    // The worker's keywords; which lines the module takes depends on the
    // process-wide interpreter type (see above).
    const TQyrRowTable* Keywords() const override;
    bool TakesUnlistedKeywords() const override;
    bool TakesKeyword(int ARow) const override;
    void RunKeyword(int ARow, int AN) override;
    // $EDT $COUT $FND $GVAL $PVAL $PAGE $GRD_CHECK $GRD_REGEX $XGRD_CALC $CCI $DLG_YESNO.
    const TQyrRowTable* Functions() const override;
    QString RunFunction(int ARow, const QString& AName, const QStringList& AParams) override;
    // Sets the root's OnReturn2Tab to Return2Tab.
    void RegisterModule(TQyrInterpreter* AInter) override;
    // Before a root command: no node to select yet; after it: the docks flow
    // again when controls came, and the node a tree command chose is selected.
    void DoModuleEvent(TQyrInterpreter* AInter, TQyrInterpreterEvent AEvent, const QString& AText) override;
    // "page" / "tree" (any case): the page or tree; nullptr while none is built.
    TQyrFormComponent* GetFrmComponent(const QString& AType) override;

    // --- segments, columns and what the grid fills share ---------------------
    // (QyrFrmSegmentRoutines.cpp, QyrFrmGridColumns.cpp)
    // The segment the current line's parameter i names (ignoring case);
    // false when none has that name or there is no page. Without i the "E"
    // line "FindSegment (ACaller) - Parameter i not set" raises.
    bool FindSegmentParam(const QString& ACaller, TQyrPageSegment*& ASegment);
    // The lookup list of the definition ld<APostfix>, else ls<APostfix>, else
    // llc<APostfix> of AParamText: sqlN takes and empties SQL buffer N and
    // fills a new list on the default connection; tvlN fills a new list from
    // text buffer N; another ld names a list of the data cache (ADefinition
    // := "ld=" + name), ls a special list (ADefinition := "ls=" + name); llc
    // makes an empty list for live lookups whose command is the raw value.
    // New lists belong to the module. Null when none of the three is given
    // (ADefinition unchanged). Query errors raise.
    TQyrComboHelper* LookupFromDefinition(const QString& AParamText, const QString& APostfix, QString& ADefinition);
    // The current line's clt: sf, ss, mf, ms; anything else ltSingle.
    TQyrGridLineType ParamGridLineType() const;
    // k<APostfix> of AParamText, else the table t<APostfix> (without its
    // schema) plus the default connection's key suffix; empty without both.
    QString PrimaryKeyOf(const QString& AParamText, const QString& APostfix);
    QString LinePrimaryKey();
    // The data slots of the current line: tables t, t1 ... t9 with their
    // keys (k<n>, see PrimaryKeyOf) and, with AConnections, connections
    // db1 ... db9 of ASeg.
    void ReadDataSlots(TQyrPageSegment& ASeg, const QString& ALineP, bool AConnections = true);
    // An empty cell gets its column's null value (functions replaced by the
    // root) and the marks of the column's null-value action. A cell of a
    // value list takes the null value its row's line names for its column
    // instead (QyrVlApplyNullValue, functions replaced by the line's
    // interpreter, nvic marked changed even while the segment loads).
    // AChangeInserts: nvChange also marks the cell inserted, as the segment
    // loader does.
    void ApplyNullValue(TQyrSgCell* ACell, bool AChangeInserts = false);
    // A right never above its segment's: none in a segment without right,
    // read for write in a read-only one.
    static TQyrRight ClampToSegment(TQyrRight ARight, TQyrRight ASegRight);
    // Appends a segment of the type to the current category, makes it the
    // current segment and reads the parameters every segment keyword shares.
    // Without a category (or page) an "E" naming the keyword raises.
    void AddSegment(const QString& ALineP, TQyrPageSegmentType ASegmentType);
    // One column of the current segment's grid from AColumnText (keys marked
    // "line" are read from the running line). ADataSet, when given, supplies
    // header and footer texts and hints from its current row. Without a
    // segment that has a grid an "E" naming the keyword raises.
    void GridColLine(const QString& AColumnText, const IQyrDataObject* ADataSet, int AXGridIndex,
                     int AXXGridIndex);
    int HeaderRowCount() const { return FHeaderRowCount; }
    int FooterRowCount() const { return FFooterRowCount; }

    // --- grid data --------------------------------------------------------------
    // Fills data row ARow of the current segment's grid from the current row
    // of ADataSet (none while it is at its end: bound columns then find their
    // fields but no data); ARow goes up by one when AAdvance. Columns of
    // another cross-grid group than AXGridIndex / AXXGridIndex (-1: any) are
    // left out. A bound column whose field the data set lacks logs
    // "#grd_data / #xgrd_data, f "NAME" not found" (raises) in row 0 only.
    void FillRowFromDataSet(const TQyrDataSet& ADataSet, int& ARow, bool AAdvance, int AXXGridIndex, int AXGridIndex);
    // The row a fill writes (-1 while none runs).
    int GridDataRow() const { return FGridDataRow; }
    // The text a cell of type AType shows for a field value: date-times of
    // ctDateMin and ctDateSek formatted (empty below day 1), ctCurrInt whole
    // cents as "0.00", any other the value's text.
    static QString FieldCellText(const QVariant& AValue, TQyrPageCellType AType);

    // --- value lists (QyrFrmValueLists.cpp) ------------------------------------
    // The per-record fill of a value list, for #vl_data and the value-list
    // loader: every cell of every data row of ASeg that names a data field
    // takes that field of ARecord (null: no record found; then only null
    // values apply) through FieldCellText, written as AFill.Write says; a
    // cell naming a hint field takes that field as hint. With the Data rules
    // a missing field raises "#vldata, f "NAME" not found" (unless the cell's
    // source is a thread), a missing hint field is the hint itself, and
    // cells still empty take their rows' null values (ApplyNullValue).
    // Main thread only; the caller marks the segment as loading.
    void VlFillCells(TQyrPageSegment& ASeg, const TQyrVlRecord* ARecord, const TQyrVlFill& AFill);

    // --- saving (QyrFrmSave.cpp) ---------------------------------------------------
    // #save (ASave) and #cancel. Saving runs the page's before-save command,
    // SavePage, the after-save command and, when the page asks for it, the
    // selected node's selection command, each in a new level, then the page
    // status. Cancelling falls back to the loaded values: with a tree the
    // selected node's record (an unsaved node goes and the node selected
    // before it comes back) and the page through the selection handler;
    // without one the form's filter command. Errors of the commands and of
    // the save pass through.
    void SaveLine(bool ASave);
    // Writes every changed segment of the page: grid, node-grid, value-list
    // and map rows and the groups of cross grids as row records through the
    // upsert, memos to the memo table or their file; the marks of each
    // segment are cleared once it is written. Text, button, diagram and
    // picture segments lose their mark unwritten. Grids or value lists filled
    // from JSON or XML give an "E" naming the segment (their saving is not
    // built yet). The first error ("#grddata, Parameter t or k not set", a
    // database error, ...) ends the save: segments before it stay written
    // and cleared, it and the ones after it stay marked. Each segment is
    // written in one transaction per connection (the script's own when it
    // has one open), so the failing segment leaves none of its rows behind.
    void SavePage();
    // The data row the save is writing (-1 before the first save); $GVAL's
    // row selector saverow reads it.
    int GridSaveRow() const { return FGridSaveRow; }
    // The node that was selected when a node was added; #cancel returns to it
    // when it cancels that node.
    void SetBeforeSelected(TQyrTreeNode* ANode) { FBeforeSelected = ANode; }

    // --- cross grids (QyrFrmCrossGrids.cpp) -------------------------------------
    // The stored lines of the generated columns: group columns and sub-group
    // columns; a cross-grid segment keyword empties them.
    const QStringList& XGridCols() const { return FXGridCols; }
    const QStringList& XXGridCols() const { return FXXGridCols; }
    // A total over the generated columns of ASeg's grid whose field name is
    // AField (exactly), over the display rows: with ADirection "xy" one group
    // per display row, else one group per column; AGroupFunc within each
    // group, ATotalFunc over the group results (sum, avg, min, max, count);
    // ACountEmpty counts empty cells and gives an empty group 0. The total is
    // formatted by AResultType. Empty for a segment without grid; an unknown
    // function raises an "E" naming it.
    QString XGridCalc(TQyrPageSegment* ASeg, const QString& ADirection, const QString& AField,
                      const QString& AGroupFunc, const QString& ATotalFunc, bool ACountEmpty,
                      TQyrPageCellType AResultType);

    // True when the current line's keyword is exactly one of the given ones.
    bool MatchKeyword(const char* AKeyword1, const char* AKeyword2 = nullptr, const char* AKeyword3 = nullptr) const;

    // The server log: one entry per log line of the root that is not an "E".
    const QStringList& SrvLog() const { return FSrvLog; }
    int GridObjectCount() const { return static_cast<int>(FGridObjectList.size()); }
    const QString& PageName() const { return FPageName; }

    // $CCI's traffic light for a number: "red", "yellow", "green" or "none".
    // AMode 'L' means low values are bad; any other mode high values. The
    // yellow and green thresholds take part only when given.
    static QString CciColor(int AValue, QChar AMode, const QString& ARed, const QString* AYellow,
                            const QString* AGreen);

private:
    // The columns of one fill, each with its field positions in the data set.
    struct TRowFill;
    void GridDataLine();
    void GridDataFromSql(TQyrPageSegment* ASeg, TQyrDataQuelle AQuelle, const QString& ADb, const QString& ASql,
                         int AMax, bool AIor, const QString& AAcy);
    void GridDataMerge(TQyrPageSegment* ASeg, const QString& ADb, int AMax);
    void GridDataText(TQyrPageSegment* ASeg);
    void GridDataDocument(TQyrPageSegment* ASeg, const QString& AModule);
    // Prepares ASql as the fill's named query on ADb with the line's
    // parameters bound and opens it for reading row by row.
    TQyrDataSet* OpenGridQuery(const QString& ADb, const QString& ASql, QString& AName);
    // The same for the statement of SQL buffer 1, which is taken and
    // emptied; an empty statement raises "empty SQL statement".
    TQyrDataSet* OpenBufferQuery(const QString& ADb, QString& AName);
    // A fill that starts at row 0 takes away a grid's earlier rows first.
    static void ClearForFreshFill(TQyrSimpleGrid& AGrid);
    std::unique_ptr<TRowFill> MakeRowFill(TQyrSimpleGrid& AGrid, const TQyrDataSet& ADataSet, int AXXGridIndex,
                                          int AXGridIndex) const;
    void FillRow(TRowFill& AFill, const TQyrDataSet& ADataSet, int& ARow, bool AAdvance);
    // The row fill of a segment loader: every row of a batch into ASeg's
    // grid (or map) from row ARow on, as #grd_data fills them.
    std::function<void(TQyrDataSet& ARows, int& ARow)> SegmentRowFill(TQyrPageSegment* ASeg);
    void AddAutoColumns(TQyrSimpleGrid& AGrid, const TQyrDataSet& ADataSet, const QString& AAcy);
    void FillJoinedRows(TQyrPageSegment* ASeg, TQyrDataSet& ADataSet, const QString& AJoinKey);
    void EmitJoinedRow(TQyrSimpleGrid& AGrid, TRowFill& AFill);
    // The root's row hook for each row a fill reads.
    void DebugDbRow(const IQyrDataObject& ARow) const;
    [[noreturn]] void FailLine(const QString& AText) const;

    void RunClientKeyword(int ARow);
    // #vl_seg, #vl_line, #vl_data and #vl_hist; false when the row is not theirs.
    bool RunValueListKeyword(int ARow);
    void VlSegLine();
    void VlLine();
    void VlValueCell(TQyrSgCell& ACell, const QString& ALineP, const QString& AN);
    void VlDataLine();
    // Every table and key name of the segment's first ACount data slots
    // must be an SQL identifier; else an "E" (ACaller + ", invalid
    // identifier: " + name) naming the first that is not.
    void CheckDataSlotNames(TQyrPageSegment& ASeg, int ACount,
                            const QString& ACaller = QStringLiteral("#vl_data")) const;
    void VlHistLine();
    // The current segment when it is a value list; else an "E" naming the keyword.
    TQyrPageSegment& CurrentValueList();
    // #grd_thread, #vl_thread and #tree_fillthread (QyrFrmLoaders.cpp);
    // false when the row is not theirs.
    bool RunLoaderKeyword(int ARow);
    void GridThreadLine();
    void VlThreadLine();
    void TreeFillThreadLine();
    // The segment loaders of #grd_data q=thread and q=xmlthread on the current line.
    void StartSegmentLoader(TQyrPageSegment* ASeg, const QString& ASql, const QString& ADb, int AMax);
    void StartXmlSegmentLoader(TQyrPageSegment* ASeg);
    // The request settings of the current line (to, AMethodKey, cy, acc,
    // isc, wait, the f_ header fields) for ARequest, whose URL is set; isc=Y
    // logs a "W" naming its host. Gives the "web" module that sends it; an
    // "E" without that module.
    IQyrHttpExchange* LoaderHttp(TQyrHttpRequest& ARequest, const QString& AMethodKey);
    // The module that reads the loaders' answers; an "E" without it.
    IQyrGridDocumentFill* LoaderDocuments(const QString& AModule);
    // The connection a loader takes its pooled one from; logs a "W" naming
    // an unknown one and gives null.
    TQyrDbCon* LoaderConnection(const QString& AName);
    // The segment i names (an "E" when none of that name), else the current one.
    TQyrPageSegment* LoaderSegment();
    // A loader's thread ended (main thread).
    void LoaderThreadDone(TQyrLoaderThread& ALoader);
    // Frees the ended loaders that run no step now.
    void FreeEndedLoaders();
    // The current segment when it is of type AType with a grid; else an
    // "E" naming the keyword and AKind.
    TQyrPageSegment& CurrentSegmentOfType(TQyrPageSegmentType AType, const QString& AKind);
    // A segment of value-list kind (#vl_seg, #sgrd_seg) from the current
    // line: fcc, clt, whs and the column slots cc with widths wN and
    // stretches wstN; a slot without a width of 0 or more makes no column,
    // so later columns move up. Returns its grid.
    TQyrSimpleGrid& AddSlotSegment(TQyrPageSegmentType AType);
    // The cell settings of column AN that a value-list line and a node line
    // share: cAN makes a read-only caption, else the value cell of
    // VlValueCell; then case, alignment, hint field, span and command.
    void SlotCellFromLine(TQyrSgCell& ACell, const QString& ALineP, const QString& AN);
    // Node grids (QyrFrmNodeGrids.cpp); false when the row is not theirs.
    bool RunNodeGridKeyword(int ARow);
    void NodeGridSegLine();
    void NodeGridHfLine();
    void NodeGridNodeLine();
    void NodeGridDataLine();
    // The current segment when it is a node grid; else an "E" naming the keyword.
    TQyrPageSegment& CurrentNodeGrid();
    // Appends a data row for the node line ALineP, its cells defined by the
    // line and filled from the current row of ADataSet.
    void NodeGridWriteRow(TQyrSimpleGrid& AGrid, const QString& ALineP, const TQyrDataSet& ADataSet);
    // Client keywords of the grid files; false when the row is not theirs.
    bool RunGridKeyword(int ARow);
    // Diagram, button, text, memo and picture segments (QyrFrmSegments.cpp)
    // and map segments (QyrFrmMapSegments.cpp); false when not theirs.
    bool RunSegmentKeyword(int ARow);
    bool RunMapKeyword(int ARow);
    // Row commands and #page_val (QyrFrmGridRows.cpp), and the row loops,
    // counts and duplicates (QyrFrmGridLoops.cpp); false when not theirs.
    bool RunRowKeyword(int ARow);
    // The grid segment the line's i names; without one the "E" line
    // ANotFound raises (without i the FindSegment error).
    TQyrPageSegment& RowSegment(const QString& ACaller, const QString& ANotFound);
    // Runs AWrite with the page checks paused; the pause gets its former
    // value back also after an error, and when it was off the page status
    // is recomputed.
    void WithPageCheckPause(const std::function<void()>& AWrite);
    // A ctLookupLive cell gets an empty live lookup list of its own (with
    // the column list's command), kept by the module.
    void GiveOwnLiveList(TQyrSgCell* ACell);
    // The insert position y names for #grd_add and #grd_ac; an unknown y
    // raises an "E" naming it.
    int RowInsertPosition(const TQyrSimpleGrid& AGrid, const QString& ACaller);
    // The value a column gets from the line: f_<field> for a column with a
    // field name, else the z of the column's own line; AFound false when
    // the line gives neither.
    QString ColumnValueOfLine(const TQyrSgColumn& AColumn, bool& AFound);
    void GridAddLine();
    void GridAddChangeLine();
    void GridPosLine();
    void GridSortLine();
    void GridPasteLine();
    void PageValLine();
    void GridLoopLine();
    void GridCalcLine();
    void GridDubLine();
    // The filters ocr, sc and ccnd of #grd_calc and #grd_dub for data row
    // ARow (ocr only for grid rows); the segment's CountRow is ARow while
    // ccnd is replaced.
    bool RowPassesFilters(TQyrPageSegment& ASegment, TQyrSimpleGrid& AGrid, int ARow, bool AOnlyChanged,
                          int ASelCol, const QString& ACondition, bool AMapRows);
    // The segment the line's parameter AKey names; an "E" naming the key
    // and its value raises when none of type AType (stNone: any) has it.
    TQyrPageSegment* NamedSegmentOfType(const QString& AKey, TQyrPageSegmentType AType, const QString& AKind);
    void DiaSegLine();
    void DiaColLine();
    void DiaDataLine();
    void SegButtonLine();
    void MemoSegLine();
    void PicSegLine();
    // q of a memo or picture line; dqNone for a source it does not know.
    TQyrDataQuelle SegmentSourceParam(const QString& ADefault, bool AHttp);
    // Links ATarget to field f of the segment i names: the first value-list
    // cell of that field (returned), or every grid column of that field.
    TQyrSgCell* LinkSegmentTo(TQyrPageSegment* ATarget);
    void MapSegLine();
    void MapDataLine();
    // A date field's value as a day: date types as they are, texts in ISO
    // form or in the regional form; null or no date: 0.
    static TDateTime FieldDateTime(const QVariant& AValue);
    // One item of the map from the data set's current row.
    void MapItemFromRow(TQyrMap& AMap, int ARow, const TQyrDataSet& ADataSet, bool AIndexColors,
                        TQyrColorValue AColor);
    // The current user's saved view of the map's definition, when stored.
    void ApplySavedMapView(TQyrMap& AMap);
    // First letter of a caption-position text: b/u bottom, l left, o/t top,
    // r right, anything else none.
    static TQyrDiaLegendPos MapCaptionPos(const QString& AText);
    // A map key of y (map_c ... map_e): the map property takes the column's
    // field name, the column its fixed cell type and the special mark.
    static bool MapColumnKey(TQyrMap& AMap, TQyrSgColumn& AColumn, const QString& AType);
    void SaveSegment(TQyrPageSegment& ASeg);
    void SaveGridRows(TQyrPageSegment& ASeg);
    void SaveValueList(TQyrPageSegment& ASeg);
    void SaveNodeGridRows(TQyrPageSegment& ASeg);
    void SaveMapRows(TQyrPageSegment& ASeg);
    void SaveMemo(TQyrPageSegment& ASeg);
    // One row record through the upsert on AQyrConName with the program
    // stamp; an update that found no row logs a "W" naming table and key.
    void SaveRecord(TQyrUpsertRecord& ARecord, const QString& AQyrConName,
                    std::unique_ptr<TQyrStringList> AMultiLines = nullptr);
    // OnSaveRect of the maps: the user's view of the map's definition,
    // replaced in one transaction; failures are swallowed.
    void MapSaveRect(const QRectF& ARect, const QString& ADefinition, double AHorzVal, double AHorzVP,
                     double AVertVal, double AVertVP, double AStretch);
    void CancelLine();
    // Segments filled from JSON or XML (QyrFrmSaveHttp.cpp): JSON grids and
    // value lists send their changed records over HTTP or run the row
    // command sc instead; XML grids run sc per changed row. A row sent or
    // saved by its command loses its marks; a refused request ("W" of
    // ExecHttp) leaves them and sets FSaveRowsUnsent.
    void SaveGridJson(TQyrPageSegment& ASeg);
    void SaveValueListJson(TQyrPageSegment& ASeg);
    void SaveGridXml(TQyrPageSegment& ASeg);
    // A save command in a new level; raises when it cleared or rebuilt the
    // page AWatch watches (nothing of it may be touched then).
    void RunSaveCommand(const QString& ACommand, const QyrFrm::TPageWatch& AWatch);
    // The row command ACommand for data row ARow; the row, when still there,
    // is marked saved.
    void RunRowCommand(TQyrSimpleGrid& AGrid, int ARow, const QString& ACommand, const QyrFrm::TPageWatch& AWatch);
    // One JSON body to a peer through the "web" module; false when refused.
    bool SendSaveBody(const QString& AUrl, const QString& AMethod, const QString& ABody, const QString& AEncoding,
                      bool AIgnoreServerCertificate);
    // The JSON record text of the "json" module (IQyrJsonDocuments::RecordJson).
    QString SaveBodyJson(const QString& ABase, const std::vector<IQyrJsonDocuments::TRecordField>& AFields,
                         const QString& ASep, bool AAddMissing);
    // Some row of the segment being saved went unsent: the segment keeps its
    // change and its cells their marks for the next save.
    bool FSaveRowsUnsent = false;
    // The transactions of the segment being saved (null outside a save).
    struct TSaveScope;
    TSaveScope* FSaveScope = nullptr;
    // AUndo runs when the transactions the save opened for the segment go
    // back (the save or its commit failed); outside a save it is dropped.
    void UndoWhenSaveGoesBack(std::function<void()> AUndo);
    // #grd_seg, #xgrd_seg and #xxgrd_seg (the latter without whs and acmd).
    void GridSegLine(TQyrPageSegmentType AType);
    // #xgrd_seg ... #xgrd_calc; false when the row is not theirs.
    bool RunCrossGridKeyword(int ARow);
    // #xgrd_xdata (ASubGroups false) and #xxgrd_xdata.
    void CrossGridColumnsLine(bool ASubGroups);
    // #xgrd_data (ASubGroups false) and #xxgrd_data.
    void CrossGridDataLine(bool ASubGroups);
    void CrossGridCalcLine();
    // Saving cross grids (QyrFrmSaveCross.cpp), called by SaveSegment: one
    // record of the cross table per changed group of a flagged row (double
    // cross grids: per group and sub-group), a new group inserted under a
    // new GUID that its key cell takes once the record is written; cross
    // grids then write their numbered data slots. Without t, k and fcol
    // (fxcol) an "E" raises.
    void SaveXGridRows(TQyrPageSegment& ASeg);
    void SaveXXGridRows(TQyrPageSegment& ASeg);
    void SaveCrossGroups(TQyrPageSegment& ASeg, bool ASubGroups);
    void ColumnLine();
    void PageCheckLine();
    // $GVAL / $PVAL, $GRD_CHECK and $GRD_REGEX (QyrFrmGridValues.cpp).
    QString GridValueFunction(const QStringList& AParams);
    QString GridCheckFunction(const QStringList& AParams, bool ARegex);
    // The row a row argument names for the segment's grid (-1: none).
    int GridRowOf(const QString& AText, TQyrPageSegment& ASegment) const;
    // The keyword of the running line, for error texts.
    QString CurrentKeyword() const;
    void NotBuiltYet();
    void FormLine();
    void ClearForm();
    void WirePage();
    void BuildTreePage(bool AStacked);
    void BuildPage();
    void BuildConsole();
    void BuildLive();
    void ClientConsoleOut();
    void ClientConsoleLine();
    // The local time "hh:mm:ss" for console lines; ANow in ms since the epoch.
    const QString& ConsoleTimeStamp(qint64 ANow);
    void ConsoleSave();
    void TextLine();
    void PageLine();
    void PagePrimLine();
    void PageCatLine();
    void PageReadyLine();
    void FilterLine();
    void LookupLiveFill();
    void LookupLiveClear();
    // The dock p names (ADefault when missing) in the current layout;
    // raises "ACaller, Parent not found: p" when the layout has none.
    TQyrFormDock FindDock(const QString& ADefault, const QString& ACaller);
    TQyrFormControl& AddControl(std::unique_ptr<TQyrFormControl> AControl);
    QString ProgramName() const;
    void MessageLine();
    void ProgressDialogLine();
    void ProgressLine();
    void DlgLine();
    void DlgCloseLine();
    void ButtonLine();
    void CheckBoxLine();
    void EditLine();
    void LabelLine();
    void EnableControls(TQyrGridStatus AStatus);
    QString EdtFunction(const QStringList& AParams) const;
    // The page of the layout; raises an "E" naming the keyword without one.
    TQyrPage& NeedPage();
    bool AskYesNo(const QString& ATitle, const QString& AText);
    // The settings set for the module, else the data module's per-user file.
    TStringIniFile* UserSettings() const;
    // Runs ACommand in a new level below the running line (the root when none runs).
    void RunInNewLevel(const QString& ACommand);
    void ShowPageFailed();

    void ServerFormLine();
    void ServerConsoleOut(bool AWholeLine);
    void SrvOps();

    QString CoutText() const;
    QString CciFunction(const QStringList& AParams);
    QString PageFunction(const QStringList& AParams) const;
    QString FndFunction(const QStringList& AParams) const;
    QString DlgYesNoFunction(const QStringList& AParams);
    QString XGridCalcFunction(const QStringList& AParams);
    // Tree keywords (QyrFrmTree.cpp, QyrFrmTreeFill.cpp); false when the
    // row is not theirs.
    bool RunTreeKeyword(int ARow);
    void TreeAddLine();
    void TreeClearLine();
    void TreeClearNodeLine();
    void TreeSelLine();
    void TreeHistoryLine(bool AForward);
    void PageFillLine();
    // The page-ready step of #page_ready; ARelayout as its rs.
    void PageReady(bool ARelayout);
    // FNode := the node u of AParamText names (default s).
    void SetParentFromText(const QString& AParamText);
    // The first match below AStart (see #tree_sel's searches).
    TQyrTreeNode* SearchTree(TQyrTreeNode* AStart, bool AAll, bool ADeep, const QString& AField1,
                             const QString& AValue1, const QString& AField2, const QString& AValue2) const;
    void TreeNodeFreed(TQyrTreeNode* ANode);
    // The lines "key=value" WriteNodeDefinition writes into Additional.
    QStringList NodeSettingLines(const QString& AParamText, TNodeSource ASource, bool AIns);
    // A local node pointer across a step that may run commands (an open or
    // selection command may free nodes): it becomes null when its node goes.
    class TNodeWatch
    {
    public:
        TNodeWatch(TQyrFrmModule& AModule, TQyrTreeNode*& ANode) : FModule(AModule)
        {
            FModule.FNodeWatches.push_back(&ANode);
        }
        ~TNodeWatch() { FModule.FNodeWatches.pop_back(); }
        TNodeWatch(const TNodeWatch&) = delete;
        TNodeWatch& operator=(const TNodeWatch&) = delete;

    private:
        TQyrFrmModule& FModule;
    };
    void WireTree();
    void TreeNodeLine();
    void TreeFillLine();
    void TreeFillPathLine();
    void TreeFillSqlLine();
    // What the fills read of a definition's text for every node.
    TQyrFrmNodePlan NodePlan(const QString& AParamText, TNodeSource ASource);
    // The plan of definition AIndex of FTreeDefNodes in APlans, made anew
    // when that definition is another text than the plan's.
    TQyrFrmNodePlan& DefinitionPlan(std::vector<TQyrFrmNodePlan>& APlans, size_t AIndex);
    // One node of a data row: settings and f_ fields of the plan's text
    // (made for ASource), row values through ARow.
    TQyrTreeNode* AddRowNode(TQyrTreeNode* AParent, const TQyrFrmNodePlan& APlan, TNodeSource ASource,
                             const IQyrDataObject& ARow, TQyrDataQuelle AQuelle);
    // Takes the text of SQL buffer 1 into ASql; true when the line's cnd
    // lets the fill run and there is a tree.
    bool TakeFillStatement(QString& ASql);
    // The end of a fill: the visible rows again, and AFirst (when given)
    // selected when the command ends.
    void FinishTreeFill(TQyrTreeNode* AFirst);
    // "select * from ATable", with the line's qw as condition and ordered
    // by AOrderBy when given; a table that is no identifier raises.
    QString TreeTableStatement(const QString& ATable, const QString& AOrderBy);
    // A node of #tree_fill under FNode with the line's caption, open
    // command, ne and sn.
    TQyrTreeNode* TreeFillRowNode(const TQyrFrmNodePlan& APlan, const IQyrDataObject& ARow, TQyrDataQuelle AQuelle);
    // AFirst := the first node when the line's fi is true.
    int TreeFillSqlRows(const QString& ASql, TQyrTreeNode*& AFirst);
    void TreeFillJsonRows();
    // The node of definition ADef (whose plan is APlan) for a row whose key
    // value is AValue.
    TQyrTreeNode* AddLevelNode(const TQyrFrmNodePlan& APlan, int ADef, const QString& AValue,
                               const IQyrDataObject& ARow);

    std::unique_ptr<TQyrHeadlessFormViews> FOwnViews;
    IQyrFormViews* FViews = nullptr;
    TStringIniFile* FUserSettings = nullptr;
    TQyrFormLayout FLayout = TQyrFormLayout::flNone;
    std::unique_ptr<TQyrPage> FPage;
    std::unique_ptr<TQyrTree> FTree;
    std::unique_ptr<TQyrMemo> FOwnConsole;
    TQyrMemo* FConsoleMemo = nullptr;
    std::unique_ptr<TQyrMemo> FCommandMemo;
    std::unique_ptr<TQyrMemo> FCheckMemo;
    qint64 FLastConsoleRefresh = 0;  // ms since the epoch
    bool FConsoleBehind = false;     // lines came since the views last heard
    qint64 FStampSecond = -1;
    QString FStampText;
    QString FFilterStatement;
    QString FPageRefreshCommand;
    QString FPageBeforeSaveCommand;
    QString FPageAfterSaveCommand;
    bool FGridRefreshAfterSave = false;
    bool FGridRefreshAfterReturn = false;
    bool FRefreshDocks = false;
    bool FPageCheckPause = false;
    bool FInAfterEdit = false;
    // Pages and trees of earlier layouts: a command run by an event of the
    // page may build a new form while the page's code is still on the
    // stack, and a view may let go of them only later. They go when a root
    // command starts outside every page event, and with the module.
    std::vector<std::unique_ptr<TQyrPage>> FRetiredPages;
    std::vector<std::unique_ptr<TQyrTree>> FRetiredTrees;
    int FPageEventDepth = 0;
    struct TPageEventScope
    {
        int& Depth;
        explicit TPageEventScope(int& ADepth) : Depth(ADepth) { ++Depth; }
        ~TPageEventScope() { --Depth; }
        TPageEventScope(const TPageEventScope&) = delete;
        TPageEventScope& operator=(const TPageEventScope&) = delete;
    };
    TQyrPagePrimaryDiv* FLastPrim = nullptr;
    TQyrPageCategory* FLastCat = nullptr;
    TQyrPageSegment* FLastSeg = nullptr;
    TQyrSimpleGrid* FCellCalcGrid = nullptr;
    // Nodes the tree commands set; null until they come.
    TQyrTreeNode* FLast = nullptr;
    TQyrTreeNode* FLastExpanded = nullptr;
    TQyrTreeNode* FSpecialNode = nullptr;
    TQyrTreeNode* FTreeSelectNode = nullptr;
    TQyrTreeNode* FNode = nullptr;           // parent of the nodes a command adds
    TQyrTreeNode* FBeforeSelected = nullptr;
    TQyrTreeNode* FOldSelectedNode = nullptr;
    // While set, selections and openings run no command (tree building).
    bool FTreeLock = false;
    // The selection history (nodes of the tree, not owned; a freed node
    // leaves it) and the position in it.
    std::vector<TQyrTreeNode*> FTreeNodeList;
    int FTreeNodeListPointer = -1;
    bool FTreeNodeListInProcess = false;
    // The selection command the select event ran last.
    QString FCommand;
    std::vector<TQyrTreeNode**> FNodeWatches;
    // Node setting lines of texts without functions by text, one table per
    // source and insert flag; each emptied when it reaches 64 entries.
    std::array<QHash<QString, QStringList>, 4> FNodeSettingsCache;
    // #tree_node definitions in order, each under its line's parameter text
    // (the tree's own node record type; #sgrd_node keeps FDefNodes).
    std::vector<std::pair<QString, ::TDefNodeObject>> FTreeDefNodes;
    QStringList FPageFailed;
    std::vector<std::unique_ptr<TQyrFormControl>> FCompList;
    // Edits and check boxes by their lower-cased name.
    QHash<QString, TQyrFormControl*> FEditList;
    QString FHintText;
    TQyrComboHelper* FLiveLookupHelper = nullptr;
    TQyrSgCell* FLiveCell = nullptr;

    std::vector<IQyrFormLoader*> FThreadList;
    // The loaders the module started and still lists, and those that ended
    // or were stopped: one is freed only while none of its steps runs.
    std::vector<std::unique_ptr<TQyrLoaderThread>> FOwnLoaders;
    std::vector<std::unique_ptr<TQyrLoaderThread>> FEndedLoaders;
    bool FProgressOpen = false;
    int FProgressValue = 0;
    int FProgressMax = 0;
    QString FProgressText;

    QString FPageName;
    QStringList FSrvLog;
    std::vector<std::shared_ptr<TQyrComboHelper>> FGridObjectList;
    QStringList FXGridCols;
    QStringList FXXGridCols;
    // Node definitions (#sgrd_node) in order, each under its line's
    // parameter text: the key field and the key value its level saw last.
    struct TDefNodeObject
    {
        QString KeyColumn;
        QString KeyColumnValue;
    };
    std::vector<std::pair<QString, TDefNodeObject>> FDefNodes;
    // Header and footer rows of the columns that follow (#grd_seg).
    int FHeaderRowCount = 1;
    int FFooterRowCount = 0;
    // Row and column markers of the page events (-1: none).
    int FGridDataRow = -1;
    int FGridDataCol = -1;
    int FChangeRow = -1;
    int FChangeCol = -1;
    int FGridSaveRow = -1;
    int FLinkRow = -1;
};

// Installs the factory of "frm" in the module list.
void QyrRegisterFrmModule(TQyrInterpreterModuleList& AList);
