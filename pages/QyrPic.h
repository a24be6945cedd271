#pragma once
// The control of a picture segment: one bitmap from a file or over HTTP in
// the zoomable view that maps use (TQyrPictureView), without items, wheel,
// saved view or clicks. Every resize refits.
//
// Errors: a file that cannot be read or is no picture raises the data
// cache's loading error and nothing changes; a missing file keeps the old
// bitmap (refitted); a failed download changes nothing (the web module has
// logged a "W"). Main thread only.

#include "pages/QyrPictureView.h"
#include "pages/QyrRaster.h"
#include "platform/QyrBitmap.h"

#include <QString>

#include <functional>
#include <memory>

class TQyrInterpreter;

class TQyrPic
{
public:
    // ASegment may be nullptr (a picture on its own).
    explicit TQyrPic(TQyrPageSegment* ASegment);
    ~TQyrPic();
    TQyrPic(const TQyrPic&) = delete;
    TQyrPic& operator=(const TQyrPic&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    TQyrPictureView& View() { return FView; }
    const TQyrPictureView& View() const { return FView; }
    bool ScrollHorzVisible() const { return FView.HorzScrollBar.Visible; }
    void SetScrollHorzVisible(bool AValue) { FView.HorzScrollBar.Visible = AValue; }
    bool ScrollVertVisible() const { return FView.VertScrollBar.Visible; }
    void SetScrollVertVisible(bool AValue) { FView.VertScrollBar.Visible = AValue; }
    TQyrDataQuelle DataQuelle = TQyrDataQuelle::dqFile;

    const QString& PictureFileName() const { return FPictureFileName; }
    // Stores the name; an existing file is loaded (its error passes
    // through); in every case the bars take the bitmap's size and the view
    // refits.
    void SetPictureFileName(const QString& AValue);
    // The web module's bitmap download ("web" of AInter's root); true when a
    // picture arrived. Without the web module nothing changes.
    bool LoadFromHttp(const QString& AUrl, bool AIgnoreServerCertificate, TQyrInterpreter* AInter);
    const TQyrBitmap& Bitmap() const { return FBitmap; }
    const IQyrRaster* Raster() const { return FRaster.get(); }

    void Zoom0() { FView.Zoom0(); }
    void Resize(double AWidth, double AHeight);
    void MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys) { FView.MouseDown(AX, AY, AKeys); }
    void MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys);
    void DoubleClick();
    void Paint(IQyrCanvas& ACanvas);
    void Repaint();
    std::function<void()> OnRepaint;

private:
    void TakeBitmap(const TQyrBitmap& ABitmap);
    void Fit();

    TQyrPageParents FParents;
    TQyrPictureView FView;
    QString FPictureFileName;
    TQyrBitmap FBitmap;
    std::unique_ptr<IQyrRaster> FRaster;
};
