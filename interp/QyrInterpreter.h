#pragma once
// The QYL interpreter: the line loop with its condition blocks and own
// keywords, the parameter readers, function replacement and conditions
// (TQyrCustomInterpreter), the root with its modules, events, logging and
// command queue (TQyrInterpreter), nested execution levels
// (TQyrInterpreterLevel) and the base class of every script module
// (TQyrInterpreterCustomModule). The root hands a keyword or a function to
// its modules through one dispatch index over their tables
// (interp/QyrKeywordTable.h).
//
// Everything here belongs to the thread that created the root; nothing is
// locked. Errors raise EQyrError (an "E" log line raises "Error: " + text).

#include "interp/QyrCodeLines.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrKeywordTable.h"
#include "interp/QyrModuleServices.h"
#include "base/QyrTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// The types of the services come with interp/QyrModuleServices.h.
class TQyrParsedLine;
struct TQyrParamEntry;
class TQyrFunctionText;
class TQyrLineCache;
class TQyrPanel;
class TQyrInterpreter;
class TQyrInterpreterCustomModule;
class TQyrModuleContext;
class IQyrDatabase;
class TdataMain;

namespace QyrInterpreterModuleType {
// What GetModulType answers: a root (and the module base) is global, a level is a level.
enum TQyrInterpreterModuleType : uint8_t { mtGlobal, mtLevel };
}
using QyrInterpreterModuleType::TQyrInterpreterModuleType;

namespace QyrInterpreterEvent {
// Module events; ieBeforeLine and ieAfterLine are declared but never fired.
enum TQyrInterpreterEvent : uint8_t { ieBeforeExec, ieAfterExec, ieBeforeLine, ieAfterLine, ieAfterShow };
}
using QyrInterpreterEvent::TQyrInterpreterEvent;

namespace QyrCharCase {
// Character case of an edit field (ParamCharCase).
enum TQyrCharCase : uint8_t { ccNormal, ccUpperCase, ccLowerCase };
}
using QyrCharCase::TQyrCharCase;

// How deep levels, nested commands, function arguments and condition groups
// may nest before the interpreter gives up with an error naming the limit.
constexpr int QyrMaxNesting = 200;

// Events of the root (each optional).
using TQyrInterpreterLog = std::function<void(TQyrInterpreter* AInter, const QString& ALogType, const QString& ALogText)>;
using TQyrInterpreterNeedCode = std::function<void(TQyrInterpreter* AInter, const QString& AName, QStringList& ACode)>;
// The code of a command as one text, which the interpreter splits into lines.
using TQyrInterpreterNeedCodeText =
    std::function<void(TQyrInterpreter* AInter, const QString& AName, QString& ACode)>;
using TQyrInterpreterNeedInfo =
    std::function<void(TQyrInterpreter* AInter, const QString& AName, const QString& AParam, QString& AInfo)>;
using TQyrInterpreterCaption = std::function<void(TQyrInterpreter* AInter, const QString& AText)>;
using TQyrDebugNode = std::function<void(TQyrInterpreter* AInter, TStringIniFile* AIni)>;
// A data row that a fill has read, before its values go anywhere.
using TQyrDebugDbRow = std::function<void(TQyrInterpreter* AInter, const IQyrDataObject* ARow, bool AFull)>;
using TQyrInterpreterNotify = std::function<void(TQyrCustomInterpreter* AInter)>;

// One f_ parameter of a line for Fields2IniData: the record's name and the
// field or path it is read from ("!" already turned into the name).
struct TQyrFieldSource
{
    QString Name;
    QString Source;
};
using TQyrFieldSources = std::vector<TQyrFieldSource>;

// ---------------------------------------------------------------------------
// Runs QYL code: one statement per line.
class TQyrCustomInterpreter
{
public:
    TQyrCustomInterpreter();
    virtual ~TQyrCustomInterpreter();

    TQyrCustomInterpreter(const TQyrCustomInterpreter&) = delete;
    TQyrCustomInterpreter& operator=(const TQyrCustomInterpreter&) = delete;

