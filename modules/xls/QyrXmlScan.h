#pragma once
// A small pull scanner for the bulk parts of a workbook (worksheets, shared
// strings): start tags with their attributes, end tags and the text of
// elements, read straight from the UTF-8 bytes without building a string
// per token. It takes well-formed XML as those parts are written (no DTD,
// no entity declarations); comments, processing instructions and CDATA
// sections are understood. Names are local names (a "x:" prefix is
// dropped). A document that breaks off or has a broken tag gives the token
// Error, with a message saying where.
//
// A document may be fed in pieces (Feed): a piece ends between tags, and
// at its end Next gives NeedMore until the next piece comes; elements read
// with ReadText, ReadRawText and Skip must lie within one piece.
//
// Plain data, no exceptions; one thread at a time.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

class TQyrXmlScan
{
public:
    enum class TToken { Start, End, EndOfDocument, Error, NeedMore };

    // The bytes must outlive the scanner.
    explicit TQyrXmlScan(QByteArrayView AData) : FData(AData), FPos(0) {}

    // The next piece of the document, when the last one is used up; AMore:
    // more pieces follow. The bytes must stay while the piece is scanned.
    void Feed(QByteArrayView AData, bool AMore)
    {
        FBase += FData.size();
        FData = AData;
        FPos = 0;
        FMore = AMore;
    }
    // The piece being scanned.
    QByteArrayView Data() const { return FData; }

    // The next start or end tag; text between tags is passed over. A
    // self-closing tag gives Start and then End.
    TToken Next();

    // The local name of the last tag.
    QByteArrayView Name() const { return FName; }
    bool IsName(const char* ALocalName) const { return SameName(FName, ALocalName); }
    // The raw value of an attribute of the last start tag (by local name),
    // entities not yet decoded; empty when missing.
    QByteArrayView Attr(const char* ALocalName) const;
    bool HasAttr(const char* ALocalName) const;
    // Decodes entities and character references of an attribute value or text.
    static QString Decode(QByteArrayView ARaw);

    // After a Start: the text of the element up to its end tag, decoded;
    // child elements are passed over (their text counts). The end tag is
    // consumed. Empty for a self-closing tag.
    QString ReadText();
    // The same, undecoded bytes (for numbers, which hold no entities).
    QByteArrayView ReadRawText();
    // After a Start: passes over the element and its children.
    void Skip();

    const QString& Error() const { return FError; }

private:
    struct TAttr
    {
        QByteArrayView Name;
        QByteArrayView Value;
    };

    // AName equals the terminated AWant: compared in place, without first
    // measuring AWant (a sheet asks this several times for every cell).
    static bool SameName(QByteArrayView AName, const char* AWant)
    {
        const char* name = AName.data();
        const qsizetype size = AName.size();
        for (qsizetype i = 0; i < size; ++i) {
            if (AWant[i] == '\0' || AWant[i] != name[i])
                return false;
        }
        return AWant[size] == '\0';
    }
    TToken Fail(const char* AWhy);
    bool SkipPast(QByteArrayView ATerminator);
    static QByteArrayView LocalName(QByteArrayView AName);

    QByteArrayView FData;
    qsizetype FPos;
    qint64 FBase = 0;  // bytes of the pieces before this one
    bool FMore = false;
    QByteArrayView FName;
    std::array<TAttr, 16> FAttrs{};
    int FAttrCount = 0;
    bool FPendingEnd = false;
    int FDepth = 0;
    QString FError;
    QByteArray FBuffer;
};
