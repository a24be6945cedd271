/*
 * Holds one grid row: its cells, its change flags and a set of seldom used values. Cells are made
 * on demand up to the column asked for, in blocks that do not move, and take their type from the
 * grid's columns. The seldom used values live in a separate block that exists only once something
 * is stored in it, and some of their setters also write the value into a data cell named by the
 * grid's ItemFields. Reset returns the row to its starting state under a new index while keeping
 * the cell memory.
 */
#include "pages/QyrSgRow.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"
#include "pages/QyrSimpleGrid.h"

#include <cstring>
#include <memory>

namespace {
// Gives the text getters something to return by reference while the row has no extras.
const QString& EmptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

// Both settings are made before an entry goes in, so the list is sorted and free of duplicates
// from the start. Columns and rows share this.
std::unique_ptr<TQyrStringList> QyrNewJoinList()
{
    auto list = std::make_unique<TQyrStringList>();
    list->SetSorted(true);
    list->SetDuplicates(TQyrStringList::dupIgnore);
    return list;
}

// Allocated apart from the row so that rows without these values stay small. The defaults here
// must match those given to QYR_ROW_VALUE below, or a getter would change its answer as soon as an
// unrelated value is stored.
struct TQyrSgRow::TExtra
{
    QString LineP, DataKeyValue, SGridZeile, Style, LinkData, LinkDataField, CellCommand, Caption, Hint;
    TDateTime Date = 0;
    std::unique_ptr<TQyrStringList> JoinList, JoinList2;
    TQyrJoinType JoinType = TQyrJoinType::jtKomma;
    TQyrJoinType JoinType2 = TQyrJoinType::jtKomma;
    int FontSize = 0;
    bool FontBold = false;
    TQyrColorValue FontColor = 0;
    bool CanCheck = false;
    bool IsChecked = false;
    TQyrDiaLegendPos CaptionPos = TQyrDiaLegendPos::lpNone;
    QPointF Pos;
    QRectF CheckboxRect;
};

TQyrSgRow::TQyrSgRow(TQyrSimpleGrid* AGrid, TQyrGridRowType ARowType, int ARowIndex)
    : FGrid(AGrid), FRowIndex(ARowIndex), FRowType(ARowType)
{
}

// TExtra is complete only in this file, so the destructor has to be defined here.
TQyrSgRow::~TQyrSgRow() = default;

// For writers. The value and text getters test FExtra themselves, so reading them allocates
// nothing.
TQyrSgRow::TExtra& TQyrSgRow::Extra()
{
    if (!FExtra)
        FExtra = std::make_unique<TExtra>();
    return *FExtra;
}

TQyrPageParents TQyrSgRow::Parents() const
{
    TQyrPageParents p = FGrid->Parents();
    p.Columns = FGrid->Columns();
    p.Row = const_cast<TQyrSgRow*>(this);
    return p;
}

// Once every column has its cell, AddCells raises the list index error and no cell is returned.
TQyrSgCell* TQyrSgRow::AddCell()
{
    AddCells(FCellCount);
    return PeekCell(FCellCount - 1);
}

// Makes the cells from FCellCount to ALast inclusive, leaving no gaps, and does nothing if they
// exist. Cells stay at their address because full blocks are never resized; columns added later
// get further blocks.
void TQyrSgRow::AddCells(int ALast)
{
    TQyrSgColumns* cols = FGrid->Columns();
    const int count = cols->Count();
    if (ALast >= count) {
        // The cells the columns allow come first, as one at a time would make them.
        if (FCellCount < count)
            AddCells(count - 1);
        cols->Item(FCellCount);   // raises beyond the columns
    }
    if (!FFirstBlock) {
        // Sized for the columns known now, so usually one allocation serves the row. The minimum
        // of 1 keeps FFirstBlockSize positive.
        FFirstBlockSize = std::max(1, count);
        FFirstBlock = std::make_unique<TQyrSgCell[]>(size_t(FFirstBlockSize));
    }
    // What a new cell takes from its column, decided once for the batch.
    const bool gridSegment = FGrid->IsGridSegment();
    const bool columnType = gridSegment && IsDataRow();
    // Outside a grid segment, a value list takes over only the button type; other cells keep the
    // type they were constructed with.
    const bool buttons = !gridSegment && FGrid->IsValueList();
    for (int pos = FCellCount; pos <= ALast; ++pos) {
        TQyrSgCell* cell = nullptr;
        if (pos < FFirstBlockSize) {
            cell = &FFirstBlock[size_t(pos)];
        } else {
            if (!FMore)
                FMore = std::make_unique<TMoreCells>();
            TMoreCells& more = *FMore;
            if (more.BlockUsed == more.BlockSize) {
                // Covers the remaining columns. If the first block was made for 5 columns and
                // there are now 8, position 5 opens a block of 3 for positions 5 to 7.
                more.BlockSize = std::max(1, count - pos);
                more.BlockUsed = 0;
                more.Blocks.push_back(std::make_unique<TQyrSgCell[]>(size_t(more.BlockSize)));
            }
            cell = &more.Blocks.back()[size_t(more.BlockUsed++)];
            more.Cells.push_back(cell);
        }
        ++FCellCount;
        cell->Attach(this, pos);
        // pos is below the column count here, so ItemOrNull finds a column.
        if (columnType)
            cell->SetCellType(cols->ItemOrNull(pos)->CellType());
        else if (buttons && cols->ItemOrNull(pos)->CellType() == TQyrPageCellType::ctButton)
            cell->SetCellType(TQyrPageCellType::ctButton);
    }
}

// Makes the cells before ACol too, so asking for column 7 of an empty row creates eight.
TQyrSgCell* TQyrSgRow::GetCell(int ACol)
{
    if (ACol >= FCellCount)
        AddCells(ACol);
    return PeekCell(ACol);   // nullptr for a negative ACol
}

// An unknown name gives nullptr; a known one creates the cell if needed.
TQyrSgCell* TQyrSgRow::GetCellByFieldName(const QString& AFieldName)
{
    const int ix = FGrid->Columns()->FieldName2Ix(AFieldName);
    return ix < 0 ? nullptr : GetCell(ix);
}

void TQyrSgRow::Reset(int ARowIndex)
{
    // Runs before the count and the cell list are cleared, since PeekCell has to reach the old
    // cells. Each is rebuilt in place, which releases its contents but keeps its memory.
    for (int c = 0; c < FCellCount; ++c) {
        TQyrSgCell* cell = PeekCell(c);
        std::destroy_at(cell);
        std::construct_at(cell)->Attach(this, c);
    }
    // New cells start again at position 0 and reuse the first block.
    FCellCount = 0;
    if (FMore) {
        // Their blocks are spent: later cells go into new ones.
        FMore->Cells.clear();
        FMore->BlockUsed = FMore->BlockSize;
    }
    FExtra.reset();
    FRowIndex = ARowIndex;
    FHasChanged = false;
    FRowInserted = false;
    FIsAdditionalRow = false;
    FDarken = false;
    FInFilter = false;
}

void TQyrSgRow::ClearCalc()
{
    for (int c = 0; c < FCellCount; ++c)
        PeekCell(c)->SetIsCalced(false);
}

// Moves the texts of the given columns into one shared allocation, each QString becoming a view
// into it. "ab" and "xyz" count 3 + 4 = 7 characters with terminators and start at offsets 0 and
// 3. Empty texts and cells not made are passed over.
void TQyrSgRow::PackTexts(const std::vector<int>& ACols)
{
    qsizetype chars = 0;
    int texts = 0;
    // Texts that share one block already (read into one where they were
    // read) stay where they are.
    const void* first = nullptr;
    bool shared = true;
    for (const int c : ACols)
        if (const TQyrSgCell* cell = PeekCell(c); cell && !cell->FText.isEmpty()) {
            chars += cell->FText.size() + 1;
            // data_ptr() only hands out the pointer; nothing detaches.
            const void* d = const_cast<QString&>(cell->FText).data_ptr().d_ptr();
            if (texts++ == 0)
                first = d;
            else
                shared = shared && d == first;
        }
    // A null block pointer means the texts own no allocation, as with literals, so equal nulls do
    // not count as sharing.
    if (texts < 2 || (shared && first))
        return;   // one text has its own block already
    // Every text followed by its terminator, as a QString keeps it; the
    // block's own terminator ends the last one.
    QString block(chars - 1, Qt::Uninitialized);
    char16_t* const base = block.data_ptr().data();
    char16_t* at = base;
    for (const int c : ACols)
        if (const TQyrSgCell* cell = PeekCell(c); cell && !cell->FText.isEmpty()) {
            const qsizetype n = cell->FText.size();
            std::memcpy(at, cell->FText.constData(), size_t(n) * sizeof(char16_t));
            at[n] = u'\0';
            at += n + 1;
        }
    // One reference for each text, taken at once; each view adopts one.
    QStringPrivate& pool = block.data_ptr();
    // The local block holds a reference of its own until the method returns. With two texts the
    // count goes from 1 to 3 and then to 2, and the memory lives until the last text lets go.
    pool.d_ptr()->ref_.fetchAndAddRelaxed(texts);
    at = base;
    // Must visit the same cells in the same order as the copying loop, or the offsets would point
    // into other texts.
    for (const int c : ACols)
        if (TQyrSgCell* cell = PeekCell(c); cell && !cell->FText.isEmpty()) {
            const qsizetype n = cell->FText.size();
            cell->FText = QString(QStringPrivate(pool.d_ptr(), at, n));
            at += n + 1;
        }
}

// Only true is passed on; clearing the flag leaves the grid and other rows alone. In an stSGrid
// segment an additional row also marks the row before it: if rows 5 and 6 are additional, a change
// in 6 marks 5 and then 4.
void TQyrSgRow::SetHasChanged(bool AValue)
{
    FHasChanged = AValue;
    if (!AValue)
        return;
    FGrid->SetHasChanged(true);
    if (FIsAdditionalRow && FGrid->SegmentKind() == TQyrPageSegmentType::stSGrid && FRowIndex > 0)
        if (TQyrSgRow* before = FGrid->PeekRow(TQyrGridRowType::rtData, FRowIndex - 1))
            before->SetHasChanged(true);
}

// --- values kept for the form module ----------------------------------------------

#define QYR_ROW_TEXT(NAME)                                                                                             \
    const QString& TQyrSgRow::NAME() const { return FExtra ? FExtra->NAME : EmptyText(); }                             \
    void TQyrSgRow::Set##NAME(const QString& AValue)                                                                   \
    {                                                                                                                  \
        if (FExtra || !AValue.isEmpty())                                                                               \
            Extra().NAME = AValue;                                                                                     \
    }
// Setting an empty text on a row without extras creates none, since the getter returns an empty
// text anyway.
QYR_ROW_TEXT(LineP)
QYR_ROW_TEXT(DataKeyValue)
QYR_ROW_TEXT(SGridZeile)
QYR_ROW_TEXT(Style)
QYR_ROW_TEXT(LinkData)
QYR_ROW_TEXT(LinkDataField)
QYR_ROW_TEXT(CellCommand)
#undef QYR_ROW_TEXT

#define QYR_ROW_VALUE(TYPE, NAME, DEFAULT)                                                                             \
    TYPE TQyrSgRow::NAME() const { return FExtra ? FExtra->NAME : DEFAULT; }
QYR_ROW_VALUE(TDateTime, Date, 0)
QYR_ROW_VALUE(TQyrJoinType, JoinType, TQyrJoinType::jtKomma)
QYR_ROW_VALUE(TQyrJoinType, JoinType2, TQyrJoinType::jtKomma)
QYR_ROW_VALUE(const QString&, Caption, EmptyText())
QYR_ROW_VALUE(const QString&, Hint, EmptyText())
QYR_ROW_VALUE(int, FontSize, 0)
QYR_ROW_VALUE(bool, FontBold, false)
QYR_ROW_VALUE(TQyrColorValue, FontColor, 0)
QYR_ROW_VALUE(bool, CanCheck, false)
QYR_ROW_VALUE(bool, IsChecked, false)
QYR_ROW_VALUE(TQyrDiaLegendPos, CaptionPos, TQyrDiaLegendPos::lpNone)
QYR_ROW_VALUE(QPointF, Pos, QPointF())
QYR_ROW_VALUE(QRectF, CheckboxRect, QRectF())
#undef QYR_ROW_VALUE

void TQyrSgRow::SetDate(TDateTime AValue)
{
    // Unlike the texts, a value creates the extras even when it equals the default.
    Extra().Date = AValue;
}

void TQyrSgRow::SetJoinType(TQyrJoinType AValue)
{
    Extra().JoinType = AValue;
}

void TQyrSgRow::SetJoinType2(TQyrJoinType AValue)
{
    Extra().JoinType2 = AValue;
}

TQyrStringList& TQyrSgRow::JoinList()
{
    // Extra() in the test creates the block, so FExtra can be used directly afterwards. The
    // returned reference ends with the next Reset.
    if (!Extra().JoinList)
        FExtra->JoinList = QyrNewJoinList();
    return *FExtra->JoinList;
}

TQyrStringList& TQyrSgRow::JoinList2()
{
    if (!Extra().JoinList2)
        FExtra->JoinList2 = QyrNewJoinList();
    return *FExtra->JoinList2;
}

// Copies an item value into the cell whose field name the chosen ItemFields member holds. Without
// ItemFields, a name or a matching column, the value stays in the extras only.
void TQyrSgRow::WriteItemField(const QString TQyrSgItemFields::*AField, const QString& AValue)
{
    const TQyrSgItemFields* fields = FGrid->ItemFields;
    if (!fields || (fields->*AField).isEmpty())
        return;
    if (TQyrSgCell* cell = GetCellByFieldName(fields->*AField))
        cell->SetTextChange(AValue);
}

void TQyrSgRow::SetCaption(const QString& AValue)
{
    // Caption() reads this copy, not the cell.
    Extra().Caption = AValue;
    WriteItemField(&TQyrSgItemFields::Caption, AValue);
}

void TQyrSgRow::SetHint(const QString& AValue)
{
    Extra().Hint = AValue;
    WriteItemField(&TQyrSgItemFields::Hint, AValue);
}

void TQyrSgRow::SetFontSize(int AValue)
{
    Extra().FontSize = AValue;
    WriteItemField(&TQyrSgItemFields::FontSize, IntToStr(AValue));
}

void TQyrSgRow::SetFontBold(bool AValue)
{
    Extra().FontBold = AValue;
    // Flags go into the cell as "Y" or "N", sizes and colours as decimal text.
    WriteItemField(&TQyrSgItemFields::FontBold, AValue ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TQyrSgRow::SetFontColor(TQyrColorValue AValue)
{
    Extra().FontColor = AValue;
    WriteItemField(&TQyrSgItemFields::FontColor, IntToStr(AValue));
}

void TQyrSgRow::SetCanCheck(bool AValue)
{
    Extra().CanCheck = AValue;
    WriteItemField(&TQyrSgItemFields::CanCheck, AValue ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TQyrSgRow::SetIsChecked(bool AValue)
{
    Extra().IsChecked = AValue;
    WriteItemField(&TQyrSgItemFields::IsChecked, AValue ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TQyrSgRow::SetCaptionPos(TQyrDiaLegendPos AValue)
{
    // Caption position, point and checkbox rectangle are not written to a cell.
    Extra().CaptionPos = AValue;
}

void TQyrSgRow::SetPos(const QPointF& AValue)
{
    Extra().Pos = AValue;
}

void TQyrSgRow::SetCheckboxRect(const QRectF& AValue)
{
    Extra().CheckboxRect = AValue;
}
