// Work over the rows a grid already holds: #grd_loop runs a command once per
// row, #grd_calc counts or aggregates one column over the rows that pass its
// filters, and #grd_dub looks for rows that repeat a combination of keys.
//
// The grid's LoopRow and the segment's CountRow mark the running loop and
// are -1 again however the loop ends. A row command may rebuild the page:
// the loops then stop without touching what was freed (the page object
// itself stays alive while a page event runs, see FRetiredPages).

#include "modules/frm/QyrFrmModule.h"
#include "modules/frm/QyrFrmLoadScopes.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "pages/QyrMap.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

#include <QCoreApplication>

#include <set>

using namespace QyrPageSegmentType;

namespace {

const QString sE = QStringLiteral("E");
// A cnt of exactly 9 still passes; GridDubLine checks the limit before it reads the first key
// column.
constexpr int MaxDubKeys = 9;

using QyrFrm::TPageWatch;

// Sets a marker for the time of a loop and puts -1 back however it ends,
// unless the page it belongs to is gone.
struct TRowMarker
{
    // Both members are references, so the watch has to be declared before the marker: locals end
    // in reverse order, and the destructor still asks the watch.
    int& Marker;
    const TPageWatch& Watch;
    // Nothing is written here; the marker first changes when the loop stores a row number in it.
    TRowMarker(int& AMarker, const TPageWatch& AWatch) : Marker(AMarker), Watch(AWatch) {}
    ~TRowMarker()
    {
        if (Watch.Alive())
            Marker = -1;
    }
    // A copy would put -1 back at its own end, while the loop is still running.
    TRowMarker(const TRowMarker&) = delete;
    TRowMarker& operator=(const TRowMarker&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// #grd_loop

void TQyrFrmModule::GridLoopLine()
{
    TQyrPageSegment* seg = nullptr;
    // The order of the tests matters: seg is dereferenced only once FindSegmentParam has returned
    // true.
    if (!FindSegmentParam(QStringLiteral("#grd_loop"), seg) || !seg->Grid() || !seg->Grid()->IsGridSegment())
        return;
    TQyrSimpleGrid& grid = *seg->Grid();
    // A row command that reaches #grd_loop for the same grid again does nothing, so the outer loop
    // keeps its LoopRow.
    if (grid.LoopRow != -1)
        return;
    const QString command = ParamStringReplaced(QStringLiteral("er"), QString());
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    const bool ert = ParamBoolean(QStringLiteral("ert"), false);
    const bool nex = ParamBoolean(QStringLiteral("nex"), false);
    const int selCol = ParamIntegerReplaced(QStringLiteral("sc"), -1);
    const QString komma = ParamStringReplaced(QStringLiteral("nkomma"), QString());
    const bool shown = ParamBoolean(QStringLiteral("ov"), false);
    const bool messages = ParamBoolean(QStringLiteral("ap"), false);
    TQyrCustomInterpreter* inter = ReaderInter();

    // Retired pages stay alive while the loop runs.
    TPageEventScope eventScope(FPageEventDepth);
    const TPageWatch watch(FPage.get());
    // With ov, r counts shown rows, otherwise data rows; dataRow below translates between the two.
    auto rowCount = [&] { return shown ? grid.DisplayCount() : grid.RowCount(TQyrGridRowType::rtData); };
    // The end is fixed before the first row, so rows appended by a row command are not visited:
    // with 5 rows at the start, r stops at 4 even if two more arrive.
    const int count = rowCount();
    TRowMarker marker(grid.LoopRow, watch);
    for (int r = 0; r < count; ++r) {
        const int now = rowCount();
        if (r >= now)
            break;   // the row command removed rows
        // The variable holds a comma for each row but the last one, judged by position and not by
        // the sc test: three rows give a comma, a comma and an empty text.
        if (!komma.isEmpty() && FInter)
            FInter->SetVariable(komma, r == now - 1 ? QString() : QStringLiteral(","));
        // LoopRow is a data row index in both modes, because GetDataCells here and the looprow of
        // #page_val use it as one.
        const int dataRow = shown ? grid.DisplayRow(r)->RowIndex() : r;
        grid.LoopRow = dataRow;
        if (selCol == -1 || IsTrueText(grid.GetDataCells(selCol, dataRow)->Text()))
            inter->EachRow(db, command, QStringLiteral("#grd_loop"), ert, nex);
        // grid refers into the page, so this test comes before anything touches it again,
        // including the recount at the top of the loop.
        if (!watch.Alive())
            return;
        if (FInter && FInter->ProgressAborted()) {
            Log(QStringLiteral("I"), QStringLiteral("#grd_loop, loop by user aborted"));
            break;
        }
        // Queued events run here and may rebuild the page just as a row command can, hence the
        // second test after it.
        if (messages && QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (!watch.Alive())
            return;
    }
}

// ---------------------------------------------------------------------------
// Filters of #grd_calc and #grd_dub

bool TQyrFrmModule::RowPassesFilters(TQyrPageSegment& ASegment, TQyrSimpleGrid& AGrid, int ARow, bool AOnlyChanged,
                                     int ASelCol, const QString& ACondition, bool AMapRows)
{
    // The row is marked before the condition is evaluated, so whatever reads CountRow meanwhile,
    // such as calcrow of #page_val, sees ARow. The plain cell tests come first and the condition
    // last. Callers ask their watch before they use the result, because evaluating the condition
    // may have replaced the page.
    ASegment.CountRow = ARow;
    // Map rows skip this test, so ocr has no effect on a map.
    if (AOnlyChanged && !AMapRows && !AGrid.GetDataRow(ARow)->HasChanged())
        return false;
    if (ASelCol != -1 && !IsTrueText(AGrid.GetDataCells(ASelCol, ARow)->Text()))
        return false;
    TQyrCustomInterpreter* inter = ReaderInter();
    return IsTrueText(inter ? inter->ReplaceFunctions(ACondition) : ACondition);
}

// ---------------------------------------------------------------------------
// #grd_calc

void TQyrFrmModule::GridCalcLine()
{
    TQyrPageSegment* seg = nullptr;
    FindSegmentParam(QStringLiteral("#grd_calc"), seg);
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("cnt"));
    const QString ry = ParamStringReplacedLower(QStringLiteral("ry"), QStringLiteral("int"));
    const int colParam = ParamInteger(QStringLiteral("col"), -1);
    const QString field = ParamStringReplaced(QStringLiteral("f"), QString());
    const bool onlyChanged = ParamBooleanReplaced(QStringLiteral("ocr"), false);
    const int selCol = ParamIntegerReplaced(QStringLiteral("sc"), -1);
    // Taken raw on purpose: RowPassesFilters replaces its functions anew for each row, while
    // replacing them here would fix one answer for all rows. The default Y lets each row pass.
    const QString condition = ParamString(QStringLiteral("ccnd"), QStringLiteral("Y"));
    TQyrCustomInterpreter* inter = ReaderInter();

    const bool isMap = seg && seg->SegmentType() == stMap && seg->Map();
    TQyrSimpleGrid* grid = !seg ? nullptr : isMap ? seg->Map()->Grid()
                                  : seg->Grid() && seg->Grid()->IsGridSegment() ? seg->Grid() : nullptr;
    // An n of -1 tells the caller that there was no grid or map, while a grid without passing rows
    // counts 0.
    if (!grid) {
        inter->SetVarOrValue(QStringLiteral("n"), QStringLiteral("-1"));
        return;
    }
    TQyrSgColumns& cols = *grid->Columns();
    int col = colParam;
    // A column number wins over f. A number at or past the column count turns into -1, and then
    // rows are only counted.
    if (col == -1)
        col = field.isEmpty() ? -1 : cols.FieldName2Ix(field);
    if (col >= cols.Count())
        col = -1;
    TQyrCurrency count, sum;
    // Start values that the first ordinary cell value replaces: the cells 5 and 3 leave max at 5
    // and min at 3. If no cell was read, min and max return these start values.
    TQyrCurrency max = TQyrCurrency::FromInt(-2147483647);
    TQyrCurrency min = TQyrCurrency::FromInt(2147483647);
    const TQyrCurrency one = TQyrCurrency::FromInt(1);
    // If a count already runs on this segment, for example because ccnd itself leads to #grd_calc,
    // the loop is skipped and y=cnt gives 0. The outer count keeps its CountRow.
    if (seg->CountRow == -1) {
        TPageEventScope eventScope(FPageEventDepth);
        const TPageWatch watch(FPage.get());
        TRowMarker marker(seg->CountRow, watch);
        for (int r = 0; r < grid->RowCount(TQyrGridRowType::rtData); ++r) {
            const bool passes = RowPassesFilters(*seg, *grid, r, onlyChanged, selCol, condition, isMap);
            if (!watch.Alive())
                return;
            if (!passes)
                continue;
            count += one;
            if (col < 0)
                continue;
            // Text that is no number enters as 0 and still counts as a row: the cells 4, x and 8
            // give a sum of 12, an avg of 4 and a min of 0.
            const TQyrCurrency value = StrToCurrDef(grid->GetDataCells(col, r)->Text(), TQyrCurrency());
            sum += value;
            max = std::max(max, value);
            min = std::min(min, value);
        }
    }
    // cnt and unknown words in y both end up with the count; avg over no rows gives 0 instead of
    // dividing by zero.
    TQyrCurrency result = count;
    if (y == u"sum")
        result = sum;
    else if (y == u"min")
        result = min;
    else if (y == u"max")
        result = max;
    else if (y == u"avg")
        result = count.Raw() == 0 ? TQyrCurrency() : sum / count;
    QString picture = QStringLiteral("0");
    if (ry == u"curr" || ry == u"curr2")
        picture = QStringLiteral("0.00");
    else if (ry == u"curr4")
        picture = QStringLiteral("0.0000");
    inter->SetVarOrValue(QStringLiteral("n"), FormatCurr(picture, result));
}

// ---------------------------------------------------------------------------
// #grd_dub

void TQyrFrmModule::GridDubLine()
{
    // A false cnd leaves n and the d variables as they were.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrPageSegment* seg = nullptr;
    if (!FindSegmentParam(QStringLiteral("#grd_dub"), seg) || !seg->Grid() || !seg->Grid()->IsGridSegment())
        return;
    TQyrSimpleGrid& grid = *seg->Grid();
    TQyrSgColumns& cols = *grid.Columns();
    const int cnt = ParamIntegerReplaced(QStringLiteral("cnt"), 0);
    if (cnt > MaxDubKeys)
        Log(sE, QStringLiteral("#grd_dub - more than 9 key columns: cnt=%1").arg(cnt));
    std::vector<int> keys;
    for (int k = 1; k <= cnt; ++k) {
        // colN wins; fN is read only when colN is absent or -1.
        int col = ParamIntegerReplaced(QStringLiteral("col%1").arg(k), -1);
        if (col == -1) {
            const QString field = ParamStringReplaced(QStringLiteral("f%1").arg(k), QString());
            col = cols.FieldName2Ix(field);
            if (col < 0)
                Log(sE, QStringLiteral("#grd_dub - f%1 names no column: %2").arg(k).arg(field));
        } else if (col < 0 || col >= cols.Count()) {
            Log(sE, QStringLiteral("#grd_dub - col%1 names no column: %2").arg(k).arg(col));
        }
        keys.push_back(col);
    }
    const bool onlyChanged = ParamBooleanReplaced(QStringLiteral("ocr"), false);
    const int selCol = ParamIntegerReplaced(QStringLiteral("sc"), -1);
    const QString condition = ParamString(QStringLiteral("ccnd"), QStringLiteral("Y"));
    TQyrCustomInterpreter* inter = ReaderInter();

    // Kept outside the inner block, so that CountRow is already back at -1 when the results are
    // written.
    int duplicate = -1;
    {
        TPageEventScope eventScope(FPageEventDepth);
        const TPageWatch watch(FPage.get());
        TRowMarker marker(seg->CountRow, watch);
        std::set<QString> seen;
        // Stops at the first repetition and reports the later row of the pair: the keys A, B, A
        // give row 2.
        for (int r = 0; r < grid.RowCount(TQyrGridRowType::rtData) && duplicate < 0; ++r) {
            const bool passes = RowPassesFilters(*seg, grid, r, onlyChanged, selCol, condition, false);
            if (!watch.Alive())
                return;
            if (!passes)
                continue;
            // The mark after each value keeps combinations apart that would otherwise join to the
            // same text, such as ab with c and a with bc. With no key columns each key is empty,
            // so the second passing row already counts as a repetition.
            QString key;
            for (int col : keys)
                key += grid.GetDataCells(col, r)->Text() + QStringLiteral("~@~");
            // insert reports false when the key is already there. Lower case makes Abc and ABC the
            // same key.
            if (!seen.insert(LowerCase(key)).second)
                duplicate = r;
        }
    }
    // d1, d2 and so on get the cell texts in their own spelling, not the lower-case key; without a
    // repetition they are left alone.
    if (duplicate >= 0)
        for (int k = 0; k < int(keys.size()); ++k)
            inter->SetVarOrValue(QStringLiteral("d%1").arg(k + 1), grid.GetDataCells(keys[size_t(k)], duplicate)->Text());
    inter->SetVarOrValue(QStringLiteral("n"), duplicate >= 0 ? QStringLiteral("Y") : QStringLiteral("N"));
}
