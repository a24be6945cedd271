/*
 * Keeps numbered JSON trees for scripts and gives keywords, functions and other modules ways to
 * parse, merge, read, change and walk them. Calls arrive through the keyword and function tables
 * or the overridden interface methods. Work on a numbered document goes through SlotOf, which
 * creates the slot and its root on demand, and then through FindNode to the node wanted. Parsing
 * and merging give the slot a new epoch, and both loop names and running loops compare that epoch
 * before they touch a node they remember. Code that replaces or frees nodes must therefore go
 * through ParseSlot, MergeIntoSlot or ClearAll.
 */
#include "modules/json/QyrJsonModule.h"

#include "interp/QyrInterpreterText.h"
#include "base/StringIniFile.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"
#include "pages/QyrTreeNode.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <limits>

using namespace QyrJsonMode;

namespace {

// The cap on the texts written from a document: [JSON] MaxTextMB.
TQyrTextLimit JsonTextLimit(const TdataMain* AData)
{
    return TQyrTextLimit::FromSettings("JSON", AData ? AData->Ini() : nullptr);
}

// Kinds of log lines: "E" raises, so nothing after it can be counted on to run, while "W" and "I"
// let the code go on.
const QString sE = QStringLiteral("E");
const QString sW = QStringLiteral("W");
const QString sI = QStringLiteral("I");
const QString sDot = QStringLiteral(".");

// Argument AAt, or ADefault when the call has fewer.
QString ArgOr(const QStringList& AParams, int AAt, const QString& ADefault)
{
    // An argument that is present but empty counts as given, so the default does not replace it.
    // FnJson, which wants the default for an empty separator too, tests for that itself.
    return AAt < AParams.size() ? AParams.at(AAt) : ADefault;
}

// A text the raw writer can put between quotes without ending the string
// early or breaking the document: quotes, control characters and a
// backslash that starts no escape get escaped; escapes already in the text
// (as the raw reader kept them) stay, so loaded values go back unchanged.
QString JsonSafeText(const QString& AText)
{
    // The three kinds of character that need a look. A text with none of them goes back as it is,
    // without building a copy.
    auto special = [](QChar AChar) { return AChar == u'"' || AChar == u'\\' || AChar.unicode() < 0x20; };
    if (std::none_of(AText.begin(), AText.end(), special))
        return AText;
    // A character outside ASCII is tested as 0, because isxdigit is defined only for values of an
    // unsigned char and EOF.
    auto isHex = [](QChar AChar) { return isxdigit(AChar.unicode() < 128 ? AChar.toLatin1() : 0) != 0; };
    QString out;
    out.reserve(AText.size() + 8);
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        if (c == u'\\') {
            // A backslash at the very end has no next character. The null QChar fails both escape
            // tests, so that backslash is doubled and cannot swallow the closing quote.
            const QChar next = i + 1 < n ? AText.at(i + 1) : QChar();
            if (QStringView(u"\"\\/bfnrt").contains(next) && !next.isNull()) {
                out += c;
                out += next;
                // The pair is consumed as a whole. Otherwise the second of two backslashes would
                // be read as the start of another escape.
                ++i;
            } else if (next == u'u' && i + 5 < n && std::all_of(AText.begin() + i + 2, AText.begin() + i + 6, isHex)) {
                out += AText.mid(i, 6);
                i += 5;
            } else {
                // This backslash starts no escape, as in C:\data, which becomes C:\\data.
                out += QLatin1String("\\\\");
            }
        } else if (c == u'"') {
            out += QLatin1String("\\\"");
        } else if (c.unicode() < 0x20) {
            switch (c.unicode()) {
            case '\n': out += QLatin1String("\\n"); break;
            case '\r': out += QLatin1String("\\r"); break;
            case '\t': out += QLatin1String("\\t"); break;
            default: out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Lays the fields over the tree read from ABase and returns the whole as indented text. It works
// on a tree of its own, so no slot and no running loop is affected.
QString TQyrJsonModule::RecordJson(const QString& ABase, const std::vector<TRecordField>& AFields,
                                   const QString& ASep, bool AAddMissing)
{
    TQyrJsonNode root;
    if (!ABase.isEmpty()) {
        Parse(&root, ABase);
        // The text of a member node starts with its name: the body is its value.
        root.SetName(QString());
    }
    // With an empty base, or one such as [] that has no children, the root is made an object so
    // that named fields can be put below it.
    if (root.ChildCount() == 0)
        root.SetNodeType(QyrJsonType::jtObject);
    for (const TRecordField& field : AFields) {
        if (field.Path.isEmpty())
            continue;
        TQyrJsonNode* node = nullptr;
        // Only a simple value is overwritten. A path that ends at an object or array leaves that
        // branch as it was, and a path not found is passed over without an error.
        if (root.FindNode(field.Path, ASep, node, AAddMissing) && node->NodeType() == QyrJsonType::jtSimple)
            node->SetValueText(JsonSafeText(field.Text), field.AsString);
    }
    return root.GetText(jmFormatted, 0, JsonTextLimit(Data()));
}

void TQyrJsonModule::MergeIntoDocument(int AIndex, const QString& AJson)
{
    // The text is parsed into a separate tree first, so a parse error leaves the slot's content
    // and its epoch untouched.
    TQyrJsonNode page;
    Parse(&page, AJson);
    MergeIntoSlot(AIndex, &page, true);
}

QString TQyrJsonModule::FormattedJson(const QString& AJson)
{
    TQyrJsonNode tree;
    Parse(&tree, AJson);
    return tree.GetText(QyrJsonMode::jmFormatted, 0, JsonTextLimit(Data()));
}

void QyrRegisterJsonModule(TQyrInterpreterModuleList& AList)
{
    // The factory ignores the context and makes a new module on each call, so documents and loop
    // names belong to one module object.
    AList.SetModuleFactory(QStringLiteral("json"), [](TQyrModuleContext&) { return std::make_unique<TQyrJsonModule>(); });
}

// ===========================================================================
// Tables

const TQyrTable<TQyrJsonModule::TKeywordHandler>& TQyrJsonModule::KeywordTable()
{
    // Built once, on the first call, and shared by all modules of this class: the entries are
    // member pointers and hold no state of an object.
    static const TQyrTable<TKeywordHandler> table = {
        {"#json_clearall", false, nullptr, &TQyrJsonModule::KwClearAll},
        {"#json_parse", true, nullptr, &TQyrJsonModule::KwParse},
        {"#json_chgdata", true, nullptr, &TQyrJsonModule::KwChgData},
        {"#json_chg", true, nullptr, &TQyrJsonModule::KwChg},
        {"#json_loop", true, nullptr, &TQyrJsonModule::KwLoop},
        {"#json_tvl", true, nullptr, &TQyrJsonModule::KwTvl},
    };
    return table;
}

const TQyrTable<TQyrJsonModule::TFunctionHandler>& TQyrJsonModule::FunctionTable()
{
    // All handlers here have the same signature and are called through CallFunction, so they see
    // arguments that are already trimmed.
    static const TQyrTable<TFunctionHandler> table = {
        {"$JSON", false, nullptr, &TQyrJsonModule::FnJson},
        {"$JSON_TEXT", false, nullptr, &TQyrJsonModule::FnText},
        {"$JSON_VALUE", false, nullptr, &TQyrJsonModule::FnValue},
        {"$JSON_ARRAY_VALUE", false, nullptr, &TQyrJsonModule::FnArrayValue},
        {"$JSON_DATA", false, nullptr, &TQyrJsonModule::FnData},
        {"$JSON_DATATEXT", false, nullptr, &TQyrJsonModule::FnDataText},
        {"$JSON_LFR", false, nullptr, &TQyrJsonModule::FnLfr},
    };
    return table;
}

// ===========================================================================
// Life cycle, slots and loop names

TQyrJsonModule::TQyrJsonModule() = default;

TQyrJsonModule::~TQyrJsonModule() = default;

void TQyrJsonModule::Fail(const QString& AText) const
{
    // The line is logged before the exception leaves. The throw below keeps the [[noreturn]]
    // promise even if Log comes back.
    Log(sE, AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

// The reference stays valid while other slots are added, since a std::map does not move its
// elements. ClearAll ends it.
TQyrJsonModule::TSlot& TQyrJsonModule::SlotOf(int AIndex)
{
    if (AIndex < 1)
        Fail(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    TSlot& slot = FParsedJsonList[AIndex];
    if (!slot.Root) {
        slot.Root = std::make_unique<TQyrJsonNode>();
        // Epochs come from one counter for the whole module. A slot made again after ClearAll thus
        // gets a number no older loop entry holds: if slot 1 had epoch 3 and is cleared, its
        // successor gets 4 or more.
        slot.Epoch = ++FEpochCounter;
    }
    return slot;
}

TQyrJsonNode* TQyrJsonModule::GetParsedJson(int AIndex)
{
    // The slot owns the root. Parsing and merging change this same object in place, so the pointer
    // outlives them, but pointers to nodes below it may not. ClearAll destroys the root itself.
    return SlotOf(AIndex).Root.get();
}

void TQyrJsonModule::ParseSlot(int AIndex, const QString& AJson)
{
    TSlot& slot = SlotOf(AIndex);
    // Raised before the parse, so that loop names are already cut off from the old nodes if Parse
    // raises halfway.
    slot.Epoch = ++FEpochCounter;
    Parse(slot.Root.get(), AJson);
}

void TQyrJsonModule::MergeIntoSlot(int AIndex, TQyrJsonNode* ARoot, bool AMergeOverwrite)
{
    TSlot& slot = SlotOf(AIndex);
    // Raised before the merge for the same reason as in ParseSlot: an error during the merge must
    // not leave old loop entries looking valid.
    slot.Epoch = ++FEpochCounter;
    slot.Root->Merge(ARoot, AMergeOverwrite);
}

void TQyrJsonModule::ClearAll()
{
    // FEpochCounter is not reset here. Starting again from 0 could give a new slot an epoch that a
    // loop still running remembers from before.
    FParsedJsonList.clear();
    FLoopNodeList.clear();
}

TQyrJsonNode* TQyrJsonModule::LoopNode(const QString& AName) const
{
    const auto it = FLoopNodeList.constFind(LowerCase(AName));
    if (it == FLoopNodeList.constEnd())
        return nullptr;
    // Looked up with find and not with SlotOf, so asking for a loop name never creates a slot.
    const auto slot = FParsedJsonList.find(it->Slot);
    if (slot == FParsedJsonList.end() || slot->second.Epoch != it->Epoch)
        return nullptr;  // the document was parsed again or cleared: its nodes are gone
    return it->Node;
}

bool TQyrJsonModule::GetNodeValue(TQyrJsonNode* ANodeObject, const QString& APath, const QString& ASep,
                                  QString& AValue)
{
    TQyrJsonNode* node = nullptr;
    if (!ANodeObject || !ANodeObject->FindNode(APath, ASep, node, false))
        return false;
    // AValue is written only when the node is found; otherwise it keeps what the caller had in it.
    AValue = node->GetValueText();
    return true;
}

QString TQyrJsonModule::ValueAt(TQyrJsonNode* ANode, const QString& APath, const QString& ASep)
{
    // Starting from an empty text makes a null node, a path not found and an empty value all come
    // back as an empty text.
    QString value;
    GetNodeValue(ANode, APath, ASep, value);
    return value;
}

// Calls AEach for each child of the node at the path. False means only that the path was not
// found; a walk broken off because the document changed still returns true.
bool TQyrJsonModule::ForEachChild(int AIndex, const QString& APath, const QString& APathSep,
                                  const std::function<void(const IQyrDataObject& ARow)>& AEach)
{
    // One child as a record: a field name is a path below it.
    class TChildRow : public IQyrDataObject
    {
    public:
        // One record object serves the whole walk and is pointed at the next child each time, so
        // AEach must not keep a reference to it.
        TQyrJsonNode* Node = nullptr;
        bool FieldText(const QString& AName, const QString& ASep, QString& AValue) const override
        {
            return GetNodeValue(Node, AName, ASep, AValue);
        }
    };
    TQyrJsonNode* walked = nullptr;
    if (!GetParsedJson(AIndex)->FindNode(APath, APathSep, walked, false))
        return false;
    const quint64 epoch = SlotOf(AIndex).Epoch;
    const int count = walked->ChildCount();
    TChildRow row;
    for (int i = 0; i < count; ++i) {
        row.Node = walked->GetChild(i);
        AEach(row);
        // Functions run for each child may replace the document.
        const auto slot = FParsedJsonList.find(AIndex);
        // The order of the tests matters: walked may be dangling once the slot is gone or has a
        // new epoch, so its child count is read only after both have been ruled out.
        if (slot == FParsedJsonList.end() || slot->second.Epoch != epoch || walked->ChildCount() != count)
            break;
    }
    return true;
}

// ===========================================================================
// Grid fills

namespace {

void WalkRecord(const TQyrJsonNode& ANode, const QString& APath, const QString& ASeparator,
                std::vector<IQyrGridDocumentFill::TRecordValue>& AValues)
{
    for (int i = 0; i < ANode.ChildCount(); ++i) {
        const TQyrJsonNode& child = *ANode.GetChild(i);
        const QString name = LowerCase(child.Name());
        // Each child gives an entry, objects and arrays too, with its name in lower case.
        AValues.push_back({APath + name, child.GetValueText(), false});
        // Only objects are descended into. An array stays a single entry with its own value text.
        if (child.NodeType() == QyrJsonType::jtObject)
            WalkRecord(child, name + ASeparator, ASeparator, AValues);
    }
}

}  // namespace

// Reads one record from a text without touching any slot. With a path, the first child of the node
// found is the record: {"rows":[{"ID":5}]} with the path rows gives id = 5. Without one, the root
// itself is the record.
bool TQyrJsonModule::FirstRecord(const QString& AText, const QString& APath, const QString& /*APrefix*/,
                                 const QString& ASeparator, std::vector<TRecordValue>& AValues)
{
    TQyrJsonNode root;
    // A text that cannot be parsed is answered with false, so the caller sees no exception from
    // it.
    try {
        Parse(&root, AText);
    } catch (const EQyrError&) {
        return false;
    }
    if (APath.isEmpty()) {
        WalkRecord(root, QString(), ASeparator, AValues);
        return true;
    }
    TQyrJsonNode* node = nullptr;
    // A node without children has no first record. This test also keeps GetChild(0) below within
    // range.
    if (!root.FindNode(APath, ASeparator, node, false) || node->ChildCount() == 0)
        return false;
    WalkRecord(*node->GetChild(0), QString(), ASeparator, AValues);
    return true;
}

void TQyrJsonModule::GridLoopData(TQyrPageSegment* ASegment, TQyrTree* ATree, TQyrCustomInterpreter* AExecInter,
                                  const QString& ALineP)
{
    const QString path = AExecInter->FindParamStringReplaced(ALineP, QStringLiteral("path"), QString());
    const QString sep = AExecInter->FindParamStringReplaced(ALineP, QStringLiteral("sep"), QStringLiteral("."));
    TQyrJsonNode* node = nullptr;
    if (!GetParsedJson(1)->FindNode(path, sep, node, false))
        return;
    // A value list shows one record, so the node itself supplies its fields. The other segments
    // take one record from each child.
    if (ASegment->SegmentType() == TQyrPageSegmentType::stValueList) {
        FillValueList(ASegment, ATree, AExecInter, node, sep);
        return;
    }
    int row = 0;
    for (int i = 0; i < node->ChildCount(); ++i) {
        TQyrJsonNode* child = node->GetChild(i);
        // This loop does not advance row; that is left to QyrFetchGridFields. The reader given to
        // it resolves each bound field name as a path below the child.
        QyrFetchGridFields(ASegment, row, -1, -1, true, TQyrDataQuelle::dqJSON, AExecInter,
                           [child, &sep](const QString& AField, QString& AValue) {
                               return GetNodeValue(child, AField, sep, AValue);
                           });
    }
}

void TQyrJsonModule::FillValueList(TQyrPageSegment* ASegment, TQyrTree* ATree, TQyrCustomInterpreter* AExecInter,
                                   TQyrJsonNode* ANode, const QString& ASep)
{
    TQyrSimpleGrid* grid = ASegment->Grid();
    if (!grid)
        return;
    // Taken before any cell is filled, so a text past the size limit raises while the cells are
    // still unchanged.
    grid->GridJson = TextInMode(ANode, QStringLiteral("formatted"));
    const int rows = grid->RowCount(QyrGridRowType::rtData);
    for (int r = 0; r < rows; ++r) {
        TQyrSgRow* row = grid->GetDataRow(r);
        for (int c = 0; c < grid->Columns()->Count(); ++c) {
            TQyrSgCell* cell = row->GetCell(c);
            QString value;
            // A cell whose field is not in the document keeps the text it has.
            if (!cell->DataFieldName().isEmpty() && GetNodeValue(ANode, cell->DataFieldName(), ASep, value))
                cell->SetText(value);
            if (!cell->DataHintFieldName().isEmpty()) {
                QString hint;
                // When nothing is found under the hint's field name, the name itself is shown, so
                // a fixed hint text can stand in its place.
                cell->SetHint(GetNodeValue(ANode, cell->DataHintFieldName(), ASep, hint) ? hint
                                                                                        : cell->DataHintFieldName());
            }
            // An empty cell takes the null value its row's line names.
            QyrVlApplyNullValue(*cell, ATree, *AExecInter, false);
        }
    }
}

// ===========================================================================
// Keywords

void TQyrJsonModule::KwClearAll(int /*N*/)
{
    ClearAll();
}

void TQyrJsonModule::KwParse(int N)
{
    // The condition is tested before the other parameters are read. When it is false, the slot and
    // its epoch stay as they are.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    ParseSlot(N, ParamStringReplaced(QStringLiteral("json"), QString()));
}

// Shared by #json_chg, which starts at a slot's root, and #json_chgdata, which starts at a loop's
// current child. By default the value is written as a string and a missing path is not added.
void TQyrJsonModule::ChangeValue(TQyrJsonNode* ABase)
{
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), sDot);
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    const bool isString = ParamBooleanReplaced(QStringLiteral("is"), true);
    const bool add = ParamBooleanReplaced(QStringLiteral("add"), false);
    TQyrJsonNode* node = nullptr;
    // The slot's epoch is not raised here, so loop names go on being accepted. A running loop
    // notices a child added directly below the node it walks by the child count alone.
    if (ABase->FindNode(path, sep, node, add))
        node->SetValueText(z, isString);
}

void TQyrJsonModule::KwChg(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    ChangeValue(GetParsedJson(N));
}

void TQyrJsonModule::KwChgData(int /*N*/)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString name = ParamStringReplaced(QStringLiteral("n"), QString());
    TQyrJsonNode* node = LoopNode(name);
    // Reading an unknown or outdated loop name gives an empty text in $JSON_DATA, but a change
    // that has no target raises.
    if (!node)
        throw EQyrError(QStringLiteral("Loop \"%1\" not found").arg(name));
    ChangeValue(node);
}

// Runs a command for each child of the node at the path, with the loop name bound to that child. A
// path not found ends it silently and leaves an earlier binding of the name alone.
void TQyrJsonModule::KwLoop(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString name = ParamStringReplaced(QStringLiteral("n"), QString());
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), sDot);
    const int m = ParamInteger(QStringLiteral("m"), std::numeric_limits<int>::max());
    // The command in ern wins over er and goes to EachRow without replacement. The one in er has
    // its replacements made here, once, before the name is bound to the first child.
    QString cmd = ParamString(QStringLiteral("ern"), QString());
    if (cmd.isEmpty())
        cmd = ParamStringReplaced(QStringLiteral("er"), QString());
    const bool ert = ParamBoolean(QStringLiteral("ert"), false);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));

