#pragma once
// A mail message in MIME form, built from the fields of #email_send: header
// (Date, From, Reply-To, To, Cc, Subject, Message-ID, MIME-Version), a text
// body in its character set and transfer encoding, and attachments in Base64
// inside multipart/mixed. Non-ASCII subjects, display names and attachment
// names are encoded (RFC 2047 words, RFC 2231 file names); lines end in
// CR LF. Bcc goes into the envelope only, never into the header.
//
// Errors: Fault() names the first field that cannot go into a header (CR or
// LF in an address, the subject or a content field, an unknown character set
// or transfer encoding); Build() must not be called while it is not empty.
// Any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

struct TQyrMailAttachment
{
    QString Name;      // the name the receiver sees (no folder)
    QByteArray Data;
};

class TQyrMailMessage
{
public:
    QString From;
    QString ReplyTo;
    QString To;
    QString Cc;
    QString Bcc;
    QString Subject;
    QString Text;
    QString ContentType;        // of the text; empty: text/plain
    QString Charset;            // of the text; empty: utf-8
    QString TransferEncoding;   // of the text; empty: 7bit for ASCII, else quoted-printable
    std::vector<TQyrMailAttachment> Attachments;
    QDateTime Date;             // invalid: now
    QString Boundary;           // empty: a random one

    QString Fault() const;
    // The header block, ended by the empty line.
    QByteArray HeaderText() const;
    QByteArray Build() const;
    // The bare addresses of To, Cc and Bcc, in that order.
    QStringList Recipients() const;

    // An address list split at "," and ";" outside quotes and angle brackets,
    // each entry trimmed, empty ones dropped.
    static QStringList SplitAddresses(const QString& AList);
    // "Name <a@b>" → "a@b"; anything else trimmed.
    static QString BareAddress(const QString& AAddress);
    // Words of RFC 2047 (UTF-8, Base64) for a text with non-ASCII characters;
    // ASCII text as it is.
    static QByteArray EncodeWords(const QString& AText);
    static QByteArray QuotedPrintable(const QByteArray& ABytes);
    // Base64 in lines of 76 characters, each ended by CR LF.
    static QByteArray Base64Lines(const QByteArray& ABytes);

private:
    QByteArray BodyPart(QByteArray& AHeader) const;
    QString EffectiveBoundary() const;
    QByteArray AddressHeader(const QString& AList) const;
    mutable QString FBoundary;
    mutable QString FMessageId;
};
