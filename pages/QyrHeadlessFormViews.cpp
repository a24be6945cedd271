#include "pages/QyrHeadlessFormViews.h"

#include "pages/QyrFormControl.h"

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
    Calls << QStringLiteral("control ") + (AControl.Name.isEmpty() ? AControl.Caption : AControl.Name);
}
