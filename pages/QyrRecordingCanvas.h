#pragma once
// A canvas that draws nothing and records every call as one line of text,
// with fixed text metrics, so tests can pin geometry, colours and opacity
// exactly, without fonts or a screen.
//
// Line forms (numbers with up to two decimals, colours as #AARRGGBB, the
// opacity in force as "@0.5" at the end):
//   font Family 12 [bold] [italic]
//   fillrect x y w h #C @o          roundrect x y w h r #C @o
//   rect x y w h #C width @o        line x1 y1 x2 y2 #C width @o
//   polygon #C @o x1 y1 x2 y2 ...   text x y w h #C L|C|T L|C|T [wrap] "text" @o
//   picture x y w h "file" @o
//   raster x y w h from sx sy sw sh of WxH @o
//
// Errors: none. Threads: one thread at a time.

#include "pages/QyrCanvas.h"

#include <QStringList>

// Every character is 0.5 × the font size wide; a line is 1.25 × the size high.
class TQyrFixedTextMetrics : public IQyrTextMetrics
{
public:
    double TextWidth(const TQyrCanvasFont& AFont, const QString& AText) const override;
    double TextHeight(const TQyrCanvasFont& AFont) const override;
};

class TQyrRecordingCanvas : public IQyrCanvas
{
public:
    const QStringList& Lines() const { return FLines; }
    void Clear() { FLines.clear(); }

    const TQyrCanvasFont& Font() const override { return FFont; }
    void SetFont(const TQyrCanvasFont& AFont) override;
    double Opacity() const override { return FOpacity; }
    void SetOpacity(double AValue) override { FOpacity = AValue; }

    void FillRect(const QRectF& ARect, TQyrColor AColor) override;
    void FillRoundRect(const QRectF& ARect, double ARadius, TQyrColor AColor) override;
    void DrawRect(const QRectF& ARect, TQyrColor AColor, double AWidth) override;
    void DrawLine(const QPointF& AFrom, const QPointF& ATo, TQyrColor AColor, double AWidth) override;
    void FillPolygon(const QList<QPointF>& APoints, TQyrColor AColor) override;
    void DrawText(const QRectF& ARect, const QString& AText, TQyrColor AColor,
                  const TQyrTextFormat& AFormat) override;
    void DrawPicture(const QRectF& ARect, const QString& AFileName) override;
    void DrawRaster(const QRectF& ADest, const IQyrRaster& ARaster, const QRectF& ASource) override;

    const IQyrTextMetrics& Metrics() const override { return FMetrics; }

    // The number and colour texts the lines use, for building expected lines.
    static QString Num(double AValue);
    static QString Color(TQyrColor AColor);

private:
    void Add(const QString& ALine);
    static QString Rect(const QRectF& ARect);

    QStringList FLines;
    TQyrCanvasFont FFont;
    double FOpacity = 1;
    TQyrFixedTextMetrics FMetrics;
};
