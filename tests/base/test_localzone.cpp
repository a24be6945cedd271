// Local time of a zone looked up once: moments of wall-clock times across
// both clock changes of Europe/Berlin, offsets inside and outside the kept
// span, and the fall-back to the C library's local time.

#include "base/QyrLocalZone.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

const bool BerlinPinned = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The zones under test: Qt's zone with the span kept around the cases, the
// same zone looked up years away (every offset asked of the zone), and the
// C library's local time.
std::vector<std::pair<const char*, TQyrLocalZone>> Zones()
{
    const QTimeZone berlin("Europe/Berlin");
    return {{"kept", TQyrLocalZone(berlin, Utc(2024, 6, 1, 0, 0))},
            {"asked", TQyrLocalZone(berlin, Utc(2010, 1, 1, 0, 0))},
            {"C library", TQyrLocalZone(QTimeZone(), Utc(2024, 6, 1, 0, 0))}};
}

}  // namespace

TEST(QyrLocalZone, MomentsAcrossBothClockChanges)
{
    const struct
    {
        QDate Date;
        QTime Time;
        QDateTime Want;
    } cases[] = {
        {QDate(2024, 5, 15), QTime(10, 0, 5, 250), Utc(2024, 5, 15, 8, 0, 5, 250)},
        {QDate(2024, 1, 15), QTime(10, 0), Utc(2024, 1, 15, 9, 0)},
        // spring: 02:30 is skipped, the end of the gap is 03:00 CEST
        {QDate(2024, 3, 31), QTime(2, 30, 0, 500), Utc(2024, 3, 31, 1, 0)},
        {QDate(2024, 3, 31), QTime(1, 59, 59), Utc(2024, 3, 31, 0, 59, 59)},
        {QDate(2024, 3, 31), QTime(3, 0), Utc(2024, 3, 31, 1, 0)},
        // autumn: 02:30 comes twice, the first pass counts
        {QDate(2024, 10, 27), QTime(2, 30), Utc(2024, 10, 27, 0, 30)},
        {QDate(2024, 10, 27), QTime(3, 0), Utc(2024, 10, 27, 2, 0)},
        {QDate(2024, 10, 27), QTime(1, 59), Utc(2024, 10, 26, 23, 59)},
    };
    for (const auto& [name, zone] : Zones()) {
        SCOPED_TRACE(name);
        for (const auto& c : cases) {
            const QDateTime got = zone.Moment(c.Date, c.Time);
            EXPECT_EQ(got.toMSecsSinceEpoch(), c.Want.toMSecsSinceEpoch())
                << c.Date.toString(Qt::ISODate).toStdString() << " " << c.Time.toString().toStdString() << " gave "
                << got.toUTC().toString(Qt::ISODateWithMs).toStdString();
            // The wall time it shows is local time of that moment.
            EXPECT_EQ(got.offsetFromUtc(), QTimeZone("Europe/Berlin").offsetFromUtc(c.Want));
        }
        EXPECT_FALSE(zone.Moment(QDate(), QTime(1, 0)).isValid());
        EXPECT_FALSE(zone.ToLocal(QDateTime()).isValid());
    }
}

TEST(QyrLocalZone, OffsetsAtTheChangesAndAddingThroughTheZone)
{
    const qint64 spring = Utc(2024, 3, 31, 1, 0).toMSecsSinceEpoch();
    const qint64 autumn = Utc(2024, 10, 27, 1, 0).toMSecsSinceEpoch();
    for (const auto& [name, zone] : Zones()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(zone.OffsetAt(spring - 1), 3600);
        EXPECT_EQ(zone.OffsetAt(spring), 7200);
        EXPECT_EQ(zone.OffsetAt(autumn - 1), 7200);
        EXPECT_EQ(zone.OffsetAt(autumn), 3600);
        EXPECT_EQ(zone.OffsetAt(Utc(1995, 7, 1, 0, 0).toMSecsSinceEpoch()), 7200);
        EXPECT_EQ(zone.At(spring).toString("HH:mm").toStdString(), "03:00");
        // A zoned value follows the clock change when added to.
        const QDateTime before = zone.Zoned(QDateTime::fromMSecsSinceEpoch(autumn - 1800000, Qt::UTC));
        EXPECT_EQ(before.toString("HH:mm").toStdString(), "02:30");
        EXPECT_EQ(before.addSecs(3600).toString("HH:mm").toStdString(), "02:30");
        EXPECT_EQ(before.addSecs(3600).offsetFromUtc(), 3600);
    }
}

TEST(QyrLocalZone, LookUpFollowsTzAndFallsBackToTheCLibrary)
{
    EXPECT_EQ(TQyrLocalZone::LookUp().Zone().id(), QByteArray("Europe/Berlin"));
    // A zone the C library reads and Qt does not: local time as the C library has it.
    qputenv("TZ", "Nowhere/Land");
    tzset();
    const TQyrLocalZone unknown = TQyrLocalZone::LookUp();
    EXPECT_FALSE(unknown.Zone().isValid());
    EXPECT_EQ(unknown.OffsetAt(Utc(2024, 7, 1, 0, 0).toMSecsSinceEpoch()), 0);
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // A clock value that carries its zone gives that zone.
    const QDateTime tokyo = Utc(2024, 7, 1, 0, 0).toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(TQyrLocalZone::OfClockValue(tokyo).Zone().id(), QByteArray("Asia/Tokyo"));
    EXPECT_EQ(TQyrLocalZone::OfClockValue(Utc(2024, 7, 1, 0, 0)).Zone().id(), QByteArray("Europe/Berlin"));
}
