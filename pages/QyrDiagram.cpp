/*
 * Holds a diagram's series and its rows sorted by label, and maps days and values to pixels.
 * Series come first, then rows, since a row gets its cells from the series present when it is
 * added. Prepare then finds the ranges and fills in missing days, and Zoom0 sets the view to those
 * ranges and works out the left edge and scales. Mouse zooms, scroll bars and AdoptView afterwards
 * change the same zoom fields, which DayToX, ValueToY and their inverses read. Column 0 holds the
 * axis value; the plotted values start at column 1.
 */
#include "pages/QyrDiagram.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"

#include <QDate>
#include <QSet>

#include <array>
#include <cmath>

namespace {
// A span to divide by: spans of zero or less (one value, one day, no rows)
// count as one unit, so scales stay finite.
double Divisor(double ASpan)
{
    return std::isfinite(ASpan) && ASpan > 0 ? ASpan : 1;
}

// Indexed by the enum value in both directions, so the order here must match TQyrGridDiaType; the
// same holds for the legend names and TQyrDiaLegendPos.
constexpr std::array<const char*, 6> DiaTypeNames{"none", "line", "bar", "sbs", "stack", "cake"};
constexpr std::array<const char*, 5> LegendPosNames{"none", "left", "bottom", "right", "top"};
} // namespace

// --- series ------------------------------------------------------------------------------

TQyrDiaColumn::TQyrDiaColumn(const TQyrDiaColumns* AColumns) : FParents(TQyrPageParents::CreateFrom(AColumns->Parents()))
{
    // Each level copies its owner's parent links and then adds itself, so a series can reach its
    // list, diagram and page.
    FParents.DiaColumn = this;
}

TQyrDiaColumns::TQyrDiaColumns(const TQyrDiagram* ADia) : FParents(TQyrPageParents::CreateFrom(ADia->Parents()))
{
    FParents.DiaColumns = this;
}

TQyrDiaColumn* TQyrDiaColumns::Add()
{
    // Each series has its own allocation, so pointers handed out stay valid when the list grows.
    FItems.push_back(std::make_unique<TQyrDiaColumn>(this));
    return FItems.back().get();
}

TQyrDiaColumn* TQyrDiaColumns::AddColumn(const QString& AFieldName, const QString& ACaption, TQyrColor AColor)
{
    TQyrDiaColumn* column = Add();
    column->FieldName = AFieldName;
    column->Caption = ACaption;
    column->Color = AColor;
    return column;
}

TQyrDiaColumn* TQyrDiaColumns::Items(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseListIndexError(AIndex);
    return FItems[size_t(AIndex)].get();
}

// --- diagram ------------------------------------------------------------------------------

TQyrDiagram::TQyrDiagram(TQyrPageSegment* ASegment)
    : FParents(ASegment ? TQyrPageParents::CreateFrom(ASegment->Parents()) : TQyrPageParents())
{
    // Set before the series list is built, because that list's constructor copies this diagram's
    // parents.
    FParents.Dia = this;
    FColumns = std::make_unique<TQyrDiaColumns>(this);
    // Prepare relies on the sorting: it takes the first and last rows as the ends of the date
    // range.
    FRows.SetSorted(true);
    FRows.SetDuplicates(TQyrStringList::dupError);
    FHorzScrollBar.OnChange = [this] { HorzScrollChange(); };
    FVertScrollBar.OnChange = [this] { VertScrollChange(); };
}

TQyrDiagram::~TQyrDiagram() = default;

QString TQyrDiagram::DiaTypeName() const
{
    return QString::fromLatin1(DiaTypeNames[FDiaType]);
}

void TQyrDiagram::SetDiaTypeName(const QString& AValue)
{
    // Stays in force when no name matches; the comparison is case-sensitive.
    FDiaType = TQyrGridDiaType::dtNone;
    for (size_t i = 0; i < DiaTypeNames.size(); ++i)
        if (AValue == QLatin1String(DiaTypeNames[i]))
            FDiaType = TQyrGridDiaType(i);
}

QString TQyrDiagram::LegendPosName() const
{
    return QString::fromLatin1(LegendPosNames[FLegendPos]);
}

void TQyrDiagram::SetLegendPosName(const QString& AValue)
{
    FLegendPos = TQyrDiaLegendPos::lpNone;
    for (size_t i = 0; i < LegendPosNames.size(); ++i)
        if (AValue == QLatin1String(LegendPosNames[i]))
            FLegendPos = TQyrDiaLegendPos(i);
}

