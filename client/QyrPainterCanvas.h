#pragma once
// IQyrCanvas over a QPainter, with text measured by QFontMetricsF, both in
// the shipped fonts (TQyrFonts). Antialiased; the painter's state is saved at
// construction and restored at destruction.
//
// Errors: none; a picture that does not load draws nothing.
// Threads: the thread that owns the painter's device.

#include "pages/QyrCanvas.h"

#include <QHash>
#include <QFont>
#include <QPainter>
#include <QPixmap>

class TQyrFontMetrics : public IQyrTextMetrics
{
public:
    double TextWidth(const TQyrCanvasFont& AFont, const QString& AText) const override;
    double TextHeight(const TQyrCanvasFont& AFont) const override;
};

class TQyrPainterCanvas : public IQyrCanvas
{
public:
    explicit TQyrPainterCanvas(QPainter& APainter);
    ~TQyrPainterCanvas() override;

    const TQyrCanvasFont& Font() const override { return FFont; }
    void SetFont(const TQyrCanvasFont& AFont) override { FFont = AFont; }
    double Opacity() const override { return FOpacity; }
    void SetOpacity(double AValue) override;

    void FillRect(const QRectF& ARect, TQyrColor AColor) override;
    void FillRoundRect(const QRectF& ARect, double ARadius, TQyrColor AColor) override;
    void DrawRect(const QRectF& ARect, TQyrColor AColor, double AWidth) override;
    void DrawLine(const QPointF& AFrom, const QPointF& ATo, TQyrColor AColor, double AWidth) override;
    void FillPolygon(const QList<QPointF>& APoints, TQyrColor AColor) override;
    void DrawText(const QRectF& ARect, const QString& AText, TQyrColor AColor,
                  const TQyrTextFormat& AFormat) override;
    void DrawPicture(const QRectF& ARect, const QString& AFileName) override;
    // Draws rasters made by TQyrImageRaster; others draw nothing.
    void DrawRaster(const QRectF& ADest, const IQyrRaster& ARaster, const QRectF& ASource) override;

    const IQyrTextMetrics& Metrics() const override { return FMetrics; }

private:
    void SetPen(TQyrColor AColor, double AWidth);

    QPainter& FPainter;
    // The pen last set by SetPen, while no other call has changed it.
    bool FPenSet = false;
    TQyrColor FPenColor = 0;
    double FPenWidth = 0;
    TQyrCanvasFont FFont;
    // The font the painter holds, for texts of a plain family: set again
    // only when the canvas font changes (icon faces depend on the text).
    TQyrCanvasFont FPainterFont;
    bool FPainterFontSet = false;
    double FOpacity = 1;
    TQyrFontMetrics FMetrics;
};
