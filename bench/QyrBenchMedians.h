#pragma once
// What the client benchmarks share: the offscreen platform and the icon font
// of the build unless the environment names others, and a reporter that
// keeps each benchmark's median CPU time so a benchmark can print ratios
// after its table.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <string>

// Before the QApplication is made.
inline void QyrBenchClientEnvironment(const char* AIconFontDir)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The icon font as the build copied it, unless another folder is named.
    if (qEnvironmentVariableIsEmpty("QYR_ICON_FONT_DIR"))
        qputenv("QYR_ICON_FONT_DIR", AIconFontDir);
}

// Keeps each benchmark's median CPU time, to print the ratios after.
class TQyrMedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& ARuns) override
    {
        for (const Run& run : ARuns) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // CPU time: everything runs on this thread, and on a shared
            // machine the wall clock mostly measures the other processes.
            // In the benchmark's own unit: each ratio compares one unit.
            Times[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(ARuns);
    }
    // The ratio of two medians; -1 when one is missing.
    double Ratio(const std::string& A, const std::string& B) const
    {
        return Times.count(A) && Times.count(B) ? Times.at(A) / Times.at(B) : -1.0;
    }
    std::map<std::string, double> Times;
};

// Runs the benchmarks the command line names with the median reporter, then
// hands the reporter to ASummary to print the benchmark's ratios.
template <class TSummary>
int QyrRunMedianBenchmarks(int& argc, char** argv, TSummary ASummary)
{
    benchmark::Initialize(&argc, argv);
    TQyrMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ASummary(reporter);
    benchmark::Shutdown();
    return 0;
}
