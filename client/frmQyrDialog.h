#pragma once
// The message, question and progress dialog: one small window with the text
// in a read-only memo and, by use, an Ok button, Yes and No buttons, or an
// Abort button with a progress bar. Sized to its text at the interface scale
// and centred over its parent or the main window (TQyrDialogLayout); the
// texts of Yes, No and Abort are translated.
//
// Without a main window (the scale and the centre then come from the
// screen) the scale is 100.
//
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrDialogLayout.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TfrmQyrDialog : public QDialog
{
public:
    using TTranslate = std::function<QString(const QString& AKey)>;

    // The main window the dialogs centre over and whose scale they take.
    static void SetMainWindow(QWidget* AMainWindow, std::function<int()> AScale);
    // Translates "$T(Yes)", "$T(No)" and "$T(Abort)" (none: the bare word).
    static void SetTranslate(TTranslate ATranslate);
    static int Scale();
    // The translation of AKey ("$T(clear_all)"); empty without one.
    static QString Translated(const QString& AKey);
    static QWidget* MainWindowWidget();

    static void ShowMessage(const QString& ATitle, const QString& AMessage, QWidget* AParentForm = nullptr);
    // True exactly when Yes closed the dialog; No, Escape and the close box give false.
    static bool DialogYesNow(const QString& ATitle, const QString& AMessage, QWidget* AParentForm = nullptr);
    // A window that stays on top, shown without waiting; the caller sets the
    // bar and text and deletes it when done. AOnAbort runs on every press.
    static TfrmQyrDialog* InitProgress(const QString& ATitle, const QString& AMessage, QWidget* AParentForm,
                                       std::function<void()> AOnAbort);

    QProgressBar* ProgressBar1() const { return FProgressBar; }
    QPlainTextEdit* Memo1() const { return FMemo; }
    QPushButton* ButtonYes() const { return FYes; }
    QPushButton* ButtonNo() const { return FNo; }
    QPushButton* ButtonOk() const { return FOk; }
    QPushButton* ButtonAbort() const { return FAbort; }
    void btnAbortClick();

    TfrmQyrDialog(TQyrDialogKind AKind, const QString& ATitle, const QString& AMessage, QWidget* AParentForm);

private:
    QPlainTextEdit* FMemo = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QPushButton* FYes = nullptr;
    QPushButton* FNo = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FAbort = nullptr;
    std::function<void()> FOnAbort;
};
