/*
 * Turns JSON text into a tree of nodes, looks up and changes values in that tree, and writes it
 * back out. Parsing runs from QyrJsonParse or QyrJsonParseUtf8 through one forward scan, which
 * takes nodes from a pool and passes unquoted tokens to SetTypedValue, the same typing that
 * SetValueText uses. A node keeps its text, number or box in one union, and FFlags and FDataType
 * together tell which of them is there. Any change of type therefore has to bring the union into
 * the matching state first, through ValueToText, SetNumber or SetPlainType. Release, lookup and
 * writing keep their own stack or loop, so nesting depth costs heap and not call stack.
 */
#include "modules/json/QyrJsonNode.h"

#include "base/QyrDocumentWriter.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrSharedText.h"
#include "base/QyrText.h"

#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace QyrJsonType;
using namespace QyrJsonDataType;
using namespace QyrJsonMode;

namespace {

// Adds something in jmFormatted only, two blanks per level, so level 3 gives 6. The level is
// widened before the product, which keeps the multiplication out of int range limits.
void AppendIndent(TQyrDocumentWriter& AOut, TQyrJsonMode AMode, int ALevel)
{
    if (AMode == jmFormatted)
        AOut.AppendLineIndent(2 * qsizetype(ALevel));
}

// The 0-based index of an array path part; -1 when it is no number.
qint64 PathIndex(QStringView APart)
{
    // A negative number such as "-5" comes back as it is, so callers have to test for ix >= 0 and
    // not just for -1.
    bool ok = false;
    const qint64 ix = APart.toLongLong(&ok, 10);
    return ok ? ix : -1;
}

const QString& DateFormat()
{
    static const QString f = QStringLiteral("dd.mm.yyyy");
    return f;
}

const QString& DateTimeFormat()
{
    // In this format language "nn" stands for minutes, because "mm" is already the month.
    static const QString f = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    return f;
}

}  // namespace

void QyrJsonIndexError(qint64 AIndex)
{
    throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

// ===========================================================================
// The pool of a parse

static_assert(sizeof(TQyrJsonNode) <= 32, "a parsed document holds millions of nodes");
// FSlot is a uint16_t, so slots run from 0 to 65535, which is exactly 65536 nodes.
static_assert(TQyrDocumentPool<TQyrJsonNode>::kMaxNodesPerBlock <= 65536, "a block index fits FSlot");

// Hands out the nodes of one parse, each a child of the innermost open node.
class TQyrJsonPool : public TQyrDocumentPool<TQyrJsonNode>
{
public:
    using TQyrDocumentPool::TQyrDocumentPool;

    // A new simple null node appended to the children of AParent, the
    // innermost open node.
    TQyrJsonNode* New(TQyrJsonNode* AParent)
    {
        // The new node knows its parent at once, but the parent's FChilds gets it only when the
        // parent is closed on the Childs stack. Code that runs during a scan can follow FParent
        // upwards but must not expect to find the node from above.
        TQyrJsonNode* node = TQyrDocumentPool::New();
        node->FParent = AParent;
        try {
            Childs.Add(node);
        } catch (...) {
            // A node that could not be recorded as a child would belong to nobody, so it goes back
            // to the pool before the error travels on.
            Undo(node);
            throw;
        }
        return node;
    }

    // Collects the children of the nodes that are still open; Open and Close have to pair up with
    // the brackets of the text.
    TQyrChildStack<TQyrJsonNode> Childs;
};

// ===========================================================================
// Life cycle

TQyrJsonNode::TQyrJsonNode(TQyrJsonNode* AParent) : FParent(AParent)
{
    if (AParent)
        AParent->FChilds.push_back(this);
}

TQyrJsonNode::~TQyrJsonNode()
{
    // The order matters. ValueToText frees a box and replaces number bits by an empty piece, so
    // that Clear then looks at a real text. The name box goes last because Val() reads the value
    // through it.
    ReleaseChilds();
    ValueToText();
    Val().Text.Clear(FFlags, fValueOwn);
    if (FFlags & fNameBoxed)
        delete FValue.NameBox;
}

void TQyrJsonNode::operator delete(TQyrJsonNode* ANode, std::destroying_delete_t)
{
    // A destroying delete receives the node while it is still alive, without its destructor having
    // run, so the pool code can still read the node's flags and slot.
    QyrDeletePooled(ANode);
}

void TQyrJsonNode::ReleaseChilds()
{
    if (FChilds.empty())
        return;
    // The descendants are moved to a list on the heap. Each node loses its children before it is
    // deleted, so the ReleaseChilds call in its destructor returns at once and a deep tree does
    // not recurse.
    std::vector<TQyrJsonNode*> pending(FChilds.begin(), FChilds.end());
    FChilds.clear();
    while (!pending.empty()) {
        TQyrJsonNode* node = pending.back();
        pending.pop_back();
        if (!node->FChilds.empty()) {
            pending.insert(pending.end(), node->FChilds.begin(), node->FChilds.end());
            node->FChilds.clear();
        }
        delete node;
    }
}

void TQyrJsonNode::ClearChilds()
{
    ReleaseChilds();
}

void TQyrJsonNode::Detach()
{
    // Without a parent there is nothing to do. Otherwise only the pointer leaves the list, found
    // by a search from the back, and the order of the remaining siblings stays.
    if (!FParent)
        return;
    auto& list = FParent->FChilds;
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == this) {
            list.erase_at(i);
            break;
        }
    }
    FParent = nullptr;
}

