/*
 * Pins down how numbers, currency amounts and dates are read from text and written back. Readers
 * come as Try functions that return false, Def functions that return a default, and plain
 * functions that throw EQyrError. Writers use fixed rules or a picture, with separators and names
 * from FormatSettings() unless other settings are passed. Dates are day counts from 30.12.1899
 * with the time as fraction. Some tests change process-wide state, the clock or the time zone,
 * through guard objects that undo the change when the test ends.
 */
#include "base/QyrError.h"
#include "base/QyrFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <random>

namespace {

// Fixes "now" at 15.06.2025 10:00 local time for the test's lifetime.
struct FixedClock
{
    FixedClock() { SetQyrClock([] { return QDateTime(QDate(2025, 6, 15), QTime(10, 0), Qt::LocalTime); }); }
    // Runs when an ASSERT leaves the test early too, so the fixed time can't leak into the next
    // test.
    ~FixedClock() { SetQyrClock({}); }
};

// Swaps both separators together; changing one alone would leave the same character for both uses.
// The other fields keep their defaults.
TQyrFormatSettings PointSettings()
{
    TQyrFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    return fs;
}

}  // namespace

TEST(Format, DefaultsAreGermanNotTheLocale)
{
    const TQyrFormatSettings& fs = FormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, QChar(','));
    EXPECT_EQ(fs.ThousandSeparator, QChar('.'));
    EXPECT_EQ(fs.ShortDateFormat, QString("dd.mm.yyyy"));
    EXPECT_EQ(fs.LongTimeFormat, QString("hh:nn:ss"));
    // The names are indexed from 0, so 2 is March.
    EXPECT_EQ(fs.LongMonthNames[2], QString::fromUtf8("März"));
}

TEST(Format, IntegerParsing)
{
    // Hex input may fill all 32 bits and is taken as a bit pattern, so $FFFFFFFF is -1, while
    // decimal 2147483648 is out of range. $100000000 needs 33 bits and fails. Blanks are accepted
    // in front but not behind. The lowest value is written as -2147483647 - 1 because 2147483648
    // doesn't fit an int literal.
    const struct { const char* in; bool ok; int v; } ints[] = {
        {"12", true, 12}, {"  12", true, 12}, {"-12", true, -12}, {"+7", true, 7},
        {"$1F", true, 31}, {"0x1F", true, 31}, {"0X1f", true, 31}, {"-$10", true, -16},
        {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"007", true, 7},
        {"12 ", false, 0}, {"2147483648", false, 0}, {"$100000000", false, 0}, {"", false, 0},
        {"-", false, 0}, {"0x", false, 0}, {"$", false, 0}, {"1e3", false, 0}, {"12a", false, 0},
        {"1,5", false, 0}, {"- 1", false, 0}, {"x1F", false, 0},
    };
    for (const auto& c : ints) {
        // A value that occurs in no case, so a write on failure would be noticed.
        int v = -777;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.in), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.in;
        } else {
            EXPECT_EQ(v, -777) << c.in;  // untouched on failure
        }
    }
    EXPECT_EQ(StrToIntDef(QString::fromUtf8("\u0661\u0662"), 5), 5);  // only ASCII digits
    qint64 v = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
    EXPECT_EQ(v, std::numeric_limits<qint64>::max());
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
    EXPECT_EQ(v, std::numeric_limits<qint64>::min());
    // One above the largest 64-bit value; the longer number after it must not wrap round into the
    // range either.
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
    EXPECT_FALSE(TryStrToInt64("99999999999999999999999", v));
    // The text the 32-bit reader refuses fits here and is 2 to the power of 32.
    EXPECT_TRUE(TryStrToInt64("$100000000", v));
    EXPECT_EQ(v, 0x100000000LL);
    EXPECT_EQ(StrToInt64Def("x", -3), -3);
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EQyrError& e) {
        EXPECT_EQ(e.message(), QString("'abc' is not a valid integer value"));
    }
    EXPECT_EQ(IntToHex(255, 4), QString("00FF"));
}

