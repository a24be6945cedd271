// The grid's size, scroll bars and painting: header, display and footer
// rows through IQyrCanvas, one 22-pixel line per column line of a record.

#include "pages/QyrSimpleGrid.h"

#include "base/QyrText.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPageUtils.h"

#include <cmath>

namespace {
using namespace QyrPageCellType;

// The icon-font character a cell of a glyph type shows instead of its text
// (empty: nothing); false for types that show their text.
bool CellGlyph(TQyrPageCellType AType, const QString& AText, bool AReadOnly, TQyrPageSegmentType ASegType,
               QString& AGlyph)
{
    // An empty text becomes a space, so at(0) has a character to read; the space matches no case
    // below and leaves the glyph empty.
    const QChar first = (AText.isEmpty() ? QStringLiteral(" ") : AText.left(1).toUpper()).at(0);
    auto glyph = [&AGlyph](char16_t ACode) { AGlyph = QString(QChar(ACode)); };
    AGlyph.clear();
    switch (AType) {
    case ctBool:
        glyph(IsTrueText(AText) ? 0xF14A : 0xF0C8);
        return true;
    // Unlike ctBool, a false value leaves AGlyph empty; the result is still true, so PaintCell
    // blanks the cell instead of drawing its text.
    case ctBool2:
        if (IsTrueText(AText))
            glyph(0xF14A);
        return true;
    case ctRadio:
        glyph(IsTrueText(AText) ? 0xF192 : 0xF111);
        return true;
    case ctTodo:
        if (first == u'A')
            glyph(0xF192);
        else if (first == u'C')
            glyph(0xF058);
        else if (first == u'R')
            glyph(0xF057);
        return true;
    case ctTriPlus:
        if (first == u'+')
            glyph(0xF055);
        else if (first == u'-')
            glyph(0xF056);
        else if (first == u'0')
            glyph(0xF111);
        return true;
    case ctTriEx:
        if (first == u'!')
            glyph(0xF06A);
        else if (first == u'0')
            glyph(0xF111);
        else if (first == u'?')
            glyph(0xF059);
        return true;
    case ctLink:
        if (!AText.isEmpty())
            glyph(AReadOnly ? 0xF28D : 0xF14D);
        return true;
    case ctButton:
        if (!AText.isEmpty())
            AGlyph = TQyrPageUtils::GetButtonText(AText.at(0), ASegType);
        return true;
    default:
        return false;
    }
}

bool HasDropDownMarker(TQyrPageCellType AType)
{
    return AType == ctLookup || AType == ctLookupLive || AType == ctLookupStatus || AType == ctLookupText;
}

TQyrTextFormat Format(TQyrTextAlign AHorz)
{
    TQyrTextFormat f;
    f.Horz = AHorz;
    return f;
}
} // namespace

// The colours start as the default style's and are zeroed through the member pointers in Keys; a
// field missing from Keys would keep its default here.
TQyrStyleColors TQyrSimpleGrid::NoColors()
{
    TQyrStyleColors c;
    for (const auto& key : TQyrStyleColors::Keys)
        c.*key.Field = 0;
    return c;
}

// --- size and scroll bars --------------------------------------------------------------------

void TQyrSimpleGrid::Resize(float AWidth, float AHeight)
{
    FWidth = AWidth;
    FHeight = AHeight;
    // Compares with the width of the last layout, not the last FWidth, so small steps add up: from
    // 100, a resize to 100.6 keeps the layout and one to 101.2 redoes it.
    if (std::fabs(AWidth - FLayoutWidth) > 1) {
        FLayoutWidth = AWidth;
        GridHeaderLineBreak();
    }
    CalcScrollbars();
}

void TQyrSimpleGrid::GridHeaderLineBreak()
{
    FColumns->GridHeaderLineBreak();
}

void TQyrSimpleGrid::CalcScrollbars()
{
    // The bar counts whole records. With 300 pixels of desk and two 22-pixel lines per record, 300
    // / 44 gives 6. The minimum of 1 keeps the divisor above zero.
    const int lines = std::max(1, FColumns->RowCount());
    VisibleRecordCount = std::max(0, int(std::trunc(DeskHeight() / float(lines * LineHeight))));
    const int n = RowCount(TQyrGridRowType::rtHeader) + DisplayCount() + RowCount(TQyrGridRowType::rtFooter);
    VertBar.Visible = VisibleRecordCount < n;
    if (VertBar.Visible) {
        VertBar.Max = n;
        VertBar.ViewportSize = VisibleRecordCount;
    }
    // Header and footer rows are in both n and VisibleRecordCount, so the limit is an index of a
    // display row. With 1 header, 18 display and 1 footer row and 6 visible, it is 20 - 6 = 14,
    // and the 4 display slots end at row 17, the last one. When everything fits, the value returns
    // to 0.
    VertBar.Value = std::clamp(VertBar.Value, 0.0, double(std::max(0, n - VisibleRecordCount)));
}

