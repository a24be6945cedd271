/*
 * Connects one interpreter to the process-wide expander slot, which is set last, when the modules
 * exist.
 */
#include "interp/QyrFunctionExpander.h"

#include "interp/QyrInterpreter.h"
#include "interp/QyrInterpreterModuleList.h"

TQyrFunctionExpander::TQyrFunctionExpander(TQyrModuleContext& AContext)
    : FInterpreter(std::make_unique<TQyrInterpreter>(TQyrInterType::itSrvProc, &AContext))
{
    FInterpreter->SetName(QStringLiteral("dmMain"));
    TQyrInterpreterModuleList::CreateModule(FInterpreter.get());
    QyrTextExpander() = this;
}

TQyrFunctionExpander::~TQyrFunctionExpander()
{
    // Another expander may have taken the slot since; that one stays in place.
    if (QyrTextExpander() == this)
        QyrTextExpander() = nullptr;
}

QString TQyrFunctionExpander::ReplaceFunctions(const QString& AText) { return FInterpreter->ReplaceFunctions(AText); }
