// Tree fills by script: #tree_node definitions, #tree_fill from SQL rows or
// the children of a JSON node, #tree_fillpath from rows with dotted paths,
// and #tree_fillsql with one tree level per definition and group breaks.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmLoadScopes.h"
#include "modules/frm/QyrFrmNodeRecord.h"

#include "base/QyrText.h"
#include "base/StringIniFile.h"
#include "data/DataMain.h"
#include "interp/QyrJsonDocuments.h"
#include "pages/QyrTree.h"
#include "platform/QyrSqlDriver.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <climits>

namespace {

// Builds tree nodes from the rows of a statement, from the children of a JSON node, or from stored
// definitions applied to rows. The fills begin with TakeFillStatement and end by refreshing the
// visible nodes and noting the node to select. In between, AddRowNode combines a plan, parsed from
// a line and reused from row to row, with an adapter for the current row. Definitions gather in
// FTreeDefNodes and must come before the path and level fills, which empty it afterwards. Commands
// run by a node can change the form in mid-fill, so the tree and the definitions are looked at
// again.
const QString kAdditional = QStringLiteral("Additional");
// The key value of a definition before its first row.
const QString kNoKeyYet = QStringLiteral("{FE6802CC-CE08-4399-91B0-F3F64EAACF89}");

// The current row of a data set as a record: a field name is a column.
class TDataSetRow : public IQyrDataObject
{
public:
    // Keeps a reference, not a copy: the adapter follows the data set as it moves, so one object
    // serves a whole loop, and the data set must outlive it.
    explicit TDataSetRow(const TQyrDataSet& ADataSet) : FDataSet(ADataSet) {}
    // False means that the result has no such column, and AValue is then left untouched. A column
    // that exists gives true whatever its value is, so a null is not taken for a missing field.
    bool FieldText(const QString& AName, const QString&, QString& AValue) const override
    {
        const int field = FDataSet.FieldIndex(AName);
        if (field < 0)
            return false;
        AValue = QyrDbValueText(FDataSet.Value(field));
        return true;
    }

private:
    const TQyrDataSet& FDataSet;
};

// Holds the tree's repainting for the time of a fill, however it ends.
class TTreeUpdate
{
public:
    explicit TTreeUpdate(TQyrTree& ATree) : FTree(ATree) { FTree.BeginUpdate(); }
    ~TTreeUpdate() { FTree.EndUpdate(); }
    // A copy would call EndUpdate a second time for a single BeginUpdate.
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TQyrTree& FTree;
};

using QyrFrm::TQueryCloser;

// The text of a field of the current row, read without copying its value:
// the fills read keys by the row.
QString RowText(const TQyrDataSet& ADataSet, int AField)
{
    const QList<QVariant> row = ADataSet.RowValues();
    // A field index beyond the values the row delivers is read from the data set itself.
    return AField < row.size() ? QyrDbValueText(row.at(AField)) : QyrDbValueText(ADataSet.Value(AField));
}

// The text of field AField of ARow (the current row's values), as a view
// into the row where it holds a text, else converted into AHeld.
QStringView RowTextView(const TQyrDataSet& ADataSet, const QList<QVariant>& ARow, int AField, QString& AHeld)
{
    if (AField < ARow.size() && ARow.at(AField).metaType().id() == QMetaType::QString)
        return *static_cast<const QString*>(ARow.at(AField).constData());
    AHeld = AField < ARow.size() ? QyrDbValueText(ARow.at(AField)) : QyrDbValueText(ADataSet.Value(AField));
    return AHeld;
}

}  // namespace

