#pragma once
// The chart of a diagram segment: value series over a day axis (rows
// labelled "yyyy-mm-dd", one cell per series), the value and date ranges
// with their zoomed windows, the mouse and scroll-bar handling that zooms
// and pans, the join that lets a second diagram follow this one's date
// window, and the painting of legend, axes and series through a canvas
// (QyrDiagramPaint.cpp). No widget: a view hands in its size, mouse events
// and canvas; OnRepaint asks it to paint again.
//
// Series 0 is the axis series: its type decides whether the axis is a date
// axis, and its cells hold the days. Series 1 to n-1 are drawn.
//
// Zero value or date spans give a scale over a span of one unit, so no
// mapping ever yields NaN or infinity; a diagram without a date axis draws
// legend and value axis only.
//
// Errors: a label already in the row list raises "String list does not
// allow duplicates: LABEL" and the row is not kept; Prepare (with rows) and
// the mouse handlers on a diagram without series raise the list index error.
// Main thread only.

#include "base/QyrStringList.h"
#include "base/QyrTypes.h"
#include "pages/QyrCanvas.h"
#include "pages/QyrPageParents.h"
#include "pages/QyrPageTypes.h"
#include "pages/QyrRecordingCanvas.h"
#include "pages/QyrScrollBar.h"
#include "pages/QyrStyleColors.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>


class TQyrDiaColumns;
class TQyrDiagram;

// One series.
class TQyrDiaColumn
{
public:
    explicit TQyrDiaColumn(const TQyrDiaColumns* AColumns);
    const TQyrPageParents& Parents() const { return FParents; }
    QString Caption;
    QString FieldName;
    TQyrColor Color = 0;
    QString ParamLine;
    int ColIx = -1;
    TQyrDiaColumnType ColumnType = TQyrDiaColumnType::dtString;
    // Opacity of the series' lines and fills, 0 to 1.
    double Alpha = 0;

private:
    TQyrPageParents FParents;
};

class TQyrDiaColumns
{
public:
    explicit TQyrDiaColumns(const TQyrDiagram* ADia);
    const TQyrPageParents& Parents() const { return FParents; }
    int Count() const { return int(FItems.size()); }
    TQyrDiaColumn* Add();
    TQyrDiaColumn* AddColumn(const QString& AFieldName, const QString& ACaption, TQyrColor AColor);
    // Raises "List index out of bounds (n)" outside.
    TQyrDiaColumn* Items(int AIndex) const;

private:
    TQyrPageParents FParents;
    std::vector<std::unique_ptr<TQyrDiaColumn>> FItems;
};

// One day: entry 0 the axis value, entry i the value of series i.
struct TQyrDiaRow
{
    std::vector<double> Cells;
};

struct TQyrMouseKeys
{
    bool Left = true;
    bool Ctrl = false;
    bool Alt = false;
};

