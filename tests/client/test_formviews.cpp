// The form module building its layouts and controls through the widget
// views of a tab panel, offscreen; an interpreter tab of the main window
// handing its form module those views; the automation dump of a tab's grid
// segments and tree.

#include "tests/client/ClientTestApp.h"
#include "tests/client/WriteRights.h"

#include "base/StringIniFile.h"
#include "client/QyrDialogWindow.h"
#include "client/QyrClientAutomation.h"
#include "client/QyrClientTab.h"
#include "client/QyrMainWindow.h"
#include "client/QyrPageView.h"
#include "client/QyrPanel.h"
#include "client/QyrSplitterView.h"
#include "client/QyrTreeView.h"
#include "client/QyrWidgetFormViews.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrModuleServices.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/frm/QyrFrmModule.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageDump.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace QyrInterType;

namespace {

using qyrtest::TWriteRights;

// Builds one interpreter root with the form module and a write-rights module, and gives the form
// module the widget views of a plain panel. The tests run script lines through Run and then look
// at the result from both sides: the widgets through Views, the models through Frm(). Where a view
// must show the module's own model, addresses are compared, so a copy with equal content would
// fail. The views hang on the panel and the module works through the views, which fixes the order
// of setup and teardown.
class FormViews : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    // The root has to start before the last line, because Frm() looks the module up in Root. The
    // panel is shown because a child widget reports isVisible() only while its parents are shown.
    void SetUp() override
    {
        ClientApp();
        SetProcessInterType(itClient);
        StartRoot({QyrRegisterFrmModule, qyrtest::RegisterWriteRights}, itClient);
        UseScriptedUi();
        Panel.resize(900, 700);
        Panel.show();
        Views = std::make_unique<TQyrWidgetFormViews>(Panel);
        Frm()->SetFormViews(Views.get());
    }
    // The module got only a raw pointer to the views, so the root is stopped first and the views
    // are released after it.
    void TearDown() override
    {
        StopRoot();
        Views.reset();
    }
    // Looks the module up anew on each call; the cast gives null if the root has no "frm" module,
    // and the tests use the result unchecked.
    TQyrFrmModule* Frm() const { return dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm"))); }
    void Run(const QString& ACode) { Root->Execute(ACode, false); }

    QWidget Panel;
    // Declared after Panel, so it is destroyed before the panel it was built on.
    std::unique_ptr<TQyrWidgetFormViews> Views;
};

TEST_F(FormViews, TreePageLayoutShowsTheModulesModels)
{
    // The w=250 of the script comes back below as the size of the splitter's first pane.
    Run(QStringLiteral("#frm w=250\n#page\n#page_prim\n#page_cat c=Orders\n#page_ready"));
    ASSERT_NE(Views->Splitter(), nullptr);
    EXPECT_EQ(Views->Splitter()->Model().Panel1Size(), 250);
    ASSERT_NE(Views->TreeView(), nullptr);
    EXPECT_EQ(&Views->TreeView()->Model(), Frm()->Tree());
    EXPECT_EQ(&Views->PageView()->Model(), Frm()->Page());
    EXPECT_FALSE(Views->CheckEdit()->isVisible());
    // A new layout removes the widgets; the models of the old one go after them.
    Run(QStringLiteral("#frm y=page"));
    EXPECT_EQ(Views->TreeView(), nullptr);
    ASSERT_NE(Views->SingleSplitter(), nullptr);
    // The one-pane holder and the hidden hint panel.
    EXPECT_EQ(Panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);
    // Frm()->Page() is read again here: the page view must show the page of the new layout, not
    // the one it showed before.
    EXPECT_EQ(&Views->PageView()->Model(), Frm()->Page());
}

TEST_F(FormViews, ConsoleAndLiveWindow)
{
    Ui.Answer(QStringLiteral("Y"));
    Run(QStringLiteral("#frm y=console\n#cout c=one wts=Y\n#cout c=two wts=Y"));
    ASSERT_NE(Views->ConsoleEdit(), nullptr);
    EXPECT_TRUE(Views->ConsoleEdit()->isReadOnly());
    // Changed() is called by hand before the edit is read; the two script lines then stand in it
    // as two lines without a trailing break.
    Frm()->ConsoleMemo()->Changed();
    EXPECT_EQ(Views->ConsoleEdit()->toPlainText(), QStringLiteral("one\ntwo"));

    Run(QStringLiteral("#frm y=live"));
    ASSERT_NE(Views->CommandEdit(), nullptr);
    EXPECT_FALSE(Views->CommandEdit()->isReadOnly());
    // Text set in the widget must arrive in the module's command memo, because the execute button
    // runs what was typed there.
    Views->CommandEdit()->setPlainText(QStringLiteral("#coutl typed"));
    EXPECT_EQ(Frm()->CommandMemo()->Lines(), QStringList{QStringLiteral("#coutl typed")});
    QTest::mouseClick(Views->ExecuteButton(), Qt::LeftButton);
    // The comparison is exact: the live window's console holds the output of the typed command
    // alone, without "one" and "two" from the console form before it.
    EXPECT_EQ(Views->ConsoleEdit()->toPlainText(), QStringLiteral("typed"));
}

TEST_F(FormViews, ControlsGoIntoTheDocks)
{
    // ControlWidget counts in script order: the pdf button is 0, the edit 1, the check box 2. The
    // quoted s= text of the button is only stored here; it runs when the button is clicked.
    Run(QStringLiteral("#frm\n#btn y=pdf s=\"#edt n=made z=1\"\n#edt n=Name z=Anna\n#chk n=Paid c=Paid z=Y"));
    auto* pdf = qobject_cast<QPushButton*>(Views->ControlWidget(0));
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->text(), QString(QChar(0xF1C1)));
    EXPECT_EQ(pdf->width(), 30);
    // The two kinds of control part here: the button goes into the second dock, the edit into the
    // first.
    EXPECT_EQ(pdf->parentWidget(), Views->Splitter()->Dock2());
    EXPECT_EQ(Views->ControlWidget(1)->parentWidget(), Views->Splitter()->Dock1());
    auto* edit = qobject_cast<QLineEdit*>(Views->ControlWidget(1));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Bert"));
    // The control was created as "Name" and is read as "name", so control names ignore case. The
    // value is the text just set in the widget, not the "Anna" of the script.
    EXPECT_EQ(Root->ReplaceFunctions(QStringLiteral("$EDT(name)")), QStringLiteral("Bert"));
    auto* box = qobject_cast<QCheckBox*>(Views->ControlWidget(2));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    // A check box is read as text too: z=Y checked it at the start, and unchecking the widget
    // turns the value into "N".
    EXPECT_EQ(Root->ReplaceFunctions(QStringLiteral("$EDT(Paid)")), QStringLiteral("N"));
    // The mouse over a control shows its hint.
    Run(QStringLiteral("#btn c=Save h=\"Saves the rows\""));
    QEvent enter(QEvent::Enter);
    // sendEvent delivers the event before it returns, so the hint can be checked on the next line
    // without moving a real mouse or running the event loop.
    QCoreApplication::sendEvent(Views->ControlWidget(3), &enter);
    EXPECT_EQ(Frm()->HintText(), QStringLiteral("Saves the rows"));
    EXPECT_TRUE(Views->HintPanel()->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Views->ControlWidget(3), &leave);
    EXPECT_FALSE(Views->HintPanel()->isVisible());
    QTest::mouseClick(pdf, Qt::LeftButton);
    // Four controls came from the two scripts: pdf, Name, Paid and Save. The click ran the pdf
    // button's stored "#edt n=made z=1", which added the fifth.
    EXPECT_EQ(Frm()->ControlCount(), 5);
    // The status is reported to the module directly, as no grid is edited here; a changed page
    // locks the edit.
    Frm()->PageStatus(Frm()->Page(), TQyrGridStatus::gsChanged);
    EXPECT_FALSE(edit->isEnabled());
}

