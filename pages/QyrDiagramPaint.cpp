// The painting of TQyrDiagram: legend and plot rectangle, value axis with
// its 1-2-5 grid, day axis with ticks by label density, and the four series
// painters, all through the canvas in surface coordinates.
#include "pages/QyrDiagram.h"

#include "base/QyrFormat.h"

#include <QDate>

#include <cmath>

namespace {
const TQyrTextFormat LeftMiddle{TQyrTextAlign::Leading, TQyrTextAlign::Center, false};
const TQyrTextFormat Centred{TQyrTextAlign::Center, TQyrTextAlign::Center, false};

// Step k of the 1-2-5 series from 0.01 on, in ten-thousandths: 100, 200,
// 500, 1000, ... (k = 30 is 10^8). The series goes on past 10^8, so every
// finite window finds a step.
double StepTenThousandths(int AK)
{
    // The remainder picks the mantissa and the quotient the decade: k = 4 gives 2 × 10 × 100 =
    // 2000, a step of 0.2.
    static constexpr double Mantissa[3] = {1, 2, 5};
    return Mantissa[AK % 3] * std::pow(10.0, AK / 3) * 100;
}

// Rounding to the nearest whole number, halves to even.
double RoundHalfEven(double AValue)
{
    // Halves go to even under the default floating-point rounding mode: 2.5 gives 2, 3.5 gives 4.
    return std::nearbyint(AValue);
}
} // namespace

// Draws one diagram onto one canvas. It holds references, so it must not outlive either, and it
// reads the plot rectangle, column width and font height from the diagram, so Layout has to run
// before the first drawing call.
class TQyrDiagramPainter
{
public:
    TQyrDiagramPainter(TQyrDiagram& ADia, IQyrCanvas& ACanvas)
        : D(ADia), C(ACanvas), M(ACanvas.Metrics()), FH(ADia.FFontHeight)
    {
    }

    void Legend(const QRectF& R);
    void ValueAxis();
    void DayAxis();
    void Lines();
    void Bars(bool ASideBySide);
    void Stack();

private:
    void Entry(double AX, double AY, const TQyrDiaColumn* AColumn);
    void ValueLine(double AY, double AValue, bool AStrong, bool ALabelled);
    void DayTick(double AX, const QString& AText, double AOpacity, bool ALabelled);
    void Bar(double AX0, double ATop, double AX1, double ABottom, const TQyrDiaColumn* AColumn);
    double Clamp(double AValue) const { return std::max(D.FMinValueZoom, std::min(AValue, D.FMaxValueZoom)); }
    // The rows of the date window: first and last list positions.
    bool Walk(int& AFirst, int& ALast) const;

    TQyrDiagram& D;
    IQyrCanvas& C;
    const IQyrTextMetrics& M;
    // Bound to the diagram's field, so a later Layout takes effect here too.
    const double& FH;
};

// Starts with the whole surface as plot and cuts the legend's share off one side. Without a legend
// it stops early, and column width and legend height keep their former values.
void TQyrDiagram::Layout(const IQyrTextMetrics& AMetrics)
{
    using namespace QyrDiaLegendPos;
    const QRectF R(0, 0, FWidth, FHeight);
    FFontHeight = AMetrics.TextHeight(Font);
    FRectDia = R;
    if (FLegendPos == lpNone)
        return;
    double widest = 0;
    for (int k = 1; k < FColumns->Count(); ++k)
        widest = std::max(widest, AMetrics.TextWidth(Font, FColumns->Items(k)->Caption));
    // Entry starts the caption 15 to the right, so 15 remain behind the widest one. The sum is
    // also never zero, which the divisions by it here and in Legend need.
    FColumnWidth = widest + 30;
    if (FLegendPos == lpLeft || FLegendPos == lpRight) {
        FColumnWidth = std::max(FColumnWidth, FLinkedDiaColumnWidth);
        if (FLegendPos == lpRight)
            FRectDia.setRight(FRectDia.right() - FColumnWidth);
        else
            FRectDia.setLeft(FRectDia.left() + FColumnWidth);
        return;
    }
    // Legend repeats this division; the two must agree, or entries would leave the block reserved
    // here. A surface narrower than one entry still gets one per row.
    const int perRow = std::max(1, int(std::trunc(R.width() / FColumnWidth)));
    // A full last row still gets an empty one below it (four entries at
    // four a row reserve two rows).
    const int rows = std::max(0, FColumns->Count() - 1) / perRow + 1;
    FLegendHeight = rows * 1.2 * FFontHeight;
    if (FLegendPos == lpBottom)
        FRectDia.setBottom(FRectDia.bottom() - FLegendHeight - 0.6 * FFontHeight);
    else
        FRectDia.setTop(FRectDia.top() + FLegendHeight);
}

