/*
 * Draws fills, frames, lines, texts and images through a QPainter and measures texts with fonts
 * from the same TQyrFonts conversion. Two caches remember the pen and the font the painter still
 * holds, so that repeated calls need not set them again. Code that sets the pen past SetPen must
 * therefore clear FPenSet, and code that sets a font for one text only must clear FPainterFontSet.
 * The brush is not cached: a shape that depends on it sets it first.
 */
#include "client/QyrPainterCanvas.h"

#include "client/QyrFonts.h"
#include "client/QyrImageRaster.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>

// The value is read as 0xAARRGGBB, so the alpha byte counts: 0x80FF0000 is half-transparent red,
// and 0x00FF0000 leaves no mark.
static QColor ToQColor(TQyrColor AColor)
{
    return QColor::fromRgba(AColor);
}

// The width is the advance, where a following text would start, not the extent of the ink.
double TQyrFontMetrics::TextWidth(const TQyrCanvasFont& AFont, const QString& AText) const
{
    return QFontMetricsF(TQyrFonts::ToQFont(AFont, AText)).horizontalAdvance(AText);
}

double TQyrFontMetrics::TextHeight(const TQyrCanvasFont& AFont) const
{
    return QFontMetricsF(TQyrFonts::ToQFont(AFont)).height();
}

TQyrPainterCanvas::TQyrPainterCanvas(QPainter& APainter) : FPainter(APainter)
{
    FPainter.save();
    FPainter.setRenderHint(QPainter::Antialiasing);
    FPainter.setRenderHint(QPainter::TextAntialiasing);
}

TQyrPainterCanvas::~TQyrPainterCanvas()
{
    FPainter.restore();
}

// FPenSet is false at first and after each call that set another pen, so the stored colour and
// width are compared only while the painter really holds them.
void TQyrPainterCanvas::SetPen(TQyrColor AColor, double AWidth)
{
    // Long runs of lines in one colour (diagram series) keep their pen.
    if (FPenSet && FPenColor == AColor && FPenWidth == AWidth)
        return;
    FPainter.setPen(QPen(ToQColor(AColor), AWidth));
    FPenSet = true;
    FPenColor = AColor;
    FPenWidth = AWidth;
}

void TQyrPainterCanvas::SetOpacity(double AValue)
{
    FOpacity = AValue;
    FPainter.setOpacity(AValue);
}

void TQyrPainterCanvas::FillRect(const QRectF& ARect, TQyrColor AColor)
{
    FPainter.fillRect(ARect, ToQColor(AColor));
}

void TQyrPainterCanvas::FillRoundRect(const QRectF& ARect, double ARadius, TQyrColor AColor)
{
    QPainterPath path;
    path.addRoundedRect(ARect, ARadius, ARadius);
    FPainter.fillPath(path, ToQColor(AColor));
}

void TQyrPainterCanvas::DrawRect(const QRectF& ARect, TQyrColor AColor, double AWidth)
{
    SetPen(AColor, AWidth);
    // FillPolygon leaves its brush in the painter; without this the frame would be filled with it.
    FPainter.setBrush(Qt::NoBrush);
    // A one-pixel frame on whole pixels is drawn crisp (and cheaper) without
    // antialiasing; Qt then draws it on the pixels right and below the line.
    const bool crisp = AWidth == 1 && ARect == ARect.toRect().toRectF();
    // For a frame at 10, 10 of 20 by 8, Qt's aliased drawing would reach pixel 30, one too far
    // right. Taking 1 off width and height keeps it on pixels 10 to 29 and 10 to 17.
    if (crisp) {
        FPainter.setRenderHint(QPainter::Antialiasing, false);
        FPainter.drawRect(ARect.adjusted(0, 0, -1, -1));
        FPainter.setRenderHint(QPainter::Antialiasing, true);
    } else
        FPainter.drawRect(ARect);
}

void TQyrPainterCanvas::DrawLine(const QPointF& AFrom, const QPointF& ATo, TQyrColor AColor, double AWidth)
{
    SetPen(AColor, AWidth);
    FPainter.drawLine(AFrom, ATo);
}

void TQyrPainterCanvas::FillPolygon(const QList<QPointF>& APoints, TQyrColor AColor)
{
    FPainter.setPen(Qt::NoPen);
    // The painter now has no pen. If the cache still counted, a following DrawLine in the old
    // colour and width would skip setPen and draw nothing.
    FPenSet = false;
    FPainter.setBrush(ToQColor(AColor));
    FPainter.drawPolygon(QPolygonF(APoints));
}

// The enum values index the tables, so the order here must follow the enumerators. Without word
// wrap, line breaks in the text count as spaces.
static int AlignFlags(const TQyrTextFormat& AFormat)
{
    static constexpr int horz[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static constexpr int vert[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    int flags = horz[int(AFormat.Horz)] | vert[int(AFormat.Vert)];
    flags |= AFormat.WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    return flags;
}

void TQyrPainterCanvas::DrawText(const QRectF& ARect, const QString& AText, TQyrColor AColor,
                                 const TQyrTextFormat& AFormat)
{
    // An icon text gets its own font each time; clearing the flag makes the next plain text set
    // its font again.
    if (TQyrFonts::IsIconFamily(FFont.Family)) {
        FPainter.setFont(TQyrFonts::ToQFont(FFont, AText));
        FPainterFontSet = false;
    } else if (!FPainterFontSet || !(FPainterFont == FFont)) {
        FPainter.setFont(TQyrFonts::ToQFont(FFont, AText));
        FPainterFont = FFont;
        FPainterFontSet = true;
    }
    FPainter.setPen(ToQColor(AColor));
    FPenSet = false;
    // Qt clips a text to its rectangle when it does not fit.
    FPainter.drawText(ARect, AlignFlags(AFormat), AText);
}

// The whole picture is stretched to ARect without keeping its proportions: 100 by 50 pixels in a
// square come out twice as high.
void TQyrPainterCanvas::DrawPicture(const QRectF& ARect, const QString& AFileName)
{
    QPixmap picture;
    if (picture.load(AFileName))
        FPainter.drawPixmap(ARect, picture, QRectF(picture.rect()));
}

// ASource is in the image's own pixels; that part is scaled to fill ADest.
void TQyrPainterCanvas::DrawRaster(const QRectF& ADest, const IQyrRaster& ARaster, const QRectF& ASource)
{
    if (const auto* raster = dynamic_cast<const TQyrImageRaster*>(&ARaster))
        FPainter.drawImage(ADest, raster->Image(), ASource);
}
