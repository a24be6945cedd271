// The module base class: do-nothing defaults and the parameter readers.

#include "interp/QyrInterpreter.h"
#include "interp/QyrLineCache.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "sql/QyrDatabase.h"
#include "base/QyrText.h"

using namespace QyrInterpreterModuleType;
using namespace QyrRight;
using namespace QyrCharCase;

TQyrInterpreterCustomModule::TQyrInterpreterCustomModule() = default;
TQyrInterpreterCustomModule::~TQyrInterpreterCustomModule() = default;

void TQyrInterpreterCustomModule::SetScale(int Value)
{
    FScale = Value;
}

TQyrInterpreterModuleType TQyrInterpreterCustomModule::GetModulType() const
{
    return mtGlobal;
}

void TQyrInterpreterCustomModule::RegisterModule(TQyrInterpreter* AInter)
{
    FInter = AInter;
}

void TQyrInterpreterCustomModule::DoModuleEvent(TQyrInterpreter*, TQyrInterpreterEvent, const QString&) {}

// Offers one line to this module. False means the line is not this module's, either because it has
// no table, because the keyword is unknown to it or because TakesKeyword refused the row; true
// means RunKeyword was called, whatever that run achieved.
bool TQyrInterpreterCustomModule::InterpretLine(TQyrCustomInterpreter* AExecInter)
{
    TExecInterScope scope(this, AExecInter);
    const TQyrRowTable* table = Keywords();
    if (!table)
        return false;
    int n = 1;
    // Find receives n by reference. The value it holds afterwards goes on to RunKeyword together
    // with the row, and it stays 1 if Find does not touch it.
    int row = table->Find(AExecInter->LineF(), n);
    if (row < 0) {
        if (!TakesUnlistedKeywords())
            return false;
        // An unlisted keyword gets the Unlisted mark in place of a table row. It still has to pass
        // TakesKeyword below, so an override of that method must expect this mark as well as real
        // row numbers.
        row = TQyrDispatchStep::Unlisted;
    }
    if (!TakesKeyword(row))
        return false;
    RunKeyword(row, n);
    return true;
}

// Answers one function call if the module's table lists exactly this name. AResult is assigned
// only on a hit, so after false the caller still has its old value and can ask elsewhere.
bool TQyrInterpreterCustomModule::ReplaceFunction(const QString& ACommand, const QStringList& AParams, QString& AResult)
{
    const TQyrRowTable* table = Functions();
    const int row = table ? table->FindExact(ACommand) : -1;
    if (row < 0)
        return false;
    AResult = RunFunction(row, ACommand, AParams);
    return true;
}

// A null table is a valid answer: InterpretLine then returns false at once, without asking
// TakesUnlistedKeywords. A module that wants unlisted keywords must therefore return a table, even
// an empty one.
const TQyrRowTable* TQyrInterpreterCustomModule::Keywords() const
{
    return nullptr;
}

bool TQyrInterpreterCustomModule::TakesUnlistedKeywords() const
{
    return false;
}

bool TQyrInterpreterCustomModule::TakesKeyword(int) const
{
    return true;
}

void TQyrInterpreterCustomModule::RunKeyword(int, int) {}

const TQyrRowTable* TQyrInterpreterCustomModule::Functions() const
{
    return nullptr;
}

QString TQyrInterpreterCustomModule::RunFunction(int, const QString&, const QStringList&)
{
    return QString();
}

// Runs a keyword whose row is already known. Neither the table search nor TakesKeyword happens
// here, so the caller must have settled both, and ARow and AN must be values that InterpretLine
// could have produced.
void TQyrInterpreterCustomModule::RunKeywordLine(TQyrCustomInterpreter* AExecInter, int ARow, int AN)
{
    TExecInterScope scope(this, AExecInter);
    RunKeyword(ARow, AN);
}

// ---------------------------------------------------------------------------

TQyrModuleContext& TQyrInterpreterCustomModule::Context() const
{
    // Reads the context from the root on each call instead of keeping a copy. Use Context where
    // the work cannot go on without one, as it throws; Data below returns null in the same
    // situation and leaves the check to the caller.
    TQyrModuleContext* context = FInter ? FInter->Context() : nullptr;
    if (!context)
        throw EQyrError(QStringLiteral("no module context"));
    return *context;
}

TdataMain* TQyrInterpreterCustomModule::Data() const
{
    const TQyrModuleContext* context = FInter ? FInter->Context() : nullptr;
    return context ? context->Data() : nullptr;
}

// Chooses whose line the readers see: the executing interpreter if one is set, otherwise the root.
// Both can be null, which is why callers test the result.
TQyrCustomInterpreter* TQyrInterpreterCustomModule::ReaderInter() const
{
    return FExecInter ? FExecInter : FInter;
}

