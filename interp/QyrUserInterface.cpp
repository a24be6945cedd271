/*
 * Answers user-interface calls without a person at the screen, in two ways. The worker service
 * turns messages into log lines and answers questions with no. The scripted service records what
 * it is shown as "kind|title|text" and takes its replies from one queue, first in, first out.
 * Questions, file dialogs, server keys and debug views share that queue, so Answer must fill it in
 * the order in which the run will ask.
 */
#include "interp/QyrUserInterface.h"

#include "platform/OsStuff.h"

namespace {

const QString sI = QStringLiteral("I");
const QString sW = QStringLiteral("W");

QString TitledText(const QString& ATitle, const QString& AText)
{
    return ATitle + QStringLiteral(": ") + AText;
}

} // namespace

// ---------------------------------------------------------------------------
// TQyrWorkerUserInterface

void TQyrWorkerUserInterface::Log(const QString& AType, const QString& AText) const
{
    // Without a log function the line is dropped, while the callers still return their fixed
    // answers.
    if (FLog)
        FLog(AType, AText);
}

void TQyrWorkerUserInterface::ShowMessage(const QString& ATitle, const QString& AText)
{
    Log(sI, TitledText(ATitle, AText));
}

// Refuses at once instead of waiting, and logs it as "W": title "Delete" and text "Sure?" give
// "Delete: Sure? - no user to ask, answered N".
bool TQyrWorkerUserInterface::AskYesNo(const QString& ATitle, const QString& AText)
{
    Log(sW, TitledText(ATitle, AText) + QStringLiteral(" - no user to ask, answered N"));
    return false;
}

void TQyrWorkerUserInterface::Notice(const QString& ATitle, const QString& AText)
{
    Log(sI, TitledText(ATitle, AText));
}

QString TQyrWorkerUserInterface::AskFileName(const TQyrFileDialogRequest& ARequest)
{
    Log(sW, (ARequest.Save ? QStringLiteral("save") : QStringLiteral("open")) +
                QStringLiteral(" dialog - no dialog can be shown here, answered as cancelled"));
    // An empty name is how a caller sees a cancelled dialog.
    return QString();
}

QString TQyrWorkerUserInterface::ClipboardText()
{
    return QyrClipboard().GetAsText();
}

void TQyrWorkerUserInterface::SetClipboardText(const QString& AText)
{
    QyrClipboard().SetAsText(AText);
}

void TQyrWorkerUserInterface::OpenDocument(const QString& APathOrUrl)
{
    // Nobody would see the document: the path is reported, nothing opens.
    const QString text = QStringLiteral("ShellOpen skipped: ") + APathOrUrl;
    // Without a console function the line goes to Qt's log; the "%s" there keeps a percent sign in
    // the path, as in "a%20b", from being read as a format.
    if (FConsole)
        FConsole(text);
    else
        qInfo("%s", qUtf8Printable(text));
}

bool TQyrWorkerUserInterface::ConfirmServerKey(const QString& ATitle, const QString& AText)
{
    Log(sW, TitledText(ATitle, AText) + QStringLiteral(" - no user to ask, answered N"));
    return false;
}

// ---------------------------------------------------------------------------
// TQyrScriptedUserInterface

void TQyrScriptedUserInterface::Answer(const QStringList& AAnswers)
{
    for (const QString& a : AAnswers)
        FAnswers.push_back(a);
}

QStringList TQyrScriptedUserInterface::ShownOf(const QString& AKind) const
{
    QStringList texts;
    // The bar ends the kind, so "debug" does not match "debug-request". Only the kind is cut off:
    // "question|Delete|Sure?" comes back as "Delete|Sure?".
    const QString prefix = AKind + QLatin1Char('|');
    for (const QString& s : FShown) {
        if (s.startsWith(prefix))
            texts << s.mid(prefix.size());
    }
    return texts;
}

