// Trees by script: node settings, #tree_add, #tree_clear, #tree_clearnode,
// #tree_sel with its directions and searches, the selection history of
// #tree_back and #tree_fwd, #page_fill, and the handlers the tree and its
// nodes call (select, open, functions, lookups).

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"

#include "base/QyrText.h"
#include "base/StringIniFile.h"
#include "data/QyrComboHelper.h"
#include "data/QyrDataCache.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrPage.h"
#include "pages/QyrTree.h"

#include <algorithm>

namespace {

// Builds, searches and clears a script-driven tree and runs the commands stored in its nodes. A
// node's settings are written to its own ini when it is added; selecting or opening it later reads
// the command back and runs it in a new level. Such a command may free nodes or replace the whole
// form, so pointers are checked again after each run, and TreeNodeFreed clears those the module
// still holds. FTreeLock keeps changes made by script lines from starting node commands. The
// selection history is a list with a position, filled by TreeSelect and walked by TreeHistoryLine.
const QString kAdditional = QStringLiteral("Additional");

// Sets a flag for the time of a scope and clears it however the scope ends.
class TFlagScope
{
public:
    explicit TFlagScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
    // Writes false, not the value found at the start. Two nested scopes on the same flag would
    // therefore end the lock when the inner one ends.
    ~TFlagScope() { FFlag = false; }
    // A copy would clear the flag a second time, at its own end.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    // A reference, so the flag must outlive the scope.
    bool& FFlag;
};

}  // namespace

// True means the keyword belongs to the tree, even if its cnd stopped the line; false leaves the
// keyword to the caller.
bool TQyrFrmModule::RunTreeKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckTreeadd: TreeAddLine(); return true;
    case ckTreeclear: TreeClearLine(); return true;
    case ckTreeclearnode: TreeClearNodeLine(); return true;
    case ckTreesel: TreeSelLine(); return true;
    case ckTreeback: TreeHistoryLine(false); return true;
    case ckTreefwd: TreeHistoryLine(true); return true;
    case ckPagefill: PageFillLine(); return true;
    case ckTreenode: TreeNodeLine(); return true;
    case ckTreefill: TreeFillLine(); return true;
    case ckTreefillpath: TreeFillPathLine(); return true;
    case ckTreefillsql: TreeFillSqlLine(); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Nodes

void TQyrFrmModule::WireTree()
{
    // The handlers keep a bare this, so the tree must not call them once the module is gone.
    FTree->OnSelect = [this](TQyrTree&, TQyrTreeNode* ANode) { TreeSelect(ANode); };
    FTree->OnOpenClose = [this](TQyrTree&, TQyrTreeNode* ANode) { TreeOpenClose(ANode); };
    FTree->OnNodeFreed = [this](TQyrTreeNode* ANode) {
        // The loaders stop first, so none is still working on tree nodes while the pointers to the
        // node are being cleared.
        StopLoaders(TLoaderScope::lsTree);
        TreeNodeFreed(ANode);
    };
}

// Every node pointer the module keeps across commands has to be cleared here. A new member that
// holds a node belongs in this list, or it dangles once the node is freed.
void TQyrFrmModule::TreeNodeFreed(TQyrTreeNode* ANode)
{
    for (TQyrTreeNode** held : {&FLast, &FLastExpanded, &FSpecialNode, &FTreeSelectNode, &FNode, &FBeforeSelected,
                                &FOldSelectedNode}) {
        if (*held == ANode)
            *held = nullptr;
    }
    // The watches point to local variables of running methods. TreeSelLine relies on this: its own
    // pointer turns null when a command frees the node.
    for (TQyrTreeNode** watched : FNodeWatches) {
        if (*watched == ANode)
            *watched = nullptr;
    }
    for (auto& def : FTreeDefNodes) {
        if (def.second.FLastInsertedNode == ANode)
            def.second.FLastInsertedNode = nullptr;
    }
    // The history forgets the node; the position stays on the entry it
    // pointed at, or on the one before when that one went.
    for (int i = int(FTreeNodeList.size()) - 1; i >= 0; --i) {
        // A node can stand in the history several times, so the search goes on after a hit. It
        // runs from the back because erase shifts only the entries behind i, which are already
        // checked.
        if (FTreeNodeList[size_t(i)] != ANode)
            continue;
        FTreeNodeList.erase(FTreeNodeList.begin() + i);
        // With A B C and the position 2 on C, freeing A gives B C and position 1, still C. Freeing
        // C instead gives A B and position 1, which is B.
        if (i <= FTreeNodeListPointer)
            --FTreeNodeListPointer;
    }
    if (FTreeNodeList.empty())
        FTreeNodeListPointer = -1;
    else
        FTreeNodeListPointer = std::max(FTreeNodeListPointer, 0);
}