// Parses a node text once, so that the rows need not. Text without a "$" has the same setting
// lines for every row and gets them here; other text has them worked out per node in AddRowNode.
// The eight parameters are searched for here too, and Found records whether the text has them.
TQyrFrmNodePlan TQyrFrmModule::NodePlan(const QString& AParamText, TNodeSource ASource)
{
    TQyrFrmNodePlan plan;
    plan.Text = AParamText;
    plan.Constant = !AParamText.contains(u'$');
    if (plan.Constant)
        plan.SettingLines = NodeSettingLines(AParamText, ASource, false);
    plan.Fields = TQyrCustomInterpreter::FieldSources(AParamText);
    const std::pair<TQyrFrmNodePlan::TParam*, const char*> params[] = {
        {&plan.C, "c"},   {&plan.O, "o"},     {&plan.Sn, "sn"},   {&plan.Ne, "ne"},
        {&plan.Nc, "nc"}, {&plan.Cnd, "cnd"}, {&plan.Iek, "iek"}, {&plan.U, "u"}};
    for (const auto& [param, name] : params)
        param->Found = TextParamFound(AParamText, QLatin1String(name), param->Value);
    return plan;
}

// Plans are made on demand and in step with FTreeDefNodes, so AIndex must be below its size. The
// result refers into APlans: a later call that adds a plan can move the storage, so take the
// reference anew for each definition.
TQyrFrmNodePlan& TQyrFrmModule::DefinitionPlan(std::vector<TQyrFrmNodePlan>& APlans, size_t AIndex)
{
    while (APlans.size() <= AIndex)
        APlans.push_back(NodePlan(FTreeDefNodes[APlans.size()].first, TNodeSource::nsTable));
    // A command run by the fill may have replaced the definitions.
    const QString& text = FTreeDefNodes[AIndex].first;
    // Compares the string storage rather than the characters, which is cheap enough to do per row.
    // An equal text in other storage merely costs a new plan.
    if (!APlans[AIndex].Text.isSharedWith(text))
        APlans[AIndex] = NodePlan(text, TNodeSource::nsTable);
    return APlans[AIndex];
}

// Creates the node and writes its settings in two steps: first the lines of the definition, then
// the field values of the row. A prepared Record does the second step when the plan has one;
// otherwise the interpreter copies the plan's fields from ARow.
TQyrTreeNode* TQyrFrmModule::AddRowNode(TQyrTreeNode* AParent, const TQyrFrmNodePlan& APlan, TNodeSource ASource,
                                        const IQyrDataObject& ARow, TQyrDataQuelle AQuelle)
{
    TQyrTreeNode* node = CreateTreeNode(AParent);
    // The handler captures this module, so it may be called only while the module lives. It is set
    // before the settings are written and before callers ask for the caption.
    node->OnFunction = [this](QString& AText) { TreeNodeFunction(AText); };
    // The settings as WriteNodeDefinition writes them; nodes of a text
    // without functions share its lines.
    node->Ini().WriteLines(kAdditional,
                           APlan.Constant ? APlan.SettingLines : NodeSettingLines(APlan.Text, ASource, false));
    if (APlan.Record)
        APlan.Record->Write(node->Ini());
    else
        ReaderInter()->Fields2IniData(APlan.Fields, QStringLiteral("."), &node->Ini(), &ARow, true, AQuelle);
    return node;
}

// ---------------------------------------------------------------------------
// #tree_node

void TQyrFrmModule::TreeNodeLine()
{
    // The line's cnd belongs to the definition: the fills test it per row.
    const QString lineP = CurrentLineP();
    ::TDefNodeObject def;
    def.FKeyColumn = ReaderInter()->GetPrimaryKey(lineP, QString());
    // An empty text would not do here: a first row with an empty key has to differ from this value
    // to get its node.
    def.FKeyColumnValue = kNoKeyYet;
    // The order of the lines becomes the order of the levels: the fills go through the definitions
    // by index, and index 0 has a special part in the path fill.
    FTreeDefNodes.emplace_back(lineP, def);
}

// ---------------------------------------------------------------------------
// #tree_fill