void TQyrScriptedUserInterface::SetDebugViewOn(TQyrDebugView AView, bool AOn)
{
    FViews[size_t(AView)] = AOn;
}

void TQyrScriptedUserInterface::AbortProgress()
{
    // Does nothing before ProgressStart, after ProgressEnd, or when the progress was started
    // without an abort function.
    if (FProgressOpen && FOnAbort)
        FOnAbort();
}

QString TQyrScriptedUserInterface::NextAnswer()
{
    // A used-up queue gives an empty text, which NextYes reads as no and AskFileName returns as a
    // cancelled dialog.
    if (FAnswers.empty())
        return QString();
    QString answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

bool TQyrScriptedUserInterface::NextYes()
{
    // Only the first letter after leading blanks counts: " yes" and "ja" agree, while "N", "1" and
    // an empty text refuse.
    const QString a = NextAnswer().trimmed();
    return a.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive) || a.startsWith(QLatin1Char('J'), Qt::CaseInsensitive);
}

void TQyrScriptedUserInterface::Record(const QString& AKind, const QString& ATitle, const QString& AText)
{
    FShown << AKind + QLatin1Char('|') + ATitle + QLatin1Char('|') + AText;
}

void TQyrScriptedUserInterface::ShowMessage(const QString& ATitle, const QString& AText)
{
    Record(QStringLiteral("message"), ATitle, AText);
}

bool TQyrScriptedUserInterface::AskYesNo(const QString& ATitle, const QString& AText)
{
    Record(QStringLiteral("question"), ATitle, AText);
    return NextYes();
}

void TQyrScriptedUserInterface::Notice(const QString& ATitle, const QString& AText)
{
    Record(QStringLiteral("notice"), ATitle, AText);
}

void TQyrScriptedUserInterface::ProgressStart(const QString& ACaption, int AMaximum, std::function<void()> AOnAbort)
{
    Record(QStringLiteral("progress"), ACaption, QString::number(AMaximum));
    // A start while another progress is open replaces its abort function; there is no nesting, so
    // one ProgressEnd closes both.
    FProgressOpen = true;
    FOnAbort = std::move(AOnAbort);
}

void TQyrScriptedUserInterface::ProgressStep(int, const QString&) {}

void TQyrScriptedUserInterface::ProgressEnd()
{
    FProgressOpen = false;
    // Also frees whatever the abort function had captured.
    FOnAbort = nullptr;
}

QString TQyrScriptedUserInterface::AskFileName(const TQyrFileDialogRequest& ARequest)
{
    // A save dialog with filter "*.txt" and extension "txt" is recorded as "file|save|*.txt|txt",
    // so this kind has a fourth part.
    Record(QStringLiteral("file"), ARequest.Save ? QStringLiteral("save") : QStringLiteral("open"),
           ARequest.Filter + QLatin1Char('|') + ARequest.DefaultExt);
    return NextAnswer();
}

void TQyrScriptedUserInterface::OpenDocument(const QString& APathOrUrl)
{
    // The empty title leaves two bars in a row, "open||" and then the path.
    Record(QStringLiteral("open"), QString(), APathOrUrl);
}

bool TQyrScriptedUserInterface::ConfirmServerKey(const QString& ATitle, const QString& AText)
{
    Record(QStringLiteral("key"), ATitle, AText);
    return NextYes();
}

bool TQyrScriptedUserInterface::DebugViewOn(TQyrDebugView AView) const
{
    return FViews[size_t(AView)];
}

bool TQyrScriptedUserInterface::ShowDebug(TQyrDebugView AView, const QString& AText)
{
    // Indexed by the view's number, as FViews is, so the order must follow TQyrDebugView.
    static const char* const kinds[] = {"debug-request", "debug-response", "debug-statement"};
    Record(QString::fromLatin1(kinds[size_t(AView)]), QString(), AText);
    // Each view shown uses up one queued answer; with none left the reply is no, and a statement
    // being confirmed is refused.
    return NextYes();
}
