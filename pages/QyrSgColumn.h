#pragma once
// The columns of a grid (or map): the collection with its field-name index
// (first column of a name wins), its layout values and its sort stack, and
// one column with the settings its data cells take.
//
// Errors: an index outside the collection raises the list index error;
// SetLinkCommand raises the conversion error of a non-integer column.
// Main thread only.

#include "base/QyrTypes.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TQyrComboHelper;
class TQyrStringList;
class TStringIniFile;

class TQyrSgColumn
{
public:
    TQyrSgColumn(TQyrSgColumns* AColumns, int AIndex);
    ~TQyrSgColumn();
    TQyrSgColumn(const TQyrSgColumn&) = delete;
    TQyrSgColumn& operator=(const TQyrSgColumn&) = delete;

    TQyrPageParents Parents() const;
    TQyrSgColumns* Collection() const { return FColumns; }
    int Index() const { return FIndex; }

    // 0 while the column is not CellVisible.
    float Width() const { return FCellVisible ? FWidth : 0; }
    void SetWidth(float AValue) { FWidth = AValue; }
    float GetWidthValue() const { return FWidth; }
    float Stretch() const { return FCellVisible ? FStretch : 0; }
    void SetStretch(float AValue) { FStretch = AValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }
    bool CellVisible() const { return FCellVisible; }
    void SetCellVisible(bool AValue) { FCellVisible = AValue; }
    // Width, Stretch and Visible; the style is not used.
    TQyrSgColumn* SetValues(int AWidth, int AStretch, bool AVisible, const QString& AStyle);

    // Set by the layout.
    QRectF CalcedRect;
    QRectF ScrollRect;
    int CalcedRow = 0;

    TQyrPageCellType CellType() const { return FCellType; }
    // A new type also types this column's cell of every data row.
    void SetCellType(TQyrPageCellType AValue);
    const QString& CellFieldName() const { return FCellFieldName; }
    // Stored lower-cased and indexed (a name already indexed keeps its column).
    void SetCellFieldName(const QString& AValue);
    const QString& CellYFieldName() const { return FCellYFieldName.isEmpty() ? FCellFieldName : FCellYFieldName; }
    void SetCellYFieldName(const QString& AValue) { FCellYFieldName = AValue; }
    TQyrNullValueAction CellNullValueAction() const { return FCellNullValueAction; }
    const QString& CellNullValue() const { return FCellNullValue; }
    void SetNullValue(TQyrNullValueAction AAction, const QString& AValue)
    {
        FCellNullValueAction = AAction;
        FCellNullValue = AValue;
    }

    // "name(n)": LinkCommand := name, link column := n, link function by name.
    void SetLinkCommand(const QString& AValue);
    const QString& LinkCommand() const { return FLinkCommand; }
    TQyrLinkFuncs LinkFunc() const { return FLinkFunc; }
    int LinkColumn() const { return FLinkColumn; }

    // Newest click wins: every column loses its direction, this one turns
    // down, or up when it was down; then the grid sorts.
    void ToggleSort();

