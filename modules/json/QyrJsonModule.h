#pragma once
// The script module "json": numbered JSON documents (slots from 1, created
// empty on first use), parsing into them, changing values, a loop over the
// children of a path through EachRow, key=value lines into text buffers, and
// the $JSON_* functions. Other modules reach a slot through IQyrJsonDocuments
// (interp/QyrJsonDocuments.h), or GetParsedJson,
// ParseSlot and MergeIntoSlot of the module found by the name "json".
//
// Errors: too few function arguments, a slot number below 1 and a text past
// the limit [JSON] MaxTextMB log an "E" line (which raises); #json_chgdata with an unknown loop name raises
// 'Loop "n" not found'; index and merge errors of the tree pass through.
// A loop whose row command re-parses, clears or merges into its document, or
// adds to or takes from the children it walks, stops with a "W" line.
//
// Threads: the interpreter's thread only. Parse and the tree (QyrJsonNode.h)
// may be used on any thread with trees of that thread's own.

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrJsonDocuments.h"
#include "modules/json/QyrJsonNode.h"
#include "pages/QyrGridDocumentFill.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Installs the factory of "json" in the module list.
void QyrRegisterJsonModule(TQyrInterpreterModuleList& AList);

class TQyrJsonModule : public TQyrTableModule<TQyrJsonModule>, public IQyrJsonDocuments, public IQyrGridDocumentFill
{
    friend class TQyrTableModule<TQyrJsonModule>;

public:
    TQyrJsonModule();
    ~TQyrJsonModule() override;

    // Replaces the content of ARoot by the tree read from AJson.
    static void Parse(TQyrJsonNode* ARoot, const QString& AJson) { QyrJsonParse(ARoot, AJson); }
    // The same from the bytes of a UTF-8 document, without a wider copy.
    static void ParseUtf8(TQyrJsonNode* ARoot, const QByteArray& AJson) { QyrJsonParseUtf8(ARoot, AJson); }
    // False when ANodeObject is null or nothing is at the path; otherwise the
    // value text of the node found.
    static bool GetNodeValue(TQyrJsonNode* ANodeObject, const QString& APath, const QString& ASep, QString& AValue);

    // --- slots ---------------------------------------------------------------
    // The root of slot AIndex (1-based), created empty on demand; a number
    // below 1 logs the index error (which raises). Read it or change values
    // in it; to replace or add content use ParseSlot and MergeIntoSlot, so
    // that running loops notice.
    TQyrJsonNode* GetParsedJson(int AIndex);
    void ParseSlot(int AIndex, const QString& AJson);
    // Merges ARoot into slot AIndex (TQyrJsonNode::Merge).
    void MergeIntoSlot(int AIndex, TQyrJsonNode* ARoot, bool AMergeOverwrite);
    void ClearAll();

    // --- IQyrJsonDocuments (the network module's JSON paging) --------------
    void ParseIntoDocument(int AIndex, const QString& AJson) override { ParseSlot(AIndex, AJson); }
    // AJson read into a tree of its own and merged into the slot, overwriting.
    void MergeIntoDocument(int AIndex, const QString& AJson) override;
    QString FormattedJson(const QString& AJson) override;
    // The body of an HTTP save (the form module's JSON grids and value lists).
    QString RecordJson(const QString& ABase, const std::vector<TRecordField>& AFields, const QString& ASep,
                       bool AAddMissing) override;
    // The children of the node at APath of slot AIndex (#tree_fill q=json).
    bool ForEachChild(int AIndex, const QString& APath, const QString& APathSep,
                      const std::function<void(const IQyrDataObject& ARow)>& AEach) override;

    // --- IQyrGridDocumentFill (#grd_data q=json) ----------------------------
    // JsonLoopData: the children of the node at the line's path (sep, default
    // ".") of document 1 fill the rows of a grid or map from row 0, one row
    // each (FetchGridFields, columns bound by q=json). A value list keeps the
    // node's indented text (GridJson) and fills the cells of its rows from
    // the node by their field names; an empty cell takes the null value its
    // row's line names for its column (nvic<n>, nvc<n>, nvi<n>, nv<n>).
    void GridLoopData(TQyrPageSegment* ASegment, TQyrTree* ATree, TQyrCustomInterpreter* AExecInter,
                      const QString& ALineP) override;
    // The loaders' answers: see IQyrGridDocumentFill.
    bool FirstRecord(const QString& AText, const QString& APath, const QString& APrefix, const QString& ASeparator,
                     std::vector<TRecordValue>& AValues) override;

private:
    struct TSlot
    {
        std::unique_ptr<TQyrJsonNode> Root;
        // Changes whenever nodes of the document may have been freed.
        quint64 Epoch = 0;
    };
    // The node a loop name stands for, valid while its slot keeps the epoch.
    struct TLoopEntry
    {
        TQyrJsonNode* Node = nullptr;
        int Slot = 0;
        quint64 Epoch = 0;
    };
    using TKeywordHandler = void (TQyrJsonModule::*)(int N);
    using TFunctionHandler = QString (TQyrJsonModule::*)(const QString& ACommand, const QStringList& AParams);
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    static const TQyrTable<TFunctionHandler>& FunctionTable();
    // Blanks around an argument are not part of it.
    QString CallFunction(TFunctionHandler AHandler, const QString& AName, const QStringList& AParams);

    TSlot& SlotOf(int AIndex);
    void FillValueList(TQyrPageSegment* ASegment, TQyrTree* ATree, TQyrCustomInterpreter* AExecInter,
                       TQyrJsonNode* ANode, const QString& ASep);
    // The current node of a loop name; null when unknown or freed since.
    TQyrJsonNode* LoopNode(const QString& AName) const;
    [[noreturn]] void Fail(const QString& AText) const;
    void NeedArgs(const QStringList& AParams, int ACount, const QString& AMessage) const;
    int SlotArg(const QStringList& AParams, int AAt);
    // The text of ANode in a mode name of $JSON_TEXT; a text past the limit
    // of the settings logs its "E" line (which raises).
    QString TextInMode(const TQyrJsonNode* ANode, const QString& AMode) const;
    static QString ValueAt(TQyrJsonNode* ANode, const QString& APath, const QString& ASep);

    void KwClearAll(int N);
    void KwParse(int N);
    void KwChg(int N);
    void KwChgData(int N);
    void KwLoop(int N);
    void KwTvl(int N);
    void ChangeValue(TQyrJsonNode* ABase);

    QString FnJson(const QString& ACommand, const QStringList& AParams);
    QString FnText(const QString& ACommand, const QStringList& AParams);
    QString FnValue(const QString& ACommand, const QStringList& AParams);
    QString FnArrayValue(const QString& ACommand, const QStringList& AParams);
    QString FnData(const QString& ACommand, const QStringList& AParams);
    QString FnDataText(const QString& ACommand, const QStringList& AParams);
    QString FnLfr(const QString& ACommand, const QStringList& AParams);

    std::map<int, TSlot> FParsedJsonList;  // sparse: a high number costs one slot
    QHash<QString, TLoopEntry> FLoopNodeList;  // lower-case loop name
    quint64 FEpochCounter = 0;
};