    // --- execution ---------------------------------------------------------
    // Runs a command: inline code beginning with "#", or a name with
    // arguments in parentheses whose code the root's loader supplies. AClear
    // first empties the buffers, variables, values, rights and ExceptionInfo.
    void Execute(const QString& ACommand, bool AClear);
    // Runs the given lines between ieBeforeExec and ieAfterExec (empty text).
    void ExecuteCode(const QStringList& ACode);
    // The line loop stops before its next line.
    void ExecutionBreak() { FBreak = true; }
    // The line loop over Code().
    void interpret();
    // Interprets one line; modules call it for lines they generate too.
    void InterpretLine(const QString& AZeile);
    // Fires ieAfterShow.
    void AfterShow();

    // Splits "name(arg, "a, b", x(1))" into the name and its parameters
    // (trimmed, quotes kept); without "(" the whole text is the name.
    static QString SplitCommandCall(const QString& ACommand, QStringList& AParams);

    // --- state ---------------------------------------------------------------
    const QString& LineF() const { return *FLineF; }
    const QString& LineP() const { return *FLineP; }
    const TQyrCodeLines& Code() const { return FCode; }
    TQyrInterpreter* Inter() const { return FInter; }
    void SetInter(TQyrInterpreter* AInter) { FInter = AInter; }
    TQyrCustomInterpreter* ParentInter() const { return FParentInter; }
    void SetParentInter(TQyrCustomInterpreter* AParent) { FParentInter = AParent; }
    TQyrInterpreterFilterStatus FilterStatus() const { return FFilterStatus; }
    void SetFilterStatus(TQyrInterpreterFilterStatus AStatus) { FFilterStatus = AStatus; }
    const QStringList& CommandParameters() const { return FCommandParameters; }
    QStringList& CommandParameters() { return FCommandParameters; }
    // What the texts of lines, commands and functions already told the
    // interpreter: the root's cache, shared by its levels (an interpreter
    // without a root makes one of its own on first use).
    TQyrLineCache& LineCache();
    // The same for parameter readers; null before anything was cached.
    const TQyrLineCache* LineCacheIfAny() const;

    // The "frm" module's object (foTree, foPage), or nullptr.
    virtual TQyrFormComponent* GetFormObject(TQyrFrmObject AFormObject);
    virtual TQyrInterpreterModuleType GetModulType() const;

    // --- value slots (0-based, sparse) and variables ------------------------
    QString GetValues(int Index) const;
    void SetValues(int Index, const QString& Value);
    void ClearValues();
    // One past the highest slot ever set since the last clear.
    int ValueCount() const { return FValueCount; }
    // A name that reads as an integer >= 0 is a slot of this interpreter,
    // any other non-empty name a variable of the root.
    QString GetVarOrValue(const QString& AName) const;
    // The current line's parameter AName (functions replaced) names the target.
    void SetVarOrValue(const QString& AName, const QString& AValue);

    // --- parameter readers ---------------------------------------------------
    // name=value found without regard to case at the start of the text or
    // after a blank, outside double quotes; the first match decides; an
    // empty value or a quoted value without closing quote is not found. The
    // static form scans the text; the others answer a line the root's cache
    // holds from its index, with the same result.
    static bool FindParam(const QString& AZeile, const QString& AName, QString& AParam);
    bool FindParam(const QString& AName, QString& AParam) const;