// A main window whose tabs' roots carry the real form module; stored
// commands come from Commands.
class TabForms : public qyrtest::TScriptTest<::testing::Test>
{
protected:
    // The modules are registered in the context before the window exists, because each root made
    // by NewRoot takes its modules from that context.
    void SetUp() override
    {
        ClientApp();
        SetProcessInterType(itClient);
        QyrRegisterFrmModule(Context().Modules());
        qyrtest::RegisterWriteRights(Context().Modules());
        UseScriptedUi();
        TQyrClientProgram program;
        // Called by the window when it needs an interpreter; the caller owns the returned root,
        // which already carries its modules.
        program.NewRoot = [this] {
            auto root = std::make_unique<TQyrInterpreter>(itClient, &Context());
            TQyrInterpreterModuleList::CreateModule(root.get());
            return root;
        };
        // An unknown name returns false and leaves ACode untouched. A stored command is one string
        // split at its line breaks, so a test must insert it into Commands before a tab asks for
        // it.
        program.GetCommand = [this](const QString& AName, QStringList& ACode) {
            if (!Commands.contains(AName))
                return false;
            ACode = Commands.value(AName).split(u'\n');
            return true;
        };
        Window = std::make_unique<TQyrMainWindow>(program);
        Window->resize(1000, 700);
        Window->show();
    }
    // The window holds callbacks that capture this fixture, so it is destroyed here while Commands
    // and the context still exist.
    void TearDown() override { Window.reset(); }
    static TQyrFrmModule* FrmOf(TQyrClientTab* ATab)
    {
        return dynamic_cast<TQyrFrmModule*>(ATab->Inter()->GetModule(QStringLiteral("frm")));
    }
    // Gives a missing file the single line "(missing)", so that it can't pass for an empty one.
    // One trailing line break is dropped: "X\n" gives one line, while "\n" and an empty file both
    // give an empty list.
    static QStringList ReadLines(const QString& APath)
    {
        QFile f(APath);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("(missing)")};
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }

    std::unique_ptr<TQyrMainWindow> Window;
};

