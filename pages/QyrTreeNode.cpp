#include "pages/QyrTreeNode.h"

#include "base/QyrError.h"
#include "base/QyrNameCompare.h"
#include "pages/QyrTree.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace {
const QString kData = QStringLiteral("Data");
const QString kAdditional = QStringLiteral("Additional");
const QString kDB = QStringLiteral("DB");
}

TQyrTreeNode::TQyrTreeNode() = default;

TQyrTreeNode::~TQyrTreeNode()
{
    FChilds.clear();
    if (FTree)
        FTree->NodeFreed(this);
}

TStringIniFile& TQyrTreeNode::Ini()
{
    if (!FIni)
        FIni.emplace();
    return *FIni;
}

void TQyrTreeNode::SetOpened(bool AValue)
{
    FOpened = AValue;
    // The event's command may free this node, not the tree.
    TQyrTree* tree = FTree;
    if (!tree)
        return;
    if (tree->OnOpenClose)
        tree->OnOpenClose(*tree, this);
    tree->RefreshVisibleNodes();
}

int TQyrTreeNode::VisibleIndex() const
{
    if (FTree)
        FTree->EnsureRows();
    return FVisibleIndex;
}

void TQyrTreeNode::Adopt(TQyrTreeNode& AChild)
{
    AChild.FTree = FTree;
    AChild.FParentNode = this;
    AChild.FLevel = FLevel + 1;
}

void TQyrTreeNode::TFreeNode::operator()(TQyrTreeNode* ANode) const
{
    Free(ANode);
}

void TQyrTreeNode::Free(TQyrTreeNode* ANode)
{
    if (!ANode->FPooled) {
        delete ANode;
        return;
    }
    // The tree outlives its nodes and their pool.
    TQyrTree* tree = ANode->FTree;
    ANode->~TQyrTreeNode();
    tree->FNodePool.Give(ANode);
}

TQyrTreeNode* TQyrTreeNode::AddNode()
{
    std::unique_ptr<TQyrTreeNode, TFreeNode> child;
    if (FTree) {
        child.reset(new (FTree->FNodePool.Take()) TQyrTreeNode());
        child->FPooled = true;
    } else {
        child.reset(new TQyrTreeNode());
    }
    Adopt(*child);
    FChilds.push_back(std::move(child));
    return FChilds.back().get();
}

TQyrTreeNode* TQyrTreeNode::CreateInsertItem(TQyrTree& AOwner, TQyrTreeNode* AParent, const QString& ACaption)
{
    TQyrTreeNode* node = (AParent ? *AParent : AOwner.Root()).AddNode();
    node->FCaption = ACaption;
    return node;
}

void TQyrTreeNode::Delete()
{
    if (!FParentNode)
        return;  // the root and free nodes belong to their owner
    auto& siblings = FParentNode->FChilds;
    const int index = NodeIndex();
    // Take it out of the list first: its destructor may look at the tree.
    std::unique_ptr<TQyrTreeNode, TFreeNode> self = std::move(siblings[index]);
    siblings.erase(siblings.begin() + index);
}

void TQyrTreeNode::ClearChilds()
{
    std::vector<std::unique_ptr<TQyrTreeNode, TFreeNode>> childs;
    childs.swap(FChilds);
}

TQyrTreeNode* TQyrTreeNode::GetChilds(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ChildCount())
        throw EQyrError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FChilds[AIndex].get();
}

int TQyrTreeNode::NodeIndex() const
{
    if (!FParentNode)
        return -1;
    const auto& siblings = FParentNode->FChilds;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return -1;
}

bool TQyrTreeNode::Has(const QString& ASection, const QString& AName) const
{
    return FIni && FIni->ValueExists(ASection, AName);
}

QString TQyrTreeNode::Read(const QString& ASection, const QString& AName, const QString& ADefault) const
{
    return FIni ? FIni->ReadString(ASection, AName, ADefault) : ADefault;
}

QString TQyrTreeNode::GetId() const { return Read(kData, QStringLiteral("id"), QString()); }
QString TQyrTreeNode::GetTableName() const { return Read(kAdditional, QStringLiteral("table"), QString()); }
QString TQyrTreeNode::GetOpenCommand() const { return Read(kAdditional, QStringLiteral("open"), QString()); }
QString TQyrTreeNode::GetSelectionCommand() const { return Read(kAdditional, QStringLiteral("sel"), QString()); }

bool TQyrTreeNode::GetTreeFocus() const
{
    return FIni ? FIni->ReadBoolJN(kAdditional, QStringLiteral("treefocus"), true) : true;
}

namespace {

enum { kC1, kC2, kLd1, kLs1, kLd2, kLs2, kSettings };

// The caption settings of the settings lines read last on this thread:
// nodes a fill makes share one list of them. The list is held, so no other
// list can have its storage while it is here, and a shared list is never
// changed in place: the same storage and size are the same lines.
struct TCaptionSettings
{
    QStringList Lines;
    bool CaseSensitive = false;
    QStringView Values[kSettings];
};

}  // namespace

