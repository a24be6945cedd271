// Trees by script through a real root interpreter with the var, db, frm and
// json modules: #tree_add with its settings and path words, #tree_clear,
// #tree_clearnode, #tree_sel, the selection history, the select and open
// handlers and #page_fill (SQLite); the fills #tree_fill, #tree_fillpath and
// #tree_fillsql and the grid cache across #page_fill on SQLite, PostgreSQL
// and MariaDB. The tree is read back from its model.

#include "modules/frm/QyrFormLoader.h"
#include "modules/frm/QyrFrmModule.h"

#include "base/StringIniFile.h"
#include "data/QyrDataCache.h"
#include "interp/QyrInterpreter.h"
#include "modules/db/QyrDbModule.h"
#include "modules/json/QyrJsonModule.h"
#include "modules/var/QyrVarModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"
#include "tests/data/SysTablesTestEnv.h"
#include "tests/interp/ScriptRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qyrtest::SysTablesEnv;

// A loader that records being stopped and joined.
class TStopRecorder : public IQyrFormLoader
{
public:
    // Stays unfinished and offers no ready command, so a form sees a loader that is still at work
    // and the calls to Stop and Join are all that leaves a trace.
    bool Finished() const override { return false; }
    QString ReadyCommand() const override { return QString(); }
    bool IsSegmentLoader() const override { return false; }
    void Stop() override { Calls << QStringLiteral("stop"); }
    void Join() override { Calls << QStringLiteral("join"); }
    // Holds the calls in the order they came. The tests compare the whole list with stop, join, so
    // a swapped order or a second call fails as well.
    QStringList Calls;
};

// Each test gets its own database, root interpreter and form. Derived suites exist so that the
// instantiations at the end of the file can give them different back-ends.
class TreeTest : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    // The order matters: the database must exist before the context points at it, and the context
    // must have its data before the root starts with the modules that use it. TearDown undoes
    // these steps backwards.
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        e = std::make_unique<SysTablesEnv>(GetParam());
        Context().SetData(e->dm.get());
        SetProcessInterType(TQyrInterType::itClient);
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterFrmModule, QyrRegisterJsonModule},
                  TQyrInterType::itClient, QStringLiteral("QyrClient"));
        // No entry is made here for the name none, which the tests pass as r=none to have a
        // command refused.
        ModuleOf<TQyrVarModule>(QStringLiteral("var")).RightDefs().SetValue(QStringLiteral("frm"), QStringLiteral("w"));
        // Selection commands say which node they ran for.
        Commands.insert(QStringLiteral("sel"), QStringLiteral("#log c=sel:$FND(s,name)"));
        // A node added without s gets _page_empty as its select command, so this entry makes the
        // selection of such a node show up in the log too.
        Commands.insert(QStringLiteral("_page_empty"), QStringLiteral("#log c=empty:$FND(s,name)"));
        // Gives every test a form with an empty tree to start from. Tree() dereferences the form's
        // tree unchecked and relies on this line.
        MustRun(QStringLiteral("#frm"));
    }
    // googletest calls TearDown even when SetUp ended in a skip, so it has to cope with an
    // environment that was not created. The context holds a plain pointer into e, so it is
    // detached before e is released.
    void TearDown() override
    {
        StopRoot();
        Context().SetData(nullptr);
        e.reset();
    }

    // A fatal assertion leaves just the function it stands in. After a failed script the test is
    // marked as failed but its body runs on, so lines that dereference a node may need an
    // assertion of their own.
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    // Looked up anew on each call, because #frm replaces the tree. For a form without a tree use
    // Frm()->Tree(), which can be compared with nullptr.
    TQyrTree& Tree() const { return *Frm()->Tree(); }
    // Counts the children of the root node, which is itself no visible entry. The index is not
    // checked here, so the node must be known to exist.
    TQyrTreeNode* Top(int AIndex) const { return Tree().Root().GetChilds(AIndex); }
    // Every node depth first, indented two blanks a level, open or not.
    QStringList Shape() const
    {
        // The root is left out and its children get no blanks; a grandchild of a top node gets
        // four. The lambda is kept in a std::function because it has to call itself by name.
        QStringList lines;
        std::function<void(const TQyrTreeNode&, int)> walk = [&](const TQyrTreeNode& ANode, int ADepth) {
            for (int i = 0; i < ANode.ChildCount(); ++i) {
                const TQyrTreeNode* child = ANode.GetChilds(i);
                lines << QString(2 * ADepth, u' ') + child->Text();
                walk(*child, ADepth + 1);
            }
        };
        walk(Tree().Root(), 0);
        return lines;
    }
    // Texts of the "I" lines that begin with APrefix, trimmed.
    QStringList Info(const QString& APrefix) const
    {
        QStringList texts;
        for (const QString& text : Of(QStringLiteral("I"))) {
            if (text.startsWith(APrefix))
                texts << text.trimmed();
        }
        return texts;
    }
    QString SelectedName() const
    {
        const TQyrTreeNode* node = Tree().Selected();
        return node ? node->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString())
                    : QStringLiteral("<none>");
    }
    QString Setting(const TQyrTreeNode* ANode, const QString& AKey) const
    {
        return const_cast<TQyrTreeNode*>(ANode)->Ini().ReadString(QStringLiteral("Additional"), AKey,
                                                                  QStringLiteral("<none>"));
    }
    // Asking also takes the statement out of the buffer, so a second call in a row would prove
    // nothing about the commands before it.
    bool SqlBufferEmpty()
    {
        QString sql;
        Root->GetSqlAndClear(1, sql);
        return sql.trimmed().isEmpty();
    }
    // Items a1 ... aN with a group and a path.
    void Items(int ACount)
    {
        // With ACount 0 the table is still created, and the tests then insert rows of their own.
        // Call it once per test, since the create statement fails when the table is already there.
        e->Exec(QStringLiteral("create table items (items_id varchar(10) primary key, name varchar(20), "
                               "grp varchar(10), sub varchar(10), path varchar(20))"));
        // The number is padded to two digits, so Items(10) gives i01 and a01 up to i10 and a10,
        // and sorting by text is sorting by number. The columns grp, sub and path stay null.
        for (int i = 1; i <= ACount; ++i)
            e->Exec(QStringLiteral("insert into items (items_id, name) values ('i%1', 'a%1')").arg(i, 2, 10, QLatin1Char('0')));
    }

    // Outlives the module, which stops its listed loaders when it goes.
    TStopRecorder Loader;
    std::unique_ptr<SysTablesEnv> e;
};

// The tree commands on SQLite; the fills on every back-end.
class TreeScript : public TreeTest
{
};
// A separate suite because parameters are bound per suite. A test belongs here when its result
// depends on what the database does; its SQL then has to be valid on each of the back-ends.
class TreeFill : public TreeTest
{
};

// ---------------------------------------------------------------------------
// #tree_add