void TQyrDiagram::Paint(IQyrCanvas& ACanvas)
{
    using namespace QyrGridDiaType;
    // Measure with the canvas while painting (Zoom0 may run below).
    const IQyrTextMetrics* saved = FMetrics;
    // The former pointer comes back right after Zoom0, so none to this canvas's metrics stays
    // behind after the call.
    FMetrics = &ACanvas.Metrics();
    ACanvas.SetFont(Font);
    ACanvas.SetOpacity(1);
    Layout(ACanvas.Metrics());
    TQyrDiagramPainter painter(*this, ACanvas);
    painter.Legend(QRectF(0, 0, FWidth, FHeight));
    // A vertical scale of zero counts as a view not fitted yet; the axes and series below need the
    // scale.
    if (FScaleVert == 0)
        Zoom0();
    FMetrics = saved;
    if (FDiaType == dtLine || FDiaType == dtBar || FDiaType == dtSbsBar || FDiaType == dtStack) {
        painter.ValueAxis();
        painter.DayAxis();
    }
    switch (FDiaType) {
    case dtLine: painter.Lines(); break;
    case dtBar: painter.Bars(false); break;
    case dtSbsBar: painter.Bars(true); break;
    case dtStack: painter.Stack(); break;
    default: break;
    }
    // The painters leave the opacity of their last stroke on the canvas.
    ACanvas.SetOpacity(1);
    // Comes last, when this diagram's layout and scales are settled for the other to take over.
    if (FLinkedDiagram)
        FLinkedDiagram->AdoptView(*this);
}

// --- legend ------------------------------------------------------------------------------------

void TQyrDiagramPainter::Entry(double AX, double AY, const TQyrDiaColumn* AColumn)
{
    C.SetOpacity(1);
    C.FillRect(QRectF(AX, AY + 4, 10, 10), AColumn->Color);
    C.DrawText(QRectF(AX + 15, AY, D.FColumnWidth - 15, FH), AColumn->Caption, D.FontColor, LeftMiddle);
}

void TQyrDiagramPainter::Legend(const QRectF& R)
{
    using namespace QyrDiaLegendPos;
    const TQyrDiaColumns& columns = *D.FColumns;
    if (D.FLegendPos == lpLeft || D.FLegendPos == lpRight) {
        // Layout has already moved the plot's right edge in by the column width, so a right legend
        // starts just beyond it.
        const double x = D.FLegendPos == lpRight ? D.FRectDia.right() + 2 : R.left() + 2;
        double y = R.top() + 5;
        for (int k = 1; k < columns.Count(); ++k) {
            Entry(x, y, columns.Items(k));
            y += 1.2 * FH;
        }
        // The mouse readout shows only if the entries end at least one font height above its first
        // line. With FH = 10, height 200 and three entries, y ends at 41, well above the limit of
        // 152.5.
        if (y < R.bottom() - 4.75 * FH && D.FHasMouse) {
            const double v = D.YToValue(D.FMouseY);
            const double d = D.XToDay(D.FMouseX);
            const double w = D.FColumnWidth - 15;
            // Value and day are tested separately, so a mouse position outside one window still
            // shows the other reading.
            if (D.FMinValueZoom <= v && v <= D.FMaxValueZoom)
                C.DrawText(QRectF(x + 15, R.bottom() - 3.75 * FH, w, FH), FormatFloat(QStringLiteral("0.00"), v),
                           D.FontColor, LeftMiddle);
            if (D.FMinDateZoom <= d && d <= D.FMaxDateZoom)
                C.DrawText(QRectF(x + 15, R.bottom() - 2.5 * FH, w, FH),
                           FormatDateTime(QStringLiteral("dd.mm.yyyy"), d), D.FontColor, LeftMiddle);
        }
    } else if (D.FLegendPos == lpBottom || D.FLegendPos == lpTop) {
        const int perRow = std::max(1, int(std::trunc(R.width() / D.FColumnWidth)));
        const double blockTop = D.FLegendPos == lpBottom ? R.bottom() - 5 - D.FLegendHeight : 5;
        // k counts entries, not series, hence k + 1. At four a row, k = 5 is series 6 in the
        // second column of the second row.
        for (int k = 0; k + 1 < columns.Count(); ++k)
            Entry((k % perRow) * D.FColumnWidth + 5, blockTop + (k / perRow) * 1.2 * FH, columns.Items(k + 1));
    }
}