void TQyrJsonNode::AppendChild(TQyrJsonNode* ANode)
{
    // Any former parent is not told about the move. A node that still hangs in another list needs
    // Detach first, or both lists would own it and free it twice.
    ANode->FParent = this;
    FChilds.push_back(ANode);
}

TQyrJsonNode* TQyrJsonNode::GetChild(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ChildCount())
        QyrJsonIndexError(AIndex);
    return FChilds[static_cast<size_t>(AIndex)];
}

// ===========================================================================
// Names and texts

QAnyStringView TQyrJsonNode::ValueView() const
{
    // The box is tested before the type because a boxed number has a text as well. An unboxed
    // number has none, and its bits must not be read as a piece.
    if (FFlags & fBoxed)
        return QStringView(Val().Box->Text);
    if (IsNumberType(FDataType))
        return QStringView();
    return Val().Text.View(FFlags, fValueOwn, Block());
}

void TQyrJsonNode::ValueToText()
{
    // A box or a bare number ends as the empty piece, and a number type falls back to jdNull. A
    // plain text without a box stays untouched, so callers that want it gone have to clear or
    // overwrite it afterwards.
    if (FFlags & fBoxed) {
        delete Val().Box;
        FFlags &= ~fBoxed;
        Val().Text.Piece = {0, 0};
    } else if (IsNumberType(FDataType)) {
        Val().Text.Piece = {0, 0};
    }
    if (IsNumberType(FDataType))
        FDataType = jdNull;
}

void TQyrJsonNode::SetNumber(TQyrJsonDataType AType, TNumber ANumber)
{
    // An existing box is reused even if the current type is not a number, since SetPlainType
    // leaves boxes in place.
    if (FFlags & fBoxed) {
        Val().Box->Number = ANumber;
    } else if (IsNumberType(FDataType)) {
        Val().Number = ANumber;
    } else if (Val().Text.IsEmpty(FFlags, fValueOwn)) {
        // An empty text may still own a string object, which has to be released before the number
        // takes its place in the union.
        Val().Text.Clear(FFlags, fValueOwn);
        Val().Number = ANumber;
    } else {
        // Text and number are both needed now. The text is copied before Clear releases it, and
        // the box pointer is stored only after that. A node with text "abc" that becomes jdInt 12
        // ends as a box of "abc" and 12.
        auto* box = new TBox{ValueView().toString(), ANumber};
        Val().Text.Clear(FFlags, fValueOwn);
        Val().Box = box;
        FFlags |= fBoxed;
    }
    FDataType = AType;
}

void TQyrJsonNode::SetPlainType(TQyrJsonDataType AType)
{
    // The type says what an unboxed union holds, so the number bits have to become an empty piece
    // before a type without a number is set. A box stays, and its text remains readable.
    if (!(FFlags & fBoxed) && IsNumberType(FDataType))
        Val().Text.Piece = {0, 0};
    FDataType = AType;
}

void TQyrJsonNode::SetDataType(TQyrJsonDataType AType)
{
    // A node coming from a type without a number gets TNumber{}, which is 0, while its text is
    // kept by SetNumber.
    if (IsNumberType(AType) && !IsNumberType(FDataType))
        SetNumber(AType, TNumber{});
    else if (IsNumberType(AType))
        FDataType = AType;
    else
        SetPlainType(AType);
}

void TQyrJsonNode::SetValue(const QString& AValue)
{
    if (FFlags & fBoxed) {
        Val().Box->Text = AValue;
    } else if (IsNumberType(FDataType)) {
        // An empty text is what an unboxed number already stands for, so no box is made. Otherwise
        // the number is read into the new box before the pointer overwrites it.
        if (!AValue.isEmpty()) {
            Val().Box = new TBox{AValue, Val().Number};
            FFlags |= fBoxed;
        }
    } else {
        Val().Text.SetOwn(FFlags, fValueOwn, AValue);
    }
}

