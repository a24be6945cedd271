/*
 * Converts text to and from integers, floating point numbers, fixed-point currency and day-based
 * dates, with separators, names and default pictures taken from a settings object. Decimal text
 * and number pictures meet in TDecimal, a digit string with an exponent, so their rounding works
 * on decimal digits. Code that reads a date value goes through SplitDateTime, and Combine joins
 * day and time again, because before day 0 the time is subtracted. The Try functions write their
 * out parameter only on success; the StrTo functions wrap them and throw EQyrError, the Def
 * variants return the default. The replaceable clock supplies the current time and the year a
 * parsed date leaves out.
 */
#include "base/QyrFormat.h"

#include "base/QyrError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

// ---------------------------------------------------------------------------
// Settings

TQyrFormatSettings::TQyrFormatSettings()
{
    // Both month tables start at January, because FormatDateTimeInto indexes them with the month
    // number minus 1.
    static const char* const shortMonths[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                                 "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    static const char* const longMonths[12] = {"Januar", "Februar", "M\u00e4rz", "April",
                                                "Mai", "Juni", "Juli", "August",
                                                "September", "Oktober", "November", "Dezember"};
    // The week starts on Sunday here to match DayOfWeek, which returns 1 for Sunday; the formatter
    // uses its result minus 1 as the index. Reordering one without the other would print wrong day
    // names.
    static const char* const shortDays[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    static const char* const longDays[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch",
                                             "Donnerstag", "Freitag", "Samstag"};
    for (int i = 0; i < 12; ++i) {
        // The umlaut in the March entry takes two bytes in UTF-8, so the tables have to be decoded
        // as UTF-8; a Latin-1 conversion would turn it into two characters.
        ShortMonthNames[i] = QString::fromUtf8(shortMonths[i]);
        LongMonthNames[i] = QString::fromUtf8(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        ShortDayNames[i] = QString::fromUtf8(shortDays[i]);
        LongDayNames[i] = QString::fromUtf8(longDays[i]);
    }
}

// One settings object for the whole program, built on the first call. The reference is writable,
// so a changed field affects later callers that pass FormatSettings() on.
TQyrFormatSettings& FormatSettings()
{
    static TQyrFormatSettings settings;
    return settings;
}

namespace {

// Counts the space and all control characters below it, such as tab and line feed, as blank. A
// no-break space (0xA0) is not blank here and makes a number fail to parse.
inline bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Accepts ASCII digits only, unlike QChar::isDigit, which also takes digits of other scripts. The
// scanners subtract '0' from the code unit or narrow it to char, and both need this restriction.
inline bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Returns 0 to 15, or -1 for a character that is no hex digit; ScanInteger takes the negative
// result as its signal to fail.
inline int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads [blanks][sign]($|0x)hex or decimal into a magnitude; AIsHex tells
// which. Fails on anything else or on more than 64 bits.
bool ScanInteger(const QString& S, bool& ANeg, quint64& AMag, bool& AIsHex)
{
    const qsizetype n = S.size();
    qsizetype p = 0;
    while (p < n && IsBlank(S.at(p)))
        ++p;
    ANeg = false;
    // The sign comes before the hex prefix, so "-$10" is read as minus 16 while "$-10" fails at
    // the minus.
    if (p < n && (S.at(p) == QLatin1Char('-') || S.at(p) == QLatin1Char('+'))) {
        ANeg = S.at(p) == QLatin1Char('-');
        ++p;
    }
    AIsHex = false;
    if (p < n && S.at(p) == QLatin1Char('$')) {
        AIsHex = true;
        ++p;
    } else if (p + 1 < n && S.at(p) == QLatin1Char('0') &&
               (S.at(p + 1) == QLatin1Char('x') || S.at(p + 1) == QLatin1Char('X'))) {
        AIsHex = true;
        p += 2;
    }
    // Catches an empty text, a lone sign and a bare prefix such as "$" or "0x", which would
    // otherwise come out as zero.
    if (p >= n)
        return false;
    quint64 v = 0;
    for (; p < n; ++p) {
        if (AIsHex) {
            const int d = HexDigit(S.at(p));
            // If any of the top four bits is already set, another shift would push it out, so the
            // scan fails. Leading zeros don't count against the 16 digits, since they leave v at
            // 0.
            if (d < 0 || (v >> 60) != 0)
                return false;
            v = (v << 4) | static_cast<quint64>(d);
        } else {
            if (!IsDigit(S.at(p)))
                return false;
            const quint64 d = S.at(p).unicode() - '0';
            // Tests before multiplying, because unsigned overflow would wrap unnoticed. With v =
            // 1844674407370955161 a next digit 5 gives exactly the 64-bit maximum and passes; for
            // a 6 the limit drops to 1844674407370955160 and the scan fails.
            if (v > (std::numeric_limits<quint64>::max() - d) / 10)
                return false;
            v = v * 10 + d;
        }
    }
    AMag = v;
    return true;
}

}  // namespace

// Takes sign and magnitude from ScanInteger and applies the signed range itself. Leading blanks
// are allowed, trailing ones are not.
bool TryStrToInt64(const QString& S, qint64& AValue)
{
    bool neg = false, hex = false;
    quint64 mag = 0;
    if (!ScanInteger(S, neg, mag, hex))
        return false;
    // Hex text is a bit pattern, so all 64 bits are allowed: "$FFFFFFFFFFFFFFFF" gives -1. Decimal
    // text has to fit the signed range instead.
    if (hex) {
        const qint64 v = static_cast<qint64>(mag);
        AValue = neg ? static_cast<qint64>(0 - mag) : v;
        return true;
    }
    if (neg) {
        // The negative range reaches one further than the positive one. Negating in unsigned
        // arithmetic lets the magnitude 2^63 become the smallest qint64, where a signed negation
        // would overflow.
        if (mag > static_cast<quint64>(std::numeric_limits<qint64>::max()) + 1)
            return false;
        AValue = static_cast<qint64>(0 - mag);
    } else {
        if (mag > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return false;
        AValue = static_cast<qint64>(mag);
    }
    return true;
}

// Follows TryStrToInt64 with 32-bit limits. It doesn't delegate to it, because a hex text has to
// be measured against 32 bits before the sign is interpreted: "$FFFFFFFF" is -1 here but
// 4294967295 there.
bool TryStrToInt(const QString& S, int& AValue)
{
    bool neg = false, hex = false;
    quint64 mag = 0;
    if (!ScanInteger(S, neg, mag, hex))
        return false;
    if (hex) {
        if (mag > 0xFFFFFFFFull)
            return false;
        const quint32 u = static_cast<quint32>(mag);
        // Unsigned subtraction wraps by definition, so "-$1" gives 0xFFFFFFFF, which becomes -1 as
        // an int.
        AValue = static_cast<int>(neg ? 0u - u : u);
        return true;
    }
    if (neg) {
        if (mag > 2147483648ull)
            return false;
        // Widened to 64 bits first, since 2147483648 has no positive int to negate.
        AValue = static_cast<int>(-static_cast<qint64>(mag));
    } else {
        if (mag > 2147483647ull)
            return false;
        AValue = static_cast<int>(mag);
    }
    return true;
}

int StrToIntDef(const QString& S, int ADefault)
{
    int v = 0;
    return TryStrToInt(S, v) ? v : ADefault;
}

qint64 StrToInt64Def(const QString& S, qint64 ADefault)
{
    qint64 v = 0;
    return TryStrToInt64(S, v) ? v : ADefault;
}

int StrToInt(const QString& S)
{
    int v = 0;
    if (!TryStrToInt(S, v))
        throw EQyrError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

qint64 StrToInt64(const QString& S)
{
    qint64 v = 0;
    if (!TryStrToInt64(S, v))
        throw EQyrError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

QString IntToStr(qint64 AValue)
{
    return QString::number(AValue);
}

// ADigits is a minimum width: 0x1234 with 2 digits still gives "1234". A negative signed argument
// arrives as its unsigned 64-bit pattern and so prints 16 digits, without a minus.
QString IntToHex(quint64 AValue, int ADigits)
{
    QString s = QString::number(AValue, 16).toUpper();
    // Limits only the zero padding; 64 bits never need more than 16 hex digits.
    if (ADigits > 64)
        ADigits = 64;
    if (s.size() < ADigits)
        s.prepend(QString(ADigits - s.size(), QLatin1Char('0')));
    return s;
}

// ---------------------------------------------------------------------------
// Decimal numbers: a sign, significant digits and the count of integer
// digits, the common form behind parsing and the number pictures.

namespace {

// Holds 12.5 as Digits "125" with Exponent 2, and 0.05 as Digits "5" with Exponent -1. After
// Normalize the first and last digits are nonzero and zero has empty Digits with Exponent 0;
// IsZero and the rounding code rely on that form. Negative can still be set for a zero.
struct TDecimal
{
    bool Negative = false;
    std::string Digits;  // no leading or trailing zeros; empty for zero
    int Exponent = 0;    // value = 0.Digits × 10^Exponent
    bool IsZero() const { return Digits.empty(); }
};

// Restores the TDecimal form after digits were collected or rounded. Dropping a leading zero moves
// the value, so the exponent goes down with it: "00123" with Exponent 5 becomes "123" with
// Exponent 3, both meaning 123. Dropping trailing zeros leaves the exponent alone.
void Normalize(TDecimal& d)
{
    size_t lead = 0;
    while (lead < d.Digits.size() && d.Digits[lead] == '0')
        ++lead;
    if (lead) {
        d.Digits.erase(0, lead);
        d.Exponent -= static_cast<int>(lead);
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Exponent = 0;
}

// Keeps AKeep leading digits, rounding half away from zero.
void RoundDigits(TDecimal& d, int AKeep)
{
    // Nothing to cut off, so the value stays as it is. Callers may therefore ask for more digits
    // than there are.
    if (AKeep >= static_cast<int>(d.Digits.size()))
        return;
    // The rounding position lies more than one place left of the first digit, so even a leading 9
    // is below half a unit and the result is zero.
    if (AKeep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    // The first dropped digit alone decides, because a tie rounds away from zero. AKeep may be 0:
    // 0.7 at no decimals has Digits "7" and Exponent 0, the 7 rounds up, and the insert below
    // turns it into "1" with Exponent 1.
    const bool up = d.Digits[AKeep] >= '5';
    d.Digits.resize(AKeep);
    // Carries through trailing nines. Digits "996" with Exponent 3 cut to 2 digits gives "99",
    // then "00"; as no digit is left to raise, a 1 goes in front and the exponent becomes 4, so
    // 996 turns into 1000. Normalize strips the zeros afterwards.
    if (up) {
        int i = AKeep - 1;
        while (i >= 0 && d.Digits[i] == '9') {
            d.Digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.Digits[i];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    Normalize(d);
}

// At most 15 significant digits of a finite double.
TDecimal DecimalFromDouble(double v)
{
    TDecimal d;
    d.Negative = std::signbit(v);
    if (v == 0)
        return d;
    char buf[64];
    // Precision 14 means one digit before the point and 14 after it. This drops binary noise: 0.1
    // + 0.2 comes out as 3.00000000000000e-01 and so as the single digit 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const std::string s(buf, res.ptr);
    const size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.Digits += s[i];
    // Scientific text has one digit before the point while TDecimal has none, hence the plus one:
    // 1.25e+01 becomes 0.125 × 10^2.
    d.Exponent = std::stoi(s.substr(e + 1)) + 1;
    Normalize(d);
    return d;
}

// Keeps all digits of the raw value, up to 19, where the path through a double would keep 15. Raw
// counts ten-thousandths, so 12345 becomes Digits "12345" with Exponent 1, which is 1.2345.
TDecimal DecimalFromCurrency(qint64 raw)
{
    TDecimal d;
    d.Negative = raw < 0;
    // Negating after the cast gives the right magnitude for the smallest qint64 too, which has no
    // positive counterpart.
    const quint64 mag = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    if (mag == 0)
        return d;
    d.Digits = std::to_string(mag);
    d.Exponent = static_cast<int>(d.Digits.size()) - 4;
    Normalize(d);
    return d;
}

// [blanks][sign]digits[sep digits][E[sign]digits][blanks]; at least one
// mantissa digit. Fills a TDecimal (exponent clamped to a sane range).
bool ScanDecimal(const QString& S, QChar ADecSep, TDecimal& AOut)
{
    const qsizetype n = S.size();
    qsizetype p = 0;
    while (p < n && IsBlank(S.at(p)))
        ++p;
    TDecimal d;
    if (p < n && (S.at(p) == QLatin1Char('-') || S.at(p) == QLatin1Char('+'))) {
        d.Negative = S.at(p) == QLatin1Char('-');
        ++p;
    }
    int intDigits = 0;
    bool any = false;
    while (p < n && IsDigit(S.at(p))) {
        d.Digits += static_cast<char>(S.at(p).unicode());
        ++intDigits;
        any = true;
        ++p;
    }
    // Digits are optional on either side of the separator as long as one side has some, so "12,"
    // and ",5" pass under a comma. Thousand separators are not accepted.
    if (p < n && S.at(p) == ADecSep) {
        ++p;
        while (p < n && IsDigit(S.at(p))) {
            d.Digits += static_cast<char>(S.at(p).unicode());
            any = true;
            ++p;
        }
    }
    if (!any)
        return false;
    long long exp = 0;
    if (p < n && (S.at(p) == QLatin1Char('e') || S.at(p) == QLatin1Char('E'))) {
        ++p;
        bool eneg = false;
        if (p < n && (S.at(p) == QLatin1Char('-') || S.at(p) == QLatin1Char('+'))) {
            eneg = S.at(p) == QLatin1Char('-');
            ++p;
        }
        bool edig = false;
        while (p < n && IsDigit(S.at(p))) {
            // Stops collecting once the exponent has reached 100000, so it stays below a million
            // however many digits follow. Those digits are still consumed, since the text has to
            // be read to its end.
            if (exp < 100000)
                exp = exp * 10 + (S.at(p).unicode() - '0');
            edig = true;
            ++p;
        }
        if (!edig)
            return false;
        if (eneg)
            exp = -exp;
    }
    while (p < n && IsBlank(S.at(p)))
        ++p;
    if (p != n)
        return false;
    // The number of integer digits places the point and the written exponent shifts it. "12,5e3"
    // collects "125" with 2 integer digits, giving Exponent 5, or 0.125 × 10^5 = 12500.
    d.Exponent = static_cast<int>(intDigits + exp);
    Normalize(d);
    AOut = d;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Floats

int PlainDecimalToChars(const QString& S, QChar ASep, char* ABuf)
{
    const qsizetype n = S.size();
    if (n == 0 || n > 32)
        return -1;
    bool point = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (c >= u'0' && c <= u'9') {
            ABuf[i] = char(c.unicode());
        } else if (c == ASep && !point && i > 0 && ABuf[i - 1] != '-' && i + 1 < n) {
            ABuf[i] = '.';
            point = true;
        } else if (c == u'-' && i == 0 && n > 1) {
            ABuf[i] = '-';
        } else {
            return -1;
        }
    }
    return int(n);
}

// Tries the quick form first and falls back to ScanDecimal for blanks, a plus sign, exponents and
// longer texts. Overflow fails, underflow gives a zero that keeps its sign.
bool TryStrToFloat(const QString& S, double& AValue, const TQyrFormatSettings& AFs)
{
    // A plain decimal (most values) reads in one step; the result is the
    // same correctly rounded double.
    char buf[32];
    if (const int n = PlainDecimalToChars(S, AFs.DecimalSeparator, buf); n > 0) {
        double v = 0;
        const auto res = std::from_chars(buf, buf + n, v);
        if (res.ec == std::errc() && res.ptr == buf + n && std::isfinite(v)) {
            AValue = v;
            return true;
        }
    }
    TDecimal d;
    if (!ScanDecimal(S, AFs.DecimalSeparator, d))
        return false;
    if (d.IsZero()) {
        AValue = d.Negative ? -0.0 : 0.0;
        return true;
    }
    // An exponent above 400 means at least 1e400, beyond the largest double (about 1.8e308); below
    // -400 the value is nearer to zero than to the smallest subnormal. Between these limits
    // from_chars decides.
    if (d.Exponent > 400) {
        return false;
    }
    if (d.Exponent < -400) {
        AValue = d.Negative ? -0.0 : 0.0;
        return true;
    }
    // Rebuilds the text in the form from_chars expects, such as "0.125e5", always with '.'
    // whatever separator the input used.
    std::string text = "0." + d.Digits + "e" + std::to_string(d.Exponent);
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v untouched here and reports overflow and underflow with the same code, so
    // the sign of the exponent has to tell them apart.
    if (res.ec == std::errc::result_out_of_range) {
        // underflow gives 0, overflow fails
        if (d.Exponent > 0)
            return false;
        v = 0;
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    AValue = d.Negative ? -v : v;
    return true;
}

double StrToFloatDef(const QString& S, double ADefault, const TQyrFormatSettings& AFs)
{
    double v = 0;
    return TryStrToFloat(S, v, AFs) ? v : ADefault;
}

double StrToFloat(const QString& S, const TQyrFormatSettings& AFs)
{
    double v = 0;
    if (!TryStrToFloat(S, v, AFs))
        throw EQyrError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return v;
}

// For values that are not finite. NaN is tested first, because every comparison with it is false
// and it would otherwise print as "INF".
static QString SpecialFloatText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Writes up to 15 significant digits and returns the length; there is no terminator. AValue has to
// be finite. The longest result has 22 characters, for instance a sign, 15 digits, the separator
// and "E-308". Plain notation covers scientific exponents -5 to 14, so 0.00001 is written out
// while 0.000001 becomes "1E-6".
int FloatToChars(double AValue, char* ABuf, char ASep)
{
    // The 15 significant digits come from one scientific conversion, without
    // a string in between: this runs once per value of an export.
    char* out = ABuf;
    // Covers negative zero too, which therefore prints without a sign.
    if (AValue == 0) {
        *out++ = '0';
        return 1;
    }
    if (std::signbit(AValue))
        *out++ = '-';
    // The shortest digits that read back as the value are those of rounding
    // to 15 digits whenever there are at most 15 of them (not so for
    // subnormal values); they come quicker.
    const double mag = std::fabs(AValue);
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, mag, std::chars_format::scientific);
    // Fifteen digits and the point take 16 characters, so an 'e' further right means the shortest
    // form needs 16 or 17 digits. The number is then converted again, rounded to 15.
    if (mag < std::numeric_limits<double>::min() || std::find(sci, res.ptr, 'e') - sci > 16)
        res = std::to_chars(sci, sci + sizeof sci, mag, std::chars_format::scientific, 14);
    char digits[20];
    int nd = 0;
    const char* s = sci;
    for (; s != res.ptr && *s != 'e'; ++s) {
        if (*s != '.')
            digits[nd++] = *s;
    }
    int x = 0;   // scientific exponent
    const bool negExp = s + 1 != res.ptr && s[1] == '-';
    // s stands on the 'e', and to_chars writes a sign after it in every case, so the exponent
    // digits start two characters on.
    for (s += 2; s < res.ptr; ++s)
        x = x * 10 + (*s - '0');
    if (negExp)
        x = -x;
    // The second conversion pads to 15 digits, so 0.1 + 0.2 arrives as 3 followed by zeros. One
    // digit has to stay.
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;
    const int exponent = x + 1;   // value = 0.digits × 10^exponent
    if (x >= 15 || x < -5) {
        *out++ = digits[0];
        if (nd > 1) {
            *out++ = ASep;
            for (int i = 1; i < nd; ++i)
                *out++ = digits[i];
        }
        *out++ = 'E';
        out = std::to_chars(out, out + 8, x).ptr;
    } else if (exponent <= 0) {
        *out++ = '0';
        *out++ = ASep;
        for (int i = 0; i < -exponent; ++i)
            *out++ = '0';
        for (int i = 0; i < nd; ++i)
            *out++ = digits[i];
    } else if (exponent >= nd) {
        for (int i = 0; i < nd; ++i)
            *out++ = digits[i];
        for (int i = nd; i < exponent; ++i)
            *out++ = '0';
    } else {
        for (int i = 0; i < exponent; ++i)
            *out++ = digits[i];
        *out++ = ASep;
        for (int i = exponent; i < nd; ++i)
            *out++ = digits[i];
    }
    return int(out - ABuf);
}

QString FloatToStr(double AValue, const TQyrFormatSettings& AFs)
{
    if (!std::isfinite(AValue))
        return SpecialFloatText(AValue);
    // FloatToChars needs at most 22 characters.
    char buf[32];
    const QChar sep = AFs.DecimalSeparator;
    // An ASCII separator fits into the char that FloatToChars takes. Any other one is put in
    // afterwards in place of the '.'.
    if (sep.unicode() < 0x80)
        return QString::fromLatin1(buf, FloatToChars(AValue, buf, char(sep.unicode())));
    // No '.' appears in the text otherwise.
    QString r = QString::fromLatin1(buf, FloatToChars(AValue, buf, '.'));
    r.replace(u'.', sep);
    return r;
}

// ---------------------------------------------------------------------------
// Number pictures

namespace {

// Splits a picture into sections at ';' outside quotes.
QStringList SplitSections(const QString& APicture)
{
    // Quotes stay in the sections, because ScanPicture and RenderSection have to recognise
    // literals themselves. There is always at least one section, possibly empty, so index 0 is
    // valid for FormatDecimal. An unclosed quote takes in the rest of the picture, semicolons
    // included.
    QStringList r;
    QString cur;
    QChar quote;
    for (QChar c : APicture) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            r.append(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    r.append(cur);
    return r;
}

// What RenderSection has to know before it writes the first character. For "#,##0.0#" it holds
// IntPlaces 4, MinIntDigits 1, DecPlaces 2, MinDecDigits 1 and Thousands set.
struct TPicture
{
    int IntPlaces = 0;     // placeholders before the decimal point
    int MinIntDigits = 0;  // from the first '0' before the point
    int DecPlaces = 0;     // placeholders after the point
    int MinDecDigits = 0;  // up to the last '0' after the point
    bool Thousands = false;
    bool HasPoint = false;
    bool Scientific = false;
    int ExpDigits = 0;
};

// First pass over a section, counting placeholders outside quotes. RenderSection walks the same
// text again and has to classify the characters in the same way, so a new picture character needs
// handling in both.
TPicture ScanPicture(const QString& S)
{
    TPicture pic;
    int firstZero = -1;
    QChar quote;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#':
            if (pic.Scientific)
                break;
            if (!pic.HasPoint) {
                // Remembers how many placeholders precede the first '0'. In "#00" that is 1 of 3,
                // which leaves 2 required digits; a '#' after the first '0' counts as required
                // too.
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = pic.IntPlaces;
                ++pic.IntPlaces;
            } else {
                ++pic.DecPlaces;
                if (c == QLatin1Char('0'))
                    pic.MinDecDigits = pic.DecPlaces;
            }
            break;
        case '.':
            if (!pic.Scientific)
                pic.HasPoint = true;
            break;
        case ',':
            if (!pic.HasPoint && !pic.Scientific)
                pic.Thousands = true;
            break;
        case 'e':
        case 'E':
            // Only an E followed by a sign starts an exponent; any other E is literal text. Zeros
            // after the sign set the minimum exponent width and are no digit placeholders.
            if (!pic.Scientific && i + 1 < n &&
                (S.at(i + 1) == QLatin1Char('+') || S.at(i + 1) == QLatin1Char('-'))) {
                pic.Scientific = true;
                qsizetype j = i + 2;
                while (j < n && S.at(j) == QLatin1Char('0')) {
                    ++pic.ExpDigits;
                    ++j;
                }
                if (pic.ExpDigits > 4)
                    pic.ExpDigits = 4;
            }
            break;
        default:
            break;
        }
    }
    pic.MinIntDigits = firstZero < 0 ? 0 : pic.IntPlaces - firstZero;
    return pic;
}

// Writes one section for the (already sign-free) value.
QString RenderSection(const QString& S, const TPicture& pic, TDecimal d, bool AMinus,
                      const TQyrFormatSettings& AFs)
{
    // Works in two steps: first it fixes the integer and decimal digits, then it walks the picture
    // and places them. The digits have to be complete before the walk, because the thousand
    // separators and the first placeholder depend on the number of integer digits.
    std::string intDigits, decDigits;
    int exp10 = 0;
    if (pic.Scientific) {
        // The mantissa gets as many integer digits as the picture has places, at least one. 12345
        // in "0.00E+00" rounds to "123" with Exponent 5, so exp10 is 4 and the result reads
        // 1.23E+04 when the separator is a point.
        const int k = std::max(pic.IntPlaces, 1);
        if (!d.IsZero()) {
            RoundDigits(d, k + pic.DecPlaces);
            // Taken after rounding, because a carry raises the exponent: 9.996 with two decimals
            // becomes 1.00E+01.
            exp10 = d.Exponent - k;
        }
        std::string all = d.Digits;
        all.resize(static_cast<size_t>(k + pic.DecPlaces), '0');
        intDigits = all.substr(0, k);
        decDigits = all.substr(k);
        // leading zeros of the mantissa only as far as the picture asks
        size_t strip = 0;
        while (strip + 1 < intDigits.size() && intDigits[strip] == '0' &&
               static_cast<int>(intDigits.size() - strip) > pic.MinIntDigits)
            ++strip;
        intDigits.erase(0, strip);
        if (intDigits == "0" && pic.MinIntDigits == 0)
            intDigits.clear();
    } else {
        // Exponent counts the integer digits, so adding the decimal places gives the number of
        // digits to keep. For numbers below 0.1 the sum may be zero or negative, which RoundDigits
        // handles.
        if (!d.IsZero())
            RoundDigits(d, d.Exponent + pic.DecPlaces);
        if (d.Exponent > 0) {
            intDigits = d.Digits.substr(0, std::min<size_t>(d.Digits.size(), d.Exponent));
            intDigits.resize(static_cast<size_t>(d.Exponent), '0');
        }
        // A negative exponent stands for zeros between the point and the first digit: 0.05 has
        // Digits "5" and Exponent -1, so one zero goes in front and the decimals become "05".
        const int skip = d.Exponent < 0 ? -d.Exponent : 0;
        decDigits.assign(static_cast<size_t>(std::min(skip, pic.DecPlaces)), '0');
        if (d.Exponent < static_cast<int>(d.Digits.size()))
            decDigits += d.Digits.substr(static_cast<size_t>(std::max(d.Exponent, 0)));
        decDigits.resize(static_cast<size_t>(pic.DecPlaces), '0');
        if (static_cast<int>(intDigits.size()) < pic.MinIntDigits)
            intDigits.insert(0, pic.MinIntDigits - intDigits.size(), '0');
    }
    // Trailing zeros go only where the picture has '#': 1.5 in "0.0##" ends as "5", in "0.00" it
    // stays "50".
    while (static_cast<int>(decDigits.size()) > pic.MinDecDigits && !decDigits.empty() &&
           decDigits.back() == '0')
        decDigits.pop_back();

    QString out;
    if (AMinus)
        out += QLatin1Char('-');
    const int L = static_cast<int>(intDigits.size());
    // Puts the separator before a digit if the count of digits from there to the end is a multiple
    // of three. With 1234 that is index 1, since 4 - 1 = 3; index 0 is left out so that 123 gets
    // none in front.
    auto emitInt = [&](int i) {
        if (pic.Thousands && i > 0 && (L - i) % 3 == 0)
            out += AFs.ThousandSeparator;
        out += QLatin1Char(intDigits[i]);
    };
    int intSeen = 0, decSeen = 0;
    bool intDone = false;
    // Writes the integer digits if the placeholders haven't done so. intDone prevents a second
    // output, as this is called at the point, at the exponent and at the end.
    auto emitAllRemainingInt = [&]() {
        if (intDone)
            return;
        for (int i = 0; i < L; ++i)
            emitInt(i);
        intDone = true;
    };
    bool pointDone = false;
    bool inExp = false;
    QChar quote;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#':
            if (inExp)
                break;
            if (!pointDone) {
                // placeholder j of P: digit index j - (P - L); the first one
                // also takes the digits no placeholder is left for
                const int j = intSeen++;
                // Aligns the digits to the right of the placeholders. With one place and 1234, idx
                // is 3 and the first placeholder writes all four digits; with four places and one
                // digit, idx is -3 for the first and nothing is written until the last.
                const int idx = j - (pic.IntPlaces - L);
                if (j == 0 && idx > 0)
                    for (int k = 0; k < idx; ++k)
                        emitInt(k);
                if (idx >= 0)
                    emitInt(idx);
                if (intSeen == pic.IntPlaces)
                    intDone = true;
            } else {
                // decDigits may be shorter than the number of places once its trailing zeros are
                // gone; the placeholders left over write nothing.
                if (decSeen < static_cast<int>(decDigits.size()))
                    out += QLatin1Char(decDigits[decSeen]);
                ++decSeen;
            }
            break;
        case '.':
            if (!pointDone && !inExp) {
                emitAllRemainingInt();
                pointDone = true;
                // No separator if all decimals were dropped: 5 in "0.##" gives "5".
                if (!decDigits.empty())
                    out += AFs.DecimalSeparator;
            }
            break;
        case ',':
            break;
        case 'e':
        case 'E':
            if (pic.Scientific && !inExp && i + 1 < n &&
                (S.at(i + 1) == QLatin1Char('+') || S.at(i + 1) == QLatin1Char('-'))) {
                emitAllRemainingInt();
                if (!pointDone && !decDigits.empty())
                    out += AFs.DecimalSeparator + QString::fromLatin1(decDigits.data(), decDigits.size());
                pointDone = true;
                inExp = true;
                out += c;
                const bool plus = S.at(i + 1) == QLatin1Char('+');
                if (exp10 < 0)
                    out += QLatin1Char('-');
                else if (plus)
                    out += QLatin1Char('+');
                QString e = QString::number(std::abs(exp10));
                if (e.size() < pic.ExpDigits)
                    e.prepend(QString(pic.ExpDigits - e.size(), QLatin1Char('0')));
                out += e;
                // Skips the sign and the zeros of the exponent, which are already written. Left in
                // place, the sign would appear as literal text.
                ++i;  // the sign
                while (i + 1 < n && S.at(i + 1) == QLatin1Char('0'))
                    ++i;
                break;
            }
            out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    // a picture without placeholders for the integer part still shows it
    emitAllRemainingInt();
    return out;
}

// Chooses the section and renders it. The order is positive, negative, zero, and a section that is
// absent or empty falls back to the first. A negative value gets an automatic minus only in the
// first section; the second has to carry its own sign, as in "0;(0)".
QString FormatDecimal(const QString& APicture, const TDecimal& AValue, const TQyrFormatSettings& AFs)
{
    const QStringList sections = SplitSections(APicture);
    const bool neg = AValue.Negative && !AValue.IsZero();
    int index = 0;
    if (neg && sections.size() > 1 && !sections.at(1).isEmpty())
        index = 1;
    else if (AValue.IsZero() && sections.size() > 2 && !sections.at(2).isEmpty())
        index = 2;
    TPicture pic = ScanPicture(sections.at(index));
    // a value that rounds to zero takes the zero section
    if (index != 2 && !AValue.IsZero() && !pic.Scientific) {
        // Rounds a copy the way RenderSection will, to see beforehand whether any digit survives.
        // With "0.00", -0.004 becomes zero and is rendered as such, so it prints 0.00 without a
        // minus.
        TDecimal probe = AValue;
        RoundDigits(probe, probe.Exponent + pic.DecPlaces);
        if (probe.IsZero() && sections.size() > 2 && !sections.at(2).isEmpty()) {
            index = 2;
            pic = ScanPicture(sections.at(2));
        } else if (probe.IsZero() && index == 0) {
            TDecimal z;
            return RenderSection(sections.at(0), pic, z, false, AFs);
        }
    }
    TDecimal v = AValue;
    v.Negative = false;
    return RenderSection(sections.at(index), pic, v, neg && index == 0, AFs);
}

}  // namespace

// An empty picture or a magnitude from 1e18 up ignores the picture and uses the general form.
// Infinities and NaN have to be caught first, as DecimalFromDouble can't take them.
QString FormatFloat(const QString& APicture, double AValue, const TQyrFormatSettings& AFs)
{
    if (!std::isfinite(AValue))
        return SpecialFloatText(AValue);
    if (APicture.isEmpty() || std::fabs(AValue) >= 1e18)
        return FloatToStr(AValue, AFs);
    return FormatDecimal(APicture, DecimalFromDouble(AValue), AFs);
}

// ---------------------------------------------------------------------------
// Currency

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

bool FitsInt64(__int128 v)
{
    return v >= static_cast<__int128>(kMin) && v <= static_cast<__int128>(kMax);
}

// n / d rounded to the nearest, halves to even.
__int128 DivRoundEven(__int128 n, __int128 d)
{
    // Division truncates toward zero, so the remainder decides whether to move one step away from
    // zero. On a tie only an odd quotient moves: 5 / 2 stays 2, 7 / 2 goes from 3 to 4, -7 / 2
    // from -3 to -4.
    __int128 q = n / d;
    __int128 r = n % d;
    if (r != 0) {
        const __int128 ar = r < 0 ? -r : r;
        const __int128 ad = d < 0 ? -d : d;
        const bool away = 2 * ar > ad || (2 * ar == ad && (q % 2 != 0));
        if (away)
            q += ((n < 0) != (d < 0)) ? -1 : 1;
    }
    return q;
}

// Ten-thousandths of a decimal number, halves to even; false on overflow.
bool DecimalToRaw(const TDecimal& d, qint64& ARaw)
{
    if (d.IsZero()) {
        ARaw = 0;
        return true;
    }
    // raw = 0.Digits × 10^(Exponent + 4)
    const int intLen = d.Exponent + 4;  // digits that form the raw integer
    // The largest qint64 has 19 digits, so a longer number can't fit. Nineteen digits may still be
    // too many, which FitsInt64 checks after the sign is applied; the 128-bit accumulator has room
    // for them.
    if (intLen > 19)
        return false;
    __int128 raw = 0;
    const int nd = static_cast<int>(d.Digits.size());
    for (int i = 0; i < intLen; ++i)
        raw = raw * 10 + (i < nd ? d.Digits[i] - '0' : 0);
    if (intLen < nd) {
        // the first cut digit and whether anything follows it
        const int first = intLen >= 0 ? d.Digits[intLen] - '0' : 0;
        bool restNonZero = intLen < 0;
        for (int i = std::max(intLen + 1, 0); i < nd; ++i)
            if (d.Digits[i] != '0')
                restNonZero = true;
        // Works on the magnitude, so both signs round alike. 0.00015 has Digits "15" and Exponent
        // -3, so raw is 1 and the cut digit 5 with nothing after it; 1 is odd, which makes 2. For
        // 0.00025 raw is 2 and stays.
        if (first > 5 || (first == 5 && (restNonZero || (raw % 2) != 0)))
            ++raw;
    }
    if (d.Negative)
        raw = -raw;
    if (!FitsInt64(raw))
        return false;
    ARaw = static_cast<qint64>(raw);
    return true;
}

[[noreturn]] void CurrencyOverflow()
{
    throw EQyrError(QStringLiteral("Currency overflow"));
}

}  // namespace

// Multiplies in 128 bits, so the product itself can't overflow and the range check sees the true
// value.
TQyrCurrency TQyrCurrency::FromInt(qint64 AValue)
{
    const __int128 v = static_cast<__int128>(AValue) * Scale;
    if (!FitsInt64(v))
        CurrencyOverflow();
    return FromRaw(static_cast<qint64>(v));
}

bool TQyrCurrency::TryFromDouble(double AValue, TQyrCurrency& AResult)
{
    // through the 15-digit decimal form, so 0.00015 is the tie it looks like
    if (!std::isfinite(AValue))
        return false;
    qint64 raw = 0;
    if (!DecimalToRaw(DecimalFromDouble(AValue), raw))
        return false;
    AResult = FromRaw(raw);
    return true;
}

// Reports any failure of TryFromDouble as an overflow, including NaN and the infinities.
TQyrCurrency TQyrCurrency::FromDouble(double AValue)
{
    TQyrCurrency c;
    if (!TryFromDouble(AValue, c))
        CurrencyOverflow();
    return c;
}

// Whole units with ties to even: 2.5 gives 2 and 3.5 gives 4. This differs from the number
// pictures, which round ties away from zero.
qint64 TQyrCurrency::Round() const
{
    return static_cast<qint64>(DivRoundEven(FRaw, Scale));
}

bool TQyrCurrency::TryAdd(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult)
{
    qint64 r = 0;
    if (__builtin_add_overflow(A.FRaw, B.FRaw, &r))
        return false;
    AResult = FromRaw(r);
    return true;
}

bool TQyrCurrency::TrySub(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult)
{
    qint64 r = 0;
    if (__builtin_sub_overflow(A.FRaw, B.FRaw, &r))
        return false;
    AResult = FromRaw(r);
    return true;
}

// The product of two raw values carries the scale twice, so one factor is divided out again: 1.5 ×
// 1.5 is 15000 × 15000 = 225000000, divided by 10000 gives 22500, or 2.25. The product needs 128
// bits even if the result fits, and it is rounded only once.
bool TQyrCurrency::TryMul(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult)
{
    const __int128 p = static_cast<__int128>(A.FRaw) * B.FRaw;
    const __int128 q = DivRoundEven(p, Scale);
    if (!FitsInt64(q))
        return false;
    AResult = FromRaw(static_cast<qint64>(q));
    return true;
}

// Dividing two raw values cancels the scale, so the dividend is scaled up first: 1 / 3 is
// 100000000 / 30000, rounded to 3333, or 0.3333. Returns false both for a zero divisor and for
// overflow.
bool TQyrCurrency::TryDiv(TQyrCurrency A, TQyrCurrency B, TQyrCurrency& AResult)
{
    if (B.FRaw == 0)
        return false;
    const __int128 q = DivRoundEven(static_cast<__int128>(A.FRaw) * Scale, B.FRaw);
    if (!FitsInt64(q))
        return false;
    AResult = FromRaw(static_cast<qint64>(q));
    return true;
}

TQyrCurrency TQyrCurrency::operator+(TQyrCurrency B) const
{
    TQyrCurrency r;
    if (!TryAdd(*this, B, r))
        CurrencyOverflow();
    return r;
}

TQyrCurrency TQyrCurrency::operator-(TQyrCurrency B) const
{
    TQyrCurrency r;
    if (!TrySub(*this, B, r))
        CurrencyOverflow();
    return r;
}

TQyrCurrency TQyrCurrency::operator*(TQyrCurrency B) const
{
    TQyrCurrency r;
    if (!TryMul(*this, B, r))
        CurrencyOverflow();
    return r;
}

TQyrCurrency TQyrCurrency::operator/(TQyrCurrency B) const
{
    // Tested here because TryDiv gives the same false for a zero divisor and an overflow, and the
    // two have different messages.
    if (B.FRaw == 0)
        throw EQyrError(QStringLiteral("Division by zero"));
    TQyrCurrency r;
    if (!TryDiv(*this, B, r))
        CurrencyOverflow();
    return r;
}

TQyrCurrency TQyrCurrency::operator-() const
{
    // The smallest raw value has no positive counterpart in 64 bits.
    if (FRaw == kMin)
        CurrencyOverflow();
    return FromRaw(-FRaw);
}

// Goes straight from decimal digits to the raw value without a double, so large amounts keep all
// four decimals. Further decimals are rounded half to even, and an exponent is accepted.
bool TryStrToCurr(const QString& S, TQyrCurrency& AValue, const TQyrFormatSettings& AFs)
{
    TDecimal d;
    qint64 raw = 0;
    if (!ScanDecimal(S, AFs.DecimalSeparator, d) || !DecimalToRaw(d, raw))
        return false;
    AValue = TQyrCurrency::FromRaw(raw);
    return true;
}

TQyrCurrency StrToCurrDef(const QString& S, TQyrCurrency ADefault, const TQyrFormatSettings& AFs)
{
    TQyrCurrency v;
    return TryStrToCurr(S, v, AFs) ? v : ADefault;
}

TQyrCurrency StrToCurr(const QString& S, const TQyrFormatSettings& AFs)
{
    TQyrCurrency v;
    if (!TryStrToCurr(S, v, AFs))
        throw EQyrError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return v;
}

// Works on the raw integer alone, so no digit is lost. Decimals appear as far as needed: raw 12500
// gives 1, the separator and 25, raw 20000 gives just 2.
QString CurrToStr(TQyrCurrency AValue, const TQyrFormatSettings& AFs)
{
    const qint64 raw = AValue.Raw();
    const quint64 mag = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    QString r;
    if (raw < 0)
        r += QLatin1Char('-');
    r += QString::number(mag / 10000);
    quint64 frac = mag % 10000;
    if (frac) {
        // Padding restores the zeros the remainder lost: 0.05 has the remainder 500, which has to
        // become "0500" before the trailing zeros go. The loop ends because the remainder is not
        // zero.
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        r += AFs.DecimalSeparator;
        r += f;
    }
    return r;
}

// Uses the same pictures as FormatFloat but feeds them the exact digits, so it needs no size
// limit. A picture with fewer than four decimals rounds ties away from zero, unlike the currency
// arithmetic.
QString FormatCurr(const QString& APicture, TQyrCurrency AValue, const TQyrFormatSettings& AFs)
{
    if (APicture.isEmpty())
        return CurrToStr(AValue, AFs);
    return FormatDecimal(APicture, DecimalFromCurrency(AValue.Raw()), AFs);
}

// ---------------------------------------------------------------------------
// Dates

namespace {

constexpr qint64 kMSecPerDay = 86400000;
// Julian day of 30.12.1899, day 0 of TDateTime.
constexpr qint64 kJulianDay0 = 2415019;
// 01.01.0001 and 31.12.9999 as TDateTime days.
constexpr qint64 kMinDay = -693593;
constexpr qint64 kMaxDay = 2958465;

// Whole value as day number and milliseconds of the day: rounded to
// milliseconds, the time counted forward even for days before day 0, so
// stored values keep their meaning.
bool SplitDateTime(TDateTime v, qint64& ADay, qint64& AMsOfDay)
{
    // A coarse test that keeps NaN and huge values away from llround; the exact range test follows
    // on the day number.
    if (!std::isfinite(v) || v < kMinDay - 1 || v > kMaxDay + 1)
        return false;
    // -1.25 becomes -108000000 ms, which splits into day -1 and 21600000 ms, so it means 06:00 on
    // 29.12.1899 and not 18:00 on the day before.
    const qint64 ms = std::llround(v * static_cast<double>(kMSecPerDay));
    ADay = ms / kMSecPerDay;  // toward zero
    AMsOfDay = (ms < 0 ? -ms : ms) % kMSecPerDay;
    return ADay >= kMinDay && ADay <= kMaxDay;
}

// The inverse of SplitDateTime: day -1 at 06:00 has to be stored as -1.25. Plain addition would
// give -0.75, which reads back as day 0 at 18:00. ATime is a fraction of a day and not negative.
TDateTime Combine(TDateTime ADate, TDateTime ATime)
{
    return ADate < 0 ? ADate - ATime : ADate + ATime;
}

}  // namespace

bool IsLeapYear(int AYear)
{
    return (AYear % 4 == 0) && ((AYear % 100 != 0) || (AYear % 400 == 0));
}

// Returns 0 for a month outside 1 to 12.
int DaysInMonth(int AYear, int AMonth)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (AMonth < 1 || AMonth > 12)
        return 0;
    return AMonth == 2 && IsLeapYear(AYear) ? 29 : days[AMonth - 1];
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue)
{
    // The month is tested before DaysInMonth is asked, and the year stays in 1 to 9999, the span
    // that kMinDay and kMaxDay describe.
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInMonth(AYear, AMonth))
        return false;
    AValue = static_cast<double>(QDate(AYear, AMonth, ADay).toJulianDay() - kJulianDay0);
    return true;
}

// The result is a fraction of a day below 1, for 18:00 it is 0.75. Neither 24:00 nor a leap second
// 60 is accepted.
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AValue)
{
    if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 || AMSec > 999)
        return false;
    AValue = (((AHour * 60.0 + AMin) * 60.0 + ASec) * 1000.0 + AMSec) / kMSecPerDay;
    return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay)
{
    TDateTime v = 0;
    if (!TryEncodeDate(AYear, AMonth, ADay, v))
        throw EQyrError(QStringLiteral("Invalid argument to date encode"));
    return v;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec)
{
    TDateTime v = 0;
    if (!TryEncodeTime(AHour, AMin, ASec, AMSec, v))
        throw EQyrError(QStringLiteral("Invalid argument to time encode"));
    return v;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec)
{
    return Combine(EncodeDate(AYear, AMonth, ADay), EncodeTime(AHour, AMin, ASec, AMSec));
}

// A value outside the supported range gives 0 for all three parts. As no valid year is 0, callers
// such as IncMonth use it as the failure sign.
void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms)) {
        AYear = AMonth = ADay = 0;
        return;
    }
    QDate::fromJulianDay(day + kJulianDay0).getDate(&AYear, &AMonth, &ADay);
}

// Takes the milliseconds apart from the smallest unit up. A value outside the range reads as
// midnight, which can't be told from a real midnight.
void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms)) {
        AHour = AMin = ASec = AMSec = 0;
        return;
    }
    AMSec = static_cast<int>(ms % 1000);
    ms /= 1000;
    ASec = static_cast<int>(ms % 60);
    ms /= 60;
    AMin = static_cast<int>(ms % 60);
    AHour = static_cast<int>(ms / 60);
}

