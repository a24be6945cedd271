#pragma once
// A grid on screen: the desk on which TQyrSimpleGrid paints through a
// QPainter canvas, the vertical bar at the right and the horizontal bar
// under the desk mirroring the model's, and the two inline editors (a line
// edit and a combo box) that the model opens and closes. Keys, the mouse,
// the wheel and the focus go to the model as they come; while the grid has
// the focus it takes Tab and Enter too.
//
// A view over a model that its page frees (a rebuilt page) is orphaned
// first: from then on it touches the model no more.
//
// Errors: model errors pass through Run, which the page view sets to catch
// them. Threads: the user-interface thread.

#include "pages/QyrSimpleGrid.h"

#include <QScrollBar>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;

class TQyrGridView : public QWidget
{
public:
    explicit TQyrGridView(TQyrSimpleGrid& AModel, QWidget* AParent = nullptr);
    ~TQyrGridView() override;

    TQyrSimpleGrid& Model() { return FModel; }
    // Lets go of a model that lives on: its callbacks are cleared.
    void Detach();
    // Lets go of a model that is gone: nothing of it is touched again.
    void Orphan() { FDetached = true; }

    QWidget* Desk() const;
    QScrollBar* VertBar() const { return FVertBar; }
    QScrollBar* HorzBar() const { return FHorzBar; }
    QLineEdit* EditWidget() const;
    QComboBox* ComboWidget() const;

    // Every model call from an event runs through this (the page view
    // catches errors and follows rebuilt pages there).
    std::function<void(const std::function<void()>&)> Run;

    // The model's state onto the widgets: bars, editors, a repaint.
    void Sync();

protected:
    bool event(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    class TDesk;
    class TEdit;
    class TCombo;
    void Call(const std::function<void()>& AWork);
    void SyncEditors();
    void LayOut();

    TQyrSimpleGrid& FModel;
    TDesk* FDesk;
    QScrollBar* FVertBar;
    QScrollBar* FHorzBar;
    TEdit* FEdit;
    TCombo* FCombo;
    TQyrClientEditComp FShownEditor = TQyrClientEditComp::ecNone;
    bool FSyncing = false;
    bool FDetached = false;
};
