// Jobs of the scheduler: time definitions and next run, with fixed clocks.
// The binary pins its zone to Europe/Berlin for the clock-change cases.

#include "scheduler/CmdItem.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Set while static objects are built, before any test runs, and ahead of the other constants below
// because objects of one source file are initialised in order. tzset makes the C library take up
// the new TZ; without the pin, Qt::LocalTime would follow the machine's zone and the clock-change
// cases would have other offsets.
const bool BerlinPinned = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

// A wall-clock reading in the pinned zone. It can't say which pass of a doubled hour is meant, so
// the cases around a clock change use Utc for such times.
QDateTime Local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// An instant fixed in UTC but handed back as local time, so both passes of the doubled hour can be
// named: 00:30 UTC on 27.10.2024 is 02:30 CEST, 01:30 UTC is 02:30 CET.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toLocalTime();
}

// A settable clock, a log sink and the list that owns the jobs made with them. The context's
// lambdas hold this object's address, so it must stay where it was built; a copy or move would
// leave them pointing at the old one. List is declared last and so destroyed first, while the
// clock and the lines still exist.
struct Clocked
{
    std::shared_ptr<TCmdItemContext> Ctx = std::make_shared<TCmdItemContext>();
    // Read afresh on each call of Ctx->Now, so assigning it moves the clock for jobs that already
    // exist.
    QDateTime Now;
    // Log calls in order, as pairs of the kind ("I") and the text.
    std::vector<std::pair<QString, QString>> Lines;
    TCmdItemList List;

    explicit Clocked(QDateTime ANow) : Now(std::move(ANow))
    {
        Ctx->Now = [this] { return Now; };
        Ctx->Log = [this](const QString& t, const QString& s) { Lines.emplace_back(t, s); };
    }

    // Plays a schedule row: MakeCommand asks for its fields by name and works out the next run
    // before it returns, so Now must be set beforehand. The job belongs to List, and the reference
    // stays good when later calls add more jobs, since the list holds pointers.
    TCmdItem& Make(const QString& ATimeDef, const QVariant& ACstart = QVariant(), const QString& ASingleNext = "N")
    {
        return *TCmdItem::MakeCommand(
            [&](const QString& n) -> QVariant {
                if (n == "cmd")
                    return QStringLiteral("job1(1)");
                // A number on purpose: CmdId has to give it back as the text "42".
                if (n == "sys_srv_id")
                    return 42;
                if (n == "cstart")
                    return ACstart;
                if (n == "single_next")
                    return ASingleNext;
                if (n == "timedef")
                    return ATimeDef;
                // Any other field reads as null, like an empty column.
                return QVariant();
            },
            List, Ctx);
    }
};

const QDateTime Zero = TCmdItem::ZeroDateTime();

// Setting TZ is no proof that the zone's rules are available, so this probes them: one hour ahead
// of UTC in January, two in July, and the new offset already in force at 01:00 UTC on both change
// days of 2024. The clock-change tests skip themselves when it fails.
bool BerlinZone()
{
    return BerlinPinned && Local(2024, 1, 15, 12, 0).offsetFromUtc() == 3600 && Local(2024, 7, 15, 12, 0).offsetFromUtc() == 7200 &&
           Utc(2024, 3, 31, 1, 0).offsetFromUtc() == 7200 && Utc(2024, 10, 27, 1, 0).offsetFromUtc() == 3600;
}

struct NextCase
{
    const char* TimeDef;
    QDateTime Now;
    QDateTime LastExec;  // invalid: never ran
    QDateTime Next;      // expected; invalid: unset (zero)
    TCmdItemType Type;
};

