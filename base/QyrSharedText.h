#pragma once
// Pieces of a text that share its buffer instead of copying it, for document
// trees that keep millions of names and values of one source text, and the
// copy that detaches such a piece before it is handed out (a piece keeps the
// whole source alive). No errors; any thread, one text at a time.

#include <QString>

#include <utility>

// ALen characters of ASource from APos, sharing ASource's buffer.
inline QString QyrSlice(const QString& ASource, qsizetype APos, qsizetype ALen)
{
    if (ALen <= 0)
        return QString();
    QString::DataPointer dp = ASource.data_ptr();
    dp.ptr += APos;
    dp.size = ALen;
    return QString(std::move(dp));
}

// A text with a buffer of its own.
inline QString QyrCopied(const QString& AText)
{
    return AText.isEmpty() ? QString() : QString(AText.constData(), AText.size());
}
