#pragma once
// The one place that knows the set of script modules. CreateModule gives a
// root one fresh instance of each of the ten modules. A module's unit makes
// itself known by installing its factory under its name: each module target
// holds a TQyrModuleRegistration that does so when the program loads (the
// programs link the module targets whole), and tests call the module's
// register function themselves. A name without a factory gets a placeholder
// module that accepts no keyword and no function, so the dispatch order of
// the ten names holds from the start.

#include "interp/QyrInterpreter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TQyrInterpreterModuleList
{
public:
    using TModuleFactory = std::function<std::unique_ptr<TQyrInterpreterCustomModule>()>;

    // Creates and registers the ten modules in the order var, db, frm, trans,
    // xls, pdf, web, xml, json, zorv. Calling it twice for one root raises the
    // duplicate error at "var".
    static void CreateModule(TQyrInterpreter* AInter);

    // The ten module names in the order of registration.
    static const QStringList& ModuleNames();

    // Installs the factory of a module (name compared in lower case). Raises
    // EQyrError for a name that is not one of the ten. An empty factory
    // brings the placeholder back.
    static void SetModuleFactory(const QString& AName, TModuleFactory AFactory);
    // Placeholders for all ten again (tests).
    static void ResetModuleFactories();
    // True when a real module is installed under the name.
    static bool HasModuleFactory(const QString& AName);
};

// The stand-in for a module that is not built yet: the base behaviour only.
class TQyrPlaceholderModule : public TQyrInterpreterCustomModule
{
public:
    const TQyrRowTable* Keywords() const override;
    const TQyrRowTable* Functions() const override;
};

// Registers a module while the program loads; one static instance in the
// module's unit:
//   static const TQyrModuleRegistration registration(QyrRegisterJsonModule);
struct TQyrModuleRegistration
{
    explicit TQyrModuleRegistration(void (*ARegister)()) { ARegister(); }
};
