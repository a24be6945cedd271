// Drawing keywords of the "pdf" module: the draw paint, lines and shapes,
// the table grid, pictures and barcodes.

#include "modules/pdf/QyrPdfModule.h"

#include "base/QyrText.h"

#include <QFileInfo>

#include <zint.h>

#include <algorithm>
#include <array>

namespace {

// Symbology names of #pdf_createbarcode; any other name gives Code 128.
int SymbologyOf(const QString& AName)
{
    // The comparison is case-sensitive and all names here are lower case, so AName has to arrive
    // in lower case; KwCreateBarcode reads it with ParamStringReplacedLower for that reason.
    static const std::pair<const char*, int> symbologies[] = {
        {"code_128", BARCODE_CODE128},   {"qr", BARCODE_QRCODE},        {"code_11", BARCODE_CODE11},
        {"c25_matrix", BARCODE_C25STANDARD}, {"c25_inter", BARCODE_C25INTER}, {"c25_iata", BARCODE_C25IATA},
        {"c25_logic", BARCODE_C25LOGIC}, {"c25_ind", BARCODE_C25IND},   {"code_39", BARCODE_CODE39},
        {"code_39ex", BARCODE_EXCODE39}, {"eanx", BARCODE_EANX},        {"ean128", BARCODE_GS1_128},
        {"code_bar", BARCODE_CODABAR},   {"dp_leit", BARCODE_DPLEIT},   {"dp_ident", BARCODE_DPIDENT},
        {"code_16k", BARCODE_CODE16K},   {"code_49", BARCODE_CODE49},   {"code_93", BARCODE_CODE93},
        {"code_flat", BARCODE_FLAT},
    };
    for (const auto& s : symbologies)
        if (AName == QLatin1String(s.first))
            return s.second;
    return BARCODE_CODE128;
}

// The parameter names of grid cell N (1-based), made once.
struct TCellNames
{
    QString Span, MarginLeft, MarginRight, MarginTop, Size, Color, Align, Text, Code;
};

// AColumn is not checked here and must lie between 1 and MaxGridColumns. KwGRow keeps to that
// because it counts from 1 to FGridColCount, which KwGDef limits. Column 3 reads index 2, which
// holds "cs3", "ml3" and so on.
const TCellNames& CellNames(int AColumn)
{
    static const auto names = [] {
        std::array<TCellNames, TQyrPdfModule::MaxGridColumns> all;
        for (int i = 0; i < TQyrPdfModule::MaxGridColumns; ++i) {
            const QString nr = QString::number(i + 1);
            // The values must stand in the order of the TCellNames fields. All of them are
            // strings, so a swapped pair would still compile and make a cell read the wrong
            // parameter.
            all[i] = {QStringLiteral("cs") + nr, QStringLiteral("ml") + nr, QStringLiteral("mr") + nr,
                      QStringLiteral("mt") + nr, QStringLiteral("s") + nr,  QStringLiteral("cl") + nr,
                      QStringLiteral("a") + nr,  QStringLiteral("cn") + nr, QStringLiteral("c") + nr};
        }
        return all;
    }();
    return names[static_cast<size_t>(AColumn - 1)];
}

}  // namespace

// ===========================================================================
// Paint, lines and shapes

void TQyrPdfModule::KwDrawDef()
{
    // FDrawPaint stays set until the next call, and KwLine, KwRect and the grid rules all draw
    // with it.
    FDrawPaint.Color = SwapRedBlue(ParamColor(QStringLiteral("cl"), 0));
    // A missing style means stroke, but an unknown one matches no branch and leaves the style of
    // the previous call in place.
    const QString style = ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("stroke"));
    if (style == u"stroke")
        FDrawPaint.Style = TQyrPdfPaintStyle::Stroke;
    else if (style == u"fill")
        FDrawPaint.Style = TQyrPdfPaintStyle::Fill;
    else if (style == u"strokeandfill" || style == u"both")
        FDrawPaint.Style = TQyrPdfPaintStyle::StrokeAndFill;
    FDrawPaint.Width = ParamSingleReplaced(QStringLiteral("w"), 1);
}