TEST_P(TreeScript, AddedNodesTakeSettingsFieldsAndTheDisplayCaption)
{
    // The first line has no c, and its caption joins the two field values: K1 as written and
    // Berlin, which $VAL(3) reads from the #setval before it. The second A has no u and, with
    // nothing selected, lands at the top like the one with u=r.
    MustRun(QStringLiteral("#setval n=3 z=Berlin\n"
                           "#tree_add t=Shop.Items c1=Krzl f_krzl=K1 f_bez=$VAL(3) o=opencmd tf=N ld2=Towns\n"
                           "#tree_add c=A\n#tree_add c=A u=r"));
    ASSERT_EQ(Shape(), (QStringList{"K1 - Berlin", "A", "A"}));
    const TQyrTreeNode* node = Top(0);
    // The table name is stored in lower case, but the key is built from the name as typed:
    // Shop.Items gives shop.items and, from the part after the dot, Items_id. Field and list names
    // such as Krzl and Towns are lowered as well.
    EXPECT_EQ(Setting(node, QStringLiteral("table")), "shop.items");
    EXPECT_EQ(Setting(node, QStringLiteral("k")), "Items_id");
    EXPECT_EQ(Setting(node, QStringLiteral("ins")), "1");
    EXPECT_EQ(Setting(node, QStringLiteral("sel")), "_page_empty");
    EXPECT_EQ(Setting(node, QStringLiteral("treefocus")), "N");
    EXPECT_EQ(Setting(node, QStringLiteral("open")), "opencmd");
    EXPECT_EQ(Setting(node, QStringLiteral("c1")), "krzl");
    EXPECT_EQ(Setting(node, QStringLiteral("ld2")), "towns");
    // A setting that the line does not give is left out of the record and not written empty.
    EXPECT_EQ(Setting(node, QStringLiteral("c2")), "<none>");
    EXPECT_TRUE(node->HasOpenCommand);
    // Without a table no key and no insert mark; focus by default.
    EXPECT_EQ(Setting(Top(1), QStringLiteral("k")), "<none>");
    EXPECT_EQ(Setting(Top(1), QStringLiteral("ins")), "<none>");
    EXPECT_EQ(Setting(Top(1), QStringLiteral("treefocus")), "J");
    EXPECT_FALSE(Top(1)->HasOpenCommand);
}

TEST_P(TreeScript, PathWordsPlaceNewNodes)
{
    // u=l under the node added last, u=lp beside it; ne opens the parent,
    // sn marks the special node; unknown words mean the top.
    MustRun(QStringLiteral("#tree_add c=A f_name=a\n#tree_add c=B u=l ne=Y sn=Y\n#tree_add c=C u=lp\n"
                           "#tree_add c=D u=l\n#tree_add c=E u=lpp\n#tree_add c=F u=spec\n#tree_add c=G u=ROOT"));
    EXPECT_EQ(Shape(), (QStringList{"A", "  B", "    F", "  C", "    D", "  E", "G"}));
    // A is open because of ne=Y on B. C, the second child of A, has D below it but stays closed,
    // since D was added without ne.
    EXPECT_TRUE(Top(0)->Opened());
    EXPECT_FALSE(Top(0)->GetChilds(1)->Opened());
    // G was added last and stands at the top, so lp leads to a parent without a name and the
    // result is empty.
    EXPECT_EQ(Fn(QStringLiteral("$FND(lp,name)")), "");
    EXPECT_EQ(Fn(QStringLiteral("$FND(spec,name)")), "a");   // read through the ancestors
    // Without a selection, s names no node: the top.
    MustRun(QStringLiteral("#tree_add c=H u=s"));
    EXPECT_EQ(Shape().last(), "H");
}

// The line after #tree_add asks for the selected node while the command is still running. With si
// there is none yet and the default comes back; with sii the select command has already logged by
// then, so sel:b stands before during:b.
TEST_P(TreeScript, SiSelectsWhenTheCommandEndsAndSiiAtOnce)
{
    MustRun(QStringLiteral("#tree_add c=A f_name=a s=sel si=Y\n#log c=during:$FND(s,name,-)"));
    EXPECT_EQ(Info(QStringLiteral("during")), QStringList{"during:-"});
    EXPECT_EQ(SelectedName(), "a");
    EXPECT_EQ(Info(QStringLiteral("sel")), QStringList{"sel:a"});
    Lines.clear();
    MustRun(QStringLiteral("#tree_add c=B f_name=b s=sel sii=Y\n#log c=during:$FND(s,name,-)"));
    EXPECT_EQ(Info(QString()), (QStringList{"sel:b", "during:b"}));
    // The new node went under the selected one; without s it runs "_page_empty".
    MustRun(QStringLiteral("#tree_add c=C f_name=c u=r sii=Y"));
    EXPECT_EQ(Shape(), (QStringList{"A", "  B", "C"}));
    EXPECT_EQ(Info(QStringLiteral("empty")), QStringList{"empty:c"});
    // No right: no node, and sii takes the selection away.
    MustRun(QStringLiteral("#tree_add c=D r=none sii=Y\n#tree_add c=E cnd=N"));
    // Neither line adds a node: D fails on its right and E on cnd=N, so A, B and C remain.
    EXPECT_EQ(Shape().size(), 3);
    EXPECT_EQ(Tree().Selected(), nullptr);
}

TEST_P(TreeScript, TreeCommandsWithoutATreeDoNothing)
{
    // The form made by y=page has no tree. MustRun asserts that each of these commands still
    // succeeds, so scripts need not ask first whether there is a tree.
    MustRun(QStringLiteral("#frm y=page\n#tree_add c=A sii=Y\n#tree_sel y=rf f=a z=b\n#tree_clear\n#tree_back\n"
                           "#tree_clearnode\n#tree_node k=x\n#tree_fillsql"));
    EXPECT_EQ(Frm()->Tree(), nullptr);
    // The other fills and the history too; $FND finds no node.
    MustRun(QStringLiteral("#tree_fill t=nothing\n#tree_node k=x\n#tree_fillpath pn=path\n"
                           "#sql select 1\n#tree_fillthread k=x\n#tree_fwd"));
    EXPECT_EQ(Frm()->LoaderCount(), 0);
    // The fill takes the statement from the buffer although it has nowhere to put the rows. Left
    // behind, it would be run by the next command that reads the buffer.
    EXPECT_TRUE(SqlBufferEmpty());
    EXPECT_EQ(Fn(QStringLiteral("$FND(s,name,none)")), "none");
    EXPECT_TRUE(Of(QStringLiteral("E")).isEmpty());
}

// ---------------------------------------------------------------------------
// Select and open handlers, #tree_clear, #tree_clearnode

TEST_P(TreeScript, OpeningRunsTheOpenCommandOnlyForANodeWithoutChildren)
{
    // The word o means the node whose open command is running, so the kid lands under the node
    // being opened and not under the selected one.
    Commands.insert(QStringLiteral("kids"), QStringLiteral("#tree_add c=kid u=o\n#log c=opened:$FND(o,name)"));
    MustRun(QStringLiteral("#tree_add c=A f_name=a o=kids\n#tree_add c=B f_name=b o=kids"));
    Top(0)->SetOpened(true);
    EXPECT_EQ(Info(QStringLiteral("opened")), QStringList{"opened:a"});
    // By now A has a child, so neither closing nor opening it again runs the command, and the
    // count stays at one.
    Top(0)->SetOpened(false);
    Top(0)->SetOpened(true);
    EXPECT_EQ(Info(QStringLiteral("opened")).size(), 1);
    EXPECT_EQ(Shape(), (QStringList{"A", "  kid", "B"}));
    // Closing runs it too, but not while the tree is being changed.
    Tree().SilentTreeSelect(Top(1));
    MustRun(QStringLiteral("#tree_clearnode"));
    EXPECT_EQ(Info(QStringLiteral("opened")).size(), 1);
    // B was not open before this call, so the command runs for the call itself and not just for a
    // change of state. B still has no children, which is the condition for running it.
    Top(1)->SetOpened(false);
    EXPECT_EQ(Info(QStringLiteral("opened")), (QStringList{"opened:a", "opened:b"}));
}

