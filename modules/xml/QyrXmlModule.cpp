/*
 * Runs the xml script commands and functions over a set of parsed documents, and fills grids from
 * such trees. Two static tables lead to the handlers; one that works on a slot gets its root,
 * walks to a node by path, and reads or changes it there. #xml_loop stores the current child under
 * a loop name, which $XML_DATA and $XML_DATATEXT look up later. Those stored pointers own nothing,
 * so a parse into a slot gives it a new epoch number, and LoopNode refuses an entry whose number
 * no longer fits. Fills from a passed text build a tree of their own and leave the slots alone.
 */
#include "modules/xml/QyrXmlModule.h"

#include "interp/QyrInterpreterText.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"

#include <QRegularExpression>

#include <functional>
#include <limits>

using namespace QyrXmlMode;

namespace {

const QString sW = QStringLiteral("W");
const QString sI = QStringLiteral("I");
const QString sDot = QStringLiteral(".");

// Only a missing argument takes the default; one given but empty stays empty. For a separator this
// matters: an empty one makes FindNode take the whole path as a single name.
QString ArgOr(const QStringList& AParams, int AAt, const QString& ADefault)
{
    return AAt < AParams.size() ? AParams.at(AAt) : ADefault;
}

}  // namespace

void QyrRegisterXmlModule(TQyrInterpreterModuleList& AList)
{
    // Each call of the factory makes a fresh module, so slots, loop names and the epoch counter
    // belong to one module alone.
    AList.SetModuleFactory(QStringLiteral("xml"), [](TQyrModuleContext&) { return std::make_unique<TQyrXmlModule>(); });
}

// ===========================================================================
// Tables

const TQyrTable<TQyrXmlModule::TKeywordHandler>& TQyrXmlModule::KeywordTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TQyrTable<TKeywordHandler> table = {
        {"#xml_clearall", false, nullptr, &TQyrXmlModule::KwClearAll},
        {"#xml_parse", true, nullptr, &TQyrXmlModule::KwParse},
        {"#xml_chg", true, nullptr, &TQyrXmlModule::KwChg},
        {"#xml_loop", true, nullptr, &TQyrXmlModule::KwLoop},
        {"#xml_gav", true, nullptr, &TQyrXmlModule::KwGav},
    };
    return table;
}

const TQyrTable<TQyrXmlModule::TFunctionHandler>& TQyrXmlModule::FunctionTable()
{
    static const TQyrTable<TFunctionHandler> table = {
        {"$XML", false, nullptr, &TQyrXmlModule::FnXml},
        {"$XML_TEXT", false, nullptr, &TQyrXmlModule::FnText},
        {"$XML_VALUE", false, nullptr, &TQyrXmlModule::FnValue},
        {"$XML_DATA", false, nullptr, &TQyrXmlModule::FnData},
        {"$XML_DATATEXT", false, nullptr, &TQyrXmlModule::FnDataText},
        {"$XML_LFR", false, nullptr, &TQyrXmlModule::FnLfr},
        {"$XML_VALEX", false, nullptr, &TQyrXmlModule::FnValex},
    };
    return table;
}

// ===========================================================================
// Slots and loop names

TQyrXmlModule::TQyrXmlModule() = default;

TQyrXmlModule::~TQyrXmlModule() = default;