// The cursor FY moves by "d" before the line is placed and stays there afterwards. "x2" is a
// distance from the right edge of the column, not a coordinate. Each end falls back to FY on its
// own, so giving only "y1" draws a slanted line that ends at FY.
void TQyrPdfModule::KwLine()
{
    IQyrPdfCanvas& canvas = Canvas();
    FY += Mm(QStringLiteral("d"), 0);
    const float x1 = Mm(QStringLiteral("x1"), 18);
    const float x2 = ColRight() - Mm(QStringLiteral("x2"), 15);
    QString v;
    const float y1 = ParamFound(QStringLiteral("y1"), v) ? Mm(QStringLiteral("y1"), 0) : FY;
    const float y2 = ParamFound(QStringLiteral("y2"), v) ? Mm(QStringLiteral("y2"), 0) : FY;
    canvas.DrawLine(QPointF(x1, y1), QPointF(x2, y2), FDrawPaint);
}

void TQyrPdfModule::KwRect()
{
    IQyrPdfCanvas& canvas = Canvas();
    const QRectF rect(Mm(QStringLiteral("x"), 0), Mm(QStringLiteral("y"), 0), Mm(QStringLiteral("w"), 0),
                      Mm(QStringLiteral("h"), 0));
    const float radius = Mm(QStringLiteral("rad"), 1);
    // The radius is handed over for each of the three shapes. An unknown kind draws nothing and
    // raises no error.
    const QString kind = ParamStringReplacedLower(QStringLiteral("j"), QStringLiteral("rect"));
    if (kind == u"rect" || kind == u"rectangle")
        canvas.DrawShape(TQyrPdfShape::Rect, rect, radius, FDrawPaint);
    else if (kind == u"round" || kind == u"roundrect")
        canvas.DrawShape(TQyrPdfShape::RoundRect, rect, radius, FDrawPaint);
    else if (kind == u"circle" || kind == u"oval")
        canvas.DrawShape(TQyrPdfShape::Oval, rect, radius, FDrawPaint);
}

// ===========================================================================
// The table grid

void TQyrPdfModule::KwGDef()
{
    // The count is checked before FY or any grid field changes. It bounds the width loop below as
    // well as the column indexes KwGRow uses later, so the code relies on Fail not returning.
    const int cc = ParamIntegerReplaced(QStringLiteral("cc"), 2);
    if (cc < 1 || cc > MaxGridColumns)
        Fail(QStringLiteral("#pdf_gdef: %1 columns are not allowed (1 to %2)").arg(cc).arg(MaxGridColumns));
    FY += Mm(QStringLiteral("d"), 0);
    FGridColCount = cc;
    FGridWidth = 0;
    // Widths come from "cw1", "cw2" and so on up to the column count. Their sum is kept so that
    // DrawGridRule can span the whole grid.
    for (int i = 0; i < cc; ++i) {
        FGridColWidths[i] = Mm(QStringLiteral("cw%1").arg(i + 1), 10);
        FGridWidth += FGridColWidths[i];
    }
    // Row height and margins are stored without the zoom factor; KwGRow multiplies them by FZoom
    // when it uses them. Scaling them here as well would apply the zoom twice.
    FGridDefaultRowHeight = ParamSingleReplaced(QStringLiteral("h"), 10);
    FGridLeft = Mm(QStringLiteral("l"), 18);
    FGridMarginBottom = ParamSingleReplaced(QStringLiteral("mb"), 15);
    FGridMarginLeft = ParamSingleReplaced(QStringLiteral("ml"), 1);
    FGridMarginRight = ParamSingleReplaced(QStringLiteral("mr"), 1);
    FGridMarginTop = ParamSingleReplaced(QStringLiteral("mt"), 1);
    FGridDrawLines = ParamBooleanReplaced(QStringLiteral("dl"), true);
}

// Draws at the current FY, so a row uses it for its top edge before moving the cursor, and KwGEnd
// uses it for the edge that closes the grid.
void TQyrPdfModule::DrawGridRule()
{
    FCanvas->DrawLine(QPointF(FGridLeft, FY), QPointF(FGridLeft + FGridWidth, FY), FDrawPaint);
}

// Runs downwards from FY, so it has to be called before KwGRow advances FY past the row.
void TQyrPdfModule::DrawGridColumnRule(float AX, float AHeight)
{
    FCanvas->DrawLine(QPointF(AX, FY), QPointF(AX, FY + AHeight), FDrawPaint);
}

