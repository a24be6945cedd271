/*
 * Goes through the selected rows one by one, derives each row's values from its history and
 * updates the row only if they differ from the stored ones. The id of the current row is kept in
 * FId, which Run must set before History and WriteBack use it. Comparison and writing both work on
 * date texts, so derived and stored dates have to be formatted alike.
 */
#include "modules/zorv/ZorvVerlegCalc.h"

#include "base/QyrError.h"
#include "data/DataMain.h"
#include "modules/zorv/ZorvCalcSql.h"
#include "modules/zorv/ZorvCalcValues.h"

namespace {

// Each statement has its own query name because the select stays open while the history query and
// the update run inside its loop.
const QString kSelect = QStringLiteral("ZorvVerlegCalc");
const QString kUpdate = QStringLiteral("ZorvVerlegCalc2");
const QString kHistory = QStringLiteral("ZorvVerlegCalc3");

void BindDate(TQyrParams* AQuery, const QString& AName, const QString& AText)
{
    // The customer's database reads an empty text as NULL; others need it said.
    if (AText.isEmpty())
        AQuery->ParamNull(AName);
    else
        AQuery->ParamAsString(AName, AText);
}

}  // namespace

TZorvVerlegValues ZorvVerlegHistory(const std::vector<TZorvVerlegHistRow>& ARows)
{
    TZorvVerlegValues v;
    // Counting starts from status 1, so a first row with status 1 is no change, while any other
    // first status counts as one.
    qint32 previous = 1;
    for (const TZorvVerlegHistRow& row : ARows) {
        const QString time = ZorvDateText(row.DateChg);
        // An empty text means "not found yet", so the first matching row wins. Statuses 1, 21, 21,
        // 85 give DatErst from the first row, DatKs from the second, DatFertig from the fourth and
        // a count of 2.
        if (v.DatErst.isEmpty())
            v.DatErst = time;
        if (v.DatKs.isEmpty() && row.Status == 21)
            v.DatKs = time;
        if (v.DatFertig.isEmpty() && row.Status > 80)
            v.DatFertig = time;
        if (row.Status != previous) {
            ++v.CntStawe;
            previous = row.Status;
        }
    }
    return v;
}

TZorvVerlegCalc::TZorvVerlegCalc(TdataMain& ADataMain, const TZorvCalcSql& ASql) : FDm(ADataMain), FSql(ASql) {}

void TZorvVerlegCalc::Calc(TdataMain& ADataMain, const TZorvCalcSql& ASql)
{
    // Checked once here, as the other methods use the connection without testing it.
    if (!ADataMain.DefaultCon())
        throw EQyrError(QStringLiteral("#zorv_verleg_calc: no default connection"));
    TZorvVerlegCalc calc(ADataMain, ASql);
    calc.Run();
}

void TZorvVerlegCalc::Run()
{
    TQyrDbCon* con = FDm.DefaultCon();
    FDm.QueryPrepare(con, kSelect, FSql.VerlegSelect);
    TQyrDataSet* ds = FDm.QueryOpen(con, kSelect);
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
        FId = ZorvValueText(ds->Value(QStringLiteral("verleg_id")));
        const TZorvVerlegValues derived = History();
        TZorvVerlegValues stored;
        stored.DatErst = ZorvDateValueText(ds->Value(QStringLiteral("dat_erst")));
        stored.DatKs = ZorvDateValueText(ds->Value(QStringLiteral("dat_ks")));
        stored.DatFertig = ZorvDateValueText(ds->Value(QStringLiteral("dat_fertig")));
        stored.CntStawe = ZorvValueInt(ds->Value(QStringLiteral("cnt_stawe")));
        // Skipping equal rows avoids needless updates; one differing value is enough to write all
        // four.
        if (stored == derived)
            continue;
        WriteBack(derived);
    }
    FDm.QueryClose(con, kSelect);
}

// Copies the history of the row in FId into a vector and closes the query before deriving, so the
// same query name is free for the next row.
TZorvVerlegValues TZorvVerlegCalc::History()
{
    TQyrDbCon* con = FDm.DefaultCon();
    TQyrParams* q = FDm.QueryPrepare(con, kHistory, FSql.VerlegHistory);
    q->ParamAsString(QStringLiteral("kid"), FId);
    TQyrDataSet* ds = FDm.QueryOpen(con, kHistory);
    std::vector<TZorvVerlegHistRow> rows;
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next())
        rows.push_back({ZorvValueInt(ds->Value(QStringLiteral("status"))),
                        ZorvValueDateTime(ds->Value(QStringLiteral("datechg")))});
    FDm.QueryClose(con, kHistory);
    const TZorvVerlegValues v = ZorvVerlegHistory(rows);
    FDat_erst = v.DatErst;
    FDat_ks = v.DatKs;
    FDat_fertig = v.DatFertig;
    FCnt_stawe = v.CntStawe;
    return v;
}

// Binds all four values and not just the changed ones; a date the history does not give is written
// as NULL, which clears an older stored date.
void TZorvVerlegCalc::WriteBack(const TZorvVerlegValues& AValues)
{
    TQyrDbCon* con = FDm.DefaultCon();
    TQyrParams* q = FDm.QueryPrepare(con, kUpdate, FSql.VerlegUpdate);
    q->ParamAsCurrency(QStringLiteral("cnt_stawe"), TQyrCurrency::FromInt(AValues.CntStawe));
    BindDate(q, QStringLiteral("dat_erst"), AValues.DatErst);
    BindDate(q, QStringLiteral("dat_ks"), AValues.DatKs);
    BindDate(q, QStringLiteral("dat_fertig"), AValues.DatFertig);
    q->ParamAsString(QStringLiteral("verleg_id"), FId);
    FDm.QueryExecute(con, kUpdate);
}
