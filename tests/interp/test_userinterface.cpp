// The user-interface services: the worker's never waits and logs what it
// could not show; the scripted one answers from its queue and records.

#include "interp/QyrUserInterface.h"
#include "interp/QyrRuntime.h"
#include "base/QyrError.h"

#include <gtest/gtest.h>

namespace {

// Collects what a service logs so that a test can compare it as a list. The sink holds a pointer
// to this object, so declare the TLogged before the service that uses it and don't move or copy it
// afterwards.
struct TLogged
{
    QStringList Lines;
    TQyrWorkerUserInterface::TLogSink Sink()
    {
        // Type and text are joined into one string, so a single comparison checks both: type "I"
        // with text "Info: done" becomes "I|Info: done".
        return [this](const QString& AType, const QString& AText) { Lines << AType + u'|' + AText; };
    }
};

}  // namespace

TEST(WorkerUserInterface, AnswersNoAndEmptyAndLogsWhatNobodySaw)
{
    TLogged log;
    TQyrWorkerUserInterface ui(log.Sink());
    EXPECT_FALSE(ui.Interactive());
    EXPECT_FALSE(ui.AskYesNo(QStringLiteral("Delete"), QStringLiteral("Really?")));
    TQyrFileDialogRequest save;
    // The flag shows up in the log wording: this request is reported as a "save dialog".
    save.Save = true;
    save.Filter = QStringLiteral("PDF|*.pdf");
    EXPECT_EQ(ui.AskFileName(save), QString());
    EXPECT_FALSE(ui.ConfirmServerKey(QStringLiteral("Confirmation"), QStringLiteral("trust?")));
    ui.ShowMessage(QStringLiteral("Info"), QStringLiteral("done"));
    ui.Notice(QStringLiteral("Hinweis"), QStringLiteral("SQL-Texte aus dem Code"));
    // Progress and the debug views cost nothing and let everything pass.
    bool aborted = false;
    // The abort callback would set the flag through its reference, so the flag still being false
    // after ProgressEnd shows that the worker never called it.
    ui.ProgressStart(QStringLiteral("rows"), 10, [&] { aborted = true; });
    ui.ProgressStep(5, QString());
    ui.ProgressEnd();
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(ui.DebugViewOn(TQyrDebugView::dvRequest));
    // True here means "carry on", even though the debug views are off.
    EXPECT_TRUE(ui.ShowDebug(TQyrDebugView::dvResponse, QStringLiteral("x")));
    // Comparing the whole list also proves what is absent: the progress and debug calls add no
    // line. Unanswered questions are logged as W, plain messages as I.
    EXPECT_EQ(log.Lines, (QStringList{
                             "W|Delete: Really? - no user to ask, answered N",
                             "W|save dialog - no dialog can be shown here, answered as cancelled",
                             "W|Confirmation: trust? - no user to ask, answered N",
                             "I|Info: done",
                             "I|Hinweis: SQL-Texte aus dem Code",
                         }));
    // Without a sink nothing is logged and nothing fails.
    ui.SetLog(nullptr);
    EXPECT_FALSE(ui.AskYesNo(QStringLiteral("a"), QStringLiteral("b")));
    // Still the five lines from before, so the question asked after SetLog(nullptr) did not reach
    // the old sink.
    EXPECT_EQ(log.Lines.size(), 5);
}

TEST(WorkerUserInterface, OpensNothingAndTellsTheConsole)
{
    TLogged log;
    TQyrWorkerUserInterface ui(log.Sink());
    QStringList console;
    ui.SetConsole([&](const QString& AText) { console << AText; });
    ui.OpenDocument(QStringLiteral("/tmp/report.pdf"));
    ui.OpenDocument(QStringLiteral("https://example.invalid/x"));
    EXPECT_EQ(console, (QStringList{"ShellOpen skipped: /tmp/report.pdf",
                                    "ShellOpen skipped: https://example.invalid/x"}));
    // A skipped document is reported to the console alone, not to the log as well.
    EXPECT_TRUE(log.Lines.isEmpty());
}

