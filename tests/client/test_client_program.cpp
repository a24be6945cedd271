// The client program's widgets offscreen: the message, question and
// progress dialog, the login dialog, the main window with its menu, log view
// and interpreter tabs (commands queued by Enter, unknown commands, closing),
// and one screenshot of the main window (client_program.png).

#include "ClientTestApp.h"

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "client/QyrClientAutomation.h"
#include "client/QyrClientTab.h"
#include "client/QyrLogView.h"
#include "client/QyrMainWindow.h"
#include "client/QyrMenuView.h"
#include "client/QyrQtUserInterface.h"
#include "client/frmDebugLog.h"
#include "client/frmDebugText.h"
#include "client/frmLogin.h"
#include "client/frmQyrDialog.h"
#include "interp/QyrInterpreter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Runs AAct on the modal dialog once it is shown.
void OnModal(std::function<void(TfrmQyrDialog&)> AAct)
{
    // A zero timer fires only when an event loop runs. Callers therefore arm it before the
    // blocking dialog call, and the dialog's own loop then delivers it while that dialog is the
    // active modal widget. Armed afterwards, it would come too late, because the blocking call
    // waits for an answer.
    QTimer::singleShot(0, [AAct = std::move(AAct)] {
        auto* dialog = dynamic_cast<TfrmQyrDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        AAct(*dialog);
    });
}

// A main window whose tabs' roots have no modules and whose stored commands
// are a table.
struct MainWindowFixture : ::testing::Test
{
    // The table holds one stored command, whose single line logs "orders_ran". Tests look for that
    // text to see that a command really ran.
    QHash<QString, QStringList> commands{{QStringLiteral("orders"), {QStringLiteral("#log c=orders_ran")}}};
    std::unique_ptr<TQyrMainWindow> window;

    void SetUp() override
    {
        // Qt widgets need an existing application object, so this comes before the window is
        // built.
        ClientApp();
        TQyrClientProgram program;
        program.NewRoot = [] { return std::make_unique<TQyrInterpreter>(TQyrInterType::itClient); };
        // The lookup reads the fixture's table through the captured this, so the window must not
        // outlive the fixture. The key is the bare name: "orders(2024)" is found as "orders". A
        // false result leaves ACode untouched and ends in the "Kommando nicht gefunden" log line.
        program.GetCommand = [this](const QString& AName, QStringList& ACode) {
            if (!commands.contains(AName))
                return false;
            ACode = commands.value(AName);
            return true;
        };
        window = std::make_unique<TQyrMainWindow>(program);
        window->resize(1000, 600);
        window->show();
    }
    // Destroys the window while the command table its callback reads is still alive.
    void TearDown() override { window.reset(); }

    // Compares whole lines, not parts of them, so the type prefix and any trailing blanks belong
    // to the text to look for, as in "I|orders_ran   ".
    bool LogHas(const QString& ALine) const { return window->AllLogLines().contains(ALine); }
};

} // namespace

TEST(ClientDialog, NoEscapeAndTheCloseBoxAnswerFalse)
{
    ClientApp();
    const std::pair<const char*, std::function<void(TfrmQyrDialog&)>> cases[] = {
        {"yes", [](TfrmQyrDialog& d) { QTest::mouseClick(d.ButtonYes(), Qt::LeftButton); }},
        {"no", [](TfrmQyrDialog& d) { QTest::mouseClick(d.ButtonNo(), Qt::LeftButton); }},
        {"escape", [](TfrmQyrDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TfrmQyrDialog& d) { d.close(); }},
    };
    // The case name doubles as the expected result: only "yes" compares equal and expects true, so
    // the other three ways out must all answer false.
    for (const auto& [name, act] : cases) {
        OnModal(act);
        EXPECT_EQ(TfrmQyrDialog::DialogYesNow(QStringLiteral("T"), QStringLiteral("Go on?")), std::string(name) == "yes")
            << name;
    }
    // A plain message has no yes button, hence the null pointer. The click on OK is what ends the
    // modal loop and lets ShowMessage return.
    OnModal([](TfrmQyrDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Title");
        EXPECT_EQ(d.Memo1()->toPlainText(), "Text");
        EXPECT_EQ(d.ButtonYes(), nullptr);
        QTest::mouseClick(d.ButtonOk(), Qt::LeftButton);
    });
    TfrmQyrDialog::ShowMessage(QStringLiteral("Title"), QStringLiteral("Text"));
}

