#pragma once
// A push button over TQyrButton: 30 high, enabled by OpEnabled.
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrButton.h"

#include <QPushButton>

class TQyrButtonView : public QPushButton
{
public:
    explicit TQyrButtonView(QWidget* AParent = nullptr);

    TQyrButton& Model() { return FModel; }
    // Applies the model's rule and shows the result.
    bool OpEnabled(TQyrGridStatus AGridStatus);

private:
    TQyrButton FModel;
};
