/*
 * Writes a workbook model to disk by replaying it as calls to a C library whose functions are
 * looked up at run time. Save loads the library, switches the thread to the C locale and hands
 * over to a TSaveRun, which checks the sheet sizes, creates the library's workbook, builds one
 * format per style, writes the sheets row by row and closes the workbook. Cells find their format
 * by style number, so the formats have to exist before the first row. Failures leave as EQyrError,
 * and the destructor of TSaveRun then closes a workbook that is still open.
 */
#include "modules/xls/QyrXlsxWriter.h"

#include "base/QyrError.h"
#include "base/QyrSharedText.h"
#include "modules/xls/QyrXlsWorkbook.h"
#include "platform/QyrDynLib.h"

#include <QFile>

#include <xlsxwriter.h>

#include <locale.h>

#include <array>
#include <vector>

namespace {

// libxlsxwriter, opened on the first save.
struct TXlsxWriterLib
{
    // decltype only takes the types from the library's header and needs no link to it. The
    // pointers start as null and must not be called before Lib.Load() has succeeded; a new
    // function needs both a pointer here and an entry in the table below.
    decltype(&workbook_new_opt) NewOpt = nullptr;
    decltype(&workbook_add_worksheet) AddWorksheet = nullptr;
    decltype(&workbook_add_format) AddFormat = nullptr;
    decltype(&workbook_close) Close = nullptr;
    decltype(&format_set_num_format) NumFormat = nullptr;
    decltype(&format_set_bold) Bold = nullptr;
    decltype(&format_set_italic) Italic = nullptr;
    decltype(&format_set_underline) Underline = nullptr;
    decltype(&format_set_font_strikeout) Strikeout = nullptr;
    decltype(&format_set_font_color) FontColor = nullptr;
    decltype(&format_set_bg_color) BgColor = nullptr;
    decltype(&format_set_pattern) Pattern = nullptr;
    decltype(&format_set_top) Top = nullptr;
    decltype(&format_set_bottom) Bottom = nullptr;
    decltype(&format_set_left) Left = nullptr;
    decltype(&format_set_right) Right = nullptr;
    decltype(&format_set_align) Align = nullptr;
    decltype(&worksheet_write_number) WriteNumber = nullptr;
    decltype(&worksheet_write_string) WriteString = nullptr;
    decltype(&worksheet_write_blank) WriteBlank = nullptr;
    decltype(&worksheet_merge_range) MergeRange = nullptr;
    decltype(&worksheet_set_column_pixels) ColumnPixels = nullptr;
    decltype(&worksheet_set_row) SetRow = nullptr;
    decltype(&worksheet_freeze_panes) FreezePanes = nullptr;
    decltype(&lxw_strerror) StrError = nullptr;
    // Declared after the pointers, so their initialisers have run when the table is built. No type
    // check ties a symbol name to the pointer beside it, so each pair has to be kept matching by
    // hand.
    TQyrDynLib Lib{QYR_LIBXLSXWRITER_SONAME,
                   "the XLSX writer library",
                   {{"workbook_new_opt", NewOpt},
                    {"workbook_add_worksheet", AddWorksheet},
                    {"workbook_add_format", AddFormat},
                    {"workbook_close", Close},
                    {"format_set_num_format", NumFormat},
                    {"format_set_bold", Bold},
                    {"format_set_italic", Italic},
                    {"format_set_underline", Underline},
                    {"format_set_font_strikeout", Strikeout},
                    {"format_set_font_color", FontColor},
                    {"format_set_bg_color", BgColor},
                    {"format_set_pattern", Pattern},
                    {"format_set_top", Top},
                    {"format_set_bottom", Bottom},
                    {"format_set_left", Left},
                    {"format_set_right", Right},
                    {"format_set_align", Align},
                    {"worksheet_write_number", WriteNumber},
                    {"worksheet_write_string", WriteString},
                    {"worksheet_write_blank", WriteBlank},
                    {"worksheet_merge_range", MergeRange},
                    {"worksheet_set_column_pixels", ColumnPixels},
                    {"worksheet_set_row", SetRow},
                    {"worksheet_freeze_panes", FreezePanes},
                    {"lxw_strerror", StrError}}};
};

TXlsxWriterLib& Lib()
{
    static TXlsxWriterLib lib;
    return lib;
}

// The library prints numbers (values, widths, heights) with the C library,
// which follows the process's locale: under a German LC_NUMERIC it would
// write "12,5", which no reader takes. This thread uses the C locale while
// a workbook is written.
class TCLocaleScope
{
public:
    // newlocale returns a null handle when it fails; the scope then does nothing and the thread
    // keeps the locale it had.
    TCLocaleScope() : FC(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (FC)
            FOld = uselocale(FC);
    }
    ~TCLocaleScope()
    {
        if (FC) {
            // The old locale comes back first, as freeing one that the thread still uses is
            // undefined.
            uselocale(FOld);
            freelocale(FC);
        }
    }
    TCLocaleScope(const TCLocaleScope&) = delete;
    TCLocaleScope& operator=(const TCLocaleScope&) = delete;

private:
    locale_t FC;
    locale_t FOld = locale_t(nullptr);
};

// These are counts: the last valid indexes are 1048575 and 16383, hence the MaxRows - 1 and
// MaxCols - 1 further down.
constexpr int MaxRows = 1048576;
constexpr int MaxCols = 16384;
constexpr int MaxText = 32767;

uint8_t LxwBorder(TQyrXlsBorder ABorder)
{
    switch (ABorder) {
    case TQyrXlsBorder::Auto:
    case TQyrXlsBorder::None:
        return LXW_BORDER_NONE;
    case TQyrXlsBorder::Thin:
        return LXW_BORDER_THIN;
    case TQyrXlsBorder::Medium:
        return LXW_BORDER_MEDIUM;
    case TQyrXlsBorder::Dashed:
        return LXW_BORDER_DASHED;
    case TQyrXlsBorder::Dotted:
        return LXW_BORDER_DOTTED;
    case TQyrXlsBorder::Thick:
        return LXW_BORDER_THICK;
    case TQyrXlsBorder::Double:
        return LXW_BORDER_DOUBLE;
    case TQyrXlsBorder::Hair:
        return LXW_BORDER_HAIR;
    case TQyrXlsBorder::MediumDashed:
        return LXW_BORDER_MEDIUM_DASHED;
    case TQyrXlsBorder::DashDotted:
        return LXW_BORDER_DASH_DOT;
    case TQyrXlsBorder::MediumDashDotted:
        return LXW_BORDER_MEDIUM_DASH_DOT;
    case TQyrXlsBorder::DashDotDotted:
        return LXW_BORDER_DASH_DOT_DOT;
    case TQyrXlsBorder::MediumDashDotDotted:
        return LXW_BORDER_MEDIUM_DASH_DOT_DOT;
    case TQyrXlsBorder::SlantedDashDotted:
        return LXW_BORDER_SLANT_DASH_DOT;
    }
    return LXW_BORDER_NONE;
}

// The library takes 0 as "no colour"; black has its own value.
lxw_color_t LxwColor(uint32_t ARgb)
{
    return ARgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(ARgb);
}

// The format belongs to the library's workbook and is freed when that is closed, so callers keep
// the pointer but do not free it.
lxw_format* MakeFormat(const TXlsxWriterLib& L, lxw_workbook* AWorkbook, const TQyrXlsStyle& S)
{
    lxw_format* f = L.AddFormat(AWorkbook);
    if (!S.NumFormat.isEmpty())
        L.NumFormat(f, S.NumFormat.toUtf8().constData());
    if (S.FontStyle & QyrXlsFont::Bold)
        L.Bold(f);
    if (S.FontStyle & QyrXlsFont::Italic)
        L.Italic(f);
    if (S.FontStyle & QyrXlsFont::Underline)
        L.Underline(f, LXW_UNDERLINE_SINGLE);
    if (S.FontStyle & QyrXlsFont::Strike)
        L.Strikeout(f);
    L.FontColor(f, LxwColor(S.FontColor));
    // Filled decides, not the colour: a FillColor of 0 with Filled set is a black fill.
    if (S.Filled) {
        L.Pattern(f, LXW_PATTERN_SOLID);
        L.BgColor(f, LxwColor(S.FillColor));
    }
    L.Top(f, LxwBorder(S.Top));
    L.Bottom(f, LxwBorder(S.Bottom));
    L.Left(f, LxwBorder(S.Left));
    L.Right(f, LxwBorder(S.Right));
    switch (S.HAlign) {
    case TQyrXlsHAlign::Auto:
        break;
    case TQyrXlsHAlign::Left:
        L.Align(f, LXW_ALIGN_LEFT);
        break;
    case TQyrXlsHAlign::Center:
        L.Align(f, LXW_ALIGN_CENTER);
        break;
    case TQyrXlsHAlign::Right:
        L.Align(f, LXW_ALIGN_RIGHT);
        break;
    case TQyrXlsHAlign::Justify:
        L.Align(f, LXW_ALIGN_JUSTIFY);
        break;
    }
    // The library keeps horizontal and vertical alignment apart, so this call leaves the one above
    // in force.
    if (S.VAlign == TQyrXlsVAlign::Top)
        L.Align(f, LXW_ALIGN_VERTICAL_TOP);
    else if (S.VAlign == TQyrXlsVAlign::Center)
        L.Align(f, LXW_ALIGN_VERTICAL_CENTER);
    return f;
}

// One save of one workbook. It owns the library's workbook from NewOpt until Close and borrows the
// function table and the warnings list, which must outlive it.
class TSaveRun
{
public:
    TSaveRun(const TXlsxWriterLib& ALib, const QString& APath, const QString& AName, QStringList& AWarnings)
        : L(ALib), FPath(APath), FName(AName.isEmpty() ? APath : AName), FWarnings(AWarnings)
    {
    }