    QString FindParamString(const QString& AName, const QString& ADefault) const;
    QString FindParamString(const QString& ALineP, const QString& AName, const QString& ADefault) const;
    QString FindParamStringLower(const QString& AName, const QString& ADefault) const;
    QString FindParamStringLower(const QString& ALineP, const QString& AName, const QString& ADefault) const;
    // Value with functions replaced; the default is returned as it is.
    QString FindParamStringReplaced(const QString& ALineP, const QString& AName, const QString& ADefault);
    bool FindParamBoolean(const QString& AName, bool ADefault) const;
    bool FindParamBoolean(const QString& AZeile, const QString& AName, bool ADefault) const;
    bool FindParamBooleanReplaced(const QString& ALineP, const QString& AName, bool ADefault);
    int FindParamInteger(const QString& AName, int ADefault) const;
    int FindParamInteger(const QString& AZeile, const QString& AName, int ADefault) const;
    int FindParamIntegerReplaced(const QString& AZeile, const QString& AName, int ADefault);
    float FindParamSingle(const QString& AName, float ADefault) const;
    float FindParamSingle(const QString& AZeile, const QString& AName, float ADefault) const;
    float FindParamSingleReplaced(const QString& AZeile, const QString& AName, float ADefault);
    TQyrColorValue FindParamColor(const QString& AName, TQyrColorValue ADefault) const;
    TQyrColorValue FindParamColor(const QString& AZeile, const QString& AName, TQyrColorValue ADefault) const;

    // Data source named by q<APostfix>; AIndex gets the number of "y3" or "thread2".
    TQyrDataQuelle FindParamQuelle(const QString& ALineP, TQyrDataQuelle ADefault, int& AIndex,
                                   const QString& APostfix = QString()) const;
    // k<APostfix>, else the table of t<APostfix> (after its first ".") plus
    // the default connection's key suffix; empty when neither is given.
    QString GetPrimaryKey(const QString& ALineP, const QString& APostfix);
    // The right of the definition r<APostfix> (default "frm"); write becomes
    // read when ro<APostfix> is true.
    TQyrRight GetRight(const QString& APostfix);
    TQyrRight GetRight(const QString& AZeile, const QString& APostfix);

    // Record writers.
    void Fields2Ini(TStringIniFile* AIni);
    void Fields2Ini(const QString& ALine, TStringIniFile* AIni);
    void Fields2IniData(const QString& AZeile, const QString& ASep, TStringIniFile* AIni,
                        const IQyrDataObject* ADataObject, bool AAutoKey, TQyrDataQuelle AQuelle);
    // The same with the f_ parameters of a line taken apart once
    // (FieldSources), for records written by the thousand.
    static TQyrFieldSources FieldSources(const QString& AZeile);
    void Fields2IniData(const TQyrFieldSources& ASources, const QString& ASep, TStringIniFile* AIni,
                        const IQyrDataObject* ADataObject, bool AAutoKey, TQyrDataQuelle AQuelle);
    void Vars2Strings(const QString& ALine, TQyrStringList& AVars);

    // --- functions and conditions -------------------------------------------
    // Every $NAME(arguments) replaced by its value; results are not rescanned.
    QString ReplaceFunctions(const QString& AText);
    // The value of one function (name with "$", any case).
    QString ReplaceFunction(const QString& ACommand, const QStringList& AParams);
    // ReplaceFunctions of a text already taken apart (it holds a "$").
    QString ReplaceFunctions(const std::shared_ptr<const TQyrFunctionText>& AParsed);
    // ReplaceFunction for a name already in upper case; AOwnFunction is the
    // interpreter's own function it names (-1: none), when already known.
    static constexpr int kOwnFunctionUnknown = -2;
    QString CallFunction(const QString& AName, const QStringList& AParams, int AOwnFunction = kOwnFunctionUnknown);
    // Comparisons joined by AND / OR (grouping from the right), groups in
    // parentheses first.
    bool ParseBoolStatement(const QString& AStmnt);
    // The same, with every OperandMark in the statement standing for
    // *AOperand as one value: the operand is put into a side of a
    // comparison only after the statement was split, so brackets, AND, OR
    // or operators in it change nothing.
    bool ParseBoolStatement(const QString& AStmnt, const QString* AOperand);
    static constexpr QChar OperandMark = QChar(0xE000);

