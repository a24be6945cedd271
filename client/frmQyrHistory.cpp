/*
 * Hosts an interpreter that draws a record's history into a panel of this window. The constructor
 * builds the widgets first and then gives the interpreter its panel, timer, scale and form views;
 * ShowSegment settles the layouts, runs the history and only then enters the modal loop. Closing
 * stores the window bounds, and the destructor parts the interpreter from the views before they
 * go.
 */
#include "client/frmQyrHistory.h"

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "client/QyrAlignLayout.h"
#include "client/QyrPanel.h"
#include "client/QyrQtCommandTimer.h"
#include "client/QyrTheme.h"
#include "client/QyrWidgetFormViews.h"
#include "client/frmQyrDialog.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrFormViews.h"
#include "platform/OsStuff.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Created at the first call, so SetSource works however early it runs. The reference lets it
// replace the one source that later dialogs read.
TQyrHistorySource& Source()
{
    static TQyrHistorySource source;
    return source;
}

const QString kBounds = QStringLiteral("Hist");

}  // namespace

std::function<void(TfrmQyrHistory&)> TfrmQyrHistory::OnShown;

void TfrmQyrHistory::SetSource(TQyrHistorySource ASource)
{
    Source() = std::move(ASource);
}

TfrmQyrHistory::TfrmQyrHistory(TQyrPageSegment* ASegment) : QDialog(TfrmQyrDialog::MainWindowWidget())
{
    setWindowTitle(QStringLiteral("History"));
    resize(800, 600);
    // Comes after resize so that stored bounds win; without a settings file the window stays 800 x
    // 600.
    if (TdataMain* data = Source().Data; data && data->UserIni())
        RestoreFormBounds(this, *data->UserIni(), kBounds, 10, 10, 1000, 700);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    FDesk = new QWidget(this);
    box->addWidget(FDesk);
    auto* deskBox = new QVBoxLayout(FDesk);
    // The desk fills the whole dialog, so this margin keeps the bottom 50 free for Close.
    deskBox->setContentsMargins(0, 0, 0, 50);
    FPanelGrid = new TQyrPanel(FDesk);
    TQyrTheme::SetStyleName(*FPanelGrid, QStringLiteral("pushpanel"));
    FPanelGrid->setAttribute(Qt::WA_StyledBackground);
    deskBox->addWidget(FPanelGrid);
    // Not in a layout; resizeEvent places it. Being created after the desk, it lies above it and
    // gets the clicks.
    FClose = new QPushButton(QStringLiteral("Close"), this);
    FClose->setAutoDefault(false);
    FClose->resize(80, 30);
    connect(FClose, &QPushButton::clicked, this, [this] { reject(); });

    FModel = std::make_unique<TQyrHistoryDialog>(ASegment, Source());
    // Without an interpreter the window still opens, with an empty panel.
    if (TQyrInterpreter* inter = FModel->Inter()) {
        inter->SetParentPanel(FPanelGrid);
        inter->SetCommandTimer(std::make_unique<TQyrQtCommandTimer>());
        // The desk follows the main window's scale when it is above 0.45.
        const int scale = TfrmQyrDialog::Scale();
        // In percent: 46 is passed on, while at 45 or less the interpreter keeps the scale it has.
        if (scale > 45)
            inter->SetScale(scale);
        if (auto* frm = inter->Service<IQyrFormViewsTarget>(QStringLiteral("frm"))) {
            FFormViews = std::make_unique<TQyrWidgetFormViews>(*FPanelGrid);
            // Passes a plain pointer; this dialog keeps ownership of the views.
            frm->SetFormViews(FFormViews.get());
        }
    }
}

TfrmQyrHistory::~TfrmQyrHistory()
{
    // The interpreter must let go first, since it was given a plain pointer to the views.
    // Resetting them first would leave that pointer dangling while the model still exists.
    FModel->ReleaseInterpreter();
    FFormViews.reset();
}

void TfrmQyrHistory::resizeEvent(QResizeEvent* AEvent)
{
    QDialog::resizeEvent(AEvent);
    // Anchored to the right and bottom edges: 710, 561 in the 800 x 600 design.
    FClose->move(width() - 90, height() - 39);
}

void TfrmQyrHistory::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    if (OnShown)
        QTimer::singleShot(0, this, [this] { OnShown(*this); });
}

void TfrmQyrHistory::done(int AResult)
{
    // Close, Escape and the close box all end up in done, so this one place saves the bounds,
    // while the window is still on screen.
    if (TdataMain* data = Source().Data; data && data->UserIni()) {
        SaveFormBounds(this, *data->UserIni(), kBounds);
        try {
            data->UserIni()->UpdateFile();
        } catch (const EQyrError&) {
            // The bounds are a convenience; a settings file that cannot be
            // written keeps the last ones.
        }
    }
    QDialog::done(AResult);
}

void TfrmQyrHistory::ShowSegment(TQyrPageSegment* ASegment)
{
    if (!ASegment)
        return;
    TfrmQyrHistory dialog(ASegment);
    // The history view is laid out for the panel's size as it will show.
    dialog.layout()->activate();
    // The outer layout has just given the desk its size; only now can the desk's layout size the
    // panel. In the reverse order the panel would be fitted to an outdated desk.
    dialog.FDesk->layout()->activate();
    // Runs before the window is shown, so an error raised here destroys the dialog without
    // entering exec.
    dialog.FModel->Run();
    dialog.exec();
}
