/*
 * Converts between loosely formatted text and values such as colours, dates, amounts and keyword
 * numbers, giving a fallback value for bad text instead of an error. The converters keep no state
 * between calls beyond constant tables built on first use. ColorFromName tries its name table and
 * then HexToInt, and the two sort comparisons share ClampToInt to fit their result into an int.
 * Amounts go through TQyrCurrency, whose raw value counts ten-thousandths of a unit. The end of
 * the file holds process-wide state without any locking: the debug list and its switch, two
 * folders and the interpreter type.
 */
#include "base/QyrTypes.h"

#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"

#include <QHash>
#include <QUuid>

#include <cmath>
#include <limits>

// Only the first character decides, so "Yes" and "10" are true, while "true", "T" and " 1" are
// false.
bool IsTrueText(const QString& AText)
{
    if (AText.isEmpty())
        return false;
    switch (AText.at(0).unicode()) {
    case '1':
    case 'J':
    case 'j':
    case 'Y':
    case 'y':
        return true;
    default:
        return false;
    }
}

int HexToInt(const QString& AText)
{
    const QString t = Trim(AText);
    // Seven hex digits give at most 0xFFFFFFF, which fits a 32-bit int, so the sum below can't
    // overflow. Longer texts lose their leading characters, not their trailing ones.
    const qsizetype start = t.size() > 7 ? t.size() - 7 : 0;
    int result = 0;
    for (qsizetype i = start; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        // Stays 0 for "0" and for every character that is no hex digit. Such a character still
        // takes up a digit position: "1x2" gives 0x102.
        int d = 0;
        if (c >= '1' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        result = result * 16 + d;
    }
    return result;
}

QString LinesFromJoined(const QString& AText)
{
    // replace works in place, so it needs a copy of the constant argument. Matches don't overlap:
    // "a|^|^|b" becomes "a", CR LF, "^|b".
    QString r(AText);
    return r.replace(QStringLiteral("|^|"), QStringLiteral("\r\n"));
}

QString NewGuidId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// One row of the colour table. Name must be written in lower case, because ColorFromName
// lower-cases the text it looks up and the hash compares exactly.
struct TNamedColor
{
    const char16_t* Name;
    TQyrColorValue Value;
};

// CSS named colours (without rebeccapurple) and six system names, as 0x00BBGGRR.
const TNamedColor kColorNames[] = {
    {u"aliceblue", 0xFFF8F0},
    {u"antiquewhite", 0xD7EBFA},
    {u"aqua", 0xFFFF00},
    {u"aquamarine", 0xD4FF7F},
    {u"azure", 0xFFFFF0},
    {u"beige", 0xDCF5F5},
    {u"bisque", 0xC4E4FF},
    {u"black", 0x000000},
    {u"blanchedalmond", 0xCDEBFF},
    {u"blue", 0xFF0000},
    {u"blueviolet", 0xE22B8A},
    {u"brown", 0x2A2AA5},
    {u"burlywood", 0x87B8DE},
    {u"cadetblue", 0xA09E5F},
    {u"chartreuse", 0x00FF7F},
    {u"chocolate", 0x1E69D2},
    {u"coral", 0x507FFF},
    {u"cornflowerblue", 0xED9564},
    {u"cornsilk", 0xDCF8FF},
    {u"crimson", 0x3C14DC},
    {u"cyan", 0xFFFF00},
    {u"darkblue", 0x8B0000},
    {u"darkcyan", 0x8B8B00},
    {u"darkgoldenrod", 0x0B86B8},
    {u"darkgray", 0xA9A9A9},
    {u"darkgreen", 0x006400},
    {u"darkgrey", 0xA9A9A9},
    {u"darkkhaki", 0x6BB7BD},
    {u"darkmagenta", 0x8B008B},
    {u"darkolivegreen", 0x2F6B55},
    {u"darkorange", 0x008CFF},
    {u"darkorchid", 0xCC3299},
    {u"darkred", 0x00008B},
    {u"darksalmon", 0x7A96E9},
    {u"darkseagreen", 0x8FBC8F},
    {u"darkslateblue", 0x8B3D48},
    {u"darkslategray", 0x4F4F2F},
    {u"darkslategrey", 0x4F4F2F},
    {u"darkturquoise", 0xD1CE00},
    {u"darkviolet", 0xD30094},
    {u"deeppink", 0x9314FF},
    {u"deepskyblue", 0xFFBF00},
    {u"dimgray", 0x696969},
    {u"dimgrey", 0x696969},
    {u"dodgerblue", 0xFF901E},
    {u"firebrick", 0x2222B2},
    {u"floralwhite", 0xF0FAFF},
    {u"forestgreen", 0x228B22},
    {u"fuchsia", 0xFF00FF},
    {u"gainsboro", 0xDCDCDC},
    {u"ghostwhite", 0xFFF8F8},
    {u"gold", 0x00D7FF},
    {u"goldenrod", 0x20A5DA},
    {u"gray", 0x808080},
    {u"green", 0x008000},
    {u"greenyellow", 0x2FFFAD},
    {u"grey", 0x808080},
    {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xB469FF},
    {u"indianred", 0x5C5CCD},
    {u"indigo", 0x82004B},
    {u"ivory", 0xF0FFFF},
    {u"khaki", 0x8CE6F0},
    {u"lavender", 0xFAE6E6},
    {u"lavenderblush", 0xF5F0FF},
    {u"lawngreen", 0x00FC7C},
    {u"lemonchiffon", 0xCDFAFF},
    {u"lightblue", 0xE6D8AD},
    {u"lightcoral", 0x8080F0},
    {u"lightcyan", 0xFFFFE0},
    {u"lightgoldenrodyellow", 0xD2FAFA},
    {u"lightgray", 0xD3D3D3},
    {u"lightgreen", 0x90EE90},
    {u"lightgrey", 0xD3D3D3},
    {u"lightpink", 0xC1B6FF},
    {u"lightsalmon", 0x7AA0FF},
    {u"lightseagreen", 0xAAB220},
    {u"lightskyblue", 0xFACE87},
    {u"lightslategray", 0x998877},
    {u"lightslategrey", 0x998877},
    {u"lightsteelblue", 0xDEC4B0},
    {u"lightyellow", 0xE0FFFF},
    {u"lime", 0x00FF00},
    {u"limegreen", 0x32CD32},
    {u"linen", 0xE6F0FA},
    {u"magenta", 0xFF00FF},
    {u"maroon", 0x000080},
    {u"mediumaquamarine", 0xAACD66},
    {u"mediumblue", 0xCD0000},
    {u"mediumorchid", 0xD355BA},
    {u"mediumpurple", 0xDB7093},
    {u"mediumseagreen", 0x71B33C},
    {u"mediumslateblue", 0xEE687B},
    {u"mediumspringgreen", 0x9AFA00},
    {u"mediumturquoise", 0xCCD148},
    {u"mediumvioletred", 0x8515C7},
    {u"midnightblue", 0x701919},
    {u"mintcream", 0xFAFFF5},
    {u"mistyrose", 0xE1E4FF},
    {u"moccasin", 0xB5E4FF},
    {u"navajowhite", 0xADDEFF},
    {u"navy", 0x800000},
    {u"oldlace", 0xE6F5FD},
    {u"olive", 0x008080},
    {u"olivedrab", 0x238E6B},
    {u"orange", 0x00A5FF},
    {u"orangered", 0x0045FF},
    {u"orchid", 0xD670DA},
    {u"palegoldenrod", 0xAAE8EE},
    {u"palegreen", 0x98FB98},
    {u"paleturquoise", 0xEEEEAF},
    {u"palevioletred", 0x9370DB},
    {u"papayawhip", 0xD5EFFF},
    {u"peachpuff", 0xB9DAFF},
    {u"peru", 0x3F85CD},
    {u"pink", 0xCBC0FF},
    {u"plum", 0xDDA0DD},
    {u"powderblue", 0xE6E0B0},
    {u"purple", 0x800080},
    {u"red", 0x0000FF},
    {u"rosybrown", 0x8F8FBC},
    {u"royalblue", 0xE16941},
    {u"saddlebrown", 0x13458B},
    {u"salmon", 0x7280FA},
    {u"sandybrown", 0x60A4F4},
    {u"seagreen", 0x578B2E},
    {u"seashell", 0xEEF5FF},
    {u"sienna", 0x2D52A0},
    {u"silver", 0xC0C0C0},
    {u"skyblue", 0xEBCE87},
    {u"slateblue", 0xCD5A6A},
    {u"slategray", 0x908070},
    {u"slategrey", 0x908070},
    {u"snow", 0xFAFAFF},
    {u"springgreen", 0x7FFF00},
    {u"steelblue", 0xB48246},
    {u"tan", 0x8CB4D2},
    {u"teal", 0x808000},
    {u"thistle", 0xD8BFD8},
    {u"tomato", 0x4763FF},
    {u"turquoise", 0xD0E040},
    {u"violet", 0xEE82EE},
    {u"wheat", 0xB3DEF5},
    {u"white", 0xFFFFFF},
    {u"whitesmoke", 0xF5F5F5},
    {u"yellow", 0x00FFFF},
    {u"yellowgreen", 0x32CD9A},
    {u"ltgray", 0xC0C0C0},
    {u"medgray", 0xA4A0A0},
    {u"dkgray", 0x808080},
    {u"moneygreen", 0xC0DCC0},
    {u"legacyskyblue", 0xF0CAA6},
    {u"cream", 0xF0FBFF},
};

const QHash<QString, TQyrColorValue>& ColorTable()
{
    // Built once, on the first call, and constant afterwards, so the returned reference stays
    // valid. If a name were listed twice, the later row would win, since insert replaces the value
    // of an existing key.
    static const QHash<QString, TQyrColorValue> table = [] {
        QHash<QString, TQyrColorValue> h;
        for (const TNamedColor& c : kColorNames)
            h.insert(QString::fromUtf16(c.Name), c.Value);
        return h;
    }();
    return table;
}

}  // namespace

