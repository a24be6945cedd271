/*
 * Keeps the mapping between a bitmap and the desk area it is shown in, as a destination rectangle
 * and a stretch factor. Fitting, zooming and band selection compute both anew, while the scroll
 * bars only shift the rectangle. Bitmap size and desk size must be set before a fit or zoom has an
 * effect. The remembered scroll values turn a bar's new position into a distance to move.
 */
#include "pages/QyrPictureView.h"

#include <cmath>

TQyrPictureView::TQyrPictureView()
{
    HorzScrollBar.OnChange = [this] { HorzScrollChange(); };
    VertScrollBar.OnChange = [this] { VertScrollChange(); };
}

void TQyrPictureView::SetBitmapSize(QSize ASize)
{
    // An invalid QSize has negative sides; zero keeps the bar ranges from going negative and makes
    // CanZoom false.
    FBitmapSize = ASize.isValid() ? ASize : QSize(0, 0);
    SrcRect = QRectF(0, 0, FBitmapSize.width(), FBitmapSize.height());
    HorzScrollBar.Min = 0;
    HorzScrollBar.Max = FBitmapSize.width();
    HorzScrollBar.Clamp();
    VertScrollBar.Min = 0;
    VertScrollBar.Max = FBitmapSize.height();
    VertScrollBar.Clamp();
}

void TQyrPictureView::SetDeskSize(double AWidth, double AHeight)
{
    FW = AWidth;
    FH = AHeight;
}

bool TQyrPictureView::CanZoom() const
{
    return FBitmapSize.width() > 0 && FBitmapSize.height() > 0 && FW > 0 && FH > 0;
}

double TQyrPictureView::BitmapX(double AX) const
{
    // Stretch is bitmap pixels per desk unit: with the left edge at 50 and Stretch 2, desk x 150
    // is bitmap x 200.
    return std::nearbyint((AX - DestRect.left()) * Stretch);
}

double TQyrPictureView::BitmapY(double AY) const
{
    return std::nearbyint((AY - DestRect.top()) * Stretch);
}

QPointF TQyrPictureView::ToBitmap(double AX, double AY) const
{
    return QPointF(BitmapX(AX), BitmapY(AY));
}

QPointF TQyrPictureView::ToDesk(const QPointF& ABitmapPoint) const
{
    if (Stretch == 0)
        return DestRect.topLeft();
    return QPointF(ABitmapPoint.x() / Stretch + DestRect.left(), ABitmapPoint.y() / Stretch + DestRect.top());
}

void TQyrPictureView::Zoom0()
{
    if (!CanZoom())
        return;
    const double bw = FBitmapSize.width();
    const double bh = FBitmapSize.height();
    // The larger ratio makes the whole bitmap fit. A 1000 x 500 bitmap on a 500 x 500 desk gives
    // max(2, 1) = 2 and is drawn from y 125 to 375 at full width.
    Stretch = std::max(bw / FW, bh / FH);
    DestRect = QRectF(QPointF(FW / 2 - bw / 2 / Stretch, FH / 2 - bh / 2 / Stretch),
                      QPointF(FW / 2 + bw / 2 / Stretch, FH / 2 + bh / 2 / Stretch));
    for (TQyrScrollBar* bar : {&HorzScrollBar, &VertScrollBar}) {
        bar->Enabled = false;
        bar->ViewportSize = bar->Max;
        bar->Clamp();
    }
}

// Takes bitmap coordinates, centres that span on the desk and leaves repainting to the caller.
// Bitmap 1000 wide, desk 500 x 500, span 200 to 400 both ways: Stretch is 0.4, the middle 300, and
// DestRect runs from x -500 to 2000. Callers check CanZoom first, as the desk sides are divisors.
void TQyrPictureView::ShowSpan(double AX0, double AX1, double AY0, double AY1)
{
    const double bw = FBitmapSize.width();
    const double bh = FBitmapSize.height();
    const double spanX = std::abs(AX0 - AX1);
    const double spanY = std::abs(AY0 - AY1);
    const double stretch = std::max(spanX / FW, spanY / FH);
    if (!(stretch > 0))
        return;   // a band of no pixels: keep the view
    Stretch = stretch;
    const double midX = (AX0 + AX1) / 2;
    const double midY = (AY0 + AY1) / 2;
    DestRect = QRectF(QPointF(FW / 2 - midX / Stretch, FH / 2 - midY / Stretch),
                      QPointF(FW / 2 + (bw - midX) / Stretch, FH / 2 + (bh - midY) / Stretch));
    HorzScrollBar.Enabled = spanX < bw;
    if (HorzScrollBar.Enabled) {
        HorzScrollBar.ViewportSize = spanX;
        HorzScrollBar.SetValueQuietly(AX0);
        // HorzScrollChange measures from this value, so the next scroll moves the view only by the
        // distance from here.
        ScrollHorzOld = AX0;
    }
    VertScrollBar.Enabled = spanY < bh;
    if (VertScrollBar.Enabled) {
        VertScrollBar.ViewportSize = spanY;
        VertScrollBar.SetValueQuietly(AY0);
        ScrollVertOld = AY0;
    }
}

