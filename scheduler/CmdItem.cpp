/*
 * Turns the textual time definition of a scheduled job into the moment of its next run, and reads
 * the job's last start from a database value. MakeCommand fills a job from a row, and SetTimeDef
 * stores the definition and has Evaluate choose one rule. The single-next and interval rules
 * overwrite the next run, while the time and minute rules can only set an unset one or move it
 * earlier. The old next run therefore matters at each evaluation, and MarkStarted has to push it a
 * day ahead before it evaluates again. Conversions use the zone held by the shared context, or the
 * process's zone without one.
 */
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
    // Built once on first use, since a rule looks up twelve keys per evaluation. The "=" belongs
    // to the key so that a search for t1 cannot match t12.
    static const auto keys = [] {
        std::array<std::array<QString, 12>, 2> k;
        for (int i = 0; i < 12; ++i) {
            k[0][i] = QStringLiteral("t%1=").arg(i + 1);
            k[1][i] = QStringLiteral("m%1=").arg(i + 1);
        }
        return k;
    }();
    // AIndex must be 1 to 12 and is not checked here; ('t', 3) reads keys[0][2], which is "t3=". A
    // prefix other than 't' takes the m row.
    return keys[APrefix == 't' ? 0 : 1][AIndex - 1];
}

// prefix + value read as "dd.mm.yyyy hh:mm:ss"; false when it does not read.
bool ReadComposed(const QString& AText, QDate& ADate, QTime& ATime)
{
    TDateTime value = 0;
    // A value of zero or below counts as unreadable, because zero stands for "no value" in this
    // code.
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
    // Shifts the moment itself instead of rebuilding it from date and time, so a value in the
    // doubled hour stays in its own pass: 10:15:30.750 becomes 10:15:30.000.
    return AValue.addMSecs(-AValue.time().msec());
}

// ALen characters of AText from AFrom as a number; false unless all are digits.
bool ReadDigits(const QString& AText, qsizetype AFrom, qsizetype ALen, int& AValue)
{
    // The caller must have checked that the range lies inside the text. On false AValue may hold
    // the digits read so far, and a length of 0 gives true with 0.
    AValue = 0;
    for (qsizetype i = AFrom; i < AFrom + ALen; ++i) {
        const char16_t c = AText.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        AValue = AValue * 10 + (c - u'0');
    }
    return true;
}

// The database layer's zone-less text "yyyy-MM-dd HH:mm:ss[.fff]" (also with
// "T"), read without a date parser: SQLite gives max() of such a column as
// text, once per schedule row. Fractions are dropped.
bool ReadDbText(const QString& AText, QDate& ADate, QTime& ATime)
{
    const QString& s = AText;
    // The length test must come first, because at() needs an existing position. The shortest
    // accepted text has 19 characters, such as "2024-03-05 07:08:09".
    if (s.size() < 19 || s.at(4) != u'-' || s.at(7) != u'-' || (s.at(10) != u' ' && s.at(10) != u'T') ||
        s.at(13) != u':' || s.at(16) != u':')
        return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, frac = 0;
    if (!ReadDigits(s, 0, 4, y) || !ReadDigits(s, 5, 2, mo) || !ReadDigits(s, 8, 2, d) || !ReadDigits(s, 11, 2, h) ||
        !ReadDigits(s, 14, 2, mi) || !ReadDigits(s, 17, 2, sec))
        return false;
    // Refuses a bare dot at the end (size 20) and allows at most nine fraction digits (size 29),
    // so the largest value, 999999999, still fits an int.
    if (s.size() > 19 && (s.at(19) != u'.' || s.size() == 20 || s.size() > 29 || !ReadDigits(s, 20, s.size() - 20, frac)))
        return false;
    // Digits in the right places may still form no date, such as 30 February; the false result
    // sends the caller on to its slower readers.
    ADate = QDate(y, mo, d);
    ATime = QTime(h, mi, sec);
    return ADate.isValid() && ATime.isValid();
}

