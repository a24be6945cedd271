/*
 * Holds the rows, background and zoomable view of a map and routes mouse input to them. Rows live
 * in an inner grid; MapRefresh draws them onto a copy of the background and stores each item's hit
 * rectangle, which HitTest later compares in bitmap coordinates. A changed row therefore needs
 * MapRefresh before it shows or can be hit in its new place. A click runs the page's edit events,
 * whose handlers may destroy the map, so Click compares the page's generation after each such
 * call.
 */
#include "pages/QyrMap.h"

#include "base/QyrError.h"
#include "data/QyrDataCache.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "platform/QyrBitmap.h"

TQyrMap::TQyrMap(TQyrPageSegment* ASegment)
    : FParents(ASegment ? TQyrPageParents::CreateFrom(ASegment->Parents()) : TQyrPageParents())
{
    FParents.Map = this;
    FGrid = std::make_unique<TQyrSimpleGrid>(ASegment);
    FGrid->SetOwnerMap(this);
    // The grid borrows this pointer. FItemFields is declared before FGrid, so it is destroyed
    // after the grid.
    FGrid->ItemFields = &FItemFields;
    static constexpr std::array<TQyrColor, 7> Defaults{0xFF00DD00, 0xFF00DDDD, 0xFFFF0000, 0xFF0000FF,
                                                       0xFFFF00FF, 0xFF00DD00, 0xFFFF0000};
    FMonthColors = {Defaults, Defaults};
    FView.OnRepaint = [this] { Repaint(); };
    // An empty raster keeps FBack non-null, which MapRefresh needs when no picture has been loaded
    // yet.
    SetBackground(std::make_unique<TQyrRecordingRaster>(QSize(0, 0)));
}

TQyrMap::~TQyrMap() = default;

void TQyrMap::SetHasChanged(bool AValue)
{
    FHasChanged = AValue;
    if (AValue) {
        if (FParents.Segment)
            FParents.Segment->SetHasChanged(true);
        return;
    }
    // Setting the mark goes up to the segment; clearing goes down to the grid and its data rows.
    FGrid->SetHasChanged(false);
    for (int r = 0; r < FGrid->RowCount(TQyrGridRowType::rtData); ++r)
        FGrid->PeekRow(TQyrGridRowType::rtData, r)->SetHasChanged(false);
}

QString TQyrMap::MapTypeName() const
{
    return FMapType == TQyrMapType::mtMonthCalendar ? QStringLiteral("mc") : QStringLiteral("check");
}

void TQyrMap::SetMapTypeName(const QString& AValue)
{
    FMapType = AValue == QLatin1String("mc") ? TQyrMapType::mtMonthCalendar : TQyrMapType::mtCheck;
}

// --- picture ------------------------------------------------------------------------------------

void TQyrMap::SetBackground(std::unique_ptr<IQyrRaster> ARaster)
{
    FBack = std::move(ARaster);
    FView.SetBitmapSize(FBack->Size());
}

void TQyrMap::SetPictureFileName(const QString& AValue)
{
    TQyrDataCache* cache = FDataCache ? FDataCache : (FParents.Page ? FParents.Page->DataCache() : nullptr);
    // Loaded into a local before any member changes; this is what keeps the old name and
    // background when loading throws.
    TQyrBitmap bitmap;
    if (cache)
        cache->LoadBitmap(bitmap, AValue);
    else
        TQyrDataCache::LoadBitmapFile(bitmap, AValue);
    FPictureFileName = AValue;
    // Must come before MapRefresh, which clones the new background.
    SetBackground(QyrRasterFactory().FromBitmap(bitmap));
    MapRefresh();
    // A new picture refits, also over a restored view.
    FRectLoaded = false;
    Zoom0();
}

// --- rows -------------------------------------------------------------------------------------------

TQyrSgColumns* TQyrMap::Columns() const
{
    return FGrid->Columns();
}

int TQyrMap::DataRowCount() const
{
    return FGrid->RowCount(TQyrGridRowType::rtData);
}

int TQyrMap::RowCount(TQyrGridRowType AType) const
{
    // Any type but the header answers the data count, even types for which GetCell returns
    // nullptr.
    if (AType == TQyrGridRowType::rtHeader)
        return FGrid->RowCount(AType);
    return DataRowCount();
}

TQyrSgCell* TQyrMap::GetCell(TQyrGridRowType AType, int ACol, int ARow)
{
    switch (AType) {
    case TQyrGridRowType::rtData:
    case TQyrGridRowType::rtDisplayData:   // the display list is the data list
        return FGrid->GetCell(TQyrGridRowType::rtData, ACol, ARow);
    case TQyrGridRowType::rtHeader:
        return FGrid->GetCell(AType, ACol, ARow);
    default:
        return nullptr;
    }
}

TQyrSgRow* TQyrMap::GetDataRow(int ARow)
{
    return FGrid->GetRow(TQyrGridRowType::rtData, ARow);
}

TQyrSgRow* TQyrMap::GetDisplayRow(int ARow) const
{
    // Unlike GetDataRow, this makes no row on demand; a missing one is an error.
    TQyrSgRow* row = FGrid->PeekRow(TQyrGridRowType::rtData, ARow);
    if (!row)
        RaiseListIndexError(ARow);
    return row;
}

// --- view -------------------------------------------------------------------------------------------