    TQyrJsonNode* walked = nullptr;
    if (!GetParsedJson(N)->FindNode(path, sep, walked, false))
        return;
    // Epoch and child count are remembered before the first row command runs. They are what tells
    // later whether walked may still be used.
    const quint64 epoch = SlotOf(N).Epoch;
    const int count = walked->ChildCount();
    const QString key = LowerCase(name);
    TQyrCustomInterpreter* ei = ExecInter();
    int done = 0;
    for (int i = 0; i < count; ++i) {
        // Bound anew for each child, which also restores the name after a nested loop used the
        // same one. The entry is not removed at the end, so the name goes on standing for the last
        // child visited while the epoch holds.
        FLoopNodeList.insert(key, TLoopEntry{walked->GetChild(i), N, epoch});
        ei->EachRow(db, cmd, QStringLiteral("#json_loop"), ert, nex);
        ++done;
        // The row command may have replaced the document or the children
        // walked here; then nothing of them may be touched any more.
        const auto slot = FParsedJsonList.find(N);
        // walked is read only after the slot has been found with its old epoch. If the row command
        // clears and parses the slot again, the slot exists but has a higher epoch, and the loop
        // stops here.
        if (slot == FParsedJsonList.end() || slot->second.Epoch != epoch || walked->ChildCount() != count) {
            Log(sW, QStringLiteral("#json_loop, document changed by the row command, loop aborted"));
            return;
        }
        // Tested after the row has run: m=3 on ten children runs three of them. The line is also
        // logged when m equals the number of children.
        if (done >= m) {
            Log(sI, QStringLiteral("#json_loop, Max (%1) reached, loop aborted").arg(m));
            return;
        }
        if (FInter && FInter->ProgressAborted()) {
            Log(sI, QStringLiteral("#json_loop, loop by user aborted"));
            return;
        }
    }
}

