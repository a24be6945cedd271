#pragma once
// The state of a two-pane splitter (vertical: panes above each other) and of
// the one-pane variant: the size of pane 1 and the handler the form module
// attaches to the buttons of the docks.
//
// Errors: none. Threads: the user-interface thread.

#include <functional>

class TQyrSplitter
{
public:
    static constexpr int BarSize = 5;

    explicit TQyrSplitter(bool AVertical) : FVertical(AVertical) {}

    bool Vertical() const { return FVertical; }
    int Panel1Size() const { return FPanel1Size; }
    void SetPanel1Size(int AValue) { FPanel1Size = AValue; }

    std::function<void()> OnButtonClick;

private:
    bool FVertical;
    int FPanel1Size = 0;
};