// A zone-less date-time text of the database: "yyyy-MM-dd[ T]HH:mm[:ss[.fff]]"
// or a date alone. Fractions are dropped (the last start is cut to the
// second anyway). Texts with a zone go through Qt's ISO reader.
QDateTime ReadIsoText(const QString& AText, const TQyrLocalZone& AZone)
{
    {
        QDate date;
        QTime time;
        if (ReadDbText(AText, date, time))
            return AZone.Moment(date, time);
    }
    QString s = AText;
    if (s.size() > 10 && (s.at(10) == QLatin1Char(' ') || s.at(10) == QLatin1Char('T'))) {
        const QDate date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        QString time = s.mid(11);
        const int dot = time.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            int end = dot + 1;
            // Only the digits after the dot go, so a zone behind them survives:
            // "10:15:30.250+02:00" becomes "10:15:30+02:00", matches neither plain format below
            // and reaches the ISO reader.
            while (end < time.size() && time.at(end).isDigit())
                ++end;
            time.remove(dot, end - dot);
        }
        if (date.isValid()) {
            QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(time, QStringLiteral("HH:mm"));
            if (t.isValid())
                return AZone.Moment(date, t);
        }
        // The ISO form wants "T" between date and time. The text still has its fraction here,
        // which this format accepts.
        s[10] = QLatin1Char('T');
        const QDateTime zoned = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (zoned.isValid())
            return AZone.ToLocal(zoned);
        // Invalid is a normal answer: "05.03.2024 10:00:00" also has a blank at position 10 and
        // ends here, and LastExecFromValue then tries the dotted form.
        return {};
    }
    const QDate date = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? AZone.Moment(date, QTime(0, 0)) : QDateTime();
}

}  // namespace

namespace {

QDateTime ClockValue(const TQyrClock& AClock)
{
    const QDateTime now = AClock ? AClock() : QyrNowMoment();
    // The system's UTC time replaces an invalid clock value, so callers can convert the result
    // without testing it.
    return now.isValid() ? now : QDateTime::currentDateTimeUtc();
}

}  // namespace

QDateTime TCmdItemContext::LookUpZone()
{
    const QDateTime now = ClockValue(Now);
    // Replaces the zone object, so a reference obtained from Zone() must not be held across this
    // call.
    FZone = std::make_shared<const TQyrLocalZone>(TQyrLocalZone::OfClockValue(now));
    return FZone->Zoned(now);
}

QDateTime TCmdItemContext::CurrentTime() const
{
    const QDateTime now = ClockValue(Now);
    // Before the first look-up a clock's own zone holds.
    if (!FZone && now.timeSpec() == Qt::TimeZone)
        return now;
    return Zone().Zoned(now);
}

TCmdItem::TCmdItem(std::shared_ptr<const TCmdItemContext> AContext)
    : FContext(std::move(AContext)), FNextExec(ZeroDateTime()), FLastExec(ZeroDateTime())
{
}

QDateTime TCmdItem::ZeroDateTime()
{
    // With its offset, so comparing with it asks no zone.
    static const QDateTime zero =
        TQyrLocalZone::Process().ToLocal(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime));
    return zero;
}

bool TCmdItem::HasNextExec() const
{
    // One day in milliseconds. An interval job that never ran and has z=3600 gets 30.12.1899
    // 01:00, which is below this limit and still counts as unset, yet IsDue is true for it.
    static const qint64 dayOne = ZeroDateTime().toMSecsSinceEpoch() + 86400000;
    return FNextExec.toMSecsSinceEpoch() >= dayOne;
}

