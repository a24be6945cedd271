#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A text encoding of files, request bodies and other byte streams.
//
// "ansi" is Windows-1252 with our own table (it does not depend on the
// locale a service runs with). UTF-7 and any other code page go through
// glibc iconv. Decoding never fails: bytes that do not decode become U+FFFD
// (ASCII: '?'), characters that an encoding cannot hold are written as '?'.
class TQyrEncoding
{
public:
    enum Kind : uint8_t {
        ekNone,     // no encoding known (e.g. an ini store without a file)
        ekAnsi,     // Windows-1252
        ekAscii,    // 7-bit ASCII
        ekUtf8,
        ekUtf7,
        ekUtf16LE,  // "unicode"
        ekUtf16BE,  // "bigendianunicode"
        ekCodePage  // any other code page, by its iconv name
    };

    TQyrEncoding() = default;  // ekNone

    static TQyrEncoding Ansi() { return TQyrEncoding(ekAnsi); }
    static TQyrEncoding Ascii() { return TQyrEncoding(ekAscii); }
    static TQyrEncoding Utf8() { return TQyrEncoding(ekUtf8); }
    static TQyrEncoding Utf7() { return TQyrEncoding(ekUtf7); }
    static TQyrEncoding Unicode() { return TQyrEncoding(ekUtf16LE); }
    static TQyrEncoding BigEndianUnicode() { return TQyrEncoding(ekUtf16BE); }

    // Any code page by name: an iconv name ("CP850", "ISO-8859-15", "UTF-8")
    // or a Windows code page number ("850", "1252", "65001"). Well-known
    // names map to the built-in kinds. Unknown to iconv → ekNone.
    static TQyrEncoding FromCodePage(const QString& name);

    Kind kind() const { return FKind; }
    bool isNone() const { return FKind == ekNone; }
    // A short name: "ansi", "ascii", "utf8", "utf7", "unicode",
    // "bigendianunicode", the iconv name of a code page, or "" for none.
    QString name() const;

    // The byte-order mark this encoding writes when asked to; empty when it
    // has none (UTF-8 and UTF-16 have one; UTF-7 and 8-bit code pages not).
    QByteArray preamble() const;
    bool hasPreamble() const { return !preamble().isEmpty(); }

    // Plain conversion, no BOM handling. ekNone converts as ansi.
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(const QString& text) const;

    bool operator==(const TQyrEncoding& o) const { return FKind == o.FKind && FCodePage == o.FCodePage; }
    bool operator!=(const TQyrEncoding& o) const { return !(*this == o); }

private:
    explicit TQyrEncoding(Kind k) : FKind(k) {}

    Kind FKind = ekNone;
    QByteArray FCodePage;  // iconv name for ekCodePage
};

// Encoding by name, compared lower-case: "ansi", "ascii", "utf8", "utf7",
// "unicode" (UTF-16LE), "bigendianunicode" (UTF-16BE); empty or anything
// else gives ansi.
TQyrEncoding EncodingFromName(const QString& name);

// The encoding whose byte-order mark starts the bytes (UTF-8, UTF-16LE,
// UTF-16BE), or ekNone; bomLength receives the length of the mark.
TQyrEncoding DetectBom(const QByteArray& bytes, int* bomLength = nullptr);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(const QByteArray& bytes);

// Decodes bytes of unknown encoding: a byte-order mark decides and is
// skipped; without one, bytes that are valid UTF-8 are read as UTF-8,
// anything else as ansi. found and hadBom report what was used.
QString DecodeText(const QByteArray& bytes, TQyrEncoding* found = nullptr, bool* hadBom = nullptr);

// Decodes bytes in the given encoding; that encoding's byte-order mark at
// the start is skipped (hadBom tells whether there was one).
QString DecodeText(const QByteArray& bytes, const TQyrEncoding& encoding, bool* hadBom = nullptr);

// Encodes text, with the encoding's byte-order mark first when withBom is
// true and the encoding has one.
QByteArray EncodeText(const QString& text, const TQyrEncoding& encoding, bool withBom = false);

// Whole text files. Reading raises EQyrError naming the path when the file
// cannot be read. The detecting reader behaves as DecodeText without an
// encoding.
QString ReadTextFile(const QString& path, TQyrEncoding* found = nullptr, bool* hadBom = nullptr);
QString ReadTextFile(const QString& path, const TQyrEncoding& encoding, bool* hadBom = nullptr);

// Writes through a temporary file in the same folder and a rename, so the
// old file stays intact when writing fails; raises EQyrError naming the path.
void WriteTextFile(const QString& path, const QString& text, const TQyrEncoding& encoding, bool withBom = false);
void WriteFileBytes(const QString& path, const QByteArray& bytes);
