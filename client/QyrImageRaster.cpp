/*
 * Wraps a QImage that can be copied, painted on and measured, and supplies the factory that
 * decodes one from bitmap bytes. BeginPaint opens a painter and canvas on the image, and EndPaint
 * closes them.
 */
#include "client/QyrImageRaster.h"

#include "platform/QyrBitmap.h"

std::unique_ptr<IQyrRaster> TQyrImageRaster::Clone() const
{
    // A deep copy: painting on the copy must leave the background alone.
    return std::make_unique<TQyrImageRaster>(FImage.copy());
}

IQyrCanvas& TQyrImageRaster::BeginPaint()
{
    // Ends a painting still open, since an image takes one painter at a time and may be converted
    // below.
    EndPaint();
    if (FImage.isNull())
        return FNothing;
    if (FImage.format() != QImage::Format_ARGB32_Premultiplied)
        FImage = FImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FPainter.emplace(&FImage);
    FCanvas.emplace(*FPainter);
    return *FCanvas;
}

void TQyrImageRaster::EndPaint()
{
    // The canvas goes first because it was built on the painter.
    FCanvas.reset();
    if (FPainter) {
        FPainter->end();
        FPainter.reset();
    }
}

std::unique_ptr<IQyrRaster> TQyrImageRasterFactory::FromBitmap(const TQyrBitmap& ABitmap)
{
    return std::make_unique<TQyrImageRaster>(QImage::fromData(ABitmap.Data()));
}

void TQyrImageRasterFactory::Install()
{
    // Static, so the pointer handed over stays valid after Install returns.
    static TQyrImageRasterFactory factory;
    QyrSetRasterFactory(&factory);
}
