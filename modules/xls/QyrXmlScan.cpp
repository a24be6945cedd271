/*
 * Pulls tags out of a block of XML bytes without building a tree or copying names and attribute
 * values, which are views into the data. Next moves from tag to tag and passes over text, so a
 * caller that wants an element's text calls ReadRawText or ReadText right after its Start, or Skip
 * to drop the element. The methods share the position, the depth of open elements and the pending
 * end of a self-closing tag. The first error is kept and ends the scan.
 */
#include "modules/xls/QyrXmlScan.h"

#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The slash ends the name in <a/>, the equals sign that of an attribute.
bool IsNameEnd(char c)
{
    return IsSpace(c) || c == '>' || c == '/' || c == '=';
}

// Takes codes up to 0x10FFFF, which Decode checks. The lead byte tells the length and each further
// byte carries six bits: 0x20AC becomes E2 82 AC.
void AppendUtf8(QByteArray& AOut, uint ACode)
{
    if (ACode < 0x80) {
        AOut += char(ACode);
    } else if (ACode < 0x800) {
        AOut += char(0xC0 | (ACode >> 6));
        AOut += char(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
        AOut += char(0xE0 | (ACode >> 12));
        AOut += char(0x80 | ((ACode >> 6) & 0x3F));
        AOut += char(0x80 | (ACode & 0x3F));
    } else {
        AOut += char(0xF0 | (ACode >> 18));
        AOut += char(0x80 | ((ACode >> 12) & 0x3F));
        AOut += char(0x80 | ((ACode >> 6) & 0x3F));
        AOut += char(0x80 | (ACode & 0x3F));
    }
}

}  // namespace

// Keeps the first message, built before the position moves to the end; from then on Next returns
// Error.
TQyrXmlScan::TToken TQyrXmlScan::Fail(const char* AWhy)
{
    if (FError.isEmpty())
        FError = QStringLiteral("%1 at byte %2").arg(QString::fromLatin1(AWhy)).arg(FBase + FPos);
    FPos = FData.size();
    return TToken::Error;
}

// Leaves the position alone when nothing is found, so the error names the byte where the construct
// began.
bool TQyrXmlScan::SkipPast(QByteArrayView ATerminator)
{
    const qsizetype at = FData.indexOf(ATerminator, FPos);
    if (at < 0)
        return false;
    FPos = at + ATerminator.size();
    return true;
}

// Prefixes are dropped, not resolved: x:row and row both give row.
QByteArrayView TQyrXmlScan::LocalName(QByteArrayView AName)
{
    const qsizetype colon = AName.indexOf(':');
    return colon < 0 ? AName : AName.sliced(colon + 1);
}

TQyrXmlScan::TToken TQyrXmlScan::Next()
{
    if (!FError.isEmpty())
        return TToken::Error;
    // A self-closing tag was reported as Start; its End follows here, so callers treat <c/> like
    // <c></c>.
    if (FPendingEnd) {
        FPendingEnd = false;
        --FDepth;
        return TToken::End;
    }
    const char* d = FData.data();
    const qsizetype n = FData.size();
    for (;;) {
        const void* lt = FPos < n ? std::memchr(d + FPos, '<', size_t(n - FPos)) : nullptr;
        if (!lt) {
            FPos = n;
            // More data may follow only if this block ends between tags: a tag or comment cut off
            // at its end is reported as an error below.
            if (FMore)
                return TToken::NeedMore;
            return FDepth == 0 ? TToken::EndOfDocument : Fail("the document ends inside an element");
        }
        FPos = static_cast<const char*>(lt) - d;
        if (FPos + 1 >= n)
            return Fail("broken tag");
        const char c = d[FPos + 1];
        if (c == '?') {
            if (!SkipPast("?>"))
                return Fail("unterminated processing instruction");
            continue;
        }
        if (c == '!') {
            const QByteArrayView rest = FData.sliced(FPos);
            // CDATA is told apart from other declarations because a > inside it does not end it.
            const bool ok = rest.startsWith("<!--")       ? SkipPast("-->")
                            : rest.startsWith("<![CDATA[") ? SkipPast("]]>")
                                                            : SkipPast(">");
            if (!ok)
                return Fail("unterminated comment or declaration");
            continue;
        }
        if (c == '/') {
            const qsizetype start = FPos + 2;
            qsizetype i = start;
            while (i < n && !IsNameEnd(d[i]))
                ++i;
            FName = LocalName(FData.sliced(start, i - start));
            while (i < n && IsSpace(d[i]))
                ++i;
            if (i >= n || d[i] != '>')
                return Fail("broken end tag");
            FPos = i + 1;
            if (--FDepth < 0)
                return Fail("end tag without start tag");
            return TToken::End;
        }
        // A start tag with its attributes.
        qsizetype i = FPos + 1;
        const qsizetype start = i;
        while (i < n && !IsNameEnd(d[i]))
            ++i;
        if (i == start)
            return Fail("broken start tag");
        FName = LocalName(FData.sliced(start, i - start));
        FAttrCount = 0;
        for (;;) {
            while (i < n && IsSpace(d[i]))
                ++i;
            if (i >= n)
                return Fail("the document ends inside a tag");
            if (d[i] == '>') {
                FPos = i + 1;
                ++FDepth;
                return TToken::Start;
            }
            if (d[i] == '/') {
                if (i + 1 >= n || d[i + 1] != '>')
                    return Fail("broken start tag");
                FPos = i + 2;
                ++FDepth;
                FPendingEnd = true;
                return TToken::Start;
            }
            const qsizetype nameStart = i;
            while (i < n && !IsNameEnd(d[i]))
                ++i;
            const QByteArrayView name = FData.sliced(nameStart, i - nameStart);
            while (i < n && IsSpace(d[i]))
                ++i;
            if (name.isEmpty() || i >= n || d[i] != '=')
                return Fail("broken attribute");
            ++i;
            while (i < n && IsSpace(d[i]))
                ++i;
            if (i >= n || (d[i] != '"' && d[i] != '\''))
                return Fail("broken attribute value");
            // Jumping to the matching quote lets a value contain > or the other kind of quote.
            const char quote = d[i++];
            const void* close = std::memchr(d + i, quote, size_t(n - i));
            if (!close)
                return Fail("unterminated attribute value");
            const qsizetype end = static_cast<const char*>(close) - d;
            // Attributes beyond the room in FAttrs are still parsed but not kept.
            if (FAttrCount < int(FAttrs.size()))
                FAttrs[FAttrCount++] = TAttr{LocalName(name), FData.sliced(i, end - i)};
            i = end + 1;
        }
    }
}

