/*
 * Connects script lines to the form: a keyword or function arrives as a row of a table, the row's
 * handler value picks the method, and the outcome goes to the log or back as text. What a keyword
 * does depends on the process type, since client, server process and thread take different paths.
 * Several functions read state held by the module, such as the page, the tree, the cell being
 * calculated and the server log, and give empty text where it is absent. Loaders enter a list
 * through AddLoader and leave it through LoaderDone, which may run a follow-up command.
 */
#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFormLoader.h"
#include "modules/frm/QyrLoaderThread.h"
#include "modules/frm/QyrFrmKeywords.h"

#include "interp/QyrModuleContext.h"

#include "data/QyrComboHelper.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "interp/QyrInterpreterServices.h"
#include "base/QyrSecretMask.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "interp/QyrInterpreterModuleList.h"
#include "pages/QyrFormControl.h"
#include "pages/QyrHeadlessFormViews.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrTree.h"

#include <algorithm>
#include <limits>

using namespace QyrInterType;

namespace {

// A new function needs three things that match: a value here, a row in FunctionTable and a case in
// RunFunction.
enum TFrmFunction { ffEdt, ffCout, ffFnd, ffGval, ffPage, ffGrdCheck, ffGrdRegex, ffXgrdCalc, ffCci, ffDlgYesNo };

const TQyrTable<TFrmFunction>& FunctionTable()
{
    // The $PVAL row names $GVAL instead of carrying a value of its own, which is why RunFunction
    // has no separate case for it.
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

constexpr int kIntMax = std::numeric_limits<int>::max();

}  // namespace

TQyrFrmModule::TQyrFrmModule()
{
    SetFormViews(nullptr);
}

// Teardown runs from the users to the used: loaders, then views, then the retired objects and
// lists. FPage and FTree are not reset in this body, so they are destroyed with the members
// afterwards.
TQyrFrmModule::~TQyrFrmModule()
{
    // No loader may call back into the module or touch what it serves.
    StopLoaders();
    FOwnLoaders.clear();
    FEndedLoaders.clear();
    // The views let go of the page, tree and memos before they are freed.
    if (FLayout != TQyrFormLayout::flNone)
        FViews->ClearForm();
    FRetiredPages.clear();
    FRetiredTrees.clear();
    FSrvLog.clear();
    FGridObjectList.clear();
}

// The module keeps ownership: callers get a plain pointer, which is null while there is no such
// object and becomes invalid when the module replaces or frees it.
TQyrFormComponent* TQyrFrmModule::GetFormObject(TQyrFrmObject AFormObject)
{
    switch (AFormObject) {
    case TQyrFrmObject::foTree:
        return FTree.get();
    case TQyrFrmObject::foPage:
        return FPage.get();
    default:
        return nullptr;
    }
}

TQyrFormComponent* TQyrFrmModule::GetFrmComponent(const QString& AType)
{
    const QString type = LowerCase(AType);
    if (type == u"page")
        return FPage.get();
    if (type == u"tree")
        return FTree.get();
    return nullptr;
}

void TQyrFrmModule::AddGridObjectList(std::shared_ptr<TQyrComboHelper> AObject)
{
    // The list holds a share in the helper, which keeps it alive as long as it is listed. Null is
    // dropped, so the list gets no empty entries from here.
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
    // Callers may pass null for names they don't need. The comparison is exact, including upper
    // and lower case.
    for (const char* k : {AKeyword1, AKeyword2, AKeyword3}) {
        if (k && keyword == QLatin1String(k))
            return true;
    }
    return false;
}

const TQyrRowTable* TQyrFrmModule::Keywords() const
{
    return &FrmClientKeywordTable();
}

bool TQyrFrmModule::TakesUnlistedKeywords() const
{
    return true;
}

bool TQyrFrmModule::TakesKeyword(int ARow) const
{
    // Client and server process refuse a negative row, which stands for a keyword missing from the
    // table; the server process also refuses listed keywords that FrmWorkerKeyword does not allow.
    switch (QyrProcessInterType()) {
    case itClient:
        return ARow >= 0;
    case itSrvProc:
        return ARow >= 0 && FrmWorkerKeyword(ARow);
    default:
        // A thread swallows every line offered to the module.
        return true;
    }
}

void TQyrFrmModule::RunKeyword(int ARow, int)
{
    // TakesKeyword can accept a line with no table row, and such a line ends here without effect.
    if (ARow < 0)
        return;
    if (QyrProcessInterType() == itClient) {
        RunClientKeyword(ARow);
        return;
    }
    // Any other process type has taken the line but runs nothing, so scripts shared with a thread
    // pass over form keywords quietly.
    if (QyrProcessInterType() != itSrvProc)
        return;
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckFrm:
        ServerFormLine();
        break;
    case ckCout:
        ServerConsoleOut(false);
        break;
    case ckCoutl:
        ServerConsoleOut(true);
        break;
    case ckSrvops:
        SrvOps();
        break;
    default:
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
    // A false condition suppresses the output before the text is evaluated, so functions in the
    // text are not run by this method either.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrCustomInterpreter* inter = ReaderInter();
    QString text;
    if (AWholeLine) {
        // The whole-line form takes everything after the keyword as text and adds neither time nor
        // label.
        text = TrimRight(inter->ReplaceFunctions(CurrentLineP()));
    } else {
        // The blanks appended here are cut off again by the TrimRight below, so they don't reach
        // the log.
        text = ParamStringReplaced(QStringLiteral("c"), QStringLiteral("#cout, Parameter c empty")) +
               QStringLiteral("   ");
        text = TrimRight(inter->ReplaceFunctions(text));
        // Unless wts is true, the line is built as time, label and text with three blanks between
        // them, such as "14:05:09   I   done". The label is read without replacement and defaults
        // to "I".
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
    // Without z the line reports one operation.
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

// ARow counts in the table that Functions() returns, so both must use the same one. A handler
// value without a case gives empty text.
QString TQyrFrmModule::RunFunction(int ARow, const QString&, const QStringList& AParams)
{
    QString result;
    switch (FunctionTable().Handler(ARow)) {
    case ffEdt:
        result = EdtFunction(AParams);
        break;
    case ffCout:
        result = CoutText();
        break;
    case ffFnd:
        result = FndFunction(AParams);
        break;
    case ffGval:
        // Grid aggregates read the page's segments; without a page: empty.
        result = GridValueFunction(AParams);
        break;
    case ffPage:
        result = PageFunction(AParams);
        break;
    case ffGrdCheck:
        // $GRD_CHECK and $GRD_REGEX share one method; the flag alone tells it which of them was
        // called.
        result = GridCheckFunction(AParams, false);
        break;
    case ffGrdRegex:
        result = GridCheckFunction(AParams, true);
        break;
    case ffXgrdCalc:
        result = XGridCalcFunction(AParams);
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
    // The client shows what stands in its console memo, a server process what WriteSrvLog has
    // collected; other process types have no console text. In the server's text each entry, the
    // last one included, ends with a line break.
    if (QyrProcessInterType() == itClient)
        return FConsoleMemo ? FConsoleMemo->Text() : QString();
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
    QString result;
    if (const TQyrTreeNode* node = TreeNodeByPath(AParams.at(0)))
        result = node->GetNodeOrParentValue(QStringLiteral("Data"), AParams.at(1), QString());
    // The third parameter steps in both when the path names no node and when the value found is
    // empty.
    if (result.isEmpty() && AParams.size() > 2)
        result = AParams.at(2);
    return result;
}

QString TQyrFrmModule::PageFunction(const QStringList& AParams) const
{
    const QString item = AParams.isEmpty() ? QString() : LowerCase(AParams.at(0));
    // The offset matters only for changecol and changerow: with FChangeRow 4 and "-1" the result
    // is "3". Text that is no number counts as 0.
    const int offset = AParams.size() > 1 ? StrToIntDef(AParams.at(1), 0) : 0;
    if (item == u"link")
        return FPage ? FPage->LinkValue() : QString();
    if (item == u"debuginfos")
        return FPage ? FPage->GetDebugInfos() : QString();
    // Added in 64 bits, so a large offset cannot overflow the int.
    if (item == u"changecol")
        return IntToStr(qint64(FChangeCol) + offset);
    if (item == u"changerow")
        return IntToStr(qint64(FChangeRow) + offset);
    // A missing or unknown item is no error: it gives the page name.
    return FPageName;
}

QString TQyrFrmModule::CciColor(int AValue, QChar AMode, const QString& ARed, const QString* AYellow,
                                const QString* AGreen)
{
    // With L low values are the bad ones, and the limits are tested from red to green with the
    // first hit winning. For limits 5, 10 and 20, the value 7 fails 7 <= 5, passes 7 <= 10 and
    // gives "yellow"; 25 passes none and gives "none".
    if (AMode == u'L') {
        // A limit that is no number becomes the lowest bound, which no ordinary value reaches, so
        // its colour is in effect switched off.
        const int def = -kIntMax;
        if (AValue <= StrToIntDef(ARed, def))
            return QStringLiteral("red");
        if (AYellow && AValue <= StrToIntDef(*AYellow, def))
            return QStringLiteral("yellow");
        if (!AGreen)
            return QStringLiteral("none");
        return AValue <= StrToIntDef(*AGreen, def) ? QStringLiteral("green") : QStringLiteral("none");
    }
    // Any other mode, the empty one included, treats high values as bad: with limits 20, 10 and 5
    // the value 12 gives "yellow". The fallback limit is the highest int here, for the same reason
    // as above.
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
    // "!" reads the cell being calculated, when a calculation runs.
    QString number = AParams.at(0);
    if (number == u"!" && FCellCalcGrid) {
        const TQyrSgCell* cell = FCellCalcGrid->GetDataCells(FGridDataCol, FGridDataRow);
        number = cell ? cell->Text() : QString();
    }
    // Text that is no number, an empty cell, and "!" outside a calculation all count as 0 and are
    // still rated.
    const int value = StrToIntDef(number, 0);
    const QString mode = UpperCase(AParams.at(1));
    const QChar modeLetter = mode.isEmpty() ? QChar() : mode.at(0);
    // The yellow and green limits are optional; null tells CciColor that the limit was not given.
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

QString TQyrFrmModule::XGridCalcFunction(const QStringList& AParams)
{
    if (AParams.size() < 4)
        Log(QStringLiteral("E"), QStringLiteral("$XGRD_CALC number of params less 4"));
    // A missing page, an unknown name or a segment of another type gives empty text, and this is
    // settled before the later arguments are checked.
    TQyrPageSegment* segment = FPage ? FPage->PrimaryDivs()->FindSegmentByName(AParams.at(0)) : nullptr;
    if (!segment || segment->SegmentType() != TQyrPageSegmentType::stXGrid)
        return QString();
    // The calculation reads seven arguments: name the first one missing
    // rather than failing on the list's index.
    static const char* const names[] = {"segment", "name 1", "name 2", "name 3", "name 4", "flag", "cell type"};
    // The first four were checked above. With five arguments the loop stops at index 5 and reports
    // "argument 6 (flag) missing".
    for (int i = 4; i < 7; ++i) {
        if (AParams.size() <= i)
            Log(QStringLiteral("E"), QStringLiteral("$XGRD_CALC: argument %1 (%2) missing")
                                         .arg(i + 1)
                                         .arg(QLatin1String(names[i])));
    }
    return XGridCalc(segment, LowerCase(AParams.at(1)), LowerCase(AParams.at(2)), LowerCase(AParams.at(3)),
                     LowerCase(AParams.at(4)), IsTrueText(AParams.at(5)), CellTypeFromName(LowerCase(AParams.at(6))));
}

TQyrTreeNode* TQyrFrmModule::TreeNodeByPath(const QString& AWord) const
{
    if (!FTree)
        return nullptr;
    // Climbs the given number of parents and stops early when the chain ends. A top-level node's
    // parent is the root, so one step up from there gives null.
    auto up = [this](TQyrTreeNode* ANode, int ALevels) -> TQyrTreeNode* {
        for (int i = 0; i < ALevels && ANode; ++i)
            ANode = ANode->ParentNode();
        // The invisible root is no node a path names.
        return ANode == &FTree->Root() ? nullptr : ANode;
    };
    static const QStringList selected = {QStringLiteral("s"), QStringLiteral("sp"), QStringLiteral("spp"),
                                         QStringLiteral("sppp")};
    static const QStringList selectedLong = {QStringLiteral("sel"), QStringLiteral("selp"), QStringLiteral("selpp"),
                                             QStringLiteral("selppp")};
    static const QStringList last = {QStringLiteral("l"), QStringLiteral("lp"), QStringLiteral("lpp"),
                                     QStringLiteral("lppp")};
    static const QStringList lastLong = {QStringLiteral("last"), QStringLiteral("lastp"), QStringLiteral("lastpp"),
                                         QStringLiteral("lastppp")};
    // The position in the lists is the number of levels to climb: "spp" and "selpp" stand at 2 and
    // give the grandparent of the selected node. The words are compared exactly, so capitals do
    // not match.
    for (int i = 0; i < 4; ++i) {
        if (AWord == selected[i] || AWord == selectedLong[i])
            return up(FTree->Selected(), i);
        if (AWord == last[i] || AWord == lastLong[i])
            return up(FLast, i);
    }
    if (AWord == u"o" || AWord == u"exp")
        return FLastExpanded;
    if (AWord == u"spec" || AWord == u"special")
        return FSpecialNode;
    return nullptr;
}

void TQyrFrmModule::AddLoader(IQyrFormLoader* ALoader)
{
    if (ALoader)
        FThreadList.push_back(ALoader);
}

void TQyrFrmModule::LoaderDone(IQyrFormLoader* ALoader)
{
    // The pointer is only compared until it is found in the list, so a loader that was never
    // added, or is reported a second time, is ignored without being touched.
    const auto at = std::find(FThreadList.begin(), FThreadList.end(), ALoader);
    if (at == FThreadList.end())
        return;
    // Removed before the command runs, because that command may itself add or end loaders.
    FThreadList.erase(at);
    if (ALoader->IsSegmentLoader() || !ALoader->Finished())
        return;
    const QString command = ALoader->ReadyCommand();
    bool number = false;
    const int value = command.toInt(&number);
    // An empty command and a plain number other than -1 mean there is nothing to run; "12" stops
    // here, while other text goes on as a command.
    if (command.isEmpty() || (number && value != -1))
        return;
    RunInNewLevel(command);
}

void QyrRegisterFrmModule(TQyrInterpreterModuleList& AList)
{
    // Each call of the factory makes a new module of its own; the context passed in is not used
    // for that.
    AList.SetModuleFactory(QStringLiteral("frm"), [](TQyrModuleContext&) { return std::make_unique<TQyrFrmModule>(); });
}
