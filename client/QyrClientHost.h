#pragma once
// What an interpreter tab needs of the client's main window and program: the
// main-window services (log view, node view, deferred close, menu reload,
// debug-log window, the command history, the other tabs' command boxes) and
// the program's objects (a new root interpreter with every module, stored
// commands, translation, the data module), handed in by the program so the
// tab names no process-wide object itself.
//
// Errors: none of its own. Threads: the user-interface thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TdataMain;
class TfrmDebugLog;
class TQyrClientTab;
class TQyrCommandHistory;
class TQyrInterpreter;
class TStringIniFile;

// The program's objects the tabs use.
struct TQyrClientProgram
{
    // A root of type itClient with every module registered.
    std::function<std::unique_ptr<TQyrInterpreter>()> NewRoot;
    // The code of a stored command; false when there is none.
    std::function<bool(const QString& AName, QStringList& ACode)> GetCommand;
    // "$T(...)" and plain words in the interface language.
    std::function<QString(const QString& AText)> Translate;
    TdataMain* Data = nullptr;
};

class IQyrClientMain
{
public:
    virtual ~IQyrClientMain() = default;
    virtual void AddLogLine(const QString& ALogType, const QString& ALogText) = 0;
    // The form module's hook after fills and commands (true) and resizes
    // (false); it does nothing.
    virtual void AfterCommand(bool AFlag) = 0;
    virtual void ShowNodeIni(TStringIniFile* AIni) = 0;
    // Closes ATab after the current event and activates APrior.
    virtual void CloseClientTab(TQyrClientTab* ATab, QWidget* APrior) = 0;
    virtual void LoadMenu() = 0;
    virtual TfrmDebugLog* DebugLogWindow() = 0;
    virtual TQyrCommandHistory& History() = 0;
    // Every open tab's command box gets the history as its list.
    virtual void HistoryChanged() = 0;
    virtual void SetTabText(TQyrClientTab* ATab, const QString& AText) = 0;
    virtual const TQyrClientProgram& Program() const = 0;
    // The tab item active now (the prior one of a new tab).
    virtual QWidget* ActiveTab() const = 0;
};
