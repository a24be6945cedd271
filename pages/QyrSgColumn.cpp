/*
 * Keeps a grid's columns and works out where each one is drawn. The collection owns the columns
 * and numbers them in the order they are added; a column reports a changed field name back through
 * Reindex, so lookups by name use a hash instead of a search. Sorting runs from ToggleSort through
 * ClearSort to AddSortStack, which has the grid sort its rows. GridHeaderLineBreak reads widths,
 * stretch and scroll values and writes rectangles back into the columns, so it has to run again
 * after one of these changes.
 */
#include "pages/QyrSgColumn.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "base/QyrText.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <algorithm>

// --- TQyrSgColumn ---------------------------------------------------------------------

TQyrSgColumn::TQyrSgColumn(TQyrSgColumns* AColumns, int AIndex)
    : FColumns(AColumns), FIndex(AIndex), FJoinList(QyrNewJoinList()), FHintJoinList(QyrNewJoinList())
{
}

// The header only forward-declares the string list type, so the destructor that frees both lists
// has to be defined where that type is complete.
TQyrSgColumn::~TQyrSgColumn() = default;

TQyrPageParents TQyrSgColumn::Parents() const
{
    TQyrPageParents p = FColumns->Parents();
    p.Column = const_cast<TQyrSgColumn*>(this);
    return p;
}

TQyrSgColumn* TQyrSgColumn::SetValues(int AWidth, int AStretch, bool AVisible, const QString& AStyle)
{
    Q_UNUSED(AStyle);
    FWidth = float(AWidth);
    FStretch = float(AStretch);
    // Width() and Stretch() depend on FCellVisible, not on this flag, so false here does not take
    // the column out of the layout.
    FVisible = AVisible;
    return this;
}

void TQyrSgColumn::SetCellType(TQyrPageCellType AValue)
{
    // An unchanged type returns early, so cells that were given a different type of their own keep
    // it.
    if (AValue == FCellType)
        return;
    FCellType = AValue;
    TQyrSimpleGrid* grid = FColumns->Grid();
    // Cells not made yet are skipped; in a grid segment, TQyrSgRow::AddCells gives them the
    // column's type when it makes them.
    for (int r = 0, n = grid->RowCount(TQyrGridRowType::rtData); r < n; ++r)
        if (TQyrSgCell* cell = grid->PeekRow(TQyrGridRowType::rtData, r)->PeekCell(FIndex))
            cell->SetCellType(AValue);
}

void TQyrSgColumn::SetCellFieldName(const QString& AValue)
{
    const QString old = FCellFieldName;
    FCellFieldName = LowerCase(AValue);
    FColumns->Reindex(this, old, FCellFieldName);
}

void TQyrSgColumn::SetLinkCommand(const QString& AValue)
{
    const qsizetype open = AValue.indexOf(u'(');
    const qsizetype close = AValue.indexOf(u')');
    // The text between the first "(" and the first ")"; StrToInt raises the
    // conversion error naming it.
    const QString number = open >= 0 && close > open ? AValue.mid(open + 1, close - open - 1) : QString();
    // Converted before anything is stored, so a failing number leaves the column, command and
    // function as they were. "sum(3)" gives column 3, command "sum" and lfSum; an unlisted or
    // upper-case name is kept as the command with lfNone.
    FLinkColumn = StrToInt(number);
    FLinkCommand = AValue.left(open);
    if (FLinkCommand == QLatin1String("sum"))
        FLinkFunc = TQyrLinkFuncs::lfSum;
    else if (FLinkCommand == QLatin1String("count"))
        FLinkFunc = TQyrLinkFuncs::lfCount;
    else if (FLinkCommand == QLatin1String("min"))
        FLinkFunc = TQyrLinkFuncs::lfMin;
    else if (FLinkCommand == QLatin1String("max"))
        FLinkFunc = TQyrLinkFuncs::lfMax;
    else
        FLinkFunc = TQyrLinkFuncs::lfNone;
}

void TQyrSgColumn::ToggleSort()
{
    // Read before ClearSort, which resets this column's direction too.
    const TQyrSortDirection d = SortDirection;
    FColumns->ClearSort();
    SortDirection = d == TQyrSortDirection::sdDown ? TQyrSortDirection::sdUp : TQyrSortDirection::sdDown;
    FColumns->AddSortStack(FIndex, SortDirection);
}

// --- TQyrSgColumns --------------------------------------------------------------------

