// The tree's nodes and control without a widget: captions, record values,
// cancelling edits, opening, visible rows, the scroll bar, selection, mouse,
// wheel and keys, and the painted geometry on a recording canvas.

#include "base/QyrError.h"
#include "pages/QyrRecordingCanvas.h"
#include "pages/QyrTree.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <functional>
#include <set>

namespace {

// A tree with N top rows "n0".."nN-1", 20 rows high.
struct TreeFixture : ::testing::Test
{
    // Each test gets a fresh tree, because the fixture is built anew for every TEST_F.
    TQyrTree tree;
    // Borrowed pointers: the tree owns the nodes, so an entry dangles once its node is deleted.
    std::vector<TQyrTreeNode*> top;

    // The size is set before the rows exist, and the row list is rebuilt once after the last
    // insert. The default height is exactly 20 rows, so up to 20 nodes fit without a scroll bar.
    // Nodes are appended in row order, so top[i] is row i as long as nothing is opened or deleted.
    void Fill(int ACount, double AHeight = 20 * TQyrTree::RowHeight)
    {
        tree.SetSize(300, AHeight);
        for (int i = 0; i < ACount; ++i)
            top.push_back(TQyrTreeNode::CreateInsertItem(tree, nullptr, QStringLiteral("n%1").arg(i)));
        tree.RefreshVisibleNodes();
    }
};

// Writes key by key: a key already there is replaced and the others stay, which lets a test build
// up its state in steps. An empty value still creates the key, and readers treat that differently
// from a missing key. Values are UTF-8, section and key names Latin-1.
void SetData(TQyrTreeNode& ANode, std::initializer_list<std::pair<const char*, const char*>> AValues,
             const char* ASection = "Data")
{
    for (const auto& [key, value] : AValues)
        ANode.Ini().WriteString(QString::fromLatin1(ASection), QString::fromLatin1(key), QString::fromUtf8(value));
}

TEST(TreeNode, CaptionCases)
{
    // One node goes through all the cases, so each step builds on the keys written before it.
    TQyrTreeNode node;
    node.SetText(QStringLiteral("fallback"));
    EXPECT_EQ(node.GetCaption(), "fallback");  // neither krzl nor bez
    SetData(node, {{"bez", "B"}});
    EXPECT_EQ(node.GetCaption(), "B");
    SetData(node, {{"krzl", "A"}});
    EXPECT_EQ(node.GetCaption(), "A - B");
    // bez is now present but empty, and the separator goes with it: "A", not "A - ".
    SetData(node, {{"bez", ""}});
    EXPECT_EQ(node.GetCaption(), "A");
    // c1 and c2 name the Data keys that supply the two caption parts, in place of krzl and bez.
    // Here nr gives "7" and x gives "$F", while krzl still holds "A" but no longer shows.
    SetData(node, {{"c1", "nr"}, {"c2", "x"}}, "Additional");
    SetData(node, {{"nr", "7"}, {"x", "$F"}});
    EXPECT_EQ(node.GetCaption(), "7 - $F");  // a $ stays without OnFunction
    // The handler gets the caption by reference and edits it in place; what it leaves there is
    // what GetCaption returns.
    node.OnFunction = [](QString& AText) { AText.replace(QStringLiteral("$F"), QStringLiteral("f")); };
    EXPECT_EQ(node.GetCaption(), "7 - f");
    EXPECT_EQ(node.Text(), "fallback");  // GetCaption does not assign
    EXPECT_EQ(TQyrTreeNode::CaptionOf(nullptr), "");
}

TEST(TreeNode, LookupsRunInOrderAndChain)
{
    TQyrTreeNode node;
    // Without c2 the second part still comes from bez.
    SetData(node, {{"c1", "nr"}, {"ld1", "L1"}, {"ls1", "S1"}, {"ld2", "L2"}, {"ls2", "S2"}}, "Additional");
    SetData(node, {{"nr", "1"}, {"bez", "b"}});
    QStringList calls;
    // The answer depends on the key passed in, so the caption proves the chain: "1" becomes "open"
    // through L1 and "open+" through S1, while "b" becomes "b+" through L2 and "b++" through S2.
    node.OnLookup = [&](bool ASpecial, const QString& AName, const QString& AKey, QString& AResult) {
        calls << QStringLiteral("%1 %2 %3").arg(ASpecial ? "s" : "l", AName, AKey);
        AResult = AName == "L1" && AKey == "1" ? QStringLiteral("open") : AKey + u'+';
    };
    // The special list works on the lookup's result.
    EXPECT_EQ(node.GetCaption(), "open+ - b++");
    EXPECT_EQ(calls, QStringList({"l L1 1", "s S1 open", "l L2 b", "s S2 b+"}));

    TQyrTreeNode plain;  // without lists no lookup runs
    SetData(plain, {{"krzl", "k"}});
    plain.OnLookup = node.OnLookup;
    calls.clear();
    EXPECT_EQ(plain.GetCaption(), "k");
    EXPECT_TRUE(calls.isEmpty());
}

TEST(TreeNode, PresentButEmptyKeysAgainstMissingOnes)
{
    TQyrTree tree;
    TQyrTreeNode* parent = tree.Root().AddNode();
    TQyrTreeNode* child = parent->AddNode();
    // k exists at all three levels, "only" just at the root and "none" nowhere, so each result
    // shows where the search ended.
    SetData(tree.Root(), {{"k", "root"}, {"only", "r"}});
    SetData(*parent, {{"k", "parent"}});
    SetData(*child, {{"k", ""}});
    EXPECT_EQ(child->GetNodeValue("Data", "k", "def"), "");
    EXPECT_EQ(child->GetNodeValue("Data", "none", "def"), "def");
    EXPECT_EQ(child->GetNodeOrParentValue("Data", "k", "def"), "");  // present: the parent is not asked
    // Neither the child nor its parent has this key, so the search climbs two levels to the root's
    // record.
    EXPECT_EQ(child->GetNodeOrParentValue("Data", "only", "def"), "r");
    EXPECT_EQ(child->GetNodeOrParentValue("Data", "none", "def"), "def");
    // An empty field name does not match even an empty value, whereas a missing field compares as
    // empty text.
    EXPECT_FALSE(child->IsValue("", ""));
    EXPECT_TRUE(child->IsValue("missing", ""));
    SetData(*child, {{"f", "abc"}});
    EXPECT_TRUE(child->IsValue("f", "ABC"));
    // Without a treefocus key the answer is true; the "N" written below turns it off.
    EXPECT_EQ(child->GetTreeFocus(), true);
    SetData(*child, {{"treefocus", "N"}, {"table", "t"}, {"open", "o"}, {"sel", "s"}}, "Additional");
    SetData(*child, {{"id", "42"}});
    EXPECT_FALSE(child->GetTreeFocus());
    // table, open and sel are read from Additional and id from Data. Joined, the four getters need
    // one comparison: "t", "o", "s" and "42".
    EXPECT_EQ(child->GetTableName() + child->GetOpenCommand() + child->GetSelectionCommand() + child->GetId(),
              "tos42");
}

// Nodes of a tree share storage blocks: room a freed node leaves is taken
// again, and a node never shares it with another that lives.
TEST(TreeNode, FreedNodesMakeRoomAndEveryNodeKeepsItsOwnRecord)
{
    TQyrTree tree;
    // The name goes into both Text and krzl, so that check can compare the two: a node whose
    // record was overwritten by another's would show a caption that differs from its own Text.
    auto add = [&](TQyrTreeNode* AParent, const QString& AName) {
        TQyrTreeNode* node = TQyrTreeNode::CreateInsertItem(tree, AParent, AName);
        node->Ini().WriteString(QStringLiteral("Data"), QStringLiteral("krzl"), AName);
        return node;
    };
    // Counts distinct addresses from the root down. An address met twice would mean that two
    // living nodes share one place in storage.
    auto check = [&](int AExpected) {
        std::set<const TQyrTreeNode*> seen;
        // The recursion needs a declared std::function, because a lambda held in an auto variable
        // cannot name itself in its own initializer.
        std::function<void(const TQyrTreeNode&)> walk = [&](const TQyrTreeNode& ANode) {
            for (int i = 0; i < ANode.ChildCount(); ++i) {
                const TQyrTreeNode* child = ANode.GetChilds(i);
                EXPECT_TRUE(seen.insert(child).second);
                EXPECT_EQ(child->ParentNode(), &ANode);
                EXPECT_EQ(child->GetCaption(), child->Text());
                walk(*child);
            }
        };
        walk(tree.Root());
        EXPECT_EQ(int(seen.size()), AExpected);
    };
    // The second round starts from an emptied tree and must reach the same counts.
    for (int round = 0; round < 2; ++round) {
        // Several blocks of top nodes, each with one child.
        for (int i = 0; i < 300; ++i)
            add(add(nullptr, QStringLiteral("n%1").arg(i)), QStringLiteral("c%1").arg(i));
        // Index 3 is among the multiples of 3 removed next, so the selected node is freed and the
        // selection has to become null. The removal runs from index 297 down to 0, because
        // deleting a child shifts the index of those after it.
        tree.SilentTreeSelect(tree.Root().GetChilds(3));
        // Every third top node goes with its child; new nodes take the room.
        for (int i = 99; i >= 0; --i)
            tree.Root().GetChilds(i * 3)->Delete();
        EXPECT_EQ(tree.Selected(), nullptr);
        for (int i = 0; i < 150; ++i)
            add(tree.Root().GetChilds(i), QStringLiteral("m%1").arg(i));
        // 300 top nodes less 100 leave 200, each with its child, and 150 of them got a second one:
        // 550 nodes.
        check(200 * 2 + 150);
        tree.RefreshVisibleNodes();
        // No node was opened, so just the top nodes count as rows.
        EXPECT_EQ(tree.VisibleNodesCount(), 200);
        // Emptied, the tree fills again from its first block.
        tree.Root().ClearChilds();
        check(0);
    }
    add(add(nullptr, QStringLiteral("last")), QStringLiteral("child"));
    check(2);  // the tree goes with nodes in it
}

TEST(TreeNode, StructureAndIndexErrors)
{
    TQyrTree tree;
    TQyrTreeNode* a = tree.Root().AddNode();
    // A null parent means the root, so b becomes the second top node, after a.
    TQyrTreeNode* b = TQyrTreeNode::CreateInsertItem(tree, nullptr, "b");
    TQyrTreeNode* c = TQyrTreeNode::CreateInsertItem(tree, a, "c");
    // The root stands outside the rows: its level of -1 is what puts the top nodes at level 0.
    EXPECT_EQ(tree.Root().Level(), -1);
    EXPECT_EQ(tree.Root().NodeIndex(), -1);
    EXPECT_EQ(a->Level(), 0);
    EXPECT_EQ(c->Level(), 1);
    EXPECT_EQ(c->ParentNode(), a);
    EXPECT_EQ(c->Tree(), &tree);
    EXPECT_EQ(b->NodeIndex(), 1);
    EXPECT_EQ(a->GetChilds(0), c);
    // a has one child, so 0 is its single valid index and 1 is the first past the end. ADD_FAILURE
    // catches a call that returns instead of throwing and prints the index.
    for (int bad : {-1, 1, 5}) {
        try {
            a->GetChilds(bad);
            ADD_FAILURE() << bad;
        } catch (const EQyrError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
    }
    // c goes with its parent, so both a and c dangle from here on, and b moves up from index 1 to
    // 0.
    a->Delete();
    EXPECT_EQ(tree.Root().ChildCount(), 1);
    EXPECT_EQ(b->NodeIndex(), 0);
    tree.Root().ClearChilds();
    EXPECT_EQ(tree.VisibleNodesCount(), 0);
}

TEST(TreeNode, DbCancel)
{
    TQyrTree tree;
    TQyrTreeNode* parent = TQyrTreeNode::CreateInsertItem(tree, nullptr, "p");
    parent->SetOpened(true);
    // ins = 1: the selected node goes, its parent is selected with OnSelect.
    TQyrTreeNode* inserted = parent->AddNode();
    inserted->Ini().WriteBool("Additional", "ins", true);
    tree.RefreshVisibleNodes();
    // The selection is made before OnSelect is assigned, so the list below records just what
    // DbCancel selects.
    tree.SetSelected(inserted);
    QList<TQyrTreeNode*> selected;
    tree.OnSelect = [&](TQyrTree&, TQyrTreeNode* ANode) { selected << ANode; };
    // This call frees the node; inserted must not be used after it.
    inserted->DbCancel();
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(tree.Selected(), parent);
    EXPECT_EQ(selected, QList<TQyrTreeNode*>({parent}));
    EXPECT_EQ(tree.VisibleNodesCount(), 1);

    // ins = J is not the numeric flag: the node stays and takes its DB values.
    TQyrTreeNode* edited = parent->AddNode();
    // The DB section holds krzl alone, so krzl goes back from "new" to "old" while bez and extra
    // keep their Data values. The recomputed Text is then "old - b".
    SetData(*edited, {{"krzl", "new"}, {"bez", "b"}, {"extra", "x"}});
    SetData(*edited, {{"krzl", "old"}}, "DB");
    SetData(*edited, {{"ins", "J"}}, "Additional");
    edited->DbCancel();
    EXPECT_EQ(parent->ChildCount(), 1);
    EXPECT_EQ(edited->GetNodeValue("Data", "krzl", ""), "old");
    EXPECT_EQ(edited->GetNodeValue("Data", "extra", ""), "x");
    EXPECT_EQ(edited->GetNodeValue("Additional", "ins", ""), "0");
    EXPECT_EQ(edited->Text(), "old - b");

    // No DB section: Data stays, ins becomes 0, Text is recomputed.
    TQyrTreeNode* plain = parent->AddNode();
    plain->SetText("t");
    SetData(*plain, {{"bez", "B"}});
    plain->DbCancel();
    EXPECT_EQ(plain->GetNodeValue("Data", "bez", ""), "B");
    EXPECT_EQ(plain->GetNodeValue("Additional", "ins", ""), "0");
    EXPECT_EQ(plain->Text(), "B");
}

TEST(TreeNode, OpenedFiresAlsoWithoutChangeAndShowsChildrenAddedByTheHandler)
{
    TQyrTree tree;
    TQyrTreeNode* node = TQyrTreeNode::CreateInsertItem(tree, nullptr, "lazy");
    // The flag makes a node openable before it has children.
    node->HasOpenCommand = true;
    int fired = 0;
    tree.OnOpenClose = [&](TQyrTree& ATree, TQyrTreeNode* ANode) {
        EXPECT_EQ(&ATree, &tree);
        ++fired;
        // The count guards against loading twice: the second SetOpened(true) fires the event again
        // but finds "loaded" already there.
        if (ANode->Opened() && ANode->ChildCount() == 0)
            ANode->AddNode()->SetText("loaded");
    };
    node->SetOpened(true);
    // The count includes the child the handler has just added, so the rows must be built after the
    // event, not before it.
    EXPECT_EQ(tree.VisibleNodesCount(), 2);
    EXPECT_EQ(tree.GetVisibleNodes(1)->Text(), "loaded");
    node->SetOpened(true);
    EXPECT_EQ(fired, 2);
    node->SetOpened(false);
    EXPECT_EQ(tree.VisibleNodesCount(), 1);
    // A row outside the list gives null, unlike GetChilds, which throws for a bad index.
    EXPECT_EQ(tree.GetVisibleNodes(5), nullptr);
    EXPECT_EQ(tree.GetVisibleNodes(-1), nullptr);

    // OpenAllParents opens every ancestor, each firing the event.
    TQyrTreeNode* deep = node->GetChilds(0)->AddNode()->AddNode();
    fired = 0;
    deep->OpenAllParents();
    EXPECT_EQ(fired, 4);  // two nodes, the top node and the root
    EXPECT_EQ(tree.VisibleNodesCount(), 4);
    // The rows are "lazy" 0, "loaded" 1, the node between them and deep 2, and deep itself 3.
    EXPECT_EQ(deep->VisibleIndex(), 3);
}

TEST_F(TreeFixture, ScrollBarFollowsTheRows)
{
    Fill(10);
    EXPECT_FALSE(tree.ScrollBar().Visible);
    EXPECT_EQ(tree.ScrollBar().Value, 0);
    for (int i = 0; i < 20; ++i)
        TQyrTreeNode::CreateInsertItem(tree, nullptr, "more");
    tree.RefreshVisibleNodes();
    EXPECT_TRUE(tree.ScrollBar().Visible);
    // The bar counts in rows, not pixels. Max is the row count and not the highest first row,
    // which would be 30 - 20 = 10.
    EXPECT_EQ(tree.ScrollBar().Max, 30);
    EXPECT_EQ(tree.ScrollBar().ViewportSize, 20);
}

TEST_F(TreeFixture, SelectingScrollsTheRowAboveIntoView)
{
    Fill(30);
    tree.SetScrollValue(5);
    EXPECT_EQ(tree.ScrollBar().Value, 5);
    tree.SetSelected(top[0]);  // scrolls to -1, kept at the minimum
    EXPECT_EQ(tree.ScrollBar().Value, 0);
    tree.SetSelected(top[25]);  // within the upper 80 %: 25 - 16
    EXPECT_EQ(tree.ScrollBar().Value, 9);
    tree.SetSelected(nullptr);
    EXPECT_EQ(tree.Selected(), nullptr);
    // Row 2 lies above the first shown row 9, yet the silent variant leaves the scroll position
    // alone.
    tree.SilentTreeSelect(top[2]);
    EXPECT_EQ(tree.Selected(), top[2]);
    EXPECT_EQ(tree.ScrollBar().Value, 9);

    // Room for 19.5 rows: 25 - 0.8 × 19.5 = 9.4 scrolls to the whole row 9,
    // so a click on the first drawn row selects the node drawn there.
    tree.SetSize(300, 19.5 * TQyrTree::RowHeight);
    tree.SetScrollValue(0);
    tree.SetSelected(top[25]);
    EXPECT_EQ(tree.ScrollBar().Value, 9);
    TQyrRecordingCanvas canvas;
    tree.Paint(canvas, QRectF(0, 0, 300, 351));
    EXPECT_TRUE(canvas.Lines().filter("text ")[0].endsWith("\"n9\" @1"));
    // y 5 falls into the first drawn row, so the hit is row 9 + 0.
    tree.MouseDown(100, 5);
    EXPECT_EQ(tree.Selected(), top[9]);
    // 19 whole rows fit, so the limit is 30 - 19 = 11. A limit of 10, from rounding 19.5 up, would
    // leave the last row cut in half.
    tree.SetScrollValue(100);  // the last row stays reachable
    EXPECT_EQ(tree.ScrollBar().Value, 11);
}

TEST_F(TreeFixture, FindNode)
{
    Fill(3);
    TQyrTreeNode* child = top[1]->AddNode();
    top[1]->SetOpened(true);  // rows: n0 n1 child n2
    TQyrTreeNode* r = nullptr;
    using M = TQyrTreeFindMode;
    // A null start finds nothing, whatever the mode.
    EXPECT_FALSE(tree.FindNode(nullptr, M::fmVisibleNext, r));
    EXPECT_FALSE(tree.FindNode(nullptr, M::fmSelf, r));
    EXPECT_TRUE(tree.FindNode(top[1], M::fmVisibleNext, r));
    EXPECT_EQ(r, child);
    EXPECT_TRUE(tree.FindNode(top[2], M::fmVisiblePrior, r));
    EXPECT_EQ(r, child);
    EXPECT_FALSE(tree.FindNode(top[2], M::fmVisibleNext, r));
    EXPECT_FALSE(tree.FindNode(top[0], M::fmVisiblePrior, r));
    // fmNext and fmPrior move among siblings: n1 goes to n2 past its open child, whereas
    // fmVisibleNext above went into that child.
    EXPECT_TRUE(tree.FindNode(top[1], M::fmNext, r));
    EXPECT_EQ(r, top[2]);
    EXPECT_FALSE(tree.FindNode(top[0], M::fmPrior, r));
    EXPECT_FALSE(tree.FindNode(child, M::fmNext, r));
    top[1]->SetOpened(false);  // child leaves the rows
    EXPECT_TRUE(tree.FindNode(child, M::fmVisibleNext, r));
    EXPECT_EQ(r, top[0]);  // not in the list: the first row
    EXPECT_FALSE(tree.FindNode(child, M::fmVisiblePrior, r));
}

TEST_F(TreeFixture, MouseWheelAndKeys)
{
    Fill(30);
    top[0]->AddNode();
    QList<TQyrTreeNode*> selected;
    tree.OnSelect = [&](TQyrTree&, TQyrTreeNode* ANode) { selected << ANode; };
    // The row comes from y and the row height: 41 / 18 gives row 2 while nothing is scrolled.
    tree.MouseDown(100, 18 * 2 + 5);  // caption of row 2
    EXPECT_EQ(tree.Selected(), top[2]);
    // The caption of a top node starts at x 18, so x 10 hits the expander, which opens the node
    // and keeps the selection.
    tree.MouseDown(10, 5);  // expander zone of row 0
    EXPECT_TRUE(top[0]->Opened());
    EXPECT_EQ(tree.Selected(), top[2]);
    // The list now has 31 rows and y 720 would be row 40, so the click hits nothing and OnSelect
    // does not fire again.
    tree.MouseDown(100, 18 * 40);  // below the rows
    EXPECT_EQ(selected.size(), 1);

    // A negative delta moves down the list, a positive one up.
    EXPECT_TRUE(tree.MouseWheel(-120));
    EXPECT_EQ(tree.ScrollBar().Value, 1);
    EXPECT_TRUE(tree.MouseWheel(-960));  // one row, whatever the delta
    EXPECT_EQ(tree.ScrollBar().Value, 2);
    EXPECT_TRUE(tree.MouseWheel(120));
    EXPECT_EQ(tree.ScrollBar().Value, 1);

    // The key is passed by reference: the tree sets it to 0 when it consumes the key and leaves it
    // as it is when it refuses.
    int key = Qt::Key_Down;
    EXPECT_FALSE(tree.DialogKey(key));  // not focused
    EXPECT_EQ(key, Qt::Key_Down);
    tree.Focused = true;
    // The walk starts at n2, selected by the click above. Tab and Return are consumed as well but
    // leave the selection where it is.
    for (int k : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Up), int(Qt::Key_Tab), int(Qt::Key_Return)}) {
        key = k;
        EXPECT_TRUE(tree.DialogKey(key));
        EXPECT_EQ(key, 0);
    }
    EXPECT_EQ(tree.Selected(), top[1]);  // n2 → n3 → n2 → n1 (the child of n0 sits above n1)
    // Left and Right act on the selected node: Left closes it, Right opens it.
    tree.SetSelected(top[0]);
    key = Qt::Key_Left;
    tree.DialogKey(key);
    EXPECT_FALSE(top[0]->Opened());
    key = Qt::Key_Right;
    tree.DialogKey(key);
    EXPECT_TRUE(top[0]->Opened());
}

