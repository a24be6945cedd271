// The row commands of a page's grids: #grd_add appends or inserts a row,
// #grd_ac changes the row that matches its keys or adds one, #grd_pos finds
// such a row, #grd_sort sorts by one column, #grd_paste fills rows from the
// clipboard, and #page_val writes into (or selects) a cell of a grid, value
// list, map, memo or picture. Cells written "with change" count as a
// person's edits and are saved by #save.

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmKeywords.h"

#include "base/QyrText.h"
#include "data/QyrComboHelper.h"
#include "interp/QyrModuleContext.h"
#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPic.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

#include <climits>

using namespace QyrPageCellType;
using namespace QyrPageSegmentType;

namespace {

const QString sE = QStringLiteral("E");
// The most keys #grd_ac and #grd_pos compare.
constexpr int MaxKeys = 9;

// Compares whole texts without trimming, so a trailing space makes two values differ in both
// modes.
bool SameText(const QString& A, const QString& B, bool AIgnoreCase)
{
    return A.compare(B, AIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// "Written with change": the change mark forced on.
void WriteWithChange(TQyrSgCell* ACell, const QString& AText, TQyrTextChange AFlags = TQyrTextChange::None)
{
    // AFlags can only add to the forced mark, never take it away.
    ACell->SetTextChange(AText, TQyrTextChange::AlwaysChanged | AFlags);
}

// The callback may be unset, and calling an empty one would fail.
void FocusGrid(TQyrSimpleGrid& AGrid)
{
    if (AGrid.OnFocusRequest)
        AGrid.OnFocusRequest();
}

}  // namespace

// True means that the keyword belongs to this group and its handler ran, not that anything
// changed: a handler that returned early because of cnd still gives true. False leaves the keyword
// to the caller.
bool TQyrFrmModule::RunRowKeyword(int ARow)
{
    switch (FrmClientKeywordTable().Handler(ARow)) {
    case ckGrdadd:
        GridAddLine();
        return true;
    case ckGrdac:
        GridAddChangeLine();
        return true;
    case ckGrdpos:
        GridPosLine();
        return true;
    case ckGrdsort:
        GridSortLine();
        return true;
    case ckGrdpaste:
        GridPasteLine();
        return true;
    case ckPageval:
        PageValLine();
        return true;
    case ckGrdloop:
        GridLoopLine();
        return true;
    case ckGrdcalc:
        GridCalcLine();
        return true;
    case ckGrddub:
        GridDubLine();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Shared steps

TQyrPageSegment& TQyrFrmModule::RowSegment(const QString& ACaller, const QString& ANotFound)
{
    // Asks only for a grid, whereas #grd_loop and #grd_paste also demand IsGridSegment(). Callers
    // use the reference and its Grid() without testing them again.
    TQyrPageSegment* seg = nullptr;
    if (!FindSegmentParam(ACaller, seg) || !seg->Grid())
        Log(sE, ANotFound);
    return *seg;
}

// Runs AWrite with the page check paused and then updates the page status once, instead of letting
// half-written rows be judged. Calls may nest: an inner call finds the flag already set, puts it
// back to true and leaves SetStatus to the outermost one. If AWrite throws, the flag is restored
// and the exception passes on without a status update.
void TQyrFrmModule::WithPageCheckPause(const std::function<void()>& AWrite)
{
    const bool former = FPageCheckPause;
    FPageCheckPause = true;
    try {
        AWrite();
    } catch (...) {
        FPageCheckPause = former;
        throw;
    }
    FPageCheckPause = former;
    if (!former && FPage)
        FPage->SetStatus();
}

// Gives a live lookup cell a list of its own that starts with the command of the column's list, so
// that this cell's list is separate from the one its column holds. Other cell types and a null
// cell are left alone.
void TQyrFrmModule::GiveOwnLiveList(TQyrSgCell* ACell)
{
    if (!ACell || ACell->GetCellType(false) != ctLookupLive)
        return;
    auto list = std::make_shared<TQyrComboHelper>(false);
    const TQyrSgColumn* col = ACell->Column();
    // Without a list on the column, the new one simply gets no command.
    if (col && col->CellLookupHelper)
        list->SetCommand(col->CellLookupHelper->Command());
    // The cell gets a plain pointer, and the shared ownership goes to AddGridObjectList. The order
    // matters: after the move, list.get() would be null.
    ACell->SetLookupHelper(list.get());
    AddGridObjectList(std::move(list));
}

// Turns y into an index for InsertRow. With row 3 selected, bsel gives 3 and asel gives 4; with
// row 0 or no row selected they give 0 and 1. INT_MAX stands for the end, so the row count is not
// needed.
int TQyrFrmModule::RowInsertPosition(const TQyrSimpleGrid& AGrid, const QString& ACaller)
{
    const QString y = ParamStringLower(QStringLiteral("y"), QStringLiteral("bottom"));
    const int sel = AGrid.SelectedRow;
    if (y == u"bottom")
        return INT_MAX;
    if (y == u"top")
        return 0;
    if (y == u"bsel")
        return sel <= 0 ? 0 : sel;
    if (y == u"asel")
        return sel <= 0 ? 1 : sel + 1;
    Log(sE, ACaller + QStringLiteral(" - unknown y: ") + y);
    return INT_MAX;
}

// A column with a field name takes its value from f_ plus that name on the command line; one
// without takes z from its own definition line. AFound separates a missing value from an empty
// one, which #grd_ac needs: missing keeps the old text, empty clears it. The raw text is read only
// to learn whether the parameter is there.
QString TQyrFrmModule::ColumnValueOfLine(const TQyrSgColumn& AColumn, bool& AFound)
{
    QString raw;
    if (!AColumn.CellFieldName().isEmpty()) {
        AFound = ParamFound(QStringLiteral("f_") + AColumn.CellFieldName(), raw);
        return AFound ? ParamStringReplaced(QStringLiteral("f_") + AColumn.CellFieldName(), QString()) : QString();
    }
    AFound = TextParamFound(AColumn.LineP, QStringLiteral("z"), raw);
    return AFound ? TextParamStringReplaced(AColumn.LineP, QStringLiteral("z"), QString()) : QString();
}

// ---------------------------------------------------------------------------
// #grd_add, #grd_ac, #grd_pos, #grd_sort

void TQyrFrmModule::GridAddLine()
{
    TQyrPageSegment& seg = RowSegment(QStringLiteral("#grd_add"), QStringLiteral("#grd_add - Segment not found"));
    TQyrSimpleGrid& grid = *seg.Grid();
    const bool chg = ParamBoolean(QStringLiteral("chg"), false);
    // Worked out before the insert, so an unknown y is reported while the grid is still unchanged.
    const int pos = RowInsertPosition(grid, QStringLiteral("#grd_add"));
    TQyrSgRow* row = nullptr;
    // The whole row is filled inside one pause, so the page status is worked out once, with all
    // cells in place.
    WithPageCheckPause([&] {
        row = grid.InsertRow(pos);
        TQyrSgColumns& cols = *grid.Columns();
        for (int c = 0; c < cols.Count(); ++c) {
            bool found = false;
            // found is not used here: a column without a value on the line gets an empty text, and
            // with chg even that counts as a change.
            const QString value = ColumnValueOfLine(*cols.Item(c), found);
            TQyrSgCell* cell = row->GetCell(c);
            GiveOwnLiveList(cell);
            if (chg)
                WriteWithChange(cell, value);
            else
                cell->SetText(value);
            ApplyNullValue(cell);
        }
    });
    seg.GridCalcHeight();
    QString sc;
    // sc may be a column number or a field name: 2 selects the column with index 2, while a text
    // that is no number is looked up as a field. A missing sc, an unknown name or a number out of
    // range leaves the selected column as it is.
    if (ParamFound(QStringLiteral("sc"), sc)) {
        sc = ParamStringReplacedLower(QStringLiteral("sc"), QString());
        bool number = false;
        int col = sc.toInt(&number);
        if (!number)
            col = grid.Columns()->FieldName2Ix(sc);
        if (col >= 0 && col < grid.Columns()->Count())
            grid.SetSelectedCol(col);
    }
    // The index is asked of the row itself, since pos may be INT_MAX and is then no real index.
    grid.SetSelectedRow(row->RowIndex());
    FocusGrid(grid);
    grid.Repaint();
}

void TQyrFrmModule::GridAddChangeLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrPageSegment& seg = RowSegment(QStringLiteral("#grd_ac"), QStringLiteral("#grdadd - Segment not found"));
    TQyrSimpleGrid& grid = *seg.Grid();
    const bool ignoreCase = ParamBooleanReplaced(QStringLiteral("ic"), true);
    const bool chg = ParamBoolean(QStringLiteral("chg"), false);
    TQyrSgColumns& cols = *grid.Columns();
    struct TKey
    {
        int Col;
        QString Value;
    };
    std::vector<TKey> keys;
    // Gaps in the numbering are allowed: fnd_1 and fnd_3 alone make two keys. Each fnd_ names a
    // field, and the value to look for is that field's own f_ parameter, so fnd_1=id with f_id=7
    // looks for the row whose id is 7.
    for (int k = 1; k <= MaxKeys; ++k) {
        const QString field = ParamStringReplacedLower(QStringLiteral("fnd_%1").arg(k), QString());
        if (field.isEmpty())
            continue;
        const int col = cols.FieldName2Ix(field);
        if (col < 0)
            Log(sE, QStringLiteral("#grd_ac - fnd_%1 names no column: %2").arg(k).arg(field));
        keys.push_back({col, ParamStringReplaced(QStringLiteral("f_") + field, QString())});
    }
    int found = -1;
    // The first row in which all keys match is taken. Without keys nothing can fail to match, so
    // row 0 is changed, or a row is added if the grid is empty.
    for (int r = 0; r < grid.RowCount(TQyrGridRowType::rtData) && found < 0; ++r) {
        bool match = true;
        for (const TKey& key : keys) {
            const TQyrSgCell* cell = grid.GetDataCells(key.Col, r);
            if (!SameText(cell->Text(), key.Value, ignoreCase)) {
                match = false;
                break;
            }
        }
        if (match)
            found = r;
    }
    // y matters only when a row is added; for a found row the -1 is never used.
    const int pos = found < 0 ? RowInsertPosition(grid, QStringLiteral("#grd_ac")) : -1;
    WithPageCheckPause([&] {
        TQyrSgRow* row = found < 0 ? grid.InsertRow(pos) : grid.GetDataRow(found);
        for (int c = 0; c < cols.Count(); ++c) {
            TQyrSgCell* cell = row->GetCell(c);
            // Read before anything is written, both as the value to keep for columns the line does
            // not mention and as the measure for a change.
            const QString old = cell->Text();
            bool given = false;
            QString value = ColumnValueOfLine(*cols.Item(c), given);
            if (!given)
                value = old;
            GiveOwnLiveList(cell);
            // Without chg only a real difference is marked: an old 5 and a given 5 stay unmarked,
            // a given 6 is marked. This test respects case even when ic let the keys match without
            // it, so abc replaced by ABC is a change.
            if (chg || value != old)
                WriteWithChange(cell, value);
            else
                cell->SetText(value);
            ApplyNullValue(cell);
        }
    });
    seg.GridCalcHeight();
    grid.Repaint();
}

void TQyrFrmModule::GridPosLine()
{
    TQyrPageSegment& seg = RowSegment(QStringLiteral("#grd_pos"), QStringLiteral("#grd_pos - Segment not found"));
    TQyrSimpleGrid& grid = *seg.Grid();
    TQyrSgColumns& cols = *grid.Columns();
    std::vector<std::pair<int, QString>> keys;
    // Goes through the grid's columns and not the parameters, so an f_ that names no column is
    // ignored here, whereas #grd_ac reports an unknown fnd_ field.
    for (int c = 0; c < cols.Count(); ++c) {
        const QString& field = cols.Item(c)->CellFieldName();
        QString raw;
        if (field.isEmpty() || !ParamFound(QStringLiteral("f_") + field, raw))
            continue;
        // Tested before the key is added, so nine keys are fine and the tenth is reported.
        if (int(keys.size()) == MaxKeys)
            Log(sE, QStringLiteral("#grd_pos - more then 9 fields"));
        keys.emplace_back(c, ParamStringReplaced(QStringLiteral("f_") + field, QString()));
    }
    const int count = grid.RowCount(TQyrGridRowType::rtData);
    int found = -1;
    // Stops at the first match and ignores case in all keys. Without keys, row 0 of a grid that
    // has rows counts as found.
    for (int r = 0; r < count && found < 0; ++r) {
        bool match = true;
        for (const auto& [col, value] : keys)
            if (!SameText(grid.GetDataCells(col, r)->Text(), value, true)) {
                match = false;
                break;
            }
        if (match)
            found = r;
    }
    TQyrCustomInterpreter* inter = ReaderInter();
    inter->SetVarOrValue(QStringLiteral("res"), found >= 0 ? QStringLiteral("Y") : QStringLiteral("N"));
    // Without a match, row is the number of data rows, one past the last index: a grid of 4 rows
    // gives res N and row 4.
    inter->SetVarOrValue(QStringLiteral("row"), QString::number(found >= 0 ? found : count));
}

void TQyrFrmModule::GridSortLine()
{
    TQyrPageSegment& seg = RowSegment(QStringLiteral("#grd_sort"), QStringLiteral("#grd_sort - Segment not found"));
    TQyrSgColumns& cols = *seg.Grid()->Columns();
    const QString field = ParamStringReplacedLower(QStringLiteral("f"), QString());
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("u"));
    // Cleared before the field is looked at, so an empty or unknown f removes the existing sort
    // and sets no new one.
    cols.ClearSort();
    if (field.isEmpty())
        return;
    const int col = cols.FieldName2Ix(field);
    if (col < 0)
        return;
    // The stack's "D" sorts ascending, as a first header click does.
    const TQyrSortDirection dir = y.startsWith(u'u') ? TQyrSortDirection::sdDown : TQyrSortDirection::sdUp;
    // The column and the sort stack each hold the direction and have to be given the same one.
    cols.Item(col)->SortDirection = dir;
    cols.AddSortStack(col, dir);
}

// ---------------------------------------------------------------------------
// #grd_paste

void TQyrFrmModule::GridPasteLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrPageSegment* seg = nullptr;
    if (!FindSegmentParam(QStringLiteral("#grd_paste"), seg))
        Log(sE, QStringLiteral("#grd_paste - Segment not found"));
    if (!seg->Grid() || !seg->Grid()->IsGridSegment())
        return;
    TQyrSimpleGrid& grid = *seg->Grid();
    TQyrSgColumns& cols = *grid.Columns();
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), QStringLiteral("\t"));
    const bool add = ParamBoolean(QStringLiteral("add"), false);
    const bool lat = ParamBoolean(QStringLiteral("lat"), false);
    const QString fr = Trim(ParamStringReplaced(QStringLiteral("fr"), QString()));
    const bool ige = ParamBoolean(QStringLiteral("ige"), false);
    const QString modeText = ParamStringLower(QStringLiteral("y"), QStringLiteral("d"));
    // Only the first letter of y counts: r updates rows by key, c fills columns through their f_
    // values, and other letters fill the columns from left to right.
    const QChar mode = modeText.isEmpty() ? QChar(u'd') : modeText.at(0);
    const bool trim = ParamBoolean(QStringLiteral("trim"), true);
    const QString rowPre = ParamStringReplaced(QStringLiteral("frowpre"), QString());
    const QString rowPost = ParamStringReplaced(QStringLiteral("frowpost"), QString());
    // Used for cells filled from the clipboard line; lat adds the flag LookupAsText.
    const TQyrTextChange flags =
        TQyrTextChange::ChangeWhileLoading | (lat ? TQyrTextChange::LookupAsText : TQyrTextChange::None);

    int keyCol = -1;
    int keyField = 0;
    // Mode r needs a key column in the grid, named by fxrow, and the place of the key in the
    // pasted line, frow, counted from 0. Both are settled before the clipboard is read.
    if (mode == u'r') {
        const QString fxrow = ParamStringLower(QStringLiteral("fxrow"), QString());
        if (fxrow.isEmpty())
            Log(sE, QStringLiteral("#grd_paste - fxrow has to be set"));
        for (int c = 0; c < cols.Count() && keyCol < 0; ++c)
            if (cols.Item(c)->CellFieldName() == fxrow)
                keyCol = c;
        if (keyCol < 0)
            Log(sE, QStringLiteral("#grd_paste - fxrow was not found in the grid"));
        keyField = ParamInteger(QStringLiteral("frow"), 0);
    }

    QStringList lines = SplitLines(Context().UserInterface().ClipboardText());
    // fr is the heading expected on the first line. It is compared with both sides trimmed, and
    // the line is then removed so that it is not pasted as data.
    if (!fr.isEmpty()) {
        if (Trim(lines.value(0)) != fr)
            Log(sE, QStringLiteral("The value of the first data row has to be: ") + fr);
        lines.removeFirst();
    }
    // The raw f_ value of each column (functions are replaced per row).
    std::vector<std::pair<bool, QString>> fieldParams(size_t(cols.Count()));
    // first tells whether the line has an f_ for the column, second holds its text as written. A
    // column without a field name stays at false.
    for (int c = 0; c < cols.Count(); ++c) {
        const QString& field = cols.Item(c)->CellFieldName();
        if (!field.isEmpty())
            fieldParams[size_t(c)].first = ParamFound(QStringLiteral("f_") + field, fieldParams[size_t(c)].second);
    }
    auto replaced = [this](const QString& AText) {
        TQyrCustomInterpreter* inter = ReaderInter();
        return inter ? inter->ReplaceFunctions(AText) : AText;
    };
    // Modes c and r: each column's f_ value, a field of the line or fixed.
    auto fillMapped = [&](TQyrSgRow* ARow, const QStringList& AFields) {
        // A raw value of row and a number picks a field of the line, counted from 0: with the
        // fields a, b, c, row1 gives b. A number past the last field, or text after row that is no
        // number, gives an empty value. Other raw texts have their functions replaced for each
        // line. Columns without an f_ are not touched.
        for (int c = 0; c < cols.Count(); ++c) {
            const auto& [given, raw] = fieldParams[size_t(c)];
            if (!given)
                continue;
            QString value;
            if (raw.startsWith(QLatin1String("row"), Qt::CaseInsensitive)) {
                bool number = false;
                const int ix = raw.mid(3).toInt(&number);
                value = number ? AFields.value(ix) : QString();
            } else {
                value = replaced(raw);
            }
            if (trim)
                value = Trim(value);
            TQyrSgCell* cell = ARow->GetCell(c);
            // This cell type holds the opposite of the pasted value: a true text is stored as N,
            // any other as Y. An empty value is left out, or it would turn into Y.
            if (cell->GetCellType(false) == ctBoolInv && !value.isEmpty())
                value = IsTrueText(value) ? QStringLiteral("N") : QStringLiteral("Y");
            // An empty value does not clear the cell; the old text stays.
            if (!value.isEmpty())
                WriteWithChange(cell, value, flags);
            ApplyNullValue(cell);
        }
    };

    // Row for the next line in modes other than r. With add it starts behind the existing rows, so
    // a grid of 4 rows gets its first line at index 4; without add the lines go over the rows from
    // 0 on.
    int counter = add ? grid.RowCount(TQyrGridRowType::rtData) : 0;
    for (const QString& line : lines) {
        const QString text = line + sep;
        if (ige && Trim(text).isEmpty())
            continue;
        // Because sep was appended, the split ends with one extra empty piece, which removeLast
        // drops: a and b with a tab between them become a, b and an empty piece, then a and b. An
        // empty sep must not reach split, which would cut the line into single characters; the
        // whole line is then one field.
        QStringList fields = sep.isEmpty() ? QStringList{line} : text.split(sep);
        if (!sep.isEmpty())
            fields.removeLast();
        if (mode == u'r') {
            // With frow=1, frowpre=X and the fields a and 7, the key is X7. The first row whose
            // key cell equals it, ignoring case, is filled. A line without a match is dropped
            // unless add is set. The row count is read again for each line, so rows added by
            // earlier lines are searched too.
            const QString key = rowPre + fields.value(keyField) + rowPost;
            TQyrSgRow* target = nullptr;
            for (int r = 0; r < grid.RowCount(TQyrGridRowType::rtData) && !target; ++r)
                if (SameText(grid.GetDataCells(keyCol, r)->Text(), key, true))
                    target = grid.GetDataRow(r);
            if (!target && add)
                target = grid.InsertRow(INT_MAX);
            if (target)
                fillMapped(target, fields);
            // Mode r picks its rows by key, so it neither moves counter nor reaches
            // SetRowInserted.
            continue;
        }
        TQyrSgRow* row = grid.GetDataRow(counter);
        if (mode == u'c') {
            fillMapped(row, fields);
        } else {
            // Link and button columns are stepped over without using up a piece, while a read-only
            // column uses one up unwritten. With the columns text, button, read-only and text, the
            // pieces a, b, c put a into the first column, drop b and put c into the last. Pieces
            // beyond the last column are ignored.
            int c = 0;
            for (const QString& piece : fields) {
                while (c < cols.Count() &&
                       (cols.Item(c)->CellType() == ctLink || cols.Item(c)->CellType() == ctButton))
                    ++c;
                if (c >= cols.Count())
                    break;
                if (!cols.Item(c)->CellReadOnly)
                    WriteWithChange(row->GetCell(c), trim ? Trim(piece) : piece, flags);
                ++c;
            }
            // A second pass over all columns, where f_ serves as a default for cells that are
            // still empty. Here the value only has its functions replaced; row and a number has no
            // special meaning as it does in fillMapped.
            for (int col = 0; col < cols.Count(); ++col) {
                const auto& [given, raw] = fieldParams[size_t(col)];
                TQyrSgCell* cell = row->GetCell(col);
                if (given && !raw.isEmpty() && cell->Text().isEmpty())
                    WriteWithChange(cell, replaced(raw));
            }
        }
        row->SetRowInserted(true);
        // Reached only by lines that filled a row, so lines skipped through ige leave no gap in
        // the grid.
        ++counter;
    }
    seg->GridCalcHeight();
    grid.Repaint();
}