TEST(Format, FloatParsing)
{
    // Unlike integers, numbers may have blanks on both sides. The thousand separator is refused
    // even where it would be in the right place, as in "1.234,5". Too small a number becomes 0,
    // but too large a one is refused, and so are the words for infinity and NaN, which FloatToStr
    // can write.
    const struct { const char* in; bool ok; double v; } cases[] = {
        {"1,5", true, 1.5}, {" -2,25 ", true, -2.25}, {"1,5E3", true, 1500}, {"1e-2", true, 0.01},
        {",5", true, 0.5}, {"5,", true, 5}, {"+3", true, 3}, {"1e-999", true, 0},
        {"0,1", true, 0.1}, {"123456789,123456789", true, 123456789.123456789},
        {"1.5", false, 0}, {"1.234,5", false, 0}, {"", false, 0}, {",", false, 0}, {"1,2,3", false, 0},
        {"1e", false, 0}, {"1e999", false, 0}, {"abc", false, 0}, {"INF", false, 0}, {"NAN", false, 0},
        {"1 000", false, 0}, {"e5", false, 0},
    };
    for (const auto& c : cases) {
        double v = -777;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.in), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.in;
        }
    }
    double v = 0;
    // The text refused in the table above is valid once the point is the decimal separator.
    EXPECT_TRUE(TryStrToFloat("1.5", v, PointSettings()));
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
    EXPECT_THROW(StrToFloat("x"), EQyrError);
}

TEST(Format, FloatToStrShortestFifteenDigits)
{
    // Rounding to fifteen digits hides binary noise: 0.1 + 0.2 is 0.30000000000000004 and prints
    // as "0,3". Plain notation reaches down to 0,00001 and stops below 1E15. The form is chosen
    // after rounding, so 999999999999999.9, which rounds up to sixteen digits, prints as "1E15".
    // The sign of negative zero is dropped.
    const struct { double v; const char* out; } cases[] = {
        {0, "0"}, {-0.0, "0"}, {1.5, "1,5"}, {0.1 + 0.2, "0,3"}, {100, "100"}, {-2.25, "-2,25"},
        {1234567.891, "1234567,891"}, {1.0 / 3, "0,333333333333333"}, {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1.5e20, "1,5E20"},
        {1e-5, "0,00001"}, {1e-6, "1E-6"}, {-1.5e-7, "-1,5E-7"}, {0.000123, "0,000123"},
        {999999999999999.9, "1E15"}, {123456789012345.67, "123456789012346"}, {-1.5e300, "-1,5E300"},
        {5e-324, "4,94065645841247E-324"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v), QString::fromUtf8(c.out)) << c.out;
    EXPECT_EQ(FloatToStr(std::nan("")), QString("NAN"));
    EXPECT_EQ(FloatToStr(-INFINITY), QString("-INF"));
    EXPECT_EQ(FloatToStr(2.5, PointSettings()), QString("2.5"));
    TQyrFormatSettings arabic;
    arabic.DecimalSeparator = QChar(0x066B);
    EXPECT_EQ(FloatToStr(-1.25e-7, arabic), QString::fromUtf8("-1\u066B25E-7"));
}

