// The form module's client half: the client keyword table, the layouts of
// #frm, the console keywords and the page skeleton keywords.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/StringIniFile.h"
#include "interp/QyrInterpreterServices.h"
#include "interp/QyrLineCache.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrFormControl.h"
#include "pages/QyrHeadlessFormViews.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrTree.h"

#include <QFile>

#include <limits>

using namespace QyrInterType;

// A main row gives its keyword and a handler constant; an alias row gives the main keyword in
// third place instead, as "#button" does with "#btn". The table is a function-local static, so it
// is built on the first call, guarded by the language if several threads come at once, and each
// later call returns the same object. Row numbers passed to FrmWorkerKeyword and RunClientKeyword
// are indexes into this one table.
const TQyrTable<TFrmClientKeyword>& FrmClientKeywordTable()
{
    static const TQyrTable<TFrmClientKeyword> table = {
        {"#frm", false, nullptr, ckFrm},
        {"#form", false, "#frm"},
        {"#cout", false, nullptr, ckCout},
        {"#coutl", false, nullptr, ckCoutl},
        {"#csave", false, nullptr, ckCsave},
        {"#srv_ops", false, nullptr, ckSrvops},
        {"#filter", false, nullptr, ckFilter},
        {"#cancel", false, nullptr, ckCancel},
        {"#save", false, nullptr, ckSave},
        {"#xlive_F9", false, nullptr, ckXlive},
        {"#btn", false, nullptr, ckBtn},
        {"#button", false, "#btn"},
        {"#edt", false, nullptr, ckEdt},
        {"#edit", false, "#edt"},
        {"#lbl", false, nullptr, ckLbl},
        {"#label", false, "#lbl"},
        {"#chk", false, nullptr, ckChk},
        {"#check", false, "#chk"},
        {"#checkbox", false, "#chk"},
        {"#msg", false, nullptr, ckMsg},
        {"#message", false, "#msg"},
        {"#progress", false, nullptr, ckProgress},
        {"#progress_dlg", false, nullptr, ckProgressdlg},
        {"#dlg", false, nullptr, ckDlg},
        {"#dlg_close", false, nullptr, ckDlgclose},
        {"#tree_clear", false, nullptr, ckTreeclear},
        {"#cleartree", false, "#tree_clear"},
        {"#tree_add", false, nullptr, ckTreeadd},
        {"#addtree", false, "#tree_add"},
        {"#tree_fill", false, nullptr, ckTreefill},
        {"#filltree", false, "#tree_fill"},
        {"#tree_node", false, nullptr, ckTreenode},
        {"#defnode", false, "#tree_node"},
        {"#tree_fillsql", false, nullptr, ckTreefillsql},
        {"#filltreesql", false, "#tree_fillsql"},
        {"#tree_fillpath", false, nullptr, ckTreefillpath},
        {"#filltreepath", false, "#tree_fillpath"},
        {"#tree_fillthread", false, nullptr, ckTreefillthread},
        {"#filltreethread", false, "#tree_fillthread"},
        {"#tree_sel", false, nullptr, ckTreesel},
        {"#tree_select", false, "#tree_sel"},
        {"#treesel", false, "#tree_sel"},
        {"#tree_back", false, nullptr, ckTreeback},
        {"#treeback", false, "#tree_back"},
        {"#tree_fwd", false, nullptr, ckTreefwd},
        {"#treebackback", false, "#tree_fwd"},
        {"#tree_clearnode", false, nullptr, ckTreeclearnode},
        {"#treeclearnode", false, "#tree_clearnode"},
        {"#page", false, nullptr, ckPage},
        {"#grid", false, "#page"},
        {"#page_fill", false, nullptr, ckPagefill},
        {"#grid_fill", false, "#page_fill"},
        {"#fillgrid", false, "#page_fill"},
        {"#page_prim", false, nullptr, ckPageprim},
        {"#prim", false, "#page_prim"},
        {"#page_cat", false, nullptr, ckPagecat},
        {"#cat", false, "#page_cat"},
        {"#page_val", false, nullptr, ckPageval},
        {"#grid_val", false, "#page_val"},
        {"#grd_val", false, "#page_val"},
        {"#page_check", false, nullptr, ckPagecheck},
        {"#grid_check", false, "#page_check"},
        {"#grd_check", false, "#page_check"},
        {"#page_ready", false, nullptr, ckPageready},
        {"#page_xls", false, nullptr, ckPagexls},
        {"#page_pdf", false, nullptr, ckPagepdf},
        {"#text_seg", false, nullptr, ckTextseg},
        {"#segtext", false, "#text_seg"},
        {"#text_line", false, nullptr, ckTextline},
        {"#textline", false, "#text_line"},
        {"#memo_seg", false, nullptr, ckMemoseg},
        {"#segmemo", false, "#memo_seg"},
        {"#vl_seg", false, nullptr, ckVlseg},
        {"#segvl", false, "#vl_seg"},
        {"#vl_line", false, nullptr, ckVlline},
        {"#vlline", false, "#vl_line"},
        {"#vl_data", false, nullptr, ckVldata},
        {"#vldata", false, "#vl_data"},
        {"#vl_hist", false, nullptr, ckVlhist},
        {"#vlhist", false, "#vl_hist"},
        {"#vl_thread", false, nullptr, ckVlthread},
        {"#vlthread", false, "#vl_thread"},
        {"#grd_seg", false, nullptr, ckGrdseg},
        {"#seggrd", false, "#grd_seg"},
        {"#grd_col", false, nullptr, ckGrdcol},
        {"#grdcol", false, "#grd_col"},
        {"#grd_data", false, nullptr, ckGrddata},
        {"#grddata", false, "#grd_data"},
        {"#grd_add", false, nullptr, ckGrdadd},
        {"#grdadd", false, "#grd_add"},
        {"#grd_loop", false, nullptr, ckGrdloop},
        {"#grid_loop", false, "#grd_loop"},
        {"#grd_calc", false, nullptr, ckGrdcalc},
        {"#grd_lookuplivefill", false, nullptr, ckLookuplivefill},
        {"#grd_lookupliveclear", false, nullptr, ckLookupliveclear},
        {"#grd_thread", false, nullptr, ckGrdthread},
        {"#grdthread", false, "#grd_thread"},
        {"#grd_paste", false, nullptr, ckGrdpaste},
        {"#grid_paste", false, "#grd_paste"},
        {"#grd_ac", false, nullptr, ckGrdac},
        {"#grid_ac", false, "#grd_ac"},
        {"#grd_pos", false, nullptr, ckGrdpos},
        {"#grid_pos", false, "#grd_pos"},
        {"#grd_sort", false, nullptr, ckGrdsort},
        {"#grid_sort", false, "#grd_sort"},
        {"#grd_dub", false, nullptr, ckGrddub},
        {"#grid_dub", false, "#grd_dub"},
        {"#xgrd_seg", false, nullptr, ckXgrdseg},
        {"#segxgrd", false, "#xgrd_seg"},
        {"#xgrd_col", false, nullptr, ckXgrdcol},
        {"#xgrdcol", false, "#xgrd_col"},
        {"#xgrd_xcol", false, nullptr, ckXgrdxcol},
        {"#xgrdxcol", false, "#xgrd_xcol"},
        {"#xgrd_data", false, nullptr, ckXgrddata},
        {"#xgrddata", false, "#xgrd_data"},
        {"#xgrd_xdata", false, nullptr, ckXgrdxdata},
        {"#xgrdxdata", false, "#xgrd_xdata"},
        {"#xgrd_calc", false, nullptr, ckXgrdcalc},
        {"#xgrdxcalc", false, "#xgrd_calc"},
        {"#xxgrd_seg", false, nullptr, ckXxgrdseg},
        {"#segxxgrd", false, "#xxgrd_seg"},
        {"#xxgrd_col", false, nullptr, ckXxgrdcol},
        {"#xxgrdcol", false, "#xxgrd_col"},
        {"#xxgrd_xcol", false, nullptr, ckXxgrdxcol},
        {"#xxgrdxcol", false, "#xxgrd_xcol"},
        {"#xxgrd_xxcol", false, nullptr, ckXxgrdxxcol},
        {"#xxgrdxxcol", false, "#xxgrd_xxcol"},
        {"#xxgrd_xdata", false, nullptr, ckXxgrdxdata},
        {"#xxgrdxdata", false, "#xxgrd_xdata"},
        {"#xxgrd_data", false, nullptr, ckXxgrddata},
        {"#xxgrddata", false, "#xxgrd_data"},
        {"#sgrd_seg", false, nullptr, ckSgrdseg},
        {"#sgrdseg", false, "#sgrd_seg"},
        {"#sgrd_node", false, nullptr, ckSgrdnode},
        {"#sgrdnode", false, "#sgrd_node"},
        {"#sgrd_data", false, nullptr, ckSgrddata},
        {"#sgrddata", false, "#sgrd_data"},
        {"#sgrd_hf", false, nullptr, ckSgrdhf},
        {"#sgrdhf", false, "#sgrd_hf"},
        {"#btns_seg", false, nullptr, ckBtnsseg},
        {"#segbtns", false, "#btns_seg"},
        {"#segbuttons", false, "#btns_seg"},
        {"#btns_btn", false, nullptr, ckBtnsbtn},
        {"#segbtn", false, "#btns_btn"},
        {"#segbutton", false, "#btns_btn"},
        {"#dia_seg", false, nullptr, ckDiaseg},
        {"#dia_col", false, nullptr, ckDiacol},
        {"#dia_data", false, nullptr, ckDiadata},
        {"#map_seg", false, nullptr, ckMapseg},
        {"#map_data", false, nullptr, ckMapdata},
        {"#pic_seg", false, nullptr, ckPicseg},
    };
    return table;
}