// Runs each case on a clock and job of its own, so no case sees the state of another. The next run
// is the one worked out by MakeCommand; nothing is started here.
void CheckNext(const std::vector<NextCase>& ACases)
{
    for (const NextCase& c : ACases) {
        Clocked clock(c.Now);
        // An invalid date becomes a null field, which is how a job without a logged start appears.
        TCmdItem& job = clock.Make(c.TimeDef, c.LastExec.isValid() ? QVariant(c.LastExec) : QVariant());
        SCOPED_TRACE(std::string(c.TimeDef) + " at " + c.Now.toString(Qt::ISODate).toStdString());
        if (c.Next.isValid()) {
            EXPECT_EQ(job.NextExec(), c.Next) << job.NextExec().toString(Qt::ISODateWithMs).toStdString();
            // Equal QDateTimes need only be the same instant, so the offset is compared too; a
            // right instant shown with the wrong summer or winter offset would otherwise pass.
            EXPECT_EQ(job.NextExec().offsetFromUtc(), c.Next.offsetFromUtc());
            EXPECT_TRUE(job.HasNextExec());
        } else {
            EXPECT_FALSE(job.HasNextExec()) << job.NextExec().toString(Qt::ISODate).toStdString();
            // An unset next run doesn't mean "never": it lies before any real clock reading, so
            // the job is due immediately.
            EXPECT_TRUE(job.IsDue(c.Now));
        }
        EXPECT_EQ(job.ItemType(), c.Type);
    }
}

}  // namespace

// The interval counts from the last start, not from now. With z=60 and a start at 09:30:15 the
// result is 09:31:15 although it is already 10:00, so the job is overdue once and missed rounds
// are not queued. A z that is absent, empty or unreadable counts as 3600 seconds: 09:30:15 becomes
// 10:30:15.
TEST(CmdItemInterval, NextRunIsLastStartPlusZ)
{
    const QDateTime now = Local(2024, 5, 6, 10, 0);
    const QDateTime last = Local(2024, 5, 6, 9, 30, 15);
    CheckNext({
        {"y=int z=60", now, last, Local(2024, 5, 6, 9, 31, 15), citInterval},
        {"y=int", now, last, Local(2024, 5, 6, 10, 30, 15), citInterval},
        {"Y=INT Z=90", now, last, Local(2024, 5, 6, 9, 31, 45), citInterval},
        {"y=int z=abc", now, last, Local(2024, 5, 6, 10, 30, 15), citInterval},
        {"y=int z=", now, last, Local(2024, 5, 6, 10, 30, 15), citInterval},
        {"y=int z=86400", now, last, Local(2024, 5, 7, 9, 30, 15), citInterval},
        // never ran: last start 0, so due at once
        {"y=int z=60", now, QDateTime(), QDateTime(), citInterval},
    });
    Clocked clock(now);
    EXPECT_EQ(clock.Make("y=int z=120").Secs(), 120);
    // Only the interval rule fills Secs here; a time rule leaves it at 0.
    EXPECT_EQ(clock.Make("y=time t1=10:00").Secs(), 0);
}

// The order of t1 to t12 doesn't matter: at 14:00 both 07:00 and 13:30 have passed, so tomorrow's
// 07:00 wins in either order. Minutes may be left out ("22" is 22:00), an unreadable entry is
// passed over while the others still count, and t13 is not looked at.
TEST(CmdItemTimes, EarliestComingTimeOfDay)
{
    const QDateTime ten = Local(2024, 5, 6, 10, 0);
    CheckNext({
        {"y=time t1=07:00 t2=13:30", ten, {}, Local(2024, 5, 6, 13, 30), citTime},
        {"y=time t1=07:00 t2=13:30", Local(2024, 5, 6, 14, 0), {}, Local(2024, 5, 7, 7, 0), citTime},
        {"y=time t2=13:30 t1=07:00", Local(2024, 5, 6, 14, 0), {}, Local(2024, 5, 7, 7, 0), citTime},
        {"y=time t12=23:59:30 t1=22", ten, {}, Local(2024, 5, 6, 22, 0), citTime},
        {"y=time t1=7", Local(2024, 5, 6, 6, 0), {}, Local(2024, 5, 6, 7, 0), citTime},
        {"y=time t1=10:00:01", ten, {}, Local(2024, 5, 6, 10, 0, 1), citTime},
        // exactly now stays today; a millisecond later it is tomorrow's
        {"y=time t1=10:00", ten, {}, ten, citTime},
        {"y=time t1=10:00", Local(2024, 5, 6, 10, 0, 0, 1), {}, Local(2024, 5, 7, 10, 0), citTime},
        // a value runs to the next blank: "07:00," does not read
        {"y=time t1=07:00, t2=08:00", Local(2024, 5, 6, 6, 0), {}, Local(2024, 5, 6, 8, 0), citTime},
        // last day of a month and of a year roll over
        {"y=time t1=06:00", Local(2024, 12, 31, 7, 0), {}, Local(2025, 1, 1, 6, 0), citTime},
        // nothing readable: due at once
        {"y=time", ten, {}, QDateTime(), citTime},
        {"y=time t1=24:00 t2=12:60 t3=x t13=11:00", ten, {}, QDateTime(), citTime},
    });
}

