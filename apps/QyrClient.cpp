// The interactive client: login, the category menu, interpreter tabs and the
// log view (client/QyrMainWindow.h).
//   QyrClient                          the login dialog, then the main window
//   QyrClient --login F [--run CMD]... [--answers F] [--until-idle] [--dump DIR]
//                                      automation (client/QyrClientAutomation.h)
// Exit code: 0 when the window was closed, or with --until-idle when no "E"
// line was logged; 1 with --until-idle after an "E" line; 2 when the login or
// the start failed (a login file others can read, a refused login in
// automation, settings, connection, a bad option). Abort in the login dialog
// ends the program with 0 without connecting.

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"
#include "client/QyrClientAutomation.h"
#include "client/QyrClientTab.h"
#include "client/QyrDialogWindow.h"
#include "modules/QyrEveryModule.h"
#include "client/QyrFonts.h"
#include "client/QyrImageRaster.h"
#include "client/QyrMainWindow.h"
#include "client/QyrQtUserInterface.h"
#include "client/QyrTheme.h"
#include "client/frmLogin.h"
#include "client/frmQyrDialog.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "interp/QyrFunctionExpander.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrRuntime.h"
#include "pages/QyrGridReplay.h"
#include "pages/QyrPage.h"
#include "pages/QyrLoginSettings.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The program's runtime with every module and the client's user-interface
// service, made before the login and freed after the window.
class TProcessObjects
{
public:
    TProcessObjects() : FRuntime(std::make_unique<TQyrQtUserInterface>())
    {
        QyrRegisterEveryModule(FRuntime.Context().Modules());
        FRuntime.StartTextExpander();
    }
    TProcessObjects(const TProcessObjects&) = delete;
    TProcessObjects& operator=(const TProcessObjects&) = delete;

    TQyrRuntime& Runtime() { return FRuntime; }
    TQyrQtUserInterface& UserInterface() { return static_cast<TQyrQtUserInterface&>(FRuntime.UserInterface()); }
    // The translation module of the runtime's own root (the word list is the program's).
    TQyrTranslationModule* Translation() const
    {
        TQyrFunctionExpander* expander = FRuntime.TextExpander();
        return expander ? dynamic_cast<TQyrTranslationModule*>(expander->Interpreter()->GetModule(QStringLiteral("trans")))
                        : nullptr;
    }

    TQyrClientProgram Program(TdataMain* AData)
    {
        TQyrClientProgram p;
        p.NewRoot = [this] {
            auto root = std::make_unique<TQyrInterpreter>(TQyrInterType::itClient, &FRuntime.Context());
            TQyrInterpreterModuleList::CreateModule(root.get());
            return root;
        };
        p.GetCommand = [this](const QString& AName, QStringList& ACode) {
            return FRuntime.CommandCache().GetCommand(AName, ACode);
        };
        p.Translate = [this](const QString& AText) {
            TQyrTranslationModule* trans = Translation();
            return trans ? trans->QyrTranslate(AText) : AText;
        };
        p.Data = AData;
        return p;
    }

private:
    TQyrRuntime FRuntime;
};

// Lines logged before the main window exists; they go to its log view.
QStringList EarlyLog;
void LogEarly(const QString& AType, const QString& AText)
{
    EarlyLog << AType + u'|' + AText;
    std::fprintf(stderr, "%s - %s\n", qPrintable(AType), qPrintable(AText));
}

void Fail(const QString& AText)
{
    std::fprintf(stderr, "E - %s\n", qPrintable(AText));
}

// The database number must name an entry of [DB] in the client settings.
void CheckDbNumber(const TStringIniFile& AClient, int ADbNumber)
{
    if (AClient.ReadString(QStringLiteral("DB"), QStringLiteral("db_%1").arg(ADbNumber), QString()).trimmed().isEmpty())
        throw EQyrError(QStringLiteral("database number %1 names no entry of [DB] in %2")
                            .arg(ADbNumber)
                            .arg(AClient.FileName()));
}