    void Run(const TQyrXlsWorkbook& AWorkbook)
    {
        // All sheets are checked up front, so an oversized one is refused before a workbook is
        // created.
        for (int s = 0; s < AWorkbook.SheetCount(); ++s)
            CheckSize(AWorkbook.Sheet(s));
        lxw_workbook_options options{};
        // Row by row keeps memory flat, but a merge over rows needs the rows
        // below it still open.
        options.constant_memory = HasRowSpans(AWorkbook) ? LXW_FALSE : LXW_TRUE;
        const QByteArray path = QFile::encodeName(FPath);
        FBook = L.NewOpt(path.constData(), &options);
        if (!FBook)
            Fail(QStringLiteral("cannot create the workbook"));
        // Indexed by style number. Entry 0 stays null, which the library takes as default
        // formatting, so the loop starts at 1.
        FFormats.assign(static_cast<size_t>(AWorkbook.StyleCount()), nullptr);
        for (int i = 1; i < AWorkbook.StyleCount(); ++i)
            FFormats[i] = MakeFormat(L, FBook, AWorkbook.Style(static_cast<uint32_t>(i)));
        if (AWorkbook.SheetCount() == 0)
            AddWorksheet(QString());
        for (int s = 0; s < AWorkbook.SheetCount(); ++s)
            WriteSheet(AWorkbook.Sheet(s));
        // FBook is cleared before the call because workbook_close frees the workbook even when it
        // reports an error; otherwise the throw below would make the destructor close it again.
        lxw_workbook* book = FBook;
        FBook = nullptr;
        const lxw_error rc = L.Close(book);
        if (rc != LXW_NO_ERROR)
            Fail(QString::fromUtf8(L.StrError(rc)));
    }

