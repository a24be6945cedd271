// The client's log view against QPlainTextEdit, offscreen, in the same run:
// 100,000 AddLogLine calls with the limit 10,000 (size choice "10000")
// against 100,000 QPlainTextEdit::appendPlainText calls with a maximum block
// count of 10,000, each followed by the event processing that paints the
// result. Goal: the ratio at most 1. The ratio compares median CPU times of
// 7 runs. Runs offscreen unless QT_QPA_PLATFORM names another platform.

#include "client/QyrFonts.h"
#include "client/QyrLogView.h"

#include "bench/QyrBenchMedians.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int Lines = 100000;

void BM_LogViewAddLogLine(benchmark::State& AState)
{
    for (auto _ : AState) {
        TQyrLogView view;
        view.cmbLogMax->setCurrentIndex(2);
        view.resize(800, 600);
        view.show();
        for (int i = 0; i < Lines; ++i)
            view.AddLogLine(QStringLiteral("I"), QStringLiteral("log line number %1 of the run").arg(i));
        QApplication::processEvents();
        view.repaint();
        benchmark::DoNotOptimize(view.Model().Count());
    }
}

void BM_PlainTextEditAppend(benchmark::State& AState)
{
    for (auto _ : AState) {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.setMaximumBlockCount(10000);
        edit.resize(800, 600);
        edit.show();
        const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        for (int i = 0; i < Lines; ++i)
            edit.appendPlainText(time + QStringLiteral(" - I - ") +
                                 QStringLiteral("log line number %1 of the run").arg(i));
        QApplication::processEvents();
        edit.repaint();
        benchmark::DoNotOptimize(edit.blockCount());
    }
}

BENCHMARK(BM_LogViewAddLogLine)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainTextEditAppend)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QyrBenchClientEnvironment(QYR_BUILD_ICON_FONT_DIR);
    QApplication app(argc, argv);
    TQyrFonts::Load();
    return QyrRunMedianBenchmarks(argc, argv, [](const TQyrMedianReporter& reporter) {
        std::printf("\nlog view / QPlainTextEdit (CPU, median): %.3f (goal <= 1)\n",
                    reporter.Ratio("BM_LogViewAddLogLine", "BM_PlainTextEditAppend"));
    });
}
