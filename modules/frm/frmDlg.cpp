/*
 * Runs a command in an interpreter of its own behind a modal dialog window. The constructor makes
 * the window first, then the interpreter with its hooks and modules, and ties the frm module to
 * the window's views. Requests for commands and log lines are passed to the calling interpreter,
 * while questions for information are answered here from the caller's data. ShowDlg drives one
 * dialog from start to end and hands its result and ini text back through the two reference
 * parameters.
 */
#include "modules/frm/frmDlg.h"

#include "modules/frm/QyrFrmModule.h"

#include "base/StringIniFile.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrFormViews.h"

TfrmDlg::TfrmDlg(TQyrInterpreter& ACaller, IQyrFormViews& AViews, TStringIniFile* AUserIni, const TParams& AParams)
    : FCaller(ACaller), FUserIni(AUserIni), FDef(AParams.Def)
{
    FWindow = AViews.NewDialog(AParams.Title);
    FInter = std::make_unique<TQyrInterpreter>(TQyrInterType::itClient, ACaller.Context());
    FInter->SetName(QStringLiteral("#dlg"));
    if (std::unique_ptr<IQyrCommandTimer> timer = FWindow->NewCommandTimer())
        FInter->SetCommandTimer(std::move(timer));
    HookInterpreter();
    TQyrInterpreterModuleList::CreateModule(FInter.get());
    // Without a module of this type the dialog goes on, but no form is tied to the window's views.
    if (auto* frm = dynamic_cast<TQyrFrmModule*>(FInter->GetModule(QStringLiteral("frm")))) {
        frm->SetFormViews(&FWindow->DeskViews());
        frm->SetUserSettings(AUserIni);
    }
}

TfrmDlg::~TfrmDlg()
{
    // The interpreter's form lets go of the desk's views before the window goes.
    FInter.reset();
}

void TfrmDlg::HookInterpreter()
{
    // The hooks hold this reference, so the caller must outlive the dialog's interpreter; in
    // ShowDlg the dialog is a local that goes on return.
    TQyrInterpreter& caller = FCaller;
    // The caller's loader reads the command table; a name it cannot find is
    // its "E" line in the log, and the dialog shows what was built.
    if (caller.OnNeedCommandText)
        FInter->OnNeedCommandText = [&caller](TQyrInterpreter*, const QString& AName, QString& ACode) {
            // The caller is passed as the sender, so its handler sees a request of its own, with
            // the name in lower case.
            caller.OnNeedCommandText(&caller, AName.toLower(), ACode);
        };
    if (caller.OnNeedCommand)
        FInter->OnNeedCommand = [&caller](TQyrInterpreter*, const QString& AName, QStringList& ACode) {
            caller.OnNeedCommand(&caller, AName.toLower(), ACode);
        };
    FInter->OnNeedInfo = [this](TQyrInterpreter*, const QString& AName, const QString& AParam, QString& AInfo) {
        AInfo = NeedInfo(AName, AParam, AInfo);
    };
    FInter->OnLog = [&caller](TQyrInterpreter*, const QString& AType, const QString& AText) {
        // Tested at each line, not when hooking, so a log handler the caller sets or removes later
        // takes effect.
        if (caller.OnLog)
            caller.OnLog(&caller, AType, AText);
    };
    FInter->OnClose = [this](TQyrCustomInterpreter*) { FWindow->Close(); };
}

// AValue is what the asker already had; it comes back unchanged when there is no data module or
// the name is not known here. Names match regardless of case.
QString TfrmDlg::NeedInfo(const QString& AName, const QString& AParam, const QString& AValue) const
{
    const TdataMain* data = FCaller.Context() ? FCaller.Context()->Data() : nullptr;
    if (!data)
        return AValue;
    const QString name = AName.toLower();
    if (name == u"usrid")
        return data->UserGuid();
    if (name == u"rightusrid")
        return data->RightUserId();
    if (name == u"root")
        return data->Root();
    if (name == u"usrroot")
        return data->UserRoot();
    // AValue is the answer only when there is no ini; with one, a missing entry reads as empty.
    if (name == u"usrini")
        return data->UserIni() ? data->UserIni()->ReadString(QStringLiteral("Userdata"), AParam, QString()) : AValue;
    if (name == u"ini")
        return data->Ini() ? data->Ini()->ReadString(QStringLiteral("Data"), AParam, QString()) : AValue;
    return AValue;
}

void TfrmDlg::ShowDlg(TQyrInterpreter& ACaller, IQyrFormViews& AViews, TStringIniFile* AUserIni,
                      const TParams& AParams, QString& AResult, QString& AIni)
{
    TfrmDlg dialog(ACaller, AViews, AUserIni, AParams);
    TQyrInterpreter& inter = *dialog.FInter;
    // The caller's ini text goes in before the command runs, so the command can read it.
    if (TStringIniFile* ini = inter.GetIni(1))
        ini->SetAsString(AIni);
    inter.Execute(AParams.Command, false);
    // Saved bounds are applied after the command has run and before the window shows, and are kept
    // under the name in AParams.Def.
    if (AUserIni)
        dialog.FWindow->RestoreBounds(*AUserIni, AParams.Def);
    dialog.FWindow->ShowModal();
    // Bounds are kept only of a dialog that was shown: one whose command
    // failed never had any of its own.
    if (AUserIni)
        dialog.FWindow->SaveBounds(*AUserIni, AParams.Def);
    // Read while the dialog still exists, since its interpreter, variables included, is destroyed
    // on return. Without an ini 1 the caller's AIni comes back empty.
    AResult = inter.GetVariable(QStringLiteral("result"));
    TStringIniFile* ini = inter.GetIni(1);
    AIni = ini ? ini->AsString() : QString();
}
