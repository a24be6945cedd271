// The page and segment exports of the "pdf" module: grid-like segments as
// tables laid out over pages across and down, other segments through their
// own PDF command.

#include "modules/pdf/QyrPdfModule.h"

#include "base/QyrError.h"
#include "interp/QyrModuleContext.h"
#include "interp/QyrUserInterface.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <QFileInfo>

namespace {
using namespace QyrPageCellType;
constexpr float kScale = 0.29f;   // millimetres per grid width unit
constexpr float kMarginRight = 15;
constexpr float kMarginBottom = 15;

float MarginLeft(bool ALandscape)
{
    return ALandscape ? 15 : 25;
}

// A4 page width less both side margins, in millimetres: 210 - 25 - 15 = 170 in portrait, 297 - 15
// - 15 = 267 in landscape.
float UsableWidth(bool ALandscape)
{
    return (ALandscape ? 297.0f : 210.0f) - MarginLeft(ALandscape) - kMarginRight;
}

bool IsGridLike(TQyrPageSegmentType AType)
{
    using namespace QyrPageSegmentType;
    return AType == stValueList || AType == stGrid || AType == stXGrid || AType == stXXGrid;
}

// Hidden columns take 6 mm; keys, links and buttons none.
float ExportColumnWidth(const TQyrSgColumn& AColumn)
{
    const TQyrPageCellType t = AColumn.CellType();
    if (t == ctGuid || t == ctLink || t == ctButton)
        return 0;
    // The 6 mm come on top of the scaled width: a column of 100 units takes 29 + 6 = 35 mm, and
    // one of width 0 still gets its 6 mm.
    return AColumn.Width() * kScale + 6;
}
} // namespace

// Fills pages from left to right and goes to the next page across when a column or its header
// group exceeds the rest. In portrait, three ungrouped columns of 200 units take 64 mm each: two
// use 128 of the 170 mm, the third exceeds the remaining 42 and starts page 2 at 25 mm, so
// APagesPerRow becomes 2.
std::vector<TQyrPdfModule::TPdfGridColumn> TQyrPdfModule::LayoutExportColumns(const TQyrSimpleGrid& AGrid,
                                                                               bool ALandscape, int& APagesPerRow)
{
    std::vector<TPdfGridColumn> columns;
    const float usable = UsableWidth(ALandscape);
    int page = 1;
    float x = MarginLeft(ALandscape);
    float rest = usable;
    const TQyrSgColumns* cols = AGrid.Columns();
    for (int k = 0; k < cols->Count(); ++k) {
        const float w = ExportColumnWidth(*cols->Item(k));
        // A header group that spans columns moves to the next page whole.
        int span = 1;
        for (int h = 0; h < AGrid.RowCount(TQyrGridRowType::rtHeader); ++h)
            if (const TQyrSgRow* row = AGrid.PeekRow(TQyrGridRowType::rtHeader, h))
                if (const TQyrSgCell* cell = row->PeekCell(k))
                    span = std::max(span, cell->ColSpan());
        float group = 0;
        for (int s = k; s < std::min(k + span, cols->Count()); ++s)
            group += ExportColumnWidth(*cols->Item(s));
        // A group as wide as the usable width or wider is not moved as a whole; it breaks at the
        // column that no longer fits.
        if ((group > rest && group < usable) || w > rest) {
            ++page;
            x = MarginLeft(ALandscape);
            rest = usable;
        }
        if (w > 1) {
            columns.push_back({k, page, x, x + w});
            x += w;
            rest -= w;
        }
    }
    APagesPerRow = page;
    return columns;
}

// Without an interactive user the name stays empty, which counts as a cancelled dialog: RunExport
// then returns without an error.
bool TQyrPdfModule::AskPdfFileName()
{
    IQyrUserInterface& ui = Context().UserInterface();
    TQyrFileDialogRequest request;
    request.Save = true;
    request.Filter = QStringLiteral("PDF-Dateien *.pdf|*.pdf|Alle Dateien *.*|*.*");
    request.DefaultExt = QStringLiteral("pdf");
    FPdfFileName = ui.Interactive() ? ui.AskFileName(request) : QString();
    return !FPdfFileName.isEmpty();
}

// AWork opens the document itself, through EnsureExportDocument, at the first segment that has
// something to write. If none has, no document is open afterwards and PdfStop is skipped.
void TQyrPdfModule::RunExport(const std::function<void()>& AWork)
{
    if (DocumentOpen())
        PdfStop(false);   // a script's document is finished first, not lost
    if (!AskPdfFileName())
        return;
    try {
        AWork();
    } catch (...) {
        // Nothing half-written stays behind under the target's name.
        AbandonDocument();
        throw;
    }
    if (DocumentOpen())
        PdfStop(true);
}

