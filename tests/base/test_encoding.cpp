/*
 * Checks the conversion between bytes and text: finding an encoding by name or code page, encoding
 * and decoding, byte order marks, and text files. TQyrEncoding's own decode keeps a leading mark
 * as U+FEFF, while DecodeText removes one mark before decoding. Without a given encoding
 * DecodeText takes the one the mark names, else UTF-8 if the bytes are valid, else ANSI;
 * ReadTextFile reports encoding and mark in the same way. Bytes are written as hex and non-ASCII
 * text as escapes, so the expectations don't depend on how the source is saved.
 */
#include "base/QyrEncoding.h"
#include "base/QyrError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// fromHex skips characters that are not hex digits, so a typing error in a table shortens the
// bytes instead of failing.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

TEST(Encoding, FromNameTable)
{
    // Case is ignored, but hyphens and blanks are not. An unknown or empty name falls back to ANSI
    // and is no error.
    struct Case {
        const char* name;
        TQyrEncoding::Kind kind;
    } cases[] = {
        {"ansi", TQyrEncoding::ekAnsi},
        {"ASCII", TQyrEncoding::ekAscii},
        {"Utf8", TQyrEncoding::ekUtf8},
        {"utf7", TQyrEncoding::ekUtf7},
        {"unicode", TQyrEncoding::ekUtf16LE},
        {"BigEndianUnicode", TQyrEncoding::ekUtf16BE},
        {"", TQyrEncoding::ekAnsi},
        {"utf-8", TQyrEncoding::ekAnsi},  // only the listed names count
        {" utf8", TQyrEncoding::ekAnsi},
        {"latin1", TQyrEncoding::ekAnsi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingFromName(QString::fromUtf8(c.name)).kind(), c.kind) << c.name;
}

TEST(Encoding, EncodeDecodeTable)
{
    // In UTF-16, U+1F600 becomes two units: less 0x10000 it is 0xF600, whose upper ten bits give
    // D83D and lower ten DE00. UTF-7 writes U+00E4 as the sixteen bits 00E4 filled up to eighteen,
    // in sixes 0, 14, 16, which is "AOQ" in Base64.
    struct Case {
        TQyrEncoding enc;
        const char* text;  // UTF-8
        const char* bytes; // hex
        // False where a '?' stands for a lost character and decoding can't bring the text back. A
        // surrogate pair is replaced by a single '?'.
        bool roundTrip;
    } cases[] = {
        {TQyrEncoding::Ansi(), "A\xC3\xA4\xC3\x9F\xE2\x82\xAC\xE2\x80\x9E", "41e4df8084", true},
        {TQyrEncoding::Ansi(), "\xCE\xA9\xF0\x9F\x98\x80", "3f3f", false},  // not in the code page: '?', one per character
        {TQyrEncoding::Ascii(), "a\xC3\xA4", "613f", false},
        {TQyrEncoding::Utf8(), "\xC3\xA4\xF0\x9F\x98\x80", "c3a4f09f9880", true},
        {TQyrEncoding::Utf7(), "H\xC3\xA4", "482b414f512d", true},  // "H+AOQ-"
        {TQyrEncoding::Utf7(), "a+b", "612b2d62", true},             // "a+-b"
        {TQyrEncoding::Unicode(), "A\xC3\xA4\xF0\x9F\x98\x80", "4100e4003dd800de", true},
        {TQyrEncoding::BigEndianUnicode(), "A\xC3\xA4\xF0\x9F\x98\x80", "004100e4d83dde00", true},
        {TQyrEncoding::FromCodePage(QStringLiteral("850")), "\xC3\xA4\xC3\xBC\xE2\x82\xAC", "84813f", false},
        {TQyrEncoding::FromCodePage(QStringLiteral("IBM037")), "A?\xE2\x82\xAC", "c16f6f", false},  // EBCDIC '?' is 0x6F
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // toHex writes lower-case digits, so the table must do so too.
        EXPECT_EQ(c.enc.encode(text).toHex(), QByteArray(c.bytes)) << c.enc.name().toStdString() << " " << c.text;
        if (c.roundTrip) {
            EXPECT_EQ(c.enc.decode(Hex(c.bytes)), text) << c.enc.name().toStdString();
        }
    }
}

TEST(Encoding, AnsiKeepsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = TQyrEncoding::Ansi().decode(all);
    EXPECT_EQ(text.size(), 256);
    // Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1: 0x80 is the euro sign and
    // 0x9F is U+0178.
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0x81], QChar(0x0081));  // unassigned: kept as the C1 control
    // Works only while no two bytes share a character; a common replacement for the unassigned
    // bytes would break it.
    EXPECT_EQ(TQyrEncoding::Ansi().encode(text), all);
}