// The value is raw, with its entities still in place, and belongs to the last start tag read. A
// missing attribute gives a null view; HasAttr tells it from an empty one.
QByteArrayView TQyrXmlScan::Attr(const char* ALocalName) const
{
    for (int i = 0; i < FAttrCount; ++i) {
        if (SameName(FAttrs[i].Name, ALocalName))
            return FAttrs[i].Value;
    }
    return QByteArrayView();
}

bool TQyrXmlScan::HasAttr(const char* ALocalName) const
{
    for (int i = 0; i < FAttrCount; ++i) {
        if (SameName(FAttrs[i].Name, ALocalName))
            return true;
    }
    return false;
}

QString TQyrXmlScan::Decode(QByteArrayView ARaw)
{
    if (!ARaw.contains('&'))
        return QString::fromUtf8(ARaw);
    QByteArray out;
    out.reserve(ARaw.size());
    for (qsizetype i = 0; i < ARaw.size(); ++i) {
        const char c = ARaw[i];
        if (c != '&') {
            out += c;
            continue;
        }
        const qsizetype semi = ARaw.indexOf(';', i);
        // An ampersand without a semicolon within 12 bytes is kept as plain text, as are unknown
        // entities and bad numbers.
        if (semi < 0 || semi - i > 12) {
            out += c;
            continue;
        }
        const QByteArrayView entity = ARaw.sliced(i + 1, semi - i - 1);
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.startsWith('#')) {
            bool ok = false;
            // The size test guards entity[1]: for a bare # the decimal branch gets no digits and
            // fails. Both &#x41; and &#65; give A.
            const uint code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                                  ? entity.sliced(2).toByteArray().toUInt(&ok, 16)
                                  : entity.sliced(1).toByteArray().toUInt(&ok, 10);
            if (!ok || code > 0x10FFFF) {
                out += c;
                continue;
            }
            AppendUtf8(out, code);
        } else {
            out += c;
            continue;
        }
        // Continues after the semicolon, so output is not decoded twice: &amp;lt; becomes &lt; and
        // stays so.
        i = semi;
    }
    return QString::fromUtf8(out);
}

// Call it right after Start; it also consumes the element's End. The result is a view, either into
// the data or into FBuffer, which a later call may overwrite. It is empty on an error too.
QByteArrayView TQyrXmlScan::ReadRawText()
{
    if (FPendingEnd) {
        FPendingEnd = false;
        --FDepth;
        return QByteArrayView();
    }
    const char* d = FData.data();
    const qsizetype n = FData.size();
    const qsizetype start = FPos;
    const void* lt = FPos < n ? std::memchr(d + FPos, '<', size_t(n - FPos)) : nullptr;
    if (lt) {
        const qsizetype at = static_cast<const char*>(lt) - d;
        // The common case: plain text directly followed by the end tag.
        if (at + 1 < n && d[at + 1] == '/') {
            FPos = at;
            if (Next() != TToken::End)
                return QByteArrayView();
            return FData.sliced(start, at - start);
        }
    }
    // Mixed content: collected as bytes (CDATA kept as it is).
    FBuffer.clear();
    // The depth already counts this element, so only its own End falls below it: from 3, a child
    // goes to 4 and back to 3, the element's End to 2.
    const int depth = FDepth;
    qsizetype textFrom = FPos;
    for (;;) {
        const void* next = FPos < n ? std::memchr(d + FPos, '<', size_t(n - FPos)) : nullptr;
        const qsizetype at = next ? static_cast<const char*>(next) - d : n;
        FBuffer.append(FData.sliced(textFrom, at - textFrom));
        FPos = at;
        if (at >= n) {
            Fail("the document ends inside an element");
            return QByteArrayView();
        }
        if (FData.sliced(at).startsWith("<![CDATA[")) {
            const qsizetype close = FData.indexOf("]]>", at);
            if (close < 0) {
                Fail("unterminated CDATA section");
                return QByteArrayView();
            }
            // The opening mark is 9 bytes long: with a<b inside, close - at is 12 and 3 bytes are
            // taken.
            FBuffer.append(FData.sliced(at + 9, close - at - 9));
            FPos = textFrom = close + 3;
            continue;
        }
        const TToken t = Next();
        if (t == TToken::Error)
            return QByteArrayView();
        if (t == TToken::End && FDepth < depth)
            return FBuffer;
        textFrom = FPos;
    }
}

// The string owns its characters, unlike the view from ReadRawText.
QString TQyrXmlScan::ReadText()
{
    return Decode(ReadRawText());
}

// Call it after Start: it reads through the matching End, children included. It returns early,
// with the element unfinished, when the block runs out or an error occurs.
void TQyrXmlScan::Skip()
{
    const int depth = FDepth;
    while (FDepth >= depth) {
        const TToken t = Next();
        if (t == TToken::Error || t == TToken::EndOfDocument || t == TToken::NeedMore)
            return;
    }
}