TQyrColorValue ColorFromName(const QString& AName)
{
    const auto& table = ColorTable();
    const auto it = table.constFind(LowerCase(AName));
    if (it != table.constEnd())
        return it.value();
    // The digits are taken in the order BBGGRR, not in the RRGGBB order of CSS: "#FF0000" gives
    // the same value as "blue".
    return HexToInt(AName);
}

TQyrAlphaColor PaletteColor(int AIndex)
{
    static const TQyrAlphaColor palette[20] = {
        0xFFDD0000, 0xFF00DD00, 0xFF0000FF, 0xFFEE00EE, 0xFF00EEEE, 0xFF990000, 0xFF008800,
        0xFF000099, 0xFF990099, 0xFF009999, 0xFFFF0000, 0xFF006600, 0xFF8888FF, 0xFFFFBB00,
        0xFFBBBBBB, 0xFF997700, 0xFF779900, 0xFFFFAAAA, 0xFFFFAAFF, 0xFFAAFFAA};
    // Index 23 picks entry 3. Index -3 leaves -3, which must not reach the array and therefore
    // gives black.
    const int n = AIndex % 20;  // the remainder keeps the sign of the index
    return n < 0 ? 0xFF000000u : palette[n];
}

TQyrAlphaColor SwapRedBlue(TQyrColorValue AColor)
{
    // Unsigned, so that the shifts and masks work on plain bits. The top byte of the input is
    // dropped and replaced by full opacity: 0x00FF8000 (blue FF, green 80, red 00) becomes
    // 0xFF0080FF.
    const quint32 c = static_cast<quint32>(AColor);
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu) | 0xFF000000u;
}

