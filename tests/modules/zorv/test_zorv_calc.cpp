// The recalculations without a database: the event walk of #zorv_ks_calc,
// the history of #zorv_verleg_calc, and the customer's statement texts.

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "modules/zorv/ZorvCalcSql.h"
#include "modules/zorv/ZorvKsCalc.h"
#include "modules/zorv/ZorvVerlegCalc.h"

#include <gtest/gtest.h>

#include <ostream>

// Checks the calculations on data made in memory and compares the SQL texts word for word. For the
// walk, events are first added to a TZorvKsCalcAz, then Walk() is called, and the FCalc fields are
// read. The history calculation is a plain function that takes the rows in time order and returns
// all its values at once. The SQL texts matter to both, because their grouping and sorting give
// the rows the form that these calculations expect. The function here prints a QString in failure
// messages.
inline void PrintTo(const QString& AText, std::ostream* AOs) { *AOs << '"' << AText.toStdString() << '"'; }

namespace {

// All events fall on one fixed day, so differences between them are pure clock time.
TDateTime T(int h, int m, int s = 0)
{
    return EncodeDateTime(2024, 3, 5, h, m, s, 0);
}

// One row of input. The status decides which of the two Add methods gets it, and user is passed on
// only for assignment rows.
struct Ev
{
    TDateTime time;
    int status;   // -1: an assignment-history row
    const char* az;
    int user = 0;
};

// The expected results: the number of net intervals started by status 11, net and gross minutes,
// and the number of different users.
struct WalkCase
{
    const char* name;
    std::vector<Ev> events;
    int cntIbn, minNetto, minBrutto, cntBea;
};

TEST(KsCalcWalkTest, Cases)
{
    // In the first case the net time is 8:00 to 9:00 plus 10:00 to 10:30, that is 60 + 30 = 90.
    // The gross time runs from the first start to the last end, 8:00 to 10:30, that is 150. An
    // assignment row ends a net interval but not the gross time: with 8:45 and 9:00 as ends, net
    // is 45 and gross 60.
    const WalkCase cases[] = {
        {"two net intervals", {{T(8, 0), 11, "A"}, {T(9, 0), 12, "A"}, {T(10, 0), 11, "A"}, {T(10, 30), 13, "A"}},
         2, 90, 150, 0},
        {"hand-over ends net and gross time", {{T(8, 0), 11, "A"}, {T(9, 0), 15, "B"}}, 1, 60, 60, 0},
        {"never status 11", {{T(8, 0), 12, "A"}, {T(9, 0), 13, "A"}}, 0, 0, 0, 0},
        {"status 11 twice in a row counts once", {{T(8, 0), 11, "A"}, {T(8, 30), 11, "A"}, {T(9, 0), 12, "A"}},
         1, 60, 60, 0},
        {"other az leaves the times alone", {{T(8, 0), 11, "B"}, {T(9, 0), 12, "B"}}, 0, 0, 0, 0},
        {"assignment without status ends a net interval",
         {{T(8, 0), 11, "A"}, {T(8, 45), -1, "A", 7}, {T(9, 0), 12, "A"}}, 1, 45, 60, 1},
        {"users once, user 0 not",
         {{T(8, 0), -1, "A", 7}, {T(8, 10), -1, "A", 7}, {T(8, 20), -1, "A", 0}, {T(8, 30), -1, "A", 9}},
         0, 0, 0, 2},
        {"the last end wins for the gross time", {{T(8, 0), 11, "A"}, {T(9, 0), 13, "A"}, {T(11, 0), 14, "A"}},
         1, 60, 180, 0},
    };
    for (const WalkCase& c : cases) {
        TZorvKsCalcAz az;
        // Time is counted for events of this az only. An event of another az ends a running
        // interval, as in the hand-over case, but does not start one.
        az.FAz = QStringLiteral("A");
        for (const Ev& e : c.events) {
            if (e.status < 0)
                az.AddAssignEvent(e.user, QLatin1String(e.az), e.time);
            else
                az.AddCaseEvent(e.status, QLatin1String(e.az), e.time);
        }
        // The walk needs the complete set of events, so it comes after the loop.
        az.Walk();
        EXPECT_EQ(az.FCalcCntIbn, c.cntIbn) << c.name;
        EXPECT_EQ(az.FCalcMinNetto, c.minNetto) << c.name;
        EXPECT_EQ(az.FCalcMinBrutto, c.minBrutto) << c.name;
        EXPECT_EQ(az.FCalcCntBea, c.cntBea) << c.name;
    }
}

TEST(KsCalcWalkTest, AssignmentOfTheSameSecondJoinsTheCaseEvent)
{
    TZorvKsCalcAz az;
    az.FAz = QStringLiteral("A");
    az.AddCaseEvent(11, QStringLiteral("A"), T(8, 0));
    // A TDateTime counts days, so 0.2 / 86400 is a fifth of a second. The time is still within the
    // same second and gives the same key.
    az.AddAssignEvent(5, QStringLiteral("A"), T(8, 0) + 0.2 / 86400);
    // Stops the test here if the count is wrong, because the lines below read the first entry.
    ASSERT_EQ(az.Events().size(), 1u);
    const TZorvKsCalcVgEv& ev = az.Events().begin()->second;
    // The joined entry keeps the status and type of the case event and gains the user of the
    // assignment.
    EXPECT_EQ(ev.FStatus, 11);
    EXPECT_EQ(ev.FUserId, 5);
    EXPECT_EQ(ev.FTyp, TZorvKsCalcVgEvTyp::etVg);
    // The key is text with the year first and whole seconds, so sorting by text is sorting by
    // time.
    EXPECT_EQ(az.Events().begin()->first, "2024-03-05 08:00:00");
    // Two case events of one second are refused.
    try {
        az.AddCaseEvent(12, QStringLiteral("A"), T(8, 0) + 0.5 / 86400);
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("String list does not allow duplicates"));
    }
}