void TQyrJsonNode::CopyValue(const TQyrJsonNode& AFrom)
{
    // Brings the own value into text form first, because each branch below works on Val().Text.
    // The branches copy the text alone; type and number follow at the end.
    ValueToText();
    if (AFrom.FFlags & fBoxed) {
        Val().Text.SetOwn(FFlags, fValueOwn, AFrom.Val().Box->Text);
    } else if (IsNumberType(AFrom.FDataType)) {
        Val().Text.Clear(FFlags, fValueOwn);
    } else if (AFrom.FFlags & fValueOwn) {
        // An owned string is taken over as a string; only pieces refer to a document block.
        Val().Text.SetOwn(FFlags, fValueOwn, *AFrom.Val().Text.Own);
    } else if (AFrom.Val().Text.Piece.Len == 0) {
        // Handled before the block is used, because a node made with new has no block and Block()
        // gives null for it.
        Val().Text.Clear(FFlags, fValueOwn);
    } else {
        const TQyrDocumentBlock* block = AFrom.Block();
        const auto piece = AFrom.Val().Text.Piece;
        Val().Text.Set(FFlags, fValueOwn, Block(), block->Source(), block->View(piece.Pos, piece.Len), piece.Pos,
                        piece.Len);
    }
    // SetNumber runs after the text is in place, so a source with both text and number gives a box
    // here too.
    if (IsNumberType(AFrom.FDataType))
        SetNumber(AFrom.FDataType, AFrom.Number());
    else
        FDataType = AFrom.FDataType;
}

QAnyStringView TQyrJsonNode::NameView() const
{
    if (FFlags & fNameBoxed)
        return QStringView(FValue.NameBox->Name);
    if (!(FFlags & fNamePiece))
        return QStringView();
    // Only the start of the name is stored; its end is found again at the next quote on each call.
    // The piece is therefore valid only for a name that is directly followed by its closing quote
    // in the document.
    return QyrBlockOf(this)->ViewUpTo(FNamePos, '"');
}

void TQyrJsonNode::SetName(const QString& AName)
{
    if (FFlags & fNameBoxed) {
        FValue.NameBox->Name = AName;
        return;
    }
    // The name is dropped first, so an empty AName leaves the node nameless without a box. An
    // existing box is kept even for an empty name, and HasName looks into it for that reason.
    FFlags &= ~fNamePiece;
    if (AName.isEmpty())
        return;
    // The union is copied into the box bit by bit, so ownership of a text or value box moves along
    // with it. Once fNameBoxed is set, Val() leads to that copy and FValue holds just the box
    // pointer.
    FValue.NameBox = new TNameBox{AName, FValue};
    FFlags |= fNameBoxed;
}

void TQyrJsonNode::SetNamePiece(const void* ASource, QAnyStringView AView, qsizetype APos, qsizetype ALen)
{
    // A piece needs a pooled node of the very same document and a start that fits 32 bits. In
    // other cases the name is copied. An empty name must not become a piece, since HasName takes
    // fNamePiece alone as proof of a name.
    if (ALen > 0 && !(FFlags & fNameBoxed) && (FFlags & kQyrPooled) && APos <= qsizetype(UINT32_MAX) &&
        QyrBlockOf(this)->Source() == ASource) {
        FNamePos = static_cast<uint32_t>(APos);
        FFlags |= fNamePiece;
        return;
    }
    SetName(ALen > 0 ? AView.toString() : QString());
}

QString TQyrJsonNode::Name() const
{
    return NameView().toString();
}

QString TQyrJsonNode::Value() const
{
    return ValueView().toString();
}

bool TQyrJsonNode::NameIs(const QString& AName) const
{
    return QyrSameNameNoCase(NameView(), AName);
}

// ===========================================================================
// Values

double TQyrJsonNode::ValueNumber() const
{
    switch (FDataType) {
    case jdInt:
        return static_cast<double>(Number().Int);
    case jdFloat:
    case jdDate:
    case jdDateTime:
        return Number().Float;
    default:
        return 0;
    }
}

void TQyrJsonNode::SetValueText(const QString& AText, bool AIsString)
{
    // Typing leaves an earlier text in place. After "abc" as a string and then "12" to be typed,
    // the node is jdInt 12, GetValueText gives "12" and Value still gives "abc". The string branch
    // starts from a text state because SetOwn works on one.
    if (AIsString || !SetTypedValue(AText)) {
        ValueToText();
        Val().Text.SetOwn(FFlags, fValueOwn, AText);
        FDataType = jdString;
    }
}