// In a picture '.' and ',' are fixed marks for decimals and grouping; the settings decide which
// characters are printed for them. Sections split by ';' serve positive, negative and zero values,
// in that order.
TEST(Format, FormatFloatPictures)
{
    // Ties round away from zero: 2.5 gives 3 and -2.5 gives -3. The section is chosen after
    // rounding, so 0.001 with two decimals uses the zero section, and -0.001 loses its sign. An
    // unused '#' prints nothing but the blanks between groups stay: 12 in "# ### ### ###" has
    // three blanks in front. Digits beyond the picture are kept, as 1234 with "#" shows. "E+"
    // prints the exponent's sign in both directions, "E-" just a minus. 1e20 and an empty picture
    // give the text of FloatToStr.
    const struct { double v; const char* pic; const char* out; } cases[] = {
        {1234.5, "0.00", "1234,50"},
        {1234.5, "#,##0.00", "1.234,50"},
        {1234567.891, "#,##0.00", "1.234.567,89"},
        {-1234.5, "#,##0.00", "-1.234,50"},
        {1234, "0,000.00", "1.234,00"},
        {123, "#,##0", "123"},
        {0.5, "0", "1"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {1.005, "0.00", "1,01"},  // rounded at 15 significant digits first
        {0.125, "0.00", "0,13"},
        {999.999, "0.00", "1000,00"},
        {99.5, "#,##0", "100"},
        {0, "0.00", "0,00"},
        {0, "#.##", ""},
        {0.5, "#.##", ",5"},
        {5, "0.##", "5"},
        {5.1, "0.0#", "5,1"},
        {5.127, "0.0#", "5,13"},
        {7, "000", "007"},
        {1234, "#", "1234"},
        {12.5, ".00", "12,50"},
        {1234567, "# ### ### ###", " 1 234 567"},
        {12, "# ### ### ###", "   12"},
        {-5, "0.00;(0.00)", "(5,00)"},
        {5, "0.00;(0.00)", "5,00"},
        {0, "0.00;(0.00);'zero'", "zero"},
        {0.001, "0.00;-0.00;nil", "nil"},
        {-0.001, "0.00", "0,00"},
        {-5, "0.00;;'z'", "-5,00"},  // empty negative section: the first one with a sign
        {1234.5, "0.00E+00", "1,23E+03"},
        {0.00012345, "0.00E+00", "1,23E-04"},
        {1234.5, "0.00E-00", "1,23E03"},
        {0, "0.00E+00", "0,00E+00"},
        {-1234.5, "0.0e+0", "-1,2e+3"},
        {12345, "'EUR' #,##0", "EUR 12.345"},
        {12.5, "0.00 \"€\"", "12,50 €"},
        {-12.5, "0.00 €", "-12,50 €"},
        {1e20, "0.00", "1E20"},
        {12.5, "", "12,5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.pic), c.v), QString::fromUtf8(c.out))
            << c.pic << " " << c.v;
    // The same picture as in the table; just the printed separators change.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, PointSettings()), QString("1,234.50"));
    // NaN has no digits to lay out, so the picture is ignored.
    EXPECT_EQ(FormatFloat("0.00", NAN), QString("NAN"));
}

TEST(Format, CurrencyParsingRoundsHalfToEven)
{
    // raw counts ten-thousandths: "12,34" is 123400. A tie goes to the even neighbour, so 0,00015
    // (1.5) and 0,00025 (2.5) both give 2, while 0,000251 (2.51) is no tie and gives 3. The limits
    // have nineteen digits, more than a double can hold, so they come out exactly only if the text
    // is not read through a double.
    const struct { const char* in; bool ok; qint64 raw; } cases[] = {
        {"12,34", true, 123400}, {"-0,00005", true, 0}, {"0,00015", true, 2}, {"0,00025", true, 2},
        {"0,000251", true, 3}, {"0,00009", true, 1}, {"0,000001", true, 0}, {"1e3", true, 10000000},
        {"922337203685477,5807", true, std::numeric_limits<qint64>::max()},
        {"-922337203685477,5808", true, std::numeric_limits<qint64>::min()},
        {"922337203685477,5808", false, 0}, {"1e30", false, 0}, {"12.34", false, 0}, {"", false, 0},
        {"x", false, 0},
    };
    for (const auto& c : cases) {
        TQyrCurrency v;
        EXPECT_EQ(TryStrToCurr(QString::fromUtf8(c.in), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v.Raw(), c.raw) << c.in;
        }
    }
    EXPECT_EQ(StrToCurrDef("x", TQyrCurrency::FromInt(7)), TQyrCurrency::FromInt(7));
    EXPECT_THROW(StrToCurr("x"), EQyrError);
}

TEST(Format, CurrencyArithmetic)
{
    // Throws on bad text, so a typing error in an amount ends the test instead of counting as 0.
    auto C = [](const char* s) { return StrToCurr(QString::fromUtf8(s)); };
    EXPECT_EQ(C("0,1") + C("0,2"), C("0,3"));
    TQyrCurrency sum;
    for (int i = 0; i < 1000; ++i)
        sum += C("0,01");
    // A thousand additions of 0,01 are exact in whole ten-thousandths; in doubles the error would
    // add up.
    EXPECT_EQ(sum, C("10"));
    EXPECT_EQ(C("1") / C("3"), C("0,3333"));
    EXPECT_EQ(C("2") / C("3"), C("0,6667"));
    EXPECT_EQ(C("-2") / C("3"), C("-0,6667"));
    EXPECT_EQ(C("0,0001") * C("0,5"), C("0"));  // 0,00005 → even
    // The exact product 0,00015 lies halfway between 0,0001 and 0,0002; the even last digit wins,
    // for the negative amount below as well.
    EXPECT_EQ(C("0,0003") * C("0,5"), C("0,0002"));
    EXPECT_EQ(C("-0,0003") * C("0,5"), C("-0,0002"));
    // Evaluated from the left: the product 11900 is formed first and divides back to exactly 100.
    EXPECT_EQ(C("119") * C("100") / C("119"), C("100"));
    EXPECT_EQ(C("10") / C("4"), C("2,5"));

    // Round goes to whole units, again with ties to even: 2,5 gives 2 and 3,5 gives 4, but 2,5001
    // is past the tie and gives 3.
    const struct { const char* in; qint64 r; } rounds[] = {
        {"2,5", 2}, {"3,5", 4}, {"-2,5", -2}, {"-3,5", -4}, {"2,5001", 3}, {"-0,4999", 0},
    };
    for (const auto& r : rounds)
        EXPECT_EQ(C(r.in).Round(), r.r) << r.in;

    const TQyrCurrency max = TQyrCurrency::FromRaw(std::numeric_limits<qint64>::max());
    EXPECT_THROW(max + C("0,0001"), EQyrError);
    // The lowest 64-bit value has no positive counterpart, so its negation must raise an error and
    // not wrap round.
    EXPECT_THROW(-TQyrCurrency::FromRaw(std::numeric_limits<qint64>::min()), EQyrError);
    EXPECT_THROW(max * C("2"), EQyrError);
    EXPECT_THROW(C("1") / C("0"), EQyrError);
    TQyrCurrency r;
    // The Try form answers false where the operator above throws.
    EXPECT_FALSE(TQyrCurrency::TryDiv(C("1"), C("0"), r));
    EXPECT_FALSE(TQyrCurrency::TryFromDouble(1e300, r));
    EXPECT_FALSE(TQyrCurrency::TryFromDouble(NAN, r));
    // As a double 0.29 is slightly below 0.29, so cutting off instead of rounding could give 2899.
    EXPECT_EQ(TQyrCurrency::FromDouble(0.29).Raw(), 2900);
    EXPECT_EQ(TQyrCurrency::FromDouble(0.00005).Raw(), 0);  // tie to even
    EXPECT_EQ(TQyrCurrency::FromDouble(0.00015).Raw(), 2);
}

TEST(Format, CurrencyText)
{
    auto C = [](const char* s) { return StrToCurr(QString::fromUtf8(s)); };
    EXPECT_EQ(CurrToStr(C("12,50")), QString("12,5"));
    EXPECT_EQ(CurrToStr(C("-0,0001")), QString("-0,0001"));
    EXPECT_EQ(CurrToStr(C("3")), QString("3"));
    // The lowest amount must print although it can't simply be negated first to get its digits.
    EXPECT_EQ(CurrToStr(TQyrCurrency::FromRaw(std::numeric_limits<qint64>::min())),
              QString("-922337203685477,5808"));
    // Pictures round ties away from zero for currency too: 1,005 gives 1,01, where ties to even
    // would give 1,00.
    EXPECT_EQ(FormatCurr("0.00", C("1,005")), QString("1,01"));
    EXPECT_EQ(FormatCurr("0.0000", C("3")), QString("3,0000"));
    // Seventeen digits must survive, so the fifteen-digit rounding used for floats can't apply
    // here.
    EXPECT_EQ(FormatCurr("#,##0.00", TQyrCurrency::FromRaw(std::numeric_limits<qint64>::max())),
              QString("922.337.203.685.477,58"));
    // Seven digits leave three groups empty; their '#' vanish, but the three blanks behind them
    // remain.
    EXPECT_EQ(FormatCurr("### ### ### ### ### ##0.00", C("1234567,5")), QString("   1 234 567,50"));
    EXPECT_EQ(FormatCurr("0.00", C("-0,004")), QString("0,00"));
}

TEST(Format, EncodeDecodeDates)
{
    // Day 0. The two values -693593 and 2958465 below are the first and last day the calendar
    // accepts.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 1, 1), 45292);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_THROW(EncodeDate(2024, 13, 1), EQyrError);

    // before day 0 the fraction still counts forward
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    int y, m, d, h, n, s, ms;
    // The sign belongs to the day alone: -1.25 is day -1 plus a quarter day, 29.12.1899 06:00, and
    // not six hours before day -1.
    DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    EXPECT_EQ(h, 6);

    // a time just short of midnight rounds into the next day
    DecodeDateTime(0.9999999999, y, m, d, h, n, s, ms);
    // The value is about 9 microseconds short of midnight, less than half a millisecond, so it
    // becomes 31.12.1899 00:00. The date has to be derived after the rounding, or it would stay on
    // the 30th.
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 31));
    EXPECT_EQ(h + n + s + ms, 0);

    DecodeDateTime(EncodeDateTime(2024, 3, 7, 13, 5, 9, 45), y, m, d, h, n, s, ms);
    EXPECT_EQ(QList<int>({y, m, d, h, n, s, ms}), QList<int>({2024, 3, 7, 13, 5, 9, 45}));

    for (double bad : {std::nan(""), 1e20, -1e20, double(INFINITY)}) {
        // Values outside the calendar give year 0 and raise no error; callers can recognise them
        // by that.
        DecodeDate(bad, y, m, d);
        EXPECT_EQ(y, 0);
        EXPECT_FALSE(QDateTimeFromDateTime(bad).isValid());
    }

    EXPECT_EQ(DayOfWeek(0), 7);                        // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1);   // Sunday
    EXPECT_EQ(DayOfWeek(-1.25), 6);                    // Friday 29.12.1899
    // The day is cut to the length of the target month: 31 January becomes 29 February in a leap
    // year, and two months back 30 November.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), -2), EncodeDate(2023, 11, 30));
    EXPECT_DOUBLE_EQ(IncSecond(EncodeDateTime(2024, 12, 31, 23, 59, 59, 0), 2),
                     EncodeDateTime(2025, 1, 1, 0, 0, 1, 0));
    // Plain addition would fail here: 30 seconds less 60 gives about -0.00035, which reads as day
    // 0 at 00:00:30. The step has to be made on a continuous time scale and turned back into day
    // and fraction.
    EXPECT_DOUBLE_EQ(IncSecond(EncodeDateTime(1899, 12, 30, 0, 0, 30, 0), -60),
                     EncodeDateTime(1899, 12, 29, 23, 59, 30, 0));
    // a step beyond the calendar leaves the value alone, however large
    for (qint64 far : {qint64(9223372036854775), qint64(-9223372036854775), std::numeric_limits<qint64>::max(),
                       std::numeric_limits<qint64>::min()})
        EXPECT_EQ(IncSecond(EncodeDate(2024, 1, 1) + 0.5, far), EncodeDate(2024, 1, 1) + 0.5) << far;
    // Truncation towards zero gives the right day for negative values, and the time of day is
    // always positive.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
}

TEST(Format, QDateTimeEdgesAreLocalWallTime)
{
    const TDateTime v = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
    const QDateTime q = QDateTimeFromDateTime(v);
    EXPECT_EQ(q.date(), QDate(2024, 7, 1));
    EXPECT_EQ(q.time(), QTime(12, 0));
    EXPECT_EQ(q.timeSpec(), Qt::LocalTime);
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(q), v);
    const QDateTime utc(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    // The expected value is built from Qt's own conversion, so the test holds in whatever zone the
    // machine is set to.
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(utc), DateTimeFromQDate(local.date()) + TimeFromQTime(local.time()));
    // An invalid QDateTime becomes 0, which is the same value as 30.12.1899 00:00.
    EXPECT_EQ(DateTimeFromQDateTime(QDateTime()), 0);
    EXPECT_EQ(QDateFromDateTime(-693593), QDate(1, 1, 1));
}

