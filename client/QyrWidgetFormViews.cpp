/*
 * Turns a form's models into widgets on the tab's panel and carries changes between the two. One
 * of the Build methods sets up the layout, AddControl then fills its docks, and RefreshControls,
 * RefreshDocks and PageReady bring the screen up to date. Widgets and callbacks hold plain
 * pointers to models kept elsewhere, so ClearForm has to cut these ties while the models still
 * exist, and before another layout is built. A member pointer is null when the present layout
 * lacks that part, and the methods test for this.
 */
#include "client/QyrWidgetFormViews.h"

#include "client/QyrAlignLayout.h"
#include "client/QyrButtonDockView.h"
#include "client/QyrButtonView.h"
#include "client/QyrDialogWindow.h"
#include "client/QyrCheckBoxView.h"
#include "client/QyrEditView.h"
#include "client/QyrFonts.h"
#include "client/frmQyrDialog.h"
#include "client/QyrPageView.h"
#include "client/QyrPanel.h"
#include "client/QyrSplitterView.h"
#include "client/QyrTheme.h"
#include "client/QyrTreeView.h"
#include "pages/QyrFormControl.h"
#include "pages/QyrMemo.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTextDocument>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Tells a control's model when the mouse enters or leaves its widget.
class THoverFilter : public QObject
{
public:
    // The filter is a child of the widget and would go with it, but it also points to the
    // control's model. ClearForm therefore deletes it earlier, since the widget itself lives on
    // for a while.
    THoverFilter(QWidget* AWidget, TQyrFormControl* AControl) : QObject(AWidget), FControl(AControl)
    {
        AWidget->installEventFilter(this);
    }
protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        // Watches without consuming: the event goes on to the widget in either case.
        if (FControl && FControl->OnHover && (AEvent->type() == QEvent::Enter || AEvent->type() == QEvent::Leave))
            FControl->OnHover(AEvent->type() == QEvent::Enter);
        return QObject::eventFilter(AObject, AEvent);
    }

private:
    TQyrFormControl* FControl;
};

}  // namespace

TQyrWidgetFormViews::TQyrWidgetFormViews(QWidget& AParentPanel) : FParent(AParentPanel) {}

TQyrWidgetFormViews::~TQyrWidgetFormViews()
{
    // The memos' callbacks point to editors on the panel, so they must not stay behind in the
    // models. The memos have to be alive at this point.
    ForgetMemos();
}

void TQyrWidgetFormViews::ForgetMemos()
{
    for (TQyrMemo* memo : FMemos)
        memo->OnChanged = nullptr;
    FMemos.clear();
}

void TQyrWidgetFormViews::ClearForm()
{
    // Comes first, so that a memo changed from here on no longer writes into an editor that is
    // about to go.
    ForgetMemos();
    // The controls' models go with the form: no signal may reach them.
    for (const TControlWidget& c : FControls) {
        QObject::disconnect(c.Widget, nullptr, nullptr, nullptr);
        // Deleted at once and not with the widget, because hiding the widget below can still bring
        // a Leave event, which would reach the control's model.
        delete c.HoverFilter;
        // OnFilter is a plain callback and not a signal, so the disconnect above does not cover
        // it.
        if (auto* edit = dynamic_cast<TQyrEditView*>(c.Widget))
            edit->Model().OnFilter = nullptr;
    }
    FControls.clear();
    // An editable memo's textChanged handler writes into its model, so it is cut like the handlers
    // of the controls.
    if (FCommandEdit)
        QObject::disconnect(FCommandEdit, nullptr, nullptr, nullptr);
    if (FPageView)
        FPageView->Detach();
    // The view is destroyed later, from the event loop. Once detached, its destructor leaves the
    // tree model alone, which may be gone by then.
    if (FTreeView)
        FTreeView->Detach();
    // Every child of the tab's panel; a click of one of them may be what
    // runs this, so they go when control is back in the event loop (the
    // module keeps their models until then).
    const QList<QWidget*> children = FParent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The list is a copy, so taking children off the panel does not disturb the loop. Clearing the
    // parent empties the panel at once, and the next Build call does not meet the old widgets
    // although they still exist.
    for (QWidget* child : children) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // The widgets still exist here but no longer belong to the form. The null values turn calls
    // such as ShowHint or PageReady into harmless ones until the next layout.
    FSplitter = nullptr;
    FSingleSplitter = nullptr;
    FTreeView = nullptr;
    FPageView = nullptr;
    FConsoleEdit = nullptr;
    FCommandEdit = nullptr;
    FCheckEdit = nullptr;
    FExecuteButton = nullptr;
    FHintPanel = nullptr;
}

