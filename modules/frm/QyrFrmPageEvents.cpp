// The form module's page events: segment buttons, the page status with its
// checks, edits, calculated cells, cell buttons, links, header buttons, live
// lookups and opened or closed categories; and #filter and the live lookup
// keywords that serve them.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrText.h"
#include "base/StringIniFile.h"
#include "data/DataMain.h"
#include "interp/QyrModuleContext.h"
#include "data/QyrComboHelper.h"
#include "pages/QyrMemo.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "pages/QyrTree.h"

namespace {

// Sets a module's row and column markers for the time of one event and
// puts them back to -1 however the event ends.
class TMarkerScope
{
public:
    // The scope holds references, so both markers must outlive it. Since the end writes -1 and not
    // the earlier values, an inner scope over the same pair would leave the rest of the outer
    // event with -1.
    TMarkerScope(int& ARow, int& ACol, int ARowValue, int AColValue) : FRow(ARow), FCol(ACol)
    {
        FRow = ARowValue;
        FCol = AColValue;
    }
    ~TMarkerScope()
    {
        FRow = -1;
        FCol = -1;
    }
    TMarkerScope(const TMarkerScope&) = delete;
    TMarkerScope& operator=(const TMarkerScope&) = delete;

private:
    int& FRow;
    int& FCol;
};

// Only the first character decides, with no trimming: "1", "10", "Ja" and "yes" count as true,
// while "0", "true", " 1" and an empty text count as false.
bool IsTrue(const QString& AText)
{
    return !AText.isEmpty() && QStringLiteral("1JjYy").contains(AText.at(0));
}

}  // namespace

// A settings file held by the module itself wins over the one of the data module. The result is
// null when neither can be reached, so callers have to test it.
TStringIniFile* TQyrFrmModule::UserSettings() const
{
    if (FUserSettings)
        return FUserSettings;
    TdataMain* data = FInter ? Context().Data() : nullptr;
    return data ? data->UserIni() : nullptr;
}

bool TQyrFrmModule::AskYesNo(const QString& ATitle, const QString& AText)
{
    return Context().UserInterface().AskYesNo(ATitle, AText);
}

void TQyrFrmModule::RunInNewLevel(const QString& ACommand)
{
    TQyrInterpreterLevel::ExecInNewLevel(ACommand, FExecInter, FInter);
}

// ---------------------------------------------------------------------------
// Segment buttons, status and checks

void TQyrFrmModule::PageSegButtonClick(const TQyrPageParents& ASender)
{
    if (!ASender.SegButton || !FInter)
        return;
    const QString lineP = ASender.SegButton->LineP;
    const QString command = TextParamStringReplaced(lineP, QStringLiteral("cmd"), QString());
    // Both texts are replaced before the question is asked, so functions inside cmd have already
    // run when the answer is no; only the command itself is held back.
    const QString question = TextParamStringReplaced(lineP, QStringLiteral("cnf"), QString());
    if (!Trim(question).isEmpty()) {
        const QString title = Context().Data() ? Context().Data()->ProgName() : QString();
        if (!AskYesNo(title, question))
            return;
    }
    FInter->CommandOnTimer(command);
}

void TQyrFrmModule::PageStatus(TQyrPage* ASender, TQyrGridStatus AStatus)
{
    // Checks replace functions through the running line's interpreter; the
    // root stands in when the event comes from a person.
    TExecInterScope scope(this, FExecInter ? FExecInter : FInter);
    // Only gsChanged triggers the checks. A failed error check swaps the status before anything
    // below reads it, so the tree, the controls and the page buttons all follow gsCheckFailed.
    if (AStatus == TQyrGridStatus::gsChanged && !RunPageChecks())
        AStatus = TQyrGridStatus::gsCheckFailed;
    // The tree is enabled in gsBrowse alone, so it stays disabled while the page holds changes or
    // a check has failed.
    if (FTree)
        FTree->Enabled = AStatus == TQyrGridStatus::gsBrowse;
    EnableControls(AStatus);
    // The sender may be null; the module's own page then supplies the buttons.
    TQyrPage* page = ASender ? ASender : FPage.get();
    if (page) {
        for (const std::shared_ptr<TQyrPageButton>& button : page->PageButtons())
            button->OpEnabled(AStatus);
    }
    if (FTree && FTree->OnRepaint)
        FTree->OnRepaint();
}

