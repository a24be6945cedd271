/*
 * Connects the script module "zorv" to the interpreter: it registers the factory and maps each
 * keyword and function name to a member handler through two static tables. The base class
 * TQyrTableModule, a friend, has access to these tables. Handlers reach the database through Dm()
 * and report errors through Fail(), which logs and then raises, so code after either call can rely
 * on success. The short keywords at the end only choose a calculation or a seat mode and pass the
 * work on.
 */
#include "modules/zorv/QyrZorvModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/zorv/ZorvCalcSql.h"
#include "modules/zorv/ZorvKsCalc.h"
#include "modules/zorv/ZorvVerlegCalc.h"

void QyrRegisterZorvModule(TQyrInterpreterModuleList& AList)
{
    // Each call of the factory makes a fresh module object; the context passed in is not used for
    // that.
    AList.SetModuleFactory(QStringLiteral("zorv"), [](TQyrModuleContext&) { return std::make_unique<TQyrZorvModule>(); });
}

TQyrZorvModule::TQyrZorvModule() = default;
TQyrZorvModule::~TQyrZorvModule() = default;

// ===========================================================================
// Tables

const TQyrTable<TQyrZorvModule::TKeywordHandler>& TQyrZorvModule::KeywordTable()
{
    // Built once, on first use, and shared by all module objects. A new keyword needs its handler
    // declared in the class and a row here; without the row no script can reach it by name.
    static const TQyrTable<TKeywordHandler> table = {
        {"#zorv", false, nullptr, &TQyrZorvModule::KwZorv},
        {"#zorv_wd_opendoc", false, nullptr, &TQyrZorvModule::KwWdOpenDoc},
        {"#zorv_wd_ux", false, nullptr, &TQyrZorvModule::KwWdUx},
        {"#zorv_wd_uvx", false, nullptr, &TQyrZorvModule::KwWdUvx},
        {"#zorv_wd_uvx_ar", false, nullptr, &TQyrZorvModule::KwWdUvxAr},
        {"#zorv_wd_uvx_rlist", false, nullptr, &TQyrZorvModule::KwWdUvxRlist},
        {"#zorv_ks_calc", false, nullptr, &TQyrZorvModule::KwKsCalc},
        {"#zorv_verleg_calc", false, nullptr, &TQyrZorvModule::KwVerlegCalc},
        {"#zorv_ldap_open", false, nullptr, &TQyrZorvModule::KwLdapOpen},
        {"#zorv_restplaetze", false, nullptr, &TQyrZorvModule::KwRestplaetze},
        {"#zorv_restplaetze_pg", false, nullptr, &TQyrZorvModule::KwRestplaetzePg},
        {"#zorv_asd_adrnr", false, nullptr, &TQyrZorvModule::KwAsdAdrnr},
        {"#zorv_splt_strhnr", false, nullptr, &TQyrZorvModule::KwSpltStrhnr},
    };
    return table;
}

const TQyrTable<TQyrZorvModule::TFunctionHandler>& TQyrZorvModule::FunctionTable()
{
    // Works like the keyword table, but these handlers take the command name and the parameters
    // and return a text. The two voucher functions have separate rows and meet again in
    // NewVoucher.
    static const TQyrTable<TFunctionHandler> table = {
        {"$TOURNR4TO5", false, nullptr, &TQyrZorvModule::FnTourNr4To5},
        {"$VTRNR4TO5", false, nullptr, &TQyrZorvModule::FnVtrNr4To5},
        {"$NEWTOURNR", false, nullptr, &TQyrZorvModule::FnNewTourNr},
        {"$ZORV_ADRNR", false, nullptr, &TQyrZorvModule::FnAdrNr},
        {"$ZORV_GUTSCH", false, nullptr, &TQyrZorvModule::FnGutsch},
        {"$ZORV_GUTSCH2", false, nullptr, &TQyrZorvModule::FnGutsch2},
        {"$ZORV_EARABATT", false, nullptr, &TQyrZorvModule::FnEaRabatt},
        {"$ZORV_SOUNDEX", false, nullptr, &TQyrZorvModule::FnSoundex},
        {"$ZORV_ANSI2UTF8", false, nullptr, &TQyrZorvModule::FnAnsi2Utf8},
        {"$LDAP_DATA", false, nullptr, &TQyrZorvModule::FnLdapData},
        {"$LDAP_GUID", false, nullptr, &TQyrZorvModule::FnLdapGuid},
    };
    return table;
}

// ===========================================================================
// Dispatch

// ===========================================================================
// Helpers

TdataMain& TQyrZorvModule::Dm() const
{
    // Gives a reference, never null, so callers need no check of their own; without a data module
    // the line ends with its keyword in the message.
    TdataMain* data = Data();
    if (!data)
        Fail(ReaderInter()->LineF() + QStringLiteral(": no database"));
    return *data;
}

void TQyrZorvModule::Fail(const QString& AText) const
{
    Log(QStringLiteral("E"), AText);
    // Reached only if Log returns. The function is declared noreturn, and returning from it would
    // be undefined behaviour.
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
    TZorvKsCalc::Calc(Dm(), Context().Shared().Get<TZorvSqlTexts>().Calc);
}

void TQyrZorvModule::KwVerlegCalc()
{
    TZorvVerlegCalc::Calc(Dm(), Context().Shared().Get<TZorvSqlTexts>().Calc);
}

void TQyrZorvModule::KwRestplaetze()
{
    // Both seat keywords share one run; the mode decides which columns identify a customer.
    RunRestplaetze(TZorvSeatMode::smReservation);
}

void TQyrZorvModule::KwRestplaetzePg()
{
    RunRestplaetze(TZorvSeatMode::smCustomer);
}
