#pragma once
// The one place that knows the set of script modules: the factories of one
// program, held by its module context. CreateModule gives a root one fresh
// instance of each of the ten modules, made by the factory installed under
// its name with the root's context. The program's main installs the
// factories of the modules it links (each module has a register function
// that takes the list); a name without a factory gets a placeholder module
// that accepts no keyword and no function, so the dispatch order of the ten
// names holds from the start.
//
// Errors: EQyrError for an unknown module name, a root without context, a
// factory that makes nothing, and the duplicate error of a second
// CreateModule on one root. Threads: the main thread.

#include "interp/QyrInterpreter.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TQyrModuleContext;

class TQyrInterpreterModuleList
{
public:
    using TModuleFactory = std::function<std::unique_ptr<TQyrInterpreterCustomModule>(TQyrModuleContext& AContext)>;

    // Creates and registers the ten modules of the root's context in the
    // order var, db, frm, trans, xls, pdf, web, xml, json, zorv. Calling it
    // twice for one root raises the duplicate error at "var".
    static void CreateModule(TQyrInterpreter* AInter);

    // The ten module names in the order of registration.
    static const QStringList& ModuleNames();

    // Installs the factory of a module (name compared in lower case). Raises
    // EQyrError for a name that is not one of the ten. An empty factory
    // brings the placeholder back.
    void SetModuleFactory(const QString& AName, TModuleFactory AFactory);
    // Placeholders for all ten again.
    void ResetModuleFactories() { FFactories.clear(); }
    // True when a real module is installed under the name.
    bool HasModuleFactory(const QString& AName) const;

private:
    QHash<QString, TModuleFactory> FFactories;
};

// The stand-in for a module that is not built yet: the base behaviour only.
class TQyrPlaceholderModule : public TQyrInterpreterCustomModule
{
public:
    const TQyrRowTable* Keywords() const override;
    const TQyrRowTable* Functions() const override;
};