void TQyrJsonNode::TTokenCounts::Add(char16_t AChar)
{
    // Letters, blanks and other characters are not counted, so they have no influence on the type
    // that the counts choose.
    switch (AChar) {
    case u',': ++Commas; break;
    case u'.': ++Points; break;
    case u'-': ++Minus; break;
    case u':': ++Colons; break;
    case u'}':
    case u']': ++Closers; break;
    default:
        if (AChar >= u'0' && AChar <= u'9')
            ++Digits;
    }
}

bool TQyrJsonNode::SetTypedValue(const QString& AText)
{
    TTokenCounts counts;
    for (const QChar c : AText)
        counts.Add(c.unicode());
    return SetTypedValue(AText, counts);
}

bool TQyrJsonNode::SetTypedValue(const QString& AText, const TTokenCounts& ACounts)
{
    // The words are compared before the counts are used. They go through SetPlainType, which keeps
    // an older text of the node.
    if (AText.isEmpty() || SameText(AText, QStringLiteral("null"))) {
        SetPlainType(jdNull);
        return true;
    }
    const qsizetype digits = ACounts.Digits, commas = ACounts.Commas, points = ACounts.Points, minus = ACounts.Minus,
                    colons = ACounts.Colons;
    if (SameText(AText, QStringLiteral("false"))) {
        SetPlainType(jdFalse);
        return true;
    }
    if (SameText(AText, QStringLiteral("true"))) {
        SetPlainType(jdTrue);
        return true;
    }
    // A text with a bracket in it reads as no number or date: its type still
    // follows the counts, its value is 0 without a look at the whole text (a
    // closer ends the stray token of each enclosing object, so deep input
    // would otherwise be read again and again).
    const bool convertible = ACounts.Closers == 0;
    const bool none = commas == 0 && points == 0 && minus == 0 && colons == 0;
    // The counts alone choose the type, and a failed conversion does not fall through to a string.
    // A run of digits too long for qint64 becomes jdInt with value 0.
    if (digits > 0 && none) {
        qint64 v = 0;
        if (!convertible || !TryStrToInt64(AText, v))
            v = 0;
        TNumber number;
        number.Int = v;
        SetNumber(jdInt, number);
        return true;
    }
    // One comma or one point makes a float. With a comma as regional separator "1.5" is read as
    // "1,5", while "1,5" is passed on unchanged. A text with a minus fits no branch here, so "-5"
    // ends as false and the caller stores a string.
    if (digits > 0 && minus == 0 && colons == 0 && commas + points == 1) {
        TNumber number{0.0};
        if (convertible) {
            QString text = AText;
            if (points == 1)
                text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
            number.Float = StrToFloatDef(text, 0);
        }
        SetNumber(jdFloat, number);
        return true;
    }
    // Two points without a colon make a date, as in "01.02.2024" with 8 digits and 2 points. An
    // unreadable date becomes 0.
    if (digits > 0 && points == 2 && commas == 0 && minus == 0 && colons == 0) {
        SetNumber(jdDate, TNumber{convertible ? StrToDateDef(AText, 0) : 0});
        return true;
    }
    if (digits > 0 && minus == 2 && commas == 0 && points == 0 && colons == 0) {
        // The fixed places of "yyyy-mm-dd": only the first ten characters count.
        const QString head = QyrSlice(AText, 0, qMin<qsizetype>(AText.size(), 10));
        TDateTime d = 0;
        if (!TryEncodeDate(StrToIntDef(Copy(head, 1, 4), 0), StrToIntDef(Copy(head, 6, 2), 0),
                           StrToIntDef(Copy(head, 9, 2), 0), d))
            d = 0;
        SetNumber(jdDate, TNumber{d});
        return true;
    }
    // The date test above asks for no colon, so "01.02.2024 10:30" with 2 points and 1 colon
    // arrives here.
    if (digits > 0 && points == 2 && (colons == 1 || colons == 2) && commas == 0 && minus == 0) {
        SetNumber(jdDateTime, TNumber{convertible ? StrToDateTimeDef(AText, 0) : 0});
        return true;
    }
    return false;
}

QString TQyrJsonNode::GetValueText() const
{
    // This differs from AppendValue on purpose of use: a null gives the text it still keeps and
    // not "null", and a float keeps the regional separator.
    switch (FDataType) {
    case jdNull:
    case jdString:
        return Value();
    case jdInt:
        return QString::number(Number().Int);
    case jdFloat:
        return FloatToStr(Number().Float);
    case jdDate:
        return FormatDateTime(DateFormat(), Number().Float);
    case jdDateTime:
        return FormatDateTime(DateTimeFormat(), Number().Float);
    case jdFalse:
        return QStringLiteral("false");
    case jdTrue:
        return QStringLiteral("true");
    }
    return QString();
}

// ===========================================================================
// Path lookup