void TQyrInterpreterCustomModule::Log(const QString& ALogType, const QString& ALogText) const
{
    // With a root the root alone decides what a log entry does. Without one there is nowhere to
    // write, so type "E" becomes an exception and other types are dropped.
    if (FInter) {
        FInter->DoLog(ALogType, ALogText);
        return;
    }
    if (ALogType == u"E")
        throw EQyrError(QStringLiteral("Error: ") + ALogText);
}

// The common lookup under the parameter readers of this class. The line cache comes from the root
// even when the text belongs to another executing interpreter; without a root the search gets a
// null cache.
bool TQyrInterpreterCustomModule::FindIn(const QString& AText, const QString& AName, QString& AValue) const
{
    return QyrFindParamString(FInter ? FInter->LineCacheIfAny() : nullptr, AText, AName, AValue);
}

// Returned by value, so the caller's text outlives a change of the interpreter's LineP. Without an
// interpreter it is empty, and readers then search an empty line.
QString TQyrInterpreterCustomModule::CurrentLineP() const
{
    const TQyrCustomInterpreter* inter = ReaderInter();
    return inter ? inter->LineP() : QString();
}

bool TQyrInterpreterCustomModule::ParamFound(const QString& AName, QString& AValue) const
{
    return FindIn(CurrentLineP(), AName, AValue);
}

bool TQyrInterpreterCustomModule::TextParamFound(const QString& AText, const QString& AName, QString& AValue) const
{
    return FindIn(AText, AName, AValue);
}

QString TQyrInterpreterCustomModule::ParamString(const QString& AName, const QString& ADefault) const
{
    return TextParamString(CurrentLineP(), AName, ADefault);
}

QString TQyrInterpreterCustomModule::TextParamString(const QString& AText, const QString& AName,
                                                     const QString& ADefault) const
{
    QString value;
    return FindIn(AText, AName, value) ? value : ADefault;
}

// The default is lowered too, so a default of "Main" comes back as "main".
QString TQyrInterpreterCustomModule::ParamStringLower(const QString& AName, const QString& ADefault) const
{
    return LowerCase(ParamString(AName, ADefault));
}

QString TQyrInterpreterCustomModule::TextParamStringLower(const QString& AText, const QString& AName,
                                                          const QString& ADefault) const
{
    return LowerCase(TextParamString(AText, AName, ADefault));
}

QString TQyrInterpreterCustomModule::ParamStringReplaced(const QString& AName, const QString& ADefault) const
{
    return TextParamStringReplaced(CurrentLineP(), AName, ADefault);
}

QString TQyrInterpreterCustomModule::TextParamStringReplaced(const QString& AText, const QString& AName,
                                                             const QString& ADefault) const
{
    // Copy first: replacing may run lines that rewrite the interpreter's LineP.
    const QString text = AText;
    // The default goes through ReplaceFunctions just like a found value, so a default may itself
    // contain function calls. The integer and single readers differ here: they return their
    // default untouched.
    const QString value = TextParamString(text, AName, ADefault);
    TQyrCustomInterpreter* inter = ReaderInter();
    return inter ? inter->ReplaceFunctions(value) : value;
}

QString TQyrInterpreterCustomModule::ParamStringReplacedLower(const QString& AName, const QString& ADefault) const
{
    // Lowering comes after the replacement, so the text returned by functions is lowered as well.
    return LowerCase(ParamStringReplaced(AName, ADefault));
}

QString TQyrInterpreterCustomModule::TextParamStringReplacedLower(const QString& AText, const QString& AName,
                                                                  const QString& ADefault) const
{
    return LowerCase(TextParamStringReplaced(AText, AName, ADefault));
}

bool TQyrInterpreterCustomModule::ParamBoolean(const QString& AName, bool ADefault) const
{
    return TextParamBoolean(CurrentLineP(), AName, ADefault);
}

bool TQyrInterpreterCustomModule::TextParamBoolean(const QString& AText, const QString& AName, bool ADefault) const
{
    QString value;
    // The default counts only when the parameter is missing. A parameter that is present but does
    // not read as true gives false, even with a default of true.
    return FindIn(AText, AName, value) ? IsTrueText(value) : ADefault;
}

bool TQyrInterpreterCustomModule::ParamBooleanReplaced(const QString& AName, bool ADefault) const
{
    return TextParamBooleanReplaced(CurrentLineP(), AName, ADefault);
}

bool TQyrInterpreterCustomModule::TextParamBooleanReplaced(const QString& AText, const QString& AName,
                                                           bool ADefault) const
{
    // The default travels as "Y" or "N" through the same path as a written value, which lets one
    // test serve both cases.
    return IsTrueText(
        TextParamStringReplaced(AText, AName, ADefault ? QStringLiteral("Y") : QStringLiteral("N")));
}

