#include "modules/json/QyrJsonNode.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrSharedText.h"
#include "base/QyrText.h"

#include <QStringView>

#include <utility>
#include <vector>

using namespace QyrJsonType;
using namespace QyrJsonDataType;
using namespace QyrJsonMode;

namespace {

void AppendIndent(QString& AOut, TQyrJsonMode AMode, int ALevel)
{
    if (AMode != jmFormatted)
        return;
    AOut += QLatin1String("\r\n");
    AOut.append(QString(2 * ALevel, QLatin1Char(' ')));
}

// The 0-based index of an array path part; -1 when it is no number.
qint64 PathIndex(QStringView APart)
{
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
    static const QString f = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    return f;
}

}  // namespace

void QyrJsonIndexError(qint64 AIndex)
{
    throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

// ===========================================================================
// Life cycle

TQyrJsonNode::TQyrJsonNode(TQyrJsonNode* AParent) : FParent(AParent)
{
    if (AParent)
        AParent->FChilds.push_back(this);
}

TQyrJsonNode::~TQyrJsonNode()
{
    ReleaseChilds();
}

void TQyrJsonNode::ReleaseChilds()
{
    if (FChilds.empty())
        return;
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
    ANode->FParent = this;
    FChilds.push_back(ANode);
}

TQyrJsonNode* TQyrJsonNode::GetChild(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ChildCount())
        QyrJsonIndexError(AIndex);
    return FChilds[static_cast<size_t>(AIndex)];
}

QString TQyrJsonNode::Name() const
{
    return QyrCopied(FName);
}

QString TQyrJsonNode::Value() const
{
    return QyrCopied(FValue);
}

bool TQyrJsonNode::NameIs(const QString& AName) const
{
    return FName.size() == AName.size() && SameText(FName, AName);
}

// ===========================================================================
// Values

void TQyrJsonNode::SetValueText(const QString& AText, bool AIsString)
{
    if (AIsString) {
        FValue = AText;
        FDataType = jdString;
        return;
    }
    if (AText.isEmpty() || SameText(AText, QStringLiteral("null"))) {
        FDataType = jdNull;
        return;
    }
    int digits = 0, commas = 0, points = 0, minus = 0, colons = 0;
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u',': ++commas; break;
        case u'.': ++points; break;
        case u'-': ++minus; break;
        case u':': ++colons; break;
        default:
            if (c.unicode() >= u'0' && c.unicode() <= u'9')
                ++digits;
        }
    }
    if (SameText(AText, QStringLiteral("false"))) {
        FDataType = jdFalse;
        return;
    }
    if (SameText(AText, QStringLiteral("true"))) {
        FDataType = jdTrue;
        return;
    }
    const bool none = commas == 0 && points == 0 && minus == 0 && colons == 0;
    if (digits > 0 && none) {
        qint64 v = 0;
        if (!TryStrToInt64(AText, v))
            v = 0;
        FValueInt = v;
        FValueNumber = static_cast<double>(v);
        FDataType = jdInt;
        return;
    }
    if (digits > 0 && minus == 0 && colons == 0 && commas + points == 1) {
        QString text = AText;
        if (points == 1)
            text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        FValueNumber = StrToFloatDef(text, 0);
        FDataType = jdFloat;
        return;
    }
    if (digits > 0 && points == 2 && commas == 0 && minus == 0 && colons == 0) {
        FValueNumber = StrToDateDef(AText, 0);
        FDataType = jdDate;
        return;
    }
    if (digits > 0 && minus == 2 && commas == 0 && points == 0 && colons == 0) {
        TDateTime d = 0;
        if (!TryEncodeDate(StrToIntDef(Copy(AText, 1, 4), 0), StrToIntDef(Copy(AText, 6, 2), 0),
                           StrToIntDef(Copy(AText, 9, 2), 0), d))
            d = 0;
        FValueNumber = d;
        FDataType = jdDate;
        return;
    }
    if (digits > 0 && points == 2 && (colons == 1 || colons == 2) && commas == 0 && minus == 0) {
        FValueNumber = StrToDateTimeDef(AText, 0);
        FDataType = jdDateTime;
        return;
    }
    FValue = AText;
    FDataType = jdString;
}