    // --- delegations through the root ---------------------------------------
    void ExportPagePdf(TQyrPage* APage);
    void ExportPageXls(TQyrPage* APage);
    void ExportSegmentPdf(TQyrPageSegment* ASegment);
    void ExportSegmentXls(TQyrPageSegment* ASegment);
    // The "frm" module takes ownership of the object.
    void AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject);
    void WriteSrvLog(const QString& AText);
    // Fires the root's OnClose with this interpreter.
    void TabClose();

    // Runs AEachRow in a new level below this interpreter, with AEachRowTrans
    // inside a transaction of the named connection. A failure is logged as
    // AProcedure + " - exception raised: " + message, "W" with ANoException,
    // else "E" (which raises again after the rollback).
    void EachRow(const QString& AQyrConName, const QString& AEachRow, const QString& AProcedure,
                 bool AEachRowTrans, bool ANoException);

protected:
    // Runs a parsed line: an own keyword of the interpreter, else the first
    // module that takes it, else the "unknown procedure" warning.
    void InterpretParsedLine(const std::shared_ptr<const TQyrParsedLine>& ALine);
    void RunOwnKeyword(const TQyrParsedLine& ALine);
    // Logs through the root (an "E" raises).
    void Log(const QString& ALogType, const QString& ALogText);
    // The line running now (or run last) is read in place: FLineOwner is
    // the hold of whoever runs it, FLineHold our own once that one lets go.
    void SetLine(const std::shared_ptr<const TQyrParsedLine>& AOwner);
    void PinLine();
    // Pins the current line when the frame that holds it ends, however it ends.
    struct TLinePin
    {
        TQyrCustomInterpreter* Inter;
        ~TLinePin() { Inter->PinLine(); }
    };

    const QString* FLineF;
    const QString* FLineP;
    const std::shared_ptr<const TQyrParsedLine>* FLineOwner = nullptr;
    std::shared_ptr<const TQyrParsedLine> FLineHold;
    TQyrCodeLines FCode;
    TQyrInterpreter* FInter = nullptr;
    TQyrCustomInterpreter* FParentInter = nullptr;
    TQyrInterpreterFilterStatus FFilterStatus = TQyrInterpreterFilterStatus::fsNone;
    bool FBreak = false;
    QStringList FCommandParameters;

private:
    void RunLoop(const QString& AEventText);
    void DoSetVal(const TQyrParsedLine& ALine);
    void DoValAdd(const TQyrParsedLine& ALine);
    bool SetValGuard(const TQyrParsedLine& ALine, int& ASlot);
    // A parameter of the line as a truth value, its functions replaced.
    bool ParamTrue(const TQyrParamEntry* AEntry, bool ADefault);
    // A parameter of the line, its functions replaced into AHolder when it
    // has any; empty when missing.
    QStringView ParamReplaced(const TQyrParamEntry* AEntry, QString& AHolder);
    void DoCondition();
    void DoLogLine(const TQyrParsedLine& ALine);
    // ReplaceFunctions of a text the caller holds, written into AResult.
    void ReplaceFunctionsInto(const TQyrFunctionText& AParsed, QString& AResult);
    // The pieces of AParsed with their calls' results appended to AResult
    // (both ReplaceFunctions paths; the caller holds the depth guard).
    void AppendFunctions(const TQyrFunctionText& AParsed, QString& AResult);
    bool OwnFunction(const QString& AName, const QStringList& AParams, QString& AResult);
    void RunOwnFunction(int AFunction, const QStringList& AParams, QString& AResult);
    QString LookupField(const QString& ASource, const QString& ASep, const IQyrDataObject* ADataObject,
                        TQyrDataQuelle AQuelle);
    const QString* SlotRef(int Index) const;
    QString& SlotForWrite(int Index);

    friend class TQyrScratchText;
    friend class TQyrInterpreterLevel;

    // Slots below this index live in a vector, the rest in a hash, so a huge
    // slot number costs nothing. Only the first FDenseUsed entries are set;
    // the others keep their buffers for the next write.
    static constexpr int DenseSlots = 1024;
    std::vector<QString> FValuesDense;
    size_t FDenseUsed = 0;
    QHash<int, QString> FValuesSparse;
    int FValueCount = 0;
    // The root's line cache (see LineCache).
    std::unique_ptr<TQyrLineCache> FLineCache;
    // The root's texts that own keywords build values in, one per nesting
    // depth, kept with their buffers from line to line.
    std::vector<std::unique_ptr<QString>> FScratch;
    size_t FScratchUsed = 0;
    // The root's slot vector that the last level left, buffers and all.
    std::vector<QString> FSpareSlots;
};

