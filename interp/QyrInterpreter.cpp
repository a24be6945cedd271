// The line loop, the interpreter's own keywords, the root and the levels.

#include "interp/QyrInterpreter.h"

#include "base/QyrError.h"
#include "sql/QyrDatabase.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "interp/QyrInterpreterText.h"
#include "interp/QyrLineCache.h"
#include "interp/QyrModuleContext.h"
#include "interp/QyrScratchText.h"

#include <algorithm>
#include <limits>
#include <optional>

using namespace QyrInterpreterFilterStatus;
using namespace QyrInterpreterEvent;
using namespace QyrInterpreterModuleType;
using namespace QyrRight;
using namespace QyrInterType;

namespace {

// Nesting of command runs of one root (levels, nested Execute, $EXEC ...):
// only the root's thread runs its lines, so the count guards that stack.
class TExecDepthGuard
{
public:
    // The reference binds to the root's counter, so the root and its levels count together. The
    // count goes up only after the check: a constructor that throws has no destructor run for it,
    // and a refused run therefore must not have counted itself.
    explicit TExecDepthGuard(TQyrCustomInterpreter* AInter)
        : FDepth(AInter->Inter() ? AInter->Inter()->Nesting().Exec : FUnrooted)
    {
        if (FDepth >= QyrMaxNesting) {
            const QString msg = QStringLiteral("nesting of commands exceeds the limit of %1").arg(QyrMaxNesting);
            // DoLog reports the message and then throws an EQyrError of its own for type "E". It
            // is turned into an EQyrLimitError here because EachRow turns other errors into a log
            // entry but passes this one on, so that the whole nest unwinds.
            try {
                if (AInter->Inter())
                    AInter->Inter()->DoLog(QStringLiteral("E"), msg);
            } catch (const EQyrError& e) {
                throw EQyrLimitError(e.message());
            }
            throw EQyrLimitError(QStringLiteral("Error: ") + msg);
        }
        ++FDepth;
    }
    ~TExecDepthGuard() { --FDepth; }
    TExecDepthGuard(const TExecDepthGuard&) = delete;
    TExecDepthGuard& operator=(const TExecDepthGuard&) = delete;

private:
    int FUnrooted = 0;   // an interpreter without root runs nothing nested
    int& FDepth;
};

enum TOwnKeyword { okCondition, okLog, okLogi, okSetVal, okValAdd, okClearVals, okNewTab, okTabClose, okExceptionInfo };

const TQyrTable<TOwnKeyword>& OwnKeywords()
{
    static const TQyrTable<TOwnKeyword> table = {
        {"~", false, nullptr, okCondition},
        {"#log", false, nullptr, okLog},
        {"#logi", false, nullptr, okLogi},
        {"#setval", false, nullptr, okSetVal},
        {"#val_set", false, "#setval"},
        {"#val_add", false, nullptr, okValAdd},
        {"#clearvals", false, nullptr, okClearVals},
        {"#val_clearall", false, "#clearvals"},
        {"#newtabcmd", false, nullptr, okNewTab},
        {"#tab_new", false, "#newtabcmd"},
        {"#tab_close", false, nullptr, okTabClose},
        {"#exception_info", false, nullptr, okExceptionInfo},
    };
    return table;
}

// Gives the enum value, which starts at 0, or -1 for a keyword left to the modules;
// InterpretParsedLine tests for >= 0. It is handed to the line cache as the function that
// classifies a line.
int OwnKeywordOf(const QString& AKeyword)
{
    const TOwnKeyword* keyword = OwnKeywords().FindHandler(AKeyword);
    return keyword ? int(*keyword) : -1;
}

// The parameters of the own keywords.
constexpr TQyrParamName pnC{u"c"};
constexpr TQyrParamName pnY{u"y"};
constexpr TQyrParamName pnCnd{u"cnd"};
constexpr TQyrParamName pnR{u"r"};
constexpr TQyrParamName pnN{u"n"};
constexpr TQyrParamName pnZ{u"z"};
constexpr TQyrParamName pnIe{u"ie"};
constexpr TQyrParamName pnRf{u"rf"};

// What LineF and LineP read before any line ran.
const QString& NoLineText()
{
    // Static, because each new interpreter keeps this text's address in FLineF and FLineP, which
    // are thus readable before a line has been set.
    static const QString none;
    return none;
}

}  // namespace

// ===========================================================================
// TQyrCustomInterpreter: execution

TQyrCustomInterpreter::TQyrCustomInterpreter() : FLineF(&NoLineText()), FLineP(&NoLineText()) {}
TQyrCustomInterpreter::~TQyrCustomInterpreter() = default;

// Keeps addresses only and takes no reference: AOwner itself, not just the line it points to, must
// stay in place while the line is current. A caller that cannot promise this needs PinLine.
void TQyrCustomInterpreter::SetLine(const std::shared_ptr<const TQyrParsedLine>& AOwner)
{
    FLineOwner = &AOwner;
    FLineF = &AOwner->LineF;
    FLineP = &AOwner->LineP;
}

void TQyrCustomInterpreter::PinLine()
{
    if (!FLineOwner || FLineOwner == &FLineHold)
        return;
    // The copied pointer keeps the line alive when the slot it came from goes away. FLineF and
    // FLineP need no change, as they point into the line and not into the slot.
    FLineHold = *FLineOwner;
    FLineOwner = &FLineHold;
}

TQyrLineCache& TQyrCustomInterpreter::LineCache()
{
    // The root and its levels share the root's cache, so a line parsed in one level is known to
    // the next. An interpreter without a root has a cache of its own.
    TQyrCustomInterpreter* owner = FInter ? static_cast<TQyrCustomInterpreter*>(FInter) : this;
    if (!owner->FLineCache)
        owner->FLineCache = std::make_unique<TQyrLineCache>();
    return *owner->FLineCache;
}

const TQyrLineCache* TQyrCustomInterpreter::LineCacheIfAny() const
{
    // Unlike LineCache() this makes nothing, so the answer is null until a cache has been needed.
    const TQyrCustomInterpreter* owner = FInter ? static_cast<const TQyrCustomInterpreter*>(FInter) : this;
    return owner->FLineCache.get();
}