bool TQyrDiagram::HasDateAxis() const
{
    // The count is tested first, since Items(0) on an empty list ends in an index error.
    return FColumns->Count() > 0 && FColumns->Items(0)->ColumnType == TQyrDiaColumnType::dtDate;
}

const IQyrTextMetrics& TQyrDiagram::Metrics() const
{
    return FMetrics ? *FMetrics : FFixedMetrics;
}

// --- rows ------------------------------------------------------------------------------------

QString TQyrDiagram::DayLabel(TDateTime ADay)
{
    // Written digit by digit: Prepare makes one label per day.
    const QDate date = QDateFromDateTime(ADay);
    const int year = date.year();
    // Years outside four digits do not fit the fixed ten characters below.
    if (year < 0 || year > 9999)
        return QString::asprintf("%04d-%02d-%02d", year, date.month(), date.day());
    const QChar zero(u'0');
    // For 7 March 2024 the year digits are 2024 / 1000 = 2, 2024 / 100 % 10 = 0, 2024 / 10 % 10 =
    // 2 and 2024 % 10 = 4; month and day split into 0, 3 and 0, 7.
    const QChar label[10] = {QChar(zero.unicode() + year / 1000), QChar(zero.unicode() + year / 100 % 10),
                             QChar(zero.unicode() + year / 10 % 10), QChar(zero.unicode() + year % 10),
                             QChar(u'-'), QChar(zero.unicode() + date.month() / 10),
                             QChar(zero.unicode() + date.month() % 10), QChar(u'-'),
                             QChar(zero.unicode() + date.day() / 10), QChar(zero.unicode() + date.day() % 10)};
    return QString(label, 10);
}

int TQyrDiagram::AddRow(const QString& ACol0)
{
    int index = 0;
    if (FRows.Find(ACol0, index))
        throw EQyrError(QStringLiteral("String list does not allow duplicates: %1").arg(ACol0));
    auto row = std::make_shared<TQyrDiaRow>();
    // One zero for each series that exists now. A series added later has no cell in this row,
    // which is why Prepare also checks the size of the cells.
    row->Cells.assign(size_t(FColumns->Count()), 0.0);
    return FRows.AddObject(ACol0, std::move(row));
}

TQyrDiaRow* TQyrDiagram::AddRowSl(const QString& ACol0)
{
    // Returns the row itself, because its index can shift when a later label sorts before it.
    return Row(AddRow(ACol0));
}

double TQyrDiagram::Cells(int ACol, int ARow) const
{
    const TQyrDiaRow* row = Row(ARow);
    if (ACol < 0 || size_t(ACol) >= row->Cells.size())
        RaiseListIndexError(ACol);
    return row->Cells[size_t(ACol)];
}

void TQyrDiagram::Prepare()
{
    // The limits start out reversed so that the first value replaces both. If nothing is scanned
    // they stay reversed, and Divisor turns the negative span into 1.
    FMinValue = 2147483647.0;
    FMaxValue = -2147483647.0;
    if (FRows.Count() == 0)
        return;
    // Once there are rows, at least one series is needed here, as column 0 decides the kind of
    // axis.
    const bool dateAxis = FColumns->Items(0)->ColumnType == TQyrDiaColumnType::dtDate;
    const size_t series = size_t(FColumns->Count());
    using namespace QyrGridDiaType;
    if (FDiaType == dtLine || FDiaType == dtBar || FDiaType == dtSbsBar) {
        for (int r = 0; r < FRows.Count(); ++r) {
            const std::vector<double>& cells = Row(r)->Cells;
            for (size_t i = 1; i < series && i < cells.size(); ++i) {
                FMaxValue = std::max(FMaxValue, cells[i]);
                FMinValue = std::min(FMinValue, cells[i]);
            }
        }
    } else if (FDiaType == dtStack) {
        for (int r = 0; r < FRows.Count(); ++r) {
            const std::vector<double>& cells = Row(r)->Cells;
            // Stacked values share one column, so the scale must reach their sum: 3 and 4 need
            // room for 7. The lower limit is then fixed at 0.
            double sum = 0;
            for (size_t i = 1; i < series && i < cells.size(); ++i)
                sum += cells[i];
            FMaxValue = std::max(FMaxValue, sum);
        }
        FMinValue = 0;
    }
    if (!dateAxis)
        return;
    // Year-first labels sort in date order, so the first and last rows carry the earliest and
    // latest day.
    FMinDate = Row(0)->Cells.at(0);
    FMaxDate = Row(FRows.Count() - 1)->Cells.at(0);
    // The labels held, hashed once: a sorted search per day would compare
    // every day's label by collation.
    QSet<QString> held;
    held.reserve(FRows.Count());
    for (int r = 0; r < FRows.Count(); ++r)
        held.insert(FRows.Strings(r));
    const double last = std::trunc(FMaxDate);
    // Gives every day in the range a row: with labels for 1 and 4 March, rows for 2 and 3 March
    // are added. Their cells are all 0, and as the value scan is already done, these zeros do not
    // affect the limits found in this call.
    for (double day = std::trunc(FMinDate); day <= last; ++day) {
        const QString label = DayLabel(day);
        if (!held.contains(label))
            AddRow(label);
    }
}

