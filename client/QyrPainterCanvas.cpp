#include "client/QyrPainterCanvas.h"

#include "client/QyrFonts.h"
#include "client/QyrImageRaster.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>

static QColor ToQColor(TQyrColor AColor)
{
    return QColor::fromRgba(AColor);
}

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
    FPainter.setBrush(Qt::NoBrush);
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
    FPenSet = false;
    FPainter.setBrush(ToQColor(AColor));
    FPainter.drawPolygon(QPolygonF(APoints));
}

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
    FPainter.setFont(TQyrFonts::ToQFont(FFont, AText));
    FPainter.setPen(ToQColor(AColor));
    FPenSet = false;
    FPainter.save();
    FPainter.setClipRect(ARect, Qt::IntersectClip);
    FPainter.drawText(ARect, AlignFlags(AFormat), AText);
    FPainter.restore();
}

void TQyrPainterCanvas::DrawPicture(const QRectF& ARect, const QString& AFileName)
{
    QPixmap picture;
    if (picture.load(AFileName))
        FPainter.drawPixmap(ARect, picture, QRectF(picture.rect()));
}

void TQyrPainterCanvas::DrawRaster(const QRectF& ADest, const IQyrRaster& ARaster, const QRectF& ASource)
{
    if (const auto* raster = dynamic_cast<const TQyrImageRaster*>(&ARaster))
        FPainter.drawImage(ADest, raster->Image(), ASource);
}