TEST(ScriptedUserInterface, AnswersFromItsQueueInOrderAndRecords)
{
    // All kinds of question draw on this one queue, so the calls below must keep its order: "Y"
    // goes to AskYesNo, the path and the empty string to the two AskFileName calls, "n" to
    // ConfirmServerKey.
    TQyrScriptedUserInterface ui({QStringLiteral("Y"), QStringLiteral("/tmp/a.pdf"), QString(), QStringLiteral("n")});
    EXPECT_TRUE(ui.Interactive());
    EXPECT_TRUE(ui.AskYesNo(QStringLiteral("Q1"), QStringLiteral("first")));
    TQyrFileDialogRequest open;
    open.Filter = QStringLiteral("Text|*.txt");
    open.DefaultExt = QStringLiteral("txt");
    EXPECT_EQ(ui.AskFileName(open), QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(ui.AskFileName(open), QString());   // an empty answer cancels
    EXPECT_FALSE(ui.ConfirmServerKey(QStringLiteral("Key"), QStringLiteral("trust?")));
    EXPECT_EQ(ui.PendingAnswers(), 0);
    // An empty queue answers No and cancels.
    EXPECT_FALSE(ui.AskYesNo(QStringLiteral("Q2"), QStringLiteral("second")));
    EXPECT_EQ(ui.AskFileName(open), QString());
    ui.ShowMessage(QStringLiteral("T"), QStringLiteral("m"));
    ui.OpenDocument(QStringLiteral("https://example.invalid/x"));
    // Q2 is recorded although no answer was left for it.
    EXPECT_EQ(ui.ShownOf(QStringLiteral("question")), (QStringList{"Q1|first", "Q2|second"}));
    // The filter contains a bar of its own, so "open|Text|*.txt|txt" is three fields: mode, filter
    // and default extension.
    EXPECT_EQ(ui.ShownOf(QStringLiteral("file")), (QStringList{"open|Text|*.txt|txt", "open|Text|*.txt|txt",
                                                               "open|Text|*.txt|txt"}));
    EXPECT_EQ(ui.ShownOf(QStringLiteral("key")), QStringList{"Key|trust?"});
    // Shown keeps the kind in front, which ShownOf leaves out. The gap between the bars is an
    // empty title.
    EXPECT_EQ(ui.Shown().last(), QStringLiteral("open||https://example.invalid/x"));
    // Two questions, three file requests, one key, one message and one opened document make eight.
    EXPECT_EQ(ui.Shown().size(), 8);
}

TEST(ScriptedUserInterface, ClipboardDebugViewsAndProgressAbort)
{
    TQyrScriptedUserInterface ui;
    ui.SetClipboardText(QStringLiteral("copied"));
    EXPECT_EQ(ui.ClipboardText(), QStringLiteral("copied"));

    EXPECT_FALSE(ui.DebugViewOn(TQyrDebugView::dvRequest));
    ui.SetDebugViewOn(TQyrDebugView::dvRequest, true);
    EXPECT_TRUE(ui.DebugViewOn(TQyrDebugView::dvRequest));
    EXPECT_FALSE(ui.DebugViewOn(TQyrDebugView::dvResponse));
    // A single answer for two ShowDebug calls: the first takes the "Y", the second finds the queue
    // empty and returns false. Unlike the worker's, this service can refuse a debug view.
    ui.Answer(QStringLiteral("Y"));
    EXPECT_TRUE(ui.ShowDebug(TQyrDebugView::dvRequest, QStringLiteral("GET /")));
    EXPECT_FALSE(ui.ShowDebug(TQyrDebugView::dvRequest, QStringLiteral("GET /2")));
    // The refused view is recorded too.
    EXPECT_EQ(ui.ShownOf(QStringLiteral("debug-request")), (QStringList{"|GET /", "|GET /2"}));

    int aborts = 0;
    ui.AbortProgress();   // nothing open: nothing happens
    ui.ProgressStart(QStringLiteral("rows"), 3, [&] { ++aborts; });
    EXPECT_TRUE(ui.ProgressOpen());
    ui.AbortProgress();
    ui.ProgressEnd();
    ui.AbortProgress();
    EXPECT_FALSE(ui.ProgressOpen());
    // Of the three aborts just the one between start and end counts; after ProgressEnd the
    // callback is no longer reached.
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(ui.ShownOf(QStringLiteral("progress")), QStringList{"rows|3"});
}

TEST(Runtime, OwnsTheServiceAndLendsTheDataModule)
{
    TQyrRuntime runtime;
    // Without a service of its own the runtime has the worker's.
    EXPECT_FALSE(runtime.UserInterface().Interactive());
    // Addresses are compared because the context must hand out the runtime's own service, not a
    // second one.
    EXPECT_EQ(&runtime.Context().UserInterface(), &runtime.UserInterface());
    EXPECT_EQ(runtime.Context().Data(), nullptr);
    // Data() lets a caller test for a missing module, while DataModule() throws instead of
    // returning null.
    EXPECT_THROW(runtime.Context().DataModule(), EQyrError);
    // The sleeper is the context's; the shared state makes one object per type.
    QList<int> slept;
    runtime.Context().SetSleeper([&](int AMs) { slept << AMs; });
    runtime.Context().Sleep(30);
    runtime.Context().Sleep(0);
    // Sleep(0) never reaches the sleeper, so 30 is the only entry.
    EXPECT_EQ(slept, QList<int>{30});
    runtime.Context().Shared().Get<QStringList>() << QStringLiteral("kept");
    // The second Get sees the appended entry, so both calls refer to the same list and not to
    // copies.
    EXPECT_EQ(runtime.Context().Shared().Get<QStringList>(), QStringList{"kept"});
}
