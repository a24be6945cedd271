#pragma once

// Local wall time of one time zone, looked up once and then used for many
// conversions: the offset from UTC at a moment, the moment at which the local
// clock shows a date and time, and date-times that carry their offset.
//
// Qt's and the C library's local-time conversions look the zone up again at
// every call; with TZ unset each look-up checks /etc/localtime on disk. A
// program that converts thousands of times in one go (the scheduler's reload)
// looks the zone up once and converts through this object instead. The
// date-times it gives are fixed-offset values (Qt::OffsetFromUTC, Qt::UTC for
// offset 0): the same moment and the same wall time as the local value, but
// comparing, formatting and adding seconds to them asks no zone again.
//
// The offsets of the year or so around the moment of the look-up are kept;
// others are asked of the zone. A zone that Qt cannot read, or reads
// otherwise than the C library does, falls back to the C library at every
// conversion (correct, only slower).
//
// No errors. An object is immutable after construction; its const operations
// may be called from any thread.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <vector>

class TQyrLocalZone
{
public:
    // The zone of the C library's local time (TZ, else /etc/localtime) as it
    // is now; offsets kept around AAround.
    static TQyrLocalZone LookUp(const QDateTime& AAround = QDateTime::currentDateTimeUtc());
    // The zone a clock value stands in: the zone it carries (Qt::TimeZone),
    // else the C library's local zone.
    static TQyrLocalZone OfClockValue(const QDateTime& AValue);
    // The C library's zone, looked up at the first call of the process.
    static const TQyrLocalZone& Process();

    // AZone (invalid: the C library's local time); offsets kept around AAround.
    TQyrLocalZone(const QTimeZone& AZone, const QDateTime& AAround);

    // Seconds ahead of UTC at the moment AMSecs (milliseconds since the epoch).
    int OffsetAt(qint64 AMSecs) const;
    // The moment AMSecs as a local date-time with its offset.
    QDateTime At(qint64 AMSecs) const;
    // AValue's moment as a local date-time with its offset; invalid stays invalid.
    // Adding to it keeps the offset: what may cross a clock change goes
    // through At or Zoned.
    QDateTime ToLocal(const QDateTime& AValue) const;
    // AValue's moment as a date-time in the zone itself (Qt::TimeZone, or
    // Qt::LocalTime for the C library's local time): slower to compare than
    // ToLocal's, but adding to it follows the zone's clock changes.
    QDateTime Zoned(const QDateTime& AValue) const;
    // The moment at which the local clock shows ADate ATime. In a doubled
    // (autumn) hour that is its first pass; in a skipped (spring) hour it is
    // the end of the gap, the first moment the clock has passed that time.
    // Invalid when the date or the time is.
    QDateTime Moment(const QDate& ADate, const QTime& ATime) const;

    // The zone looked up; invalid when the C library's local time is used.
    const QTimeZone& Zone() const { return FZone; }

private:
    int AskOffset(qint64 AMSecs) const;

    struct TSpan
    {
        qint64 From = 0;   // first moment (ms) of this offset
        int Offset = 0;
    };
    QTimeZone FZone;
    // Offsets from FSpanFrom to FSpanTo (ms), sorted by From.
    std::vector<TSpan> FSpans;
    qint64 FSpanFrom = 0;
    qint64 FSpanTo = 0;
};
