/*
 * Implements the script keywords and functions for numbered text, command and ini buffers, for
 * named and global variables, for rights, and for running commands singly or in loops.
 * KeywordTable and FunctionTable map script names to handlers; the handlers read their parameters
 * from the current line or from the argument list and work on state the module keeps between
 * lines. Numbered buffers come into being on first access through their getters, with numbers from
 * 1. Functions of the separate text, number and date unit reach the module through TFuncContext.
 * Errors go through Fail, which does not return, so code after a failed check can rely on the
 * condition. Script text in parameters can itself run commands, which is why buffers are often
 * fetched only after the parameters have been read.
 */
#include "modules/var/QyrVarModule.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/QyrDataCache.h"
#include "interp/QyrModuleContext.h"
#include "base/QyrTypes.h"
#include "base/StringIniFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace QyrRight;

// ===========================================================================
// TQyrNamedValues

QString TQyrNamedValues::Value(const QString& AName) const
{
    // Names are compared in lower case. A missing name gives an empty text, and as SetValue never
    // stores an empty value, the two cases cannot be confused.
    const auto it = FIndex.constFind(LowerCase(AName));
    return it == FIndex.constEnd() ? QString() : FValues.at(it.value());
}

bool TQyrNamedValues::Contains(const QString& AName) const
{
    return FIndex.contains(LowerCase(AName));
}

// An empty value removes the entry. An existing name keeps its position in the list but takes over
// the spelling of the latest call.
void TQyrNamedValues::SetValue(const QString& AName, const QString& AValue)
{
    const QString key = LowerCase(AName);
    const auto it = FIndex.constFind(key);
    if (AValue.isEmpty()) {
        if (it != FIndex.constEnd()) {
            const int i = it.value();
            FNames.removeAt(i);
            FValues.removeAt(i);
            // Removing entry i moves the later entries down by one, so their stored positions are
            // stale until the index is rebuilt.
            Reindex();
        }
        return;
    }
    if (it != FIndex.constEnd()) {
        FNames[it.value()] = AName;
        FValues[it.value()] = AValue;
        return;
    }
    // Must come before the appends: the current size is the position the new entry gets. With
    // three names stored, the fourth is indexed as 3.
    FIndex.insert(key, static_cast<int>(FNames.size()));
    FNames.append(AName);
    FValues.append(AValue);
}

void TQyrNamedValues::Clear()
{
    FNames.clear();
    FValues.clear();
    FIndex.clear();
}

// FNames, FValues and FIndex have to agree at all times; this derives the index anew from the
// order of FNames.
void TQyrNamedValues::Reindex()
{
    FIndex.clear();
    for (int i = 0; i < FNames.size(); ++i)
        FIndex.insert(LowerCase(FNames.at(i)), i);
}

// ===========================================================================
// Process-wide objects

bool QyrVarRightIsAdmin(const TQyrModuleContext& AContext)
{
    return AContext.DataCache() && AContext.DataCache()->RightIsAdmin();
}

