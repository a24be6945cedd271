// The QPainter canvas on an image: fills, opacity, and text in the shipped
// fonts, an icon the Regular face lacks included.

#include "ClientTestApp.h"

#include "client/QyrPainterCanvas.h"
#include "pages/QyrPageUtils.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

namespace {

// The number of pixels in ARect darker than mid grey.
int DarkPixels(const QImage& AImage, const QRect& ARect)
{
    int dark = 0;
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            dark += qGray(AImage.pixel(x, y)) < 128;
    return dark;
}

TEST(PainterCanvas, FillsOpacityAndText)
{
    ClientApp();
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TQyrPainterCanvas canvas(painter);
        canvas.FillRect(QRectF(0, 0, 20, 20), 0xFFFF0000);
        canvas.SetOpacity(0.5);
        canvas.FillRoundRect(QRectF(20, 0, 20, 20), 4, 0xFF000000);
        canvas.SetOpacity(1);
        canvas.FillPolygon({{40, 0}, {60, 0}, {60, 20}}, 0xFF0000FF);
        TQyrPageUtils::SetFont(canvas, QyrFont::fnIcons);
        canvas.SetFont({canvas.Font().Family, 24});
        // A circle with a plus: only the Solid face has it.
        canvas.DrawText(QRectF(0, 40, 40, 40), QString(QChar(0xF055)), 0xFF000000, {});
        canvas.SetFont({TQyrPageUtils::FamilyNormal, 16});
        canvas.DrawText(QRectF(60, 40, 140, 40), "Wide text", 0xFF000000, {});
    }
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_NEAR(qGray(image.pixel(30, 10)), 128, 2);  // half black over white
    EXPECT_EQ(image.pixel(58, 2), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(42, 18), qRgb(255, 255, 255));  // outside the triangle
    EXPECT_GT(DarkPixels(image, QRect(0, 40, 40, 40)), 100);
    EXPECT_GT(DarkPixels(image, QRect(60, 40, 140, 40)), 50);
    EXPECT_EQ(DarkPixels(image, QRect(0, 85, 200, 15)), 0);  // text stays in its rectangle

    TQyrFontMetrics metrics;
    const TQyrCanvasFont arial{TQyrPageUtils::FamilyNormal, 16};
    QFont sans(TQyrFonts::SansFamily);
    sans.setPixelSize(16);
    EXPECT_DOUBLE_EQ(metrics.TextWidth(arial, "Wide text"), QFontMetricsF(sans).horizontalAdvance("Wide text"));
    EXPECT_GT(metrics.TextHeight(arial), 16);
}

}  // namespace