// Returns false only when a check of type ctError fails. A failed ctWarning is listed in
// FPageFailed but lets the page pass; a failed check of another type only gets its Failed mark.
bool TQyrFrmModule::RunPageChecks()
{
    // While checks are paused the page counts as passed, and the messages of the last run stay in
    // FPageFailed.
    if (FPageCheckPause || !FPage)
        return true;
    FPageFailed.clear();
    bool result = true;
    TQyrCustomInterpreter* inter = ReaderInter();
    TQyrStringList& checks = FPage->CheckList;
    for (int i = 0; i < checks.Count(); ++i) {
        TQyrCheck* check = checks.ObjectAs<TQyrCheck>(i);
        if (!check)
            continue;
        // Reset before the condition is tested, so a check that no longer applies loses the mark
        // of an earlier run.
        check->Failed = false;
        // Condition says whether the check applies, Check whether it holds. With Condition "1" and
        // Check "0" it fails; with Condition "0" it is skipped and the functions in Check are not
        // run.
        if (!IsTrue(inter->ReplaceFunctions(check->Condition)) || IsTrue(inter->ReplaceFunctions(check->Check)))
            continue;
        check->Failed = true;
        if (check->CheckType == TQyrCheckType::ctWarning || check->CheckType == TQyrCheckType::ctError)
            FPageFailed.append(QStringLiteral("- ") + inter->ReplaceFunctions(check->Caption) + QStringLiteral("\r\n"));
        if (check->CheckType == TQyrCheckType::ctError)
            result = false;
    }
    if (FCheckMemo)
        ShowPageFailed();
    return result;
}

void TQyrFrmModule::ShowPageFailed()
{
    if (!FCheckMemo)
        return;
    FCheckMemo->Visible = !FPageFailed.isEmpty();
    QStringList lines;
    // RunPageChecks ends each entry with a line break; it is cut off here because each entry
    // becomes a memo line of its own.
    for (const QString& entry : FPageFailed)
        lines.append(TrimRight(entry));
    FCheckMemo->SetLines(lines);
    FViews->ShowCheckMemo(*FCheckMemo);
}

// ---------------------------------------------------------------------------
// Cells

void TQyrFrmModule::PageAfterEdit(const TQyrPageParents& ASender, QString& AText, bool&, const QString&, bool AChanged)
{
    if (!AChanged || !FPage || !FInter)
        return;
    // Edits made by the commands below raise no AfterEdit of their own: the
    // handler stays detached until it returns, also through an exception.
    if (FInAfterEdit)
        return;
    TPageEventScope eventScope(FPageEventDepth);
    // Kept to find out after the change command whether the module still has the same page; until
    // that comparison it must not be used.
    TQyrPage* page = FPage.get();
    struct TDetach
    {
        bool& Flag;
        explicit TDetach(bool& AFlag) : Flag(AFlag) { Flag = true; }
        ~TDetach() { Flag = false; }
    } detach(FInAfterEdit);

    TQyrSgCell* cell = ASender.Cell;
    TQyrTreeNode* node = FTree ? FTree->Selected() : nullptr;
    // An edit in a value list that belongs to the selected node's table is copied into that node,
    // so that its caption follows before the command runs.
    if (node && cell && ASender.Segment && ASender.Segment->SegmentType() == TQyrPageSegmentType::stValueList) {
        if (node->GetTableName() == ASender.Segment->GetDataTable(0)) {
            bool written = false;
            // In the node's Additional section k, c1 and c2 hold field names, not values. If c1 is
            // "title" and the edited cell's field is "title", the new text goes to the entry
            // "title" of the Data section.
            for (const QString& key : {QStringLiteral("k"), QStringLiteral("c1"), QStringLiteral("c2")}) {
                const QString field = node->GetNodeValue(QStringLiteral("Additional"), key, QString());
                if (!field.isEmpty() && field == cell->DataFieldName()) {
                    node->Ini().WriteString(QStringLiteral("Data"), field, ReaderInter()->ReplaceFunctions(AText));
                    written = true;
                }
            }
            if (written)
                node->SetText(node->GetCaption());
        }
        FInter->DebugNodeIni(&node->Ini());
    }
    // The cell's own change command takes precedence; the column's command serves only cells
    // without one.
    QString command = cell ? cell->ChangeCommand() : QString();
    if (command.isEmpty() && ASender.Column)
        command = ASender.Column->CellChangeCommand;
    if (!command.isEmpty()) {
        TMarkerScope markers(FChangeRow, FChangeCol, ASender.Row ? ASender.Row->RowIndex() : -1,
                             ASender.Column ? ASender.Column->Index() : -1);
        FInter->Execute(command, false);
    }
    // The command is script and may have replaced or dropped the page. The old pointer is then
    // stale, so nothing is recalculated.
    if (FPage.get() != page)
        return;
    page->RecalcCells();
    if (FTree && FTree->OnRepaint)
        FTree->OnRepaint();
}