QPlainTextEdit* TQyrWidgetFormViews::MemoView(QWidget* APanel, TQyrMemo& AMemo, const QMargins& AMargins)
{
    auto* edit = new QPlainTextEdit(APanel);
    TQyrAlignLayout::Of(*APanel).AddWidget(edit, TQyrAlign::Client, AMargins);
    TQyrTheme::SetStyleName(*edit, QStringLiteral("memotextstyle"));
    edit->setReadOnly(AMemo.ReadOnly);
    edit->setVisible(AMemo.Visible);
    auto show = [edit, &AMemo] {
        const QString text = AMemo.Lines().join(u'\n');
        // setPlainText resets the cursor and the undo history, so the editor is left alone when it
        // already holds the model's text.
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
        // Runs on every change, even when the text was equal, and keeps the newest line in view.
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    };
    // Filled before textChanged is connected, so that the first fill is not written back. For a
    // memo without lines that would matter: the empty text splits into one empty line, not into
    // none.
    show();
    // A memo has a single OnChanged slot, so a second view of the same memo would take the updates
    // away from the first. FMemos remembers the memo so that ForgetMemos can empty the slot.
    AMemo.OnChanged = show;
    FMemos.push_back(&AMemo);
    if (!AMemo.ReadOnly) {
        // What a person types goes into the model.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, &AMemo] {
            AMemo.Lines() = edit->toPlainText().split(u'\n');
        });
    }
    return edit;
}

void TQyrWidgetFormViews::MakeHintPanel()
{
    // Not given to the align layout: ShowHint places the label by hand, over the other widgets.
    FHintPanel = new QLabel(&FParent);
    FHintPanel->setAutoFillBackground(true);
    FHintPanel->setStyleSheet(QStringLiteral("background: #FFFF00; color: #000000; padding: 2px;"));
    FHintPanel->hide();
}

void TQyrWidgetFormViews::BuildTreePage(bool AStacked, int AFirstSize, TQyrTree& ATree, TQyrPage& APage,
                                        TQyrMemo& ACheckMemo)
{
    FSplitter = new TQyrSplitterView(AStacked, &FParent);
    TQyrAlignLayout::Of(FParent).AddWidget(FSplitter, TQyrAlign::Client);
    FSplitter->SetPanel1Size(AFirstSize);
    FTreeView = TQyrTreeView::Place(ATree, FSplitter->Panel1());
    // Tree and check memo are both aligned to the client area of the same panel. ShowCheckMemo
    // raises the memo so that it lies above the tree.
    FCheckEdit = MemoView(FSplitter->Panel1(), ACheckMemo, QMargins());
    FPageView = TQyrPageView::Place(APage, FSplitter->Panel2());
    MakeHintPanel();
    // A child added to a parent that is already visible stays hidden until it is shown.
    FSplitter->show();
}

void TQyrWidgetFormViews::BuildPage(TQyrPage& APage)
{
    FSingleSplitter = new TQyrSingleSplitterView(&FParent);
    TQyrAlignLayout::Of(FParent).AddWidget(FSingleSplitter, TQyrAlign::Client);
    FPageView = TQyrPageView::Place(APage, FSingleSplitter->Panel1());
    MakeHintPanel();
    FSingleSplitter->show();
}