// Scripts may write paths with backslashes; "a\b.txt" becomes "a/b.txt". Only the separators
// change, blanks and drive letters stay.
QString QyrScriptPath(const QString& APath)
{
    QString path = APath;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void QyrRegisterVarModule(TQyrInterpreterModuleList& AList)
{
    // The list gets a factory, not an instance, so each call of it yields a module with its own
    // variables and buffers.
    AList.SetModuleFactory(QStringLiteral("var"), [](TQyrModuleContext&) { return std::make_unique<TQyrVarModule>(); });
}

namespace {

// Line types for Log. Fail uses the "E" type; "W" and "I" lines report something and let the
// script go on.
const QString sE = QStringLiteral("E");
const QString sW = QStringLiteral("W");
const QString sI = QStringLiteral("I");

// Gives nullptr when interpreter, context or cache is absent. The helpers below turn that into the
// least privilege: no administrator and no user groups.
const TQyrDataCache* CacheOf(const TQyrInterpreter* AInter)
{
    const TQyrModuleContext* context = AInter ? AInter->Context() : nullptr;
    return context ? context->DataCache() : nullptr;
}

bool CacheIsAdmin(const TQyrInterpreter* AInter)
{
    const TQyrDataCache* cache = CacheOf(AInter);
    return cache && cache->IsAdmin();
}

bool CacheRightIsAdmin(const TQyrInterpreter* AInter)
{
    const TQyrDataCache* cache = CacheOf(AInter);
    return cache && cache->RightIsAdmin();
}

QStringList CacheUserGroups(const TQyrInterpreter* AInter)
{
    const TQyrDataCache* cache = CacheOf(AInter);
    return cache ? cache->UserGroups() : QStringList();
}

// The text of a list: each line followed by CR LF.
QString ListText(const QStringList& ALines)
{
    return JoinLinesCrLf(ALines);
}

// Integer of a text, 0 when it is not one.
qint64 IntOf(const QString& S)
{
    qint64 v = 0;
    return TryStrToInt64(S, v) ? v : 0;
}

// Tells numeric names apart from variable names. In places such as KwTextLoop a number names a
// value slot, so CheckVarName refuses it as a variable name.
bool IsInteger(const QString& S)
{
    int v = 0;
    return TryStrToInt(S, v);
}

// TDateTime range of the years 1 to 9999.
constexpr double MinDateTime = -693593.0;
// Exclusive upper bound: day 2958465 is 31.12.9999, so each time of that day is still below the
// limit.
constexpr double MaxDateTime = 2958466.0;

}  // namespace

// ===========================================================================
// The context through which the text, number and date functions reach the
// interpreter.

class TQyrVarModule::TFuncContext : public TQyrVarFuncContext
{
public:
    // Adapter between the function unit and the module. The module owns it through FFuncContext,
    // so the plain back pointer M stays valid for the adapter's whole life.
    explicit TFuncContext(TQyrVarModule* AModule) : M(AModule) {}

    void Log(const QString& type, const QString& text) override { M->Log(type, text); }
    // The module's reader hands the value back through a reference; this turns it into a return
    // value, empty for an unknown name.
    QString GetVariable(const QString& name) override
    {
        QString v;
        M->GetVariable(name, v);
        return v;
    }
    void SetVariable(const QString& name, const QString& value) override { M->SetVariable(name, value); }
    void SetValues(int index, const QString& value) override { M->ReaderInter()->SetValues(index, value); }
    // Goes through the module's getter, so naming a buffer creates it and a number below 1 fails.
    QStringList TextBufferLines(int index) override { return M->GetTextStringList(index)->Lines(); }
    bool ParseBoolStatement(const QString& statement) override
    {
        return M->ReaderInter()->ParseBoolStatement(statement);
    }
    QString ParamStringReplaced(const QString& name, const QString& def) override
    {
        return M->ParamStringReplaced(name, def);
    }
    bool ParamBooleanReplaced(const QString& name, bool def) override { return M->ParamBooleanReplaced(name, def); }
    QDateTime Now() override { return QyrNow(); }

private:
    TQyrVarModule* M;
};

// ===========================================================================
// Tables

const TQyrTable<TQyrVarModule::TKeywordHandler>& TQyrVarModule::KeywordTable()
{
    // Order of matching: the first row that matches handles the line.
    static const TQyrTable<TKeywordHandler> table = {
        {"#text_clearall", false, nullptr, &TQyrVarModule::KwTextClearAll},
        {"#textclearall", false, "#text_clearall"},
        {"#kat_clearall", false, nullptr, &TQyrVarModule::KwKatClearAll},
        {"#text", true, nullptr, &TQyrVarModule::KwText},
        {"#textn", true, nullptr, &TQyrVarModule::KwTextN},
        {"#text_clear", true, nullptr, &TQyrVarModule::KwTextClear},
        {"#textclear", true, "#text_clear"},
        {"#text_save", true, nullptr, &TQyrVarModule::KwTextSave},
        {"#textsave", true, "#text_save"},
        {"#text_open", true, nullptr, &TQyrVarModule::KwTextOpen},
        {"#textopen", true, "#text_open"},
        {"#text_props", true, nullptr, &TQyrVarModule::KwTextProps},
        {"#text_set", true, nullptr, &TQyrVarModule::KwTextSet},
        {"#text_compose", true, nullptr, &TQyrVarModule::KwTextCompose},
        {"#text_dissect", true, nullptr, &TQyrVarModule::KwTextDissect},
        {"#text_sort", true, nullptr, &TQyrVarModule::KwTextSort},
        {"#text_loop", true, nullptr, &TQyrVarModule::KwTextLoop},
        {"#text_act", true, nullptr, &TQyrVarModule::KwTextAct},
        {"#tvl_add", true, nullptr, &TQyrVarModule::KwTvlAdd},
        {"#ini_val", true, nullptr, &TQyrVarModule::KwIniVal},
        {"#ini_load", true, nullptr, &TQyrVarModule::KwIniLoad},
        {"#ini_save", true, nullptr, &TQyrVarModule::KwIniSave},
        {"#cmd", true, nullptr, &TQyrVarModule::KwCmd},
        {"#cmd_clear", true, nullptr, &TQyrVarModule::KwCmdClear},
        {"#cmdclear", true, "#cmd_clear"},
        {"#cmd_clearall", false, nullptr, &TQyrVarModule::KwCmdClearAll},
        {"#cmdclearall", false, "#cmd_clearall"},
        {"#code", false, nullptr, &TQyrVarModule::KwCode},
        {"#setvar", false, nullptr, &TQyrVarModule::KwSetVar},
        {"#var_set", false, "#setvar"},
        {"#var_clearall", false, nullptr, &TQyrVarModule::KwVarClearAll},
        {"#setvarempty", false, nullptr, &TQyrVarModule::KwSetVarEmpty},
        {"#var_setempty", false, "#setvarempty"},
        {"#var_add", false, nullptr, &TQyrVarModule::KwVarAdd},
        {"#var_log", false, nullptr, &TQyrVarModule::KwVarLog},
        {"#gvar_set", false, nullptr, &TQyrVarModule::KwGvarSet},
        {"#gvar_setempty", false, nullptr, &TQyrVarModule::KwGvarSetEmpty},
        {"#gvar_clearall", false, nullptr, &TQyrVarModule::KwGvarClearAll},
        {"#gvar_add", false, nullptr, &TQyrVarModule::KwGvarAdd},
        {"#gvar_log", false, nullptr, &TQyrVarModule::KwGvarLog},
        {"#sepline", true, nullptr, &TQyrVarModule::KwSepLine},
        {"#rights", false, nullptr, &TQyrVarModule::KwRights},
        {"#rights_clear", false, nullptr, &TQyrVarModule::KwRightsClear},
        {"#csv_open", true, nullptr, &TQyrVarModule::KwCsvOpen},
        {"#csv_line", true, nullptr, &TQyrVarModule::KwCsvLine},
        {"#csv_check", true, nullptr, &TQyrVarModule::KwCsvCheck},
        {"#csv_paste", false, nullptr, &TQyrVarModule::KwCsvPaste},
        {"#exec", false, nullptr, &TQyrVarModule::KwExec},
        {"#dir_proc", false, nullptr, &TQyrVarModule::KwDirProc},
        {"#dir_force", false, nullptr, &TQyrVarModule::KwDirForce},
        {"#batchexec", false, nullptr, &TQyrVarModule::KwBatchExec},
        {"#openfile", false, nullptr, &TQyrVarModule::KwOpenFile},
        {"#file_open", false, "#openfile"},
        {"#clipboard", false, nullptr, &TQyrVarModule::KwClipboard},
        {"#file_op", false, nullptr, &TQyrVarModule::KwFileOp},
        {"#file_search", false, nullptr, &TQyrVarModule::KwFileSearch},
        {"#file_wait", false, nullptr, &TQyrVarModule::KwFileWait},
        {"#zip_create", false, nullptr, &TQyrVarModule::KwZipCreate},
        {"#loop", false, nullptr, &TQyrVarModule::KwLoop},
        {"#exit", false, nullptr, &TQyrVarModule::KwExit},
        {"#check_string", false, nullptr, &TQyrVarModule::KwCheckString},
    };
    // The table is built on the first call and then shared by the module instances. Rows with a
    // third entry are aliases without a handler, so renaming a keyword means changing its aliases
    // too. The second entry marks keywords that carry a number, which the handler receives as N.
    return table;
}

const TQyrTable<TQyrVarModule::TFunction>& TQyrVarModule::FunctionTable()
{
    // The module's own rows, then the text, number and date functions of
    // their own unit.
    static const TQyrTable<TFunction> table([] {
        // Each row holds a pair of pointers, a member function and a free function, of which
        // exactly one is set. CallFunction decides by the first.
        std::vector<TQyrTableRow<TFunction>> rows = {
            {"$VAR", false, nullptr, {&TQyrVarModule::FnVar, nullptr}},
            {"$GVAR", false, nullptr, {&TQyrVarModule::FnGvar, nullptr}},
            {"$EMPTYVAR", false, nullptr, {&TQyrVarModule::FnEmptyVar, nullptr}},
            {"$NEMPTYVAR", false, nullptr, {&TQyrVarModule::FnNEmptyVar, nullptr}},
            {"$INVAR", false, nullptr, {&TQyrVarModule::FnInVar, nullptr}},
            {"$INICVAR", false, nullptr, {&TQyrVarModule::FnInIcVar, nullptr}},
            {"$ADM", false, nullptr, {&TQyrVarModule::FnAdm, nullptr}},
            {"$RADM", false, nullptr, {&TQyrVarModule::FnRadm, nullptr}},
            {"$PROG", false, nullptr, {&TQyrVarModule::FnProg, nullptr}},
            {"$USERID", false, nullptr, {&TQyrVarModule::FnUserId, nullptr}},
            {"$RIGHTUSERID", false, nullptr, {&TQyrVarModule::FnRightUserId, nullptr}},
            {"$TEXT", false, nullptr, {&TQyrVarModule::FnText, nullptr}},
            {"$TEXTTR", false, nullptr, {&TQyrVarModule::FnTextTr, nullptr}},
            {"$TEXT_HASLINE", false, nullptr, {&TQyrVarModule::FnTextHasLine, nullptr}},
            {"$TEXTCOMPARE", false, nullptr, {&TQyrVarModule::FnTextCompare, nullptr}},
            {"$VTVL", false, nullptr, {&TQyrVarModule::FnVtvl, nullptr}},
            {"$EXEC", false, nullptr, {&TQyrVarModule::FnExec, nullptr}},
            {"$INI", false, nullptr, {&TQyrVarModule::FnIni, nullptr}},
            {"$INITEXT", false, nullptr, {&TQyrVarModule::FnIniText, nullptr}},
            {"$CSV", false, nullptr, {&TQyrVarModule::FnCsv, nullptr}},
            {"$CSV_LINE", false, nullptr, {&TQyrVarModule::FnCsvLine, nullptr}},
            {"$SEPLINE", false, nullptr, {&TQyrVarModule::FnSepLine, nullptr}},
            {"$CLIPBOARD", false, nullptr, {&TQyrVarModule::FnClipboard, nullptr}},
            {"$FILEINFO", false, nullptr, {&TQyrVarModule::FnFileInfo, nullptr}},
            {"$FILEDIALOG", false, nullptr, {&TQyrVarModule::FnFileDialog, nullptr}},
            {"$DIR", false, nullptr, {&TQyrVarModule::FnDir, nullptr}},
        };
        // The other unit gives its rows as a begin and end pointer; they are copied here with the
        // member pointer empty and the handler in the second place.
        const auto [begin, end] = QyrVarFunctionRows();
        for (const TQyrTableRow<TQyrVarFunction>* r = begin; r != end; ++r)
            rows.push_back({r->Name, r->Numbered, r->AliasOf, {nullptr, r->Handler}});
        return rows;
    }());
    return table;
}

// ===========================================================================
// Life cycle and base operations

TQyrVarModule::TQyrVarModule() : FFuncContext(std::make_unique<TFuncContext>(this)) {}

// TFuncContext is defined only in this unit, so the destructor that frees it has to be generated
// here, where the class is complete.
TQyrVarModule::~TQyrVarModule() = default;

void TQyrVarModule::GetVariable(const QString& AName, QString& AValue)
{
    AValue = FNamedVars.Value(AName);
}

void TQyrVarModule::SetVariable(const QString& AName, const QString& AValue)
{
    // An empty name is ignored without an error, unlike in #setvar, where CheckVarName refuses it.
    // An empty value removes the variable.
    if (AName.isEmpty())
        return;
    FNamedVars.SetValue(AName, AValue);
}

// An administrator has write access whatever is defined. Otherwise the first letter of the
// definition decides, in lower case as KwRights stores it; an unknown name gives no right.
TQyrRight TQyrVarModule::GetRightOfDef(const QString& AName)
{
    if (CacheRightIsAdmin(FInter))
        return brWrite;
    const QString v = FRightDefs.Value(AName);
    if (v.startsWith(QLatin1Char('r')))
        return brRead;
    if (v.startsWith(QLatin1Char('w')))
        return brWrite;
    return brNone;
}

void TQyrVarModule::GetCode(bool AClear, QString& ACode)
{
    // Each line end becomes three blanks, including the last one: the lines "a" and "b" come out
    // as "a   b   ".
    ACode = ListText(FCode).replace(CrLf(), QStringLiteral("   "));
    // Clearing follows the reading, so the collected lines are handed over once and a later #code
    // starts a new block.
    if (AClear)
        FCode.clear();
}

void TQyrVarModule::GetCmdCode(int AIndex, QString& ACode)
{
    const QStringList& lines = GetCmdStringList(AIndex)->Lines();
    TCmdText& cached = FCmdTexts[AIndex];
    // Comparing the data pointer is enough because QStringList shares its storage: the cached copy
    // holds the old data, so a change to the buffer detaches it to another address. The copy also
    // keeps that address from being reused while it is compared.
    if (cached.Lines.constData() != lines.constData() || cached.Lines.size() != lines.size()) {
        cached.Lines = lines;
        cached.Text = ListText(lines);
    }
    ACode = cached.Text;
}

// The store is created on first access and stays owned by the module; callers get a plain pointer
// that must not be deleted and is never null.
TStringIniFile* TQyrVarModule::GetIni(int AIndex)
{
    if (AIndex < 1)
        Fail(QStringLiteral("ini object %1 does not exist (numbers start at 1)").arg(AIndex));
    auto& slot = FIniList[AIndex];
    if (!slot)
        slot = std::make_unique<TStringIniFile>();
    return slot.get();
}

// Common access for the numbered buffer families. The index operator of the map creates the slot,
// so the number is checked first, or a refused number would leave an empty entry behind. AFamily
// only serves the error message.
TQyrStringList* TQyrVarModule::Buffer(TBufferMap& AMap, int AIndex, const char* AFamily)
{
    if (AIndex < 1) {
        const QString msg = QStringLiteral("%1 %2 does not exist (numbers start at 1)")
                                .arg(QString::fromLatin1(AFamily))
                                .arg(AIndex);
        Fail(msg);
    }
    auto& slot = AMap[AIndex];
    if (!slot)
        slot = std::make_unique<TQyrStringList>();
    return slot.get();
}

TQyrStringList* TQyrVarModule::GetTextStringList(int AIndex)
{
    return Buffer(FTextList, AIndex, "text buffer");
}

TQyrStringList* TQyrVarModule::GetKatStringList(int AIndex)
{
    // Has to be found out before Buffer runs, which creates the entry and would make each list
    // look old.
    const bool isNew = AIndex >= 1 && FKatList.find(AIndex) == FKatList.end();
    TQyrStringList* list = Buffer(FKatList, AIndex, "category list");
    if (isNew) {
        // A category list is sorted and refuses duplicates from the moment it exists, while it is
        // still empty and nothing needs rearranging.
        list->SetSorted(true);
        list->SetDuplicates(TQyrStringList::dupError);
    }
    return list;
}

TQyrStringList* TQyrVarModule::GetCmdStringList(int AIndex)
{
    return Buffer(FCmdList, AIndex, "command buffer");
}

TQyrStringList* TQyrVarModule::GetCsvStringList(int AIndex)
{
    return Buffer(FCsvList, AIndex, "CSV buffer");
}

TQyrStringList* TQyrVarModule::GetCsvHeaderList(int AIndex)
{
    return Buffer(FCsvHeaderList, AIndex, "CSV header list");
}

TQyrStringList* TQyrVarModule::GetCsvRowList(int AIndex)
{
    return Buffer(FCsvZeileList, AIndex, "CSV row list");
}

TQyrStringList* TQyrVarModule::GetSepLineList(int AIndex)
{
    return Buffer(FSepLineList, AIndex, "separated-line list");
}

// Position 0 is allowed here, unlike in the numbered buffers. A position without a value gives an
// empty text.
QString TQyrVarModule::SepLineValue(int AIndex)
{
    if (AIndex < 0)
        Fail(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FSepLineValue.value(AIndex);
}

void TQyrVarModule::SetSepLineValue(int AIndex, const QString& AValue)
{
    if (AIndex < 0)
        Fail(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    // Empty values are removed instead of stored, which SepLineValue reads back the same way and
    // which keeps the container small.
    if (AValue.isEmpty())
        FSepLineValue.remove(AIndex);
    else
        FSepLineValue.insert(AIndex, AValue);
}

// ===========================================================================
// Dispatch

QString TQyrVarModule::CallFunction(const TFunction& f, const QString& AName, const QStringList& AParams)
{
    // Member handlers get the list as it is, and several read its first entry unchecked, so a call
    // must bring at least one entry.
    return f.Member ? (this->*f.Member)(AName, AParams) : QyrVarRunFunction(f.Free, *FFuncContext, AParams);
}

// ===========================================================================
// Helpers

TQyrVarModule::TLoopCommand TQyrVarModule::LoopCommandParams(bool APlainErt)
{
    // Reads the parameters that #text_loop and #loop have in common, once before the first run.
    // "ern" has precedence and is taken as written, with its function calls still in it; "er"
    // counts only when "ern" is empty and has its functions replaced here.
    TLoopCommand loop;
    loop.Cmd = ParamString(QStringLiteral("ern"), QString());
    if (loop.Cmd.isEmpty())
        loop.Cmd = ParamStringReplaced(QStringLiteral("er"), QString());
    // #loop takes "ert" as written, #text_loop replaces functions in it first.
    loop.Ert = APlainErt ? ParamBoolean(QStringLiteral("ert"), false)
                         : ParamBooleanReplaced(QStringLiteral("ert"), false);
    loop.Nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    loop.Db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    return loop;
}

// A missing parameter reads as an empty text, which is no integer, so missing, non-numeric and
// negative arguments all end in the caller's message. 0 passes here and is left to the buffer
// getter.
int TQyrVarModule::IndexArg(const QStringList& AParams, int AAt, const QString& AError) const
{
    int ix = 0;
    if (!TryStrToInt(AParams.value(AAt), ix) || ix < 0)
        Fail(AError);
    return ix;
}

void TQyrVarModule::AddTextLine(TQyrStringList& AList, const QString& ALine)
{
    int at = 0;
    // The test comes before Add so that the refusal names the keyword and the line. It concerns
    // only sorted buffers set to "err"; in the other cases Add itself applies the buffer's
    // duplicate setting.
    if (AList.Sorted() && AList.Duplicates() == TQyrStringList::dupError && AList.Find(ALine, at))
        Fail(ExecInter()->LineF() + QStringLiteral(" - duplicate line not allowed: ") + ALine);
    AList.Add(ALine);
}

// Gives the buffer new content while keeping its sorting and duplicate rule.
void TQyrVarModule::ReplaceTextLines(TQyrStringList& AList, const QStringList& ALines)
{
    if (!AList.Sorted()) {
        AList = ALines;
        return;
    }
    // The sorted content is first built aside. If AddTextLine refuses a duplicate, it throws
    // before AList is cleared, and the buffer keeps its old lines.
    TQyrStringList fresh;
    fresh.SetSorted(true);
    fresh.SetDuplicates(AList.Duplicates());
    for (const QString& line : ALines)
        AddTextLine(fresh, line);
    AList.Clear();
    AList.AddStrings(fresh);
}

// The list belongs to the shared objects of the interpreter's context, not to this module, so it
// is reached anew on each use. Without an interpreter or context there is none, and Fail ends the
// call before the pointer is used.
TQyrNamedValues& TQyrVarModule::GlobalVars()
{
    TQyrModuleContext* context = FInter ? FInter->Context() : nullptr;
    if (!context) {
        const QString msg = QStringLiteral("global variables are not available (list not created)");
        Fail(msg);
    }
    return context->Shared().Get<TQyrNamedValues>();
}

// Refuses names of blanks only and plain integers. The setting and adding keywords call it before
// they touch the list.
void TQyrVarModule::CheckVarName(const QString& AName)
{
    if (Trim(AName).isEmpty())
        Fail(ExecInter()->LineF() + QStringLiteral(" - variable name (n) is empty"));
    if (IsInteger(AName))
        Fail(ExecInter()->LineF() + QStringLiteral(" - variable name (n) is numeric: ") + AName);
}

// Runs the text on a new level below the one that is reading the current line, with FInter as the
// root. Errors of the command reach the caller as exceptions.
void TQyrVarModule::RunCommand(const QString& ACommand)
{
    TQyrInterpreterLevel::ExecInNewLevel(ACommand, ReaderInter(), FInter);
}

TQyrEncoding TQyrVarModule::EncodingParam()
{
    const QString name = ParamStringReplaced(QStringLiteral("e"), QString());
    static const QStringList known = {
        QString(), QStringLiteral("ansi"), QStringLiteral("ascii"), QStringLiteral("utf8"),
        QStringLiteral("utf7"), QStringLiteral("unicode"), QStringLiteral("bigendianunicode"),
    };
    // The name is checked against the list before it is converted, without regard to case or outer
    // blanks. A missing "e" is allowed and is passed on as an empty name.
    if (!known.contains(LowerCase(Trim(name))))
        Fail(ExecInter()->LineF() + QStringLiteral(" - unknown encoding (e): ") + name);
    return EncodingFromName(Trim(name));
}

// Never returns. Log with type "E" is expected to raise already; the throw covers a Log that comes
// back. Callers depend on this, for example GlobalVars, which uses its pointer right after the
// check.
void TQyrVarModule::Fail(const QString& AText) const
{
    Log(sE, AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

// Without "r", or with "frm", the caller has write access, so rights matter only when a line names
// a definition. The interpreter is asked first; without one the module's own definitions are used.
TQyrRight TQyrVarModule::RightOfParam()
{
    const QString r = ParamStringLower(QStringLiteral("r"), QStringLiteral("frm"));
    if (r == QLatin1String("frm"))
        return brWrite;
    return FInter ? FInter->GetRightOfDef(r) : GetRightOfDef(r);
}

// Adds an operand to a value according to the kind; both come in and go out as text. Values that
// cannot be read count as 0, so a variable that does not exist yet can be added to at once.
// Results outside the range of the type fail instead of wrapping.
QString TQyrVarModule::AddByKind(const QString& AKind, const QString& AValue, const QString& AOperand,
                                 bool AWithMonth)
{
    // Only for the messages; the fallback text stands in when no line is being executed.
    const QString who = ExecInter() ? ExecInter()->LineF() : QStringLiteral("add");
    if (AKind == QLatin1String("int")) {
        qint64 sum = 0;
        // The builtin reports an overflow and does not run into undefined behaviour as a plain
        // signed addition would.
        if (__builtin_add_overflow(IntOf(AValue), IntOf(AOperand), &sum))
            Fail(who + QStringLiteral(" - integer overflow: ") + AValue + QStringLiteral(" + ") + AOperand);
        return IntToStr(sum);
    }
    if (AKind == QLatin1String("curr")) {
        TQyrCurrency a, b, sum;
        if (!TryStrToCurr(AValue, a))
            a = TQyrCurrency();
        if (!TryStrToCurr(AOperand, b))
            b = TQyrCurrency();
        if (!TQyrCurrency::TryAdd(a, b, sum))
            Fail(who + QStringLiteral(" - currency overflow: ") + AValue + QStringLiteral(" + ") + AOperand);
        return CurrToStr(sum);
    }
    const bool isDate = AKind == QLatin1String("date");
    const bool isDateTime = AKind == QLatin1String("datetime");
    if (isDate || isDateTime) {
        TDateTime d = 0;
        // An unreadable date becomes day 0, 30.12.1899; adding 1 to an empty value therefore gives
        // 31.12.1899.
        if (!TryStrToDateTime(AValue, d))
            d = 0;
        double days = 0;
        // The operand counts days and may have a fraction: 0.5 adds twelve hours, which shows only
        // with "datetime".
        if (!TryStrToFloat(AOperand, days))
            days = 0;
        const double r = d + days;
        // Written as a negated range test so that a result that is not a number fails too.
        if (!(r >= MinDateTime && r < MaxDateTime))
            Fail(who + QStringLiteral(" - date out of range: ") + AValue + QStringLiteral(" + ") + AOperand);
        return FormatDateTime(isDate ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd.mm.yyyy hh:nn:ss"), r);
    }
    if (AWithMonth && AKind == QLatin1String("month")) {
        TDateTime d = 0;
        if (!TryStrToDateTime(AValue, d))
            d = 0;
        int year = 0, month = 0, day = 0;
        DecodeDate(d, year, month, day);
        // Months counted from year 0, so any number of months folds in one step;
        // beyond 10000 years no date can come out.
        const qint64 months = IntOf(AOperand);
        // Example: 15.11.2023 plus 3 gives 2023 * 12 + 10 + 3 = 24289, which is year 2024 with
        // remainder 1, so February: 15.02.2024. The clamp keeps the sum from overflowing with huge
        // operands.
        const qint64 total = static_cast<qint64>(year) * 12 + (month - 1) + std::clamp<qint64>(months, -120000, 120000);
        // Integer division cuts towards zero, so negative totals are shifted to round down. A
        // total of -1 gives year -1 and month 12; without the shift the month would come out as 0.
        const qint64 newYear = total >= 0 ? total / 12 : (total - 11) / 12;
        const int newMonth = static_cast<int>(total - newYear * 12) + 1;
        TDateTime result = 0;
        // The day is carried over unchanged, not cut to the length of the month: 31.01. plus one
        // month is day 31 of February and fails.
        if (newYear < 1 || newYear > 9999 || !TryEncodeDate(static_cast<int>(newYear), newMonth, day, result))
            Fail(who + QStringLiteral(" - invalid date: day %1 in month %2 of year %3")
                              .arg(day)
                              .arg(newMonth)
                              .arg(newYear));
        return FormatDateTime(QStringLiteral("dd.mm.yyyy"), result);
    }
    // Any other kind, also an empty one, joins the two texts. "month" ends here as well when the
    // caller does not allow it, as in KwTvlAdd.
    return AValue + AOperand;
}

// ===========================================================================
// Text buffers

void TQyrVarModule::KwTextClearAll(int)
{
    // Destroys the buffers together with their sorting and duplicate settings, while #text_clear
    // empties a single buffer and keeps the object. Pointers obtained from GetTextStringList are
    // invalid afterwards.
    FTextList.clear();
}

void TQyrVarModule::KwKatClearAll(int)
{
    FKatList.clear();
}

void TQyrVarModule::KwText(int N)
{
    TQyrCustomInterpreter* ei = ExecInter();
    // Two passes, so that a function call which only appears in the result of the first pass, such
    // as one held in a variable, is carried out as well.
    const QString line = ei->ReplaceFunctions(ei->ReplaceFunctions(ei->LineP()));
    AddTextLine(*GetTextStringList(N), line);
}

// Stores the line as written; function calls stay in the text, unlike in KwText.
void TQyrVarModule::KwTextN(int N)
{
    AddTextLine(*GetTextStringList(N), ExecInter()->LineP());
}

void TQyrVarModule::KwTextClear(int N)
{
    TQyrCustomInterpreter* ei = ExecInter();
    // Emptied before the functions are replaced, so a $TEXT call on the same buffer in this line
    // already sees it empty.
    GetTextStringList(N)->Clear();
    const QString line = ei->ReplaceFunctions(ei->ReplaceFunctions(ei->LineP()));
    // The buffer is fetched again for the new line, because a function in the line, $EXEC for
    // instance, may have run #text_clearall and destroyed the earlier object. A rest of blanks
    // only adds nothing.
    if (!Trim(line).isEmpty())
        AddTextLine(*GetTextStringList(N), line);
}

void TQyrVarModule::KwTextSave(int N)
{
    // With a false "cnd" the line ends here, before its other parameters are read, so functions in
    // those do not run.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString fn = QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QString()));
    const TQyrEncoding encoding = EncodingParam();
    const bool bom = ParamBooleanReplaced(QStringLiteral("bom"), true);
    const bool sort = ParamBoolean(QStringLiteral("sort"), false);
    const bool open = ParamBooleanReplaced(QStringLiteral("o"), false);
    if (Trim(fn).isEmpty())
        Fail(ExecInter()->LineF() + QStringLiteral(" - file name (fn) missing"));

    const TQyrStringList* list = GetTextStringList(N);
    QString text;
    if (sort) {
        // Sorting works on a copy and ignores duplicates: the file holds each line once, while the
        // buffer keeps its order and its repeated lines.
        TQyrStringList sorted;
        sorted.SetSorted(true);
        sorted.SetDuplicates(TQyrStringList::dupIgnore);
        for (const QString& line : *list)
            sorted.Add(line);
        text = sorted.Text();
    } else {
        text = list->Text();
    }
    try {
        WriteTextFile(fn, text, encoding, bom);
    } catch (const EQyrError& e) {
        Fail(ExecInter()->LineF() + QStringLiteral(" - ") + e.message());
    }
    // Reached only after a successful write, as Fail throws otherwise.
    if (open)
        OpenWithShell(fn);
}

void TQyrVarModule::KwTextOpen(int N)
{
    // The message names the file as the script wrote it.
    const QString given = ParamStringReplaced(QStringLiteral("fn"), QString());
    const QString fn = QyrScriptPath(given);
    const TQyrEncoding encoding = EncodingParam();
    if (fn.isEmpty() || !QFileInfo::exists(fn))
        Fail(QStringLiteral("#opentext - file doesn't exist: ") + given);
    QString text;
    try {
        text = ReadTextFile(fn, encoding);
    } catch (const EQyrError& e) {
        Fail(ExecInter()->LineF() + QStringLiteral(" - ") + e.message());
    }
    // Comes last on purpose of order: a missing file, a read error or a refused duplicate leaves
    // the previous lines in the buffer.
    ReplaceTextLines(*GetTextStringList(N), SplitLines(text));
}

// A missing or unknown "dup" keeps the present duplicate rule, but a missing "srt" counts as false
// and switches sorting off.
void TQyrVarModule::KwTextProps(int N)
{
    const bool srt = ParamBooleanReplaced(QStringLiteral("srt"), false);
    const QString dupName = ParamStringReplacedLower(QStringLiteral("dup"), QString());
    TQyrStringList* list = GetTextStringList(N);
    TQyrStringList::TDuplicates dup = list->Duplicates();
    if (dupName == QLatin1String("ign"))
        dup = TQyrStringList::dupIgnore;
    else if (dupName == QLatin1String("acc"))
        dup = TQyrStringList::dupAccept;
    else if (dupName == QLatin1String("err"))
        dup = TQyrStringList::dupError;
    if (srt && !list->Sorted()) {
        // Sorting at once must not lose lines: a refused duplicate leaves the
        // buffer and its settings as they were.
        TQyrStringList fresh;
        // With "ign" repeated lines drop out at this point; with "err" the first repetition makes
        // AddTextLine throw before the buffer is changed.
        fresh.SetSorted(true);
        fresh.SetDuplicates(dup);
        for (const QString& line : *list)
            AddTextLine(fresh, line);
        list->Clear();
        list->SetSorted(true);
        list->AddStrings(fresh);
    } else if (!srt) {
        list->SetSorted(false);
    }
    // Set after the sorting. For a buffer that was sorted before, the rule takes effect only for
    // lines added from now on.
    list->SetDuplicates(dup);
}

void TQyrVarModule::KwTextSet(int N)
{
    const QString kw = ExecInter()->LineF();
    const QString i = ParamStringReplacedLower(QStringLiteral("i"), QString());
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    TQyrStringList* list = GetTextStringList(N);
    if (i == QLatin1String("all")) {
        ReplaceTextLines(*list, SplitLines(z));
        return;
    }
    // On an empty buffer "last" gives 0 - 1 = -1, the same value as an unreadable index, so both
    // end in the warning below.
    const int ix = i == QLatin1String("last") ? list->Count() - 1 : StrToIntDef(i, -1);
    // Index -1 and positions behind the end only warn and leave the buffer alone; indexes below -1
    // are treated as an error further down.
    if (ix == -1 || ix >= list->Count()) {
        Log(sW, QStringLiteral("#text_set - ix out of range"));
        return;
    }
    if (ix < 0)
        Fail(kw + QStringLiteral(" - List index out of bounds (%1)").arg(ix));
    // Replacing a line in place could break the order that a sorted buffer relies on for
    // searching.
    if (list->Sorted())
        Fail(kw + QStringLiteral(" - text %1 is sorted, a line cannot be replaced").arg(N));
    list->Put(ix, z);
}

void TQyrVarModule::KwTextCompose(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), QString());
    const bool ls = ParamBooleanReplaced(QStringLiteral("ls"), false);
    const QStringList lines = GetTextStringList(N)->Lines();
    QString result;
    for (int k = 0; k < lines.size(); ++k) {
        result += lines.at(k);
        // The separator goes between the lines, and with "ls" also behind the last: "a" and "b"
        // with ";" give "a;b" or "a;b;".
        if (ls || k < lines.size() - 1)
            result += sep;
    }
    ExecInter()->SetVarOrValue(QStringLiteral("n"), result);
}

void TQyrVarModule::KwTextDissect(int N)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), QString());
    const bool ls = ParamBooleanReplaced(QStringLiteral("ls"), false);
    // An empty separator would be found at each position without moving on, and the loop below
    // would not end.
    if (sep.isEmpty())
        return;
    // Only parts that are followed by a separator are added. "a;b" with ";" yields just "a"; with
    // "ls" the appended separator makes "b" count too.
    if (ls)
        z += sep;
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype at = z.indexOf(sep); at >= 0; at = z.indexOf(sep, from)) {
        parts.append(z.mid(from, at - from));
        // Continues behind the whole separator, which may be longer than one character. Two
        // separators in a row yield an empty part.
        from = at + sep.size();
    }
    TQyrStringList* list = GetTextStringList(N);
    for (const QString& part : parts)
        AddTextLine(*list, part);
}

