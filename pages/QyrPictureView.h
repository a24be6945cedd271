#pragma once
// The zoomable view of a bitmap that maps and pictures share: where the
// whole bitmap lands on the desk (DestRect) and how many bitmap pixels one
// desk point covers (Stretch), fit to the desk, zoom by percent about the
// centre, rubber-band zoom, Ctrl-drag pan and the two scroll bars, whose
// values are in bitmap pixels.
//
// Nothing happens without a bitmap or while the desk has no positive size,
// so no mapping divides by zero.
//
// Errors: none. Main thread only.

#include "pages/QyrDiagram.h"
#include "pages/QyrScrollBar.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>

class TQyrPictureView
{
public:
    TQyrPictureView();
    TQyrPictureView(const TQyrPictureView&) = delete;
    TQyrPictureView& operator=(const TQyrPictureView&) = delete;

    TQyrScrollBar HorzScrollBar, VertScrollBar;
    QRectF SrcRect;
    QRectF DestRect;
    double Stretch = 0;
    double ScrollHorzOld = 0, ScrollVertOld = 0;
    double MouseDownX = 0, MouseDownY = 0;
    // Asks the desk to paint again.
    std::function<void()> OnRepaint;

    // The bitmap's size: the source rectangle and the bars' ranges.
    void SetBitmapSize(QSize ASize);
    QSize BitmapSize() const { return FBitmapSize; }
    void SetDeskSize(double AWidth, double AHeight);
    double DeskWidth() const { return FW; }
    double DeskHeight() const { return FH; }

    // A desk point as a whole bitmap pixel, and a bitmap point on the desk.
    QPointF ToBitmap(double AX, double AY) const;
    double BitmapX(double AX) const;
    double BitmapY(double AY) const;
    QPointF ToDesk(const QPointF& ABitmapPoint) const;

    void Zoom0();
    // The visible span becomes |1 - 200 / APercent| times the old one about
    // the desk's centre (125 in, 80 out; 100 keeps the view).
    void ZoomInOut(double APercent);

    enum class TRelease : uint8_t { Nothing, Pan, Band, Click };
    void MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys);
    // What a release of the button at (AX, AY) did: a Ctrl pan, a band zoom
    // (both sides over 20 points) or, for anything else, a click.
    TRelease MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys);

private:
    bool CanZoom() const;
    void BandZoom(double AX, double AY);
    // Centres the bitmap span [A0, A1] × [B0, B1] and sets the bars.
    void ShowSpan(double AX0, double AX1, double AY0, double AY1);
    void HorzScrollChange();
    void VertScrollChange();

    QSize FBitmapSize{0, 0};
    double FW = 0, FH = 0;
};
