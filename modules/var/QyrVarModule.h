#pragma once
// The script module "var": named variables, the process-wide global
// variables, right definitions, the numbered text, category, command, CSV,
// separated-line and ini buffers, the collected code lines, and the keywords
// and functions working on them. The root interpreter reaches the storage
// through the module base class by the name "var"; other modules never hold
// a reference to this module.
//
// Install the module in the program's module list with QyrRegisterVarModule
// before roots are equipped through TQyrInterpreterModuleList::CreateModule.

#include "base/QyrEncoding.h"
#include "base/QyrStringList.h"
#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "modules/var/QyrVarFunctions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TStringIniFile;

// ---------------------------------------------------------------------------
// Variables as name=value pairs in the order of first assignment. Names are
// found without regard to case; assigning keeps the position and stores the
// name as last written; an empty value removes the variable.
class TQyrNamedValues
{
public:
    QString Value(const QString& AName) const;  // "" when missing
    bool Contains(const QString& AName) const;
    void SetValue(const QString& AName, const QString& AValue);
    void Clear();

    int Count() const { return static_cast<int>(FNames.size()); }
    const QString& Name(int AIndex) const { return FNames.at(AIndex); }
    const QString& ValueAt(int AIndex) const { return FValues.at(AIndex); }
    // "name=value" of entry AIndex.
    QString Line(int AIndex) const { return FNames.at(AIndex) + QLatin1Char('=') + FValues.at(AIndex); }

private:
    void Reindex();

    QStringList FNames;
    QStringList FValues;
    QHash<QString, int> FIndex;  // lower-case name -> position
};

// The global variables shared by every interpreter of the process (main
// thread only) are the TQyrNamedValues of the module context's shared state.

// What the module needs of the data cache and the desktop comes through the
// module context: the user's groups and rights from its data cache (none
// without one), files opened and file dialogs through its user-interface
// service (the worker's answers a dialog as cancelled: it never asks anybody).
// The write right for every definition, as the module sees it.
bool QyrVarRightIsAdmin(const TQyrModuleContext& AContext);

// Installs the factory of "var" in the module list.
void QyrRegisterVarModule(TQyrInterpreterModuleList& AList);

// A file or folder name from a script: scripts may write "\" or "/", the
// program uses "/".
QString QyrScriptPath(const QString& APath);

// ---------------------------------------------------------------------------
class TQyrVarModule : public TQyrTableModule<TQyrVarModule>, public IQyrVariables, public IQyrTextBuffers
{
    friend class TQyrTableModule<TQyrVarModule>;

public:
    TQyrVarModule();
    ~TQyrVarModule() override;

    // --- IQyrVariables and IQyrTextBuffers -------------------------------------
    void GetVariable(const QString& AName, QString& AValue) override;
    // An empty value removes the variable; an empty name is ignored.
    void SetVariable(const QString& AName, const QString& AValue) override;
    // brWrite for a rights administrator; otherwise "r" → brRead, "w" →
    // brWrite by the first character of the definition, else brNone.
    TQyrRight GetRightOfDef(const QString& AName) override;
    // The code lines, each followed by three blanks; AClear empties them.
    void GetCode(bool AClear, QString& ACode) override;
    // Command buffer AIndex, each line followed by CR LF.
    void GetCmdCode(int AIndex, QString& ACode) override;
    TStringIniFile* GetIni(int AIndex) override;
    TQyrStringList* GetTextStringList(int AIndex) override;
    // Sorted, duplicates refused; each entry owns a TQyrStringList of
    // name=value lines.
    TQyrStringList* GetKatStringList(int AIndex) override;

    // --- the other numbered families -----------------------------------------
    // Every accessor creates the buffer empty when it is first named (numbers
    // start at 1; a lower number logs an error, which raises). Buffers are
    // held sparsely, so a high number costs one empty buffer.
    TQyrStringList* GetCmdStringList(int AIndex);
    TQyrStringList* GetCsvStringList(int AIndex);
    TQyrStringList* GetCsvHeaderList(int AIndex);
    TQyrStringList* GetCsvRowList(int AIndex);
    TQyrStringList* GetSepLineList(int AIndex);
    // Separated-line values, indexed from 0 (a negative index logs an error).
    QString SepLineValue(int AIndex);
    void SetSepLineValue(int AIndex, const QString& AValue);