// The plain form sorts once and leaves the buffer's sorted setting alone. "inv" does not sort
// downwards, it turns the present order around: b, a, c becomes c, a, b. A descending order
// therefore takes two lines, first the plain form, then "inv".
void TQyrVarModule::KwTextSort(int N)
{
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QString());
    TQyrStringList* list = GetTextStringList(N);
    if (y != QLatin1String("inv")) {
        if (!list->Sorted())
            list->Sort();
        return;
    }
    if (!list->Sorted()) {
        list->Reverse();
        return;
    }
    // A sorted buffer refills in reverse order, which sorts it again.
    QStringList lines = list->Lines();
    std::reverse(lines.begin(), lines.end());
    ReplaceTextLines(*list, lines);
}

void TQyrVarModule::KwTextLoop(int N)
{
    TQyrCustomInterpreter* ei = ExecInter();
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const int m = ParamIntegerReplaced(QStringLiteral("m"), 0);
    const TLoopCommand loop = LoopCommandParams(false);
    const QString n = ParamStringReplaced(QStringLiteral("n"), QString());
    const QString kw = ei->LineF();
    // A number above 0 in "n" selects a value slot; other texts are taken as a variable name, and
    // an empty one passes no index on.
    const int slot = StrToIntDef(n, 0);

    // The count is taken once. Commands that add or delete lines do not change the number of runs,
    // so the index passed on can lie behind the end of a buffer that has shrunk.
    const int count = GetTextStringList(N)->Count();
    int runs = 0;
    for (int i = 0; i < count; ++i) {
        // The command receives the position counted from 0, not the line itself; $TEXT with that
        // index fetches the line.
        if (slot > 0)
            ei->SetValues(slot, QString::number(i));
        else if (!n.isEmpty())
            FInter->SetVariable(n, QString::number(i));
        ei->EachRow(loop.Db, loop.Cmd, kw, loop.Ert, loop.Nex);
        ++runs;
        // Checked after the run: m = 3 executes the indexes 0, 1 and 2. A limit of 0 or less means
        // no limit.
        if (m > 0 && runs >= m) {
            Log(sI, kw + QStringLiteral(", Max (%1) reached, execution aborted").arg(m));
            return;
        }
        if (FInter && FInter->ProgressAborted()) {
            Log(sI, kw + QStringLiteral(", loop by user aborted"));
            return;
        }
    }
}