// Looks up each UTF-16 unit on its own; characters without an entry pass unchanged. None of the
// replacement characters is itself a key, so converting a text a second time changes nothing more.
QString UmlautsToUtf8Ansi(const QString& AText)
{
    // each character's UTF-8 bytes, read as Windows-1252 characters
    static const QHash<QChar, QString> map = {
        {QChar(0x00C4), QStringLiteral(u"\u00C3\u201E")},  // Ä  C3 84
        {QChar(0x00D6), QStringLiteral(u"\u00C3\u2013")},  // Ö  C3 96
        {QChar(0x00DC), QStringLiteral(u"\u00C3\u0153")},  // Ü  C3 9C
        {QChar(0x00DF), QStringLiteral(u"\u00C3\u0178")},  // ß  C3 9F
        {QChar(0x00E0), QStringLiteral(u"\u00C3\u00A0")},  // à  C3 A0
        {QChar(0x00E1), QStringLiteral(u"\u00C3\u00A1")},  // á  C3 A1
        {QChar(0x00E4), QStringLiteral(u"\u00C3\u00A4")},  // ä  C3 A4
        {QChar(0x00E8), QStringLiteral(u"\u00C3\u00A8")},  // è  C3 A8
        {QChar(0x00E9), QStringLiteral(u"\u00C3\u00A9")},  // é  C3 A9
        {QChar(0x00F2), QStringLiteral(u"\u00C3\u00B2")},  // ò  C3 B2
        {QChar(0x00F3), QStringLiteral(u"\u00C3\u00B3")},  // ó  C3 B3
        {QChar(0x00F4), QStringLiteral(u"\u00C3\u00B4")},  // ô  C3 B4
        {QChar(0x00F6), QStringLiteral(u"\u00C3\u00B6")},  // ö  C3 B6
        {QChar(0x00F9), QStringLiteral(u"\u00C3\u00B9")},  // ù  C3 B9
        {QChar(0x00FA), QStringLiteral(u"\u00C3\u00BA")},  // ú  C3 BA
        {QChar(0x00FC), QStringLiteral(u"\u00C3\u00BC")},  // ü  C3 BC
        {QChar(0x20AC), QStringLiteral(u"\u00E2\u201A\u00AC")},  // €  E2 82 AC
    };
    QString r;
    // Only a starting size: each replaced character grows to two characters, the euro sign to
    // three.
    r.reserve(AText.size());
    for (QChar c : AText) {
        const auto it = map.constFind(c);
        if (it != map.constEnd())
            r += it.value();
        else
            r += c;
    }
    return r;
}

