/*
 * Turns the fields of a mail message into the bytes of a MIME message. Fault checks the fields and
 * returns the first problem as text, or an empty string; Build does not repeat these checks, so
 * call Fault before it. Build joins the header from HeaderText with the text part from BodyPart
 * and, when there are attachments, wraps both in a multipart body. Recipients gives the delivery
 * list, which includes Bcc although no header line names those addresses. The generated message id
 * and boundary are kept in the object by const methods, so repeated calls agree on them.
 */
#include "modules/web/QyrMailMessage.h"

#include "base/QyrEncoding.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

namespace {

const QByteArray kCrLf = "\r\n";

bool HasLineBreak(const QString& AText)
{
    return AText.contains(QLatin1Char('\r')) || AText.contains(QLatin1Char('\n'));
}

// Printable characters and tab pass. CR, LF and character 127 do not, so callers that accept line
// breaks must remove them first.
bool IsAscii(const QString& AText)
{
    for (const QChar c : AText)
        if (c.unicode() > 126 || (c.unicode() < 32 && c != u'\t'))
            return false;
    return true;
}

// The text with every line break as CR LF.
QString CrLfLines(const QString& AText)
{
    QString t = AText;
    // CR LF has to shrink to LF first; replacing lone CRs before that would turn one break into
    // two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString CanonicalEncoding(const QString& AName)
{
    const QString n = AName.trimmed().toLower();
    return n;
}

QByteArray QuotedParam(const QString& AValue)
{
    QString v = AValue;
    // Backslashes are doubled before quotes are escaped, otherwise the backslash added for a quote
    // would be doubled as well.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + v.toUtf8() + '"';
}

// name="..." (RFC 2047 words for non-ASCII) and the RFC 2231 form.
QByteArray FileNameParams(const char* AParam, const QString& AName)
{
    if (IsAscii(AName))
        return QByteArray(AParam) + '=' + QuotedParam(AName);
    // Names with control characters also take this branch, so a line break in a file name ends up
    // as %0D%0A and cannot end the header line.
    return QByteArray(AParam) + "*=UTF-8''" + QUrl::toPercentEncoding(AName);
}

}  // namespace

QString TQyrMailMessage::Fault() const
{
    // A line break inside one of these values would start a new header line, so this test comes
    // before the others. Text is not listed because it may have several lines.
    const std::pair<const char*, const QString*> fields[] = {
        {"from", &From}, {"reply", &ReplyTo}, {"to", &To}, {"cc", &Cc}, {"bcc", &Bcc}, {"subject", &Subject},
        {"cy", &ContentType}, {"ccs", &Charset}, {"cte", &TransferEncoding}};
    for (const auto& [name, value] : fields)
        if (HasLineBreak(*value))
            return QStringLiteral("line break in %1 refused").arg(QLatin1String(name));
    if (!Charset.trimmed().isEmpty() && TQyrEncoding::FromCodePage(Charset.trimmed()).isNone())
        return QStringLiteral("unknown character set (ccs): ") + Charset;
    static const QStringList encodings = {QStringLiteral("7bit"), QStringLiteral("8bit"), QStringLiteral("binary"),
                                          QStringLiteral("quoted-printable"), QStringLiteral("base64")};
    if (!TransferEncoding.trimmed().isEmpty() && !encodings.contains(CanonicalEncoding(TransferEncoding)))
        return QStringLiteral("unknown content transfer encoding (cte): ") + TransferEncoding;
    // Tests the bare address, so a sender such as "Name <>" counts as missing.
    if (BareAddress(From).isEmpty())
        return QStringLiteral("no sender (from)");
    if (Recipients().isEmpty())
        return QStringLiteral("no recipient (to, cc, bcc)");
    return QString();
}

// Splits at commas and semicolons that stand outside quotes and angle brackets. For example, "x,
// y" <a>; b, with the quotes around x, y, gives two entries, because the comma is read while
// quoted is true. Empty pieces are dropped, and the entries keep their display names.
QStringList TQyrMailMessage::SplitAddresses(const QString& AList)
{
    QStringList out;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (const QChar c : AList) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++angle;
        else if (!quoted && c == u'>' && angle > 0)
            --angle;
        if (!quoted && angle == 0 && (c == u',' || c == u';')) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QString TQyrMailMessage::BareAddress(const QString& AAddress)
{
    // The last bracket pair counts, so a "<" earlier in the display name does not hide the
    // address. Without a proper pair the whole trimmed text is the address.
    const qsizetype open = AAddress.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = AAddress.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        return AAddress.mid(open + 1, close - open - 1).trimmed();
    return AAddress.trimmed();
}

// Order is To, Cc, Bcc; an address named twice appears twice.
QStringList TQyrMailMessage::Recipients() const
{
    QStringList out;
    for (const QString* list : {&To, &Cc, &Bcc})
        for (const QString& a : SplitAddresses(*list))
            out << BareAddress(a);
    return out;
}

QByteArray TQyrMailMessage::EncodeWords(const QString& AText)
{
    // Plain text containing "=?" is encoded too, since a reader could otherwise take it for an
    // encoded word.
    if (IsAscii(AText) && !AText.contains(QLatin1String("=?")))
        return AText.toUtf8();
    // Each word holds at most 45 bytes of UTF-8 (60 of Base64), whole
    // characters only, so a word stays within 75 characters.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < AText.size();) {
        // A surrogate pair is taken as one unit, because its halves have no valid UTF-8 of their
        // own.
        const qsizetype len = AText.at(i).isHighSurrogate() && i + 1 < AText.size() ? 2 : 1;
        const QByteArray ch = AText.mid(i, len).toUtf8();
        // With 44 bytes collected, a two-byte character would make 46, so the word is closed and
        // the character starts the next one.
        if (chunk.size() + ch.size() > 45) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += ch;
        i += len;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    // The words are folded onto continuation lines; readers drop the white space between
    // neighbouring encoded words, so the text joins up without gaps.
    return words.join("\r\n ");
}

QByteArray TQyrMailMessage::QuotedPrintable(const QByteArray& ABytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = ABytes.split('\n');
    for (qsizetype li = 0; li < lines.size(); ++li) {
        QByteArray line = lines[li];
        // The CR belongs to the line break, which is written again as CR LF below; a CR elsewhere
        // in the line is encoded as =0D.
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray enc;
        qsizetype width = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // A blank or tab at the end of a line becomes =20 or =09, because mail transport may
            // strip trailing white space.
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, static_cast<char>(b));
            else
                piece = QByteArray("=") + hex[b >> 4] + hex[b & 15];
            // The soft break comes before the piece, so an =XX group is never torn apart. At width
            // 74 a three-character piece would reach 77 and moves to the next line; 75 characters
            // plus the "=" keep to the limit of 76.
            if (width + piece.size() > 75) {
                enc += "=\r\n";
                width = 0;
            }
            enc += piece;
            width += piece.size();
        }
        out += enc;
        if (li + 1 < lines.size())
            out += kCrLf;
    }
    return out;
}