// --- value axis ---------------------------------------------------------------------------------------

void TQyrDiagramPainter::ValueLine(double AY, double AValue, bool AStrong, bool ALabelled)
{
    // Callers may pass lines outside the window; they are dropped here. The lowest 1.4 font
    // heights are kept free for the day labels.
    if (!(D.FRectDia.top() < AY && AY < D.FRectDia.bottom() - 1.4 * FH))
        return;
    C.SetOpacity(AStrong ? 1 : 0.66);
    C.DrawLine(QPointF(D.FDiaLeft, AY), QPointF(D.FRectDia.right() - 4, AY), D.FontColor, 1);
    if (ALabelled)
        C.DrawText(QRectF(D.LeftEdge() + 4, AY - 1.2 * FH, D.FDiaLeft - D.LeftEdge() - 4, 2.4 * FH),
                   FormatFloat(QStringLiteral("0"), AValue),
                   D.FontColor, LeftMiddle);
}

void TQyrDiagramPainter::ValueAxis()
{
    if (D.FMinValue > D.FMaxValue)
        return;   // no rows: no value range
    const double y0 = D.ValueToY(0);
    const double yMax = D.ValueToY(D.FMaxValue);
    const double yMin = D.ValueToY(D.FMinValue);
    ValueLine(yMax, D.FMaxValue, true, true);
    ValueLine(yMin, D.FMinValue, true, true);
    // Zero gets its own line only if it is clear of both extremes, and its label only at twice
    // that distance. With FH = 12, a gap of 20 gives a bare line, a gap of 30 a labelled one.
    if (std::abs(y0 - yMax) > FH && std::abs(y0 - yMin) > FH)
        ValueLine(y0, 0, true, std::abs(y0 - yMax) > 2 * FH && std::abs(y0 - yMin) > 2 * FH);

    const double span = D.FMaxValueZoom - D.FMinValueZoom;
    // An infinite or NaN span would never pass the test of the step search, which would then run
    // forever.
    if (!std::isfinite(span) || !std::isfinite(D.FMinValueZoom))
        return;
    // Aims at one grid line per five font heights: height 300 with FH = 12 gives n = 5.
    const double n = std::max(1.0, RoundHalfEven(D.FRectDia.height() / (5 * FH)));
    int k = 1;
    // Finds the first step that gives fewer than n intervals, then goes one back. For span 1000
    // and n = 5, step 200 gives 5 and 500 gives 2, so 200 is used. Starting at 1 keeps k - 1
    // valid.
    while (!(span / (StepTenThousandths(k) / 10000) < n))
        ++k;
    const double stepTT = StepTenThousandths(k - 1);
    const double step = stepTT / 10000;
    // The window's ends in tenths of a step, rounded so that floating-point noise can't lose a
    // line on the border: a window from 200.0000001 at step 200 gives 10, and the line at 200
    // stays.
    const double a = RoundHalfEven(D.FMinValueZoom * 10 / step);
    const double b = RoundHalfEven(D.FMaxValueZoom * 10 / step);
    for (double j = std::ceil(a / 10) * 10; j <= b; j += 10) {
        // Rounding in ten-thousandths clears the residue of the multiplication: three steps of 0.1
        // give 3000, so exactly the 0.3 of a literal.
        const double v = RoundHalfEven(j / 10 * stepTT) / 10000;
        const double y = D.ValueToY(v);
        // Grid lines give way to the strong lines: beyond 1.25 font heights they get a label, down
        // to 0.4 only the line, and closer they are left out.
        const double nearest = std::min({std::abs(y - yMax), std::abs(y - yMin), std::abs(y - y0)});
        if (nearest > 1.25 * FH)
            ValueLine(y, v, false, true);
        else if (nearest > 0.4 * FH)
            ValueLine(y, v, false, false);
    }
}

// --- day axis -------------------------------------------------------------------------------------------

void TQyrDiagramPainter::DayTick(double AX, const QString& AText, double AOpacity, bool ALabelled)
{
    if (!(D.FDiaLeft - 1 < AX && AX < D.FRectDia.right()))
        return;
    const QRectF& r = D.FRectDia;
    C.SetOpacity(AOpacity);
    C.DrawLine(QPointF(AX, r.top() + 0.25 * FH), QPointF(AX, r.bottom() - 1.25 * FH), D.FontColor, 1);
    if (ALabelled) {
        // The box is two full dates wide and centred on the tick, so a long label fits as well as
        // a short one.
        const double wl = M.TextWidth(D.Font, QStringLiteral("31.12.2022"));
        C.DrawText(QRectF(AX - wl, r.bottom() - 1.4 * FH, 2 * wl, 1.2 * FH), AText, D.FontColor, Centred);
    }
}