// Runs the test body in the German time zone and restores the old one.
struct BerlinTime
{
    // The member initializers run before the constructor's body, so both see the environment as it
    // was.
    QByteArray Old = qgetenv("TZ");
    // An unset and an empty variable both read as empty bytes; this flag lets the destructor tell
    // them apart.
    bool Had = qEnvironmentVariableIsSet("TZ");
    BerlinTime()
    {
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it read earlier; tzset makes it read TZ again, here and
        // after restoring.
        tzset();
    }
    ~BerlinTime()
    {
        if (Had)
            qputenv("TZ", Old);
        else
            qunsetenv("TZ");
        tzset();
    }
};

TEST(Format, QDateTimeAcrossDaylightSaving)
{
    BerlinTime berlin;
    // Probes whether the zone took effect: where the hour is skipped, this local time does not
    // exist and is invalid.
    if (QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::LocalTime).isValid())
        GTEST_SKIP() << "needs a time zone that skips 02:00-03:00 on 31.03.2024 (TZ=Europe/Berlin)";
    const QDateTime gap = QDateTimeFromDateTime(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0));
    ASSERT_TRUE(gap.isValid());
    // The clock jumps from 02:00 to 03:00 that night, so the missing 02:30 moves one hour on
    // instead of becoming invalid.
    EXPECT_EQ(gap.time(), QTime(3, 30));
    // On this night 02:30 occurs twice. Whichever of the two is chosen, converting back must give
    // the same wall time.
    const TDateTime twice = EncodeDateTime(2024, 10, 27, 2, 30, 0, 0);
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(QDateTimeFromDateTime(twice)), twice);
}