// Each 57 input bytes fill one line of 76 characters. The last line also ends with CR LF, and
// empty input gives no line at all.
QByteArray TQyrMailMessage::Base64Lines(const QByteArray& ABytes)
{
    const QByteArray b64 = ABytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + kCrLf;
    return out;
}

QString TQyrMailMessage::EffectiveBoundary() const
{
    if (!Boundary.isEmpty())
        return Boundary;
    // Generated once and kept, since the header and the delimiters must show the same value. The
    // "=_" at its start cannot occur in quoted-printable or Base64 output.
    if (FBoundary.isEmpty())
        FBoundary = QStringLiteral("=_qyr_") + QUuid::createUuid().toString(QUuid::Id128);
    return FBoundary;
}

QByteArray TQyrMailMessage::AddressHeader(const QString& AList) const
{
    QList<QByteArray> parts;
    for (const QString& a : SplitAddresses(AList)) {
        const QString bare = BareAddress(a);
        // Without a "<" the index is -1 and left() returns the whole entry; the next condition
        // catches that case.
        QString name = a.left(a.lastIndexOf(QLatin1Char('<'))).trimmed();
        if (!a.contains(QLatin1Char('<')) || name.isEmpty()) {
            parts << (a.contains(QLatin1Char('<')) ? a.toUtf8() : bare.toUtf8());
            continue;
        }
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        // Encoded words are not recognised inside quotes, so a non-ASCII name is written unquoted.
        const QByteArray shown = IsAscii(name) ? QuotedParam(name) : EncodeWords(name);
        parts << shown + " <" + bare.toUtf8() + '>';
    }
    return parts.join(",\r\n ");
}