TEST_F(TabForms, AFormBuiltByScriptInATabIsMadeOfWidgets)
{
    Commands.insert(QStringLiteral("former"), QStringLiteral("#frm c=Kunden\n#btn c=Save\n#edt n=Name z=Anna"));
    TQyrClientTab* tab = Window->NewTab(QString(), QStringLiteral("former"));
    ASSERT_NE(FrmOf(tab), nullptr);
    // The script names no y=, so this is the layout a plain #frm gets.
    EXPECT_EQ(FrmOf(tab)->Layout(), TQyrFormLayout::flTreePage);
    QPushButton* save = nullptr;
    for (auto* b : tab->FPanelDesk->findChildren<QPushButton*>())
        if (b->text() == u"Save")
            save = b;
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isVisible());
    // Exactly one edit in the whole tab is required, so front() below is the script's Name
    // control.
    auto edits = tab->FPanelDesk->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.front()->text(), "Anna");
    // The tree view shows the module's tree (the views have no Q_OBJECT: cast each).
    std::vector<TQyrTreeView*> trees;
    for (QWidget* w : tab->FPanelDesk->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<TQyrTreeView*>(w))
            trees.push_back(t);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(&trees.front()->Model(), FrmOf(tab)->Tree());
    // A second form in the same tab replaces the widgets of the first.
    Commands.insert(QStringLiteral("console"), QStringLiteral("#frm y=console ncd=Y\n#cout c=hello wts=Y"));
    tab->DoCommand(QStringLiteral("console"));
    // Widgets given to deleteLater stay children until their DeferredDelete event is handled.
    // Delivering these events now keeps the search below from finding edits of the old form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tab->FPanelDesk->findChildren<QLineEdit*>().isEmpty());
    const auto consoles = tab->FPanelDesk->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(consoles.size(), 1);
    EXPECT_TRUE(consoles.front()->isReadOnly());
    // Closing the tab frees the form with its widgets.
    tab->CloseTab();
    // The tab leaves the list through the event loop, so the test polls. The two minutes are an
    // upper limit; the wait ends as soon as the list is empty.
    QTRY_VERIFY_WITH_TIMEOUT(Window->Tabs().empty(), 120000);
}

