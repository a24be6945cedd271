#pragma once
// A root interpreter of type worker with the "xls" module and a log that
// records every line (tests/interp/ScriptRoot.h).

#include "modules/xls/QyrXlsModule.h"

#include "base/QyrError.h"
#include "tests/interp/ScriptRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qyrtest {

class XlsModule : public TScriptTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        SetProcessInterType(QyrInterType::itSrvProc);
        StartRoot({QyrRegisterXlsModule});
    }

    TQyrXlsModule* Module() const { return dynamic_cast<TQyrXlsModule*>(Root->GetModule(QStringLiteral("xls"))); }
    TQyrXlsWorkbook* Book() const { return Module()->Workbook(); }
    void Run(const QString& ACode) { Root->Execute(ACode, false); }
};

}  // namespace qyrtest