void TQyrVarModule::KwTextAct(int N)
{
    const QString kw = ExecInter()->LineF();
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QString());
    const int cu = ParamIntegerReplaced(QStringLiteral("cu"), 0);
    const int ne = ParamIntegerReplaced(QStringLiteral("ne"), 0);
    const QString c = ParamStringReplaced(QStringLiteral("c"), QString());
    TQyrStringList* list = GetTextStringList(N);
    const int count = list->Count();
    // AIndex must lie in 0 to ALimit - 1. Fail throws, so the buffer is untouched when a position
    // is wrong.
    auto checkIndex = [&](int AIndex, int ALimit) {
        if (AIndex < 0 || AIndex >= ALimit)
            Fail(kw + QStringLiteral(" - List index out of bounds (%1)").arg(AIndex));
    };
    // A sorted buffer decides on positions itself. Deleting keeps the order, so only moving and
    // inserting need this check.
    auto checkUnsorted = [&] {
        if (list->Sorted())
            Fail(kw + QStringLiteral(" - text %1 is sorted, lines cannot be moved or inserted").arg(N));
    };
    if (y == QLatin1String("move")) {
        checkUnsorted();
        checkIndex(cu, count);
        checkIndex(ne, count);
        list->Move(cu, ne);
    } else if (y == QLatin1String("delete")) {
        checkIndex(cu, count);
        list->Delete(cu);
    } else if (y == QLatin1String("insert")) {
        checkUnsorted();
        // One position more than for the other actions, because inserting at count appends the
        // line; an empty buffer accepts 0.
        checkIndex(cu, count + 1);
        list->Insert(cu, c);
    }
}

