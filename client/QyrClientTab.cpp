/*
 * Joins a command box, a caption and a desk to one interpreter and runs the commands the user
 * enters. A command goes from the box through QueueCommand and a short timer to DoCommand, which
 * records it in the shared history, updates the caption and executes it. The interpreter answers
 * through callbacks that lead to the main window, the caption label, the debug page or NeedInfo.
 * The main window is reached through IQyrClientMain alone, and it also carries out the closing of
 * the tab. On destruction the interpreter goes before the widgets it builds on.
 */
#include "client/QyrClientTab.h"

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "client/QyrClientHost.h"
#include "client/QyrFonts.h"
#include "client/QyrPanel.h"
#include "client/QyrQtCommandTimer.h"
#include "client/QyrTheme.h"
#include "client/QyrWidgetFormViews.h"
#include "client/frmDebugLog.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrClientTabRules.h"
#include "pages/QyrPage.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The tabs' interpreters are "I1", "I2", … in the order they were made.
int TabCounter = 0;

// The command bar: a line along its bottom edge.
class TCommandBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor::fromRgba(0xFFA9A9A9));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// Enter and F12 in the command box queue its text.
class TCommandKeys : public QObject
{
public:
    // The box is the filter's parent, so the filter and its callback are freed with the box.
    TCommandKeys(QComboBox* ABox, std::function<void()> AQueue) : QObject(ABox), FQueue(std::move(AQueue)) {}

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F12)
            return false;
        FQueue();
        // Returning true stops the key here, so the watched widget does not handle it as well.
        return true;
    }

private:
    std::function<void()> FQueue;
};

} // namespace

TQyrClientTab::TQyrClientTab(IQyrClientMain& AMain, TQyrClientTabType ATabType, QWidget* AForm, QWidget* AParent)
    : QWidget(AParent), FMain(AMain), FTabType(ATabType), FForm(AForm)
{
    setAttribute(Qt::WA_StyledBackground);
    TQyrTheme::SetStyleName(*this, QStringLiteral("pushpanel"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The bar and caption enter the layout before the desk and so stand above it. Other tab types
    // leave their pointers null, which the later methods check.
    if (FTabType == TQyrClientTabType::ttStandard)
        BuildCommandBar();
    FPanelDesk = new TQyrPanel(this);
    box->addWidget(FPanelDesk, 1);

    const TQyrClientProgram& program = FMain.Program();
    FInter = program.NewRoot();
    // The counter only grows, so the name of a closed tab is not given out again.
    FInter->SetName(QStringLiteral("I%1").arg(++TabCounter));
    FInter->SetParentPanel(FPanelDesk);
    FInter->SetCommandTimer(std::make_unique<TQyrQtCommandTimer>());
    HookInterpreter();
    // A root without the real form module (a placeholder) builds no forms.
    if (auto* frm = FInter->Service<IQyrFormViewsTarget>(QStringLiteral("frm"))) {
        FFormViews = std::make_unique<TQyrWidgetFormViews>(*FPanelDesk);
        frm->SetFormViews(FFormViews.get());
        FFormTarget = frm;
    }

    if (FTabType == TQyrClientTabType::ttStandard) {
        // A debug page that cannot be built leaves the tab without one.
        try {
            // The caption is still empty at this point; SetCaption passes later texts on to the
            // page.
            if (TfrmDebugLog* debug = FMain.DebugLogWindow())
                FDebugTab = debug->AddPage(FCaption, [this](bool AOn) { FInter->SetDebugLogActive(AOn); });
        } catch (...) {
            FDebugTab = nullptr;
        }
    }
    if (program.Data)
        FRightUserId = program.Data->RightUserId();

    FCmdTimer = new QTimer(this);
    FCmdTimer->setInterval(50);
    FCmdTimer->setSingleShot(true);
    // The text is read when the timer fires, not when it starts, so the command queued last is the
    // one that runs.
    connect(FCmdTimer, &QTimer::timeout, this, [this] { DoCommand(FTimerCommand); });
}

TQyrClientTab::~TQyrClientTab()
{
    // The tab's close step (also at program end): maps save their views
    // while the form module that stores them still stands.
    if (FInter)
        if (auto* page = dynamic_cast<TQyrPage*>(FInter->GetFormObject(TQyrFrmObject::foPage)))
            page->CloseMaps();
    // The desk and the other child widgets are deleted later, by the QWidget base, so the
    // interpreter is freed while its parent panel still exists.
    FInter.reset();
}

void TQyrClientTab::BuildCommandBar()
{
    auto* bar = new TCommandBar(this);
    bar->setFixedHeight(48);
    FComboCmd = new QComboBox(bar);
    FComboCmd->setEditable(true);
    // SetHistory is the one source of the list; without this policy the box could insert typed
    // text by itself.
    FComboCmd->setInsertPolicy(QComboBox::NoInsert);
    FComboCmd->setMaxVisibleItems(28);
    FComboCmd->setFixedWidth(400);
    FComboCmd->lineEdit()->installEventFilter(
        new TCommandKeys(FComboCmd, [this] { QueueCommand(FComboCmd->currentText()); }));
    // The activated signal comes from a user's choice, not from setCurrentText or a refill, so
    // DoCommand and SetHistory can change the box without queueing a command.
    connect(FComboCmd, &QComboBox::activated, this, [this](int AIndex) { QueueCommand(FComboCmd->itemText(AIndex)); });

    FButtonClose = new QPushButton(QString(QChar(0xF410)), bar);
    TQyrTheme::SetStyleName(*FButtonClose, QStringLiteral("donetoolbutton"));
    // Only the font colour follows the style: the glyph is the icon font's.
    const QFont icon =
        TQyrFonts::ToQFont(TQyrCanvasFont{.Family = TQyrFonts::IconFamily, .Size = 16}, QString(QChar(0xF410)));
    FButtonClose->setFont(icon);
    // A style sheet overrides setFont, so family, size and weight are repeated here to keep the
    // glyph in the icon font.
    FButtonClose->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 16px; font-weight: %2; padding: 0px;")
                                    .arg(icon.family())
                                    .arg(icon.weight()));
    FButtonClose->setFixedSize(30, 24);
    connect(FButtonClose, &QPushButton::clicked, this, [this] { CloseTab(); });
    auto* barBox = new QHBoxLayout(bar);
    barBox->setContentsMargins(8, 16, 8, 8);
    barBox->addWidget(FComboCmd);
    barBox->addStretch();
    barBox->addWidget(FButtonClose);

    FLabelCaption = new QLabel(this);
    QFont font = TQyrFonts::ToQFont(TQyrCanvasFont{.Size = 24, .Bold = true});
    FLabelCaption->setFont(font);
    QPalette pal = FLabelCaption->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFFA9A9A9));
    FLabelCaption->setPalette(pal);
    FLabelCaption->setStyleSheet(QStringLiteral("color: #A9A9A9;"));
    FLabelCaption->setFixedHeight(40);
    FLabelCaption->setText(QStringLiteral("Neuer Tab"));
    FLabelCaption->setContentsMargins(8, 8, 0, 0);

    // The cast relies on the constructor having installed its QVBoxLayout before calling this
    // method.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(bar);
    box->addWidget(FLabelCaption);
}

