#pragma once
// The form views of an interactive tab over Qt widgets: builds the layouts
// of #frm inside the tab's panel (splitter with tree and page, one-pane page
// holder, console memo, live window), puts the script's controls into the
// docks, keeps memos and controls in step with their models, and shows the
// check memo and the hint panel.
//
// The models (tree, page, memos, controls) stay the form module's; the
// widgets here only show them and are all removed by ClearForm.
//
// Errors: none of its own; handlers that run commands from a click raise
// through the host's event handling. Threads: the user-interface thread.

#include "pages/QyrFormViews.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TQyrPageView;
class TQyrSingleSplitterView;
class TQyrSplitterView;
class TQyrTreeView;

class TQyrWidgetFormViews : public IQyrFormViews
{
public:
    explicit TQyrWidgetFormViews(QWidget& AParentPanel);
    ~TQyrWidgetFormViews() override;

    void ClearForm() override;
    void BuildTreePage(bool AStacked, int AFirstSize, TQyrTree& ATree, TQyrPage& APage,
                       TQyrMemo& ACheckMemo) override;
    void BuildPage(TQyrPage& APage) override;
    void BuildConsole(TQyrMemo& AConsole) override;
    void BuildLive(const TQyrLiveWindow& ALive) override;
    void SetLiveExecuteEnabled(bool AEnabled) override;
    void AddControl(TQyrFormControl& AControl) override;
    void RefreshControls() override;
    void RefreshDocks() override;
    void PageReady(bool ARelayout) override;
    void ShowCheckMemo(TQyrMemo& ACheckMemo) override;
    void ShowHint(const QString& AText) override;
    std::unique_ptr<IQyrDialogWindow> NewDialog(const QString& ACaption) override;

    // What the form shows, one fact a line, for the automation dump:
    // "form=LAYOUT" (none, treepage, treeoverpage, page, console, live);
    // "tree pane=W x H" (the splitter's first pane); "console=N lines";
    // "execute=enabled|disabled" (live); per control in creation order
    // "control=KIND|TEXT|W|FLAGS" with KIND button, check, edit or label,
    // TEXT the caption or text (an icon button's glyph as U+XXXX), W the
    // width and FLAGS from "disabled", "readonly", "checked".
    QStringList DumpLines() const;

    // For tests and the automation dump.
    TQyrSplitterView* Splitter() const { return FSplitter; }
    TQyrSingleSplitterView* SingleSplitter() const { return FSingleSplitter; }
    TQyrTreeView* TreeView() const { return FTreeView; }
    TQyrPageView* PageView() const { return FPageView; }
    QPlainTextEdit* ConsoleEdit() const { return FConsoleEdit; }
    QPlainTextEdit* CommandEdit() const { return FCommandEdit; }
    QPushButton* ExecuteButton() const { return FExecuteButton; }
    QPlainTextEdit* CheckEdit() const { return FCheckEdit; }
    QLabel* HintPanel() const { return FHintPanel; }
    QWidget* ControlWidget(int AIndex) const { return FControls[size_t(AIndex)].Widget; }

private:
    struct TControlWidget
    {
        TQyrFormControl* Control;
        QWidget* Widget;
        QObject* HoverFilter;  // tells the control when the mouse comes and goes
    };
    // A memo widget that fills APanel and follows AMemo.
    QPlainTextEdit* MemoView(QWidget* APanel, TQyrMemo& AMemo, const QMargins& AMargins);
    void MakeHintPanel();
    void ForgetMemos();

    QWidget& FParent;
    TQyrSplitterView* FSplitter = nullptr;
    TQyrSingleSplitterView* FSingleSplitter = nullptr;
    TQyrTreeView* FTreeView = nullptr;
    TQyrPageView* FPageView = nullptr;
    QPlainTextEdit* FConsoleEdit = nullptr;
    QPlainTextEdit* FCommandEdit = nullptr;
    QPlainTextEdit* FCheckEdit = nullptr;
    QPushButton* FExecuteButton = nullptr;
    QLabel* FHintPanel = nullptr;
    // Memos whose OnChanged points at a widget here.
    std::vector<TQyrMemo*> FMemos;
    std::vector<TControlWidget> FControls;
};