void TQyrXmlModule::Fail(const QString& AText) const
{
    // Log comes first so that the line is written; the throw keeps the [[noreturn]] promise even
    // where Log comes back.
    Log(QStringLiteral("E"), AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

TQyrXmlModule::TSlot& TQyrXmlModule::SlotOf(int AIndex)
{
    // Tested before the map is touched, so a bad number leaves no slot behind.
    if (AIndex < 1)
        Fail(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    // operator[] adds a missing slot, and std::map never moves its elements, so the reference
    // survives later additions; ClearAll ends it.
    TSlot& slot = FParsedXmlList[AIndex];
    if (!slot.Root) {
        slot.Root = std::make_unique<TQyrXmlNode>();
        // A new slot draws a number too. ClearAll does not reset the counter, so a slot made again
        // after it cannot carry a number that a running loop still remembers: if 7 was drawn last,
        // it gets 8.
        slot.Epoch = ++FEpochCounter;
    }
    return slot;
}

TQyrXmlNode* TQyrXmlModule::GetParsedXml(int AIndex)
{
    return SlotOf(AIndex).Root.get();
}

void TQyrXmlModule::ParseSlot(int AIndex, const QString& AXml)
{
    TSlot& slot = SlotOf(AIndex);
    // Raised before the parse, because the parse frees the old children first. Should it throw,
    // the loop entries into the old tree are void already. The root object stays the same, only
    // its content changes.
    slot.Epoch = ++FEpochCounter;
    Parse(slot.Root.get(), AXml);
}

void TQyrXmlModule::ClearAll()
{
    FParsedXmlList.clear();
    // The entries point into the trees freed above and must go with them.
    FLoopNodeList.clear();
}

TQyrXmlNode* TQyrXmlModule::LoopNode(const QString& AName) const
{
    const auto it = FLoopNodeList.constFind(LowerCase(AName));
    if (it == FLoopNodeList.constEnd())
        return nullptr;
    // Looked up with find and not through SlotOf, so that asking for a loop's data never creates a
    // document.
    const auto slot = FParsedXmlList.find(it->Slot);
    if (slot == FParsedXmlList.end() || slot->second.Epoch != it->Epoch)
        return nullptr;  // the document was parsed again or cleared: its nodes are gone
    return it->Node;
}

// AValue is left untouched on false, so callers that ignore the result start from an empty string.
// A null node, as LoopNode gives for an unknown or outdated loop, counts as not found.
bool TQyrXmlModule::ValueAt(TQyrXmlNode* ANode, const QString& APath, const QString& ASep, QString& AValue)
{
    TQyrXmlNode* node = nullptr;
    if (!ANode || !ANode->FindNode(APath, ASep, node))
        return false;
    AValue = node->Value();
    return true;
}

bool TQyrXmlModule::FirstChildValue(TQyrXmlNode* ANode, const QString& AName, const QString& AField,
                                    const QString& ASep, const std::function<bool(const QString&)>& AAccept,
                                    QString& AValue)
{
    for (int i = 0; i < ANode->ChildCount(); ++i) {
        TQyrXmlNode* child = ANode->Child(i);
        QString value;
        // A refused value does not end the search: the next child of that name is tried, and
        // AValue is written only on acceptance.
        if (child->NameIs(AName) && ValueAt(child, AField, ASep, value) && AAccept(value)) {
            AValue = value;
            return true;
        }
    }
    return false;
}

// ===========================================================================
// Grid fills

void TQyrXmlModule::GridLoopData(TQyrPageSegment* ASegment, TQyrTree* /*ATree*/, TQyrCustomInterpreter* AExecInter,
                                 const QString& ALineP)
{
    LoopRows(GetParsedXml(1), ASegment, AExecInter, ALineP);
}

bool TQyrXmlModule::GridLoopText(TQyrPageSegment* ASegment, const QString& AText, TQyrCustomInterpreter* AExecInter,
                                 const QString& ALineP)
{
    // The tree lives only for this call, so the rows are filled before it goes out of scope; slot
    // 1 keeps its document.
    TQyrXmlNode root;
    // Only the parse is guarded: an error raised while the rows are filled goes on to the caller,
    // and a text that yields no row still returns true.
    try {
        Parse(&root, AText);
    } catch (const EQyrError&) {
        return false;
    }
    LoopRows(&root, ASegment, AExecInter, ALineP);
    return true;
}

void TQyrXmlModule::LoopRows(TQyrXmlNode* ADocument, TQyrPageSegment* ASegment, TQyrCustomInterpreter* AExecInter,
                             const QString& ALineP)
{
    const QString path = AExecInter->FindParamStringReplaced(ALineP, QStringLiteral("path"), QString());
    const QString pfx = AExecInter->FindParamStringReplaced(ALineP, QStringLiteral("pfx"), QString());
    const QString sep = AExecInter->FindParamStringReplaced(ALineP, QStringLiteral("sep"), sDot);
    TQyrXmlNode* node = ADocument;
    TQyrXmlNode* found = nullptr;
    // An empty path must not reach FindNode, which would look for a child with an empty name; here
    // it means the document's root.
    if (!path.isEmpty()) {
        if (!node->FindNode(path, sep, found))
            return;
        node = found;
    }
    int row = 0;
    for (int i = 0; i < node->ChildCount(); ++i) {
        TQyrXmlNode* child = node->Child(i);
        // Passed over before the fetch, so a child of another name leaves no gap in the rows.
        if (!child->NameIs(pfx))
            continue;
        QyrFetchGridFields(ASegment, row, -1, -1, true, TQyrDataQuelle::dqXML, AExecInter,
                           [child, &sep](const QString& AField, QString& AValue) {
                               return ValueAt(child, AField, sep, AValue);
                           });
    }
}

namespace {

// Lists the values below ANode, parents before their children. The path handed down is the
// parent's name alone: a record holding a, in it b, in it c with the value 1, gives "a", "a.b" and
// "b.c" with the flag false, then "c" with the flag true. Only elements without children get the
// second, bare entry.
void WalkRecord(const TQyrXmlNode& ANode, const QString& APath, const QString& ASeparator,
                std::vector<IQyrGridDocumentFill::TRecordValue>& AValues)
{
    for (int i = 0; i < ANode.ChildCount(); ++i) {
        const TQyrXmlNode& child = *ANode.Child(i);
        const QString name = LowerCase(child.Name());
        AValues.push_back({APath + name, child.Value(), false});
        if (child.ChildCount() > 0)
            WalkRecord(child, name + ASeparator, ASeparator, AValues);
        else
            AValues.push_back({name, child.Value(), true});
    }
}

}  // namespace

bool TQyrXmlModule::FirstRecord(const QString& AText, const QString& APath, const QString& APrefix,
                                const QString& ASeparator, std::vector<TRecordValue>& AValues)
{
    TQyrXmlNode root;
    try {
        Parse(&root, AText);
    } catch (const EQyrError&) {
        return false;
    }
    // FindNode writes its result only on success, so with an empty path this stays the root.
    TQyrXmlNode* node = &root;
    if (!APath.isEmpty() && !root.FindNode(APath, ASeparator, node))
        return false;
    // Only the first child of that name is read. Its values are appended to what AValues already
    // holds, and the answer is true even when the record has no children.
    for (int i = 0; i < node->ChildCount(); ++i) {
        if (node->Child(i)->NameIs(APrefix)) {
            WalkRecord(*node->Child(i), QString(), ASeparator, AValues);
            return true;
        }
    }
    return false;
}

// ===========================================================================
// Keywords

void TQyrXmlModule::KwClearAll(int /*N*/)
{
    ClearAll();
}

void TQyrXmlModule::KwParse(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    // Without an xml parameter the empty text is parsed, which empties the document.
    ParseSlot(N, ParamStringReplaced(QStringLiteral("xml"), QString()));
}

void TQyrXmlModule::KwChg(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), sDot);
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    TQyrXmlNode* node = nullptr;
    // The epoch stays as it is: a new value frees no node, so loops over this document run on. A
    // path that leads nowhere changes nothing.
    if (GetParsedXml(N)->FindNode(path, sep, node))
        node->SetValue(z);
}

void TQyrXmlModule::KwLoop(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString name = ParamStringReplaced(QStringLiteral("n"), QString());
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString pfx = ParamStringReplaced(QStringLiteral("pfx"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), sDot);
    const int m = ParamInteger(QStringLiteral("m"), std::numeric_limits<int>::max());
    // ern goes to EachRow as written. er, read only when ern is empty, is replaced once here,
    // before the first row is current.
    QString cmd = ParamString(QStringLiteral("ern"), QString());
    if (cmd.isEmpty())
        cmd = ParamStringReplaced(QStringLiteral("er"), QString());
    const bool ert = ParamBoolean(QStringLiteral("ert"), false);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));

    TQyrXmlNode* walked = nullptr;
    if (!GetParsedXml(N)->FindNode(path, sep, walked) || pfx.isEmpty())
        return;
    // Epoch and child count are noted before the first row command runs; they are what each later
    // step is checked against.
    const quint64 epoch = SlotOf(N).Epoch;
    const int count = walked->ChildCount();
    const QString key = LowerCase(name);
    TQyrCustomInterpreter* ei = ExecInter();
    int done = 0;
    for (int i = 0; i < count; ++i) {
        TQyrXmlNode* child = walked->Child(i);
        if (!child->NameIs(pfx))
            continue;
        // Stored anew for each row, before the command that reads it. The entry is not removed at
        // the end, so $XML_DATA still sees the last row after the loop, until the slot is parsed
        // again or cleared.
        FLoopNodeList.insert(key, TLoopEntry{child, N, epoch});
        ei->EachRow(db, cmd, QStringLiteral("#xml_loop"), ert, nex);
        ++done;
        // The row command may have replaced the document or the children
        // walked here; then nothing of them may be touched any more.
        const auto slot = FParsedXmlList.find(N);
        // The order of the tests matters: walked may be read only once slot and epoch show that
        // its tree still exists.
        if (slot == FParsedXmlList.end() || slot->second.Epoch != epoch || walked->ChildCount() != count) {
            Log(sW, QStringLiteral("#xml_loop, document changed by the row command, loop aborted"));
            return;
        }
        // Tested after the row, so one row runs even for m=0. With m=2 and exactly two matching
        // children the line is logged as well.
        if (done >= m) {
            Log(sI, QStringLiteral("#xml_loop, Max (%1) reached, loop aborted").arg(m));
            return;
        }
        if (FInter && FInter->ProgressAborted()) {
            Log(sI, QStringLiteral("#xml_loop, loop by user aborted"));
            return;
        }
    }
}