void TQyrCustomInterpreter::Log(const QString& ALogType, const QString& ALogText)
{
    // Type "E" throws on both paths: DoLog does so at its end, and without a root it happens here.
    // The other types are dropped when there is no root to take them.
    if (FInter) {
        FInter->DoLog(ALogType, ALogText);
        return;
    }
    if (ALogType == u"E")
        throw EQyrError(QStringLiteral("Error: ") + ALogText);
}

void TQyrCustomInterpreter::Execute(const QString& ACommand, bool AClear)
{
    // The clearing runs as ordinary lines, so the modules clear their own buffers. A keyword that
    // nobody takes ends as a warning and does not stop the run.
    if (AClear) {
        static const char* const clearLines[] = {"#text_clearall", "#kat_clearall", "#cmd_clearall", "#var_clearall",
                                                 "#val_clearall",  "#sql_clearall", "#rights_clear"};
        for (const char* line : clearLines)
            InterpretLine(QString::fromLatin1(line));
        if (FInter)
            FInter->SetExceptionInfo(QString());
    }
    if (ACommand.isEmpty())
        return;
    Log(QStringLiteral("C"), ACommand);
    // A text that begins with "#" is code and runs as it stands. Other text is a call such as
    // "list(1, 2)", whose lines are loaded by name. FCommandParameters is set for calls only, so
    // code run directly still sees the parameters of the last call.
    if (ACommand.at(0) == u'#') {
        FCode = LineCache().CodeLines(ACommand);
        RunLoop(ACommand);
        return;
    }
    const QString name = SplitCommandCall(ACommand, FCommandParameters);
    if (FInter)
        FInter->SetCommandName(name);
    // A command that cannot be loaded runs nothing (never the previous code).
    FCode = TQyrCodeLines();
    if (FInter)
        FInter->DoNeedCode(name, FCode);
    RunLoop(name);
}

void TQyrCustomInterpreter::ExecuteCode(const QStringList& ACode)
{
    FCode = LineCache().CodeLines(ACode);
    RunLoop(QString());
}

void TQyrCustomInterpreter::RunLoop(const QString& AEventText)
{
    // The guard comes before the events, so a run refused for its depth sends neither of them.
    TExecDepthGuard depth(this);
    if (FInter)
        FInter->DoModuleEvent(ieBeforeExec, AEventText);
    // Once ieBeforeExec has gone through, ieAfterExec follows on both ways out, so modules can
    // pair what they open and close. The error itself goes on to the caller unchanged.
    try {
        interpret();
    } catch (...) {
        if (FInter)
            FInter->DoModuleEvent(ieAfterExec, AEventText);
        throw;
    }
    if (FInter)
        FInter->DoModuleEvent(ieAfterExec, AEventText);
}

void TQyrCustomInterpreter::AfterShow()
{
    if (FInter)
        FInter->DoModuleEvent(ieAfterShow, QString());
}

void TQyrCustomInterpreter::interpret()
{
    // The loop works on a snapshot: a nested run on this interpreter may
    // replace FCode, and its filter state is its own.
    const TQyrCodeLines code = FCode;
    const TQyrInterpreterFilterStatus outerStatus = FFilterStatus;
    bool ranLines = false;
    // Restoring in a destructor gives the outer run its filter state back even when a line throws.
    struct TRestore
    {
        TQyrCustomInterpreter* self;
        TQyrInterpreterFilterStatus status;
        bool& ranLines;
        ~TRestore()
        {
            self->FFilterStatus = status;
            // A stop request made by this run ("----", "#exit" on the last
            // line) ends with it and does not stop the next run.
            if (ranLines)
                self->FBreak = false;
        }
    } restore{this, outerStatus, ranLines};

    FFilterStatus = fsNone;
    // Each line is parsed the first time this list runs it.
    const std::shared_ptr<TQyrCompiledCode> compiled = LineCache().Compiled(code);
    // The lines are held by the compiled code only while the loop runs.
    const TLinePin pin{this};
    const qsizetype count = code.Count();
    for (qsizetype i = 0; i < count; ++i) {
        // The request is looked at before the next line, so the line that made it still finishes.
        // One already pending on entry stops this run before its first line. A run over no lines
        // leaves it pending, since ranLines stays false.
        if (FBreak) {
            FBreak = false;
            break;
        }
        ranLines = true;
        // A line's slot is filled once and found again on later passes, for example when the same
        // code runs for each row. The blanks around a line are cut off before it is looked up, so
        // indentation makes no difference.
        const std::shared_ptr<const TQyrParsedLine>* known = compiled->Parsed(i);
        if (!known) {
            // Both branches do the same work on different character widths. A Latin-1 line becomes
            // a QString only when TakeRecent cannot supply it.
            if (code.IsLatin1()) {
                const QLatin1StringView line = QyrTrimmedView(code.Latin1View(i));
                if (compiled->TakeRecent(i, line)) {
                    known = compiled->Parsed(i);
                    LineCache().SetCurrent(*known);
                } else {
                    known = &compiled->SetParsed(i, LineCache().Line(QString(line), OwnKeywordOf));
                }
            } else {
                const QStringView line = QyrTrimmedView(code.View(i));
                if (compiled->TakeRecent(i, line)) {
                    known = compiled->Parsed(i);
                    LineCache().SetCurrent(*known);
                } else {
                    known = &compiled->SetParsed(i, LineCache().Line(line, OwnKeywordOf));
                }
            }
        }
        const std::shared_ptr<const TQyrParsedLine>& parsed = *known;
        // The end of a filter and the stop line are obeyed before the filter state is asked, so
        // they work among skipped lines too.
        switch (parsed->Control) {
        case TQyrParsedLine::lcFilterEnd:
            FFilterStatus = fsNone;
            continue;
        case TQyrParsedLine::lcStop:
            FBreak = true;
            continue;
        default:
            break;
        }
        // At most one branch of a filter runs. With conditions that are false, true and true, the
        // first sets fsOutFilter and its lines are skipped, the second sets fsInFilter and its
        // lines run. The third sets fsFilterDone without being evaluated. That state falls to the
        // default case, where conditions are skipped as well, until the filter ends.
        switch (FFilterStatus) {
        case fsNone:
        case fsInFilter:
            if (parsed->Control != TQyrParsedLine::lcComment)
                InterpretParsedLine(parsed);
            break;
        case fsOutFilter:
            if (parsed->Control == TQyrParsedLine::lcCondition)
                InterpretParsedLine(parsed);
            break;
        default:
            break;
        }
    }
}

