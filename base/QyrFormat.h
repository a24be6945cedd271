#pragma once

// Numbers, currency amounts and dates as text, in regional format settings
// that never come from the operating system's locale: one process-wide
// settings object with German defaults (decimal comma, "dd.mm.yyyy"),
// which a setting may change. Every conversion also takes explicit settings.
//
// Try* functions never throw. The plain StrTo* functions raise EQyrError
// with a message naming the text; *Def functions return the default.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>
#include <functional>

// Days since 30.12.1899 00:00; the fraction of a day is the time. Before that
// day the integer part counts back while the fraction still counts forward
// (-1.25 is 29.12.1899 06:00).
using TDateTime = double;

struct TQyrFormatSettings
{
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // Index 0 = January / Sunday.
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    // A two-digit year Y is taken in the hundred years that start
    // TwoDigitYearCenturyWindow years before the current year.
    int TwoDigitYearCenturyWindow = 50;

    // The German defaults (also what a default-constructed object holds).
    TQyrFormatSettings();
};

// The process-wide settings (German defaults). Change them only at start-up.
TQyrFormatSettings& FormatSettings();

// ---------------------------------------------------------------------------
// Integers. Leading blanks (characters <= ' ') are skipped, then an optional
// sign and decimal digits, or hexadecimal digits after "$", "0x" or "0X" (the
// sign goes before the "$"/"0x"); anything after the digits fails, trailing
// blanks included. Decimal values out of range fail; hexadecimal values may
// use all bits ("$FFFFFFFF" is -1 as an int).

bool TryStrToInt(const QString& S, int& AValue);
bool TryStrToInt64(const QString& S, qint64& AValue);
int StrToIntDef(const QString& S, int ADefault);
qint64 StrToInt64Def(const QString& S, qint64 ADefault);
int StrToInt(const QString& S);       // raises "'S' is not a valid integer value"
qint64 StrToInt64(const QString& S);  // same
QString IntToStr(qint64 AValue);
// Upper-case hex digits, padded with zeros to at least ADigits.
QString IntToHex(quint64 AValue, int ADigits);

// ---------------------------------------------------------------------------
// Floating-point numbers. Text: blanks around, optional sign, digits with the
// settings' decimal separator (no thousands separators), optional exponent
// E[+-]digits. Infinite or not-a-number results fail.

bool TryStrToFloat(const QString& S, double& AValue, const TQyrFormatSettings& AFs = FormatSettings());
// A plain "[-]digits[<ASep>digits]" of at most 32 characters as Latin-1 with a
// point into ABuf (32 bytes); its length, or -1 for any other text. Such a
// text reads as the same double wherever a point is the separator.
int PlainDecimalToChars(const QString& S, QChar ASep, char* ABuf);
double StrToFloatDef(const QString& S, double ADefault, const TQyrFormatSettings& AFs = FormatSettings());
double StrToFloat(const QString& S, const TQyrFormatSettings& AFs = FormatSettings());  // raises
// Shortest text of at most 15 significant digits ("0,3", "1234,5", "1E20",
// "1,5E-7"); scientific when the exponent is 15 or more or below -5.
QString FloatToStr(double AValue, const TQyrFormatSettings& AFs = FormatSettings());
// FloatToStr's text of a finite double as Latin-1 into ABuf (32 bytes are
// enough) with ASep as the decimal separator; its length.
int FloatToChars(double AValue, char* ABuf, char ASep);

// Number pictures: "0" digit always shown, "#" digit when significant, "."
// the decimal separator, "," anywhere before it groups thousands, "E+00" /
// "E-00" scientific, text in '…' or "…" copied, any other character copied;
// up to three sections "positive;negative;zero". The value is rounded (half
// away from zero) to the digits of the picture; a value that rounds to zero
// takes the zero section and never shows "-". An empty picture, and values
// of 1E18 or more, give FloatToStr.
QString FormatFloat(const QString& APicture, double AValue, const TQyrFormatSettings& AFs = FormatSettings());

// ---------------------------------------------------------------------------
// Currency: a fixed-point amount with four decimals, held as a 64-bit count of
// ten-thousandths. Sums and differences are exact; products and quotients are
// rounded to four decimals, halves to even. Overflow and division by zero
// raise EQyrError ("Currency overflow", "Division by zero"); the Try* forms
// return false instead.
class TQyrCurrency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr TQyrCurrency() = default;
    static constexpr TQyrCurrency FromRaw(qint64 ARaw)
    {
        TQyrCurrency c;
        c.FRaw = ARaw;
        return c;
    }
    // Raise on overflow.
    static TQyrCurrency FromInt(qint64 AValue);
    // Rounded half-to-even from the value's 15-digit decimal form.
    static TQyrCurrency FromDouble(double AValue);
    static bool TryFromDouble(double AValue, TQyrCurrency& AResult);

    constexpr qint64 Raw() const { return FRaw; }
    double ToDouble() const { return static_cast<double>(FRaw) / Scale; }
    // Rounded to an integer, halves to even.
    qint64 Round() const;
    // Cut toward zero.
    qint64 Trunc() const { return FRaw / Scale; }

    static bool TryAdd(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult);
    static bool TrySub(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult);
    static bool TryMul(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult);
    static bool TryDiv(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult);

    TQyrCurrency operator+(TQyrCurrency B) const;
    TQyrCurrency operator-(TQyrCurrency B) const;
    TQyrCurrency operator*(TQyrCurrency B) const;
    TQyrCurrency operator/(TQyrCurrency B) const;
    TQyrCurrency operator-() const;
    TQyrCurrency& operator+=(TQyrCurrency B) { return *this = *this + B; }
    TQyrCurrency& operator-=(TQyrCurrency B) { return *this = *this - B; }
    TQyrCurrency& operator*=(TQyrCurrency B) { return *this = *this * B; }
    TQyrCurrency& operator/=(TQyrCurrency B) { return *this = *this / B; }

    constexpr auto operator<=>(const TQyrCurrency&) const = default;

