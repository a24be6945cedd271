#pragma once
// The text a document tree (JSON, XML) writes, built straight in the
// encoding the caller wants: a text (UTF-16) or UTF-8 bytes for a file or a
// peer. Pieces already in that encoding are copied as they stand; the others
// are converted piece by piece in bulk (ASCII, nearly all markup, names and
// numbers, by a loop the compiler vectorises; the rest through Qt's codec).
// The writer keeps its own end pointer into a buffer that grows by doubling,
// so a small append costs a compare and a copy, not a container call.
//
// Errors: Check raises the error of the text limit once the text has passed
// it, counted in UTF-16 units in both encodings.
// Threads: one writer per thread; it is a local of one write.

#include "base/QyrDocumentPool.h"
#include "base/QyrTextLimit.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <type_traits>

class TQyrDocumentWriter
{
public:
    // AUtf8: the text is built as UTF-8 bytes (TakeUtf8), else as a text
    // (TakeText).
    TQyrDocumentWriter(bool AUtf8, const TQyrTextLimit& ALimit) : FUtf8(AUtf8), FLimit(ALimit) {}

    void Append(char AChar)  // ASCII
    {
        if (FUtf8) {
            Room(1);
            *FBytePos++ = AChar;
        } else {
            Room(1);
            *FUnitPos++ = char16_t(AChar);
        }
    }
    void Append(QLatin1StringView AAscii)  // ASCII only
    {
        const qsizetype size = AAscii.size();
        if (size == 0)
            return;
        Room(size);
        if (FUtf8) {
            std::memcpy(FBytePos, AAscii.data(), size_t(size));
            FBytePos += size;
        } else {
            Widen(FUnitPos, reinterpret_cast<const unsigned char*>(AAscii.data()), size);
            FUnitPos += size;
        }
    }
    void Append(QAnyStringView AText)
    {
        AText.visit([&](auto AView) {
            using TView = decltype(AView);
            if constexpr (std::is_same_v<TView, QUtf8StringView>)
                AppendUtf8(AView.data(), AView.size());
            else if constexpr (std::is_same_v<TView, QLatin1StringView>)
                AppendUnits(QString(AView));
            else
                AppendUnits(AView);
        });
    }
    // CR LF and ABlanks blanks.
    void AppendLineIndent(qsizetype ABlanks)
    {
        const qsizetype size = 2 + std::max<qsizetype>(ABlanks, 0);
        Room(size);
        if (FUtf8) {
            FBytePos[0] = '\r';
            FBytePos[1] = '\n';
            std::memset(FBytePos + 2, ' ', size_t(size - 2));
            FBytePos += size;
        } else {
            FUnitPos[0] = u'\r';
            FUnitPos[1] = u'\n';
            std::fill(FUnitPos + 2, FUnitPos + size, u' ');
            FUnitPos += size;
        }
    }
    // Raises the limit's error once the text is longer than its cap.
    void Check()
    {
        if (!FUtf8) {
            if (UnitSize() > FLimit.MaxChars())
                FLimit.Fail();
            return;
        }
        // A byte is at most one UTF-16 unit but a four-byte sequence, which
        // is two: count exactly only once the bytes alone pass the cap.
        const qsizetype size = ByteSize();
        if (size <= FLimit.MaxChars())
            return;
        const auto* bytes = reinterpret_cast<const unsigned char*>(FBytes.constData());
        for (; FCounted < size; ++FCounted) {
            const unsigned char b = bytes[FCounted];
            if ((b & 0xC0) != 0x80)
                FUnits += b >= 0xF0 ? 2 : 1;
        }
        if (FUnits > FLimit.MaxChars())
            FLimit.Fail();
    }

    // The text built; for a writer made with AUtf8 false.
    QString TakeText()
    {
        FText.resize(UnitSize());
        FUnitPos = FUnitEnd = nullptr;
        return std::move(FText);
    }
    // The bytes built; for a writer made with AUtf8 true.
    QByteArray TakeUtf8()
    {
        FBytes.resize(ByteSize());
        FBytePos = FByteEnd = nullptr;
        return std::move(FBytes);
    }

private:
    qsizetype UnitSize() const { return FUnitPos ? FUnitPos - reinterpret_cast<const char16_t*>(FText.constData()) : 0; }
    qsizetype ByteSize() const { return FBytePos ? FBytePos - FBytes.constData() : 0; }

    // Room for ACount more units at the end pointer.
    inline __attribute__((always_inline)) void Room(qsizetype ACount)
    {
        if (FUtf8 ? FByteEnd - FBytePos < ACount : FUnitEnd - FUnitPos < ACount)
            Grow(ACount);
    }
    __attribute__((noinline)) void Grow(qsizetype ACount)
    {
        if (FUtf8) {
            const qsizetype size = ByteSize();
            FBytes.resize(std::max<qsizetype>(std::max<qsizetype>(2 * FBytes.size(), 4096), size + ACount));
            FBytePos = FBytes.data() + size;
            FByteEnd = FBytes.data() + FBytes.size();
        } else {
            const qsizetype size = UnitSize();
            FText.resize(std::max<qsizetype>(std::max<qsizetype>(2 * FText.size(), 4096), size + ACount));
            auto* data = reinterpret_cast<char16_t*>(FText.data());
            FUnitPos = data + size;
            FUnitEnd = data + FText.size();
        }
    }

    static bool IsAscii(const unsigned char* AData, qsizetype ASize)
    {
        unsigned char any = 0;
        for (qsizetype i = 0; i < ASize; ++i)
            any |= AData[i];
        return any < 0x80;
    }
    static void Widen(char16_t* AOut, const unsigned char* AData, qsizetype ASize)
    {
        for (qsizetype i = 0; i < ASize; ++i)
            AOut[i] = AData[i];
    }

    void AppendUtf8(const char* AData, qsizetype ASize)
    {
        if (ASize == 0)
            return;
        Room(ASize);  // a byte gives at most one UTF-16 unit
        if (FUtf8) {
            std::memcpy(FBytePos, AData, size_t(ASize));
            FBytePos += ASize;
            return;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(AData);
        if (IsAscii(data, ASize)) {
            Widen(FUnitPos, data, ASize);
            FUnitPos += ASize;
            return;
        }
        thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        FUnitPos = reinterpret_cast<char16_t*>(
            decoder.appendToBuffer(reinterpret_cast<QChar*>(FUnitPos), QByteArrayView(AData, ASize)));
    }
    void AppendUnits(QStringView AText)
    {
        const qsizetype size = AText.size();
        if (size == 0)
            return;
        if (!FUtf8) {
            Room(size);
            std::memcpy(FUnitPos, AText.utf16(), size_t(size) * 2);
            FUnitPos += size;
            return;
        }
        Room(3 * size);  // a UTF-16 unit gives at most three bytes
        const char16_t* units = AText.utf16();
        char16_t any = 0;
        for (qsizetype i = 0; i < size; ++i)
            any |= units[i];
        if (any < 0x80) {
            for (qsizetype i = 0; i < size; ++i)
                FBytePos[i] = char(units[i]);
            FBytePos += size;
            return;
        }
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        FBytePos = encoder.appendToBuffer(FBytePos, AText);
    }

    const bool FUtf8;
    const TQyrTextLimit& FLimit;
    QString FText;
    QByteArray FBytes;
    char16_t* FUnitPos = nullptr;
    char16_t* FUnitEnd = nullptr;
    char* FBytePos = nullptr;
    char* FByteEnd = nullptr;
    qsizetype FCounted = 0;  // bytes counted into FUnits by Check
    qsizetype FUnits = 0;
};