// Works on fixed positions and single characters and doesn't validate the input, so a text of
// another shape gives a reshuffled text rather than an error.
QString ConvertValue(uint8_t AKind, const QString& AText)
{
    switch (AKind) {
    case 1:
    case 2: {
        const QString t = Trim(AText);
        if (t.isEmpty())
            return QString();
        // Picks day, month and year by position: "2024-03-15" gives "15.03.2024". The separators
        // in the input are not looked at, and Copy gives "" for parts past the end.
        QString r = Copy(t, 9, 2) + QLatin1Char('.') + Copy(t, 6, 2) + QLatin1Char('.') + Copy(t, 1, 4);
        // Position 12 skips the one character between date and time, so "2024-03-15T10:20:30" and
        // the form with a blank both give "15.03.2024 10:20:30". Fractions of a second and a zone
        // are cut off.
        if (AKind == 2)
            r += QLatin1Char(' ') + Copy(t, 12, 8);
        return r;
    }
    case 3:
        // Any other text, including "1", "Y" and the empty text, gives N.
        return LowerCase(Trim(AText)) == QLatin1String("true") ? QStringLiteral("Y") : QStringLiteral("N");
    case 4: {
        QString r;
        for (QChar c : AText) {
            // Everything but digits, minus signs and points is dropped, also commas, so the input
            // must use the point as its decimal sign: "1,234.50 EUR" gives "1234,50".
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
                r += c;
            else if (c == QLatin1Char('.'))
                r += QLatin1Char(',');
        }
        return r;
    }
    // Escapes just the characters listed here. Others, such as "%", "/" and "&", pass unchanged,
    // so the structure of a complete URL and escapes already in it survive.
    case 5: {
        QString r;
        for (QChar c : AText) {
            switch (c.unicode()) {
            case ' ': r += QLatin1String("%20"); break;
            case 0x00C4: r += QLatin1String("%C3%84"); break;
            case 0x00D6: r += QLatin1String("%C3%96"); break;
            case 0x00DC: r += QLatin1String("%C3%9C"); break;
            case 0x00DF: r += QLatin1String("%C3%9F"); break;
            case 0x00E4: r += QLatin1String("%C3%A4"); break;
            case 0x00F6: r += QLatin1String("%C3%B6"); break;
            case 0x00FC: r += QLatin1String("%C3%BC"); break;
            default: r += c; break;
            }
        }
        return r;
    }
    case 7:
        // Well-formed characters come back the same; an unpaired surrogate has no UTF-8 form and
        // can't survive the trip.
        return QString::fromUtf8(AText.toUtf8());
    default:
        return AText;
    }
}