QString TCmdItem::DateTimeText(const QDateTime& AValue)
{
    // A value with its zone or offset shows its own wall time; a UTC value is
    // shown in local time.
    const QDateTime local = AValue.timeSpec() == Qt::UTC ? AValue.toLocalTime() : AValue;
    return local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QDateTime TCmdItem::LastExecFromValue(const QVariant& AValue, const TQyrLocalZone& AZone)
{
    // A job without a logged start gets the zero date-time, which makes a short interval due at
    // once.
    if (!AValue.isValid() || AValue.isNull())
        return ZeroDateTime();
    QDateTime result;
    switch (AValue.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = AValue.toDateTime();
        // A plain local value holds only a wall time, so its date and time are placed in AZone
        // unchanged. Others are converted as moments: with AZone at +02:00, 10:00 UTC becomes
        // 12:00.
        if (dt.isValid())
            result = dt.timeSpec() == Qt::LocalTime ? AZone.Moment(dt.date(), dt.time()) : AZone.ToLocal(dt);
        break;
    }
    case QMetaType::QDate:
        result = AZone.Moment(AValue.toDate(), QTime(0, 0));
        break;
    default: {
        const QString text = Trim(AValue.toString());
        if (text.isEmpty())
            break;
        result = ReadIsoText(text, AZone);
        if (!result.isValid()) {
            QDate date;
            QTime time;
            if (ReadComposed(text, date, time))
                result = AZone.Moment(date, time);
        }
        break;
    }
    }
    return result.isValid() ? CutToSecond(result) : ZeroDateTime();
}

TCmdItem* TCmdItem::MakeCommand(const TCmdItemFieldReader& AField, TCmdItemList& AList,
                                std::shared_ptr<const TCmdItemContext> AContext)
{
    // Without a reader each field is an empty value, so the job gets empty texts and a zero last
    // start.
    auto field = [&AField](const char* AName) {
        return AField ? AField(QString::fromLatin1(AName)) : QVariant();
    };
    auto item = std::make_unique<TCmdItem>(std::move(AContext));
    item->FCmd = field("cmd").toString();
    item->FCmdId = field("sys_srv_id").toString();
    // The last start and the single-next mark must be set before SetTimeDef, which evaluates at
    // once: the interval rule counts from the one, and the other decides which rule applies.
    item->FLastExec = LastExecFromValue(field("cstart"), item->Zone());
    item->FSingleNext = field("single_next").toString();
    item->SetTimeDef(field("timedef").toString());
    // The raw pointer is taken before the move empties item. The job itself stays at its address
    // when the list grows, so the pointer holds as long as the list keeps the job.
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
    // An invalid value clears the next run. A valid one also acts as the upper bound when the time
    // or minute rule is evaluated later.
    FNextExec = AValue.isValid() ? Zone().ToLocal(AValue) : ZeroDateTime();
}

void TCmdItem::SetLastExec(const QDateTime& AValue)
{
    FLastExec = AValue.isValid() ? Zone().ToLocal(AValue) : ZeroDateTime();
}

void TCmdItem::SetTimeDef(const QString& AText)
{
    // Lower case lets "Y=INT" match the lower-case keys and rule names. An empty definition is
    // stored as a single blank, which is why TimeDefProblem trims before its test.
    FTimeDef = LowerCase(AText) + Blank();
    EvalTimeDef();
    // All three texts go into one arg call, so a "%2" inside the command is not replaced. Secs is
    // set by the interval rule alone; other rules show whatever it held before.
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
    const QDateTime now = ANow.isValid() ? Zone().ToLocal(ANow) : Now();
    FLastExec = now;
    // The old next run is already past and would remain the earliest candidate. With t1=06:00,
    // t2=18:00 and a start at 06:00:02, the bound is 06:00:02 tomorrow; t1 lowers it to 06:00
    // tomorrow and t2 to 18:00 today. Without a known rule the bound itself remains.
    FNextExec = Zone().Moment(now.date().addDays(1), now.time());
    if (!FNextExec.isValid())
        FNextExec = now.addDays(1);
    // Must precede Evaluate, or a remaining "Y" would set the next run to now again.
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
    // In "y=int z=600 " the key "z=" is found at 6, the value starts at 8 and the blank is at 11,
    // giving "600". A key with nothing behind it gives an empty text, not the default.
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
        // A missing key passes as 1, because Evaluate and DefInterval have their own default of
        // 3600 for it.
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
        // Only readability matters here, so a fixed date serves: m1=15 is tried as "01.01.2000
        // 00:15".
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
    // With its offset: the rules compare it often.
    const QDateTime now = Zone().ToLocal(ANow);
    const QString y = GetParam(QStringLiteral("y"), QString());
    FIgnoreErrors = UpperCase(GetParam(QStringLiteral("ie"), QStringLiteral("N"))) == QLatin1String("Y");
    FSecsAlive = StrToIntDef(GetParam(QStringLiteral("alive"), QStringLiteral("3600")), 3600);
    // Single-next wins over any y. If no branch applies, the item type and the next run keep their
    // former values.
    if (FSingleNext == QLatin1String("Y"))
        DefSingleNext(now);
    else if (y == QLatin1String("int"))
        DefInterval();
    else if (y == QLatin1String("time"))
        DefTimes(now);
    else if (y == QLatin1String("min"))
        DefMinutes(now);
}