void TQyrXmlModule::KwGav(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString pfx = ParamStringReplaced(QStringLiteral("pfx"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), sDot);
    QString namePath = ParamStringReplaced(QStringLiteral("name"), QStringLiteral("name"));
    QString valuePath = ParamStringReplaced(QStringLiteral("value"), QStringLiteral("value"));
    // "!" asks for the default name, just as a missing parameter does.
    if (namePath == u"!")
        namePath = QStringLiteral("name");
    if (valuePath == u"!")
        valuePath = QStringLiteral("value");
    TQyrXmlNode* node = nullptr;
    if (!GetParsedXml(N)->FindNode(path, sep, node))
        return;
    TQyrCustomInterpreter* ei = ExecInter();
    for (int i = 0; i < node->ChildCount(); ++i) {
        TQyrXmlNode* child = node->Child(i);
        if (!child->NameIs(pfx))
            continue;
        QString key, value;
        // Both results are ignored on purpose of the rule below: a missing value gives an empty
        // one, while a missing name leaves the key empty and the pair is dropped. A child with
        // name City and value Rom sets f_city to Rom.
        ValueAt(child, namePath, sep, key);
        ValueAt(child, valuePath, sep, value);
        key = LowerCase(key);
        if (!key.isEmpty())
            ei->SetVarOrValue(QStringLiteral("f_") + key, value);
    }
}

