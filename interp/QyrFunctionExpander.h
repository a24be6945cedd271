#pragma once
// The interpreter that replaces $-functions for the data layer: a root of type
// itSrvProc named "dmMain" with every registered module. While it lives it is
// the process's text expander (base/QyrTextExpander.h). The program makes it
// after the data caches and frees it before them. Main thread only.

#include "base/QyrTextExpander.h"

#include <memory>

class TQyrInterpreter;

class TQyrFunctionExpander : public IQyrTextExpander
{
public:
    TQyrFunctionExpander();
    ~TQyrFunctionExpander() override;
    TQyrFunctionExpander(const TQyrFunctionExpander&) = delete;
    TQyrFunctionExpander& operator=(const TQyrFunctionExpander&) = delete;

    QString ReplaceFunctions(const QString& AText) override;
    TQyrInterpreter* Interpreter() const { return FInterpreter.get(); }

private:
    std::unique_ptr<TQyrInterpreter> FInterpreter;
};