TEST_P(TreeScript, SelectingRunsTheCommandAndTheDisabledTreeKeepsItsNode)
{
    MustRun(QStringLiteral("#tree_add c=A f_name=a s=sel\n#tree_add c=B f_name=b s=sel"));
    TQyrTreeNode* debugged = nullptr;
    Root->OnDebugNode = [&](TQyrInterpreter*, TStringIniFile* AIni) {
        // Compares addresses and not contents, so the hook has to hand over the record of the
        // selected node itself; a copy would leave debugged at null.
        debugged = AIni == &Top(1)->Ini() ? Top(1) : nullptr;
    };
    Tree().SetSelected(Top(0));
    Tree().SetSelected(Top(1));
    EXPECT_EQ(Info(QStringLiteral("sel")), (QStringList{"sel:a", "sel:b"}));
    EXPECT_EQ(debugged, Top(1));
    // A disabled tree raises no event; should one come, the selection
    // goes back to the node selected before.
    Tree().Enabled = false;
    Tree().SetSelected(Top(0));
    EXPECT_EQ(Info(QStringLiteral("sel")).size(), 2);
    // Calls the form's select handler directly, since the disabled tree does not raise the event
    // that would lead there.
    Frm()->TreeSelect(Top(0));
    EXPECT_EQ(Tree().Selected(), Top(1));
    EXPECT_EQ(Info(QStringLiteral("sel")).size(), 2);
}

TEST_P(TreeScript, SelectionCommandsMayEmptyTheTreeOrBuildAnotherForm)
{
    // These commands destroy what the running event stands on: wipe frees the node whose selection
    // started it, while rebuild and reopen replace the whole form.
    Commands.insert(QStringLiteral("wipe"), QStringLiteral("#tree_clear\n#tree_add c=New u=r"));
    Commands.insert(QStringLiteral("rebuild"), QStringLiteral("#frm\n#page_fill cmd=nothing\n#tree_add c=Other"));
    Commands.insert(QStringLiteral("reopen"), QStringLiteral("#frm\n#page_fill cmd=nothing"));
    MustRun(QStringLiteral("#tree_add c=A s=wipe\n#tree_add c=B s=rebuild o=reopen"));
    TQyrTree* old = Frm()->Tree();
    // Selecting A runs wipe, which frees A and B and adds New at the top. The tree must then not
    // go back to the freed node, so nothing is selected afterwards.
    old->SetSelected(Top(0));
    EXPECT_EQ(Shape(), QStringList{"New"});
    EXPECT_EQ(Tree().Selected(), nullptr);
    MustRun(QStringLiteral("#tree_add c=B s=rebuild o=reopen"));
    // B is the second top node because New from the first round is still there.
    TQyrTreeNode* b = Top(1);
    old->SetSelected(b);
    // The old tree and its node lived through the event; the new form has its own.
    ASSERT_NE(Frm()->Tree(), old);
    EXPECT_EQ(Shape(), QStringList{"Other"});
    // This is the last use of old and b, and it comes before the next command runs. Do not move it
    // down, as the old tree is kept for the event and not for the rest of the test.
    EXPECT_EQ(old->Selected(), b);
    MustRun(QStringLiteral("#tree_add c=C o=reopen"));
    TQyrTree* second = Frm()->Tree();
    Top(1)->SetOpened(true);
    // Comparing addresses works only while the second tree still exists; once it was freed, a new
    // tree could be given the same address.
    EXPECT_NE(Frm()->Tree(), second);
    // Open commands that empty the tree under a search or a fill.
    Commands.insert(QStringLiteral("wipeopen"), QStringLiteral("#tree_clear"));
    MustRun(QStringLiteral("#tree_add c=X f_name=x o=wipeopen sii=Y\n#tree_sel y=sfo f=name z=x o=Y op=Y"));
    EXPECT_TRUE(Shape().isEmpty());
    // The statement gives two rows, so the tree can be emptied while the fill is still at work,
    // and fi asks for the selection of a node that is gone by the end.
    MustRun(QStringLiteral("#tree_node k=a c1=a f_a=! ne=Y o=wipeopen\n"
                           "#sql select 'r' as a union all select 's'\n#tree_fillsql fi=Y"));
    EXPECT_TRUE(Shape().isEmpty());
    EXPECT_EQ(Tree().Selected(), nullptr);
}

TEST_P(TreeScript, ClearEmptiesTreeHistoryAndPageAfterStoppingTheLoaders)
{
    // The page gets a primary division and the tree two nodes selected at once, so there is
    // something to empty in the page, the tree and the history alike.
    MustRun(QStringLiteral("#page\n#page_prim\n#page_cat c=x\n#tree_add c=A f_name=a s=sel sii=Y\n"
                           "#tree_add c=B u=l f_name=b s=sel sii=Y"));
    ASSERT_EQ(Frm()->TreeHistory().size(), 2u);
    Frm()->AddLoader(&Loader);
    MustRun(QStringLiteral("#tree_clear\n#tree_back"));
    // Stop has to come before Join: a join waits for the loader to end, and without the stop that
    // could take as long as the whole load.
    EXPECT_EQ(Loader.Calls, (QStringList{"stop", "join"}));
    EXPECT_TRUE(Shape().isEmpty());
    EXPECT_EQ(Tree().Selected(), nullptr);
    EXPECT_TRUE(Frm()->TreeHistory().empty());
    // The pointer is -1 for an empty history. The #tree_back in the script above must find it that
    // way, since the nodes it would return to were freed.
    EXPECT_EQ(Frm()->TreeHistoryPointer(), -1);
    EXPECT_EQ(Frm()->Page()->PrimaryDivs()->Count(), 0);
    // The word l has to forget the node added last, or the next #tree_add with u=l would place its
    // node under a freed one.
    EXPECT_EQ(Fn(QStringLiteral("$FND(l,name,none)")), "none");
}

TEST_P(TreeScript, ClearNodeClosesTheSelectedNodeAndFreesItsChildren)
{
    // B and C go under A because A is selected at once and a line without u adds below the
    // selection. The ne=Y on B opens A, so there is an open node to close.
    MustRun(QStringLiteral("#tree_add c=A f_name=a s=sel sii=Y\n#tree_add c=B ne=Y s=sel\n#tree_add c=C s=sel"));
    ASSERT_TRUE(Top(0)->Opened());
    // The history holds B; freeing it leaves no dangling entry.
    Tree().SetSelected(Top(0)->GetChilds(0));
    Tree().SetSelected(Top(0));
    MustRun(QStringLiteral("#tree_clearnode\n#tree_back\n#tree_back"));
    EXPECT_EQ(Shape(), QStringList{"A"});
    EXPECT_FALSE(Top(0)->Opened());
    // Selecting A, B and A again made three entries. Freeing B takes out its entry and leaves A
    // twice, and going back from the second to the first keeps A selected.
    EXPECT_EQ(Frm()->TreeHistory(), (std::vector<TQyrTreeNode*>{Top(0), Top(0)}));
    EXPECT_EQ(SelectedName(), "a");
}