// Treats the buffer as lines of the form name=value and adds to the value of one name: with the
// line "sum=5", kind "int" and z = 3 it becomes "sum=8".
void TQyrVarModule::KwTvlAdd(int N)
{
    const QString kw = ExecInter()->LineF();
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QString());
    const QString n = ParamStringReplaced(QStringLiteral("n"), QString());
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    TQyrStringList* list = GetTextStringList(N);
    const int ix = list->IndexOfName(n);
    // A name not yet present starts with an empty value, which AddByKind counts as 0 or as empty
    // text. The kind "month" is not allowed here.
    const QString value = AddByKind(y, ix >= 0 ? list->ValueFromIndex(ix) : QString(), z, false);
    list = GetTextStringList(N);
    if (ix < 0) {
        // An empty result is never stored: a new name gets no line, and further down an existing
        // line is deleted.
        if (!value.isEmpty())
            AddTextLine(*list, n + QLatin1Char('=') + value);
        return;
    }
    if (list->Sorted())
        Fail(kw + QStringLiteral(" - text %1 is sorted, a line cannot be replaced").arg(N));
    if (value.isEmpty())
        list->Delete(ix);
    else
        list->SetValueFromIndex(ix, value);
}

// ===========================================================================
// Command buffers, code lines and control

void TQyrVarModule::KwCmd(int N)
{
    // The command is kept as written; its function calls are left for the time it is executed.
    GetCmdStringList(N)->Add(ExecInter()->LineP());
}

