#include "modules/frm/QyrFrmModule.h"

#include "interp/QyrModuleContext.h"

#include "data/QyrComboHelper.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "interp/QyrInterpreterServices.h"
#include "base/QyrSecretMask.h"
#include "base/QyrText.h"
#include "interp/QyrInterpreterModuleList.h"

#include <limits>

using namespace QyrInterType;

namespace {

enum TFrmFunction { ffEdt, ffCout, ffFnd, ffGval, ffPage, ffGrdCheck, ffGrdRegex, ffXgrdCalc, ffCci, ffDlgYesNo };

const TQyrTable<TFrmFunction>& FunctionTable()
{
    static const TQyrTable<TFrmFunction> table = {
        {"$EDT", false, nullptr, ffEdt},
        {"$COUT", false, nullptr, ffCout},
        {"$FND", false, nullptr, ffFnd},
        {"$GVAL", false, nullptr, ffGval},
        {"$PVAL", false, "$GVAL"},
        {"$PAGE", false, nullptr, ffPage},
        {"$GRD_CHECK", false, nullptr, ffGrdCheck},
        {"$GRD_REGEX", false, nullptr, ffGrdRegex},
        {"$XGRD_CALC", false, nullptr, ffXgrdCalc},
        {"$CCI", false, nullptr, ffCci},
        {"$DLG_YESNO", false, nullptr, ffDlgYesNo},
    };
    return table;
}

// The worker's keywords; the client's table comes with the client layouts.
enum TSrvKeyword { skForm, skCout, skCoutl, skSrvOps };

const TQyrTable<TSrvKeyword>& ServerKeywordTable()
{
    static const TQyrTable<TSrvKeyword> table = {
        {"#frm", false, nullptr, skForm},
        {"#form", false, "#frm"},
        {"#cout", false, nullptr, skCout},
        {"#coutl", false, nullptr, skCoutl},
        {"#srv_ops", false, nullptr, skSrvOps},
    };
    return table;
}

constexpr int kIntMax = std::numeric_limits<int>::max();

}  // namespace

TQyrFrmModule::TQyrFrmModule() = default;

TQyrFrmModule::~TQyrFrmModule()
{
    FSrvLog.clear();
    FGridObjectList.clear();
}

TQyrFormComponent* TQyrFrmModule::GetFormObject(TQyrFrmObject /*AFormObject*/)
{
    // Pages and trees come with the client layouts; until a layout is built
    // there is neither.
    return nullptr;
}

TQyrFormComponent* TQyrFrmModule::GetFrmComponent(const QString& /*AType*/)
{
    return nullptr;
}

void TQyrFrmModule::AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject)
{
    if (AObject)
        FGridObjectList.push_back(std::move(AObject));
}

void TQyrFrmModule::WriteSrvLog(const QString& AText)
{
    // Command entries may carry passwords, and $COUT can put them into a log line.
    if (AText.startsWith(QLatin1String("(C)")))
        FSrvLog.append(QyrMaskSecrets(AText));
    else
        FSrvLog.append(AText);
}

bool TQyrFrmModule::MatchKeyword(const char* AKeyword1, const char* AKeyword2, const char* AKeyword3) const
{
    const TQyrCustomInterpreter* inter = ReaderInter();
    if (!inter)
        return false;
    const QString& keyword = inter->LineF();
    for (const char* k : {AKeyword1, AKeyword2, AKeyword3}) {
        if (k && keyword == QLatin1String(k))
            return true;
    }
    return false;
}

const TQyrRowTable* TQyrFrmModule::Keywords() const
{
    return &ServerKeywordTable();
}

bool TQyrFrmModule::TakesUnlistedKeywords() const
{
    return true;
}

bool TQyrFrmModule::TakesKeyword(int ARow) const
{
    switch (QyrProcessInterType()) {
    case itClient:
        // The client keyword table (forms, trees, pages) is not built yet.
        return false;
    case itSrvProc:
        return ARow >= 0;
    default:
        // A thread swallows every line offered to the module.
        return true;
    }
}

void TQyrFrmModule::RunKeyword(int ARow, int)
{
    if (QyrProcessInterType() != itSrvProc)
        return;
    switch (ServerKeywordTable().Handler(ARow)) {
    case skForm:
        ServerFormLine();
        break;
    case skCout:
        ServerConsoleOut(false);
        break;
    case skCoutl:
        ServerConsoleOut(true);
        break;
    case skSrvOps:
        SrvOps();
        break;
    }
}

void TQyrFrmModule::ServerFormLine()
{
    // Both options are written on every #frm: one without them switches them off.
    const bool hide = ParamBooleanReplaced(QStringLiteral("lhc"), false);
    const bool debug = ParamBooleanReplaced(QStringLiteral("dbg"), false);
    if (FInter) {
        FInter->SetLogHideCommand(hide);
        FInter->SetSrvDebgLog(debug);
    }
}

void TQyrFrmModule::ServerConsoleOut(bool AWholeLine)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrCustomInterpreter* inter = ReaderInter();
    QString text;
    if (AWholeLine) {
        text = TrimRight(inter->ReplaceFunctions(CurrentLineP()));
    } else {
        text = ParamStringReplaced(QStringLiteral("c"), QStringLiteral("#cout, Parameter c empty")) +
               QStringLiteral("   ");
        text = TrimRight(inter->ReplaceFunctions(text));
        if (!ParamBooleanReplaced(QStringLiteral("wts"), false)) {
            const QString label = ParamString(QStringLiteral("y"), QStringLiteral("I"));
            text = FormatDateTime(QStringLiteral("hh:nn:ss"), Now()) + QStringLiteral("   ") + label +
                   QStringLiteral("   ") + text;
        }
    }
    if (FInter)
        FInter->DoLog(QStringLiteral("O"), text);
}