TEST_F(TabForms, DumpWritesEveryGridSegmentAndTheTree)
{
    Commands.insert(QStringLiteral("orders"),
                    QStringLiteral("#frm w=200\n#page\n#page_prim\n#page_cat c=Orders"));
    // This tab also takes the first number, which is why the files checked below for the second
    // one start with "tab2-".
    Window->NewTab(QString(), QStringLiteral("orders"));  // a tab without grids
    TQyrClientTab* tab = Window->NewTab(QString(), QStringLiteral("orders"));
    TQyrFrmModule* frm = FrmOf(tab);
    ASSERT_NE(frm->Page(), nullptr);
    TQyrPageSegments* segs = frm->Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments();
    // Adds a segment at the end and returns its grid. The type is set before Grid() is asked for,
    // and the order of the calls matters because an unnamed segment is filed under its position.
    auto grid = [&](const QString& AName) {
        TQyrPageSegment* seg = segs->Add();
        seg->SegmentName = AName;
        seg->SetSegmentType(TQyrPageSegmentType::stGrid);
        return seg->Grid();
    };
    TQyrSimpleGrid* orders = grid(QStringLiteral("orders"));
    orders->Columns()->AddColumn(QStringLiteral("nr"), QStringLiteral("Nr"), QString(), true, true, 50, 0);
    // Added with false as the fifth argument, unlike its neighbours, and absent from the expected
    // file: the dump leaves hidden columns out.
    orders->Columns()->AddColumn(QStringLiteral("id"), QStringLiteral("Id"), QString(), true, false, 0, 0);
    orders->Columns()->AddColumn(QStringLiteral("text"), QStringLiteral("Text"), QString(), true, true, 90, 0);
    TQyrSgColumn* amount = orders->Columns()->AddColumn(QStringLiteral("amount"), QStringLiteral("Menge\tStück"),
                                                        QString(), true, true, 60, 0);
    // The cells hold what would break a tab-separated file: a line break in row 1 and a backslash
    // in row 2. Row 3 has an empty text for the filter to drop.
    const char* rows[][4] = {{"1", "A", "eins\nzwei", "1234"}, {"2", "B", "back\\slash", "5"}, {"3", "C", "", "9"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            orders->GetDataCells(c, r)->SetText(QString::fromUtf8(rows[r][c]));
    // With the integer type the raw "1234" is expected in the file as "1 234": the dump writes the
    // displayed text, not the stored one.
    amount->SetCellType(TQyrPageCellType::ctInt);
    amount->CellAlignment = TQyrAlignment::taRightJustify;
    // The filter hides row 3: the dump shows the rows as displayed.
    orders->SetFilterStatement(QStringLiteral("[Text]\r\nfilter=notempty\r\n"));
    ASSERT_EQ(orders->DisplayCount(), 2);
    // It writes no file but still counts as a position: orders is 1, this text segment 2, so the
    // unnamed grid after it becomes "seg3".
    segs->Add()->SetSegmentType(TQyrPageSegmentType::stText);  // no grid: no file
    grid(QString())->Columns()->AddColumn(QStringLiteral("x"), QStringLiteral("X"), QString(), true, true, 10, 0);
    // Each character unfit for a file name becomes an underscore: the two dots and the slash turn
    // "../Orders" into "___Orders", which also keeps the file inside the folder.
    grid(QStringLiteral("../Orders"));
    // Differs from "orders" only in case, which a file system may treat as the same name, so its
    // file gets the suffix "_2".
    grid(QStringLiteral("ORDERS"));

    TQyrTree& tree = *frm->Tree();
    TQyrTreeNode* kunden = TQyrTreeNode::CreateInsertItem(tree, nullptr, QStringLiteral("Kunden"));
    TQyrTreeNode* anna = TQyrTreeNode::CreateInsertItem(tree, kunden, QStringLiteral("Anna"));
    TQyrTreeNode::CreateInsertItem(tree, anna, QStringLiteral("hidden: Anna is closed"));
    TQyrTreeNode::CreateInsertItem(tree, kunden, QStringLiteral("Bert\tB"));
    TQyrTreeNode::CreateInsertItem(tree, nullptr, QStringLiteral("Lieferanten"));
    // Only Kunden is opened. Its children are therefore written, indented by two spaces, while the
    // node below the closed Anna is left out.
    kunden->SetOpened(true);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteClientDump(*Window, dir.path());
    const QString d = dir.path() + u'/';
    EXPECT_EQ(ReadLines(d + QStringLiteral("tab2-orders.tsv")),
              (QStringList{QStringLiteral("Nr\tText\tMenge\\tStück"), QStringLiteral("1\teins\\nzwei\t1 234"),
                           QStringLiteral("2\tback\\\\slash\t5")}));
    // Unnamed: its position among the segments; names made safe and unique.
    EXPECT_EQ(ReadLines(d + QStringLiteral("tab2-seg3.tsv")), (QStringList{QStringLiteral("X")}));
    EXPECT_EQ(ReadLines(d + QStringLiteral("tab2-___Orders.tsv")), QStringList());  // no column: an empty header line
    EXPECT_EQ(ReadLines(d + QStringLiteral("tab2-ORDERS_2.tsv")), QStringList());
    // The four are orders, seg3, ___Orders and ORDERS_2; neither the text segment nor the first
    // tab may add one.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tsv")}).size(), 4);
    EXPECT_EQ(ReadLines(d + QStringLiteral("tab2-tree.txt")),
              (QStringList{QStringLiteral("Kunden"), QStringLiteral("  Anna"), QStringLiteral("  Bert\\tB"),
                           QStringLiteral("Lieferanten")}));
    // The first tab's page has no grid, its tree no node.
    EXPECT_EQ(ReadLines(d + QStringLiteral("tab1-tree.txt")), QStringList());
    // Each text comes back by undoing the four escapes.
    EXPECT_EQ(QyrDumpEscape(QStringLiteral("a\\b\tc\nd\re")), QStringLiteral("a\\\\b\\tc\\nd\\re"));
}

}  // namespace

TEST_F(FormViews, DialogWaitsUntilItsButtonClosesIt)
{
    TStringIniFile settings;
    Frm()->SetUserSettings(&settings);
    Commands.insert(QStringLiteral("ask"), QStringLiteral("#frm y=page\n#btn c=OK s=\"#dlg_close z=OK\""));
    // While the dialog waits, a person presses its button.
    QString shownTitle;
    // Queued before Run, because the #dlg command returns only after the dialog has closed. The
    // timer fires inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&shownTitle] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownTitle = dialog->windowTitle();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("OK"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    // The z= of #dlg_close is the dialog's result, and n=res names the variable that receives it.
    Run(QStringLiteral("#frm\n#dlg title=Ask cmd=ask n=res d=DlgAsk"));
    EXPECT_EQ(shownTitle, QStringLiteral("Ask"));
    EXPECT_EQ(ModuleOf<TWriteRights>(QStringLiteral("var")).Vars.value(QStringLiteral("res")), QStringLiteral("OK"));
    // The bounds of the shown dialog are kept under d: the defaults here.
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("DlgAsk"), QStringLiteral("Width"), 0), 300);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("DlgAsk"), QStringLiteral("Height"), 0), 400);
    // A dialog closed by its own command is never waited for; the tab's
    // form stays as it was.
    Commands.insert(QStringLiteral("quick"), QStringLiteral("#frm y=page\n#dlg_close z=Fast"));
    // No timer is needed: #dlg_close already runs while the command builds its form, so Run
    // returns by itself.
    Run(QStringLiteral("#dlg cmd=quick n=res"));
    EXPECT_EQ(ModuleOf<TWriteRights>(QStringLiteral("var")).Vars.value(QStringLiteral("res")), QStringLiteral("Fast"));
    // The "#frm y=page" of the quick command was built in the dialog; the splitter of the tab's
    // own form must still be there.
    ASSERT_NE(Views->Splitter(), nullptr);
}