// ---------------------------------------------------------------------------
// #tree_sel

TEST_P(TreeScript, DirectionsMoveFromTheSelectedNode)
{
    // Builds A with A1 below it and A11 below that, and B beside A. That gives one neighbour at
    // the top and three levels to climb.
    MustRun(QStringLiteral("#tree_add c=A f_name=a s=sel\n#tree_add c=A1 u=l f_name=a1 s=sel\n"
                           "#tree_add c=A11 u=l f_name=a11 s=sel\n#tree_add c=B u=r f_name=b s=sel"));
    struct TCase
    {
        const char* Start;   // name of the node selected first
        const char* Line;
        const char* Selected;
        int Commands;        // selection commands the line ran
    };
    // Each c or p is one step. From a, ccccc stops at a11, the deepest node, and runs one command,
    // not one per step; too many p, as in ppp from a11, do nothing. A c on a node without children
    // and y=s select the same node again and run its command, while wsc=Y moves without running
    // it. At either end, up and down neither move nor run anything.
    const TCase cases[] = {
        {"b", "y=down", "b", 0},    {"a", "y=d", "b", 1},     {"b", "y=up", "a", 1},  {"a", "y=u", "a", 0},
        {"a", "y=c", "a1", 1},      {"a", "y=cc", "a11", 1},  {"a", "y=ccccc", "a11", 1},
        {"a11", "y=c", "a11", 1},   {"a11", "y=pp", "a", 1},  {"a11", "y=ppp", "a11", 0},
        {"a11", "y=p wsc=Y", "a1", 0}, {"a1", "y=s", "a1", 1}, {"a", "y=x", "a", 0},
    };
    for (const TCase& c : cases) {
        TQyrTreeNode* start = nullptr;
        for (TQyrTreeNode* n : {Top(0), Top(0)->GetChilds(0), Top(0)->GetChilds(0)->GetChilds(0), Top(1)}) {
            if (n->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()) == QLatin1String(c.Start))
                start = n;
        }
        // The start is set without its select command and the log is emptied, so the count below
        // covers the tested line alone.
        Tree().SilentTreeSelect(start);
        Lines.clear();
        MustRun(QStringLiteral("#tree_sel ") + QLatin1String(c.Line));
        EXPECT_EQ(SelectedName(), QLatin1String(c.Selected)) << c.Line << " from " << c.Start;
        EXPECT_EQ(Info(QStringLiteral("sel")).size(), c.Commands) << c.Line << " from " << c.Start;
    }
    // o opens the node selected, op its ancestors.
    Tree().SilentTreeSelect(Top(0));
    // From A the line selects A1 and opens it, but A stays closed. The next line reselects A1 with
    // op=Y, and that opens A.
    MustRun(QStringLiteral("#tree_sel y=c o=Y"));
    EXPECT_TRUE(Top(0)->GetChilds(0)->Opened());
    EXPECT_FALSE(Top(0)->Opened());
    MustRun(QStringLiteral("#tree_sel y=s op=Y"));
    EXPECT_TRUE(Top(0)->Opened());
    // Without a selection the directions do nothing.
    Tree().SilentTreeSelect(nullptr);
    MustRun(QStringLiteral("#tree_sel y=down\n#tree_sel y=c\n#tree_sel y=sf f=name z=a1"));
    EXPECT_EQ(Tree().Selected(), nullptr);
}

TEST_P(TreeScript, SearchesMatchAnyOrAllCriteriaFromRootOrSelection)
{
    // x1 has x2 below it, x3 stands alone and x4 has x5 below it. The nodes x2, x4 and x5 share
    // kind and year, so the node that is found shows where a search looked and in which order.
    MustRun(QStringLiteral(
        "#tree_add c=x1 f_name=x1 f_kind=B f_year=2020 s=sel\n"
        "#tree_add c=x2 u=l f_name=x2 f_kind=A f_year=2020 s=sel\n"
        "#tree_add c=x3 u=r f_name=x3 f_kind=a f_year=2021 s=sel\n"
        "#tree_add c=x4 u=r f_name=x4 f_kind=A f_year=2020 s=sel\n"
        "#tree_add c=x5 u=l f_name=x5 f_kind=A f_year=2020 s=sel o=kids"));
    // Added after the nodes that name it, which works because a command is looked up by its name
    // when it runs.
    Commands.insert(QStringLiteral("kids"), QStringLiteral("#tree_add c=kid u=o f_name=kid f_kind=K"));
    struct TCase
    {
        const char* Start;
        const char* Line;
        const char* Selected;
    };
    // From the root, x2 is passed over for x4 unless sic=Y lets the search go below the top nodes.
    // Without the a form one criterion is enough: x1 has the wrong kind but the right year. The a
    // form with a single criterion finds nothing. Values match in either case, so X2 finds x2.
    // With sfo the node x5 is opened first, its command adds kid, and kid is found; from x4 the
    // search does not open x5, so there is no kid.
    const TCase cases[] = {
        {"", "y=rfa f=kind z=A f2=year z2=2020", "x4"},
        {"", "y=rfa f=kind z=A f2=year z2=2020 sic=Y", "x2"},
        {"", "y=rf f=kind z=a f2=year z2=2020", "x1"},
        {"", "y=rfo f=year z=2021", "x3"},
        {"", "y=rfa f=kind z=A", "<none>"},
        {"", "y=rf f= z=", "<none>"},
        {"x1", "y=sf f=name z=X2", "x2"},
        {"x1", "y=sfa f=kind z=a f2=year z2=2021", "x1"},
        {"x4", "y=sfo f=kind z=K", "<none>"},
        {"x5", "y=sfo f=kind z=K", "kid"},
    };
    for (const TCase& c : cases) {
        TQyrTreeNode* start = nullptr;
        const QString startName = QLatin1String(c.Start);
        Tree().SilentTreeSelect(nullptr);
        if (!startName.isEmpty()) {
            // Finds the start with the command under test: sic=Y reaches x5 below x4, and wsc=Y
            // keeps the select command from running.
            MustRun(QStringLiteral("#tree_sel y=rf f=name z=") + startName + QStringLiteral(" sic=Y wsc=Y"));
            start = Tree().Selected();
            ASSERT_NE(start, nullptr) << c.Start;
        }
        Tree().SilentTreeSelect(start);
        MustRun(QStringLiteral("#tree_sel ") + QLatin1String(c.Line));
        const bool moved = Tree().Selected() != start;
        EXPECT_EQ(moved || startName == QLatin1String(c.Selected) ? SelectedName() : QStringLiteral("<none>"),
                  QLatin1String(c.Selected))
            << c.Line << " from " << c.Start;
    }
}