void TQyrSimpleGrid::SetHorzScroll(double AValue)
{
    const double value = std::clamp(AValue, 0.0, std::max(0.0, HorzBar.Max - HorzBar.ViewportSize));
    if (value == HorzBar.Value)
        return;
    HorzBar.Value = value;
    // PaintRows takes x positions from CalcedRect and adds no scroll offset itself, so the columns
    // are laid out again before the repaint.
    GridHeaderLineBreak();
    Repaint();
}

void TQyrSimpleGrid::SetVertScroll(double AValue)
{
    // Value is the index of the first painted display row, hence whole: 3.7 gives 3.
    const double value = std::clamp(std::trunc(AValue), 0.0, std::max(0.0, VertBar.Max - VertBar.ViewportSize));
    if (value == VertBar.Value)
        return;
    VertBar.Value = value;
    Repaint();
}

// --- painting ------------------------------------------------------------------------------

void TQyrSimpleGrid::DeskPaint(IQyrCanvas& ACanvas, const QRectF& APaintRect)
{
    // Only painted cells can be hit: the data cells painted last time lose
    // their rectangles.
    for (TQyrSgCell* cell : FPaintedCells)
        cell->SetDisplayRect(QRectF());
    FPaintedCells.clear();
    // Clears KeyChange however the paint ends, even by an exception, so one key move adjusts the
    // scroll bar in one paint and later paints leave it alone.
    struct TKeyChangeReset
    {
        bool& Flag;
        ~TKeyChangeReset() { Flag = false; }
    } reset{KeyChange};

    ACanvas.FillRect(APaintRect.adjusted(-1, -1, 1, 1), Colors.BackgroundColor);
    TQyrCanvasFont font = ACanvas.Font();
    font.Family = TQyrPageUtils::FamilyNormal;
    ACanvas.SetFont(font);
    DecimalWidth2 = float(ACanvas.Metrics().TextWidth(font, QStringLiteral(",00")) + 2);
    DecimalWidth4 = float(ACanvas.Metrics().TextWidth(font, QStringLiteral(",0000")) + 2);

    const int headers = RowCount(TQyrGridRowType::rtHeader);
    const int footers = RowCount(TQyrGridRowType::rtFooter);
    const int h = std::min(VisibleRecordCount, headers);
    PaintRows(ACanvas, TQyrGridRowType::rtHeader, 0, h, 0);

    // Header and footer rows take their slots first: 6 visible with 1 header and 1 footer leave 4
    // for display rows.
    const int k = std::max(0, std::min(DisplayCount(), VisibleRecordCount - headers - footers));
    int first = int(std::trunc(VertBar.Value));
    // Brings the selected row into the k painted ones with the smallest move: for first 4, k 4 and
    // row 10, the value becomes 7 and rows 7 to 10 show. The bar is set directly, since
    // SetVertScroll would ask for another repaint during this one.
    if (KeyChange && VertBar.Visible && SelectedRow >= 0) {
        if (SelectedRow < first)
            VertBar.Value = SelectedRow;
        else if (SelectedRow > first + k - 1)
            VertBar.Value = SelectedRow - k + 1;
        first = int(std::trunc(VertBar.Value));
    }
    PaintRows(ACanvas, TQyrGridRowType::rtDisplayData, first, std::min(k, DisplayCount() - first), h);

    // Footers follow the k display rows directly, so a short list has them right under its last
    // row.
    const int m = std::max(0, std::min(footers, VisibleRecordCount - headers));
    PaintRows(ACanvas, TQyrGridRowType::rtFooter, 0, m, headers + k);
}

