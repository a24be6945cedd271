/*
 * Builds three kinds of small dialog in one constructor, which creates just the buttons of the
 * kind asked for and leaves the other button pointers null. Messages and questions live on the
 * stack and block in exec, while InitProgress returns a heap window to its caller. The main
 * window, its scale and the translator are shared by all dialogs and should be set before the
 * first one opens; the filter and history dialogs read them here too.
 */
#include "client/frmQyrDialog.h"

#include "client/QyrFonts.h"
#include "client/QyrTheme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Turns null when the main window is destroyed, so later dialogs get no parent and scale 100
// instead of a dangling pointer.
QPointer<QWidget> MainWindow;
std::function<int()> MainScale;
TfrmQyrDialog::TTranslate Translate;

// Wraps the word as a key, "Yes" becoming "$T(Yes)". With a translator set, its answer is used as
// it comes, even when empty.
QString Tr(const QString& AWord)
{
    return Translate ? Translate(QStringLiteral("$T(%1)").arg(AWord)) : AWord;
}

QPushButton* Button(const QString& AText, QWidget* AParent)
{
    auto* b = new QPushButton(AText, AParent);
    b->setFixedSize(80, 26);
    return b;
}

} // namespace

void TfrmQyrDialog::SetMainWindow(QWidget* AMainWindow, std::function<int()> AScale)
{
    MainWindow = AMainWindow;
    MainScale = std::move(AScale);
}

void TfrmQyrDialog::SetTranslate(TTranslate ATranslate) { Translate = std::move(ATranslate); }

// A percentage. The scale function is not called once the main window is gone, so it may rely on
// that window.
int TfrmQyrDialog::Scale() { return MainWindow && MainScale ? MainScale() : 100; }

// Unlike Tr, this gives an empty string without a translator, which lets a caller keep its own
// caption.
QString TfrmQyrDialog::Translated(const QString& AKey) { return Translate ? Translate(AKey) : QString(); }

QWidget* TfrmQyrDialog::MainWindowWidget() { return MainWindow.data(); }

TfrmQyrDialog::TfrmQyrDialog(TQyrDialogKind AKind, const QString& ATitle, const QString& AMessage,
                             QWidget* AParentForm)
    : QDialog(AParentForm ? AParentForm : MainWindow.data())
{
    setWindowTitle(ATitle);
    const double s = Scale() / 100.0;
    auto* desk = new QVBoxLayout(this);
    desk->setContentsMargins(0, 0, 0, 0);
    FMemo = new QPlainTextEdit(AMessage, this);
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TQyrTheme::SetStyleName(*FMemo, QStringLiteral("memolabelstyle"));
    // The text grows with the scale: 12 at 100 percent, 18 at 150. The same font is measured
    // below, so the size fits what the memo draws.
    QFont font = TQyrFonts::ToQFont(TQyrCanvasFont{.Size = 12 * s});
    FMemo->setFont(font);
    // Only a question can show scroll bars; the other kinds depend on the window being sized to
    // the text.
    if (AKind != TQyrDialogKind::dkYesNo) {
        FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    auto* memoBox = new QVBoxLayout;
    memoBox->setContentsMargins(8, 8, 8, 8);
    memoBox->addWidget(FMemo);
    desk->addLayout(memoBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addStretch();
    switch (AKind) {
    case TQyrDialogKind::dkMessage:
        FOk = Button(QStringLiteral("Ok"), this);
        FOk->setDefault(true);
        connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(FOk);
        break;
    case TQyrDialogKind::dkYesNo:
        FYes = Button(Tr(QStringLiteral("Yes")), this);
        FNo = Button(Tr(QStringLiteral("No")), this);
        FYes->setDefault(true);
        connect(FYes, &QPushButton::clicked, this, &QDialog::accept);
        connect(FNo, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(FYes);
        buttons->addSpacing(8);
        buttons->addWidget(FNo);
        break;
    // The one kind with a bar. Its button is not tied to accept or reject, so a press runs the
    // callback and leaves the window open.
    case TQyrDialogKind::dkProgress:
        FProgressBar = new QProgressBar(this);
        FProgressBar->setFixedHeight(16);
        desk->addWidget(FProgressBar);
        FAbort = Button(Tr(QStringLiteral("Abort")), this);
        connect(FAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
        buttons->addWidget(FAbort);
        break;
    }
    buttons->addStretch();
    desk->addLayout(buttons);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QFontMetricsF metrics(font);
    // The font is already scaled, so dividing by s turns a line's width back to scale 100: 300
    // measured at 150 percent is passed as 200. The scale goes in as its own argument.
    const QSize size = TQyrDialogLayout::Size(AKind, AMessage, Scale(), avail.size(),
                                              [&](const QString& ALine) { return metrics.horizontalAdvance(ALine) / s; });
    resize(size);
    QWidget* over = parentWidget();
    // The parent may be nested in another window, so its corner is mapped to screen coordinates
    // before centring.
    const QRect parentRect = over ? QRect(over->mapToGlobal(QPoint(0, 0)), over->size()) : avail;
    move(TQyrDialogLayout::Centre(parentRect, size));
}

void TfrmQyrDialog::btnAbortClick()
{
    if (FOnAbort)
        FOnAbort();
}

void TfrmQyrDialog::ShowMessage(const QString& ATitle, const QString& AMessage, QWidget* AParentForm)
{
    TfrmQyrDialog dialog(TQyrDialogKind::dkMessage, ATitle, AMessage, AParentForm);
    dialog.exec();
}

bool TfrmQyrDialog::DialogYesNow(const QString& ATitle, const QString& AMessage, QWidget* AParentForm)
{
    TfrmQyrDialog dialog(TQyrDialogKind::dkYesNo, ATitle, AMessage, AParentForm);
    return dialog.exec() == QDialog::Accepted;
}

TfrmQyrDialog* TfrmQyrDialog::InitProgress(const QString& ATitle, const QString& AMessage, QWidget* AParentForm,
                                           std::function<void()> AOnAbort)
{
    // The caller deletes this window, but its parent, if it has one, also deletes it when
    // destroyed. The callback can be set after construction because btnAbortClick looks it up at
    // each press.
    auto* dialog = new TfrmQyrDialog(TQyrDialogKind::dkProgress, ATitle, AMessage, AParentForm);
    dialog->FOnAbort = std::move(AOnAbort);
    // Set before show, because changing window flags hides a window that is already visible.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Escape must not close the window under the caller; only Abort speaks.
    dialog->setModal(false);
    // Returns at once; the bar repaints and Abort reacts only while the caller lets events be
    // processed.
    dialog->show();
    return dialog;
}
