#pragma once
// The interpreter that replaces $-functions for the data layer: a root of type
// itSrvProc named "dmMain" with every module of the context. While it lives it
// is the process's text expander (base/QyrTextExpander.h). The program's
// runtime makes it after the data caches and frees it before them. Main
// thread only.

#include "base/QyrTextExpander.h"

#include <memory>

class TQyrInterpreter;
class TQyrModuleContext;

class TQyrFunctionExpander : public IQyrTextExpander
{
public:
    explicit TQyrFunctionExpander(TQyrModuleContext& AContext);
    ~TQyrFunctionExpander() override;
    TQyrFunctionExpander(const TQyrFunctionExpander&) = delete;
    TQyrFunctionExpander& operator=(const TQyrFunctionExpander&) = delete;

    QString ReplaceFunctions(const QString& AText) override;
    TQyrInterpreter* Interpreter() const { return FInterpreter.get(); }

private:
    std::unique_ptr<TQyrInterpreter> FInterpreter;
};