// ---------------------------------------------------------------------------
// The root: owns the modules (sorted by name without regard to case), the
// events, the logging switches and the command queue.
class TQyrInterpreter : public TQyrCustomInterpreter
{
public:
    // AContext: the program's module context (see interp/QyrModuleContext.h),
    // borrowed; a root without one can hold hand-registered modules only.
    explicit TQyrInterpreter(TQyrInterType AInterType, TQyrModuleContext* AContext = nullptr);
    ~TQyrInterpreter() override;

    TQyrModuleContext* Context() const { return FContext; }
    // How deep commands, function arguments and condition groups of this
    // root nest at the moment (each is limited to QyrMaxNesting).
    struct TNesting
    {
        int Exec = 0;
        int Functions = 0;
        int Conditions = 0;
    };
    TNesting& Nesting() { return FNesting; }
    // The context's database (null without a context or a database).
    IQyrDatabase* Database() const;

    // --- modules -------------------------------------------------------------
    // Inserts the module at its sorted place (a name already held raises
    // "String list does not allow duplicates") and hands it this root.
    void RegisterModule(const QString& AName, std::unique_ptr<TQyrInterpreterCustomModule> AModule);
    TQyrInterpreterCustomModule* GetModule(const QString& AName) const;
    // The service TService of the module registered as AName (see
    // interp/QyrModuleServices.h); null when that module does not offer it.
    template <class TService>
    TService* Service(const QString& AName) const
    {
        return dynamic_cast<TService*>(GetModule(AName));
    }
    int ModuleCount() const { return static_cast<int>(FModuleList.size()); }
    const QString& ModuleName(int AIndex) const { return FModuleList[AIndex].Name; }
    TQyrInterpreterCustomModule* Module(int AIndex) const { return FModuleList[AIndex].Module.get(); }
    // The modules a keyword or a function name is offered to, in order,
    // with their table rows (names seen before cost one hash lookup).
    TQyrDispatchIndex::TSteps KeywordSteps(const QString& AKeyword) { return FKeywordIndex.Steps(AKeyword, *this); }
    TQyrDispatchIndex::TSteps FunctionSteps(const QString& AName) { return FFunctionIndex.Steps(AName, *this); }
    // Runs AExecInter's line in the first module that takes its keyword;
    // false when none does.
    bool DispatchKeyword(TQyrCustomInterpreter* AExecInter);
    // The value of a function no interpreter function answers, from the
    // first module that knows it; false when none does.
    bool DispatchFunction(const QString& AName, const QStringList& AParams, QString& AResult);

    // --- logging and events --------------------------------------------------
    void DoLog(const QString& ALogType, const QString& ALogText);
    void DebugLog(const QString& AText);
    // True when DebugLog would reach anybody (callers skip building texts).
    bool DebugLogWanted() const
    {
        return (FDebugLogActive && OnDebugLog) || (FSrvDebgLog && OnLog);
    }
    void DebugNodeIni(TStringIniFile* AIni);
    void DebugDbRow(const IQyrDataObject* ADataSet, bool AFull);
    void DoCaption(const QString& ACaption);
    void Return2Tab();
    void ChangeLanguage();
    QString NeedInfo(const QString& AName, const QString& AParam);
    void DoNeedCode(const QString& AName, TQyrCodeLines& ACode);
    void DoModuleEvent(TQyrInterpreterEvent AEvent, const QString& AText);

    // --- command queue -------------------------------------------------------
    void CommandOnTimer(const QString& ACommand);
    // One timer tick: runs the first queued command.
    void CommandTimerTick();
    const QStringList& TimerCommandList() const { return FTimerCommandList; }
    IQyrCommandTimer& CommandTimer() { return *FTimer; }
    // Replaces the driver (an interactive host gives one with a real timer).
    void SetCommandTimer(std::unique_ptr<IQyrCommandTimer> ATimer);
    // The default driver, or nullptr when another one was set.
    TQyrManualCommandTimer* ManualCommandTimer() const;

