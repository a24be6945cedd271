#pragma once
// #zorv_ks_calc: recalculates, for the assignment rows (ks_vorgang_az) of
// recently changed cases, the gross and net minutes, the number of changes
// into status 11 and the number of distinct users, from the case history and
// the assignment history, and writes back the rows whose values changed.
//
// TZorvKsCalcAz holds one row with its events and walks them without a
// database (Walk); TZorvKsCalc::Calc reads and writes through the default
// connection of the data module with the texts of ZorvCalcSql().
//
// Errors (EQyrError): database errors pass on (rows written before stay
// written; the selection query is closed also then); two case-history times
// of one row in the same second raise "String list does not allow
// duplicates". Main thread only.

#include "base/QyrFormat.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TdataMain;
struct TZorvCalcSql;

enum class TZorvKsCalcVgEvTyp : uint8_t { etVg, etAz };

// One history event.
struct TZorvKsCalcVgEv
{
    qint32 FStatus = 0;   // 0 for an event of the assignment history only
    QString FAz;
    TDateTime FDateChg = 0;
    qint32 FUserId = 0;   // 0 when not known
    TZorvKsCalcVgEvTyp FTyp = TZorvKsCalcVgEvTyp::etVg;
};

// One assignment row with its events, keyed by "yyyy-mm-dd hh:mm:ss".
class TZorvKsCalcAz
{
public:
    // The event key of a time.
    static QString EventKey(TDateTime ATime);

    // A case-history event; a key held already raises the duplicate error.
    void AddCaseEvent(qint32 AStatus, const QString& AAz, TDateTime ADateChg);
    // An assignment-history event: the event of the same second takes the
    // user, az and time; otherwise a new event without status.
    void AddAssignEvent(qint32 AUserId, const QString& AAz, TDateTime ADateChg);

    // Computes the four values from the events, oldest first.
    void Walk();
    // True when a computed value differs from the stored one.
    bool Changed() const;

    const std::map<QString, TZorvKsCalcVgEv>& Events() const { return FEvents; }

    QString FKsVorgangId;
    QString FAz;
    qint32 FMinBrutto = 0;
    qint32 FMinNetto = 0;
    qint32 FCntBea = 0;
    qint32 FCntIbn = 0;
    qint32 FCalcMinBrutto = 0;
    qint32 FCalcMinNetto = 0;
    qint32 FCalcCntBea = 0;
    qint32 FCalcCntIbn = 0;

private:
    std::map<QString, TZorvKsCalcVgEv> FEvents;
};

class TZorvKsCalc
{
public:
    // Runs one recalculation on ADataMain's default connection.
    static void Calc(TdataMain& ADataMain, const TZorvCalcSql& ASql);

private:
    TZorvKsCalc(TdataMain& ADataMain, const TZorvCalcSql& ASql);
    void Run();
    void ReadRows();
    void ReadEvents(TZorvKsCalcAz& AAz);
    void WriteBack(const QString& AKey, const TZorvKsCalcAz& AAz);

    TdataMain& FDm;
    const TZorvCalcSql& FSql;
    // In query order: ks_vorgang_az_id as text and its row.
    std::vector<std::pair<QString, std::unique_ptr<TZorvKsCalcAz>>> FKsVorgangAzIdList;
    QString FKsVorgangAzId;
    TZorvKsCalcAz* FTZorvKsCalcAz = nullptr;
};

// Minutes between two times in days, rounded half to even.
qint32 ZorvMinutes(TDateTime AFrom, TDateTime ATo);
