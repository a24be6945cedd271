#pragma once
// The process-wide objects of one program, owned by its main: the module
// context with the module factories and the modules' shared state, the
// user-interface service, the lookup and command caches and the text
// expander of the data layer. Made before the run, freed after it in reverse
// order. The data module of a run is lent to the context while it lives
// (SetData); the runtime does not own it, nor the customer data object its
// factory makes for a run.
//
// Errors: EQyrError from the modules while the text expander is made.
// Threads: the main thread.

#include "interp/QyrModuleContext.h"

#include <functional>
#include <memory>

class IQyrCustomerDataObject;
class TQyrFunctionExpander;

class TQyrRuntime
{
public:
    // AUserInterface: the program's service (the worker's, a scripted one in
    // tests); null makes a worker service that logs nowhere.
    explicit TQyrRuntime(std::unique_ptr<IQyrUserInterface> AUserInterface = {});
    ~TQyrRuntime();
    TQyrRuntime(const TQyrRuntime&) = delete;
    TQyrRuntime& operator=(const TQyrRuntime&) = delete;

    TQyrModuleContext& Context() { return *FContext; }
    IQyrUserInterface& UserInterface() { return *FUserInterface; }
    TQyrDataCache& DataCache() { return *FDataCache; }
    TQyrCommandCache& CommandCache() { return *FCommandCache; }

    // Makes the data layer's text expander (a root "dmMain" with every
    // module); call after the module factories are installed.
    void StartTextExpander();
    TQyrFunctionExpander* TextExpander() const { return FExpander.get(); }

    // How a run makes the customer module's data object (none without a
    // factory); the program installs it with the modules.
    using TCustomerDataObjectFactory = std::function<std::unique_ptr<IQyrCustomerDataObject>()>;
    void SetCustomerDataObjectFactory(TCustomerDataObjectFactory AFactory) { FCustomerFactory = std::move(AFactory); }
    std::unique_ptr<IQyrCustomerDataObject> MakeCustomerDataObject() const;

private:
    std::unique_ptr<IQyrUserInterface> FUserInterface;
    std::unique_ptr<TQyrDataCache> FDataCache;
    std::unique_ptr<TQyrCommandCache> FCommandCache;
    std::unique_ptr<TQyrModuleContext> FContext;
    std::unique_ptr<TQyrFunctionExpander> FExpander;
    TCustomerDataObjectFactory FCustomerFactory;
};