    // --- delegations to the services of "var", "db" and "frm" -------------------
    QString GetVariable(const QString& AName);
    void SetVariable(const QString& AName, const QString& Value);
    TQyrRight GetRightOfDef(const QString& AName);
    QString GetCode(bool AClear);
    TStringIniFile* GetIni(int AIndex);
    TQyrStringList* GetTextStringList(int AIndex);
    TQyrStringList* GetKatStringList(int AIndex);
    bool GetSqlAndClear(int AIndex, QString& ASql);
    TQyrFormComponent* GetFrmComponent(const QString& AType);

    // --- settings ------------------------------------------------------------
    TQyrInterType InterType() const { return FInterType; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AName) { FName = AName; }
    int Scale() const { return FScale; }
    void SetScale(int AScale);
    const QString& CommandName() const { return FCommandName; }
    void SetCommandName(const QString& AName) { FCommandName = AName; }
    const QString& ExceptionInfo() const { return FExceptionInfo; }
    void SetExceptionInfo(const QString& AInfo) { FExceptionInfo = AInfo; }
    bool LogHideCommand() const { return FLogHideCommand; }
    void SetLogHideCommand(bool AValue) { FLogHideCommand = AValue; }
    bool SrvDebgLog() const { return FSrvDebgLog; }
    void SetSrvDebgLog(bool AValue) { FSrvDebgLog = AValue; }
    bool DebugLogActive() const { return FDebugLogActive; }
    void SetDebugLogActive(bool AValue) { FDebugLogActive = AValue; }
    bool ProgressAborted() const { return FProgressAborted; }
    void SetProgressAborted(bool AValue) { FProgressAborted = AValue; }
    bool IsConsole() const { return FIsConsole; }
    void SetIsConsole(bool AValue) { FIsConsole = AValue; }
    TQyrPanel* ParentPanel() const { return FParentPanel; }
    void SetParentPanel(TQyrPanel* APanel) { FParentPanel = APanel; }
    const QString& ClientTabCaption() const { return FClientTabCaption; }
    void SetClientTabCaption(const QString& ACaption) { FClientTabCaption = ACaption; }

    // --- events --------------------------------------------------------------
    TQyrInterpreterLog OnLog;
    TQyrInterpreterNeedCode OnNeedCommand;
    // A loader that reads whole texts; asked instead of OnNeedCommand when set.
    TQyrInterpreterNeedCodeText OnNeedCommandText;
    TQyrInterpreterNeedInfo OnNeedInfo;
    TQyrInterpreterCaption OnCaption;
    TQyrInterpreterCaption OnDebugLog;
    TQyrDebugNode OnDebugNode;
    TQyrDebugDbRow OnDebugDbRow;
    TQyrInterpreterNotify OnReturn2Tab;
    TQyrInterpreterNotify OnClose;
    TQyrInterpreterNotify OnChangeLanguage;

private:
    struct TModuleEntry
    {
        QString Name;
        QString Key;  // lower-case name
        std::unique_ptr<TQyrInterpreterCustomModule> Module;
    };

    std::vector<TModuleEntry> FModuleList;
    TQyrDispatchIndex FKeywordIndex{TQyrDispatchIndex::dkKeywords};
    TQyrDispatchIndex FFunctionIndex{TQyrDispatchIndex::dkFunctions};
    IQyrVariables* FVariables = nullptr;       // of "var"
    IQyrTextBuffers* FTextBuffers = nullptr;   // of "var"
    TQyrModuleContext* FContext;
    TNesting FNesting;
    TQyrInterType FInterType;
    QString FName;
    int FScale = 100;
    QString FCommandName;
    QString FExceptionInfo;
    bool FLogHideCommand = false;
    bool FSrvDebgLog = false;
    bool FDebugLogActive = false;
    bool FProgressAborted = false;
    bool FIsConsole = false;
    TQyrPanel* FParentPanel = nullptr;
    QString FClientTabCaption;
    std::unique_ptr<IQyrCommandTimer> FTimer;
    QStringList FTimerCommandList;
};

