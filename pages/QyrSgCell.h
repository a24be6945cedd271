#pragma once
// One cell of a grid (or map) row: its stored text, its own type and
// settings, and what the cell itself does with a text: storing it with
// normalisation and change marking (SetTextChange), the radio rule, the
// display texts, the lookup list that serves it, the toggles and the colour
// read from a text.
//
// A loaded grid holds many cells, so a cell is kept small: its types and
// flags share one word, rarely used settings (the column span among them)
// live in a record made on first write, and a row may put the texts of its
// cells into one shared block (TQyrSgRow::PackTexts). Errors: none of its
// own; handlers of the page's events may raise and their errors pass
// through. Main thread only.

#include "base/QyrTypes.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class TQyrComboHelper;

namespace QyrCellColor {
// Background of a cell (ccIndex takes CellAlphaColor).
enum TQyrCellColor : uint8_t { ccNone, ccGreen, ccYellow, ccRed, ccHeader, ccIndex };
}
using QyrCellColor::TQyrCellColor;

// How SetTextChange stores a text; the flags combine with |.
enum class TQyrTextChange : uint8_t {
    None = 0,
    AlwaysChanged = 1,       // mark the cell changed even when the text is the same
    ChangeWhileLoading = 2,  // mark also while the segment is loading its data
    LookupAsText = 4,        // a lookup cell gets a caption, stored as its key
};
constexpr TQyrTextChange operator|(TQyrTextChange A, TQyrTextChange B)
{
    return TQyrTextChange(uint8_t(A) | uint8_t(B));
}
constexpr bool operator&(TQyrTextChange A, TQyrTextChange B) { return (uint8_t(A) & uint8_t(B)) != 0; }

// A whole number grouped by thousands ("# ### ### ###"; -1 for no number).
QString QyrGroupedIntText(const QString& AText);
// A currency text with two (or four) decimals and grouped thousands (-1 for
// no number).
QString QyrDecimalText(const QString& AText, bool AFour);

class TQyrSgCell
{
public:
    // Rows make their cells in blocks and attach each to its place.
    TQyrSgCell();
    TQyrSgCell(TQyrSgRow* ARow, int ACol);
    ~TQyrSgCell();
    void Attach(TQyrSgRow* ARow, int ACol)
    {
        FRow = ARow;
        FCol = ACol;
    }
    TQyrSgCell(const TQyrSgCell&) = delete;
    TQyrSgCell& operator=(const TQyrSgCell&) = delete;

    // The ancestry: the row's, with Cell and the column at this position.
    TQyrPageParents Parents() const;
    TQyrSgRow* Row() const { return FRow; }
    int ColIndex() const { return FCol; }
    // The column at this cell's position; nullptr when the grid has none there.
    TQyrSgColumn* Column() const;
    TQyrSimpleGrid* Grid() const;
    TQyrPageSegment* Segment() const;

    // --- the text -------------------------------------------------------------
    const QString& Text() const { return FText; }
    // The plain write: the radio rule, then store. No change marking.
    void SetText(const QString& AText);
    void SetText(QString&& AText);
    // How every edit, toggle and fill stores a text: normalised by the cell's
    // type, ignored characters removed, marked changed (unless loading), and
    // the page's status recomputed.
    void SetTextChange(const QString& AText, TQyrTextChange AFlags = TQyrTextChange::None);
    // The text shown for the cell; number types formatted by alignment only
    // with ANumFormat.
    QString GetDisplayText(bool ANumFormat) const;
    // The text of the cell's tool tip (may empty the text of a calculated
    // cell that has not been calculated yet).
    QString GetHintDisplayText();
    // The lookup list serving the cell, or nullptr. A live list is handed to
    // the page's fill event when ALive or when it has not been filled yet.
    TQyrComboHelper* GetLookupHelper(bool ALive);

