// The widgets offscreen, driven through QTest: the tree's clicks, keys,
// wheel and scroll bar, the edit's key filter, the dock's flow, the combo
// box's Tab, and one screenshot of a tree beside a dock.

#include "ClientTestApp.h"

#include "client/QyrButtonDockView.h"
#include "client/QyrButtonView.h"
#include "client/QyrCheckBoxView.h"
#include "client/QyrComboBoxView.h"
#include "client/QyrEditView.h"
#include "client/QyrSplitterView.h"
#include "client/QyrTreeView.h"
#include "pages/QyrPageUtils.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A window with a tree 20 rows high and a line edit after it.
struct TreeView : ::testing::Test
{
    // Members are built in declaration order, so this line must stay above window: a QWidget needs
    // an existing QApplication.
    QApplication& app = ClientApp();  // before any widget
    QWidget window;
    TQyrTreeView* view = nullptr;
    QLineEdit* after = nullptr;
    // Nodes in the order Fill made them. A second Fill appends, so after Fill(10) and Fill(20)
    // top[10] is the second node captioned n0.
    std::vector<TQyrTreeNode*> top;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TQyrTreeView;
        view->setFixedSize(300, 20 * TQyrTree::RowHeight);
        after = new QLineEdit;
        layout->addWidget(view);
        layout->addWidget(after);
        window.show();
        // The tests read widths, visibility and focus, which are settled only once the window is
        // up. A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Fill(int ACount)
    {
        for (int i = 0; i < ACount; ++i)
            top.push_back(TQyrTreeNode::CreateInsertItem(view->Model(), nullptr, QStringLiteral("n%1").arg(i)));
        view->Model().RefreshVisibleNodes();
    }
    // AX and ARow are positions on the desk, not a node index: row 0 is whatever row is drawn at
    // the top. The 18 has to equal TQyrTree::RowHeight, and 9 aims at the middle of the row, so
    // row 2 is clicked at y = 45.
    void Click(double AX, int ARow)
    {
        QTest::mouseClick(view->Desk(), Qt::LeftButton, {}, QPoint(int(AX), ARow * 18 + 9));
    }
};

TEST_F(TreeView, ScrollBarShowsOnlyWhenTheRowsDoNotFit)
{
    Fill(10);
    EXPECT_FALSE(view->ScrollBar()->isVisible());
    EXPECT_EQ(view->Desk()->width(), 300);
    // Adds to the ten nodes already there, giving 30 rows for a view of 20. The model's Max counts
    // all 30 rows, while the widget's maximum is the highest first row, 30 - 20 = 10.
    Fill(20);
    EXPECT_TRUE(view->ScrollBar()->isVisible());
    EXPECT_EQ(view->Model().ScrollBar().Max, 30);
    EXPECT_EQ(view->ScrollBar()->maximum(), 10);  // the last 20 rows in view
    EXPECT_LT(view->Desk()->width(), 300);
    // Moving the widget's bar has to reach the model, which keeps its own scroll value.
    view->ScrollBar()->setValue(4);
    EXPECT_EQ(view->Model().ScrollBar().Value, 4);
}

TEST_F(TreeView, ClicksSelectAndToggle)
{
    Fill(3);
    // The new child stays out of sight because top[1] is still closed. Opening it later takes the
    // visible count from 3 to 4.
    top[1]->AddNode()->SetText("child");
    QList<TQyrTreeNode*> selected;
    view->Model().OnSelect = [&](TQyrTree&, TQyrTreeNode* ANode) { selected << ANode; };
    Click(100, 2);
    EXPECT_EQ(view->Model().Selected(), top[2]);
    EXPECT_TRUE(view->hasFocus());
    // x = 5 falls in the expander zone of a top-level row and x = 100 on its caption, so this
    // click toggles the node without selecting it.
    Click(5, 1);
    EXPECT_TRUE(top[1]->Opened());
    EXPECT_EQ(view->Model().VisibleNodesCount(), 4);
    Click(100, 10);  // below the rows
    // A single entry shows that neither the expander click nor the click on empty space raised
    // OnSelect.
    EXPECT_EQ(selected, QList<TQyrTreeNode*>({top[2]}));

    view->SetTreeEnabled(false);
    Click(100, 0);
    Click(5, 1);  // the expander zone still works
    EXPECT_FALSE(top[1]->Opened());
    // Selecting through the model is tried as well as clicking: the log must still hold just the
    // entry from before the tree was disabled.
    view->Model().SetSelected(top[0]);
    EXPECT_EQ(selected.size(), 1);  // no OnSelect while disabled
}

