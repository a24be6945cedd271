#pragma once
// The form views without a window: remembers the layout the module built,
// the models it was given and what it was asked to show, and records every
// call in order as a short text ("clear", "treepage 300", "stacked 250",
// "page", "console", "live", "docks", "ready relayout", "ready", "checks",
// "hint TEXT", "control NAME-OR-CAPTION", "controls", and for a script
// dialog "dialog CAPTION", "dialog bounds L T W H", "dialog shown: CALLS" or
// "dialog closed: CALLS" with the calls of its desk joined by ", ", and
// "dialog saved L T W H"). A dialog is never waited for: nobody can answer
// it. Tests read it; an
// interpreter without a tab uses it so the form module works the same with
// and without a window.
//
// Errors: none. Threads: the user-interface thread.

#include "pages/QyrFormViews.h"

#include <vector>

class TQyrHeadlessFormViews : public IQyrFormViews
{
public:
    void ClearForm() override;
    void BuildTreePage(bool AStacked, int AFirstSize, TQyrTree& ATree, TQyrPage& APage,
                       TQyrMemo& ACheckMemo) override;
    void BuildPage(TQyrPage& APage) override;
    void BuildConsole(TQyrMemo& AConsole) override;
    void BuildLive(const TQyrLiveWindow& ALive) override;
    void SetLiveExecuteEnabled(bool AEnabled) override { Live.ExecuteEnabled = AEnabled; }
    void AddControl(TQyrFormControl& AControl) override;
    void RefreshControls() override { Calls << QStringLiteral("controls"); }
    void RefreshDocks() override { Calls << QStringLiteral("docks"); }
    void PageReady(bool ARelayout) override;
    void ShowCheckMemo(TQyrMemo&) override { Calls << QStringLiteral("checks"); }
    void ShowHint(const QString& AText) override;
    std::unique_ptr<IQyrDialogWindow> NewDialog(const QString& ACaption) override;

    TQyrFormLayout Layout = TQyrFormLayout::flNone;
    int FirstSize = 0;
    TQyrTree* Tree = nullptr;
    TQyrPage* Page = nullptr;
    TQyrMemo* Console = nullptr;
    TQyrMemo* CheckMemo = nullptr;
    TQyrLiveWindow Live;
    std::vector<TQyrFormControl*> Controls;
    QString HintText;
    QStringList Calls;
};