// ---------------------------------------------------------------------------
// A nested level: own code, slots, command parameters, filter state and stop
// flag on the same root.
class TQyrInterpreterLevel : public TQyrCustomInterpreter
{
public:
    TQyrInterpreterLevel(TQyrInterpreter* ARoot, TQyrCustomInterpreter* AParent);
    ~TQyrInterpreterLevel() override;
    TQyrInterpreterModuleType GetModulType() const override;

    // Runs ACommand in a new level below AParent (below ARoot when AParent is
    // null) and frees the level, also when an exception passes.
    static void ExecInNewLevel(const QString& ACommand, TQyrCustomInterpreter* AParent, TQyrInterpreter* ARoot);
};

// ---------------------------------------------------------------------------
// Base class of every script module: lines, functions, events and
// registration; the base versions do nothing. What a module offers other
// modules are the small interfaces of interp/QyrModuleServices.h.
class TQyrInterpreterCustomModule
{
public:
    TQyrInterpreterCustomModule();
    virtual ~TQyrInterpreterCustomModule();

    TQyrInterpreterCustomModule(const TQyrInterpreterCustomModule&) = delete;
    TQyrInterpreterCustomModule& operator=(const TQyrInterpreterCustomModule&) = delete;

    virtual void SetScale(int Value);
    virtual TQyrInterpreterModuleType GetModulType() const;
    // Construction goes through the module factories; the root hands itself
    // over when it registers the module.
    virtual void RegisterModule(TQyrInterpreter* AInter);
    virtual void DoModuleEvent(TQyrInterpreter* AInter, TQyrInterpreterEvent AEvent, const QString& AText);
    // Handles the line that AExecInter runs (keyword AExecInter->LineF());
    // true when the keyword is the module's. The base runs the keyword
    // table; a module without one overrides this and keeps FExecInter set
    // for the time of the line through TExecInterScope.
    virtual bool InterpretLine(TQyrCustomInterpreter* AExecInter);
    // ACommand: upper-case name with "$"; true with AResult set when known.
    // The base runs the function table.
    virtual bool ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult);

    // --- keyword and function tables -----------------------------------------
    // The module's keywords in the order they match, or null: the root then
    // offers every line to InterpretLine.
    virtual const TQyrRowTable* Keywords() const;
    // True when the module may, in some state, take lines its table does
    // not list; they come to TakesKeyword and RunKeyword as
    // TQyrDispatchStep::Unlisted.
    virtual bool TakesUnlistedKeywords() const;
    // False declines a keyword row in the module's present state, so the
    // root offers the line to the next module.
    virtual bool TakesKeyword(int ARow) const;
    // Runs keyword row ARow with number AN for the line FExecInter runs.
    virtual void RunKeyword(int ARow, int AN);
    // The module's functions, or null: the root then offers every function
    // to ReplaceFunction.
    virtual const TQyrRowTable* Functions() const;
    // The value of function row ARow called as AName (upper case, with "$").
    virtual QString RunFunction(int ARow, const QString& AName, const QStringList& AParams);
    // RunKeyword with FExecInter set to AExecInter for the time of the line.
    void RunKeywordLine(TQyrCustomInterpreter* AExecInter, int ARow, int AN);

    TQyrInterpreter* Inter() const { return FInter; }
    TQyrCustomInterpreter* ExecInter() const { return FExecInter; }
    int Scale() const { return FScale; }
    // The program's context, through the root (raises EQyrError "no module
    // context" before registration or on a root without one).
    TQyrModuleContext& Context() const;
    // The data module of the program's run, through the context; null
    // without a context or while the program has none.
    TdataMain* Data() const;

    // --- parameter readers ---------------------------------------------------
    // "Current line" is FExecInter's LineP (the root's when no line runs);
    // functions are replaced by that same interpreter.
    bool ParamFound(const QString& AName, QString& AValue) const;
    bool TextParamFound(const QString& AText, const QString& AName, QString& AValue) const;
    QString ParamString(const QString& AName, const QString& ADefault) const;
    QString TextParamString(const QString& AText, const QString& AName, const QString& ADefault) const;
    QString ParamStringLower(const QString& AName, const QString& ADefault) const;
    QString TextParamStringLower(const QString& AText, const QString& AName, const QString& ADefault) const;
    // The default is replaced too.
    QString ParamStringReplaced(const QString& AName, const QString& ADefault) const;
    QString TextParamStringReplaced(const QString& AText, const QString& AName, const QString& ADefault) const;
    QString ParamStringReplacedLower(const QString& AName, const QString& ADefault) const;
    QString TextParamStringReplacedLower(const QString& AText, const QString& AName, const QString& ADefault) const;
    bool ParamBoolean(const QString& AName, bool ADefault) const;
    bool TextParamBoolean(const QString& AText, const QString& AName, bool ADefault) const;
    bool ParamBooleanReplaced(const QString& AName, bool ADefault) const;
    bool TextParamBooleanReplaced(const QString& AText, const QString& AName, bool ADefault) const;
    int ParamInteger(const QString& AName, int ADefault) const;
    int TextParamInteger(const QString& AText, const QString& AName, int ADefault) const;
    int ParamIntegerReplaced(const QString& AName, int ADefault) const;
    int TextParamIntegerReplaced(const QString& AText, const QString& AName, int ADefault) const;
    float ParamSingle(const QString& AName, float ADefault) const;
    float ParamSingleReplaced(const QString& AName, float ADefault) const;
    float TextParamSingleReplaced(const QString& AText, const QString& AName, float ADefault) const;
    TQyrColorValue ParamColor(const QString& AName, TQyrColorValue ADefault) const;
    // First letter of the lower-cased value: n, u, l; else ADefault. Reads
    // AText when it is not empty, else the current line.
    TQyrCharCase ParamCharCase(const QString& AText, const QString& AName, TQyrCharCase ADefault) const;

    // Prepares ASql as the named query of the connection and binds each of
    // its parameters to the current line's parameter of the same name,
    // functions replaced (empty when missing).
    void SqlAndParams(const QString& AQyrConName, const QString& AName, const QString& ASql);

    // Argument AIndex (0-based) of a function call; a missing one logs the
    // error "AFunction: argument n missing" (which raises).
    const QString& FunctionArg(const QStringList& AParams, int AIndex, const QString& AFunction) const;