void TQyrJsonModule::KwTvl(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString ckey = ParamStringReplaced(QStringLiteral("ckey"), QString());
    const QString cvalue = ParamStringReplaced(QStringLiteral("cvalue"), QString());
    const QString path = ParamStringReplaced(QStringLiteral("path"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), sDot);
    const int buffer = ParamIntegerReplaced(QStringLiteral("n"), 1);
    const bool clear = ParamBooleanReplaced(QStringLiteral("clr"), true);
    TQyrStringList* list = FInter->GetTextStringList(buffer);
    if (!list)
        return;
    // Cleared before the path is looked up, so a path not found leaves an empty buffer and not the
    // lines of an earlier call.
    if (clear)
        list->Clear();
    TQyrJsonNode* node = nullptr;
    if (!GetParsedJson(N)->FindNode(path, sep, node, false))
        return;
    QString key, value;
    for (int i = 0; i < node->ChildCount(); ++i) {
        TQyrJsonNode* child = node->GetChild(i);
        GetNodeValue(child, ckey, sep, key);
        GetNodeValue(child, cvalue, sep, value);
        list->Add(key + QLatin1Char('=') + value);
    }
}

// ===========================================================================
// Functions

QString TQyrJsonModule::CallFunction(TFunctionHandler AHandler, const QString& AName, const QStringList& AParams)
{
    return (this->*AHandler)(AName, QyrTrimmedFunctionArgs(AParams));
}