void TQyrWidgetFormViews::BuildConsole(TQyrMemo& AConsole)
{
    // This layout has neither docks nor a hint label, so AddControl and ShowHint do nothing on it.
    FConsoleEdit = MemoView(&FParent, AConsole, QMargins(8, 8, 8, 8));
}

void TQyrWidgetFormViews::BuildLive(const TQyrLiveWindow& ALive)
{
    // The top margin of 40 leaves room for the two buttons, which start at 8 and are 30 high, so
    // they end at 38.
    auto* top = TQyrPanel::Place(&FParent, TQyrAlign::Top, QMargins(8, 40, 8, 8));
    // Half the panel's height at this moment: 600 gives 300. It is a starting size and is not
    // worked out again when the panel is resized.
    top->setFixedHeight(qMax(0, FParent.height() / 2));
    FCommandEdit = MemoView(top, *ALive.CommandMemo, QMargins());
    TQyrSplitterBar::Place(&FParent, true);
    auto* bottom = TQyrPanel::Place(&FParent, TQyrAlign::Client, QMargins(8, 8, 8, 8));
    FConsoleEdit = MemoView(bottom, *ALive.Console, QMargins());
    FExecuteButton = new QPushButton(QStringLiteral("Script execute"), &FParent);
    FExecuteButton->setGeometry(8, 8, 120, 30);
    FExecuteButton->setEnabled(ALive.ExecuteEnabled);
    // The callback is copied into the handler, so ALive itself need not outlive this call. Its two
    // memos must, because MemoView keeps references to them.
    QObject::connect(FExecuteButton, &QPushButton::clicked, FExecuteButton, [run = ALive.OnExecute] {
        if (run)
            run();
    });
    auto* clear = new QPushButton(QStringLiteral("clear output"), &FParent);
    // The first button spans 8 to 128, which leaves a gap of 10.
    clear->setGeometry(138, 8, 120, 30);
    QObject::connect(clear, &QPushButton::clicked, clear, [run = ALive.OnClear] {
        if (run)
            run();
    });
    FExecuteButton->show();
    clear->show();
}

void TQyrWidgetFormViews::SetLiveExecuteEnabled(bool AEnabled)
{
    if (FExecuteButton)
        FExecuteButton->setEnabled(AEnabled);
}