namespace {

// The user settings section where categories keep their open state.
const QString kOpenCloseSection = QStringLiteral("{E50F2D61-DDF4-4202-A08C-18057315B80D}");

}  // namespace

// Answers by handler constant and not by keyword text. The four handlers are listed by hand, so a
// keyword added to the table answers false here until its handler is added as well.
bool FrmWorkerKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckFrm:
    case ckCout:
    case ckCoutl:
    case ckSrvops:
        return true;
    default:
        return false;
    }
}

// Runs one keyword line by the handler of its table row. Keywords with a case here are called
// directly; the tree, grid, segment and similar families are tried through their own runners in
// the default branch. A new keyword therefore needs a table row and either a case here or a place
// in one of those runners.
void TQyrFrmModule::RunClientKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckFrm:
        FormLine();
        break;
    case ckCout:
        ClientConsoleOut();
        break;
    case ckCoutl:
        ClientConsoleLine();
        break;
    case ckCsave:
        ConsoleSave();
        break;
    case ckSrvops:
        SrvOps();
        break;
    case ckFilter:
        FilterLine();
        break;
    // #save and #cancel share one method; the flag tells them apart, true for saving and false for
    // cancelling.
    case ckSave:
        SaveLine(true);
        break;
    case ckCancel:
        SaveLine(false);
        break;
    case ckXlive:
        RunLiveCode();
        break;
    case ckMsg:
        MessageLine();
        break;
    case ckProgressdlg:
        ProgressDialogLine();
        break;
    case ckProgress:
        ProgressLine();
        break;
    case ckDlg:
        DlgLine();
        break;
    case ckDlgclose:
        DlgCloseLine();
        break;
    case ckBtn:
        ButtonLine();
        break;
    case ckChk:
        CheckBoxLine();
        break;
    case ckEdt:
        EditLine();
        break;
    case ckLbl:
        LabelLine();
        break;
    case ckPage:
        PageLine();
        break;
    case ckPageprim:
        PagePrimLine();
        break;
    case ckPagecat:
        PageCatLine();
        break;
    case ckPageready:
        PageReadyLine();
        break;
    case ckPagexls:
        FInter->ExportPageXls(&NeedPage());
        break;
    case ckPagepdf:
        FInter->ExportPagePdf(&NeedPage());
        break;
    case ckTextline:
        TextLine();
        break;
    case ckLookuplivefill:
        LookupLiveFill();
        break;
    case ckLookupliveclear:
        LookupLiveClear();
        break;
    case ckGrddata:
        GridDataLine();
        break;
    default:
        // Each runner returns whether it took the row, and && stops at the first that did, so one
        // keyword runs in one family at most. NotBuiltYet is reached when all nine have declined,
        // which is what happens to a keyword that has a table row but no code behind it.
        if (!RunTreeKeyword(ARow) && !RunGridKeyword(ARow) && !RunCrossGridKeyword(ARow) &&
            !RunValueListKeyword(ARow) && !RunSegmentKeyword(ARow) && !RunMapKeyword(ARow) && !RunRowKeyword(ARow) &&
            !RunLoaderKeyword(ARow) && !RunNodeGridKeyword(ARow))
            NotBuiltYet();
        break;
    }
}