TEST(ClientDialog, AbortCallsItsHandlerOnEveryPress)
{
    ClientApp();
    int aborts = 0;
    // InitProgress returns while the dialog is still open, unlike the modal calls above, and the
    // caller owns the result. The counter is declared first, so it outlives the dialog whose
    // handler refers to it.
    std::unique_ptr<TfrmQyrDialog> progress(
        TfrmQyrDialog::InitProgress(QStringLiteral("Work"), QStringLiteral("step 1"), nullptr, [&] { ++aborts; }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->windowFlags() & Qt::WindowStaysOnTopHint);
    // An abort click only calls the handler and leaves the dialog up. That is why three clicks on
    // the same button count to 3.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(progress->ButtonAbort(), Qt::LeftButton);
    EXPECT_EQ(aborts, 3);
    progress->ProgressBar1()->setMaximum(10);
    progress->ProgressBar1()->setValue(4);
    // A one-line progress window is 24 higher than a message.
    EXPECT_EQ(progress->height(), 160);
}

TEST(ClientLoginDialog, PrefillsFocusesAndReportsEvenOnAbort)
{
    ClientApp();
    TStringIniFile client;
    // The DB section lists its databases as db_1 to db_<count>, and each value names the section
    // that holds the display name. The default counts from zero: "1" picks the second entry, db_2,
    // which points to section "b" and shows "Second".
    client.WriteString(QStringLiteral("DB"), QStringLiteral("count"), QStringLiteral("2"));
    client.WriteString(QStringLiteral("DB"), QStringLiteral("db_1"), QStringLiteral("a"));
    client.WriteString(QStringLiteral("DB"), QStringLiteral("db_2"), QStringLiteral("b"));
    client.WriteString(QStringLiteral("b"), QStringLiteral("Name"), QStringLiteral("Second"));
    client.WriteString(QStringLiteral("DB"), QStringLiteral("default"), QStringLiteral("1"));
    TStringIniFile user;
    user.WriteString(QStringLiteral("LOGIN"), QStringLiteral("username"), QStringLiteral("anna"));
    // The dialog works on the two ini objects by pointer, and Finish writes into the user's one,
    // so both are declared before it and outlive it.
    TfrmLogin dialog(&client, &user, {});
    EXPECT_EQ(dialog.edtUsername->text(), "anna");
    EXPECT_EQ(dialog.cmbDatabase->currentText(), "Second");
    // With the user name already filled in, the password is the next thing to type, so it gets the
    // focus.
    EXPECT_EQ(dialog.focusWidget(), dialog.edtPassword);
    EXPECT_EQ(dialog.size(), QSize(218, 251));
    dialog.edtUsername->setText(QStringLiteral("bert"));
    dialog.edtPassword->setText(QStringLiteral("pw"));
    QTimer::singleShot(0, [&] { QTest::mouseClick(dialog.btnAbort, Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Finish is called although the dialog was rejected: it still collects the values, clears the
    // password field and stores the name. DbNumber counts from one, so the entry at index 1 is
    // reported as 2, matching db_2.
    const TQyrLoginValues v = dialog.Finish();
    EXPECT_EQ(v.DbNumber, 2);
    EXPECT_EQ(v.UserName, "bert");
    EXPECT_EQ(v.PasswordDigest, QyrPasswordDigest(QStringLiteral("pw")));
    EXPECT_TRUE(dialog.edtPassword->text().isEmpty());
    // The per-user file gave the name, so it gets the entered one.
    EXPECT_EQ(user.ReadString(QStringLiteral("LOGIN"), QStringLiteral("username"), QString()), "bert");
}

TEST_F(MainWindowFixture, EnterQueuesTheCommandAndTheTabStaysUsable)
{
    // The first argument does not show up in the caption. Without a command the tab is called
    // "Neuer Tab", both on itself and in the tab bar.
    TQyrClientTab* tab = window->NewTab(QStringLiteral("ignored"), QString());
    EXPECT_EQ(tab->Caption(), "Neuer Tab");
    EXPECT_EQ(window->TabControl1()->tabText(window->TabControl1()->indexOf(tab)), "Neuer Tab");
    EXPECT_EQ(tab->Inter()->Name().left(1), "I");
    tab->FComboCmd->setCurrentText(QStringLiteral("x"));
    // Enter only queues the command, so right after the key press the tab is busy and nothing is
    // logged. The command runs once qWaitFor lets the event loop turn.
    QTest::keyClick(tab->FComboCmd->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(tab->Busy());  // queued, not yet run
    EXPECT_FALSE(LogHas(QStringLiteral("E|Kommando nicht gefunden: x")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->Busy(); }, 120000));
    EXPECT_TRUE(LogHas(QStringLiteral("E|Kommando nicht gefunden: x")));
    EXPECT_EQ(tab->Caption(), "Neuer Tab");  // one character

    tab->FComboCmd->setCurrentText(QStringLiteral("orders(2024)"));
    // F12 starts the command just as Enter does. The caption then becomes the part before the
    // parenthesis, so "orders(2024)" gives "orders", while the one-character "x" above left it
    // unchanged.
    QTest::keyClick(tab->FComboCmd->lineEdit(), Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogHas(QStringLiteral("I|orders_ran   ")); }, 120000));
    EXPECT_EQ(tab->Caption(), "orders");
    EXPECT_EQ(tab->NeedInfo(QStringLiteral("prog"), QString()), "QYR-Client orders");
    EXPECT_EQ(tab->FComboCmd->count(), 2);  // the history, newest first
    EXPECT_EQ(tab->FComboCmd->itemText(0), "orders(2024)");

    // The close button closes it after the click has returned.
    QTest::mouseClick(tab->FButtonClose, Qt::LeftButton);
    // The tab is still listed here because closing is put off to the event loop. Removing it at
    // once would destroy the button while its own click is being handled.
    EXPECT_EQ(window->Tabs().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Tabs().empty(); }, 120000));
    EXPECT_EQ(window->TabControl1()->count(), 2);  // "Log" and "+"
}

