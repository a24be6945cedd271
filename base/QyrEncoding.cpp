/*
 * Converts between byte sequences and QString in the supported encodings, and reads and writes
 * whole text files on top of that. A TQyrEncoding value picks the converter: small table or shift
 * loops for the 8-bit, ASCII and UTF-16 kinds, Qt for UTF-8, and TIconv for UTF-7 and named code
 * pages. Reading goes from raw bytes through the choice of encoding and the skipping of a
 * byte-order mark to decode; writing encodes the whole text in memory before the target is opened.
 * Conversion replaces what it cannot map, while file errors are thrown as EQyrError.
 */
#include "base/QyrEncoding.h"

#include "base/QyrError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Windows-1252 at 0x80..0x9F. The five unassigned bytes map to the C1
// control of the same number, so any byte sequence reads back and writes
// out unchanged.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// One byte gives one UTF-16 unit, so the output length is known up front and the loop fills every
// unit of the uninitialized buffer. Outside 0x80..0x9F the byte value is the code point: 0xE9
// becomes U+00E9, while 0x80 goes through the table to U+20AC.
QString DecodeCp1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

// The reverse of DecodeCp1252. The text length is an upper bound for the output, since a surrogate
// pair shrinks to one byte; n counts the bytes really written.
QByteArray EncodeCp1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = char(c);
        } else {
            // The position in the table gives the byte: U+201C stands at index 0x13, so it is
            // written as 0x93. A unit that is not in the table, U+0080 for example, keeps the '?'
            // set above.
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == c) {
                    b = char(0x80 + k);
                    break;
                }
        }
        // A surrogate pair is one character: one '?'.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        d[n++] = b;
    }
    // Cuts off the uninitialized tail that surrogate pairs leave behind.
    out.truncate(n);
    return out;
}

// QString::fromUtf8 drops a leading U+FEFF; here it is text like any other
// character; byte-order marks are handled by the callers that look for them.
QString DecodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes come out as a replacement
    // character at once, instead of being held back for a next call that does not come.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Keeps one character per byte, so positions in the text match positions in the bytes even where
// '?' stands in for a byte of 0x80 or more.
QString DecodeAscii(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = b < 0x80 ? QChar(char16_t(b)) : QChar(u'?');
    }
    return out;
}

QByteArray EncodeAscii(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // c was read before the index moves on, so the low half of a pair is skipped and the pair
        // still yields a single '?'.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        out.append(c < 0x80 ? char(c) : '?');
    }
    return out;
}

// Puts units together from single bytes, so neither the byte order of the machine nor the
// alignment of the buffer matters. Little-endian AC 20 gives 0xAC | 0x20 << 8 = U+20AC. Surrogates
// are passed on unchecked.
QString DecodeUtf16(const QByteArray& bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    QChar* d = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned lo = s[2 * i + (bigEndian ? 1 : 0)];
        const unsigned hi = s[2 * i + (bigEndian ? 0 : 1)];
        d[i] = QChar(char16_t(lo | (hi << 8)));
    }
    // An odd length leaves one byte without a partner. The append may move the buffer, so d must
    // not be used after it.
    if (bytes.size() % 2)
        out.append(QChar(QChar::ReplacementCharacter));  // a cut-off last byte
    return out;
}

// Writes units as they are, lone surrogates included, so DecodeUtf16 with the same byte order
// gives back the same text. No byte-order mark is added here.
QByteArray EncodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        d[2 * i + (bigEndian ? 1 : 0)] = char(c & 0xFF);
        d[2 * i + (bigEndian ? 0 : 1)] = char(c >> 8);
    }
    return out;
}