void TQyrFrmModule::NotBuiltYet()
{
    // Without a reading interpreter the message goes out with an empty position before the colon.
    const TQyrCustomInterpreter* inter = ReaderInter();
    Log(QStringLiteral("E"), (inter ? inter->LineF() : QString()) + QStringLiteral(": not built yet"));
}

// ---------------------------------------------------------------------------
// #frm and its layouts

void TQyrFrmModule::SetFormViews(IQyrFormViews* AViews)
{
    // The views in use drop their references to the tree, page and memos before they are replaced.
    // With flNone nothing has been built in them, so there is nothing to clear.
    if (FViews && FLayout != TQyrFormLayout::flNone)
        FViews->ClearForm();
    if (AViews) {
        // Kept as a plain pointer: the caller still owns these views and must keep them alive
        // until another call replaces them.
        FViews = AViews;
    } else {
        // Passing null falls back to headless views, created at the first such call and kept for
        // later ones. FViews is thus set after either branch, which matters because ClearForm and
        // the Build methods use it without a check.
        if (!FOwnViews)
            FOwnViews = std::make_unique<TQyrHeadlessFormViews>();
        FViews = FOwnViews.get();
    }
    // The new views show nothing yet, so the layout counts as none until the next #frm builds one.
    FLayout = TQyrFormLayout::flNone;
}

// Takes the whole form down in an order that matters: loaders stop first, then the views release
// their references, then the plain pointers into the page and tree are dropped, and last the page
// and tree themselves are retired. Done the other way round, a loader or a view could reach an
// object that has gone. Everything here must cope with being empty, since #frm calls this before
// the first form too.
void TQyrFrmModule::ClearForm()
{
    // No loader may write into the page or tree that go now.
    StopLoaders();
    // The views let go of the models before the models go.
    FViews->ClearForm();
    FLayout = TQyrFormLayout::flNone;
    // In the console and live layouts this points at the memo FOwnConsole holds, so it is nulled
    // before that memo is freed three lines on.
    FConsoleMemo = nullptr;
    FConsoleBehind = false;
    FOwnConsole.reset();
    FCommandMemo.reset();
    FCheckMemo.reset();
    // From here to FOldSelectedNode are plain pointers that own nothing. Any left standing would
    // outlive its target; FLastSeg, for one, would let a later #text_line write into a segment of
    // the old page.
    FLastPrim = nullptr;
    FLastCat = nullptr;
    FLastSeg = nullptr;
    FCellCalcGrid = nullptr;
    FLiveCell = nullptr;
    FLiveLookupHelper = nullptr;
    // A node still waiting to be selected belongs to the old tree. Were it kept, the end of the
    // command would hand it to the new tree's SetSelected.
    FTreeSelectNode = nullptr;
    FBeforeSelected = nullptr;
    FLast = nullptr;
    FLastExpanded = nullptr;
    FSpecialNode = nullptr;
    FNode = nullptr;
    FOldSelectedNode = nullptr;
    FTreeNodeList.clear();
    // With the list empty, -1 is the position that stands on no entry.
    FTreeNodeListPointer = -1;
    FTreeDefNodes.clear();
    FEditList.clear();
    FCompList.clear();
    if (FPage) {
        // Code of the page may still run (see FRetiredPages): emptied now,
        // freed later.
        FPage->Clear();
        // Moving the pointer out also leaves FPage null, so from here on the module counts as
        // having no page, while the object lives on until DoModuleEvent empties the retired list.
        FRetiredPages.push_back(std::move(FPage));
    }
    if (FTree) {
        // Its nodes no longer concern the module, nor its events the form.
        FTree->OnNodeFreed = nullptr;
        // The retired tree is freed at the start of a later command, when a new tree may already
        // be in place. With the callbacks gone, the old one's end cannot disturb the module's
        // pointers to the new one.
        FTree->OnSelect = nullptr;
        FTree->OnOpenClose = nullptr;
        FRetiredTrees.push_back(std::move(FTree));
    }
    FPageFailed.clear();
    FHintText.clear();
}