    // --- direct access for tests and neighbouring code ----------------------
    TQyrNamedValues& NamedVars() { return FNamedVars; }
    TQyrNamedValues& RightDefs() { return FRightDefs; }
    const QStringList& CodeLines() const { return FCode; }

private:
    // The code text of a command buffer as last joined: a row command run
    // again hands the same text on while its buffer is unchanged.
    struct TCmdText
    {
        QStringList Lines;   // holds the buffer's lines, so their address names them
        QString Text;
    };
    QHash<int, TCmdText> FCmdTexts;

    // One keyword handler; N is the buffer number of a numbered keyword, else 1.
    using TKeywordHandler = void (TQyrVarModule::*)(int N);
    class TFuncContext;
    using TBufferMap = std::map<int, std::unique_ptr<TQyrStringList>>;

    TQyrStringList* Buffer(TBufferMap& AMap, int AIndex, const char* AFamily);
    // Adds a line to a text buffer honouring its sorted/duplicate settings.
    void AddTextLine(TQyrStringList& AList, const QString& ALine);
    // Replaces all lines of a text buffer (sorted buffers sort them again);
    // the buffer is unchanged when a duplicate is refused.
    void ReplaceTextLines(TQyrStringList& AList, const QStringList& ALines);
    TQyrNamedValues& GlobalVars();
    // Checks a variable name given to a keyword: empty or numeric is an error.
    void CheckVarName(const QString& AName);
    // Runs ACommand in a new level below the running one.
    void RunCommand(const QString& ACommand);
    // Reads the encoding parameter e; an unknown name is an error.
    TQyrEncoding EncodingParam();
    // Logs an "E" line (which raises) and makes sure nothing runs after it.
    [[noreturn]] void Fail(const QString& AText) const;
    // The result of adding AOperand to AValue by kind (int, curr, date,
    // month with AWithMonth, datetime, else text appended).
    QString AddByKind(const QString& AKind, const QString& AValue, const QString& AOperand, bool AWithMonth);
    TQyrRight RightOfParam();
    // The per-row command of a loop keyword and how EachRow runs it: ern
    // (raw), or when empty er (replaced); ert (replaced truth, the raw truth
    // with APlainErt); nex (replaced truth); db (replaced, lower-cased,
    // default "default"). Read in that order.
    struct TLoopCommand
    {
        QString Cmd;
        bool Ert = false;
        bool Nex = false;
        QString Db;
    };
    TLoopCommand LoopCommandParams(bool APlainErt);
    // Function argument AAt as a number of 0 or more; otherwise raises AError.
    int IndexArg(const QStringList& AParams, int AAt, const QString& AError) const;

    // Keyword handlers.
    void KwTextClearAll(int N);
    void KwKatClearAll(int N);
    void KwText(int N);
    void KwTextN(int N);
    void KwTextClear(int N);
    void KwTextSave(int N);
    void KwTextOpen(int N);
    void KwTextProps(int N);
    void KwTextSet(int N);
    void KwTextCompose(int N);
    void KwTextDissect(int N);
    void KwTextSort(int N);
    void KwTextLoop(int N);
    void KwTextAct(int N);
    void KwTvlAdd(int N);
    void KwCmd(int N);
    void KwCmdClear(int N);
    void KwCmdClearAll(int N);
    void KwCode(int N);
    void KwSetVar(int N);
    void KwSetVarEmpty(int N);
    void KwVarClearAll(int N);
    void KwVarAdd(int N);
    void KwVarLog(int N);
    void KwGvarSet(int N);
    void KwGvarSetEmpty(int N);
    void KwGvarClearAll(int N);
    void KwGvarAdd(int N);
    void KwGvarLog(int N);
    void KwRights(int N);
    void KwRightsClear(int N);
    void KwExec(int N);
    void KwLoop(int N);
    void KwExit(int N);
    void KwCheckString(int N);

