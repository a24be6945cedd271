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
#include "client/QyrFonts.h"
#include "client/QyrMainWindow.h"
#include "client/QyrQtUserInterface.h"
#include "client/QyrTheme.h"
#include "client/frmLogin.h"
#include "client/frmQyrDialog.h"
#include "data/DataHistSql.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "interp/QyrFunctionExpander.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/trans/QyrTranslationModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/web/QyrWebModule.h"
#include "pages/QyrLoginSettings.h"
#include "sql/QyrParams.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The process-wide objects, made before the login and freed after the window.
class TProcessObjects
{
public:
    TProcessObjects()
    {
        CreateGlobalVarList();
        CreateTranslationList();
        CreateDataCaches();
        FExpander = std::make_unique<TQyrFunctionExpander>();
    }
    ~TProcessObjects()
    {
        FExpander.reset();
        FreeDataCaches();
        FreeTranslationList();
        FreeGlobalVarList();
    }
    TProcessObjects(const TProcessObjects&) = delete;
    TProcessObjects& operator=(const TProcessObjects&) = delete;

    TQyrClientProgram Program(TdataMain* AData) const
    {
        TQyrClientProgram p;
        p.NewRoot = [] {
            auto root = std::make_unique<TQyrInterpreter>(TQyrInterType::itClient);
            TQyrInterpreterModuleList::CreateModule(root.get());
            return root;
        };
        p.GetCommand = [](const QString& AName, QStringList& ACode) {
            return GlobalCommandCache && GlobalCommandCache->GetCommand(AName, ACode);
        };
        p.Translate = [](const QString& AText) { return TQyrTranslationModule::QyrTranslate(AText); };
        p.Data = AData;
        return p;
    }

private:
    std::unique_ptr<TQyrFunctionExpander> FExpander;
};

// What the network module asks of the person, through the client's service.
class TWebUserInterface : public IQyrWebUserInterface
{
public:
    explicit TWebUserInterface(TQyrQtUserInterface& AUi) : FUi(AUi) {}
    bool RequestViewOn() const override { return FUi.DebugViewOn(true); }
    bool ResponseViewOn() const override { return FUi.DebugViewOn(false); }
    bool DebugRequest(const QString& AText) override { return FUi.ShowDebug(true, AText); }
    bool DebugResponse(const QString& AText) override { return FUi.ShowDebug(false, AText); }
    void ShowMessage(const QString& ATitle, const QString& AText) override { FUi.ShowMessage(ATitle, AText); }
    bool ConfirmServerKey(const QString& ATitle, const QString& AText) override
    {
        return FUi.ConfirmServerKey(ATitle, AText);
    }

private:
    TQyrQtUserInterface& FUi;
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
// module is made anew for every database chosen.
bool Connect(std::unique_ptr<TdataMain>& AData, const TStringIniFile& AClient, const TQyrLoginValues& AValues)
{
    CheckDbNumber(AClient, AValues.DbNumber);
    if (!AData || AData->ClientDbNumber() != AValues.DbNumber || !AData->DefaultCon()) {
        AData.reset();
        AData = std::make_unique<TdataMain>();
        AData->SetClientDbNumber(AValues.DbNumber);
        AData->InitClient(AValues.DbNumber);
    }
    if (!AData->CheckLogin(AValues.UserName, AValues.PasswordDigest))
        return false;
    AData->SetRightUserId(AData->UserGuid());
    if (GlobalDataCache)
        GlobalDataCache->RefreshUserGroups(AData->UserGuid());
    TQyrTranslationModule::ClassSetLanguage(
        AData->UserIni()->ReadString(QStringLiteral("Language"), QStringLiteral("Language"), QStringLiteral("deutsch")));
    return true;
}

// The login: from the file in automation, else by the dialog until it is
// right or aborted. Returns 0 when logged in, the exit code otherwise.
int Login(const TQyrClientOptions& AOptions, std::unique_ptr<TdataMain>& AData)
{
    const TStringIniFile client(TdataMain::ProgramFolder() + QStringLiteral("QyrClientFM.ini"));
    if (AOptions.Automated()) {
        const TQyrLoginValues values = ReadLoginFile(AOptions.LoginFile);
        if (Connect(AData, client, values))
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
        if (!TfrmLogin::Login(&client, &user, LogEarly, values))
            return -1;
        try {
            if (Connect(AData, client, values))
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
    QyrInterpreterServices().TabHost = &window;
    TQyrQtUserInterface ui;
    ui.SetMainWindow(&window);
    ui.SetLog([&window](const QString& AType, const QString& AText) { window.AddLogLine(AType, AText); });
    if (AOptions.Automated())
        ui.SetAnswers(AOptions.Answers());
    TWebUserInterface webUi(ui);
    QyrSetWebUserInterface(&webUi);
    TDataHistSql::OnNotice() = [&ui](const QString& ATitle, const QString& AText) { ui.Notice(ATitle, AText); };
    TfrmQyrDialog::SetTranslate([](const QString& AKey) { return TQyrTranslationModule::QyrTranslate(AKey); });
    for (const QString& line : std::as_const(EarlyLog))
        window.AddLogLine(line.section(u'|', 0, 0), line.section(u'|', 1));
    window.LoadMenu();
    window.show();
    for (const QString& cmd : AOptions.Run)
        window.NewTab(QString(), cmd);

    int exitCode = 0;
    QTimer idle;
    int quietTicks = 0;
    if (AOptions.UntilIdle) {
        // Idle when nothing ran or waited for a few ticks in a row.
        QObject::connect(&idle, &QTimer::timeout, [&] {
            quietTicks = window.Idle() ? quietTicks + 1 : 0;
            if (quietTicks >= 2)
                QApplication::quit();
        });
        idle.start(20);
    }
    const int loop = QApplication::exec();
    if (AOptions.UntilIdle)
        exitCode = window.ErrorLines() > 0 ? 1 : 0;
    else
        exitCode = loop;
    if (!AOptions.DumpDir.isEmpty())
        WriteClientDump(window, AOptions.DumpDir);
    QyrInterpreterServices().TabHost = nullptr;
    QyrSetWebUserInterface(nullptr);
    TDataHistSql::OnNotice() = nullptr;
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
        {
            const TStringIniFile client(TdataMain::ProgramFolder() + QStringLiteral("QyrClientFM.ini"));
            TQyrTheme::LoadFromSettings(client, LogEarly).Apply();
        }
        TProcessObjects objects;
        std::unique_ptr<TdataMain> data;
        const int login = Login(options, data);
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
        data.reset();
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        exitCode = 2;
    }
    return exitCode;
}