// Starts a form: the old one goes first, whatever layout is asked for, then caption, filter and
// log setting are read, and last the layout is built. The text of y picks the layout without
// regard to case, and a line without y gives a tree beside a page. Any other text matches no
// branch, so the form stays empty and FLayout stays flNone.
void TQyrFrmModule::FormLine()
{
    ClearForm();
    const QString caption = ParamStringReplaced(QStringLiteral("c"), QStringLiteral("unnamed form"));
    if (FInter)
        FInter->DoCaption(caption);
    const QString layout = ParamStringLower(QStringLiteral("y"), QStringLiteral("treepage"));
    FFilterStatement = ParamString(QStringLiteral("flt"), QString());
    if (FInter)
        FInter->SetLogHideCommand(ParamBooleanReplaced(QStringLiteral("lhc"), false));
    if (layout == u"treepage")
        BuildTreePage(false);
    else if (layout == u"treeoverpage")
        BuildTreePage(true);
    else if (layout == u"page")
        BuildPage();
    else if (layout == u"console")
        BuildConsole();
    else if (layout == u"live")
        BuildLive();
}

// Connects the page in FPage to the module, so it must run after FPage is set and, as both callers
// do, before the views receive the page. The callbacks capture the module and not the page, and
// ClearForm leaves them on a retired page; the module therefore has to outlive its pages, the
// retired ones included.
void TQyrFrmModule::WirePage()
{
    TQyrPage& page = *FPage;
    // Clearing the page stops loaders of the segment scope, a narrower set than the plain
    // StopLoaders call in ClearForm, because here the tree stays in place.
    page.OnBeforeClear = [this] { StopLoaders(TLoaderScope::lsSegments); };
    // Grids with a cache key go there when #page_fill clears the page.
    page.SetDataCache(FInter && FInter->Context() ? FInter->Context()->DataCache() : nullptr);
    page.AfterEdit = [this](const TQyrPageParents& s, QString& t, bool& a, const QString& c, bool ch) {
        PageAfterEdit(s, t, a, c, ch);
    };
    page.OnCellCalc = [this](const TQyrPageParents& s, QString& t, bool& a, const QString& c, bool ch) {
        PageCellCalc(s, t, a, c, ch);
    };
    page.OnSegButtonClick = [this](const TQyrPageParents& s) { PageSegButtonClick(s); };
    page.OnStatus = [this](TQyrPage* p, TQyrGridStatus st) { PageStatus(p, st); };
    page.OnLinkClick = [this](const TQyrPageParents& s, const QString& c) { PageLinkClick(s, c); };
    page.OnFillLookupLiveEvent = [this](TQyrPage* p, TQyrComboHelper* h, TQyrSgCell* c) { PageFillLookupLive(p, h, c); };
    page.OnOpenClose = [this](const TQyrPageParents& s) { PageOpenClose(s); };
    page.OnCellButton = [this](const TQyrPageParents& s) { PageCellButton(s); };
    // A null button counts as an empty hint, which HintMouseEnter stores but does not show.
    page.OnHintMouseEnter = [this](const TQyrPageButton* b) { HintMouseEnter(b ? b->Hint : QString()); };
    page.OnHintMouseLeave = [this](const TQyrPageButton*) { HintMouseLeave(); };
}

// Builds both tree layouts; AStacked puts the tree over the page instead of beside it. The module
// owns the tree, page and hidden memo, and the views get references to them, which is why
// ClearForm has the views let go first. Tree and page are wired before they are handed over, so
// their events already reach the module when the views begin to use them.
void TQyrFrmModule::BuildTreePage(bool AStacked)
{
    // The tree's share of the form, 300 when the line does not give w.
    const int size = ParamInteger(QStringLiteral("w"), 300);
    // A request and not the refresh itself: DoModuleEvent carries it out once, after the command
    // has ended and the form has been filled.
    FRefreshDocks = true;
    FTree = std::make_unique<TQyrTree>();
    WireTree();
    FCheckMemo = std::make_unique<TQyrMemo>();
    FCheckMemo->Visible = false;
    FPage = std::make_unique<TQyrPage>();
    WirePage();
    // Only the tree-and-page layouts have segment header buttons.
    FPage->OnHeaderButtonClickedEvent = [this](const TQyrPageParents& s, QChar b) { PageHeaderButtonClicked(s, b); };
    FLayout = AStacked ? TQyrFormLayout::flTreeOverPage : TQyrFormLayout::flTreePage;
    FViews->BuildTreePage(AStacked, size, *FTree, *FPage, *FCheckMemo);
    if (FInter)
        FInter->SetIsConsole(false);
}

