/*
 * Walks a fixed list of names and gives the root interpreter one new module for each, built by a
 * factory table that callers fill beforehand. The table hangs on the interpreter's module context,
 * so factories must be set before CreateModule runs; later changes do not reach modules already
 * registered. Names are lowered and checked against the same list that drives creation, so a
 * stored factory has a place that asks for it.
 */
#include "interp/QyrInterpreterModuleList.h"

#include "interp/QyrModuleContext.h"
#include "base/QyrError.h"
#include "base/QyrText.h"

namespace {

QString CheckedName(const QString& AName)
{
    const QString name = LowerCase(AName);
    if (!TQyrInterpreterModuleList::ModuleNames().contains(name))
        throw EQyrError(QStringLiteral("unknown script module: ") + AName);
    return name;
}

}  // namespace

const QStringList& TQyrInterpreterModuleList::ModuleNames()
{
    static const QStringList names = {
        QStringLiteral("var"), QStringLiteral("db"),  QStringLiteral("frm"), QStringLiteral("trans"),
        QStringLiteral("xls"), QStringLiteral("pdf"), QStringLiteral("web"), QStringLiteral("xml"),
        QStringLiteral("json"), QStringLiteral("zorv"),
    };
    return names;
}

void TQyrInterpreterModuleList::CreateModule(TQyrInterpreter* AInter)
{
    if (!AInter)
        throw EQyrError(QStringLiteral("CreateModule: no interpreter"));
    TQyrModuleContext* context = AInter->Context();
    if (!context)
        throw EQyrError(QStringLiteral("CreateModule: the interpreter has no module context"));
    for (const QString& name : ModuleNames()) {
        // The factory is copied out of the hash, and a missing name yields an empty function,
        // which the next line turns into a placeholder.
        const TModuleFactory factory = context->Modules().FFactories.value(name);
        std::unique_ptr<TQyrInterpreterCustomModule> module =
            factory ? factory(*context) : std::make_unique<TQyrPlaceholderModule>();
        if (!module)
            throw EQyrError(QStringLiteral("the factory of the module ") + name + QStringLiteral(" made no module"));
        AInter->RegisterModule(name, std::move(module));
    }
}

void TQyrInterpreterModuleList::SetModuleFactory(const QString& AName, TModuleFactory AFactory)
{
    const QString name = CheckedName(AName);
    if (AFactory)
        FFactories.insert(name, std::move(AFactory));
    else
        FFactories.remove(name);
}

bool TQyrInterpreterModuleList::HasModuleFactory(const QString& AName) const
{
    // An unknown name is simply false here; it does not throw as SetModuleFactory does.
    return FFactories.contains(LowerCase(AName));
}

// Empty tables: the root never offers a placeholder anything.
const TQyrRowTable* TQyrPlaceholderModule::Keywords() const
{
    static const TQyrTable<int> none{};
    return &none;
}

const TQyrRowTable* TQyrPlaceholderModule::Functions() const
{
    return Keywords();
}
