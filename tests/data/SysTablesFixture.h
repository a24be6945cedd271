#pragma once
// Fixture of the system-table tests: a started data module on a fresh
// database of the parameter's back-end, lent to a runtime of the test's own
// with the "trans" module installed and the function expander made, as the
// worker makes them. A suite derived from it is instantiated with
// QYR_DB_TEST_SUITE. Starting raises EQyrError; test threads only.

#include "tests/data/SysTablesTestEnv.h"

#include "data/QyrDataCache.h"
#include "interp/QyrRuntime.h"
#include "modules/trans/QyrTranslationModule.h"

namespace qyrtest {

class SysTables : public ::testing::TestWithParam<TTestDb> {
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Runtime = std::make_unique<TQyrRuntime>();
        QyrRegisterTranslationModule(Runtime->Context().Modules());
        Runtime->StartTextExpander();
        e = std::make_unique<SysTablesEnv>(GetParam(), ConExtra());
        Runtime->Context().SetData(e->dm.get());
    }
    void TearDown() override
    {
        if (Runtime)
            Runtime->Context().SetData(nullptr);
        Runtime.reset();
        e.reset();
        SetQyrClock({});
    }
    virtual QString ConExtra() const { return QStringLiteral("BG=303"); }

    bool IsPg() const { return GetParam() == TTestDb::PostgreSQL; }
    bool IsMysql() const { return GetParam() == TTestDb::MySQL; }
    TQyrSystemTables T() { return e->Tables(); }
    TQyrDataCache& Cache() { return Runtime->DataCache(); }
    TQyrCommandCache& Commands() { return Runtime->CommandCache(); }

    std::unique_ptr<TQyrRuntime> Runtime;
    std::unique_ptr<SysTablesEnv> e;
};

} // namespace qyrtest