void TQyrVarModule::KwCmdClear(int N)
{
    // The rest of the line becomes the first command, unreplaced as in KwCmd. Since no function
    // runs here, the pointer stays valid throughout.
    TQyrStringList* list = GetCmdStringList(N);
    list->Clear();
    const QString rest = ExecInter()->LineP();
    if (!Trim(rest).isEmpty())
        list->Add(rest);
}

void TQyrVarModule::KwCmdClearAll(int)
{
    FCmdList.clear();
}

void TQyrVarModule::KwCode(int)
{
    // Collects lines until GetCode picks them up.
    FCode.append(ExecInter()->LineP());
}

void TQyrVarModule::KwExec(int)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString cmd = ParamStringReplaced(QStringLiteral("cmd"), QString());
    const QString ex = ParamStringReplaced(QStringLiteral("ex"), QString());
    // "ex" has precedence: when it is given, "fin" is neither read nor run.
    const QString fin = ex.isEmpty() ? ParamStringReplaced(QStringLiteral("fin"), QString()) : QString();
    if (!ex.isEmpty()) {
        try {
            RunCommand(cmd);
        } catch (...) {
            // Runs only after a failure, and the original error is then raised again. If "ex"
            // fails itself, its own error takes the place of the first.
            RunCommand(ex);
            throw;
        }
        return;
    }
    if (!fin.isEmpty()) {
        try {
            RunCommand(cmd);
        } catch (...) {
            // "fin" runs on both paths. The call for the good case stands outside the try block,
            // so a failure in "fin" there does not start it a second time.
            RunCommand(fin);
            throw;
        }
        RunCommand(fin);
        return;
    }
    RunCommand(cmd);
}

