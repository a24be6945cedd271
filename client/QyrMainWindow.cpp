/*
 * Joins the menu, the log and the interpreter tabs in one window and carries commands between
 * them. A menu click queues its command in the shown interpreter tab or opens a new tab for it;
 * FTabs holds these tabs, without the Log and "+" pages. FAddingTab marks page changes made by
 * code, so that the handler for "+" does not take them for a click. Closing a tab waits for the
 * event loop, and Idle counts it as open work. The menu's state is saved before its rows are
 * loaded again and restored afterwards.
 */
#include "client/QyrMainWindow.h"

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "client/QyrClientTab.h"
#include "client/QyrLogView.h"
#include "client/QyrMenuView.h"
#include "client/frmDebugLog.h"
#include "client/frmQyrDialog.h"
#include "client/frmQyrHistory.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreter.h"
#include "sql/QyrSqlDialect.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TQyrMainWindow::TQyrMainWindow(TQyrClientProgram AProgram)
    : QWidget(nullptr), FProgram(std::move(AProgram)), FDebugLog(std::make_unique<TfrmDebugLog>()),
      FDebugNode(std::make_unique<TfrmDebugNodeIni>())
{
    // FProgram.Data may be null: the window then has a fixed title, scale 100 and no stored
    // history.
    setWindowTitle(FProgram.Data ? FProgram.Data->ProgName() : QStringLiteral("QYR Client"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    FMenuView = new TQyrMenuView(splitter);
    FMenuView->setMinimumWidth(120);
    FMenuView->Model().OnMenuClick = [this](TQyrMenuItem& AItem, const QString& ACmd, bool ANew) {
        MenuClick(AItem, ACmd, ANew);
    };
    FTabControl = new QTabWidget(splitter);
    FLogView = new TQyrLogView;
    FTabControl->addTab(FLogView, QStringLiteral("Log"));
    FPlusTab = new QWidget;
    FTabControl->addTab(FPlusTab, QStringLiteral("+"));
    splitter->addWidget(FMenuView);
    splitter->addWidget(FTabControl);
    splitter->setSizes({220, 800});
    splitter->setStretchFactor(1, 1);
    box->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 4);
    FDebugRequest = new QCheckBox(QStringLiteral("Request"), this);
    FDebugResponse = new QCheckBox(QStringLiteral("Response"), this);
    bottom->addWidget(FDebugRequest);
    bottom->addWidget(FDebugResponse);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Scale"), this));
    FScale = new QSlider(Qt::Horizontal, this);
    FScale->setRange(50, 400);
    FScale->setFixedWidth(160);
    // Set after the range, so a stored scale outside 50 to 400 is brought to the nearer end, and
    // before the handler is connected, when there are no tabs to tell.
    FScale->setValue(FProgram.Data ? FProgram.Data->DCScale() : 100);
    bottom->addWidget(FScale);
    box->addLayout(bottom);

    // The tabs' interpreters lay out at the interface scale.
    connect(FScale, &QSlider::valueChanged, this, [this](int AValue) {
        for (TQyrClientTab* tab : FTabs)
            tab->Inter()->SetScale(AValue);
    });
    // Connected after the two fixed pages are in place, so that adding them cannot open a tab.
    connect(FTabControl, &QTabWidget::currentChanged, this, [this](int AIndex) {
        if (!FAddingTab && FTabControl->widget(AIndex) == FPlusTab && FTabControl->count() > 1)
            NewTab(QString(), QString());
    });
    TfrmQyrDialog::SetMainWindow(this, [this] { return Scale(); });
    // The history dialog's interpreter reports its errors as debug lines.
    TfrmQyrHistory::SetSource({FProgram.NewRoot, FProgram.GetCommand,
                               [this](const QString& AText) { AddLogLine(QStringLiteral("D"), AText); },
                               FProgram.Data});
    if (FProgram.Data && FProgram.Data->UserIni())
        FHistory.Read(*FProgram.Data->UserIni());
    resize(1100, 700);
}

TQyrMainWindow::~TQyrMainWindow()
{
    // These two hold callbacks that capture this window, so they are emptied before its members
    // go.
    TfrmQyrDialog::SetMainWindow(nullptr, {});
    TfrmQyrHistory::SetSource({});
    SaveMenuState();
    // The tabs' interpreters go before the program's objects they use; the
    // tab control must not open a tab for "+" while they leave.
    FTabControl->disconnect(this);
    for (TQyrClientTab* tab : FTabs)
        delete tab;
    FTabs.clear();
}

int TQyrMainWindow::Scale() const { return FScale->value(); }

// Goes through the slider, which limits the value and tells the tabs only when it really changes.
void TQyrMainWindow::SetScale(int AValue) { FScale->setValue(AValue); }

void TQyrMainWindow::AddLogLine(const QString& ALogType, const QString& ALogText)
{
    // Type "E" with text "menu: x" is kept as "E|menu: x", whatever the log view does with the
    // line.
    FAllLog << ALogType + u'|' + ALogText;
    if (ALogType == u"E")
        ++FErrorLines;
    FLogView->AddLogLine(ALogType, ALogText);
}

void TQyrMainWindow::ShowNodeIni(TStringIniFile* AIni)
{
    // The pointer is kept even while the debug window is hidden, but its text is filled in only
    // when it is visible. A null ini empties the text.
    FNodeIni = AIni;
    if (FDebugNode->isVisible()) {
        QStringList lines;
        if (AIni)
            AIni->GetStrings(lines);
        FDebugNode->Memo()->setPlainText(lines.join(u'\n'));
    }
}

QWidget* TQyrMainWindow::ActiveTab() const { return FTabControl->currentWidget(); }

TQyrClientTab* TQyrMainWindow::CurrentClientTab() const
{
    // Null while the Log or "+" page is shown, as neither is in FTabs.
    for (TQyrClientTab* tab : FTabs) {
        if (tab == FTabControl->currentWidget())
            return tab;
    }
    return nullptr;
}

void TQyrMainWindow::SetTabText(TQyrClientTab* ATab, const QString& AText)
{
    const int index = FTabControl->indexOf(ATab);
    if (index >= 0)
        FTabControl->setTabText(index, AText);
}

void TQyrMainWindow::HistoryChanged()
{
    for (TQyrClientTab* tab : FTabs)
        tab->SetHistory(FHistory.Entries());
}

TQyrClientTab* TQyrMainWindow::NewTab(const QString& ACaption, const QString& ACommand)
{
    // Taken before the new page becomes current, since the tab remembers it as the one to go back
    // to.
    QWidget* prior = FTabControl->currentWidget();
    FAddingTab = true;
    auto* tab = new TQyrClientTab(*this, TQyrClientTabType::ttStandard);
    // Takes the place of "+" and pushes it right: with only Log and "+" the count is 2, so the new
    // tab gets index 1.
    const int index = FTabControl->insertTab(FTabControl->count() - 1, tab, ACaption);
    FTabControl->setCurrentIndex(index);
    FAddingTab = false;
    tab->SetPrior(prior);
    tab->Inter()->SetScale(Scale());
    tab->SetCaption(QStringLiteral("Neuer Tab"));
    // Listed before the command runs, because CloseTimer only closes tabs it finds in FTabs. A
    // command that closes its own tab leaves the pointer good until the event loop runs, so it can
    // still be returned.
    FTabs.push_back(tab);
    if (!ACommand.isEmpty())
        tab->DoCommand(ACommand);
    HistoryChanged();
    return tab;
}

void TQyrMainWindow::NewTab(TQyrCustomInterpreter*, const QString& ACaption, const QString& ACommand)
{
    NewTab(ACaption, ACommand);
}

void TQyrMainWindow::CloseClientTab(TQyrClientTab* ATab, QWidget* APrior)
{
    FCloseTab = ATab;
    FActivateTab = APrior;
    if (FClosePending)
        return;
    FClosePending = true;
    // The request may come from code running inside the tab, so the delete waits until the call
    // stack has unwound.
    QTimer::singleShot(0, this, [this] { CloseTimer(); });
}

void TQyrMainWindow::CloseTimer()
{
    FClosePending = false;
    TQyrClientTab* tab = FCloseTab;
    FCloseTab = nullptr;
    if (!tab)
        return;
    // The tab is looked up by its pointer before anything uses it; one that has already left FTabs
    // is ignored.
    const auto it = std::find(FTabs.begin(), FTabs.end(), tab);
    if (it == FTabs.end())
        return;
    FTabs.erase(it);
    // Taking out the current page makes the control choose another, which may be "+". The flag
    // keeps that from opening a new tab.
    FAddingTab = true;
    FTabControl->removeTab(FTabControl->indexOf(tab));
    // A prior page that has gone gives -1, and the Log page at index 0 is shown instead.
    const int prior = FActivateTab ? FTabControl->indexOf(FActivateTab) : -1;
    FTabControl->setCurrentIndex(prior >= 0 ? prior : 0);
    FAddingTab = false;
    // removeTab only takes the page out of the control; the widget still has to be deleted.
    delete tab;
}

bool TQyrMainWindow::Idle() const
{
    if (FClosePending)
        return false;
    for (const TQyrClientTab* tab : FTabs) {
        if (tab->Busy())
            return false;
    }
    return true;
}

void TQyrMainWindow::MenuClick(TQyrMenuItem&, const QString& ACommand, bool AInNewTab)
{
    // With Log or "+" in front there is no tab to queue in, so the command gets a new one even
    // without AInNewTab.
    TQyrClientTab* tab = CurrentClientTab();
    if (AInNewTab || !tab)
        NewTab(QString(), ACommand);
    else
        tab->QueueCommand(ACommand);
}

void TQyrMainWindow::SaveMenuState()
{
    if (TStringIniFile* user = FProgram.Data ? FProgram.Data->UserIni() : nullptr) {
        FMenuView->Model().SaveState(*user);
        // The destructor calls this too, so a failed write becomes a warning line and does not
        // leave as an exception.
        try {
            user->UpdateFile();
        } catch (const EQyrError& e) {
            AddLogLine(QStringLiteral("W"), e.message());
        }
    }
}

void TQyrMainWindow::RestoreMenuState()
{
    if (TStringIniFile* user = FProgram.Data ? FProgram.Data->UserIni() : nullptr)
        FMenuView->Model().RestoreState(*user);
}

void TQyrMainWindow::LoadMenu()
{
    TQyrMenu& menu = FMenuView->Model();
    // Must come before Clear, which would take away the state to be saved.
    SaveMenuState();
    menu.Clear();
    TdataMain* data = FProgram.Data;
    TQyrDbCon* con = data ? data->DefaultCon() : nullptr;
    // Without a connection the menu is shown empty, and the saved state is not applied to it.
    if (!con) {
        FMenuView->Refresh();
        return;
    }
    try {
        const TQyrGeneration gen = con->QyrGen();
        QString sql;
        // The inner try covers the lookup alone, so a failure there still leads to the built-in
        // statement. Errors of the query itself go to the outer handler.
        try {
            sql = data->GetSqlTextFromDevtext(gen == TQyrGeneration::bg301 ? QStringLiteral("_system_loadmenu")
                                                                             : QStringLiteral("_system_loadmenu_202"));
        } catch (const std::exception&) {
            sql.clear();  // a failing lookup counts as no stored statement
        }
        if (sql.trimmed().isEmpty())
            sql = TQyrMenu::BuiltInStatement(gen, con->Dialect());
        if (!sql.isEmpty()) {
            TQyrParams* q = data->QueryPrepare(con, QStringLiteral("menu"), sql);
            // The user id is bound only when the statement has a "kid" parameter, as a stored
            // statement may do without it.
            if (q->ParamIndex(QStringLiteral("kid")) >= 0)
                q->ParamAsString(QStringLiteral("kid"), data->RightUserId());
            TQyrDataSet* ds = data->QueryOpen(con, QStringLiteral("menu"));
            std::vector<TQyrMenu::TRow> rows;
            if (ds && ds->Active()) {
                auto text = [ds](int AField) {
                    const QVariant v = ds->Value(AField);
                    return v.isNull() ? QString() : v.toString();
                };
                for (ds->First(); !ds->Eof(); ds->Next())
                    rows.push_back({text(0), text(1), text(2)});
            }
            // The rows are copies by now, so the query can be closed before the menu is built. A
            // data set that did not open gives an empty list.
            data->QueryClose(con, QStringLiteral("menu"));
            menu.LoadRows(rows, FProgram.Translate);
        }
    } catch (const std::exception& e) {
        // Drops what may have been loaded before the failure, so that no half-built menu is shown.
        menu.Clear();
        AddLogLine(QStringLiteral("E"), QStringLiteral("menu: ") + QString::fromUtf8(e.what()));
    }
    RestoreMenuState();
    FMenuView->Refresh();
}
