#pragma once
// A line edit over TQyrEdit: keys pass the data type's filter before the
// edit takes them, and Enter or F12 completes dates and fires OnFilter after.
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrEdit.h"

#include <QLineEdit>

class TQyrEditView : public QLineEdit
{
public:
    explicit TQyrEditView(QWidget* AParent = nullptr);

    TQyrEdit& Model() { return FModel; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;

private:
    TQyrEdit FModel;
};
