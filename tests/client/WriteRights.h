#pragma once
// A stand-in "var" module for the client tests: every right definition is
// write, and variables live in a plain hash. Test threads only.

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrModuleServices.h"

#include <QHash>

#include <memory>

namespace qyrtest {

class TWriteRights : public TQyrInterpreterCustomModule, public IQyrVariables
{
public:
    void GetVariable(const QString& AName, QString& AValue) override { AValue = Vars.value(AName); }
    void SetVariable(const QString& AName, const QString& AValue) override { Vars[AName] = AValue; }
    TQyrRight GetRightOfDef(const QString&) override { return QyrRight::brWrite; }
    void GetCode(bool, QString&) override {}
    void GetCmdCode(int, QString&) override {}
    QHash<QString, QString> Vars;
};

// Installs TWriteRights as the module "var".
inline void RegisterWriteRights(TQyrInterpreterModuleList& AList)
{
    AList.SetModuleFactory(QStringLiteral("var"), [](TQyrModuleContext&) { return std::make_unique<TWriteRights>(); });
}

}  // namespace qyrtest