void TQyrCustomInterpreter::InterpretLine(const QString& AZeile)
{
    // The parsed line holds its own reference: AZeile may be LineP itself.
    const std::shared_ptr<const TQyrParsedLine> line = LineCache().Line(AZeile, OwnKeywordOf);
    const TLinePin pin{this};
    InterpretParsedLine(line);
}

void TQyrCustomInterpreter::InterpretParsedLine(const std::shared_ptr<const TQyrParsedLine>& ALine)
{
    // Keyword, parameter text and own keyword as the line's text told them
    // the first time it ran; the line shares their text, nothing is copied.
    // ALine outlives the call (a slot of the running code, or the caller's),
    // so only a line made here needs a holder of its own.
    std::shared_ptr<const TQyrParsedLine> joined;
    // Marker 2 also asks for the buffer to be cleared as it is read. The buffer's content may
    // differ at each run, so the joined text is looked up anew, while the slot of the running code
    // keeps the line without it.
    if (ALine->CodeMarker != 0 && FInter) {
        // The code buffer joins the line, which is then a line of its own.
        const QString line = ALine->Text + QStringLiteral("   ") + FInter->GetCode(ALine->CodeMarker == 2);
        joined = LineCache().Line(line, OwnKeywordOf);
    }
    const std::shared_ptr<const TQyrParsedLine>& parsed = joined ? joined : ALine;
    // SetLine below stores the address of joined, which is a local. The pin is declared after it
    // and is therefore destroyed first, while joined still holds the line.
    std::optional<TLinePin> pinJoined;
    if (joined)
        pinJoined.emplace(TLinePin{this});
    if (FInter && FInter->DebugLogWanted())
        FInter->DebugLog(parsed->Text);

    // Keyword and parameter text are read from the line itself.
    SetLine(parsed);
    // A blank line has no keyword and would otherwise end in the warning about an unknown
    // procedure.
    if (parsed->LineF.isEmpty())
        return;
    // Own keywords come before the modules, so a module cannot take one of them over.
    if (parsed->OwnKeyword >= 0) {
        // The line is held by this frame while its keyword runs.
        RunOwnKeyword(*parsed);
        return;
    }
    // Module keywords read their parameters from LineP: answer those reads
    // from this line's index.
    LineCache().SetCurrent(parsed);
    // The root holds the modules, but they are handed this interpreter: a keyword run in a level
    // reads that level's line and works on that level's slots.
    if (FInter && FInter->DispatchKeyword(this))
        return;
    // An unknown keyword is a warning only, and the run goes on with the next line.
    Log(QStringLiteral("W"), QStringLiteral("unknown procedure: ") + LineF());
}

void TQyrCustomInterpreter::RunOwnKeyword(const TQyrParsedLine& ALine)
{
    switch (ALine.OwnKeyword) {
    case okCondition:
        DoCondition();
        break;
    case okLog:
        DoLogLine(ALine);
        break;
    case okLogi:
        Log(QStringLiteral("I"), ReplaceFunctions(LineP()));
        break;
    case okSetVal:
        DoSetVal(ALine);
        break;
    case okValAdd:
        DoValAdd(ALine);
        break;
    case okClearVals:
        ClearValues();
        break;
    case okNewTab: {
        // A copy, so that the caption is read from this line even if replacing the functions in
        // cmd runs further lines.
        const QString lineP = LineP();
        const QString cmd = FindParamStringReplaced(lineP, QStringLiteral("cmd"), QString());
        const QString caption = FindParamString(lineP, QStringLiteral("c"), QStringLiteral("New Tab"));
        if (IQyrTabHost* host = FInter && FInter->Context() ? FInter->Context()->TabHost() : nullptr)
            host->NewTab(this, caption, cmd);
        else
            Log(QStringLiteral("W"), LineF() + QStringLiteral(": no tabs in this program, nothing opened"));
        break;
    }
    case okTabClose:
        TabClose();
        break;
    case okExceptionInfo: {
        const QString info = FindParamStringReplaced(LineP(), QStringLiteral("z"), QString());
        if (FInter)
            FInter->SetExceptionInfo(info);
        break;
    }
    }
}

void TQyrCustomInterpreter::DoCondition()
{
    // A branch of this filter has already run. The condition is not evaluated any more, so
    // functions in it have no effect either.
    if (FFilterStatus == fsInFilter || FFilterStatus == fsFilterDone) {
        FFilterStatus = fsFilterDone;
        return;
    }
    // Skipping is set before the condition is evaluated, and only a true result opens the branch.
    // If the evaluation throws, the branch stays closed.
    FFilterStatus = fsOutFilter;
    const QString condition = ReplaceFunctions(LineP());
    if (ParseBoolStatement(condition))
        FFilterStatus = fsInFilter;
}

void TQyrCustomInterpreter::DoLogLine(const TQyrParsedLine& ALine)
{
    // The text is taken apart on the line's first run and kept with the line, so later runs only
    // replace its functions.
    if (!ALine.OwnText) {
        const TQyrParamIndex::TEntry* text = ALine.Params.Entry(pnC);
        // The blanks belong to the text that is replaced: a dangling "$" drops them too.
        ALine.OwnText = TQyrFunctionText::Parse(
            (text ? text->Value : QStringLiteral("#log, Parameter c nicht gesetzt")) + QStringLiteral("   "));
    }
    // The type is used as written, without replacing functions. Log throws for "E", so a "#log"
    // line with y=E ends the run.
    const TQyrParamIndex::TEntry* type = ALine.Params.Entry(pnY);
    TQyrScratchText logText(*this);
    ReplaceFunctionsInto(*ALine.OwnText, logText.Text());
    Log(type ? type->Value : QStringLiteral("I"), logText.Text());
}

// cnd, r and n of "#setval" and "#val_add"; false when the line does nothing.
bool TQyrCustomInterpreter::ParamTrue(const TQyrParamEntry* AEntry, bool ADefault)
{
    if (!AEntry)
        return ADefault;
    // A value without functions is judged where it stands in the line, with no text built for it.
    if (!AEntry->Functions)
        return QyrIsTrueView(AEntry->Value);
    return IsTrueText(ReplaceFunctions(AEntry->Functions));
}

