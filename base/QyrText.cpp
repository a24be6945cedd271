/*
 * Supplies text helpers that count positions from 1 and report 0 for not found, on top of
 * QString's zero-based calls. CompareText and CompareStr go by characters, while CollateText and
 * CollateStr use German collation and fall back on the former for ties. SplitLines makes two
 * passes over a text, with ZeroUnits and AnyUnitBelow testing four characters per step and
 * LineHash helping to find repeated lines; JoinLinesCrLf puts lines together again. The only
 * lasting state is a pair of collators per thread.
 */
#include "base/QyrText.h"

#include <QCollator>
#include <QHashFunctions>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>

// An AIndex below 1 is raised to 1 without shortening ACount: Copy("abcdef", -1, 3) is "abc". A
// count past the end is cut, so Copy("abcdef", 5, 10) is "ef".
QString Copy(const QString& S, int AIndex, int ACount)
{
    if (AIndex < 1)
        AIndex = 1;
    const qsizetype len = S.size();
    if (ACount < 1 || AIndex > len)
        return QString();
    const qsizetype start = AIndex - 1;
    const qsizetype n = std::min<qsizetype>(ACount, len - start);
    return S.mid(start, n);
}

QString CopyFrom(const QString& S, int AIndex)
{
    if (AIndex < 1)
        AIndex = 1;
    if (AIndex > S.size())
        return QString();
    return S.mid(AIndex - 1);
}

static int PosImpl(const QString& ASub, const QString& S, int AOffset, Qt::CaseSensitivity cs)
{
    if (ASub.isEmpty() || AOffset > S.size())
        return 0;
    // indexOf counts a negative start from the end, so offset 0 must not reach it as -1.
    if (AOffset < 1)
        AOffset = 1;
    const qsizetype i = S.indexOf(ASub, AOffset - 1, cs);
    return i < 0 ? 0 : static_cast<int>(i + 1);
}

int Pos(const QString& ASub, const QString& S, int AOffset)
{
    return PosImpl(ASub, S, AOffset, Qt::CaseSensitive);
}

int PosText(const QString& ASub, const QString& S, int AOffset)
{
    return PosImpl(ASub, S, AOffset, Qt::CaseInsensitive);
}

int LastPos(const QString& ASub, const QString& S)
{
    if (ASub.isEmpty())
        return 0;
    const qsizetype i = S.lastIndexOf(ASub);
    return i < 0 ? 0 : static_cast<int>(i + 1);
}

void Delete(QString& S, int AIndex, int ACount)
{
    if (AIndex < 1 || AIndex > S.size() || ACount < 1)
        return;
    const qsizetype start = AIndex - 1;
    S.remove(start, std::min<qsizetype>(ACount, S.size() - start));
}

void Insert(const QString& ASub, QString& S, int AIndex)
{
    qsizetype at = AIndex - 1;
    if (at < 0)
        at = 0;
    if (at > S.size())
        at = S.size();
    S.insert(at, ASub);
}

static inline bool IsTrimChar(QChar c)
{
    // Control characters are trimmed like blanks, a no-break space is not.
    return c.unicode() <= 0x20;
}

QString Trim(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && IsTrimChar(S.at(b)))
        ++b;
    while (e > b && IsTrimChar(S.at(e - 1)))
        --e;
    return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QString TrimLeft(const QString& S)
{
    qsizetype b = 0;
    while (b < S.size() && IsTrimChar(S.at(b)))
        ++b;
    return b == 0 ? S : S.mid(b);
}

QString TrimRight(const QString& S)
{
    qsizetype e = S.size();
    while (e > 0 && IsTrimChar(S.at(e - 1)))
        --e;
    return e == S.size() ? S : S.left(e);
}

// Maps one code unit at a time, so the length never changes: ß stays ß where QString::toUpper
// would make SS.
QString UpperCase(const QString& S)
{
    QString r(S);
    for (QChar& c : r)
        c = c.toUpper();
    return r;
}

QString LowerCase(const QString& S)
{
    // A text that is lower case already is shared, not copied.
    const auto changes = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 128 ? (u >= u'A' && u <= u'Z') : c.toLower() != c;
    };
    qsizetype first = 0;
    while (first < S.size() && !changes(S.at(first)))
        ++first;
    if (first == S.size() && !S.isEmpty())
        return S;
    QString r(S);
    for (QChar& c : r)
        c = c.toLower();
    return r;
}