bool TQyrJsonNode::FindNode(const QString& APath, const QString& ASep, TQyrJsonNode*& ANode, bool AAdd)
{
    // An empty path means the node itself. Merge relies on knowing this, since a child without a
    // name leads back to the target.
    if (APath.isEmpty()) {
        ANode = this;
        return true;
    }
    TQyrJsonNode* node = this;
    QStringView path(APath);
    for (;;) {
        // With an empty separator the whole path is one part. For "a.1.b" the rounds handle "a",
        // then "1", then "b".
        const qsizetype at = ASep.isEmpty() ? -1 : path.indexOf(ASep);
        const QStringView first = at < 0 ? path : path.left(at);
        const QStringView rest = at < 0 ? QStringView() : path.mid(at + 1);
        TQyrJsonNode* found = nullptr;
        if (!node->FChilds.empty()) {
            // An array takes its part as an index. A part that is no number or is negative counts
            // as not found, while an index equal to the size already raises the error, also with
            // AAdd. An array without children skips this test.
            if (node->FNodeType == jtArray) {
                const qint64 ix = PathIndex(first);
                if (ix >= static_cast<qint64>(node->FChilds.size()))
                    QyrJsonIndexError(ix);
                if (ix >= 0)
                    found = node->FChilds[static_cast<size_t>(ix)];
            } else {
                for (TQyrJsonNode* child : node->FChilds) {
                    if (QyrSameNameNoCase(child->NameView(), first)) {
                        found = child;
                        break;
                    }
                }
            }
        }
        if (!found) {
            if (!AAdd)
                return false;
            // The constructor hooks the new node to its holder. The holder is set to jtObject even
            // if it was simple or an array, as its new child is found by name.
            found = new TQyrJsonNode(node);
            found->SetName(first.toString());
            node->FNodeType = jtObject;
            if (!rest.isEmpty())
                found->FNodeType = jtObject;
        }
        // A separator at the end leaves an empty rest, so "a." finds the same node as "a".
        if (rest.isEmpty()) {
            ANode = found;
            return true;
        }
        node = found;
        path = rest;
    }
}

// ===========================================================================
// Writing

void TQyrJsonNode::AppendValue(TQyrDocumentWriter& AOut) const
{
    switch (FDataType) {
    case jdNull:
        AOut.Append(QLatin1String("null"));
        break;
    case jdString:
        AOut.Append('"');
        AOut.Append(ValueView());
        AOut.Append('"');
        break;
    case jdInt: {
        // The longest qint64, -9223372036854775808, needs 20 characters. to_chars writes no
        // terminating zero, so the length comes from the returned end.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, Number().Int).ptr;
        AOut.Append(QLatin1String(digits, end - digits));
        break;
    }
    case jdFloat: {
        // FloatToStr uses the regional separator, so with a comma 12.5 arrives as "12,5" and
        // leaves as "12.5".
        QString f = FloatToStr(Number().Float);
        const qsizetype comma = f.indexOf(FormatSettings().DecimalSeparator);
        if (comma >= 0)
            f[comma] = QLatin1Char('.');
        AOut.Append(QStringView(f));
        break;
    }
    case jdDate:
        AOut.Append(QStringView(FormatDateTime(DateFormat(), Number().Float)));
        break;
    case jdDateTime:
        AOut.Append(QStringView(FormatDateTime(DateTimeFormat(), Number().Float)));
        break;
    case jdFalse:
        AOut.Append(QLatin1String("false"));
        break;
    case jdTrue:
        AOut.Append(QLatin1String("true"));
        break;
    }
}

QString TQyrJsonNode::GetText(TQyrJsonMode AMode, int ALevel, const TQyrTextLimit& ALimit) const
{
    // The first argument picks the buffer, false for UTF-16 and true for UTF-8, and has to fit the
    // Take call at the end.
    TQyrDocumentWriter out(false, ALimit);
    Write(out, AMode, ALevel);
    return out.TakeText();
}

QByteArray TQyrJsonNode::GetTextUtf8(TQyrJsonMode AMode, int ALevel, const TQyrTextLimit& ALimit) const
{
    TQyrDocumentWriter out(true, ALimit);
    Write(out, AMode, ALevel);
    return out.TakeUtf8();
}

