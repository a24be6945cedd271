#pragma once
// The model of a scroll bar of a diagram, map or picture: range, value,
// viewport size, enabled and visible, and a change event that the owner
// detaches while it sets the bar itself. The value is kept within
// [Min, Max - ViewportSize] (Min when the viewport spans more); the change
// event fires only when the value really changes.
//
// Errors: none. Main thread only.

#include <algorithm>
#include <functional>

class TQyrScrollBar
{
public:
    double Min = 0;
    double Max = 100;
    double ViewportSize = 0;
    bool Enabled = true;
    bool Visible = true;
    // Runs after a change of Value while attached.
    std::function<void()> OnChange;

    double Value() const { return FValue; }
    void SetValue(double AValue)
    {
        const double v = std::max(Min, std::min(AValue, Max - ViewportSize));
        if (v == FValue)
            return;
        FValue = v;
        if (FAttached && OnChange)
            OnChange();
    }
    // Sets the value without the change event.
    void SetValueQuietly(double AValue)
    {
        const bool attached = FAttached;
        FAttached = false;
        SetValue(AValue);
        FAttached = attached;
    }
    // Keeps the value inside the range after Min, Max or the viewport moved.
    void Clamp() { SetValueQuietly(FValue); }

private:
    double FValue = 0;
    bool FAttached = true;
};
