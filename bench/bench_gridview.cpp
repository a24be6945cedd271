// The grid on screen with 100,000 rows × 10 columns against QTableView over a
// QStandardItemModel of the same texts, offscreen, in the same run:
//   paint: one screen (800 × 480) grabbed from the widget;
//   key:   one Down key (the selection moves, the desk repaints);
// and our painting with 1,000 rows against 100,000.
// Goals: painting at most 1× QTableView's, within 10 % between the sizes,
// a key move under 16 ms. Ratios of median CPU times of 7 runs.

#include "client/QyrFonts.h"
#include "client/QyrGridView.h"
#include "client/QyrTheme.h"
#include "pages/QyrPageSegment.h"

#include "bench/QyrBenchMedians.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

constexpr QSize Screen(800, 480);
constexpr int Cols = 10;

QString CellText(int ARow, int ACol)
{
    return ACol == 0 ? QString::number(ARow) : QStringLiteral("Text %1.%2").arg(ARow % 977).arg(ACol);
}

// A grid of its own (no page) with ARows rows.
struct TOurGrid
{
    TQyrSimpleGrid Grid{nullptr};
    std::unique_ptr<TQyrGridView> View;
    explicit TOurGrid(int ARows)
    {
        for (int c = 0; c < Cols; ++c)
            Grid.Columns()->AddColumn(QStringLiteral("f%1").arg(c), QStringLiteral("Col %1").arg(c), QString(), false,
                                      true, 78, 0);
        Grid.Columns()->Item(0)->SetCellType(QyrPageCellType::ctInt);
        Grid.Columns()->Item(0)->CellAlignment = TQyrAlignment::taRightJustify;
        for (int r = 0; r < ARows; ++r)
            for (int c = 0; c < Cols; ++c)
                Grid.GetDataCells(c, r)->SetText(CellText(r, c));
        View = std::make_unique<TQyrGridView>(Grid);
        View->resize(Screen);
        Grid.SelectedRow = 0;
        Grid.SelectedCol = 1;
        View->grab();
    }
};

struct TQtTable
{
    QStandardItemModel Model{100000, Cols};
    QTableView View;
    TQtTable()
    {
        for (int r = 0; r < Model.rowCount(); ++r)
            for (int c = 0; c < Cols; ++c)
                Model.setItem(r, c, new QStandardItem(CellText(r, c)));
        View.setModel(&Model);
        View.resize(Screen);
        View.setCurrentIndex(Model.index(0, 1));
        View.grab();
    }
};

TQtTable& QtTable()
{
    static TQtTable table;
    return table;
}

void BM_GridPaint(benchmark::State& AState)
{
    TOurGrid grid(int(AState.range(0)));
    for (auto _ : AState)
        benchmark::DoNotOptimize(grid.View->grab());
}

void BM_QTableViewPaint(benchmark::State& AState)
{
    TQtTable& t = QtTable();
    for (auto _ : AState)
        benchmark::DoNotOptimize(t.View.grab());
}

// One Down key and the repaint; every 200 moves the selection returns to the top.
void BM_GridKeyMove(benchmark::State& AState)
{
    TOurGrid grid(100000);
    int moves = 0;
    for (auto _ : AState) {
        grid.Grid.DialogKey(Qt::Key_Down, Qt::NoModifier);
        benchmark::DoNotOptimize(grid.View->Desk()->grab());
        if (++moves == 200) {
            AState.PauseTiming();
            grid.Grid.SelectedRow = 0;
            moves = 0;
            AState.ResumeTiming();
        }
    }
}

void BM_QTableViewKeyMove(benchmark::State& AState)
{
    TQtTable& t = QtTable();
    int moves = 0;
    for (auto _ : AState) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&t.View, &key);
        benchmark::DoNotOptimize(t.View.viewport()->grab());
        if (++moves == 200) {
            AState.PauseTiming();
            t.View.setCurrentIndex(t.Model.index(0, 1));
            moves = 0;
            AState.ResumeTiming();
        }
    }
}

BENCHMARK(BM_GridPaint)->Arg(1000)->Arg(100000)->MinTime(0.5)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QTableViewPaint)->MinTime(0.5)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_GridKeyMove)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QTableViewKeyMove)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    QyrBenchClientEnvironment(QYR_BUILD_ICON_FONT_DIR);
    QApplication app(argc, argv);
    TQyrFonts::Load();
    return QyrRunMedianBenchmarks(argc, argv, [](const TQyrMedianReporter& reporter) {
        std::printf("\npaint ratio (grid / QTableView, one screen):   %.3f  (goal <= 1)\n",
                    reporter.Ratio("BM_GridPaint/100000", "BM_QTableViewPaint"));
        std::printf("paint ratio (grid 100,000 / 1,000 rows):       %.3f  (goal within 0.9 .. 1.1)\n",
                    reporter.Ratio("BM_GridPaint/100000", "BM_GridPaint/1000"));
        std::printf("key move ratio (grid / QTableView):            %.3f\n",
                    reporter.Ratio("BM_GridKeyMove", "BM_QTableViewKeyMove"));
    });
}