void TQyrFrmModule::WriteNodeDefinition(TQyrTreeNode& ANode, const QString& AParamText, TNodeSource ASource,
                                        bool AIns, bool AFields)
{
    TStringIniFile& ini = ANode.Ini();
    // The settings go into their own section, and the fields of the record are added to the same
    // ini afterwards when AFields asks for them.
    ini.WriteLines(kAdditional, NodeSettingLines(AParamText, ASource, AIns));
    if (AFields)
        ReaderInter()->Fields2Ini(AParamText, &ini);
}

QStringList TQyrFrmModule::NodeSettingLines(const QString& AParamText, TNodeSource ASource, bool AIns)
{
    // A text without functions gives the same lines every time: a fill
    // reads them once per definition, and its nodes share their texts.
    const bool constant = !AParamText.contains(u'$');
    // Source and AIns both change the lines, so each pair has its own cache: a source with the
    // value 1 gives slot 2 without AIns and slot 3 with it.
    QHash<QString, QStringList>& cache = FNodeSettingsCache[size_t(ASource) * 2 + (AIns ? 1 : 0)];
    if (constant) {
        const auto it = cache.constFind(AParamText);
        if (it != cache.constEnd())
            return it.value();
    }
    QStringList lines;
    // Empty values are left out altogether, so a missing key in the ini means that the setting was
    // not given.
    auto add = [&lines](const char* AKey, const QString& AValue) {
        if (!AValue.isEmpty())
            lines.append(QLatin1String(AKey) + u'=' + AValue);
    };
    if (ASource == TNodeSource::nsTable) {
        const QString table = TextParamStringLower(AParamText, QStringLiteral("t"), QString());
        add("table", table);
        add("k", ReaderInter()->GetPrimaryKey(AParamText, QString()));
        if (AIns && !table.isEmpty())
            add("ins", QStringLiteral("1"));
    }
    // A node without s still gets a selection command, so selecting it does not take the
    // empty-command path in TreeSelect.
    add("sel", TextParamString(AParamText, QStringLiteral("s"), QStringLiteral("_page_empty")));
    add("treefocus", TextParamBooleanReplaced(AParamText, QStringLiteral("tf"), true) ? QStringLiteral("J")
                                                                                     : QStringLiteral("N"));
    add("open", TextParamString(AParamText, QStringLiteral("o"), QString()));
    for (const char* key : {"c1", "c2", "ld1", "ld2", "ls1", "ls2"})
        add(key, TextParamStringLower(AParamText, QLatin1String(key), QString()));
    if (constant) {
        // A full cache is emptied as a whole, which bounds the memory without tracking use. Lists
        // already returned are not affected, since the caller has its own value.
        if (cache.size() >= 64)
            cache.clear();
        cache.insert(AParamText, lines);
    }
    return lines;
}

TQyrTreeNode* TQyrFrmModule::CreateTreeNode(TQyrTreeNode* AParent)
{
    // The root is passed on as null, so naming the root and having no parent lead to the same
    // insertion.
    if (AParent == &FTree->Root())
        AParent = nullptr;
    return TQyrTreeNode::CreateInsertItem(*FTree, AParent, QString());
}

void TQyrFrmModule::SetParentFromText(const QString& AParamText)
{
    // Without u the path is s. The result stays in FNode, where TreeAddLine takes it as the parent
    // and later opens it.
    FNode = TreeNodeByPath(TextParamStringLower(AParamText, QStringLiteral("u"), QStringLiteral("s")));
}

void TQyrFrmModule::TreeNodeFunction(QString& AText)
{
    // Without an interpreter the text stays as it is, functions included.
    if (FInter)
        AText = FInter->ReplaceFunctions(AText);
}

// AResult is written only when a list is found. Without interpreter, context, cache or list it
// keeps what the caller put in, so the caller can preset a fallback.
void TQyrFrmModule::TreeNodeLookup(bool ASpecial, const QString& AName, const QString& AKey, QString& AResult)
{
    TQyrDataCache* cache = FInter && FInter->Context() ? FInter->Context()->DataCache() : nullptr;
    if (!cache)
        return;
    const TQyrComboHelper* list = ASpecial ? cache->GetSpecial(AName) : cache->GetLookup(AName);
    if (list)
        AResult = list->GetCaptionGuid(AKey);
}

