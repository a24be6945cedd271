#pragma once
// A check box whose value is a text: "Y" when ticked, "N" when not; any text
// that reads as true ticks it.
//
// Errors: none. Threads: the user-interface thread.

#include <QString>

class TQyrCheckBox
{
public:
    static constexpr double DefaultHeight = 23;

    bool Checked = false;

    QString Value() const;
    // Ticks the box when AValue begins with 1, J, j, Y or y; clears it otherwise.
    void SetValue(const QString& AValue);
};
