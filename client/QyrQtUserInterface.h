#pragma once
// The interactive client's user-interface service: messages, yes/no
// questions and the progress window through TfrmQyrDialog, notices as
// non-modal messages, Qt's file dialogs, the application's clipboard, the
// desktop's handler for documents and URLs, the server-key question, and the
// network module's debug views (the main window's Request and Response
// boxes, shown in TfrmDebugText).
//
// In automation (SetAnswers) nobody sits in front of the screen: every
// question takes the next answer of the list (Y or N for a question, a path
// for a file dialog, an empty line cancels); without one a question is
// answered No and a file dialog gets no name, each with a "W" line; messages
// and notices become "I" lines "TITLE: TEXT", each step of a progress
// display an "I" line "TITLE [POSITION]: TEXT", the debug views stay off and
// nothing is opened on the desktop ("W").
//
// Errors: none of its own; the log sink may raise. Threads: the
// user-interface thread.

#include "interp/QyrUserInterface.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class TfrmQyrDialog;
class TQyrMainWindow;

class TQyrQtUserInterface : public IQyrUserInterface
{
public:
    using TLog = std::function<void(const QString& AType, const QString& AText)>;

    void SetMainWindow(TQyrMainWindow* AWindow);
    // Automation: the answers, in the order the dialogs ask.
    void SetAnswers(const QStringList& AAnswers);
    bool Automated() const { return FAutomated; }
    void SetLog(TLog ALog) { FLog = std::move(ALog); }

    bool Interactive() const override { return true; }
    void ShowMessage(const QString& ATitle, const QString& AText) override;
    bool AskYesNo(const QString& ATitle, const QString& AText) override;
    void Notice(const QString& ATitle, const QString& AText) override;
    void ProgressStart(const QString& ACaption, int AMaximum, std::function<void()> AOnAbort) override;
    void ProgressStep(int APosition, const QString& AText) override;
    void ProgressEnd() override;
    QString AskFileName(const TQyrFileDialogRequest& ARequest) override;
    QString ClipboardText() override;
    void SetClipboardText(const QString& AText) override;
    void OpenDocument(const QString& APathOrUrl) override;
    bool ConfirmServerKey(const QString& ATitle, const QString& AText) override;
    // The main window's Request and Response boxes.
    bool DebugViewOn(TQyrDebugView AView) const override;
    bool ShowDebug(TQyrDebugView AView, const QString& AText) override;

    // "desc|*.a|desc2|*.b" → "desc (*.a);;desc2 (*.b)".
    static QString QtFilter(const QString& AFilter);

private:
    std::optional<QString> NextAnswer();
    void Log(const QString& AType, const QString& AText) const;

    QPointer<TQyrMainWindow> FWindow;
    bool FAutomated = false;
    std::deque<QString> FAnswers;
    TLog FLog;
    TfrmQyrDialog* FProgress = nullptr;
    QString FProgressTitle;  // in automation
};