void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMin, int& ASec,
                    int& AMSec)
{
    DecodeDate(AValue, AYear, AMonth, ADay);
    DecodeTime(AValue, AHour, AMin, ASec, AMSec);
}

// Returns 1 for Sunday to 7 for Saturday, and 1 as well for a value outside the range, so the
// result minus 1 is always a valid index into the day names.
int DayOfWeek(TDateTime AValue)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms))
        return 1;
    // day 0 was a Saturday (7)
    qint64 r = (day + 6) % 7;
    // The remainder of a negative day number can be negative. Day -7 gives -1, corrected to 6 and
    // returned as 7, again a Saturday.
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

// The time is rounded to milliseconds before it is dropped, so a value a hair below midnight after
// day 0 counts as the next day. Plain truncation is left for values SplitDateTime refuses.
TDateTime DateOf(TDateTime AValue)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms))
        return std::trunc(AValue);
    return static_cast<double>(day);
}

// Always a non-negative fraction, also for values before day 0: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime AValue)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms))
        return 0;
    return static_cast<double>(ms) / kMSecPerDay;
}

// Moves the month and shortens the day if the target month has fewer: 31 January plus one month is
// the last day of February. The value comes back unchanged if it or the target lies outside the
// years 1 to 9999. The time of day is kept, to the millisecond.
TDateTime IncMonth(TDateTime AValue, int AMonths)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(AValue, y, m, d);
    if (y == 0)
        return AValue;
    // Counts months from year 0 with January as 0. December 2023 plus 2 is 24276 + 11 + 2 = 24289,
    // and 24289 / 12 gives 2024 with remainder 1, so February. The other branch rounds down for
    // negative totals, keeping the month within 1 to 12.
    qint64 total = static_cast<qint64>(y) * 12 + (m - 1) + AMonths;
    qint64 ny = total >= 0 ? total / 12 : (total - 11) / 12;
    const int nm = static_cast<int>(total - ny * 12) + 1;
    if (ny < 1 || ny > 9999)
        return AValue;
    const int nd = std::min(d, DaysInMonth(static_cast<int>(ny), nm));
    TDateTime date = 0;
    TryEncodeDate(static_cast<int>(ny), nm, nd, date);
    return Combine(date, TimeOf(AValue));
}