    // Ini objects (QyrVarIni.cpp).
    void KwIniVal(int N);
    void KwIniLoad(int N);
    void KwIniSave(int N);
    // CSV buffers, separated lines and the clipboard (QyrVarCsv.cpp).
    void KwCsvOpen(int N);
    void KwCsvLine(int N);
    void KwCsvCheck(int N);
    void KwCsvPaste(int N);
    void KwSepLine(int N);
    void KwClipboard(int N);
    // Files, folders, batch files and ZIP archives (QyrVarFiles.cpp).
    void KwFileSearch(int N);
    void KwFileWait(int N);
    void KwFileOp(int N);
    void KwDirForce(int N);
    void KwDirProc(int N);
    void KwOpenFile(int N);
    void KwBatchExec(int N);
    void KwZipCreate(int N);
    // Opens APath through the ShellOpen hook, else through the desktop.
    void OpenWithShell(const QString& APath);
    // Delimiter of the "sep" parameter: its first character, a blank when empty.
    QChar SepParam();

    void DoSetVar(TQyrNamedValues& AList, bool AOnlyEmpty);
    void DoVarAdd(TQyrNamedValues& AList);
    void DoVarLog(const TQyrNamedValues& AList);

    // Function handlers.
    using TFunctionHandler = QString (TQyrVarModule::*)(const QString& ACommand, const QStringList& AParams);
    QString FnVar(const QString& ACommand, const QStringList& AParams);
    QString FnGvar(const QString& ACommand, const QStringList& AParams);
    QString FnEmptyVar(const QString& ACommand, const QStringList& AParams);
    QString FnNEmptyVar(const QString& ACommand, const QStringList& AParams);
    QString FnInVar(const QString& ACommand, const QStringList& AParams);
    QString FnInIcVar(const QString& ACommand, const QStringList& AParams);
    QString FnAdm(const QString& ACommand, const QStringList& AParams);
    QString FnRadm(const QString& ACommand, const QStringList& AParams);
    QString FnProg(const QString& ACommand, const QStringList& AParams);
    QString FnUserId(const QString& ACommand, const QStringList& AParams);
    QString FnRightUserId(const QString& ACommand, const QStringList& AParams);
    QString FnText(const QString& ACommand, const QStringList& AParams);
    QString FnTextTr(const QString& ACommand, const QStringList& AParams);
    QString FnTextHasLine(const QString& ACommand, const QStringList& AParams);
    QString FnTextCompare(const QString& ACommand, const QStringList& AParams);
    QString FnVtvl(const QString& ACommand, const QStringList& AParams);
    QString FnExec(const QString& ACommand, const QStringList& AParams);
    QString FnIni(const QString& ACommand, const QStringList& AParams);
    QString FnIniText(const QString& ACommand, const QStringList& AParams);
    QString FnCsv(const QString& ACommand, const QStringList& AParams);
    QString FnCsvLine(const QString& ACommand, const QStringList& AParams);
    QString FnSepLine(const QString& ACommand, const QStringList& AParams);
    QString FnClipboard(const QString& ACommand, const QStringList& AParams);
    QString FnFileInfo(const QString& ACommand, const QStringList& AParams);
    QString FnFileDialog(const QString& ACommand, const QStringList& AParams);
    QString FnDir(const QString& ACommand, const QStringList& AParams);
    QString VarWithCounting(TQyrNamedValues& AList, const QStringList& AParams);

    // A row of the function table: a handler of the module or of the
    // functions' own unit.
    struct TFunction
    {
        TFunctionHandler Member = nullptr;
        TQyrVarFunction Free = nullptr;
    };
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    static const TQyrTable<TFunction>& FunctionTable();
    // A member function, or a free one of QyrVarFunctions on the function context.
    QString CallFunction(const TFunction& AFunction, const QString& AName, const QStringList& AParams);

    TBufferMap FTextList;
    TBufferMap FKatList;
    TBufferMap FCsvList;
    TBufferMap FCsvHeaderList;
    TBufferMap FCsvZeileList;
    std::map<int, std::unique_ptr<TStringIniFile>> FIniList;
    TBufferMap FSepLineList;
    QHash<int, QString> FSepLineValue;  // sparse; missing entries are empty
    QStringList FCode;
    TQyrNamedValues FNamedVars;
    TBufferMap FCmdList;
    TQyrNamedValues FRightDefs;
    std::unique_ptr<TFuncContext> FFuncContext;
};
