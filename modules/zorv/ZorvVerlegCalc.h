#pragma once
// #zorv_verleg_calc: recalculates, for the rows of verleg with the reasons
// A, Ä, M or O that changed within the last seven days or have no dat_fertig,
// three dates (first history entry, first change into status 21, first
// status above 80) and the number of status changes, and writes back the
// rows whose values differ. Dates travel as "dd.mm.yyyy hh:mm:ss" texts.
//
// ZorvVerlegHistory derives the values from history rows without a
// database; TZorvVerlegCalc::Calc reads and writes through the default
// connection of the data module with the texts of ZorvCalcSql().
//
// Errors (EQyrError): database errors pass on; rows written before stay
// written. Main thread only.

#include "base/QyrFormat.h"

#include <QString>

#include <vector>

class TdataMain;
struct TZorvCalcSql;

// One row of verleg_hist, in time order.
struct TZorvVerlegHistRow
{
    qint32 Status = 0;
    TDateTime DateChg = 0;
};

// The values of one verleg row.
struct TZorvVerlegValues
{
    QString DatErst;
    QString DatKs;
    QString DatFertig;
    qint32 CntStawe = 0;

    bool operator==(const TZorvVerlegValues&) const = default;
};

// The values that the history rows (oldest first) give.
TZorvVerlegValues ZorvVerlegHistory(const std::vector<TZorvVerlegHistRow>& ARows);

class TZorvVerlegCalc
{
public:
    // Runs one recalculation on ADataMain's default connection.
    static void Calc(TdataMain& ADataMain, const TZorvCalcSql& ASql);

private:
    TZorvVerlegCalc(TdataMain& ADataMain, const TZorvCalcSql& ASql);
    void Run();
    TZorvVerlegValues History();
    void WriteBack(const TZorvVerlegValues& AValues);

    TdataMain& FDm;
    const TZorvCalcSql& FSql;
    QString FId;
    QString FDat_erst;
    QString FDat_ks;
    QString FDat_fertig;
    qint32 FCnt_stawe = 0;
};
