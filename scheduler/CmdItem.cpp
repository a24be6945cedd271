#include "scheduler/CmdItem.h"

#include "base/QyrText.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

// Composed texts are read with fixed settings, whatever the process's
// regional settings say: "dd.mm.yyyy hh:mm:ss".
const TQyrFormatSettings& FixedSettings()
{
    static const TQyrFormatSettings fs;
    return fs;
}

const QString& Blank()
{
    static const QString s = QStringLiteral(" ");
    return s;
}

// "t1=" … "t12=" and "m1=" … "m12=".
const QString& NumberedKey(char APrefix, int AIndex)
{
    static const auto keys = [] {
        std::array<std::array<QString, 12>, 2> k;
        for (int i = 0; i < 12; ++i) {
            k[0][i] = QStringLiteral("t%1=").arg(i + 1);
            k[1][i] = QStringLiteral("m%1=").arg(i + 1);
        }
        return k;
    }();
    return keys[APrefix == 't' ? 0 : 1][AIndex - 1];
}

int OffsetAt(qint64 ASecs)
{
    return QDateTime::fromSecsSinceEpoch(ASecs, Qt::LocalTime).offsetFromUtc();
}

// The moment at which the local clock shows ADate ATime. In the doubled
// autumn hour that is its first pass, so a time of day runs once; in the
// spring gap it is the end of the gap, the first moment the clock has passed
// that time.
QDateTime LocalMoment(const QDate& ADate, const QTime& ATime)
{
    if (!ADate.isValid() || !ATime.isValid())
        return {};
    const qint64 wall =
        QDateTime(ADate, QTime(ATime.hour(), ATime.minute(), ATime.second()), Qt::UTC).toSecsSinceEpoch();
    // Most days see no change: one look-up per day, one check per moment.
    struct DayOffsets
    {
        qint64 Day = std::numeric_limits<qint64>::min();
        int Before = 0;
        int After = 0;
    };
    // Two days: the rule for times of day looks at today and tomorrow.
    thread_local std::array<DayOffsets, 2> days;
    const qint64 jd = ADate.toJulianDay();
    DayOffsets& day = days[jd & 1];
    if (day.Day != jd) {
        const qint64 midnight = QDateTime(ADate, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        day = {jd, OffsetAt(midnight - 2 * 86400), OffsetAt(midnight + 3 * 86400)};
    }
    if (day.Before == day.After && OffsetAt(wall - day.Before) == day.Before)
        return QDateTime::fromMSecsSinceEpoch((wall - day.Before) * 1000 + ATime.msec(), Qt::LocalTime);

    const int before = OffsetAt(wall - 86400);
    const int after = OffsetAt(wall + 86400);
    std::optional<qint64> best;
    for (const int offset : {before, after}) {
        const qint64 candidate = wall - offset;
        if (OffsetAt(candidate) == offset && (!best || candidate < *best))
            best = candidate;
    }
    int msec = ATime.msec();
    if (!best) {
        if (before == after) {
            // More than one change within two days; let Qt decide.
            const QDateTime qt(ADate, ATime, Qt::LocalTime);
            return qt.isValid() ? qt : QDateTime::fromSecsSinceEpoch(wall - before, Qt::LocalTime);
        }
        // In the gap: search the change between the two readings.
        qint64 lo = wall - std::max(before, after);
        qint64 hi = wall - std::min(before, after);
        const int loOffset = OffsetAt(lo);
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (OffsetAt(mid) == loOffset)
                lo = mid;
            else
                hi = mid;
        }
        best = hi;
        msec = 0;
    }
    return QDateTime::fromMSecsSinceEpoch(*best * 1000 + msec, Qt::LocalTime);
}

// prefix + value read as "dd.mm.yyyy hh:mm:ss"; false when it does not read.
bool ReadComposed(const QString& AText, QDate& ADate, QTime& ATime)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(AText, value, FixedSettings()) || !(value > 0))
        return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    ADate = QDate(y, mo, d);
    ATime = QTime(h, mi, s, ms);
    return ADate.isValid() && ATime.isValid();
}

