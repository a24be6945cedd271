#pragma once
// A check box over TQyrCheckBox: 23 high, style "checkboxstyle", its value
// "Y"/"N".
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrCheckBox.h"

#include <QCheckBox>

class TQyrCheckBoxView : public QCheckBox
{
public:
    explicit TQyrCheckBoxView(QWidget* AParent = nullptr);

    QString Value() const;
    void SetValue(const QString& AValue);
};