TEST(Encoding, CodePageNames)
{
    // Aliases of a built-in encoding must compare equal to it; 65001 is the Windows number for
    // UTF-8.
    EXPECT_EQ(TQyrEncoding::FromCodePage(QStringLiteral("cp1252")), TQyrEncoding::Ansi());
    EXPECT_EQ(TQyrEncoding::FromCodePage(QStringLiteral("65001")), TQyrEncoding::Utf8());
    EXPECT_EQ(TQyrEncoding::FromCodePage(QStringLiteral("iso-8859-15")).kind(), TQyrEncoding::ekCodePage);
    // Byte A4 tells ISO-8859-15 from Latin-1: here it is the euro sign, there the general currency
    // sign.
    EXPECT_EQ(TQyrEncoding::FromCodePage(QStringLiteral("iso-8859-15")).decode(Hex("a4")), QString(QChar(0x20AC)));
    // Unlike EncodingFromName, an unknown code page gives the none value and not ANSI. The
    // //TRANSLIT suffix, which iconv would read as an option, is refused too.
    for (const char* bad : {"", "nonsense", "ASCII//TRANSLIT", "0", "-5", "CP 850"})
        EXPECT_TRUE(TQyrEncoding::FromCodePage(QString::fromUtf8(bad)).isNone()) << bad;
}

