#include "modules/zorv/QyrZorvModule.h"

#include "base/QyrError.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/zorv/ZorvCalcSql.h"
#include "modules/zorv/ZorvKsCalc.h"
#include "modules/zorv/ZorvVerlegCalc.h"

void QyrRegisterZorvModule()
{
    TQyrInterpreterModuleList::SetModuleFactory(QStringLiteral("zorv"),
                                                [] { return std::make_unique<TQyrZorvModule>(); });
}

namespace {
const TQyrModuleRegistration registration(QyrRegisterZorvModule);
}  // namespace

TQyrZorvModule::TQyrZorvModule() = default;
TQyrZorvModule::~TQyrZorvModule() = default;

// ===========================================================================
// Tables

const TQyrNameTable<TQyrZorvModule::TKeywordHandler>& TQyrZorvModule::KeywordTable()
{
    static const TQyrNameTable<TKeywordHandler> table = {
        {"#zorv", &TQyrZorvModule::KwZorv},
        {"#zorv_wd_opendoc", &TQyrZorvModule::KwWdOpenDoc},
        {"#zorv_wd_ux", &TQyrZorvModule::KwWdUx},
        {"#zorv_wd_uvx", &TQyrZorvModule::KwWdUvx},
        {"#zorv_wd_uvx_ar", &TQyrZorvModule::KwWdUvxAr},
        {"#zorv_wd_uvx_rlist", &TQyrZorvModule::KwWdUvxRlist},
        {"#zorv_ks_calc", &TQyrZorvModule::KwKsCalc},
        {"#zorv_verleg_calc", &TQyrZorvModule::KwVerlegCalc},
        {"#zorv_ldap_open", &TQyrZorvModule::KwLdapOpen},
        {"#zorv_restplaetze", &TQyrZorvModule::KwRestplaetze},
        {"#zorv_restplaetze_pg", &TQyrZorvModule::KwRestplaetzePg},
        {"#zorv_asd_adrnr", &TQyrZorvModule::KwAsdAdrnr},
        {"#zorv_splt_strhnr", &TQyrZorvModule::KwSpltStrhnr},
    };
    return table;
}

const TQyrNameTable<TQyrZorvModule::TFunctionHandler>& TQyrZorvModule::FunctionTable()
{
    static const TQyrNameTable<TFunctionHandler> table = {
        {"$TOURNR4TO5", &TQyrZorvModule::FnTourNr4To5},
        {"$VTRNR4TO5", &TQyrZorvModule::FnVtrNr4To5},
        {"$NEWTOURNR", &TQyrZorvModule::FnNewTourNr},
        {"$ZORV_ADRNR", &TQyrZorvModule::FnAdrNr},
        {"$ZORV_GUTSCH", &TQyrZorvModule::FnGutsch},
        {"$ZORV_GUTSCH2", &TQyrZorvModule::FnGutsch2},
        {"$ZORV_EARABATT", &TQyrZorvModule::FnEaRabatt},
        {"$ZORV_SOUNDEX", &TQyrZorvModule::FnSoundex},
        {"$ZORV_ANSI2UTF8", &TQyrZorvModule::FnAnsi2Utf8},
        {"$LDAP_DATA", &TQyrZorvModule::FnLdapData},
        {"$LDAP_GUID", &TQyrZorvModule::FnLdapGuid},
    };
    return table;
}

// ===========================================================================
// Dispatch

bool TQyrZorvModule::InterpretLine(TQyrCustomInterpreter* AExecInter)
{
    TExecInterScope scope(this, AExecInter);
    const TKeywordHandler* handler = KeywordTable().Find(AExecInter->LineF());
    if (!handler)
        return false;
    (this->*(*handler))();
    return true;
}

bool TQyrZorvModule::ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult)
{
    if (TQyrInterpreterCustomModule::ReplaceFunction(ACommand, AParams, AResult))
        return true;
    const TFunctionHandler* handler = FunctionTable().Find(ACommand);
    if (!handler)
        return false;
    AResult = (this->*(*handler))(ACommand, AParams);
    return true;
}

// ===========================================================================
// Helpers

TdataMain& TQyrZorvModule::Dm() const
{
    if (!dataMain)
        Fail(ReaderInter()->LineF() + QStringLiteral(": no database"));
    return *dataMain;
}

void TQyrZorvModule::Fail(const QString& AText) const
{
    Log(QStringLiteral("E"), AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

// ===========================================================================
// Keywords

void TQyrZorvModule::KwZorv()
{
    // Accepted and nothing more.
}

void TQyrZorvModule::KwKsCalc()
{
    TZorvKsCalc::Calc(Dm(), ZorvCalcSql());
}

void TQyrZorvModule::KwVerlegCalc()
{
    TZorvVerlegCalc::Calc(Dm(), ZorvCalcSql());
}

void TQyrZorvModule::KwRestplaetze()
{
    RunRestplaetze(TZorvSeatMode::smReservation);
}

void TQyrZorvModule::KwRestplaetzePg()
{
    RunRestplaetze(TZorvSeatMode::smCustomer);
}
