// The painting of a map: its items onto a copy of the background
// (MapRefresh), check items with glyph and caption, month calendars with
// their joined dates, and the desk with the hint box.
#include "pages/QyrMap.h"

#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrTypes.h"
#include "pages/QyrPageSegment.h"

#include <QDate>

#include <cmath>

namespace {
const TQyrTextFormat Centred{TQyrTextAlign::Center, TQyrTextAlign::Center, false};
const QString IconFamily = QStringLiteral("Font Awesome 5 Free Regular");
constexpr TQyrColor CalendarLine = 0xFFE2E2E2;
} // namespace

// Starts from a fresh clone of the background, so earlier item drawings do not pile up. The item
// painters also store the hit rectangles that HitTest and PaintHint read. It does not ask for a
// repaint; that is left to the caller.
void TQyrMap::MapRefresh()
{
    FPaint = FBack->Clone();
    TQyrRasterPaint paint(*FPaint);
    IQyrCanvas& canvas = paint.Canvas();
    canvas.SetOpacity(1);
    for (int r = 0, n = DataRowCount(); r < n; ++r) {
        TQyrSgRow& row = *GetDisplayRow(r);
        if (FMapType == TQyrMapType::mtCheck)
            PaintCheckItem(canvas, row);
        else
            PaintMonthItem(canvas, row);
    }
}

// Measures with the canvas's current font, so callers set the font first. All gaps scale with p, a
// third of the text height. With height 12, p is 4; a 50 wide caption to the right of (100, 100)
// with ASideBottom 2 gets a box from x 104 to 160 and y 90.4 to 108.
void TQyrMap::PaintCaption(IQyrCanvas& ACanvas, const TQyrSgRow& ARow, TQyrColor AColor, double ASideBottom)
{
    const QPointF pos = ARow.Pos();
    const double x = pos.x();
    const double y = pos.y();
    const double p = ACanvas.Metrics().TextHeight(ACanvas.Font()) / 3;
    const double w = ACanvas.Metrics().TextWidth(ACanvas.Font(), ARow.Caption());
    QRectF box;
    switch (ARow.CaptionPos()) {
    case TQyrDiaLegendPos::lpLeft: box = QRectF(QPointF(x - 2.5 * p - w, y - 2.4 * p), QPointF(x - p, y + ASideBottom * p)); break;
    case TQyrDiaLegendPos::lpRight: box = QRectF(QPointF(x + p, y - 2.4 * p), QPointF(x + 2.5 * p + w, y + ASideBottom * p)); break;
    case TQyrDiaLegendPos::lpTop: box = QRectF(QPointF(x - w, y - 5 * p), QPointF(x + w, y - 1.5 * p)); break;
    case TQyrDiaLegendPos::lpBottom: box = QRectF(QPointF(x - w, y + p), QPointF(x + w, y + 4.5 * p)); break;
    // Any other position draws no caption.
    default: return;
    }
    ACanvas.DrawText(box, ARow.Caption(), AColor, Centred);
}

void TQyrMap::PaintCheckItem(IQyrCanvas& ACanvas, TQyrSgRow& ARow)
{
    const QPointF pos = ARow.Pos();
    const TQyrColor color = TQyrColor(ARow.FontColor());
    TQyrCanvasFont font;
    font.Family = IconFamily;
    font.Size = ARow.FontSize() * FontSizeScale;
    ACanvas.SetFont(font);
    // A row that cannot be checked gets its own glyph, whatever its checked state.
    const QChar glyph(!ARow.CanCheck() ? 0xF192 : ARow.IsChecked() ? 0xF14A : 0xF0C8);
    const double p = ACanvas.Metrics().TextHeight(font) / 3;
    const QRectF box(QPointF(pos.x() - 2 * p, pos.y() - 2 * p), QPointF(pos.x() + 2 * p, pos.y() + 2 * p));
    // The hit rectangle covers the glyph alone, 4p square around the position, so a click on the
    // caption does not toggle.
    ARow.SetCheckboxRect(box);
    ACanvas.DrawText(box, QString(glyph), color, Centred);
    // The caption keeps the glyph's size but must not use the icon family.
    font.Family.clear();
    font.Bold = ARow.FontBold();
    ACanvas.SetFont(font);
    PaintCaption(ACanvas, ARow, color, 2);
}

