#pragma once
// What the form module asks of the views of its tab: build one of the five
// layouts around the models it owns (tree, page, memos), place controls in
// the docks of the layout, show the list of failed page checks and the
// hint. The module never sees a widget; client/ implements this over Qt
// widgets, TQyrHeadlessFormViews (pages/) records it for tests and for
// interpreters without a window.
//
// Every model handed over stays owned by the module and lives until the
// next ClearForm, which the module calls before it frees them.
//
// Errors: none of its own. Threads: the user-interface thread.

#include "interp/QyrInterpreterServices.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TQyrFormControl;
class IQyrDialogWindow;
class TStringIniFile;
class TQyrMemo;
class TQyrPage;
class TQyrTree;

namespace QyrFormLayout {
enum TQyrFormLayout : uint8_t { flNone, flTreePage, flTreeOverPage, flPage, flConsole, flLive };
}
using QyrFormLayout::TQyrFormLayout;

// The live layout's band of two buttons above its memos.
struct TQyrLiveWindow
{
    TQyrMemo* CommandMemo = nullptr;
    TQyrMemo* Console = nullptr;
    bool ExecuteEnabled = true;
    std::function<void()> OnExecute;  // "Script execute"
    std::function<void()> OnClear;    // "clear output"
};

class IQyrFormViews
{
public:
    virtual ~IQyrFormViews() = default;

    // Removes every view and control of the form; the form is empty.
    virtual void ClearForm() = 0;
    // Tree and page: side by side, or the tree above the page when
    // AStacked; AFirstSize is the tree pane's width (its height when
    // stacked). ACheckMemo lies over the tree pane and shows while visible.
    virtual void BuildTreePage(bool AStacked, int AFirstSize, TQyrTree& ATree, TQyrPage& APage,
                               TQyrMemo& ACheckMemo) = 0;
    // The page alone, in a one-pane holder with button docks.
    virtual void BuildPage(TQyrPage& APage) = 0;
    // A read-only console that fills the tab.
    virtual void BuildConsole(TQyrMemo& AConsole) = 0;
    // Command memo above, console below, the two buttons in the band above.
    virtual void BuildLive(const TQyrLiveWindow& ALive) = 0;
    virtual void SetLiveExecuteEnabled(bool AEnabled) = 0;

    // A control in the dock it names; the module has checked that the
    // layout has that dock.
    virtual void AddControl(TQyrFormControl& AControl) = 0;
    // The controls' enabled states changed.
    virtual void RefreshControls() = 0;
    // The layout's button docks flow their controls again.
    virtual void RefreshDocks() = 0;
    // The page is built: relayout through the splitter when ARelayout,
    // else resize the page to its pane.
    virtual void PageReady(bool ARelayout) = 0;
    // The check memo changed visibility or lines: bring it to the front.
    virtual void ShowCheckMemo(TQyrMemo& ACheckMemo) = 0;
    // The hint panel with AText near the control's lower right corner;
    // an empty text hides it.
    virtual void ShowHint(const QString& AText) = 0;

    // A new, not yet shown script dialog (#dlg) over the window of these
    // views, with the caption ACaption.
    virtual std::unique_ptr<IQyrDialogWindow> NewDialog(const QString& ACaption) = 0;
};

// The window of a script dialog: a desk (scaled by the interface zoom) on
// which the dialog's own interpreter builds its form, shown modally. Its
// bounds live in a section of the per-user settings file.
class IQyrDialogWindow
{
public:
    virtual ~IQyrDialogWindow() = default;
    // The views of the desk.
    virtual IQyrFormViews& DeskViews() = 0;
    // Places the window by the section's bounds (defaults 10, 10, 300, 400;
    // at least 100 wide and high; kept on the desktop).
    virtual void RestoreBounds(const TStringIniFile& AIni, const QString& ASection) = 0;
    virtual void SaveBounds(TStringIniFile& AIni, const QString& ASection) const = 0;
    // Shows the window and returns when it is closed; at once when Close
    // came first (a command that closes its dialog while it builds it).
    virtual void ShowModal() = 0;
    virtual void Close() = 0;
    // A driver for the dialog interpreter's command queue that runs while
    // the dialog waits; null: the queue's own, which nothing drives.
    virtual std::unique_ptr<IQyrCommandTimer> NewCommandTimer() { return nullptr; }
};

// What the form module offers its host: the views to build through (null:
// views of its own without a window). The client's tabs find it by the
// module's name as a service of their root, so they need not know the
// module's class.
class IQyrFormViewsTarget
{
public:
    virtual ~IQyrFormViewsTarget() = default;
    // AViews must stay alive until the module is freed or given others.
    virtual void SetFormViews(IQyrFormViews* AViews) = 0;
    // Work the form still does after its command ended: queued page tasks
    // or loader threads that have not completed.
    virtual bool HasPendingWork() const { return false; }
};
