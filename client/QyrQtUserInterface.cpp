/*
 * Serves messages, questions, progress, file choice, clipboard and debug views in two modes. Until
 * SetAnswers is called, requests open real windows; afterwards FAutomated steers them to the log
 * and to one queue of answers. Yes/no questions, the server-key question and file dialogs all take
 * from that queue, so the answers must stand in the exact order of the calls. The progress calls
 * share one window, FProgress, which lives from ProgressStart to ProgressEnd.
 */
#include "client/QyrQtUserInterface.h"

#include "client/QyrMainWindow.h"
#include "client/frmDebugText.h"
#include "client/frmQyrDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QDir>
#include <QUrl>

void TQyrQtUserInterface::SetMainWindow(TQyrMainWindow* AWindow) { FWindow = AWindow; }

// Even an empty list switches to automation. A second call replaces the answers that are left.
void TQyrQtUserInterface::SetAnswers(const QStringList& AAnswers)
{
    FAutomated = true;
    FAnswers.assign(AAnswers.begin(), AAnswers.end());
}

// No value means that the list has run out, which differs from an empty answer that was given and
// is used up here.
std::optional<QString> TQyrQtUserInterface::NextAnswer()
{
    if (FAnswers.empty())
        return std::nullopt;
    QString answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

void TQyrQtUserInterface::Log(const QString& AType, const QString& AText) const
{
    if (FLog)
        FLog(AType, AText);
}

void TQyrQtUserInterface::ShowMessage(const QString& ATitle, const QString& AText)
{
    if (FAutomated)
        Log(QStringLiteral("I"), ATitle + QStringLiteral(": ") + AText);
    else
        TfrmQyrDialog::ShowMessage(ATitle, AText);
}

bool TQyrQtUserInterface::AskYesNo(const QString& ATitle, const QString& AText)
{
    if (!FAutomated)
        return TfrmQyrDialog::DialogYesNow(ATitle, AText);
    const std::optional<QString> answer = NextAnswer();
    if (!answer) {
        Log(QStringLiteral("W"), QStringLiteral("no answer for the question \"%1\", answered No").arg(ATitle));
        return false;
    }
    // Only the first letter counts: "y" and "Yes" agree, while "n", an empty line or a path meant
    // for a file dialog mean No.
    return answer->startsWith(u'Y', Qt::CaseInsensitive);
}

void TQyrQtUserInterface::Notice(const QString& ATitle, const QString& AText)
{
    if (FAutomated) {
        Log(QStringLiteral("I"), ATitle + QStringLiteral(": ") + AText);
        return;
    }
    // A notice does not wait: a message window that frees itself when closed.
    auto* dialog = new TfrmQyrDialog(TQyrDialogKind::dkMessage, ATitle, AText, nullptr);
    // The window has no parent to free it, and no pointer to it is kept, so closing it must delete
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
}

// In automation the maximum and AOnAbort are dropped: only the caption is kept, for the lines that
// ProgressStep logs.
void TQyrQtUserInterface::ProgressStart(const QString& ACaption, int AMaximum, std::function<void()> AOnAbort)
{
    // Frees a window still open from an earlier start, whose pointer would be overwritten below.
    ProgressEnd();
    if (FAutomated) {
        FProgressTitle = ACaption;
        return;
    }
    FProgress = TfrmQyrDialog::InitProgress(ACaption, QString(), nullptr, std::move(AOnAbort));
    FProgress->ProgressBar1()->setMaximum(AMaximum);
}

void TQyrQtUserInterface::ProgressStep(int APosition, const QString& AText)
{
    if (FAutomated) {
        Log(QStringLiteral("I"), QStringLiteral("%1 [%2]: %3").arg(FProgressTitle).arg(APosition).arg(AText));
        return;
    }
    // Steps before a start or after the end are ignored.
    if (!FProgress)
        return;
    FProgress->ProgressBar1()->setValue(APosition);
    FProgress->Memo1()->setPlainText(AText);
    // The Abort button is pressed between the steps of the caller's loop.
    QApplication::processEvents();
}

// May be called without a start or twice, since deleting a null pointer does nothing.
void TQyrQtUserInterface::ProgressEnd()
{
    delete FProgress;
    FProgress = nullptr;
}

QString TQyrQtUserInterface::QtFilter(const QString& AFilter)
{
    const QStringList parts = AFilter.split(u'|');
    QStringList filters;
    // Takes the parts in pairs: "Text|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log);;All
    // (*.*)". A last part without a partner is left out, and an empty filter gives an empty
    // string.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), QString(parts.at(i + 1)).replace(u';', u' '));
    return filters.join(QStringLiteral(";;"));
}

// An empty result means that no file was chosen, whether the dialog was cancelled, the answer was
// empty or the answers had run out.
QString TQyrQtUserInterface::AskFileName(const TQyrFileDialogRequest& ARequest)
{
    if (FAutomated) {
        const std::optional<QString> answer = NextAnswer();
        if (!answer)
            Log(QStringLiteral("W"),
                QStringLiteral("no answer for the file dialog \"%1\", no file chosen").arg(ARequest.Title));
        return answer.value_or(QString());
    }
    QFileDialog dialog(FWindow, ARequest.Title, QString(), QtFilter(ARequest.Filter));
    dialog.setAcceptMode(ARequest.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a new file; opening accepts only one that exists.
    dialog.setFileMode(ARequest.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString& ext = ARequest.DefaultExt;
    dialog.setDefaultSuffix(ext.startsWith(u'.') ? ext.mid(1) : ext);
    dialog.selectFile(ARequest.DefaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString TQyrQtUserInterface::ClipboardText() { return QApplication::clipboard()->text(); }

void TQyrQtUserInterface::SetClipboardText(const QString& AText) { QApplication::clipboard()->setText(AText); }

void TQyrQtUserInterface::OpenDocument(const QString& APathOrUrl)
{
    if (FAutomated) {
        Log(QStringLiteral("W"), QStringLiteral("not opened in automation: ") + APathOrUrl);
        return;
    }
    // A relative path is looked up in the current directory. AssumeLocalFile keeps a name such as
    // "report.pdf" from being taken for a web host.
    if (!QDesktopServices::openUrl(QUrl::fromUserInput(APathOrUrl, QDir::currentPath(), QUrl::AssumeLocalFile)))
        Log(QStringLiteral("W"), QStringLiteral("cannot open ") + APathOrUrl);
}

// In automation this uses up an answer like any other question, and with none left the result is
// No.
bool TQyrQtUserInterface::ConfirmServerKey(const QString& ATitle, const QString& AText)
{
    return AskYesNo(ATitle, AText);
}

// FWindow is a QPointer and turns null when the window is destroyed, so a call after that gives
// false.
bool TQyrQtUserInterface::DebugViewOn(TQyrDebugView AView) const
{
    // The main window has no panel for statements (yet): they run unasked.
    if (FAutomated || !FWindow || AView == TQyrDebugView::dvStatement)
        return false;
    return (AView == TQyrDebugView::dvRequest ? FWindow->DebugRequestBox() : FWindow->DebugResponseBox())->isChecked();
}

bool TQyrQtUserInterface::ShowDebug(TQyrDebugView AView, const QString& AText)
{
    // With no window to show the text in, the caller is told to go on.
    if (!FWindow)
        return true;
    const bool request = AView == TQyrDebugView::dvRequest;
    QCheckBox* box = request ? FWindow->DebugRequestBox() : FWindow->DebugResponseBox();
    bool on = box->isChecked();
    const bool execute =
        TfrmDebugText::Show(request ? QStringLiteral("Request") : QStringLiteral("Response"), AText, on, FWindow);
    // The state of "on" after the dialog goes back to the box that DebugViewOn reads, so it
    // decides whether the next text is shown.
    box->setChecked(on);
    return execute;
}