void TQyrJsonModule::NeedArgs(const QStringList& AParams, int ACount, const QString& AMessage) const
{
    // Fail does not return, so after this call a handler may use at() for the first ACount
    // arguments.
    if (AParams.size() < ACount)
        Fail(AMessage);
}

int TQyrJsonModule::SlotArg(const QStringList& AParams, int AAt)
{
    bool ok = false;
    const int slot = AParams.value(AAt).trimmed().toInt(&ok, 10);
    // A missing, empty or non-numeric argument means slot 1. A number such as 0 is passed on and
    // raises the index error in SlotOf.
    return ok ? slot : 1;
}

QString TQyrJsonModule::TextInMode(const TQyrJsonNode* ANode, const QString& AMode) const
{
    const QString mode = LowerCase(AMode);
    // The XML mode names are known but give an empty text. A name that is not recognized falls
    // through to the formatted text below.
    if (mode == u"xml" || mode == u"xmlfrm" || mode == u"xmlform" || mode == u"xmlformatted")
        return QString();
    // Errors of the writer are turned into Fail, so that they are logged before they reach the
    // script.
    try {
        // Line breaks still in the flat text become blanks, so the result has no CR LF pair.
        if (mode == u"flat")
            return ANode->GetText(jmFlat, 0, JsonTextLimit(Data())).replace(CrLf(), QStringLiteral(" "));
        return ANode->GetText(jmFormatted, 0, JsonTextLimit(Data()));
    } catch (const EQyrError& e) {
        Fail(e.message());
    }
}