void TQyrSimpleGrid::PaintRows(IQyrCanvas& ACanvas, TQyrGridRowType AType, int AFirst, int ACount, int AStartLine)
{
    const float recordHeight = float(LineHeight * std::max(1, FColumns->RowCount()));
    const float deskWidth = DeskWidth();
    const float deskHeight = DeskHeight();
    const int cols = FColumns->Count();
    for (int r = AFirst; r < AFirst + ACount; ++r) {
        TQyrSgRow* row = GetRow(AType, r);
        for (int c = 0; c < cols; ++c) {
            TQyrSgColumn* col = FColumns->Item(c);
            // The record's slot on the desk, then the column's line within the record: slot 2 with
            // two 22-pixel lines and CalcedRow 1 gives 2 * 44 + 22 = 110.
            const float y = float(r - AFirst + AStartLine) * recordHeight + float(col->CalcedRow * LineHeight);
            QRectF rect(QPointF(col->CalcedRect.left(), y), QPointF(col->CalcedRect.right(), y + LineHeight));
            TQyrSgCell* cell = row->GetCell(c);
            // A spanning cell sets the cells it covers to span 0, and the test below skips them
            // when the loop gets there, so columns must be visited in ascending order. A span past
            // the last column is cut there.
            if (cell->ColSpan() > 1) {
                const int last = std::min(c + cell->ColSpan() - 1, cols - 1);
                for (int s = c + 1; s <= last; ++s)
                    row->GetCell(s)->SetColSpan(0);
                const float right = float(FColumns->Item(last)->CalcedRect.right());
                if (right > 0)
                    rect.setRight(right);
            }
            if (rect.width() > 1 && rect.right() > 0 && cell->ColSpan() > 0 && rect.left() < deskWidth &&
                y < deskHeight && y + col->Width() >= 0)
                PaintCell(ACanvas, AType, col, rect, cell);
        }
    }
}