QDateTime CutToSecond(const QDateTime& AValue)
{
    return AValue.addMSecs(-AValue.time().msec());
}

// A zone-less date-time text of the database: "yyyy-MM-dd[ T]HH:mm[:ss[.fff]]"
// or a date alone. Fractions are dropped (the last start is cut to the
// second anyway). Texts with a zone go through Qt's ISO reader.
QDateTime ReadIsoText(const QString& AText)
{
    QString s = AText;
    if (s.size() > 10 && (s.at(10) == QLatin1Char(' ') || s.at(10) == QLatin1Char('T'))) {
        const QDate date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        QString time = s.mid(11);
        const int dot = time.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            int end = dot + 1;
            while (end < time.size() && time.at(end).isDigit())
                ++end;
            time.remove(dot, end - dot);
        }
        if (date.isValid()) {
            QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(time, QStringLiteral("HH:mm"));
            if (t.isValid())
                return LocalMoment(date, t);
        }
        s[10] = QLatin1Char('T');
        const QDateTime zoned = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (zoned.isValid())
            return zoned.toLocalTime();
        return {};
    }
    const QDate date = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? LocalMoment(date, QTime(0, 0)) : QDateTime();
}

}  // namespace

QDateTime TCmdItemContext::CurrentTime() const
{
    const QDateTime now = Now ? Now() : QyrNow();
    return now.isValid() ? now.toLocalTime() : QDateTime::currentDateTime();
}

TCmdItem::TCmdItem(std::shared_ptr<const TCmdItemContext> AContext)
    : FContext(std::move(AContext)), FNextExec(ZeroDateTime()), FLastExec(ZeroDateTime())
{
}

QDateTime TCmdItem::ZeroDateTime()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return zero;
}

bool TCmdItem::HasNextExec() const
{
    static const QDateTime dayOne = ZeroDateTime().addDays(1);
    return !(FNextExec < dayOne);
}

QString TCmdItem::DateTimeText(const QDateTime& AValue)
{
    return AValue.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QDateTime TCmdItem::LastExecFromValue(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return ZeroDateTime();
    QDateTime result;
    switch (AValue.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = AValue.toDateTime();
        if (dt.isValid())
            result = dt.timeSpec() == Qt::LocalTime ? LocalMoment(dt.date(), dt.time()) : dt.toLocalTime();
        break;
    }
    case QMetaType::QDate:
        result = LocalMoment(AValue.toDate(), QTime(0, 0));
        break;
    default: {
        const QString text = Trim(AValue.toString());
        if (text.isEmpty())
            break;
        result = ReadIsoText(text);
        if (!result.isValid()) {
            QDate date;
            QTime time;
            if (ReadComposed(text, date, time))
                result = LocalMoment(date, time);
        }
        break;
    }
    }
    return result.isValid() ? CutToSecond(result) : ZeroDateTime();
}

TCmdItem* TCmdItem::MakeCommand(const TCmdItemFieldReader& AField, TCmdItemList& AList,
                                std::shared_ptr<const TCmdItemContext> AContext)
{
    auto field = [&AField](const char* AName) {
        return AField ? AField(QString::fromLatin1(AName)) : QVariant();
    };
    auto item = std::make_unique<TCmdItem>(std::move(AContext));
    item->FCmd = field("cmd").toString();
    item->FCmdId = field("sys_srv_id").toString();
    item->FLastExec = LastExecFromValue(field("cstart"));
    item->FSingleNext = field("single_next").toString();
    item->SetTimeDef(field("timedef").toString());
    TCmdItem* result = item.get();
    AList.push_back(std::move(item));
    if (result->LogsHeavy())
        result->Log(QStringLiteral("I"), QStringLiteral("MakeCommand  - FLastExec: ") + DateTimeText(result->FLastExec));
    return result;
}

QString TCmdItem::GetItemTyp() const
{
    switch (FItemType) {
    case citInterval:
        return QStringLiteral("I");
    case citTime:
        return QStringLiteral("T");
    case citMinutes:
        return QStringLiteral("M");
    case citSingleNext:
        return QStringLiteral("SN");
    }
    return QString();
}

