#pragma once
// The script module "pdf": PDF documents written page by page. A page is
// measured in points from its top-left corner; script positions are
// millimetres times the page's zoom (points per millimetre). The module keeps
// the current y (the baseline of the next text line, the top of the next
// block), up to 10 text columns, the font of single lines, the draw paint and
// a simple table grid of up to 20 columns. It writes single text lines,
// word-wrapped blocks with inline markup, lines, shapes, table rows,
// pictures and barcodes through IQyrPdfCanvas (modules/pdf/QyrPdfCanvas.h).
//
// Files: without tfn the document is written to a hidden temporary file
// beside the target and takes the target's name only at #pdf_stop, so a run
// that fails leaves no half-written file under that name; an abandoned
// document's temporary file is removed.
//
// Errors: every error is an "E" log line naming what was wrong (no open
// document, unreadable picture, a barcode the symbology rejects, too many
// columns, an unwritable target, ...), except the paragraph split of
// #pdf_multi, which raises "unable to split". A failed rename at #pdf_stop
// is a "W".
//
// Main thread only, like the interpreter that owns it.

#include "interp/QyrInterpreter.h"
#include "interp/QyrTableModule.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrModuleServices.h"
#include "modules/pdf/QyrPdfCanvas.h"
#include "pages/QyrPageTypes.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>
#include <functional>
#include <memory>
#include <utility>

class TQyrDataSet;
class TQyrPdfModule;
class TQyrSimpleGrid;

// Without fn, #pdf_start asks the user-interface service of the module
// context for the file name; where nobody can answer (the worker) that is an
// error.
class TQyrPdfModule : public TQyrTableModule<TQyrPdfModule>, public IQyrPageExports
{
    friend class TQyrTableModule<TQyrPdfModule>;

public:
    static constexpr int MaxColumns = 10;
    static constexpr int MaxGridColumns = 20;

    // ACanvasFactory makes the canvas of each document; empty: the real
    // canvas (QyrCreatePdfCanvas).
    explicit TQyrPdfModule(TQyrPdfCanvasFactory ACanvasFactory = {});
    ~TQyrPdfModule() override;

    // $PDF_PAGE, $PDF_YMM.

    // --- operations shared with the page export ------------------------------
    // Opens a document on AFileName (the line's tfn and pal unless AFromExport).
    void PdfStart(bool AFromExport, bool ALandscape, const QString& AFileName);
    // Closes the open document, waiting ASleep milliseconds before replacing
    // the target; AOpen opens the finished file.
    void PdfStop(bool AOpen, int ASleep = 1);
    void PdfNewPage();
    void PdfNewCol();
    void AdvanceLine(float AReserve);
    float AlignOffset(const QString& AText, TQyrAlignment AAlign, float AWidth);
    void ResetColumns();

    // The style state of marked-up text while one keyword runs.
    struct TMarkupState
    {
        TQyrPdfTextStyle Style;
        TQyrPdfTextAlign Align = TQyrPdfTextAlign::Left;
        float Spacing = 0;
    };
    // Which tags a text may use besides the common ones.
    enum TMarkupTags : uint8_t { mtSize = 1, mtSpacing = 2 };
    // One marked-up paragraph from AText; AState carries colour, size and
    // alignment to the next paragraph (weight and slant start anew).
    static TQyrPdfParagraphText ApplyInlineMarkup(const QString& AText, TMarkupState& AState, uint8_t ATags,
                                                  float ADefaultSpacing);

    // "r", "c", "j" (lower case): right, centre, justified; anything else left.
    static TQyrPdfTextAlign BlockAlign(const QString& AValue);
    // The lines of a text as a string list sees them: CR, LF or CR LF end a
    // line, a break at the very end opens no further line, an empty text has none.
    static QStringList TextLines(const QString& AText);

    // --- page and segment exports (QyrPdfExport.cpp) -------------------------
    // Every segment of the page (or one segment) into one document named in
    // a save dialog and opened when done: a segment's PdfCommand writes it,
    // grid-like segments without one are written as tables. A cancelled
    // dialog or an export that writes nothing leaves no file; a failed one
    // leaves neither a file under the target's name nor an open document.
    void ExportPage(TQyrPage* APage) override;
    void ExportSegment(TQyrPageSegment* ASegment) override;
    // One export column of a grid: page across (from 1), left and right in mm.
    struct TPdfGridColumn
    {
        int Index = 0;
        int Page = 1;
        float Left = 0;
        float Right = 0;
    };
    // The export columns of a grid for the page geometry of the orientation.
    static std::vector<TPdfGridColumn> LayoutExportColumns(const TQyrSimpleGrid& AGrid, bool ALandscape,
                                                           int& APagesPerRow);