// Within the current hour the listed order decides, not the nearest minute: at 08:10, m1=45 m2=15
// gives 08:45, while m1=15 m2=45 gives 08:15. A value may carry seconds, so 10:30 means ten
// minutes and thirty seconds past the hour. Unreadable entries such as x or 99 are skipped.
TEST(CmdItemMinutes, FirstListedMinuteAheadInThisHour)
{
    CheckNext({
        {"y=min m1=15", Local(2024, 5, 6, 8, 10), {}, Local(2024, 5, 6, 8, 15), citMinutes},
        {"y=min m1=45 m2=15", Local(2024, 5, 6, 8, 10), {}, Local(2024, 5, 6, 8, 45), citMinutes},
        {"y=min m1=15 m2=45", Local(2024, 5, 6, 8, 10), {}, Local(2024, 5, 6, 8, 15), citMinutes},
        {"y=min m1=10:30", Local(2024, 5, 6, 8, 10, 5), {}, Local(2024, 5, 6, 8, 10, 30), citMinutes},
        {"y=min m1=x m2=99 m3=40", Local(2024, 5, 6, 8, 10), {}, Local(2024, 5, 6, 8, 40), citMinutes},
        {"y=min", Local(2024, 5, 6, 8, 10), {}, QDateTime(), citMinutes},
    });
}

// Once the hour has nothing left, the smallest minute counts whatever its place: 45, 15, 30 at
// 08:50 gives 09:15. Unlike a time of day, a minute equal to now is already past, so m1=15 at
// exactly 08:15 waits until 09:15.
TEST(CmdItemMinutes, NoneLeftInThisHourTakesEarliestOfTheNext)
{
    CheckNext({
        {"y=min m1=15", Local(2024, 5, 6, 8, 20), {}, Local(2024, 5, 6, 9, 15), citMinutes},
        {"y=min m1=15", Local(2024, 5, 6, 8, 15), {}, Local(2024, 5, 6, 9, 15), citMinutes},
        {"y=min m1=45 m2=15 m3=30", Local(2024, 5, 6, 8, 50), {}, Local(2024, 5, 6, 9, 15), citMinutes},
        {"y=min m1=0", Local(2024, 12, 31, 23, 30), {}, Local(2025, 1, 1, 0, 0), citMinutes},
    });
}

// The mark overrides the rule for one run: the next run is the clock's now, and the job falls due
// a millisecond later because IsDue is strict. MarkStarted then clears the mark to "N" and applies
// the rule from the start, here 10:00:01 + 60 s.
TEST(CmdItemSingleNext, RunsNowThenFollowsItsRule)
{
    const QDateTime now = Local(2024, 5, 6, 10, 0);
    Clocked clock(now);
    TCmdItem& job = clock.Make("y=int z=60", QVariant(), "Y");
    EXPECT_EQ(job.ItemType(), citSingleNext);
    EXPECT_EQ(job.GetItemTyp(), "SN");
    EXPECT_EQ(job.NextExec(), now);
    EXPECT_FALSE(job.IsDue(now));
    EXPECT_TRUE(job.IsDue(now.addMSecs(1)));

    const QDateTime start = now.addSecs(1);
    job.MarkStarted(start);
    EXPECT_EQ(job.SingleNext(), "N");
    EXPECT_EQ(job.LastExec(), start);
    EXPECT_EQ(job.GetItemTyp(), "I");
    EXPECT_EQ(job.NextExec(), start.addSecs(60));

    // only an exact "Y" marks the row
    EXPECT_EQ(clock.Make("y=int z=60", QVariant(), "y").ItemType(), citInterval);
    // The value is not trimmed, so a trailing blank also leaves the row to its normal rule.
    EXPECT_EQ(clock.Make("y=int z=60", QVariant(), "Y ").ItemType(), citInterval);
}