// Creates the widget for a control's model and wires it up. The model's address is kept in the
// handlers and in FControls, so the model must stay at its place until ClearForm has run.
void TQyrWidgetFormViews::AddControl(TQyrFormControl& AControl)
{
    TQyrButtonDockView* dock = nullptr;
    switch (AControl.Dock) {
    case TQyrFormDock::fdPagePane:
        dock = FSplitter ? FSplitter->Dock2() : nullptr;
        break;
    case TQyrFormDock::fdTreePane:
        dock = FSplitter ? FSplitter->Dock1() : nullptr;
        break;
    case TQyrFormDock::fdSingle:
        dock = FSingleSplitter ? FSingleSplitter->Dock1() : nullptr;
        break;
    }
    // A control meant for a pane the present layout lacks is left out without a message.
    if (!dock)
        return;
    QWidget* widget = nullptr;
    TQyrFormControl* control = &AControl;
    switch (AControl.Kind) {
    case TQyrFormControlKind::fcButton: {
        auto* button = new TQyrButtonView(dock);
        button->setText(AControl.Caption);
        if (AControl.Icon) {
            QFont font(TQyrFonts::IconFamily);
            font.setPointSize(TQyrFormControl::IconFontSize);
            button->setFont(font);
        }
        QObject::connect(button, &QPushButton::clicked, button, [control] {
            if (control->OnClick)
                control->OnClick();
        });
        widget = button;
        break;
    }
    case TQyrFormControlKind::fcCheckBox: {
        auto* box = new TQyrCheckBoxView(dock);
        box->setText(AControl.Caption);
        // Set before toggled is connected, so the starting value is not written back to the model.
        box->SetValue(AControl.CheckBox.Value());
        QObject::connect(box, &QCheckBox::toggled, box, [control](bool AOn) { control->CheckBox.Checked = AOn; });
        widget = box;
        break;
    }
    case TQyrFormControlKind::fcEdit:
    case TQyrFormControlKind::fcLabel: {
        auto* edit = new TQyrEditView(dock);
        edit->Model().DataType = AControl.Edit.DataType;
        edit->Model().IsLabel = AControl.Edit.IsLabel;
        edit->setText(AControl.Edit.Text);
        edit->setReadOnly(AControl.ReadOnly);
        // Zero or less means no limit of its own; QLineEdit's default then holds.
        if (AControl.MaxLength > 0)
            edit->setMaxLength(AControl.MaxLength);
        if (!AControl.Style.isEmpty())
            TQyrTheme::SetStyleName(*edit, AControl.Style);
        // Connected after the text and the length limit are set, so just later changes reach the
        // model.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [control](const QString& AText) {
            control->Edit.Text = AText;
        });
        // Passes the control's own edit model to the filter, not the view's copy that comes in as
        // the argument.
        edit->Model().OnFilter = [control](TQyrEdit&) {
            if (control->Edit.OnFilter)
                control->Edit.OnFilter(control->Edit);
        };
        if (AControl.TakeFocus && edit->focusPolicy() != Qt::NoFocus)
            edit->setFocus();
        widget = edit;
        break;
    }
    }
    // From here on the kinds are treated alike. The width loses its fraction: 99.7 gives 99.
    widget->setFixedWidth(int(AControl.Width));
    widget->setProperty("tag", AControl.NewRow ? TQyrButtonDock::NewRowTag : 0);
    widget->setEnabled(AControl.Enabled);
    QObject* hover = new THoverFilter(widget, control);
    widget->show();
    // RefreshControls, ClearForm and DumpLines work from this record, so a widget missing here
    // would not be updated or disconnected.
    FControls.push_back({control, widget, hover});
}

void TQyrWidgetFormViews::RefreshControls()
{
    // Carries over the enabled state alone; a caption or text changed in the model later does not
    // reach the widget this way.
    for (const TControlWidget& c : FControls)
        c.Widget->setEnabled(c.Control->Enabled);
}

void TQyrWidgetFormViews::RefreshDocks()
{
    if (FSplitter)
        FSplitter->RefreshDocks();
    else if (FSingleSplitter)
        FSingleSplitter->RefreshDocks();
}

void TQyrWidgetFormViews::PageReady(bool ARelayout)
{
    // ResizePage processes events itself and ends at the old pane size, so the layout is worked
    // out anew without a further step here.
    if (ARelayout && FSplitter) {
        FSplitter->ResizePage();
        return;
    }
    // Pending layout work runs first so that Sync meets the final sizes. Handlers run in here may
    // also clear the form, which is why FPageView is tested afterwards and not before.
    QCoreApplication::processEvents();
    if (FPageView)
        FPageView->Sync();
}

void TQyrWidgetFormViews::ShowCheckMemo(TQyrMemo& ACheckMemo)
{
    if (!FCheckEdit)
        return;
    FCheckEdit->setVisible(ACheckMemo.Visible);
    if (ACheckMemo.Visible)
        FCheckEdit->raise();
}

