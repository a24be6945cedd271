#pragma once
// A root interpreter's command queue on a real 50 ms Qt timer, for the
// client's tabs and script dialogs.
//
// Errors: none of its own. Threads: the user-interface thread.

#include "interp/QyrInterpreterServices.h"

#include <QTimer>

class TQyrQtCommandTimer : public IQyrCommandTimer
{
public:
    TQyrQtCommandTimer()
    {
        FTimer.setInterval(50);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (OnTick)
                OnTick();
        });
    }
    void SetEnabled(bool AEnabled) override
    {
        if (AEnabled)
            FTimer.start();
        else
            FTimer.stop();
    }
    bool Enabled() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};
