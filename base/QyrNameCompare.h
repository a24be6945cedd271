#pragma once
// Names of records and settings compared as LowerCase would fold them (one
// code unit at a time), without building strings: lookups run per field
// and per node, by the thousand.

#include <QChar>
#include <QStringView>

// Equality of LowerCase(A) and LowerCase(B); ASCII needs no case table.
inline bool SameLowerCase(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        const char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a == b)
            continue;
        if ((a | b) < 0x80) {
            const char16_t lower = a | 0x20;
            if (lower != (b | 0x20) || lower < u'a' || lower > u'z')
                return false;
        } else if (QChar(a).toLower() != QChar(b).toLower()) {
            return false;
        }
    }
    return true;
}

// The position of the first '=' of a name=value line, -1 without one. Names
// are short: a plain loop finds it before a library search has started.
inline qsizetype NameEnd(QStringView ALine)
{
    for (qsizetype i = 0; i < ALine.size(); ++i)
        if (ALine[i] == u'=')
            return i;
    return -1;
}
