#pragma once
// A picture in memory that can be painted on and drawn onto a canvas: the
// map's background with its items, a picture segment's bitmap. Rasters are
// made from a TQyrBitmap (the file's bytes) by the process's raster factory:
// client/ installs one over QImage; until then TQyrRecordingRaster stands in,
// which knows the size and records what is painted on it, so models and
// their tests run without Qt Gui.
//
// Errors: none; bytes that do not decode give an empty raster.
// Threads: the main thread (the factory is process-wide).

#include "pages/QyrCanvas.h"
#include "pages/QyrRecordingCanvas.h"

#include <QSize>

#include <memory>

class TQyrBitmap;

class IQyrRaster
{
public:
    virtual ~IQyrRaster() = default;
    virtual QSize Size() const = 0;
    virtual std::unique_ptr<IQyrRaster> Clone() const = 0;
    // A canvas in raster pixels, valid until EndPaint.
    virtual IQyrCanvas& BeginPaint() = 0;
    virtual void EndPaint() = 0;
};

class IQyrRasterFactory
{
public:
    virtual ~IQyrRasterFactory() = default;
    virtual std::unique_ptr<IQyrRaster> FromBitmap(const TQyrBitmap& ABitmap) = 0;
};

// The factory in force; SetRasterFactory(nullptr) returns to the recording one.
IQyrRasterFactory& QyrRasterFactory();
void QyrSetRasterFactory(IQyrRasterFactory* AFactory);

// Ends the painting on a raster also when an item fails.
class TQyrRasterPaint
{
public:
    explicit TQyrRasterPaint(IQyrRaster& ARaster) : FRaster(ARaster), FCanvas(ARaster.BeginPaint()) {}
    ~TQyrRasterPaint() { FRaster.EndPaint(); }
    TQyrRasterPaint(const TQyrRasterPaint&) = delete;
    TQyrRasterPaint& operator=(const TQyrRasterPaint&) = delete;
    IQyrCanvas& Canvas() { return FCanvas; }

private:
    IQyrRaster& FRaster;
    IQyrCanvas& FCanvas;
};

class TQyrRecordingRaster : public IQyrRaster
{
public:
    explicit TQyrRecordingRaster(QSize ASize) : FSize(ASize) {}
    QSize Size() const override { return FSize; }
    std::unique_ptr<IQyrRaster> Clone() const override { return std::make_unique<TQyrRecordingRaster>(*this); }
    IQyrCanvas& BeginPaint() override { return FCanvas; }
    void EndPaint() override {}
    // What was painted on it.
    const QStringList& Lines() const { return FCanvas.Lines(); }

private:
    QSize FSize;
    TQyrRecordingCanvas FCanvas;
};