QStringView TQyrCustomInterpreter::ParamReplaced(const TQyrParamEntry* AEntry, QString& AHolder)
{
    if (!AEntry)
        return QStringView();
    // The result is a view, either into the line or into AHolder. It is valid only while that one
    // lives unchanged, so a caller that fills the same holder again must first be done with the
    // old view.
    if (!AEntry->Functions)
        return AEntry->Value;
    // The running line holds its parameters' functions.
    ReplaceFunctionsInto(*AEntry->Functions, AHolder);
    return AHolder;
}

namespace {
// The parameters of a "#setval" or "#val_add" line, looked up on its first run.
const TQyrParsedLine::TSlotParams& SlotParamsOf(const TQyrParsedLine& ALine)
{
    // The result is stored in the line itself, and Ready is set last. The entries point into the
    // line's own Params and so live exactly as long as the line does.
    TQyrParsedLine::TSlotParams& p = ALine.SlotParams;
    if (p.Ready)
        return p;
    const TQyrParamIndex& params = ALine.Params;
    p.Cnd = params.Entry(pnCnd);
    p.R = params.Entry(pnR);
    p.Z = params.Entry(pnZ);
    p.Ie = params.Entry(pnIe);
    p.Rf = params.Entry(pnRf);
    p.Y = params.Entry(pnY);
    qint64 slot = -1;
    // The slot number is taken as written, without replacing functions. "5" gives slot 5; a
    // missing n, "abc", "-1" or a number above the int range leave SlotOk false, which SetValGuard
    // reports.
    const TQyrParamEntry* n = params.Entry(pnN);
    p.SlotOk = n && QyrTryViewToInt64(QyrTrimmedView(n->Value), slot) && slot >= 0 &&
               slot <= std::numeric_limits<int>::max();
    p.Slot = p.SlotOk ? static_cast<int>(slot) : 0;
    // A plain z has the same number at each run, so it is worked out once for y=int. Text that is
    // no number counts as 0. DoValAdd reads ZInt only when z has no functions.
    if (p.Z && !p.Z->Functions && !QyrTryViewToInt64(p.Z->Value, p.ZInt))
        p.ZInt = 0;
    p.Ready = true;
    return p;
}
}  // namespace

bool TQyrCustomInterpreter::SetValGuard(const TQyrParsedLine& ALine, int& ASlot)
{
    // The order matters: a line whose cnd is false or whose right is missing does nothing,
    // silently, and a bad slot number is an error only for a line that would have run. The call
    // also fills ALine.SlotParams, which DoSetVal and DoValAdd read afterwards.
    const TQyrParsedLine::TSlotParams& p = SlotParamsOf(ALine);
    if (!ParamTrue(p.Cnd, true))
        return false;
    // The name "frm", in upper or lower case, passes without a check. Another name needs the write
    // right, and without a root to ask it is refused.
    if (p.R) {
        const QStringView right = p.R->Value;
        if (QStringView(u"frm").compare(right, Qt::CaseInsensitive) != 0 &&
            (!FInter || FInter->GetRightOfDef(LowerCase(right.toString())) != brWrite))
            return false;
    }
    if (!p.SlotOk) {
        Log(QStringLiteral("E"), QStringLiteral("SetVal, Parameter n is not numeric"));
        return false;
    }
    ASlot = p.Slot;
    return true;
}

void TQyrCustomInterpreter::DoSetVal(const TQyrParsedLine& ALine)
{
    int slot = 0;
    if (!SetValGuard(ALine, slot))
        return;
    // The value stays a view into the line while it needs no replacement, so
    // a plain "#setval n=1 z=abc" copies into the slot's own buffer; a
    // replaced one is built in a kept buffer first.
    TQyrScratchText held(*this);
    QString& holder = held.Text();
    const TQyrParsedLine::TSlotParams& p = ALine.SlotParams;
    QStringView value = ParamReplaced(p.Z, holder);
    // ie stands in when z is missing or its replaced text is empty: with an empty z and ie=0 the
    // slot gets "0". The holder can be filled again here because the old value is empty.
    if (value.isEmpty())
        value = ParamReplaced(p.Ie, holder);
    // With rf set, a "$" still in the value is replaced a second time, for functions that the
    // first replacement brought in. The value may be a view into holder, so it is copied to a text
    // first and the view is renewed afterwards.
    if (ParamTrue(p.Rf, false) && value.contains(QLatin1Char('$'))) {
        holder = ReplaceFunctions(value.toString());
        value = holder;
    }
    // The slot is asked for after all replacements. A function may write slots itself and make the
    // buffer grow, and a reference taken earlier would then point to freed memory.
    QyrAssign(SlotForWrite(slot), value);
}