TEST_P(TreeScript, SasQueuesTheReselectionWithItsFlags)
{
    MustRun(QStringLiteral("#tree_sel y=sas o=Y wsc=1\n#tree_sel y=sas op=Y"));
    // The queued lines are rebuilt and not copied: sas has become s, wsc=1 has become wsc=Y, and
    // flags that were not given are missing. The three blanks between the words are part of the
    // expected text.
    EXPECT_EQ(Root->TimerCommandList(),
              (QStringList{"#tree_sel   y=s   o=Y   wsc=Y   ", "#tree_sel   y=s   op=Y   "}));
    // The queued line reselects: with no record on the selected node, the
    // node chosen for the end of the command.
    MustRun(QStringLiteral("#tree_add c=A f_name=a s=sel"));
    // Added through the model and not by #tree_add, so this node has no record that a reselection
    // could use.
    TQyrTreeNode* bare = Tree().Root().AddNode();
    Tree().SilentTreeSelect(bare);
    Frm()->SetTreeSelectNode(Top(0));
    Root->InterpretLine(QStringLiteral("#tree_sel   y=s   "));
    EXPECT_EQ(SelectedName(), "a");
}

// ---------------------------------------------------------------------------
// The history

TEST_P(TreeScript, BackAndForwardWalkTheHistoryAndANewSelectionReplacesTheNext)
{
    MustRun(QStringLiteral("#tree_add c=A f_name=a s=sel\n#tree_add c=B f_name=b s=sel\n"
                           "#tree_add c=C f_name=c s=sel\n#tree_add c=D f_name=d s=sel"));
    // Leaves the history A, B, C with the pointer at 2, the entry of C.
    for (int i = 0; i < 3; ++i)
        Tree().SetSelected(Top(i));
    Lines.clear();
    MustRun(QStringLiteral("#tree_back"));
    EXPECT_EQ(SelectedName(), "b");
    // Despite its name this command goes forward, from B to C, just as #tree_fwd does.
    MustRun(QStringLiteral("#treebackback"));
    EXPECT_EQ(SelectedName(), "c");
    MustRun(QStringLiteral("#tree_fwd"));   // nothing after C
    EXPECT_EQ(SelectedName(), "c");
    // Each real move runs the select command of the node it reaches. The last #tree_fwd had
    // nowhere to go and logged nothing.
    EXPECT_EQ(Info(QStringLiteral("sel")), (QStringList{"sel:b", "sel:c"}));
    // Three steps back from C pass B and reach A; the third finds no earlier entry and leaves A
    // selected.
    MustRun(QStringLiteral("#treeback\n#tree_back\n#tree_back"));
    EXPECT_EQ(SelectedName(), "a");
    MustRun(QStringLiteral("#tree_fwd"));
    Tree().SetSelected(Top(3));
    // The step forward put the pointer on B at 1. Selecting D then cut off C, which came after it,
    // and added D at 2. Moving back and forward adds no entries of its own.
    EXPECT_EQ(Frm()->TreeHistory(), (std::vector<TQyrTreeNode*>{Top(0), Top(1), Top(3)}));
    EXPECT_EQ(Frm()->TreeHistoryPointer(), 2);
    // A disabled tree does not move; #frm forgets the history.
    Tree().Enabled = false;
    MustRun(QStringLiteral("#tree_back"));
    EXPECT_EQ(Frm()->TreeHistoryPointer(), 2);
    MustRun(QStringLiteral("#frm"));
    EXPECT_TRUE(Frm()->TreeHistory().empty());
    EXPECT_EQ(Frm()->TreeHistoryPointer(), -1);
}

// ---------------------------------------------------------------------------
// #page_fill

TEST_P(TreeScript, PageFillClearsThePageRunsTheCommandAndSkipsWithoutOne)
{
    // The command logs two values of the page before it builds anything, which shows the state
    // that #page_fill hands over to it.
    Commands.insert(QStringLiteral("build"),
                    QStringLiteral("#log c=build:$PAGE(changerow):$PAGE()\n#page_prim\n#page_cat c=new"));
    MustRun(QStringLiteral("#page n=old\n#page_prim\n#page_cat c=a\n#page_prim"));
    Frm()->AddLoader(&Loader);
    // d names the command like cmd does and is worked out first: $VAL(2) gives build.
    MustRun(QStringLiteral("#setval n=2 z=build\n#page_fill d=$VAL(2)"));
    EXPECT_EQ(Loader.Calls, (QStringList{"stop", "join"}));
    EXPECT_EQ(Info(QStringLiteral("build")), QStringList{"build:-1:"});
    // The old page had two primary divisions. A count of one with the caption new shows that they
    // went before the command ran, not that the new one was added to them.
    ASSERT_EQ(Frm()->Page()->PrimaryDivs()->Count(), 1);
    EXPECT_EQ(Frm()->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Caption(), "new");
    // With no command, or with cnd=N, the page must stay as it is; clearing it first would leave
    // the user with an empty form.
    MustRun(QStringLiteral("#page_fill\n#page_fill cmd=build cnd=N"));
    EXPECT_EQ(Frm()->Page()->PrimaryDivs()->Count(), 1);
    EXPECT_EQ(Info(QStringLiteral("build")).size(), 1);
}

TEST_P(TreeFill, GridCacheKeepsTheRowsAcrossPageFill)
{
    Items(2);
    Commands.insert(QStringLiteral("grid"), QStringLiteral("#page_prim\n#page_cat c=c\n#grd_seg n=g\n#grd_col f=name\n"
                                                           "#sql select name from items order by name\n"
                                                           "#grd_data q=sql gc=itemcache"));
    MustRun(QStringLiteral("#page n=p\n#page_fill cmd=grid"));
    // Looks the grid up each time, because #page_fill builds the page anew and a pointer kept from
    // before would belong to the old grid.
    auto names = [this] {
        TQyrSimpleGrid* grid = Frm()->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("g"))->Grid();
        QStringList texts;
        for (int r = 0; r < grid->RowCount(QyrGridRowType::rtData); ++r)
            texts << grid->GetDataCells(0, r)->Text();
        return texts;
    };
    EXPECT_EQ(names(), (QStringList{"a01", "a02"}));
    // The first fill reads the table and caches nothing. The rows are written when the next
    // #page_fill takes the old grid away, which is why the count is 1 further down.
    EXPECT_EQ(Runtime.DataCache().GridCacheCount(), 0);
    // Refilled: the rows come from the cache that #page_fill wrote, not from
    // the table, and the statement is not left for the next fill.
    e->Exec(QStringLiteral("delete from items"));
    MustRun(QStringLiteral("#page_fill cmd=grid"));
    EXPECT_EQ(Runtime.DataCache().GridCacheCount(), 1);
    EXPECT_EQ(names(), (QStringList{"a01", "a02"}));
    EXPECT_TRUE(SqlBufferEmpty());
    // Without the key the table speaks again.
    Commands.insert(QStringLiteral("grid"), Commands.value(QStringLiteral("grid")).replace(QStringLiteral(" gc=itemcache"), QString()));
    MustRun(QStringLiteral("#page_fill cmd=grid"));
    EXPECT_TRUE(names().isEmpty());
}