// --- coordinates ------------------------------------------------------------------------------

double TQyrDiagram::DayToX(double ADay) const
{
    // With the window starting at day 100, 20 pixels a day and a left edge of 50, day 103 lies at
    // 3 * 20 + 50 = 110; XToDay takes 110 back to 103.
    return (ADay - FMinDateZoom) * FScaleHorz + FDiaLeft;
}

double TQyrDiagram::XToDay(double AX) const
{
    // A plot without any room has a scale of 0, which must not be divided by.
    return FScaleHorz == 0 ? FMinDateZoom : (AX - FDiaLeft) / FScaleHorz + FMinDateZoom;
}

double TQyrDiagram::ValueToY(double AValue) const
{
    const double top = FLegendPos == TQyrDiaLegendPos::lpTop ? FLegendHeight : 0;
    // Pixels grow downwards, so the largest value sits at the top, half a font height down. With
    // font height 12, maximum 100, scale 2 and no top legend, 90 lies at 6 + 10 * 2 = 26. YToValue
    // must stay the exact inverse.
    return FFontHeight / 2 + (FMaxValueZoom - AValue) * FScaleVert + top;
}

double TQyrDiagram::YToValue(double AY) const
{
    const double top = FLegendPos == TQyrDiaLegendPos::lpTop ? FLegendHeight : 0;
    return FScaleVert == 0 ? FMaxValueZoom : FMaxValueZoom - (AY - top - FFontHeight / 2) / FScaleVert;
}

double TQyrDiagram::LeftEdge() const
{
    return FLegendPos == TQyrDiaLegendPos::lpLeft ? FRectDia.left() : 0;
}

double TQyrDiagram::HorzRoom() const
{
    // The plot's right edge less the left edge; FRectDia starts at 0 unless
    // a left legend takes the first FColumnWidth.
    return FRectDia.right() - 4 - FDiaLeft;
}

// --- zoom -----------------------------------------------------------------------------------------

void TQyrDiagram::Zoom0()
{
    // Copies the limits found by Prepare, so Prepare has to run first whenever the rows change.
    FMinValueZoom = FMinValue;
    FMaxValueZoom = FMaxValue;
    FMaxDateZoom = FMaxDate;
    FMinDateZoom = FMinDate;
    const IQyrTextMetrics& metrics = Metrics();
    // The page task after a resize runs before the next paint: lay out for
    // the new size first.
    if (FWidth > 0 && FHeight > 0)
        Layout(metrics);
    // Value labels and plot begin right of a left legend.
    FDiaLeft = LeftEdge() +
               std::max(metrics.TextWidth(Font, FormatFloat(QStringLiteral("0"), FMinValue)),
                        metrics.TextWidth(Font, FormatFloat(QStringLiteral("0"), FMaxValue))) +
               10;
    // A joined diagram may need a wider label area, and AdoptView records it here. The left edge
    // must be final before HorzRoom is used for the scale below.
    FDiaLeft = std::max(FDiaLeft, FLinkedDiaDiaLeft);
    // One font height is kept free at the top and bottom together with the half lines: a height of
    // 224 with font height 12 leaves 200 pixels, so values 0 to 100 get 2 pixels each.
    FScaleVert = (FRectDia.height() - 2 * FFontHeight) / Divisor(FMaxValueZoom - FMinValueZoom);
    // Each day takes a slot one day wide (points sit at its middle): the
    // last day's slot must end at the plot's right edge, as in the mouse zoom.
    FScaleHorz = HorzRoom() / Divisor(FMaxDateZoom + 1 - FMinDateZoom);

    // The full range is in view, so there is nothing to scroll.
    FHorzScrollBar.Enabled = false;
    FHorzScrollBar.Max = FMaxDate;
    FHorzScrollBar.Min = FMinDate;
    FHorzScrollBar.ViewportSize = FMaxDate - FMinDate;
    FHorzScrollBar.SetValueQuietly(0);
    FVertScrollBar.Enabled = false;
    FVertScrollBar.Max = FMaxValue;
    FVertScrollBar.Min = FMinValue;
    FVertScrollBar.ViewportSize = FMaxValue - FMinValue;
    FVertScrollBar.SetValueQuietly(0);
}

