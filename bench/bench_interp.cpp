// The line loop over 100,000 inline lines mixing #setval, #val_add, $VAL and
// #log into a log sink that discards. compare_tcl.sh runs the same mix in
// tclsh; keep the two in step (see QylScript and the script's generator).

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/QyrEveryModule.h"
#include "interp/QyrRuntime.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <atomic>
#include <cstddef>

// Counts heap allocations (Qt's containers allocate through malloc/realloc).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_realloc(void*, size_t);
static std::atomic<long long> gAllocations{0};
extern "C" void* malloc(size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* realloc(void* p, size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

constexpr int LineCount = 100000;

// Four lines per round; the Tcl script does the same with set, incr, a proc
// call inside a string and a discarding log proc.
QStringList QylLines()
{
    QStringList lines;
    lines.reserve(LineCount);
    for (int i = 0; i < LineCount / 4; ++i) {
        lines << QStringLiteral("#setval n=1 z=abc")
              << QStringLiteral("#val_add n=2 z=1 y=int")
              << QStringLiteral("#log c=\"value $VAL(2)\"")
              << QStringLiteral("#setval n=3 z=$VAL(1)");
    }
    return lines;
}

// Lines without "$" whose keyword is found by hash: the allocation-free path.
QStringList PlainLines()
{
    QStringList lines;
    lines.reserve(LineCount);
    for (int i = 0; i < LineCount / 2; ++i)
        lines << QStringLiteral("#setval n=1 z=abc") << QStringLiteral("#val_add n=2 z=1 y=int");
    return lines;
}

void SetUpRoot(TQyrInterpreter& root)
{
    root.SetName(QStringLiteral("bench"));
    root.OnLog = [](TQyrInterpreter*, const QString&, const QString&) {};
}

// Inline code as a command text, split and run by Execute (what tclsh's
// "source" does with a script file).
void BM_LineLoop(benchmark::State& state)
{
    TQyrInterpreter root(TQyrInterType::itSrvProc);
    SetUpRoot(root);
    const QString code = QylLines().join(QLatin1Char('\n'));
    for (auto _ : state)
        root.Execute(code, false);
    state.SetItemsProcessed(state.iterations() * LineCount);
    state.counters["lines_per_second"] =
        benchmark::Counter(double(LineCount), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time, as tclsh measures its side: on a busy machine CPU time alone
// would leave out the time the process waited for a core.
BENCHMARK(BM_LineLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs known lines again and again and counts the heap allocations per line.
void RunCountingAllocations(benchmark::State& state, const QStringList& lines)
{
    TQyrInterpreter root(TQyrInterType::itSrvProc);
    SetUpRoot(root);
    root.ExecuteCode(lines);  // warm: slot buffers exist, the lines are known
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        root.ExecuteCode(lines);
        allocations += gAllocations.load() - before;
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
    state.counters["allocs_per_line"] = double(allocations) / double(state.iterations() * LineCount);
}

void BM_PlainLinesAllocations(benchmark::State& state) { RunCountingAllocations(state, PlainLines()); }
BENCHMARK(BM_PlainLinesAllocations)->Unit(benchmark::kMillisecond);

// The mixed lines of BM_LineLoop as a code list.
void BM_MixedLinesAllocations(benchmark::State& state) { RunCountingAllocations(state, QylLines()); }
BENCHMARK(BM_MixedLinesAllocations)->Unit(benchmark::kMillisecond);

// A 10-line row command in command buffer 1 run 100,000 times by #loop;
// compare_tcl.sh calls an equivalent Tcl proc as often in a for loop.
constexpr int LoopRows = 100000;

void BM_Loop(benchmark::State& state)
{
    TQyrRuntime runtime;
    QyrRegisterVarModule(runtime.Context().Modules());
    TQyrInterpreter root(TQyrInterType::itSrvProc, &runtime.Context());
    SetUpRoot(root);
    TQyrInterpreterModuleList::CreateModule(&root);
    QStringList setup;
    for (int i = 0; i < 2; ++i) {
        setup << QStringLiteral("#cmd1 #setval n=1 z=abc") << QStringLiteral("#cmd1 #val_add n=2 z=1 y=int")
              << QStringLiteral("#cmd1 #log c=\"value $VAL(2)\"") << QStringLiteral("#cmd1 #setval n=3 z=$VAL(1)");
    }
    setup << QStringLiteral("#cmd1 #val_add n=4 z=2 y=int") << QStringLiteral("#cmd1 #setval n=5 z=$VAL(4)");
    root.ExecuteCode(setup);
    const QStringList loop{QStringLiteral("#loop lf=1 lt=%1 er=1").arg(LoopRows)};
    for (auto _ : state)
        root.ExecuteCode(loop);
    state.SetItemsProcessed(state.iterations() * LoopRows);
    state.counters["rows_per_second"] =
        benchmark::Counter(double(LoopRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Loop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Module keywords with all ten modules registered: each line is handed to
// the module that owns it (var, xml and json, numbered and exact names), and
// one function call goes to a module late in the order.
void BM_ModuleKeywords(benchmark::State& state)
{
    TQyrRuntime runtime;
    TQyrInterpreterModuleList& modules = runtime.Context().Modules();
    QyrRegisterEveryModule(modules);
    TQyrInterpreter root(TQyrInterType::itSrvProc, &runtime.Context());
    SetUpRoot(root);
    TQyrInterpreterModuleList::CreateModule(&root);
    QStringList lines;
    lines.reserve(LineCount);
    for (int i = 0; i < LineCount / 4; ++i) {
        lines << QStringLiteral("#setvar n=a z=1") << QStringLiteral("#xml_clearall")
              << QStringLiteral("#json_clearall") << QStringLiteral("#text_clear2 $LOW(Abc)");
    }
    root.ExecuteCode(lines);
    for (auto _ : state)
        root.ExecuteCode(lines);
    state.SetItemsProcessed(state.iterations() * LineCount);
    state.counters["lines_per_second"] =
        benchmark::Counter(double(LineCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ModuleKeywords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
