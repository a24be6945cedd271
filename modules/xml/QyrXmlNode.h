#pragma once
// The XML document model of the "xml" module: a tree of TQyrXmlNode objects
// built by a lenient single-pass scanner (QyrXmlParse, reached by scripts
// through TQyrXmlModule::Parse), a path lookup with an optional filter on a
// child's value (name[key=value]), writers for XML (flat or indented) and for
// JSON, and a search of an element's raw content in a text without building
// a tree (QyrXmlFindRaw).
//
// Texts are kept as written: attribute tokens, element values and "<!" parts
// are stored raw, without entities decoded or produced, and written back the
// same way.
//
// Memory: parsed nodes sit in the blocks of the document pool
// (base/QyrDocumentPool.h) with their names and values as pieces of the
// parsed text or UTF-8 bytes.
//
// Errors: the parser, the lookup and the raw search never fail; the writers
// raise the error of their text limit.
// Freeing and writing never recurse, so any depth of input is safe.
//
// Threads: a tree belongs to one thread at a time; trees share nothing but
// read-only text buffers.

#include "base/QyrDocumentPool.h"
#include "base/QyrNodeList.h"
#include "base/QyrTextLimit.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <new>

class TQyrDocumentWriter;

namespace QyrXmlMode {
enum TQyrXmlMode : uint8_t { xmFlat, xmFormatted, xmJsonFlat, xmJsonFormatted };
}
using QyrXmlMode::TQyrXmlMode;

class TQyrXmlNode
{
public:
    // A node without children; it is not entered into AParent's children
    // (AddChild does that).
    explicit TQyrXmlNode(TQyrXmlNode* AParent = nullptr) : FParent(AParent) {}
    ~TQyrXmlNode();

    TQyrXmlNode(const TQyrXmlNode&) = delete;
    TQyrXmlNode& operator=(const TQyrXmlNode&) = delete;
    // delete gives a parsed node back to its block.
    void operator delete(TQyrXmlNode* ANode, std::destroying_delete_t);

    // Creates a child named AName at the end of the children.
    TQyrXmlNode* AddChild(const QString& AName);
    void ClearChilds();

    // The node at APath below this node. Parts are cut at the separator's
    // first character outside square brackets; a part name[key=value] takes
    // the first child of exactly that name whose value at the key path equals
    // the value without regard to case; a plain part takes the first child of
    // that name without regard to case. ANode is written only on success.
    bool FindNode(const QString& APath, const QString& ASep, TQyrXmlNode*& ANode);

    // XML text of the subtree; callers pass level 0. The text is built in one
    // pass; past ALimit it raises the limit's error.
    QString GetText(TQyrXmlMode AMode, int ALevel = 0, const TQyrTextLimit& ALimit = TQyrTextLimit("XML")) const;
    // The same text as UTF-8 bytes, for a file or a peer: the pieces of a
    // UTF-8 document are copied through unchanged.
    QByteArray GetTextUtf8(TQyrXmlMode AMode, int ALevel = 0, const TQyrTextLimit& ALimit = TQyrTextLimit("XML")) const;
    // JSON text of the subtree; callers pass level 0 and an empty run name.
    QString GetJsonText(TQyrXmlMode AMode, int ALevel = 0, const QString& AArrayName = QString(),
                        const TQyrTextLimit& ALimit = TQyrTextLimit("XML")) const;

    int ChildCount() const { return static_cast<int>(FChilds.size()); }
    // Null for an index outside the children.
    TQyrXmlNode* Child(int AIndex) const
    {
        return AIndex >= 0 && AIndex < ChildCount() ? FChilds[static_cast<size_t>(AIndex)] : nullptr;
    }
    TQyrXmlNode* Parent() const { return FParent; }
    // Name and value as independent copies.
    QString Name() const { return NameView().toString(); }
    QString Value() const { return ValueView().toString(); }
    void SetValue(const QString& AValue) { FValue.SetOwn(FFlags, fValueOwn, AValue); }
    bool NameIs(const QString& AName) const { return QAnyStringView::compare(NameView(), AName) == 0; }
    // Views for comparing in place; valid while the node lives unchanged. A
    // piece of a UTF-8 document is a UTF-8 view.
    QAnyStringView NameView() const { return FName.View(FFlags, fNameOwn, Block()); }
    QAnyStringView ValueView() const { return FValue.View(FFlags, fValueOwn, Block()); }
    // Attribute tokens as written, and the "<!" parts met at this node.
    QStringList Properties() const;
    QStringList Additional() const;

private:
    template <class TChar>
    friend class TQyrXmlTreeScan;
    QYR_DOCUMENT_POOL_FRIENDS

    struct TExtras
    {
        // The attribute tokens as one piece of the start tag: the tokens
        // joined by the single blanks that ended them, where they are no
        // piece of the document (fPropertyPiece).
        QString PropertyText;
        bool HasProperties = false;
        QStringList Additional;
    };
    // fPropertyPiece: the attribute tokens are the FPropertyLen units of the
    // document that follow the name piece and its blank, so most elements
    // with attributes need no extras.
    enum : uint8_t { fNameOwn = 2, fValueOwn = 4, fPropertyPiece = 8 };
    bool HasProperties() const { return (FFlags & fPropertyPiece) || (FExtras && FExtras->HasProperties); }
    QAnyStringView PropertyView() const;
    TExtras& Extras();
    const TQyrDocumentBlock* Block() const { return (FFlags & kQyrPooled) ? QyrBlockOf(this) : nullptr; }
    bool HasValue() const { return !FValue.IsEmpty(FFlags, fValueOwn); }
    void AppendJson(TQyrDocumentWriter& AOut, TQyrXmlMode AMode, int ALevel, const QString& AArrayName) const;
    // Writes the subtree as XML into AOut.
    void Write(TQyrDocumentWriter& AOut, TQyrXmlMode AMode, int ALevel) const;

    TQyrNodeList<TQyrXmlNode> FChilds;  // owned, document order
    std::unique_ptr<TExtras> FExtras;   // only for nodes that have attributes or "<!" parts
    TQyrXmlNode* FParent = nullptr;
    TQyrDocumentText FName{};
    TQyrDocumentText FValue{};
    uint8_t FFlags = 0;
    uint16_t FSlot = 0;  // index in the block of a parsed node
    uint32_t FPropertyLen = 0;
};

// Replaces the children and "<!" parts of ARoot by those read from AXml (one
// pass, never fails). A closing tag or "/>" that would step above ARoot is
// passed over.
void QyrXmlParse(TQyrXmlNode* ARoot, const QString& AXml);
// The same from the bytes of a UTF-8 document: the nodes point into the
// bytes, which they keep, and convert names and values when read.
void QyrXmlParseUtf8(TQyrXmlNode* ARoot, const QByteArray& AXml);

// The raw content of the first element at APath (parts separated by ASep) in
// AText, found by one scan without building a tree; empty when none. With
// ACaseInsensitive the path is compared without regard to case.
QString QyrXmlFindRaw(const QString& AText, const QString& APath, QChar ASep, bool ACaseInsensitive);