void TQyrDiagram::ZoomDates(double AX)
{
    // Both ends are converted before the window changes, because XToDay reads FMinDateZoom and
    // FScaleHorz.
    const double dr = XToDay(AX);
    const double dp = XToDay(FMouseDownX);
    // The drag may run either way and is held within the data. Dragging from 103.6 to 101.2 gives
    // days 101 to 103, which are three slots, so 300 pixels of room make 100 a day.
    FMinDateZoom = std::trunc(std::max(std::min(dp, dr), FMinDate));
    FMaxDateZoom = std::trunc(std::min(std::max(dp, dr), FMaxDate));
    FScaleHorz = HorzRoom() / Divisor(FMaxDateZoom + 1 - FMinDateZoom);
    // The bar works only when the window is clearly smaller than the range: for a range of 100
    // days, a window of 97 enables it and one of 99 does not.
    FHorzScrollBar.Enabled = (FMaxDateZoom - FMinDateZoom) < (FMaxDate - FMinDate) * 0.98;
    FHorzScrollBar.ViewportSize = FMaxDateZoom - FMinDateZoom;
    FHorzScrollBar.SetValueQuietly(FMinDateZoom);
    // Keeps the reference in step with the bar, so the next HorzScrollChange moves the window only
    // by what was scrolled since.
    FScrollHorzOld = FHorzScrollBar.Value();
}

void TQyrDiagram::ZoomValues(double AY)
{
    const double vr = YToValue(AY);
    const double vp = YToValue(FMouseDownY);
    FMinValueZoom = std::max(std::min(vp, vr), FMinValue);
    FMaxValueZoom = std::min(std::max(vp, vr), FMaxValue);
    FScaleVert = (FRectDia.height() - 2 * FFontHeight) / Divisor(FMaxValueZoom - FMinValueZoom);
    FVertScrollBar.Enabled = (FMaxValueZoom - FMinValueZoom) < (FMaxValue - FMinValue) * 0.98;
    FVertScrollBar.ViewportSize = FMaxValueZoom - FMinValueZoom;
    // The vertical bar counts down from the maximum: for a range of 0 to 100 and a window of 20 to
    // 60 it stands at 40.
    FVertScrollBar.SetValueQuietly(FMaxValue - FMaxValueZoom);
    FScrollVertOld = FVertScrollBar.Value();
}

void TQyrDiagram::HorzScrollChange()
{
    // Both ends move by the same amount, so the width of the window and the scale stay as they
    // are.
    const double delta = FHorzScrollBar.Value() - FScrollHorzOld;
    FMaxDateZoom += delta;
    FMinDateZoom += delta;
    FScrollHorzOld = FHorzScrollBar.Value();
    Repaint();
}

void TQyrDiagram::VertScrollChange()
{
    const double delta = FVertScrollBar.Value() - FScrollVertOld;
    // Subtracted because the bar runs from large to small values: moving it from 40 to 50 turns
    // the window 20 to 60 into 10 to 50.
    FMaxValueZoom -= delta;
    FMinValueZoom -= delta;
    FScrollVertOld = FVertScrollBar.Value();
    Repaint();
}

// --- view entry points ----------------------------------------------------------------------------

void TQyrDiagram::Resize(double AWidth, double AHeight)
{
    // Only the size is stored here; Zoom0 lays out and scales for it later.
    FWidth = AWidth;
    FHeight = AHeight;
    // A diagram made without a segment has empty parent links, so segment and page are each
    // tested.
    if (FParents.Segment)
        FParents.Segment->GridCalcHeight();
    if (TQyrPage* page = FParents.Page) {
        page->SetLastCatOpenClose(FParents.Category);
        page->AddTimerTask(QStringLiteral("dia_zoom0"));
    }
}

void TQyrDiagram::MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    if (!AKeys.Left)
        return;
    // The start of a drag, read again by MouseUp, ZoomDates and ZoomValues.
    FMouseDownX = AX;
    FMouseDownY = AY;
}

