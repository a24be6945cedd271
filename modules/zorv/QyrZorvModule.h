#pragma once
// The script module "zorv", made for one customer: seat allocation for the
// travellers of a bus (#zorv_restplaetze, #zorv_restplaetze_pg), the two
// recalculations of the customer schema (#zorv_ks_calc, #zorv_verleg_calc),
// and the document-management calls, directory lookups and customer
// functions. The tables below list every keyword and function; those whose
// handlers are not built yet answer with an "E" line "<name> - not built
// yet" (which ends the command), never silently.
//
// Keywords are compared case-sensitively with the interpreter's keyword; an
// error of a handler ends the line and passes on to the interpreter.
// Main thread only, like the interpreter that owns it.

#include "interp/QyrInterpreter.h"
#include "modules/zorv/ZorvSeatAllocator.h"

#include <QString>
#include <QStringList>

class TdataMain;

class TQyrZorvModule : public TQyrInterpreterCustomModule
{
public:
    TQyrZorvModule();
    ~TQyrZorvModule() override;

    bool InterpretLine(TQyrCustomInterpreter* AExecInter) override;
    bool ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult) override;

private:
    using TKeywordHandler = void (TQyrZorvModule::*)();
    using TFunctionHandler = QString (TQyrZorvModule::*)(const QString& ACommand, const QStringList& AParams);
    static const TQyrNameTable<TKeywordHandler>& KeywordTable();
    static const TQyrNameTable<TFunctionHandler>& FunctionTable();

    TdataMain& Dm() const;
    // Logs "E" (which raises) and makes sure nothing runs after it.
    [[noreturn]] void Fail(const QString& AText) const;

    void KwZorv();
    void KwNotBuilt();
    void KwKsCalc();
    void KwVerlegCalc();
    void KwRestplaetze();
    void KwRestplaetzePg();
    QString FnNotBuilt(const QString& ACommand, const QStringList& AParams);

    // The seat allocation (QyrZorvSeats.cpp).
    void RunRestplaetze(TZorvSeatMode AMode);
    void ReadSeatMap(const QString& AQyrConName, TZorvSeatMap& AMap, QString& ABusId);
    std::vector<TZorvSeatCustomer> ReadCustomers(const QString& AQyrConName, TZorvSeatMode AMode);
};

// Installs the factory of "zorv" in the module registry.
void QyrRegisterZorvModule();