    // --- types and flags ------------------------------------------------------
    TQyrPageCellType CellType() const { return TQyrPageCellType(FCellType); }
    void SetCellType(TQyrPageCellType AValue) { FCellType = AValue; }
    // The type that applies: the cell's own in a value list; the column's in
    // grid segments (header and footer cells keep an own type other than
    // ctText when AHeaderFooter); ctText elsewhere.
    TQyrPageCellType GetCellType(bool AHeaderFooter) const;
    bool HasChanged() const { return FHasChanged; }
    // Ignored for no-data cells and columns; true climbs to the row and grid.
    void SetHasChanged(bool AValue);
    bool OwnReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }
    // Own flag, or the column's CellReadOnly, or the segment's ReadOnly.
    bool GetReadOnly() const;
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }
    bool NoData() const { return FNoData; }
    void SetNoData(bool AValue) { FNoData = AValue; }
    bool IsCalced() const { return FIsCalced; }
    void SetIsCalced(bool AValue) { FIsCalced = AValue; }
    bool Password() const { return FPassword; }
    void SetPassword(bool AValue) { FPassword = AValue; }
    bool ShowSort() const { return FShowSort; }
    void SetShowSort(bool AValue) { FShowSort = AValue; }
    bool SpanNoPaint() const { return FSpanNoPaint; }
    void SetSpanNoPaint(bool AValue) { FSpanNoPaint = AValue; }
    bool Inserted() const { return FInserted; }
    void SetInserted(bool AValue) { FInserted = AValue; }
    bool LLException() const { return FLLException; }
    void SetLLException(bool AValue) { FLLException = AValue; }
    // 1 unless set (0: covered by the span of a cell to its left).
    int ColSpan() const;
    void SetColSpan(int AValue);
    TQyrAlignment Alignment() const { return TQyrAlignment(FAlignment); }
    void SetAlignment(TQyrAlignment AValue) { FAlignment = AValue; }
    TQyrListButtonStat SortUp() const { return TQyrListButtonStat(FSortUp); }
    TQyrListButtonStat SortDown() const { return TQyrListButtonStat(FSortDown); }
    void SetSortUp(TQyrListButtonStat AValue) { FSortUp = AValue; }
    void SetSortDown(TQyrListButtonStat AValue) { FSortDown = AValue; }
    void ClearSort(bool AOnlyHover = false);

    // --- colours --------------------------------------------------------------
    TQyrCellColor CellColor() const { return TQyrCellColor(FCellColor); }
    void SetCellColor(TQyrCellColor AValue) { FCellColor = AValue; }
    TQyrAlphaColor CellAlphaColor() const;
    void SetCellAlphaColor(TQyrAlphaColor AValue);
    // "IX<n>" (palette colour n), GREEN/1, YELLOW/2, RED/3, HEADER; else ccNone.
    void SetCellColorString(const QString& ACellColor);

    // --- toggles --------------------------------------------------------------
    void SetBool(bool AValue);
    void SetTodo(QChar AValue);
    // Through the page's BeforeEdit and AfterEdit events.
    void ToggleBool();
    void ToggleRadio();
    void ToggleTodo();
    void ToggleTriPlus();
    void ToggleTriEx();

    // --- settings kept in the record made on first write ----------------------
    const QString& Command() const;
    void SetCommand(const QString& AValue);
    const QString& CellColorCommand() const;
    void SetCellColorCommand(const QString& AValue);
    const QString& ChangeCommand() const;
    void SetChangeCommand(const QString& AValue);
    const QString& Hint() const;
    void SetHint(const QString& AValue);
    const QString& DataKeyValue() const;
    void SetDataKeyValue(const QString& AValue);
    const QString& DataKeyColValue() const;
    void SetDataKeyColValue(const QString& AValue);
    const QString& CharsIgnore() const;
    void SetCharsIgnore(const QString& AValue);
    const QString& LookupCmd() const;
    void SetLookupCmd(const QString& AValue);
    const QString& DataFieldName() const;
    void SetDataFieldName(const QString& AValue);
    const QString& DataHintFieldName() const;
    void SetDataHintFieldName(const QString& AValue);
    // YFieldName, or DataFieldName while that is empty.
    const QString& YFieldName() const;
    void SetYFieldName(const QString& AValue);
    const QString& NullValue() const;
    TQyrNullValueAction NullValueAction() const;
    void SetNullValue(TQyrNullValueAction AAction, const QString& AValue);
    TQyrComboHelper* LookupHelper() const;
    void SetLookupHelper(TQyrComboHelper* AValue);
    TQyrPageSegment* LinkedSegment() const;
    void SetLinkedSegment(TQyrPageSegment* AValue);
    TQyrDataQuelle DataQuelle() const;
    void SetDataQuelle(TQyrDataQuelle AValue);
    int DataQIndex() const;
    void SetDataQIndex(int AValue);
    int MaxLength() const;
    void SetMaxLength(int AValue);
    uint8_t CharCase() const;   // a TQyrCharCase of the interpreter
    void SetCharCase(uint8_t AValue);
    float CellArp() const;
    void SetCellArp(float AValue);
    QRectF DisplayRect() const;
    void SetDisplayRect(const QRectF& AValue);
    QRectF CaptionRect() const;
    void SetCaptionRect(const QRectF& AValue);

private:
    friend class TQyrSgRow;   // shares the texts of its cells in one block
    struct TExtra;
    TExtra& Extra();
    bool IsGridSegment() const;
    bool IsValueList() const;
    QString Normalised(const QString& AText, bool ALookupAsText) const;
    // The radio rule of SetText: a true text clears the column in the other rows.
    void ClearOtherRadios(const QString& AText);
    const QString& IgnoredChars() const;
    // Stores ANew through SetTextChange (always changed) after the page's
    // BeforeEdit; AfterEdit follows. Nothing when read-only.
    void ToggleThroughEvents(const QString& ANew, bool AAfterChanged);
    void StatusChanged();

    QString FText;
    TQyrSgRow* FRow = nullptr;
    std::unique_ptr<TExtra> FExtra;
    int FCol = 0;
    // Types, colours, sort marks and flags in one word.
    uint32_t FCellType : 8 = 0;
    uint32_t FAlignment : 3 = 0;
    uint32_t FCellColor : 3 = 0;
    uint32_t FSortUp : 2 = 0;
    uint32_t FSortDown : 2 = 0;
    uint32_t FHasChanged : 1 = false;
    uint32_t FReadOnly : 1 = false;
    uint32_t FVisible : 1 = true;
    uint32_t FNoData : 1 = false;
    uint32_t FIsCalced : 1 = false;
    uint32_t FPassword : 1 = false;
    uint32_t FShowSort : 1 = false;
    uint32_t FSpanNoPaint : 1 = false;
    uint32_t FInserted : 1 = false;
    uint32_t FLLException : 1 = false;
};