TEST_F(TreeFixture, DisabledTreeOpensButNeverSelects)
{
    Fill(3);
    top[1]->AddNode();
    int fired = 0;
    tree.OnSelect = [&](TQyrTree&, TQyrTreeNode*) { ++fired; };
    tree.Enabled = false;
    tree.MouseDown(100, 18 + 5);
    EXPECT_EQ(tree.Selected(), nullptr);
    tree.MouseDown(5, 18 + 5);
    EXPECT_TRUE(top[1]->Opened());
    // Code can still select in a disabled tree; the event is what stays away.
    tree.SetSelected(top[0]);
    EXPECT_EQ(tree.Selected(), top[0]);
    EXPECT_EQ(fired, 0);
}

TEST_F(TreeFixture, FreedNodesLeaveTheSelectionAndTheRows)
{
    Fill(3);
    tree.SetSelected(top[1]);
    // No refresh follows, so Delete itself has to take the node out of the selection and the row
    // list. Otherwise Paint would read a freed node.
    top[1]->Delete();
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_EQ(tree.VisibleNodesCount(), 2);
    TQyrRecordingCanvas canvas;
    tree.Paint(canvas, QRectF(0, 0, 300, 360));
    EXPECT_EQ(canvas.Lines().filter("text ").size(), 2);
}