void TQyrVarModule::KwLoop(int)
{
    TQyrCustomInterpreter* ei = ExecInter();
    const qint64 lf = ParamIntegerReplaced(QStringLiteral("lf"), 0);
    const qint64 lt = ParamIntegerReplaced(QStringLiteral("lt"), 0);
    const TLoopCommand loop = LoopCommandParams(true);
    const QString n = ParamStringReplaced(QStringLiteral("n"), QString());
    // Both limits are included and the direction follows from them: 3 to 1 runs 3, 2, 1. Equal
    // limits, also when both are missing, give one run.
    const qint64 step = lt >= lf ? 1 : -1;
    for (qint64 i = lf;; i += step) {
        if (!n.isEmpty()) {
            // The root interpreter sets the variable when there is one; otherwise the module's own
            // list takes it.
            if (FInter)
                FInter->SetVariable(n, QString::number(i));
            else
                SetVariable(n, QString::number(i));
        }
        ei->EachRow(loop.Db, loop.Cmd, QStringLiteral("#loop"), loop.Ert, loop.Nex);
        if (FInter && FInter->ProgressAborted()) {
            Log(sI, QStringLiteral("#loop, loop by user aborted"));
            return;
        }
        // The end is tested after the run and by equality, which works in both directions because
        // the step is 1 or -1.
        if (i == lt)
            return;
    }
}

void TQyrVarModule::KwExit(int)
{
    ExecInter()->ExecutionBreak();
}

void TQyrVarModule::KwCheckString(int)
{
    QyrVarCheckString(*FFuncContext);
}

// ===========================================================================
// Variables, global variables and rights

void TQyrVarModule::DoSetVar(TQyrNamedValues& AList, bool AOnlyEmpty)
{
    // Shared by the local and the global keywords; AList decides which variables are meant,
    // AOnlyEmpty whether an existing value is kept.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const TQyrRight right = RightOfParam();
    const QString n = ParamStringReplaced(QStringLiteral("n"), QString());
    CheckVarName(n);
    // The right selects which parameter supplies the value: "z" with write, "zr" with read and
    // "zn" without any right. A line can thus set different values for different users.
    const QString source = right == brWrite  ? QStringLiteral("z")
                           : right == brRead ? QStringLiteral("zr")
                                             : QStringLiteral("zn");
    QString value = ParamStringReplaced(source, QString());
    // A further pass for values whose function calls appear only after the first replacement.
    if (ParamBooleanReplaced(QStringLiteral("rf"), false))
        value = ReaderInter()->ReplaceFunctions(value);
    // The substitute "ie" is read only when needed. If it is empty too, SetValue removes the
    // variable.
    if (value.isEmpty())
        value = ParamStringReplaced(QStringLiteral("ie"), QString());
    // Blanks count as empty. The test comes after the value has been worked out, so functions in
    // the parameters run even when the variable is kept.
    if (AOnlyEmpty && !Trim(AList.Value(n)).isEmpty())
        return;
    AList.SetValue(n, value);
}

void TQyrVarModule::DoVarAdd(TQyrNamedValues& AList)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    // Without the write right the line does nothing and reports nothing.
    if (RightOfParam() != brWrite)
        return;
    const QString n = ParamStringReplaced(QStringLiteral("n"), QString());
    CheckVarName(n);
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QString());
    // The old value comes from the same list that receives the result, with "month" allowed. An
    // empty result removes the variable.
    const QString value = AddByKind(y, AList.Value(n), z, true);
    AList.SetValue(n, value);
}

void TQyrVarModule::DoVarLog(const TQyrNamedValues& AList)
{
    if (!FInter)
        return;
    const QString rule(40, QLatin1Char('-'));
    FInter->DebugLog(rule);
    for (int i = 0; i < AList.Count(); ++i)
        FInter->DebugLog(AList.Line(i));
    FInter->DebugLog(rule);
}

void TQyrVarModule::KwSetVar(int)
{
    DoSetVar(FNamedVars, false);
}

void TQyrVarModule::KwSetVarEmpty(int)
{
    DoSetVar(FNamedVars, true);
}

void TQyrVarModule::KwVarClearAll(int)
{
    FNamedVars.Clear();
}

void TQyrVarModule::KwVarAdd(int)
{
    DoVarAdd(FNamedVars);
}

void TQyrVarModule::KwVarLog(int)
{
    DoVarLog(FNamedVars);
}

void TQyrVarModule::KwGvarSet(int)
{
    DoSetVar(GlobalVars(), false);
}

void TQyrVarModule::KwGvarSetEmpty(int)
{
    DoSetVar(GlobalVars(), true);
}

void TQyrVarModule::KwGvarClearAll(int)
{
    GlobalVars().Clear();
}

void TQyrVarModule::KwGvarAdd(int)
{
    DoVarAdd(GlobalVars());
}

void TQyrVarModule::KwGvarLog(int)
{
    DoVarLog(GlobalVars());
}

// Works out the right of the current user for one definition, from a parameter "r_" plus group
// name for each of the user's groups.
void TQyrVarModule::KwRights(int)
{
    const QString n = ParamStringLower(QStringLiteral("n"), QStringLiteral("frm"));
    QString rights;
    for (const QString& group : CacheUserGroups(FInter)) {
        const QString value = ParamStringLower(QStringLiteral("r_") + LowerCase(group), QString());
        // The first value found is taken and "r" can still rise to "w": groups with nothing, "r"
        // and "w" give "w". Nothing outranks "w", so the search stops there.
        if (rights.isEmpty())
            rights = value;
        else if (rights == QLatin1String("r") && value == QLatin1String("w"))
            rights = value;
        if (rights == QLatin1String("w"))
            break;
    }
    // If no group has a value, the empty text removes the definition, and GetRightOfDef then gives
    // no right.
    FRightDefs.SetValue(n, rights);
}

void TQyrVarModule::KwRightsClear(int)
{
    FRightDefs.Clear();
}

// ===========================================================================
// Functions

QString TQyrVarModule::VarWithCounting(TQyrNamedValues& AList, const QStringList& AParams)
{
    // Serves $VAR and $GVAR. The second parameter counts in passing: "ib" and "db" change the
    // value before it is read, "ia" and "da" after. From 5, "ib" returns 6 and "ia" returns 5, and
    // both leave 6 in the list.
    const QString name = LowerCase(AParams.at(0));
    if (Trim(name).isEmpty())
        Fail(QStringLiteral("$VAR(name) - name ist leer"));
    if (IsInteger(name))
        Fail(QStringLiteral("$VAR(name) - name is numeric"));
    const QString op = AParams.size() > 1 ? LowerCase(AParams.at(1)) : QString();
    // A missing or non-integer value counts as 0. Since the name is in lower case here, counting
    // also changes the stored spelling to lower case.
    auto step = [&](qint64 ADelta) {
        qint64 v = 0;
        if (__builtin_add_overflow(IntOf(AList.Value(name)), ADelta, &v))
            Fail(QStringLiteral("$VAR(name) - integer overflow: ") + name);
        AList.SetValue(name, IntToStr(v));
    };
    if (op == QLatin1String("ib"))
        step(1);
    else if (op == QLatin1String("db"))
        step(-1);
    // Must stand between the two groups of operations, as this is what separates counting before
    // from counting after.
    const QString result = AList.Value(name);
    if (op == QLatin1String("ia"))
        step(1);
    else if (op == QLatin1String("da"))
        step(-1);
    return result;
}