// ---------------------------------------------------------------------------
// #tree_fill

TEST_P(TreeFill, TableRowsBecomeNodesUpToTheLimit)
{
    Items(10);
    // The sign ! takes the column of the field's own name, and f_id=items_id takes another column.
    // What names no column is a text in which functions are replaced: $VAL(1) was not set, so
    // x$VAL(1) gives x.
    MustRun(QStringLiteral("#tree_add c=P f_name=p sii=Y s=sel\n"
                           "#tree_fill t=items m=10 c1=name f_name=! f_id=items_id f_lit=x$VAL(1) fi=Y s=sel o=more"));
    ASSERT_EQ(Top(0)->ChildCount(), 10);
    // The message comes as soon as the tenth node is added, although the table has no further row.
    // It says that the limit was reached, not that rows are missing.
    EXPECT_EQ(Info(QStringLiteral("#filltree")), QStringList{"#filltree, Max (10) reached, data load breaked"});
    const TQyrTreeNode* node = Top(0)->GetChilds(0);
    EXPECT_EQ(node->Text(), "a01");
    EXPECT_EQ(node->GetNodeValue(QStringLiteral("Data"), QStringLiteral("id"), QString()), "i01");
    EXPECT_EQ(node->GetNodeValue(QStringLiteral("DB"), QStringLiteral("name"), QString()), "a01");
    EXPECT_EQ(node->GetNodeValue(QStringLiteral("Data"), QStringLiteral("lit"), QString()), "x");
    // The key field comes with the row too.
    EXPECT_EQ(node->GetNodeValue(QStringLiteral("Data"), QStringLiteral("items_id"), QString()), "i01");
    EXPECT_EQ(Setting(node, QStringLiteral("table")), "items");
    // Unlike a node from #tree_add with a table, a node read from a row carries no insert mark,
    // because its record is already in the database.
    EXPECT_EQ(Setting(node, QStringLiteral("ins")), "<none>");
    EXPECT_TRUE(node->HasOpenCommand);
    // fi selected the first node when the command ended.
    EXPECT_EQ(SelectedName(), "a01");
    EXPECT_EQ(Info(QStringLiteral("sel")).last(), "sel:a01");

    // Nine rows: nine nodes and no message; qw binds its values, qo orders.
    Lines.clear();
    MustRun(QStringLiteral("#tree_clear\n#tree_fill t=items m=10 c1=name qw=\"items_id <> :skip\" skip=i05 "
                           "qo=\"name desc\""));
    EXPECT_EQ(Shape().size(), 9);
    EXPECT_EQ(Shape().first(), "a10");
    EXPECT_TRUE(Info(QStringLiteral("#filltree")).isEmpty());
    // m=0 still adds the first row; an own statement wins over t.
    MustRun(QStringLiteral("#tree_clear\n#sql select * from items where name = :n\n#tree_fill t=nothing n=a03 m=0 "
                           "c1=name"));
    EXPECT_EQ(Shape(), QStringList{"a03"});
    EXPECT_EQ(Info(QStringLiteral("#filltree")).last(), "#filltree, Max (0) reached, data load breaked");
}

TEST_P(TreeFill, EveryFillTakesTheStatementAlsoWhenCndStopsIt)
{
    Items(1);
    for (const char* line : {"#tree_fill cnd=N", "#tree_fillpath cnd=N", "#tree_fillsql cnd=N", "#tree_fill r=none"}) {
        // If a refused fill left the statement in the buffer, the next fill would run it in place
        // of its own.
        MustRun(QStringLiteral("#sql select * from items\n") + QLatin1String(line));
        EXPECT_TRUE(SqlBufferEmpty()) << line;
    }
    EXPECT_TRUE(Shape().isEmpty());
    // Bad names and missing parts name what is wrong.
    EXPECT_TRUE(ErrorOf(QStringLiteral("#tree_fill t=items;drop")).contains("#tree_fill, invalid identifier: items;drop"));
    EXPECT_TRUE(ErrorOf(QStringLiteral("#tree_fill")).contains("#filltree, Parameter t empty"));
    EXPECT_TRUE(ErrorOf(QStringLiteral("#tree_fillpath t=items pn=path"))
                    .contains("no node definition (#tree_node)"));
    EXPECT_TRUE(ErrorOf(QStringLiteral("#tree_node k=x\n#tree_fillpath t=items pn=\"path desc\""))
                    .contains("invalid identifier: path desc"));
    // A #tree_fillpath that fails takes its definitions with it, so k=x does not turn up in a
    // later fill.
    EXPECT_EQ(Frm()->DefNodeCount(), 0);
}

TEST_P(TreeFill, FailedFillsEndTheRepaintPause)
{
    Items(1);
    int repaints = 0;
    Tree().OnRepaint = [&repaints] { ++repaints; };
    for (const char* code : {"#sql select * from no_such_table\n#tree_fill",
                             "#tree_node k=x\n#sql select * from no_such_table\n#tree_fillpath pn=path",
                             "#tree_node k=x\n#tree_fillpath t=items pn=nofield",
                             "#tree_node k=x\n#sql select * from no_such_table\n#tree_fillsql"}) {
        EXPECT_FALSE(Run(QString::fromLatin1(code))) << code;
        // Reset after the run, since the fill may repaint while it works. If the pause were still
        // on, the refresh would not reach the handler and the count would stay at 0.
        repaints = 0;
        Tree().RefreshVisibleNodes();
        EXPECT_EQ(repaints, 1) << code;
    }
    EXPECT_TRUE(Error.contains("no_such_table")) << qPrintable(Error);
    // A failed #tree_fillpath forgets its definitions, #tree_fillsql keeps them.
    EXPECT_EQ(Frm()->DefNodeCount(), 1);
    EXPECT_TRUE(ErrorOf(QStringLiteral("#tree_node k=y\n#sql select * from items\n#tree_fillpath pn=nofield"))
                    .contains("#filltreepath, f \"nofield\" not found"));
    // The failing #tree_fillpath dropped both the new k=y and the k=x left from the loop.
    EXPECT_EQ(Frm()->DefNodeCount(), 0);
}

TEST_P(TreeFill, JsonChildrenBecomeNodesWithoutTableSettings)
{
    MustRun(QStringLiteral("#json_parse2 json={\"data\":{\"items\":[{\"id\":1,\"n\":{\"name\":\"x\"}},"
                           "{\"id\":2,\"n\":{\"name\":\"y\"}}]}}\n"
                           "#tree_fill q=json n=2 path=data.items f_name=n.name f_id=! t=items fi=Y"));
    // Two nodes with empty captions: the line gives neither c nor c1, and the fields it fills do
    // not make a caption by themselves.
    EXPECT_EQ(Shape(), (QStringList{"", ""}));
    EXPECT_EQ(Top(1)->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()), "y");
    EXPECT_EQ(Top(1)->GetNodeValue(QStringLiteral("Data"), QStringLiteral("id"), QString()), "2");
    EXPECT_EQ(Setting(Top(1), QStringLiteral("table")), "<none>");
    EXPECT_EQ(Tree().Selected(), nullptr);   // JSON rows select nothing
    MustRun(QStringLiteral("#tree_fill q=json n=2 path=data/items sep=/ c=$VAL(9)z"));
    // The second fill adds to the tree instead of replacing it. $VAL(9) is not set, so the caption
    // is the z alone.
    EXPECT_EQ(Shape().size(), 4);
    EXPECT_EQ(Shape().last(), "z");
    MustRun(QStringLiteral("#tree_fill q=json n=2 path=nothing.here"));
    // A path that leads nowhere is no error: the command succeeds and adds nothing.
    EXPECT_EQ(Shape().size(), 4);
}