int TQyrInterpreterCustomModule::ParamInteger(const QString& AName, int ADefault) const
{
    return TextParamInteger(CurrentLineP(), AName, ADefault);
}

int TQyrInterpreterCustomModule::TextParamInteger(const QString& AText, const QString& AName, int ADefault) const
{
    QString value;
    if (!FindIn(AText, AName, value))
        return ADefault;
    // A missing and an unreadable value both end at ADefault, so the caller cannot tell them
    // apart. ParamFound can.
    return StrToIntDef(value, ADefault);
}

int TQyrInterpreterCustomModule::ParamIntegerReplaced(const QString& AName, int ADefault) const
{
    return TextParamIntegerReplaced(CurrentLineP(), AName, ADefault);
}

int TQyrInterpreterCustomModule::TextParamIntegerReplaced(const QString& AText, const QString& AName,
                                                          int ADefault) const
{
    // Copied for the same reason as in TextParamStringReplaced: ReplaceFunctions below may run
    // lines while AText refers to the interpreter's LineP.
    const QString text = AText;
    QString value;
    if (!FindIn(text, AName, value))
        return ADefault;
    TQyrCustomInterpreter* inter = ReaderInter();
    return StrToIntDef(inter ? inter->ReplaceFunctions(value) : value, ADefault);
}

float TQyrInterpreterCustomModule::ParamSingle(const QString& AName, float ADefault) const
{
    QString value;
    double r = 0;
    if (!FindIn(CurrentLineP(), AName, value) || !TryStrToFloat(value, r))
        return ADefault;
    // The number is parsed as a double and narrowed only here, so digits beyond float precision
    // are lost.
    return static_cast<float>(r);
}

float TQyrInterpreterCustomModule::ParamSingleReplaced(const QString& AName, float ADefault) const
{
    return TextParamSingleReplaced(CurrentLineP(), AName, ADefault);
}

float TQyrInterpreterCustomModule::TextParamSingleReplaced(const QString& AText, const QString& AName,
                                                           float ADefault) const
{
    const QString text = AText;
    QString value;
    if (!FindIn(text, AName, value))
        return ADefault;
    TQyrCustomInterpreter* inter = ReaderInter();
    double r = 0;
    if (!TryStrToFloat(inter ? inter->ReplaceFunctions(value) : value, r))
        return ADefault;
    return static_cast<float>(r);
}

TQyrColorValue TQyrInterpreterCustomModule::ParamColor(const QString& AName, TQyrColorValue ADefault) const
{
    QString value;
    return FindIn(CurrentLineP(), AName, value) ? ColorFromName(value) : ADefault;
}

TQyrCharCase TQyrInterpreterCustomModule::ParamCharCase(const QString& AText, const QString& AName,
                                                        TQyrCharCase ADefault) const
{
    // An empty AText means the current line. Only the first letter of the lowered value counts:
    // "Upper", "u" and "uxy" give ccUpperCase, while "x" or a missing parameter gives ADefault.
    const QString value = TextParamStringLower(AText.isEmpty() ? CurrentLineP() : AText, AName, QString());
    if (value.startsWith(u'n'))
        return ccNormal;
    if (value.startsWith(u'u'))
        return ccUpperCase;
    if (value.startsWith(u'l'))
        return ccLowerCase;
    return ADefault;
}

// Hands the query to the database with a callback that supplies parameter values by name. Each
// value comes from the current line with its functions replaced, and a name missing there gives an
// empty text, not an error. The callback captures this and reads the line when it is called, not
// when it is created.
void TQyrInterpreterCustomModule::SqlAndParams(const QString& AQyrConName, const QString& AName, const QString& ASql)
{
    IQyrDatabase* db = FInter ? FInter->Database() : nullptr;
    if (!db) {
        Log(QStringLiteral("E"), QStringLiteral("no database for the query ") + AName);
        return;
    }
    db->PrepareWithParams(AQyrConName, AName, ASql,
                          [this](const QString& AParamName) { return ParamStringReplaced(AParamName, QString()); });
}

// Returns a reference into AParams, so the list must outlive the use of the result. AIndex counts
// from 0 but the message counts from 1: index 2 in a list of two reports "argument 3 missing".
const QString& TQyrInterpreterCustomModule::FunctionArg(const QStringList& AParams, int AIndex,
                                                        const QString& AFunction) const
{
    if (AIndex >= 0 && AIndex < AParams.size())
        return AParams.at(AIndex);
    const QString msg = AFunction + QStringLiteral(": argument %1 missing").arg(AIndex + 1);
    Log(QStringLiteral("E"), msg);
    // Log may return normally when a root takes the entry, and there is no element to refer to, so
    // the method has to throw here in any case.
    throw EQyrError(QStringLiteral("Error: ") + msg);
}