    ~TSaveRun()
    {
        // Closing is the only way to free the library's workbook; the
        // half-written file is removed by the caller.
        if (FBook)
            L.Close(FBook);
    }

    TSaveRun(const TSaveRun&) = delete;
    TSaveRun& operator=(const TSaveRun&) = delete;

private:
    // Stops at the first cell with a RowSpan above 1. Spans within one row do not count, since
    // that row is still open when its cells are merged.
    static bool HasRowSpans(const TQyrXlsWorkbook& AWorkbook)
    {
        for (int s = 0; s < AWorkbook.SheetCount(); ++s)
            for (const TQyrXlsRow& row : AWorkbook.Sheet(s).Rows())
                for (const TQyrXlsCell& cell : row.Cells)
                    if (cell.RowSpan > 1)
                        return true;
        return false;
    }
    [[noreturn]] void Fail(const QString& AWhy) const
    {
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(FName, AWhy));
    }

    // Both limits are inclusive: 1048576 rows pass, 1048577 are refused. Spans are not looked at
    // here; WriteRow clips them.
    void CheckSize(const TQyrXlsSheet& ASheet) const
    {
        if (ASheet.RowCount() > MaxRows)
            Fail(QStringLiteral("sheet \"%1\" has %2 rows, a worksheet takes at most %3")
                     .arg(ASheet.Name())
                     .arg(ASheet.RowCount())
                     .arg(MaxRows));
        for (const TQyrXlsRow& row : ASheet.Rows()) {
            if (static_cast<int>(row.Cells.size()) > MaxCols)
                Fail(QStringLiteral("sheet \"%1\" has a row of %2 cells, a worksheet takes at most %3")
                         .arg(ASheet.Name())
                         .arg(row.Cells.size())
                         .arg(MaxCols));
        }
    }