QString ConvertNamed(const QString& AValue, const QString& AName)
{
    if (AName == QLatin1String("conv_yyyy")) {
        const QString& v = AValue;
        // The length alone selects the layout: 8 characters are read as yyyymmdd, 14 as
        // yyyymmddhhnnss. "20240315102030" gives "15.03.2024 10:20:30"; a text of another length
        // is returned as it is.
        if (v.size() == 8)
            return Copy(v, 7, 2) + QLatin1Char('.') + Copy(v, 5, 2) + QLatin1Char('.') + Copy(v, 1, 4);
        if (v.size() == 14)
            return Copy(v, 7, 2) + QLatin1Char('.') + Copy(v, 5, 2) + QLatin1Char('.') + Copy(v, 1, 4) +
                   QLatin1Char(' ') + Copy(v, 9, 2) + QLatin1Char(':') + Copy(v, 11, 2) + QLatin1Char(':') +
                   Copy(v, 13, 2);
        return v;
    }
    if (AName == QLatin1String("no_crlf")) {
        QString r(AValue);
        // Each CR and each LF becomes one blank, so a CR LF pair leaves two blanks and the length
        // stays the same.
        for (QChar& c : r)
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = QLatin1Char(' ');
        return r;
    }
    const bool isInt = AName == QLatin1String("int");
    if (isInt || AName == QLatin1String("curr")) {
        QString r;
        for (QChar c : AValue) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                r += c;
            else if (!isInt && c == QLatin1Char(','))
                r += c;
            else if (c == QLatin1Char('-') && r.isEmpty())
                r += c;
        }
        return r;
    }
    return AValue;
}

TQyrGeneration GenerationFromText(const QString& AText)
{
    using namespace QyrGeneration;
    const QString n = LowerCase(AText);
    if (n == QLatin1String("302"))
        return bg302;
    if (n == QLatin1String("303"))
        return bg303;
    if (n == QLatin1String("303zorv"))
        return bg303ZORV;
    // Also covers "301" itself. The text isn't trimmed, so "302 " ends up here too.
    return bg301;
}

bool IsIndexedKeyword(const QString& AKeyword, const QString& APrefix, int& ANumber)
{
    if (AKeyword.size() < APrefix.size() ||
        QStringView(AKeyword).left(APrefix.size()).compare(APrefix, Qt::CaseInsensitive) != 0)
        return false;
    QString rest = Trim(AKeyword.mid(APrefix.size()));
    // A bare prefix means number 1, so "#sql" and "#sql1" are the same keyword.
    if (rest.isEmpty())
        rest = QStringLiteral("1");
    // The default -1 also rejects longer words that merely share the prefix: for "#sqlx" the rest
    // "x" is no number and the result is false.
    ANumber = StrToIntDef(rest, -1);
    return ANumber > 0;
}

bool IsValidIban(const QString& AText)
{
    const qsizetype len = AText.size();
    // The lower bound guarantees at least one character after the country code and check digits.
    // Blanks are refused in the loop below, so a number printed in groups must be joined before
    // the call.
    if (len < 5 || len > 34)
        return false;
    if (UpperCase(AText.left(2)) == QLatin1String("DE") && len != 22)
        return false;
    // The check runs over the number with its first four characters moved to the end.
    const QString s = AText.mid(4) + AText.left(4);
    // The remainder is taken after each character, because the whole number has far too many
    // digits for an integer. It stays below 97, so the largest step, 96 * 100 + 35, fits easily.
    int rem = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            rem = (rem * 10 + (u - '0')) % 97;
        else if (u >= 'A' && u <= 'Z')
            rem = (rem * 100 + (u - 'A' + 10)) % 97;
        else
            return false;
    }
    return rem == 1;
}