void TQyrJsonNode::Write(TQyrDocumentWriter& AOut, TQyrJsonMode AMode, int ALevel) const
{
    TQyrDocumentWriter& out = AOut;
    // A simple member has no blank after its colon, while an opening bracket has one, as in
    // {"a":1,"b": {"c":2}}.
    auto simple = [&](const TQyrJsonNode* ANode, int ALevel) {
        AppendIndent(out, AMode, ALevel);
        if (ANode->HasName()) {
            out.Append('"');
            out.Append(ANode->NameView());
            out.Append(QLatin1String("\":"));
        }
        ANode->AppendValue(out);
    };
    auto open = [&](const TQyrJsonNode* ANode, int ALevel) {
        // At level 0 the text begins directly with the bracket and not with a line break.
        if (ALevel > 0)
            AppendIndent(out, AMode, ALevel);
        if (ANode->HasName()) {
            out.Append('"');
            out.Append(ANode->NameView());
            out.Append(QLatin1String("\": "));
        }
        out.Append(ANode->FNodeType == jtObject ? '{' : '[');
    };
    if (FNodeType == jtSimple) {
        simple(this, ALevel);
        out.Check();
        return;
    }
    struct TFrame
    {
        const TQyrJsonNode* Node;
        size_t Next;
        int Level;
    };
    std::vector<TFrame> stack;
    open(this, ALevel);
    stack.push_back({this, 0, ALevel});
    while (!stack.empty()) {
        // Each step adds one node's line: the text passes the cap by at most that.
        out.Check();
        // The reference f is valid only until the next push_back, which may move the frames. Next
        // is advanced and the level computed before that point.
        TFrame& f = stack.back();
        if (f.Next < f.Node->FChilds.size()) {
            const TQyrJsonNode* child = f.Node->FChilds[f.Next];
            if (f.Next > 0)
                out.Append(',');
            ++f.Next;
            const int level = f.Level + 1;
            if (child->FNodeType == jtSimple) {
                simple(child, level);
            } else {
                open(child, level);
                stack.push_back({child, 0, level});
            }
            continue;
        }
        AppendIndent(out, AMode, f.Level);
        out.Append(f.Node->FNodeType == jtObject ? '}' : ']');
        stack.pop_back();
    }
    // Covers the last closing bracket, which was added after the check at the top of the loop.
    out.Check();
}

void TQyrJsonNode::WriteDebugText(QStringList& AList) const
{
    auto line = [](const TQyrJsonNode* ANode) {
        // The order has to follow TQyrJsonType, because FNodeType is used as the index.
        static const char* const types[] = {"jtSimple", "jtObject", "jtArray"};
        return QStringLiteral("FName: %1  FValue: %2   Typ: %3   FChilds: %4")
            .arg(ANode->Name(), ANode->Value(), QLatin1String(types[ANode->FNodeType]))
            .arg(ANode->ChildCount());
    };
    struct TFrame
    {
        const TQyrJsonNode* Node;
        size_t Next;
    };
    std::vector<TFrame> stack;
    AList.append(line(this));
    stack.push_back({this, 0});
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (f.Next < f.Node->FChilds.size()) {
            // Next moves on before the push, after which f may be dangling. Simple nodes get a
            // frame too, so they also have an end line.
            const TQyrJsonNode* child = f.Node->FChilds[f.Next++];
            AList.append(line(child));
            stack.push_back({child, 0});
            continue;
        }
        AList.append(QStringLiteral("!! Ende !!   ") + line(f.Node));
        stack.pop_back();
    }
}

// ===========================================================================
// Merging

void TQyrJsonNode::Merge(TQyrJsonNode* ARoot, bool AMergeOverwrite)
{
    // Merging a tree into itself would move nodes within the very list that is being walked.
    if (!ARoot || ARoot == this)
        return;
    auto& source = ARoot->FChilds;
    // Moved children leave a hole that is closed at the end, also when an
    // error ends the merge early.
    struct TCompact
    {
        TQyrNodeList<TQyrJsonNode>& List;
        ~TCompact() { List.remove_nulls(); }
    } compact{source};
    static const QString dot = QStringLiteral(".");
    for (size_t i = source.size(); i-- > 0;) {
        TQyrJsonNode* child = source[i];
        TQyrJsonNode* found = nullptr;
        try {
            // The child's name is used as a path, so a name with a dot in it leads down through
            // several levels of this tree.
            if (!FindNode(child->Name(), dot, found, false))
                found = nullptr;
        } catch (const EQyrError&) {
            found = nullptr;  // an index past the end of an array: nothing there
        }
        if (!found) {
            // The slot is emptied before the child is hooked in here, so the two trees never hold
            // it together. Leaving a null keeps the indexes of the loop valid.
            source[i] = nullptr;
            AppendChild(child);
        } else if (found->FNodeType == jtSimple) {
            // Only the value is copied; the child itself stays with ARoot.
            found->CopyValue(*child);
        } else if (found->FNodeType == jtObject) {
            // The target itself cannot be given up for a member of the other tree.
            if (AMergeOverwrite && found != this) {
                // The destructor does not take a node out of its parent's list, so Detach has to
                // come before delete. Without AMergeOverwrite the existing object stays as it is
                // and the child remains in ARoot.
                found->Detach();
                delete found;
                source[i] = nullptr;
                AppendChild(child);
            }
        } else {
            // Elements are taken from the back, which needs no shifting, and are appended in that
            // order. The type is checked before the element is removed, so on an error it is still
            // in its own array, while those already moved stay here.
            auto& elements = child->FChilds;
            while (!elements.empty()) {
                TQyrJsonNode* e = elements.back();
                if (e->FNodeType != jtObject)
                    throw EQyrError(QStringLiteral("Das darf nicht sein"));
                elements.pop_back();
                found->AppendChild(e);
            }
        }
    }
}