protected:
    // Sets FExecInter for the time of one line and restores the previous one
    // however the line ends.
    class TExecInterScope
    {
    public:
        TExecInterScope(TQyrInterpreterCustomModule* AModule, TQyrCustomInterpreter* AExecInter)
            : FModule(AModule), FSaved(AModule->FExecInter)
        {
            AModule->FExecInter = AExecInter;
        }
        ~TExecInterScope() { FModule->FExecInter = FSaved; }
        TExecInterScope(const TExecInterScope&) = delete;
        TExecInterScope& operator=(const TExecInterScope&) = delete;

    private:
        TQyrInterpreterCustomModule* FModule;
        TQyrCustomInterpreter* FSaved;
    };

    // The interpreter whose line the readers read: FExecInter, else the root.
    TQyrCustomInterpreter* ReaderInter() const;
    // Its LineP (a copy: replacing functions may rewrite it).
    QString CurrentLineP() const;
    // Logs through the root (an "E" raises).
    void Log(const QString& ALogType, const QString& ALogText) const;
    // name=value of AText (FindParam's rules), from the root's line cache
    // when it holds the text.
    bool FindIn(const QString& AText, const QString& AName, QString& AValue) const;

    TQyrInterpreter* FInter = nullptr;
    TQyrCustomInterpreter* FExecInter = nullptr;
    int FScale = 100;
};
