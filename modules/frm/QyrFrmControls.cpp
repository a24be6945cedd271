// The form module's controls in the docks of the layout: #btn, #chk, #edt
// and #lbl, the buttons' clicks, and $EDT which reads edits and check boxes.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "pages/QyrFormControl.h"
#include "pages/QyrPageParams.h"

namespace {

// The glyphs of icon buttons, by y.
char16_t IconGlyph(const QString& AKind)
{
    // The table is static const, so it is built once and shared by all calls. The search compares
    // exactly and expects kinds in lower case, which ButtonLine ensures by reading y in lower
    // case.
    static const struct
    {
        const char* Kind;
        char16_t Glyph;
    } glyphs[] = {{"pdf", 0xF1C1},  {"xls", 0xF1C3},    {"back", 0xF359},   {"backback", 0xF35A},
                  {"save", 0xF0C7}, {"cancel", 0xF165}, {"export", 0xF56E}, {"import", 0xF56F}};
    for (const auto& g : glyphs) {
        if (AKind == QLatin1String(g.Kind))
            return g.Glyph;
    }
    // 0 means no icon: ButtonLine then makes a button with a text caption, also when y names an
    // unknown kind.
    return 0;
}

}  // namespace

// Picks the dock from the layout and the letter in p, with ADefault standing in when p is absent.
// In a tree layout, an #edt line without p gets "f" and lands in the tree pane, while a #btn line
// gets "b" and lands in the page pane. ACaller only serves the error text.
TQyrFormDock TQyrFrmModule::FindDock(const QString& ADefault, const QString& ACaller)
{
    const QString letter = ParamStringLower(QStringLiteral("p"), ADefault);
    // A tree layout with a letter other than b or f leaves this branch without a result and
    // reaches the throw, as does a layout not named here. The single page accepts any letter.
    if (FLayout == TQyrFormLayout::flTreePage || FLayout == TQyrFormLayout::flTreeOverPage) {
        if (letter == u"b")
            return TQyrFormDock::fdPagePane;
        if (letter == u"f")
            return TQyrFormDock::fdTreePane;
    } else if (FLayout == TQyrFormLayout::flPage) {
        return TQyrFormDock::fdSingle;
    }
    throw EQyrError(ACaller + QStringLiteral(", Parent not found: ") + letter);
}

// Gives the control its hint and hover handler and hands it to FCompList, which owns it from then
// on. The returned reference stays valid when the list grows, because only the pointers move and
// not the controls.
TQyrFormControl& TQyrFrmModule::AddControl(std::unique_ptr<TQyrFormControl> AControl)
{
    // Taken before the move below, which leaves AControl null.
    TQyrFormControl& control = *AControl;
    control.Hint = ParamStringReplaced(QStringLiteral("h"), QString());
    // The handler reads Hint when the mouse enters, so a later change of the hint takes effect. It
    // holds a reference and must not be called once the control is gone.
    control.OnHover = [this, &control](bool AEntered) {
        if (AEntered)
            HintMouseEnter(control.Hint);
        else
            HintMouseLeave();
    };
    FCompList.push_back(std::move(AControl));
    return control;
}

void TQyrFrmModule::ButtonLine()
{
    // A false cnd drops the whole line before anything is created; without cnd the button is made.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    auto made = std::make_unique<TQyrFormControl>();
    made->Kind = TQyrFormControlKind::fcButton;
    made->Dock = FindDock(QStringLiteral("b"), QStringLiteral("AddButton"));
    const char16_t glyph = IconGlyph(ParamStringLower(QStringLiteral("y"), QString()));
    // An icon button has a fixed width and does not read c or w.
    if (glyph) {
        made->Icon = true;
        made->Caption = QString(QChar(glyph));
        made->Width = TQyrFormControl::IconWidth;
    } else {
        made->Caption = ParamStringReplaced(QStringLiteral("c"), QStringLiteral("(Caption fehlt)"));
        made->Width = ParamInteger(QStringLiteral("w"), 200);
    }
    // Stored as written: functions are replaced when the command runs.
    QString command = ParamString(QStringLiteral("s"), QString());
    // cmd is read only when s is absent or empty, so s wins if both are given.
    if (command.isEmpty())
        command = ParamString(QStringLiteral("cmd"), QString());
    made->Button.Command = command;
    made->Button.StatusEnabled = ParamStringReplacedLower(QStringLiteral("se"), QString());
    made->Button.Right = ReaderInter()->GetRight(QString());
    made->Button.LineP = CurrentLineP();
    made->NewRow = ParamBooleanReplaced(QStringLiteral("nl"), false);
    TQyrFormControl& control = AddControl(std::move(made));
    // Set after AddControl because the handler needs the reference to the stored control, and
    // before the view receives the control.
    control.OnClick = [this, &control] { ButtonClick(control); };
    FViews->AddControl(control);
    FRefreshDocks = true;
}

void TQyrFrmModule::ButtonClick(const TQyrFormControl& AControl)
{
    // Without an interpreter in FInter a click does nothing.
    if (AControl.Kind == TQyrFormControlKind::fcButton && FInter)
        FInter->Execute(AControl.Button.Command, false);
}

