#pragma once
// The change-history dialog: the window of TQyrHistoryDialog, captioned
// "History", with the desk (pnlDesk) filling it, the panel on which the
// dialog's interpreter builds the history view (PanelGrid, 50 above the
// bottom) and the Close button at the bottom right (Escape closes too). Its
// bounds are kept in the per-user settings file under "Hist" (first time
// 10, 10, 1000 x 700). The header button H of a segment opens it.
//
// The program hands its objects over once (SetSource); without them the
// dialog shows and runs nothing.
//
// Errors: an error the history command raises passes out of ShowSegment,
// after the window is gone. Threads: the user-interface thread.

#include "pages/QyrHistoryDialog.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class TQyrPageSegment;
class TQyrPanel;
class TQyrWidgetFormViews;

class TfrmQyrHistory : public QDialog
{
public:
    // The program's objects every dialog uses (cleared with an empty source).
    static void SetSource(TQyrHistorySource ASource);
    // Shows the history of ASegment's current record modally.
    static void ShowSegment(TQyrPageSegment* ASegment);
    // Runs with each dialog once it is shown (automation and tests answer it).
    static std::function<void(TfrmQyrHistory&)> OnShown;

    TQyrHistoryDialog& Model() { return *FModel; }
    QWidget* DeskPanel() const { return FDesk; }
    TQyrPanel* PanelGrid() const { return FPanelGrid; }
    QPushButton* BtnClose() const { return FClose; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void done(int AResult) override;

private:
    explicit TfrmQyrHistory(TQyrPageSegment* ASegment);
    ~TfrmQyrHistory() override;

    QWidget* FDesk = nullptr;
    TQyrPanel* FPanelGrid = nullptr;
    QPushButton* FClose = nullptr;
    // Declared before the model: its interpreter lets go of them first.
    std::unique_ptr<TQyrWidgetFormViews> FFormViews;
    std::unique_ptr<TQyrHistoryDialog> FModel;
};