TEST_F(TreeFixture, UpdateDefersRowsUntilRead)
{
    Fill(2);
    int repaints = 0;
    tree.OnRepaint = [&] { ++repaints; };
    tree.BeginUpdate();
    for (TQyrTreeNode* n : top) {
        n->AddNode()->SetText("c");
        n->SetOpened(true);
    }
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(tree.VisibleNodesCount(), 4);  // read inside the update: current
    TQyrTreeNode* last = TQyrTreeNode::CreateInsertItem(tree, top[1], "d");
    top[1]->SetOpened(true);
    // The rows are n0, c, n1, c, d, which puts d at index 4.
    EXPECT_EQ(last->VisibleIndex(), 4);
    for (int i = 0; i < 30; ++i)
        top[1]->AddNode();
    top[1]->SetOpened(true);
    // With 35 rows and 20 shown the limit is 15, so 10 is kept. Measured against the 5 rows of the
    // last read, it would be cut to 0.
    tree.SetScrollValue(10);  // scrolling reads the rows too
    EXPECT_EQ(tree.ScrollBar().Value, 10);
    tree.EndUpdate();
    // All changes since BeginUpdate end in a single repaint.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(tree.VisibleNodesCount(), 35);
}

TEST_F(TreeFixture, PaintedRowGeometry)
{
    tree.SetSize(200, 3 * 18);
    TQyrTreeNode* a = TQyrTreeNode::CreateInsertItem(tree, nullptr, "a");
    TQyrTreeNode* b = TQyrTreeNode::CreateInsertItem(tree, a, "b");
    // b has no children; the flag alone gives it the closed triangle.
    b->HasOpenCommand = true;
    a->SetOpened(true);
    tree.SetSelected(b);
    TQyrRecordingCanvas canvas;
    tree.Paint(canvas, QRectF(0, 0, 200, 54));
    const TQyrStyleColors colors;
    const QString back = TQyrRecordingCanvas::Color(colors.BackgroundColor);
    const QString sel = TQyrRecordingCanvas::Color(colors.Selection);
    const QString text = TQyrRecordingCanvas::Color(colors.Text);
    // Positions follow from the level and the row height of 18. A row starts at 18 × level and its
    // caption 18 further: b at level 1 has its box at 18, 182 wide, and its text at 36, 164 wide.
    // The background reaches one pixel past each side, hence 202 by 56.
    const QStringList expected = {
        "fillrect -1 -1 202 56 " + back + " @1",
        "roundrect 0 0 200 18 4 " + back + " @1",
        "polygon " + text + " @1 8.3 13.7 15 7 15 13.7",  // opened
        "text 18 0 182 18 " + text + " L C \"a\" @1",
        "roundrect 18 18 182 18 4 " + sel + " @1",
        "polygon " + text + " @1 27 24 27 32 33 28",  // closed, indented by one row height
        "text 36 18 164 18 " + text + " L C \"b\" @1",
    };
    EXPECT_EQ(canvas.Lines(), expected);

    tree.Enabled = false;
    // The canvas collects lines, so without this the indices below would read the picture of the
    // enabled tree.
    canvas.Clear();
    tree.Paint(canvas, QRectF(0, 0, 200, 54));
    EXPECT_EQ(canvas.Lines()[1], "roundrect 0 0 200 18 4 " + back + " @1");  // rows stay opaque
    // Disabling halves the opacity of the expander and the caption; their geometry and colour stay
    // the same.
    EXPECT_EQ(canvas.Lines()[2], "polygon " + text + " @0.5 8.3 13.7 15 7 15 13.7");
    EXPECT_EQ(canvas.Lines()[3], "text 18 0 182 18 " + text + " L C \"a\" @0.5");
}

TEST_F(TreeFixture, NewTreePaintsTheBackgroundOnly)
{
    tree.SetSize(100, 100);
    EXPECT_EQ(tree.VisibleNodesCount(), 0);
    EXPECT_FALSE(tree.ScrollBar().Visible);
    EXPECT_EQ(tree.Selected(), nullptr);
    TQyrRecordingCanvas canvas;
    tree.Paint(canvas, QRectF(0, 0, 100, 100));
    // The background is drawn even without rows, 100 + 2 pixels each way.
    EXPECT_EQ(canvas.Lines().size(), 1);
    EXPECT_TRUE(canvas.Lines()[0].startsWith("fillrect -1 -1 102 102"));
}

}  // namespace