void TQyrWidgetFormViews::ShowHint(const QString& AText)
{
    if (!FHintPanel)
        return;
    if (AText.isEmpty()) {
        FHintPanel->hide();
        return;
    }
    FHintPanel->setText(AText);
    // Must come before the position is worked out, which uses the label's new size.
    FHintPanel->adjustSize();
    // Near the mouse, moved left and up where it would leave the panel, never
    // to a negative position.
    QPoint at = FParent.mapFromGlobal(QCursor::pos()) + QPoint(10, 10);
    // In a panel 800 wide, a hint 200 wide that would start at 700 is moved to 600. A hint wider
    // than the panel starts at 0.
    if (at.x() + FHintPanel->width() > FParent.width())
        at.setX(qMax(0, FParent.width() - FHintPanel->width()));
    if (at.y() + FHintPanel->height() > FParent.height())
        at.setY(qMax(0, FParent.height() - FHintPanel->height()));
    FHintPanel->move(at);
    FHintPanel->show();
    FHintPanel->raise();
}

std::unique_ptr<IQyrDialogWindow> TQyrWidgetFormViews::NewDialog(const QString& ACaption)
{
    // The dialog gets the top-level window, not the tab's panel, as its parent.
    return std::make_unique<TQyrDialogWindow>(FParent.window(), ACaption, TfrmQyrDialog::Scale());
}

QStringList TQyrWidgetFormViews::DumpLines() const
{
    QStringList lines;
    QString layout = QStringLiteral("none");
    // The order of the tests matters: a live form has a console as well, so the command memo must
    // be asked for before the console.
    if (FSplitter)
        layout = FSplitter->Model().Vertical() ? QStringLiteral("treeoverpage") : QStringLiteral("treepage");
    else if (FSingleSplitter)
        layout = QStringLiteral("page");
    else if (FCommandEdit)
        layout = QStringLiteral("live");
    else if (FConsoleEdit)
        layout = QStringLiteral("console");
    lines << QStringLiteral("form=") + layout;
    if (FSplitter) {
        // The first pane: the tree's panel and the dock above it.
        const QWidget* pane = FSplitter->Panel1()->parentWidget();
        lines << QStringLiteral("tree pane=%1 x %2").arg(pane->width()).arg(pane->height());
    }
    // An empty document still counts one block, so empty text is reported as 0 lines by a test of
    // its own.
    if (FConsoleEdit)
        lines << QStringLiteral("console=%1 lines").arg(FConsoleEdit->toPlainText().isEmpty()
                                                            ? 0
                                                            : FConsoleEdit->document()->blockCount());
    if (FExecuteButton)
        lines << QStringLiteral("execute=") +
                     (FExecuteButton->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    for (const TControlWidget& c : FControls) {
        QString kind, text;
        QStringList flags;
        if (auto* button = qobject_cast<const QPushButton*>(c.Widget)) {
            kind = QStringLiteral("button");
            // An icon caption of a single character is written as its code, padded to four hex
            // digits: the letter A would give "U+0041".
            text = button->text();
            if (c.Control->Icon && text.size() == 1)
                text = QStringLiteral("U+%1").arg(text.at(0).unicode(), 4, 16, QLatin1Char('0')).toUpper();
        } else if (auto* box = qobject_cast<const QCheckBox*>(c.Widget)) {
            kind = QStringLiteral("check");
            text = box->text();
            if (box->isChecked())
                flags << QStringLiteral("checked");
        } else if (auto* edit = qobject_cast<const QLineEdit*>(c.Widget)) {
            kind = c.Control->Kind == TQyrFormControlKind::fcLabel ? QStringLiteral("label") : QStringLiteral("edit");
            text = edit->text();
            if (edit->isReadOnly())
                flags << QStringLiteral("readonly");
        } else {
            continue;
        }
        // Put in front of the flags gathered above, as in "disabled,readonly".
        if (!c.Widget->isEnabled())
            flags.prepend(QStringLiteral("disabled"));
        // A read-only edit 120 wide that holds "abc" gives "control=edit|abc|120|readonly";
        // without flags the line ends in the bar.
        lines << QStringLiteral("control=%1|%2|%3|%4").arg(kind, text).arg(c.Widget->width()).arg(flags.join(u','));
    }
    return lines;
}