    // An empty name goes out as null, for which the library makes up its own, such as Sheet1. It
    // returns null for a name it does not take, for example a duplicate.
    lxw_worksheet* AddWorksheet(const QString& AName)
    {
        const QByteArray name = AName.toUtf8();
        lxw_worksheet* ws = L.AddWorksheet(FBook, AName.isEmpty() ? nullptr : name.constData());
        if (!ws)
            Fail(QStringLiteral("the sheet name \"%1\" is refused").arg(AName));
        return ws;
    }

    // Indexes count from 0 in the code and from 1 in the message: ARow 0 with ACol 2 reads row 1,
    // column 3.
    void Check(lxw_error ARc, const TQyrXlsSheet& ASheet, int ARow, int ACol) const
    {
        if (ARc != LXW_NO_ERROR)
            Fail(QStringLiteral("sheet \"%1\", row %2, column %3: %4")
                     .arg(ASheet.Name())
                     .arg(ARow + 1)
                     .arg(ACol + 1)
                     .arg(QString::fromUtf8(L.StrError(ARc))));
    }

    void WriteSheet(const TQyrXlsSheet& ASheet)
    {
        lxw_worksheet* ws = AddWorksheet(ASheet.Name());
        // Widths that are negative or outside the sheet are passed over. Adding 0.5 before the
        // cast rounds to whole pixels: 64.6 becomes 65.
        for (const auto& [col, px] : ASheet.ColWidths()) {
            if (col >= 0 && col < MaxCols && px >= 0)
                L.ColumnPixels(ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                               static_cast<uint32_t>(px + 0.5), nullptr);
        }
        // The number of frozen rows is also the index of the first row that scrolls, and likewise
        // for columns, so both are clipped to the last valid index.
        if (ASheet.FrozenRows() > 0 || ASheet.FrozenCols() > 0)
            L.FreezePanes(ws, static_cast<lxw_row_t>(std::min(ASheet.FrozenRows(), MaxRows - 1)),
                          static_cast<lxw_col_t>(std::min(ASheet.FrozenCols(), MaxCols - 1)));
        // Ascending order is required: in constant-memory mode the library writes a row out once a
        // later one is begun and cannot go back to it.
        for (int r = 0; r < ASheet.RowCount(); ++r)
            WriteRow(ws, ASheet, r);
    }

    // Works in two passes, merges first and cells second. MergeRange puts its own empty content
    // into the range, so the value of the leading cell has to be written after it or it would be
    // lost.
    void WriteRow(lxw_worksheet* AWs, const TQyrXlsSheet& ASheet, int ARow)
    {
        const TQyrXlsRow& row = ASheet.Row(ARow);
        const auto r = static_cast<lxw_row_t>(ARow);
        // The library wants points, 72 to the inch against 96 pixels: 20 px give 15 points. A
        // negative height leaves the row at the default.
        if (row.HeightPx >= 0)
            Check(L.SetRow(AWs, r, row.HeightPx * 0.75, nullptr), ASheet, ARow, 0);
        const int count = static_cast<int>(row.Cells.size());
        // Last column taken by a merge begun in this row. A Span of 3 at column 2 sets it to 4, so
        // spans held by columns 3 and 4 are ignored.
        int coveredUntil = -1;
        for (int c = 0; c < count; ++c) {
            const TQyrXlsCell& cell = row.Cells[c];
            if ((cell.Span <= 1 && cell.RowSpan <= 1) || c <= coveredUntil)
                continue;
            // A span of 0 counts as 1, and one that runs over the edge is clipped: Span 5 at
            // column 16381 ends at 16383. If a single cell is left, no merge is made, as the
            // library refuses such a range.
            const int last = std::min(c + std::max<int>(cell.Span, 1) - 1, MaxCols - 1);
            const int lastRow = std::min(ARow + std::max<int>(cell.RowSpan, 1) - 1, MaxRows - 1);
            if (last > c || lastRow > ARow) {
                Check(L.MergeRange(AWs, r, static_cast<lxw_col_t>(c), static_cast<lxw_row_t>(lastRow),
                                   static_cast<lxw_col_t>(last), "", FFormats[cell.Style]),
                      ASheet, ARow, c);
                coveredUntil = last;
            }
        }
        for (int c = 0; c < count; ++c)
            WriteCell(AWs, ASheet, ARow, c, row.Cells[c]);
    }