TEST_F(MainWindowFixture, ChoosingFromTheCommandListRunsTheEntry)
{
    TQyrClientTab* tab = window->NewTab(QString(), QStringLiteral("orders(1)"));
    // DoCommand runs the command before it returns, unlike Enter, so the history can be checked
    // without waiting. The newest entry comes first: orders(2) at row 0 and orders(1) at row 1.
    tab->DoCommand(QStringLiteral("orders(2)"));
    ASSERT_EQ(tab->FComboCmd->count(), 2);  // orders(2), orders(1)
    tab->FComboCmd->showPopup();
    QAbstractItemView* list = tab->FComboCmd->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 120000));
    // Item rectangles are in viewport coordinates, so the click goes to the viewport rather than
    // to the list itself. The popup has to be visible first for the row to have its place on
    // screen.
    const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_TRUE(tab->Busy());  // queued for the command timer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->Busy(); }, 120000));
    EXPECT_EQ(tab->Command(), "orders(1)");
    // Running an old entry again moves it to the front of the window's history.
    EXPECT_EQ(window->History().Entries().front(), "orders(1)");
}

TEST_F(MainWindowFixture, DebugPageNodeViewAndRightsUser)
{
    TQyrClientTab* tab = window->NewTab(QString(), QString());
    QTabWidget* pages = window->DebugLogWindow()->TabControl1();
    TQyrDebugPage* page = tab->DebugPage();
    ASSERT_NE(page, nullptr);
    // Opening a tab also adds a page to the debug window and makes it the current one.
    EXPECT_EQ(pages->currentWidget(), page);
    // settabcaption: the tab, its main-window tab and its debug page; the answer is empty.
    EXPECT_EQ(tab->NeedInfo(QStringLiteral("SetTabCaption"), QStringLiteral("Kunden")), "");
    EXPECT_EQ(tab->Caption(), "Kunden");
    EXPECT_EQ(window->TabControl1()->tabText(window->TabControl1()->indexOf(tab)), "Kunden");
    EXPECT_EQ(pages->tabText(pages->indexOf(page)), "Kunden");

    // "Aktiv" switches the tab's debug lines on; "Clear log " empties them.
    tab->DoCommand(QStringLiteral("orders"));
    // The command ran, but the debug page is off until its box is ticked, so no lines arrive. The
    // same command after the click does fill the memo.
    EXPECT_TRUE(page->FMemoDebug->toPlainText().isEmpty());
    QTest::mouseClick(page->FCheckDebug, Qt::LeftButton);
    EXPECT_TRUE(tab->Inter()->DebugLogActive());
    tab->DoCommand(QStringLiteral("orders"));
    EXPECT_TRUE(page->FMemoDebug->toPlainText().contains(QStringLiteral("orders_ran")));
    QTest::mouseClick(page->FButtonDebugClear, Qt::LeftButton);
    EXPECT_TRUE(page->FMemoDebug->toPlainText().isEmpty());

    // A node record the script shows goes to the node view while it is visible;
    // a new rights user shows it again and runs the last command anew.
    TStringIniFile node;
    node.WriteString(QStringLiteral("Data"), QStringLiteral("id"), QStringLiteral("7"));
    // The node window is hidden, so nothing is written to it, yet the record is remembered. The
    // object itself is read again later: id is changed to 8 below without a second call, and 8 is
    // what appears. It must therefore stay alive as long as it may be shown.
    tab->Inter()->DebugNodeIni(&node);
    EXPECT_TRUE(window->DebugNodeWindow()->Memo()->toPlainText().isEmpty());
    window->DebugNodeWindow()->show();
    node.WriteString(QStringLiteral("Data"), QStringLiteral("id"), QStringLiteral("8"));
    // Earlier commands have already logged this line, so the check compares against a count taken
    // now instead of a fixed number.
    const qsizetype ran = window->AllLogLines().count(QStringLiteral("I|orders_ran   "));
    tab->SetRightUserId(QStringLiteral("U2"));
    EXPECT_EQ(window->DebugNodeWindow()->Memo()->toPlainText().trimmed(), "[Data]\nid=8");
    EXPECT_EQ(window->AllLogLines().count(QStringLiteral("I|orders_ran   ")), ran + 1);
    tab->SetRightUserId(QStringLiteral("U2"));  // the same user: nothing runs
    EXPECT_EQ(window->AllLogLines().count(QStringLiteral("I|orders_ran   ")), ran + 1);
    window->DebugNodeWindow()->hide();

    // Closing the tab removes its debug page after the current event.
    const int before = pages->count();
    tab->CloseTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Tabs().empty() && pages->count() == before - 1; }, 120000));
}

