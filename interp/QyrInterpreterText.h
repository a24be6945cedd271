#pragma once
// Small text routines of the interpreter's hot path. They work on views and
// write into an existing string's buffer, so a line that needs no function
// replacement is handled without allocating.

#include "base/QyrFormat.h"
#include "base/QyrText.h"

#include <QString>
#include <QStringList>
#include <QStringView>


inline bool QyrIsBlankOrControl(QChar c)
{
    return c.unicode() <= u' ';
}

inline QStringView QyrTrimmedView(QStringView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && QyrIsBlankOrControl(v[b]))
        ++b;
    while (e > b && QyrIsBlankOrControl(v[e - 1]))
        --e;
    return v.mid(b, e - b);
}

inline QLatin1StringView QyrTrimmedView(QLatin1StringView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && uchar(v.data()[b]) <= ' ')
        ++b;
    while (e > b && uchar(v.data()[e - 1]) <= ' ')
        --e;
    return v.mid(b, e - b);
}

// Trim that shares the text when there is nothing to remove.
inline QString QyrTrimmed(const QString& s)
{
    if (s.isEmpty() || (!QyrIsBlankOrControl(s.front()) && !QyrIsBlankOrControl(s.back())))
        return s;
    return Trim(s);
}

inline QChar QyrLowerChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
    return c.toLower();
}

// dst := src, reusing dst's buffer when it is not shared.
inline void QyrAssign(QString& dst, QStringView src, bool lower = false)
{
    const QChar* base = dst.constData();
    if (!dst.isEmpty() && src.data() >= base && src.data() < base + dst.size()) {
        dst = lower ? LowerCase(src.toString()) : src.toString();
        return;
    }
    const qsizetype n = src.size();
    dst.resize(n);
    QChar* d = dst.data();
    if (lower) {
        for (qsizetype i = 0; i < n; ++i)
            d[i] = QyrLowerChar(src[i]);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            d[i] = src[i];
    }
}

inline void QyrAssignTrimmed(QString& dst, QStringView src, bool lower)
{
    QyrAssign(dst, QyrTrimmedView(src), lower);
}

inline void QyrAssignInt(QString& dst, qint64 v)
{
    char16_t buf[24];
    int n = 0;
    quint64 u = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
    do {
        buf[n++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        buf[n++] = u'-';
    dst.resize(n);
    QChar* d = dst.data();
    for (int i = 0; i < n; ++i)
        d[i] = QChar(buf[n - 1 - i]);
}

inline bool QyrIsTrueView(QStringView v)
{
    if (v.isEmpty())
        return false;
    const char16_t c = v[0].unicode();
    return c == u'1' || c == u'J' || c == u'j' || c == u'Y' || c == u'y';
}

// Integer text as the format layer reads it (leading blanks, sign, decimal,
// "$"/"0x" hex; anything after the digits, trailing blanks too, fails);
// plain decimal is read here without allocating. Trim first where a value
// is read trimmed.
inline bool QyrTryViewToInt64(QStringView v, qint64& AValue)
{
    qsizetype b = 0;
    while (b < v.size() && QyrIsBlankOrControl(v[b]))
        ++b;
    const QStringView t = v.mid(b);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    const qsizetype digits = t.size() - i;
    if (digits > 0 && digits <= 18) {
        qint64 r = 0;
        bool plain = true;
        for (qsizetype j = i; j < t.size(); ++j) {
            const char16_t c = t[j].unicode();
            if (c < u'0' || c > u'9') {
                plain = false;
                break;
            }
            r = r * 10 + (c - u'0');
        }
        if (plain) {
            AValue = negative ? -r : r;
            return true;
        }
    }
    if (t.isEmpty())
        return false;
    return TryStrToInt64(t.toString(), AValue);
}

// name=value in a parameter text (QyrFindParamView in interp/QyrLineCache.h
// answers from the parsed line when it can): the name matched without regard to case at
// the start or right after a blank, outside double quotes; the first match
// decides. A quoted value runs to the next quote (without the quotes), an
// unquoted one to the next blank. Not found: no match, an empty value, or a
// quoted value without closing quote.
inline bool QyrScanParamView(QStringView text, QStringView name, QStringView& value)
{
    const qsizetype n = text.size();
    const qsizetype nameLen = name.size();
    const qsizetype keyLen = nameLen + 1;
    auto keyAt = [&](qsizetype p) {
        if (p + keyLen > n)
            return false;
        for (qsizetype j = 0; j < nameLen; ++j) {
            if (QyrLowerChar(text[p + j]) != QyrLowerChar(name[j]))
                return false;
        }
        return text[p + nameLen] == u'=';
    };
    qsizetype start = -1;
    bool inQuotes = false;
    for (qsizetype i = 0; i < n - keyLen; ++i) {
        const QChar c = text[i];
        if (c == u'"')
            inQuotes = !inQuotes;
        if (inQuotes)
            continue;
        if (i == 0 && keyAt(0)) {
            start = keyLen;
            break;
        }
        if (c == u' ' && keyAt(i + 1)) {
            start = i + 1 + keyLen;
            break;
        }
    }
    if (start < 0 || start >= n)
        return false;
    QStringView v;
    if (text[start] == u'"') {
        const qsizetype close = text.indexOf(u'"', start + 1);
        if (close < 0)
            return false;
        v = text.mid(start + 1, close - start - 1);
    } else {
        qsizetype end = text.indexOf(u' ', start);
        if (end < 0)
            end = n;
        v = text.mid(start, end - start);
    }
    if (v.isEmpty())
        return false;
    value = v;
    return true;
}

// Function arguments as the json and xml functions read them: blanks around
// each one are not part of it.
inline QStringList QyrTrimmedFunctionArgs(const QStringList& AParams)
{
    QStringList args;
    args.reserve(AParams.size());
    for (const QString& raw : AParams)
        args.append(Trim(raw));
    return args;
}
