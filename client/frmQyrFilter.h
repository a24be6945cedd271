#pragma once
// The grid filter dialog: the filter page of TQyrGridFilterDialog in a
// 640 x 480 window over the main window, scaled by its scale, with Ok,
// Abort and Clear all. Ok applies the rows to the target grid; Abort,
// Escape and the close box leave the target's filter as it was.
//
// Errors: the target's filter handlers may raise on Ok; their errors pass
// through ShowSegment. Threads: the user-interface thread.

#include "pages/QyrGridFilterDialog.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TQyrPageView;

class TFrmQyrFilter : public QDialog
{
public:
    // Shows the dialog modally for a grid segment; nothing for other kinds.
    static void ShowSegment(TQyrPageSegment* ASegment, QWidget* AOwner = nullptr);
    // Runs with each dialog once it is shown (automation and tests answer it).
    static std::function<void(TFrmQyrFilter&)> OnShown;

    TQyrGridFilterDialog& Model() { return FModel; }
    TQyrPageView* PageView() const { return FPageView; }
    QPushButton* BtnOk() const { return FOk; }
    QPushButton* BtnAbort() const { return FAbort; }
    QPushButton* BtnClearAll() const { return FClearAll; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    TFrmQyrFilter(TQyrPageSegment* ASegment, QWidget* AOwner);
    ~TFrmQyrFilter() override;

    TQyrGridFilterDialog FModel;
    TQyrPageView* FPageView = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FAbort = nullptr;
    QPushButton* FClearAll = nullptr;
};