TEST_F(MainWindowFixture, MenuClicksRunInTheCurrentTabOrWithCtrlInANewOne)
{
    TQyrMenu& menu = window->MenuView()->Model();
    // A row holds the category, the entry's caption and the command that a click on it runs.
    menu.LoadRows({{QStringLiteral("Verkauf"), QStringLiteral("Orders"), QStringLiteral("orders(1)")}}, {});
    TQyrClientTab* tab = window->NewTab(QString(), QString());
    // repaint() paints at once instead of waiting for the event loop, so the desk has been drawn
    // before mouse positions on it are used.
    window->MenuView()->Desk()->repaint();
    QWidget* desk = window->MenuView()->Desk();
    // QTest sends no move to where the mouse already is (a repeated run).
    QTest::mouseMove(desk, QPoint(5, 5));
    QTest::mouseMove(desk, QPoint(20, 30));
    ASSERT_NE(menu.HoverItem(), nullptr);
    QTest::mouseClick(desk, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    // Waits for both the command text and the idle state, which shows that the entry ran in the
    // existing tab and has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->Command() == u"orders(1)" && !tab->Busy(); }, 120000));
    QTest::mouseClick(desk, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    // The Ctrl click has opened its tab and set the command by the time it returns, so no wait is
    // needed. The new tab is the second in the list.
    ASSERT_EQ(window->Tabs().size(), 2u);
    EXPECT_EQ(window->Tabs()[1]->Command(), "orders(1)");
}

TEST_F(MainWindowFixture, LogViewLimitAndScreenshot)
{
    TQyrLogView* log = window->LogView();
    log->cmbLogMax->setCurrentIndex(0);
    for (int i = 0; i < 50; ++i)
        window->AddLogLine(QStringLiteral("I"), QStringLiteral("line %1").arg(i));
    window->AddLogLine(QStringLiteral("D"), QStringLiteral("debug"));
    EXPECT_EQ(log->Model().Count(), 42);
    EXPECT_TRUE(log->Model().Line(0).endsWith(QStringLiteral(" - I - line 8")));
    EXPECT_EQ(window->AllLogLines().size(), 51);  // the dump keeps every line
    log->cbLogI->setChecked(false);
    window->AddLogLine(QStringLiteral("I"), QStringLiteral("hidden"));
    // Index 41 is the last of the 42 rows, so a line of the type just switched off must not turn
    // up there.
    EXPECT_FALSE(log->Model().Line(41).endsWith(QStringLiteral("hidden")));

    window->MenuView()->Model().LoadRows({{QStringLiteral("Verkauf"), QStringLiteral("Orders"), QStringLiteral("orders")},
                                          {QStringLiteral("Verkauf"), QStringLiteral("Kunden"), QStringLiteral("k")},
                                          {QStringLiteral("Admin"), QStringLiteral("Benutzer"), QStringLiteral("u")}},
                                         {});
    window->MenuView()->Refresh();
    TQyrClientTab* tab = window->NewTab(QString(), QStringLiteral("orders(2024)"));
    EXPECT_EQ(tab->Caption(), "orders");
    // The log beside the tab: the tab's page and the log page, side by side.
    window->TabControl1()->setCurrentIndex(0);
    // Waiting runs the event loop, which lets the page just selected be laid out and painted
    // before the grab.
    QTest::qWait(50);
    const QPixmap logShot = window->grab();
    window->TabControl1()->setCurrentWidget(tab);
    QTest::qWait(50);
    const QPixmap tabShot = window->grab();
    // Twice the height takes both grabs one above the other, the tab's page on top and the log
    // page beneath.
    QPixmap both(logShot.width(), logShot.height() * 2);
    both.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter p(&both);
        p.drawPixmap(0, 0, tabShot);
        p.drawPixmap(0, logShot.height(), logShot);
    }
    // The directory macro must expand to a string literal, because it is joined with the file name
    // at compile time.
    const QString png = QStringLiteral(QYR_SCREENSHOT_DIR "/client_program.png");
    ASSERT_TRUE(both.save(png));
    std::cout << "screenshot: " << png.toStdString() << std::endl;
}

namespace {

TQyrFileDialogRequest FileRequest(bool ASave, const QString& ATitle)
{
    TQyrFileDialogRequest request;
    request.Save = ASave;
    request.Title = ATitle;
    return request;
}

} // namespace

TEST(ClientUserInterface, AutomationAnswersInOrderAndWarnsWithoutOne)
{
    ClientApp();
    TQyrQtUserInterface ui;
    QStringList log;
    ui.SetLog([&](const QString& AType, const QString& AText) { log << AType + u'|' + AText; });
    // One list serves questions, file dialogs and key confirmations alike, and each takes the next
    // entry. An empty entry stands for a cancelled file dialog. After four prompts the list is
    // used up, and the fifth falls back to No with a warning.
    ui.SetAnswers({QStringLiteral("Y"), QStringLiteral("/tmp/out.pdf"), QString(), QStringLiteral("N")});
    EXPECT_TRUE(ui.AskYesNo(QStringLiteral("Q1"), QStringLiteral("?")));
    EXPECT_EQ(ui.AskFileName(FileRequest(true, QStringLiteral("Save"))), "/tmp/out.pdf");
    EXPECT_EQ(ui.AskFileName(FileRequest(false, QStringLiteral("Open"))), "");  // cancelled
    EXPECT_FALSE(ui.ConfirmServerKey(QStringLiteral("Key"), QStringLiteral("?")));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(ui.AskYesNo(QStringLiteral("Q2"), QStringLiteral("?")));
    EXPECT_EQ(ui.AskFileName(FileRequest(true, QStringLiteral("Save2"))), "");
    // A message needs no answer, so it is only logged and adds no warning.
    ui.ShowMessage(QStringLiteral("T"), QStringLiteral("shown"));
    EXPECT_FALSE(ui.DebugViewOn(TQyrDebugView::dvRequest));
    EXPECT_EQ(log, (QStringList{"W|no answer for the question \"Q2\", answered No",
                                "W|no answer for the file dialog \"Save2\", no file chosen", "I|T: shown"}));
    // The input alternates label and pattern, separated by bars. Each pair becomes "label
    // (pattern)", and the pairs are joined with two semicolons as Qt expects.
    EXPECT_EQ(TQyrQtUserInterface::QtFilter(QStringLiteral("PDF files|*.pdf|All files|*.*")),
              "PDF files (*.pdf);;All files (*.*)");
}

TEST_F(MainWindowFixture, DebugViewsFollowTheMainWindowsBoxes)
{
    TQyrQtUserInterface ui;
    ui.SetMainWindow(window.get());
    EXPECT_FALSE(ui.DebugViewOn(TQyrDebugView::dvRequest));
    window->DebugRequestBox()->setChecked(true);
    EXPECT_TRUE(ui.DebugViewOn(TQyrDebugView::dvRequest));
    EXPECT_FALSE(ui.DebugViewOn(TQyrDebugView::dvResponse));
    // Cancel answers false, and the dialog's box goes back to the panel.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TfrmDebugText*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Memo->toPlainText(), "GET /x");
        dialog->ViewOn->setChecked(false);
        QTest::mouseClick(dialog->Cancel, Qt::LeftButton);
    });
    EXPECT_FALSE(ui.ShowDebug(TQyrDebugView::dvRequest, QStringLiteral("GET /x")));
    EXPECT_FALSE(window->DebugRequestBox()->isChecked());
}