// ===========================================================================
// Functions

QString TQyrXmlModule::CallFunction(TFunctionHandler AHandler, const QString&, const QStringList& AParams)
{
    // Trimming happens here once, so the handlers can use the arguments as they come.
    return (this->*AHandler)(QyrTrimmedFunctionArgs(AParams));
}

void TQyrXmlModule::NeedArgs(const QStringList& AParams, int ACount, const QString& AMessage) const
{
    // Handlers call this first, because they fetch the required arguments with at(), which must
    // not go past the end.
    if (AParams.size() < ACount)
        Fail(AMessage);
}

int TQyrXmlModule::SlotArg(const QStringList& AParams, int AAt)
{
    // An empty, missing or non-numeric argument means slot 1. A number is passed on unchecked, so
    // "0" ends in the index error of SlotOf.
    bool ok = false;
    const int slot = AParams.value(AAt).toInt(&ok, 10);
    return ok ? slot : 1;
}

QString TQyrXmlModule::TextInMode(const TQyrXmlNode* ANode, const QString& AMode) const
{
    const QString mode = LowerCase(AMode);
    const TQyrTextLimit limit = TQyrTextLimit::FromSettings("XML", Data() ? Data()->Ini() : nullptr);
    try {
        // Flat mode adds no line breaks of its own; the replacement is for those inside the stored
        // text.
        if (mode == u"flat")
            return ANode->GetText(xmFlat, 0, limit).replace(CrLf(), QStringLiteral(" "));
        // GetJsonText writes the members without outer braces, so they are added here. The break
        // before the closing brace turns into a blank: one element a with the value 1 gives {"a":
        // "1" }.
        if (mode == u"json")
            return QString(QStringLiteral("{") + ANode->GetJsonText(xmJsonFlat, 0, QString(), limit) + CrLf() +
                           QStringLiteral("}"))
                .replace(CrLf(), QStringLiteral(" "));
        if (mode == u"jsonfrm" || mode == u"jsonform" || mode == u"jsonformatted")
            return QStringLiteral("{") + ANode->GetJsonText(xmJsonFormatted, 0, QString(), limit) + CrLf() +
                   QStringLiteral("}");
        // An unknown or empty mode ends here too and gives formatted XML.
        return ANode->GetText(xmFormatted, 0, limit);
    } catch (const EQyrError& e) {
        // Turns an error of the writer, such as a text past the limit, into the module's own
        // logged error.
        Fail(e.message());
    }
}