TQyrSgColumns::TQyrSgColumns(TQyrSimpleGrid* AGrid) : FGrid(AGrid) {}

TQyrSgColumns::~TQyrSgColumns() = default;

TQyrPageParents TQyrSgColumns::Parents() const
{
    TQyrPageParents p = FGrid->Parents();
    p.Columns = const_cast<TQyrSgColumns*>(this);
    return p;
}

TQyrSgColumn* TQyrSgColumns::Item(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseListIndexError(AIndex);
    return FItems[size_t(AIndex)].get();
}

// The index is the count before the push, so it equals the position in FItems. Columns are held by
// pointer, so the address returned stays valid when the vector grows.
TQyrSgColumn* TQyrSgColumns::Add()
{
    FItems.push_back(std::make_unique<TQyrSgColumn>(this, Count()));
    return FItems.back().get();
}

TQyrSgColumn* TQyrSgColumns::Insert(int AIndex)
{
    Q_UNUSED(AIndex);
    return Add();
}

TQyrSgColumn* TQyrSgColumns::AddColumn(const QString& AFieldName, const QString& ACaption, const QString& AHint,
                                       bool AReadOnly, bool AVisible, float AWidth, float AStretch)
{
    // The column must exist before its header cell, because a row refuses cells beyond the column
    // count.
    TQyrSgColumn* col = Add();
    col->SetCellFieldName(AFieldName);
    TQyrSgCell* header = FGrid->GetCell(TQyrGridRowType::rtHeader, col->Index(), 0);
    header->SetText(ACaption);
    header->SetHint(AHint);
    col->CellReadOnly = AReadOnly;
    col->SetWidth(AWidth);
    col->SetStretch(AStretch);
    col->SetCellVisible(AVisible && AWidth > 0);
    if (!col->CellVisible()) {
        // The stored sizes are zeroed as well, so making the column CellVisible later shows
        // nothing until a width is set.
        col->SetWidth(0);
        col->SetStretch(0);
    }
    col->XGridIndex = -1;
    col->XXGridIndex = -1;
    col->CellDataQuelle = TQyrDataQuelle::dqSQL;
    return col;
}

// Drops the old name only if it leads to this column, so renaming a later duplicate leaves the
// first column's entry alone.
void TQyrSgColumns::Reindex(TQyrSgColumn* AColumn, const QString& AOld, const QString& ANew)
{
    const auto it = FFieldIndex.find(AOld);
    if (it != FFieldIndex.end() && it.value() == AColumn)
        FFieldIndex.erase(it);
    if (!FFieldIndex.contains(ANew))
        FFieldIndex.insert(ANew, AColumn);
}

TQyrSgColumn* TQyrSgColumns::FieldName2Col(const QString& AFieldName) const
{
    return FFieldIndex.value(LowerCase(AFieldName), nullptr);
}

int TQyrSgColumns::FieldName2Ix(const QString& AFieldName) const
{
    const TQyrSgColumn* col = FieldName2Col(AFieldName);
    return col ? col->Index() : -1;
}

void TQyrSgColumns::ClearJoinLists()
{
    for (const auto& col : FItems) {
        col->JoinList().Clear();
        col->HintJoinList().Clear();
    }
}

void TQyrSgColumns::ClearSort()
{
    for (const auto& col : FItems)
        col->SortDirection = TQyrSortDirection::sdNone;
}

// The whole text before "=" is compared, so 1 does not match "12=D". A column has at most one
// entry: with "3=D", "1=U" on the stack, sorting column 1 down gives "1=D", "3=D", and column 3
// decides among equal rows.
void TQyrSgColumns::AddSortStack(int AIndex, TQyrSortDirection ASortDir)
{
    const QString name = QString::number(AIndex);
    for (qsizetype i = 0; i < FSortStack.size(); ++i)
        if (FSortStack[i].section(u'=', 0, 0) == name) {
            FSortStack.removeAt(i);
            break;
        }
    if (ASortDir == TQyrSortDirection::sdUp)
        FSortStack.prepend(name + QStringLiteral("=U"));
    else if (ASortDir == TQyrSortDirection::sdDown)
        FSortStack.prepend(name + QStringLiteral("=D"));
    FGrid->SortByStack();
}

// --- layout ------------------------------------------------------------------------------

