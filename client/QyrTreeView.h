#pragma once
// The tree control on screen: a panel holding the drawing desk (style
// "pushpanel2"), on which TQyrTree paints through a QPainter canvas, and a
// vertical scroll bar at the right that mirrors the model's. Mouse presses
// on the desk, the wheel and keys go to the model; while the tree has the
// focus it takes every key, Tab and Enter included.
// Errors: none. Threads: the user-interface thread.

#include "client/QyrPanel.h"
#include "pages/QyrTree.h"

#include <QScrollBar>

#include <memory>
#include <QWidget>

class TQyrTreeView : public QWidget
{
public:
    explicit TQyrTreeView(QWidget* AParent = nullptr);
    // A view of a model that another owner keeps (the form module's tree);
    // the model must outlive the view, which lets go of it when destroyed.
    explicit TQyrTreeView(TQyrTree& AModel, QWidget* AParent = nullptr);
    ~TQyrTreeView() override;
    // The view lets go of a model another owner keeps: no callbacks, and its
    // destructor no longer touches the model (which may go first).
    void Detach();
    // A tree filling AParent's client area with margins of 8.
    static TQyrTreeView* Place(QWidget* AParent);
    static TQyrTreeView* Place(TQyrTree& AModel, QWidget* AParent);

    TQyrTree& Model() { return FModel; }
    QWidget* Desk() const;
    QScrollBar* ScrollBar() const { return FScrollBar; }
    // A disabled tree paints at half opacity and neither selects nor takes
    // the focus, but its expanders still answer the mouse; the widget itself
    // stays enabled for that (Qt gives disabled widgets no mouse events).
    void SetTreeEnabled(bool AValue);
    bool TreeEnabled() const { return FModel.Enabled; }

protected:
    bool event(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    class TDesk;
    void Sync();

    std::unique_ptr<TQyrTree> FOwnModel;
    TQyrTree& FModel;
    TDesk* FDesk;
    QScrollBar* FScrollBar;
    bool FSyncing = false;
    bool FDetached = false;
};
