// Arbitrary bytes as an ini file: encoding detection and decoding, parsing,
// every typed read of every key, the list reader, and the text written back.

#include "base/QyrEncoding.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/StringIniFile.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

const char* const kCodePages[] = {"CP850", "ISO-8859-15", "SHIFT_JIS", "EBCDIC-US", "UTF-32", "GB18030", "CP1251"};

void Encodings(const QByteArray& bytes)
{
    // Valid UTF-8 must read and write back unchanged; anything the decoder
    // would not reproduce must not pass as valid.
    const bool valid = IsValidUtf8(bytes);
    const bool roundTrip = TQyrEncoding::Utf8().encode(TQyrEncoding::Utf8().decode(bytes)) == bytes;
    Check(valid == roundTrip, "IsValidUtf8 agrees with a UTF-8 round trip");

    // Byte-preserving encodings.
    Check(TQyrEncoding::Ansi().encode(TQyrEncoding::Ansi().decode(bytes)) == bytes, "ansi round trip");
    if (bytes.size() % 2 == 0) {
        Check(TQyrEncoding::Unicode().encode(TQyrEncoding::Unicode().decode(bytes)) == bytes, "UTF-16LE round trip");
        Check(TQyrEncoding::BigEndianUnicode().encode(TQyrEncoding::BigEndianUnicode().decode(bytes)) == bytes,
              "UTF-16BE round trip");
    }
    // Lossy ones only must not fail.
    const QString ascii = TQyrEncoding::Ascii().decode(bytes);
    Check(ascii.size() == bytes.size(), "ascii keeps the length");
    TQyrEncoding::Ascii().encode(QString::fromUtf8(bytes));
    const QString u7 = TQyrEncoding::Utf7().decode(bytes);
    const QByteArray u7back = TQyrEncoding::Utf7().encode(u7);
    Check(TQyrEncoding::Utf7().decode(u7back) == u7, "UTF-7 text survives encoding");
    if (!bytes.isEmpty()) {
        const TQyrEncoding cp = TQyrEncoding::FromCodePage(
            QString::fromLatin1(kCodePages[static_cast<unsigned char>(bytes[0]) % std::size(kCodePages)]));
        const QString t = cp.decode(bytes);
        cp.encode(t);
        cp.encode(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2));
    }
    // A code page name from the bytes themselves.
    TQyrEncoding::FromCodePage(QString::fromLatin1(bytes.left(40)));
}

// The first line named ident in the section's lines, as the store must find it.
bool ExpectedValue(const TQyrStringList& lines, const QString& ident, QString& value)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (LowerCase(line.left(eq)) == LowerCase(ident)) {
            value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

void Ini(const QByteArray& bytes)
{
    TQyrEncoding found;
    bool bom = false;
    const QString text = DecodeText(bytes, &found, &bom);

    TStringIniFile ini;
    ini.SetAsString(text);
    QStringList sections;
    ini.ReadSections(sections);
    Check(sections.size() == ini.SectionCount(), "section count");
    for (int s = 0; s < ini.SectionCount(); ++s) {
        const QString name = ini.GetSections(s);
        QStringList keys;
        ini.ReadSection(name, keys);
        const TQyrStringList* lines = static_cast<const TStringIniFile&>(ini).GetCompleteSection(name);
        for (const QString& key : keys) {
            const QString v = ini.ReadString(name, key, QStringLiteral("\x01"));
            QString expected;
            if (lines && key.indexOf(u'=') < 0 && ExpectedValue(*lines, key, expected))
                Check(v == expected, "ReadString finds the first line of a name");
            ini.ReadInteger(name, key, 7);
            ini.ReadInt64(name, key, 7);
            ini.ReadBool(name, key, true);
            ini.ReadBoolJN(name, key, false);
            ini.ReadFloat(name, key, 1.5);
            ini.ReadDate(name, key, 0);
            ini.ReadDateTime(name, key, 0);
            ini.ReadTime(name, key, 0);
            ini.ValueExists(name, key);
        }
        QStringList list;
        ini.Ini2Strings(list, name);
        QStringList values;
        ini.ReadSectionValues(name, values);
        ini.SectionExists(name);
    }

    // Written text reads back to the same store.
    const QString written = ini.AsString();
    TStringIniFile again;
    again.SetAsString(written);
    Check(again.AsString() == written, "ini text is stable when read back");

    // Bytes written in the encoding found read back the same, except ansi,
    // whose bytes may look like UTF-8 once comments are gone.
    if (!found.isNone() && found.kind() != TQyrEncoding::ekAnsi) {
        const QByteArray out = EncodeText(written, found, bom);
        TQyrEncoding found2;
        TStringIniFile back;
        back.SetAsString(DecodeText(out, &found2));
        Check(back.AsString() == written, "ini bytes read back in their encoding");
    }

    // Changes through the store stay consistent with its index.
    if (ini.SectionCount() > 0) {
        const QString name = ini.GetSections(0);
        QStringList keys;
        ini.ReadSection(name, keys);
        for (const QString& key : keys) {
            if (key.indexOf(u'=') >= 0 || key.isEmpty())
                continue;
            ini.WriteString(name, key, QStringLiteral("x"));
            Check(ini.ReadString(name, key, QString()) == QStringLiteral("x"), "a written value reads back");
        }
        if (!keys.isEmpty()) {
            ini.DeleteKey(name, keys.first());
            ini.EraseSection(name);
        }
        ini.SetCaseSensitive(true);
        ini.ReadString(name, QStringLiteral("a"), QString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Encodings(bytes);
    Ini(bytes);
    return 0;
}