// ---------------------------------------------------------------------------
// #tree_add, #tree_clear, #tree_clearnode

void TQyrFrmModule::TreeAddLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FTree)
        return;
    const QString lineP = CurrentLineP();
    TQyrTreeNode* node = nullptr;
    {
        // Covers creation and opening, and ends before sii is handled below: the selection made
        // there has to reach TreeSelect unlocked, or the node's command would not run.
        TFlagScope lock(FTreeLock);
        if (ReaderInter()->GetRight(lineP, QString()) != QyrRight::brNone) {
            // Taken before the new node exists, so it holds the selection the tree had until then.
            FBeforeSelected = FTree->Selected();
            SetParentFromText(lineP);
            node = CreateTreeNode(FNode);
            WriteNodeDefinition(*node, lineP, TNodeSource::nsTable, true, true);
            // GetCaption is only the default for c. It is called after WriteNodeDefinition, so it
            // sees the settings and fields just written.
            node->SetText(ParamStringReplaced(QStringLiteral("c"), node->GetCaption()));
            // TreeOpenClose checks this flag before it reads the open command, so a node without o
            // starts nothing when opened.
            node->HasOpenCommand = !ParamString(QStringLiteral("o"), QString()).isEmpty();
            if (ParamBoolean(QStringLiteral("si"), false))
                FTreeSelectNode = node;
            if (ParamBooleanReplaced(QStringLiteral("ne"), false) && FNode)
                FNode->SetOpened(true);
            if (ParamBoolean(QStringLiteral("sn"), false))
                FSpecialNode = node;
            FLast = node;
            FTree->RefreshVisibleNodes();
        }
    }
    if (ParamBoolean(QStringLiteral("sii"), false))
        FTree->SetSelected(node);
}

void TQyrFrmModule::TreeClearLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FTree)
        return;
    // Loaders may be filling the nodes and the page about to go.
    StopLoaders();
    TFlagScope lock(FTreeLock);
    // The pointers and the history are dropped before the nodes, so TreeNodeFreed finds no history
    // entries to search while the children go.
    FOldSelectedNode = nullptr;
    FLastExpanded = nullptr;
    FTreeNodeList.clear();
    FTreeNodeListPointer = -1;
    FTree->Root().ClearChilds();
    FTree->SilentTreeSelect(nullptr);
    FTree->RefreshVisibleNodes();
    FBeforeSelected = nullptr;
    if (FPage)
        FPage->Clear();
}

void TQyrFrmModule::TreeClearNodeLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FTree)
        return;
    TFlagScope lock(FTreeLock);
    TQyrTreeNode* node = FTree->Selected();
    if (!node)
        return;
    // With its children gone, a node that has an open command passes the child test in
    // TreeOpenClose again, so the next opening loads it afresh.
    node->SetOpened(false);
    node->ClearChilds();
    FTree->RefreshVisibleNodes();
}

// ---------------------------------------------------------------------------
// #tree_sel

TQyrTreeNode* TQyrFrmModule::SearchTree(TQyrTreeNode* AStart, bool AAll, bool ADeep, const QString& AField1,
                                        const QString& AValue1, const QString& AField2, const QString& AValue2) const
{
    auto matches = [&](const TQyrTreeNode* ANode) {
        const bool first = ANode->IsValue(AField1, AValue1);
        const bool second = ANode->IsValue(AField2, AValue2);
        return AAll ? first && second : first || second;
    };
    // Depth first without recursion: deep trees cost no stack.
    std::vector<std::pair<TQyrTreeNode*, int>> stack{{AStart, 0}};
    while (!stack.empty()) {
        // These are references into the vector. The counter is advanced before emplace_back, which
        // may move the storage and leave both names dangling; after the push only the next round's
        // fresh references are used.
        auto& [node, next] = stack.back();
        if (next >= node->ChildCount()) {
            stack.pop_back();
            continue;
        }
        TQyrTreeNode* child = node->GetChilds(next++);
        if (matches(child))
            return child;
        if (ADeep && child->ChildCount() > 0)
            stack.emplace_back(child, 0);
    }
    return nullptr;
}