// Moves to an axis where time runs forward throughout, adds there and converts back. Adding a
// fraction to the stored value would go the wrong way before day 0. A result outside the supported
// days leaves the value unchanged.
TDateTime IncSecond(TDateTime AValue, qint64 ASeconds)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms))
        return AValue;
    // continuous axis in milliseconds, 30.12.1899 00:00 = 0
    qint64 pos = day * kMSecPerDay + ms;
    if (__builtin_mul_overflow(ASeconds, static_cast<qint64>(1000), &ASeconds) ||
        __builtin_add_overflow(pos, ASeconds, &pos))
        return AValue;
    // Rounds the day down, so that the rest is a time from 0 up. The position -64800000 gives day
    // -1 and 21600000 ms, or 06:00.
    const qint64 nday = pos >= 0 ? pos / kMSecPerDay : -((-pos + kMSecPerDay - 1) / kMSecPerDay);
    const qint64 nms = pos - nday * kMSecPerDay;
    if (nday < kMinDay || nday > kMaxDay)
        return AValue;
    return Combine(static_cast<double>(nday), static_cast<double>(nms) / kMSecPerDay);
}

TDateTime DateTimeFromQDate(const QDate& AValue)
{
    if (!AValue.isValid())
        return 0;
    return static_cast<double>(AValue.toJulianDay() - kJulianDay0);
}

