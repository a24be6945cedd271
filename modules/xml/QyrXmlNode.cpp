/*
 * Reads XML into a tree in one pass, finds nodes by path, and writes the tree back as XML or JSON.
 * A parse first empties the root, then scans an owned copy of the document; names, values and
 * attribute text are kept, where possible, as positions in that copy and not as strings. The scan
 * keeps the open elements on a child stack, which hands each node its children when it closes.
 * Both writers and the freeing of a tree use a list of their own in place of recursion, so deep
 * nesting costs heap and not call stack. The raw search at the end builds no tree and only tracks
 * the current path.
 */
#include "modules/xml/QyrXmlNode.h"

#include "base/QyrDocumentWriter.h"
#include "base/QyrSharedText.h"
#include "base/QyrText.h"

#include <QStringView>

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

using namespace QyrXmlMode;

namespace {

QStringList CopiedList(const QStringList& AList)
{
    QStringList copy;
    copy.reserve(AList.size());
    for (const QString& s : AList)
        copy.append(QyrCopied(s));
    return copy;
}

// The line break and blanks of ALevel when formatted; ATrim blanks fewer.
void AppendIndent(TQyrDocumentWriter& AOut, bool AFormatted, int ALevel, int ATrim = 0)
{
    if (!AFormatted)
        return;
    // Counts the line break as two characters plus two blanks a level. Level 3 with a trim of 2
    // gives 6, a break and four blanks; level 0 with a trim of 2 gives 0 and nothing is written.
    const qsizetype text = 2 + 2 * qsizetype(ALevel) - ATrim;
    if (text >= 2)
        AOut.AppendLineIndent(text - 2);
    else if (text > 0)
        AOut.Append('\r');
}

// Filters inside filters nest by brackets; deeper than this finds nothing.
constexpr int kMaxFilterDepth = 200;

}  // namespace

// ===========================================================================
// Life cycle

TQyrXmlNode::~TQyrXmlNode()
{
    // Whether name and value hold text of their own is told by bits in FFlags, which the two
    // cannot see, so they are cleared here by hand.
    ClearChilds();
    FName.Clear(FFlags, fNameOwn);
    FValue.Clear(FFlags, fValueOwn);
}

// A destroying delete: the language does not run the destructor before this call, so
// QyrDeletePooled has to end the object as well as give back its memory. Each plain "delete node"
// comes through here.
void TQyrXmlNode::operator delete(TQyrXmlNode* ANode, std::destroying_delete_t)
{
    QyrDeletePooled(ANode);
}

// Frees the whole subtree without recursion. A node's children are moved to the pending list
// before the node is deleted, so the ClearChilds in its destructor finds nothing and returns at
// once, however deep the tree is.
void TQyrXmlNode::ClearChilds()
{
    if (FChilds.empty())
        return;
    std::vector<TQyrXmlNode*> pending(FChilds.begin(), FChilds.end());
    FChilds.clear();
    while (!pending.empty()) {
        TQyrXmlNode* node = pending.back();
        pending.pop_back();
        if (!node->FChilds.empty()) {
            pending.insert(pending.end(), node->FChilds.begin(), node->FChilds.end());
            node->FChilds.clear();
        }
        delete node;
    }
}

// The new child belongs to this node and is freed with it. Its name is stored as text of its own,
// since it comes from no parsed document.
TQyrXmlNode* TQyrXmlNode::AddChild(const QString& AName)
{
    auto* child = new TQyrXmlNode(this);
    child->FName.SetOwn(child->FFlags, fNameOwn, AName);
    FChilds.push_back(child);
    return child;
}

// Made on first need, so that the many nodes without rare parts pay for one pointer only.
TQyrXmlNode::TExtras& TQyrXmlNode::Extras()
{
    if (!FExtras)
        FExtras = std::make_unique<TExtras>();
    return *FExtras;
}

QAnyStringView TQyrXmlNode::PropertyView() const
{
    // The attribute text starts one unit after the name, past the blank. In <a id="1"> the name is
    // at 1 with length 1, so the text is at 3 with length 6. An empty text gives an empty view and
    // not a null one: <a > has properties, <a> has none.
    if (FFlags & fPropertyPiece) {
        const auto name = FName.Piece;
        return FPropertyLen ? Block()->View(name.Pos + name.Len + 1, FPropertyLen) : QAnyStringView(u"");
    }
    if (FExtras && FExtras->HasProperties)
        return QStringView(FExtras->PropertyText);
    return QAnyStringView();
}