    void WriteCell(lxw_worksheet* AWs, const TQyrXlsSheet& ASheet, int ARow, int ACol, const TQyrXlsCell& ACell)
    {
        const auto r = static_cast<lxw_row_t>(ARow);
        const auto c = static_cast<lxw_col_t>(ACol);
        lxw_format* format = ACell.Style < FFormats.size() ? FFormats[ACell.Style] : nullptr;
        // An empty text is no value: the cell stays blank.
        if (ACell.Kind == TQyrXlsCellKind::Empty || (ACell.Kind == TQyrXlsCellKind::Text && ACell.Text.isEmpty())) {
            // Without value and format there is nothing to store; inside a merge the blank that
            // MergeRange wrote then stays.
            if (format)
                Check(L.WriteBlank(AWs, r, c, format), ASheet, ARow, ACol);
            return;
        }
        switch (ACell.Kind) {
        case TQyrXlsCellKind::Text: {
            // Text over the limit is shortened because the library would refuse it, and Check
            // would turn that into the end of the save. The cut text bypasses Utf8Of, whose slots
            // hold whole texts.
            if (ACell.Text.size() > MaxText) {
                FWarnings << QStringLiteral("sheet \"%1\", row %2, column %3: text cut to %4 characters")
                                 .arg(ASheet.Name())
                                 .arg(ARow + 1)
                                 .arg(ACol + 1)
                                 .arg(MaxText);
                Check(L.WriteString(AWs, r, c, ACell.Text.left(MaxText).toUtf8().constData(), format), ASheet, ARow,
                      ACol);
                return;
            }
            Check(L.WriteString(AWs, r, c, Utf8Of(ACell.Text).constData(), format), ASheet, ARow, ACol);
            return;
        }
        // The remaining kinds carry their value in Number; whether it shows as a date or a plain
        // number is up to the number format of the style.
        default:
            Check(L.WriteNumber(AWs, r, c, ACell.Number, format), ASheet, ARow, ACol);
            return;
        }
    }

    // Cells written from script lines share the text of their line, so a
    // text seen lately is converted once; the slot is chosen by the text's
    // buffer and holds the text it converted.
    const QByteArray& Utf8Of(const QString& AText)
    {
        TUtf8Slot& slot = FUtf8[QyrAddressSlot(AText.constData(), FUtf8.size())];
        // The same buffer of the same length is the same text: it cannot
        // change while the slot shares it.
        if (slot.Text.constData() != AText.constData() || slot.Text.size() != AText.size()) {
            // Holding the text keeps its buffer alive. Without that, the address could pass to
            // another text of the same length and the slot would return the wrong bytes.
            slot.Text = AText;
            slot.Utf8 = AText.toUtf8();
        }
        return slot.Utf8;
    }

    const TXlsxWriterLib& L;
    QString FPath;
    QString FName;
    QStringList& FWarnings;
    // Non-null only while the library's workbook is open and this object still has to close it.
    lxw_workbook* FBook = nullptr;
    std::vector<lxw_format*> FFormats;
    struct TUtf8Slot
    {
        QString Text;
        QByteArray Utf8;
    };
    // Enough slots that the few texts of a command's lines seldom share one.
    std::array<TUtf8Slot, 1024> FUtf8;
};

}  // namespace

void TQyrXlsxWriter::Save(const TQyrXlsWorkbook& AWorkbook, const QString& APath, QStringList& AWarnings,
                          const QString& AName)
{
    TXlsxWriterLib& lib = Lib();
    if (!lib.Lib.Load())
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(AName.isEmpty() ? APath : AName, lib.Lib.Error()));
    // Declared before the run and so destroyed after it: when an error unwinds, the workbook is
    // still closed under the C locale.
    const TCLocaleScope cLocale;
    TSaveRun run(lib, APath, AName, AWarnings);
    run.Run(AWorkbook);
}