void TQyrFrmModule::TreeFillLine()
{
    QString sql;
    if (!TakeFillStatement(sql))
        return;
    const QString lineP = CurrentLineP();
    SetParentFromText(lineP);
    TQyrTreeNode* first = nullptr;
    {
        // This block ends before FinishTreeFill, so repainting is released before the visible
        // nodes are refreshed.
        TTreeUpdate update(*FTree);
        if (ReaderInter()->GetRight(lineP, QString()) != QyrRight::brNone) {
            int index = 0;
            switch (ReaderInter()->FindParamQuelle(lineP, TQyrDataQuelle::dqTable, index)) {
            // Both sources share one path: a waiting statement is used as it is, and an empty one
            // makes TreeFillSqlRows build a select from parameter t.
            case TQyrDataQuelle::dqTable:
            case TQyrDataQuelle::dqSQL:
                TreeFillSqlRows(Trim(sql), first);
                break;
            case TQyrDataQuelle::dqJSON:
                TreeFillJsonRows();
                break;
            default:
                break;
            }
        }
    }
    FinishTreeFill(first);
}

// True means that the fill may go on: cnd holds, or is absent, and there is a tree. Callers may
// use FTree without a test directly after that.
bool TQyrFrmModule::TakeFillStatement(QString& ASql)
{
    // The statement was written for this fill: it goes even when the fill
    // does not run.
    if (FInter)
        FInter->GetSqlAndClear(1, ASql);
    return ParamBooleanReplaced(QStringLiteral("cnd"), true) && FTree;
}

void TQyrFrmModule::FinishTreeFill(TQyrTreeNode* AFirst)
{
    // A function run by the fill may have built another form.
    if (!FTree)
        return;
    FTree->RefreshVisibleNodes();
    // Without a first node the earlier choice in FTreeSelectNode stays.
    if (AFirst)
        FTreeSelectNode = AFirst;
}

QString TQyrFrmModule::TreeTableStatement(const QString& ATable, const QString& AOrderBy)
{
    // The name becomes part of the statement text and cannot be bound as a parameter, so it has to
    // pass as an identifier first.
    if (!IsValidSqlIdentifier(ATable))
        FailLine(ReaderInter()->LineF() + QStringLiteral(", invalid identifier: ") + ATable);
    // With table items, qw "kind = 1" and order name the result is "select * from items where kind
    // = 1 order by name". An empty qw or order drops its clause.
    QString sql = QStringLiteral("select * from ") + ATable;
    const QString where = ParamStringReplaced(QStringLiteral("qw"), QString());
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    if (!AOrderBy.isEmpty())
        sql += QStringLiteral(" order by ") + AOrderBy;
    return sql;
}

// Adds one node under FNode and applies the parameters of the current line to it. AddRowNode has
// to come first, because the caption used as the default for c is read from the settings it
// writes.
TQyrTreeNode* TQyrFrmModule::TreeFillRowNode(const TQyrFrmNodePlan& APlan, const IQyrDataObject& ARow,
                                             TQyrDataQuelle AQuelle)
{
    const TNodeSource source = AQuelle == TQyrDataQuelle::dqJSON ? TNodeSource::nsJson : TNodeSource::nsTable;
    TQyrTreeNode* node = AddRowNode(FNode, APlan, source, ARow, AQuelle);
    node->SetText(ParamStringReplaced(QStringLiteral("c"), node->GetCaption()));
    node->HasOpenCommand = !ParamString(QStringLiteral("o"), QString()).isEmpty();
    // Here ne opens the parent, not the new node, so the rows just added to it show.
    if (ParamBooleanReplaced(QStringLiteral("ne"), false) && FNode)
        FNode->SetOpened(true);
    // With sn set, each row replaces the special node, so the last one added remains.
    if (ParamBoolean(QStringLiteral("sn"), false))
        FSpecialNode = node;
    FLast = node;
    return node;
}

