/*
 * Builds the picture in memory as a signature and three chunks, each with its own length and
 * checksum. A second function writes those bytes to a path and returns false if opening or writing
 * fails.
 */
#pragma once
// Writes a plain white RGB picture of a given size as a PNG file, so the
// page-model tests load real pictures without Qt Gui.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

inline QByteArray QyrTestPngBytes(int AWidth, int AHeight)
{
    // The mask 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is xored in only for a set bit.
    const auto crc = [](const QByteArray& AData) {
        uint32_t c = 0xFFFFFFFFu;
        for (char ch : AData) {
            c ^= uint8_t(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    const auto be32 = [](uint32_t AValue) {
        QByteArray r(4, '\0');
        for (int i = 0; i < 4; ++i)
            r[i] = char((AValue >> (24 - 8 * i)) & 0xFF);
        return r;
    };
    // The length counts the data alone, while the checksum also covers the type.
    const auto chunk = [&](const char* AType, const QByteArray& AData) {
        const QByteArray body = QByteArray(AType) + AData;
        return be32(uint32_t(AData.size())) + body + be32(crc(body));
    };
    QByteArray header = be32(uint32_t(AWidth)) + be32(uint32_t(AHeight));
    // The explicit 5 keeps the zero bytes, where a C string would end.
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray raw;
    for (int y = 0; y < AHeight; ++y)
        raw += '\0' + QByteArray(AWidth * 3, char(0xFF));
    const QByteArray zlib = qCompress(raw).mid(4);   // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

inline bool QyrTestWritePng(const QString& APath, int AWidth, int AHeight)
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(QyrTestPngBytes(AWidth, AHeight)) > 0;
}