void TQyrPdfModule::KwGRow()
{
    IQyrPdfCanvas& canvas = Canvas();
    if (FGridColCount < 1)
        Fail(QStringLiteral("#pdf_grow: no grid is defined (#pdf_gdef)"));
    // The height is fixed before any text is laid out. Taller text does not stretch the row, so
    // the caller has to pass a fitting "h".
    const float rowHeight = ParamSingleReplaced(QStringLiteral("h"), FGridDefaultRowHeight) * FZoom;
    if (FGridDrawLines) {
        DrawGridRule();
        DrawGridColumnRule(FGridLeft, rowHeight);
    }
    float x = FGridLeft;
    TQyrPdfTextAlign rowAlign = TQyrPdfTextAlign::Left;
    for (int n = 1; n <= FGridColCount;) {
        const TCellNames& names = CellNames(n);
        // The clamp keeps a span inside the grid: with 4 columns, a span of 5 at column 3 becomes
        // 2. The lower limit of 1 also guarantees that the loop advances when the parameter is
        // zero or negative.
        const int span = std::clamp(ParamIntegerReplaced(names.Span, 1), 1, FGridColCount - n + 1);
        float right = x;
        for (int i = n; i < n + span; ++i)
            right += FGridColWidths[i - 1];
        const float ml = ParamSingleReplaced(names.MarginLeft, FGridMarginLeft) * FZoom;
        const float mr = ParamSingleReplaced(names.MarginRight, FGridMarginRight) * FZoom;
        float offset = ParamSingleReplaced(names.MarginTop, FGridMarginTop) * FZoom;
        // The state lives for one cell, so markup carries on from line to line within it, while
        // size and colour start afresh in the next cell.
        TMarkupState state;
        state.Style.Size = ParamSingleReplaced(names.Size, 10);
        state.Style.Color = SwapRedBlue(ParamColor(names.Color, 0));
        // A cell without an alignment of its own takes the one the cell before ended with.
        QString align;
        state.Align = ParamFound(names.Align, align) ? BlockAlign(LowerCase(align)) : rowAlign;
        const float width = right - x - ml - mr;
        // Each line is laid out to the width between the margins and drawn below the one before,
        // with offset adding up the paragraph heights.
        for (const QString& line : TextLines(LineText(names.Text, names.Code))) {
            const auto paragraph = canvas.LayoutParagraph(ApplyInlineMarkup(line, state, mtSize, 0), width);
            paragraph->Draw(x + ml, FY + offset);
            offset += paragraph->Height();
        }
        rowAlign = state.Align;
        // Only the right edge of the whole span gets a rule, so joined columns show no line
        // between them.
        if (FGridDrawLines)
            DrawGridColumnRule(right, rowHeight);
        x = right;
        // Columns covered by a span are skipped along with their parameters: a span of 2 at column
        // 1 makes column 3 the next cell read.
        n += span;
    }
    FY += rowHeight;
    // The test comes after the row is drawn, so it decides where the next row starts. With a page
    // height of 800, a margin of 15 and zoom 1, FY at 785 stays and anything beyond it starts a
    // new column. A row may override the grid's bottom margin with its own "mb".
    if (FY > FPageSize.height() - ParamSingleReplaced(QStringLiteral("mb"), FGridMarginBottom) * FZoom)
        PdfNewCol();
}

void TQyrPdfModule::KwGEnd()
{
    // The result is not needed, but DrawGridRule uses FCanvas directly, so this call has to come
    // first.
    Canvas();
    if (FGridDrawLines && FGridColCount > 0)
        DrawGridRule();
}

// ===========================================================================
// Pictures and barcodes

void TQyrPdfModule::PlaceImage(QSizeF AImageSize, float AX, float AY, float AW, float AH, bool AFlow, float AReserve,
                               const std::function<void(const QRectF&)>& ADraw)
{
    // Zero means "not given". A single given side sets the other by the image's proportions, and
    // two given sides are taken as they are, even if that distorts the image. A 400 x 200 image
    // with neither side given at zoom 1 becomes 100 x 50. The divisors are at least 1, so an empty
    // image size cannot divide by zero.
    float w = AW;
    float h = AH;
    if (w == 0 && h == 0)
        w = 100 * FZoom;
    if (h == 0)
        h = static_cast<float>(w * AImageSize.height() / std::max(1.0, AImageSize.width()));
    else if (w == 0)
        w = static_cast<float>(h * AImageSize.width() / std::max(1.0, AImageSize.height()));
    float top = AY;
    // In flow mode AY is ignored: the image goes to the cursor, which then moves below it. FY is
    // read only after a possible page change, because the old value belongs to the previous page.
    // Without flow, neither FY nor AReserve plays a part.
    if (AFlow) {
        if (FY + h > FPageSize.height() - AReserve)
            PdfNewPage();
        top = FY;
        FY += h;
    }
    ADraw(QRectF(AX, top, w, h));
}

