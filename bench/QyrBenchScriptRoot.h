#pragma once
// What the form module's database benchmarks share: the process's CPU time,
// the median of a run's rounds, and a client root with the "var", "db" and
// "frm" modules on a test database whose form right "frm" is write.
// Benchmark threads only.

#include "modules/db/QyrDbModule.h"
#include "modules/frm/QyrFrmModule.h"
#include "modules/var/QyrVarModule.h"
#include "tests/interp/ScriptRoot.h"

#include <algorithm>
#include <ctime>
#include <vector>

inline double QyrBenchCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline double QyrBenchMedian(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

class TQyrBenchScriptRoot : public qyrtest::TScriptRoot
{
public:
    explicit TQyrBenchScriptRoot(TdataMain* ADm)
    {
        Context().SetData(ADm);
        SetProcessInterType(TQyrInterType::itClient);
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterFrmModule}, TQyrInterType::itClient,
                  QStringLiteral("QyrClient"));
        ModuleOf<TQyrVarModule>(QStringLiteral("var")).RightDefs().SetValue(QStringLiteral("frm"), QStringLiteral("w"));
    }
    ~TQyrBenchScriptRoot() override
    {
        StopRoot();
        Context().SetData(nullptr);
    }
    TQyrFrmModule& Frm() { return ModuleOf<TQyrFrmModule>(QStringLiteral("frm")); }
    // Runs ACode; an error ends the benchmark.
    void Must(const QString& ACode)
    {
        if (!Run(ACode))
            qFatal("%s", qPrintable(Error));
    }
};