int TQyrFrmModule::TreeFillSqlRows(const QString& ASql, TQyrTreeNode*& AFirst)
{
    TQyrFrmNodePlan plan = NodePlan(CurrentLineP(), TNodeSource::nsTable);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    // The limit falls back to the data module's default, or to 1000 without one, unlike the path
    // and level fills, which read on without a limit unless m is given.
    const int max = ParamInteger(QStringLiteral("m"), Data() ? Data()->DefaultMaxRows() : 1000);
    const bool selectFirst = ParamBooleanReplaced(QStringLiteral("fi"), false);
    QString sql = ASql;
    if (sql.isEmpty()) {
        const QString table = ParamString(QStringLiteral("t"), QString());
        if (table.isEmpty())
            FailLine(QStringLiteral("#filltree, Parameter t empty"));
        sql = TreeTableStatement(table, ParamStringReplaced(QStringLiteral("qo"), QString()));
    }
    QString name;
    TQyrDataSet* ds = OpenGridQuery(db, sql, name);
    // Set up before the result is tested, so the early return below closes the query too.
    TQueryCloser closer(Data()->GetQyrDbCon(db), name);
    if (!ds || !ds->Active())
        return 0;
    // The record is prepared from the open result, so it has to wait until the data set is known
    // to be active. Text with functions gets none and takes the slower way in AddRowNode.
    if (plan.Constant)
        plan.Record = std::make_shared<const TQyrFrmNodeRecord>(plan, *ds);
    const TDataSetRow row(*ds);
    int count = 0;
    for (; !ds->Eof(); ds->Next()) {
        TQyrTreeNode* node = TreeFillRowNode(plan, row, TQyrDataQuelle::dqSQL);
        if (selectFirst && !AFirst)
            AFirst = node;
        // The count is tested after the node is added. With m = 2 the second row makes count 2 and
        // ends the loop, and the message is logged even if the result had just two rows.
        if (++count >= max) {
            Log(QStringLiteral("I"), QStringLiteral("#filltree, Max (%1) reached, data load breaked").arg(max));
            break;
        }
    }
    return count;
}

void TQyrFrmModule::TreeFillJsonRows()
{
    const TQyrFrmNodePlan plan = NodePlan(CurrentLineP(), TNodeSource::nsJson);
    const int n = ParamIntegerReplaced(QStringLiteral("n"), 1);
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), QStringLiteral("."));
    IQyrJsonDocuments* documents = FInter ? FInter->Service<IQyrJsonDocuments>(QStringLiteral("json")) : nullptr;
    if (!documents)
        FailLine(QStringLiteral("#tree_fill: no module \"json\" for the documents"));
    // The callback runs once per child the document service reports, and uses the plan and FNode
    // as the SQL fill does. There is no row limit on this way.
    documents->ForEachChild(n, path, sep, [&](const IQyrDataObject& ARow) {
        TreeFillRowNode(plan, ARow, TQyrDataQuelle::dqJSON);
    });
}

// ---------------------------------------------------------------------------
// #tree_fillpath

