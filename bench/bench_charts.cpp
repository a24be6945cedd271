// Diagrams and maps on the QPainter canvas against the plain QPainter loops
// that draw the same lines, glyphs and captions (the floors), offscreen:
//   diagram: ten years of days × 5 series, Prepare plus one paint of
//            1200 × 400 (series 0 the days), against 5 polylines of the
//            same points with the same pens (and, for reference, the same
//            points as single line segments, as the painter draws them);
//   map:     MapRefresh of 2,000 check items with captions on a
//            2000 × 1500 picture, against copying the picture and drawing
//            the same glyphs and captions;
//   zoom:    one ZoomInOut step of that map and the desk's repaint at
//            800 × 600 (goal under 16 ms).
// Goals: both ratios at most 2. Ratios compare median CPU times of 7 runs.

#include "client/QyrFonts.h"
#include "client/QyrImageRaster.h"
#include "client/QyrPainterCanvas.h"
#include "data/QyrDataCache.h"
#include "pages/QyrDiagram.h"
#include "pages/QyrMap.h"
#include "pages/QyrSimpleGrid.h"
#include "platform/QyrBitmap.h"
#include "base/QyrFormat.h"

#include "bench/QyrBenchMedians.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// 2015 to 2024 hold three leap days (2016, 2020, 2024), so 10 × 365 + 3 = 3653 days.
constexpr int Days = 3653;
constexpr int Series = 5;
const QSize DiagramSize(1200, 400);

// Series k swings 50 around 100 × k, so series 1 to 5 stay within 50 to 550. DiagramFloor's scale
// relies on that range.
double Value(int ASeries, int ADay)
{
    return 100 * ASeries + 50 * std::sin(ADay / (20.0 + ASeries));
}

// Column 0 is the date and columns 1 to Series the values, so the series number is also the cell
// index in each row.
std::unique_ptr<TQyrDiagram> TenYears()
{
    auto dia = std::make_unique<TQyrDiagram>(nullptr);
    dia->SetDiaType(TQyrGridDiaType::dtLine);
    dia->Columns()->AddColumn(QStringLiteral("d"), QStringLiteral("Tag"), 0xFF000000)->ColumnType =
        TQyrDiaColumnType::dtDate;
    // The colour product is unsigned 32-bit and wraps: for k = 2 it is 0xFE204060. DiagramFloor
    // uses the same expression, so both sides draw with the same colours.
    for (int k = 1; k <= Series; ++k)
        dia->Columns()->AddColumn(QStringLiteral("v"), QStringLiteral("Reihe %1").arg(k), 0xFF102030 * k)->Alpha = 1;
    const TDateTime first = EncodeDate(2015, 1, 1);
    for (int d = 0; d < Days; ++d) {
        TQyrDiaRow* row = dia->AddRowSl(TQyrDiagram::DayLabel(first + d));
        row->Cells[0] = first + d;
        for (int k = 1; k <= Series; ++k)
            row->Cells[size_t(k)] = Value(k, d);
    }
    dia->Resize(DiagramSize.width(), DiagramSize.height());
    return dia;
}

// Each iteration gets a freshly built diagram, so Prepare starts without results of an earlier
// pass. Building the rows and clearing the image happen while the timer is paused.
void BM_DiagramPrepareAndPaint(benchmark::State& AState)
{
    QImage image(DiagramSize, QImage::Format_ARGB32_Premultiplied);
    // Declared outside the loop because each diagram is handed a pointer to it; it has to outlive
    // them.
    TQyrFontMetrics metrics;
    for (auto _ : AState) {
        AState.PauseTiming();
        std::unique_ptr<TQyrDiagram> dia = TenYears();
        dia->SetMetrics(&metrics);
        image.fill(Qt::white);
        AState.ResumeTiming();
        dia->Prepare();
        QPainter painter(&image);
        TQyrPainterCanvas canvas(painter);
        dia->Paint(canvas);
    }
}

