#pragma once
// One row of a grid (or a map item): an owning list of cells, the cell at
// position n belonging to column n, created on demand; its kind, position,
// change mark and the values the form module and the map keep on it.
//
// A grid may hold a great many rows: the cells live in one block made for
// all columns (further blocks only when columns come later), and a fill can
// put the texts of a row's cells into one shared block (PackTexts).
//
// Errors: GetCell beyond the grid's columns raises the list index error.
// Main thread only.

#include "base/QyrTypes.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"
#include "pages/QyrSgCell.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class TQyrStringList;

// The field names a map keeps for the values of its items (empty: none); a
// grid has none.
// A join list: sorted, a text already held (ignoring case) is not added again.
std::unique_ptr<TQyrStringList> QyrNewJoinList();

struct TQyrSgItemFields
{
    QString Caption, Hint, FontSize, FontBold, FontColor, CanCheck, IsChecked;
};

class TQyrSgRow
{
public:
    TQyrSgRow(TQyrSimpleGrid* AGrid, TQyrGridRowType ARowType, int ARowIndex);
    ~TQyrSgRow();
    TQyrSgRow(const TQyrSgRow&) = delete;
    TQyrSgRow& operator=(const TQyrSgRow&) = delete;

    // The grid's ancestry with Row set.
    TQyrPageParents Parents() const;
    TQyrSimpleGrid* Grid() const { return FGrid; }
    TQyrGridRowType RowType() const { return TQyrGridRowType(FRowType); }
    bool IsDataRow() const { return FRowType == TQyrGridRowType::rtData; }
    int RowIndex() const { return FRowIndex; }
    void SetRowIndex(int AValue) { FRowIndex = AValue; }

    int CellCount() const { return FCellCount; }
    // Appends cells until ACol exists; nullptr for a negative ACol.
    TQyrSgCell* GetCell(int ACol);
    // The cell at ACol when it exists, without creating one.
    TQyrSgCell* PeekCell(int ACol) const
    {
        if (ACol < 0 || ACol >= FCellCount)
            return nullptr;
        return ACol < FFirstBlockSize ? &FFirstBlock[size_t(ACol)] : FMore->Cells[size_t(ACol - FFirstBlockSize)];
    }
    // Appends a cell at the next position; raises when the grid has no
    // column there.
    TQyrSgCell* AddCell();
    // The cell of the column with that field name; nullptr when none.
    TQyrSgCell* GetCellByFieldName(const QString& AFieldName);
    void ClearCalc();
    // Back to the state of a new row at ARowIndex with no cells. The cells
    // stay in memory as fresh cells, so a pointer that an event handler
    // still holds never dangles; the row's values and texts are freed.
    void Reset(int ARowIndex);
    // Moves the non-empty texts of the cells at ACols into one block that
    // they share (each stays an ordinary QString: copies share the block,
    // and a changed text gets storage of its own). A fill calls it once a
    // row is complete, for the cells whose texts are new to this row. Texts
    // that share one block already (a loader packed them) stay as they are.
    void PackTexts(const std::vector<int>& ACols);

    bool HasChanged() const { return FHasChanged; }
    // True also marks the grid, and in a node grid an additional row marks
    // the row before it.
    void SetHasChanged(bool AValue);
    bool RowInserted() const { return FRowInserted; }
    void SetRowInserted(bool AValue) { FRowInserted = AValue; }
    bool IsAdditionalRow() const { return FIsAdditionalRow; }
    void SetIsAdditionalRow(bool AValue) { FIsAdditionalRow = AValue; }
    // Whether the grid's filter statement lets the row through.
    bool InFilter() const { return FInFilter; }
    void SetInFilter(bool AValue) { FInFilter = AValue; }
    bool Darken() const { return FDarken; }
    void SetDarken(bool AValue) { FDarken = AValue; }

    // Values kept for the form module (made on first write).
    const QString& LineP() const;
    void SetLineP(const QString& AValue);
    const QString& DataKeyValue() const;
    void SetDataKeyValue(const QString& AValue);
    const QString& SGridZeile() const;
    void SetSGridZeile(const QString& AValue);
    const QString& Style() const;
    void SetStyle(const QString& AValue);
    const QString& LinkData() const;
    void SetLinkData(const QString& AValue);
    const QString& LinkDataField() const;
    void SetLinkDataField(const QString& AValue);
    const QString& CellCommand() const;
    void SetCellCommand(const QString& AValue);
    TDateTime Date() const;
    void SetDate(TDateTime AValue);
    // Sorted, duplicates ignored, made on first use.
    TQyrStringList& JoinList();
    TQyrStringList& JoinList2();
    TQyrJoinType JoinType() const;
    void SetJoinType(TQyrJoinType AValue);
    TQyrJoinType JoinType2() const;
    void SetJoinType2(TQyrJoinType AValue);

    // Map item values. The setters also write the value into the row's cell
    // of the column whose field name the owner names for it (SetTextChange,
    // no forced change); with no such column only the row keeps it.
    const QString& Caption() const;
    void SetCaption(const QString& AValue);
    const QString& Hint() const;
    void SetHint(const QString& AValue);
    int FontSize() const;
    void SetFontSize(int AValue);
    bool FontBold() const;
    void SetFontBold(bool AValue);
    TQyrColorValue FontColor() const;
    void SetFontColor(TQyrColorValue AValue);
    bool CanCheck() const;
    void SetCanCheck(bool AValue);
    bool IsChecked() const;
    void SetIsChecked(bool AValue);
    TQyrDiaLegendPos CaptionPos() const;
    void SetCaptionPos(TQyrDiaLegendPos AValue);
    QPointF Pos() const;
    void SetPos(const QPointF& AValue);
    QRectF CheckboxRect() const;
    void SetCheckboxRect(const QRectF& AValue);

private:
    struct TExtra;
    TExtra& Extra();
    // Appends cells until ALast exists; raises, after the cells the columns
    // allow, when the grid has no column at ALast.
    void AddCells(int ALast);
    void WriteItemField(const QString TQyrSgItemFields::*AField, const QString& AValue);

    TQyrSimpleGrid* FGrid;
    // Cells past the first block (columns added after the row was made), in
    // blocks of their own so that no cell ever moves.
    struct TMoreCells
    {
        std::vector<std::unique_ptr<TQyrSgCell[]>> Blocks;
        std::vector<TQyrSgCell*> Cells;   // position FFirstBlockSize + i
        int BlockSize = 0;
        int BlockUsed = 0;
    };
    // The first block: one cell for every column the grid had then.
    std::unique_ptr<TQyrSgCell[]> FFirstBlock;
    std::unique_ptr<TMoreCells> FMore;
    int FFirstBlockSize = 0;
    int FCellCount = 0;
    std::unique_ptr<TExtra> FExtra;
    int FRowIndex;
    uint8_t FRowType;
    bool FHasChanged = false;
    bool FRowInserted = false;
    bool FIsAdditionalRow = false;
    bool FDarken = false;
    bool FInFilter = false;
};