TEST(Encoding, DetectsBomThenUtf8ThenAnsi)
{
    // C0 AF would be '/' (2F) in two bytes instead of one, and ED A0 80 would be U+D800; strict
    // UTF-8 forbids both, so they are read as ANSI. In 61 E4 the E4 announces two more bytes that
    // never come. Empty input counts as valid UTF-8.
    struct Case {
        const char* bytes;
        TQyrEncoding expected;
        bool bom;
        const char* text;
    } cases[] = {
        {"efbbbf61c3a4", TQyrEncoding::Utf8(), true, "a\xC3\xA4"},
        {"fffe6100e400", TQyrEncoding::Unicode(), true, "a\xC3\xA4"},
        {"feff006100e4", TQyrEncoding::BigEndianUnicode(), true, "a\xC3\xA4"},
        {"61c3a4", TQyrEncoding::Utf8(), false, "a\xC3\xA4"},
        {"61e4", TQyrEncoding::Ansi(), false, "a\xC3\xA4"},
        {"c0af", TQyrEncoding::Ansi(), false, "\xC3\x80\xC2\xAF"},          // overlong UTF-8 is not UTF-8
        {"eda080", TQyrEncoding::Ansi(), false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor an encoded surrogate
        {"", TQyrEncoding::Utf8(), false, ""},
    };
    for (const auto& c : cases) {
        TQyrEncoding found;
        // Starts with the opposite of the expected value, so the test fails if DecodeText leaves
        // it unset.
        bool bom = !c.bom;
        EXPECT_EQ(DecodeText(Hex(c.bytes), &found, &bom), QString::fromUtf8(c.text)) << c.bytes;
        EXPECT_EQ(found, c.expected) << c.bytes;
        EXPECT_EQ(bom, c.bom) << c.bytes;
    }
}

TEST(Encoding, GivenEncodingSkipsOnlyItsOwnBom)
{
    bool bom = false;
    EXPECT_EQ(DecodeText(Hex("efbbbf41"), TQyrEncoding::Utf8(), &bom), QStringLiteral("A"));
    EXPECT_TRUE(bom);
    // Read as ANSI the UTF-8 mark is three ordinary characters. The literal is split before "A"
    // because A is a hex digit and would otherwise be taken into the \xBF escape.
    EXPECT_EQ(DecodeText(Hex("efbbbf41"), TQyrEncoding::Ansi(), &bom), QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBF" "A"));
    EXPECT_FALSE(bom);
    // With the bytes swapped, FF FE is no mark but the unit U+FFFE, and 41 00 is U+4100, so two
    // characters remain.
    EXPECT_EQ(DecodeText(Hex("fffe4100"), TQyrEncoding::BigEndianUnicode(), &bom).size(), 2);
    EXPECT_FALSE(bom);
    // Past the mark a U+FEFF is text and is kept.
    const QString feffA = QString(QChar(0xFEFF)) + u'A';
    EXPECT_EQ(TQyrEncoding::Utf8().decode(Hex("efbbbf41")), feffA);
    // The second of two marks is text; a loop that strips marks until none is left would lose it.
    EXPECT_EQ(DecodeText(Hex("efbbbfefbbbf41"), TQyrEncoding::Utf8(), &bom), feffA);
    EXPECT_EQ(DecodeText(Hex("efbbbfefbbbf41")), feffA);

    // The last argument asks for a mark. UTF-7 and ANSI have none here and ignore the request.
    EXPECT_EQ(EncodeText(QStringLiteral("A"), TQyrEncoding::Unicode(), true).toHex(), QByteArray("fffe4100"));
    EXPECT_EQ(EncodeText(QStringLiteral("A"), TQyrEncoding::Utf7(), true).toHex(), QByteArray("41"));  // no mark
    EXPECT_EQ(EncodeText(QStringLiteral("A"), TQyrEncoding::Ansi(), true).toHex(), QByteArray("41"));
}

TEST(Encoding, BadBytesNeverFail)
{
    const QChar repl(QChar::ReplacementCharacter);
    EXPECT_EQ(TQyrEncoding::Unicode().decode(Hex("410042")), QString(u'A') + repl);  // cut-off last byte
    // A bad byte costs one replacement character, and decoding goes on with the byte after it.
    EXPECT_EQ(TQyrEncoding::Utf8().decode(Hex("41ff42")), QString(u'A') + repl + u'B');
    EXPECT_EQ(TQyrEncoding::Ascii().decode(Hex("41ff")), QStringLiteral("A?"));
    // Three bytes are less than one UTF-32 unit and give one replacement character for the whole
    // rest.
    EXPECT_EQ(TQyrEncoding::FromCodePage(QStringLiteral("UTF-32LE")).decode(Hex("410000")), QString(repl));
    // Has bytes that are not Base64 inside a shifted run, a byte above 7F outside it, and a '+'
    // left open at the end. No exact text is expected, just some text.
    EXPECT_FALSE(TQyrEncoding::Utf7().decode(QByteArray("a+\xff\xfe-b\x80+")).isEmpty());

    // Lone surrogates are replaced, not dropped silently or crashed on.
    const QString lone = QString(u'a') + QChar(0xD800) + u'b';
    EXPECT_EQ(TQyrEncoding::FromCodePage(QStringLiteral("850")).encode(lone), QByteArray("a?b"));
    // The sixteen bits of a lone surrogate would fit into UTF-7's Base64, yet the '?' shows it is
    // replaced there as well.
    EXPECT_EQ(TQyrEncoding::Utf7().decode(TQyrEncoding::Utf7().encode(lone)), QStringLiteral("a?b"));
}

TEST(Encoding, TextFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    const QString text = QString::fromUtf8("\xC3\xA4\r\nx");
    // The text holds a CRLF, so the comparison after reading also shows that line ends are not
    // translated.
    WriteTextFile(path, text, TQyrEncoding::BigEndianUnicode(), true);
    TQyrEncoding found;
    bool bom = false;
    EXPECT_EQ(ReadTextFile(path, &found, &bom), text);
    EXPECT_EQ(found, TQyrEncoding::BigEndianUnicode());
    EXPECT_TRUE(bom);

    // A path below a regular file can never be written (the tests run as root,
    // so permissions would not stop it); the error names the path.
    const QString blocked = path + QStringLiteral("/sub.txt");
    try {
        WriteTextFile(blocked, text, TQyrEncoding::Utf8());
        // FAIL records the failure and returns from the test, so the directory is still removed.
        FAIL() << "no error";
    } catch (const EQyrError& e) {
        EXPECT_TRUE(e.message().contains(blocked)) << e.what();
    }
    EXPECT_THROW(ReadTextFile(dir.filePath(QStringLiteral("missing.txt"))), EQyrError);
    // A directory exists but can't be read as a file; it must raise the same error type as a
    // missing file.
    EXPECT_THROW(ReadTextFile(dir.path()), EQyrError);
    // The file begins with the mark written above; naming the encoding must strip it just as
    // detection does.
    EXPECT_EQ(ReadTextFile(path, TQyrEncoding::BigEndianUnicode()), text);
}

}  // namespace