void TQyrMap::SetDestRect(double ALeft, double ATop, double ARight, double ABottom, double AHorzVal,
                          double AHorzVP, double AVertVal, double AVertVP, double AStretch)
{
    TQyrScrollBar& h = FView.HorzScrollBar;
    h.SetValue(AHorzVal);
    FView.ScrollHorzOld = AHorzVal;
    h.ViewportSize = AHorzVP;
    // Max is not part of the saved view: the restored viewport size is compared with the Max the
    // bar has now, so the size must be set first.
    h.Enabled = h.ViewportSize < h.Max;
    TQyrScrollBar& v = FView.VertScrollBar;
    v.SetValue(AVertVal);
    FView.ScrollVertOld = AVertVal;
    v.ViewportSize = AVertVP;
    v.Enabled = v.ViewportSize < v.Max;
    // Stops Resize from calling Zoom0 over the restored view until a new picture clears the flag.
    FRectLoaded = true;
    FView.DestRect = QRectF(QPointF(ALeft, ATop), QPointF(ARight, ABottom));
    FView.Stretch = AStretch;
}

int TQyrMap::HitTest(double AX, double AY) const
{
    // Converts the point once, since the stored rectangles are in bitmap coordinates. A box from
    // 10 to 20 takes 10 but not 20, so boxes that only touch never share a point; where boxes
    // overlap, the lowest row index wins.
    const QPointF p = FView.ToBitmap(AX, AY);
    for (int r = 0, n = DataRowCount(); r < n; ++r) {
        const QRectF box = FGrid->PeekRow(TQyrGridRowType::rtData, r)->CheckboxRect();
        if (p.x() >= box.left() && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom())
            return r;
    }
    return -1;
}

void TQyrMap::Resize(double AWidth, double AHeight)
{
    FView.SetDeskSize(AWidth, AHeight);
    if (TQyrPageSegment* seg = FParents.Segment)
        seg->GridCalcHeight();
    if (!FRectLoaded)
        Zoom0();
}

void TQyrMap::MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    FView.MouseDown(AX, AY, AKeys);
}

void TQyrMap::MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    const TQyrPictureView::TRelease release = FView.MouseUp(AX, AY, AKeys);
    if (release == TQyrPictureView::TRelease::Nothing)
        return;
    if (release == TQyrPictureView::TRelease::Click) {
        const quint64 generation = FParents.Page ? FParents.Page->Generation() : 0;
        Click(AX, AY);
        if (FParents.Page && FParents.Page->Generation() != generation)
            return;   // a handler rebuilt the page: this map is gone
    }
    Repaint();
}

void TQyrMap::MouseMove(double AX, double AY)
{
    const int hit = HitTest(AX, AY);
    // Only a move within the same item skips the repaint. Moves over empty ground repaint each
    // time, even from -1 to -1.
    if (hit >= 0 && hit == FHintRow)
        return;
    FHintRow = hit;
    Repaint();
}

void TQyrMap::DoubleClick()
{
    Zoom0();
    Repaint();
}

void TQyrMap::MouseWheel(int ADelta)
{
    if (ADelta < 0)
        ZoomInOut(111);
    else if (ADelta > 0)
        ZoomInOut(90);
}

void TQyrMap::Repaint()
{
    if (OnRepaint)
        OnRepaint();
}

void TQyrMap::Click(double AX, double AY)
{
    const int hit = HitTest(AX, AY);
    if (hit < 0 || FMapType != TQyrMapType::mtCheck)
        return;
    TQyrSgRow* row = GetDisplayRow(hit);
    if (!row->CanCheck() || (FParents.Segment && FParents.Segment->ReadOnly()))
        return;
    TQyrPage* page = FParents.Page;
    // Starts as "Y" whether the click ticks or clears the box; the row's new state comes from
    // IsChecked, not from this text.
    QString text = QStringLiteral("Y");
    bool abort = false;
    TQyrSgCell* cell = row->GetCellByFieldName(FItemFields.IsChecked);
    const QString command = cell && cell->Column() ? cell->Column()->CellChangeCommand : QString();
    // Without a cell for the IsChecked field, the row stands in as sender and the command is
    // empty.
    const TQyrPageParents sender = cell ? cell->Parents() : row->Parents();
    const quint64 generation = page ? page->Generation() : 0;
    // Uses only the local page and generation, so it can be called when the map itself no longer
    // exists.
    const auto gone = [&] { return page && page->Generation() != generation; };
    if (page)
        page->DoEditEvent(sender, false, text, abort, command, FHasChanged);
    if (gone())
        return;
    // An abort skips just the toggle; the second event, the refresh and the status update still
    // run.
    if (!abort) {
        row->SetIsChecked(!row->IsChecked());
        row->SetHasChanged(true);
    }
    // ClickRow() names the clicked row from here on, so a handler of the second event can read it
    // but one of the first cannot. It goes back to -1 at the end.
    FClickRow = hit;
    if (page)
        page->DoEditEvent(sender, true, text, abort, command, FHasChanged);
    if (gone())
        return;
    // Draws the new glyph into the painted copy; the Repaint in MouseUp then shows it.
    MapRefresh();
    if (page)
        page->SetStatus();
    if (gone())
        return;
    FClickRow = -1;
}

void TQyrMap::Close()
{
    if (FClosed)
        return;
    // Set before the handler runs, so a nested call does nothing. A call without a definition or
    // handler uses up the one chance too.
    FClosed = true;
    if (Definition.isEmpty() || !OnSaveRect)
        return;
    const TQyrScrollBar& h = FView.HorzScrollBar;
    const TQyrScrollBar& v = FView.VertScrollBar;
    OnSaveRect(FParents, FView.DestRect, Definition, h.Value(), h.ViewportSize, v.Value(), v.ViewportSize,
               FView.Stretch);
}