bool SameText(const QString& A, const QString& B)
{
    return A.size() == B.size() && QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

static inline int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int CompareText(const QString& A, const QString& B)
{
    return Sign(QString::compare(A, B, Qt::CaseInsensitive));
}

int CompareStr(const QString& A, const QString& B)
{
    return Sign(QString::compare(A, B, Qt::CaseSensitive));
}

// QCollator is not safe for concurrent use; loader threads sort too.
static QCollator& Collator(bool caseSensitive)
{
    // Both are built at a thread's first call and then reused; the returned reference belongs to
    // that thread.
    thread_local QCollator ci = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    thread_local QCollator cs = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return caseSensitive ? cs : ci;
}

int CollateText(const QString& A, const QString& B)
{
    const int r = Sign(Collator(false).compare(A, B));
    // The collation can rate differing texts as equal; the second comparison settles those, so
    // that 0 means the same text apart from case.
    return r != 0 ? r : CompareText(A, B);
}

int CollateStr(const QString& A, const QString& B)
{
    const int r = Sign(Collator(true).compare(A, B));
    return r != 0 ? r : CompareStr(A, B);
}

bool StartsText(const QString& ASub, const QString& S)
{
    return S.startsWith(ASub, Qt::CaseInsensitive);
}

bool EndsText(const QString& ASub, const QString& S)
{
    return S.endsWith(ASub, Qt::CaseInsensitive);
}

bool ContainsText(const QString& S, const QString& ASub)
{
    // An empty ASub counts as contained, although Pos gives 0 for it.
    return S.contains(ASub, Qt::CaseInsensitive);
}

QString StringReplace(const QString& S, const QString& AOld, const QString& ANew, bool AAll, bool AIgnoreCase)
{
    // Qt would match an empty AOld between the characters and insert ANew there.
    if (AOld.isEmpty())
        return S;
    const Qt::CaseSensitivity cs = AIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (AAll) {
        QString r(S);
        return r.replace(AOld, ANew, cs);
    }
    const qsizetype i = S.indexOf(AOld, 0, cs);
    if (i < 0)
        return S;
    QString r(S);
    return r.replace(i, AOld.size(), ANew);
}

QString QuotedStr(const QString& S, QChar AQuote)
{
    QString r;
    r.reserve(S.size() + 2);
    r += AQuote;
    for (QChar c : S) {
        r += c;
        if (c == AQuote)
            r += c;
    }
    r += AQuote;
    return r;
}

// Reads up to the closing quote and drops what follows: "a""b"c gives a"b. Without a closing quote
// the rest is taken.
QString DequotedStr(const QString& S, QChar AQuote)
{
    if (S.isEmpty() || S.at(0) != AQuote)
        return S;
    QString r;
    qsizetype i = 1;
    while (i < S.size()) {
        const QChar c = S.at(i);
        if (c == AQuote) {
            if (i + 1 < S.size() && S.at(i + 1) == AQuote) {
                r += c;
                i += 2;
                continue;
            }
            break;  // closing quote
        }
        r += c;
        ++i;
    }
    return r;
}

QString StringOfChar(QChar C, int ACount)
{
    return ACount > 0 ? QString(ACount, C) : QString();
}

namespace {

// A cheap hash of a line: it only picks the slot of a recent line, which is
// compared in full before its text is shared.
size_t LineHash(QStringView ALine)
{
    const auto* p = reinterpret_cast<const unsigned char*>(ALine.data());
    size_t bytes = size_t(ALine.size()) * sizeof(QChar);
    quint64 h = bytes * 0x9E3779B97F4A7C15ull;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        quint64 w;
        memcpy(&w, p, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    if (bytes > 0) {
        quint64 w = 0;
        memcpy(&w, p, bytes);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    // Folds the upper half down, because SplitLines takes its slots from the low 16 bits.
    return size_t(h ^ (h >> 32));
}

// Four UTF-16 code units at a time: large command texts are scanned twice.
constexpr quint64 kLanes = 0x0001000100010001ull;
constexpr quint64 kLow15 = 0x7FFF7FFF7FFF7FFFull;

quint64 FourUnits(const char16_t* AAt)
{
    quint64 w;
    // memcpy allows any alignment; the caller makes sure that four units are left.
    memcpy(&w, AAt, sizeof w);
    return w;
}

// How many of the four units are zero (exact: no carry crosses a lane).
int ZeroUnits(quint64 AWord)
{
    // In each lane the sum sets bit 15 unless the low 15 bits are zero, and it never exceeds
    // 0xFFFE. AWord itself covers units with bit 15 set, so after the inversion only zero units
    // keep that bit: 0 gives 0x7FFF, then 0x8000; 0x000A gives 0x8009, then 0.
    const quint64 zero = ~(((AWord & kLow15) + kLow15) | AWord | kLow15);
    // The product adds the four flags up in the top lane, giving 0 to 4.
    return int(((zero >> 15) * kLanes) >> 48);
}

// Whether one of the four units is below ALimit (at most 0x8000).
bool AnyUnitBelow(quint64 AWord, quint64 ALimit)
{
    // Subtracting sets bit 15 in a unit below the limit, and ~AWord rules out units that had it
    // before. With limit 14, 13 becomes 0xFFFF and counts, 14 becomes 0 and does not. A borrow can
    // spill into the next lane, but only from a unit that already makes the answer true.
    return ((AWord - ALimit * kLanes) & ~AWord & (kLanes << 15)) != 0;
}

}  // namespace

QStringList SplitLines(const QString& S)
{
    QStringList r;
    const qsizetype n = S.size();
    const char16_t* d = reinterpret_cast<const char16_t*>(S.constData());
    // Counting the LFs sizes the list for CR LF and LF texts at once.
    qsizetype lines = 1;
    // XOR turns an LF into a zero unit for ZeroUnits. Lone CRs are not counted; with them the list
    // just grows past the reserve.
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4)
        lines += ZeroUnits(FourUnits(d + i) ^ (u'\n' * kLanes));
    for (; i < n; ++i)
        lines += d[i] == u'\n';
    r.reserve(lines);
    // Scripts repeat their lines (a row's lines once per row): a line equal
    // to a recent one shares its text rather than taking memory of its own.
    // A line has two slots to be found in, so a few lines that repeat in
    // turn do not push each other out.
    std::array<QString, 256> recent;
    auto add = [&](qsizetype AFrom, qsizetype ALength) {
        if (ALength == 0) {
            r.append(S.mid(AFrom, 0));
            return;
        }
        const QStringView line(d + AFrom, ALength);
        // The low byte of the hash picks the first slot and the next byte the second; equal bytes
        // pick the same slot, hence the address test before the move.
        const size_t h = LineHash(line);
        QString& first = recent[h % recent.size()];
        if (first == line) {
            r.append(first);
            return;
        }
        QString& second = recent[(h >> 8) % recent.size()];
        if (second == line) {
            r.append(second);
            return;
        }
        if (&second != &first)
            second = std::move(first);
        first = line.toString();
        r.append(first);
    };
    qsizetype start = 0;
    i = 0;
    while (i < n) {
        // Four units without a control character hold no break.
        if (i + 4 <= n && !AnyUnitBelow(FourUnits(d + i), u'\r' + 1)) {
            i += 4;
            continue;
        }
        // A tab is below the limit too, so each unit is looked at. When a CR is the last of the
        // four and an LF follows, i passes stop, and the next group starts behind the LF instead
        // of taking it for another break.
        for (const qsizetype stop = std::min(n, i + 4); i < stop; ++i) {
            const char16_t c = d[i];
            if (c != u'\r' && c != u'\n')
                continue;
            add(start, i - start);
            if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A text ending in a break leaves start == n: a CR LF LF b CR gives a, an empty line and b.
    if (start < n)
        add(start, n - start);
    return r;
}

QString JoinLinesCrLf(const QStringList& ALines)
{
    QString r;
    qsizetype total = 0;
    for (const QString& l : ALines)
        total += l.size() + 2;
    r.reserve(total);
    for (const QString& l : ALines) {
        r += l;
        r += QLatin1String("\r\n");
    }
    return r;
}

// AMax limits the kept part, not the result: 500 characters with AMax 100 give the first 100 plus
// the note. A negative AMax keeps none.
QString ShortQuote(const QString& S, int AMax)
{
    if (S.size() <= AMax)
        return S;
    int cut = qMax(AMax, 0);
    // A surrogate pair stays whole.
    if (cut > 0 && S.at(cut - 1).isHighSurrogate())
        --cut;
    return S.left(cut) + QStringLiteral("\u2026 (%1 characters)").arg(S.size());
}