// The text part: its header fields go into AHeader, its body is returned.
QByteArray TQyrMailMessage::BodyPart(QByteArray& AHeader) const
{
    const QString charset = Charset.trimmed().isEmpty() ? QStringLiteral("utf-8") : Charset.trimmed();
    const TQyrEncoding encoding = TQyrEncoding::FromCodePage(charset);
    const QByteArray bytes = encoding.encode(CrLfLines(Text));
    QString cte = CanonicalEncoding(TransferEncoding);
    // Line breaks are removed for the test only, because IsAscii rejects them.
    if (cte.isEmpty())
        cte = IsAscii(QString(Text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))) ? QStringLiteral("7bit")
                                                                                       : QStringLiteral("quoted-printable");
    const QString type = ContentType.trimmed().isEmpty() ? QStringLiteral("text/plain") : ContentType.trimmed();
    AHeader += "Content-Type: " + type.toUtf8() + "; charset=" + charset.toUtf8() + kCrLf;
    AHeader += "Content-Transfer-Encoding: " + cte.toUtf8() + kCrLf;
    if (cte == u"quoted-printable")
        return QuotedPrintable(bytes) + kCrLf;
    if (cte == u"base64")
        return Base64Lines(bytes);
    return bytes + kCrLf;
}

QByteArray TQyrMailMessage::HeaderText() const
{
    QByteArray h;
    const QDateTime date = Date.isValid() ? Date : QDateTime::currentDateTime();
    // Minutes east of UTC; -210 gives the sign "-", 210 / 60 = 3 and 210 % 60 = 30, so "-0330".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    h += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")).toLatin1() + zone.toLatin1() + kCrLf;
    h += "From: " + AddressHeader(From) + kCrLf;
    if (!SplitAddresses(ReplyTo).isEmpty())
        h += "Reply-To: " + AddressHeader(ReplyTo) + kCrLf;
    if (!SplitAddresses(To).isEmpty())
        h += "To: " + AddressHeader(To) + kCrLf;
    if (!SplitAddresses(Cc).isEmpty())
        h += "Cc: " + AddressHeader(Cc) + kCrLf;
    h += "Subject: " + EncodeWords(Subject) + kCrLf;
    // The id is made on the first call and reused, so the header text and the built message carry
    // the same one. Its domain is what follows the first "@" of the sender.
    if (FMessageId.isEmpty()) {
        QString domain = BareAddress(From).section(QLatin1Char('@'), 1);
        if (domain.isEmpty() || !IsAscii(domain))
            domain = QStringLiteral("qyr.localhost");
        FMessageId = QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('@') + domain;
    }
    h += "Message-ID: <" + FMessageId.toUtf8() + '>' + kCrLf;
    h += "MIME-Version: 1.0" + kCrLf;
    // A message without attachments carries the fields of the text part in its main header; the
    // body returned here is discarded, and Build adds its own.
    if (Attachments.empty()) {
        QByteArray part;
        BodyPart(part);
        h += part;
    } else {
        h += "Content-Type: multipart/mixed; boundary=\"" + EffectiveBoundary().toUtf8() + '"' + kCrLf;
    }
    return h + kCrLf;
}

QByteArray TQyrMailMessage::Build() const
{
    QByteArray partHeader;
    const QByteArray body = BodyPart(partHeader);
    const QByteArray header = HeaderText();
    if (Attachments.empty())
        return header + body;
    const QByteArray dash = "--" + EffectiveBoundary().toUtf8();
    QByteArray m = header + "This is a multi-part message in MIME format." + kCrLf;
    // BodyPart ends its result with CR LF, which puts the next delimiter at the start of a line,
    // where it must stand.
    m += dash + kCrLf + partHeader + kCrLf + body;
    QMimeDatabase mimes;
    for (const TQyrMailAttachment& a : Attachments) {
        // The type comes from the name's extension alone, so no file needs to exist; an unknown
        // extension gives the general binary type.
        const QString type = mimes.mimeTypeForFile(a.Name, QMimeDatabase::MatchExtension).name();
        m += dash + kCrLf;
        m += "Content-Type: " + type.toUtf8() + "; " + FileNameParams("name", a.Name) + kCrLf;
        m += "Content-Transfer-Encoding: base64" + kCrLf;
        m += "Content-Disposition: attachment; " + FileNameParams("filename", a.Name) + kCrLf + kCrLf;
        m += Base64Lines(a.Data);
    }
    // The two dashes after the boundary mark the end of the last part.
    return m + dash + "--" + kCrLf;
}
