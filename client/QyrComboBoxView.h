#pragma once
// A combo box over TQyrComboBox: Tab on its dropped-down list takes the
// highlighted item as Enter does (when TabCloses is set), and it paints the
// selected item's text itself, black, 4 pixels from the left, centred.
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrComboBox.h"

#include <QComboBox>

class TQyrComboBoxView : public QComboBox
{
public:
    explicit TQyrComboBoxView(QWidget* AParent = nullptr);

    TQyrComboBox& Model() { return FModel; }

    void showPopup() override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TQyrComboBox FModel;
    bool FFocusedWhenDropped = false;
};
