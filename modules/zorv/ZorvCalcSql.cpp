/*
 * Supplies the Oracle statement texts as two sets, one for the recalculations and one for the
 * customer functions, each built at the first call of its Oracle() and shared by reference
 * afterwards.
 */
#include "modules/zorv/ZorvCalcSql.h"

const TZorvCalcSql& TZorvCalcSql::Oracle()
{
    // A local static is initialised once, so later calls return the same object.
    static const TZorvCalcSql sql = [] {
        TZorvCalcSql s;
        s.KsSelect = QStringLiteral(
            "select a.*  from velkor.ks_vorgang_az a  inner join velkor.ks_vorgang v on v.ks_vorgang_id = "
            "a.ks_vorgang_id      and v.docdate >= to_date('12.04.2021', 'dd.mm.yyyy')  where v.status > 10 and "
            "v.datechg > sysdate - 7  ");
        // Grouping by datechg gives one row per time, with the highest status and az;
        // TZorvKsCalcAz::AddCaseEvent raises an error on a second event with the same key.
        s.KsCaseEvents = QStringLiteral(
            "select max(status) as status, max(az) as az, datechg from  velkor.ks_vorgang_hist where ks_vorgang_id "
            "= :kid group by datechg");
        s.KsAssignEvents = QStringLiteral(
            "select zugewiesen, az, datechg from  velkor.ks_vorgang_az_hist where ks_vorgang_id = :kid and az = "
            ":kaz");
        // Here :kid is the key of the assignment row, in the two history queries above it is the
        // case.
        s.KsUpdate = QStringLiteral(
            "update velkor.ks_vorgang_az set min_netto = :kmin_netto, min_brutto = :kmin_brutto, cnt_bea = "
            ":kcnt_bea, cnt_ibn = :kcnt_ibn, usrchg = 1, datechg = sysdate, progchg = 'QYR-Server' where "
            "ks_vorgang_az_id = :kid");
        s.VerlegSelect = QStringLiteral(
            "select * from velkor.verleg v  where grund in ('A', '\u00c4', 'M', 'O')  and (v.datechg > sysdate - 7 "
            "or v.dat_fertig is null )");
        // The three dates arrive as text, so their format has to match what ZorvDateText writes.
        s.VerlegUpdate = QStringLiteral(
            "update velkor.verleg set cnt_stawe = :cnt_stawe, datechg = sysdate, dat_erst = to_date(:dat_erst, "
            "'dd.mm.yyyy hh24:mi:ss'), dat_ks = to_date(:dat_ks, 'dd.mm.yyyy hh24:mi:ss'), dat_fertig = "
            "to_date(:dat_fertig, 'dd.mm.yyyy hh24:mi:ss'), usrchg = 1, progchg = 'QY #zorv_verleg_calc' where "
            "verleg_id = :verleg_id");
        s.VerlegHistory =
            QStringLiteral("select * from velkor.verleg_hist where verleg_id = :kid  order by datechg; ");
        return s;
    }();
    return sql;
}


const TZorvFunctionSql& TZorvFunctionSql::Oracle()
{
    static const TZorvFunctionSql sql = [] {
        TZorvFunctionSql s;
        s.SoundexO = QStringLiteral("select superlib.soundexO(:text, :len) from dual");
        s.SoundexN = QStringLiteral("select superlib.soundexN(:text, :len) from dual");
        // The padding restores leading zeros: plzreg 1 and plzrest 67 give "01067".
        s.AsdPlz = QStringLiteral("lpad(plzreg, 2, '0') || lpad(plzrest, 3, '0')");
        return s;
    }();
    return sql;
}
