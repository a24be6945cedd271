#pragma once
// The raster of the views: a QImage decoded from a picture's bytes, painted
// on through a QPainter canvas (the map's item layer) and drawn by the
// QPainter canvas. TQyrImageRasterFactory::Install() makes it the process's
// raster factory; the client does that before any page is built.
//
// Errors: none; bytes that do not decode give an empty image.
// Threads: the main thread.

#include "client/QyrPainterCanvas.h"
#include "pages/QyrRaster.h"

#include <QImage>

#include <optional>

class TQyrImageRaster : public IQyrRaster
{
public:
    explicit TQyrImageRaster(QImage AImage) : FImage(std::move(AImage)) {}
    QSize Size() const override { return FImage.isNull() ? QSize(0, 0) : FImage.size(); }
    std::unique_ptr<IQyrRaster> Clone() const override;
    IQyrCanvas& BeginPaint() override;
    void EndPaint() override;
    const QImage& Image() const { return FImage; }

private:
    QImage FImage;
    std::optional<QPainter> FPainter;
    std::optional<TQyrPainterCanvas> FCanvas;
    // What a raster without pixels paints on.
    TQyrRecordingCanvas FNothing;
};

class TQyrImageRasterFactory : public IQyrRasterFactory
{
public:
    std::unique_ptr<IQyrRaster> FromBitmap(const TQyrBitmap& ABitmap) override;
    static void Install();
};