void TQyrPdfModule::ExportPage(TQyrPage* APage)
{
    if (!APage)
        Fail(QStringLiteral("PDF export: no interactive page"));
    RunExport([this, APage] {
        APage->AllSegFunction([this](TQyrPageSegment* ASegment) {
            ExportOneSegment(ASegment);
            return true;
        });
    });
}

void TQyrPdfModule::ExportSegment(TQyrPageSegment* ASegment)
{
    if (!ASegment)
        Fail(QStringLiteral("PDF export: no segment"));
    RunExport([this, ASegment] { ExportOneSegment(ASegment); });
}

// A segment's own command wins over its grid. A segment with neither opens no page, so it leaves
// no blank one behind.
void TQyrPdfModule::ExportOneSegment(TQyrPageSegment* ASegment)
{
    if (!ASegment->PdfCommand.isEmpty()) {
        EnsureExportDocument(ASegment);
        TQyrInterpreterLevel::ExecInNewLevel(ASegment->PdfCommand, ReaderInter(), FInter);
    } else if (IsGridLike(ASegment->SegmentType()) && ASegment->Grid()) {
        EnsureExportDocument(ASegment);
        ExportGrid(*ASegment->Grid());
    }
}

void TQyrPdfModule::EnsureExportDocument(TQyrPageSegment* ASegment)
{
    const bool landscape = TextParamBooleanReplaced(ASegment->LineP, QStringLiteral("pal"), false);
    if (DocumentOpen()) {
        // Must precede PdfNewPage, which takes page size and zoom from FLandscape. Segments of one
        // document can thus differ in orientation.
        FLandscape = landscape;
        PdfNewPage();
    } else
        PdfStart(true, landscape, FPdfFileName);
}

// Writes the rows in bands, each band once per page across. It starts on the fresh page left by
// EnsureExportDocument and opens only the later ones. In portrait with one header row and 12-point
// lines, rows start at 42.5 + 14.4 = 56.9 and stay below 799.5, so 62 fit; 130 rows on two pages
// across make three bands, six pages. Without data rows nothing is drawn, not even the header.
void TQyrPdfModule::ExportGrid(TQyrSimpleGrid& AGrid)
{
    int pagesPerRow = 1;
    const std::vector<TPdfGridColumn> columns = LayoutExportColumns(AGrid, FLandscape, pagesPerRow);
    IQyrPdfCanvas& canvas = Canvas();
    const int rows = AGrid.RowCount(TQyrGridRowType::rtData);
    const int headers = AGrid.RowCount(TQyrGridRowType::rtHeader);
    auto drawRow = [&](TQyrGridRowType AType, int ARow, int APage) {
        const TQyrSgRow* row = AGrid.PeekRow(AType, ARow);
        for (const TPdfGridColumn& c : columns) {
            // The columns are stored in rising page order, so the loop can stop at the first one
            // beyond APage.
            if (c.Page < APage)
                continue;
            if (c.Page > APage)
                break;
            if (const TQyrSgCell* cell = row ? row->PeekCell(c.Index) : nullptr)
                canvas.DrawText(c.Left * FZoom, FY, cell->Text(), FFont);
        }
    };
    int first = 0;
    while (first < rows) {
        int last = first;
        for (int j = 1; j <= pagesPerRow; ++j) {
            // The header, bold, on every page; the page number at the bottom right.
            if (j != 1 || first != 0)
                PdfNewPage();
            FFont.Bold = true;
            for (int h = 0; h < headers; ++h) {
                drawRow(TQyrGridRowType::rtHeader, h, j);
                FY += 1.2f * FLineHeight;
            }
            FFont.Bold = false;
            // FPage counts through the whole document, earlier segments included. Size 8 has to be
            // set before TextWidth, so that the number ends 12 points from the page's right edge.
            const QString number = QString::number(FPage);
            FFont.Size = 8;
            const float x = float(FPageSize.width()) - 10 - 2 - canvas.TextWidth(number, FFont);
            canvas.DrawText(x, float(FPageSize.height()) - 10, number, FFont);
            FFont.Size = 10;
            // The rows that fit, at least one, so every band ends.
            const float limit = float(FPageSize.height()) - kMarginBottom * FZoom;
            // Each page across restarts at the band's first row. Header and line heights are the
            // same there, so last ends at the same row on each of them.
            int r = first;
            do {
                drawRow(TQyrGridRowType::rtData, r, j);
                last = r;
                FY += FLineHeight;
                ++r;
            } while (r < rows && FY < limit);
        }
        first = last + 1;
    }
}