QString TQyrTreeNode::GetCaption() const
{
    // A fill asks this of every node it makes: each section is read in one
    // pass, and a value is shared with its line rather than copied.
    static constexpr QStringView settingNames[kSettings] = {u"c1", u"c2", u"ld1", u"ls1", u"ld2", u"ls2"};
    thread_local TCaptionSettings last;
    QStringView settings[kSettings];
    // Keeps the lines the views point into, whatever a lookup does.
    QStringList settingLines;
    if (const TQyrStringList* lines = FIni ? std::as_const(*FIni).GetCompleteSection(kAdditional) : nullptr) {
        settingLines = lines->Lines();
        if (settingLines.constData() == last.Lines.constData() && settingLines.size() == last.Lines.size() &&
            FIni->CaseSensitive() == last.CaseSensitive && !settingLines.isEmpty()) {
            std::copy(std::begin(last.Values), std::end(last.Values), std::begin(settings));
        } else {
            FirstValues(settingLines, settingNames, settings, kSettings, nullptr);
            if (!settingLines.isEmpty()) {
                last.Lines = settingLines;
                last.CaseSensitive = FIni->CaseSensitive();
                std::copy(std::begin(settings), std::end(settings), std::begin(last.Values));
            }
        }
    }
    const QStringView fieldNames[2] = {settings[kC1].isNull() ? QStringView(u"krzl") : settings[kC1],
                                       settings[kC2].isNull() ? QStringView(u"bez") : settings[kC2]};
    QStringView fieldViews[2];
    QString fields[2];
    if (const TQyrStringList* lines = FIni ? std::as_const(*FIni).GetCompleteSection(kData) : nullptr)
        FirstValues(lines->Lines(), fieldNames, fieldViews, 2, fields);
    QString& t1 = fields[0];
    QString& t2 = fields[1];
    if (OnLookup) {
        // In this order: a special list beside a lookup list works on the
        // lookup's result.
        struct TStep
        {
            int Setting;
            bool Special;
            QString* Value;
        };
        const TStep steps[] = {{kLd1, false, &t1}, {kLs1, true, &t1}, {kLd2, false, &t2}, {kLs2, true, &t2}};
        for (const TStep& s : steps) {
            const QStringView list = settings[s.Setting];
            if (!list.isEmpty()) {
                const QString key = *s.Value;
                OnLookup(s.Special, list.toString(), key, *s.Value);
            }
        }
    }
    QString caption = t2.isEmpty() ? t1 : t1.isEmpty() ? t2 : t1 + QStringLiteral(" - ") + t2;
    if (caption.isEmpty())
        caption = FCaption;
    if (caption.contains(u'$') && OnFunction)
        OnFunction(caption);
    return caption;
}

void TQyrTreeNode::FirstValues(const QStringList& ALines, const QStringView* ANames, QStringView* AViews, int ACount,
                               QString* AValues) const
{
    const bool caseSensitive = FIni->CaseSensitive();
    auto same = [caseSensitive](QStringView a, QStringView b) {
        return caseSensitive ? a == b : SameLowerCase(a, b);
    };
    int open = ACount;
    for (const QString& line : ALines) {
        const qsizetype eq = NameEnd(line);
        if (eq < 0)
            continue;
        const QStringView name = QStringView(line).left(eq);
        for (int i = 0; i < ACount; ++i) {
            if (!AViews[i].isNull() || !same(name, ANames[i]))
                continue;
            // Never null, also for an empty value: the key is there.
            AViews[i] = QStringView(line).mid(eq + 1);
            if (AViews[i].isNull())
                AViews[i] = QStringView(u"");
            if (AValues)
                AValues[i] = SharedTail(line, eq + 1);
            --open;
        }
        if (open == 0)
            return;
    }
}

QString TQyrTreeNode::SharedTail(const QString& ALine, qsizetype AFrom)
{
    const qsizetype n = ALine.size() - AFrom;
    QStringPrivate& line = const_cast<QString&>(ALine).data_ptr();
    // Literals and raw data have no header to share; the tail of a line
    // ends where the line does, at its terminator.
    if (n <= 0 || !line.d_ptr())
        return QStringView(ALine).mid(AFrom).toString();
    line.d_ptr()->ref();
    return QString(QStringPrivate(line.d_ptr(), line.data() + AFrom, n));
}

QString TQyrTreeNode::GetNodeValue(const QString& ASection, const QString& AName, const QString& ADefault) const
{
    return Has(ASection, AName) ? Read(ASection, AName, ADefault) : ADefault;
}

QString TQyrTreeNode::GetNodeOrParentValue(const QString& ASection, const QString& AName,
                                           const QString& ADefault) const
{
    for (const TQyrTreeNode* node = this; node; node = node->FParentNode)
        if (node->Has(ASection, AName))
            return node->Read(ASection, AName, ADefault);
    return ADefault;
}

bool TQyrTreeNode::IsValue(const QString& AFieldName, const QString& AValue) const
{
    if (AFieldName.isEmpty())
        return false;
    return Read(kData, AFieldName, QString()).compare(AValue, Qt::CaseInsensitive) == 0;
}

void TQyrTreeNode::DbCancel()
{
    if (FIni && FIni->ReadBool(kAdditional, QStringLiteral("ins"), false)) {
        TQyrTree* tree = FTree;
        if (tree && tree->Selected() == this)
            tree->SetSelected(FParentNode);
        Delete();  // frees this node
        if (tree)
            tree->RefreshVisibleNodes();
        return;
    }
    TStringIniFile& ini = Ini();
    QStringList keys;
    ini.ReadSection(kDB, keys);
    for (const QString& key : keys)
        ini.WriteString(kData, key, ini.ReadString(kDB, key, QString()));
    ini.WriteBool(kAdditional, QStringLiteral("ins"), false);
    FCaption = GetCaption();
}

void TQyrTreeNode::OpenAllParents()
{
    for (TQyrTreeNode* node = FParentNode; node; node = node->FParentNode)
        node->SetOpened(true);
    if (FTree)
        FTree->RefreshVisibleNodes();
}
