#pragma once
// The view of a page model (TQyrPage): a vertical scroll box holding one
// panel per primary division, in it the categories with their header (toggle
// glyph and caption) and 5-pixel splitter bars, and in each category's
// scroll box the segment panels with their header label and header buttons
// and their content: a memo for text and memo segments, a button dock for
// button segments, a grid view for the grid kinds (diagrams, maps and
// pictures get their views with their own issues). The view turns clicks and typing into model calls and
// shows what the model computed (sizes, visibility, glyphs); it runs the
// page's task queue from a 20 ms timer.
//
// A handler that rebuilds the page frees the nodes the widgets show: after
// every call into the model the view compares the page's generation and
// builds its widgets again, later, when it changed.
//
// Errors: handlers' errors pass through the Qt event they came from only as
// far as the view, which catches EQyrError at each widget event and hands
// it to OnError. Threads: the user-interface thread.

#include "client/QyrPanel.h"
#include "pages/QyrPage.h"

#include <QTimer>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class TQyrButtonDockView;
class TQyrButtonView;
class TQyrGridView;

class TQyrPageView : public TQyrVertScrollBox
{
public:
    // The task timer's interval.
    static constexpr int TimerInterval = 20;

    explicit TQyrPageView(TQyrPage& APage, QWidget* AParent = nullptr);
    ~TQyrPageView() override;
    // A view that fills AParent, 8 from every edge.
    static TQyrPageView* Place(TQyrPage& APage, QWidget* AParent);

    TQyrPage& Model() { return FPage; }
    // The view lets go of the model for good: no timer, no callbacks, and
    // its destructor no longer touches the model (which may go first).
    void Detach();
    // Widgets for the model's tree as it is now.
    void Rebuild();
    // The model's sizes, visibility, glyphs and texts onto the widgets.
    void Sync();
    // An error of a handler that ran from a widget event (EQyrError's text).
    std::function<void(const QString&)> OnError;

    // For tests and the automation dump.
    QWidget* DivisionPanel(const TQyrPagePrimaryDiv* ADiv) const;
    QWidget* SegmentPanel(const TQyrPageSegment* ASeg) const;
    QAbstractButton* ToggleButton(const TQyrPageCategory* ACat) const;
    QLabel* HeaderLabel(const TQyrPageSegment* ASeg) const;
    std::vector<QAbstractButton*> HeaderButtons(const TQyrPageSegment* ASeg) const;
    QPlainTextEdit* Memo(const TQyrPageSegment* ASeg) const;
    TQyrButtonDockView* Dock(const TQyrPageSegment* ASeg) const;
    TQyrGridView* GridView(const TQyrPageSegment* ASeg) const;
    const QTimer& TaskTimer() const { return FTimer; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    // The diagram, map and picture widgets let go of their models: unbound
    // while the models stand, merely forgotten once the page was rebuilt.
    void DetachCharts();
    struct TCatWidgets
    {
        TQyrPageCategory* Model;
        QWidget* Panel;
        QAbstractButton* Toggle;
        QLabel* Caption;
        QScrollArea* Scroll;
    };
    struct TSegWidgets
    {
        TQyrPageSegment* Model;
        QWidget* Panel;
        QWidget* HeaderRow;
        QLabel* Label;
        std::vector<QAbstractButton*> HeaderButtons;
        QPlainTextEdit* Memo = nullptr;
        TQyrButtonDockView* Dock = nullptr;
        TQyrGridView* Grid = nullptr;
        std::vector<std::pair<TQyrButtonView*, TQyrPageButton*>> Buttons;
        TQyrPageCategory* Category;
        QScrollArea* Scroll;
    };
    void BuildDivision(TQyrPagePrimaryDiv* ADiv);
    void BuildCategory(TQyrPageCategory* ACat, QWidget* AParent);
    void BuildSegment(TQyrPageSegment* ASeg, QWidget* AParent, TQyrPageCategory* ACat, QScrollArea* AScroll);
    // Runs a model call from a widget event: its error goes to OnError, and
    // the widgets follow the model afterwards.
    void Call(const std::function<void()>& AWork);
    void Tick();
    void LayOutContent();
    const TSegWidgets* SegWidgets(const TQyrPageSegment* ASeg) const;
    // The grid views let go of their models: for good when the models are gone.
    void ReleaseGrids(bool AModelsGone);

    TQyrPage& FPage;
    QTimer FTimer;
    QWidget* FContent = nullptr;
    quint64 FBuiltGeneration = 0;
    bool FSyncing = false;
    bool FDetached = false;
    std::vector<std::pair<TQyrPagePrimaryDiv*, QWidget*>> FDivs;
    std::vector<TCatWidgets> FCats;
    std::vector<TSegWidgets> FSegs;
};