TEST(Format, ClockCanBeFixed)
{
    FixedClock clock;
    EXPECT_EQ(Today(), EncodeDate(2025, 6, 15));
    // Ten o'clock adds a fraction of 10/24 to the day that Today returns.
    EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2025, 6, 15, 10, 0, 0, 0));
}

TEST(Format, DateParsing)
{
    FixedClock clock;  // current year 2025: two-digit years fall in 1975..2074
    // A missing year is taken from the clock, which is why it is fixed. Years with four digits are
    // meant literally, so "1.1.0024" is the year 24 and not 2024. ISO dates, slashes and a time
    // behind the date are refused, as are a day that its month lacks and a number too large for an
    // integer.
    const struct { const char* in; bool ok; int y, m, d; } cases[] = {
        {"07.03.2024", true, 2024, 3, 7}, {" 7.3.2024 ", true, 2024, 3, 7}, {"7.3.", true, 2025, 3, 7},
        {"7.3", true, 2025, 3, 7}, {"07.03.24", true, 2024, 3, 7}, {"07.03.75", true, 1975, 3, 7},
        {"07.03.74", true, 2074, 3, 7}, {"1.1.0024", true, 24, 1, 1}, {"29.02.2024", true, 2024, 2, 29},
        {"31.02.2024", false, 0, 0, 0}, {"2024-03-07", false, 0, 0, 0}, {"07.03.2024 12:00", false, 0, 0, 0},
        {"", false, 0, 0, 0}, {"a", false, 0, 0, 0}, {"07/03/2024", false, 0, 0, 0}, {"7", false, 0, 0, 0},
        {"9999999999.1.2024", false, 0, 0, 0}, {"1.1.10000", false, 0, 0, 0}, {"0.1.2024", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // -1 is a valid date, 29.12.1899, but no case expects it, so a reader that reports success
        // without writing is caught.
        TDateTime v = -1;
        EXPECT_EQ(TryStrToDate(QString::fromUtf8(c.in), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.in;
        }
    }
    EXPECT_EQ(StrToDateDef("x", 5), 5);
    EXPECT_THROW(StrToDate("x"), EQyrError);
}

TEST(Format, DateTimeParsing)
{
    FixedClock clock;
    // Seconds may have a fraction after a point or a comma, and its digits count from the left:
    // ".5" is 500 ms. With am or pm the hour runs from 1 to 12, so "12:00 am" is midnight and
    // "13:00 PM" is refused. 24:00 is not accepted for midnight. The date before day 0 checks that
    // the fraction is joined to a negative day correctly.
    const struct { const char* in; bool ok; int y, mo, d, h, mi, s, ms; } cases[] = {
        {"07.03.2024", true, 2024, 3, 7, 0, 0, 0, 0},
        {"07.03.2024 13:45", true, 2024, 3, 7, 13, 45, 0, 0},
        {"07.03.2024  13:45:09 ", true, 2024, 3, 7, 13, 45, 9, 0},
        {"07.03.2024 13:45:09.5", true, 2024, 3, 7, 13, 45, 9, 500},
        {"07.03.2024 13:45:09,123", true, 2024, 3, 7, 13, 45, 9, 123},
        {"07.03.2024 1:02 PM", true, 2024, 3, 7, 13, 2, 0, 0},
        {"07.03.2024 12:00 am", true, 2024, 3, 7, 0, 0, 0, 0},
        {"29.12.1899 06:00", true, 1899, 12, 29, 6, 0, 0, 0},
        {"07.03.2024 13:00 PM", false, 0, 0, 0, 0, 0, 0, 0},
        {"07.03.2024 24:00", false, 0, 0, 0, 0, 0, 0, 0},
        {"07.03.2024 12:60", false, 0, 0, 0, 0, 0, 0, 0},
        {"07.03.2024 x", false, 0, 0, 0, 0, 0, 0, 0},
        {"07.03.2024 13:45:09.5 x", false, 0, 0, 0, 0, 0, 0, 0},
        {"07.03.2024T13:45", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToDateTime(QString::fromUtf8(c.in), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)) << c.in;
        }
    }
    TDateTime v = 0;
    EXPECT_TRUE(TryStrToDateTime("13:45", v));  // a time alone: day 0
    EXPECT_DOUBLE_EQ(v, EncodeTime(13, 45, 0, 0));
    EXPECT_TRUE(TryStrToTime(" 8:05:03 ", v));
    EXPECT_DOUBLE_EQ(v, EncodeTime(8, 5, 3, 0));
    // The colon promises minutes, so the hour alone is not accepted behind it.
    EXPECT_FALSE(TryStrToTime("8:", v));
    EXPECT_EQ(StrToDateTimeDef("", -2), -2);
}

TEST(Format, FormatDateTimePictures)
{
    const TDateTime v = EncodeDateTime(2024, 3, 7, 13, 5, 9, 45);  // a Thursday
    // "mm" is the minute in "hh:mm" but the month in "hh dd mm", since the day stands between;
    // "nn" is the minute in either place. The am/pm marker turns on the twelve-hour clock even for
    // an hour placed before it, and "am/pm" and "AM/PM" set the case of the output. '/' prints the
    // date separator, a point by default. Unknown characters are copied, and an open quote runs to
    // the end.
    const struct { const char* pic; const char* out; } cases[] = {
        {"dd.mm.yyyy", "07.03.2024"},
        {"d.m.yy", "7.3.24"},
        {"dd.mm.yyyy hh:nn:ss", "07.03.2024 13:05:09"},
        {"hh:mm", "13:05"},  // m right after an hour is the minute
        {"hh dd mm", "13 07 03"},
        {"yyyy-mm-dd hh:mm:ss.zzz", "2024-03-07 13:05:09.045"},
        {"YYYY-MM-DD HH:NN", "2024-03-07 13:05"},
        {"ddd, dddd", "Do, Donnerstag"},
        {"mmm mmmm", "Mrz März"},
        {"h:n:s z", "13:5:9 45"},
        {"hh:nn am/pm", "01:05 pm"},
        {"h:nn AM/PM", "1:05 PM"},
        {"h a/p", "1 p"},
        {"hh ampm", "01 PM"},
        {"'Datum:' dd", "Datum: 07"},
        {"\"h\"h", "h13"},
        {"c", "07.03.2024 13:05:09"},
        {"ddddd", "07.03.2024"},
        {"dddddd", "Donnerstag, 7. März 2024"},
        {"t", "13:05"},
        {"tt", "13:05:09"},
        {"dd/mm/yyyy", "07.03.2024"},
        {"yyyymmdd", "20240307"},
        {"x q!", "x q!"},
        {"'open", "open"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pic), v), QString::fromUtf8(c.out)) << c.pic;
    // The first hour of the day is 12 on the twelve-hour clock, not 0.
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeTime(0, 30, 0, 0)), QString("12:30 am"));
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", 0), QString("30.12.1899"));
    EXPECT_EQ(DateTimeToStr(v), QString("07.03.2024 13:05:09"));
    // At midnight the time is left out, so a pure date prints without zeros behind it.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 7)), QString("07.03.2024"));
    EXPECT_EQ(DateToStr(v), QString("07.03.2024"));
    EXPECT_EQ(TimeToStr(v), QString("13:05:09"));
    // bad values and self-referring settings give some text, never a crash
    EXPECT_FALSE(FormatDateTime("dd.mm.yyyy dddd", NAN).isEmpty());
    TQyrFormatSettings loop;
    // "ddddd" stands for the short date format and "c" for short date and long time, so each
    // setting here leads back to itself. The expansion has to stop, and what remains is blank.
    loop.ShortDateFormat = "ddddd";
    loop.LongTimeFormat = "c";
    EXPECT_TRUE(FormatDateTime("c", v, loop).trimmed().isEmpty());
}