// The floors: the same points as one polyline a series, or as single line
// segments the way the diagram's painter draws them.
void DiagramFloor(benchmark::State& AState, bool ASegments)
{
    QImage image(DiagramSize, QImage::Format_ARGB32_Premultiplied);
    // At height 400 the pen is sqrt(4) = 2 pixels wide.
    const double width = std::sqrt(DiagramSize.height() / 100.0);
    // The fixed margins leave 1160 × 370 pixels for the curves: about 0.32 pixels a day and 0.62 a
    // unit of value.
    const double sx = (DiagramSize.width() - 40.0) / Days;
    const double sy = (DiagramSize.height() - 30.0) / 600;
    // The values are at hand, as the diagram's rows hold them.
    std::vector<QPolygonF> lines(Series + 1);
    // Index 0 stays empty so that k means the same as in TenYears. Day 0 of series 1 has the value
    // 100 and lands at x = 36.16, y = 7.5 + 450 × 370 / 600 = 285.
    for (int k = 1; k <= Series; ++k)
        for (int d = 0; d < Days; ++d)
            lines[size_t(k)] << QPointF(36 + (d + 0.5) * sx, 7.5 + (550 - Value(k, d)) * sy);
    for (auto _ : AState) {
        AState.PauseTiming();
        image.fill(Qt::white);
        AState.ResumeTiming();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int k = 1; k <= Series; ++k) {
            painter.setPen(QPen(QColor::fromRgba(0xFF102030 * k), width));
            const QPolygonF& line = lines[size_t(k)];
            // Segments cost 3652 separate drawLine calls a series, while the polyline is handed
            // over in one call.
            if (ASegments)
                for (int d = 1; d < Days; ++d)
                    painter.drawLine(line[d - 1], line[d]);
            else
                painter.drawPolyline(line);
        }
    }
}

void BM_DiagramFloor(benchmark::State& AState)
{
    DiagramFloor(AState, false);
}

void BM_DiagramFloorSegments(benchmark::State& AState)
{
    DiagramFloor(AState, true);
}