void TQyrDiagram::MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys)
{
    if (!AKeys.Left)
        return;
    const bool dateAxis = FColumns->Items(0)->ColumnType == TQyrDiaColumnType::dtDate;
    const double dx = std::abs(AX - FMouseDownX);
    const double dy = std::abs(AY - FMouseDownY);
    // Ctrl moves the view with the pointer: dragging two days to the right lowers the horizontal
    // bar by two, which brings earlier days into view.
    if (AKeys.Ctrl) {
        if (dateAxis)
            FHorzScrollBar.SetValue(FHorzScrollBar.Value() - (XToDay(AX) - XToDay(FMouseDownX)));
        FVertScrollBar.SetValue(FVertScrollBar.Value() + (YToValue(AY) - YToValue(FMouseDownY)));
    } else if (AKeys.Alt && (dx > 20 || dy > 20)) {
        // With Alt only the axis with the longer drag is zoomed, and equal lengths count as
        // horizontal. A horizontal drag changes nothing when the axis has no dates.
        if (dx < dy)
            ZoomValues(AY);
        else if (dateAxis)
            ZoomDates(AX);
    } else if (dx > 20 && dy > 20) {
        // Without Alt the drag must exceed 20 pixels in both directions, so a click or a slight
        // slip does not zoom.
        ZoomValues(AY);
        if (dateAxis)
            ZoomDates(AX);
    }
    Repaint();
}

void TQyrDiagram::MouseMove(double AX, double AY)
{
    FMouseX = AX;
    FMouseY = AY;
    Repaint();
}

void TQyrDiagram::MouseEnter()
{
    FHasMouse = true;
    Repaint();
}

void TQyrDiagram::MouseLeave()
{
    FHasMouse = false;
    Repaint();
}

void TQyrDiagram::DoubleClick()
{
    Zoom0();
    Repaint();
}

void TQyrDiagram::Repaint()
{
    if (OnRepaint)
        OnRepaint();
}

// --- joined diagrams ---------------------------------------------------------------------------------

void TQyrDiagram::AdoptView(const TQyrDiagram& ASource)
{
    using namespace QyrDiaLegendPos;
    // mark asks for a repaint of this diagram; dateChanged has the horizontal scale and bar worked
    // out again at the end.
    bool mark = false;
    bool dateChanged = false;
    const auto copyDateWindow = [&] {
        bool changed = false;
        for (auto field : {&TQyrDiagram::FScaleHorz, &TQyrDiagram::FMinDateZoom, &TQyrDiagram::FMaxDateZoom})
            if (this->*field != ASource.*field) {
                this->*field = ASource.*field;
                changed = true;
            }
        dateChanged = dateChanged || changed;
    };
    const bool sameSide = (ASource.FLegendPos == lpLeft && FLegendPos == lpLeft) ||
                          (ASource.FLegendPos == lpRight && FLegendPos == lpRight);
    if (sameSide) {
        if (FLinkedDiaColumnWidth != ASource.FColumnWidth) {
            FLinkedDiaColumnWidth = ASource.FColumnWidth;
            mark = true;
        }
        // The linked edge only grows here: after 60, a source with 50 leaves it at 60. It takes
        // effect in the next Zoom0.
        if (ASource.FDiaLeft > FLinkedDiaDiaLeft) {
            FLinkedDiaDiaLeft = ASource.FDiaLeft;
            mark = true;
        }
        copyDateWindow();
    } else if (FLinkedDiaColumnWidth > 0) {
        // The legends no longer share a side, so the width taken over from the other diagram is
        // dropped.
        FLinkedDiaColumnWidth = 0;
        mark = true;
    }
    // Top and bottom legends count as alike, since neither takes width from the plot.
    const auto horizontal = [](TQyrDiaLegendPos APos) { return APos == lpBottom || APos == lpTop; };
    if (horizontal(ASource.FLegendPos) && horizontal(FLegendPos)) {
        copyDateWindow();
        mark = true;
    }
    if (mark)
        Repaint();
    if (dateChanged) {
        // The days are shared but the plot widths may differ, so the copied scale is replaced by
        // one for this width: seven days at 100 pixels each in the source become 50 each in a room
        // of 350.
        FScaleHorz = HorzRoom() / Divisor(FMaxDateZoom + 1 - FMinDateZoom);
        FHorzScrollBar.Enabled = (FMaxDateZoom - FMinDateZoom) < (FMaxDate - FMinDate) * 0.98;
        FHorzScrollBar.ViewportSize = FMaxDateZoom - FMinDateZoom;
        FHorzScrollBar.SetValueQuietly(FMinDateZoom);
        FScrollHorzOld = FHorzScrollBar.Value();
        if (TQyrPage* page = FParents.Page)
            page->AddTimerTask(QStringLiteral("repaint"));
    }
}