void TQyrFrmModule::BuildPage()
{
    // Set before the right is checked, yet harmless when the right is missing: FLayout is then
    // flNone, and DoModuleEvent skips the refresh and resets the flag.
    FRefreshDocks = true;
    const QString right = ParamStringLower(QStringLiteral("r"), QStringLiteral("frm"));
    // For a page any right other than brNone is enough, whereas the console and live layouts ask
    // for brWrite. Without it execution is broken off and the method returns before FPage and
    // FLayout are set, so no half-built form is left.
    if (FInter && FInter->GetRightOfDef(right) == QyrRight::brNone) {
        if (FExecInter)
            FExecInter->ExecutionBreak();
        return;
    }
    FPage = std::make_unique<TQyrPage>();
    WirePage();
    FLayout = TQyrFormLayout::flPage;
    FViews->BuildPage(*FPage);
    // Held for Return2Tab, which runs it when the user comes back to a form that has a page but no
    // tree. ClearForm does not reset it; a new page layout overwrites it here, with an empty text
    // if prc is missing.
    FPageRefreshCommand = ParamString(QStringLiteral("prc"), QString());
    if (FInter)
        FInter->SetIsConsole(false);
}

// The memo is created and shown before the right is checked, so that the refusal has a console to
// appear in.
void TQyrFrmModule::BuildConsole()
{
    FOwnConsole = std::make_unique<TQyrMemo>();
    FConsoleMemo = FOwnConsole.get();
    FLayout = TQyrFormLayout::flConsole;
    FViews->BuildConsole(*FConsoleMemo);
    const QString right = ParamStringLower(QStringLiteral("r"), QStringLiteral("frm"));
    // The console runs commands, so a right to read is not enough: anything other than brWrite
    // breaks off execution.
    if (FInter && FInter->GetRightOfDef(right) != QyrRight::brWrite) {
        if (FExecInter)
            FExecInter->ExecutionBreak();
        FConsoleMemo->Append(QStringLiteral("No execution right"));
    }
    // Console is the one layout here that sets this to true; the tree, page and live layouts set
    // it to false.
    if (FInter)
        FInter->SetIsConsole(true);
    // The user is asked to confirm before the rest of the command runs, and a No breaks off
    // execution. Setting ncd on the #frm line leaves the question out.
    if (!ParamBooleanReplaced(QStringLiteral("ncd"), false)) {
        TQyrCustomInterpreter* inter = ReaderInter();
        // Title and question come from the interpreter's $T function, and both are empty if there
        // is no reading interpreter.
        const QString title = inter ? inter->ReplaceFunctions(QStringLiteral("$T(confirmation)")) : QString();
        const QString text = inter ? inter->ReplaceFunctions(QStringLiteral("$T(console_confirmation)")) : QString();
        if (!AskYesNo(title, text) && FInter)
            FInter->ExecutionBreak();
    }
}

// Two memos make up this layout: an editable one for the code and a console for its output. The
// console sits in the same members as in the console layout, so #cout, #coutl, #csave and
// ClearConsole work here without a case of their own.
void TQyrFrmModule::BuildLive()
{
    FCommandMemo = std::make_unique<TQyrMemo>();
    FCommandMemo->ReadOnly = false;
    FOwnConsole = std::make_unique<TQyrMemo>();
    FConsoleMemo = FOwnConsole.get();
    // This struct is a local that just carries pointers and callbacks to the views. The memos
    // behind the pointers stay with the module until ClearForm frees them.
    TQyrLiveWindow live;
    live.CommandMemo = FCommandMemo.get();
    live.Console = FConsoleMemo;
    live.OnExecute = [this] { RunLiveCode(); };
    live.OnClear = [this] { ClearConsole(); };
    FLayout = TQyrFormLayout::flLive;
    FViews->BuildLive(live);
    const QString right = ParamStringLower(QStringLiteral("r"), QStringLiteral("frm"));
    if (FInter && FInter->GetRightOfDef(right) != QyrRight::brWrite) {
        if (FExecInter)
            FExecInter->ExecutionBreak();
        FConsoleMemo->Append(QStringLiteral("No execution right."));
        // The window stays open with its message, but its execute control is switched off.
        FViews->SetLiveExecuteEnabled(false);
    }
    if (FInter)
        FInter->SetIsConsole(false);
}

// Hooks the return to the form's tab after the base class has registered the module. The callback
// captures this and ignores the interpreter it is given.
void TQyrFrmModule::RegisterModule(TQyrInterpreter* AInter)
{
    TQyrInterpreterCustomModule::RegisterModule(AInter);
    if (AInter)
        AInter->OnReturn2Tab = [this](TQyrCustomInterpreter*) { Return2Tab(); };
}

void TQyrFrmModule::Return2Tab()
{
    // Off unless the last #page line set rar, so a form does not refresh on return unless it asks
    // to.
    if (!FGridRefreshAfterReturn)
        return;
    QString command;
    // The tree comes first: with a tree the selected node's command is run again, which refills
    // the page for that node, and the page's own command is not looked at. With no node selected
    // the command stays empty and nothing runs.
    if (FTree) {
        if (FTree->Selected())
            command = FTree->Selected()->GetSelectionCommand();
    } else if (FPage) {
        command = FPageRefreshCommand;
    }
    if (!command.isEmpty())
        RunInNewLevel(command);
}

