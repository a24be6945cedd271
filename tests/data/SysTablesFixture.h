#pragma once
// Fixture of the system-table tests: a started data module on a fresh
// database, the "trans" module installed, the word list, the caches and the
// function expander made, as the worker makes them.

#include "tests/data/SysTablesTestEnv.h"

#include "interp/QyrFunctionExpander.h"
#include "interp/QyrInterpreterModuleList.h"

// The SQLite and the PostgreSQL binary name their suites apart, so that CTest
// sees every case of both.
#ifdef QYR_SYSTABLES_PG
#define QYR_SYS(name) name##Pg
#else
#define QYR_SYS(name) name
#endif

namespace qyrtest {

class QYR_SYS(SysTables) : public ::testing::Test {
protected:
    void SetUp() override
    {
        QYR_SYS_SKIP_WITHOUT_DB();
        QyrRegisterTranslationModule();
        CreateTranslationList();
        CreateDataCaches();
        Expander = std::make_unique<TQyrFunctionExpander>();
        e = std::make_unique<SysTablesEnv>(ConExtra());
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

    TQyrSystemTables T() { return e->Tables(); }

    std::unique_ptr<TQyrFunctionExpander> Expander;
    std::unique_ptr<SysTablesEnv> e;
};

} // namespace qyrtest