void TCmdItem::SetNextExec(const QDateTime& AValue)
{
    FNextExec = AValue.isValid() ? AValue.toLocalTime() : ZeroDateTime();
}

void TCmdItem::SetLastExec(const QDateTime& AValue)
{
    FLastExec = AValue.isValid() ? AValue.toLocalTime() : ZeroDateTime();
}

void TCmdItem::SetTimeDef(const QString& AText)
{
    FTimeDef = LowerCase(AText) + Blank();
    EvalTimeDef();
    if (LogsHeavy())
        Log(QStringLiteral("I"), QStringLiteral("Cmd: %1   Secs: %2   IgnoreErrors %3")
                                     .arg(FCmd, QString::number(FSecs),
                                          FIgnoreErrors ? QStringLiteral("-1") : QStringLiteral("0")));
}

void TCmdItem::EvalTimeDef()
{
    Evaluate(Now());
}

void TCmdItem::MarkStarted(const QDateTime& ANow)
{
    const QDateTime now = ANow.isValid() ? ANow.toLocalTime() : Now();
    FLastExec = now;
    FNextExec = LocalMoment(now.date().addDays(1), now.time());
    if (!FNextExec.isValid())
        FNextExec = now.addDays(1);
    FSingleNext = QStringLiteral("N");
    Evaluate(now);
}

QString TCmdItem::GetParam(const QString& AKey, const QString& ADefault) const
{
    return FindParam(LowerCase(AKey) + QLatin1Char('='), ADefault);
}

QString TCmdItem::FindParam(const QString& AKeyEq, const QString& ADefault) const
{
    const QString& key = AKeyEq;
    const int at = FTimeDef.indexOf(key);
    if (at < 0)
        return ADefault;
    const int start = at + key.size();
    int end = FTimeDef.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = FTimeDef.size();
    return FTimeDef.mid(start, end - start);
}

QString TCmdItem::TimeDefProblem() const
{
    if (FTimeDef.trimmed().isEmpty())
        return FSingleNext == QLatin1String("Y") ? QString() : QStringLiteral("it is empty");
    auto positive = [this](const QString& AKey) {
        const QString v = GetParam(AKey, QStringLiteral("1"));
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n > 0;
    };
    if (!positive(QStringLiteral("alive")))
        return QStringLiteral("alive is not a number of seconds");
    const QString y = GetParam(QStringLiteral("y"), QString());
    if (y == QLatin1String("int"))
        return positive(QStringLiteral("z")) ? QString() : QStringLiteral("z is not a number of seconds");
    const bool times = y == QLatin1String("time");
    if (!times && y != QLatin1String("min"))
        return y.isEmpty() ? QStringLiteral("y is missing") : QStringLiteral("y=%1 is no rule").arg(y);
    // Each listed value must read; at least one must be listed.
    const QString prefix = times ? QStringLiteral("01.01.2000 ") : QStringLiteral("01.01.2000 00:");
    int listed = 0;
    for (int i = 1; i <= 12; ++i) {
        const QString v = FindParam(NumberedKey(times ? 't' : 'm', i), QString());
        if (v.isEmpty())
            continue;
        ++listed;
        QDate date;
        QTime time;
        if (!ReadComposed(prefix + v, date, time))
            return QStringLiteral("%1%2=%3 does not read").arg(QChar(times ? u't' : u'm')).arg(i).arg(v);
    }
    if (listed == 0)
        return times ? QStringLiteral("no time t1..t12") : QStringLiteral("no minute m1..m12");
    return QString();
}

void TCmdItem::Evaluate(const QDateTime& ANow)
{
    const QString y = GetParam(QStringLiteral("y"), QString());
    FIgnoreErrors = UpperCase(GetParam(QStringLiteral("ie"), QStringLiteral("N"))) == QLatin1String("Y");
    FSecsAlive = StrToIntDef(GetParam(QStringLiteral("alive"), QStringLiteral("3600")), 3600);
    if (FSingleNext == QLatin1String("Y"))
        DefSingleNext(ANow);
    else if (y == QLatin1String("int"))
        DefInterval();
    else if (y == QLatin1String("time"))
        DefTimes(ANow);
    else if (y == QLatin1String("min"))
        DefMinutes(ANow);
}

