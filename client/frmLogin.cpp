/*
 * Fills a login form from the settings read at construction and turns its entries into login
 * values. Login runs the dialog modally and then calls Finish whichever way it closed, so the
 * values and the settings' own Finish step do not depend on Ok.
 */
#include "client/frmLogin.h"

#include "base/StringIniFile.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Places a widget at design coordinates times the scale, cutting fractions off: at 1.25 a 193 x 22
// box becomes 241 x 27. Without a width the widget is only moved and keeps its own size, as the
// labels do.
template <class T>
T* At(QWidget* AParent, T* AWidget, double AScale, int AX, int AY, int AW = 0, int AH = 0)
{
    AWidget->setParent(AParent);
    if (AW > 0)
        AWidget->setGeometry(int(AX * AScale), int(AY * AScale), int(AW * AScale), int(AH * AScale));
    else
        AWidget->move(int(AX * AScale), int(AY * AScale));
    return AWidget;
}

} // namespace

// The settings are read before the body runs, because the scale, the list and the prefilled
// entries come from them. AUserIni is kept as a plain pointer, so the file must outlive the
// dialog.
TfrmLogin::TfrmLogin(const TStringIniFile* AClient, TStringIniFile* AUserIni, const TQyrLoginSettings::TLog& ALog,
                     QWidget* AParent)
    : QDialog(AParent), FSettings(TQyrLoginSettings::Read(AClient, AUserIni, ALog)), FIni2(AUserIni)
{
    setWindowTitle(QStringLiteral("Login"));
    const double s = FSettings.Scale / 100.0;
    At(this, new QLabel(QStringLiteral("Username")), s, 8, 8);
    edtUsername = At(this, new QLineEdit, s, 8, 26, 193, 22);
    At(this, new QLabel(QStringLiteral("Password")), s, 8, 64);
    edtPassword = At(this, new QLineEdit, s, 8, 82, 193, 22);
    edtPassword->setEchoMode(QLineEdit::Password);
    At(this, new QLabel(QStringLiteral("Database")), s, 8, 144);
    cmbDatabase = At(this, new QComboBox, s, 8, 162, 193, 22);
    btnOk = At(this, new QPushButton(QStringLiteral("Ok")), s, 16, 211, 80, 26);
    btnAbort = At(this, new QPushButton(QStringLiteral("Abort")), s, 112, 211, 80, 26);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbort, &QPushButton::clicked, this, &QDialog::reject);

    cmbDatabase->addItems(FSettings.Databases);
    // A default past the end selects nothing: with two databases, 1 picks the second and 2 gives
    // -1.
    cmbDatabase->setCurrentIndex(FSettings.DefaultIndex < cmbDatabase->count() ? FSettings.DefaultIndex : -1);
    edtUsername->setText(FSettings.UserName);
    edtPassword->setText(FSettings.Password);
    // The edit box holds the prefilled text from here on; the settings' copy is no longer needed.
    FSettings.Password.clear();

    setFixedSize(TQyrLoginSettings::ClientSize(FSettings.Scale));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // Needs the fixed size set above: a window 210 wide on a screen 1920 wide goes to x 855.
        move(qRound((r.width() - width()) / 2.0), qRound((r.height() - height()) / 2.0));
    }
    (edtUsername->text().isEmpty() ? edtUsername : edtPassword)->setFocus();
}

TfrmLogin::~TfrmLogin() = default;

TQyrLoginValues TfrmLogin::Finish()
{
    // Must come before the box is emptied; a second call to Finish would see an empty password.
    const TQyrLoginValues values =
        TQyrLoginSettings::Values(cmbDatabase->currentIndex(), edtUsername->text(), edtPassword->text());
    edtPassword->clear();
    if (FIni2)
        FSettings.Finish(values.UserName, *FIni2);
    return values;
}

bool TfrmLogin::Login(const TStringIniFile* AClient, TStringIniFile* AUserIni, const TQyrLoginSettings::TLog& ALog,
                      TQyrLoginValues& AValues)
{
    TfrmLogin dialog(AClient, AUserIni, ALog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    AValues = dialog.Finish();
    return ok;
}