void TQyrClientTab::HookInterpreter()
{
    TQyrInterpreter& inter = *FInter;
    inter.OnNeedCommand = [this](TQyrInterpreter*, const QString& AName, QStringList& ACode) {
        // The lookup uses lower case, so a script may write the name in any case. An unset
        // GetCommand counts as a command not found.
        const QString name = AName.toLower();
        const auto& get = FMain.Program().GetCommand;
        if (!get || !get(name, ACode))
            FMain.AddLogLine(QStringLiteral("E"), QStringLiteral("Kommando nicht gefunden: ") + name);
    };
    inter.OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString& AParam, QString& AInfo) {
        AInfo = NeedInfo(AName, AParam);
    };
    inter.OnLog = [this](TQyrInterpreter*, const QString& AType, const QString& AText) { FMain.AddLogLine(AType, AText); };
    // This text reaches the big label or the window title; the text on the tab itself and FCaption
    // change through SetCaption.
    inter.OnCaption = [this](TQyrInterpreter*, const QString& AText) {
        if (FTabType == TQyrClientTabType::ttStandard && FLabelCaption)
            FLabelCaption->setText(AText);
        else if (FTabType == TQyrClientTabType::ttToolbox && FForm)
            FForm->setWindowTitle(AText);
    };
    inter.OnDebugLog = [this](TQyrInterpreter*, const QString& AText) {
        if (FDebugTab)
            FDebugTab->Append(AText);
    };
    inter.OnDebugNode = [this](TQyrInterpreter*, TStringIniFile* AIni) {
        // The tab does not own the ini; it keeps the pointer so that SetRightUserId can show the
        // same node again.
        FIni = AIni;
        FMain.ShowNodeIni(AIni);
    };
    inter.OnClose = [this](TQyrCustomInterpreter*) { CloseTab(); };
    inter.OnChangeLanguage = [this](TQyrCustomInterpreter*) { FMain.LoadMenu(); };
}