void TQyrFrmModule::TreeSelLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FTree)
        return;
    const QString y = ParamStringLower(QStringLiteral("y"), QString());
    const bool wsc = ParamBooleanReplaced(QStringLiteral("wsc"), false);
    const bool open = ParamBooleanReplaced(QStringLiteral("o"), false);
    const bool openParents = ParamBooleanReplaced(QStringLiteral("op"), false);
    // The selection is put off: the line is rebuilt with y=s and the options that are on, then
    // handed to the interpreter's timer. With op and wsc on it reads y=s, op=Y, wsc=Y.
    if (y == u"sas") {
        QString command = QStringLiteral("#tree_sel   y=s   ");
        if (openParents)
            command += QStringLiteral("op=Y   ");
        if (open)
            command += QStringLiteral("o=Y   ");
        if (wsc)
            command += QStringLiteral("wsc=Y   ");
        if (FInter)
            FInter->CommandOnTimer(command);
        return;
    }
    TQyrTreeNode* selected = FTree->Selected();
    TQyrTreeNode* target = nullptr;
    static const QStringList ups = {QStringLiteral("p"), QStringLiteral("pp"), QStringLiteral("ppp"),
                                    QStringLiteral("pppp"), QStringLiteral("ppppp")};
    static const QStringList downs = {QStringLiteral("c"), QStringLiteral("cc"), QStringLiteral("ccc"),
                                      QStringLiteral("cccc"), QStringLiteral("ccccc")};
    struct TSearch
    {
        const char* Word;
        bool FromRoot;
        bool All;
        bool OpenFirst;
    };
    static const TSearch searches[] = {
        {"rf", true, false, false},  {"rfo", true, false, false}, {"rfa", true, true, false},
        {"sf", false, false, false}, {"sfa", false, true, false}, {"sfo", false, false, true},
        {"sfao", false, true, true}, {"sfoa", false, true, true},
    };
    // The index in the list is one less than the number of steps: ppp has index 2 and climbs three
    // parents. Climbing to the root or beyond gives no target, so the selection stays.
    if (const qsizetype up = ups.indexOf(y); up >= 0) {
        target = selected;
        for (int i = 0; i <= up && target; ++i)
            target = target->ParentNode();
        if (target == &FTree->Root())
            target = nullptr;
    } else if (const qsizetype down = downs.indexOf(y); down >= 0) {
        target = selected;
        // Goes to the first child at each step and stops early at a node without children. With
        // only two levels below, ccc ends on the second; with none, the target is the selected
        // node itself.
        for (int i = 0; i <= down && target && target->ChildCount() > 0; ++i)
            target = target->GetChilds(0);
    } else if (y == u"d" || y == u"down") {
        FTree->FindNode(selected, TQyrTreeFindMode::fmNext, target);
    } else if (y == u"u" || y == u"up") {
        FTree->FindNode(selected, TQyrTreeFindMode::fmPrior, target);
    } else if (y == u"s") {
        // Selects the current node again if it has settings; otherwise it takes the node that a
        // #tree_add with si has marked.
        if (selected && selected->HasIni())
            target = selected;
        else
            target = FTreeSelectNode;
    } else {
        for (const TSearch& search : searches) {
            if (y != QLatin1String(search.Word))
                continue;
            TQyrTreeNode* start = search.FromRoot ? &FTree->Root() : selected;
            if (!start)
                break;
            if (search.OpenFirst) {
                // Opening may run the node's open command, which can add the children to be
                // searched but also free the node or the tree. The watch turns start into null in
                // the first case.
                TNodeWatch watch(*this, start);
                start->SetOpened(true);
                if (!start || !FTree)
                    break;
            }
            target = SearchTree(start, search.All, ParamBooleanReplaced(QStringLiteral("sic"), false),
                                ParamStringReplaced(QStringLiteral("f"), QString()),
                                ParamStringReplaced(QStringLiteral("z"), QString()),
                                ParamStringReplaced(QStringLiteral("f2"), QString()),
                                ParamStringReplaced(QStringLiteral("z2"), QString()));
            break;
        }
    }
    if (!target)
        return;
    if (wsc)
        FTree->SilentTreeSelect(target);
    else
        FTree->SetSelected(target);
    // The selection command may have emptied the tree.
    TQyrTreeNode* now = FTree ? FTree->Selected() : nullptr;
    if (!now)
        return;
    // The same protection for the steps below: opening the node may run a command that frees it,
    // hence the second test of now before its parents are opened.
    TNodeWatch watch(*this, now);
    if (open)
        now->SetOpened(true);
    if (openParents && now)
        now->OpenAllParents();
}