TEST(ClientOptions, AutomationOptionsAndTheirErrors)
{
    // --run may be repeated and keeps its order, while --until-idle takes no value, so the
    // argument after it is read as an option again.
    const TQyrClientOptions o = TQyrClientOptions::Parse(
        {"--login", "l.ini", "--run", "a(1)", "--run", "#log c=x", "--until-idle", "--dump", "d", "--answers", "ans",
         "--events", "e.txt"});
    EXPECT_EQ(o.LoginFile, "l.ini");
    EXPECT_EQ(o.Run, (QStringList{"a(1)", "#log c=x"}));
    EXPECT_TRUE(o.UntilIdle);
    EXPECT_EQ(o.DumpDir, "d");
    EXPECT_EQ(o.AnswersFile, "ans");
    EXPECT_EQ(o.EventsFile, "e.txt");
    EXPECT_TRUE(o.Automated());
    EXPECT_FALSE(TQyrClientOptions::Parse({}).Automated());
    const struct
    {
        QStringList Args;
        const char* Error;
    } bad[] = {{{"--login"}, "option --login needs a value"},
               {{"--run", "--until-idle"}, "option --run needs a value"},
               {{"--events"}, "option --events needs a value"},
               {{"--fast"}, "unknown option --fast"}};
    for (const auto& b : bad) {
        try {
            TQyrClientOptions::Parse(b.Args);
            // Reached only when Parse accepts the bad arguments; otherwise the exception has
            // already left the block.
            ADD_FAILURE() << b.Error;
        } catch (const EQyrError& e) {
            EXPECT_EQ(e.message(), b.Error);
        }
    }
}