// Returns a white picture as PNG bytes rather than pixels, because the bitmap, the floor and the
// file written in main all start from encoded data.
QByteArray Picture(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Lays the items out 50 to a row; the integer division picks the row. Item 1999 is column 49 of
// row 39, at (1912, 1444), still inside the 2000 × 1500 picture.
QPointF Spot(int AItem)
{
    return QPointF(50 + (AItem % 50) * 38, 40 + (AItem / 50) * 36);
}

// The map's rows and the loop in BM_MapFloor must agree on spot, font size, colour, caption and
// the every-third-item check, or the map ratio compares different drawings.
struct TMapBench
{
    TQyrBitmap Bitmap;
    TQyrMap Map{nullptr};

    TMapBench()
    {
        QString error;
        Bitmap.LoadFromData(Picture(2000, 1500), error);
        Map.ItemFields().IsChecked = QString();
        for (int i = 0; i < 2000; ++i) {
            TQyrSgRow* row = Map.GetDataRow(i);
            row->SetPos(Spot(i));
            row->SetFontSize(10);
            row->SetCanCheck(true);
            row->SetIsChecked(i % 3 == 0);
            row->SetCaption(QStringLiteral("R%1").arg(i));
            row->SetCaptionPos(TQyrDiaLegendPos::lpRight);
            row->SetFontColor(TQyrColorValue(0xFF2E7D32));
        }
    }
};

// Built on the first call, which main makes once the application, fonts and image raster are set
// up. All map benchmarks share this one instance, so changes to it carry over from one to the
// next.
TMapBench& MapBench()
{
    static TMapBench bench;
    return bench;
}

void BM_MapRefresh(benchmark::State& AState)
{
    // The background came through the data cache's load and the image raster (main).
    TMapBench& bench = MapBench();
    for (auto _ : AState) {
        bench.Map.MapRefresh();
        benchmark::DoNotOptimize(bench.Map.PaintRaster());
    }
}

void BM_MapFloor(benchmark::State& AState)
{
    // Decoded and converted once, outside the timing; an iteration pays only for the copy, which
    // also keeps glyphs from piling up on the background.
    const QImage back = QImage::fromData(MapBench().Bitmap.Data()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QFont icon = TQyrFonts::ToQFont(TQyrCanvasFont{QStringLiteral("Font Awesome 5 Free Regular"), 10});
    const QFont text = TQyrFonts::ToQFont(TQyrCanvasFont{QString(), 10});
    const QFontMetricsF iconMetrics(icon), textMetrics(text);
    for (auto _ : AState) {
        QImage paint = back.copy();
        QPainter painter(&paint);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor::fromRgba(0xFF2E7D32));
        for (int i = 0; i < 2000; ++i) {
            const QPointF at = Spot(i);
            // All boxes scale with p, a third of the icon font's height. The glyph is centred in a
            // square of 4p around the spot; the caption's box begins p to the right and its centre
            // lies 0.2p above the spot.
            const double p = iconMetrics.height() / 3;
            painter.setFont(icon);
            // The glyph follows the same i % 3 test that sets the row's check in TMapBench.
            painter.drawText(QRectF(at.x() - 2 * p, at.y() - 2 * p, 4 * p, 4 * p), Qt::AlignCenter,
                             QString(QChar(i % 3 == 0 ? 0xF14A : 0xF0C8)));
            painter.setFont(text);
            const QString caption = QStringLiteral("R%1").arg(i);
            const double w = textMetrics.horizontalAdvance(caption);
            painter.drawText(QRectF(at.x() + p, at.y() - 2.4 * p, 1.5 * p + w, 4.4 * p), Qt::AlignCenter, caption);
        }
    }
}

// Resizes and zooms the shared map; Zoom0 gives each repetition the same starting point.
void BM_MapZoomStep(benchmark::State& AState)
{
    TMapBench& bench = MapBench();
    bench.Map.Resize(800, 600);
    bench.Map.Zoom0();
    QImage desk(800, 600, QImage::Format_ARGB32_Premultiplied);
    bool in = true;
    for (auto _ : AState) {
        // 125 and 80 per cent cancel out (1.25 × 0.8 = 1), so alternating them keeps the scale
        // from drifting however many iterations run.
        bench.Map.ZoomInOut(in ? 125 : 80);
        in = !in;
        QPainter painter(&desk);
        TQyrPainterCanvas canvas(painter);
        bench.Map.Paint(canvas);
    }
}

// The reporter picks up only the median aggregate, which exists because of the repetitions.
// Without arguments the key in Times is the bare function name, as main looks it up.
BENCHMARK(BM_DiagramPrepareAndPaint)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_DiagramFloorSegments)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_DiagramFloor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MapRefresh)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MapFloor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
// Registered last, since it leaves the shared map at 800 × 600.
BENCHMARK(BM_MapZoomStep)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin when the QApplication is constructed, so the variable must be
    // set before that.
    QyrBenchClientEnvironment(QYR_BUILD_ICON_FONT_DIR);
    QApplication app(argc, argv);
    // Fonts need the QApplication, and must be loaded before anything is measured or drawn with
    // them.
    TQyrFonts::Load();
    TQyrImageRasterFactory::Install();
    // The map's background, decoded as the client decodes it.
    {
        TMapBench& bench = MapBench();
        // The folder and its file are deleted at the end of this block, before the benchmarks run,
        // so the picture has to be read by then.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("plan.png"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bench.Bitmap.Data());
        // Closing flushes the buffered bytes, so the map finds a complete file under that name.
        out.close();
        bench.Map.SetPictureFileName(file);
    }
    // The summary runs after the last benchmark. If a command line filter leaves one side out, its
    // ratio prints as -1.000.
    return QyrRunMedianBenchmarks(argc, argv, [](const TQyrMedianReporter& reporter) {
        std::printf("\ndiagram ratio (Prepare + paint / polylines): %.3f  (goal <= 2)\n",
                    reporter.Ratio("BM_DiagramPrepareAndPaint", "BM_DiagramFloor"));
        std::printf("diagram ratio (Prepare + paint / segments):  %.3f\n",
                    reporter.Ratio("BM_DiagramPrepareAndPaint", "BM_DiagramFloorSegments"));
        std::printf("map ratio (MapRefresh / plain glyph loop):    %.3f  (goal <= 2)\n",
                    reporter.Ratio("BM_MapRefresh", "BM_MapFloor"));
        // The time is in milliseconds because the benchmark's unit is; the count check keeps at()
        // from throwing when the zoom benchmark did not run.
        std::printf("zoom step with repaint (median CPU):          %.2f ms  (goal < 16 ms)\n",
                    reporter.Times.count("BM_MapZoomStep") ? reporter.Times.at("BM_MapZoomStep") : -1.0);
    });
}
