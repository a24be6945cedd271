#pragma once
// The client's main window, the host the interpreter tabs, the menu and the
// dialogs assume: the category menu at the left, the tab control at the
// right (first tab "Log" with the log view, then one page per interpreter
// tab, last "+" which opens a new tab), and the interface scale (50-400,
// default [SYS] DCScale) at the bottom. It serves the main-window services
// (AddLogLine, AfterCommand, ShowNodeIni, CloseClientTab, LoadMenu) and is
// the tab host of "#tab_new" and "#newtabcmd".
//
// Every log line is also kept, of every type, for the automation dump.
//
// Errors: none leave it: a menu statement that fails is an "E" line and an
// empty menu. Threads: the user-interface thread.

#include "client/QyrClientHost.h"
#include "interp/QyrInterpreterServices.h"
#include "pages/QyrClientTabRules.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QSlider;
class QTabWidget;
class TfrmDebugLog;
class TfrmDebugNodeIni;
class TQyrLogView;
class TQyrMenuView;
class TQyrMenuItem;

class TQyrMainWindow : public QWidget, public IQyrClientMain, public IQyrTabHost
{
public:
    explicit TQyrMainWindow(TQyrClientProgram AProgram);
    ~TQyrMainWindow() override;

    // --- main-window services ------------------------------------------------
    void AddLogLine(const QString& ALogType, const QString& ALogText) override;
    void AfterCommand(bool) override {}
    void ShowNodeIni(TStringIniFile* AIni) override;
    void CloseClientTab(TQyrClientTab* ATab, QWidget* APrior) override;
    void LoadMenu() override;
    void SaveMenuState();
    void RestoreMenuState();
    TfrmDebugLog* DebugLogWindow() override { return FDebugLog.get(); }
    TfrmDebugNodeIni* DebugNodeWindow() const { return FDebugNode.get(); }
    TQyrCommandHistory& History() override { return FHistory; }
    void HistoryChanged() override;
    void SetTabText(TQyrClientTab* ATab, const QString& AText) override;
    const TQyrClientProgram& Program() const override { return FProgram; }
    QWidget* ActiveTab() const override;

    // --- tabs ------------------------------------------------------------------
    // A standard tab before "+", made active, captioned "Neuer Tab"; runs
    // ACommand when it is not empty.
    TQyrClientTab* NewTab(const QString& ACaption, const QString& ACommand);
    void NewTab(TQyrCustomInterpreter* AInter, const QString& ACaption, const QString& ACommand) override;
    const std::vector<TQyrClientTab*>& Tabs() const { return FTabs; }
    TQyrClientTab* CurrentClientTab() const;
    // True when no tab runs or waits to run a command and no close waits.
    bool Idle() const;

    int Scale() const;
    void SetScale(int AValue);
    TQyrMenuView* MenuView() const { return FMenuView; }
    TQyrLogView* LogView() const { return FLogView; }
    QTabWidget* TabControl1() const { return FTabControl; }
    // The debug panel's boxes: show HTTP requests and responses before use.
    QCheckBox* DebugRequestBox() const { return FDebugRequest; }
    QCheckBox* DebugResponseBox() const { return FDebugResponse; }
    // Every log line, of every type, as "T|text", oldest first.
    const QStringList& AllLogLines() const { return FAllLog; }
    int ErrorLines() const { return FErrorLines; }

private:
    void MenuClick(TQyrMenuItem& AItem, const QString& ACommand, bool AInNewTab);
    void CloseTimer();

    TQyrClientProgram FProgram;
    TQyrCommandHistory FHistory;
    std::unique_ptr<TfrmDebugLog> FDebugLog;
    std::unique_ptr<TfrmDebugNodeIni> FDebugNode;
    TStringIniFile* FNodeIni = nullptr;
    TQyrMenuView* FMenuView;
    TQyrLogView* FLogView;
    QTabWidget* FTabControl;
    QWidget* FPlusTab;
    QSlider* FScale;
    QCheckBox* FDebugRequest;
    QCheckBox* FDebugResponse;
    std::vector<TQyrClientTab*> FTabs;
    TQyrClientTab* FCloseTab = nullptr;
    QWidget* FActivateTab = nullptr;
    bool FClosePending = false;
    bool FAddingTab = false;
    QStringList FAllLog;
    int FErrorLines = 0;
};