TEST_F(TabForms, ScriptDialogTakesTheMainWindowsScale)
{
    // The dialog reports its desk's font while a person looks at it, then
    // its button closes it.
    Commands.insert(QStringLiteral("ask"),
                    QStringLiteral("#frm y=page\n#edt n=Name z=Anna\n#btn c=OK s=\"#dlg_close z=OK\""));
    Commands.insert(QStringLiteral("asker"), QStringLiteral("#frm y=page\n#dlg title=Ask cmd=ask n=res"));
    // The dock's font (the desk's, taken over) and the styled edit's own
    // font size, whose style names 12 pixels.
    struct TSizes { double Dock = 0; int Edit = 0; };
    // Opens the dialog once at the given scale and returns the fonts measured in it. Both sizes
    // stay 0 if no dialog with exactly one edit was found, which the checks below would notice.
    const auto fontsAt = [this](int AScale) -> TSizes {
        Window->SetScale(AScale);
        TSizes sizes;
        // The timer writes into the local sizes by reference. That holds because the lambda can't
        // return before NewTab has run the script, and the script waits in the dialog until the
        // timer has clicked OK.
        QTimer::singleShot(0, [&sizes] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            const auto edits = dialog->findChildren<QLineEdit*>();
            if (edits.size() == 1) {
                const QFont font = edits.front()->parentWidget()->font();
                // A font set in pixels reports a point size of -1, so the pixel size is taken
                // then. The checks compare ratios, so the unit doesn't matter as long as it is the
                // same at each scale.
                sizes.Dock = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
                // Qt applies a style sheet's font when the widget is polished; without this call
                // the size read next could be the one from before the style.
                edits.front()->ensurePolished();
                sizes.Edit = edits.front()->font().pixelSize();
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("OK"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        TQyrClientTab* tab = Window->NewTab(QString(), QStringLiteral("asker"));
        tab->CloseTab();
        // Waits until the closed tab is gone, so that the next call starts with an empty window.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Window->Tabs().empty(); }, 120000));
        return sizes;
    };
    const TSizes normal = fontsAt(100);
    ASSERT_GT(normal.Dock, 0);
    EXPECT_EQ(normal.Edit, 12);
    const TSizes twice = fontsAt(200);
    EXPECT_DOUBLE_EQ(twice.Dock, 2 * normal.Dock);
    EXPECT_EQ(twice.Edit, 24);
    const TSizes half = fontsAt(50);
    // Half a unit of tolerance leaves room for rounding when scaling down, while the styled size
    // must be exact: 12 pixels at 50 percent are 6.
    EXPECT_NEAR(half.Dock, normal.Dock / 2, 0.5);
    EXPECT_EQ(half.Edit, 6);
    // The main window keeps its scale.
    EXPECT_EQ(Window->Scale(), 50);
}
