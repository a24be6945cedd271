#pragma once
// The script module "zorv", made for one customer: seat allocation for the
// travellers of a bus (#zorv_restplaetze, #zorv_restplaetze_pg), the two
// recalculations of the customer schema (#zorv_ks_calc, #zorv_verleg_calc),
// and the document-management calls, directory lookups and customer
// functions. The tables list every keyword and function of the module.
// The document-management calls and the directory search go through the
// customer data object TdataWD (modules/zorv/DataWD.h) of the run's data
// module; a keyword that needs it while none exists ends with an "E" line
// naming it.
//
// Keywords are compared case-sensitively with the interpreter's keyword; an
// error of a handler ends the line and passes on to the interpreter.
// Main thread only, like the interpreter that owns it.

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/zorv/ZorvSeatAllocator.h"

#include <QString>
#include <QStringList>

class TdataMain;
class TdataWD;

class TQyrZorvModule : public TQyrTableModule<TQyrZorvModule>
{
    friend class TQyrTableModule<TQyrZorvModule>;

public:
    TQyrZorvModule();
    ~TQyrZorvModule() override;

private:
    using TKeywordHandler = void (TQyrZorvModule::*)();
    using TFunctionHandler = QString (TQyrZorvModule::*)(const QString& ACommand, const QStringList& AParams);
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    static const TQyrTable<TFunctionHandler>& FunctionTable();

    TdataMain& Dm() const;
    // Logs "E" (which raises) and makes sure nothing runs after it.
    [[noreturn]] void Fail(const QString& AText) const;

    void KwZorv();
    void KwKsCalc();
    void KwVerlegCalc();
    void KwRestplaetze();
    void KwRestplaetzePg();

    // Document-management calls (QyrZorvWd.cpp).
    void KwWdOpenDoc();
    void KwWdUx();
    void KwWdUvx();
    void KwWdUvxAr();
    void KwWdUvxRlist();
    TdataWD& WD() const;
    QString WdDocIdOfVersion(const QString& AVersionId, const QString& AQyrConName);
    QString WdSearch(const QString& AVersionId);
    void WdPostUpdate(const QString& ABody, const QString& AExc, bool ALog);
    // #zorv_wd_uvx_ar and #zorv_wd_uvx_rlist: current values less ARemove,
    // plus the new ones.
    void WdMergeList(const QStringList& ARemove, bool ALogBody);
    // z1, z2, ... up to the first missing or empty one (APrefix "z").
    QStringList NumberedParams(const QString& APrefix) const;

    // Directory search (QyrZorvLdap.cpp).
    void KwLdapOpen();
    QString FnLdapData(const QString& ACommand, const QStringList& AParams);
    QString FnLdapGuid(const QString& ACommand, const QStringList& AParams);
    const QList<QByteArray>& LdapField(const QString& ACommand, const QString& AField);

    // Customer functions and keywords (QyrZorvFunctions.cpp).
    void KwAsdAdrnr();
    void KwSpltStrhnr();
    QString FnTourNr4To5(const QString& ACommand, const QStringList& AParams);
    QString FnVtrNr4To5(const QString& ACommand, const QStringList& AParams);
    QString FnNewTourNr(const QString& ACommand, const QStringList& AParams);
    QString FnAdrNr(const QString& ACommand, const QStringList& AParams);
    QString FnGutsch(const QString& ACommand, const QStringList& AParams);
    QString FnGutsch2(const QString& ACommand, const QStringList& AParams);
    QString FnEaRabatt(const QString& ACommand, const QStringList& AParams);
    QString FnSoundex(const QString& ACommand, const QStringList& AParams);
    QString FnAnsi2Utf8(const QString& ACommand, const QStringList& AParams);
    QString NewVoucher(const QString& ACommand, const QStringList& AParams, bool ASecond);
    qint64 ZorvSoundexCode(const QString& AQyrConName, const QString& AText, int ALength, QChar AKind);
    // A listed connection of that name, else an "E" line naming it.
    void NeedConnection(const QString& ACommand, const QString& AQyrConName);

    // The seat allocation (QyrZorvSeats.cpp).
    void RunRestplaetze(TZorvSeatMode AMode);
    void ReadSeatMap(const QString& AQyrConName, TZorvSeatMap& AMap, QString& ABusId);
    std::vector<TZorvSeatCustomer> ReadCustomers(const QString& AQyrConName, TZorvSeatMode AMode);
};

// Installs the factory of "zorv" in the module list.
void QyrRegisterZorvModule(TQyrInterpreterModuleList& AList);