QString TQyrJsonModule::FnJson(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$JSON, number of params less 2"));
    const QString sepArg = ArgOr(AParams, 3, QString());
    // Only the first character of the separator counts here, so "::" works as ":". The other
    // functions use the whole argument.
    const QString sep = sepArg.isEmpty() ? sDot : sepArg.left(1);
    TQyrJsonNode root;
    // The variable's text is parsed again on each call into a temporary tree; a script that reads
    // many values from one text does less work with #json_parse and $JSON_VALUE.
    Parse(&root, FInter->GetVariable(AParams.at(0)));
    return ValueAt(&root, AParams.at(1), sep);
}

QString TQyrJsonModule::FnText(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$JSON_TEXT, number of params less 2"));
    TQyrJsonNode* node = GetParsedJson(SlotArg(AParams, 0));
    // The search starts at the slot's root and, when it succeeds, puts the node found into the
    // same pointer. Without a third argument the whole document is written.
    if (AParams.size() > 2 && !node->FindNode(AParams.at(2), ArgOr(AParams, 3, sDot), node, false))
        return QString();
    return TextInMode(node, AParams.at(1));
}

QString TQyrJsonModule::FnValue(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$JSON_VALUE, number of params less 2"));
    return ValueAt(GetParsedJson(SlotArg(AParams, 0)), AParams.at(1), ArgOr(AParams, 2, sDot));
}