// ===========================================================================
// Parsing

// One scan over a document of UTF-16 (char16_t) or UTF-8 (char) units; the
// structure is ASCII, so the scan is the same for both.
template <class TChar>
class TQyrJsonScan
{
public:
    TQyrJsonScan(const TChar* AUnits, qsizetype ACount, TQyrJsonPool& APool) : s(AUnits), n(ACount), FPool(APool) {}

    // Every node gets its children, however the scan ends.
    void Run(TQyrJsonNode* ARoot)
    {
        try {
            Scan(ARoot);
        } catch (...) {
            // Nodes still waiting on the stack are given to their parents, so they belong to the
            // tree even after an error.
            FPool.Childs.CloseAll();
            throw;
        }
        FPool.Childs.CloseAll();
    }

private:
    void Scan(TQyrJsonNode* ARoot)
    {
        TQyrJsonNode* cur = ARoot;
        for (qsizetype i = 0; i < n; ++i) {
            switch (s[i]) {
            case '"': {
                start = i + 1;
                elementSet = false;
                const qsizetype close = FindQuote(start);
                if (close < 0)
                    return;  // an open string takes the rest; nothing follows to store it
                pendingPos = start;
                pendingLen = close - start;
                pendingSet = true;
                i = close;
                // Before a colon, a string is either an array element or a member name, and both
                // are used up at once. After a colon it stays pending until a delimiter calls
                // Store.
                if (!afterColon) {
                    if (ParentIsArray(cur)) {
                        SetString(cur, pendingPos, pendingLen);
                        elementSet = true;
                    } else {
                        cur->SetNamePiece(FPool.Source(), View(pendingPos, pendingLen), pendingPos, pendingLen);
                    }
                    pendingSet = false;
                }
                break;
            }
            case ':':
                // Only the first colon ends a name. In {"d":01.02.2024 10:30} the second one stays
                // part of the token, which starts after the first.
                if (!afterColon) {
                    afterColon = true;
                    start = i + 1;
                }
                break;
            case '{':
            case '[':
                // The node waiting for content becomes the container, and its first child is made
                // right away. So cur is the node that the next name or value goes to, and even
                // "{}" has one nameless null child.
                cur->FNodeType = s[i] == '{' ? jtObject : jtArray;
                FPool.Childs.Open(cur);
                cur = FPool.New(cur);
                afterColon = false;
                start = i + 1;
                break;
            case ',':
                if (!cur->FParent)
                    return;  // a comma outside any object or array ends the document
                if (afterColon || (ParentIsArray(cur) && !elementSet))
                    Store(cur, i);
                cur = FPool.New(cur->FParent);
                afterColon = false;
                start = i + 1;
                pendingSet = false;
                break;
            case '}':
            case ']':
                if (!cur->FParent)
                    return;  // more closers than openers: keep what was built
                // afterColon is not cleared by a closer, so an enclosing node may get a token as
                // well. The test for jtSimple keeps an inner array that has just closed, as in
                // [[1]], from taking one as an element.
                if (afterColon || (ParentIsArray(cur) && cur->FNodeType == jtSimple && !elementSet))
                    Store(cur, i);
                cur = cur->FParent;
                FPool.Childs.Close();
                break;
            default:
                break;
            }
        }
    }

    static bool ParentIsArray(const TQyrJsonNode* ANode) { return ANode->FParent && ANode->FParent->FNodeType == jtArray; }

    qsizetype FindQuote(qsizetype AFrom) const { return QyrFindUnit(s, n, AFrom, '"'); }
    QAnyStringView View(qsizetype APos, qsizetype ALen) const { return QyrUnitView(s, APos, ALen); }

    void SetString(TQyrJsonNode* ANode, qsizetype APos, qsizetype ALen)
    {
        // Frees a box or number first, since Set expects the union to hold a text.
        ANode->ValueToText();
        ANode->Val().Text.Set(ANode->FFlags, TQyrJsonNode::fValueOwn, ANode->Block(), FPool.Source(), View(APos, ALen),
                               APos, ALen);
        ANode->FDataType = jdString;
    }

