#pragma once
// The login dialog: user name, password (hidden) and one of the configured
// databases, Ok and Abort. It shows what TQyrLoginSettings reads, scaled by
// [LOGIN] scale and centred on the first screen, with the password box
// focused when a user name is prefilled. Login hands on the database
// number, the user name and the password's digest, and writes the entered
// user name back to the per-user file when that file gave it; the password
// leaves the dialog only as its digest.
//
// Errors: none of its own (the per-user file's write errors pass through).
// Threads: the user-interface thread.

#include "pages/QyrLoginSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TStringIniFile;

class TfrmLogin : public QDialog
{
public:
    // AClient: the client settings (null: none); AUserIni: the per-user file.
    TfrmLogin(const TStringIniFile* AClient, TStringIniFile* AUserIni, const TQyrLoginSettings::TLog& ALog,
              QWidget* AParent = nullptr);
    ~TfrmLogin() override;

    // Shows the dialog modally; true when it closed with Ok. Whatever the
    // answer, AValues gets the entries' login values.
    static bool Login(const TStringIniFile* AClient, TStringIniFile* AUserIni, const TQyrLoginSettings::TLog& ALog,
                      TQyrLoginValues& AValues);
    // The values of the entries now (the password box is emptied after).
    TQyrLoginValues Finish();

    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QComboBox* cmbDatabase = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAbort = nullptr;

private:
    TQyrLoginSettings FSettings;
    TStringIniFile* FIni2;
};
