/*
 * Runs the document, page, column and single-line text commands of the PDF script module. The
 * tables map script names to member functions; CallKeyword checks the line's condition, and the
 * handler reads its parameters and draws through the canvas. PdfStart must come before drawing,
 * because Canvas() raises an error while no document is open; PdfStop finishes the file and moves
 * it to its target. In between, the handlers share the current y, zoom, column and font, so each
 * keyword continues where the one before it stopped. AdvanceLine carries overflowing text to the
 * next column, and PdfNewCol to the next page.
 */
#include "modules/pdf/QyrPdfModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "interp/QyrInterpreterModuleList.h"
#include "platform/OsStuff.h"
#include "platform/QyrProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace QyrAlignment;

namespace {

const QString sE = QStringLiteral("E");
const QString sW = QStringLiteral("W");

// A4 in points of 1/72 inch, rounded; PdfNewPage swaps the two for landscape.
constexpr float kPortraitWidth = 595;
constexpr float kPortraitHeight = 842;

// The font family of every text: [PDF] FontFamily of the program's settings,
// else DejaVu Sans.
QString FontFamily(const TdataMain* AData)
{
    QString family;
    // Trimmed, so a setting of blanks counts as missing and the default applies.
    if (AData && AData->Ini())
        family = AData->Ini()->ReadString(QStringLiteral("PDF"), QStringLiteral("FontFamily"), QString()).trimmed();
    return family.isEmpty() ? QStringLiteral("DejaVu Sans") : family;
}

// The running number of temporary document names in the process.
struct TTemporaryCounter
{
    int Value = 0;
};

}  // namespace

// ===========================================================================
// Tables and dispatch

const TQyrTable<TQyrPdfModule::TKeywordHandler>& TQyrPdfModule::KeywordTable()
{
    static const TQyrTable<TKeywordHandler> table = {
        {"#pdf_start", false, nullptr, &TQyrPdfModule::KwStart},
        {"#pdf_stop", false, nullptr, &TQyrPdfModule::KwStop},
        {"#pdf_newpage", false, nullptr, &TQyrPdfModule::KwNewPage},
        {"#pdf_newcol", false, nullptr, &TQyrPdfModule::KwNewCol},
        {"#pdf_coldef", false, nullptr, &TQyrPdfModule::KwColDef},
        {"#pdf_sety", false, nullptr, &TQyrPdfModule::KwSetY},
        {"#pdf_checknewline", false, nullptr, &TQyrPdfModule::KwCheckNewLine},
        {"#pdf_font", false, nullptr, &TQyrPdfModule::KwFont},
        {"#pdf_text", false, nullptr, &TQyrPdfModule::KwText},
        {"#pdf_texto", false, nullptr, &TQyrPdfModule::KwTextO},
        {"#pdf_textmax", false, nullptr, &TQyrPdfModule::KwTextMax},
        {"#pdf_multi", false, nullptr, &TQyrPdfModule::KwMulti},
        {"#pdf_multibb", false, nullptr, &TQyrPdfModule::KwMultiBB},
        {"#pdf_line", false, nullptr, &TQyrPdfModule::KwLine},
        {"#pdf_drawdef", false, nullptr, &TQyrPdfModule::KwDrawDef},
        {"#pdf_rect", false, nullptr, &TQyrPdfModule::KwRect},
        {"#pdf_gdef", false, nullptr, &TQyrPdfModule::KwGDef},
        {"#pdf_grow", false, nullptr, &TQyrPdfModule::KwGRow},
        {"#pdf_gend", false, nullptr, &TQyrPdfModule::KwGEnd},
        {"#pdf_insertpic", false, nullptr, &TQyrPdfModule::KwInsertPic},
        {"#pdf_createbarcode", false, nullptr, &TQyrPdfModule::KwCreateBarcode},
        {"#pdf_execsub", false, nullptr, &TQyrPdfModule::KwExecSub},
        {"#pdf_bus", false, nullptr, &TQyrPdfModule::KwBus},
        {"#pdf_vbus", false, nullptr, &TQyrPdfModule::KwVBus},
        {"#pdf_vbus_namen", false, nullptr, &TQyrPdfModule::KwVBusNamen},
    };
    return table;
}

const TQyrTable<TQyrPdfModule::TFunctionHandler>& TQyrPdfModule::FunctionTable()
{
    static const TQyrTable<TFunctionHandler> table = {
        {"$PDF_PAGE", false, nullptr, &TQyrPdfModule::FnPage},
        {"$PDF_YMM", false, nullptr, &TQyrPdfModule::FnYmm},
    };
    return table;
}