// ---------------------------------------------------------------------------
// #tree_fillpath

TEST_P(TreeFill, PathRowsNestUnderTheirParentPaths)
{
    Items(0);
    // The rows are inserted out of path order, so the expected shape cannot come from the order of
    // insertion.
    for (const char* row : {"1|One", "1.1|One-one", "2|Two", "1.2|One-two", "2.1.1|Lost"}) {
        const QString text = QLatin1String(row);
        e->Exec(QStringLiteral("insert into items (items_id, path, name) values ('%1', '%1', '%2')")
                    .arg(text.section(u'|', 0, 0), text.section(u'|', 1)));
    }
    MustRun(QStringLiteral("#tree_add c=Top f_name=top sii=Y s=sel\n"
                           "#tree_node t=items c1=name f_name=! f_path=! s=sel\n"
                           "#tree_node c=extra u=l cnd=$VAL(5)=x\n"
                           "#tree_fillpath t=items pn=path fi=Y"));
    // 1.1 is cut back to 1 to find its parent. For 2.1.1 there is no node with the path 2.1, so
    // Lost goes to the top, neither under Two nor under the selected node Top. The second
    // definition adds nothing, since $VAL(5) is still empty and not x.
    EXPECT_EQ(Shape(), (QStringList{"Top", "  One", "    One-one", "    One-two", "  Two", "Lost"}));
    EXPECT_EQ(Setting(Top(0)->GetChilds(0)->GetChilds(1), QStringLiteral("path")), "1.2");
    EXPECT_EQ(Frm()->DefNodeCount(), 0);
    EXPECT_EQ(SelectedName(), "One");
    // A true condition adds the second definition's node under the first's,
    // with its c as caption; m stops after that row.
    MustRun(QStringLiteral("#tree_clear\n#setval n=5 z=x\n#tree_node t=items c1=name f_name=!\n"
                           "#tree_node c=extra u=l cnd=$VAL(5)=x\n"
                           "#sql select * from items where path <> :p order by path\n#tree_fillpath pn=path p=2.1.1 m=2"));
    // m counts rows and not nodes: two rows with two definitions each give four nodes. The u=l
    // puts each extra under the node that the same row has just added.
    EXPECT_EQ(Shape(), (QStringList{"One", "  extra", "  One-one", "    extra"}));
    EXPECT_EQ(Info(QStringLiteral("#filltreepath")), QStringList{"#filltreepath, Max (2) arrived, loop aborted"});
    // pfx gives the fill's parent the path its rows continue.
    MustRun(QStringLiteral("#tree_clear\n#tree_add c=P sii=Y\n#tree_node c1=name f_name=!\n"
                           "#sql select * from items where path = '2.1.1'\n#tree_fillpath pn=path pfx=2.1"));
    // P takes the path 2.1 from pfx, so the row 2.1.1 now finds a parent and does not end up at
    // the top as before.
    EXPECT_EQ(Shape(), (QStringList{"P", "  Lost"}));
    EXPECT_EQ(Setting(Top(0), QStringLiteral("path")), "2.1");
}

// ---------------------------------------------------------------------------
// #tree_fillsql

TEST_P(TreeFill, SqlLevelsBreakOnTheirKeys)
{
    Items(0);
    for (const char* row : {"1|A|x", "2|A|y", "3|B|x", "4|B|", "5|C|z"}) {
        // Splits a row into id, grp and sub. An empty last part is written as null, so row 4 has
        // no key for the second level.
        const QString text = QLatin1String(row);
        e->Exec(QStringLiteral("insert into items (items_id, grp, sub, name) values ('%1', '%2', %3, 'n%1')")
                    .arg(text.section(u'|', 0, 0), text.section(u'|', 1, 1),
                         text.section(u'|', 2).isEmpty() ? QStringLiteral("null")
                                                         : u'\'' + text.section(u'|', 2) + u'\''));
    }
    MustRun(QStringLiteral("#tree_node k=grp c1=grp f_grp=! nc=Y s=sel\n"
                           "#tree_node k=sub c1=sub f_sub=! f_name=name u=l iek=Y s=sel\n"
                           "#sql select * from items order by grp, sub\n#tree_fillsql fi=Y mex=3"));
    // A node is added when the key of its level changes, so rows 1 and 2 share A. Row 4 belongs to
    // B and adds nothing below it, because iek=Y skips an empty key. That also makes the result
    // the same whether a database sorts null first or last.
    EXPECT_EQ(Shape(), (QStringList{"A", "  x", "  y", "B", "  x", "C", "  z"}));
    EXPECT_EQ(Frm()->DefNodeCount(), 0);
    // Three top nodes are within mex=3 and are opened. In the next fill two exceed mex=1 and stay
    // closed.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Top(i)->Opened()) << i;
    EXPECT_EQ(Top(1)->GetChilds(0)->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()), "n3");
    // The record: settings, the row's fields, and DB apart from Data, so an
    // edit is undone.
    TQyrTreeNode* edited = Top(1)->GetChilds(0);
    // Compares the whole text of the record, so the order of sections and keys and the line ends
    // count as well. New settings written by the fill have to be added here.
    EXPECT_EQ(edited->Ini().AsString(), "[Additional]\r\nk=sub\r\nsel=sel\r\ntreefocus=J\r\nc1=sub\r\n\r\n"
                                        "[Data]\r\nsub=x\r\nname=n3\r\n\r\n[DB]\r\nsub=x\r\nname=n3\r\n\r\n");
    edited->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("name"), QStringLiteral("edited"));
    EXPECT_EQ(edited->GetNodeValue(QStringLiteral("DB"), QStringLiteral("name"), QString()), "n3");
    edited->DbCancel();
    EXPECT_EQ(edited->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()), "n3");
    EXPECT_EQ(Tree().Selected(), Top(0));
    EXPECT_TRUE(Of(QStringLiteral("W")).isEmpty());

    // Fewer top nodes than mex allows: closed; a missing key field warns
    // once and takes c as its key; m stops after that row.
    MustRun(QStringLiteral("#tree_clear\n#tree_node k=grp c1=grp f_grp=!\n#tree_node k=nofield c=fixed u=l\n"
                           "#sql select * from items order by grp, sub\n#tree_fillsql mex=1 m=3"));
    // The key fixed is the same for each row, so its node is added once below A and not again
    // below B.
    EXPECT_EQ(Shape(), (QStringList{"A", "  fixed", "B"}));
    EXPECT_FALSE(Top(0)->Opened());
    EXPECT_EQ(Of(QStringLiteral("W")), QStringList{"#filltreesql - can not find key field: nofield"});
    EXPECT_EQ(Info(QStringLiteral("#filltreesql")), QStringList{"#filltreesql, Max (3) reached, loop aborted"});
    // Without nc the second level keeps its last key across groups.
    MustRun(QStringLiteral("#tree_clear\n#tree_node k=grp c1=grp f_grp=!\n#tree_node k=sub c1=sub f_sub=! u=l\n"
                           "#sql select grp, sub from items where items_id in ('1', '3') order by grp\n#tree_fillsql"));
    // The row of B has the sub x like the row of A, so the second level sees no change and adds
    // nothing. With nc=Y on the first level, as in the first fill, a new group starts the keys
    // below it afresh.
    EXPECT_EQ(Shape(), (QStringList{"A", "  x", "B"}));
    // No right, or another source: no nodes, and the definitions go all the same.
    MustRun(QStringLiteral("#tree_clear\n#tree_node k=grp\n#sql select * from items\n#tree_fillsql r=none\n"
                           "#tree_node k=grp\n#sql select * from items\n#tree_fillsql q=table"));
    EXPECT_TRUE(Shape().isEmpty());
    EXPECT_EQ(Frm()->DefNodeCount(), 0);
}

