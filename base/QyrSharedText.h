#pragma once
// Pieces of a text that share its buffer instead of copying it, for document
// trees that keep millions of names and values of one source text, and the
// copy that detaches such a piece before it is handed out (a piece keeps the
// whole source alive); the slot of a small cache keyed by a text's buffer.
// No errors; any thread, one text at a time.

#include <QString>

#include <cstddef>
#include <cstdint>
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

// The slot of a small cache of ACount slots for an object's address (a
// text's buffer, say): multiplying by the golden ratio spreads objects that
// lie a fixed stride apart, which a plain modulo of the address may send to
// one slot.
inline size_t QyrAddressSlot(const void* AAddress, size_t ACount)
{
    const uint64_t key = reinterpret_cast<quintptr>(AAddress);
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 40) % ACount;
}