// One iconv conversion; QString travels as explicit UTF-16LE.
class TIconv
{
public:
    // iconv_open takes the target first and the source second. A pair it does not support shows in
    // ok(), which callers must test before run.
    TIconv(const char* to, const char* from) : FCd(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (ok())
            iconv_close(FCd);
    }
    // The object owns the descriptor; a copy would close it a second time.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool ok() const { return FCd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of input. At input that does not convert, skipBad(pos,
    // left) says how many bytes to drop; in their place rawReplacement is
    // written to the output, or inputReplacement is converted (so a stateful
    // target such as UTF-7 stays consistent).
    template <typename SkipBad>
    QByteArray run(const QByteArray& input, SkipBad skipBad, const QByteArray& rawReplacement,
                   const QByteArray& inputReplacement = QByteArray())
    {
        // Twice the input suits a single-byte page going to UTF-16, such as 100 bytes to 200. The
        // 16 extra bytes leave room for a closing sequence and keep the buffer from being empty on
        // empty input.
        FOut.resize(input.size() * 2 + 16);
        FUsed = 0;
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        while (inLeft > 0) {
            // Success means iconv has consumed the rest of the input, so the loop ends. On failure
            // the pointer and the count already stand at the bad bytes.
            if (convert(&in, &inLeft))
                continue;
            // EINVAL marks a sequence cut off by the end of the input, EILSEQ an invalid one. At
            // least one byte is dropped so that the loop moves on, and at most what is left so
            // that the unsigned count cannot wrap. errno must be read before another call can
            // change it.
            const size_t skip = std::min(std::max<size_t>(skipBad(in, inLeft, errno == EINVAL), 1), inLeft);
            in += skip;
            inLeft -= skip;
            if (!inputReplacement.isEmpty()) {
                char* r = const_cast<char*>(inputReplacement.constData());
                size_t rLeft = size_t(inputReplacement.size());
                // Goes through the same descriptor, so the shift state follows the replacement
                // too. If the target cannot hold the replacement either, convert returns false and
                // the bad input is dropped without a substitute.
                while (rLeft > 0 && convert(&r, &rLeft)) {
                }
            } else {
                ensure(size_t(rawReplacement.size()));
                memcpy(FOut.data() + FUsed, rawReplacement.constData(), size_t(rawReplacement.size()));
                FUsed += size_t(rawReplacement.size());
            }
        }
        // Ends a shift state (UTF-7 closes its base64 run).
        for (;;) {
            char* o = FOut.data() + FUsed;
            size_t oLeft = size_t(FOut.size()) - FUsed;
            // With a null input iconv writes what is needed to return to the initial state. That
            // can also run out of room, hence the retry after growing.
            const size_t r = iconv(FCd, nullptr, nullptr, &o, &oLeft);
            FUsed = size_t(FOut.size()) - oLeft;
            if (r == size_t(-1) && errno == E2BIG) {
                ensure(size_t(FOut.size()));
                continue;
            }
            break;
        }
        // The buffer is larger than its content; FUsed is the true length.
        FOut.truncate(qsizetype(FUsed));
        return FOut;
    }

private:
    // Makes sure of need free bytes after FUsed. Growing may move the buffer, so pointers into
    // FOut must be taken again afterwards. With 215 of 216 bytes used and 216 wanted, one step to
    // 448 leaves 233 free.
    void ensure(size_t need)
    {
        while (size_t(FOut.size()) - FUsed < need)
            FOut.resize(FOut.size() * 2 + 16);
    }

    // One iconv call; grows the output as needed. False on bad input
    // (errno EILSEQ or EINVAL), with in/inLeft at the bad bytes.
    bool convert(char** in, size_t* inLeft)
    {
        for (;;) {
            char* o = FOut.data() + FUsed;
            size_t oLeft = size_t(FOut.size()) - FUsed;
            const size_t r = iconv(FCd, in, inLeft, &o, &oLeft);
            // Updated before the result is looked at, because iconv may have written good output
            // before it stopped; a retry goes on behind it.
            FUsed = size_t(FOut.size()) - oLeft;
            if (r != size_t(-1))
                return true;
            if (errno != E2BIG)
                return false;
            ensure(size_t(FOut.size()));
        }
    }

