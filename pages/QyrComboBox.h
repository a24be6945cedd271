#pragma once
// The combo box's one rule beyond the plain control: with TabCloses set, Tab
// on the dropped-down list of a focused combo box takes the highlighted item
// as Enter would, and WithTabClosed records that it happened.
//
// Errors: none. Threads: the user-interface thread.

class TQyrComboBox
{
public:
    bool WithTabClosed = false;
    bool TabCloses = false;

    // After the control's own key handling: the key to act on (Tab may become
    // Enter).
    int DialogKey(int AKey, bool AFocused, bool ADroppedDown);
};
