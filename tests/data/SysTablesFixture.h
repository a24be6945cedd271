#pragma once
// Fixture of the system-table tests: a started data module on a fresh
// database of the parameter's back-end, the "trans" module installed, the
// word list, the caches and the function expander made, as the worker makes
// them. A suite derived from it is instantiated with QYR_DB_TEST_SUITE.
// Starting raises EQyrError; test threads only.

#include "tests/data/SysTablesTestEnv.h"

#include "interp/QyrFunctionExpander.h"
#include "interp/QyrInterpreterModuleList.h"

namespace qyrtest {

class SysTables : public ::testing::TestWithParam<TTestDb> {
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        QyrRegisterTranslationModule();
        CreateTranslationList();
        CreateDataCaches();
        Expander = std::make_unique<TQyrFunctionExpander>();
        e = std::make_unique<SysTablesEnv>(GetParam(), ConExtra());
    }
    void TearDown() override
    {
        Expander.reset();
        FreeDataCaches();
        FreeTranslationList();
        e.reset();
        SetQyrClock({});
        TQyrInterpreterModuleList::ResetModuleFactories();
    }
    virtual QString ConExtra() const { return QStringLiteral("BG=303"); }

    bool IsPg() const { return GetParam() == TTestDb::PostgreSQL; }
    bool IsMysql() const { return GetParam() == TTestDb::MySQL; }
    TQyrSystemTables T() { return e->Tables(); }

    std::unique_ptr<TQyrFunctionExpander> Expander;
    std::unique_ptr<SysTablesEnv> e;
};

} // namespace qyrtest