void TQyrPdfModule::KwInsertPic()
{
    IQyrPdfCanvas& canvas = Canvas();
    const QString file = ParamStringReplaced(QStringLiteral("fn"), QString());
    QSize size;
    QString error;
    if (file.isEmpty())
        Fail(QStringLiteral("#pdf_insertpic: no picture file (fn)"));
    if (!QFileInfo(file).isFile())
        Fail(QStringLiteral("#pdf_insertpic: picture file not found: ") + file);
    // The canvas keeps the loaded picture, since DrawPicture later receives only a rectangle.
    // Loading also supplies the size PlaceImage needs, and a failure is reported before FY moves.
    if (!canvas.LoadPicture(file, size, error))
        Fail(QStringLiteral("#pdf_insertpic: cannot read the picture %1: %2").arg(file, error));
    FY += Mm(QStringLiteral("d"), 0);
    // The default of -1 marks a missing "y". Any negative value makes the picture flow with the
    // cursor, while 0 is a real position. The shift by "d" applies in both cases.
    const float y = Mm(QStringLiteral("y"), -1);
    PlaceImage(QSizeF(size), Mm(QStringLiteral("x"), 0), y, Mm(QStringLiteral("w"), 0), Mm(QStringLiteral("h"), 0),
               y < 0, Mm(QStringLiteral("mb"), 20), [&canvas](const QRectF& ARect) { canvas.DrawPicture(ARect); });
}

void TQyrPdfModule::KwCreateBarcode()
{
    IQyrPdfCanvas& canvas = Canvas();
    TQyrPdfBarcode barcode;
    const QString typ = ParamStringReplacedLower(QStringLiteral("typ"), QStringLiteral("code_128"));
    barcode.Symbology = SymbologyOf(typ);
    barcode.Data = ParamStringReplaced(QStringLiteral("z"), QString());
    barcode.Primary = ParamStringReplaced(QStringLiteral("prim"), QString());
    barcode.Width = ParamIntegerReplaced(QStringLiteral("sx"), 800);
    barcode.Height = ParamIntegerReplaced(QStringLiteral("sy"), 800);
    barcode.Rotation = ParamSingleReplaced(QStringLiteral("rot"), 0);
    barcode.SaveFile = ParamStringReplaced(QStringLiteral("fn"), QString());
    if (barcode.Width < 1 || barcode.Height < 1)
        Fail(QStringLiteral("#pdf_createbarcode: a picture of %1 x %2 pixels is not possible")
                 .arg(barcode.Width)
                 .arg(barcode.Height));
    const float d = Mm(QStringLiteral("d"), 0);
    QString v;
    // The distance "d" is only added to the position here; FY itself takes it over at the end,
    // once the barcode has been drawn.
    const float y = ParamFound(QStringLiteral("y"), v) ? Mm(QStringLiteral("y"), 0) : FY + d;
    // The size after rotation supplies the proportions when "w" or "h" is left out.
    const QSizeF turned = QyrPdfRotatedSize(barcode.Width, barcode.Height, barcode.Rotation);
    QString error;
    // PlaceImage takes a callback without a result, so success and the error text come back
    // through these captured variables.
    bool drawn = false;
    // The symbol is made before anything moves, so a rejected one changes nothing.
    const auto draw = [&](const QRectF& ARect) { drawn = canvas.DrawBarcode(barcode, ARect, error); };
    const float x = Mm(QStringLiteral("x"), 0);
    const float w = Mm(QStringLiteral("w"), 0);
    const float h = Mm(QStringLiteral("h"), 0);
    // Flow is off, so the barcode never starts a new page and its height does not move the cursor;
    // only "d" does.
    PlaceImage(turned, x, y, w, h, false, 0, draw);
    if (!drawn)
        Fail(QStringLiteral("#pdf_createbarcode: %1 (%2, data \"%3\")").arg(error, typ, ShortQuote(barcode.Data)));
    FY += d;
}