void TQyrSimpleGrid::PaintCell(IQyrCanvas& ACanvas, TQyrGridRowType AType, TQyrSgColumn* ACol, QRectF ARect,
                               TQyrSgCell* ACell)
{
    using namespace QyrGridRowType;
    TQyrCanvasFont font = ACanvas.Font();
    if (font.Bold || font.Italic) {
        font.Bold = font.Italic = false;
        ACanvas.SetFont(font);
    }
    const bool headerFooter = AType == rtHeader || AType == rtFooter;
    const bool dataRow = AType == rtData || AType == rtDisplayData;
    const bool gridSeg = IsGridSegment();
    const bool sgrid = SegmentKind() == TQyrPageSegmentType::stSGrid;
    TQyrAlignment align = IsValueList() || headerFooter ? ACell->Alignment() : ACol->CellAlignment;
    QString text = ACell->GetDisplayText(false);
    // In a grid segment the column decides the type of a data cell, while header and footer cells
    // keep their own.
    const TQyrPageCellType type = gridSeg && dataRow ? ACol->CellType() : ACell->CellType();
    const bool readOnly = gridSeg ? ACol->CellReadOnly : ACell->GetReadOnly();
    const float arp = gridSeg ? ACol->CellArp : ACell->CellArp();
    const bool content = ACell->Visible() || gridSeg || sgrid;

    // Only data cells are listed for the next DeskPaint to reset; header and footer cells keep
    // their last rectangle.
    ACell->SetDisplayRect(ARect);
    if (AType == rtDisplayData || AType == rtData)
        FPaintedCells.push_back(ACell);
    ACell->SetCaptionRect(QRectF(ARect.topLeft(), QSizeF(ACanvas.Metrics().TextWidth(font, text) + 2, ARect.height())));

    ACanvas.DrawRect(ARect, FrameColor, 1);
    QRectF r = ARect.adjusted(1, 1, -1, -1);

    TQyrColor fill = Colors.Edit;
    // The selection colour wins over the cell's own colour, and shows only while the grid has the
    // focus.
    const bool selected = ACol->Index() == SelectedCol && Focused && dataRow && ACell->Row()->RowIndex() == SelectedRow &&
                          AType == rtDisplayData;
    if (selected)
        fill = Colors.Selection;
    else
        switch (ACell->CellColor()) {
        case TQyrCellColor::ccGreen: fill = Colors.Green; break;
        case TQyrCellColor::ccYellow: fill = Colors.Yellow; break;
        case TQyrCellColor::ccRed: fill = Colors.Red; break;
        case TQyrCellColor::ccHeader: fill = Colors.HeaderBackground; break;
        case TQyrCellColor::ccIndex: fill = ACell->CellAlphaColor(); break;
        default:
            if (headerFooter || type == ctButton)
                fill = Colors.HeaderBackground;
            else if (ACell->GetReadOnly())
                fill = Colors.ReadOnly;
            break;
        }

    if (AType == rtDisplayData && content) {
        QString glyph;
        // The glyph is chosen from Text(), not from the display text, and replaces the text even
        // when it is empty. Glyph cells are centred whatever their column says.
        if (CellGlyph(type, ACell->Text(), readOnly, SegmentKind(), glyph)) {
            TQyrPageUtils::SetFont(ACanvas, TQyrFont::fnIcons);
            align = TQyrAlignment::taCenter;
            text = glyph;
        } else
            TQyrPageUtils::SetFont(ACanvas, TQyrFont::fnNormal);
    }

    ACanvas.FillRect(r, fill);
    // Kept for the drop-down marker, because r is narrowed from here on.
    const QRectF filled = r;
    r.setLeft(r.left() + 2);

    if (AType == rtHeader) {
        // The mark gets a square at the right and the caption the rest: in a 22-pixel cell r is 20
        // high, so 2 + 18 pixels go to the mark.
        if (ACell->ShowSort() && ACol->SortDirection != TQyrSortDirection::sdNone) {
            TQyrPageUtils::SetFont(ACanvas, TQyrFont::fnIcons);
            r.setRight(r.right() - 2);
            const QChar mark(ACol->SortDirection == TQyrSortDirection::sdDown ? 0xF358 : 0xF35B);
            ACanvas.DrawText(r, QString(mark), Colors.Text, Format(TQyrTextAlign::Trailing));
            r.setRight(r.right() - (r.height() - 2));
        }
        TQyrPageUtils::SetFont(ACanvas, TQyrFont::fnNormal);
    } else if (AType == rtFooter)
        TQyrPageUtils::SetFont(ACanvas, TQyrFont::fnNormal);

    if (content) {
        switch (align) {
        case TQyrAlignment::taRightJustify:
            // CellArp widens the right margin on top of the fixed 2 pixels.
            r.setRight(r.right() - 2 - arp);
            if (type == ctInt && !text.isEmpty())
                text = QyrGroupedIntText(text);
            ACanvas.DrawText(r, text, Colors.Text, Format(TQyrTextAlign::Trailing));
            break;
        case TQyrAlignment::taCenter:
            ACanvas.DrawText(r, text, Colors.Text, Format(TQyrTextAlign::Center));
            break;
        case TQyrAlignment::taDecimal2:
        case TQyrAlignment::taDecimal4: {
            // Formatting comes first, because the split below looks for the comma in the final
            // text.
            if (!text.isEmpty() && (type == ctCurr || type == ctInt || type == ctCurrInt))
                text = QyrDecimalText(text, false);
            else if (!text.isEmpty() && type == ctCurr4)
                text = QyrDecimalText(text, true);
            // The commas of a column line up: the whole part ends D before the right edge.
            const qsizetype comma = text.indexOf(u',');
            const QString whole = comma < 0 ? text : text.left(comma);
            const QString rest = comma < 0 ? QString() : text.mid(comma);
            // With taDecimal2, "12,50" is drawn as "12" ending d before the right edge and ",50"
            // starting there. A text without a comma is all whole part, so a plain "12" stands
            // under the "12" of "12,50".
            const float d = align == TQyrAlignment::taDecimal2 ? DecimalWidth2 : DecimalWidth4;
            ACanvas.DrawText(QRectF(QPointF(r.left(), r.top()), QPointF(r.right() - d, r.bottom())), whole,
                             Colors.Text, Format(TQyrTextAlign::Trailing));
            if (!rest.isEmpty())
                ACanvas.DrawText(QRectF(QPointF(r.right() - d, r.top()), r.bottomRight()), rest, Colors.Text,
                                 Format(TQyrTextAlign::Leading));
            break;
        }
        default:
            ACanvas.DrawText(r, text, Colors.Text, Format(TQyrTextAlign::Leading));
            break;
        }
    }

    // A small V, 8 pixels wide and 4 deep, drawn last and so on top of the text. The old opacity
    // is put back, or the cells painted next would be faint too.
    if (dataRow && HasDropDownMarker(type)) {
        const double opacity = ACanvas.Opacity();
        ACanvas.SetOpacity(0.8);
        const QPointF tip(filled.right() - 9, filled.top() + 9);
        ACanvas.DrawLine(QPointF(filled.right() - 5, filled.top() + 5), tip, Colors.HeaderBackground, 3);
        ACanvas.DrawLine(QPointF(filled.right() - 13, filled.top() + 5), tip, Colors.HeaderBackground, 3);
        ACanvas.SetOpacity(opacity);
    }
}
