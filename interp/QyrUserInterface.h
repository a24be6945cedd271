#pragma once
// Everything that would ask or show something to a person goes through one
// user-interface service: messages, yes/no questions, progress with abort,
// file dialogs, the clipboard, opening a file or URL with the desktop, the
// question about an unknown SSH server key, notices and the debug views.
//
// Three implementations: the interactive client's (Qt widgets, with the
// client program), the worker's (TQyrWorkerUserInterface: never blocks, a
// question is answered No with a "W" line, a dialog logs and gives nothing
// back) and a scripted one for tests and the client's automation
// (TQyrScriptedUserInterface: answers from a queue, records what it shows).
//
// A caller that words its own log line for the unattended case asks
// Interactive() first, so the worker's texts stay those of the caller.
//
// Errors: none of its own; an implementation's log sink may raise (an "E").
// Threads: the interpreter's thread (the main thread of the program).

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// What a file dialog asks for. AFilter holds pairs of a description and a
// pattern separated by "|" ("PDF files|*.pdf|All files|*.*").
struct TQyrFileDialogRequest
{
    bool Save = false;
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString DefaultName;
};

// The panels of the main window's debug view that a module may fill.
enum class TQyrDebugView : uint8_t {
    dvRequest,   // an HTTP request before it is sent
    dvResponse,  // an HTTP response before it is used
    dvStatement  // a named SQL statement of the data module before it runs
};

class IQyrUserInterface
{
public:
    virtual ~IQyrUserInterface() = default;

    // True when a person can answer (the client, a scripted test); false for
    // the worker, which never waits.
    virtual bool Interactive() const = 0;

    // A message the person acknowledges.
    virtual void ShowMessage(const QString& ATitle, const QString& AText) = 0;
    // A yes/no question; true for yes.
    virtual bool AskYesNo(const QString& ATitle, const QString& AText) = 0;
    // A notice that must not wait for input (the client shows it, the worker
    // logs it as an "I" line "TITLE: TEXT").
    virtual void Notice(const QString& ATitle, const QString& AText) = 0;

    // A progress display with AMaximum steps. AOnAbort is called when the
    // person asks to stop; the display ends with ProgressEnd.
    virtual void ProgressStart(const QString& ACaption, int AMaximum, std::function<void()> AOnAbort) = 0;
    virtual void ProgressStep(int APosition, const QString& AText) = 0;
    virtual void ProgressEnd() = 0;

    // The chosen file (open or save as ARequest says); empty when cancelled.
    virtual QString AskFileName(const TQyrFileDialogRequest& ARequest) = 0;

    // The clipboard's text (empty when it holds none).
    virtual QString ClipboardText() = 0;
    virtual void SetClipboardText(const QString& AText) = 0;

    // Opens a file, folder or URL with the desktop's handler.
    virtual void OpenDocument(const QString& APathOrUrl) = 0;

    // The question about an SSH server key not yet known; true: trust it.
    virtual bool ConfirmServerKey(const QString& ATitle, const QString& AText) = 0;

    // True when the debug view's panel is switched on.
    virtual bool DebugViewOn(TQyrDebugView AView) const = 0;
    // Shows AText in the debug dialog of the panel; true when the person
    // chose to go on ("Execute").
    virtual bool ShowDebug(TQyrDebugView AView, const QString& AText) = 0;
};

// ---------------------------------------------------------------------------
// The worker's service: nobody is there. Messages, dialogs and debug texts
// become log lines through the sink (message "I", question "W" answered No,
// file dialog "W" answered empty, server key "W" answered no); a notice is an
// "I" line "TITLE: TEXT". The clipboard is the platform's (offscreen in the
// worker); opening a document opens nothing and tells the console
// "ShellOpen skipped: PATH" (qInfo without a console).
class TQyrWorkerUserInterface : public IQyrUserInterface
{
public:
    using TLogSink = std::function<void(const QString& AType, const QString& AText)>;
    using TConsoleSink = std::function<void(const QString& AText)>;