TEST(Format, RoundTripThroughText)
{
    // Covers both ends of the calendar and a moment before day 0, where the fraction counts
    // against the sign.
    for (TDateTime v : {EncodeDateTime(2024, 2, 29, 23, 59, 59, 0), EncodeDateTime(1, 1, 1, 0, 0, 0, 0),
                        EncodeDateTime(9999, 12, 31, 12, 0, 1, 0), EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)}) {
        TDateTime back = 0;
        ASSERT_TRUE(TryStrToDateTime(FormatDateTime("dd.mm.yyyy hh:nn:ss", v), back)) << v;
        EXPECT_DOUBLE_EQ(back, v);
    }
    for (double v : {0.1, 1234.5678, -0.000123, 1e-7, 98765432109876.5, 1.0 / 3}) {
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back)) << v;
        // Fifteen digits don't identify every double, so the value read back may differ slightly;
        // the tolerance is relative to its size.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

TEST(Format, RandomRoundTrips)
{
    // A fixed seed repeats the same random sequence, so a failure can be reproduced.
    std::mt19937_64 rng(20240307);
    for (int i = 0; i < 2000; ++i) {
        // The cast spreads the values over the whole signed range, so half of the amounts are
        // likely to be negative and most very large.
        const qint64 raw = static_cast<qint64>(rng());
        TQyrCurrency back;
        ASSERT_TRUE(TryStrToCurr(CurrToStr(TQyrCurrency::FromRaw(raw)), back)) << raw;
        EXPECT_EQ(back.Raw(), raw);

        const double mant = std::uniform_real_distribution<double>(-10, 10)(rng);
        // Scales by powers of two from -80 to 80, so both plain and exponent notation come up.
        const double v = std::ldexp(mant, std::uniform_int_distribution<int>(-80, 80)(rng));
        double f = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(v), f)) << v;
        EXPECT_NEAR(f, v, std::fabs(v) * 1e-14) << v;

        // every millisecond of the supported range survives the text form
        const qint64 ms = std::uniform_int_distribution<qint64>(-693593LL * 86400000, 2958466LL * 86400000 - 1)(rng);
        // Rounds towards the earlier day, where C++ division would round towards zero: for ms = -1
        // it gives -(86400000 / 86400000) = -1, not 0.
        const qint64 day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
        const double frac = static_cast<double>(ms - day * 86400000) / 86400000;
        // Before day 0 the fraction is subtracted: -18 hours is day -1 with 6 hours left over,
        // hence -1 - 0.25 = -1.25.
        const TDateTime dt = day < 0 ? day - frac : day + frac;
        TDateTime parsed = 0;
        const QString text = FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", dt);
        ASSERT_TRUE(TryStrToDateTime(text, parsed)) << text.toStdString();
        // Compares the texts and not the doubles, which may differ in their last bits for the same
        // millisecond.
        EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", parsed), text);
    }
}

