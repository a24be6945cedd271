/*
 * Runs the script keywords and functions that build, load, walk through and save one open
 * workbook. CallKeyword checks cnd and calls the handler, which reads its parameters and then asks
 * NeedWorkbook, NeedSheet or NeedRow for the current position; these fail the line when an earlier
 * keyword is missing. The usual order is #xls_start or #xls_load, #xls_sheet, #xls_row, #xls_cell,
 * #xls_stop. SetWorkbook changes the workbook, forgets the position and raises FBookSerial, which
 * tells kept cell plans that their style index is out of date.
 */
#include "modules/xls/QyrXlsModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrSharedText.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "interp/QyrInterpreterModuleList.h"
#include "interp/QyrLineCache.h"
#include "modules/xls/QyrXlsFiles.h"
#include "data/DataMain.h"
#include "platform/OsStuff.h"

#include <algorithm>
#include <limits>

using namespace QyrPageCellType;

namespace {

const QString sE = QStringLiteral("E");
const QString sW = QStringLiteral("W");
const QString sI = QStringLiteral("I");

// A date text that cannot be read gives this, and every result at or below
// NoDateLimit counts as unreadable.
constexpr double NoDate = -1000001;
constexpr double NoDateLimit = -1000000;

// Windows colour values keep blue in the high byte.
uint32_t RgbOf(TQyrColorValue AColor)
{
    const auto c = static_cast<uint32_t>(AColor);
    // Red and blue change places and green stays: 0x0000FF becomes 0xFF0000. Bits above the lower
    // 24 drop out.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TQyrXlsHAlign HAlignOf(TQyrAlignment AAlignment)
{
    // taLeftJustify, which ReadCellSpec takes as the default, is not listed and so gives Auto;
    // only taExplicitLeft forces Left.
    switch (AAlignment) {
    case QyrAlignment::taExplicitLeft:
        return TQyrXlsHAlign::Left;
    case QyrAlignment::taRightJustify:
        return TQyrXlsHAlign::Right;
    case QyrAlignment::taCenter:
        return TQyrXlsHAlign::Center;
    case QyrAlignment::taDecimal2:
    case QyrAlignment::taDecimal4:
        return TQyrXlsHAlign::Justify;
    default:
        return TQyrXlsHAlign::Auto;
    }
}

TQyrXlsVAlign VAlignOf(const QString& AText)
{
    // Only the first letter counts, in either case. The default "l" of ReadCellSpec and an empty
    // text both end at Top.
    const QChar c = AText.isEmpty() ? QChar() : AText.at(0).toLower();
    if (c == u'b')
        return TQyrXlsVAlign::Bottom;
    if (c == u'c')
        return TQyrXlsVAlign::Center;
    return TQyrXlsVAlign::Top;
}

uint8_t FontStyleOf(const QString& ALetters)
{
    // The letters may come in any order, so "bi" and "ib" both set two bits. The search is
    // case-sensitive; ReadCellSpec passes the text in lower case.
    uint8_t style = 0;
    if (ALetters.contains(u'b'))
        style |= QyrXlsFont::Bold;
    if (ALetters.contains(u'i'))
        style |= QyrXlsFont::Italic;
    if (ALetters.contains(u'u'))
        style |= QyrXlsFont::Underline;
    if (ALetters.contains(u's'))
        style |= QyrXlsFont::Strike;
    return style;
}

}  // namespace

// The value of z as a cell of the kind that the cell-type name gives.
void TQyrXlsModule::SetCellValue(TQyrXlsCell& ACell, TQyrPageCellType AType, const QString& AValue)
{
    // The cell may already hold a value from an earlier line with the same column, so text and
    // number are both reset before the kind is set.
    ACell.Text.clear();
    ACell.Number = 0;
    auto currency = [&] {
        ACell.Kind = TQyrXlsCellKind::Number;
        // Raw is the amount as a scaled whole number, so dividing by Scale gives the value. A text
        // that is no amount counts as a default TQyrCurrency.
        ACell.Number = static_cast<double>(StrToCurrDef(AValue, TQyrCurrency()).Raw()) / TQyrCurrency::Scale;
    };
    auto date = [&](TQyrXlsCellKind AKind) {
        const double value = StrToDateTimeDef(AValue, NoDate);
        // An unreadable date leaves the cell empty, whereas an unreadable whole number below
        // becomes 0.
        ACell.Kind = value <= NoDateLimit ? TQyrXlsCellKind::Empty : AKind;
        ACell.Number = value <= NoDateLimit ? 0 : value;
    };
    switch (AType) {
    case ctCurr:
    case ctCurrInt:
    case ctCurr4:
        currency();
        return;
    case ctInt: {
        qint64 v = 0;
        ACell.Kind = TQyrXlsCellKind::Number;
        // A double holds whole numbers exactly only up to 2^53; 9007199254740993 is stored as
        // 9007199254740992.
        ACell.Number = TryStrToInt64(AValue, v) ? static_cast<double>(v) : 0;
        return;
    }
    case ctDate:
        date(TQyrXlsCellKind::Date);
        return;
    case ctDateMin:
        date(TQyrXlsCellKind::DateMin);
        return;
    case ctDateSek:
        date(TQyrXlsCellKind::DateSek);
        return;
    default:
        ACell.Kind = TQyrXlsCellKind::Text;
        ACell.Text = AValue;
        return;
    }
}

// The number format a cell of the type gets.
QString TQyrXlsModule::NumFormatOfType(TQyrPageCellType AType)
{
    // The format follows from the type alone, never from the value. A new number or date type
    // needs its case in SetCellValue, FormatKindOf and, if it has decimals, DecimalsOf.
    return QyrXls::NumFormatFor(FormatKindOf(AType), DecimalsOf(AType));
}

// The decimals of a cell type's number format.
int TQyrXlsModule::DecimalsOf(TQyrPageCellType AType)
{
    switch (AType) {
    case ctCurr:
    case ctCurrInt:
        return 2;
    case ctCurr4:
        return 4;
    default:
        return 0;
    }
}

// The number format of a cell type: what its cell shows even when the value
// could not be read.
TQyrXlsCellKind TQyrXlsModule::FormatKindOf(TQyrPageCellType AType)
{
    switch (AType) {
    case ctCurr:
    case ctCurrInt:
    case ctCurr4:
    case ctInt:
        return TQyrXlsCellKind::Number;
    case ctDate:
        return TQyrXlsCellKind::Date;
    case ctDateMin:
        return TQyrXlsCellKind::DateMin;
    case ctDateSek:
        return TQyrXlsCellKind::DateSek;
    default:
        return TQyrXlsCellKind::Text;
    }
}

namespace {

// "$F" and "$F()" both call the function without arguments.
bool NoArguments(const QStringList& AParams)
{
    // One empty argument counts as none, while two empty ones count as arguments.
    return AParams.isEmpty() || (AParams.size() == 1 && AParams.at(0).isEmpty());
}

}  // namespace

// The table is built once, on the first call. A keyword added here gets the cnd check of
// CallKeyword unless its handler is listed there as reading cnd itself.
const TQyrTable<TQyrXlsModule::TKeywordHandler>& TQyrXlsModule::KeywordTable()
{
    static const TQyrTable<TKeywordHandler> table = {
        {"#xls_start", false, nullptr, &TQyrXlsModule::KwStart},
        {"#xls_stop", false, nullptr, &TQyrXlsModule::KwStop},
        {"#xls_sheet", false, nullptr, &TQyrXlsModule::KwSheet},
        {"#xls_row", false, nullptr, &TQyrXlsModule::KwRow},
        {"#xls_cell", false, nullptr, &TQyrXlsModule::KwCell},
        {"#xls_load", false, nullptr, &TQyrXlsModule::KwLoad},
        {"#xls_looprows", false, nullptr, &TQyrXlsModule::KwLoopRows},
        {"#xls_page", false, nullptr, &TQyrXlsModule::KwPage},
        {"#xls_grid", false, nullptr, &TQyrXlsModule::KwGrid},
        {"#zorv_flugtabelle", false, nullptr, &TQyrXlsModule::KwFlugtabelle},
        {"#zorv_busrouten_print", false, nullptr, &TQyrXlsModule::KwBusroutenPrint},
    };
    return table;
}

const TQyrTable<TQyrXlsModule::TFunctionHandler>& TQyrXlsModule::FunctionTable()
{
    static const TQyrTable<TFunctionHandler> table = {
        {"$XLS_COUNT", false, nullptr, &TQyrXlsModule::FnCount},
        {"$XLS_CELL", false, nullptr, &TQyrXlsModule::FnCell},
    };
    return table;
}

TQyrXlsModule::TQyrXlsModule() = default;

TQyrXlsModule::~TQyrXlsModule() = default;

// cnd as ParamBooleanReplaced reads it, straight from the line's index when
// it has one: a workbook of many cells asks on every line.
bool TQyrXlsModule::CndTrue() const
{
    const QString line = CurrentLineP();
    const TQyrLineCache* cache = Inter()->LineCacheIfAny();
    const TQyrParamIndex* index = cache ? cache->ParamsOf(line) : nullptr;
    // Without an index the general reader searches the line; both ways must give the same answer,
    // with a missing cnd counting as true.
    if (!index)
        return ParamBooleanReplaced(QStringLiteral("cnd"), true);
    QString cnd;
    if (!index->FindString(u"cnd", cnd))
        return true;
    // Only a value with "$" goes through the function replacement, so a literal cnd costs no more
    // than the lookup.
    return IsTrueText(cnd.contains(u'$') ? ReaderInter()->ReplaceFunctions(cnd) : cnd);
}

void TQyrXlsModule::CallKeyword(TKeywordHandler handler, int)
{
    // The fixed reports run whatever cnd says; #xls_cell reads cnd itself.
    const bool ownCnd = handler == &TQyrXlsModule::KwFlugtabelle || handler == &TQyrXlsModule::KwBusroutenPrint ||
                        handler == &TQyrXlsModule::KwCell;
    // cnd comes before the other parameters: when it is false the handler is not called, and the
    // functions in its parameters are not run by it.
    if (ownCnd || CndTrue())
        (this->*handler)();
}

// ---------------------------------------------------------------------------
// State

void TQyrXlsModule::Fail(const QString& AText) const
{
    Log(sE, AText);
    // Fail does not return. The callers rely on this and use the workbook, sheet or row right
    // after their check.
    throw EQyrError(QStringLiteral("Error: ") + AText);
}

TQyrXlsWorkbook& TQyrXlsModule::NeedWorkbook(const QString& AWho) const
{
    if (!FExport)
        Fail(AWho + QStringLiteral(" - no workbook open (#xls_start or #xls_load first)"));
    return *FExport;
}

TQyrXlsSheet& TQyrXlsModule::NeedSheet(const QString& AWho) const
{
    // The workbook is checked first, so the message names the earliest keyword that is missing.
    TQyrXlsWorkbook& book = NeedWorkbook(AWho);
    if (FSheet < 0 || FSheet >= book.SheetCount())
        Fail(AWho + QStringLiteral(" - no current sheet (#xls_sheet first)"));
    return book.Sheet(FSheet);
}

// The current row has its own sheet index, FRowSheet, apart from FSheet. After #xls_sheet the
// cells still go into the old row on the old sheet until #xls_row picks a new one.
TQyrXlsRow& TQyrXlsModule::NeedRow(const QString& AWho) const
{
    TQyrXlsWorkbook& book = NeedWorkbook(AWho);
    if (FRowSheet < 0 || FRowSheet >= book.SheetCount() || FSheetRow < 0 ||
        FSheetRow >= book.Sheet(FRowSheet).RowCount())
        Fail(AWho + QStringLiteral(" - no current row (#xls_row first)"));
    return book.Sheet(FRowSheet).Row(FSheetRow);
}

// Takes ownership of the new workbook and frees the old one; null just closes. Indexes into the
// old workbook mean nothing in the new one, so the position is reset and the serial makes PutCell
// look its styles up again.
void TQyrXlsModule::SetWorkbook(std::unique_ptr<TQyrXlsWorkbook> AWorkbook)
{
    FExport = std::move(AWorkbook);
    ++FBookSerial;
    FSheet = -1;
    FRowSheet = -1;
    FSheetRow = -1;
}

QString TQyrXlsModule::FileParam() const
{
    QString fn = ParamStringReplaced(QStringLiteral("fn"), QString());
    // Backslashes become slashes, so "out\list.xlsx" names the file list.xlsx in the folder out.
    return fn.replace(u'\\', u'/');
}

// ---------------------------------------------------------------------------
// Keywords

void TQyrXlsModule::KwStart()
{
    // A workbook that is still open is dropped without being saved.
    SetWorkbook(std::make_unique<TQyrXlsWorkbook>());
}

void TQyrXlsModule::KwStop()
{
    const QString who = QStringLiteral("#xls_stop");
    const bool open = ParamBooleanReplaced(QStringLiteral("o"), true);
    const QString fn = FileParam();
    // The reference is good only until SetWorkbook(nullptr) below; after that only the copied file
    // name may be used.
    const TQyrXlsWorkbook& book = NeedWorkbook(who);
    if (fn.isEmpty())
        Fail(who + QStringLiteral(" - no file name (fn): no save dialog can be shown here"));
    QStringList warnings;
    try {
        TQyrXlsFiles::Save(book, fn, warnings);
    } catch (const EQyrError& e) {
        // The workbook stays open, so a script may save it elsewhere.
        Fail(who + QStringLiteral(" - ") + e.message());
    }
    // Reached only after a successful save; when the save fails, the warnings gathered so far are
    // not logged.
    for (const QString& w : warnings)
        Log(sW, who + QStringLiteral(" - ") + w);
    // The workbook is closed before the document is opened, so a failure while opening it leaves
    // no workbook behind.
    SetWorkbook(nullptr);
    if (!open)
        return;
    if (QyrProcessInterType() == QyrInterType::itSrvProc)
        Log(sI, who + QStringLiteral(" - ") + fn + QStringLiteral(" not opened: the worker opens no files"));
    else
        Context().UserInterface().OpenDocument(fn);
}

void TQyrXlsModule::KwSheet()
{
    const QString who = QStringLiteral("#xls_sheet");
    const int n = ParamIntegerReplaced(QStringLiteral("n"), -1);
    const QString c = ParamStringReplaced(QStringLiteral("c"), QString());
    const int fr = ParamIntegerReplaced(QStringLiteral("fr"), 0);
    const int fc = ParamIntegerReplaced(QStringLiteral("fc"), 0);
    TQyrXlsWorkbook& book = NeedWorkbook(who);
    // A missing n (-1) or one outside the existing sheets adds a sheet. The name c counts only
    // then; selecting an existing sheet does not rename it.
    if (n < 0 || n >= book.SheetCount()) {
        bool mended = false;
        FSheet = book.AddSheet(c, &mended);
        if (mended)
            Log(sW, who + QStringLiteral(" - the sheet name \"%1\" is not allowed in a workbook; the sheet is named \"%2\"")
                              .arg(c, book.Sheet(FSheet).Name()));
    } else {
        FSheet = n;
    }
    // This applies to an existing sheet as well: selecting it again without fr and fc sets both
    // back to 0.
    book.Sheet(FSheet).SetFrozen(fr, fc);
}

void TQyrXlsModule::KwRow()
{
    const QString who = QStringLiteral("#xls_row");
    const int n = ParamIntegerReplaced(QStringLiteral("n"), -1);
    const float h = ParamSingle(QStringLiteral("h"), 20);
    TQyrXlsSheet& sheet = NeedSheet(who);
    // An n past the end appends a single row and leaves no gap: n=10 on a sheet of 3 rows adds one
    // row, not eight.
    FSheetRow = n < 0 || n >= sheet.RowCount() ? sheet.AddRow() : n;
    FRowSheet = FSheet;
    // The height is set on each call, so going back to an existing row without h gives it the
    // default 20. Every negative h is stored as -1.
    sheet.Row(FSheetRow).HeightPx = h < 0 ? -1 : h;
}

void TQyrXlsModule::KwCell()
{
    // cnd is read first, as for every keyword of the module.
    if (TCellPlan* plan = FixedCellPlan()) {
        // The plan's own Spec is passed, not a copy, so the style index that PutCell finds is
        // still there when the line runs again.
        if (plan->Cnd)
            PutCell(plan->Spec);
        return;
    }
    // Lines with functions, and lines outside the line cache, are read anew on each run.
    if (!CndTrue())
        return;
    TCellSpec spec;
    ReadCellSpec(spec);
    PutCell(spec);
}

// The plan slot of the line being run, which goes to ALine; null when the
// line is not the line cache's current one.
TQyrXlsModule::TCellPlan* TQyrXlsModule::CellSlot(const std::shared_ptr<const TQyrParsedLine>*& ALine)
{
    const TQyrCustomInterpreter* inter = ReaderInter();
    const TQyrLineCache* cache = inter ? inter->LineCacheIfAny() : nullptr;
    ALine = cache ? cache->CurrentOf(inter->LineP()) : nullptr;
    if (!ALine)
        return nullptr;
    // A plan holds its line, so no other line takes its address meanwhile.
    auto plan = FCellPlans.find(ALine->get());
    if (plan == FCellPlans.end()) {
        // The table is emptied as a whole when it is full. Plans only save time, so a dropped one
        // is built again when its line next runs.
        if (FCellPlans.size() >= MaxCellPlans)
            FCellPlans.clear();
        plan = FCellPlans.insert(ALine->get(), TCellPlan());
    }
    // The pointer leads into the table and must not be kept past the next call, which may clear
    // the table or insert into it.
    return &plan.value();
}

TQyrXlsModule::TCellPlan* TQyrXlsModule::FixedCellPlan()
{
    const std::shared_ptr<const TQyrParsedLine>* line = nullptr;
    TCellPlan* found = CellSlot(line);
    if (!found)
        return nullptr;
    TCellPlan& slot = *found;
    // True for a new slot, whose plan holds no line yet. The plan is then built once and serves
    // the later runs of the line.
    if (slot.Line != *line) {
        // Only a line without functions reads the same every time; the
        // slot holds the line, so its address names no other line meanwhile.
        TCellPlan plan;
        plan.Line = *line;
        // A "$" anywhere in the line counts, even inside plain text; such a line only takes the
        // slower way.
        plan.Fixed = !(*line)->LineP.contains(u'$');
        if (plan.Fixed) {
            plan.Cnd = CndTrue();
            ReadCellSpec(plan.Spec);
            // The conversion of a whole number is done once here, through SetCellValue, so that
            // both ways give the same number. Other types are converted at each run.
            if (plan.Spec.Type == QyrPageCellType::ctInt) {
                TQyrXlsCell cell;
                SetCellValue(cell, plan.Spec.Type, plan.Spec.Z);
                plan.Spec.IntReady = true;
                plan.Spec.Int = cell.Number;
            }
        }
        // The plan is built aside and moved in at the end. If reading a parameter throws, the slot
        // does not yet hold the line, and the next run tries again.
        slot = std::move(plan);
    }
    // A line with functions keeps its slot too, so the search for "$" is not repeated; null sends
    // the caller the slower way.
    return slot.Fixed ? &slot : nullptr;
}

void TQyrXlsModule::ReadCellSpec(TCellSpec& ASpec) const
{
    // One copy of the line serves every reader (it shares the buffer of the
    // parsed line, whose parameter index answers the readers). The index is
    // asked once; the line's frame keeps it alive while functions run.
    const QString line = CurrentLineP();
    const TQyrLineCache* cache = Inter()->LineCacheIfAny();
    const TQyrParamIndex* index = cache ? cache->ParamsOf(line) : nullptr;
    TQyrCustomInterpreter* inter = ReaderInter();
    auto raw = [&](const QString& AName, QString& AValue) {
        return index ? index->FindString(AName, AValue) : TextParamFound(line, AName, AValue);
    };
    // As the module's readers: a missing parameter gives the default, and
    // $-functions are replaced in the order the parameters are read.
    auto replaced = [&](const QString& AValue) {
        return inter && AValue.contains(u'$') ? inter->ReplaceFunctions(AValue) : AValue;
    };
    auto text = [&](const QString& AName, const QString& ADefault) {
        QString v;
        return raw(AName, v) ? replaced(v) : ADefault;
    };
    auto lower = [&](const QString& AName) {
        QString v;
        return raw(AName, v) ? LowerCase(replaced(v)) : QString();
    };
    auto integer = [&](const QString& AName, int ADefault) {
        QString v;
        return raw(AName, v) ? StrToIntDef(replaced(v), ADefault) : ADefault;
    };
    auto color = [&](const QString& AName, TQyrColorValue ADefault) {
        QString v;
        // Colour names are taken as written, without function replacement; y and a are read the
        // same way below.
        return raw(AName, v) ? ColorFromName(v) : ADefault;
    };
    ASpec.Z = text(QStringLiteral("z"), QString());
    QString y;
    ASpec.Type = CellTypeFromName(raw(QStringLiteral("y"), y) ? LowerCase(y) : QString());
    ASpec.N = integer(QStringLiteral("n"), -1);
    // A missing w is kept apart from an unusable one. The text is stored here, and PutCell turns
    // it into a number.
    if (QString v; raw(QStringLiteral("w"), v)) {
        ASpec.HasWidth = true;
        ASpec.Width = replaced(v);
    }
    QString aName;
    raw(QStringLiteral("a"), aName);
    const TQyrAlignment a = AlignmentFromName(aName, QyrAlignment::taLeftJustify);
    const QString va = text(QStringLiteral("va"), QStringLiteral("l"));
    const TQyrColorValue cl = color(QStringLiteral("cl"), 0xFFFFFF);
    const TQyrColorValue fc = color(QStringLiteral("fc"), 0);
    const QString fs = lower(QStringLiteral("fs"));
    const QString bt = lower(QStringLiteral("bt"));
    const QString bl = lower(QStringLiteral("bl"));
    const QString br = lower(QStringLiteral("br"));
    const QString bb = lower(QStringLiteral("bb"));
    ASpec.Cs = integer(QStringLiteral("cs"), 1);

    TQyrXlsStyle& style = ASpec.Style;
    style.NumFormat = NumFormatOfType(ASpec.Type);
    style.HAlign = HAlignOf(a);
    style.VAlign = VAlignOf(va);
    // White, which is also the default, means no fill at all, so cl cannot give a cell a white
    // background. The mask leaves the high byte out of the comparison.
    if ((static_cast<uint32_t>(cl) & 0xFFFFFF) != 0xFFFFFF) {
        style.Filled = true;
        style.FillColor = RgbOf(cl);
    }
    style.FontColor = RgbOf(fc);
    style.FontStyle = FontStyleOf(fs);
    style.Top = QyrXls::BorderFromName(bt);
    style.Left = QyrXls::BorderFromName(bl);
    style.Right = QyrXls::BorderFromName(br);
    style.Bottom = QyrXls::BorderFromName(bb);
}

// Writes one cell into the current row. ASpec is changed as well: it keeps the style index
// together with the serial of the workbook it belongs to.
void TQyrXlsModule::PutCell(TCellSpec& ASpec)
{
    const QString who = QStringLiteral("#xls_cell");
    TQyrXlsRow& row = NeedRow(who);
    TQyrXlsWorkbook& book = *FExport;
    // Without n the cell goes behind the last one: in a row of 3 cells it gets column 3, counted
    // from 0.
    const int col = ASpec.N < 0 ? static_cast<int>(row.Cells.size()) : ASpec.N;
    // Columns count from 0, so 16383 is the last one allowed; the message adds 1 to count as a
    // user does.
    if (col >= 16384)
        Fail(who + QStringLiteral(" - column %1 is beyond the last column of a worksheet (16384)").arg(col + 1));
    TQyrXlsCell& cell = QyrXls::CellAt(row, col);
    if (ASpec.IntReady) {
        cell.Kind = TQyrXlsCellKind::Number;
        cell.Number = ASpec.Int;
        cell.Text.clear();
    } else {
        SetCellValue(cell, ASpec.Type, ASpec.Z);
    }
    if (ASpec.HasWidth) {
        double r = 0;
        // A width that is no number or is negative leaves the column as it was, without a message.
        // The column belongs to the sheet of the current row, which need not be the sheet chosen
        // last.
        if (TryStrToFloat(ASpec.Width, r) && static_cast<float>(r) >= 0)
            book.Sheet(FRowSheet).SetColWidth(col, static_cast<float>(r));
    }
    // A style index holds for one workbook only. A fixed line that runs 10000 times in the same
    // workbook looks its style up once.
    if (ASpec.StyleBook != FBookSerial) {
        ASpec.StyleIndex = book.StyleIndex(ASpec.Style);
        ASpec.StyleBook = FBookSerial;
    }
    cell.Style = ASpec.StyleIndex;
    // The span is cut at the last column: from column 16380 at most 16384 - 16380 = 4 columns are
    // covered.
    QyrXls::SetSpan(row, col, std::min(ASpec.Cs, 16384 - col));
}

void TQyrXlsModule::KwLoad()
{
    const QString who = QStringLiteral("#xls_load");
    const QString fn = FileParam();
    // The old workbook is closed before the name is checked or the file is read, so after a failed
    // load no workbook is open.
    SetWorkbook(nullptr);
    if (fn.isEmpty())
        Fail(who + QStringLiteral(" - no file name (fn): no open dialog can be shown here"));
    try {
        // A successful load sets no current sheet; the script must choose one, for example with
        // n=0, before #xls_looprows.
        SetWorkbook(TQyrXlsFiles::Load(fn, Data() ? Data()->Ini() : nullptr));
    } catch (const EQyrError& e) {
        Fail(who + QStringLiteral(" - ") + e.message());
    }
}

void TQyrXlsModule::KwLoopRows()
{
    const QString who = QStringLiteral("#xls_looprows");
    const QString n = ParamStringReplaced(QStringLiteral("n"), QString());
    // ern goes first and is passed on as written. er serves only when ern is missing or empty, and
    // its functions are replaced once, before the loop starts.
    QString cmd = ParamString(QStringLiteral("ern"), QString());
    if (cmd.isEmpty())
        cmd = ParamStringReplaced(QStringLiteral("er"), QString());
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    const int m = ParamIntegerReplaced(QStringLiteral("m"), std::numeric_limits<int>::max());
    const bool ert = ParamBooleanReplaced(QStringLiteral("ert"), false);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    // The count is taken once, so rows that a row command appends are not visited.
    const int count = NeedSheet(who).RowCount();
    const TQyrXlsWorkbook* book = FExport.get();
    const int sheet = FSheet;
    TQyrCustomInterpreter* ei = ExecInter();
    for (int i = 0; i < count; ++i) {
        // With m=5 and 8 rows, rows 0 to 4 run and the message follows; with m=8 the loop ends by
        // itself and logs nothing.
        if (i >= m) {
            Log(sI, who + QStringLiteral(", Max (%1) reached, loop aborted").arg(m));
            return;
        }
        // A row command may close the workbook or open another one.
        if (FExport.get() != book || i >= book->Sheet(sheet).RowCount())
            Fail(who + QStringLiteral(" - the workbook was closed or replaced during the loop"));
        // The position is set again on each pass because the row command may have moved it;
        // #xls_cell and $XLS_CELL then work on the loop's row.
        FRowSheet = sheet;
        FSheetRow = i;
        // The variable gets the row index counted from 0, before the row command runs.
        if (!n.isEmpty() && FInter)
            FInter->SetVariable(n, QString::number(i));
        ei->EachRow(db, cmd, who, ert, nex);
    }
}

// ---------------------------------------------------------------------------
// Functions

QString TQyrXlsModule::FnCount(const QStringList& AParams)
{
    const QString who = QStringLiteral("$XLS_COUNT");
    if (NoArguments(AParams))
        Fail(who + QStringLiteral(" - Number of Params less 1"));
    const QString kind = LowerCase(AParams.at(0));
    // An unknown kind raises no error and counts as 0. "rows" asks the current sheet, but "cells"
    // asks the current row, which may lie on another sheet.
    qint64 count = 0;
    if (kind == u"sheets")
        count = NeedWorkbook(who).SheetCount();
    else if (kind == u"rows")
        count = NeedSheet(who).RowCount();
    else if (kind == u"cells")
        count = static_cast<qint64>(NeedRow(who).Cells.size());
    // The second argument is added to the count: "rows" with -1 on a sheet of 5 rows gives 4, the
    // index of the last row. A text that is no number adds 0.
    if (AParams.size() > 1)
        count += StrToIntDef(AParams.at(1), 0);
    return IntToStr(count);
}

QString TQyrXlsModule::FnCell(const QStringList& AParams)
{
    const QString who = QStringLiteral("$XLS_CELL");
    if (NoArguments(AParams))
        Fail(who + QStringLiteral(" - Number of Params less 1"));
    // A text that is no number counts as 0 and so reads the first cell.
    const int index = StrToIntDef(AParams.at(0), 0);
    const TQyrXlsRow& row = NeedRow(who);
    // Unlike #xls_cell, which creates the cell it needs, reading past the end of the row fails the
    // line.
    if (index < 0 || index >= static_cast<int>(row.Cells.size()))
        Fail(who + QStringLiteral(" - List index out of bounds (%1)").arg(index));
    return QyrXls::SqlText(row.Cells[index]);
}

void QyrRegisterXlsModule(TQyrInterpreterModuleList& AList)
{
    // The factory makes a new module on each call, so each one has its own workbook, position and
    // cell plans.
    AList.SetModuleFactory(QStringLiteral("xls"), [](TQyrModuleContext&) { return std::make_unique<TQyrXlsModule>(); });
}