QString TQyrJsonModule::FnArrayValue(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 4, QStringLiteral("$JSON_ARRAY_VALUE, number of params less 4"));
    const QString sep = ArgOr(AParams, 4, sDot);
    TQyrJsonNode* node = nullptr;
    if (!GetParsedJson(SlotArg(AParams, 0))->FindNode(AParams.at(1), sep, node, false))
        return QString();
    const QString element = LowerCase(AParams.at(2));
    // Positions count from 0, so last of three children is 2, and a text that is no number means
    // 0. The result goes to GetChild as computed, -1 for last of an empty node, and an index error
    // of the tree passes on to the script.
    int index = 0;
    if (element == u"first")
        index = 0;
    else if (element == u"last")
        index = node->ChildCount() - 1;
    else
        index = StrToIntDef(element, 0);
    return ValueAt(node->GetChild(index), AParams.at(3), sep);
}

QString TQyrJsonModule::FnData(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$JSON_DATA, number of params less 2"));
    TQyrJsonNode* node = LoopNode(AParams.at(0));
    if (!node)
        return QString();
    if (SameText(AParams.at(1), QStringLiteral("!name"))) {
        // An element of an array may have no name of its own. If it holds exactly one member, that
        // member's name is given: for the child {"a":1} the answer is a.
        if (node->HasName() || node->ChildCount() != 1)
            return node->Name();
        return node->GetChild(0)->Name();
    }
    return ValueAt(node, AParams.at(1), ArgOr(AParams, 2, sDot));
}