void SortStrings(TQyrStringList& AList)
{
    // Sorts a separate list built from the lines alone, which is why attached objects don't
    // survive. AList may be cleared only after this copy exists.
    TQyrStringList sorted(AList.Lines());
    sorted.Sort();
    AList.Clear();
    AList.AddStrings(sorted.Lines());
}

// Limits the value before the cast, since casting a floating-point number outside the int range is
// undefined. The cast cuts off fractions, so callers round first.
static int ClampToInt(long double v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int CompareAsNumber(const TQyrStringList& AList, int AIndex1, int AIndex2)
{
    const TQyrCurrency a = StrToCurrDef(AList.Strings(AIndex1), TQyrCurrency());
    const TQyrCurrency b = StrToCurrDef(AList.Strings(AIndex2), TQyrCurrency());
    TQyrCurrency diff;
    // When the difference doesn't fit the currency type, only its sign is returned. The operands
    // can't be equal here, as equal amounts differ by 0.
    if (!TQyrCurrency::TrySub(a, b, diff))
        return a < b ? -1 : 1;
    // Amounts that differ by half a unit or less compare as equal: 1.20 against 1.50 gives -0.30,
    // rounded to 0.
    return ClampToInt(diff.Round());
}

int CompareAsDateTime(const TQyrStringList& AList, int AIndex1, int AIndex2)
{
    const TDateTime a = StrToDateTimeDef(AList.Strings(AIndex1), 0);
    const TDateTime b = StrToDateTimeDef(AList.Strings(AIndex2), 0);
    // Date-times count days, so 86400 turns the difference into seconds; half a day gives 43200.
    // An int holds about 24,855 days in seconds, so an unreadable text (0) against a date near day
    // 45,000 reaches the limit in ClampToInt.
    return ClampToInt(std::nearbyint((static_cast<long double>(a) - b) * 86400.0L));
}

int WeekOfMonth(TDateTime ADate)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(ADate, y, m, d);
    // QDate has no year 0, so there is no first of the month to ask for. A real date gives at
    // least 1, which keeps 0 distinct.
    if (y == 0)
        return 0;
    const int w = QDate(y, m, 1).dayOfWeek();  // Monday = 1 .. Sunday = 7
    return (d + w - 1) / 7 + 1;
}

QString CurrToCents(const QString& AText)
{
    if (AText.isEmpty())
        return AText;
    const TQyrCurrency c = StrToCurrDef(AText, TQyrCurrency());
    // cents = raw / 100, halves to even
    qint64 q = c.Raw() / 100;
    const qint64 r = c.Raw() % 100;
    const qint64 ar = r < 0 ? -r : r;
    // The division above cuts towards zero, so the correction moves away from zero. 12.345 has raw
    // value 123450: q = 1234 is even and stays. 12.355 gives q = 1235, which is odd and becomes
    // 1236; -12.355 likewise gives -1236.
    if (ar > 50 || (ar == 50 && (q % 2 != 0)))
        q += r < 0 ? -1 : 1;
    return QString::number(q);
}

QString CentsToCurr(const QString& AText)
{
    if (AText.isEmpty())
        return AText;
    // Held in 64 bits so that the multiplication by 100 can't overflow an int. 1234 cents become
    // the raw value 123400, which is 12.34.
    const qint64 cents = StrToIntDef(AText, 0);
    return FormatCurr(QStringLiteral("0.00"), TQyrCurrency::FromRaw(cents * 100));
}

TQyrStringList& DebugList()
{
    static TQyrStringList list;
    return list;
}

bool DebugListActive = false;
QString RootFolder;
QString UserRootFolder;

void AddDebugLine(const QString& AText)
{
    // Tested before the time stamp is built, so a call costs next to nothing while the list is
    // off.
    if (!DebugListActive)
        return;
    DebugList().Add(FormatDateTime(QStringLiteral("hh:nn:ss:zzz"), Now()) + QStringLiteral(" - ") + AText);
}

namespace {
// Visible in this file only, so other code has to go through the two functions below.
TQyrInterType GProcessInterType = TQyrInterType::itClient;
}  // namespace

TQyrInterType QyrProcessInterType() { return GProcessInterType; }
void SetProcessInterType(TQyrInterType AType) { GProcessInterType = AType; }