TEST(KsCalcWalkTest, MinutesRoundHalfToEvenAndChangesAreSeen)
{
    EXPECT_EQ(ZorvMinutes(T(8, 0, 0), T(8, 0, 30)), 0);    // 0.5 → 0
    EXPECT_EQ(ZorvMinutes(T(8, 0, 0), T(8, 1, 30)), 2);    // 1.5 → 2
    // Two and a half minutes would round to 2; one second more makes it 3.
    EXPECT_EQ(ZorvMinutes(T(8, 0, 0), T(8, 2, 31)), 3);
    TZorvKsCalcAz az;
    EXPECT_FALSE(az.Changed());
    // A new object reports no change. One differing count is enough to make it report one.
    az.FCntBea = 1;
    EXPECT_TRUE(az.Changed());
}

TEST(VerlegHistoryTest, Cases)
{
    const auto at = [](int h) { return EncodeDateTime(2024, 3, 5, h, 0, 0, 0); };
    {
        // Repeated statuses add nothing to CntStawe: 1, 1, 21, 21, 90 gives 2, for the changes to
        // 21 and to 90. A first row with status 1 is not counted, but one with another status is,
        // so 5, 21 in the next block also gives 2.
        const TZorvVerlegValues v = ZorvVerlegHistory({{1, at(8)}, {1, at(9)}, {21, at(10)}, {21, at(11)}, {90, at(12)}});
        EXPECT_EQ(v.DatErst, "05.03.2024 08:00:00");
        EXPECT_EQ(v.DatKs, "05.03.2024 10:00:00");
        EXPECT_EQ(v.DatFertig, "05.03.2024 12:00:00");
        EXPECT_EQ(v.CntStawe, 2);
    }
    {
        const TZorvVerlegValues v = ZorvVerlegHistory({{5, at(8)}, {21, at(9)}});
        EXPECT_EQ(v.CntStawe, 2);
        EXPECT_EQ(v.DatKs, "05.03.2024 09:00:00");
        // Without a status above 80 the date stays an empty text.
        EXPECT_EQ(v.DatFertig, "");
    }
    // Only the first change into 21 and the first status above 80 count.
    {
        const TZorvVerlegValues v =
            ZorvVerlegHistory({{21, at(8)}, {81, at(9)}, {21, at(10)}, {95, at(11)}});
        EXPECT_EQ(v.DatKs, "05.03.2024 08:00:00");
        EXPECT_EQ(v.DatFertig, "05.03.2024 09:00:00");
        EXPECT_EQ(v.CntStawe, 4);
    }
    EXPECT_EQ(ZorvVerlegHistory({}), TZorvVerlegValues{});
}