    iconv_t FCd;
    QByteArray FOut;
    size_t FUsed = 0;
};

// Decodes to UTF-16LE bytes and then to a text. A page that iconv cannot open is read as
// Windows-1252, so the caller still gets a text.
QString IconvDecode(const QByteArray& codePage, const QByteArray& bytes)
{
    TIconv cv("UTF-16LE", codePage.constData());
    if (!cv.ok())
        return DecodeCp1252(bytes);
    // An invalid byte is dropped alone and gives one U+FFFD; a sequence cut off at the end is
    // dropped whole and also gives one. The replacement can be written raw because the output is
    // plain UTF-16LE without shift states.
    const QByteArray u16 = cv.run(
        bytes, [](const char*, size_t left, bool cutOff) { return cutOff ? left : size_t(1); },
        EncodeUtf16(QString(QChar(QChar::ReplacementCharacter)), false));
    return DecodeUtf16(u16, false);
}

QByteArray IconvEncode(const QByteArray& codePage, const QString& text)
{
    TIconv cv(codePage.constData(), "UTF-16LE");
    if (!cv.ok())
        return EncodeCp1252(text);
    // A character the code page lacks (or a lone surrogate) becomes '?',
    // converted like text since '?' is not 0x3F everywhere (EBCDIC).
    return cv.run(
        EncodeUtf16(text, false),
        [](const char* p, size_t left, bool cutOff) {
            // A lone high surrogate as the last unit ends up here: its second half is absent, so
            // the rest is dropped as one character.
            if (cutOff)
                return left;
            // Looks for a whole pair, so that it gives one '?' and not two. The bytes 3D D8 00 DE
            // read as 0xD83D and 0xDE00, and four bytes are skipped; otherwise one unit of two
            // bytes is.
            if (left >= 4) {
                const unsigned u = unsigned(static_cast<unsigned char>(p[0])) | unsigned(static_cast<unsigned char>(p[1])) << 8;
                const unsigned v = unsigned(static_cast<unsigned char>(p[2])) | unsigned(static_cast<unsigned char>(p[3])) << 8;
                if (u >= 0xD800 && u <= 0xDBFF && v >= 0xDC00 && v <= 0xDFFF)
                    return size_t(4);
            }
            return size_t(2);
        },
        QByteArray(), QByteArray("?\0", 2));
}

// Opens the page in both directions, since an encoding is used for decoding as well as encoding.
// The descriptors are closed on return; each later conversion opens its own.
bool IconvKnows(const QByteArray& codePage)
{
    TIconv to(codePage.constData(), "UTF-16LE");
    TIconv from("UTF-16LE", codePage.constData());
    return to.ok() && from.ok();
}

}  // namespace

TQyrEncoding TQyrEncoding::FromCodePage(const QString& name)
{
    // Trimmed and upper-cased once, so the comparisons below are exact and the stored name has one
    // spelling.
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty())
        return TQyrEncoding();
    bool isNumber = false;
    const int number = n.toInt(&isNumber);
    if (isNumber) {
        switch (number) {
        case 1252: return Ansi();
        case 20127: return Ascii();
        case 65001: return Utf8();
        case 65000: return Utf7();
        case 1200: return Unicode();
        case 1201: return BigEndianUnicode();
        // Not mapped to Ansi: ISO-8859-1 has control characters at 0x80..0x9F where Windows-1252
        // has printable ones.
        case 28591: return FromCodePage(QStringLiteral("ISO-8859-1"));
        default:
            if (number <= 0)
                return TQyrEncoding();
            // The call goes one level deep, as "CP850" is no longer a number. "850" and "cp850"
            // therefore give equal encodings.
            return FromCodePage(QStringLiteral("CP%1").arg(number));
        }
    }
    if (n == u"WINDOWS-1252" || n == u"CP1252")
        return Ansi();
    if (n == u"US-ASCII" || n == u"ASCII")
        return Ascii();
    if (n == u"UTF-8" || n == u"UTF8")
        return Utf8();
    if (n == u"UTF-7" || n == u"UTF7")
        return Utf7();
    if (n == u"UTF-16LE" || n == u"UTF-16")
        return Unicode();
    if (n == u"UTF-16BE")
        return BigEndianUnicode();
    // Only plain names reach iconv: "//TRANSLIT" and friends change its behaviour.
    for (const QChar c : n)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u':') || c.unicode() > 0x7F)
            return TQyrEncoding();
    const QByteArray cp = n.toLatin1();
    if (!IconvKnows(cp))
        return TQyrEncoding();
    TQyrEncoding e(ekCodePage);
    e.FCodePage = cp;
    return e;
}