TEST_F(TreeView, KeysStayInTheFocusedTree)
{
    Fill(3);
    auto* button = new QPushButton("default", &window);
    button->setDefault(true);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    view->setFocus();
    view->Model().SetSelected(top[0]);
    // From row 0 the keys go to 1, 2 and back to 1, so both directions are checked by one final
    // selection.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->Model().Selected(), top[1]);
    // Qt normally moves the focus on Tab and Backtab. The tree has to keep it, and Return must not
    // end up as a click on the button.
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Backtab);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(pressed, 0);
    after->setFocus();
    QTest::keyClick(after, Qt::Key_Down);
    EXPECT_EQ(view->Model().Selected(), top[1]);
}

TEST_F(TreeView, OneRowPerWheelEvent)
{
    Fill(30);
    const QPoint at(50, 50);
    // A negative delta scrolls down. The steps are 0 to 1, 1 to 2 and back to 1: the size of the
    // delta does not count, so -720 moves one row just as -120 does.
    for (int delta : {-120, -720, 240}) {
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    EXPECT_EQ(view->Model().ScrollBar().Value, 1);
    EXPECT_EQ(view->ScrollBar()->value(), 1);
}

TEST_F(TreeView, ChildrenAddedWhileOpeningShowAtOnce)
{
    Fill(1);
    // The node has no children when it is clicked, so the flag is set first to let it open and
    // raise OnOpenClose.
    top[0]->HasOpenCommand = true;
    view->Model().OnOpenClose = [](TQyrTree&, TQyrTreeNode* ANode) {
        // The handler loads only on opening and only while the node is empty, so reopening it
        // would not add the three children twice. The count after the click is 1 + 3 = 4 with no
        // refresh by the test.
        if (ANode->Opened() && ANode->ChildCount() == 0)
            for (int i = 0; i < 3; ++i)
                ANode->AddNode()->SetText("loaded");
    };
    Click(5, 0);
    EXPECT_EQ(view->Model().VisibleNodesCount(), 4);
    TQyrTreeNode* r = nullptr;
    EXPECT_FALSE(view->Model().FindNode(nullptr, TQyrTreeFindMode::fmVisibleNext, r));
}

TEST(EditView, KeysThroughTheFilter)
{
    ClientApp();
    using namespace QyrPageCellType;
    struct TCase
    {
        TQyrPageCellType Type;
        const char* Keys;
        const char* Text;
    };
    // Letters are dropped from numbers and dates. The comma is dropped from an integer, so
    // "-12a,5" closes up to "-125", but stays in a currency value. Plain text passes unchanged.
    const TCase cases[] = {
        {ctInt, "-12a,5", "-125"},
        {ctCurr, "1,5x", "1,5"},
        {ctDate, "0103a24", "010324"},
        {ctText, "a,b", "a,b"},
    };
    for (const TCase& c : cases) {
        // A new edit for each case keeps the text of one case out of the next.
        TQyrEditView edit;
        edit.Model().DataType = c.Type;
        edit.show();
        QTest::keyClicks(&edit, QString::fromLatin1(c.Keys));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.Text)) << c.Keys;
    }
    // Backspace edits a number; Enter dots a date and filters; t is today.
    TQyrEditView number;
    number.Model().DataType = ctInt;
    QTest::keyClicks(&number, "123");
    QTest::keyClick(&number, Qt::Key_Backspace);
    EXPECT_EQ(number.text(), "12");
    TQyrEditView date;
    date.Model().DataType = ctDate;
    int filtered = 0;
    date.Model().OnFilter = [&](TQyrEdit&) { ++filtered; };
    // The fixed clock makes the date keys repeatable, and the last day of the year forces a carry
    // into both month and year.
    date.Model().SetClock([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 0)); });
    QTest::keyClicks(&date, "31122026");
    QTest::keyClick(&date, Qt::Key_Return);
    EXPECT_EQ(date.text(), "31.12.2026");
    EXPECT_EQ(filtered, 1);
    // The edit and the clock both stand at 31.12.2026 here, so the expected 01.01.2027 is one day
    // after either.
    QTest::keyClick(&date, Qt::Key_M);
    EXPECT_EQ(date.text(), "01.01.2027");
}