// Does the work that must wait for the edges of a command. Before one starts, retired pages and
// trees are freed; after it ends, put-off console lines are shown, the docks are refreshed and the
// node marked for selection is selected. Commands can nest, so these events may also arrive while
// an outer command is still running.
void TQyrFrmModule::DoModuleEvent(TQyrInterpreter* AInter, TQyrInterpreterEvent AEvent, const QString& AText)
{
    TQyrInterpreterCustomModule::DoModuleEvent(AInter, AEvent, AText);
    if (AEvent == TQyrInterpreterEvent::ieBeforeExec) {
        // A node marked by an earlier command must not be selected at the end of this one.
        // Commands of other interpreters leave the mark alone, and the check after execution is
        // limited to FInter in the same way.
        if (AInter == FInter)
            FTreeSelectNode = nullptr;
        // A page event can itself run a command, and that command may have replaced the page.
        // Freeing the page while its event is still on the stack would pull the object from under
        // the running code, so the lists wait until no page event is open.
        if (FPageEventDepth == 0) {
            FRetiredPages.clear();
            FRetiredTrees.clear();
        }
    } else if (AEvent == TQyrInterpreterEvent::ieAfterExec) {
        // #cout shows its lines at intervals, so the last ones of a command may not be on screen
        // yet; this shows them.
        if (FConsoleBehind && FConsoleMemo) {
            FConsoleBehind = false;
            FConsoleMemo->Changed();
        }
        if (FRefreshDocks) {
            if (FLayout != TQyrFormLayout::flNone)
                FViews->RefreshDocks();
            FRefreshDocks = false;
        }
        if (FTreeSelectNode && FTree && AInter == FInter) {
            TQyrTreeNode* node = FTreeSelectNode;
            // Cleared before the selection, since selecting a node can run a command that comes
            // through here again. The nested pass then finds nothing marked and does not select
            // the node a second time.
            FTreeSelectNode = nullptr;
            FTree->SetSelected(node);
        }
    }
}

void TQyrFrmModule::HintMouseEnter(const QString& AHint)
{
    FHintText = AHint;
    if (!AHint.isEmpty())
        FViews->ShowHint(AHint);
}

void TQyrFrmModule::HintMouseLeave()
{
    // An empty text takes the hint off the screen. FHintText keeps the last hint until ClearForm
    // empties it.
    FViews->ShowHint(QString());
}

void TQyrFrmModule::RunLiveCode()
{
    // The command memo is created by BuildLive, so in the other layouts #xlive_F9 does nothing.
    if (!FCommandMemo || !FInter)
        return;
    FInter->ExecuteCode(FCommandMemo->Lines());
}

void TQyrFrmModule::ClearConsole()
{
    if (FConsoleMemo)
        FConsoleMemo->Clear();
}

// ---------------------------------------------------------------------------
// Console

namespace {

// The parameters of a #cout line as views into its text, with $-functions
// replaced only in values that hold any: the console takes lines by the
// hundred thousand, and most parameters are plain. Reads as the module's
// parameter readers do.
class TConsoleParams
{
public:
    // Takes its own copy of the line text, which Qt shares and does not duplicate. The interpreter
    // is a plain pointer and may be null, in which case values are used without replacing.
    TConsoleParams(TQyrCustomInterpreter* AInter, const QString& ALineP) : FInter(AInter), FLineP(ALineP) {}

    // Missing: ADefault as it stands.
    QString Replaced(QStringView AName, const QString& ADefault) const
    {
        QStringView value;
        if (!QyrFindParamView(Cache(), FLineP, AName, value))
            return ADefault;
        return Replace(value);
    }
    bool Boolean(QStringView AName, bool ADefault) const
    {
        QStringView value;
        if (!QyrFindParamView(Cache(), FLineP, AName, value))
            return ADefault;
        // A parameter that is present decides by its text alone: one that does not read as true
        // gives false, even where ADefault is true.
        return IsTrueText(Replace(value));
    }
    int Integer(QStringView AName, int ADefault) const
    {
        QStringView value;
        if (!QyrFindParamView(Cache(), FLineP, AName, value))
            return ADefault;
        // Text that is not a number gives the default as well, so a bad value and a missing one
        // come out the same.
        return StrToIntDef(Replace(value), ADefault);
    }
    // Gives the value as written, without replacing functions. The view points into this object's
    // copy of the line and must not be used after the object has gone.
    bool Find(QStringView AName, QStringView& AValue) const { return QyrFindParamView(Cache(), FLineP, AName, AValue); }
    // The root's line cache answers a line it holds from its index.
    const TQyrLineCache* Cache() const { return FInter ? FInter->LineCacheIfAny() : nullptr; }
    QString Replace(QStringView AText) const
    {
        if (!FInter || !AText.contains(u'$'))
            return AText.toString();
        return FInter->ReplaceFunctions(AText.toString());
    }

private:
    TQyrCustomInterpreter* FInter;
    // Holds the text the views point into, even when replacing runs lines.
    const QString FLineP;
};

}  // namespace

