// The page and segment exports of the "xls" module: each grid-like segment
// as a sheet named after it, or what the segment's own spreadsheet command
// writes; saved through the host's save dialog.

#include "modules/xls/QyrXlsModule.h"

#include "base/QyrError.h"
#include "interp/QyrModuleContext.h"
#include "interp/QyrModuleServices.h"
#include "interp/QyrUserInterface.h"
#include "modules/xls/QyrXlsFiles.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

namespace {
using namespace QyrPageCellType;
// Light blue: red BB, green CC, blue FF in a Windows colour value.
constexpr TQyrColorValue kHeaderColor = 16764091;

bool IsGridLike(TQyrPageSegmentType AType)
{
    using namespace QyrPageSegmentType;
    return AType == stValueList || AType == stGrid || AType == stXGrid || AType == stXXGrid || AType == stSGrid;
}

// A Windows colour value (blue high) as the workbook's 0xRRGGBB.
uint32_t Rgb(TQyrColorValue AColor)
{
    // The header colour 16764091 is 0xFFCCBB, that is blue FF, green CC and red BB; swapping the
    // outer bytes gives 0xBBCCFF, and green keeps its place.
    const uint32_t c = uint32_t(AColor);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
} // namespace

// Both exports run in this frame: AWork fills the workbook in FExport, then the user picks a file,
// and the workbook is saved and opened. The sheets are built before the test for an interactive
// user, so an error raised in AWork comes ahead of the one about the missing dialog.
void TQyrXlsModule::RunPageExport(const std::function<void()>& AWork)
{
    // A workbook still open is dropped unsaved; none stays open afterwards.
    SetWorkbook(std::make_unique<TQyrXlsWorkbook>());
    // The destructor also runs when AWork or Fail throws, so workbook, sheet and row are reset on
    // each way out, not just after a save.
    struct TFree
    {
        TQyrXlsModule& M;
        ~TFree() { M.SetWorkbook(nullptr); }
    } free{*this};
    AWork();
    IQyrUserInterface& ui = Context().UserInterface();
    if (!ui.Interactive())
        Fail(QStringLiteral("spreadsheet export: no save dialog can be shown here"));
    TQyrFileDialogRequest request;
    request.Save = true;
    request.DefaultName = QStringLiteral("qyr_export");
    request.Filter = QStringLiteral("Excel *.xlsx|*.xlsx");
    request.DefaultExt = QStringLiteral("xlsx");
    const QString fileName = ui.AskFileName(request);
    if (fileName.isEmpty())
        return;
    QStringList warnings;
    try {
        TQyrXlsFiles::Save(*FExport, fileName, warnings);
    } catch (const EQyrError& e) {
        Fail(QStringLiteral("spreadsheet export - ") + e.message());
    }
    for (const QString& w : warnings)
        Log(QStringLiteral("W"), QStringLiteral("spreadsheet export - ") + w);
    ui.OpenDocument(fileName);
}

void TQyrXlsModule::ExportPage(TQyrPage* APage)
{
    if (!APage)
        Fail(QStringLiteral("spreadsheet export: no interactive page"));
    RunPageExport([this, APage] {
        APage->AllSegFunction([this](TQyrPageSegment* ASegment) {
            ExportOneSegment(ASegment);
            return true;
        });
    });
}

void TQyrXlsModule::ExportSegment(TQyrPageSegment* ASegment)
{
    if (!ASegment)
        Fail(QStringLiteral("spreadsheet export: no segment"));
    RunPageExport([this, ASegment] { ExportOneSegment(ASegment); });
}

// A segment's own command wins over its grid, and a segment with neither adds nothing.
// RunPageExport has put the new workbook in FExport by then, so the sheets of several segments
// gather in one file.
void TQyrXlsModule::ExportOneSegment(TQyrPageSegment* ASegment)
{
    if (!ASegment->XlsCommand.isEmpty())
        TQyrInterpreterLevel::ExecInNewLevel(ASegment->XlsCommand, ReaderInter(), FInter);
    else if (IsGridLike(ASegment->SegmentType()) && ASegment->Grid())
        ExportGridSheet(*ASegment->Grid(), ASegment->SegmentName);
}

// FExport must hold a workbook here: RunPageExport creates one, and KwGrid checks with
// NeedWorkbook. The new sheet becomes the current one. Cells are placed by out, which counts sheet
// columns, while c counts grid columns.
void TQyrXlsModule::ExportGridSheet(TQyrSimpleGrid& AGrid, const QString& ASheetName)
{
    TQyrXlsWorkbook& book = *FExport;
    FSheet = book.AddSheet(ASheetName);
    TQyrXlsSheet& sheet = book.Sheet(FSheet);
    TQyrSgColumns* cols = AGrid.Columns();
    // What a column's parameters say, read once so that functions in them are not evaluated again
    // for every row. LineP is kept because the name of xcs<n> depends on the header row.
    struct TColParams
    {
        double Width;
        bool KeepEmpty;
        TQyrColorValue HeaderColor;
        QString LineP;
    };
    std::vector<TColParams> params;
    for (int c = 0; c < cols->Count(); ++c) {
        const TQyrSgColumn* col = cols->Item(c);
        const QString& line = col->LineP;
        double width = 0;
        // An empty, unreadable or negative xw falls back to the column's own width. 0 is accepted
        // and leaves the column out of the sheet, by the Width test below.
        const QString xw = TextParamStringReplaced(line, QStringLiteral("xw"), QString());
        if (xw.isEmpty() || !TryStrToFloat(xw, width) || width < 0)
            width = col->Width();
        const QString hcl = TextParamString(line, QStringLiteral("xhcl"), QString());
        params.push_back({width, TextParamStringReplacedLower(line, QStringLiteral("xop"), QString()).contains(u'n'),
                          hcl.isEmpty() ? kHeaderColor : ColorFromName(hcl), line});
    }
    TQyrXlsStyle plain;
    const uint32_t plainIndex = book.StyleIndex(plain);
    for (TQyrGridRowType kind : {TQyrGridRowType::rtHeader, TQyrGridRowType::rtDisplayData, TQyrGridRowType::rtFooter}) {
        const bool header = kind == TQyrGridRowType::rtHeader;
        const bool footer = kind == TQyrGridRowType::rtFooter;
        for (int r = 0; r < AGrid.RowCount(kind); ++r) {
            FSheetRow = sheet.AddRow();
            TQyrXlsRow& row = sheet.Row(FSheetRow);
            const TQyrSgRow* gridRow = AGrid.PeekRow(kind, r);
            int skip = 0;
            int out = 0;
            // A header cell spanning 3 columns at c = 0 sets skip to 3; the loop's decrement makes
            // it 2 and 1 for the next two columns, which are passed over, and 0 at c = 3, which is
            // written again.
            for (int c = 0; c < cols->Count(); ++c, --skip) {
                const TColParams& p = params[size_t(c)];
                // A column left out does not advance out, so the columns after it move left; skip
                // still counts it, as continue goes through the loop's decrement.
                if (p.Width <= 0 || skip > 0)
                    continue;
                const TQyrSgColumn* col = cols->Item(c);
                const TQyrSgCell* cell = gridRow ? gridRow->PeekCell(c) : nullptr;
                const QString text = cell ? cell->Text() : QString();
                TQyrXlsCell& x = QyrXls::CellAt(row, out);
                TQyrXlsStyle style;
                if (header) {
                    x.Kind = TQyrXlsCellKind::Text;
                    x.Text = text;
                } else if (footer && (!cell || cell->GetDisplayText(false).isEmpty())) {
                    x.Kind = TQyrXlsCellKind::Text;
                } else if (col->CellType() == ctGuid) {
                    x.Kind = TQyrXlsCellKind::Text;
                    x.Text = text;
                } else if (p.KeepEmpty && text.isEmpty()) {
                    x.Kind = TQyrXlsCellKind::Text;
                } else {
                    // In a value list each row can hold another kind of value, so the cell's own
                    // type counts; in other grids the column's does.
                    const TQyrPageCellType type =
                        cell && AGrid.IsValueList() ? cell->CellType() : col->CellType();
                    SetCellValue(x, type, cell ? cell->GetDisplayText(false) : QString());
                    if (x.Kind != TQyrXlsCellKind::Text && x.Kind != TQyrXlsCellKind::Empty)
                        style.NumFormat = NumFormatOfType(type);
                }
                // Data rows set the width too, since a header cell with a span reaches only the
                // first of the columns it covers.
                sheet.SetColWidth(out, p.Width);
                int span = 1;
                if (header) {
                    // Header rows count from 1 here: the second one, r = 1, reads xcs2. Values
                    // below 1 are taken as 1.
                    span = std::max(1, TextParamIntegerReplaced(p.LineP, QStringLiteral("xcs%1").arg(r + 1), 1));
                    skip = span;
                    style.Filled = true;
                    style.FillColor = Rgb(p.HeaderColor);
                    style.Top = style.Left = style.Right = style.Bottom = TQyrXlsBorder::Thin;
                } else if (cell) {
                    switch (cell->CellColor()) {
                    case TQyrCellColor::ccGreen:
                    case TQyrCellColor::ccYellow:
                    case TQyrCellColor::ccRed: {
                        const char* name = cell->CellColor() == TQyrCellColor::ccGreen    ? "green"
                                           : cell->CellColor() == TQyrCellColor::ccYellow ? "yellow"
                                                                                          : "red";
                        style.Filled = true;
                        style.FillColor = Rgb(ColorFromName(QString::fromLatin1(name)));
                        break;
                    }
                    case TQyrCellColor::ccHeader:
                        style.Filled = true;
                        style.FillColor = Rgb(p.HeaderColor);
                        break;
                    default:
                        break;
                    }
                }
                x.Style = style == plain ? plainIndex : book.StyleIndex(style);
                if (span > 1)
                    QyrXls::SetSpan(row, out, span);
                out += span;
            }
        }
    }
}

// A missing interpreter, form service or page, or a form object of another type, all end in the
// same error, so callers get a reference they need not test.
TQyrPage& TQyrXlsModule::FormPage(const QString& AWho) const
{
    IQyrForms* forms = FInter ? FInter->Service<IQyrForms>(QStringLiteral("frm")) : nullptr;
    TQyrPage* page = forms ? dynamic_cast<TQyrPage*>(forms->GetFormObject(TQyrFrmObject::foPage)) : nullptr;
    if (!page)
        Fail(AWho + QStringLiteral(" - no interactive page"));
    return *page;
}

// Goes through RunPageExport, so a workbook the script has open is dropped, whereas #xls_grid adds
// a sheet to it.
void TQyrXlsModule::KwPage()
{
    ExportPage(&FormPage(QStringLiteral("#xls_page")));
}

void TQyrXlsModule::KwGrid()
{
    const QString who = QStringLiteral("#xls_grid");
    const QString name = ParamStringReplaced(QStringLiteral("i"), QString());
    const QString sheet = ParamStringReplaced(QStringLiteral("n"), name);
    TQyrPage& page = FormPage(who);
    TQyrPageSegment* segment = nullptr;
    // The first segment whose name matches, ignoring case, is kept; the test of segment stops
    // later ones of the same name from replacing it.
    page.AllSegFunction([&](TQyrPageSegment* ASeg) {
        if (!segment && ASeg->SegmentName.compare(name, Qt::CaseInsensitive) == 0)
            segment = ASeg;
        return true;
    });
    if (!segment || !segment->Grid())
        Fail(who + QStringLiteral(" - no grid segment named \"%1\"").arg(name));
    NeedWorkbook(who);
    ExportGridSheet(*segment->Grid(), sheet);
}