TEST(ZorvCalcSqlTest, TheCustomersTextsStayAsTheyAre)
{
    const TZorvCalcSql& s = TZorvCalcSql::Oracle();
    EXPECT_EQ(s.KsSelect,
              "select a.*  from velkor.ks_vorgang_az a  inner join velkor.ks_vorgang v on v.ks_vorgang_id = "
              "a.ks_vorgang_id      and v.docdate >= to_date('12.04.2021', 'dd.mm.yyyy')  where v.status > 10 and "
              "v.datechg > sysdate - 7  ");
    // Grouping by datechg gives one row for each time, which suits AddCaseEvent, as it refuses a
    // second case event in the same second. There is no condition on az here, so the walk also
    // sees the hand-over to another az.
    EXPECT_EQ(s.KsCaseEvents, "select max(status) as status, max(az) as az, datechg from  velkor.ks_vorgang_hist "
                              "where ks_vorgang_id = :kid group by datechg");
    EXPECT_EQ(s.KsAssignEvents,
              "select zugewiesen, az, datechg from  velkor.ks_vorgang_az_hist where ks_vorgang_id = :kid and az = :kaz");
    EXPECT_EQ(s.KsUpdate,
              "update velkor.ks_vorgang_az set min_netto = :kmin_netto, min_brutto = :kmin_brutto, cnt_bea = "
              ":kcnt_bea, cnt_ibn = :kcnt_ibn, usrchg = 1, datechg = sysdate, progchg = 'QYR-Server' where "
              "ks_vorgang_az_id = :kid");
    EXPECT_EQ(s.VerlegSelect, QString::fromUtf8("select * from velkor.verleg v  where grund in ('A', '\xc3\x84', "
                                                "'M', 'O')  and (v.datechg > sysdate - 7 or v.dat_fertig is null )"));
    // The date masks match the form dd.mm.yyyy hh24:mi:ss in which ZorvVerlegHistory returns its
    // dates.
    EXPECT_EQ(s.VerlegUpdate,
              "update velkor.verleg set cnt_stawe = :cnt_stawe, datechg = sysdate, dat_erst = to_date(:dat_erst, "
              "'dd.mm.yyyy hh24:mi:ss'), dat_ks = to_date(:dat_ks, 'dd.mm.yyyy hh24:mi:ss'), dat_fertig = "
              "to_date(:dat_fertig, 'dd.mm.yyyy hh24:mi:ss'), usrchg = 1, progchg = 'QY #zorv_verleg_calc' where "
              "verleg_id = :verleg_id");
    // The sort order is needed: the calculation takes the first change into 21 and the first
    // status above 80 in the order of the rows.
    EXPECT_EQ(s.VerlegHistory, "select * from velkor.verleg_hist where verleg_id = :kid  order by datechg; ");
    // The texts in use are the customer's until a caller replaces them.
    const TZorvSqlTexts inUse;
    EXPECT_EQ(inUse.Calc.KsSelect, s.KsSelect);
    EXPECT_EQ(inUse.Calc.VerlegHistory, s.VerlegHistory);
}

}  // namespace
