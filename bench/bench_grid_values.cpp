// $GVAL's column aggregates over a grid of 100,000 rows built by script and
// filled here, against raw loops over the same texts: the sum against a loop
// that converts each text in the locale's format and adds it, the median
// against std::sort of the already converted values. The ratios printed at
// the end are raw time / $GVAL time (goals: sum >= 0.5, median >= 0.3).

#include "base/QyrFormat.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrInterpreterServices.h"
#include "data/QyrDataCache.h"
#include "interp/QyrRuntime.h"
#include "modules/frm/QyrFrmModule.h"
#include "modules/var/QyrVarModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include "bench/QyrBenchMedians.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace QyrInterType;

namespace {

constexpr int kRows = 100000;

struct TFixture
{
    TQyrRuntime Runtime;
    std::unique_ptr<TQyrInterpreter> Root;
    QStringList Texts;

    TFixture()
    {
        QyrRegisterFrmModule(Runtime.Context().Modules());
        QyrRegisterVarModule(Runtime.Context().Modules());
        SetProcessInterType(itClient);
        // Every right, so the page layout is built.
        Runtime.DataCache().SetUserGroups({}, true);
        Root = std::make_unique<TQyrInterpreter>(itClient, &Runtime.Context());
        TQyrInterpreterModuleList::CreateModule(Root.get());
        Root->OnLog = [](TQyrInterpreter*, const QString&, const QString&) {};
        Root->Execute(QStringLiteral("#frm y=page\n#page\n#page_prim\n#page_cat\n#grd_seg n=g\n#grd_col f=v y=curr"),
                      false);
        auto* frm = dynamic_cast<TQyrFrmModule*>(Root->GetModule(QStringLiteral("frm")));
        TQyrSimpleGrid* grid = frm->Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("g"))->Grid();
        // Amounts like a real column: up to 99.999,99 with a decimal comma.
        Texts.reserve(kRows);
        quint32 seed = 12345;
        for (int r = 0; r < kRows; ++r) {
            seed = seed * 1103515245u + 12345u;
            const quint32 cents = (seed >> 8) % 10000000u;
            Texts << QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
            grid->GetDataCells(0, r)->SetText(Texts.last());
        }
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

// One $GVAL call per iteration; its result is the label.
void RunGval(benchmark::State& AState, const QString& ACall)
{
    TFixture& f = Fixture();
    QString result;
    for (auto _ : AState)
        benchmark::DoNotOptimize(result = f.Root->ReplaceFunctions(ACall));
    AState.SetLabel(result.toStdString());
}

void BM_GvalSum(benchmark::State& AState)
{
    RunGval(AState, QStringLiteral("$GVAL(g,v,sum)"));
}

void BM_RawSum(benchmark::State& AState)
{
    TFixture& f = Fixture();
    double sum = 0;
    for (auto _ : AState) {
        sum = 0;
        for (const QString& text : f.Texts)
            sum += StrToFloatDef(text, 0);
        benchmark::DoNotOptimize(sum);
    }
    AState.SetLabel(FormatFloat(QStringLiteral("0.00"), sum).toStdString());
}

void BM_GvalMedian(benchmark::State& AState)
{
    RunGval(AState, QStringLiteral("$GVAL(g,v,med)"));
}

void BM_RawSort(benchmark::State& AState)
{
    TFixture& f = Fixture();
    std::vector<double> values;
    values.reserve(size_t(kRows));
    for (const QString& text : f.Texts)
        values.push_back(StrToFloatDef(text, 0));
    std::vector<double> sorted;
    for (auto _ : AState) {
        sorted = values;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    AState.SetLabel(FormatFloat(QStringLiteral("0.00"), (sorted[kRows / 2 - 1] + sorted[kRows / 2]) / 2).toStdString());
}

BENCHMARK(BM_GvalSum)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawSum)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_GvalMedian)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawSort)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    return QyrRunMedianBenchmarks(argc, argv, [](const TQyrMedianReporter& reporter) {
        std::printf("\nsum    speed ($GVAL / raw conversion loop): %.3f  (goal >= 0.5)\n",
                    reporter.Ratio("BM_RawSum", "BM_GvalSum"));
        std::printf("median speed ($GVAL / raw std::sort):        %.3f  (goal >= 0.3)\n",
                    reporter.Ratio("BM_RawSort", "BM_GvalMedian"));
    });
}
