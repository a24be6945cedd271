#pragma once
// One row of the owner-drawn tree: its caption, its children (owned, in
// display order) and its record, an ini store with three sections: Data (the
// row as the user sees and edits it), Additional (its table, the commands run
// on opening and selecting, how the caption is built, the insert flag) and DB
// (the row as loaded, so an edit can be cancelled).
//
// Errors: GetChilds with an index outside the children raises EQyrError
// "List index out of bounds (n)". Nothing else raises.
// Threads: the user-interface thread; loaders fill nodes there too.

#include "base/StringIniFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TQyrTree;

class TQyrTreeNode
{
public:
    // Turns the stored key AKey into its display text through the lookup
    // list (ASpecial false) or special list (true) named AName.
    using TLookupEvent =
        std::function<void(bool ASpecial, const QString& AName, const QString& AKey, QString& AResult)>;
    // Replaces the $-functions in AText.
    using TFunctionEvent = std::function<void(QString& AText)>;

    TQyrTreeNode();
    ~TQyrTreeNode();
    TQyrTreeNode(const TQyrTreeNode&) = delete;
    TQyrTreeNode& operator=(const TQyrTreeNode&) = delete;

    // The caption the tree draws.
    const QString& Text() const { return FCaption; }
    void SetText(const QString& AValue) { FCaption = AValue; }
    // The node record, made on first use.
    TStringIniFile& Ini();
    bool HasIni() const { return FIni.has_value(); }

    bool Opened() const { return FOpened; }
    // Stores the flag, fires the tree's OnOpenClose and rebuilds its visible
    // rows, also when the value does not change; the event comes first, so
    // children its handler adds show at once.
    void SetOpened(bool AValue);

    TQyrTree* Tree() const { return FTree; }
    int Level() const { return FLevel; }
    TQyrTreeNode* ParentNode() const { return FParentNode; }
    // The node's row among the tree's visible rows (current when read).
    int VisibleIndex() const;

    bool HasOpenCommand = false;
    bool ObjectToRemove = false;
    TLookupEvent OnLookup;
    TFunctionEvent OnFunction;

    // Appends a child of this node's tree, one level deeper.
    TQyrTreeNode* AddNode();
    // Appends a child with the caption under AParent, or under the tree's
    // root without one. The visible rows are not rebuilt.
    static TQyrTreeNode* CreateInsertItem(TQyrTree& AOwner, TQyrTreeNode* AParent, const QString& ACaption);
    // Removes the node from its parent, which frees it with its subtree.
    void Delete();
    void ClearChilds();
    int ChildCount() const { return int(FChilds.size()); }
    TQyrTreeNode* GetChilds(int AIndex) const;
    // The position among the parent's children; -1 without a parent.
    int NodeIndex() const;

    QString GetId() const;
    QString GetTableName() const;
    QString GetOpenCommand() const;
    QString GetSelectionCommand() const;
    bool GetTreeFocus() const;
    // The display caption from the Data fields named by c1/c2 (default krzl
    // and bez), through the lookups and the $-functions; Text when empty.
    QString GetCaption() const;
    // GetCaption of a node that may be absent: empty for none.
    static QString CaptionOf(const TQyrTreeNode* ANode) { return ANode ? ANode->GetCaption() : QString(); }
    // The value when the key is present, also when it is empty; else ADefault.
    QString GetNodeValue(const QString& ASection, const QString& AName, const QString& ADefault) const;
    // As GetNodeValue, asking the ancestors up to the root for a missing key.
    QString GetNodeOrParentValue(const QString& ASection, const QString& AName, const QString& ADefault) const;
    // Data/AFieldName equals AValue without regard to case; false for an
    // empty field name.
    bool IsValue(const QString& AFieldName, const QString& AValue) const;

    // Undoes the edits: an inserted node (Additional/ins true) is deleted
    // (its parent selected when it was selected); otherwise Data takes the
    // DB values back, ins becomes "0" and Text the caption.
    void DbCancel();
    // Opens every ancestor up to the root.
    void OpenAllParents();

private:
    friend class TQyrTree;

    QString Read(const QString& ASection, const QString& AName, const QString& ADefault) const;
    bool Has(const QString& ASection, const QString& AName) const;
    // The values of the first of ALines (of the record) named ANames (null
    // views for names it lacks) into AViews, and into AValues when given,
    // as strings sharing their lines.
    void FirstValues(const QStringList& ALines, const QStringView* ANames, QStringView* AViews, int ACount,
                     QString* AValues) const;
    static QString SharedTail(const QString& ALine, qsizetype AFrom);
    void Adopt(TQyrTreeNode& AChild);

    // Frees a child: into its tree's pool when it came from there.
    struct TFreeNode
    {
        void operator()(TQyrTreeNode* ANode) const;
    };
    static void Free(TQyrTreeNode* ANode);

    QString FCaption;
    // In the node itself: one allocation less for each of thousands.
    std::optional<TStringIniFile> FIni;
    std::vector<std::unique_ptr<TQyrTreeNode, TFreeNode>> FChilds;
    bool FOpened = false;
    bool FPooled = false;
    TQyrTree* FTree = nullptr;
    int FLevel = 0;
    TQyrTreeNode* FParentNode = nullptr;
    int FVisibleIndex = -1;
};

// What the form module keeps per definition line of a tree: the key column,
// its value, and the node it inserted last.
struct TDefNodeObject
{
    QString FKeyColumn;
    QString FKeyColumnValue;
    TQyrTreeNode* FLastInsertedNode = nullptr;
};
