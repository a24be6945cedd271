#pragma once
// The main window's log view: the size choice cmbLogMax ("42", "1337",
// "10000"; the second at start), the boxes cbLogE "Error", cbLogW
// "Warning", cbLogI "Info" (ticked) and cbLogC "Command", and the memo that
// paints the lines TQyrLogLines keeps. AddLogLine only changes the model
// and asks for one repaint, so a burst of lines costs one paint; the memo
// follows the newest line while it is scrolled to the end.
//
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrLogLines.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QScrollBar;

class TQyrLogView : public QWidget
{
public:
    explicit TQyrLogView(QWidget* AParent = nullptr);

    void AddLogLine(const QString& ALogType, const QString& ALogText);
    TQyrLogLines& Model() { return FModel; }
    // The memo's lines as text, oldest first.
    QStringList Text() const;

    QComboBox* cmbLogMax;
    QCheckBox* cbLogE;
    QCheckBox* cbLogW;
    QCheckBox* cbLogI;
    QCheckBox* cbLogC;

private:
    class TMemo;
    void Changed();

    TQyrLogLines FModel;
    TMemo* FMemo;
    bool FPending = false;
};
