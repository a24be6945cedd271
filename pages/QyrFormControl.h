#pragma once
// A control a script puts into a button dock of its form (#btn, #chk, #edt,
// #lbl): which dock, its place in the dock's flow, its caption or glyph,
// hint and the model of its kind (button rule, edit, check box). The form
// module owns it; a view shows it, writes what a person types or ticks back
// into the model and calls OnClick.
//
// Errors: none. Threads: the user-interface thread.

#include "interp/QyrInterpreter.h"
#include "pages/QyrButton.h"
#include "pages/QyrCheckBox.h"
#include "pages/QyrEdit.h"

#include <QString>

#include <functional>

// b: the page pane's dock, f: the tree pane's (tree-and-page layouts); the
// page layout has one dock.
enum class TQyrFormDock : uint8_t { fdPagePane, fdTreePane, fdSingle };
enum class TQyrFormControlKind : uint8_t { fcButton, fcCheckBox, fcEdit, fcLabel };

struct TQyrFormControl
{
    static constexpr double IconWidth = 30;
    static constexpr int IconFontSize = 15;

    TQyrFormControlKind Kind = TQyrFormControlKind::fcButton;
    TQyrFormDock Dock = TQyrFormDock::fdSingle;
    QString Name;
    // A button's or check box's caption; an icon button's one glyph of the
    // regular icon font.
    QString Caption;
    bool Icon = false;
    QString Hint;
    double Width = 200;
    bool NewRow = false;   // the dock starts a new row with it
    bool Enabled = true;
    bool ReadOnly = false;
    bool TakeFocus = false;
    int MaxLength = 0;     // 0: no limit
    TQyrCharCase CharCase = TQyrCharCase::ccNormal;
    QString Style;         // "editstyle" or "transparentedit" for edits and labels

    TQyrButton Button;
    TQyrEdit Edit;
    TQyrCheckBox CheckBox;
    std::function<void()> OnClick;
    // The mouse entered (true) or left (false) the control: its hint shows.
    std::function<void(bool AEntered)> OnHover;
};