void TQyrFrmModule::TreeFillPathLine()
{
    QString sql;
    if (!TakeFillStatement(sql))
        return;
    // The definitions serve this fill alone, however it ends.
    struct TDefsClear
    {
        std::vector<std::pair<QString, ::TDefNodeObject>>& Defs;
        ~TDefsClear() { Defs.clear(); }
    } defsClear{FTreeDefNodes};
    if (FTreeDefNodes.empty())
        FailLine(QStringLiteral("#tree_fillpath: no node definition (#tree_node) before the fill"));
    // The start node comes from the first definition's text, not from the fill line.
    SetParentFromText(FTreeDefNodes.front().first);
    TQyrTreeNode* first = nullptr;
    {
        TTreeUpdate update(*FTree);
        const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
        const QString table = ParamString(QStringLiteral("t"), QString());
        const QString pathField = ParamString(QStringLiteral("pn"), QString());
        const QString prefix = ParamString(QStringLiteral("pfx"), QString());
        // Gives the start node a path of its own, so rows below it can find it. With pfx "a.b" the
        // row "a.b.c" has the parent path "a.b" and hangs directly under the start node.
        if (FNode && !prefix.isEmpty())
            FNode->Ini().WriteString(kAdditional, QStringLiteral("path"), prefix);
        const int max = ParamInteger(QStringLiteral("m"), INT_MAX);
        const bool selectFirst = ParamBoolean(QStringLiteral("fi"), false);
        if (pathField.isEmpty())
            FailLine(QStringLiteral("#filltreepath, Parameter pn empty"));
        sql = Trim(sql);
        if (sql.isEmpty()) {
            if (!IsValidSqlIdentifier(pathField))
                FailLine(ReaderInter()->LineF() + QStringLiteral(", invalid identifier: ") + pathField);
            // Ordering by the path column brings "a" before "a.b". The search for the parent needs
            // this, as it looks only at nodes already made. A statement from the script has to
            // deliver such an order itself.
            sql = TreeTableStatement(table, pathField);
        }
        QString name;
        TQyrDataSet* ds = OpenGridQuery(db, sql, name);
        TQueryCloser closer(Data()->GetQyrDbCon(db), name);
        if (!ds || !ds->Active())
            return;
        // An empty result gets index 0 and so passes the test below; the loop then never uses it.
        const int pathIndex = !ds->Eof() ? ds->FieldIndex(pathField) : 0;
        if (pathIndex < 0)
            FailLine(QStringLiteral("#filltreepath, f \"%1\" not found").arg(pathField));
        const TDataSetRow row(*ds);
        std::vector<TQyrFrmNodePlan> plans;
        TQyrTreeNode* start = FNode;
        int count = 0;
        for (; !ds->Eof(); ds->Next()) {
            const QString path = QyrDbValueText(ds->Value(pathIndex));
            const qsizetype dot = path.lastIndexOf(u'.');
            const QString parentPath = dot < 0 ? QString() : path.left(dot);
            TQyrTreeNode* parent = start;
            // Climbs from the node of the row before to the one whose stored path is the parent
            // path. After "a", "a.b" and "a.b.c", the row "a.d" looks for "a": it starts at
            // "a.b.c", passes "a.b" and stops at "a". If no ancestor matches, the climb ends at
            // the root or at null.
            while (parent && parent != &FTree->Root() &&
                   parent->GetNodeValue(kAdditional, QStringLiteral("path"), QString()) != parentPath)
                parent = parent->ParentNode();
            // One row can give several nodes, one per definition whose condition holds. The first
            // goes under the parent found by path, the others where their own u points, with "s"
            // as the default.
            for (size_t i = 0; i < FTreeDefNodes.size(); ++i) {
                const TQyrFrmNodePlan& plan = DefinitionPlan(plans, i);
                const QString condition = plan.Cnd.Replaced(ReaderInter(), QString());
                if (!condition.isEmpty() && !ReaderInter()->ParseBoolStatement(condition))
                    continue;
                TQyrTreeNode* under = i == 0 ? parent : TreeNodeByPath(LowerCase(plan.U.Raw(QStringLiteral("s"))));
                TQyrTreeNode* node = AddRowNode(under, plan, TNodeSource::nsTable, row, TQyrDataQuelle::dqSQL);
                // The caption from the settings wins; the definition's c is used as it stands only
                // when that is empty.
                QString caption = node->GetCaption();
                if (caption.isEmpty())
                    caption = plan.C.Raw(QString());
                node->SetText(caption);
                if (plan.Sn.Boolean(false))
                    FSpecialNode = node;
                FLast = node;
                if (selectFirst && !first)
                    first = node;
                if (i == 0) {
                    // Only the first definition's node carries the path and becomes the start of
                    // the next climb. If its condition skips a row, the climb starts from the
                    // earlier node.
                    start = node;
                    node->Ini().WriteString(kAdditional, QStringLiteral("path"), path);
                }
            }
            if (++count >= max) {
                Log(QStringLiteral("I"), QStringLiteral("#filltreepath, Max (%1) arrived, loop aborted").arg(max));
                break;
            }
        }
    }
    FinishTreeFill(first);
}

