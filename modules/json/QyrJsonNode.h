#pragma once
// The JSON document model of the "json" module: a tree of TQyrJsonNode
// objects, the lenient single-pass parser (QyrJsonParse, reached by scripts
// through TQyrJsonModule::Parse), the path lookup that can create what is
// missing, the value model that types a text, the flat and indented writer,
// and the merge of one tree into another.
//
// The dialect is our own and part of the contract with our peers: texts are
// kept raw (no escapes decoded or written), negative numbers are strings,
// dates are written without quotes as "dd.mm.yyyy", and numbers pass the
// regional format (the writer turns the decimal comma into a point, the
// reader a point into the comma).
//
// Errors: GetChild and a path index past the end raise EQyrError "List index
// out of bounds (n)"; GetText raises the error of its text limit; Merge raises "Das darf nicht sein" for an array element
// that is no object. The parser never fails. Freeing, writing, merging and
// looking up never recurse, so any depth of input is safe.
//
// Memory: a parsed document is millions of nodes, kept in the blocks of the
// document pool (base/QyrDocumentPool.h) with their names and texts as
// pieces of the parsed text or UTF-8 bytes; a node that outlives its
// document keeps its block and the document alive.
//
// Threads: a tree belongs to one thread at a time; nothing is shared between
// trees except read-only text buffers and the blocks' counts (atomic).

#include "base/QyrDocumentPool.h"
#include "base/QyrNodeList.h"
#include "base/QyrTextLimit.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <new>

class TQyrDocumentWriter;


namespace QyrJsonType {
enum TQyrJsonType : uint8_t { jtSimple, jtObject, jtArray };
}
using QyrJsonType::TQyrJsonType;

namespace QyrJsonDataType {
enum TQyrJsonDataType : uint8_t { jdNull, jdString, jdInt, jdFloat, jdDate, jdDateTime, jdFalse, jdTrue };
}
using QyrJsonDataType::TQyrJsonDataType;

namespace QyrJsonMode {
enum TQyrJsonMode : uint8_t { jmFlat, jmFormatted, jmXmlFlat, jmXmlFormatted };
}
using QyrJsonMode::TQyrJsonMode;

class TQyrJsonNode
{
public:
    // A simple null node; with a parent it is appended to the parent's children.
    explicit TQyrJsonNode(TQyrJsonNode* AParent = nullptr);
    // Frees the whole subtree (without recursion). The node must no longer
    // be held by a parent (see Detach).
    ~TQyrJsonNode();

    TQyrJsonNode(const TQyrJsonNode&) = delete;
    TQyrJsonNode& operator=(const TQyrJsonNode&) = delete;
    // delete gives a parsed node back to its block.
    void operator delete(TQyrJsonNode* ANode, std::destroying_delete_t);

    // The node at APath below this node; parts are separated by ASep (one
    // character; the rest of a longer separator belongs to the next part).
    // Children of an array are found by 0-based index, members by name
    // without regard to case. With AAdd every missing part is created (its
    // holder becomes an object). ANode is written only when true is returned.
    // An index past the last element raises the index error.
    bool FindNode(const QString& APath, const QString& ASep, TQyrJsonNode*& ANode, bool AAdd);

    TQyrJsonNode* GetChild(int AIndex) const;  // raises the index error
    int ChildCount() const { return static_cast<int>(FChilds.size()); }
    TQyrJsonNode* Parent() const { return FParent; }

    // JSON text of the subtree; callers pass level 0. The text is built in
    // one pass; past ALimit it raises the limit's error.
    QString GetText(TQyrJsonMode AMode, int ALevel = 0, const TQyrTextLimit& ALimit = TQyrTextLimit("JSON")) const;
    // The same text as UTF-8 bytes, for a file or a peer: the pieces of a
    // UTF-8 document are copied through unchanged.
    QByteArray GetTextUtf8(TQyrJsonMode AMode, int ALevel = 0,
                           const TQyrTextLimit& ALimit = TQyrTextLimit("JSON")) const;
    // The value of a simple node as text (regional number and date format).
    QString GetValueText() const;
    // Sets the value: as a string when AIsString, else typed from the text.
    void SetValueText(const QString& AText, bool AIsString);
    // Moves the content of ARoot into this tree (ARoot keeps what stays).
    void Merge(TQyrJsonNode* ARoot, bool AMergeOverwrite);
    // Debug listing of the subtree, appended to AList.
    void WriteDebugText(QStringList& AList) const;

    // Frees every child.
    void ClearChilds();
    // Takes the node out of its parent's children (the caller then owns it).
    void Detach();
    // Appends ANode (without parent) as the last child.
    void AppendChild(TQyrJsonNode* ANode);