void TQyrDiagramPainter::DayAxis()
{
    // Without a date axis there are no days to mark.
    if (!D.HasDateAxis())
        return;
    const QString longFormat = QStringLiteral("dd.mm.yyyy");
    const double wl = M.TextWidth(D.Font, QStringLiteral("31.12.2022"));
    const double ws = M.TextWidth(D.Font, QStringLiteral("31.12"));
    // A day covers the span from its number to the next, so the tick belongs at its middle, where
    // Lines also puts its points.
    const double xFirst = D.DayToX(D.FMinDateZoom + 0.5);
    const double xLast = D.DayToX(D.FMaxDateZoom + 0.5);
    DayTick(xFirst, FormatDateTime(longFormat, D.FMinDateZoom), 1, true);
    DayTick(xLast, FormatDateTime(longFormat, D.FMaxDateZoom), 1, true);

    const double span = D.FMaxDateZoom - D.FMinDateZoom;
    const double room = D.HorzRoom();
    if (room <= 0 || !std::isfinite(span))
        return;
    // Days hidden under one short and one full label; they choose the tick density below. With 365
    // days on 730 units, a short label of 30 gives ds = 15, which marks month starts only.
    const double ds = span * ws / room;
    const double dl = span * wl / room;
    if (ds >= 20 && dl >= 360)
        return;   // no day gets a tick
    const double last = std::trunc(D.FMaxDateZoom);
    for (double day = std::trunc(D.FMinDateZoom); day <= last; ++day) {
        const QDate date = QDateFromDateTime(day);
        const int weekday = date.dayOfWeek();
        const bool weekend = weekday >= 6;
        const bool firstOfMonth = date.day() == 1;
        const bool newYear = firstOfMonth && date.month() == 1;
        bool draw = true;
        bool labelled = false;
        bool withYear = false;
        double opacity = 0.66;
        // A day is more than two short labels wide here, so each can carry its own.
        if (ds < 0.5) {
            labelled = true;
        } else if (ds < 3) {
            // Weeks still have room: Mondays carry the label and weekends fade.
            if (weekend)
                opacity = 0.2;
            else
                labelled = weekday == 1;
        } else if (ds < 6) {
            if (firstOfMonth) {
                labelled = true;
                opacity = 1;
            } else
                opacity = weekend ? 0.2 : 0.5;
        } else if (ds < 20) {
            // Days are too narrow from here on, so only month starts remain.
            draw = firstOfMonth;
            labelled = firstOfMonth;
            opacity = newYear ? 1 : 0.66;
        } else if (dl < 100) {
            // Month labels would collide now; January 1 alone is labelled, with its year.
            draw = firstOfMonth;
            labelled = withYear = newYear;
            opacity = newYear ? 1 : 0.66;
        } else {
            // January is missing because newYear covers it.
            const bool quarter = firstOfMonth && (date.month() == 4 || date.month() == 7 || date.month() == 10);
            draw = newYear || quarter;
            labelled = withYear = newYear;
            opacity = newYear ? 1 : 0.66;
        }
        if (!draw)
            continue;
        const double x = D.DayToX(day + 0.5);
        const double toFirst = std::abs(x - xFirst);
        const double toLast = std::abs(x - xLast);
        // Leaves the two end ticks alone, and keeps the first and last day from being drawn a
        // second time.
        if (toFirst <= 5 || toLast <= 5)
            continue;
        QString text;
        if (labelled) {
            text = withYear ? FormatDateTime(longFormat, day) : FormatDateTime(QStringLiteral("dd.mm"), day);
            // The end label reaches wl / 2 inward and this one half its own width; the other half
            // is spare space. If it doesn't fit, the tick stays without text.
            const double need = M.TextWidth(D.Font, text) + wl / 2;
            labelled = need < toFirst && need < toLast;
        }
        DayTick(x, text, opacity, labelled);
    }
}

// --- series -------------------------------------------------------------------------------------------------

bool TQyrDiagramPainter::Walk(int& AFirst, int& ALast) const
{
    // A missing label gives -1, which is why the painters skip positions below zero. They place
    // row i at i - first days after the window's start, so the rows must be consecutive days.
    AFirst = D.IndexOfLabel(TQyrDiagram::DayLabel(D.FMinDateZoom));
    ALast = D.IndexOfLabel(TQyrDiagram::DayLabel(D.FMaxDateZoom));
    return ALast >= AFirst && D.FColumns->Count() > 1;
}