    // Types the token [APos, APos + ALen) as SetValueText does; false when it
    // is a plain string. The token is handed over as a text without a copy
    // where that can be had: a slice of a UTF-16 document, or short ASCII of
    // a UTF-8 document widened on the stack.
    bool Type(TQyrJsonNode* ANode, qsizetype APos, qsizetype ALen)
    {
        // The text made by fromRawData only borrows the characters, here even from a local array.
        // That works because SetTypedValue reads its argument and keeps no reference to it in the
        // node.
        if constexpr (sizeof(TChar) == 1) {
            constexpr qsizetype kShort = 64;
            if (ALen <= kShort) {
                char16_t wide[kShort];
                bool ascii = true;
                for (qsizetype k = 0; k < ALen && ascii; ++k) {
                    ascii = static_cast<unsigned char>(s[APos + k]) < 0x80;
                    wide[k] = char16_t(static_cast<unsigned char>(s[APos + k]));
                }
                if (ascii)
                    return ANode->SetTypedValue(QString::fromRawData(reinterpret_cast<const QChar*>(wide), ALen),
                                                counts);
            }
            return ANode->SetTypedValue(QString::fromUtf8(s + APos, ALen), counts);
        } else {
            return ANode->SetTypedValue(QString::fromRawData(reinterpret_cast<const QChar*>(s + APos), ALen), counts);
        }
    }

    // Stores the pending string, or else the token before ADelimiter. The
    // token is trimmed at its front once, and the counts of its characters
    // go on from where the last store left them: a run of closers stores
    // into every enclosing node a token from the same start, each one
    // character longer, and so costs its length once. Blanks count for
    // nothing, so trimming the end changes no count.
    void Store(TQyrJsonNode* ANode, qsizetype ADelimiter)
    {
        if (pendingSet) {
            SetString(ANode, pendingPos, pendingLen);
            return;
        }
        // In {"a":{"b":7}} the first closer stores "7" in b. The second one finds the same start
        // and counts just the added bracket, so the node a gets the token "7}", typed jdInt with
        // value 0; it is an object, so the writer does not output that value.
        if (tokenStart != start || tokenCounted > ADelimiter) {
            tokenStart = start;
            tokenFront = start;
            // The unsigned cast matters for UTF-8: with a signed char, bytes from 0x80 up would be
            // negative and pass as blanks.
            while (tokenFront < ADelimiter && static_cast<std::make_unsigned_t<TChar>>(s[tokenFront]) <= ' ')
                ++tokenFront;
            tokenCounted = tokenFront;
            counts = {};
        }
        const qsizetype b = qMin(tokenFront, ADelimiter);
        qsizetype e = ADelimiter;
        for (; tokenCounted < e; ++tokenCounted)
            counts.Add(char16_t(static_cast<std::make_unsigned_t<TChar>>(s[tokenCounted])));
        while (e > b && static_cast<std::make_unsigned_t<TChar>>(s[e - 1]) <= ' ')
            --e;
        if (!Type(ANode, b, e - b))
            SetString(ANode, b, e - b);
    }

    const TChar* s;
    const qsizetype n;
    TQyrJsonPool& FPool;
    // Set by the first colon of a member, cleared by an opener or a comma.
    bool afterColon = false;
    bool elementSet = false;
    qsizetype start = 0;
    // The last closed string; a set but empty string is an empty text.
    bool pendingSet = false;
    qsizetype pendingPos = 0, pendingLen = 0;
    // The start value -1 matches no position, so the first store always sets up a fresh token.
    qsizetype tokenStart = -1, tokenFront = 0, tokenCounted = 0;
    TQyrJsonNode::TTokenCounts counts;
};

void QyrJsonParse(TQyrJsonNode* ARoot, const QString& AJson)
{
    ARoot->ClearChilds();
    // The scan and the pool have to use this same text, because pieces are positions in the pool's
    // document. The local copy also holds the buffer until the scan is over.
    const QString text = QyrOwnedDocument(AJson);
    TQyrJsonPool pool(text, 16);
    TQyrJsonScan<char16_t>(reinterpret_cast<const char16_t*>(text.constData()), text.size(), pool).Run(ARoot);
}

void QyrJsonParseUtf8(TQyrJsonNode* ARoot, const QByteArray& AJson)
{
    ARoot->ClearChilds();
    // Positions count bytes here and not characters, so they are valid only against these bytes
    // and never against a converted text.
    const QByteArray bytes = QyrOwnedDocument(AJson);
    TQyrJsonPool pool(bytes, 20);
    TQyrJsonScan<char>(bytes.constData(), bytes.size(), pool).Run(ARoot);
}
