/*
 * Serves the process's raster factory: the installed one, which the caller owns and must keep
 * alive, or a static recording factory while the pointer is null.
 */
#include "pages/QyrRaster.h"

#include "platform/QyrBitmap.h"

namespace {
class TQyrRecordingRasterFactory : public IQyrRasterFactory
{
public:
    std::unique_ptr<IQyrRaster> FromBitmap(const TQyrBitmap& ABitmap) override
    {
        // A negative width or height makes a QSize invalid; such a bitmap gives a 0 x 0 raster.
        return std::make_unique<TQyrRecordingRaster>(ABitmap.Size().isValid() ? ABitmap.Size() : QSize(0, 0));
    }
};

TQyrRecordingRasterFactory RecordingFactory;
IQyrRasterFactory* Factory = nullptr;
} // namespace

IQyrRasterFactory& QyrRasterFactory()
{
    return Factory ? *Factory : RecordingFactory;
}

void QyrSetRasterFactory(IQyrRasterFactory* AFactory)
{
    Factory = AFactory;
}