void TQyrDiagramPainter::Bar(double AX0, double ATop, double AX1, double ABottom, const TQyrDiaColumn* AColumn)
{
    // y grows downward, so a visible bar has the smaller top. Empty, upside-down and hair-thin
    // bars end here, as does any NaN.
    if (!(ATop - ABottom < -0.3))
        return;
    C.SetOpacity(AColumn->Alpha);
    C.FillRect(QRectF(QPointF(AX0, ATop), QPointF(AX1, ABottom)), AColumn->Color);
}

void TQyrDiagramPainter::Lines()
{
    int first = 0, last = 0;
    if (!Walk(first, last))
        return;
    // Strokes grow with the root of the plot height: 400 gives 2.
    const double width = std::max(1.0, std::sqrt(D.FRectDia.height() / 100));
    const int rows = D.RowCount();
    for (int k = 1; k < D.FColumns->Count(); ++k) {
        const TQyrDiaColumn* column = D.FColumns->Items(k);
        C.SetOpacity(column->Alpha);
        bool started = false;
        QPointF previous;
        for (int i = first; i <= last; ++i) {
            if (i < 0 || i >= rows)
                continue;
            const std::vector<double>& cells = D.Row(i)->Cells;
            // A row with fewer cells than series counts as 0 for the rest.
            const double value = size_t(k) < cells.size() ? cells[size_t(k)] : 0;
            const double o = i - first + D.FMinDateZoom;
            // Not clamped, unlike the bars: a segment that leaves the value window keeps its true
            // slope.
            const QPointF point(D.DayToX(o + 0.5), D.ValueToY(value));
            if (started)
                C.DrawLine(previous, point, column->Color, width);
            previous = point;
            started = true;
        }
    }
}

void TQyrDiagramPainter::Bars(bool ASideBySide)
{
    int first = 0, last = 0;
    if (!Walk(first, last))
        return;
    const int rows = D.RowCount();
    const int series = D.FColumns->Count() - 1;
    for (int i = first; i <= last; ++i) {
        if (i < 0 || i >= rows)
            continue;
        const std::vector<double>& cells = D.Row(i)->Cells;
        const double o = i - first + D.FMinDateZoom;
        for (int j = 1; j <= series; ++j) {
            double x0 = 0, x1 = 0;
            if (ASideBySide) {
                // The day is shared equally: of three series, the second runs from 1/3 to 2/3.
                x0 = D.DayToX(o + double(j - 1) / series);
                x1 = D.DayToX(o + double(j) / series);
            } else {
                // Each series fills the whole day, later ones over earlier ones. The small
                // overhang closes the seams between neighbouring days.
                x0 = D.DayToX(o - 0.01) - 0.25;
                x1 = D.DayToX(o + 1.01) + 0.25;
            }
            const double v = size_t(j) < cells.size() ? cells[size_t(j)] : 0;
            const double yv = D.ValueToY(Clamp(v));
            // With zero outside the window, bars start at its edge: in a window of 100 to 200, 150
            // reaches from 100 to 150, while 50 collapses to nothing.
            const double y0 = D.ValueToY(Clamp(0));
            // A negative value hangs below the zero line, so the edges swap to keep the top first.
            if (v > 0)
                Bar(x0, yv, x1, y0, D.FColumns->Items(j));
            else
                Bar(x0, y0, x1, yv, D.FColumns->Items(j));
        }
    }
}

void TQyrDiagramPainter::Stack()
{
    int first = 0, last = 0;
    if (!Walk(first, last))
        return;
    const int rows = D.RowCount();
    for (int i = first; i <= last; ++i) {
        if (i < 0 || i >= rows)
            continue;
        const std::vector<double>& cells = D.Row(i)->Cells;
        const double o = i - first + D.FMinDateZoom;
        const double x0 = D.DayToX(o - 0.01) - 0.25;
        const double x1 = D.DayToX(o + 1.01) + 0.25;
        double sum = 0;
        for (int j = 1; j < D.FColumns->Count(); ++j) {
            // The base is the clamped sum before this cell: with 10 and 20 in a window of 0 to 25,
            // the second piece runs from 10 to 25.
            const double base = D.ValueToY(Clamp(sum));
            sum += size_t(j) < cells.size() ? cells[size_t(j)] : 0;
            Bar(x0, D.ValueToY(Clamp(sum)), x1, base, D.FColumns->Items(j));
        }
    }
}
