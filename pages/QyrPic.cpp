/*
 * Holds one bitmap with a raster made from it and draws that raster through a zoomable view. A new
 * bitmap from a file or download replaces both, then the view is refitted. Mouse input goes to the
 * view, and repaint requests from there or from here end in the owner's OnRepaint.
 */
#include "pages/QyrPic.h"

#include "data/QyrDataCache.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrModuleServices.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"

#include <QFileInfo>

TQyrPic::TQyrPic(TQyrPageSegment* ASegment)
    : FParents(ASegment ? TQyrPageParents::CreateFrom(ASegment->Parents()) : TQyrPageParents())
{
    FParents.Pic = this;
    FView.OnRepaint = [this] { Repaint(); };
    FRaster = QyrRasterFactory().FromBitmap(FBitmap);
}

TQyrPic::~TQyrPic() = default;

void TQyrPic::TakeBitmap(const TQyrBitmap& ABitmap)
{
    FBitmap = ABitmap;
    // Paint draws the raster, not the bitmap, so both must be replaced together.
    FRaster = QyrRasterFactory().FromBitmap(FBitmap);
}

void TQyrPic::Fit()
{
    // The size must come first: Zoom0 computes the fit from it.
    FView.SetBitmapSize(FBitmap.Size());
    Zoom0();
}

void TQyrPic::SetPictureFileName(const QString& AValue)
{
    FPictureFileName = AValue;
    if (QFileInfo(AValue).isFile()) {
        // Loading into a local keeps the old bitmap and raster intact if the load raises.
        TQyrBitmap bitmap;
        TQyrDataCache::LoadBitmapFile(bitmap, AValue);
        TakeBitmap(bitmap);
    }
    Fit();
}

bool TQyrPic::LoadFromHttp(const QString& AUrl, bool AIgnoreServerCertificate, TQyrInterpreter* AInter)
{
    auto* web = AInter ? AInter->Service<IQyrBitmapDownload>(QStringLiteral("web")) : nullptr;
    if (!web)
        return false;
    TQyrBitmap bitmap;
    if (!web->DownloadBitmap(AUrl, AIgnoreServerCertificate, bitmap, AInter) || bitmap.IsEmpty())
        return false;
    TakeBitmap(bitmap);
    Fit();
    return true;
}

void TQyrPic::Resize(double AWidth, double AHeight)
{
    FView.SetDeskSize(AWidth, AHeight);
    if (TQyrPageSegment* seg = FParents.Segment)
        seg->GridCalcHeight();
    Zoom0();
}

void TQyrPic::MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    // A band zoom does not repaint by itself, so it is done here.
    if (FView.MouseUp(AX, AY, AKeys) != TQyrPictureView::TRelease::Nothing)
        Repaint();
}

void TQyrPic::DoubleClick()
{
    Zoom0();
    Repaint();
}

void TQyrPic::Paint(IQyrCanvas& ACanvas)
{
    ACanvas.SetOpacity(1);
    if (FRaster)
        ACanvas.DrawRaster(FView.DestRect, *FRaster, FView.SrcRect);
}

void TQyrPic::Repaint()
{
    if (OnRepaint)
        OnRepaint();
}