void TCmdItem::DefSingleNext(const QDateTime& ANow)
{
    FItemType = citSingleNext;
    FNextExec = ANow;
    if (LogsHeavy())
        Log(QStringLiteral("I"), QStringLiteral("DefSingleNext - FNextExec: ") + DateTimeText(FNextExec));
}

void TCmdItem::DefInterval()
{
    FItemType = citInterval;
    FSecs = StrToIntDef(GetParam(QStringLiteral("z"), QStringLiteral("3600")), 3600);
    // Real seconds, so an interval spans a clock change at its true length.
    FNextExec = FLastExec.addSecs(FSecs);
    if (LogsHeavy())
        Log(QStringLiteral("I"), QStringLiteral("DefInterval - FSecs: ") + QString::number(FSecs) +
                                     QStringLiteral("  - FLastExec: ") + DateTimeText(FLastExec) +
                                     QStringLiteral("  - FNextExec: ") + DateTimeText(FNextExec));
}

void TCmdItem::DefTimes(const QDateTime& ANow)
{
    FItemType = citTime;
    const QString prefix = ANow.toString(QStringLiteral("dd.MM.yyyy "));
    for (int i = 1; i <= 12; ++i) {
        const QString v = FindParam(NumberedKey('t', i), QString());
        if (v.isEmpty())
            continue;
        QDate date;
        QTime time;
        if (!ReadComposed(prefix + v, date, time))
            continue;
        QDateTime d = LocalMoment(date, time);
        if (!d.isValid())
            continue;
        // A time already past counts for tomorrow, at the same clock time.
        if (d < ANow)
            d = LocalMoment(date.addDays(1), time);
        if (d.isValid() && (!HasNextExec() || d < FNextExec))
            FNextExec = d;
    }
}

void TCmdItem::DefMinutes(const QDateTime& ANow)
{
    FItemType = citMinutes;
    FindMinute(ANow);
}

bool TCmdItem::FindMinute(const QDateTime& ANow)
{
    const QString prefix = ANow.toString(QStringLiteral("dd.MM.yyyy HH:"));
    // Minutes count from the start of the current hour in real time, so the
    // second pass of a doubled hour finds its own minutes.
    const QTime nowTime = ANow.time();
    const QDateTime hourStart =
        ANow.addMSecs(-(qint64(nowTime.minute()) * 60000 + qint64(nowTime.second()) * 1000 + nowTime.msec()));
    std::optional<qint64> earliest;
    for (int i = 1; i <= 12; ++i) {
        const QString v = FindParam(NumberedKey('m', i), QString());
        if (v.isEmpty())
            continue;
        QDate date;
        QTime time;
        if (!ReadComposed(prefix + v, date, time))
            continue;
        const qint64 into = qint64(time.minute()) * 60000 + qint64(time.second()) * 1000 + time.msec();
        const QDateTime d = hourStart.addMSecs(into);
        if (d > ANow) {
            // The first listed minute still ahead wins, in key order.
            if (!HasNextExec() || d < FNextExec)
                FNextExec = d;
            return true;
        }
        if (!earliest || into < *earliest)
            earliest = into;
    }
    // Nothing left in this hour: the earliest listed minute of the next hour,
    // so the job neither waits a day nor runs again at every reload.
    if (earliest) {
        const QDateTime d = hourStart.addSecs(3600).addMSecs(*earliest);
        if (!HasNextExec() || d < FNextExec)
            FNextExec = d;
    }
    return false;
}

void TCmdItem::Log(const QString& ATyp, const QString& AText) const
{
    if (FContext && FContext->Log)
        FContext->Log(ATyp, AText);
}

QDateTime TCmdItem::Now() const
{
    if (FContext)
        return FContext->CurrentTime();
    const QDateTime now = QyrNow();
    return now.isValid() ? now.toLocalTime() : QDateTime::currentDateTime();
}
