#pragma once
// The script dialog of #dlg: a modal window whose desk is built by a
// command running in the dialog's own root interpreter ("#dlg", type
// itClient, every module of the program). Ini buffer 1 of that interpreter
// carries a text in and out, its variable "result" is the answer, and
// #dlg_close (through the interpreter's OnClose) closes the window. The
// window's bounds live in the per-user settings file under the section the
// caller names.
//
// The dialog interpreter's log lines go to the calling root's log (the main
// window's log view in the client); a command it cannot find is logged as
// an "E" line there and the dialog shows what was built. An error of the
// command ends the dialog and passes on to the caller (already logged).
//
// Errors: what the dialog's command raises. Threads: the user-interface
// thread.

#include <QString>

#include <memory>

class IQyrDialogWindow;
class IQyrFormViews;
class TQyrInterpreter;
class TStringIniFile;

class TfrmDlg
{
public:
    struct TParams
    {
        QString Title;
        QString DlgType;  // handed over, not used
        QString Command;
        QString Def;      // section of the bounds
    };

    // Builds, shows and frees one dialog. ACaller is the root that runs #dlg:
    // its context, log and command loader serve the dialog. AViews makes the
    // window; AUserIni keeps the bounds (none: not kept). AIni goes in as
    // the dialog's ini buffer 1 and comes back with what it holds at the end.
    static void ShowDlg(TQyrInterpreter& ACaller, IQyrFormViews& AViews, TStringIniFile* AUserIni,
                        const TParams& AParams, QString& AResult, QString& AIni);

private:
    TfrmDlg(TQyrInterpreter& ACaller, IQyrFormViews& AViews, TStringIniFile* AUserIni, const TParams& AParams);
    ~TfrmDlg();
    void HookInterpreter();
    QString NeedInfo(const QString& AName, const QString& AParam, const QString& AValue) const;

    TQyrInterpreter& FCaller;
    TStringIniFile* FUserIni;
    QString FDef;
    // Declared before the interpreter, so the interpreter (and the views of
    // its form module) goes first.
    std::unique_ptr<IQyrDialogWindow> FWindow;
    std::unique_ptr<TQyrInterpreter> FInter;
};
