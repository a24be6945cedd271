#pragma once
// A segment, the leaf of the page tree: header text and header buttons by
// letter, one content (memo lines, buttons, or a grid; diagrams, maps and
// pictures come with their own models), its height from the content and its
// category's open state, its data bindings and its change mark. The
// collection TQyrPageSegments holds the segments of one category.
//
// Errors: handlers of the page's events may raise; their errors pass
// through (a button's enabled state is restored first). Main thread only.

#include "base/QyrTypes.h"
#include "pages/QyrButtonDock.h"
#include "pages/QyrPageButton.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TQyrSimpleGrid;
class TQyrSgCell;
class TQyrDiagram;
class TQyrMap;
class TQyrPic;

class TQyrPageSegment
{
public:
    TQyrPageSegment(TQyrPageSegments* ASegments, bool AFirst);
    ~TQyrPageSegment();
    TQyrPageSegment(const TQyrPageSegment&) = delete;
    TQyrPageSegment& operator=(const TQyrPageSegment&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    TQyrPage* Page() const { return FParents.Page; }
    TQyrPageCategory* Category() const { return FParents.Category; }

    TQyrPageSegmentType SegmentType() const { return FSegmentType; }
    // Stores the type and makes the content: a grid for the grid kinds, the
    // memo for text and memo segments, the dock for buttons, the diagram,
    // map or picture for theirs.
    void SetSegmentType(TQyrPageSegmentType AValue);
    TQyrSimpleGrid* Grid() const { return FGrid.get(); }
    TQyrDiagram* Dia() const { return FDia.get(); }
    TQyrMap* Map() const { return FMap.get(); }
    TQyrPic* Pic() const { return FPic.get(); }
    // Sets the picture's file when it differs from the current one, and
    // repaints the picture.
    void SetPictureFile(const QString& AFileName);
    bool HasMemo() const;

    // --- header ------------------------------------------------------------------
    const QString& Header() const { return FHeader; }
    // The header row is TopAdd + 28 high with a text, TopAdd without.
    void SetHeader(const QString& AValue);
    int TopAdd() const { return FTopAdd; }
    float HeaderHeight() const { return FHeaderHeight; }
    const QString& Buttons() const { return FButtons; }
    // One header button per letter that has a glyph, in the letters' order.
    void SetButtons(const QString& AValue);
    struct THeaderButton
    {
        QChar Letter;
        QChar Glyph;
    };
    const std::vector<THeaderButton>& HeaderButtons() const { return FHeaderButtons; }
    // The action of a header button's letter.
    void SegHeaderButtonClick(QChar ALetter);

    // --- buttons of a button segment ---------------------------------------------
    TQyrPageButton* AddButton(const QString& ACaption, const QString& AHint, const QString& ALineP,
                              const QString& AStatusEnabled, int AWidth, bool AReadOnly, bool ANewLine,
                              TQyrRight ARight);
    const std::vector<std::shared_ptr<TQyrPageButton>>& ButtonList() const { return FDockButtons; }
    // Disables the button while the page's OnSegButtonClick runs and enables
    // it again afterwards if it still exists, also when the handler raises.
    void ButtonClick(TQyrPageButton* AButton);
    // Flows the dock's buttons into rows; the dock's height.
    float PlaceDockControls();
    // 8 for an empty dock.
    float DockHeight() const { return FDock.Height() < 0 ? float(TQyrButtonDock::Margin) : float(FDock.Height()); }

    // --- memo ----------------------------------------------------------------------
    const QStringList& Lines() const { return FLines; }
    // What a person typed: the memo's new lines, counted as a change.
    void SetLines(const QStringList& ALines);
    void AddLine(const QString& AText);
    void AddLineUnchanged(const QString& AText);
    void SetLinesUnchanged(const QString& AText);
    void LinesRefresh();
    // How far a memo's category scroll box scrolls so the caret stays in
    // view after a key: ATop is the memo's top in the box's content, ACaret
    // the caret's y in the memo, AKeyStep +16 (Enter, Down), -16 (Up) or 0;
    // 0 when the caret is in view or the move would be 3 or less.
    static float MemoScrollDelta(float ATop, float ACaret, float AKeyStep, float AViewportPos, float AViewportHeight);
    float MemoContentHeight() const;
    bool MemoVisible() const { return FMemoVisible; }
    bool MemoReadOnly() const { return FMemoReadOnly; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool AValue) { FWordWrap = AValue; }

    // --- heights -----------------------------------------------------------------------
    float CalcedHeight() const { return FCalcedHeight; }
    void SetCalcedHeight(float AValue);
    void RefreshHeight();
    float LimitHeight(float AValue) const;
    void GridCalcHeight();
    float PanelHeight() const { return FPanelHeight; }
    bool PanelVisible() const { return FPanelVisible; }
    void SetPanelVisible(bool AValue) { FPanelVisible = AValue; }
    void SetPanelHeight(float AValue) { FPanelHeight = AValue; }
    // The width the segment's panel has in its category.
    float PanelWidth() const;
    float MaxHeightClosed = 0;
    float MaxHeightOpened = 0;
    float HeightClosed = 0;
    float HeightOpened = 0;
    bool AutoSizeClosed = false;
    bool AutoSizeOpened = false;

    // --- open, close, rights ---------------------------------------------------------
    TQyrOpenCloseType OpenClose() const { return FOpenClose; }
    void SetOpenClose(TQyrOpenCloseType AValue);
    // Shows the panel by the open/close table for the category's state.
    void ApplyOpenClose(bool ACategoryOpened);
    void SetColumnsOpenClose(bool AOpen);
    TQyrRight SegRight() const { return FSegRight; }
    void SetSegRight(TQyrRight AValue);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);