    explicit TQyrWorkerUserInterface(TLogSink ALog = {}) : FLog(std::move(ALog)) {}
    // Where the log lines go (the run's log once it exists; before that none).
    void SetLog(TLogSink ALog) { FLog = std::move(ALog); }
    // Where the program's console lines go (the worker's standard output).
    void SetConsole(TConsoleSink AConsole) { FConsole = std::move(AConsole); }

    bool Interactive() const override { return false; }
    void ShowMessage(const QString& ATitle, const QString& AText) override;
    bool AskYesNo(const QString& ATitle, const QString& AText) override;
    void Notice(const QString& ATitle, const QString& AText) override;
    void ProgressStart(const QString&, int, std::function<void()>) override {}
    void ProgressStep(int, const QString&) override {}
    void ProgressEnd() override {}
    QString AskFileName(const TQyrFileDialogRequest& ARequest) override;
    QString ClipboardText() override;
    void SetClipboardText(const QString& AText) override;
    void OpenDocument(const QString& APathOrUrl) override;
    bool ConfirmServerKey(const QString& ATitle, const QString& AText) override;
    bool DebugViewOn(TQyrDebugView) const override { return false; }
    bool ShowDebug(TQyrDebugView, const QString&) override { return true; }

private:
    void Log(const QString& AType, const QString& AText) const;

    TLogSink FLog;
    TConsoleSink FConsole;
};

// ---------------------------------------------------------------------------
// The scripted service: every question takes the next answer of the queue
// (Y or N for a question, a path for a file dialog, an empty text cancels);
// an empty queue answers No and cancels. Everything shown is recorded in
// order as "KIND|TITLE|TEXT" (KIND: message, question, notice, file, key,
// debug-request, debug-response, debug-statement, open, progress). The clipboard is a text of
// its own; the debug panels are switched by the test.
class TQyrScriptedUserInterface : public IQyrUserInterface
{
public:
    TQyrScriptedUserInterface() = default;
    explicit TQyrScriptedUserInterface(const QStringList& AAnswers) { Answer(AAnswers); }

    // Appends answers to the queue.
    void Answer(const QString& AAnswer) { FAnswers.push_back(AAnswer); }
    void Answer(const QStringList& AAnswers);
    int PendingAnswers() const { return int(FAnswers.size()); }
    // What was shown, oldest first, and the entries of one kind (their texts).
    const QStringList& Shown() const { return FShown; }
    QStringList ShownOf(const QString& AKind) const;
    void SetDebugViewOn(TQyrDebugView AView, bool AOn);
    // Calls the abort callback of the progress display that is open.
    void AbortProgress();
    bool ProgressOpen() const { return FProgressOpen; }

    bool Interactive() const override { return true; }
    void ShowMessage(const QString& ATitle, const QString& AText) override;
    bool AskYesNo(const QString& ATitle, const QString& AText) override;
    void Notice(const QString& ATitle, const QString& AText) override;
    void ProgressStart(const QString& ACaption, int AMaximum, std::function<void()> AOnAbort) override;
    void ProgressStep(int APosition, const QString& AText) override;
    void ProgressEnd() override;
    QString AskFileName(const TQyrFileDialogRequest& ARequest) override;
    QString ClipboardText() override { return FClipboard; }
    void SetClipboardText(const QString& AText) override { FClipboard = AText; }
    void OpenDocument(const QString& APathOrUrl) override;
    bool ConfirmServerKey(const QString& ATitle, const QString& AText) override;
    bool DebugViewOn(TQyrDebugView AView) const override;
    bool ShowDebug(TQyrDebugView AView, const QString& AText) override;

private:
    QString NextAnswer();
    bool NextYes();
    void Record(const QString& AKind, const QString& ATitle, const QString& AText);

    std::deque<QString> FAnswers;
    QStringList FShown;
    QString FClipboard;
    bool FViews[3] = {};   // by TQyrDebugView
    bool FProgressOpen = false;
    std::function<void()> FOnAbort;
};