// EncodingFromName turns the fixed names back into the same kind, but not the name of a code page:
// "CP850" would come back as ansi. Such names belong in FromCodePage.
QString TQyrEncoding::name() const
{
    switch (FKind) {
    case ekNone: return QString();
    case ekAnsi: return QStringLiteral("ansi");
    case ekAscii: return QStringLiteral("ascii");
    case ekUtf8: return QStringLiteral("utf8");
    case ekUtf7: return QStringLiteral("utf7");
    case ekUtf16LE: return QStringLiteral("unicode");
    case ekUtf16BE: return QStringLiteral("bigendianunicode");
    case ekCodePage: return QString::fromLatin1(FCodePage);
    }
    return QString();
}

// DecodeText skips exactly these bytes and EncodeText writes them, so a mark added here takes
// effect in both directions.
QByteArray TQyrEncoding::preamble() const
{
    switch (FKind) {
    case ekUtf8: return QByteArray("\xEF\xBB\xBF", 3);
    case ekUtf16LE: return QByteArray("\xFF\xFE", 2);
    case ekUtf16BE: return QByteArray("\xFE\xFF", 2);
    default: return QByteArray();
    }
}

QString TQyrEncoding::decode(const QByteArray& bytes) const
{
    switch (FKind) {
    case ekNone:
    case ekAnsi: return DecodeCp1252(bytes);
    case ekAscii: return DecodeAscii(bytes);
    case ekUtf8: return DecodeUtf8(bytes);
    case ekUtf7: return IconvDecode("UTF-7", bytes);
    case ekUtf16LE: return DecodeUtf16(bytes, false);
    case ekUtf16BE: return DecodeUtf16(bytes, true);
    case ekCodePage: return IconvDecode(FCodePage, bytes);
    }
    return QString();
}

QByteArray TQyrEncoding::encode(const QString& text) const
{
    switch (FKind) {
    case ekNone:
    case ekAnsi: return EncodeCp1252(text);
    case ekAscii: return EncodeAscii(text);
    case ekUtf8: return text.toUtf8();
    case ekUtf7: return IconvEncode("UTF-7", text);
    case ekUtf16LE: return EncodeUtf16(text, false);
    case ekUtf16BE: return EncodeUtf16(text, true);
    case ekCodePage: return IconvEncode(FCodePage, text);
    }
    return QByteArray();
}

TQyrEncoding EncodingFromName(const QString& name)
{
    const QString n = name.toLower();
    if (n == u"ascii")
        return TQyrEncoding::Ascii();
    if (n == u"utf8")
        return TQyrEncoding::Utf8();
    if (n == u"utf7")
        return TQyrEncoding::Utf7();
    if (n == u"unicode")
        return TQyrEncoding::Unicode();
    if (n == u"bigendianunicode")
        return TQyrEncoding::BigEndianUnicode();
    return TQyrEncoding::Ansi();
}