void TQyrPictureView::ZoomInOut(double APercent)
{
    if (!CanZoom() || !(APercent > 0))
        return;
    // Converts all four edges before ShowSpan changes the mapping they rely on. On a desk 500
    // wide, 125 percent gives the band 100 to 400, which then fills the desk; 80 gives -125 to 625
    // and zooms out; 200 gives an empty band and keeps the view.
    const double a = BitmapX(FW - FW * 100 / APercent);
    const double e = BitmapX(FW * 100 / APercent);
    const double h = BitmapY(FH - FH * 100 / APercent);
    const double m = BitmapY(FH * 100 / APercent);
    ShowSpan(a, e, h, m);
    if (OnRepaint)
        OnRepaint();
}

void TQyrPictureView::BandZoom(double AX, double AY)
{
    if (FW == 0 || FH == 0 || !CanZoom())
        return;
    double x0 = MouseDownX, x1 = AX, y0 = MouseDownY, y1 = AY;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // At least 1, so a flat band does not divide by zero.
    const double dy = std::max(y1 - y0, 1.0);
    // Widens the band's shorter direction to the desk's proportions. On a 500 x 500 desk a band of
    // x 100 to 200 and y 100 to 300 becomes x 50 to 250.
    if ((x1 - x0) / dy < FW / FH) {
        const double centre = (x0 + x1) / 2;
        const double half = FW * (y1 - y0) / FH / 2;
        x0 = centre - half;
        x1 = centre + half;
    } else {
        const double centre = (y0 + y1) / 2;
        const double half = FH * (x1 - x0) / FW / 2;
        y0 = centre - half;
        y1 = centre + half;
    }
    ShowSpan(BitmapX(x0), BitmapX(x1), BitmapY(y0), BitmapY(y1));
}

void TQyrPictureView::MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    if (!AKeys.Left)
        return;
    MouseDownX = AX;
    MouseDownY = AY;
}

TQyrPictureView::TRelease TQyrPictureView::MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    if (!AKeys.Left)
        return TRelease::Nothing;
    if (AKeys.Ctrl) {
        // Dragging left raises the value: from 300 to 250 at Stretch 2 adds 100 bitmap pixels.
        HorzScrollBar.SetValue(HorzScrollBar.Value() + (BitmapX(MouseDownX) - BitmapX(AX)));
        VertScrollBar.SetValue(VertScrollBar.Value() + (BitmapY(MouseDownY) - BitmapY(AY)));
        return TRelease::Pan;
    }
    // The drag must exceed 20 in both directions; a long but flat one still counts as a click.
    if (std::abs(AX - MouseDownX) > 20 && std::abs(AY - MouseDownY) > 20) {
        BandZoom(AX, AY);
        return TRelease::Band;
    }
    return TRelease::Click;
}

void TQyrPictureView::HorzScrollChange()
{
    if (Stretch == 0)
        return;
    const double dx = (HorzScrollBar.Value() - ScrollHorzOld) / Stretch;
    // Both edges move, because setLeft alone would change the width. From 100 to 140 at Stretch 2
    // the picture moves 20 to the left.
    DestRect.setLeft(DestRect.left() - dx);
    DestRect.setRight(DestRect.right() - dx);
    ScrollHorzOld = HorzScrollBar.Value();
    if (OnRepaint)
        OnRepaint();
}

void TQyrPictureView::VertScrollChange()
{
    if (Stretch == 0)
        return;
    const double dy = (VertScrollBar.Value() - ScrollVertOld) / Stretch;
    DestRect.setTop(DestRect.top() - dy);
    DestRect.setBottom(DestRect.bottom() - dy);
    ScrollVertOld = VertScrollBar.Value();
    if (OnRepaint)
        OnRepaint();
}