    // --- data ---------------------------------------------------------------------------
    bool HasChanged() const { return FHasChanged; }
    // False also clears the grid's mark and the marks of its data cells.
    void SetHasChanged(bool AValue);
    void GridSellectAll(bool ASelect);
    QString GetDataTable(int AIndex);
    void SetDataTable(int AIndex, const QString& AValue);
    QString GetDataKey(int AIndex);
    void SetDataKey(int AIndex, const QString& AValue);
    QString GetQyrConName(int AIndex);
    void SetQyrConName(int AIndex, const QString& AValue);
    int GetDataTableCount() const { return int(FDataTable.size()); }

    QString SegmentName;
    QString LineP;
    QString DataLineP;
    QString DataKeyValue;
    TQyrDataQuelle DataQuelle = TQyrDataQuelle::dqTable;
    QString DataRef;
    QString DataItem;
    TQyrSgCell* LinkedCell = nullptr;
    QString XlsCommand;
    QString PdfCommand;
    bool IsDataLoading = false;
    int CountRow = -1;
    QStringList HistoryNoShowFields;
    TDateTime MapStartDate = 0;

private:
    bool CategoryOpened() const;
    void MemoChange();
    void DockHeightChanged();

    TQyrPageParents FParents;
    TQyrPageSegmentType FSegmentType = TQyrPageSegmentType::stNone;
    int FTopAdd;
    float FHeaderHeight;
    float FCalcedHeight = 0;
    float FPanelHeight = 0;
    bool FPanelVisible = true;
    QString FHeader;
    QString FButtons;
    std::vector<THeaderButton> FHeaderButtons;
    std::vector<std::shared_ptr<TQyrPageButton>> FDockButtons;
    TQyrButtonDock FDock;
    QStringList FLines;
    bool FHasMemo = false;
    bool FMemoVisible = true;
    bool FMemoReadOnly = false;
    bool FWordWrap = false;
    std::unique_ptr<TQyrSimpleGrid> FGrid;
    std::unique_ptr<TQyrDiagram> FDia;
    std::unique_ptr<TQyrMap> FMap;
    std::unique_ptr<TQyrPic> FPic;
    TQyrOpenCloseType FOpenClose = TQyrOpenCloseType::ocOnlyOpen;
    TQyrRight FSegRight = TQyrRight::brNone;
    bool FReadOnly = false;
    bool FHasChanged = false;
    QStringList FDataTable, FDataKey, FDataConnection;
};

class TQyrPageSegments
{
public:
    explicit TQyrPageSegments(TQyrPageCategory* ACategory);
    ~TQyrPageSegments();
    const TQyrPageParents& Parents() const { return FParents; }
    int Count() const { return int(FItems.size()); }
    // Raises "List index out of bounds (n)" outside.
    TQyrPageSegment* Item(int AIndex) const;
    TQyrPageSegment* Add();
    // Appends too: the index is not used.
    TQyrPageSegment* Insert(int AIndex);

private:
    TQyrPageParents FParents;
    std::vector<std::unique_ptr<TQyrPageSegment>> FItems;
};