QString TQyrJsonModule::FnDataText(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 2, QStringLiteral("$JSON_DATATEXT, number of params less 2"));
    TQyrJsonNode* node = LoopNode(AParams.at(0));
    if (!node)
        return QString();
    // FindNode moves only the local pointer; the loop name still stands for its child.
    if (AParams.size() > 2 && !node->FindNode(AParams.at(2), ArgOr(AParams, 3, sDot), node, false))
        return QString();
    return TextInMode(node, AParams.at(1));
}

// Returns the field of the first child that has the given name and, if there is a sixth argument,
// a value matching that pattern. Names are compared with case here, and the separator has no
// default because five arguments are required.
QString TQyrJsonModule::FnLfr(const QString&, const QStringList& AParams)
{
    NeedArgs(AParams, 5, QStringLiteral("$JSON_LFR, number of params less 5"));
    const QString sep = AParams.at(2);
    TQyrJsonNode* node = nullptr;
    if (!GetParsedJson(SlotArg(AParams, 0))->FindNode(AParams.at(1), sep, node, false))
        return QString();
    const bool withPattern = AParams.size() > 5;
    const QRegularExpression pattern(withPattern ? Trim(AParams.at(5)) : QString());
    const QString& name = AParams.at(3);
    for (int i = 0; i < node->ChildCount(); ++i) {
        TQyrJsonNode* child = node->GetChild(i);
        if (child->Name() != name)
            continue;
        QString value;
        // A child without the field is passed over, never given another's value.
        if (!GetNodeValue(child, AParams.at(4), sep, value))
            continue;
        // The pattern may match anywhere in the value: 12 finds 3125, while ^12$ does not. An
        // invalid pattern matches nothing, so the result is empty and not the first value.
        if (!withPattern || (pattern.isValid() && pattern.match(value).hasMatch()))
            return value;
    }
    return QString();
}
