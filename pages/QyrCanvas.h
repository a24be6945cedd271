#pragma once
// The drawing surface every view paints through: rectangles, rounded
// rectangles, lines, polygons, text in a rectangle, pictures, a font and an
// opacity. Models paint here and never see a widget; client/ implements it
// over QPainter, the PDF export over its page drawing, and
// TQyrRecordingCanvas records the calls for exact tests.
//
// Colours are drawing colours 0xAARRGGBB. Geometry is in device-independent
// pixels as QRectF/QPointF (Qt Core).
//
// Errors: none; a canvas ignores what it cannot draw.
// Threads: one canvas belongs to the thread that paints with it.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>

using TQyrColor = uint32_t;  // 0xAARRGGBB

class IQyrRaster;

struct TQyrCanvasFont
{
    QString Family = QStringLiteral("Arial");
    double Size = 12;  // in pixels
    bool Bold = false;
    bool Italic = false;

    bool operator==(const TQyrCanvasFont&) const = default;
};

// Where text sits in its rectangle.
enum class TQyrTextAlign : uint8_t { Leading, Center, Trailing };

struct TQyrTextFormat
{
    TQyrTextAlign Horz = TQyrTextAlign::Leading;
    TQyrTextAlign Vert = TQyrTextAlign::Center;
    bool WordWrap = false;
};

// Widths and heights of text in a font, so layouts can measure before they
// draw.
class IQyrTextMetrics
{
public:
    virtual ~IQyrTextMetrics() = default;
    virtual double TextWidth(const TQyrCanvasFont& AFont, const QString& AText) const = 0;
    // The height of one line of the font.
    virtual double TextHeight(const TQyrCanvasFont& AFont) const = 0;
};

class IQyrCanvas
{
public:
    virtual ~IQyrCanvas() = default;

    virtual const TQyrCanvasFont& Font() const = 0;
    virtual void SetFont(const TQyrCanvasFont& AFont) = 0;
    // Multiplies into every fill, line, text and picture drawn after it.
    virtual double Opacity() const = 0;
    virtual void SetOpacity(double AValue) = 0;

    virtual void FillRect(const QRectF& ARect, TQyrColor AColor) = 0;
    virtual void FillRoundRect(const QRectF& ARect, double ARadius, TQyrColor AColor) = 0;
    virtual void DrawRect(const QRectF& ARect, TQyrColor AColor, double AWidth) = 0;
    virtual void DrawLine(const QPointF& AFrom, const QPointF& ATo, TQyrColor AColor, double AWidth) = 0;
    virtual void FillPolygon(const QList<QPointF>& APoints, TQyrColor AColor) = 0;
    virtual void DrawText(const QRectF& ARect, const QString& AText, TQyrColor AColor,
                          const TQyrTextFormat& AFormat) = 0;
    // A picture file (PNG, JPEG, ...) scaled into the rectangle.
    virtual void DrawPicture(const QRectF& ARect, const QString& AFileName) = 0;
    // The part ASource (raster pixels) of a raster (pages/QyrRaster.h)
    // scaled into ADest.
    virtual void DrawRaster(const QRectF& ADest, const IQyrRaster& ARaster, const QRectF& ASource) = 0;

    virtual const IQyrTextMetrics& Metrics() const = 0;
};