QString TQyrVarModule::FnVar(const QString&, const QStringList& AParams)
{
    return VarWithCounting(FNamedVars, AParams);
}

QString TQyrVarModule::FnGvar(const QString&, const QStringList& AParams)
{
    return VarWithCounting(GlobalVars(), AParams);
}

QString TQyrVarModule::FnEmptyVar(const QString&, const QStringList& AParams)
{
    // The interpreter is asked first, which may know more than the module's own list. A value of
    // blanks only counts as empty.
    const QString v = FInter ? FInter->GetVariable(AParams.at(0)) : FNamedVars.Value(AParams.at(0));
    return Trim(v).isEmpty() ? QStringLiteral("Y") : QStringLiteral("N");
}

QString TQyrVarModule::FnNEmptyVar(const QString&, const QStringList& AParams)
{
    const QString v = FInter ? FInter->GetVariable(AParams.at(0)) : FNamedVars.Value(AParams.at(0));
    return Trim(v).isEmpty() ? QStringLiteral("N") : QStringLiteral("Y");
}

QString TQyrVarModule::FnInVar(const QString&, const QStringList& AParams)
{
    const QString name = Trim(AParams.at(0));
    const QString v = FInter ? FInter->GetVariable(name) : FNamedVars.Value(name);
    // The parameters after the name are the candidates, compared exactly, with case and blanks.
    // Without candidates the answer is "N".
    for (int i = 1; i < AParams.size(); ++i)
        if (v == AParams.at(i))
            return QStringLiteral("Y");
    return QStringLiteral("N");
}

QString TQyrVarModule::FnInIcVar(const QString&, const QStringList& AParams)
{
    const QString name = Trim(AParams.at(0));
    const QString v = FInter ? FInter->GetVariable(name) : FNamedVars.Value(name);
    for (int i = 1; i < AParams.size(); ++i)
        if (SameText(v, AParams.at(i)))
            return QStringLiteral("Y");
    return QStringLiteral("N");
}

// Returns the first parameter for an administrator, otherwise the second, or "N" when there is
// none.
QString TQyrVarModule::FnAdm(const QString&, const QStringList& AParams)
{
    if (CacheIsAdmin(FInter))
        return AParams.at(0);
    return AParams.size() > 1 ? AParams.at(1) : QStringLiteral("N");
}

QString TQyrVarModule::FnRadm(const QString&, const QStringList& AParams)
{
    // Differs from $ADM only in the flag it asks, the one that GetRightOfDef uses too.
    if (CacheRightIsAdmin(FInter))
        return AParams.at(0);
    return AParams.size() > 1 ? AParams.at(1) : QStringLiteral("N");
}

QString TQyrVarModule::FnProg(const QString&, const QStringList&)
{
    return FInter ? FInter->NeedInfo(QStringLiteral("prog"), QString()) : QString();
}

QString TQyrVarModule::FnUserId(const QString&, const QStringList& AParams)
{
    return FInter ? FInter->NeedInfo(QStringLiteral("usrid"), AParams.at(0)) : QString();
}

QString TQyrVarModule::FnRightUserId(const QString&, const QStringList&)
{
    return FInter ? FInter->NeedInfo(QStringLiteral("rightusrid"), QString()) : QString();
}

QString TQyrVarModule::FnText(const QString&, const QStringList& AParams)
{
    // A missing or unreadable number means buffer 1. Numbers below 1 are passed on and fail in the
    // getter.
    const int ix = StrToIntDef(AParams.at(0), 1);
    const TQyrStringList* list = GetTextStringList(ix);
    if (AParams.size() < 2)
        return list->Text();
    const QString op = LowerCase(AParams.at(1));
    if (op == QLatin1String("cnt") || op == QLatin1String("count"))
        return QString::number(list->Count());
    if (op == QLatin1String("last"))
        return list->IsEmpty() ? QString() : list->Strings(list->Count() - 1);
    if (op == QLatin1String("ix")) {
        if (AParams.size() < 3)
            return QString();
        // Gives the position of the first match counted from 0, without regard to case, and an
        // empty text when no line matches.
        for (int i = 0; i < list->Count(); ++i)
            if (SameText(list->Strings(i), AParams.at(2)))
                return QString::number(i);
        return QString();
    }
    if (op == QLatin1String("as_line") || op == QLatin1String("asline")) {
        const QString arg = AParams.size() > 2 ? AParams.at(2) : QString();
        // Replaces the line ends within the whole text by the third parameter; without one the
        // lines run together.
        return list->Text().replace(CrLf(), arg);
    }
    int line = 0;
    if (!TryStrToInt(op, line))
        return QString();
    // Reading behind the end or at -1 gives an empty text, so loops may overrun; only smaller
    // indexes are errors.
    if (line < -1)
        Fail(QStringLiteral("$TEXT - List index out of bounds (%1)").arg(line));
    return line >= 0 && line < list->Count() ? list->Strings(line) : QString();
}

QString TQyrVarModule::FnTextTr(const QString&, const QStringList& AParams)
{
    // Stricter than $TEXT, where an unreadable number falls back to buffer 1. Line breaks at the
    // end of the text are cut off together with the blanks.
    const int ix = IndexArg(AParams, 0, QStringLiteral("$TEXT(ix) - ix missing or less 0"));
    return TrimRight(GetTextStringList(ix)->Text());
}

QString TQyrVarModule::FnTextHasLine(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 2)
        Fail(QStringLiteral("$TEXT_HASLINE - number of params too low"));
    const int ix = StrToIntDef(AParams.at(0), 1);
    const QString yes = AParams.size() > 2 ? AParams.at(2) : QStringLiteral("Y");
    const QString no = AParams.size() > 3 ? AParams.at(3) : QStringLiteral("N");
    // Compares whole lines without regard to case. The third and fourth parameters replace the
    // answers "Y" and "N".
    for (const QString& line : *GetTextStringList(ix))
        if (SameText(line, AParams.at(1)))
            return yes;
    return no;
}

QString TQyrVarModule::FnTextCompare(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 2)
        return QString();
    const int ix1 = StrToIntDef(AParams.at(0), 1);
    const int ix2 = StrToIntDef(AParams.at(1), 1);
    // Only the outer ends are trimmed, so trailing empty lines make no difference, while blanks
    // and case inside the text do.
    const QString a = Trim(GetTextStringList(ix1)->Text());
    const QString b = Trim(GetTextStringList(ix2)->Text());
    return a == b ? QStringLiteral("Y") : QStringLiteral("N");
}

// The parameters are name, default and buffer number. The default is returned only when no line
// has the name; a line with the name but no value gives an empty text.
QString TQyrVarModule::FnVtvl(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 3)
        Fail(QStringLiteral("$VTVL - number of params too low"));
    const int ix = IndexArg(AParams, 2, QStringLiteral("$VTVL(ix) - id of text not numeric or less 0"));
    const TQyrStringList* list = GetTextStringList(ix);
    const int at = list->IndexOfName(AParams.at(0));
    return at >= 0 ? list->ValueFromIndex(at) : AParams.at(1);
}

QString TQyrVarModule::FnExec(const QString&, const QStringList& AParams)
{
    const QString var = AParams.size() > 1 ? AParams.at(1) : QStringLiteral("result");
    // The command hands over its result by setting the variable named in the second parameter,
    // "result" by default. If it does not set it, the value from before the call is returned.
    RunCommand(AParams.at(0));
    return FInter ? FInter->GetVariable(var) : FNamedVars.Value(var);
}

