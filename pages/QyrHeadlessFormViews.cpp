/*
 * Stands in for the form's window by storing what it is given and noting the calls as text.
 * Dialogs made by NewDialog write into the Calls list of the views that made them, while their own
 * form builds on a separate desk whose calls are folded into one line when the dialog is shown.
 */
#include "pages/QyrHeadlessFormViews.h"

#include "pages/QyrFormControl.h"

#include "platform/OsStuff.h"

namespace {

// A script dialog without a window: its desk records what the dialog's
// form builds; showing it returns at once.
class TQyrHeadlessDialogWindow : public IQyrDialogWindow
{
public:
    // Keeps a reference to the owner's list, so the views that made the dialog must outlive it.
    explicit TQyrHeadlessDialogWindow(QStringList& AOwnerCalls) : FOwnerCalls(AOwnerCalls) {}

    IQyrFormViews& DeskViews() override { return FDesk; }
    void RestoreBounds(const TStringIniFile& AIni, const QString& ASection) override
    {
        FBounds = RestoredFormBounds(AIni, ASection, 10, 10, 300, 400, VirtualDesktop());
        FOwnerCalls << QStringLiteral("dialog bounds ") + BoundsText();
    }
    void SaveBounds(TStringIniFile& AIni, const QString& ASection) const override
    {
        // Only RestoreBounds sets FBounds, so what is saved is what was last restored.
        SaveFormBounds(FBounds, AIni, ASection);
        FOwnerCalls << QStringLiteral("dialog saved ") + BoundsText();
    }
    void ShowModal() override
    {
        // Takes the desk's calls as they stand now; later ones do not reach the owner. A desk that
        // recorded "clear" and "page" gives "dialog shown: clear, page", and a Close before this
        // point changes the prefix to "dialog closed: ".
        FOwnerCalls << (FClosed ? QStringLiteral("dialog closed: ") : QStringLiteral("dialog shown: ")) +
                           FDesk.Calls.join(QStringLiteral(", "));
    }
    void Close() override { FClosed = true; }

private:
    QString BoundsText() const
    {
        return QStringLiteral("%1 %2 %3 %4").arg(FBounds.Left).arg(FBounds.Top).arg(FBounds.Width).arg(FBounds.Height);
    }

    QStringList& FOwnerCalls;
    TQyrHeadlessFormViews FDesk;
    TQyrFormBounds FBounds;
    bool FClosed = false;
};

}  // namespace

std::unique_ptr<IQyrDialogWindow> TQyrHeadlessFormViews::NewDialog(const QString& ACaption)
{
    Calls << QStringLiteral("dialog ") + ACaption;
    return std::make_unique<TQyrHeadlessDialogWindow>(Calls);
}

// Forgets the models without deleting them, as the pointers do not own anything. Calls is kept, so
// the record runs on across forms.
void TQyrHeadlessFormViews::ClearForm()
{
    Layout = TQyrFormLayout::flNone;
    FirstSize = 0;
    Tree = nullptr;
    Page = nullptr;
    Console = nullptr;
    CheckMemo = nullptr;
    Live = TQyrLiveWindow();
    Controls.clear();
    HintText.clear();
    Calls << QStringLiteral("clear");
}

void TQyrHeadlessFormViews::BuildTreePage(bool AStacked, int AFirstSize, TQyrTree& ATree, TQyrPage& APage,
                                          TQyrMemo& ACheckMemo)
{
    // The build methods set just the fields of their own layout; what an earlier layout left
    // behind goes away only through ClearForm.
    Layout = AStacked ? TQyrFormLayout::flTreeOverPage : TQyrFormLayout::flTreePage;
    FirstSize = AFirstSize;
    Tree = &ATree;
    Page = &APage;
    CheckMemo = &ACheckMemo;
    Calls << (AStacked ? QStringLiteral("stacked ") : QStringLiteral("treepage ")) + QString::number(AFirstSize);
}

void TQyrHeadlessFormViews::BuildPage(TQyrPage& APage)
{
    Layout = TQyrFormLayout::flPage;
    Page = &APage;
    Calls << QStringLiteral("page");
}

void TQyrHeadlessFormViews::BuildConsole(TQyrMemo& AConsole)
{
    Layout = TQyrFormLayout::flConsole;
    Console = &AConsole;
    Calls << QStringLiteral("console");
}

void TQyrHeadlessFormViews::BuildLive(const TQyrLiveWindow& ALive)
{
    Layout = TQyrFormLayout::flLive;
    Live = ALive;
    // Also set here so that the console is found in the same field as with BuildConsole.
    Console = ALive.Console;
    Calls << QStringLiteral("live");
}

void TQyrHeadlessFormViews::PageReady(bool ARelayout)
{
    Calls << (ARelayout ? QStringLiteral("ready relayout") : QStringLiteral("ready"));
}

void TQyrHeadlessFormViews::ShowHint(const QString& AText)
{
    HintText = AText;
    Calls << QStringLiteral("hint ") + AText;
}

void TQyrHeadlessFormViews::AddControl(TQyrFormControl& AControl)
{
    Controls.push_back(&AControl);
    // A control without a name is recorded by its caption.
    Calls << QStringLiteral("control ") + (AControl.Name.isEmpty() ? AControl.Caption : AControl.Name);
}