void TQyrSgColumns::StretchLine(int AFirst, int AEnd, int ALine, float AEndX, float& AStretchSum, float& ARightEdge)
{
    const float W = FGrid->GridWidth();
    const float S = float(FGrid->HorzBar.Value);
    const float L = TQyrSimpleGrid::LineHeight;
    // The bar's height stands for the width of the vertical bar.
    const float spare = W - 5 - AEndX - FGrid->ScrollBarSize;
    // With too little room or stretch, the rectangles from the first pass stand.
    if (spare < 3 || AStretchSum < 3)
        return;
    // Stretch is the most a column may gain. With 80 spare and a sum of 160 the factor is 0.5, so
    // width 50 with stretch 40 becomes 70; with 200 spare each column gets its full stretch and
    // the rest stays blank.
    const float factor = spare > AStretchSum ? 1 : spare / AStretchSum;
    const float y = float(ALine) * L;
    float xs = -S;
    float fs = 0;
    for (int i = AFirst; i < AEnd; ++i) {
        TQyrSgColumn* col = FItems[size_t(i)].get();
        const float w = col->Width() + col->Stretch() * factor;
        if (i < FixedColsCount) {
            col->CalcedRect = QRectF(QPointF(fs, y), QPointF(fs + w + 1, y + L));
            fs += w;
        } else {
            col->CalcedRect = QRectF(QPointF(std::max(xs, fs), y), QPointF(std::max(fs, xs + w + 1), y + L));
            xs += w;
        }
        ARightEdge = std::max(ARightEdge, float(col->CalcedRect.right()));
    }
    AStretchSum = 0;
}

void TQyrSgColumns::GridHeaderLineBreak()
{
    using namespace QyrGridLineType;
    // One pass places the columns left to right. x is the scrolled position within the line and fx
    // the right end of the fixed columns, which do not scroll.
    const float W = FGrid->GridWidth();
    const float S = float(FGrid->HorzBar.Value);
    const float L = TQyrSimpleGrid::LineHeight;
    const bool single = LineType == ltSingle || LineType == ltSingleStretch;
    float x = -S;
    float sx = -S;
    float fx = 0;
    int line = 0;
    int inLine = 0;
    int lineStart = 0;
    float total = 0;
    float stretchSum = 0;
    float rightEdge = 0;
    for (int i = 0; i < Count(); ++i) {
        TQyrSgColumn* col = FItems[size_t(i)].get();
        float w = col->Width();
        // On a single line the widths add up; with several lines only the widest column can make
        // scrolling necessary.
        total = single ? total + w : std::max(total, w);
        if (!single && x + w > W && inLine > 0) {
            if (LineType == ltMultiStretch)
                StretchLine(lineStart, i, line, x, stretchSum, rightEdge);
            ++line;
            x = -S;
            inLine = 0;
            lineStart = i;
        }
        // Added after the break, so a column that wrapped counts towards its new line.
        stretchSum += col->Stretch();
        w = std::min(w, W - x);   // never past the grid's right edge
        const float y = float(line) * L;
        if (i < FixedColsCount && single) {
            col->CalcedRect = QRectF(QPointF(fx, y), QPointF(fx + w + 1, y + L));
            fx += w;
        } else {
            // A scrolled column is cut off at the fixed ones.
            col->CalcedRect = QRectF(QPointF(std::max(x, fx), y), QPointF(std::max(fx, x + w + 1), y + L));
        }
        col->ScrollRect = QRectF(QPointF(sx, y), QPointF(sx + col->Width(), y + L));
        col->CalcedRow = line;
        x += w;
        sx += col->Width();
        rightEdge = std::max(rightEdge, float(col->CalcedRect.right()));
        ++inLine;
    }
    // The loop stretches a line only when the next one begins, so the last line is still due here.
    if (LineType == ltSingleStretch || LineType == ltMultiStretch)
        StretchLine(lineStart, Count(), line, x, stretchSum, rightEdge);
    TQyrGridScrollBar& bar = FGrid->HorzBar;
    if (total > W && !FGrid->WithoutHorizontalScrollBar) {
        bar.Visible = true;
        bar.Max = total + 50;
        bar.ViewportSize = W;
    } else {
        bar.Visible = false;
        bar.Value = 0;
    }
    // Without columns this is still 1. It is set before the segment computes its height.
    FRowCount = line + 1;
    FGrid->HeaderPanelWidth = std::max(rightEdge + 26, 150.0f);
    if (TQyrPageSegment* seg = FGrid->Segment())
        seg->GridCalcHeight();
}