TQyrPdfModule::TQyrPdfModule(TQyrPdfCanvasFactory ACanvasFactory) : FCanvasFactory(std::move(ACanvasFactory))
{
    ResetColumns();
}

TQyrPdfModule::~TQyrPdfModule()
{
    AbandonDocument();
}

// A line without cnd runs, as the default is true. #pdf_vbus_namen is not one of the two
// exceptions and obeys cnd.
void TQyrPdfModule::CallKeyword(TKeywordHandler handler, int)
{
    // The two coach plans draw whatever cnd says.
    const bool plan = handler == &TQyrPdfModule::KwBus || handler == &TQyrPdfModule::KwVBus;
    if (plan || ParamBooleanReplaced(QStringLiteral("cnd"), true))
        (this->*handler)();
}

QString TQyrPdfModule::FnPage() const
{
    return QString::number(FPage);
}

QString TQyrPdfModule::FnYmm() const
{
    // FZoom is 0 until the first page begins; the lower bound avoids a division by zero. At the
    // top of a new page FY is 15 * FZoom, which gives 15 mm.
    return FormatFloat(QStringLiteral("0.00"), FY / std::max(FZoom, 0.001f));
}

void TQyrPdfModule::Fail(const QString& AText) const
{
    Log(sE, AText);
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

IQyrPdfCanvas& TQyrPdfModule::Canvas() const
{
    if (!DocumentOpen())
        Fail(ReaderInter()->LineF() + QStringLiteral(": no PDF document is open"));
    return *FCanvas;
}

// cn, else c with the functions that its replacement produces replaced too.
QString TQyrPdfModule::LineText(const QString& APostfix) const
{
    return LineText(QStringLiteral("cn") + APostfix, QStringLiteral("c") + APostfix);
}

QString TQyrPdfModule::LineText(const QString& ACnName, const QString& ACName) const
{
    // A cn that is present but evaluates to an empty text also falls back to c.
    const QString text = ParamStringReplaced(ACnName, QString());
    if (!text.isEmpty())
        return text;
    const QString c = ParamStringReplaced(ACName, QString());
    TQyrCustomInterpreter* inter = ReaderInter();
    return inter ? inter->ReplaceFunctions(c) : c;
}

// ===========================================================================
// Documents

void TQyrPdfModule::KwStart()
{
    QString fileName = ParamStringReplaced(QStringLiteral("fn"), QString());
    if (fileName.isEmpty()) {
        IQyrUserInterface& ui = Context().UserInterface();
        if (!ui.Interactive())
            Fail(QStringLiteral("#pdf_start: no file name (fn)"));
        TQyrCustomInterpreter* inter = ReaderInter();
        TQyrFileDialogRequest request;
        request.Save = true;
        request.Filter = inter ? inter->ReplaceFunctions(QStringLiteral("$T(FILTER_PDF)")) : QString();
        request.DefaultExt = QStringLiteral("pdf");
        fileName = ui.AskFileName(request);
        // After a cancelled dialog no document is open, so later drawing keywords end in the error
        // of Canvas().
        if (fileName.isEmpty())
            return;
        // Only a name chosen in the dialog is refused when the file exists; one given by fn
        // replaces the old file at PdfStop.
        if (QFileInfo::exists(fileName)) {
            const QString text = inter ? inter->ReplaceFunctions(QStringLiteral("$T(FILE_EXISTS)")) : QString();
            ui.ShowMessage(QString(), text.contains(QLatin1String("%s")) ? QString(text).replace(QLatin1String("%s"), fileName)
                                                                         : text.arg(fileName));
            return;
        }
    }
    PdfStart(false, false, fileName);
}

QString TQyrPdfModule::PrivateTemporaryName(const QString& AFileName) const
{
    // One count for the process, so two documents never share a name.
    int& counter = Context().Shared().Get<TTemporaryCounter>().Value;
    const QFileInfo target(AFileName);
    // For a.pdf in /out, process 4711 and count 1 this gives /out/.a.pdf.4711-1.part. The arg
    // calls apply to the last literal alone, so a percent sign in the file name is left as it is.
    // The process id keeps parallel processes apart, and the shared folder lets the final rename
    // stay within one directory.
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() +
           QStringLiteral(".%1-%2.part").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The document goes to a temporary file first, so without these checks a bad target would show
// only at the rename in PdfStop, after all pages are written. A target that does not exist yet
// passes.
void TQyrPdfModule::CheckTarget(const QString& AFileName) const
{
    const QFileInfo target(AFileName);
    if (target.isDir())
        Fail(QStringLiteral("#pdf_start: cannot write %1: it is a folder").arg(AFileName));
    if (!QFileInfo(target.absolutePath()).isDir())
        Fail(QStringLiteral("#pdf_start: cannot write %1: the folder does not exist").arg(AFileName));
    if (target.exists() && !target.isWritable())
        Fail(QStringLiteral("#pdf_start: cannot write %1: the file is read-only").arg(AFileName));
}

void TQyrPdfModule::PdfStart(bool AFromExport, bool ALandscape, const QString& AFileName)
{
    // A document still open is finished first, so it is not lost.
    if (DocumentOpen())
        PdfStop(false);
    CheckTarget(AFileName);
    const QString tfn = AFromExport ? QString() : ParamStringReplaced(QStringLiteral("tfn"), QString());
    const bool landscape = AFromExport ? ALandscape : ParamBooleanReplaced(QStringLiteral("pal"), false);
    // The canvas is created for the first document and reused for later ones. A non-null FCanvas
    // therefore does not mean an open document, and DocumentOpen also checks the flag.
    if (!FCanvas)
        FCanvas = FCanvasFactory ? FCanvasFactory() : QyrCreatePdfCanvas();
    FDocumentFileName = AFileName;
    FTemporaryFileName = tfn.isEmpty() ? PrivateTemporaryName(AFileName) : tfn;
    // Qt's PDF writer compresses each page it ends through two new buffers of
    // 16 MB and a new compressor state, and frees them again. With glibc's
    // defaults these blocks come from the top of the heap and go back to the
    // system after every page: growing and shrinking the heap, faulting its
    // pages in anew and flushing TLBs took most of the time of a long
    // document. So blocks of that size stay on the heap, whose top goes back
    // only above 64 MB; the parts of the buffers never written never become
    // resident.
    TQyrProcessMemory::KeepBlocksOnHeap(size_t(32) * 1024 * 1024, size_t(64) * 1024 * 1024);
    QString error;
    if (!FCanvas->BeginDocument(FTemporaryFileName, FontFamily(Data()), error)) {
        const QString written = FTemporaryFileName;
        FTemporaryFileName.clear();
        // The message names the target when the temporary name is private, since the user never
        // chose that one; with tfn it names the tfn file.
        Fail(QStringLiteral("#pdf_start: cannot write %1: %2").arg(tfn.isEmpty() ? AFileName : written, error));
    }
    // The order matters: PdfNewPage needs the open flag for Canvas(), FLandscape for the page size
    // and FPage at 0 to number the first page 1. ResetColumns then needs the page width that
    // PdfNewPage sets.
    FDocumentOpen = true;
    FLandscape = landscape;
    FPage = 0;
    PdfNewPage();
    ResetColumns();
    FFont = TQyrPdfFont();
    FLineHeight = 12;
    FDrawPaint = TQyrPdfPaint();
}

void TQyrPdfModule::KwStop()
{
    const int sleep = ParamIntegerReplaced(QStringLiteral("sleep"), 1);
    PdfStop(ParamBooleanReplaced(QStringLiteral("o"), false), sleep);
}

void TQyrPdfModule::PdfStop(bool AOpen, int ASleep)
{
    if (!DocumentOpen())
        return;
    QString error;
    // Cleared before EndDocument, so that after a failure neither the destructor nor RunExport's
    // cleanup aborts the same document again.
    FDocumentOpen = false;
    if (!FCanvas->EndDocument(error)) {
        if (FTemporaryFileName != FDocumentFileName)
            QFile::remove(FTemporaryFileName);
        Fail(QStringLiteral("#pdf_stop: cannot write %1: %2").arg(FTemporaryFileName, error));
    }
    const int sleep = std::max(0, ASleep);
    // Absolute paths are compared, so a tfn that names the target in another form, relative
    // instead of absolute, does not lead to deleting the finished document below.
    if (QFileInfo::exists(FTemporaryFileName) && !FDocumentFileName.isEmpty() &&
        QFileInfo(FTemporaryFileName).absoluteFilePath() != QFileInfo(FDocumentFileName).absoluteFilePath()) {
        Context().Sleep(sleep);
        // QFile::rename does not overwrite an existing file, so the old target has to go first.
        QFile::remove(FDocumentFileName);
        Context().Sleep(sleep);
        if (!QFile::rename(FTemporaryFileName, FDocumentFileName))
            Log(sW, QStringLiteral("#pdf_stop: cannot rename %1 to %2; the document stays in %1")
                        .arg(FTemporaryFileName, FDocumentFileName));
    }
    if (!FDocumentFileName.isEmpty() && AOpen)
        Context().UserInterface().OpenDocument(FDocumentFileName);
}

// A document that is not finished: its file is closed and removed.
void TQyrPdfModule::AbandonDocument()
{
    if (!DocumentOpen())
        return;
    FDocumentOpen = false;
    FCanvas->AbortDocument();
    // If tfn is the target itself, the file is not removed here.
    if (!FTemporaryFileName.isEmpty() && FTemporaryFileName != FDocumentFileName)
        QFile::remove(FTemporaryFileName);
}

// ===========================================================================
// Pages, columns and lines

void TQyrPdfModule::PdfNewPage()
{
    FPageSize = FLandscape ? QSizeF(kPortraitHeight, kPortraitWidth) : QSizeF(kPortraitWidth, kPortraitHeight);
    Canvas().BeginPage(FPageSize.width(), FPageSize.height());
    ++FPage;
    FColNum = 0;
    // Points per millimetre: 595 / 210 = 2.833 in portrait, 842 / 297 = 2.835 in landscape. The
    // first baseline is therefore at about 42.5 points.
    FZoom = static_cast<float>(FPageSize.width() / (FLandscape ? 297.0 : 210.0));
    FY = 15 * FZoom;
    // On a new page the columns start at the top, no longer at the height where KwColDef placed
    // them.
    FColYPos = FY;
}

// With two columns, the first call moves from column 0 to 1 on the same page, back up to FColYPos.
// The second reaches FColCount, and PdfNewPage sets column 0 and the top of the next page.
void TQyrPdfModule::PdfNewCol()
{
    ++FColNum;
    if (FColNum >= FColCount)
        PdfNewPage();
    FY = FColYPos;
}

// AReserve is the space in points kept free at the bottom. In portrait with 15 mm, the limit is
// 842 - 42.5 = 799.5: from y 790, a 12-point line leads to 802 and so to the next column.
void TQyrPdfModule::AdvanceLine(float AReserve)
{
    FY += FLineHeight;
    if (FY > FPageSize.height() - AReserve)
        PdfNewCol();
}

// Column 0 spans the full page width; the side margins come from l and r of each text line.
// FColCount is left to the caller.
void TQyrPdfModule::ResetColumns()
{
    FColNum = 0;
    FColMargins[0] = {0.0f, static_cast<float>(FPageSize.width())};
}

void TQyrPdfModule::KwNewPage()
{
    // Called for its check alone: without a document it raises the error before PdfNewPage changes
    // the page size.
    Canvas();
    PdfNewPage();
}

void TQyrPdfModule::KwNewCol()
{
    // PdfNewCol may only count up the column without touching the canvas, so the check for an open
    // document has to be made here.
    Canvas();
    PdfNewCol();
}

// Splits the width between l and r into cc equal columns with gaps of ws. In portrait with the
// defaults, two columns are (210 - 18 - 15 - 7) / 2 = 85 mm wide and run from 18 to 103 and from
// 110 to 195 mm. The upper limit on cc keeps the index inside FColMargins.
void TQyrPdfModule::KwColDef()
{
    const int cc = ParamIntegerReplaced(QStringLiteral("cc"), 1);
    if (cc < 1 || cc > MaxColumns)
        Fail(QStringLiteral("#pdf_coldef: %1 columns are not allowed (1 to %2)").arg(cc).arg(MaxColumns));
    const float l = Mm(QStringLiteral("l"), 18);
    const float r = Mm(QStringLiteral("r"), 15);
    const float ws = Mm(QStringLiteral("ws"), 7);
    if (cc == 1) {
        ResetColumns();
        FColCount = 1;
    } else {
        const float width = (static_cast<float>(FPageSize.width()) - l - r - (cc - 1) * ws) / cc;
        for (int i = 0; i < cc; ++i) {
            const float left = l + i * (width + ws);
            FColMargins[i] = {left, left + width};
        }
        FColCount = cc;
    }
    // The columns begin at the current y, so text already written above them, such as a heading,
    // is not overprinted when PdfNewCol goes back up.
    FColYPos = FY;
}

// y sets the position, d is added to it: y 50 with d 5 gives 55 mm, while d 5 alone moves 5 mm
// down from the current y.
void TQyrPdfModule::KwSetY()
{
    QString y;
    if (ParamFound(QStringLiteral("y"), y))
        FY = Mm(QStringLiteral("y"), 0);
    FY += Mm(QStringLiteral("d"), 0);
}

// Moves down one line in any case, then changes column if less than mb remains.
void TQyrPdfModule::KwCheckNewLine()
{
    Canvas();
    AdvanceLine(Mm(QStringLiteral("mb"), 20));
}

// Parameters left out return to their defaults instead of keeping the current font: a line that
// sets only b also resets size to 10 and colour to 0. Italic is a skew of -0.15 unless skew is
// given.
void TQyrPdfModule::KwFont()
{
    const float size = ParamSingleReplaced(QStringLiteral("s"), 10);
    const TQyrColorValue color = ParamColor(QStringLiteral("cl"), 0);
    const bool italic = ParamBooleanReplaced(QStringLiteral("i"), false);
    FFont.Size = size;
    FFont.Color = SwapRedBlue(color);
    FFont.Skew = ParamSingleReplaced(QStringLiteral("skew"), italic ? -0.15f : 0.0f);
    FFont.Bold = ParamBooleanReplaced(QStringLiteral("b"), false);
    FLineHeight = 1.2f * size;
}

// Returns x from the page's left edge, column included, but without the line's own l. The decimal
// alignments measure the text before the comma plus a fixed ",00" or ",0000", so the commas of "7"
// and "12,5" would stand at the same x whatever decimals follow. Right and decimal alignment keep
// 2 points free at the right.
float TQyrPdfModule::AlignOffset(const QString& AText, TQyrAlignment AAlign, float AWidth)
{
    const auto width = [this](const QString& AMeasured) { return FCanvas ? FCanvas->TextWidth(AMeasured, FFont) : 0.0f; };
    const auto decimal = [&](const char* APlaces) {
        const qsizetype comma = AText.indexOf(QLatin1Char(','));
        return AWidth - 2 - width((comma < 0 ? AText : AText.left(comma)) + QLatin1String(APlaces));
    };
    float offset = 0;
    switch (AAlign) {
    case taRightJustify:
        offset = AWidth - 2 - width(AText);
        break;
    case taCenter:
        offset = (AWidth - width(AText)) / 2;
        break;
    case taDecimal2:
        offset = decimal(",00");
        break;
    case taDecimal4:
        offset = decimal(",0000");
        break;
    default:
        break;
    }
    return offset + ColLeft();
}

// A line with a non-empty grp draws nothing and leaves y alone. Otherwise l and r count from the
// column's edges: in a column from 110 to 195 mm, the defaults start the text at 128 mm and leave
// 85 - 18 - 15 = 52 mm for alignment.
void TQyrPdfModule::WriteTextLine(bool AAdvance)
{
    IQyrPdfCanvas& canvas = Canvas();
    const QString text = LineText();
    if (!ParamStringReplaced(QStringLiteral("grp"), QString()).isEmpty())
        return;
    const TQyrAlignment align = AlignmentFromName(ParamString(QStringLiteral("a"), QString()), taLeftJustify);
    const float l = Mm(QStringLiteral("l"), 18);
    const float r = Mm(QStringLiteral("r"), 15);
    const float width = ColRight() - ColLeft() - r - l;
    canvas.DrawText(l + AlignOffset(text, align, width), FY, text, FFont);
    if (!AAdvance)
        return;
    FY += Mm(QStringLiteral("d"), 0);
    AdvanceLine(Mm(QStringLiteral("mb"), 15));
}

void TQyrPdfModule::KwText()
{
    WriteTextLine(true);
}

// Leaves y where it is, so the next text lands on the same baseline.
void TQyrPdfModule::KwTextO()
{
    WriteTextLine(false);
}

void TQyrPdfModule::KwExecSub()
{
    TQyrInterpreterLevel::ExecInNewLevel(ParamString(QStringLiteral("cmd"), QString()), ReaderInter(), FInter);
}

// ===========================================================================

void QyrRegisterPdfModule(TQyrInterpreterModuleList& AList, TQyrPdfCanvasFactory ACanvasFactory)
{
    // The lambda keeps its own copy of the canvas factory, and each call makes a new module with
    // its own document state.
    AList.SetModuleFactory(QStringLiteral("pdf"), [ACanvasFactory](TQyrModuleContext&) {
        return std::make_unique<TQyrPdfModule>(ACanvasFactory);
    });
}