// Connects and checks the login; true when the user is known. The data
// module is made anew for every database chosen and lent to the runtime.
bool Connect(TProcessObjects& AObjects, std::unique_ptr<TdataMain>& AData, const TStringIniFile& AClient,
             const TQyrLoginValues& AValues)
{
    CheckDbNumber(AClient, AValues.DbNumber);
    TQyrModuleContext& context = AObjects.Runtime().Context();
    if (!AData || AData->ClientDbNumber() != AValues.DbNumber || !AData->DefaultCon()) {
        context.SetData(nullptr);
        AData.reset();
        AData = std::make_unique<TdataMain>();
        AData->SetClientDbNumber(AValues.DbNumber);
        AData->OnNotice = [&AObjects](const QString& ATitle, const QString& AText) {
            AObjects.UserInterface().Notice(ATitle, AText);
        };
        AData->InitClient(AValues.DbNumber);
        context.SetData(AData.get());
    }
    if (!AData->CheckLogin(AValues.UserName, AValues.PasswordDigest))
        return false;
    AData->SetRightUserId(AData->UserGuid());
    AObjects.Runtime().DataCache().RefreshUserGroups(AData->UserGuid());
    if (TQyrTranslationModule* trans = AObjects.Translation())
        trans->ClassSetLanguage(AData->UserIni()->ReadString(QStringLiteral("Language"), QStringLiteral("Language"),
                                                             QStringLiteral("deutsch")));
    return true;
}

// The login: from the file in automation, else by the dialog until it is
// right or aborted. Returns 0 when logged in, the exit code otherwise.
int Login(const TQyrClientOptions& AOptions, TProcessObjects& AObjects, std::unique_ptr<TdataMain>& AData)
{
    const TStringIniFile client(TdataMain::ProgramFolder() + QStringLiteral("QyrClientFM.ini"));
    if (AOptions.Automated()) {
        const TQyrLoginValues values = ReadLoginFile(AOptions.LoginFile);
        if (Connect(AObjects, AData, client, values))
            return 0;
        Fail(QStringLiteral("Login incorrect"));
        return 2;
    }
    TStringIniFile user(TdataMain::UserFolder(QStringLiteral("QyrClient")) + QStringLiteral("QyrClientFM.ini"));
    // The remembered password is deciphered with the key store of the settings.
    const QString keyFile = ResolveKeyStoreFile(
        client.ReadString(QStringLiteral("SYS"), QStringLiteral("KeyFile"), QString()), TdataMain::ProgramFolder());
    if (!keyFile.isEmpty()) {
        try {
            SetKeyStoreFile(keyFile);
        } catch (const EQyrError& e) {
            LogEarly(QStringLiteral("W"), e.message());
        }
    }
    for (;;) {
        TQyrLoginValues values;
        // Once a data module was made it holds the per-user file and writes
        // it back later (commands, its end): the dialog saves the user name
        // into that copy, so a retried login keeps what was entered.
        TStringIniFile* userIni = AData && AData->UserIni() ? AData->UserIni() : &user;
        if (!TfrmLogin::Login(&client, userIni, LogEarly, values))
            return -1;
        try {
            if (Connect(AObjects, AData, client, values))
                return 0;
            TfrmQyrDialog::ShowMessage(QStringLiteral("Login"), QStringLiteral("Login incorrect"));
        } catch (const std::exception& e) {
            TfrmQyrDialog::ShowMessage(QStringLiteral("Login"), QString::fromUtf8(e.what()));
        }
    }
}