// ---------------------------------------------------------------------------
// The selection history

void TQyrFrmModule::TreeHistoryLine(bool AForward)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FTree || !FTree->Enabled)
        return;
    // Tells TreeSelect that this selection comes from the history. Without the flag, moving back
    // would itself be recorded and overwrite the entry after the position.
    TFlagScope moving(FTreeNodeListInProcess);
    if (AForward) {
        // With three entries and the position 2 there is nothing ahead and the line does nothing.
        // An empty history at -1 stops here too, as 0 is not below the size 0.
        if (FTreeNodeListPointer + 1 >= int(FTreeNodeList.size()))
            return;
        ++FTreeNodeListPointer;
    } else {
        if (FTreeNodeListPointer <= 0)
            return;
        --FTreeNodeListPointer;
    }
    FTree->SetSelected(FTreeNodeList[size_t(FTreeNodeListPointer)]);
}

void TQyrFrmModule::TreeSelect(TQyrTreeNode* ANode)
{
    if (!FTree)
        return;
    if (!FTree->Enabled) {
        // A disabled tree takes no new selection: the last node whose selection went through is
        // put back.
        FTree->SilentTreeSelect(FOldSelectedNode);
        return;
    }
    if (!ANode)
        return;
    // The command may build another form while the tree's code is on the
    // stack: the tree stays until the event has ended.
    TPageEventScope eventScope(FPageEventDepth);
    if (FInter)
        FInter->DebugNodeIni(&ANode->Ini());
    // At the end of the history the node is appended. Further back it replaces the next entry and
    // the later ones stay: with A B C at position 0, selecting D gives A D C at position 1.
    if (!FTreeNodeListInProcess) {
        if (FTreeNodeListPointer == int(FTreeNodeList.size()) - 1) {
            FTreeNodeList.push_back(ANode);
            FTreeNodeListPointer = int(FTreeNodeList.size()) - 1;
        } else {
            ++FTreeNodeListPointer;
            FTreeNodeList[size_t(FTreeNodeListPointer)] = ANode;
        }
    }
    // The history above is kept even under the lock; only the command and the change of
    // FOldSelectedNode are held back.
    if (FTreeLock)
        return;
    // Command and focus setting are read before the run, because the command may free ANode.
    FCommand = ANode->GetSelectionCommand();
    const bool focus = ANode->GetTreeFocus();
    FOldSelectedNode = ANode;
    if (!FCommand.isEmpty())
        RunInNewLevel(FCommand);
    else if (FPage)
        FPage->Clear();
    // The command may have built another form.
    if (FTree && FTree->CanFocus && focus && FTree->OnFocusRequest)
        FTree->OnFocusRequest();
}

void TQyrFrmModule::TreeOpenClose(TQyrTreeNode* ANode)
{
    // An open command runs only for a node without children, so a node that is already filled is
    // not loaded again when it is closed or reopened.
    if (FTreeLock || !ANode || !ANode->HasOpenCommand || ANode->ChildCount() > 0)
        return;
    TPageEventScope eventScope(FPageEventDepth);
    // Set before the run, so that the lines of the command can find the node being opened.
    FLastExpanded = ANode;
    RunInNewLevel(ANode->GetOpenCommand());
}

// ---------------------------------------------------------------------------
// #page_fill

void TQyrFrmModule::PageFillLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    // The command is taken from cmd and, if that is empty, from d. If both are empty the page
    // stays as it is.
    QString command = ParamStringReplaced(QStringLiteral("cmd"), QString());
    if (command.isEmpty())
        command = ParamStringReplaced(QStringLiteral("d"), QString());
    if (command.isEmpty())
        return;
    // Functions are resolved while the old page still stands, so anything they read from it is
    // there.
    command = ReaderInter()->ReplaceFunctions(command);
    TQyrPage& page = NeedPage();
    // Has to come before Clear, which takes the grids away.
    page.SaveGridCache();
    // Loaders may be filling the grids about to go.
    StopLoaders();
    page.Clear();
    // The noted row and column belong to the old page, so they are reset before the new command
    // fills it.
    FChangeRow = -1;
    FChangeCol = -1;
    FPageName.clear();
    // The page reference is not used after this call, since the command may have replaced the
    // page; the member FPage is asked again instead.
    RunInNewLevel(command);
    // The command may have built another form.
    if (FPage)
        PageReady(false);
}