void TQyrCustomInterpreter::DoValAdd(const TQyrParsedLine& ALine)
{
    int slot = 0;
    if (!SetValGuard(ALine, slot))
        return;
    const TQyrParsedLine::TSlotParams& p = ALine.SlotParams;
    QString operandHolder;
    const QStringView operand = ParamReplaced(p.Z, operandHolder);
    QString kindHolder;
    const QStringView kind = ParamReplaced(p.Y, kindHolder);
    // y chooses how z is added. For a slot holding "7" and z=5, y=int gives 12, while a line
    // without y appends the text and gives "75".
    if (kind.compare(u"int", Qt::CaseInsensitive) == 0) {
        // Read the slot in place: a copy would share its buffer and make the
        // write below allocate.
        const QString* currentSlot = SlotRef(slot);
        // An unset slot, or one whose text is no number, counts as 0. The pointer must not be used
        // after SlotForWrite, which may move the slots.
        qint64 a = 0;
        qint64 b = 0;
        if (!currentSlot || !QyrTryViewToInt64(*currentSlot, a))
            a = 0;
        if (p.Z && !p.Z->Functions)
            b = p.ZInt;
        else if (!QyrTryViewToInt64(operand, b))
            b = 0;
        // Wraps like the machine integer instead of failing.
        const qint64 sum = static_cast<qint64>(static_cast<quint64>(a) + static_cast<quint64>(b));
        QyrAssignInt(SlotForWrite(slot), sum);
        return;
    }
    const QString current = GetValues(slot);
    if (kind.compare(u"curr", Qt::CaseInsensitive) == 0) {
        TQyrCurrency a;
        // As with int, a side that cannot be read as an amount counts as zero, so adding to an
        // unset slot gives the operand.
        TQyrCurrency b;
        if (!TryStrToCurr(current, a))
            a = TQyrCurrency();
        if (!TryStrToCurr(operand.toString(), b))
            b = TQyrCurrency();
        SetValues(slot, CurrToStr(a + b));
    } else if (kind.compare(u"date", Qt::CaseInsensitive) == 0 ||
               kind.compare(u"datetime", Qt::CaseInsensitive) == 0) {
        const TDateTime a = StrToDateTimeDef(current, 0);
        const double b = StrToFloatDef(operand.toString(), 0);
        // Only "date" and "datetime" get here, so a length of 8 identifies the second, whatever
        // its case.
        const bool withTime = kind.size() == 8;
        SetValues(slot, FormatDateTime(withTime ? QStringLiteral("dd.mm.yyyy hh:nn:ss") : QStringLiteral("dd.mm.yyyy"),
                                       a + b));
    } else {
        QString joined;
        joined.reserve(current.size() + operand.size());
        joined += current;
        joined += operand;
        SetValues(slot, joined);
    }
}

QString TQyrCustomInterpreter::SplitCommandCall(const QString& ACommand, QStringList& AParams)
{
    AParams.clear();
    // Commas split only outside quotes and inner parentheses: show(1, f(2,3), "a,b") gives the
    // name show and the parameters 1, f(2,3) and "a,b", the last with its quotes. Empty
    // parentheses give one empty parameter. What follows the closing parenthesis is ignored.
    const qsizetype open = ACommand.indexOf(u'(');
    if (open < 0)
        return ACommand;
    int depth = 0;
    bool inQuotes = false;
    qsizetype cut = open + 1;
    for (qsizetype i = open + 1; i < ACommand.size(); ++i) {
        const QChar c = ACommand.at(i);
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0 && !inQuotes) {
                AParams.append(Trim(ACommand.mid(cut, i - cut)));
                break;
            }
            --depth;
        } else if (c == u',' && depth == 0 && !inQuotes) {
            AParams.append(Trim(ACommand.mid(cut, i - cut)));
            cut = i + 1;
        }
    }
    return Trim(ACommand.left(open));
}

// ===========================================================================
// Value slots and variables

const QString* TQyrCustomInterpreter::SlotRef(int Index) const
{
    if (Index < 0)
        return nullptr;
    if (Index < DenseSlots) {
        // FDenseUsed is the limit, not the size of the vector. A level takes over the buffers of
        // an earlier one, and the slots beyond the count may still hold that level's texts.
        if (static_cast<size_t>(Index) < FDenseUsed)
            return &FValuesDense[static_cast<size_t>(Index)];
        return nullptr;
    }
    // The lookup adds no entry, so reading a slot never creates it.
    const auto it = FValuesSparse.constFind(Index);
    return it == FValuesSparse.constEnd() ? nullptr : &it.value();
}

QString& TQyrCustomInterpreter::SlotForWrite(int Index)
{
    // The count saturates: the highest slot number must not overflow it.
    FValueCount = std::max(FValueCount, Index == std::numeric_limits<int>::max() ? Index : Index + 1);
    // Low numbers lie in a vector, high ones in a map, so that a single high slot number does not
    // allocate all the slots below it. Index must not be negative, which the callers check. The
    // reference holds only until the next write, as the vector may move when it grows.
    if (Index < DenseSlots) {
        const size_t at = static_cast<size_t>(Index);
        // With two slots in use, a write to slot 5 makes room for six, empties slots 2 to 4 and
        // the written one, and raises the count to 6. Without the emptying, texts left by an
        // earlier level would show up as values.
        if (at >= FDenseUsed) {
            if (FValuesDense.size() <= at)
                FValuesDense.resize(at + 1);
            // Slots passed over were never set; the written one keeps its
            // buffer for the caller to overwrite.
            for (size_t i = FDenseUsed; i < at; ++i)
                FValuesDense[i] = QString();
            FValuesDense[at].truncate(0);
            FDenseUsed = at + 1;
        }
        return FValuesDense[at];
    }
    return FValuesSparse[Index];
}

QString TQyrCustomInterpreter::GetValues(int Index) const
{
    const QString* slot = SlotRef(Index);
    return slot ? *slot : QString();
}

void TQyrCustomInterpreter::SetValues(int Index, const QString& Value)
{
    // A negative index has no slot, and the write is dropped.
    if (Index < 0)
        return;
    SlotForWrite(Index) = Value;
}

void TQyrCustomInterpreter::ClearValues()
{
    FValuesDense.clear();
    FDenseUsed = 0;
    FValuesSparse.clear();
    FValueCount = 0;
}

QString TQyrCustomInterpreter::GetVarOrValue(const QString& AName) const
{
    // A name that reads as a number from 0 up means a slot, and one too large for an int gives an
    // empty text. Everything else, "-1" included, is asked for as a variable.
    qint64 index = -1;
    if (QyrTryViewToInt64(AName, index) && index >= 0)
        return index <= std::numeric_limits<int>::max() ? GetValues(static_cast<int>(index)) : QString();
    if (!AName.isEmpty() && FInter)
        return FInter->GetVariable(AName);
    return QString();
}

void TQyrCustomInterpreter::SetVarOrValue(const QString& AName, const QString& AValue)
{
    // AName is not the target but the parameter of the current line that names it. If AName is
    // "to", a line with to=5 writes slot 5 and one with to=abc writes the variable abc. A missing
    // or empty parameter writes nothing.
    const QString target = FindParamStringReplaced(LineP(), AName, QString());
    qint64 index = -1;
    if (QyrTryViewToInt64(target, index) && index >= 0) {
        if (index <= std::numeric_limits<int>::max())
            SetValues(static_cast<int>(index), AValue);
        return;
    }
    if (!target.isEmpty() && FInter)
        FInter->SetVariable(target, AValue);
}