private:
    qint64 FRaw = 0;
};

// Text as for floats; more than four decimals round half-to-even.
bool TryStrToCurr(const QString& S, TQyrCurrency& AValue, const TQyrFormatSettings& AFs = FormatSettings());
TQyrCurrency StrToCurrDef(const QString& S, TQyrCurrency ADefault,
                          const TQyrFormatSettings& AFs = FormatSettings());
TQyrCurrency StrToCurr(const QString& S, const TQyrFormatSettings& AFs = FormatSettings());  // raises
// Shortest form: "12,5", "-0,0001", "3".
QString CurrToStr(TQyrCurrency AValue, const TQyrFormatSettings& AFs = FormatSettings());
// Number picture as FormatFloat, computed exactly from the amount.
QString FormatCurr(const QString& APicture, TQyrCurrency AValue, const TQyrFormatSettings& AFs = FormatSettings());

// ---------------------------------------------------------------------------
// Dates and times.

// Raise EQyrError on invalid parts; the Try forms return false.
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue);
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AValue);
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec);
// Out-of-range values (beyond year 1..9999) give year/month/day 0.
void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec);
void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMin, int& ASec,
                    int& AMSec);
// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime AValue);
// The day without time / the time without day.
TDateTime DateOf(TDateTime AValue);
TDateTime TimeOf(TDateTime AValue);
bool IsLeapYear(int AYear);
int DaysInMonth(int AYear, int AMonth);
// Adds whole months, clamping the day to the new month's length.
TDateTime IncMonth(TDateTime AValue, int AMonths);
// Adds seconds, working on the wall clock (no time-zone shift).
TDateTime IncSecond(TDateTime AValue, qint64 ASeconds);

// Conversions at the edges, in local wall time. An invalid QDate/QDateTime
// gives 0. A TDateTime outside year 1..9999 gives an invalid result. A wall
// time that the clock skips when daylight saving starts is moved forward by
// the gap (02:30 → 03:30); a repeated hour keeps its wall time.
TDateTime DateTimeFromQDateTime(const QDateTime& AValue);
TDateTime DateTimeFromQDate(const QDate& AValue);
TDateTime TimeFromQTime(const QTime& AValue);
QDateTime QDateTimeFromDateTime(TDateTime AValue);
QDate QDateFromDateTime(TDateTime AValue);
QTime QTimeFromDateTime(TDateTime AValue);

// The current local time; tests may replace the clock (an empty function
// restores the system clock).
using TQyrClock = std::function<QDateTime()>;
void SetQyrClock(TQyrClock AClock);
QDateTime QyrNow();
// The same moment in whatever time spec comes cheapest (UTC from the system
// clock), for callers that convert through a zone of their own.
QDateTime QyrNowMoment();
TDateTime Now();
TDateTime Today();

// Parsing. A date is day, separator, month [, separator, year] with the
// settings' date separator (day.month order); a missing year is the current
// one; a year of one or two digits is taken in the century window. A
// date-time is a date, optionally followed by blanks and a time
// hour[:min[:sec[.msec]]] with an optional AM/PM; a time alone is accepted
// too (the day is then 0). Blanks around are skipped; anything else fails.
bool TryStrToDate(const QString& S, TDateTime& AValue, const TQyrFormatSettings& AFs = FormatSettings());
bool TryStrToTime(const QString& S, TDateTime& AValue, const TQyrFormatSettings& AFs = FormatSettings());
bool TryStrToDateTime(const QString& S, TDateTime& AValue, const TQyrFormatSettings& AFs = FormatSettings());
TDateTime StrToDateDef(const QString& S, TDateTime ADefault, const TQyrFormatSettings& AFs = FormatSettings());
TDateTime StrToTimeDef(const QString& S, TDateTime ADefault, const TQyrFormatSettings& AFs = FormatSettings());
TDateTime StrToDateTimeDef(const QString& S, TDateTime ADefault,
                           const TQyrFormatSettings& AFs = FormatSettings());
TDateTime StrToDate(const QString& S, const TQyrFormatSettings& AFs = FormatSettings());      // raises
TDateTime StrToDateTime(const QString& S, const TQyrFormatSettings& AFs = FormatSettings());  // raises

// ShortDateFormat / LongTimeFormat / ShortDateFormat + " " + LongTimeFormat
// (the time is left out at midnight).
QString DateToStr(TDateTime AValue, const TQyrFormatSettings& AFs = FormatSettings());
QString TimeToStr(TDateTime AValue, const TQyrFormatSettings& AFs = FormatSettings());
QString DateTimeToStr(TDateTime AValue, const TQyrFormatSettings& AFs = FormatSettings());

// Date pictures (letters in any case): d dd day, ddd dddd day name, ddddd
// short date, dddddd long date; m mm month, mmm mmmm month name (m/mm right
// after an hour are minutes); yy yyyy year; h hh hour; n nn minute; s ss
// second; z zzz milliseconds; am/pm a/p ampm 12-hour clock; c short date and
// long time; t tt short/long time; "/" and ":" the settings' separators;
// text in '…' or "…" and any other character copied.
QString FormatDateTime(const QString& APicture, TDateTime AValue, const TQyrFormatSettings& AFs = FormatSettings());