void TQyrFrmModule::SrvOps()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const int amount = ParamIntegerReplaced(QStringLiteral("z"), 1);
    if (FInter)
        FInter->DoLog(QStringLiteral("ops"), IntToStr(amount));
}

// ---------------------------------------------------------------------------
// Functions

const TQyrRowTable* TQyrFrmModule::Functions() const
{
    return &FunctionTable();
}

QString TQyrFrmModule::RunFunction(int ARow, const QString&, const QStringList& AParams)
{
    QString result;
    switch (FunctionTable().Handler(ARow)) {
    case ffEdt:
        // No edits exist before a client layout places them.
        break;
    case ffCout:
        result = CoutText();
        break;
    case ffFnd:
        result = FndFunction(AParams);
        break;
    case ffGval:
        // Grid aggregates read the page's segments; without a page: empty.
        break;
    case ffPage:
        result = PageFunction(AParams);
        break;
    case ffGrdCheck:
        if (AParams.size() < 4)
            Log(QStringLiteral("E"), QStringLiteral("$GRD_CHECK number of params less 4"));
        break;
    case ffGrdRegex:
        if (AParams.size() < 4)
            Log(QStringLiteral("E"), QStringLiteral("$GRD_REGEX number of params less 4"));
        break;
    case ffXgrdCalc:
        if (AParams.size() < 4)
            Log(QStringLiteral("E"), QStringLiteral("$XGRD_CALC number of params less 4"));
        break;
    case ffCci:
        result = CciFunction(AParams);
        break;
    case ffDlgYesNo:
        result = DlgYesNoFunction(AParams);
        break;
    }
    return result;
}

QString TQyrFrmModule::CoutText() const
{
    // The client's console memo does not exist yet, so only the worker has a text.
    if (QyrProcessInterType() != itSrvProc)
        return QString();
    QString text;
    for (const QString& entry : FSrvLog)
        text += entry + CrLf();
    return text;
}

QString TQyrFrmModule::FndFunction(const QStringList& AParams) const
{
    if (AParams.size() < 2)
        throw EQyrError(QStringLiteral("FindTreeValue2 - 2 params needed"));
    // Without a tree the path names no node: the default, or nothing.
    return AParams.size() > 2 ? AParams.at(2) : QString();
}

QString TQyrFrmModule::PageFunction(const QStringList& AParams) const
{
    const QString item = AParams.isEmpty() ? QString() : LowerCase(AParams.at(0));
    const int offset = AParams.size() > 1 ? StrToIntDef(AParams.at(1), 0) : 0;
    if (item == u"link" || item == u"debuginfos")
        return QString();
    if (item == u"changecol")
        return IntToStr(qint64(FChangeCol) + offset);
    if (item == u"changerow")
        return IntToStr(qint64(FChangeRow) + offset);
    return FPageName;
}

QString TQyrFrmModule::CciColor(int AValue, QChar AMode, const QString& ARed, const QString* AYellow,
                                const QString* AGreen)
{
    if (AMode == u'L') {
        const int def = -kIntMax;
        if (AValue <= StrToIntDef(ARed, def))
            return QStringLiteral("red");
        if (AYellow && AValue <= StrToIntDef(*AYellow, def))
            return QStringLiteral("yellow");
        if (!AGreen)
            return QStringLiteral("none");
        return AValue <= StrToIntDef(*AGreen, def) ? QStringLiteral("green") : QStringLiteral("none");
    }
    const int def = kIntMax;
    if (AValue >= StrToIntDef(ARed, def))
        return QStringLiteral("red");
    if (AYellow && AValue >= StrToIntDef(*AYellow, def))
        return QStringLiteral("yellow");
    if (!AGreen)
        return QStringLiteral("none");
    return AValue >= StrToIntDef(*AGreen, def) ? QStringLiteral("green") : QStringLiteral("none");
}

QString TQyrFrmModule::CciFunction(const QStringList& AParams)
{
    if (AParams.size() < 3)
        throw EQyrError(QStringLiteral("$CCI - 3 params needed"));
    // "!" reads the cell being calculated; no grid calculates cells yet, so
    // the text itself is taken (and counts as 0).
    const int value = StrToIntDef(AParams.at(0), 0);
    const QString mode = UpperCase(AParams.at(1));
    const QChar modeLetter = mode.isEmpty() ? QChar() : mode.at(0);
    return CciColor(value, modeLetter, AParams.at(2), AParams.size() > 3 ? &AParams.at(3) : nullptr,
                    AParams.size() > 4 ? &AParams.at(4) : nullptr);
}

QString TQyrFrmModule::DlgYesNoFunction(const QStringList& AParams)
{
    const QString title = FunctionArg(AParams, 0, QStringLiteral("$DLG_YESNO"));
    const QString text = FunctionArg(AParams, 1, QStringLiteral("$DLG_YESNO"));
    IQyrUserInterface& ui = Context().UserInterface();
    if (ui.Interactive())
        return ui.AskYesNo(title, text) ? QStringLiteral("Y") : QStringLiteral("N");
    // Nobody can answer a question here: the answer is No, and the log says so.
    Log(QStringLiteral("W"), QStringLiteral("$DLG_YESNO(") + title + QStringLiteral("): no user to ask, answered N"));
    return QStringLiteral("N");
}

void QyrRegisterFrmModule(TQyrInterpreterModuleList& AList)
{
    AList.SetModuleFactory(QStringLiteral("frm"), [](TQyrModuleContext&) { return std::make_unique<TQyrFrmModule>(); });
}