// Every fill writes the same record for a definition: the f_ fields in
// order, the key only into a missing or empty line, the caption fields, the
// latest write naming its line, and DB beside Data. #tree_fillpath is the
// reference; the SQL fills build their records apart from it.
TEST_P(TreeFill, EveryFillWritesTheSameRecord)
{
    Items(0);
    e->Exec(QStringLiteral("insert into items (items_id, name, grp, sub) values ('K1', 'Nm', 'G', '')"));
    struct TCase
    {
        const char* Definition;
        QStringList Data;
        const char* Caption;
    };
    // In the first case the key finds ITEMS_ID already filled, whatever its case, and writes no
    // second line. In the second, f_name=sub leaves name empty and the key then fills it with Nm.
    // In the fifth, c1=name writes over Name and its spelling stays. The word fixed names no
    // column and is stored as text.
    const TCase cases[] = {
        {"k=items_id f_ITEMS_ID=! c1=grp", {"ITEMS_ID=K1", "grp=G"}, "G"},
        {"k=name f_name=sub", {"name=Nm"}, ""},
        {"f_kind=fixed f_sub=!", {"kind=fixed", "sub="}, ""},
        {"k=items_id c1=name c2=GRP", {"items_id=K1", "name=Nm", "grp=G"}, "Nm - G"},
        {"f_Name=! c1=name", {"name=Nm"}, "Nm"},
        {"c=Fixed", {}, "Fixed"},
    };
    const QString fills[] = {QStringLiteral("#tree_node %1\n#sql select * from items\n#tree_fillpath pn=items_id"),
                             QStringLiteral("#tree_node %1\n#sql select * from items\n#tree_fillsql"),
                             QStringLiteral("#sql select * from items\n#tree_fill %1")};
    for (const TCase& c : cases) {
        for (const QString& fill : fills) {
            MustRun(QStringLiteral("#tree_clear\n") + fill.arg(QLatin1String(c.Definition)));
            const QString where = QString::fromLatin1(c.Definition) + QStringLiteral(" / ") + fill.section(u'\n', -1);
            // Must be fatal, because Top(0) is used right below and the message names the
            // definition and the fill that failed.
            ASSERT_EQ(Tree().Root().ChildCount(), 1) << qPrintable(where);
            TStringIniFile& ini = Top(0)->Ini();
            QStringList sections, data, db;
            for (int i = 0; i < ini.SectionCount(); ++i)
                sections << ini.Sections(i);
            ini.ReadSectionValues(QStringLiteral("Data"), data);
            ini.ReadSectionValues(QStringLiteral("DB"), db);
            // A definition that fills no field leaves the sections Data and DB out altogether
            // instead of writing them empty.
            EXPECT_EQ(sections, c.Data.isEmpty() ? QStringList{"Additional"}
                                                 : QStringList({"Additional", "Data", "DB"}))
                << qPrintable(where);
            EXPECT_EQ(data, c.Data) << qPrintable(where);
            EXPECT_EQ(db, c.Data) << qPrintable(where);
            EXPECT_EQ(Top(0)->Text(), QLatin1String(c.Caption)) << qPrintable(where);
        }
    }
}

// A filled node's caption that holds a function shows its result (the
// root interpreter replaces it); the node's record keeps the text.
TEST_P(TreeScript, FilledNodesReplaceFunctionsInTheirCaptions)
{
    Items(0);
    // The function text comes from the table and not from the script, so it is still unreplaced
    // when the fill reads the row.
    e->Exec(QStringLiteral("insert into items (items_id, name) values ('1', '$VAL(3)'), ('2', 'plain')"));
    MustRun(QStringLiteral("#setval n=3 z=Berlin\n#tree_fill t=items qo=items_id c1=name f_name=!\n"
                           "#tree_node k=items_id c1=name f_name=!\n#sql select * from items order by items_id\n"
                           "#tree_fillsql"));
    // The tree is not cleared between the two fills: the first pair comes from #tree_fill and the
    // second from #tree_fillsql, so index 2 below is the first node of the latter.
    EXPECT_EQ(Shape(), (QStringList{"Berlin", "plain", "Berlin", "plain"}));
    EXPECT_EQ(Top(2)->GetNodeValue(QStringLiteral("Data"), QStringLiteral("name"), QString()), "$VAL(3)");
}

TEST_P(TreeScript, LevelNodesShowTheirKeysThroughLookupAndSpecialLists)
{
    // Two kinds of list are set up: regions keeps its pairs of key and text as rows, while kinds
    // keeps a statement that returns them.
    e->Exec(QStringLiteral("insert into data_list (data_list_id, name) values ('L1', 'regions')"));
    e->Exec(QStringLiteral("insert into data_list_item (data_list_item_id, data_list_id, ckey, cvalue, csort, status) "
                           "values ('I1', 'L1', 'n', 'North', 1, 1)"));
    e->Exec(QStringLiteral("insert into data_special (data_special_id, name, code) values ('S1', 'kinds', "
                           "'select ''k'' as ckey, ''Kind K'' as cvalue')"));
    MustRun(QStringLiteral("#tree_node k=grp c1=grp c2=kind ld1=Regions ls2=kinds f_grp=! f_kind=!\n"
                           "#sql select 'n' as grp, 'k' as kind union all select 'x', 'k'\n#tree_fillsql"));
    // In the first row n becomes North and k becomes Kind K. The key x of the second row is not in
    // the list, so its part is dropped together with the separator. The list is found although the
    // line writes Regions.
    EXPECT_EQ(Shape(), (QStringList{"North - Kind K", "Kind K"}));
    // The record keeps the keys.
    EXPECT_EQ(Top(0)->GetNodeValue(QStringLiteral("Data"), QStringLiteral("grp"), QString()), "n");
}

// Tests of a parameterized suite run only when the suite is instantiated, so a new suite in this
// file needs a line of its own here.
QYR_SQLITE_TEST_SUITE(TreeScript);
QYR_DB_TEST_SUITE_WITH_MYSQL(TreeFill);

}  // namespace
