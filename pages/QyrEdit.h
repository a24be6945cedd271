#pragma once
// An edit that keeps to its data type: number edits take only digits and
// their signs, date edits take digits and dots, and in date edits a letter
// sets a date near today (G/Y yesterday, H/T today, M tomorrow, V the day
// before yesterday, Ü the day after tomorrow). Enter or F12 puts the dots
// into a date typed as 6 or 8 digits and fires OnFilter.
//
// Keys arrive as the Qt key code and the character they type; editing keys
// (Backspace arrives as "\b", Delete, arrows) type no printable character
// and always pass.
//
// Errors: none. Threads: the user-interface thread.

#include "base/QyrFormat.h"
#include "pages/QyrPageTypes.h"

#include <QChar>
#include <QString>

#include <functional>

class TQyrEdit
{
public:
    TQyrPageCellType DataType = QyrPageCellType::ctText;
    bool HasTab2Return = false;
    bool Tab2Return = false;
    bool IsLabel = false;
    QString Text;
    std::function<void(TQyrEdit&)> OnFilter;

    // The clock the date letters count from; the process clock when empty.
    void SetClock(TQyrClock AClock) { FClock = std::move(AClock); }

    // Before the control takes the key: a character the data type does not
    // allow becomes QChar() (swallowed); a date letter sets Text and is
    // swallowed.
    void KeyDown(int AKey, QChar& AKeyChar);
    // After the control took the key.
    void KeyUp(int AKey);

private:
    bool IsDateType() const;
    bool Allowed(QChar AChar) const;
    bool DateLetter(QChar AChar);

    TQyrClock FClock;
};