void TQyrFrmModule::CheckBoxLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    QString name;
    // A missing n is only logged; the check box is still created and registered.
    if (!ParamFound(QStringLiteral("n"), name))
        Log(QStringLiteral("E"), QStringLiteral("#check Name n missed"));
    auto made = std::make_unique<TQyrFormControl>();
    made->Kind = TQyrFormControlKind::fcCheckBox;
    made->Dock = FindDock(QStringLiteral("f"), QStringLiteral("AddButton"));
    made->Name = name;
    made->Width = ParamInteger(QStringLiteral("w"), 200);
    made->NewRow = ParamBoolean(QStringLiteral("nl"), false);
    made->Caption = ParamStringReplaced(QStringLiteral("c"), QString());
    made->CheckBox.SetValue(ParamStringReplaced(QStringLiteral("z"), QString()));
    TQyrFormControl& control = AddControl(std::move(made));
    // The key is in lower case to match the lookup in EdtFunction. Check boxes and edits share
    // this list and hence one set of names. It holds plain pointers; FCompList owns the controls.
    FEditList.insert(LowerCase(name), &control);
    FViews->AddControl(control);
}

void TQyrFrmModule::EditLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    QString name;
    if (!ParamFound(QStringLiteral("n"), name))
        Log(QStringLiteral("E"), QStringLiteral("#edit name n missed"));
    auto made = std::make_unique<TQyrFormControl>();
    made->Kind = TQyrFormControlKind::fcEdit;
    made->Dock = FindDock(QStringLiteral("f"), QStringLiteral("AddEdit"));
    // Stored in lower case, so Name can serve directly as the key in FEditList below.
    made->Name = LowerCase(name);
    made->Width = ParamInteger(QStringLiteral("w"), 200);
    made->MaxLength = ParamIntegerReplaced(QStringLiteral("l"), 0);
    made->CharCase = ParamCharCase(QString(), QStringLiteral("cy"), TQyrCharCase::ccNormal);
    made->Edit.DataType = FindParamCelltype(CurrentLineP(), QStringLiteral("y"));
    made->NewRow = ParamBoolean(QStringLiteral("nl"), false);
    made->Edit.Text = ParamStringReplaced(QStringLiteral("z"), QString());
    made->TakeFocus = ParamBooleanReplaced(QStringLiteral("sf"), false);
    // With lbl the edit looks like a label and is read-only, but it keeps the kind fcEdit and its
    // entry in FEditList, so $EDT still returns its text.
    const bool asLabel = ParamBoolean(QStringLiteral("lbl"), false);
    made->ReadOnly = asLabel;
    made->Edit.IsLabel = asLabel;
    made->Style = asLabel ? QStringLiteral("transparentedit") : QStringLiteral("editstyle");
    TQyrFormControl& control = AddControl(std::move(made));
    // Enter or F12 in the edit filters the page.
    control.Edit.OnFilter = [this](TQyrEdit&) { FilterLine(); };
    FEditList.insert(control.Name, &control);
    FViews->AddControl(control);
}

void TQyrFrmModule::LabelLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    auto made = std::make_unique<TQyrFormControl>();
    made->Kind = TQyrFormControlKind::fcLabel;
    made->Dock = FindDock(QStringLiteral("f"), QStringLiteral("AddLabel"));
    made->Width = ParamInteger(QStringLiteral("w"), 200);
    made->NewRow = ParamBoolean(QStringLiteral("nl"), false);
    // A label carries its text in Edit.Text and not in Caption, since it is shown as a read-only
    // edit. It gets no entry in FEditList, so $EDT cannot read it.
    made->Edit.Text = ParamStringReplaced(QStringLiteral("c"), QString());
    made->Edit.IsLabel = true;
    made->ReadOnly = true;
    made->Style = QStringLiteral("transparentedit");
    FViews->AddControl(AddControl(std::move(made)));
}

// Looks the name up without regard to case: "City" and "CITY" both find the key "city". An unknown
// name gives an empty string, not an error.
QString TQyrFrmModule::EdtFunction(const QStringList& AParams) const
{
    // value(0) yields an empty string when no parameter is given, so the call needs no check of
    // the count.
    const TQyrFormControl* control = FEditList.value(LowerCase(AParams.value(0)), nullptr);
    if (!control)
        return QString();
    if (control->Kind == TQyrFormControlKind::fcEdit)
        return control->Edit.Text;
    if (control->Kind == TQyrFormControlKind::fcCheckBox)
        return control->CheckBox.Value();
    return QString();
}

// Adapts the controls to the grid's status. Buttons decide through OpEnabled, edits are enabled
// only while browsing, and check boxes and labels keep their state.
void TQyrFrmModule::EnableControls(TQyrGridStatus AStatus)
{
    for (const std::unique_ptr<TQyrFormControl>& control : FCompList) {
        if (control->Kind == TQyrFormControlKind::fcButton)
            control->Enabled = control->Button.OpEnabled(AStatus);
        else if (control->Kind == TQyrFormControlKind::fcEdit)
            control->Enabled = AStatus == TQyrGridStatus::gsBrowse;
    }
    // The view is refreshed once after the loop, and not at all when there are no controls.
    if (!FCompList.empty())
        FViews->RefreshControls();
}
