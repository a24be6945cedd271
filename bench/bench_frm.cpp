// The form module's console and page skeleton, in interactive mode with the
// module's headless views. BM_Cout and BM_Setval run the same number of
// lines; their ratio is the console's cost over the interpreter's own rate,
// and BM_Cout at 10,000 and 100,000 lines shows the trimming stays linear.

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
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

void BM_Cout(benchmark::State& AState)
{
    auto root = ClientRoot();
    const QStringList lines = Lines(QStringLiteral("#cout c=line%1 m=1000"), int(AState.range(0)));
    for (auto _ : AState) {
        AState.PauseTiming();
        // A console without a question; the missing right only adds a line.
        root->Execute(QStringLiteral("#frm y=console ncd=Y"), false);
        AState.ResumeTiming();
        root->ExecuteCode(lines);
    }
    if (Frm(*root).ConsoleMemo()->Lines().size() != 1000)
        AState.SkipWithError("the console does not hold 1,000 lines");
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_Cout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Setval(benchmark::State& AState)
{
    auto root = ClientRoot();
    root->Execute(QStringLiteral("#frm y=console ncd=Y"), false);
    const QStringList lines = Lines(QStringLiteral("#setval n=1 z=line%1"), int(AState.range(0)));
    for (auto _ : AState)
        root->ExecuteCode(lines);
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_Setval)->Arg(100000)->Unit(benchmark::kMillisecond);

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