// ===========================================================================
// Delegations

TQyrFormComponent* TQyrCustomInterpreter::GetFormObject(TQyrFrmObject AFormObject)
{
    IQyrForms* forms = FInter ? FInter->Service<IQyrForms>(QStringLiteral("frm")) : nullptr;
    return forms ? forms->GetFormObject(AFormObject) : nullptr;
}

TQyrInterpreterModuleType TQyrCustomInterpreter::GetModulType() const
{
    return mtGlobal;
}

namespace {
template <class TService>
TService* ServiceOf(TQyrInterpreter* ARoot, const char* AName)
{
    // Null without a root or without a fitting module under that name, and the callers below then
    // do nothing. "pdf" and "xls" share one interface, so the name alone decides which export
    // runs.
    return ARoot ? ARoot->Service<TService>(QString::fromLatin1(AName)) : nullptr;
}
}  // namespace

void TQyrCustomInterpreter::ExportPagePdf(TQyrPage* APage)
{
    if (auto* m = ServiceOf<IQyrPageExports>(FInter, "pdf"))
        m->ExportPage(APage);
}

void TQyrCustomInterpreter::ExportPageXls(TQyrPage* APage)
{
    if (auto* m = ServiceOf<IQyrPageExports>(FInter, "xls"))
        m->ExportPage(APage);
}

void TQyrCustomInterpreter::ExportSegmentPdf(TQyrPageSegment* ASegment)
{
    if (auto* m = ServiceOf<IQyrPageExports>(FInter, "pdf"))
        m->ExportSegment(ASegment);
}

void TQyrCustomInterpreter::ExportSegmentXls(TQyrPageSegment* ASegment)
{
    if (auto* m = ServiceOf<IQyrPageExports>(FInter, "xls"))
        m->ExportSegment(ASegment);
}

void TQyrCustomInterpreter::AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject)
{
    if (auto* m = ServiceOf<IQyrForms>(FInter, "frm"))
        m->AddGridObjectList(std::move(AObject));
}

void TQyrCustomInterpreter::WriteSrvLog(const QString& AText)
{
    if (auto* m = ServiceOf<IQyrForms>(FInter, "frm"))
        m->WriteSrvLog(AText);
}

void TQyrCustomInterpreter::TabClose()
{
    if (FInter && FInter->OnClose)
        FInter->OnClose(this);
}

