// The form module's messages and progress dialog through the program's
// user-interface service: #msg, #progress_dlg and #progress; the script
// dialog of #dlg and #dlg_close.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/frmDlg.h"

#include "base/QyrTypes.h"
#include "base/StringIniFile.h"

#include "data/DataMain.h"
#include "interp/QyrModuleContext.h"

// Each handler reads its parameters from the current script line and does nothing when cnd is
// false. The progress lines share FProgressOpen, FProgressValue, FProgressMax and FProgressText:
// ProgressDialogLine sets them and runs the nested command, and ProgressLine counts on only while
// that dialog is open. DlgLine returns its result to the script through parameter n, while
// DlgCloseLine sets the variable result before it closes the tab.
QString TQyrFrmModule::ProgramName() const
{
    return Context().Data() ? Context().Data()->ProgName() : QString();
}

void TQyrFrmModule::MessageLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    Context().UserInterface().ShowMessage(ProgramName(), ParamStringReplaced(QStringLiteral("c"), QString()));
}

void TQyrFrmModule::ProgressDialogLine()
{
    // With a dialog already open the whole line is skipped, cmd included, so the counters of the
    // running dialog stay intact.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || FProgressOpen || !FInter)
        return;
    QString title = ParamStringReplaced(QStringLiteral("title"), QString());
    if (title.isEmpty())
        title = ProgramName();
    const QString message = ParamStringReplaced(QStringLiteral("c"), QString());
    const int maximum = ParamIntegerReplaced(QStringLiteral("max"), 0);
    const QString command = ParamString(QStringLiteral("cmd"), QString());
    const QString abortCommand = ParamString(QStringLiteral("acmd"), QString());
    IQyrUserInterface& ui = Context().UserInterface();
    TQyrInterpreter* root = FInter;
    // The callback only raises a flag on the interpreter; this method looks at it again once the
    // command has returned.
    ui.ProgressStart(title, maximum, [root] { root->SetProgressAborted(true); });
    ui.ProgressStep(0, message);
    FProgressOpen = true;
    FProgressValue = 0;
    FProgressMax = maximum;
    FProgressText = message;
    // Clears a flag left from earlier, which would otherwise start acmd after a command nobody
    // aborted.
    root->SetProgressAborted(false);
    // However the command ends, the dialog closes and the abort flag clears.
    struct TClose
    {
        TQyrFrmModule& Module;
        IQyrUserInterface& Ui;
        ~TClose()
        {
            Module.FInter->SetProgressAborted(false);
            Module.FProgressOpen = false;
            Ui.ProgressEnd();
        }
    } close{*this, ui};
    // TClose runs at the end of the method, so the dialog is still open while the abort command
    // runs.
    RunInNewLevel(command);
    if (root->ProgressAborted() && !abortCommand.isEmpty())
        RunInNewLevel(abortCommand);
}

void TQyrFrmModule::ProgressLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FProgressOpen)
        return;
    ++FProgressValue;
    // With max 10 the third call shows "3 / 10" after the text; with max 0 it shows "3" and the
    // position stays 0.
    const QString count = FProgressMax <= 0 ? QString::number(FProgressValue)
                                            : QStringLiteral("%1 / %2").arg(FProgressValue).arg(FProgressMax);
    FProgressText = ParamStringReplaced(QStringLiteral("c"), QString()) + QLatin1Char(' ') + count;
    Context().UserInterface().ProgressStep(FProgressMax <= 0 ? 0 : FProgressValue, FProgressText);
}

void TQyrFrmModule::DlgLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FInter)
        return;
    TfrmDlg::TParams params;
    params.Title = ParamStringReplaced(QStringLiteral("title"), QString());
    if (params.Title.isEmpty())
        params.Title = ProgramName();
    params.Command = ParamStringReplaced(QStringLiteral("cmd"), QString());
    params.Def = ParamStringReplaced(QStringLiteral("d"), QString());
    if (params.Def.isEmpty())
        params.Def = NewGuidId();
    params.DlgType = ParamStringReplacedLower(QStringLiteral("y"), QString());
    const int iniIndex = ParamIntegerReplaced(QStringLiteral("ini"), 0);
    TStringIniFile* ini = iniIndex > 0 ? FInter->GetIni(iniIndex) : nullptr;
    // The ini travels as text: whatever iniText holds after ShowDlg replaces the ini's content. An
    // index of 0 or below means no ini.
    QString iniText = ini ? ini->AsString() : QString();
    QString result;
    TfrmDlg::ShowDlg(*FInter, *FViews, UserSettings(), params, result, iniText);
    if (ini)
        ini->SetAsString(iniText);
    ReaderInter()->SetVarOrValue(QStringLiteral("n"), result);
}

void TQyrFrmModule::DlgCloseLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FInter)
        return;
    FInter->SetVariable(QStringLiteral("result"), ParamStringReplaced(QStringLiteral("z"), QString()));
    ReaderInter()->TabClose();
}