// ---------------------------------------------------------------------------
// #page_val

void TQyrFrmModule::PageValLine()
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString name = ParamStringReplaced(QStringLiteral("i"), QString());
    TQyrPageSegment* seg = FPage && !name.isEmpty() ? FPage->PrimaryDivs()->FindSegmentByName(name) : nullptr;
    if (!seg)
        return;
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    const bool ie = ParamBoolean(QStringLiteral("ie"), false);
    const bool chg = ParamBoolean(QStringLiteral("chg"), true);
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("val"));
    const bool inr = ParamBoolean(QStringLiteral("inr"), false);
    const int colParam = ParamIntegerReplaced(QStringLiteral("col"), -1);
    // The same parameter is read twice, as a number here and as a word such as sel, looprow or all
    // below; the branches that follow use whichever fits.
    const int rowParam = ParamIntegerReplaced(QStringLiteral("row"), -1);
    const QString rowText = ParamStringReplacedLower(QStringLiteral("row"), QString());
    const QString field = ParamStringReplaced(QStringLiteral("f"), QString());
    // y is searched for parts, so one text can ask for writing and selecting together: valsel does
    // both. allcol includes writing.
    const bool allCol = y.contains(QLatin1String("allcol"));
    const bool val = allCol || y.contains(QLatin1String("val"));
    const bool sel = y.contains(QLatin1String("sel"));

    auto write = [&](TQyrSgCell* ACell) {
        if (chg)
            WriteWithChange(ACell, z);
        else
            ACell->SetText(z);
    };
    // Step 4 for one chosen grid or value-list cell.
    auto apply = [&](TQyrSimpleGrid& AGrid, TQyrSgCell* ACell) {
        // With ie, a cell that already has text is neither written nor selected.
        if (!ACell || (ie && !ACell->Text().isEmpty()))
            return;
        if (val)
            write(ACell);
        if (sel) {
            AGrid.SetSelectedCol(ACell->ColIndex());
            AGrid.SetSelectedRow(ACell->Row()->RowIndex());
            FocusGrid(AGrid);
            AGrid.IgnoreNextRow = inr;
        }
    };

    const TQyrPageSegmentType type = seg->SegmentType();
    // ie looks at the whole text here: one existing line is enough to keep it. Without chg the
    // text goes in through SetLinesUnchanged.
    if (type == stText || type == stMemo) {
        if (val && !(ie && !seg->Lines().isEmpty())) {
            if (chg)
                seg->SetLines(SplitLines(z));
            else
                seg->SetLinesUnchanged(z);
        }
    } else if (seg->Grid() && seg->Grid()->IsGridSegment()) {
        TQyrSimpleGrid& grid = *seg->Grid();
        TQyrSgColumns& cols = *grid.Columns();
        std::vector<int> columns;
        // Several columns may carry the same field name, and allcol collects each of them; without
        // it, f stands for the single column that FieldName2Ix returns. A col number wins over f,
        // and one out of range selects nothing.
        if (allCol) {
            for (int c = 0; c < cols.Count(); ++c)
                if (cols.Item(c)->CellFieldName().compare(field, Qt::CaseInsensitive) == 0)
                    columns.push_back(c);
        } else if (colParam >= 0) {
            if (colParam < cols.Count())
                columns.push_back(colParam);
        } else if (const int c = cols.FieldName2Ix(field); c >= 0 && !field.isEmpty()) {
            columns.push_back(c);
        }
        std::vector<int> rows;
        // Counted once before the writes; it also limits the row numbers collected below.
        const int count = grid.RowCount(TQyrGridRowType::rtData);
        if (!columns.empty() && columns.front() >= 0 && rowParam >= 0 && !allCol) {
            rows.push_back(rowParam);
        } else if (rowText == u"sel") {
            // The selection counts in shown rows; a filter may hide some.
            if (grid.SelectedRow >= 0 && grid.SelectedRow < grid.DisplayCount())
                rows.push_back(grid.DisplayRow(grid.SelectedRow)->RowIndex());
        } else if (rowText == u"looprow") {
            // Outside a running loop this is -1, and the range test before apply drops it; the
            // same holds for calcrow.
            rows.push_back(grid.LoopRow);
        } else if (rowText == u"checkrow") {
            rows.push_back(grid.CheckRow);
        } else if (rowText == u"calcrow") {
            rows.push_back(seg->CountRow);
        } else if (rowText == u"all" || rowText == u"allsel") {
            // allsel takes the rows whose cell in the selection column is true; without a valid
            // selection column no row is chosen.
            const bool onlySel = rowText == u"allsel";
            if (!onlySel || (grid.SelectionColumn >= 0 && grid.SelectionColumn < cols.Count()))
                for (int r = 0; r < count; ++r)
                    if (!onlySel || IsTrueText(grid.GetDataCells(grid.SelectionColumn, r)->Text()))
                        rows.push_back(r);
        } else if (allCol && rowParam >= 0) {
            rows.push_back(rowParam);
        }
        // All chosen cells are written in one pause, so the page status is worked out once.
        // Columns are the outer loop, so with sel the last cell handled keeps the selection: rows
        // 0 to 2 of one column end with row 2 selected.
        WithPageCheckPause([&] {
            for (int c : columns)
                for (int r : rows)
                    if (r >= 0 && r < count)
                        apply(grid, grid.GetDataCells(c, r));
        });
    } else if (type == stValueList && seg->Grid()) {
        TQyrSimpleGrid& grid = *seg->Grid();
        TQyrSgCell* target = nullptr;
        // Both numbers together address a cell directly, and one out of range leaves target null,
        // which apply ignores. Otherwise the first cell whose own data field equals f is taken,
        // row by row, because here the field name is read from the cell and not from the column.
        if (colParam >= 0 && rowParam >= 0) {
            if (rowParam < grid.RowCount(TQyrGridRowType::rtData) && colParam < grid.Columns()->Count())
                target = grid.GetDataCells(colParam, rowParam);
        } else {
            for (int r = 0; r < grid.RowCount(TQyrGridRowType::rtData) && !target; ++r) {
                TQyrSgRow* row = grid.GetDataRow(r);
                for (int c = 0; c < row->CellCount() && !target; ++c)
                    if (row->PeekCell(c)->DataFieldName().compare(field, Qt::CaseInsensitive) == 0)
                        target = row->PeekCell(c);
            }
        }
        apply(grid, target);
    } else if (type == stMap && seg->Map()) {
        TQyrMap& map = *seg->Map();
        // col wins over f, and a row number wins over the word click, which stands for the map's
        // ClickRow. What is still out of range after that writes nothing.
        int col = colParam;
        if (col < 0 && !field.isEmpty())
            col = map.Columns()->FieldName2Ix(field);
        int row = rowParam;
        if (row < 0 && rowText == u"click")
            row = map.ClickRow();
        if (col >= 0 && col < map.Columns()->Count() && row >= 0 && row < map.DataRowCount()) {
            TQyrSgCell* cell = map.GetCell(TQyrGridRowType::rtData, col, row);
            if (cell->Text().isEmpty() || !ie)
                write(cell);
        }
    } else if (type == stPic) {
        seg->SetPictureFile(z);
    }

    // A c that is present but empty still replaces the header; only a missing c leaves it.
    QString caption;
    if (ParamFound(QStringLiteral("c"), caption))
        seg->SetHeader(ParamStringReplaced(QStringLiteral("c"), QString()));
    // A repaint is requested for each of the three parts the segment has, whether or not a value
    // was written above.
    if (ParamBoolean(QStringLiteral("sr"), false)) {
        if (seg->Grid())
            seg->Grid()->Repaint();
        if (seg->Map())
            seg->Map()->Repaint();
        if (seg->Pic())
            seg->Pic()->Repaint();
    }
}