QString TQyrXmlModule::FnXml(const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$XML, number of params less 2"));
    const QString sepArg = ArgOr(AParams, 3, QString());
    // Only the first character of the separator counts.
    const QChar sep = sepArg.isEmpty() ? QLatin1Char('.') : sepArg.at(0);
    const bool caseInsensitive = IsTrueText(ArgOr(AParams, 2, QString()));
    return QyrXmlFindRaw(FInter->GetVariable(AParams.at(0)), AParams.at(1), sep, caseInsensitive);
}

QString TQyrXmlModule::FnText(const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$XML_TEXT, number of params less 2"));
    TQyrXmlNode* node = GetParsedXml(SlotArg(AParams, 0));
    // Without a path the whole document is written. The start node may also take the result, since
    // FindNode writes it only on success.
    if (AParams.size() > 2 && !node->FindNode(AParams.at(2), ArgOr(AParams, 3, sDot), node))
        return QString();
    return TextInMode(node, AParams.at(1));
}

QString TQyrXmlModule::FnValue(const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$XML_VALUE, number of params less 2"));
    QString value;
    ValueAt(GetParsedXml(SlotArg(AParams, 0)), AParams.at(1), ArgOr(AParams, 2, sDot), value);
    return value;
}

QString TQyrXmlModule::FnData(const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$XML_DATA, number of params less 2"));
    QString value;
    // An unknown or outdated loop gives a null node, which ValueAt turns into an empty result.
    ValueAt(LoopNode(AParams.at(0)), AParams.at(1), ArgOr(AParams, 2, sDot), value);
    return value;
}

QString TQyrXmlModule::FnDataText(const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$XML_DATATEXT, number of params less 2"));
    TQyrXmlNode* node = LoopNode(AParams.at(0));
    if (!node)
        return QString();
    if (AParams.size() > 2 && !node->FindNode(AParams.at(2), ArgOr(AParams, 3, sDot), node))
        return QString();
    return TextInMode(node, AParams.at(1));
}

QString TQyrXmlModule::FnLfr(const QStringList& AParams)
{
    NeedArgs(AParams, 5, QStringLiteral("$XML_LFR, number of params less 5"));
    const QString& sep = AParams.at(2);
    TQyrXmlNode* node = nullptr;
    if (!GetParsedXml(SlotArg(AParams, 0))->FindNode(AParams.at(1), sep, node))
        return QString();
    const bool withPattern = AParams.size() > 5;
    const QRegularExpression pattern(withPattern ? AParams.at(5) : QString());
    QString value;
    FirstChildValue(node, AParams.at(3), AParams.at(4), sep,
                    [&](const QString& AValue) {
                        // Without a pattern the first child that has the field wins. A pattern may
                        // match anywhere in the value; an invalid one accepts nothing, so the
                        // result is empty.
                        return !withPattern || (pattern.isValid() && pattern.match(AValue).hasMatch());
                    },
                    value);
    return value;
}

QString TQyrXmlModule::FnValex(const QStringList& AParams)
{
    NeedArgs(AParams, 6, QStringLiteral("$XML_VALEX, number of params less 6"));
    const QString yes = ArgOr(AParams, 7, QStringLiteral("Y"));
    const QString no = ArgOr(AParams, 8, QStringLiteral("N"));
    const Qt::CaseSensitivity cs = LowerCase(ArgOr(AParams, 6, QString())) == u"ic" ? Qt::CaseInsensitive
                                                                                    : Qt::CaseSensitive;
    const QString& sep = AParams.at(2);
    TQyrXmlNode* node = nullptr;
    // A path that leads nowhere counts as no match and gives the "no" text, not an empty one.
    if (!GetParsedXml(SlotArg(AParams, 0))->FindNode(AParams.at(1), sep, node))
        return no;
    const QString& compare = AParams.at(5);
    QString value;
    const bool found = FirstChildValue(
        node, AParams.at(3), AParams.at(4), sep,
        [&](const QString& AValue) { return AValue.compare(compare, cs) == 0; }, value);
    return found ? yes : no;
}
