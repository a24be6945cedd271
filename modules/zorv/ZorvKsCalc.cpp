/*
 * Recomputes minutes and counts for assignment rows from their histories. Run first loads all
 * selected rows into memory, then takes them one at a time: ReadEvents fills the row's event map,
 * Walk goes through it in time order, and WriteBack runs only if Changed finds a difference. Case
 * events have to be added before assignment events, because the latter merge into an event of the
 * same second. The events of a row live in a map whose text key also gives the time order.
 */
#include "modules/zorv/ZorvKsCalc.h"

#include "base/QyrError.h"
#include "data/DataMain.h"
#include "modules/zorv/ZorvCalcSql.h"
#include "modules/zorv/ZorvCalcValues.h"

#include <QSet>

#include <cmath>

namespace {

const QString kSelect = QStringLiteral("KsCalc");
// One name for the two history queries and the update, each prepared anew in turn; it differs from
// kSelect, which holds the row selection.
const QString kRowQuery = QStringLiteral("KsCalc2");

}  // namespace

// Division truncates toward zero, so whole and rest carry the same sign and the rounding step goes
// away from zero. 90 s is 1 minute and 30000 ms: exactly half with an odd minute, so 2. 150 s
// stays at 2, and -90 s gives -2.
qint32 ZorvMinutes(TDateTime AFrom, TDateTime ATo)
{
    // Whole milliseconds first, so that a half minute is exactly a half and
    // goes to the even number.
    const qint64 ms = std::llround((ATo - AFrom) * 86400000.0);
    const qint64 whole = ms / 60000;
    const qint64 rest = ms % 60000;
    const qint64 twice = 2 * (rest < 0 ? -rest : rest);
    qint64 minutes = whole;
    if (twice > 60000 || (twice == 60000 && whole % 2 != 0))
        minutes += rest < 0 ? -1 : 1;
    return static_cast<qint32>(minutes);
}

// ---------------------------------------------------------------------------
// TZorvKsCalcAz

QString TZorvKsCalcAz::EventKey(TDateTime ATime)
{
    // Year first and fixed widths make the text order of the map the time order; fractions of a
    // second are dropped, so events of one second share a key.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), ATime);
}

void TZorvKsCalcAz::AddCaseEvent(qint32 AStatus, const QString& AAz, TDateTime ADateChg)
{
    TZorvKsCalcVgEv ev;
    ev.FStatus = AStatus;
    ev.FAz = AAz;
    ev.FDateChg = ADateChg;
    ev.FTyp = TZorvKsCalcVgEvTyp::etVg;
    // emplace leaves a held key untouched and reports it in second, which becomes the error.
    if (!FEvents.emplace(EventKey(ADateChg), ev).second)
        throw EQyrError(QStringLiteral("String list does not allow duplicates"));
}

void TZorvKsCalcAz::AddAssignEvent(qint32 AUserId, const QString& AAz, TDateTime ADateChg)
{
    const QString key = EventKey(ADateChg);
    auto it = FEvents.find(key);
    // Status and type of the case event stay; only user, az and time are taken over.
    if (it != FEvents.end()) {
        it->second.FUserId = AUserId;
        it->second.FAz = AAz;
        it->second.FDateChg = ADateChg;
        return;
    }
    TZorvKsCalcVgEv ev;
    ev.FAz = AAz;
    ev.FDateChg = ADateChg;
    ev.FUserId = AUserId;
    ev.FTyp = TZorvKsCalcVgEvTyp::etAz;
    FEvents.emplace(key, ev);
}

// Example, all events with the row's own az: 08:00 status 11, 08:30 status 12, 09:00 status 11,
// 09:10 status 15. Net is 30 + 10 = 40 minutes, gross runs from 08:00 to 09:10 and gives 70, and
// the count of changes into 11 is 2.
void TZorvKsCalcAz::Walk()
{
    TDateTime grossStart = 0;   // A
    TDateTime grossEnd = 0;     // B
    TDateTime netStart = 0;     // C
    QSet<qint32> users;
    const TZorvKsCalcVgEv* prev = nullptr;
    for (const auto& [key, ev] : FEvents) {
        const TDateTime t = ev.FDateChg;
        const qint32 s = ev.FStatus;
        const bool own = ev.FAz == FAz;
        const bool prevOwn = prev && prev->FAz == FAz;
        // Compared with the event just before, whatever its az, so a change of az while the status
        // stays 11 is not counted.
        if (own && s == 11 && (!prev || prev->FStatus != 11))
            ++FCalcCntIbn;
        if (own && s == 11 && grossStart == 0)
            grossStart = t;
        // The end moves on with each later match, so the last one counts. A status 15 under
        // another az still ends the span when the event before it was the row's own.
        if ((own && s > 11) || (prevOwn && s == 15))
            grossEnd = t;
        if (own && s == 11 && netStart == 0)
            netStart = t;
        // Closes the open net span; resetting netStart lets the next status 11 open a new one. A
        // span still open after the last event adds nothing.
        if (((own && s != 11) || (prevOwn && s == 15)) && netStart != 0) {
            FCalcMinNetto += ZorvMinutes(netStart, t);
            netStart = 0;
        }
        if (ev.FUserId > 0)
            users.insert(ev.FUserId);
        // Points into the map, which does not change during the walk.
        prev = &ev;
    }
    FCalcCntBea = static_cast<qint32>(users.size());
    // Without a start, or with no end after it, the gross minutes stay 0.
    if (grossStart != 0 && grossEnd > grossStart)
        FCalcMinBrutto = ZorvMinutes(grossStart, grossEnd);
}

