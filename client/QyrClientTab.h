#pragma once
// One interpreter tab of the client's main window: the command bar (the
// command box, the close glyph U+F410 and a bottom line), the big caption
// ("Neuer Tab" at first) and the desk on which the tab's own root
// interpreter ("I1", "I2", … of type itClient, every module registered)
// builds its pages through the Qt form views (the form module of the tab's
// interpreter places its layouts and controls on the desk). Enter or F12 in the command box, or choosing from its
// list, queues the command; the 50 ms command timer runs it after the key
// or list handler has returned. DoCommand enters the command into the
// history, sets the caption (QyrTabCaptionFor) and runs it with the
// interpreter's state cleared. A failing command leaves its "E" lines in the
// log view, and the tab stays usable.
//
// Errors: none leave the tab: DoCommand catches what a command raises and
// logs it as an "E" line unless the interpreter already did.
// Threads: the user-interface thread.

#include "base/QyrTypes.h"
#include "pages/QyrPageTypes.h"

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class IQyrClientMain;
class IQyrFormViewsTarget;
class TQyrDebugPage;
class TQyrInterpreter;
class TQyrPanel;
class TQyrWidgetFormViews;
class TStringIniFile;

class TQyrClientTab : public QWidget
{
public:
    TQyrClientTab(IQyrClientMain& AMain, TQyrClientTabType ATabType, QWidget* AForm = nullptr,
                  QWidget* AParent = nullptr);
    ~TQyrClientTab() override;

    void DoCommand(const QString& ACmd);
    // Queues ACmd for the command timer.
    void QueueCommand(const QString& ACmd);
    // Closes the tab (the close button and the interpreter's OnClose).
    void CloseTab();

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    const QString& RightUserId() const { return FRightUserId; }
    void SetRightUserId(const QString& AValue);
    TQyrInterpreter* Inter() const { return FInter.get(); }
    const QString& Command() const { return FCommand; }
    QWidget* Prior() const { return FPrior; }
    void SetPrior(QWidget* APrior) { FPrior = APrior; }
    TQyrClientTabType TabType() const { return FTabType; }
    // True while a command runs or waits for a timer, or while its form has
    // page tasks queued or loaders running.
    bool Busy() const;
    // The command box gets AHistory as its list, keeping its text.
    void SetHistory(const QStringList& AHistory);
    // The answer to an information key of the interpreter.
    QString NeedInfo(const QString& AName, const QString& AParam);
    TQyrDebugPage* DebugPage() const { return FDebugTab; }
    // The tab's debug lines and state, and what its form shows, as the
    // automation dump lists them.
    QStringList DebugInfos() const;

    QComboBox* FComboCmd = nullptr;
    QPushButton* FButtonClose = nullptr;
    QLabel* FLabelCaption = nullptr;
    TQyrPanel* FPanelDesk = nullptr;

private:
    void BuildCommandBar();
    void HookInterpreter();

    IQyrClientMain& FMain;
    TQyrClientTabType FTabType;
    QWidget* FForm;
    QWidget* FPrior = nullptr;
    QString FCaption;
    QString FCommand;
    QString FTimerCommand;
    QString FRightUserId;
    QTimer* FCmdTimer;
    TStringIniFile* FIni = nullptr;
    TQyrDebugPage* FDebugTab = nullptr;
    // Declared before the interpreter: its form module lets go of them
    // when it is freed.
    std::unique_ptr<TQyrWidgetFormViews> FFormViews;
    IQyrFormViewsTarget* FFormTarget = nullptr;   // the form module, when a real one is there
    std::unique_ptr<TQyrInterpreter> FInter;
    int FRunning = 0;
};
