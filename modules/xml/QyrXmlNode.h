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
// Errors: the parser, the lookup and the raw search never fail; the writers
// raise the error of their text limit.
// Freeing and writing never recurse, so any depth of input is safe.
//
// Threads: a tree belongs to one thread at a time; trees share nothing but
// read-only text buffers.

#include "base/QyrNodeList.h"
#include "base/QyrTextLimit.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>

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
    QString Name() const;
    QString Value() const;
    void SetValue(const QString& AValue) { FValue = AValue; }
    bool NameIs(const QString& AName) const { return FName == AName; }
    // Views for comparing in place; valid while the node lives unchanged.
    QStringView NameView() const { return FName; }
    QStringView ValueView() const { return FValue; }
    // Attribute tokens as written, and the "<!" parts met at this node.
    QStringList Properties() const;
    QStringList Additional() const;

private:
    friend void QyrXmlParse(TQyrXmlNode* ARoot, const QString& AXml);
    struct TExtras
    {
        // The attribute tokens as one piece of the start tag: the tokens
        // joined by the single blanks that ended them.
        QString PropertyText;
        bool HasProperties = false;
        QStringList Additional;
    };
    TExtras& Extras();
    void AppendJson(QString& AOut, TQyrXmlMode AMode, int ALevel, const QString& AArrayName,
                    const TQyrTextLimit& ALimit) const;

    TQyrNodeList<TQyrXmlNode> FChilds;  // owned, document order
    std::unique_ptr<TExtras> FExtras;   // only for nodes that have attributes or "<!" parts
    TQyrXmlNode* FParent = nullptr;
    QString FValue;
    QString FName;
};

// Replaces the children and "<!" parts of ARoot by those read from AXml (one
// pass, never fails). A closing tag or "/>" that would step above ARoot is
// passed over.
void QyrXmlParse(TQyrXmlNode* ARoot, const QString& AXml);

// The raw content of the first element at APath (parts separated by ASep) in
// AText, found by one scan without building a tree; empty when none. With
// ACaseInsensitive the path is compared without regard to case.
QString QyrXmlFindRaw(const QString& AText, const QString& APath, QChar ASep, bool ACaseInsensitive);