// ---------------------------------------------------------------------------
// #tree_fillsql

void TQyrFrmModule::TreeFillSqlLine()
{
    QString sql;
    if (!TakeFillStatement(sql))
        return;
    const QString lineP = CurrentLineP();
    TQyrTreeNode* first = nullptr;
    // Open commands of ne run during the fill and may free nodes.
    TNodeWatch watchFirst(*this, first);
    if (ReaderInter()->GetRight(lineP, QString()) != QyrRight::brNone) {
        const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
        FTreeLock = false;
        const bool selectFirst = ParamBooleanReplaced(QStringLiteral("fi"), false);
        {
            TTreeUpdate update(*FTree);
            int index = 0;
            sql = Trim(sql);
            if (ReaderInter()->FindParamQuelle(lineP, TQyrDataQuelle::dqSQL, index) == TQyrDataQuelle::dqSQL &&
                !sql.isEmpty()) {
                const int max = ParamInteger(QStringLiteral("m"), INT_MAX);
                QString name;
                TQyrDataSet* ds = OpenGridQuery(db, sql, name);
                TQueryCloser closer(Data()->GetQyrDbCon(db), name);
                if (!ds)
                    FailLine(QStringLiteral("#filltreesql: the statement returned no data set"));
                const TDataSetRow row(*ds);
                // The fields of a result are the same in every row: each
                // definition's key field is looked up, and missed, once.
                std::vector<int> keyFields;
                std::vector<TQyrFrmNodePlan> plans;
                int count = 0;
                // Active is asked again for each row, since a command run by a node can close the
                // data set as well as move it.
                for (; ds->Active() && !ds->Eof(); ds->Next()) {
                    if (keyFields.empty()) {
                        for (const auto& def : FTreeDefNodes) {
                            const QString& key = def.second.FKeyColumn;
                            // -1 stands for a definition without a key column and for a column the
                            // result lacks. Both are then grouped by their c text instead of a row
                            // value.
                            keyFields.push_back(key.isEmpty() ? -1 : ds->FieldIndex(key));
                            if (keyFields.back() < 0 && !key.isEmpty())
                                Log(QStringLiteral("W"), QStringLiteral("#filltreesql - can not find key field: ") + key);
                        }
                    }
                    // Most rows repeat the keys of the upper levels: they are
                    // compared where the row holds them. The row is held only
                    // within the loop, so the next row can take its storage.
                    QList<QVariant> rowValues;
                    bool rowRead = false;
                    // The second bound matters when a command adds definitions during the fill:
                    // they have no entry in keyFields and are passed over.
                    for (size_t i = 0; i < FTreeDefNodes.size() && i < keyFields.size(); ++i) {
                        TQyrFrmNodePlan& plan = DefinitionPlan(plans, i);
                        if (keyFields[i] >= 0) {
                            if (!rowRead) {
                                rowValues = ds->RowValues();
                                rowRead = true;
                            }
                            QString held;
                            // The common case ends here without a copy: the key equals that of the
                            // level's last node, so the row belongs to the same group.
                            if (RowTextView(*ds, rowValues, keyFields[i], held) ==
                                FTreeDefNodes[i].second.FKeyColumnValue)
                                continue;
                        }
                        // Without a key field the definition's own c serves as the value. It
                        // equals the stored one after the first node, so such a level gets one
                        // node until nc resets it.
                        const QString value = keyFields[i] >= 0 ? RowText(*ds, keyFields[i]) : plan.C.Raw(QString());
                        if (value == FTreeDefNodes[i].second.FKeyColumnValue)
                            continue;
                        // Rows skipped here or by cnd leave the stored key as it was, so the next
                        // row with the same key is tested again.
                        if (value.isEmpty() && plan.Iek.BooleanReplaced(ReaderInter(), false))
                            continue;
                        const QString condition = plan.Cnd.Replaced(ReaderInter(), QString());
                        if (!condition.isEmpty() && !ReaderInter()->ParseBoolStatement(condition))
                            continue;
                        // Built when the first node of this definition is due and then reused. A
                        // plan renewed by DefinitionPlan comes without a record and gets a new one
                        // here.
                        if (plan.Constant && !plan.Record)
                            plan.Record = std::make_shared<const TQyrFrmNodeRecord>(plan, *ds);
                        TQyrTreeNode* node = AddLevelNode(plan, int(i), value, row);
                        if (selectFirst && !first)
                            first = node;
                        // Commands the node ran may have moved the data set.
                        rowRead = false;
                    }
                    if (++count >= max) {
                        Log(QStringLiteral("I"), QStringLiteral("#filltreesql, Max (%1) reached, loop aborted").arg(max));
                        break;
                    }
                }
            }
        }
        FTreeLock = false;
        if (FTree)
            FTree->RefreshVisibleNodes();
    }
    // The definitions go even if the right was missing and nothing was read, so they cannot leak
    // into the next fill.
    FTreeDefNodes.clear();
    if (!FTree)
        return;
    TQyrTreeNode& root = FTree->Root();
    // Opens the top nodes when there are at most mex of them: with mex = 3, three are opened and
    // four stay as they are. The default 0 opens nothing.
    if (ParamIntegerReplaced(QStringLiteral("mex"), 0) >= root.ChildCount()) {
        for (int i = 0; i < root.ChildCount(); ++i)
            root.GetChilds(i)->SetOpened(true);
    }
    if (first)
        FTreeSelectNode = first;
}