    // --- state (read by tests) ----------------------------------------------
    bool DocumentOpen() const { return FCanvas != nullptr && FDocumentOpen; }
    int Page() const { return FPage; }
    float Y() const { return FY; }
    float Zoom() const { return FZoom; }
    QSizeF PageSize() const { return FPageSize; }
    int ColNum() const { return FColNum; }
    std::pair<float, float> ColMargins(int AIndex) const { return FColMargins.at(AIndex); }
    float LineHeight() const { return FLineHeight; }
    const QString& TemporaryFileName() const { return FTemporaryFileName; }

private:
    using TKeywordHandler = void (TQyrPdfModule::*)();
    static const TQyrTable<TKeywordHandler>& KeywordTable();
    // A keyword runs when cnd holds (the two coach plans always).
    void CallKeyword(TKeywordHandler AHandler, int AN);
    using TFunctionHandler = QString (TQyrPdfModule::*)() const;
    static const TQyrTable<TFunctionHandler>& FunctionTable();
    QString FnPage() const;
    QString FnYmm() const;

    // Keywords.
    void KwStart();
    void KwStop();
    void KwNewPage();
    void KwNewCol();
    void KwColDef();
    void KwSetY();
    void KwCheckNewLine();
    void KwFont();
    void KwText();
    void KwTextO();
    void KwTextMax();
    void KwMulti();
    void KwMultiBB();
    void KwLine();
    void KwDrawDef();
    void KwRect();
    void KwGDef();
    void KwGRow();
    void KwGEnd();
    void KwInsertPic();
    void KwCreateBarcode();
    void KwExecSub();
    // Bus seat plans (QyrPdfBus.cpp).
    void KwBus();
    void KwVBus();
    void KwVBusNamen();
    void ReadSeats(const std::function<void(const TQyrDataSet& ARow, int AReihe, QChar ALetter)>& ASeat);

    // Helpers.
    [[noreturn]] void Fail(const QString& AText) const;
    IQyrPdfCanvas& Canvas() const;   // the open document's canvas; "E" without one
    float Mm(const QString& AName, float ADefault) const { return ParamSingleReplaced(AName, ADefault) * FZoom; }
    QString LineText(const QString& APostfix = QString()) const;
    // The same with the names of the two parameters given whole.
    QString LineText(const QString& ACnName, const QString& ACName) const;
    void WriteTextLine(bool AAdvance);
    float ColLeft() const { return FColMargins[FColNum].first; }
    float ColRight() const { return FColMargins[FColNum].second; }
    void AbandonDocument();
    QString PrivateTemporaryName(const QString& AFileName) const;
    void CheckTarget(const QString& AFileName) const;

    // Text blocks.
    struct TBlockParams
    {
        QString Text;
        TQyrPdfTextAlign Align = TQyrPdfTextAlign::Left;
        float Left = 0;    // points from the column's left
        float Width = 0;   // points
        float Size = 10;
        TQyrAlphaColor Color = 0xFF000000;
        float Spacing = 5;
        float Reserve = 0;          // mb, points
        float ParagraphReserve = 0; // mbp, points
    };
    TBlockParams ReadBlockParams();
    void WriteParagraph(const TBlockParams& AParams, const QString& ALine);
    void SplitParagraph(const TBlockParams& AParams, QString AText);
    TQyrPdfParagraphText PlainParagraph(const TBlockParams& AParams, const QString& AText) const;

    // The page export's steps.
    bool AskPdfFileName();
    void ExportOneSegment(TQyrPageSegment* ASegment);
    void EnsureExportDocument(TQyrPageSegment* ASegment);
    void ExportGrid(TQyrSimpleGrid& AGrid);
    void RunExport(const std::function<void()>& AWork);
    QString FPdfFileName;

    void DrawGridRule();
    void DrawGridColumnRule(float AX, float AHeight);
    void PlaceImage(QSizeF AImageSize, float AX, float AY, float AW, float AH, bool AFlow, float AReserve,
                    const std::function<void(const QRectF&)>& ADraw);

    TQyrPdfCanvasFactory FCanvasFactory;
    std::unique_ptr<IQyrPdfCanvas> FCanvas;
    bool FDocumentOpen = false;
    QString FDocumentFileName;
    QString FTemporaryFileName;
    bool FLandscape = false;
    TQyrPdfFont FFont;
    TQyrPdfPaint FDrawPaint;
    QSizeF FPageSize;
    int FPage = 0;
    float FY = 0;
    float FLineHeight = 12;
    float FZoom = 0;
    int FColCount = 0;
    int FColNum = 0;
    float FColYPos = 0;
    std::array<std::pair<float, float>, MaxColumns> FColMargins{};

    // The table grid.
    int FGridColCount = 0;
    std::array<float, MaxGridColumns> FGridColWidths{};
    float FGridWidth = 0;
    float FGridLeft = 0;
    float FGridDefaultRowHeight = 10;
    float FGridMarginLeft = 1;
    float FGridMarginRight = 1;
    float FGridMarginTop = 1;
    float FGridMarginBottom = 15;
    bool FGridDrawLines = true;
};

// Installs the factory of "pdf" in the module list.
// Installs the factory of "pdf" in the module list; ACanvasFactory as the
// module's constructor takes it.
void QyrRegisterPdfModule(TQyrInterpreterModuleList& AList, TQyrPdfCanvasFactory ACanvasFactory = {});