// Adds one line to the console: it reads the limits, finds the text, puts time and label before
// it, appends it, cuts the list back to its limit and then shows it or puts that off. It writes
// straight into the memo's list, so the memo learns of new lines only when Changed is called,
// here, at the end of the command or in #csave.
void TQyrFrmModule::ClientConsoleOut()
{
    const TConsoleParams params(ReaderInter(), CurrentLineP());
    if (!params.Boolean(u"cnd", true) || !FConsoleMemo)
        return;
    // Without m there is in effect no limit, as no list here reaches the largest int.
    const int maxLines = params.Integer(u"m", std::numeric_limits<int>::max());
    const int keepFirst = params.Integer(u"md", 0);
    // Clearing comes before the append, so the new line is the first one in the emptied console.
    if (params.Boolean(u"clr", false))
        FConsoleMemo->Lines().clear();
    // The text as a view: into the line when nothing is replaced, else into
    // the holder; cn first, else c with its functions replaced twice and the
    // trailing blanks and control characters cut.
    QString holder = params.Replaced(u"cn", QString());
    QStringView text = holder;
    // An empty cn counts as a missing one, so c is used for both. A cn that has text is taken as
    // it is, without the trimming that c gets.
    if (holder.isEmpty()) {
        if (!params.Find(u"c", text)) {
            holder = QStringLiteral("#cout, Parameter c nicht gesetzt");
            text = holder;
        } else if (text.contains(u'$')) {
            // The second pass resolves functions that appear in the result of the first. Assigning
            // holder gives it a new buffer, so the view has to be set to it again.
            holder = params.Replace(params.Replace(text));
            text = holder;
        }
        // Codes below 33 take in the blank (32), tab, CR and LF. Cutting the view copies no text.
        while (!text.isEmpty() && text.back().unicode() < 33)
            text.chop(1);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString line;
    if (params.Boolean(u"wts", false)) {
        // If the view still covers the whole holder, the line shares the holder's text; if it
        // points into the parameter line or has been trimmed, a new string is made.
        line = text.data() == holder.constData() && text.size() == holder.size() ? holder : text.toString();
    } else {
        QStringView label = u"I";
        // If y is missing the label stays I. A given label is used as written, without replacing
        // functions.
        params.Find(u"y", label);
        // "hh:mm:ss   LABEL   TEXT", written in place.
        const QString& stamp = ConsoleTimeStamp(now);
        line = QString(stamp.size() + label.size() + text.size() + 6, Qt::Uninitialized);
        QChar* out = line.data();
        for (const QStringView part : {QStringView(stamp), QStringView(u"   "), label, QStringView(u"   "), text})
            out = std::copy(part.begin(), part.end(), out);
    }
    QStringList& lines = FConsoleMemo->Lines();
    lines.append(std::move(line));
    // The first md lines stay; the newest fill the rest up to m lines.
    const qsizetype keep = qMax<qsizetype>(maxLines, keepFirst);
    // With m=1000 and md=100 the 1001st line makes size exceed keep by one, and the line at index
    // 100 goes: the first 100 stay and the newest 900 follow. If md is the larger, say m=10 and
    // md=50, keep is 50 and from the 51st line on the new line itself is removed. A negative md
    // switches the cutting off.
    if (lines.size() > keep && keepFirst >= 0 && keepFirst < lines.size()) {
        // Room for twice the kept lines: the list then moves its lines to
        // the front once per m lines, not on every line.
        if (keep < (1 << 20) && lines.capacity() < 2 * keep)
            lines.reserve(2 * keep);
        // The second operand of qMin stops the removal at the end of the list, so the lines before
        // keepFirst are not touched.
        lines.remove(keepFirst, qMin(lines.size() - keep, lines.size() - keepFirst));
    }
    // A person sees the console at most three times a second while lines
    // pour in, and all of it when the command ends.
    if (now - FLastConsoleRefresh > 333) {
        FLastConsoleRefresh = now;
        FConsoleBehind = false;
        FConsoleMemo->Changed();
    } else {
        // Tells DoModuleEvent to show the rest when the command ends. Without the mark, lines
        // added within 333 ms of the last refresh would stay unseen until another line came.
        FConsoleBehind = true;
    }
}

const QString& TQyrFrmModule::ConsoleTimeStamp(qint64 ANow)
{
    // Formatted once a second (local and universal seconds turn together):
    // lines may pour in by the hundred thousand.
    const qint64 second = ANow / 1000;
    // Returns a reference to the member, so its text changes with the first call in a later
    // second; the caller copies it into the line at once.
    if (second != FStampSecond) {
        FStampSecond = second;
        FStampText = FormatDateTime(QStringLiteral("hh:nn:ss"), Now());
    }
    return FStampText;
}

void TQyrFrmModule::ClientConsoleLine()
{
    // The whole rest of the line is the text, not a list of parameters, and it gets neither time
    // nor label nor the m and md limits of #cout. Functions are replaced before the console is
    // looked for, so they run even when there is none.
    const QString text = TrimRight(ReaderInter()->ReplaceFunctions(CurrentLineP()));
    if (FConsoleMemo)
        FConsoleMemo->Append(text);
}

void TQyrFrmModule::ConsoleSave()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true) || !FConsoleMemo)
        return;
    const QString fileName = Trim(ParamStringReplaced(QStringLiteral("fn"), QString()));
    if (fileName.isEmpty())
        return;
    // #cout may have added lines without telling the memo, so this is done before the text is read
    // for saving.
    FConsoleMemo->Changed();
    QFile file(fileName);
    // An existing file is overwritten. Qt's text mode is left out, so the line ends are written
    // exactly as they stand in the memo's text on every platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Log(QStringLiteral("E"), QStringLiteral("#csave: cannot write ") + fileName + QStringLiteral(": ") +
                                     file.errorString());
        return;
    }
    // UTF-8, one console line a line, each ended by CR LF.
    file.write(FConsoleMemo->Text().toUtf8());
}

void TQyrFrmModule::TextLine()
{
    // The line goes unchanged to the segment defined last. Outside a segment, such as right after
    // #page or #page_cat, it is dropped without a message.
    if (FLastSeg)
        FLastSeg->AddLineUnchanged(CurrentLineP());
}

// ---------------------------------------------------------------------------
// Page skeleton

TQyrPage& TQyrFrmModule::NeedPage()
{
    if (!FPage) {
        const TQyrCustomInterpreter* inter = ReaderInter();
        Log(QStringLiteral("E"), (inter ? inter->LineF() : QString()) + QStringLiteral(": the layout has no page"));
    }
    return *FPage;
}