// The source is filled anew for each question, so an answer reflects the data module's present
// state. Without a data module the user fields keep their defaults.
QString TQyrClientTab::NeedInfo(const QString& AName, const QString& AParam)
{
    TdataMain* data = FMain.Program().Data;
    TQyrTabInfoSource src;
    src.Caption = FCaption;
    if (data) {
        src.RightUserId = data->RightUserId();
        src.Root = data->Root();
        src.UserRoot = data->UserRoot();
        src.UserIni = data->UserIni();
        src.Ini = data->Ini();
        src.UserInfo = [data](const QString& AParam) { return data->GetUserInfo(QStringLiteral("usrid"), AParam); };
    }
    // A question can therefore rename the tab while it is being answered.
    src.SetCaption = [this](const QString& ACaption) { SetCaption(ACaption); };
    return QyrTabInfo(AName, AParam, src);
}

void TQyrClientTab::SetCaption(const QString& AValue)
{
    FCaption = AValue;
    FMain.SetTabText(this, AValue);
    if (FDebugTab && FMain.DebugLogWindow())
        FMain.DebugLogWindow()->SetPageText(FDebugTab, AValue);
}

// The node view is refreshed even when the id is unchanged; the last command runs again only for a
// different id.
void TQyrClientTab::SetRightUserId(const QString& AValue)
{
    FMain.ShowNodeIni(FIni);
    if (AValue != FRightUserId) {
        FRightUserId = AValue;
        DoCommand(FCommand);
    }
}

void TQyrClientTab::QueueCommand(const QString& ACmd)
{
    FTimerCommand = ACmd;
    // Starting an active timer restarts its 50 ms: of two commands queued 20 ms apart, only the
    // second runs, 50 ms after it was queued.
    FCmdTimer->start();
}

bool TQyrClientTab::Busy() const
{
    // The timer test covers the gap between QueueCommand and DoCommand, when FRunning is still 0.
    return FRunning > 0 || FCmdTimer->isActive() || !FInter->TimerCommandList().isEmpty() ||
           (FFormTarget && FFormTarget->HasPendingWork());
}

void TQyrClientTab::SetHistory(const QStringList& AHistory)
{
    if (!FComboCmd)
        return;
    // Clearing the box also empties its edit text, so what the user is typing is saved first and
    // put back afterwards.
    const QString text = FComboCmd->currentText();
    FComboCmd->clear();
    FComboCmd->addItems(AHistory);
    FComboCmd->setCurrentText(text);
}

void TQyrClientTab::DoCommand(const QString& ACmd)
{
    FCommand = ACmd;
    if (FComboCmd)
        FComboCmd->setCurrentText(ACmd);
    TQyrCommandHistory& history = FMain.History();
    // The history is updated and saved before the run, so a command that fails can still be chosen
    // again. A failed save logs a warning and does not stop the command.
    history.Enter(ACmd);
    if (TdataMain* data = FMain.Program().Data; data && data->UserIni()) {
        history.Write(*data->UserIni());
        try {
            data->UserIni()->UpdateFile();
        } catch (const EQyrError& e) {
            FMain.AddLogLine(QStringLiteral("W"), e.message());
        }
    }
    FMain.HistoryChanged();
    const QString caption = QyrTabCaptionFor(ACmd, FCaption);
    if (caption != FCaption)
        SetCaption(caption);
    // A count rather than a flag, because a command may start another before it returns: 1, 2, 1,
    // 0. Busy stays true until the outer one ends.
    ++FRunning;
    try {
        FInter->Execute(ACmd, true);
    } catch (const EQyrError& e) {
        // An error the interpreter has already logged is skipped, or the log would show it twice.
        if (!e.Logged())
            FMain.AddLogLine(QStringLiteral("E"), e.message());
    } catch (const std::exception& e) {
        FMain.AddLogLine(QStringLiteral("E"), QString::fromUtf8(e.what()));
    }
    --FRunning;
}

void TQyrClientTab::CloseTab()
{
    FInter->SetIsConsole(false);
    if (FDebugTab && FMain.DebugLogWindow())
        FMain.DebugLogWindow()->RemoveDebugTab(FDebugTab);
    // Cleared because the tab lives on until the deferred close: later debug text is dropped, and
    // a second CloseTab does not remove the page again.
    FDebugTab = nullptr;
    FMain.CloseClientTab(this, FPrior);
}

QStringList TQyrClientTab::DebugInfos() const
{
    QStringList lines;
    // NeedInfo is not const, since its source carries the SetCaption callback; the cast lets this
    // const method ask for "prog".
    lines << QStringLiteral("name=") + FInter->Name() << QStringLiteral("caption=") + FCaption
          << QStringLiteral("command=") + FCommand
          << QStringLiteral("prog=") + const_cast<TQyrClientTab*>(this)->NeedInfo(QStringLiteral("prog"), QString());
    if (FLabelCaption)
        lines << QStringLiteral("label=") + FLabelCaption->text();
    if (FFormViews)
        lines << FFormViews->DumpLines();
    return lines;
}
