#include "pages/QyrTreeNode.h"

#include "base/QyrError.h"
#include "pages/QyrTree.h"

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

TQyrTreeNode* TQyrTreeNode::AddNode()
{
    FChilds.push_back(std::make_unique<TQyrTreeNode>());
    Adopt(*FChilds.back());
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
    std::unique_ptr<TQyrTreeNode> self = std::move(siblings[index]);
    siblings.erase(siblings.begin() + index);
}

void TQyrTreeNode::ClearChilds()
{
    std::vector<std::unique_ptr<TQyrTreeNode>> childs;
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

QString TQyrTreeNode::GetCaption() const
{
    // Names are read as views: a fill asks this of every node it makes.
    auto view = [this](const QString& ASection, QStringView AName, QStringView& AValue) {
        return FIni && FIni->ReadView(ASection, AName, AValue);
    };
    QStringView c1 = u"krzl", c2 = u"bez", value;
    view(kAdditional, u"c1", c1);
    view(kAdditional, u"c2", c2);
    QString t1 = view(kData, c1, value) ? value.toString() : QString();
    QString t2 = view(kData, c2, value) ? value.toString() : QString();
    if (OnLookup) {
        // In this order: a special list beside a lookup list works on the
        // lookup's result.
        struct TStep
        {
            QStringView Key;
            bool Special;
            QString* Value;
        };
        const TStep steps[] = {{u"ld1", false, &t1}, {u"ls1", true, &t1}, {u"ld2", false, &t2}, {u"ls2", true, &t2}};
        for (const TStep& s : steps) {
            QStringView list;
            if (view(kAdditional, s.Key, list) && !list.isEmpty()) {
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
