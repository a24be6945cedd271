/*
 * Shows the filter model's page in a fixed-size window and applies it only on Ok. The buttons
 * close the dialog with result codes, and ShowSegment compares the code with 1 before calling
 * Apply. The model belongs to the dialog, so edits stay there until then.
 */
#include "client/frmQyrFilter.h"

#include "client/QyrPageView.h"
#include "client/QyrTheme.h"
#include "client/frmQyrDialog.h"

#include <QPushButton>
#include <QTimer>

std::function<void(TFrmQyrFilter&)> TFrmQyrFilter::OnShown;

TFrmQyrFilter::TFrmQyrFilter(TQyrPageSegment* ASegment, QWidget* AOwner)
    : QDialog(AOwner ? AOwner : TfrmQyrDialog::MainWindowWidget()), FModel(ASegment)
{
    setWindowTitle(QStringLiteral("Filter"));
    // The desk scales with the main window when its scale is above 0.45.
    const double scale = TfrmQyrDialog::Scale() / 100.0;
    // At 150 percent the window is 960 x 720; at 40 percent it stays at the full 640 x 480, not a
    // shrunken one.
    const double s = scale > 0.45 ? scale : 1.0;
    auto px = [s](int AValue) { return qRound(AValue * s); };
    setFixedSize(px(640), px(480));

    auto* grid = new QWidget(this);
    TQyrTheme::SetStyleName(*grid, QStringLiteral("pushpanel"));
    grid->setAttribute(Qt::WA_StyledBackground);
    // In design units 624 x 422 at 8, 8, which leaves a strip of 50 below for the buttons.
    grid->setGeometry(px(8), px(8), px(640 - 16), px(480 - 58));
    FPageView = TQyrPageView::Place(FModel.Page(), grid);

    auto button = [this, &px](const QString& AText, int AX, int AY, int AWidth) {
        auto* b = new QPushButton(AText, this);
        b->setGeometry(px(AX), px(AY), px(AWidth), px(30));
        // In a QDialog push buttons are auto-default; turned off so that Enter while editing a row
        // does not press one.
        b->setAutoDefault(false);
        return b;
    };
    FOk = button(QStringLiteral("Ok"), 370, 442, 126);
    FAbort = button(QStringLiteral("Abort"), 504, 441, 126);
    FClearAll = button(QStringLiteral("Clear all"), 14, 441, 123);
    // An empty translation keeps the English caption.
    if (const QString t = TfrmQyrDialog::Translated(QStringLiteral("$T(Abort)")); !t.isEmpty())
        FAbort->setText(t);
    if (const QString t = TfrmQyrDialog::Translated(QStringLiteral("$T(clear_all)")); !t.isEmpty())
        FClearAll->setText(t);
    connect(FOk, &QPushButton::clicked, this, [this] { done(1); });
    // 3 fails the test for 1 in ShowSegment, just as Escape's 0 does.
    connect(FAbort, &QPushButton::clicked, this, [this] { done(3); });
    // Leaves the dialog open; the cleared rows reach the target only through Ok.
    connect(FClearAll, &QPushButton::clicked, this, [this] { FModel.ClearAll(); });
}

TFrmQyrFilter::~TFrmQyrFilter()
{
    // The dialog's page goes with the model; its view must not outlive it.
    FPageView->Detach();
}

void TFrmQyrFilter::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    // Delayed until exec's event loop runs, so that the callback can close the dialog.
    if (OnShown)
        QTimer::singleShot(0, this, [this] { OnShown(*this); });
}

void TFrmQyrFilter::ShowSegment(TQyrPageSegment* ASegment, QWidget* AOwner)
{
    if (!TQyrGridFilterDialog::CanFilter(ASegment))
        return;
    TFrmQyrFilter dialog(ASegment, AOwner);
    // Escape rejects (0): the target keeps its filter.
    if (dialog.exec() == 1)
        dialog.FModel.Apply();
}