QStringList TQyrXmlNode::Properties() const
{
    QStringList tokens;
    if (!HasProperties())
        return tokens;
    // Split where the scanner ended the tokens: at blanks outside quotes
    // and before any slash.
    const QString text = PropertyView().toString();
    // For a="1 2" b=3 this gives the two tokens a="1 2" and b=3. Two blanks in a row, or one at
    // the end, give an empty token, and after a slash outside quotes the rest stays in one token.
    bool inQuotes = false, slash = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (c == u'/' && !inQuotes)
            slash = true;
        else if (c == u' ' && !inQuotes && !slash) {
            tokens.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    tokens.append(text.mid(start));
    return tokens;
}

QStringList TQyrXmlNode::Additional() const
{
    return FExtras ? CopiedList(FExtras->Additional) : QStringList();
}

// ===========================================================================
// Path lookup

namespace {

// Declared ahead because FilteredChild and FindXmlNode call each other.
bool FindXmlNode(TQyrXmlNode* AStart, QStringView APath, const QString& ASep, TQyrXmlNode*& ANode, int ADepth);

// The first child of exactly that name whose value at AKey equals AValue.
TQyrXmlNode* FilteredChild(TQyrXmlNode* ANode, QStringView AName, QStringView AFilter, const QString& ASep, int ADepth)
{
    // The first "=" ends the key, so the value may hold more of them: id=a=b looks for a=b. A
    // filter without "=" or without a key finds nothing.
    const qsizetype eq = AFilter.indexOf(u'=');
    if (eq <= 0)
        return nullptr;
    const QStringView key = AFilter.left(eq);
    const QStringView value = AFilter.mid(eq + 1);
    for (int i = 0; i < ANode->ChildCount(); ++i) {
        TQyrXmlNode* child = ANode->Child(i);
        // The name before a filter must match in case, unlike a plain step of the path; the
        // compared value ignores case.
        if (QAnyStringView::compare(child->NameView(), AName) != 0)
            continue;
        TQyrXmlNode* keyNode = nullptr;
        // The key is itself a path below the child, split by the same separator. A child without
        // it is passed over.
        if (FindXmlNode(child, key, ASep, keyNode, ADepth + 1) &&
            QAnyStringView::compare(keyNode->ValueView(), value, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// Walks the path one step at a time and writes ANode only when the last step is found. It does not
// go back: for "a.b" the first child a is taken, and if that one has no b the answer is false,
// even when a later a has one.
bool FindXmlNode(TQyrXmlNode* AStart, QStringView APath, const QString& ASep, TQyrXmlNode*& ANode, int ADepth)
{
    if (ADepth > kMaxFilterDepth)
        return false;
    TQyrXmlNode* node = AStart;
    QStringView path = APath;
    for (;;) {
        qsizetype cut = -1;
        // Only the first character of the separator counts, and an empty one leaves the path
        // unsplit.
        if (!ASep.isEmpty()) {
            const QChar sep = ASep.at(0);
            // A separator inside brackets belongs to the filter. "orders.order[id=4.2].name"
            // splits into orders, order[id=4.2] and name.
            int brackets = 0;
            for (qsizetype j = 0; j < path.size(); ++j) {
                const QChar c = path.at(j);
                if (c == u'[')
                    ++brackets;
                else if (c == u']' && brackets > 0)
                    --brackets;
                else if (c == sep && brackets == 0) {
                    cut = j;
                    break;
                }
            }
        }
        const QStringView first = cut < 0 ? path : path.left(cut);
        const QStringView rest = cut < 0 ? QStringView() : path.mid(cut + 1);
        TQyrXmlNode* found = nullptr;
        const qsizetype open = first.endsWith(u']') ? first.lastIndexOf(u'[') : -1;
        if (open >= 0) {
            // Cuts the filter out of its brackets: order[id=4.2] has 13 characters and its bracket
            // at 5, so six characters from 6 on are taken, id=4.2.
            found = FilteredChild(node, first.left(open), first.mid(open + 1, first.size() - open - 2), ASep, ADepth);
        } else {
            for (int i = 0; i < node->ChildCount(); ++i) {
                TQyrXmlNode* child = node->Child(i);
                if (QyrSameNameNoCase(child->NameView(), first)) {
                    found = child;
                    break;
                }
            }
        }
        if (!found)
            return false;
        // An empty rest ends the walk, so "a." finds the same node as "a".
        if (rest.isEmpty()) {
            ANode = found;
            return true;
        }
        node = found;
        path = rest;
    }
}

}  // namespace

bool TQyrXmlNode::FindNode(const QString& APath, const QString& ASep, TQyrXmlNode*& ANode)
{
    return FindXmlNode(this, APath, ASep, ANode, 0);
}

// ===========================================================================
// Writing XML

QString TQyrXmlNode::GetText(TQyrXmlMode AMode, int ALevel, const TQyrTextLimit& ALimit) const
{
    TQyrDocumentWriter out(false, ALimit);
    Write(out, AMode, ALevel);
    return out.TakeText();
}

QByteArray TQyrXmlNode::GetTextUtf8(TQyrXmlMode AMode, int ALevel, const TQyrTextLimit& ALimit) const
{
    TQyrDocumentWriter out(true, ALimit);
    Write(out, AMode, ALevel);
    return out.TakeUtf8();
}

void TQyrXmlNode::Write(TQyrDocumentWriter& AOut, TQyrXmlMode AMode, int ALevel) const
{
    const bool formatted = AMode == xmFormatted;
    TQyrDocumentWriter& out = AOut;
    // Writes the start of ANode; true when its end tag is due later.
    auto start = [&](const TQyrXmlNode* ANode) {
        // These parts go out before the start tag of the node that holds them; those of the root
        // come first of all.
        if (ANode->FExtras) {
            for (const QString& part : ANode->FExtras->Additional)
                out.Append(QStringView(part));
        }
        // A node without a parent is the document itself: it has no tag, only children, so it
        // still needs a frame.
        if (!ANode->FParent)
            return true;
        out.Append('<');
        // Name, attribute text and value go out as stored, with no escaping; the parser keeps them
        // undecoded, so the two fit together.
        out.Append(ANode->NameView());
        if (ANode->HasProperties()) {
            out.Append(' ');
            out.Append(ANode->PropertyView());
        }
        if (!ANode->HasValue() && ANode->FChilds.empty()) {
            out.Append(QLatin1String("/>"));
            return false;
        }
        out.Append('>');
        out.Append(ANode->ValueView());
        return true;
    };
    auto end = [&](const TQyrXmlNode* ANode, int ALevel) {
        if (!ANode->FParent)
            return;
        // Only a node with children puts its end tag on a new line. Its frame is one level deeper
        // than its start tag was, and the trim of 2 takes that back, so both tags line up.
        if (!ANode->FChilds.empty())
            AppendIndent(out, formatted, ALevel, 2);
        out.Append(QLatin1String("</"));
        out.Append(ANode->NameView());
        out.Append('>');
    };
    struct TFrame
    {
        const TQyrXmlNode* Node;
        size_t Next;
        int Level;
    };
    std::vector<TFrame> stack;
    // A self-closed node is complete after its start and needs no walk.
    if (!start(this)) {
        out.Check();
        return;
    }
    stack.push_back({this, 0, ALevel});
    while (!stack.empty()) {
        // Each step adds one node's line: the text passes the cap by at most that.
        out.Check();
        TFrame& f = stack.back();
        if (f.Next < f.Node->FChilds.size()) {
            const TQyrXmlNode* child = f.Node->FChilds[f.Next++];
            // Worked out before start and push_back: the push may move the stack and leave f
            // dangling, so f is not used after it.
            const int level = f.Level + 1;
            AppendIndent(out, formatted, f.Level);
            if (start(child))
                stack.push_back({child, 0, level});
            continue;
        }
        end(f.Node, f.Level);
        stack.pop_back();
    }
    // Covers what the last step added after the check at the top of the loop.
    out.Check();
}

// ===========================================================================
// Writing JSON

QString TQyrXmlNode::GetJsonText(TQyrXmlMode AMode, int ALevel, const QString& AArrayName,
                                 const TQyrTextLimit& ALimit) const
{
    // The members come without outer braces when the node is a document root; the caller puts them
    // around. A root without children gives an empty text.
    TQyrDocumentWriter out(false, ALimit);
    AppendJson(out, AMode, ALevel, AArrayName);
    out.Check();
    return out.TakeText();
}

// Neighbours of equal name, compared with case, become one array. Children a=1, a=2, b=3 give in
// flat mode "a": ["1","2"],"b": "3". Equal names with another element between them are not joined.
void TQyrXmlNode::AppendJson(TQyrDocumentWriter& AOut, TQyrXmlMode AMode, int ALevel, const QString& AArrayName) const
{
    const bool formatted = AMode == xmJsonFormatted;
    auto indent = [&](int ALevel) {
        // Levels below 1 write nothing, not even the line break.
        if (ALevel >= 1)
            AppendIndent(AOut, formatted, ALevel);
    };
    auto quoted = [&](QAnyStringView AText) {
        AOut.Append('"');
        AOut.Append(AText);
        AOut.Append('"');
    };
    auto same = [](QAnyStringView A, QAnyStringView B) { return QAnyStringView::compare(A, B) == 0; };
    // One node being written: its working level, the run of equal names its
    // children are in, the next child and the child whose separator is due.
    struct TFrame
    {
        const TQyrXmlNode* Node;
        int Level;
        QAnyStringView Run;  // a name of the tree, or empty
        size_t Next;
    };
    std::vector<TFrame> stack;
    // Writes the head of ANode; a node with children gets a frame.
    auto enter = [&](const TQyrXmlNode* ANode, int ALevel, QAnyStringView ARun) {
        int level = ALevel;
        // The document root has no name to write and only gets its frame.
        if (ANode->FParent) {
            if (!ARun.isEmpty() && same(ANode->NameView(), ARun)) {
                if (ANode->FChilds.empty()) {
                    // An element of a run without children stands for its value.
                    quoted(ANode->ValueView());
                    return;
                }
                // The array already carries the name, so an element of a run opens with a bare
                // brace.
                AOut.Append('{');
            } else if (ANode->FChilds.empty()) {
                indent(level - 1);
                quoted(ANode->NameView());
                AOut.Append(QLatin1String(": "));
                quoted(ANode->ValueView());
                return;
            } else {
                // The raised level is kept in the frame. A child of the root enters at 1 and
                // becomes 2, so its name is written at indent 1, and the closing brace, at Level -
                // 1, lands at the same indent.
                if (level == 0 || level == 1)
                    ++level;
                indent(level - 1);
                quoted(ANode->NameView());
                AOut.Append(QLatin1String(": {"));
            }
        }
        if (!ANode->FChilds.empty())
            stack.push_back({ANode, level, QAnyStringView(), 0});
    };
    // What follows the child at AIndex of AFrame.
    auto separator = [&](TFrame& AFrame, size_t AIndex) {
        // Runs once per child, when that child is completely written: at once for one without
        // children, otherwise when its frame is popped.
        const auto& childs = AFrame.Node->FChilds;
        const bool last = AIndex + 1 == childs.size();
        const bool nextSame = !last && same(childs[AIndex + 1]->NameView(), childs[AIndex]->NameView());
        if (last) {
            // The bracket goes back to the level the array's name was written at, undoing the step
            // made when the run began.
            if (!AFrame.Run.isEmpty()) {
                AFrame.Run = QAnyStringView();
                --AFrame.Level;
                indent(AFrame.Level);
                AOut.Append(']');
            }
        } else if (!AFrame.Run.isEmpty() && nextSame) {
            AOut.Append(',');
            indent(AFrame.Level);
        } else if (!AFrame.Run.isEmpty()) {
            AFrame.Run = QAnyStringView();
            --AFrame.Level;
            indent(AFrame.Level);
            AOut.Append(QLatin1String("],"));
        } else {
            AOut.Append(',');
        }
    };

    enter(this, ALevel, AArrayName);
    while (!stack.empty()) {
        AOut.Check();
        // Kept as an index, because enter may push a frame and move the stack; f must not be used
        // after that.
        const size_t top = stack.size() - 1;
        TFrame& f = stack[top];
        const auto& childs = f.Node->FChilds;
        if (f.Next < childs.size()) {
            const size_t i = f.Next++;
            const TQyrXmlNode* child = childs[i];
            const bool nextSame = i + 1 < childs.size() && same(childs[i + 1]->NameView(), child->NameView());
            // Opens an array only at the first element of a run; for the others Run is set
            // already.
            if (nextSame && f.Run.isEmpty()) {
                f.Run = child->NameView();
                indent(f.Level);
                quoted(child->NameView());
                AOut.Append(QLatin1String(": ["));
                ++f.Level;
                indent(f.Level);
            }
            const QAnyStringView run = f.Run;
            enter(child, f.Level + 1, run);
            // An unchanged stack means the child had no children and is finished, so its separator
            // is due now.
            if (stack.size() == top + 1)
                separator(stack[top], i);
            continue;
        }
        // Taken out before the pop, as its node and level are still needed for the closing brace.
        const TFrame done = std::move(stack.back());
        stack.pop_back();
        if (done.Node->FParent) {
            indent(done.Level - 1);
            AOut.Append('}');
        }
        // Next was raised before the child was entered, so the child just finished is the one
        // before it.
        if (!stack.empty())
            separator(stack.back(), stack.back().Next - 1);
    }
}

// ===========================================================================
// Parsing

static_assert(sizeof(TQyrXmlNode) <= 48, "a parsed document holds millions of nodes");
static_assert(TQyrDocumentPool<TQyrXmlNode>::kMaxNodesPerBlock <= 65536, "a block index fits FSlot");

// One scan over a document of UTF-16 (char16_t) or UTF-8 (char) units; the
// markup is ASCII, so the scan is the same for both.
template <class TChar>
class TQyrXmlTreeScan
{
public:
    using TUnit = std::make_unsigned_t<TChar>;

    // The units must be those of the pool's source document, since a position found here is stored
    // in the nodes as a position there.
    TQyrXmlTreeScan(const TChar* AUnits, qsizetype ACount, TQyrDocumentPool<TQyrXmlNode>& APool)
        : s(AUnits), n(ACount), FPool(APool)
    {
    }

    // Frees the children and "<!" parts of ARoot before a parse.
    static void Prepare(TQyrXmlNode* ARoot)
    {
        // The root object stays, so pointers to it hold across a parse; those to its old children
        // do not.
        ARoot->ClearChilds();
        if (ARoot->FExtras)
            ARoot->FExtras->Additional.clear();
    }

    // Every node gets its children, however the scan ends.
    void Run(TQyrXmlNode* ARoot)
    {
        // An element that is never closed keeps what was read: <a><b> without end tags still gives
        // a with the child b.
        FChildStack.Open(ARoot);
        try {
            Scan(ARoot);
        } catch (...) {
            // Hands over the nodes made so far before the error goes on, so that they hang in the
            // tree and are freed with the root.
            FChildStack.CloseAll();
            throw;
        }
        FChildStack.CloseAll();
    }

private:
    void Scan(TQyrXmlNode* ARoot)
    {
        cur = ARoot;
        for (qsizetype i = 0; i < n; ++i) {
            const TChar c = s[i];
            if (!inTag) {
                // Between tags only the next "<" matters.
                const qsizetype lt = Find('<', i);
                if (lt < 0)
                    break;
                i = lt;
                inTag = true;
                tagStart = i;
                continue;
            }
            switch (c) {
            case '<':
                // Names and values are measured from tagStart, so a later "<" in the same tag
                // moves it.
                if (!inQuotes)
                    tagStart = i;
                break;
            case '!':
                // Only directly after the "<" does it mark such a part; elsewhere in a tag it is
                // plain text.
                if (!inQuotes && i == tagStart + 1)
                    bang = true;
                break;
            case '"':
                // Between double quotes, blanks, slashes and ">" are plain text, so t="x>y" does
                // not end the tag.
                inQuotes = !inQuotes;
                break;
            case '/':
                if (!inQuotes) {
                    slash = true;
                    // The position tells <a/> from </a>: only in the first does the slash stand
                    // directly before the ">".
                    slashPos = i;
                }
                break;
            case ' ':
                if (!inQuotes && !slash && !bang)
                    TokenEnd(i, i);
                break;
            case '>': {
                if (inQuotes)
                    break;
                if (bang) {
                    // Kept whole with its brackets at the element open now, or at the root; it
                    // opens nothing.
                    cur->Extras().Additional.append(Text(tagStart, i - tagStart + 1));
                } else if (slash && slashPos == i - 1) {
                    // The token ends before the slash, so the slash gets into neither the name nor
                    // the attribute text.
                    TokenEnd(i - 1, i);
                    // Tells the parent that it has a child, so its end tag will set no value.
                    openElement = false;
                    if (cur->FParent) {
                        FChildStack.Close();
                        cur = cur->FParent;
                    }
                } else if (slash) {
                    // The name in the closing tag is not compared: it closes the innermost open
                    // element.
                    if (cur->FParent) {  // a closing tag at the top is passed over
                        FChildStack.Close();
                        // Still true only when no child element came in between, so just elements
                        // without child elements get a value. In <a>x<b/>y</a> the texts x and y
                        // are dropped.
                        if (openElement) {
                            qsizetype b = contentStart + 1, e = tagStart;
                            // Before any start tag the content start is the first
                            // character, which may take more than one unit.
                            while (b < e && IsTrailUnit(s[b]))
                                ++b;
                            // Trims blanks and control characters on both sides: <a> 12 </a>
                            // leaves two units from position 4. TUnit is unsigned, as a signed
                            // UTF-8 byte of 0x80 or more would be negative and trimmed too.
                            while (b < e && TUnit(s[b]) <= ' ')
                                ++b;
                            while (e > b && TUnit(s[e - 1]) <= ' ')
                                --e;
                            // A malformed tag can leave no room at all between them.
                            const qsizetype len = qMax<qsizetype>(0, e - b);
                            cur->FValue.Set(cur->FFlags, TQyrXmlNode::fValueOwn, cur->Block(), FPool.Source(),
                                            View(b, len), b, len);
                            openElement = false;
                        }
                        cur = cur->FParent;
                    }
                } else {
                    // Ends the name of a tag without attributes, or the last attribute of one with
                    // them.
                    TokenEnd(i, i);
                    contentStart = i;
                }
                // inQuotes needs no reset, because a ">" inside quotes never gets this far.
                slash = nameRead = inTag = bang = false;
                break;
            }
            default:
                break;
            }
        }
    }

    // A unit that continues a character: a UTF-8 continuation byte or the
    // low half of a UTF-16 surrogate pair.
    static bool IsTrailUnit(TChar AUnit)
    {
        // The two top bits of a UTF-8 continuation byte are 10: é is C3 A9, and A9 & C0 is 80,
        // while C3 & C0 is C0.
        if constexpr (sizeof(TChar) == 1)
            return (TUnit(AUnit) & 0xC0) == 0x80;
        else
            return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
    }
    qsizetype Find(char AChar, qsizetype AFrom) const { return QyrFindUnit(s, n, AFrom, AChar); }
    QAnyStringView View(qsizetype APos, qsizetype ALen) const { return QyrUnitView(s, APos, ALen); }
    QString Text(qsizetype APos, qsizetype ALen) const { return ALen > 0 ? View(APos, ALen).toString() : QString(); }

    // A token of the tag ends at AEnd (exclusive): the element's name, which
    // opens the element, or an attribute token.
    void TokenEnd(qsizetype AEnd, qsizetype ANext)
    {
        // The first token of a tag is its name; each later one is attribute text.
        if (!nameRead) {
            TQyrXmlNode* node = FPool.New();
            node->FParent = cur;
            try {
                // Added while the parent is still the innermost open node, and only then opened
                // itself. If adding fails, nothing owns the node yet, so it goes back to the pool.
                FChildStack.Add(node);
            } catch (...) {
                FPool.Undo(node);
                throw;
            }
            FChildStack.Open(node);
            // Leaves out the "<": in <item id="1"> the blank is at 5, which gives position 1 and
            // length 4. The bound at 0 is for a tag without a name.
            const qsizetype pos = tagStart + 1, len = qMax<qsizetype>(0, AEnd - tagStart - 1);
            node->FName.Set(node->FFlags, TQyrXmlNode::fNameOwn, node->Block(), FPool.Source(), View(pos, len), pos,
                            len);
            cur = node;
            nameRead = true;
            openElement = true;
            propertyStart = ANext + 1;
        } else {
            // The tokens follow the name and the blank that ended it: a piece
            // of the document where the name is one.
            const qsizetype len = qMax<qsizetype>(0, AEnd - propertyStart);
            const auto name = cur->FName.Piece;
            // PropertyView works out the start from the name, so the short form needs a name that
            // is a piece of this same document, with the attributes right behind its blank and an
            // end that fits 32 bits. Otherwise the text is copied into the extras.
            if (!(cur->FFlags & TQyrXmlNode::fNameOwn) && name.Len > 0 && cur->Block() &&
                cur->Block()->Source() == FPool.Source() && qsizetype(name.Pos) + name.Len + 1 == propertyStart &&
                propertyStart + len <= qsizetype(UINT32_MAX)) {
                cur->FPropertyLen = uint32_t(len);
                cur->FFlags |= TQyrXmlNode::fPropertyPiece;
            } else {
                TQyrXmlNode::TExtras& extras = cur->Extras();
                extras.PropertyText = Text(propertyStart, AEnd - propertyStart);
                extras.HasProperties = true;
            }
        }
    }

    const TChar* s;
    const qsizetype n;
    TQyrDocumentPool<TQyrXmlNode>& FPool;
    TQyrChildStack<TQyrXmlNode> FChildStack;  // the path from the root to cur
    TQyrXmlNode* cur = nullptr;
    bool inTag = false, inQuotes = false, slash = false, nameRead = false, bang = false, openElement = false;
    qsizetype tagStart = 0, slashPos = -1, contentStart = 0;
    qsizetype propertyStart = 0;  // where the attribute tokens of the tag begin
};

void QyrXmlParse(TQyrXmlNode* ARoot, const QString& AXml)
{
    // Done first, so the old tree is gone before the new one takes memory; a parse that throws
    // does not bring it back.
    TQyrXmlTreeScan<char16_t>::Prepare(ARoot);
    const QString text = QyrOwnedDocument(AXml);
    TQyrDocumentPool<TQyrXmlNode> pool(text, 24);
    TQyrXmlTreeScan<char16_t>(reinterpret_cast<const char16_t*>(text.constData()), text.size(), pool).Run(ARoot);
}

void QyrXmlParseUtf8(TQyrXmlNode* ARoot, const QByteArray& AXml)
{
    TQyrXmlTreeScan<char>::Prepare(ARoot);
    // Positions count bytes here and UTF-16 units in QyrXmlParse; each node reads them through the
    // block of its own document.
    const QByteArray bytes = QyrOwnedDocument(AXml);
    TQyrDocumentPool<TQyrXmlNode> pool(bytes, 30);
    TQyrXmlTreeScan<char>(bytes.constData(), bytes.size(), pool).Run(ARoot);
}

// ===========================================================================
// Raw search

QString QyrXmlFindRaw(const QString& AText, const QString& APath, QChar ASep, bool ACaseInsensitive)
{
    // The running path puts a separator before each name, so the target gets one in front as well:
    // a.b is compared as .a.b. Brackets have no meaning here.
    const QString target = QString(ASep) + APath;
    const Qt::CaseSensitivity cs = ACaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QChar* s = AText.constData();
    const qsizetype n = AText.size();
    QString path;
    QString pathBefore;
    bool inTag = false, inQuotes = false, slash = false, nameRead = false;
    qsizetype tagStart = 0, slashPos = -1, valueStart = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'<' && !inQuotes) {
            inTag = true;
            tagStart = i;
            // Remembered so that a self-closing tag can undo its name, which may have been added
            // at a blank already.
            pathBefore = path;
        } else if (!inTag) {
            continue;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (c == u'/' && !inQuotes) {
            slash = true;
            slashPos = i;
        } else if (c == u' ' && !inQuotes && !slash && !nameRead) {
            path += ASep;
            // The first blank ends the name; nameRead keeps the later ones, between attributes,
            // from adding to the path.
            path += QStringView(s + tagStart + 1, i - tagStart - 1);
            nameRead = true;
        } else if (c == u'>' && !inQuotes) {
            if (slash && slashPos == i - 1) {
                path = pathBefore;
            } else if (slash) {
                // The result is the raw text between the tags, untrimmed and with inner tags: a.b
                // in <a><b>1<c/>2</b></a> gives 1<c/>2. A b nested inside has a longer path and
                // does not end it early.
                if (valueStart >= 0 && path.compare(target, cs) == 0)
                    return AText.mid(valueStart, tagStart - valueStart);
                const QStringView name(s + tagStart + 2, qMax<qsizetype>(0, i - tagStart - 2));
                // Takes off the name and its separator, so .a.b becomes .a after </b>. An end tag
                // that does not fit the end of the path leaves it alone.
                if (path.endsWith(name) && path.size() > name.size())
                    path.chop(name.size() + 1);
            } else {
                if (!nameRead) {
                    path += ASep;
                    path += QStringView(s + tagStart + 1, i - tagStart - 1);
                }
                // Only the first matching start tag sets the start. A self-closing match never
                // gets here, so the search goes on to the next element at that path.
                if (valueStart < 0 && path.compare(target, cs) == 0)
                    valueStart = i + 1;
            }
            inTag = slash = nameRead = false;
        }
    }
    // Also reached when the element was opened but its end tag never came.
    return QString();
}