TEST(ControlViews, DockCheckBoxAndButton)
{
    ClientApp();
    QWidget window;
    window.resize(200, 300);
    auto* dock = TQyrButtonDockView::Place(&window);
    // A second button would start at 8 + 90 + 4 = 102 and need 102 + 90 + 4 = 196, more than 200 -
    // 8 = 192, so each button gets a row of its own. Rows are 35 apart (30 high plus 5), which
    // makes the dock 8 + 3 * 35 = 113 high.
    for (int i = 0; i < 3; ++i) {
        auto* b = new TQyrButtonView(dock);
        b->setFixedWidth(90);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(dock->width(), 200);
    EXPECT_EQ(dock->height(), 113);
    const auto buttons = dock->findChildren<TQyrButtonView*>();
    EXPECT_EQ(buttons[0]->pos(), QPoint(8, 8));
    EXPECT_EQ(buttons[1]->pos(), QPoint(8, 43));
    EXPECT_EQ(buttons[2]->pos(), QPoint(8, 78));
    EXPECT_EQ(buttons[0]->height(), 30);
    buttons[0]->Model().Right = QyrRight::brWrite;
    buttons[0]->Model().StatusEnabled = "b";
    EXPECT_TRUE(buttons[0]->OpEnabled(QyrGridStatus::gsBrowse));
    EXPECT_FALSE(buttons[0]->OpEnabled(QyrGridStatus::gsEditing));
    // The widget's own enabled state must agree with the last OpEnabled answer.
    EXPECT_FALSE(buttons[0]->isEnabled());

    TQyrCheckBoxView box;
    // Reading does not echo what was set: "j" counts as checked, and a checked box reports "Y".
    box.SetValue("j");
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.Value(), "Y");
    box.SetValue("N");
    EXPECT_EQ(box.Value(), "N");
    EXPECT_EQ(box.height(), 23);
}

TEST(ControlViews, ComboTabTakesTheHighlightedItem)
{
    ClientApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new TQyrComboBoxView;
    combo->addItems({"one", "two", "three"});
    combo->Model().TabCloses = true;
    layout->addWidget(combo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    combo->setFocus();
    combo->showPopup();
    // This moves only the highlight in the popup; the combo's own index stays at the first item
    // until Tab takes the highlighted one over. The key therefore goes to the popup's view, not to
    // the combo.
    combo->view()->setCurrentIndex(combo->model()->index(2, 0));
    QTest::keyClick(combo->view(), Qt::Key_Tab);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_TRUE(combo->Model().WithTabClosed);
    EXPECT_FALSE(combo->view()->isVisible());
}

TEST(ControlViews, SplittersPlaceTheirPanesAndDocks)
{
    ClientApp();
    TQyrSplitterView horz(false);
    horz.resize(400, 300);
    horz.SetPanel1Size(150);
    horz.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&horz));
    EXPECT_EQ(horz.GetPanel2X(), 150 + 1 + 5 + 1);  // the bar with its margins of 1
    EXPECT_EQ(horz.Dock1()->height(), 8);           // an empty dock
    // The pane's dock lies above the panel even when empty, so the panel starts at y = 8 and keeps
    // 300 - 8 = 292 of the height.
    EXPECT_EQ(horz.Panel1()->geometry(), QRect(0, 8, 150, 292));
    EXPECT_EQ(horz.Panel2()->width(), 400 - 157);

    TQyrSplitterView vert(true);
    vert.resize(400, 300);
    vert.SetPanel1Size(100);
    auto* b = new TQyrButtonView(vert.Dock2());
    b->setFixedWidth(90);
    vert.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vert));
    // The docks are laid out again now that their sizes are final, and processEvents lets pending
    // layout work finish before positions are read.
    vert.RefreshDocks();
    QApplication::processEvents();
    EXPECT_EQ(vert.Dock2()->height(), 43);
    // One button row makes the dock 8 + 35 = 43 high. Unlike the side-by-side case, the bar counts
    // here with its bare 5 pixels, without margins.
    EXPECT_EQ(vert.Panel2()->mapTo(&vert, QPoint(0, 0)), QPoint(0, 100 + 5 + 43));
    // Dragging the bar resizes the pane before it.
    QWidget* bar = vert.childAt(10, 102);
    // The bar covers y 100 to 104, so (10, 102) hits its middle. The mouse calls below need a real
    // widget, hence the fatal check.
    ASSERT_NE(bar, nullptr);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 2));
    // Positions are relative to the bar: from y = 2 to 32 is 30 pixels down, taking the first pane
    // from 100 to 130.
    QTest::mouseMove(bar, QPoint(10, 32));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, 32));
    QApplication::processEvents();
    EXPECT_EQ(vert.Panel1()->parentWidget()->height(), 130);
}