// Each start comes one second after the planned time, as it would with a strict IsDue. Looking
// ahead from 07:00:01, t1=07:00 is past and moves to the next day; without that the job would be
// due again straight away.
TEST(CmdItem, AfterAStartEachRuleLooksAhead)
{
    struct Case
    {
        const char* TimeDef;
        QDateTime Start;
        QDateTime Next;
        // The short type from GetItemTyp. A definition without a known rule reports "I" like an
        // interval, although its next run is set a day later.
        const char* Typ;
    };
    const std::vector<Case> cases = {
        {"y=int z=300", Local(2024, 5, 6, 10, 0, 1), Local(2024, 5, 6, 10, 5, 1), "I"},
        {"y=time t1=07:00 t2=13:30", Local(2024, 5, 6, 7, 0, 1), Local(2024, 5, 6, 13, 30), "T"},
        {"y=time t1=07:00", Local(2024, 5, 6, 7, 0, 1), Local(2024, 5, 7, 7, 0), "T"},
        {"y=min m1=15 m2=45", Local(2024, 5, 6, 8, 15, 1), Local(2024, 5, 6, 8, 45), "M"},
        {"y=min m1=15", Local(2024, 5, 6, 8, 15, 1), Local(2024, 5, 6, 9, 15), "M"},
        // no rule: a day later (until the next reload makes it anew)
        {"y=daily", Local(2024, 5, 6, 10, 0, 1), Local(2024, 5, 7, 10, 0, 1), "I"},
        {"y=time", Local(2024, 5, 6, 10, 0, 1), Local(2024, 5, 7, 10, 0, 1), "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TimeDef);
        Clocked clock(c.Start.addSecs(-1));
        TCmdItem& job = clock.Make(c.TimeDef);
        // The clock moves along with the start, so both agree when the rule is worked out again.
        clock.Now = c.Start;
        job.MarkStarted(c.Start);
        EXPECT_EQ(job.NextExec(), c.Next) << job.NextExec().toString(Qt::ISODate).toStdString();
        EXPECT_EQ(job.GetItemTyp(), c.Typ);
        EXPECT_FALSE(job.IsDue(c.Start));
    }
}

// Without a y the z is ignored: z=60 with a start at 09:00 does not give 09:01 but an unset next
// run. The type still reads citInterval, so it can't be used to tell that a definition has a
// working rule.
TEST(CmdItem, UnknownRuleIsDueAtOnce)
{
    const QDateTime now = Local(2024, 5, 6, 10, 0);
    CheckNext({
        {"y=daily t1=07:00", now, {}, QDateTime(), citInterval},
        {"", now, {}, QDateTime(), citInterval},
        {"z=60", now, Local(2024, 5, 6, 9, 0), QDateTime(), citInterval},
    });
}

// Lookup is a plain search for the key followed by "=", with the value running to the next blank.
// No word boundary is needed before the key, which is why "key=5" answers for y, but t1 does not
// match "t11=" because the "=" has to follow directly. The default stands in for an absent key
// only, not for an empty value.
TEST(CmdItem, ParamsAreFoundAsLowerCasedSubstrings)
{
    Clocked clock(Local(2024, 5, 6, 10, 0));
    struct Case
    {
        const char* TimeDef;
        const char* Key;
        const char* Value;
    };
    const std::vector<Case> cases = {
        {"y=int z=60", "z", "60"},
        {"Y=Int", "y", "int"},
        {"y=int", "Y", "int"},
        {"key=5 y=int", "y", "5"},   // first "y=" is the end of "key="
        {"y= z=60", "y", ""},        // present but empty
        {"y=int", "z", "<default>"}, // absent
        {"t1=07:00,t2=08:00", "t1", "07:00,t2=08:00"},
        {"t11=07:00", "t1", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TimeDef);
        TCmdItem& job = clock.Make(c.TimeDef);
        // The added blank ends the last value, so it is found like the others.
        EXPECT_EQ(job.TimeDef(), QString::fromUtf8(c.TimeDef).toLower() + " ");
        EXPECT_EQ(job.GetParam(c.Key, "<default>"), c.Value);
    }
    // "dummy=int" holds "y=int", so the interval rule applies
    TCmdItem& job = clock.Make("dummy=int z=60", Local(2024, 5, 6, 9, 0));
    EXPECT_EQ(job.NextExec(), Local(2024, 5, 6, 9, 1));
}

// Definitions are lower-cased first, so ie=Y and IE=y are alike, but the value must be exactly y;
// "yes" does not count. SecsAlive falls back to 3600 when alive is absent, empty or unreadable.
// Both are read even if the definition has no y rule.
TEST(CmdItem, IgnoreErrorsAndAlive)
{
    Clocked clock(Local(2024, 5, 6, 10, 0));
    struct Case
    {
        const char* TimeDef;
        bool Ie;
        int Alive;
    };
    const std::vector<Case> cases = {
        {"y=int ie=Y", true, 3600},  {"y=int ie=y", true, 3600},         {"y=int IE=y", true, 3600},
        {"y=int ie=n", false, 3600}, {"y=int ie=yes", false, 3600},      {"y=int", false, 3600},
        {"alive=120", false, 120},   {"y=int alive=x ie=Y", true, 3600}, {"alive=", false, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TimeDef);
        TCmdItem& job = clock.Make(c.TimeDef);
        EXPECT_EQ(job.IgnoreErrors(), c.Ie);
        EXPECT_EQ(job.SecsAlive(), c.Alive);
    }
}

TEST(CmdItem, MakeCommandReadsTheRow)
{
    Clocked clock(Local(2024, 5, 6, 10, 0));
    // The 999 ms are dropped, not rounded, and the interval builds on the shortened value:
    // 09:00:05 + 60 s = 09:01:05.
    TCmdItem& job = clock.Make("y=int z=60", Local(2024, 5, 6, 9, 0, 5, 999));
    EXPECT_EQ(job.Cmd(), "job1(1)");
    EXPECT_EQ(job.CmdId(), "42");
    EXPECT_EQ(job.SingleNext(), "N");
    EXPECT_EQ(job.LastExec(), Local(2024, 5, 6, 9, 0, 5));  // cut to the second
    EXPECT_EQ(job.NextExec(), Local(2024, 5, 6, 9, 1, 5));
    ASSERT_EQ(clock.List.size(), 1u);
    EXPECT_EQ(clock.List[0].get(), &job);

    // a row whose fields are all null
    TCmdItemList list;
    // Made without a context as well, so neither a clock nor a log sink is at hand.
    TCmdItem* empty = TCmdItem::MakeCommand([](const QString&) { return QVariant(); }, list);
    EXPECT_EQ(empty->Cmd(), "");
    // Only the blank that is added to every definition.
    EXPECT_EQ(empty->TimeDef(), " ");
    EXPECT_EQ(empty->LastExec(), Zero);
    EXPECT_FALSE(empty->HasNextExec());
    // An empty function in place of the field reader must not be called; the fields then read as
    // null.
    EXPECT_EQ(TCmdItem::MakeCommand({}, list)->CmdId(), "");
}

// The value may be a date-time, a date or text, depending on what the column delivers. Fractions
// of a second are cut, a date alone means midnight, and a value in UTC becomes local time:
// 07:00:05Z is 09:00:05 in May. What can't be read gives Zero instead of an error, so the job
// counts as never run.
TEST(CmdItem, LastStartFromTheRunLog)
{
    struct Case
    {
        QVariant Value;
        QDateTime Expected;
    };
    const std::vector<Case> cases = {
        {QVariant(), Zero},
        {QString(), Zero},
        {QStringLiteral("   "), Zero},
        {QStringLiteral("not a date"), Zero},
        {QStringLiteral("2024-13-01 10:00:00"), Zero},
        {QDateTime(), Zero},
        {Local(2024, 5, 6, 9, 0, 5, 500), Local(2024, 5, 6, 9, 0, 5)},
        {QDate(2024, 5, 6), Local(2024, 5, 6, 0, 0)},
        {QStringLiteral("2024-05-06 09:00:05.999"), Local(2024, 5, 6, 9, 0, 5)},
        {QStringLiteral("2024-05-06 09:00:05.123456"), Local(2024, 5, 6, 9, 0, 5)},
        {QStringLiteral("2024-05-06T09:00:05"), Local(2024, 5, 6, 9, 0, 5)},
        {QStringLiteral("2024-05-06 09:00"), Local(2024, 5, 6, 9, 0)},
        {QStringLiteral("2024-05-06"), Local(2024, 5, 6, 0, 0)},
        {QStringLiteral("2024-05-06T07:00:05Z"), Utc(2024, 5, 6, 7, 0, 5)},
        {QStringLiteral("06.05.2024 09:00:05"), Local(2024, 5, 6, 9, 0, 5)},
        {QDateTime(QDate(2024, 5, 6), QTime(7, 0, 5), Qt::UTC), Utc(2024, 5, 6, 7, 0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value.toString().toStdString());
        EXPECT_EQ(TCmdItem::LastExecFromValue(c.Value), c.Expected);
    }
}

// The exact texts and their order are fixed here, so a changed or additional log line fails the
// test. IgnoreErrors is written as -1 for true and 0 for false.
TEST(CmdItem, HeavyLoggingOnlyWhenSwitchedOn)
{
    Clocked clock(Local(2024, 5, 6, 10, 0));
    clock.Make("y=int z=60 ie=y", Local(2024, 5, 6, 9, 0));
    EXPECT_TRUE(clock.Lines.empty());

    // Jobs are made with this same shared context, so the switch works for those made from here
    // on.
    clock.Ctx->HeavyLogging = true;
    clock.Make("y=int z=60 ie=y", Local(2024, 5, 6, 9, 0));
    clock.Make("y=time t1=12:00", QVariant(), "Y");
    clock.Make("y=min m1=5");
    const std::vector<std::pair<QString, QString>> expected = {
        {"I", "DefInterval - FSecs: 60  - FLastExec: 06.05.2024 09:00:00  - FNextExec: 06.05.2024 09:01:00"},
        {"I", "Cmd: job1(1)   Secs: 60   IgnoreErrors -1"},
        {"I", "MakeCommand  - FLastExec: 06.05.2024 09:00:00"},
        {"I", "DefSingleNext - FNextExec: 06.05.2024 10:00:00"},
        {"I", "Cmd: job1(1)   Secs: 0   IgnoreErrors 0"},
        {"I", "MakeCommand  - FLastExec: 30.12.1899 00:00:00"},
        {"I", "Cmd: job1(1)   Secs: 0   IgnoreErrors 0"},
        {"I", "MakeCommand  - FLastExec: 30.12.1899 00:00:00"},
    };
    // Three jobs give eight lines: the interval and the single run each log how the next run was
    // found, the minute rule does not.
    EXPECT_EQ(clock.Lines, expected);

    // heavy logging without a sink, and a job without any context
    clock.Ctx->Log = nullptr;
    // Must pass without calling the empty log function.
    clock.Make("y=int");
    TCmdItem bare;
    bare.SetTimeDef("y=int z=5");
    // SetTimeDef works out the next run by itself. With no start yet, the five seconds are added
    // to the zero date.
    EXPECT_EQ(bare.NextExec(), Zero.addSecs(5));
    EXPECT_EQ(bare.GetItemTyp(), "I");
}

// A job at exactly its planned time still waits; one millisecond more makes it due.
TEST(CmdItem, DueOnlyStrictlyAfterTheNextRun)
{
    Clocked clock(Local(2024, 5, 6, 10, 0));
    TCmdItem& job = clock.Make("y=time t1=10:30");
    EXPECT_FALSE(job.IsDue(Local(2024, 5, 6, 10, 29, 59)));
    EXPECT_FALSE(job.IsDue(Local(2024, 5, 6, 10, 30)));
    EXPECT_TRUE(job.IsDue(Local(2024, 5, 6, 10, 30, 0, 1)));
    // An invalid date clears the next run, which is then read back as the zero date and makes the
    // job due at once.
    job.SetNextExec(QDateTime());
    EXPECT_FALSE(job.HasNextExec());
    EXPECT_TRUE(job.IsDue(Local(2024, 5, 6, 10, 0)));
    EXPECT_EQ(TCmdItem::DateTimeText(job.NextExec()), "30.12.1899 00:00:00");
}

// Europe/Berlin: 31.03.2024 02:00 CET -> 03:00 CEST; 27.10.2024 03:00 CEST -> 02:00 CET.
TEST(CmdItemClockChange, SpringForward)
{
    if (!BerlinZone())
        GTEST_SKIP() << "needs TZ=Europe/Berlin";
    const QDateTime endOfGap = Utc(2024, 3, 31, 1, 0);  // 03:00 CEST
    CheckNext({
        // a time in the skipped hour runs when the clock has passed it
        {"y=time t1=02:30", Local(2024, 3, 31, 1, 0), {}, endOfGap, citTime},
        {"y=time t1=02:30", Local(2024, 3, 30, 14, 0), {}, endOfGap, citTime},
        {"y=time t1=02:30", Local(2024, 3, 31, 3, 0, 1), {}, Local(2024, 4, 1, 2, 30), citTime},
        // tomorrow means the same clock time, 23 hours later
        {"y=time t1=07:00", Local(2024, 3, 30, 8, 0), {}, Local(2024, 3, 31, 7, 0), citTime},
        // an interval counts real seconds across the change
        {"y=int z=1800", Local(2024, 3, 31, 1, 50), Local(2024, 3, 31, 1, 45), Local(2024, 3, 31, 3, 15), citInterval},
        // the hour after 01:xx is 03:xx
        {"y=min m1=15", Local(2024, 3, 31, 1, 50), {}, Local(2024, 3, 31, 3, 15), citMinutes},
        {"y=min m1=55", Local(2024, 3, 31, 1, 50), {}, Local(2024, 3, 31, 1, 55), citMinutes},
    });
    // Checks the expected interval value itself: 01:45 to 03:15 looks like 90 minutes on the wall
    // but is 1800 real seconds.
    EXPECT_EQ(Local(2024, 3, 31, 3, 15).toSecsSinceEpoch() - Local(2024, 3, 31, 1, 45).toSecsSinceEpoch(), 1800);
    // A logged text can name a time that never existed; it is read as the end of the gap and not
    // rejected.
    EXPECT_EQ(TCmdItem::LastExecFromValue(QStringLiteral("2024-03-31 02:30:00")), endOfGap);

    // started at the end of the gap: tomorrow's 02:30
    Clocked clock(Local(2024, 3, 31, 1, 0));
    TCmdItem& job = clock.Make("y=time t1=02:30");
    // The clock still stands at 01:00, from where today's run would be found again. Only by
    // looking ahead from the given start does the job reach tomorrow.
    job.MarkStarted(endOfGap.addSecs(1));
    EXPECT_EQ(job.NextExec(), Local(2024, 4, 1, 2, 30));
}

// On this day 02:00 to 03:00 happens twice, so a wall time alone is ambiguous. Times of day take
// the first pass only, while intervals and minute rules follow real time through both.
TEST(CmdItemClockChange, FallBack)
{
    if (!BerlinZone())
        GTEST_SKIP() << "needs TZ=Europe/Berlin";
    const QDateTime firstPass = Utc(2024, 10, 27, 0, 30);   // 02:30 CEST
    const QDateTime secondPass = Utc(2024, 10, 27, 1, 30);  // 02:30 CET
    // Both must read 02:30 although they are an hour apart; otherwise the cases below would prove
    // nothing.
    ASSERT_EQ(firstPass.time(), QTime(2, 30));
    ASSERT_EQ(secondPass.time(), QTime(2, 30));
    CheckNext({
        // a time in the doubled hour runs on its first pass only
        {"y=time t1=02:30", Utc(2024, 10, 26, 23, 0), {}, firstPass, citTime},
        {"y=time t1=02:30", Utc(2024, 10, 27, 1, 10), {}, Local(2024, 10, 28, 2, 30), citTime},
        // tomorrow means the same clock time, 25 hours later
        {"y=time t1=07:00", Local(2024, 10, 26, 8, 0), {}, Local(2024, 10, 27, 7, 0), citTime},
        // an interval counts real seconds: 02:45 CEST + 30 min = 02:15 CET
        {"y=int z=1800", Utc(2024, 10, 27, 1, 0), Utc(2024, 10, 27, 0, 45), Utc(2024, 10, 27, 1, 15), citInterval},
        // minutes of the second pass belong to that pass
        {"y=min m1=15", Utc(2024, 10, 27, 1, 10), {}, Utc(2024, 10, 27, 1, 15), citMinutes},
        {"y=min m1=15", Utc(2024, 10, 27, 0, 10), {}, Utc(2024, 10, 27, 0, 15), citMinutes},
        // after 02:50 CEST comes 02:00 CET
        {"y=min m1=15", Utc(2024, 10, 27, 0, 50), {}, Utc(2024, 10, 27, 1, 15), citMinutes},
    });
    // Text without an offset can't tell the passes apart and is taken as the first.
    EXPECT_EQ(TCmdItem::LastExecFromValue(QStringLiteral("2024-10-27 02:30:00")), firstPass);

    // started on the first pass: not again on the second, and a reload during
    // the second pass does not bring it back
    Clocked clock(Utc(2024, 10, 26, 23, 0));
    TCmdItem& job = clock.Make("y=time t1=02:30");
    ASSERT_EQ(job.NextExec(), firstPass);
    job.MarkStarted(firstPass.addSecs(1));
    EXPECT_EQ(job.NextExec(), Local(2024, 10, 28, 2, 30));
    // 02:20 CET, ten minutes before the second 02:30. By the wall clock the run seems to lie
    // ahead, yet it must not be planned again.
    clock.Now = secondPass.addSecs(-600);
    job.EvalTimeDef();
    EXPECT_EQ(job.NextExec(), Local(2024, 10, 28, 2, 30));
    // A newly made job knows of no earlier start and still skips the second pass, so the rule
    // itself decides this and not the remembered start.
    EXPECT_EQ(clock.Make("y=time t1=02:30").NextExec(), Local(2024, 10, 28, 2, 30));

    // a day after a start in the second pass
    job.MarkStarted(secondPass);
    // The start keeps its own pass; falling back to the first would put it an hour too early.
    EXPECT_EQ(job.LastExec(), secondPass);
    EXPECT_EQ(job.NextExec(), Local(2024, 10, 28, 2, 30));
}

// Definitions that do not read as written are named with the reason; what
// they then do stays as the rules say.
TEST(CmdItem, TimeDefProblems)
{
    // An empty Problem means nothing to report. A definition can be reported and still run:
    // "t1=07:00, t2=08:00" is named for t1 but keeps its 08:00. An empty definition passes for a
    // row marked "Y", which has its next run without a rule, and leaving z out is fine while a z
    // of 0 is not.
    const struct
    {
        const char* TimeDef;
        const char* SingleNext;
        const char* Problem;
    } cases[] = {
        {"y=int z=60", "N", ""},
        {"y=int", "N", ""},
        {"y=time t1=07:00 t2=13:30:15", "N", ""},
        {"y=min m1=15 m2=45:30", "N", ""},
        {"y=int z=60 alive=120 ie=Y", "N", ""},
        {"", "Y", ""},
        {"", "N", "it is empty"},
        {"y=int z=0", "N", "z is not a number of seconds"},
        {"y=int z=abc", "N", "z is not a number of seconds"},
        {"y=int z=60 alive=x", "N", "alive is not a number of seconds"},
        {"every hour", "N", "y is missing"},
        {"y=daily", "N", "y=daily is no rule"},
        {"y=time", "N", "no time t1..t12"},
        {"y=time t1=07:00, t2=08:00", "N", "t1=07:00, does not read"},
        {"y=time t1=25:00", "N", "t1=25:00 does not read"},
        {"y=min m1=15 m2=x", "N", "m2=x does not read"},
        {"y=min", "N", "no minute m1..m12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.TimeDef);
        Clocked clock(Local(2024, 5, 6, 10, 0));
        TCmdItem& item = clock.Make(QString::fromLatin1(c.TimeDef), QVariant(), QString::fromLatin1(c.SingleNext));
        EXPECT_EQ(item.TimeDefProblem().toStdString(), std::string(c.Problem));
    }
}
