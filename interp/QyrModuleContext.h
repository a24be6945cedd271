#pragma once
// What a script module may use of its program: the data module with its
// connections (none in tests that need no database), the user-interface
// service, the clock, the sleeper, the process's caches, the module
// factories, the tab host of the interactive client and the process-wide
// state of each module (one object per type, made on first use, e.g. the
// global variables of scripts). A program's runtime (interp/QyrRuntime.h)
// owns the context and everything it hands out; a root interpreter borrows
// it, and its modules reach it through the root.
//
// Errors: DataModule raises EQyrError "no data module" when none is set.
// Threads: the main thread; loader threads take only what they are given.

#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrUserInterface.h"
#include "base/QyrFormat.h"
#include "sql/QyrParams.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

class IQyrDatabase;
class IQyrTabHost;
class TdataMain;
class TQyrCommandCache;
class TQyrDataCache;
class TQyrModuleContext;

// Waits the given number of milliseconds (tests pass one that only records).
using TQyrSleeper = std::function<void(int AMs)>;

// Asks the context's user-interface service before a connection of the data
// module runs a named statement: while its statement debug view is on, the
// view shows "Select: SQL" or "Exec: SQL" and the answer decides.
class TQyrStatementConfirm : public IQyrStatementConfirm
{
public:
    explicit TQyrStatementConfirm(const TQyrModuleContext& AContext) : FContext(AContext) {}
    bool ConfirmStatement(TQyrDebugKind AKind, const TQyrParams& AParams) override;

private:
    const TQyrModuleContext& FContext;
};

// The process-wide state of the modules: one object of each type, made with
// its default constructor on first use and freed with the runtime.
class TQyrSharedState
{
public:
    template <class T>
    T& Get()
    {
        std::shared_ptr<void>& slot = FItems[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    // Frees every object (tests start over).
    void Clear() { FItems.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> FItems;
};

class TQyrModuleContext
{
public:
    explicit TQyrModuleContext(IQyrUserInterface& AUserInterface)
        : FUserInterface(&AUserInterface), FStatementConfirm(*this)
    {
    }
    TQyrModuleContext(const TQyrModuleContext&) = delete;
    TQyrModuleContext& operator=(const TQyrModuleContext&) = delete;

    // The data module of the run (null while there is none). While it is
    // lent, its connections ask the user-interface service before a named
    // statement runs (TQyrStatementConfirm).
    TdataMain* Data() const { return FData; }
    TdataMain& DataModule() const;
    void SetData(TdataMain* AData);
    // The database the interpreter runs transactions and named queries on:
    // the data module unless a stand-in was set (tests); null without both.
    IQyrDatabase* Database() const;
    void SetDatabase(IQyrDatabase* ADatabase) { FDatabase = ADatabase; }

    IQyrUserInterface& UserInterface() const { return *FUserInterface; }
    void SetUserInterface(IQyrUserInterface& AUserInterface) { FUserInterface = &AUserInterface; }

    // Now, by the injected clock (the process clock QyrNow without one).
    QDateTime Now() const { return FClock ? FClock() : QyrNow(); }
    void SetClock(TQyrClock AClock) { FClock = std::move(AClock); }
    // Waits AMs milliseconds through the injected sleeper.
    void Sleep(int AMs) const;
    void SetSleeper(TQyrSleeper ASleeper) { FSleeper = std::move(ASleeper); }

    // The caches of lookup lists, user groups and stored commands (null
    // where the program has none).
    TQyrDataCache* DataCache() const { return FDataCache; }
    TQyrCommandCache* CommandCache() const { return FCommandCache; }
    void SetCaches(TQyrDataCache* ADataCache, TQyrCommandCache* ACommandCache);

    // The interactive main window's tab control; null without one (the worker).
    IQyrTabHost* TabHost() const { return FTabHost; }
    void SetTabHost(IQyrTabHost* AHost) { FTabHost = AHost; }

    // The factories CreateModule gives each root's modules from.
    TQyrInterpreterModuleList& Modules() { return FModules; }
    TQyrSharedState& Shared() { return FShared; }

private:
    TdataMain* FData = nullptr;
    IQyrDatabase* FDatabase = nullptr;
    IQyrUserInterface* FUserInterface;
    TQyrStatementConfirm FStatementConfirm;
    TQyrClock FClock;
    TQyrSleeper FSleeper;
    TQyrDataCache* FDataCache = nullptr;
    TQyrCommandCache* FCommandCache = nullptr;
    IQyrTabHost* FTabHost = nullptr;
    TQyrInterpreterModuleList FModules;
    TQyrSharedState FShared;
};
