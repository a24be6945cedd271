// Number, currency and date text: parsing with default and with odd format
// settings, number and date pictures with any value, date arithmetic.

#include "base/QyrError.h"
#include "base/QyrFormat.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Feeds arbitrary text and values to the number, currency and date routines, looking for crashes
// and for text that does not read back. The entry point takes a group and the format settings from
// the input, then runs Integers, Numbers or Dates on the rest. Check stops the run when a promise
// is broken. Strict read-back is demanded only with default settings; many other calls drop their
// result and just have to survive.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        // Aborting makes the fuzzer treat the input as a crash and keep it.
        std::abort();
    }
}

QString Text(FuzzedDataProvider& fdp, size_t max = 4096)
{
    // The string may end before max, which leaves bytes for later reads. Broken UTF-8 becomes
    // replacement characters.
    const std::string s = fdp.ConsumeRandomLengthString(max);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QChar AnyChar(FuzzedDataProvider& fdp)
{
    // Any code unit can come out, including NUL, a digit or half of a surrogate pair.
    return QChar(fdp.ConsumeIntegral<char16_t>());
}

// Doubles of every kind: from raw bits, and small calendar-like numbers.
double AnyDouble(FuzzedDataProvider& fdp)
{
    switch (fdp.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return fdp.ConsumeFloatingPoint<double>();
    case 1:
        // Taken as days, the upper end is about 8,200 years, so dates are hit far more often than
        // with random doubles.
        return fdp.ConsumeFloatingPointInRange<double>(-700000.0, 3000000.0);
    default: {
        const uint64_t bits = fdp.ConsumeIntegral<uint64_t>();
        double d;
        // Raw bits also yield NaN and infinities. Copying them avoids reading an integer through a
        // pointer of another type.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
}

void Integers(const QString& s)
{
    int i = 0;
    qint64 i64 = 0;
    const bool okInt = TryStrToInt(s, i);
    const bool ok64 = TryStrToInt64(s, i64);
    // Hex texts are left out, since the same digits can mean different values: FFFFFFFF is -1 in
    // 32 bits but 4294967295 in 64.
    if (okInt && !s.contains(u'$') && !s.contains(u'x') && !s.contains(u'X')) {
        Check(ok64 && i64 == i, "int and int64 readers agree");
        Check(StrToInt(IntToStr(i)) == i, "integer text reads back");
    }
    if (ok64)
        Check(StrToInt64(IntToStr(i64)) == i64 || s.contains(u'$') || s.contains(u'x') || s.contains(u'X'),
              "int64 text reads back");
    StrToIntDef(s, 0);
    // Bad text may be refused with EQyrError; another exception would escape and end the run.
    try {
        StrToInt(s);
    } catch (const EQyrError&) {
    }
}

void Numbers(FuzzedDataProvider& fdp, const TQyrFormatSettings& fs, bool defaults)
{
    const QString picture = Text(fdp, 256);
    const QString s = Text(fdp);
    double f = 0;
    if (TryStrToFloat(s, f, fs)) {
        Check(std::isfinite(f), "parsed floats are finite");
        const QString back = FloatToStr(f, fs);
        double g = 0;
        // Odd settings can make both separators equal, or a digit, and such text has no single
        // reading.
        if (defaults) {
            Check(TryStrToFloat(back, g, fs), "FloatToStr reads back");
            // The slack is relative: for 1000000 it is 0.00000001.
            Check(g == f || std::fabs(g - f) <= std::fabs(f) * 1e-14, "FloatToStr keeps the value");
        }
        FormatFloat(picture, f, fs);
    }
    TQyrCurrency c;
    if (TryStrToCurr(s, c, fs)) {
        const QString back = CurrToStr(c, fs);
        if (defaults) {
            TQyrCurrency d;
            // Currency gets no slack; the value must return exactly.
            Check(TryStrToCurr(back, d, fs) && d == c, "CurrToStr reads back exactly");
        }
        FormatCurr(picture, c, fs);
        TQyrCurrency r;
        // Any raw value may come, also zero as divisor and the extremes. The Try forms report by
        // result, while the operators below may throw.
        const TQyrCurrency other = TQyrCurrency::FromRaw(fdp.ConsumeIntegral<int64_t>());
        TQyrCurrency::TryAdd(c, other, r);
        TQyrCurrency::TrySub(c, other, r);
        TQyrCurrency::TryMul(c, other, r);
        TQyrCurrency::TryDiv(c, other, r);
        c.Round();
        c.Trunc();
        try {
            (void)(c / other);
            (void)(-other);
        } catch (const EQyrError&) {
        }
    }
    const double v = AnyDouble(fdp);
    FormatFloat(picture, v, fs);
    FloatToStr(v, fs);
    TQyrCurrency cv;
    if (TQyrCurrency::TryFromDouble(v, cv))
        FormatCurr(picture, cv, fs);
    FormatCurr(picture, TQyrCurrency::FromRaw(fdp.ConsumeIntegral<int64_t>()), fs);
}

void Dates(FuzzedDataProvider& fdp, const TQyrFormatSettings& fs, bool defaults)
{
    const QString picture = Text(fdp, 256);
    const QString s = Text(fdp);
    TDateTime d = 0;
    if (TryStrToDate(s, d, fs)) {
        const QString back = DateToStr(d, fs);
        TDateTime e = 0;
        if (defaults)
            Check(TryStrToDate(back, e, fs) && e == d, "DateToStr reads back");
    }
    if (TryStrToTime(s, d, fs))
        TimeToStr(d, fs);
    if (TryStrToDateTime(s, d, fs)) {
        const QString back = DateTimeToStr(d, fs);
        TDateTime e = 0;
        // The text holds whole seconds, so up to one second may be lost; the extra 0.001 covers
        // rounding.
        if (defaults)
            Check(TryStrToDateTime(back, e, fs) && std::fabs(e - d) <= 1.001 / 86400.0, "DateTimeToStr reads back");
    }
    const double v = AnyDouble(fdp);
    FormatDateTime(picture, v, fs);
    DateTimeToStr(v, fs);
    int y, m, dd, h, mi, se, ms;
    DecodeDateTime(v, y, m, dd, h, mi, se, ms);
    DayOfWeek(v);
    DateOf(v);
    TimeOf(v);
    IncMonth(v, fdp.ConsumeIntegral<int>());
    IncSecond(v, fdp.ConsumeIntegral<int64_t>());
    QDateTimeFromDateTime(v);
    TDateTime enc = 0;
    TryEncodeDate(fdp.ConsumeIntegral<int>(), fdp.ConsumeIntegral<int>(), fdp.ConsumeIntegral<int>(), enc);
    TryEncodeTime(fdp.ConsumeIntegral<int>(), fdp.ConsumeIntegral<int>(), fdp.ConsumeIntegral<int>(),
                  fdp.ConsumeIntegral<int>(), enc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    // The order of these reads gives an input its meaning, so changing it makes saved inputs test
    // something else.
    const int op = fdp.ConsumeIntegralInRange<int>(0, 2);
    const bool odd = fdp.ConsumeBool();
    TQyrFormatSettings fs;
    if (odd) {
        fs.DecimalSeparator = AnyChar(fdp);
        fs.ThousandSeparator = AnyChar(fdp);
        fs.DateSeparator = AnyChar(fdp);
        fs.TimeSeparator = AnyChar(fdp);
        fs.ShortDateFormat = Text(fdp, 32);
        fs.LongDateFormat = Text(fdp, 32);
        fs.ShortTimeFormat = Text(fdp, 32);
        fs.LongTimeFormat = Text(fdp, 32);
        fs.TimeAMString = Text(fdp, 8);
        fs.TimePMString = Text(fdp, 8);
        fs.TwoDigitYearCenturyWindow = fdp.ConsumeIntegralInRange<int>(0, 99);
    }
    switch (op) {
    case 0:
        Integers(Text(fdp));
        break;
    case 1:
        Numbers(fdp, fs, !odd);
        break;
    default:
        Dates(fdp, fs, !odd);
        break;
    }
    return 0;
}