TDateTime TimeFromQTime(const QTime& AValue)
{
    if (!AValue.isValid())
        return 0;
    return static_cast<double>(AValue.msecsSinceStartOfDay()) / kMSecPerDay;
}

// Converts to local time first, because a TDateTime has no time zone and the formatting and
// parsing here treat it as wall time. An invalid input gives 0, which is also 30.12.1899 at
// midnight.
TDateTime DateTimeFromQDateTime(const QDateTime& AValue)
{
    if (!AValue.isValid())
        return 0;
    const QDateTime local = AValue.toLocalTime();
    return Combine(DateTimeFromQDate(local.date()), TimeFromQTime(local.time()));
}

QDate QDateFromDateTime(TDateTime AValue)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms))
        return QDate();
    return QDate::fromJulianDay(day + kJulianDay0);
}

QTime QTimeFromDateTime(TDateTime AValue)
{
    qint64 day = 0, ms = 0;
    if (!SplitDateTime(AValue, day, ms))
        return QTime();
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime QDateTimeFromDateTime(TDateTime AValue)
{
    const QDate d = QDateFromDateTime(AValue);
    if (!d.isValid())
        return QDateTime();
    // The date has already been checked, so the same value passes SplitDateTime again and the time
    // is valid.
    const QTime t = QTimeFromDateTime(AValue);
    QDateTime r(d, t, Qt::LocalTime);
    if (!r.isValid()) {
        // a wall time the clock skips (daylight saving starts): take it with
        // the offset in force before the gap, i.e. moved forward by the gap
        const QDateTime asUtc(d, t, Qt::UTC);
        // Six hours earlier the wall clock lies before the gap, so its offset is the old one. If
        // 02:30 is skipped on a change from UTC+1 to UTC+2, 02:30 UTC minus 3600 seconds is 01:30
        // UTC, which local time shows as 03:30.
        const QDateTime before = asUtc.addSecs(-6 * 3600);
        const QDateTime probe(before.date(), before.time(), Qt::LocalTime);
        if (probe.isValid())
            r = QDateTime::fromMSecsSinceEpoch(asUtc.toMSecsSinceEpoch() - probe.offsetFromUtc() * 1000LL,
                                               Qt::LocalTime);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Clock

namespace {
std::mutex gClockMutex;
TQyrClock gClock;

// Hands out a copy taken under the lock, so the callers run the clock after the lock is released.
// A clock that itself calls SetQyrClock would otherwise block on the mutex.
TQyrClock ReplacedClock()
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    return gClock;
}
}  // namespace

// Sets the source of time for Now, Today and the default year of parsed dates. An empty clock
// brings the system time back.
void SetQyrClock(TQyrClock AClock)
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(AClock);
}

QDateTime QyrNow()
{
    const TQyrClock clock = ReplacedClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

// Differs from QyrNow only without a replaced clock: the system time then comes in UTC and not in
// local time. A replaced clock supplies both.
QDateTime QyrNowMoment()
{
    const TQyrClock clock = ReplacedClock();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

TDateTime Now()
{
    return DateTimeFromQDateTime(QyrNow());
}

TDateTime Today()
{
    // A replaced clock may return a time in another zone, so the conversion has to come before the
    // date is taken; near midnight the two can differ by a day.
    return DateTimeFromQDate(QyrNow().toLocalTime().date());
}

// ---------------------------------------------------------------------------
// Parsing dates and times

namespace {

// A cursor over one text, shared by ScanDate and ScanTime so that the time continues where the
// date ended. It keeps a reference, so the text has to outlive it. A failed read may already have
// moved past blanks or digits; whoever wants to go on after a failure saves Pos and restores it
// with SetPos.
class TScanner
{
public:
    explicit TScanner(const QString& S) : FS(S) {}

    void SkipBlanks()
    {
        while (FPos < FS.size() && IsBlank(FS.at(FPos)))
            ++FPos;
    }
    bool AtEnd() const { return FPos >= FS.size(); }
    qsizetype Pos() const { return FPos; }
    void SetPos(qsizetype p) { FPos = p; }

    // Decimal digits (at most 9) after blanks.
    bool Number(int& AValue, int& ALen)
    {
        SkipBlanks();
        const qsizetype start = FPos;
        int v = 0;
        while (FPos < FS.size() && IsDigit(FS.at(FPos))) {
            // A tenth digit fails the read, as it could exceed an int; nine digits reach 999999999
            // at most. Leading zeros count as digits here.
            if (FPos - start >= 9)
                return false;
            v = v * 10 + (FS.at(FPos).unicode() - '0');
            ++FPos;
        }
        // The digit count is passed on because ScanDate has to tell the year "05" from "0005".
        ALen = static_cast<int>(FPos - start);
        AValue = v;
        return ALen > 0;
    }

    // Digits read as a fraction of a second in milliseconds.
    bool Fraction(int& AMSec)
    {
        const qsizetype start = FPos;
        int v = 0, len = 0;
        while (FPos < FS.size() && IsDigit(FS.at(FPos))) {
            // Digits after the third are consumed but cut off, not rounded, so 59.9996 seconds
            // stays at 999 ms and never carries into the next minute. Missing digits count as
            // zeros: "5" is 500 ms.
            if (len < 3) {
                v = v * 10 + (FS.at(FPos).unicode() - '0');
                ++len;
            }
            ++FPos;
        }
        if (FPos == start)
            return false;
        while (len < 3) {
            v *= 10;
            ++len;
        }
        AMSec = v;
        return true;
    }

    bool Char(QChar c)
    {
        SkipBlanks();
        if (FPos < FS.size() && FS.at(FPos) == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    bool Text(const QString& t)
    {
        // The AM and PM texts come from the settings and may be empty; an empty text would match
        // everywhere and set a marker nobody wrote.
        if (t.isEmpty())
            return false;
        SkipBlanks();
        if (QStringView(FS).mid(FPos).startsWith(t, Qt::CaseInsensitive)) {
            FPos += t.size();
            return true;
        }
        return false;
    }

private:
    const QString& FS;
    qsizetype FPos = 0;
};

enum TDateOrder { doDMY, doMDY, doYMD };

// The first D, M or Y in the format decides the field order, and the rest isn't looked at. A
// format without any of them counts as day first.
TDateOrder DateOrder(const QString& AFormat)
{
    for (QChar c : AFormat) {
        switch (c.toUpper().unicode()) {
        case 'D':
            return doDMY;
        case 'M':
            return doMDY;
        case 'Y':
            return doYMD;
        default:
            break;
        }
    }
    return doDMY;
}

// Asks the replaceable clock, so parsing a date without a full year follows it too.
int CurrentYear()
{
    return QyrNow().toLocalTime().date().year();
}

bool ScanDate(TScanner& sc, TDateTime& AValue, const TQyrFormatSettings& AFs)
{
    int n1 = 0, l1 = 0, n2 = 0, l2 = 0, n3 = 0, l3 = 0;
    // Two numbers with the separator between them are the minimum. With a '.' as date separator
    // "10:30" fails here, and TryStrToDateTime can go on to read it as a time.
    if (!(sc.Number(n1, l1) && sc.Char(AFs.DateSeparator) && sc.Number(n2, l2)))
        return false;
    const TDateOrder order = DateOrder(AFs.ShortDateFormat);
    int y = 0, m = 0, d = 0;
    if (sc.Char(AFs.DateSeparator)) {
        const qsizetype save = sc.Pos();
        if (!sc.Number(n3, l3)) {
            // "31.12." – a closing separator without year
            sc.SetPos(save);
            l3 = 0;
        }
    }
    if (l3 > 0) {
        int yearLen = 0;
        switch (order) {
        case doMDY:
            y = n3; yearLen = l3; m = n1; d = n2;
            break;
        case doDMY:
            y = n3; yearLen = l3; m = n2; d = n1;
            break;
        case doYMD:
            y = n1; yearLen = l1; m = n2; d = n3;
            break;
        }
        // The number of digits written decides, not the value, so "0030" is the year 30. In 2024
        // with a window of 50 the base is 1974: 75 becomes 1975, while 30 first becomes 1930, lies
        // before the base and moves to 2030. A window of 0 keeps the base's century.
        if (yearLen <= 2) {
            const int base = CurrentYear() - AFs.TwoDigitYearCenturyWindow;
            y += base / 100 * 100;
            if (AFs.TwoDigitYearCenturyWindow > 0 && y < base)
                y += 100;
        }
    } else {
        // Without a year there are only a day and a month; for year-first formats the month comes
        // first, as in the full form.
        y = CurrentYear();
        if (order == doDMY) {
            d = n1; m = n2;
        } else {
            m = n1; d = n2;
        }
    }
    // Blanks after the date are skipped so that the caller's AtEnd test passes.
    sc.SkipBlanks();
    return TryEncodeDate(y, m, d, AValue);
}

bool ScanTime(TScanner& sc, TDateTime& AValue, const TQyrFormatSettings& AFs)
{
    // Leaves base alone if no marker is found. The texts of the settings are tried first, then the
    // plain AM and PM, which work under any settings.
    auto scanAmPm = [&](int& base) {
        if (sc.Text(AFs.TimeAMString) || sc.Text(QStringLiteral("AM")))
            base = 0;
        else if (sc.Text(AFs.TimePMString) || sc.Text(QStringLiteral("PM")))
            base = 12;
    };
    // -1 stands for no marker, the 24-hour clock. The marker may come before or after the digits,
    // and the second place is tried only if the first gave nothing.
    int base = -1;
    scanAmPm(base);
    int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
    if (!sc.Number(hour, len))
        return false;
    if (sc.Char(AFs.TimeSeparator)) {
        if (!sc.Number(min, len))
            return false;
        if (sc.Char(AFs.TimeSeparator)) {
            if (!sc.Number(sec, len))
                return false;
            const qsizetype save = sc.Pos();
            if (sc.Char(QLatin1Char('.')) || sc.Char(AFs.DecimalSeparator)) {
                // A separator without digits behind it is handed back, so it remains as unread
                // text.
                if (!sc.Fraction(msec))
                    sc.SetPos(save);
            }
        }
    }
    if (base < 0)
        scanAmPm(base);
    if (base >= 0) {
        // With a marker hours run from 1 to 12, and 12 stands for the start of the half day: 12 AM
        // becomes 0, 12 PM becomes 12, and 1 PM becomes 13. Without a marker TryEncodeTime checks
        // for 0 to 23.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += base;
    }
    sc.SkipBlanks();
    return TryEncodeTime(hour, min, sec, msec, AValue);
}

}  // namespace

bool TryStrToDate(const QString& S, TDateTime& AValue, const TQyrFormatSettings& AFs)
{
    TScanner sc(S);
    TDateTime v = 0;
    if (!ScanDate(sc, v, AFs) || !sc.AtEnd())
        return false;
    AValue = v;
    return true;
}

bool TryStrToTime(const QString& S, TDateTime& AValue, const TQyrFormatSettings& AFs)
{
    TScanner sc(S);
    TDateTime v = 0;
    if (!ScanTime(sc, v, AFs) || !sc.AtEnd())
        return false;
    AValue = v;
    return true;
}

// Accepts a date, a date followed by a time, or a time alone, which counts from day 0. A date with
// something unreadable after it gets a last try as a pure time, from the start of the text.
bool TryStrToDateTime(const QString& S, TDateTime& AValue, const TQyrFormatSettings& AFs)
{
    TScanner sc(S);
    TDateTime date = 0, time = 0;
    if (ScanDate(sc, date, AFs)) {
        if (sc.AtEnd()) {
            AValue = date;
            return true;
        }
        if (ScanTime(sc, time, AFs) && sc.AtEnd()) {
            AValue = Combine(date, time);
            return true;
        }
    }
    // Starts over with a new scanner, since sc has already moved.
    return TryStrToTime(S, AValue, AFs);
}

TDateTime StrToDateDef(const QString& S, TDateTime ADefault, const TQyrFormatSettings& AFs)
{
    TDateTime v = 0;
    return TryStrToDate(S, v, AFs) ? v : ADefault;
}

TDateTime StrToTimeDef(const QString& S, TDateTime ADefault, const TQyrFormatSettings& AFs)
{
    TDateTime v = 0;
    return TryStrToTime(S, v, AFs) ? v : ADefault;
}

TDateTime StrToDateTimeDef(const QString& S, TDateTime ADefault, const TQyrFormatSettings& AFs)
{
    TDateTime v = 0;
    return TryStrToDateTime(S, v, AFs) ? v : ADefault;
}

TDateTime StrToDate(const QString& S, const TQyrFormatSettings& AFs)
{
    TDateTime v = 0;
    if (!TryStrToDate(S, v, AFs))
        throw EQyrError(QStringLiteral("'%1' is not a valid date").arg(S));
    return v;
}

TDateTime StrToDateTime(const QString& S, const TQyrFormatSettings& AFs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(S, v, AFs))
        throw EQyrError(QStringLiteral("'%1' is not a valid date and time").arg(S));
    return v;
}

// ---------------------------------------------------------------------------
// Formatting dates and times

namespace {

// AWidth is a minimum: a longer number is written in full and never cut.
void AppendNumber(QString& out, int AValue, int AWidth)
{
    QString s = QString::number(AValue);
    if (s.size() < AWidth)
        s.prepend(QString(AWidth - s.size(), QLatin1Char('0')));
    out += s;
}

void FormatDateTimeInto(QString& out, const QString& APicture, TDateTime AValue, const TQyrFormatSettings& AFs,
                        int ALevel)
{
    // The named formats call this function again with a picture from the settings. A
    // ShortDateFormat containing "ddddd" would never end without this limit; past it nothing more
    // is written.
    if (ALevel > 2)
        return;  // a settings format that refers to itself
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDateTime(AValue, year, month, day, hour, min, sec, msec);
    const qsizetype n = APicture.size();
    // The last letter seen outside quotes, in upper case. It settles the double meaning of M, so
    // the other characters between two letters must not change it.
    char16_t lastToken = 0;
    bool use12 = false;
    qsizetype i = 0;
    // Counts how often the character at i repeats and moves i behind the run. Case matters here,
    // so "dD" is two runs of one.
    auto countRun = [&](QChar c) {
        qsizetype j = i;
        while (j < n && APicture.at(j) == c)
            ++j;
        const int cnt = static_cast<int>(j - i);
        i = j;
        return cnt;
    };
    while (i < n) {
        const QChar starter = APicture.at(i);
        char16_t token = starter.unicode();
        if (token >= 'a' && token <= 'z')
            token = static_cast<char16_t>(token - 32);
        if (token >= 'A' && token <= 'Z') {
            // An M directly after an hour field means minutes: in "dd.mm.yyyy hh:mm" the first
            // pair is the month and the second the minutes. The colon between them doesn't reset
            // lastToken.
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        switch (token) {
        case 'Y': {
            const int cnt = countRun(starter);
            if (cnt <= 2)
                AppendNumber(out, year % 100, 2);
            else
                AppendNumber(out, year, 4);
            break;
        }
        case 'M': {
            const int cnt = countRun(starter);
            // Number forms for one or two letters, names for three or more. A value outside the
            // range has month 0, which has no name, so nothing is added then.
            if (cnt <= 2)
                AppendNumber(out, month, cnt);
            else if (month >= 1 && month <= 12)
                out += cnt == 3 ? AFs.ShortMonthNames[month - 1] : AFs.LongMonthNames[month - 1];
            break;
        }
        case 'D': {
            const int cnt = countRun(starter);
            const int dow = DayOfWeek(AValue) - 1;
            switch (cnt) {
            case 1:
            case 2:
                AppendNumber(out, day, cnt);
                break;
            case 3:
                out += AFs.ShortDayNames[dow];
                break;
            case 4:
                out += AFs.LongDayNames[dow];
                break;
            case 5:
                FormatDateTimeInto(out, AFs.ShortDateFormat, AValue, AFs, ALevel + 1);
                break;
            default:
                FormatDateTimeInto(out, AFs.LongDateFormat, AValue, AFs, ALevel + 1);
                break;
            }
            break;
        }
        case 'H': {
            int cnt = countRun(starter);
            // a 12-hour marker before the next hour field switches the clock
            bool inQuote = false;
            QChar q;
            // Looks ahead, because the hour is written before the marker is reached: 15 in "hh:nn
            // am/pm" has to become 03. The search passes over quoted text and ends at the next
            // hour field. Once set, use12 stays on for the rest of the picture.
            for (qsizetype j = i; j < n; ++j) {
                const QChar c = APicture.at(j);
                if (inQuote) {
                    if (c == q)
                        inQuote = false;
                    continue;
                }
                if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    inQuote = true;
                    q = c;
                    continue;
                }
                if (c == QLatin1Char('h') || c == QLatin1Char('H'))
                    break;
                if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
                    const QStringView rest = QStringView(APicture).mid(j);
                    if (rest.startsWith(u"am/pm", Qt::CaseInsensitive) ||
                        rest.startsWith(u"a/p", Qt::CaseInsensitive) ||
                        rest.startsWith(u"ampm", Qt::CaseInsensitive))
                        use12 = true;
                    break;
                }
            }
            int h = hour;
            if (use12) {
                // On the 12-hour clock midnight shows as 12 and noon stays 12, while 13 to 23
                // become 1 to 11.
                if (h == 0)
                    h = 12;
                else if (h > 12)
                    h -= 12;
            }
            if (cnt > 2)
                cnt = 2;
            AppendNumber(out, h, cnt);
            break;
        }
        case 'N': {
            int cnt = countRun(starter);
            AppendNumber(out, min, cnt > 2 ? 2 : cnt);
            break;
        }
        case 'S': {
            int cnt = countRun(starter);
            AppendNumber(out, sec, cnt > 2 ? 2 : cnt);
            break;
        }
        case 'Z': {
            int cnt = countRun(starter);
            AppendNumber(out, msec, cnt > 3 ? 3 : cnt);
            break;
        }
        case 'T': {
            const int cnt = countRun(starter);
            FormatDateTimeInto(out, cnt == 1 ? AFs.ShortTimeFormat : AFs.LongTimeFormat, AValue, AFs, ALevel + 1);
            break;
        }
        case 'C': {
            countRun(starter);
            FormatDateTimeInto(out, AFs.ShortDateFormat, AValue, AFs, ALevel + 1);
            // The time is added only if there is one, so a pure date prints without 00:00:00. The
            // same goes for a value that falls on midnight.
            if (hour != 0 || min != 0 || sec != 0 || msec != 0) {
                out += QLatin1Char(' ');
                FormatDateTimeInto(out, AFs.LongTimeFormat, AValue, AFs, ALevel + 1);
            }
            break;
        }
        case 'A': {
            const QStringView rest = QStringView(APicture).mid(i);
            // The longer day name form has to be tested before the shorter one, because "aaaa"
            // also starts with "aaa". For am/pm and a/p the letters are copied from the picture
            // and keep its case; ampm uses the texts from the settings. An A that starts none of
            // these is literal.
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                out += hour >= 12 ? rest.mid(3, 2).toString() : rest.mid(0, 2).toString();
                i += 5;
                use12 = true;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += hour >= 12 ? rest.mid(2, 1).toString() : rest.mid(0, 1).toString();
                i += 3;
                use12 = true;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += hour < 12 ? AFs.TimeAMString : AFs.TimePMString;
                i += 4;
                use12 = true;
            } else if (rest.startsWith(u"aaaa", Qt::CaseInsensitive)) {
                out += AFs.LongDayNames[DayOfWeek(AValue) - 1];
                i += 4;
            } else if (rest.startsWith(u"aaa", Qt::CaseInsensitive)) {
                out += AFs.ShortDayNames[DayOfWeek(AValue) - 1];
                i += 3;
            } else {
                out += starter;
                ++i;
            }
            break;
        }
        case '/':
            // '/' and ':' are placeholders for the separators of the settings; to print the
            // characters themselves they have to be quoted.
            out += AFs.DateSeparator;
            ++i;
            break;
        case ':':
            out += AFs.TimeSeparator;
            ++i;
            break;
        case '\'':
        case '"': {
            // Copies up to the matching quote, and the other kind of quote counts as text in
            // between. Without a closing quote the rest of the picture is literal.
            ++i;
            while (i < n && APicture.at(i) != starter)
                out += APicture.at(i++);
            if (i < n)
                ++i;
            break;
        }
        default:
            out += starter;
            ++i;
            break;
        }
    }
}

}  // namespace

// An empty picture acts like "c": the short date, followed by the long time unless it is midnight.
QString FormatDateTime(const QString& APicture, TDateTime AValue, const TQyrFormatSettings& AFs)
{
    QString out;
    if (APicture.isEmpty())
        FormatDateTimeInto(out, QStringLiteral("c"), AValue, AFs, 0);
    else
        FormatDateTimeInto(out, APicture, AValue, AFs, 0);
    return out;
}

QString DateToStr(TDateTime AValue, const TQyrFormatSettings& AFs)
{
    return FormatDateTime(AFs.ShortDateFormat, AValue, AFs);
}

QString TimeToStr(TDateTime AValue, const TQyrFormatSettings& AFs)
{
    return FormatDateTime(AFs.LongTimeFormat, AValue, AFs);
}

QString DateTimeToStr(TDateTime AValue, const TQyrFormatSettings& AFs)
{
    return FormatDateTime(QStringLiteral("c"), AValue, AFs);
}