    // Name and string value as independent copies.
    QString Name() const;
    void SetName(const QString& AName);
    QString Value() const;
    // Sets the text only; a number of the node stays.
    void SetValue(const QString& AValue);
    // True when the name equals AName without regard to case (no copy).
    bool NameIs(const QString& AName) const;
    bool HasName() const
    {
        return (FFlags & fNameBoxed) ? !FValue.NameBox->Name.isEmpty() : (FFlags & fNamePiece) != 0;
    }
    TQyrJsonType NodeType() const { return FNodeType; }
    void SetNodeType(TQyrJsonType AType) { FNodeType = AType; }
    TQyrJsonDataType DataType() const { return FDataType; }
    // A number type taken on without a number gives 0.
    void SetDataType(TQyrJsonDataType AType);
    // The number of jdInt and jdFloat, the day count of jdDate and
    // jdDateTime; 0 for the other types.
    double ValueNumber() const;
    // The exact integer of jdInt; 0 for the other types.
    qint64 ValueInt() const { return FDataType == QyrJsonDataType::jdInt ? Number().Int : 0; }

private:
    friend class TQyrJsonPool;
    template <class TChar>
    friend class TQyrJsonScan;
    QYR_DOCUMENT_POOL_FRIENDS

    union TNumber
    {
        double Float;  // jdFloat, jdDate, jdDateTime
        qint64 Int;    // jdInt
    };
    using TText = TQyrDocumentText;
    // A node holds either a text or a number in one place: a text (piece or
    // own) for the types without a number, the number for the number types
    // while the text is empty, and a box with both when a number type keeps
    // an older text (typing a value leaves its text as it was).
    struct TBox
    {
        QString Text;
        TNumber Number;
    };
    struct TNameBox;
    union TValue
    {
        TText Text;
        TNumber Number;
        TBox* Box;
        TNameBox* NameBox;  // fNameBoxed: the node's own name and its value
    };
    // A parsed name is the piece of the document from FNamePos up to the
    // next quote (names are read up to the next quote, without escapes), so
    // a parsed node keeps 32 bytes; a name set from outside moves the value
    // into a box beside it.
    struct TNameBox
    {
        QString Name;
        TValue Value;
    };
    enum : uint8_t { fNamePiece = 2, fValueOwn = 4, fBoxed = 8, fNameBoxed = 16 };
    // The value, in the node or beside its own name.
    TValue& Val() { return (FFlags & fNameBoxed) ? FValue.NameBox->Value : FValue; }
    const TValue& Val() const { return (FFlags & fNameBoxed) ? FValue.NameBox->Value : FValue; }
    static bool IsNumberType(TQyrJsonDataType AType)
    {
        return AType == QyrJsonDataType::jdInt || AType == QyrJsonDataType::jdFloat ||
               AType == QyrJsonDataType::jdDate || AType == QyrJsonDataType::jdDateTime;
    }
    // The number of a number type.
    TNumber Number() const { return (FFlags & fBoxed) ? Val().Box->Number : Val().Number; }
    // The value becomes an empty text: a box or a number goes.
    void ValueToText();
    // A number type with its number; the text stays.
    void SetNumber(TQyrJsonDataType AType, TNumber ANumber);
    // A type without a number (null, booleans); the text stays.
    void SetPlainType(TQyrJsonDataType AType);

    // Names and texts: a piece of a UTF-8 document is a UTF-8 view,
    // converted when read.
    QAnyStringView NameView() const;
    // The name as the piece at APos of the node's document (ALen units up to
    // the closing quote), or else a copy of AView.
    void SetNamePiece(const void* ASource, QAnyStringView AView, qsizetype APos, qsizetype ALen);
    QAnyStringView ValueView() const;
    void CopyValue(const TQyrJsonNode& AFrom);
    // What typing a text looks at: the counts of the characters that decide
    // its type, and whether it holds a bracket (no such text converts).
    struct TTokenCounts
    {
        qsizetype Digits = 0, Commas = 0, Points = 0, Minus = 0, Colons = 0, Closers = 0;
        void Add(char16_t AChar);
    };
    // Types a text that came without quotes; false (and nothing set) when it
    // is a plain string.
    bool SetTypedValue(const QString& AText);
    bool SetTypedValue(const QString& AText, const TTokenCounts& ACounts);
    // The block of a parsed node, null for one made with new.
    const TQyrDocumentBlock* Block() const { return (FFlags & kQyrPooled) ? QyrBlockOf(this) : nullptr; }
    void AppendValue(TQyrDocumentWriter& AOut) const;
    // Writes the subtree into AOut.
    void Write(TQyrDocumentWriter& AOut, TQyrJsonMode AMode, int ALevel) const;

    void ReleaseChilds();

    TQyrNodeList<TQyrJsonNode> FChilds;  // owned
    TQyrJsonNode* FParent = nullptr;
    TValue FValue{};
    uint32_t FNamePos = 0;  // fNamePiece
    uint8_t FFlags = 0;
    TQyrJsonType FNodeType : 2 = QyrJsonType::jtSimple;
    TQyrJsonDataType FDataType : 3 = QyrJsonDataType::jdNull;
    uint16_t FSlot = 0;  // index in the block of a parsed node
};

// Replaces the children of ARoot by the tree read from AJson (one pass, never
// fails: malformed input keeps what could be read). A closer or comma that
// would step above ARoot ends the scan.
void QyrJsonParse(TQyrJsonNode* ARoot, const QString& AJson);
// The same from the bytes of a UTF-8 document (a file, an answer of a peer):
// the nodes point into the bytes, which they keep, and convert their names
// and texts when read, so the document takes no second, wider copy.
void QyrJsonParseUtf8(TQyrJsonNode* ARoot, const QByteArray& AJson);

// The list's index error, "List index out of bounds (n)".
[[noreturn]] void QyrJsonIndexError(qint64 AIndex);