// Starts the content of a page anew while keeping the page object, its wiring and its place in the
// views, unlike ClearForm, which retires the object. Pointers to the old divisions, categories and
// segments are dropped before the page is cleared, so none is left pointing at freed parts.
void TQyrFrmModule::PageLine()
{
    TQyrPage& page = NeedPage();
    FLiveCell = nullptr;
    FLiveLookupHelper = nullptr;
    FGridObjectList.clear();
    FLastPrim = nullptr;
    FLastCat = nullptr;
    FLastSeg = nullptr;
    page.CheckList.Clear();
    page.Clear();
    FPageName = ParamString(QStringLiteral("n"), QString());
    // These settings belong to the page being built and are read again for each #page line, so a
    // parameter left out switches back to its default instead of keeping the value of the page
    // before.
    FGridRefreshAfterSave = ParamBooleanReplaced(QStringLiteral("ras"), false);
    FGridRefreshAfterReturn = ParamBooleanReplaced(QStringLiteral("rar"), false);
    FPageBeforeSaveCommand = ParamStringReplaced(QStringLiteral("bsc"), QString());
    FPageAfterSaveCommand = ParamStringReplaced(QStringLiteral("asc"), QString());
    // Two kinds have a name; a missing y or any other text gives an ordinary page.
    const QString kind = ParamStringLower(QStringLiteral("y"), QString());
    if (kind == u"dashhor")
        page.PageKind = TQyrPageKind::pkDashHor;
    else if (kind == u"dashvert")
        page.PageKind = TQyrPageKind::pkDashVert;
    else
        page.PageKind = TQyrPageKind::pkPage;
    // Without tac the tab keeps the caption it has.
    const QString tabCaption = ParamStringReplaced(QStringLiteral("tac"), QString());
    if (!tabCaption.isEmpty() && FInter)
        FInter->NeedInfo(QStringLiteral("settabcaption"), tabCaption);
}

void TQyrFrmModule::PagePrimLine()
{
    TQyrPage& page = NeedPage();
    TQyrPagePrimaryDiv* division = page.PrimaryDivs()->Add();
    // A division sizes itself unless the line says otherwise, and its size defaults to -1; a
    // category does not size itself by default and gets 120.
    division->AutoSize = ParamBooleanReplaced(QStringLiteral("as"), true);
    division->SetSize(float(ParamIntegerReplaced(QStringLiteral("sz"), -1)));
    division->LineP = CurrentLineP();
    // The #page_cat lines that follow add to this division. The last category is forgotten because
    // it belongs to the division before.
    FLastPrim = division;
    FLastCat = nullptr;
}

// Adds a category to the division defined last, so #page_prim has to come first. Its open state
// comes from the user's settings if the line has a key in oci, and otherwise from the parameter o.
void TQyrFrmModule::PageCatLine()
{
    NeedPage();
    if (!FLastPrim)
        Log(QStringLiteral("E"), ReaderInter()->LineF() + QStringLiteral(": no division yet (#page_prim missing)"));
    TQyrPageCategory* category = FLastPrim->Categories()->Add();
    category->AutoSize = ParamBooleanReplaced(QStringLiteral("as"), false);
    category->SetSize(float(ParamIntegerReplaced(QStringLiteral("sz"), 120)));
    category->SetCaption(ParamStringReplaced(QStringLiteral("c"), QString()));
    const QString openCloseKey = ParamStringReplaced(QStringLiteral("oci"), QString());
    category->LineP = CurrentLineP();
    FLastCat = category;
    // A new category starts without a segment; otherwise a #text_line here would still go into the
    // last segment of the category before.
    FLastSeg = nullptr;
    bool opened;
    if (!openCloseKey.isEmpty()) {
        // A key never stored reads as open.
        const QString stored =
            UserSettings() ? UserSettings()->ReadString(kOpenCloseSection, openCloseKey, QStringLiteral("O"))
                           : QStringLiteral("O");
        // O alone means open, and any other stored text closes the category. With a key the
        // parameter o is not read at all.
        opened = stored == u"O";
    } else {
        opened = ParamBooleanReplaced(QStringLiteral("o"), true);
    }
    category->SetOpened(opened);
    // Set after opening, so building the page stores nothing; a person's
    // opening or closing stores the state from now on.
    category->OpenCloseIni = openCloseKey;
}

// Ends the building of a page that #page started; rs is passed on as the relayout flag.
void TQyrFrmModule::PageReadyLine()
{
    NeedPage();
    PageReady(ParamBooleanReplaced(QStringLiteral("rs"), false));
}

// Sizes are set first, then the open and closed state is applied and the cells are calculated, and
// the views are told when all that is done. FPage is used without a check, so a caller must make
// sure there is a page, as PageReadyLine does through NeedPage.
void TQyrFrmModule::PageReady(bool ARelayout)
{
    TQyrPage& page = *FPage;
    page.SetAutoSize();
    page.RefreshOpenClose();
    page.RecalcCells();
    // In the page layout the views are told not to relayout even if it was asked for. The Resize
    // below goes by ARelayout itself, so there it is skipped all the same.
    FViews->PageReady(ARelayout && FLayout != TQyrFormLayout::flPage);
    if (!ARelayout)
        page.Resize();
}

void TQyrFrmModule::PageOpenClose(const TQyrPageParents& ASender)
{
    TQyrPageCategory* category = ASender.Category;
    // The key is empty for a category without oci and also while PageCatLine is still setting its
    // first state, so neither case writes to the settings.
    if (!category || category->OpenCloseIni.isEmpty() || !UserSettings())
        return;
    // Uses the section, key and letters that PageCatLine reads, so the next build of the page
    // finds the category as the user left it.
    UserSettings()->WriteString(kOpenCloseSection, category->OpenCloseIni,
                               category->Opened() ? QStringLiteral("O") : QStringLiteral("C"));
}
