/*
 * Turns each paint call into one text line appended to FLines. Num, Color and Rect make the parts
 * of a line, and Add closes it with the opacity in force at that moment; font and polygon lines
 * are appended directly because their forms differ. The fixed text metrics are plain arithmetic on
 * the font size, so they depend on no installed font.
 */
#include "pages/QyrRecordingCanvas.h"

#include "pages/QyrRaster.h"

#include <QRegularExpression>

#include <cmath>

double TQyrFixedTextMetrics::TextWidth(const TQyrCanvasFont& AFont, const QString& AText) const
{
    // size() counts UTF-16 units: four letters at size 12 give 0.5 * 12 * 4 = 24, and a character
    // stored as a surrogate pair counts twice.
    return 0.5 * AFont.Size * AText.size();
}

double TQyrFixedTextMetrics::TextHeight(const TQyrCanvasFont& AFont) const
{
    return 1.25 * AFont.Size;
}

QString TQyrRecordingCanvas::Num(double AValue)
{
    double rounded = std::round(AValue * 100) / 100;
    // -0.001 rounds to -0.0, which compares equal to 0 and is replaced by a plain 0.
    if (rounded == 0)
        rounded = 0;  // no "-0"
    // Two decimals are printed first, so a point is present and zeros of the whole part survive:
    // 10 goes "10.00" to "10", 0.5 goes "0.50" to "0.5".
    return QString::number(rounded, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString TQyrRecordingCanvas::Color(TQyrColor AColor)
{
    return QStringLiteral("#%1").arg(AColor, 8, 16, QLatin1Char('0')).toUpper();
}

QString TQyrRecordingCanvas::Rect(const QRectF& ARect)
{
    return QStringList{Num(ARect.x()), Num(ARect.y()), Num(ARect.width()), Num(ARect.height())}.join(' ');
}

void TQyrRecordingCanvas::Add(const QString& ALine)
{
    FLines << ALine + QStringLiteral(" @") + Num(FOpacity);
}

void TQyrRecordingCanvas::SetFont(const TQyrCanvasFont& AFont)
{
    FFont = AFont;
    QString line = QStringLiteral("font %1 %2").arg(AFont.Family, Num(AFont.Size));
    if (AFont.Bold)
        line += QStringLiteral(" bold");
    if (AFont.Italic)
        line += QStringLiteral(" italic");
    FLines << line;
}

void TQyrRecordingCanvas::FillRect(const QRectF& ARect, TQyrColor AColor)
{
    Add(QStringLiteral("fillrect %1 %2").arg(Rect(ARect), Color(AColor)));
}

void TQyrRecordingCanvas::FillRoundRect(const QRectF& ARect, double ARadius, TQyrColor AColor)
{
    Add(QStringLiteral("roundrect %1 %2 %3").arg(Rect(ARect), Num(ARadius), Color(AColor)));
}

void TQyrRecordingCanvas::DrawRect(const QRectF& ARect, TQyrColor AColor, double AWidth)
{
    Add(QStringLiteral("rect %1 %2 %3").arg(Rect(ARect), Color(AColor), Num(AWidth)));
}

void TQyrRecordingCanvas::DrawLine(const QPointF& AFrom, const QPointF& ATo, TQyrColor AColor, double AWidth)
{
    Add(QStringLiteral("line %1 %2 %3 %4 %5 %6")
            .arg(Num(AFrom.x()), Num(AFrom.y()), Num(ATo.x()), Num(ATo.y()), Color(AColor), Num(AWidth)));
}

void TQyrRecordingCanvas::FillPolygon(const QList<QPointF>& APoints, TQyrColor AColor)
{
    QStringList points;
    for (const QPointF& p : APoints)
        points << Num(p.x()) + ' ' + Num(p.y());
    // The opacity stands before the points, whose number varies, so Add, which puts it last, is
    // not used.
    FLines << QStringLiteral("polygon %1 @%2 %3").arg(Color(AColor), Num(FOpacity), points.join(' '));
}

static QChar AlignLetter(TQyrTextAlign AAlign)
{
    switch (AAlign) {
    case TQyrTextAlign::Leading: return 'L';
    case TQyrTextAlign::Center: return 'C';
    case TQyrTextAlign::Trailing: return 'T';
    }
    // Reached by a value that none of the cases names.
    return 'L';
}

void TQyrRecordingCanvas::DrawText(const QRectF& ARect, const QString& AText, TQyrColor AColor,
                                   const TQyrTextFormat& AFormat)
{
    QString line = QStringLiteral("text %1 %2 %3 %4")
                       .arg(Rect(ARect), Color(AColor), QString(AlignLetter(AFormat.Horz)),
                            QString(AlignLetter(AFormat.Vert)));
    if (AFormat.WordWrap)
        line += QStringLiteral(" wrap");
    // The text is appended after the markers are filled, so a "%1" inside it stays as it is.
    Add(line + QStringLiteral(" \"") + AText + '"');
}

void TQyrRecordingCanvas::DrawPicture(const QRectF& ARect, const QString& AFileName)
{
    Add(QStringLiteral("picture %1 \"%2\"").arg(Rect(ARect), AFileName));
}

void TQyrRecordingCanvas::DrawRaster(const QRectF& ADest, const IQyrRaster& ARaster, const QRectF& ASource)
{
    // The first arg fills %1 and %2 together; each later one fills the lowest marker left, so
    // width must come before height.
    Add(QStringLiteral("raster %1 from %2 of %3x%4")
            .arg(Rect(ADest), Rect(ASource))
            .arg(ARaster.Size().width())
            .arg(ARaster.Size().height()));
}