void TQyrFrmModule::PageCellCalc(const TQyrPageParents& ASender, QString& AText, bool&, const QString& ACommand, bool)
{
    if (!FInter)
        return;
    TPageEventScope eventScope(FPageEventDepth);
    // Grid, row and column are set before any replacement below, so functions in the command can
    // refer to the cell being calculated. TReset clears the grid again, also through an exception.
    FCellCalcGrid = ASender.SimpleGrid;
    struct TReset
    {
        TQyrSimpleGrid*& Grid;
        ~TReset() { Grid = nullptr; }
    } reset{FCellCalcGrid};
    TMarkerScope markers(FGridDataRow, FGridDataCol, ASender.Row ? ASender.Row->RowIndex() : -1,
                         ASender.Column ? ASender.Column->Index() : -1);
    if (!ACommand.isEmpty())
        AText = FInter->ReplaceFunctions(ACommand);
    // The colour is worked out even without a calculation command, and still under the same
    // markers, because its functions may depend on the row and column too.
    if (ASender.Cell && !ASender.Cell->CellColorCommand().isEmpty())
        ASender.Cell->SetCellColorString(FInter->ReplaceFunctions(ASender.Cell->CellColorCommand()));
}

void TQyrFrmModule::PageCellButton(const TQyrPageParents& ASender)
{
    TPageEventScope eventScope(FPageEventDepth);
    if (ASender.Column && !ASender.Column->CellCommand.isEmpty())
        RunInNewLevel(ASender.Column->CellCommand);
}

void TQyrFrmModule::PageLinkClick(const TQyrPageParents& ASender, const QString& ACommand)
{
    if (!FInter)
        return;
    TPageEventScope eventScope(FPageEventDepth);
    // Set before the replacement below, so that both the functions in the command and the command
    // itself run with the clicked row.
    FLinkRow = ASender.Row ? ASender.Row->RowIndex() : -1;
    FInter->Execute(FInter->ReplaceFunctions(ACommand), false);
}

void TQyrFrmModule::PageHeaderButtonClicked(const TQyrPageParents& ASender, QChar AButton)
{
    if (AButton == u'+') {
        if (ASender.SimpleGrid && FInter)
            FInter->CommandOnTimer(ASender.SimpleGrid->AddCommand);
    } else if ((AButton == u'X' || AButton == u'Y') && ASender.Segment && FInter) {
        // A segment's own export command is script and may rebuild the page.
        TPageEventScope eventScope(FPageEventDepth);
        if (AButton == u'X')
            FInter->ExportSegmentXls(ASender.Segment);
        else
            FInter->ExportSegmentPdf(ASender.Segment);
    }
}

void TQyrFrmModule::PageFillLookupLive(TQyrPage*, TQyrComboHelper* ALookupHelper, TQyrSgCell* ACell)
{
    // A cell whose earlier fill threw is turned away here, before its list is cleared.
    if (!ACell || !ALookupHelper || ACell->LLException())
        return;
    TPageEventScope eventScope(FPageEventDepth);
    // The command carries no target of its own: LookupLiveFill, when the command reaches it,
    // writes into the helper set here. Both members therefore have to be set before the command
    // runs.
    FLiveCell = ACell;
    FLiveLookupHelper = ALookupHelper;
    ALookupHelper->Clear();
    if (ALookupHelper->Command().isEmpty())
        return;
    try {
        RunInNewLevel(ALookupHelper->Command());
    } catch (const std::exception&) {
        // Asked once: a cell whose fill failed does not ask again.
        ACell->SetLLException(true);
    }
    // Reached after a caught exception as well, so a failed fill does not leave its cell and
    // helper as the target of a later one.
    FLiveCell = nullptr;
    FLiveLookupHelper = nullptr;
}