void TCmdItem::DefSingleNext(const QDateTime& ANow)
{
    FItemType = citSingleNext;
    // IsDue compares strictly, so the job becomes due as soon as the clock has moved past this
    // moment.
    FNextExec = ANow;
    if (LogsHeavy())
        Log(QStringLiteral("I"), QStringLiteral("DefSingleNext - FNextExec: ") + DateTimeText(FNextExec));
}

void TCmdItem::DefInterval()
{
    FItemType = citInterval;
    // An empty or non-numeric z also gives 3600. The product below is formed in 64 bits, since an
    // int would overflow beyond 2147483 seconds, about 24 days.
    FSecs = StrToIntDef(GetParam(QStringLiteral("z"), QStringLiteral("3600")), 3600);
    // Real seconds, so an interval spans a clock change at its true length.
    FNextExec = Zone().At(FLastExec.toMSecsSinceEpoch() + qint64(FSecs) * 1000);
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
        // An unreadable entry is skipped, so the other listed times still count.
        if (!ReadComposed(prefix + v, date, time))
            continue;
        QDateTime d = Zone().Moment(date, time);
        if (!d.isValid())
            continue;
        // A time already past counts for tomorrow, at the same clock time.
        if (d < ANow)
            d = Zone().Moment(date.addDays(1), time);
        // Keeps the earliest candidate, and keeps an overdue next run too: evaluating again does
        // not postpone a missed start, only MarkStarted does.
        if (d.isValid() && (!HasNextExec() || d < FNextExec))
            FNextExec = d;
    }
}

void TCmdItem::DefMinutes(const QDateTime& ANow)
{
    FItemType = citMinutes;
    // The result only says whether a minute was left in this hour; the next run is handled in both
    // cases.
    FindMinute(ANow);
}

bool TCmdItem::FindMinute(const QDateTime& ANow)
{
    const QString prefix = ANow.toString(QStringLiteral("dd.MM.yyyy HH:"));
    // Minutes count from the start of the current hour in real time, so the
    // second pass of a doubled hour finds its own minutes.
    const QTime nowTime = ANow.time();
    // At 10:20:30.500 this subtracts 1200000 + 30000 + 500 = 1230500 ms and lands on 10:00:00.000.
    const qint64 hourStart = ANow.toMSecsSinceEpoch() -
                             (qint64(nowTime.minute()) * 60000 + qint64(nowTime.second()) * 1000 + nowTime.msec());
    // Optional, because 0 is a real offset: a listed minute 00 must differ from "none read".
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
        const QDateTime d = Zone().At(hourStart + into);
        // Strictly later, so a start exactly on a listed minute does not choose that minute again.
        // At 10:20 with m1=15, m2=30, m3=45, 15 is only remembered, 30 wins and 45 is not read.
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
        // At 10:50 with m1=15 and m2=30 this gives 11:15, one hour of real time after the hour's
        // start plus 15 minutes.
        const QDateTime d = Zone().At(hourStart + 3600000 + *earliest);
        if (!HasNextExec() || d < FNextExec)
            FNextExec = d;
    }
    return false;
}

void TCmdItem::Log(const QString& ATyp, const QString& AText) const
{
    // Does not test the heavy-logging switch; callers ask LogsHeavy first, which also saves
    // building the text.
    if (FContext && FContext->Log)
        FContext->Log(ATyp, AText);
}

QDateTime TCmdItem::Now() const
{
    if (FContext)
        return FContext->CurrentTime();
    const QDateTime now = QyrNowMoment();
    return Zone().Zoned(now.isValid() ? now : QDateTime::currentDateTimeUtc());
}
