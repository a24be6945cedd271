#pragma once
// The splitter panels of the pages. TQyrSplitterView: two panes (above each
// other when vertical, side by side otherwise) with a 5-pixel bar between,
// each pane a button dock over a client panel (Panel1, Panel2).
// TQyrSingleSplitterView: one pane of the same kind.
// Errors: none. Threads: the user-interface thread.

#include "client/QyrButtonDockView.h"
#include "client/QyrPanel.h"
#include "pages/QyrSplitter.h"

class TQyrSplitterView : public QWidget
{
public:
    TQyrSplitterView(bool AVertical, QWidget* AParent = nullptr);

    TQyrSplitter& Model() { return FModel; }
    void SetPanel1Size(int AValue);
    // Forces a new layout: pane 1 one pixel larger and back, events between.
    void ResizePage();
    void RefreshDocks();
    double GetPanel2X() const;

    TQyrPanel* Panel1() const { return FPanel1; }
    TQyrPanel* Panel2() const { return FPanel2; }
    TQyrButtonDockView* Dock1() const { return FDock1; }
    TQyrButtonDockView* Dock2() const { return FDock2; }

private:
    TQyrSplitter FModel;
    TQyrPanel* FPanel01;
    TQyrSplitterBar* FSplit;
    TQyrPanel* FPanel02;
    TQyrButtonDockView* FDock1;
    TQyrButtonDockView* FDock2;
    TQyrPanel* FPanel1;
    TQyrPanel* FPanel2;
};

class TQyrSingleSplitterView : public QWidget
{
public:
    explicit TQyrSingleSplitterView(QWidget* AParent = nullptr);

    void RefreshDocks() { FDock1->PlaceControls(); }
    TQyrPanel* Panel1() const { return FPanel1; }
    TQyrButtonDockView* Dock1() const { return FDock1; }

    std::function<void()> OnButtonClick;

private:
    TQyrPanel* FPanel01;
    TQyrButtonDockView* FDock1;
    TQyrPanel* FPanel1;
};
