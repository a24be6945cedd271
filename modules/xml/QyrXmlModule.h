#pragma once
// The script module "xml": numbered XML documents (slots from 1, created
// empty on first use), parsing into them, changing element values, a loop
// over the child elements of a path through EachRow, name/value pairs into
// script values, the $XML_* functions, and $XML, which finds an element's
// content in a variable's raw text without building a tree.
//
// Errors: too few function arguments, a slot number below 1 and a text past
// the limit [XML] MaxTextMB log an "E" line (which raises). A loop whose row command re-parses or clears its
// document, or adds to or takes from the children it walks, stops with a
// "W" line.
//
// Threads: the interpreter's thread only. Parse and the tree (QyrXmlNode.h)
// may be used on any thread with trees of that thread's own.

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/xml/QyrXmlNode.h"
#include "pages/QyrGridDocumentFill.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Installs the factory of "xml" in the module list.
void QyrRegisterXmlModule(TQyrInterpreterModuleList& AList);

class TQyrXmlModule : public TQyrTableModule<TQyrXmlModule>, public IQyrGridDocumentFill
{
    friend class TQyrTableModule<TQyrXmlModule>;

public:
    TQyrXmlModule();
    ~TQyrXmlModule() override;

    // Replaces the children and "<!" parts of ARoot by those read from AXml.
    static void Parse(TQyrXmlNode* ARoot, const QString& AXml) { QyrXmlParse(ARoot, AXml); }
    // The same from the bytes of a UTF-8 document, without a wider copy.
    static void ParseUtf8(TQyrXmlNode* ARoot, const QByteArray& AXml) { QyrXmlParseUtf8(ARoot, AXml); }

    // The root of slot AIndex (1-based), created empty on demand; a number
    // below 1 logs the index error (which raises). To replace the content
    // use ParseSlot, so that running loops notice.
    TQyrXmlNode* GetParsedXml(int AIndex);
    void ParseSlot(int AIndex, const QString& AXml);
    void ClearAll();

    // --- IQyrGridDocumentFill (#grd_data q=xml) -----------------------------
    // XmlLoopData: each child element named pfx of the element at the line's
    // path (sep, default "."; the root's children for an empty path) of
    // document 1 fills one row of a grid or map from row 0 (FetchGridFields,
    // columns bound by q=xml, raw element values).
    void GridLoopData(TQyrPageSegment* ASegment, TQyrTree* ATree, TQyrCustomInterpreter* AExecInter,
                      const QString& ALineP) override;
    // The loaders' answers: see IQyrGridDocumentFill.
    bool FirstRecord(const QString& AText, const QString& APath, const QString& APrefix, const QString& ASeparator,
                     std::vector<TRecordValue>& AValues) override;
    bool GridLoopText(TQyrPageSegment* ASegment, const QString& AText, TQyrCustomInterpreter* AExecInter,
                      const QString& ALineP) override;

private:
    // The rows of GridLoopData from the tree of ADocument.
    static void LoopRows(TQyrXmlNode* ADocument, TQyrPageSegment* ASegment, TQyrCustomInterpreter* AExecInter,
                         const QString& ALineP);
    struct TSlot
    {
        std::unique_ptr<TQyrXmlNode> Root;
        quint64 Epoch = 0;  // changes whenever nodes of the document may have been freed
    };
    struct TLoopEntry
    {
        TQyrXmlNode* Node = nullptr;
        int Slot = 0;
        quint64 Epoch = 0;
    };
    using TKeywordHandler = void (TQyrXmlModule::*)(int N);
    using TFunctionHandler = QString (TQyrXmlModule::*)(const QStringList& AParams);
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    static const TQyrTable<TFunctionHandler>& FunctionTable();
    // Blanks around an argument are not part of it.
    QString CallFunction(TFunctionHandler AHandler, const QString& AName, const QStringList& AParams);

    TSlot& SlotOf(int AIndex);
    TQyrXmlNode* LoopNode(const QString& AName) const;
    [[noreturn]] void Fail(const QString& AText) const;
    void NeedArgs(const QStringList& AParams, int ACount, const QString& AMessage) const;
    static int SlotArg(const QStringList& AParams, int AAt);
    QString TextInMode(const TQyrXmlNode* ANode, const QString& AMode) const;
    // The raw value at APath below ANode; false when there is none.
    static bool ValueAt(TQyrXmlNode* ANode, const QString& APath, const QString& ASep, QString& AValue);
    // The value of the first child named exactly AName whose value at
    // AField satisfies AAccept; children without the field are passed over.
    static bool FirstChildValue(TQyrXmlNode* ANode, const QString& AName, const QString& AField, const QString& ASep,
                                const std::function<bool(const QString&)>& AAccept, QString& AValue);

    void KwClearAll(int N);
    void KwParse(int N);
    void KwChg(int N);
    void KwLoop(int N);
    void KwGav(int N);

    QString FnXml(const QStringList& AParams);
    QString FnText(const QStringList& AParams);
    QString FnValue(const QStringList& AParams);
    QString FnData(const QStringList& AParams);
    QString FnDataText(const QStringList& AParams);
    QString FnLfr(const QStringList& AParams);
    QString FnValex(const QStringList& AParams);

    std::map<int, TSlot> FParsedXmlList;     // sparse: a high number costs one slot
    QHash<QString, TLoopEntry> FLoopNodeList;  // lower-case loop name
    quint64 FEpochCounter = 0;
};