// Starts a new group on level ADef. The order of steps matters: deeper levels are reset, the node
// is built and registered with its key, and only then may its open command run.
TQyrTreeNode* TQyrFrmModule::AddLevelNode(const TQyrFrmNodePlan& APlan, int ADef, const QString& AValue,
                                          const IQyrDataObject& ARow)
{
    // With nc a new group makes the deeper levels start afresh. For the key pairs (1, 5) and (2,
    // 5), the second row changes level 0; without the reset, level 1 would still hold 5 and add no
    // node under the new group.
    if (APlan.Nc.BooleanReplaced(ReaderInter(), false)) {
        for (size_t j = size_t(ADef) + 1; j < FTreeDefNodes.size(); ++j) {
            FTreeDefNodes[j].second.FLastInsertedNode = nullptr;
            FTreeDefNodes[j].second.FKeyColumnValue = kNoKeyYet;
        }
    }
    TQyrTreeNode* last = FTreeDefNodes[size_t(ADef)].second.FLastInsertedNode;
    // A level that already has a node adds the next one beside it. After a reset, or for the first
    // node, the parent is looked up by u, which can then lead to the new upper node.
    TQyrTreeNode* parent = last ? last->ParentNode() : TreeNodeByPath(LowerCase(APlan.U.Raw(QStringLiteral("s"))));
    TQyrTreeNode* node = AddRowNode(parent, APlan, TNodeSource::nsTable, ARow, TQyrDataQuelle::dqSQL);
    node->OnLookup = [this](bool ASpecial, const QString& AName, const QString& AKey, QString& AResult) {
        TreeNodeLookup(ASpecial, AName, AKey, AResult);
    };
    node->SetText(APlan.C.Replaced(ReaderInter(), node->GetCaption()));
    node->HasOpenCommand = !APlan.O.Raw(QString()).isEmpty();
    if (APlan.Sn.Boolean(false))
        FSpecialNode = node;
    FLast = node;
    FTreeDefNodes[size_t(ADef)].second.FLastInsertedNode = node;
    FTreeDefNodes[size_t(ADef)].second.FKeyColumnValue = AValue;
    // Opened last: its open command may free nodes or empty the definitions,
    // which forget what they held of them.
    if (APlan.Ne.BooleanReplaced(ReaderInter(), false)) {
        TNodeWatch watch(*this, node);
        node->SetOpened(true);
        // Returns while the watch is still in force, so the pointer is read before the watch ends.
        return node;
    }
    return node;
}
