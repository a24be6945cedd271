/*
 * Builds a Qt dialog around one panel and hands that panel to form-building code as a views
 * object. The constructor makes the widgets first and the views last, since the views work on the
 * finished panel. A caller can then fill the desk, restore the bounds, and run ShowModal, which
 * blocks until the dialog ends unless the process-wide unattended flag is set. Close ends a
 * running ShowModal and also makes a later one return at once.
 */
#include "client/QyrDialogWindow.h"

#include "client/QyrPanel.h"
#include "client/QyrQtCommandTimer.h"
#include "client/QyrTheme.h"
#include "client/QyrWidgetFormViews.h"
#include "platform/OsStuff.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QVBoxLayout>

namespace {

bool Unattended = false;

}  // namespace

void TQyrDialogWindow::SetUnattended(bool AUnattended) { Unattended = AUnattended; }

TQyrDialogWindow::TQyrDialogWindow(QWidget* AParent, const QString& ACaption, int AScale)
    : FDialog(new QDialog(AParent))
{
    FDialog->setObjectName(QStringLiteral("frmDlg"));
    FDialog->setWindowTitle(ACaption);
    FDialog->resize(424, 536);
    auto* box = new QVBoxLayout(FDialog);
    box->setContentsMargins(4, 4, 4, 4);
    FDesk = new TQyrPanel(FDialog);
    FDesk->setObjectName(QStringLiteral("pnlDesk"));
    box->addWidget(FDesk);
    // Zero, a negative scale and 100 all leave the font and the inherited style as they are.
    if (AScale > 0 && AScale != 100) {
        QFont font = FDesk->font();
        // A QFont is sized in points or in pixels, and the unit not in use reads as -1. At scale
        // 150 a 10 point font becomes 15 points; a pixel size is rounded and kept at 1 or more.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * AScale / 100.0);
        else
            font.setPixelSize(qMax(1, qRound(font.pixelSize() * AScale / 100.0)));
        FDesk->setFont(font);
        // Styled controls name their own font size: the dialog gets the
        // active style with its sizes scaled.
        FDialog->setStyleSheet(TQyrTheme::Active().StyleSheet(AScale));
    }
    FViews = std::make_unique<TQyrWidgetFormViews>(*FDesk);
}

TQyrDialogWindow::~TQyrDialogWindow()
{
    // The views first: they detach from the widgets the dialog owns.
    FViews.reset();
    // The guarded pointer is null if the parent widget has already deleted the dialog, and
    // deleting null does nothing.
    delete FDialog.data();
}

IQyrFormViews& TQyrDialogWindow::DeskViews() { return *FViews; }

void TQyrDialogWindow::RestoreBounds(const TStringIniFile& AIni, const QString& ASection)
{
    ApplyFormBounds(FDialog, RestoredFormBounds(AIni, ASection, 10, 10, 300, 400, VirtualDesktop()));
}

void TQyrDialogWindow::SaveBounds(TStringIniFile& AIni, const QString& ASection) const
{
    if (FDialog)
        SaveFormBounds(FormBoundsOf(FDialog), AIni, ASection);
}

void TQyrDialogWindow::ShowModal()
{
    if (FClosed || !FDialog)
        return;
    if (Unattended) {
        FDialog->show();
        // Handles the pending events while the dialog is visible, so the showing takes effect
        // before the dialog is hidden again.
        QCoreApplication::processEvents();
        FDialog->hide();
        return;
    }
    FDialog->exec();
}

void TQyrDialogWindow::Close()
{
    // Stays set for good, so a ShowModal that comes after Close does not open the dialog.
    FClosed = true;
    if (FDialog)
        FDialog->done(QDialog::Rejected);
}

std::unique_ptr<IQyrCommandTimer> TQyrDialogWindow::NewCommandTimer()
{
    return std::make_unique<TQyrQtCommandTimer>();
}
