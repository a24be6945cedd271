#pragma once
// The debug dialog of the network module: the request or response text in a
// memo, the view's box ("Show again") and the buttons "Execute" and
// "Cancel". Show answers true for Execute; the box's state goes back to the
// main window's debug panel.
//
// Errors: none. Threads: the user-interface thread.

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TfrmDebugText : public QDialog
{
public:
    TfrmDebugText(const QString& ATitle, const QString& AText, bool AViewOn, QWidget* AParent = nullptr);
    // Modal; true for Execute. AViewOn gets the box's state.
    static bool Show(const QString& ATitle, const QString& AText, bool& AViewOn, QWidget* AParent = nullptr);

    QPlainTextEdit* Memo = nullptr;
    QCheckBox* ViewOn = nullptr;
    QPushButton* Execute = nullptr;
    QPushButton* Cancel = nullptr;
};