class TQyrDiagram
{
public:
    // ASegment may be nullptr (a diagram on its own).
    explicit TQyrDiagram(TQyrPageSegment* ASegment);
    ~TQyrDiagram();
    TQyrDiagram(const TQyrDiagram&) = delete;
    TQyrDiagram& operator=(const TQyrDiagram&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    TQyrDiaColumns* Columns() const { return FColumns.get(); }

    TQyrDiaLegendPos LegendPos() const { return FLegendPos; }
    void SetLegendPos(TQyrDiaLegendPos AValue) { FLegendPos = AValue; }
    QString LegendPosName() const;
    // The position of exactly that name ("left", ...), lpNone for any other.
    void SetLegendPosName(const QString& AValue);
    TQyrGridDiaType DiaType() const { return FDiaType; }
    void SetDiaType(TQyrGridDiaType AValue) { FDiaType = AValue; }
    QString DiaTypeName() const;
    void SetDiaTypeName(const QString& AValue);
    bool ScrollHorzVisible() const { return FHorzScrollBar.Visible; }
    void SetScrollHorzVisible(bool AValue) { FHorzScrollBar.Visible = AValue; }
    bool ScrollVertVisible() const { return FVertScrollBar.Visible; }
    void SetScrollVertVisible(bool AValue) { FVertScrollBar.Visible = AValue; }
    TQyrDiagram* JoinDiagram() const { return FLinkedDiagram; }
    void SetJoinDiagram(TQyrDiagram* AValue) { FLinkedDiagram = AValue; }

    // --- rows ---------------------------------------------------------------------
    // A zeroed row (one cell per series) under ACol0; its position.
    int AddRow(const QString& ACol0);
    TQyrDiaRow* AddRowSl(const QString& ACol0);
    int RowCount() const { return FRows.Count(); }
    const QString& RowLabel(int ARow) const { return FRows.Strings(ARow); }
    TQyrDiaRow* Row(int ARow) const { return FRows.ObjectAs<TQyrDiaRow>(ARow); }
    // Position of the row of a label, -1 when none.
    int IndexOfLabel(const QString& ALabel) const { return FRows.IndexOf(ALabel); }
    double Cells(int ACol, int ARow) const;
    static QString DayLabel(TDateTime ADay);

    // Value range and, for a date axis, date range and filler days.
    void Prepare();
    // Fits the view to the whole data.
    void Zoom0();

    // --- view state -----------------------------------------------------------------
    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    double MinValueZoom() const { return FMinValueZoom; }
    double MaxValueZoom() const { return FMaxValueZoom; }
    TDateTime MinDate() const { return FMinDate; }
    TDateTime MaxDate() const { return FMaxDate; }
    TDateTime MinDateZoom() const { return FMinDateZoom; }
    TDateTime MaxDateZoom() const { return FMaxDateZoom; }
    double ScaleHorz() const { return FScaleHorz; }
    double ScaleVert() const { return FScaleVert; }
    double DiaLeft() const { return FDiaLeft; }
    double FontHeight() const { return FFontHeight; }
    double LegendHeight() const { return FLegendHeight; }
    double ColumnWidth() const { return FColumnWidth; }
    const QRectF& RectDia() const { return FRectDia; }
    TQyrScrollBar& HorzScrollBar() { return FHorzScrollBar; }
    TQyrScrollBar& VertScrollBar() { return FVertScrollBar; }
    bool HasDateAxis() const;

    // Day ↔ x and value ↔ y on the painting surface.
    double DayToX(double ADay) const;
    double XToDay(double AX) const;
    double ValueToY(double AValue) const;
    double YToValue(double AY) const;

    // --- the view's entry points ------------------------------------------------------
    // The painting surface's size; the segment's height and the page task
    // "dia_zoom0" follow.
    void Resize(double AWidth, double AHeight);
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    void MouseDown(double AX, double AY, const TQyrMouseKeys& AKeys);
    void MouseUp(double AX, double AY, const TQyrMouseKeys& AKeys);
    void MouseMove(double AX, double AY);
    void MouseEnter();
    void MouseLeave();
    void DoubleClick();
    // Paints the whole surface (R = (0, 0, Width, Height)); the joined
    // diagram then follows this one's view.
    void Paint(IQyrCanvas& ACanvas);
    void Repaint();
    std::function<void()> OnRepaint;

    // The font of labels and legend, and the colour of axes and texts.
    TQyrCanvasFont Font;
    TQyrColor FontColor = TQyrStyleColors().Text;
    // Text widths before the first paint (Zoom0 may run earlier); a paint
    // switches to its canvas's metrics.
    void SetMetrics(const IQyrTextMetrics* AMetrics) { FMetrics = AMetrics; }

private:
    friend class TQyrDiagramPainter;
    const IQyrTextMetrics& Metrics() const;
    // FFontHeight, the legend's entry width and height and FRectDia for the
    // surface (0, 0, Width, Height).
    void Layout(const IQyrTextMetrics& AMetrics);
    void ZoomDates(double AX);
    void ZoomValues(double AY);
    void HorzScrollChange();
    void VertScrollChange();
    // This diagram adopts ASource's view after ASource painted.
    void AdoptView(const TQyrDiagram& ASource);
    double HorzRoom() const;
    // Where the value labels begin: right of a left legend, else 0.
    double LeftEdge() const;

    TQyrPageParents FParents;
    TQyrScrollBar FHorzScrollBar, FVertScrollBar;
    std::unique_ptr<TQyrDiaColumns> FColumns;
    TQyrDiaLegendPos FLegendPos = TQyrDiaLegendPos::lpNone;
    TQyrGridDiaType FDiaType = TQyrGridDiaType::dtNone;
    QRectF FRectDia;
    double FFontHeight = 0;
    TQyrDiagram* FLinkedDiagram = nullptr;
    double FDiaLeft = 0;
    double FLinkedDiaDiaLeft = 0;
    double FLegendHeight = 0;
    double FScaleVert = 0;
    double FScaleHorz = 0;
    double FMouseDownX = 0, FMouseDownY = 0;
    double FScrollVertOld = 0, FScrollHorzOld = 0;
    double FColumnWidth = 0;
    double FLinkedDiaColumnWidth = 0;
    bool FHasMouse = false;
    double FMouseX = 0, FMouseY = 0;
    TQyrStringList FRows;
    double FMinValue = 0, FMaxValue = 0;
    double FMinValueZoom = 0, FMaxValueZoom = 0;
    TDateTime FMinDate = 0, FMaxDate = 0;
    TDateTime FMinDateZoom = 0, FMaxDateZoom = 0;
    double FWidth = 0, FHeight = 0;
    const IQyrTextMetrics* FMetrics = nullptr;
    TQyrFixedTextMetrics FFixedMetrics;
};