void TQyrMap::PaintMonthItem(IQyrCanvas& ACanvas, TQyrSgRow& ARow)
{
    const QPointF pos = ARow.Pos();
    const double x = pos.x();
    const double y = pos.y();
    const double s = MonthCalendarSize / 7;
    const TDateTime start = FParents.Segment ? FParents.Segment->MapStartDate : 0;
    const QDate startDate = QDateFromDateTime(start);
    // One month after the start, less a day, is the month's last day when the start is the first.
    const int days = QDateFromDateTime(IncMonth(start, 1) - 1).day();
    // Empty cells before the first day, weeks starting on Monday: a month that starts on a
    // Wednesday gives 2.
    const int off = startDate.dayOfWeek() - 1;
    // Index to square: AK % 7 is the weekday column, AK / 7 the week row. Index 16 is column 2,
    // row 2, so its corner is at x - 2s, y.
    const auto cell = [&](int AK) {
        return QRectF(x + (AK % 7 - 4) * s, y + (AK / 7 - 2) * s, s, s);
    };
    for (int k = off; k < off + days; ++k)
        ACanvas.DrawRect(cell(k), CalendarLine, 1);
    ARow.SetCheckboxRect(QRectF(QPointF(x - 4 * s, y - 2 * s), QPointF(x + 3 * s, y + 2 * s)));
    const TQyrStringList& joins = ARow.JoinList();
    for (int j = 0; j < joins.Count(); ++j) {
        TDateTime t = 0;
        if (!TryStrToDate(joins.Strings(j), t))
            t = 0;
        // Cell index of the joined date: 14 days after the start with off 2 gives 16. Unreadable
        // text has t = 0, which for a present-day start is far below zero and is skipped. The
        // upper bound keeps the cast to int in range. Days of a neighbouring month are filled too
        // if their index is not negative.
        const double u = std::nearbyint(t - start) + off;
        // A date before the month's first week row has no cell.
        if (u < 0 || !std::isfinite(u) || u > 1e6)
            continue;
        const int k = int(u);
        // The parity is that of the week row within this month's grid, not of a calendar week.
        ACanvas.FillRect(cell(k), MonthColors(k % 7, (k / 7) % 2));
    }
    if (ARow.Caption().isEmpty())
        return;
    TQyrCanvasFont font = ACanvas.Font();
    font.Size = ARow.FontSize() * FontSizeScale;
    font.Bold = ARow.FontBold();
    font.Italic = false;
    ACanvas.SetFont(font);
    PaintCaption(ACanvas, ARow, SwapRedBlue(ARow.FontColor()), 2.4);
}

// --- desk ----------------------------------------------------------------------------------------------

void TQyrMap::Paint(IQyrCanvas& ACanvas)
{
    ACanvas.SetOpacity(1);
    if (FPaint)
        ACanvas.DrawRaster(FView.DestRect, *FPaint, FView.SrcRect);
    // The row count is checked again because rows may have gone since MouseMove stored the index,
    // and GetDisplayRow raises for a missing row.
    if (FHintRow >= 0 && FHintRow < DataRowCount() && !GetDisplayRow(FHintRow)->Hint().isEmpty())
        PaintHint(ACanvas);
}

void TQyrMap::PaintHint(IQyrCanvas& ACanvas)
{
    const TQyrSgRow& row = *GetDisplayRow(FHintRow);
    const QString& hint = row.Hint();
    const QRectF item = row.CheckboxRect();
    const double w = FView.DeskWidth();
    const double h = FView.DeskHeight();
    const double th = ACanvas.Metrics().TextHeight(ACanvas.Font());
    const double pad = 0.4 * th;
    // The box is laid out in desk coordinates from the item's lower right corner, so its size does
    // not follow the zoom.
    const QPointF corner =
        FView.ToDesk(QPointF(std::nearbyint(item.right()), std::nearbyint(item.bottom())));
    QRectF box(corner, QSizeF(ACanvas.Metrics().TextWidth(ACanvas.Font(), hint) + pad, th + pad));
    // Moves left only if less would be cut off there. Desk width 400, box 100 wide at x 350, item
    // left at 330: 50 is cut on the right, and 100 - 330 is negative, so the box moves; with th 10
    // it shifts by 112 to x 238.
    if (box.right() + pad > w) {
        const double xl = FView.ToDesk(item.topLeft()).x();
        if (box.right() - w > box.width() - xl)
            box.translate(-(box.width() + 1.2 * th), 0);
    }
    // The same choice for the height: the box goes up only if less is lost above than below.
    if (box.bottom() + pad > h) {
        const double yt = FView.ToDesk(item.topLeft()).y();
        if (box.bottom() - h > box.height() - yt)
            box.translate(0, -(box.height() + 1.2 * th));
    }
    ACanvas.FillRect(box, 0xFFFFFF00);
    ACanvas.DrawText(box, hint, 0xFF000000, Centred);
}