// The three marks start with different bytes, so the order of the tests does not matter. Without a
// mark the result is ekNone with length 0, which DecodeText takes as the sign to look at the
// content.
TQyrEncoding DetectBom(const QByteArray& bytes, int* bomLength)
{
    TQyrEncoding e;
    int len = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        e = TQyrEncoding::Utf8();
        len = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        e = TQyrEncoding::Unicode();
        len = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        e = TQyrEncoding::BigEndianUnicode();
        len = 2;
    }
    if (bomLength)
        *bomLength = len;
    return e;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of plain ASCII eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            // Copied because s + i need not be aligned for a 64-bit read. The mask tests the top
            // bit of all eight bytes at once, so byte order plays no part.
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        unsigned cp;
        unsigned min;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only
        // values past U+10FFFF, so they fall through to the refusal.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte sits at i + more and must lie inside the data; this check
        // keeps the loop below from reading past the end.
        if (i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned t = s[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (t & 0x3F);
        }
        // Catches what the byte patterns let through: E0 80 80 gives 0, below the minimum 0x800,
        // and ED A0 80 gives the surrogate 0xD800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

QString DecodeText(const QByteArray& bytes, TQyrEncoding* found, bool* hadBom)
{
    int bomLen = 0;
    TQyrEncoding e = DetectBom(bytes, &bomLen);
    // Empty and plain ASCII input passes the check and is reported as UTF-8. A mark found before
    // decides alone; the bytes after it are not validated.
    if (e.isNone())
        e = IsValidUtf8(bytes) ? TQyrEncoding::Utf8() : TQyrEncoding::Ansi();
    if (found)
        *found = e;
    if (hadBom)
        *hadBom = bomLen > 0;
    return e.decode(bomLen ? bytes.mid(bomLen) : bytes);
}

QString DecodeText(const QByteArray& bytes, const TQyrEncoding& encoding, bool* hadBom)
{
    const QByteArray bom = encoding.preamble();
    // Another encoding's mark is not looked for and is decoded as text: a UTF-8 mark read as ansi
    // becomes the three characters U+00EF, U+00BB and U+00BF.
    const bool has = !bom.isEmpty() && bytes.startsWith(bom);
    if (hadBom)
        *hadBom = has;
    return encoding.decode(has ? bytes.mid(bom.size()) : bytes);
}

QByteArray EncodeText(const QString& text, const TQyrEncoding& encoding, bool withBom)
{
    QByteArray out = withBom ? encoding.preamble() : QByteArray();
    out += encoding.encode(text);
    return out;
}

namespace {

QByteArray ReadAllBytes(const QString& path)
{
    // Tested first so that a folder gets its own message instead of the system's text for a failed
    // open or read.
    if (QFileInfo(path).isDir())
        throw EQyrError(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, f.errorString()));
    QByteArray data = f.readAll();
    // readAll has no way to report an error in its result, so a read that broke off would
    // otherwise pass for a shorter file.
    if (f.error() != QFileDevice::NoError)
        throw EQyrError(QStringLiteral("Cannot read file \"%1\": %2").arg(path, f.errorString()));
    return data;
}

}  // namespace

QString ReadTextFile(const QString& path, TQyrEncoding* found, bool* hadBom)
{
    return DecodeText(ReadAllBytes(path), found, hadBom);
}

QString ReadTextFile(const QString& path, const TQyrEncoding& encoding, bool* hadBom)
{
    return DecodeText(ReadAllBytes(path), encoding, hadBom);
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    // The target is left alone until commit; each throw before that leaves the new content behind
    // in the temporary file, which QSaveFile discards.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EQyrError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, f.errorString()));
    if (f.write(bytes) != bytes.size()) {
        // The reason is kept before cancelWriting, so the message names the failed write.
        const QString why = f.errorString();
        f.cancelWriting();
        throw EQyrError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, why));
    }
    // Commit flushes and renames, so an error can still turn up here after a write that seemed
    // complete.
    if (!f.commit())
        throw EQyrError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, f.errorString()));
}

void WriteTextFile(const QString& path, const QString& text, const TQyrEncoding& encoding, bool withBom)
{
    WriteFileBytes(path, EncodeText(text, encoding, withBom));
}
