#include "interp/QyrInterpreterModuleList.h"

#include "base/QyrError.h"
#include "base/QyrText.h"

#include <QHash>

#include <mutex>

namespace {

struct TRegistry
{
    std::mutex Lock;
    QHash<QString, TQyrInterpreterModuleList::TModuleFactory> Factories;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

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
    for (const QString& name : ModuleNames()) {
        TModuleFactory factory;
        {
            std::lock_guard<std::mutex> guard(Registry().Lock);
            factory = Registry().Factories.value(name);
        }
        std::unique_ptr<TQyrInterpreterCustomModule> module =
            factory ? factory() : std::make_unique<TQyrPlaceholderModule>();
        if (!module)
            throw EQyrError(QStringLiteral("the factory of the module ") + name + QStringLiteral(" made no module"));
        AInter->RegisterModule(name, std::move(module));
    }
}

void TQyrInterpreterModuleList::SetModuleFactory(const QString& AName, TModuleFactory AFactory)
{
    const QString name = CheckedName(AName);
    std::lock_guard<std::mutex> guard(Registry().Lock);
    if (AFactory)
        Registry().Factories.insert(name, std::move(AFactory));
    else
        Registry().Factories.remove(name);
}

void TQyrInterpreterModuleList::ResetModuleFactories()
{
    std::lock_guard<std::mutex> guard(Registry().Lock);
    Registry().Factories.clear();
}

bool TQyrInterpreterModuleList::HasModuleFactory(const QString& AName)
{
    const QString name = LowerCase(AName);
    std::lock_guard<std::mutex> guard(Registry().Lock);
    return Registry().Factories.contains(name);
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