    // Stored settings of the column and its cells.
    TQyrOpenCloseType OpenClose = TQyrOpenCloseType::ocOnlyOpen;
    int CellMaxLength = 0;
    TQyrComboHelper* CellLookupHelper = nullptr;
    QString CellLookupCmd;
    bool CellReadOnly = false;
    TQyrAlignment CellAlignment = TQyrAlignment::taLeftJustify;
    QString CellCommand;
    QString CellLoadCommand;
    QString CellColorCommand;
    TQyrRight CellRight = TQyrRight::brNone;
    QString CellHintFieldName;
    QString CellReadOnlyFieldName;
    bool CellNoData = false;
    TQyrDataQuelle CellDataQuelle = TQyrDataQuelle::dqTable;
    int CellDataQIndex = 0;
    uint8_t CellCharCase = 0;   // a TQyrCharCase of the interpreter
    QString CellCharsIgnore;
    QString CellChangeCommand;
    float CellArp = 0;
    TStringIniFile* Ini = nullptr;
    QString Caption;
    QString LineP;
    int XGridIndex = 0;
    int XXGridIndex = 0;
    int SortColumn = -1;
    TQyrSortDirection SortDirection = TQyrSortDirection::sdNone;
    QString ColumnGroups;
    bool IsMapSpecCol = false;
    TQyrJoinType JoinType = TQyrJoinType::jtKomma;
    TQyrPageSegment* LinkedSegment = nullptr;
    // Sorted, duplicates ignored (without regard to case).
    TQyrStringList& JoinList() { return *FJoinList; }
    TQyrStringList& HintJoinList() { return *FHintJoinList; }

private:
    TQyrSgColumns* FColumns;
    int FIndex;
    float FWidth = 0;
    float FStretch = 0;
    bool FVisible = true;
    bool FCellVisible = true;
    TQyrPageCellType FCellType = TQyrPageCellType::ctText;
    QString FCellFieldName;
    QString FCellYFieldName;
    TQyrNullValueAction FCellNullValueAction = TQyrNullValueAction::nvNone;
    QString FCellNullValue;
    QString FLinkCommand;
    TQyrLinkFuncs FLinkFunc = TQyrLinkFuncs::lfNone;
    int FLinkColumn = 0;
    std::unique_ptr<TQyrStringList> FJoinList;
    std::unique_ptr<TQyrStringList> FHintJoinList;
};

class TQyrSgColumns
{
public:
    explicit TQyrSgColumns(TQyrSimpleGrid* AGrid);
    ~TQyrSgColumns();
    TQyrSgColumns(const TQyrSgColumns&) = delete;
    TQyrSgColumns& operator=(const TQyrSgColumns&) = delete;

    TQyrPageParents Parents() const;
    TQyrSimpleGrid* Grid() const { return FGrid; }
    int Count() const { return int(FItems.size()); }
    // Raises "List index out of bounds (n)" outside 0..Count-1.
    TQyrSgColumn* Item(int AIndex) const;
    TQyrSgColumn* ItemOrNull(int AIndex) const
    {
        return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
    }
    TQyrSgColumn* Add();
    // Appends too: the index is not used.
    TQyrSgColumn* Insert(int AIndex);
    // A column with its field name, header caption and hint, read-only flag
    // and sizes; not visible when AVisible is false or AWidth is 0.
    TQyrSgColumn* AddColumn(const QString& AFieldName, const QString& ACaption, const QString& AHint, bool AReadOnly,
                            bool AVisible, float AWidth, float AStretch);
    TQyrSgColumn* FieldName2Col(const QString& AFieldName) const;
    int FieldName2Ix(const QString& AFieldName) const;
    void ClearJoinLists();
    // Every column's SortDirection := sdNone; the stack stays.
    void ClearSort();
    // Takes column AIndex off the stack and, for sdUp or sdDown, puts it on
    // top; then the grid sorts its rows by the stack.
    void AddSortStack(int AIndex, TQyrSortDirection ASortDir);
    // "index=D" (ascending) or "index=U" (descending), newest first.
    const QStringList& SortStack() const { return FSortStack; }

    // The layout: every column's CalcedRect, ScrollRect and CalcedRow for
    // the grid's width and horizontal scroll value, lines per record, the
    // horizontal bar, the segment's height and header panel width.
    void GridHeaderLineBreak();

    TQyrGridLineType LineType = TQyrGridLineType::ltSingle;
    int FixedColsCount = 0;
    bool HasLinkedColumns = false;
    // Lines per record, set by the layout.
    int RowCount() const { return FRowCount; }
    void SetRowCount(int AValue) { FRowCount = AValue; }

private:
    friend class TQyrSgColumn;
    void Reindex(TQyrSgColumn* AColumn, const QString& AOld, const QString& ANew);
    // Widens the columns [AFirst, AEnd) of line ALine by their Stretch.
    void StretchLine(int AFirst, int AEnd, int ALine, float AEndX, float& AStretchSum, float& ARightEdge);

    TQyrSimpleGrid* FGrid;
    std::vector<std::unique_ptr<TQyrSgColumn>> FItems;
    QHash<QString, TQyrSgColumn*> FFieldIndex;   // lower-case name -> first column
    QStringList FSortStack;
    int FRowCount = 1;
};
