#include "base/QyrLocalZone.h"

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 kDayMs = 86400000;
// Offsets kept before and after the moment of the look-up: the last starts of
// a reload lie behind it, the next runs ahead of it.
constexpr qint64 kKeptBeforeMs = 400 * kDayMs;
constexpr qint64 kKeptAfterMs = 400 * kDayMs;

int CLibraryOffsetAt(qint64 AMSecs)
{
    return QDateTime::fromMSecsSinceEpoch(AMSecs, Qt::LocalTime).offsetFromUtc();
}

// Qt reads the zone files itself; TZ rules it does not read as the C library
// does (an empty TZ, a name it cannot find) must not change local time.
bool AgreesWithCLibrary(const QTimeZone& AZone, qint64 AAround)
{
    if (!AZone.isValid())
        return false;
    for (const qint64 at : {AAround, AAround + 182 * kDayMs}) {
        if (AZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC)) != CLibraryOffsetAt(at))
            return false;
    }
    return true;
}

}  // namespace

TQyrLocalZone TQyrLocalZone::LookUp(const QDateTime& AAround)
{
    const QDateTime around = AAround.isValid() ? AAround : QDateTime::currentDateTimeUtc();
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (!AgreesWithCLibrary(zone, around.toMSecsSinceEpoch()))
        zone = QTimeZone();
    return TQyrLocalZone(zone, around);
}

TQyrLocalZone TQyrLocalZone::OfClockValue(const QDateTime& AValue)
{
    if (AValue.isValid() && AValue.timeSpec() == Qt::TimeZone && AValue.timeZone().isValid())
        return TQyrLocalZone(AValue.timeZone(), AValue);
    return LookUp(AValue);
}

const TQyrLocalZone& TQyrLocalZone::Process()
{
    static const TQyrLocalZone zone = LookUp();
    return zone;
}

TQyrLocalZone::TQyrLocalZone(const QTimeZone& AZone, const QDateTime& AAround) : FZone(AZone)
{
    if (!FZone.isValid())
        return;
    const qint64 around = (AAround.isValid() ? AAround : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch();
    FSpanFrom = around - kKeptBeforeMs;
    FSpanTo = around + kKeptAfterMs;
    FSpans.push_back({FSpanFrom, AskOffset(FSpanFrom)});
    if (!FZone.hasTransitions())
        return;
    const auto transitions = FZone.transitions(QDateTime::fromMSecsSinceEpoch(FSpanFrom + 1, Qt::UTC),
                                               QDateTime::fromMSecsSinceEpoch(FSpanTo, Qt::UTC));
    for (const QTimeZone::OffsetData& t : transitions) {
        const qint64 at = t.atUtc.toMSecsSinceEpoch();
        if (at > FSpans.back().From && at < FSpanTo && t.offsetFromUtc != FSpans.back().Offset)
            FSpans.push_back({at, t.offsetFromUtc});
    }
}

int TQyrLocalZone::AskOffset(qint64 AMSecs) const
{
    if (!FZone.isValid())
        return CLibraryOffsetAt(AMSecs);
    return FZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(AMSecs, Qt::UTC));
}

int TQyrLocalZone::OffsetAt(qint64 AMSecs) const
{
    if (FSpans.empty() || AMSecs < FSpanFrom || AMSecs >= FSpanTo)
        return AskOffset(AMSecs);
    const auto next = std::upper_bound(FSpans.begin(), FSpans.end(), AMSecs,
                                       [](qint64 AAt, const TSpan& ASpan) { return AAt < ASpan.From; });
    return std::prev(next)->Offset;
}

QDateTime TQyrLocalZone::At(qint64 AMSecs) const
{
    return QDateTime::fromMSecsSinceEpoch(AMSecs, Qt::OffsetFromUTC, OffsetAt(AMSecs));
}

QDateTime TQyrLocalZone::ToLocal(const QDateTime& AValue) const
{
    if (!AValue.isValid())
        return AValue;
    return At(AValue.toMSecsSinceEpoch());
}

QDateTime TQyrLocalZone::Zoned(const QDateTime& AValue) const
{
    if (!AValue.isValid())
        return AValue;
    return FZone.isValid() ? AValue.toTimeZone(FZone) : AValue.toLocalTime();
}

QDateTime TQyrLocalZone::Moment(const QDate& ADate, const QTime& ATime) const
{
    if (!ADate.isValid() || !ATime.isValid())
        return {};
    // The wall time read as if it were UTC; the moment lies an offset away.
    const qint64 wall =
        QDateTime(ADate, QTime(ATime.hour(), ATime.minute(), ATime.second()), Qt::UTC).toMSecsSinceEpoch();
    const int before = OffsetAt(wall - kDayMs);
    const int after = OffsetAt(wall + kDayMs);
    std::optional<qint64> best;
    for (const int offset : {before, after}) {
        const qint64 candidate = wall - qint64(offset) * 1000;
        if (OffsetAt(candidate) == offset && (!best || candidate < *best))
            best = candidate;
    }
    if (best)
        return At(*best + ATime.msec());
    if (before == after) {
        // More than one change within two days: let Qt decide.
        const QDateTime qt = FZone.isValid() ? QDateTime(ADate, ATime, FZone) : QDateTime(ADate, ATime, Qt::LocalTime);
        return qt.isValid() ? ToLocal(qt) : At(wall - qint64(before) * 1000);
    }
    // In the gap: the change between the two readings, to the second.
    auto seconds = [](qint64 AMs) { return AMs >= 0 ? AMs / 1000 : -((999 - AMs) / 1000); };
    qint64 lo = seconds(wall - qint64(std::max(before, after)) * 1000);
    qint64 hi = seconds(wall - qint64(std::min(before, after)) * 1000);
    const int loOffset = OffsetAt(lo * 1000);
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (OffsetAt(mid * 1000) == loOffset)
            lo = mid;
        else
            hi = mid;
    }
    return At(hi * 1000);
}