bool TZorvKsCalcAz::Changed() const
{
    // Stored NULLs were read as 0, so a row with NULL values and computed zeros is not written.
    return FCalcMinBrutto != FMinBrutto || FCalcMinNetto != FMinNetto || FCalcCntBea != FCntBea ||
           FCalcCntIbn != FCntIbn;
}

// ---------------------------------------------------------------------------
// TZorvKsCalc

TZorvKsCalc::TZorvKsCalc(TdataMain& ADataMain, const TZorvCalcSql& ASql) : FDm(ADataMain), FSql(ASql) {}

void TZorvKsCalc::Calc(TdataMain& ADataMain, const TZorvCalcSql& ASql)
{
    if (!ADataMain.DefaultCon())
        throw EQyrError(QStringLiteral("#zorv_ks_calc: no default connection"));
    TZorvKsCalc calc(ADataMain, ASql);
    calc.Run();
}

void TZorvKsCalc::Run()
{
    // The selection is read completely and closed before the first history query runs.
    ReadRows();
    for (auto& [key, az] : FKsVorgangAzIdList) {
        FKsVorgangAzId = key;
        FTZorvKsCalcAz = az.get();
        ReadEvents(*az);
        az->Walk();
        if (az->Changed())
            WriteBack(key, *az);
    }
}

void TZorvKsCalc::ReadRows()
{
    TQyrDbCon* con = FDm.DefaultCon();
    try {
        FDm.QueryPrepare(con, kSelect, FSql.KsSelect);
        TQyrDataSet* ds = FDm.QueryOpen(con, kSelect);
        if (ds && ds->Active()) {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                auto az = std::make_unique<TZorvKsCalcAz>();
                az->FKsVorgangId = ZorvValueText(ds->Value(QStringLiteral("ks_vorgang_id")));
                az->FAz = ZorvValueText(ds->Value(QStringLiteral("az")));
                az->FMinBrutto = ZorvValueInt(ds->Value(QStringLiteral("min_brutto")));
                az->FMinNetto = ZorvValueInt(ds->Value(QStringLiteral("min_netto")));
                az->FCntBea = ZorvValueInt(ds->Value(QStringLiteral("cnt_bea")));
                az->FCntIbn = ZorvValueInt(ds->Value(QStringLiteral("cnt_ibn")));
                FKsVorgangAzIdList.emplace_back(ZorvValueText(ds->Value(QStringLiteral("ks_vorgang_az_id"))),
                                                std::move(az));
            }
        }
    } catch (...) {
        // Closes the selection on an error too, then passes the same error on.
        FDm.QueryClose(con, kSelect);
        throw;
    }
    FDm.QueryClose(con, kSelect);
}

void TZorvKsCalc::ReadEvents(TZorvKsCalcAz& AAz)
{
    TQyrDbCon* con = FDm.DefaultCon();
    TQyrParams* q = FDm.QueryPrepare(con, kRowQuery, FSql.KsCaseEvents);
    q->ParamAsString(QStringLiteral("kid"), AAz.FKsVorgangId);
    TQyrDataSet* ds = FDm.QueryOpen(con, kRowQuery);
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next())
        AAz.AddCaseEvent(ZorvValueInt(ds->Value(QStringLiteral("status"))),
                         ZorvValueText(ds->Value(QStringLiteral("az"))),
                         ZorvValueDateTime(ds->Value(QStringLiteral("datechg"))));

    // Must follow the case events: in the reverse order a shared second would make AddCaseEvent
    // raise the duplicate error instead of merging.
    q = FDm.QueryPrepare(con, kRowQuery, FSql.KsAssignEvents);
    q->ParamAsString(QStringLiteral("kid"), AAz.FKsVorgangId);
    q->ParamAsString(QStringLiteral("kaz"), AAz.FAz);
    ds = FDm.QueryOpen(con, kRowQuery);
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next())
        AAz.AddAssignEvent(ZorvValueInt(ds->Value(QStringLiteral("zugewiesen"))),
                           ZorvValueText(ds->Value(QStringLiteral("az"))),
                           ZorvValueDateTime(ds->Value(QStringLiteral("datechg"))));
}

void TZorvKsCalc::WriteBack(const QString& AKey, const TZorvKsCalcAz& AAz)
{
    TQyrDbCon* con = FDm.DefaultCon();
    TQyrParams* q = FDm.QueryPrepare(con, kRowQuery, FSql.KsUpdate);
    q->ParamAsFloat(QStringLiteral("kmin_netto"), AAz.FCalcMinNetto);
    q->ParamAsFloat(QStringLiteral("kmin_brutto"), AAz.FCalcMinBrutto);
    q->ParamAsFloat(QStringLiteral("kcnt_bea"), AAz.FCalcCntBea);
    q->ParamAsFloat(QStringLiteral("kcnt_ibn"), AAz.FCalcCntIbn);
    // The key of the assignment row, not FKsVorgangId, which ReadEvents binds under the same
    // parameter name.
    q->ParamAsString(QStringLiteral("kid"), AKey);
    FDm.QueryExecute(con, kRowQuery);
}