TEST(Format, BadTextNeverCrashes)
{
    // pictures and texts built from the characters the parsers care about
    const QString alphabet = QString::fromUtf8("0#.,;'\"Ee+-dmyhnszatcAP/: \t\r\n\x01x9$ß€");
    std::mt19937 rng(42);
    // Includes values without digits, one too large for plain notation, one just before the end of
    // the calendar and one on the day before its start.
    const double values[] = {0, -1.5, 1e300, -1e-300, 123456.789, NAN, INFINITY, -0.0, 2958465.99999, -693594};
    // Count the accepted texts, so that the checks at the end can tell whether the success
    // branches ran at all.
    int ints = 0, floats = 0, dates = 0;
    for (int i = 0; i < 3000; ++i) {
        QString s;
        // Length 0 is included, so empty pictures and texts occur too.
        const int len = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < len; ++k)
            s += alphabet.at(std::uniform_int_distribution<int>(0, alphabet.size() - 1)(rng));
        // The same picture and value always give the same text.
        for (double v : values) {
            // Mainly shows that formatting returns for odd pictures. Texts are compared, not
            // numbers, so NaN needs no special case.
            EXPECT_EQ(FormatFloat(s, v), FormatFloat(s, v)) << qPrintable(s);
            EXPECT_EQ(FormatDateTime(s, v), FormatDateTime(s, v)) << qPrintable(s);
        }
        const TQyrCurrency lowest = TQyrCurrency::FromRaw(std::numeric_limits<qint64>::min());
        EXPECT_EQ(FormatCurr(s, lowest), FormatCurr(s, lowest)) << qPrintable(s);
        int iv = 0;
        qint64 lv = 0;
        double dv = 0;
        TQyrCurrency cv;
        TDateTime tv = 0;
        // A text that reads as an integer reads as the same 64-bit integer,
        // and as the same number where no hexadecimal form is involved.
        if (TryStrToInt(s, iv)) {
            ++ints;
            ASSERT_TRUE(TryStrToInt64(s, lv)) << qPrintable(s);
            // For hex texts this limits what can occur: a 32-bit pattern such as $FFFFFFFF would
            // be -1 in one reader and 4294967295 in the other, but needs nine characters in a row
            // to arise.
            EXPECT_EQ(lv, iv) << qPrintable(s);
        }
        // The float reader knows no hex form, so texts with '$' or 'x' are left out of this
        // comparison.
        if (TryStrToInt64(s, lv) && !s.contains(u'$') && !s.contains(u'x', Qt::CaseInsensitive)) {
            ASSERT_TRUE(TryStrToFloat(s, dv)) << qPrintable(s);
            EXPECT_EQ(dv, double(lv)) << qPrintable(s);
        }
        if (TryStrToFloat(s, dv)) {
            ++floats;
            EXPECT_TRUE(std::isfinite(dv)) << qPrintable(s);
        }
        (void)TryStrToCurr(s, cv);
        // The readers are tried in turn and stop at the first success, so tv holds the result of
        // the one that accepted the text.
        if (TryStrToDate(s, tv) || TryStrToTime(s, tv) || TryStrToDateTime(s, tv)) {
            ++dates;
            EXPECT_TRUE(std::isfinite(tv)) << qPrintable(s);
        }
    }
    // The texts reach the readers' successful paths too, not only their refusals.
    EXPECT_GT(ints, 0);
    // Decimal integers are read as floats too, and forms such as ",5" come on top; hex integers
    // are the exception, but too rare to tip the balance.
    EXPECT_GT(floats, ints);
    EXPECT_GT(dates, 0);
}