// Fills the current live helper either from a category list (kind "kat") or from the result of an
// SQL buffer. The parameter n picks the category list in the first case and the buffer in the
// second.
void TQyrFrmModule::LookupLiveFill()
{
    const QString kind = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("sql"));
    const int number = ParamInteger(QStringLiteral("n"), 1);
    const bool fill = ParamBooleanReplaced(QStringLiteral("cnd"), true);
    if (!FInter)
        return;
    if (kind == u"kat") {
        if (!fill || !FLiveLookupHelper)
            return;
        const QString key = ParamStringReplacedLower(QStringLiteral("k"), QString());
        const TQyrStringList* categories = FInter->GetKatStringList(number);
        // An unknown category list or key gives -1 and ends in an empty list, which is still
        // marked as filled.
        const int at = categories ? categories->IndexOf(key) : -1;
        const TQyrStringList* lines = at >= 0 ? categories->ObjectAs<TQyrStringList>(at) : nullptr;
        if (lines)
            FLiveLookupHelper->FillFromValueList(lines->Lines());
        else
            FLiveLookupHelper->Clear();
        FLiveLookupHelper->SetFilled(true);
        return;
    }
    // The buffer is used up whether or not the list is filled.
    QString sql;
    // Fetched before the test of fill: a line switched off by cnd must still empty its buffer, or
    // the statement would be left for the next line that uses the same number.
    FInter->GetSqlAndClear(number, sql);
    if (!fill || !FLiveLookupHelper)
        return;
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    FLiveLookupHelper->FillFromQueryDb(Context().DataModule(), sql, QStringLiteral("ckey"), QStringLiteral("cvalue"), db);
    FLiveLookupHelper->SetFilled(true);
}

void TQyrFrmModule::LookupLiveClear()
{
    // Takes back only the mark that LookupLiveFill sets; the helpers themselves stay in
    // FGridObjectList.
    for (const std::shared_ptr<TQyrComboHelper>& helper : FGridObjectList)
        helper->SetFilled(false);
}

// ---------------------------------------------------------------------------
// #filter

void TQyrFrmModule::FilterLine()
{
    TExecInterScope scope(this, FExecInter ? FExecInter : FInter);
    const QString field = ParamStringReplaced(QStringLiteral("f"), QString());
    const bool open = ParamBooleanReplaced(QStringLiteral("o"), false);
    QString value;
    // Read before the filter statement runs, since that may rebuild the tree and with it the
    // selected node. The value, not the node, is what finds the place again.
    if (!field.isEmpty() && FTree && FTree->Selected())
        value = FTree->Selected()->GetNodeValue(QStringLiteral("Data"), field, QString());
    RunInNewLevel(FFilterStatement);
    if (FPage)
        FPage->SetStatus();
    // Without a field or a remembered value there is nothing to search for, and the selection
    // stays as the statement left it.
    if (field.isEmpty() || value.isEmpty() || !FTree)
        return;
    // Depth first, each node before its children; the first match wins.
    std::function<TQyrTreeNode*(TQyrTreeNode&)> find = [&](TQyrTreeNode& AParent) -> TQyrTreeNode* {
        // Only descendants are compared, so the root passed in below can never be the match
        // itself.
        for (int i = 0; i < AParent.ChildCount(); ++i) {
            TQyrTreeNode* child = AParent.GetChilds(i);
            if (child->IsValue(field, value))
                return child;
            if (TQyrTreeNode* found = find(*child))
                return found;
        }
        return nullptr;
    };
    if (TQyrTreeNode* node = find(FTree->Root())) {
        FTree->SetSelected(node);
        if (open)
            node->SetOpened(true);
    }
}
