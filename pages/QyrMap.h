#pragma once
// The control of a map segment: a background picture with items drawn over
// it, each item a map row (a grid row of the map's own columns). In a check
// map an item is a check-box glyph with a caption that a click toggles; in a
// month calendar a small month grid whose joined dates are coloured by
// weekday and week parity. The view zooms and pans like a picture
// (TQyrPictureView); MapRefresh paints the items onto a copy of the
// background (QyrMapItems.cpp), which is what the desk shows.
//
// The view is saved per definition by Close(), the explicit close step that
// the page's Clear and the map's owner run (never the destructor, when the
// handler's owner may be gone).
//
// Errors: the picture's loading error of the data cache passes through
// (nothing changes); DisplayRow outside the list raises the list index
// error. Main thread only.

#include "pages/QyrPictureView.h"
#include "pages/QyrRaster.h"
#include "pages/QyrSgRow.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class TQyrSimpleGrid;
class TQyrSgColumns;
class TQyrDataCache;

using TQyrMapSaveRectEvent =
    std::function<void(const TQyrPageParents& ASender, const QRectF& ARect, const QString& ADefinition,
                       double AHorzVal, double AHorzVP, double AVertVal, double AVertVP, double AStretch)>;

class TQyrMap
{
public:
    // ASegment may be nullptr (a map on its own).
    explicit TQyrMap(TQyrPageSegment* ASegment);
    ~TQyrMap();
    TQyrMap(const TQyrMap&) = delete;
    TQyrMap& operator=(const TQyrMap&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    TQyrPictureView& View() { return FView; }
    const TQyrPictureView& View() const { return FView; }

    // --- settings ------------------------------------------------------------------
    bool HasChanged() const { return FHasChanged; }
    // True also marks the segment; false also clears the marks of the rows.
    void SetHasChanged(bool AValue);
    bool ScrollHorzVisible() const { return FView.HorzScrollBar.Visible; }
    void SetScrollHorzVisible(bool AValue) { FView.HorzScrollBar.Visible = AValue; }
    bool ScrollVertVisible() const { return FView.VertScrollBar.Visible; }
    void SetScrollVertVisible(bool AValue) { FView.VertScrollBar.Visible = AValue; }
    const QString& PictureFileName() const { return FPictureFileName; }
    // Loads the background through the data cache (its error passes through
    // and nothing changes), then MapRefresh and Zoom0.
    void SetPictureFileName(const QString& AValue);
    // The cache pictures come from; without one SetPictureFileName loads the
    // file itself.
    void SetDataCache(TQyrDataCache* ACache) { FDataCache = ACache; }
    double FontSizeScale = 1;
    double MonthCalendarSize = 0;
    TQyrMapType MapType() const { return FMapType; }
    void SetMapType(TQyrMapType AValue) { FMapType = AValue; }
    QString MapTypeName() const;
    // Exactly "mc" gives the month calendar, anything else the check map.
    void SetMapTypeName(const QString& AValue);
    QString Definition;
    int ClickRow() const { return FClickRow; }
    TQyrMapSaveRectEvent OnSaveRect;

    // Columns holding the item properties.
    TQyrSgItemFields& ItemFields() { return FItemFields; }
    QString Field_PosX, Field_PosY, Field_CaptionPos;

    TQyrColor MonthColors(int ACol, int ARow) const { return FMonthColors[Parity(ARow)][Weekday(ACol)]; }
    void SetMonthColors(int ACol, int ARow, TQyrColor AValue) { FMonthColors[Parity(ARow)][Weekday(ACol)] = AValue; }

    // --- rows ------------------------------------------------------------------------
    TQyrSgColumns* Columns() const;
    TQyrSimpleGrid* Grid() const { return FGrid.get(); }
    int DataRowCount() const;
    int RowCount(TQyrGridRowType AType) const;
    // Rows made on demand; nullptr for other row types.
    TQyrSgCell* GetCell(TQyrGridRowType AType, int ACol, int ARow);
    TQyrSgRow* GetDataRow(int ARow);
    TQyrSgRow* GetDisplayRow(int ARow) const;

    // --- view ------------------------------------------------------------------------
    void MapRefresh();
    void Zoom0() { FView.Zoom0(); }
    void ZoomInOut(double APercent) { FView.ZoomInOut(APercent); }
    // Restores a saved view; later resizes keep it.
    void SetDestRect(double ALeft, double ATop, double ARight, double ABottom, double AHorzVal, double AHorzVP,
                     double AVertVal, double AVertVP, double AStretch);
    bool RectLoaded() const { return FRectLoaded; }
    const IQyrRaster* BackRaster() const { return FBack.get(); }
    const IQyrRaster* PaintRaster() const { return FPaint.get(); }
    // The display row whose hit rectangle holds the desk point, -1 when none.
    int HitTest(double AX, double AY) const;
    int HintRow() const { return FHintRow; }

    // --- the view's entry points --------------------------------------------------------
    void Resize(double AWidth, double AHeight);
    void MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys);
    void MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys);
    void MouseMove(double AX, double AY);
    void DoubleClick();
    // Negative deltas zoom in (111), positive ones out (90).
    void MouseWheel(int ADelta);
    void Paint(IQyrCanvas& ACanvas);
    void Repaint();
    std::function<void()> OnRepaint;

    // Fires OnSaveRect once when a definition and a handler are set.
    void Close();

private:
    static size_t Weekday(int ACol) { return size_t((ACol % 7 + 7) % 7); }
    static size_t Parity(int ARow) { return size_t((ARow % 2 + 2) % 2); }
    void Click(double AX, double AY);
    void PaintCheckItem(IQyrCanvas& ACanvas, TQyrSgRow& ARow);
    void PaintMonthItem(IQyrCanvas& ACanvas, TQyrSgRow& ARow);
    void PaintCaption(IQyrCanvas& ACanvas, const TQyrSgRow& ARow, TQyrColor AColor, double ASideBottom);
    void PaintHint(IQyrCanvas& ACanvas);
    void SetBackground(std::unique_ptr<IQyrRaster> ARaster);

    TQyrPageParents FParents;
    TQyrPictureView FView;
    QString FPictureFileName;
    bool FHasChanged = false;
    TQyrSgItemFields FItemFields;
    int FClickRow = 0;
    bool FRectLoaded = false;
    bool FClosed = false;
    TQyrMapType FMapType = TQyrMapType::mtCheck;
    std::unique_ptr<IQyrRaster> FBack;
    std::unique_ptr<IQyrRaster> FPaint;
    std::array<std::array<TQyrColor, 7>, 2> FMonthColors;
    std::unique_ptr<TQyrSimpleGrid> FGrid;
    int FHintRow = -1;
    TQyrDataCache* FDataCache = nullptr;
};
