// The form module's console and page skeleton, in interactive mode with the
// module's headless views. BM_Cout and BM_Setval run the same number of
// lines in the same regime; their ratio is the console's cost over the
// interpreter's own rate, and 10,000, 100,000 and 300,000 lines show whether
// the time stays linear in the line count.

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrLineCache.h"
#include "interp/QyrRuntime.h"
#include "modules/frm/QyrFrmModule.h"
#include "modules/var/QyrVarModule.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <memory>

using namespace QyrInterType;

namespace {

// One runtime for the benchmarks: the worker's user-interface service,
// which asks nobody (the console is built with ncd=Y).
TQyrRuntime& Runtime()
{
    static TQyrRuntime runtime;
    static const bool registered = [] {
        QyrRegisterFrmModule(runtime.Context().Modules());
        QyrRegisterVarModule(runtime.Context().Modules());
        return true;
    }();
    (void)registered;
    return runtime;
}

std::unique_ptr<TQyrInterpreter> ClientRoot()
{
    SetProcessInterType(itClient);
    auto root = std::make_unique<TQyrInterpreter>(itClient, &Runtime().Context());
    TQyrInterpreterModuleList::CreateModule(root.get());
    root->OnLog = [](TQyrInterpreter*, const QString&, const QString&) {};
    return root;
}

TQyrFrmModule& Frm(TQyrInterpreter& ARoot)
{
    return *dynamic_cast<TQyrFrmModule*>(ARoot.GetModule(QStringLiteral("frm")));
}

QStringList Lines(const QString& APattern, int ACount)
{
    QStringList lines;
    lines.reserve(ACount);
    for (int i = 0; i < ACount; ++i)
        lines << APattern.arg(i);
    return lines;
}

// Two regimes for the same number of lines: warm runs the same command text
// again (its lines were taken apart on the first run, as in a loop or a
// command run once per row), cold runs lines never seen before (each one is
// taken apart as it runs). Each benchmark builds its console first.
enum TRegime { rgWarm, rgCold };

std::unique_ptr<TQyrInterpreter> RunLines(benchmark::State& AState, const QString& APattern, bool AConsoleEachRun)
{
    auto root = ClientRoot();
    const int count = int(AState.range(0));
    const bool cold = AState.range(1) == rgCold;
    root->Execute(QStringLiteral("#frm y=console ncd=Y"), false);
    QStringList lines = Lines(APattern.arg(QStringLiteral("w%1")), count);
    if (!cold)
        root->ExecuteCode(lines);
    int run = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        if (AConsoleEachRun)
            root->Execute(QStringLiteral("#frm y=console ncd=Y"), false);
        if (cold) {
            // Nothing of earlier runs is kept: a run's parsed lines would
            // otherwise stay with its compiled code.
            root->LineCache().Clear();
            lines = Lines(APattern.arg(QStringLiteral("r%1_").arg(++run) + QStringLiteral("%1")), count);
        }
        AState.ResumeTiming();
        root->ExecuteCode(lines);
    }
    AState.SetItemsProcessed(AState.iterations() * count);
    root->LineCache().Clear();
    return root;
}

void BM_Cout(benchmark::State& AState)
{
    const auto root = RunLines(AState, QStringLiteral("#cout c=line%1 m=1000"), true);
    if (Frm(*root).ConsoleMemo()->Lines().size() != 1000)
        AState.SkipWithError("the console does not hold 1,000 lines");
}
BENCHMARK(BM_Cout)
    ->ArgsProduct({{10000, 100000, 300000}, {rgWarm, rgCold}})
    ->ArgNames({"lines", "cold"})
    ->Unit(benchmark::kMillisecond);

void BM_Setval(benchmark::State& AState)
{
    RunLines(AState, QStringLiteral("#setval n=1 z=line%1"), false);
}
BENCHMARK(BM_Setval)
    ->ArgsProduct({{10000, 100000, 300000}, {rgWarm, rgCold}})
    ->ArgNames({"lines", "cold"})
    ->Unit(benchmark::kMillisecond);

void BM_PageBuild(benchmark::State& AState)
{
    auto root = ClientRoot();
    QStringList code{QStringLiteral("#frm y=treepage"), QStringLiteral("#page n=bench")};
    for (int d = 0; d < 20; ++d) {
        code << QStringLiteral("#page_prim sz=200");
        for (int c = 0; c < 10; ++c)
            code << QStringLiteral("#page_cat c=\"Category %1.%2\" sz=80").arg(d).arg(c);
    }
    code << QStringLiteral("#page_ready");
    for (auto _ : AState) {
        root->ExecuteCode(code);
        Frm(*root).Page()->Resize(1200, 900);
    }
    if (Frm(*root).Page()->PrimaryDivs()->Count() != 20)
        AState.SkipWithError("the page does not hold 20 divisions");
}
BENCHMARK(BM_PageBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