// A three-level tree beside a dock with buttons, an edit and a check box,
// written to the build folder as client_foundation.png.
TEST(Screenshot, TreeBesideADock)
{
    ClientApp();
    TQyrSplitterView splitter(false);
    splitter.resize(640, 360);
    splitter.SetPanel1Size(260);
    auto* tree = TQyrTreeView::Place(splitter.Panel1());
    TQyrTree& model = tree->Model();
    // The 30 nodes (3 groups, 9 items, 18 details) and their open states are set inside one
    // update; the selection follows after EndUpdate.
    model.BeginUpdate();
    const char* groups[] = {"Customers", "Orders", "Reports"};
    for (const char* g : groups) {
        TQyrTreeNode* group = TQyrTreeNode::CreateInsertItem(model, nullptr, g);
        for (int i = 1; i <= 3; ++i) {
            TQyrTreeNode* item = TQyrTreeNode::CreateInsertItem(model, group, QStringLiteral("%1 %2").arg(g).arg(i));
            for (int j = 1; j <= 2; ++j)
                TQyrTreeNode::CreateInsertItem(model, item, QStringLiteral("Detail %1.%2").arg(i).arg(j));
        }
    }
    model.Root().GetChilds(0)->SetOpened(true);
    // Child indexes start at 0 but captions at 1, so this opens "Customers 2", and the node
    // selected below is its "Detail 2.1".
    model.Root().GetChilds(0)->GetChilds(1)->SetOpened(true);
    model.Root().GetChilds(1)->GetChilds(0)->HasOpenCommand = true;
    model.EndUpdate();
    model.SetSelected(model.Root().GetChilds(0)->GetChilds(1)->GetChilds(0));

    TQyrButtonDockView* dock = splitter.Dock2();
    for (const char* caption : {"New", "Save", "Delete"}) {
        auto* b = new TQyrButtonView(dock);
        b->setText(caption);
        b->setFixedWidth(80);
    }
    auto* icon = new TQyrButtonView(dock);
    icon->setText(TQyrPageUtils::GetButtonText(u'X', QyrPageSegmentType::stGrid));
    // The font is chosen from the button's text, so setText has to come first.
    icon->setFont(TQyrFonts::ToQFont({TQyrPageUtils::FamilyIcons, 15}, icon->text()));
    icon->setFixedWidth(30);
    auto* edit = new TQyrEditView(dock);
    edit->Model().DataType = QyrPageCellType::ctDate;
    edit->setText("17.12.2026");
    edit->setFixedSize(110, 24);
    auto* check = new TQyrCheckBoxView(dock);
    check->setText("Active");
    check->SetValue("Y");
    check->setFixedWidth(80);
    // Without the tag the check box would fit beside the edit in row 2 (122 + 80 + 4 = 206), and
    // the dock would be 78 high instead of 113.
    check->setProperty("tag", 1337);

    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    splitter.RefreshDocks();
    QApplication::processEvents();
    // Row 1: three buttons and the icon button; the edit no longer fits
    // (294 + 110 + 4 > 373 - 8); the check box's tag 1337 starts row 3.
    EXPECT_EQ(dock->height(), 113);
    // QYR_SCREENSHOT_DIR must be a string literal, as it is joined to the file name at compile
    // time.
    const QString png = QStringLiteral(QYR_SCREENSHOT_DIR "/client_foundation.png");
    ASSERT_TRUE(splitter.grab().save(png)) << png.toStdString();
    std::cout << "screenshot: " << png.toStdString() << std::endl;
}

}  // namespace
