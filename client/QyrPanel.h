#pragma once
// The plain panels of the pages: a push panel that lands after its siblings
// of the same alignment, a splitter bar that resizes the sibling before it,
// and a vertical scroll box whose content is as wide as its view.
//
// Errors: none. Threads: the user-interface thread.

#include "client/QyrAlignLayout.h"

#include <QScrollArea>
#include <QWidget>

class TQyrPanel : public QWidget
{
public:
    explicit TQyrPanel(QWidget* AParent = nullptr);
    // A push panel placed in AParent after its siblings of the same alignment.
    static TQyrPanel* Place(QWidget* AParent, TQyrAlign AAlign, const QMargins& AMargins = QMargins());
};

class TQyrSplitterBar : public QWidget
{
public:
    static constexpr int Size = 5;

    explicit TQyrSplitterBar(bool AHorz, QWidget* AParent = nullptr);
    // A bar after its siblings: horizontal ones 5 high at the top, others 5
    // wide at the left.
    static TQyrSplitterBar* Place(QWidget* AParent, bool AHorz, const QMargins& AMargins = QMargins());

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;

private:
    bool FHorz;
    QWidget* FTarget = nullptr;
    int FStartPos = 0;
    int FStartSize = 0;
};

class TQyrVertScrollBox : public QScrollArea
{
public:
    explicit TQyrVertScrollBox(QWidget* AParent = nullptr);
};