void TQyrCustomInterpreter::EachRow(const QString& AQyrConName, const QString& AEachRow, const QString& AProcedure,
                                   bool AEachRowTrans, bool ANoException)
{
    // db is set only when a transaction was asked for and the root has a database, so the later
    // tests of db also tell whether one was started.
    IQyrDatabase* db = AEachRowTrans && FInter ? FInter->Database() : nullptr;
    if (db)
        db->StartTransaction(AQyrConName);
    QString message;
    // The commit is inside the try, so a commit that fails is rolled back and reported like a
    // failing row.
    try {
        TQyrInterpreterLevel::ExecInNewLevel(AEachRow, this, FInter);
        if (db)
            db->Commit(AQyrConName);
        return;
    } catch (const EQyrLimitError&) {
        // ANoException does not soften the nesting limit: the error is passed on so that the outer
        // runs end too.
        if (db)
            db->Rollback(AQyrConName);
        throw;
    } catch (const EQyrError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // The rollback must come before the log entry, because Log throws for "E" and nothing after it
    // would run.
    if (db)
        db->Rollback(AQyrConName);
    Log(ANoException ? QStringLiteral("W") : QStringLiteral("E"), AProcedure + QStringLiteral(" - exception raised: ") + message);
}

// ===========================================================================
// TQyrInterpreter

TQyrInterpreter::TQyrInterpreter(TQyrInterType AInterType, TQyrModuleContext* AContext)
    : FContext(AContext), FInterType(AInterType), FTimer(std::make_unique<TQyrManualCommandTimer>())
{
    // The root is its own root, so the shared methods reach modules and services through FInter in
    // the same way for the root and its levels.
    FInter = this;
    FTimer->OnTick = [this] { CommandTimerTick(); };
}

TQyrInterpreter::~TQyrInterpreter()
{
    // The timer goes first, so that no tick starts a command in a half-destroyed root. The two
    // pointers into the "var" module are cleared before the modules go, and a module that asks for
    // a variable meanwhile gets an empty text.
    FTimer.reset();
    FTimerCommandList.clear();
    FVariables = nullptr;
    FTextBuffers = nullptr;
    // Last registered place first; a module that asks the root for another
    // one while it goes finds only those still alive.
    while (!FModuleList.empty()) {
        // The entry leaves the list before its module is destroyed, so GetModule cannot find a
        // module whose destructor is running.
        std::unique_ptr<TQyrInterpreterCustomModule> module = std::move(FModuleList.back().Module);
        FModuleList.pop_back();
        module.reset();
    }
}

void TQyrInterpreter::RegisterModule(const QString& AName, std::unique_ptr<TQyrInterpreterCustomModule> AModule)
{
    if (!AModule)
        throw EQyrError(QStringLiteral("RegisterModule: no module given for ") + AName);
    const QString key = LowerCase(AName);
    // The list is kept sorted by the lower-case key, so one search finds both a duplicate and the
    // place to insert. Names that differ only in case count as the same.
    auto pos = std::lower_bound(FModuleList.begin(), FModuleList.end(), key,
                                [](const TModuleEntry& e, const QString& k) { return e.Key < k; });
    if (pos != FModuleList.end() && pos->Key == key)
        throw EQyrError(QStringLiteral("String list does not allow duplicates"));
    TQyrInterpreterCustomModule* module = AModule.get();
    FModuleList.insert(pos, TModuleEntry{AName, key, std::move(AModule)});
    // The dispatch steps found so far belong to the old list. They are dropped, or the new module
    // would be passed over for keywords already looked up.
    FKeywordIndex.Reset();
    FFunctionIndex.Reset();
    // The variables and buffers are asked for on most lines: found once.
    if (key == u"var") {
        FVariables = dynamic_cast<IQyrVariables*>(module);
        FTextBuffers = dynamic_cast<IQyrTextBuffers*>(module);
    }
    // Called last, when the module already stands in the list and can be found through the root.
    module->RegisterModule(this);
}

bool TQyrInterpreter::DispatchKeyword(TQyrCustomInterpreter* AExecInter)
{
    // The steps stay held while a handler runs further lines.
    const TQyrDispatchIndex::TSteps steps = KeywordSteps(AExecInter->LineF());
    // The steps are tried in order and the first module that takes the line ends the search.
    // AskModule leaves the decision to the module's own InterpretLine; a step with a table row
    // runs that row directly if the module takes it at present.
    for (const TQyrDispatchStep& step : *steps) {
        TQyrInterpreterCustomModule* module = Module(step.Module);
        if (step.Row == TQyrDispatchStep::AskModule) {
            if (module->InterpretLine(AExecInter))
                return true;
        } else if (module->TakesKeyword(step.Row)) {
            module->RunKeywordLine(AExecInter, step.Row, step.N);
            return true;
        }
    }
    return false;
}

bool TQyrInterpreter::DispatchFunction(const QString& AName, const QStringList& AParams, QString& AResult)
{
    const TQyrDispatchIndex::TSteps steps = FunctionSteps(AName);
    for (const TQyrDispatchStep& step : *steps) {
        TQyrInterpreterCustomModule* module = Module(step.Module);
        if (step.Row != TQyrDispatchStep::AskModule) {
            AResult = module->RunFunction(step.Row, AName, AParams);
            return true;
        }
        // A separate text, so a module that declines cannot leave something behind in AResult.
        QString value;
        if (module->ReplaceFunction(AName, AParams, value)) {
            AResult = value;
            return true;
        }
    }
    return false;
}

IQyrDatabase* TQyrInterpreter::Database() const
{
    return FContext ? FContext->Database() : nullptr;
}

TQyrInterpreterCustomModule* TQyrInterpreter::GetModule(const QString& AName) const
{
    for (const TModuleEntry& e : FModuleList) {
        if (e.Key.compare(AName, Qt::CaseInsensitive) == 0)
            return e.Module.get();
    }
    return nullptr;
}

void TQyrInterpreter::DoLog(const QString& ALogType, const QString& ALogText)
{
    const bool isError = ALogType == u"E";
    // In a server process each entry that is no error also goes to the server log. Errors go to
    // OnLog and, when wanted, to the debug log, and then leave as an exception.
    const bool toSrvLog = !isError && QyrProcessInterType() == itSrvProc;
    const bool writeOn = isError || toSrvLog || DebugLogWanted();
    // The text is read again after the log event only when it goes on.
    QString held;
    // With the exception info "Import" the error "no file" becomes "Import - no file", both in the
    // log and in the exception thrown below.
    if (isError && !FExceptionInfo.isEmpty())
        held = FExceptionInfo + QStringLiteral(" - ") + ALogText;
    else if (writeOn)
        held = ALogText;
    const QString& text = writeOn ? held : ALogText;
    // Hiding commands concerns this event only; the debug and server logs below still get the "C"
    // entries.
    if (OnLog && !(FLogHideCommand && ALogType == u"C"))
        OnLog(this, ALogType, text);
    if (toSrvLog || DebugLogWanted()) {
        const QString line = QStringLiteral("(") + ALogType + QStringLiteral(")  ") + text;
        DebugLog(line);
        if (toSrvLog)
            WriteSrvLog(line);
    }
    if (isError) {
        EQyrError error(QStringLiteral("Error: ") + text);
        // Tells whoever catches the error whether an OnLog handler has already been given it.
        error.SetLogged(bool(OnLog));
        throw error;
    }
}

void TQyrInterpreter::DebugLog(const QString& AText)
{
    if (FDebugLogActive && OnDebugLog)
        OnDebugLog(this, AText);
    if (FSrvDebgLog && OnLog)
        OnLog(this, QStringLiteral("D"), AText);
}

void TQyrInterpreter::DebugNodeIni(TStringIniFile* AIni)
{
    if (OnDebugNode)
        OnDebugNode(this, AIni);
}

void TQyrInterpreter::DebugDbRow(const IQyrDataObject* ADataSet, bool AFull)
{
    // Nothing listens unless a debug view or a test hooks in.
    if (OnDebugDbRow)
        OnDebugDbRow(this, ADataSet, AFull);
}

void TQyrInterpreter::DoCaption(const QString& ACaption)
{
    if (OnCaption)
        OnCaption(this, ACaption);
}

void TQyrInterpreter::Return2Tab()
{
    if (OnReturn2Tab)
        OnReturn2Tab(this);
}

void TQyrInterpreter::ChangeLanguage()
{
    if (OnChangeLanguage)
        OnChangeLanguage(this);
}

QString TQyrInterpreter::NeedInfo(const QString& AName, const QString& AParam)
{
    QString info;
    if (OnNeedInfo)
        OnNeedInfo(this, AName, AParam, info);
    return info;
}

void TQyrInterpreter::DoNeedCode(const QString& AName, TQyrCodeLines& ACode)
{
    // A positive decimal number names a command buffer of "var".
    bool digits = !AName.isEmpty();
    for (QChar c : AName) {
        if (c < u'0' || c > u'9') {
            digits = false;
            break;
        }
    }
    int index = 0;
    if (digits && TryStrToInt(AName, index) && index > 0) {
        QString code;
        if (IQyrVariables* var = FVariables)
            var->GetCmdCode(index, code);
        ACode = LineCache().CodeLines(code);
        return;
    }
    // Only the first loader that is set gets asked. The Latin-1 loader may answer in either form,
    // and its text counts when the bytes are empty. With no loader set ACode stays as it came,
    // which for Execute means empty.
    if (OnNeedCommandLatin1) {
        QByteArray latin1;
        QString text;
        OnNeedCommandLatin1(this, AName, latin1, text);
        ACode = latin1.isEmpty() ? LineCache().CodeLines(text) : LineCache().Latin1CodeLines(latin1);
    } else if (OnNeedCommandText) {
        QString text;
        OnNeedCommandText(this, AName, text);
        ACode = LineCache().CodeLines(text);
    } else if (OnNeedCommand) {
        QStringList lines;
        OnNeedCommand(this, AName, lines);
        ACode = LineCache().CodeLines(lines);
    }
}

void TQyrInterpreter::DoModuleEvent(TQyrInterpreterEvent AEvent, const QString& AText)
{
    // Walked by index with the size read anew each time, since a handler that registers a module
    // would invalidate an iterator.
    for (size_t i = 0; i < FModuleList.size(); ++i)
        FModuleList[i].Module->DoModuleEvent(this, AEvent, AText);
}

void TQyrInterpreter::CommandOnTimer(const QString& ACommand)
{
    FTimerCommandList.append(ACommand);
    FTimer->SetEnabled(true);
}

void TQyrInterpreter::CommandTimerTick()
{
    // Each tick runs one command, and the timer is off when that command starts. With A and B
    // waiting, the first tick runs A and switches the timer on again for B.
    FTimer->SetEnabled(false);
    if (FTimerCommandList.isEmpty())
        return;
    // Taken off the list before it runs, so a command that throws is not run again. The restart
    // sits in a destructor for the same reason: an error in one command does not hold up the
    // others.
    const QString command = FTimerCommandList.takeFirst();
    struct TReenable
    {
        TQyrInterpreter* self;
        ~TReenable()
        {
            if (self->FTimer && !self->FTimerCommandList.isEmpty())
                self->FTimer->SetEnabled(true);
        }
    } reenable{this};
    Execute(command, false);
}

void TQyrInterpreter::SetCommandTimer(std::unique_ptr<IQyrCommandTimer> ATimer)
{
    // Without a timer given the manual one steps in, so CommandOnTimer can use FTimer unchecked.
    // The enabled state moves to the new timer, and commands already waiting still get their tick.
    if (!ATimer)
        ATimer = std::make_unique<TQyrManualCommandTimer>();
    const bool enabled = FTimer && FTimer->Enabled();
    if (FTimer)
        FTimer->SetEnabled(false);
    FTimer = std::move(ATimer);
    FTimer->OnTick = [this] { CommandTimerTick(); };
    FTimer->SetEnabled(enabled);
}

TQyrManualCommandTimer* TQyrInterpreter::ManualCommandTimer() const
{
    // Null when a timer of another kind has been set.
    return dynamic_cast<TQyrManualCommandTimer*>(FTimer.get());
}

QString TQyrInterpreter::GetVariable(const QString& AName)
{
    QString value;
    if (FVariables)
        FVariables->GetVariable(AName, value);
    return value;
}

void TQyrInterpreter::SetVariable(const QString& AName, const QString& Value)
{
    if (FVariables)
        FVariables->SetVariable(AName, Value);
}

TQyrRight TQyrInterpreter::GetRightOfDef(const QString& AName)
{
    // Without the "var" module there are no rights, so a "#setval" line that asks for one other
    // than "frm" does nothing.
    return FVariables ? FVariables->GetRightOfDef(AName) : brNone;
}

QString TQyrInterpreter::GetCode(bool AClear)
{
    QString code;
    if (FVariables)
        FVariables->GetCode(AClear, code);
    return code;
}

TStringIniFile* TQyrInterpreter::GetIni(int AIndex)
{
    return FTextBuffers ? FTextBuffers->GetIni(AIndex) : nullptr;
}

TQyrStringList* TQyrInterpreter::GetTextStringList(int AIndex)
{
    return FTextBuffers ? FTextBuffers->GetTextStringList(AIndex) : nullptr;
}

TQyrStringList* TQyrInterpreter::GetKatStringList(int AIndex)
{
    return FTextBuffers ? FTextBuffers->GetKatStringList(AIndex) : nullptr;
}

bool TQyrInterpreter::GetSqlAndClear(int AIndex, QString& ASql)
{
    auto* m = Service<IQyrSqlBuffers>(QStringLiteral("db"));
    return m ? m->GetSqlAndClear(AIndex, ASql) : false;
}

TQyrFormComponent* TQyrInterpreter::GetFrmComponent(const QString& AType)
{
    auto* m = Service<IQyrForms>(QStringLiteral("frm"));
    return m ? m->GetFrmComponent(AType) : nullptr;
}

void TQyrInterpreter::SetScale(int AScale)
{
    FScale = AScale;
    for (const TModuleEntry& e : FModuleList)
        e.Module->SetScale(AScale);
}

// ===========================================================================
// TQyrInterpreterLevel

TQyrInterpreterLevel::TQyrInterpreterLevel(TQyrInterpreter* ARoot, TQyrCustomInterpreter* AParent)
{
    // The buffers taken over below may still hold texts. They cannot be read as values, because
    // SlotRef stops at FDenseUsed and SlotForWrite empties a slot before its first use.
    FInter = ARoot;
    FParentInter = AParent;
    // Levels come and go by the row: each takes the slot buffers the last one left.
    if (ARoot)
        FValuesDense.swap(ARoot->FSpareSlots);
}

TQyrInterpreterLevel::~TQyrInterpreterLevel()
{
    // The root keeps one set of spare buffers. When levels are nested, the inner one ends first
    // and leaves its buffers; the outer one then finds the place taken and frees its own.
    if (!FInter || !FInter->FSpareSlots.empty())
        return;
    // Only small buffers of our own are kept.
    for (size_t i = 0; i < FDenseUsed; ++i) {
        // A large buffer would hold its memory for as long as the root lives, and a shared one
        // would have to be copied at the next write, so keeping either gains nothing. Slots beyond
        // FDenseUsed were not touched by this level and need no check.
        QString& slot = FValuesDense[i];
        if (slot.capacity() > 1024 || !slot.isDetached())
            slot = QString();
    }
    FValuesDense.swap(FInter->FSpareSlots);
}

TQyrInterpreterModuleType TQyrInterpreterLevel::GetModulType() const
{
    return mtLevel;
}

void TQyrInterpreterLevel::ExecInNewLevel(const QString& ACommand, TQyrCustomInterpreter* AParent,
                                          TQyrInterpreter* ARoot)
{
    if (!ARoot)
        throw EQyrError(QStringLiteral("Error: no root interpreter for a new level"));
    // The level lives for this one command, and its value slots go with it. Without a parent
    // given, the root takes that place.
    TQyrInterpreterLevel level(ARoot, AParent ? AParent : ARoot);
    level.Execute(ACommand, false);
}