int RunWindow(const TQyrClientOptions& AOptions, TProcessObjects& AObjects, TdataMain& AData)
{
    TQyrMainWindow window(AObjects.Program(&AData));
    TQyrModuleContext& context = AObjects.Runtime().Context();
    context.SetTabHost(&window);
    TQyrQtUserInterface& ui = AObjects.UserInterface();
    ui.SetMainWindow(&window);
    ui.SetLog([&window](const QString& AType, const QString& AText) { window.AddLogLine(AType, AText); });
    if (AOptions.Automated()) {
        ui.SetAnswers(AOptions.Answers());
        TQyrDialogWindow::SetUnattended(true);
    }
    TfrmQyrDialog::SetTranslate([&AObjects](const QString& AKey) {
        TQyrTranslationModule* trans = AObjects.Translation();
        return trans ? trans->QyrTranslate(AKey) : AKey;
    });
    for (const QString& line : std::as_const(EarlyLog))
        window.AddLogLine(line.section(u'|', 0, 0), line.section(u'|', 1));
    window.LoadMenu();
    window.show();
    for (const QString& cmd : AOptions.Run)
        window.NewTab(QString(), cmd);

    int exitCode = 0;
    QTimer idle;
    int quietTicks = 0;
    // The replay runs once the commands are idle, on the pages of the tabs.
    bool replayPending = !AOptions.EventsFile.isEmpty();
    bool replayFailed = false;
    auto replay = [&] {
        replayPending = false;
        std::vector<TQyrPage*> pages;
        for (TQyrClientTab* tab : window.Tabs())
            if (tab->Inter())
                if (auto* page = dynamic_cast<TQyrPage*>(tab->Inter()->GetFormObject(TQyrFrmObject::foPage)))
                    pages.push_back(page);
        try {
            TQyrGridReplay(pages).Run(AOptions.Events());
        } catch (const EQyrError& e) {
            window.AddLogLine(QStringLiteral("E"), e.message());
            replayFailed = true;
            QApplication::quit();
        }
    };
    if (AOptions.UntilIdle || replayPending) {
        // Idle when nothing ran or waited for a few ticks in a row.
        QObject::connect(&idle, &QTimer::timeout, [&] {
            quietTicks = window.Idle() ? quietTicks + 1 : 0;
            if (quietTicks < 2)
                return;
            if (replayPending) {
                quietTicks = 0;
                replay();
            } else if (AOptions.UntilIdle)
                QApplication::quit();
        });
        idle.start(20);
    }
    const int loop = QApplication::exec();
    if (replayFailed)
        exitCode = 2;
    else if (AOptions.UntilIdle)
        exitCode = window.ErrorLines() > 0 ? 1 : 0;
    else
        exitCode = loop;
    if (!AOptions.DumpDir.isEmpty())
        WriteClientDump(window, AOptions.DumpDir);
    context.SetTabHost(nullptr);
    ui.SetMainWindow(nullptr);
    ui.SetLog({});
    TfrmQyrDialog::SetTranslate({});
    return exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SetProcessInterType(TQyrInterType::itClient);
    int exitCode = 0;
    try {
        const TQyrClientOptions options = TQyrClientOptions::Parse(QApplication::arguments().mid(1));
        TQyrFonts::Load();
        // Pictures of maps and picture segments decode into images from here on.
        TQyrImageRasterFactory::Install();
        {
            const TStringIniFile client(TdataMain::ProgramFolder() + QStringLiteral("QyrClientFM.ini"));
            TQyrTheme::LoadFromSettings(client, LogEarly).Apply();
        }
        TProcessObjects objects;
        std::unique_ptr<TdataMain> data;
        // The runtime lends the data module only while it lives.
        const std::unique_ptr<void, std::function<void(void*)>> unlend(
            &objects, [&objects](void*) { objects.Runtime().Context().SetData(nullptr); });
        const int login = Login(options, objects, data);
        if (login > 0)
            return login;
        if (login < 0)
            return 0;  // the login dialog was aborted
        try {
            exitCode = RunWindow(options, objects, *data);
        } catch (const std::exception& e) {
            Fail(QString::fromUtf8(e.what()));
            exitCode = 2;
        }
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        exitCode = 2;
    }
    return exitCode;
}