QString TQyrJsonNode::GetValueText() const
{
    switch (FDataType) {
    case jdNull:
    case jdString:
        return Value();
    case jdInt:
        return QString::number(FValueInt);
    case jdFloat:
        return FloatToStr(FValueNumber);
    case jdDate:
        return FormatDateTime(DateFormat(), FValueNumber);
    case jdDateTime:
        return FormatDateTime(DateTimeFormat(), FValueNumber);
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
    if (APath.isEmpty()) {
        ANode = this;
        return true;
    }
    TQyrJsonNode* node = this;
    QStringView path(APath);
    for (;;) {
        const qsizetype at = ASep.isEmpty() ? -1 : path.indexOf(ASep);
        const QStringView first = at < 0 ? path : path.left(at);
        const QStringView rest = at < 0 ? QStringView() : path.mid(at + 1);
        TQyrJsonNode* found = nullptr;
        if (!node->FChilds.empty()) {
            if (node->FNodeType == jtArray) {
                const qint64 ix = PathIndex(first);
                if (ix >= static_cast<qint64>(node->FChilds.size()))
                    QyrJsonIndexError(ix);
                if (ix >= 0)
                    found = node->FChilds[static_cast<size_t>(ix)];
            } else {
                for (TQyrJsonNode* child : node->FChilds) {
                    if (child->FName.size() == first.size() &&
                        QStringView(child->FName).compare(first, Qt::CaseInsensitive) == 0) {
                        found = child;
                        break;
                    }
                }
            }
        }
        if (!found) {
            if (!AAdd)
                return false;
            found = new TQyrJsonNode(node);
            found->FName = first.toString();
            node->FNodeType = jtObject;
            if (!rest.isEmpty())
                found->FNodeType = jtObject;
        }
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

void TQyrJsonNode::AppendValue(QString& AOut) const
{
    switch (FDataType) {
    case jdNull:
        AOut += QLatin1String("null");
        break;
    case jdString:
        AOut += QLatin1Char('"');
        AOut += FValue;
        AOut += QLatin1Char('"');
        break;
    case jdInt:
        AOut += QString::number(FValueInt);
        break;
    case jdFloat: {
        QString f = FloatToStr(FValueNumber);
        const qsizetype comma = f.indexOf(FormatSettings().DecimalSeparator);
        if (comma >= 0)
            f[comma] = QLatin1Char('.');
        AOut += f;
        break;
    }
    case jdDate:
        AOut += FormatDateTime(DateFormat(), FValueNumber);
        break;
    case jdDateTime:
        AOut += FormatDateTime(DateTimeFormat(), FValueNumber);
        break;
    case jdFalse:
        AOut += QLatin1String("false");
        break;
    case jdTrue:
        AOut += QLatin1String("true");
        break;
    }
}

QString TQyrJsonNode::GetText(TQyrJsonMode AMode, int ALevel) const
{
    QString out;
    auto simple = [&](const TQyrJsonNode* ANode, int ALevel) {
        AppendIndent(out, AMode, ALevel);
        if (!ANode->FName.isEmpty()) {
            out += QLatin1Char('"');
            out += ANode->FName;
            out += QLatin1String("\":");
        }
        ANode->AppendValue(out);
    };
    auto open = [&](const TQyrJsonNode* ANode, int ALevel) {
        if (ALevel > 0)
            AppendIndent(out, AMode, ALevel);
        if (!ANode->FName.isEmpty()) {
            out += QLatin1Char('"');
            out += ANode->FName;
            out += QLatin1String("\": ");
        }
        out += ANode->FNodeType == jtObject ? QLatin1Char('{') : QLatin1Char('[');
    };
    if (FNodeType == jtSimple) {
        simple(this, ALevel);
        return out;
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
        TFrame& f = stack.back();
        if (f.Next < f.Node->FChilds.size()) {
            const TQyrJsonNode* child = f.Node->FChilds[f.Next];
            if (f.Next > 0)
                out += QLatin1Char(',');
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
        out += f.Node->FNodeType == jtObject ? QLatin1Char('}') : QLatin1Char(']');
        stack.pop_back();
    }
    return out;
}

void TQyrJsonNode::WriteDebugText(QStringList& AList) const
{
    auto line = [](const TQyrJsonNode* ANode) {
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
            if (!FindNode(child->FName, dot, found, false))
                found = nullptr;
        } catch (const EQyrError&) {
            found = nullptr;  // an index past the end of an array: nothing there
        }
        if (!found) {
            source[i] = nullptr;
            AppendChild(child);
        } else if (found->FNodeType == jtSimple) {
            found->FValue = child->FValue;
            found->FValueNumber = child->FValueNumber;
            found->FValueInt = child->FValueInt;
            found->FDataType = child->FDataType;
        } else if (found->FNodeType == jtObject) {
            // The target itself cannot be given up for a member of the other tree.
            if (AMergeOverwrite && found != this) {
                found->Detach();
                delete found;
                source[i] = nullptr;
                AppendChild(child);
            }
        } else {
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

void QyrJsonParse(TQyrJsonNode* ARoot, const QString& AJson)
{
    ARoot->ClearChilds();
    // Names and texts share the document's buffer; text without a buffer of
    // its own (raw data) is copied once so that nothing points outside.
    QString text = AJson;
    if (!text.isEmpty() && !text.data_ptr().d)
        text = QString(AJson.constData(), AJson.size());
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();

    TQyrJsonNode* cur = ARoot;
    bool afterColon = false;
    bool elementSet = false;
    qsizetype start = 0;
    // The last closed string; a set but empty string is an empty text.
    bool pendingSet = false;
    qsizetype pendingPos = 0, pendingLen = 0;

    auto parentIsArray = [](const TQyrJsonNode* ANode) {
        return ANode->FParent && ANode->FParent->FNodeType == jtArray;
    };
    auto store = [&](TQyrJsonNode* ANode, qsizetype ADelimiter) {
        if (pendingSet) {
            ANode->SetValueText(QyrSlice(text, pendingPos, pendingLen), true);
            return;
        }
        qsizetype b = start, e = ADelimiter;
        while (b < e && s[b] <= u' ')
            ++b;
        while (e > b && s[e - 1] <= u' ')
            --e;
        ANode->SetValueText(QyrSlice(text, b, e - b), false);
    };

    for (qsizetype i = 0; i < n; ++i) {
        switch (s[i]) {
        case u'"': {
            start = i + 1;
            elementSet = false;
            const qsizetype close = QStringView(s + start, n - start).indexOf(u'"');
            if (close < 0)
                return;  // an open string takes the rest; nothing follows to store it
            pendingPos = start;
            pendingLen = close;
            pendingSet = true;
            i = start + close;
            if (!afterColon) {
                if (parentIsArray(cur)) {
                    cur->SetValueText(QyrSlice(text, pendingPos, pendingLen), true);
                    elementSet = true;
                } else {
                    cur->FName = QyrSlice(text, pendingPos, pendingLen);
                }
                pendingSet = false;
            }
            break;
        }
        case u':':
            if (!afterColon) {
                afterColon = true;
                start = i + 1;
            }
            break;
        case u'{':
        case u'[':
            cur->FNodeType = s[i] == u'{' ? jtObject : jtArray;
            cur = new TQyrJsonNode(cur);
            afterColon = false;
            start = i + 1;
            break;
        case u',':
            if (!cur->FParent)
                return;  // a comma outside any object or array ends the document
            if (afterColon || (parentIsArray(cur) && !elementSet))
                store(cur, i);
            cur = new TQyrJsonNode(cur->FParent);
            afterColon = false;
            start = i + 1;
            pendingSet = false;
            break;
        case u'}':
        case u']':
            if (!cur->FParent)
                return;  // more closers than openers: keep what was built
            if (afterColon || (parentIsArray(cur) && cur->FNodeType == jtSimple && !elementSet))
                store(cur, i);
            cur = cur->FParent;
            cur->FChilds.shrink_to_fit();
            break;
        default:
            break;
        }
    }
}
