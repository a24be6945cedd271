/*
 * Stores a grid cell's text and settings and turns them into display text, hint text and colour.
 * Edits and toggles go through SetTextChange, which normalises the text, strips ignored
 * characters, stores it through SetText, updates the change mark and has the page recompute its
 * status; SetText alone applies the radio rule but marks nothing. Column, grid, segment and page
 * are reached through the row, so a cell must be attached before a method that needs them is
 * called. Rarely used settings sit in the extra record, which reading never creates.
 */
#include "pages/QyrSgCell.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/QyrComboHelper.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <algorithm>
#include <cmath>

namespace {
const QString& EmptyText()
{
    static const QString empty;
    return empty;
}

// Leaves out ctLookupLive, whose list may need the page's fill event and is handled apart in
// GetLookupHelper.
bool IsLookupFamily(TQyrPageCellType AType)
{
    using namespace QyrPageCellType;
    return AType == ctLookup || AType == ctLookupStatus || AType == ctLookupText;
}

QString KeepChars(const QString& AText, bool AComma)
{
    // Keeps ASCII digits and minus signs at any position, and commas on request. "1.234,50"
    // becomes "1234,50" with AComma and "123450" without it.
    const auto kept = [AComma](QChar c) { return (c >= u'0' && c <= u'9') || c == u'-' || (AComma && c == u','); };
    if (std::all_of(AText.cbegin(), AText.cend(), kept))
        return AText;   // shared, not copied
    QString r;
    r.reserve(AText.size());
    for (QChar c : AText)
        if (kept(c))
            r.append(c);
    return r;
}
} // namespace

// The initial values here must match what the getters return without a record (column span 1,
// dqTable, nvNone, zeros), or creating the record for one setting would change the others.
struct TQyrSgCell::TExtra
{
    QString Command, CellColorCommand, ChangeCommand, Hint, DataKeyValue, DataKeyColValue, CharsIgnore, LookupCmd,
        DataFieldName, DataHintFieldName, YFieldName, NullValue;
    // Plain pointers: destroying the record does not delete the list or the segment.
    TQyrComboHelper* LookupHelper = nullptr;
    TQyrPageSegment* LinkedSegment = nullptr;
    QRectF DisplayRect, CaptionRect;
    TQyrAlphaColor CellAlphaColor = 0;
    float CellArp = 0;
    int DataQIndex = 0;
    int MaxLength = 0;
    int ColSpan = 1;
    TQyrDataQuelle DataQuelle = TQyrDataQuelle::dqTable;
    TQyrNullValueAction NullValueAction = TQyrNullValueAction::nvNone;
    uint8_t CharCase = 0;
};

// With 64-bit pointers the sum is 24 bytes for the QString, 8 each for FRow and FExtra, 4 for FCol
// and 4 for the bit fields, which use 28 of their 32 bits. Four more flags fit; a further member
// would break the assertion.
static_assert(sizeof(void*) != 8 || sizeof(TQyrSgCell) == 48, "a cell of a loaded grid stays at 48 bytes");

// Constructors and destructor are defined here because the unique_ptr needs the complete TExtra,
// which the header only declares.
TQyrSgCell::TQyrSgCell() = default;

TQyrSgCell::TQyrSgCell(TQyrSgRow* ARow, int ACol) : FRow(ARow), FCol(ACol) {}

TQyrSgCell::~TQyrSgCell() = default;

TQyrSgCell::TExtra& TQyrSgCell::Extra()
{
    if (!FExtra)
        FExtra = std::make_unique<TExtra>();
    return *FExtra;
}

TQyrPageParents TQyrSgCell::Parents() const
{
    TQyrPageParents p = FRow->Parents();
    // The row's ancestry is copied and completed with this cell. The cast is needed because the
    // structure holds a non-const cell pointer while this method is const.
    p.Cell = const_cast<TQyrSgCell*>(this);
    p.Column = Column();
    return p;
}

TQyrSgColumn* TQyrSgCell::Column() const
{
    // FRow is used without a test, so a cell made by the default constructor needs Attach first.
    // The column is looked up on each call and not cached.
    return FRow->Grid()->Columns()->ItemOrNull(FCol);
}

TQyrSimpleGrid* TQyrSgCell::Grid() const
{
    return FRow->Grid();
}

TQyrPageSegment* TQyrSgCell::Segment() const
{
    return FRow->Grid()->Segment();
}

bool TQyrSgCell::IsGridSegment() const
{
    return Grid()->IsGridSegment();
}

bool TQyrSgCell::IsValueList() const
{
    return Grid()->IsValueList();
}

// --- the text ------------------------------------------------------------------

void TQyrSgCell::ClearOtherRadios(const QString& AText)
{
    using namespace QyrPageCellType;
    if (!IsTrueText(AText))
        return;   // the usual case, decided without the column
    const TQyrSgColumn* col = Column();
    if ((FCellType == ctRadio || (col && col->CellType() == ctRadio)) && IsGridSegment()) {
        TQyrSimpleGrid* grid = Grid();
        // The loop visits every data row, this cell's own included, and stores "N" with the plain
        // SetText, so the rows it clears are not marked changed. Each of these calls enters this
        // method again and returns at the first test, since "N" is not a true text.
        for (int r = 0, n = grid->RowCount(TQyrGridRowType::rtData); r < n; ++r)
            if (TQyrSgCell* other = grid->PeekRow(TQyrGridRowType::rtData, r)->PeekCell(FCol))
                other->SetText(QStringLiteral("N"));
    }
}

void TQyrSgCell::SetText(const QString& AText)
{
    // Must come before the store: the loop may write "N" into this very cell, and storing first
    // would lose the new text.
    ClearOtherRadios(AText);
    FText = AText;
}

void TQyrSgCell::SetText(QString&& AText)
{
    ClearOtherRadios(AText);
    FText = std::move(AText);
}

// Returns a reference into the column, the extra record or the shared empty text, so use it before
// any of these changes. Grid segments take the column's characters, value lists the cell's own.
const QString& TQyrSgCell::IgnoredChars() const
{
    if (IsGridSegment()) {
        const TQyrSgColumn* col = Column();
        return col ? col->CellCharsIgnore : EmptyText();
    }
    if (IsValueList())
        return CharsIgnore();
    return EmptyText();
}

QString TQyrSgCell::Normalised(const QString& AText, bool ALookupAsText) const
{
    using namespace QyrPageCellType;
    // Goes by the cell's own type, not by the column's.
    switch (FCellType) {
    case ctLookup:
        if (ALookupAsText) {
            const TQyrSgColumn* col = Column();
            // A caption is translated to its key by the column's list in a grid segment and by the
            // cell's own list elsewhere. Without a list the result is empty, not the caption.
            const TQyrComboHelper* list = IsGridSegment() ? (col ? col->CellLookupHelper : nullptr) : LookupHelper();
            return list ? list->GetGuidFromCaption(AText) : QString();
        }
        return AText;
    case ctCurr:
    case ctCurr4:
    case ctCurrInt:
        return KeepChars(AText, true);
    case ctInt:
        return KeepChars(AText, false);
    case ctBool:
    case ctBool2:
        // Just the first character is judged, with a blank standing in for an empty text, so
        // whatever comes in is stored as "Y" or "N".
        return IsTrueText(AText.isEmpty() ? QStringLiteral(" ") : AText.left(1)) ? QStringLiteral("Y")
                                                                               : QStringLiteral("N");
    default:
        return AText;
    }
}

void TQyrSgCell::SetTextChange(const QString& AText, TQyrTextChange AFlags)
{
    // Compares the text as given, before normalising. With "1234,50" stored in a ctCurr cell,
    // "1.234,50" counts as a change although the same text is stored again.
    const bool changed = FText != AText;
    if (changed) {
        QString value = Normalised(AText, AFlags & TQyrTextChange::LookupAsText);
        const QString& ignored = IgnoredChars();
        if (!ignored.isEmpty())
            value.removeIf([&ignored](QChar c) { return ignored.contains(c); });
        SetText(value);
    }
    // The mark is assigned, not just raised: outside loading, storing an equal text without
    // AlwaysChanged sets it to false. While the data loads it stays untouched unless
    // ChangeWhileLoading is given.
    if ((AFlags & TQyrTextChange::ChangeWhileLoading) || !Grid()->IsDataLoading())
        SetHasChanged((AFlags & TQyrTextChange::AlwaysChanged) || changed);
    StatusChanged();
}

void TQyrSgCell::StatusChanged()
{
    if (TQyrPage* page = Grid()->Page())
        page->SetStatus();
}

void TQyrSgCell::SetHasChanged(bool AValue)
{
    const TQyrSgColumn* col = Column();
    if (FNoData || (col && col->CellNoData))
        return;
    FHasChanged = AValue;
    // Only true climbs. A false must stay in this cell, because other cells of the row or grid may
    // still be changed.
    if (AValue) {
        Grid()->SetHasChanged(true);
        FRow->SetHasChanged(true);
    }
}

bool TQyrSgCell::GetReadOnly() const
{
    if (FReadOnly)
        return true;
    const TQyrSgColumn* col = Column();
    if (col && col->CellReadOnly)
        return true;
    const TQyrPageSegment* seg = Segment();
    return seg && seg->ReadOnly();
}

TQyrPageCellType TQyrSgCell::GetCellType(bool AHeaderFooter) const
{
    if (IsValueList())
        return CellType();
    if (IsGridSegment()) {
        if (AHeaderFooter && FCellType != TQyrPageCellType::ctText)
            return CellType();
        const TQyrSgColumn* col = Column();
        // Where the grid has no column at this position, the cell's own type stands in.
        return col ? col->CellType() : CellType();
    }
    return TQyrPageCellType::ctText;
}

// --- display texts ---------------------------------------------------------------

QString TQyrSgCell::GetDisplayText(bool ANumFormat) const
{
    using namespace QyrPageCellType;
    switch (FCellType) {
    case ctGuid:
        return QStringLiteral("\u00B0\u00B0\u00B0");
    case ctIBAN: {
        QString r;
        r.reserve(FText.size() + FText.size() / 4);
        // A blank follows each fourth character, also the last one when the length is a multiple
        // of four: 8 characters give 10, which is just what the reserve allows for.
        for (qsizetype i = 0; i < FText.size(); ++i) {
            r.append(FText.at(i));
            if (i % 4 == 3)
                r.append(u' ');
        }
        return r;
    }
    default:
        break;
    }
    if (FPassword)
        return QString(FText.size(), u'*');
    if (FCellType == ctLookup || FCellType == ctLookupLive || FCellType == ctLookupStatus) {
        // The cast is needed because asking for the list can run the page's fill event for a live
        // list not yet filled, so merely displaying a cell may call a handler. Without a list the
        // text shown is empty, not the stored key.
        const TQyrComboHelper* list = const_cast<TQyrSgCell*>(this)->GetLookupHelper(false);
        return list ? list->GetCaptionGuid(FText) : QString();
    }
    if (!ANumFormat || !IsNumericCellType(CellType()) || FText.isEmpty())
        return FText;
    const TQyrSgColumn* col = Column();
    // The alignment doubles as the number format. A value list, or a cell without a column, uses
    // its own; otherwise the column's decides.
    const TQyrAlignment align = IsValueList() || !col ? Alignment() : col->CellAlignment;
    switch (align) {
    case TQyrAlignment::taRightJustify:
        return QyrGroupedIntText(FText);
    case TQyrAlignment::taDecimal2:
    case TQyrAlignment::taDecimal4:
        return QyrDecimalText(FText, align == TQyrAlignment::taDecimal4);
    default:
        return FText;
    }
}

// The pattern's blanks group the digits; the sign goes right before them.
static QString SignedDigits(bool ANegative, const QString& ADigits)
{
    return ANegative ? QStringLiteral("-") + Trim(ADigits) : Trim(ADigits);
}

QString QyrGroupedIntText(const QString& AText)
{
    TQyrCurrency c;
    // The sign is taken after rounding, so a small negative amount that rounds to 0 gets no minus.
    // A text that is no number becomes -1.
    const qint64 v = TryStrToCurr(AText, c) ? c.Round() : -1;
    return SignedDigits(v < 0, FormatFloat(QStringLiteral("# ### ### ###"), std::fabs(double(v))));
}

QString QyrDecimalText(const QString& AText, bool AFour)
{
    TQyrCurrency v;
    // Raw values count in units of 1 / Scale, so -Scale is the amount -1 that stands for an
    // unreadable text.
    if (!TryStrToCurr(AText, v))
        v = TQyrCurrency::FromRaw(-TQyrCurrency::Scale);
    const QString picture =
        AFour ? QStringLiteral("### ### ### ### ### ##0.0000") : QStringLiteral("### ### ### ### ### ##0.00");
    // The picture gets the absolute amount and the sign is added after trimming; otherwise the
    // picture's leading blanks could separate the minus from the digits.
    return SignedDigits(v.Raw() < 0, FormatCurr(picture, TQyrCurrency::FromRaw(v.Raw() < 0 ? -v.Raw() : v.Raw())));
}

QString TQyrSgCell::GetHintDisplayText()
{
    const TQyrSgColumn* col = Column();
    QString result;
    // A column with a width shows the hint, as does a cell without a command. What remains is a
    // cell with a command in a column that is missing or has no width, where the cell's text
    // serves as the hint.
    if (col && col->Width() > 0)
        result = Hint();
    else if (Command().isEmpty())
        result = Hint();
    else if (FIsCalced)
        result = FText;
    else {
        // The first request drops the text, sets the flag and returns empty, unless a list or bool
        // column below decides otherwise. Later requests take the branch above and return what
        // FText holds by then.
        FText.clear();
        FIsCalced = true;
    }
    // A lookup list replaces the result so far with the caption for the hint, and a bool column
    // then replaces that with "x" or nothing; the order of the two tests decides which wins.
    if (const TQyrComboHelper* list = GetLookupHelper(false))
        result = list->GetCaptionGuid(Hint());
    if (col && (col->CellType() == TQyrPageCellType::ctBool || col->CellType() == TQyrPageCellType::ctBool2))
        result = IsTrueText(Hint()) ? QStringLiteral("x") : QString();
    return result;
}

TQyrComboHelper* TQyrSgCell::GetLookupHelper(bool ALive)
{
    using namespace QyrPageCellType;
    TQyrComboHelper* own = LookupHelper();
    const TQyrSgColumn* col = Column();
    const TQyrPageCellType colType = col ? col->CellType() : ctText;
    const bool dataRow = FRow->IsDataRow();
    // The order sets the precedence: the cell's own list for a cell of lookup type, then the
    // column's list for data rows, and last the own list as a live one.
    if (IsLookupFamily(CellType()) && own)
        return own;
    if (col && IsLookupFamily(colType) && dataRow && col->CellLookupHelper)
        return col->CellLookupHelper;
    if (own && ((colType == ctLookupLive && dataRow) || FCellType == ctLookupLive)) {
        // A list already filled is handed out again without the event unless ALive asks for fresh
        // entries. The pointer was read before the event, so a handler has to fill this list; a
        // different one set on the cell would not be returned here.
        if (ALive || !own->Filled()) {
            TQyrPage* page = Grid()->Page();
            if (page && page->OnFillLookupLiveEvent)
                page->OnFillLookupLiveEvent(page, own, this);
        }
        return own;
    }
    return nullptr;
}

// --- colours ---------------------------------------------------------------------

TQyrAlphaColor TQyrSgCell::CellAlphaColor() const
{
    return FExtra ? FExtra->CellAlphaColor : 0;
}

void TQyrSgCell::SetCellAlphaColor(TQyrAlphaColor AValue)
{
    Extra().CellAlphaColor = AValue;
}

void TQyrSgCell::SetCellColorString(const QString& ACellColor)
{
    using namespace QyrCellColor;
    // Trimming and upper-casing make " ix12 " read as "IX12", which takes palette colour 12. A
    // rest that is no number counts as 0.
    const QString c = UpperCase(Trim(ACellColor));
    if (c.startsWith(QLatin1String("IX"))) {
        FCellColor = ccIndex;
        SetCellAlphaColor(PaletteColor(StrToIntDef(c.mid(2), 0)));
        return;
    }
    // The named colours leave an earlier CellAlphaColor in the record; FCellColor decides whether
    // it is used.
    if (c == QLatin1String("GREEN") || c == QLatin1String("1"))
        FCellColor = ccGreen;
    else if (c == QLatin1String("YELLOW") || c == QLatin1String("2"))
        FCellColor = ccYellow;
    else if (c == QLatin1String("RED") || c == QLatin1String("3"))
        FCellColor = ccRed;
    else if (c == QLatin1String("HEADER"))
        FCellColor = ccHeader;
    else
        FCellColor = ccNone;
}

void TQyrSgCell::ClearSort(bool AOnlyHover)
{
    Q_UNUSED(AOnlyHover);
    FSortUp = TQyrListButtonStat::bsNone;
    FSortDown = TQyrListButtonStat::bsNone;
}

// --- toggles ---------------------------------------------------------------------

void TQyrSgCell::SetBool(bool AValue)
{
    const TQyrSgColumn* col = Column();
    if (GetReadOnly() || (col && col->CellReadOnly))
        return;
    // Stores directly, without the edit events that ToggleBool raises.
    SetTextChange(AValue ? QStringLiteral("Y") : QStringLiteral("N"), TQyrTextChange::AlwaysChanged);
}

void TQyrSgCell::SetTodo(QChar AValue)
{
    if (GetReadOnly())
        return;
    SetTextChange(QString(AValue), TQyrTextChange::AlwaysChanged);
}

void TQyrSgCell::ToggleThroughEvents(const QString& ANew, bool AAfterChanged)
{
    if (GetReadOnly())
        return;
    TQyrPage* page = Grid()->Page();
    // The generation is remembered before the first event, since comparing it later is the way to
    // learn that this cell may be gone; no member may be touched before that test.
    const quint64 generation = page ? page->Generation() : 0;
    // A handler that rebuilds the page frees this cell: stop as soon as the
    // page says it was cleared.
    auto cleared = [page, generation] { return page && page->Generation() != generation; };
    // Local copies go to the event; what they hold afterwards decides whether and what is stored.
    // Without a page the text is stored with no events.
    QString text = ANew;
    bool abort = false;
    if (page)
        page->DoEditEvent(Parents(), false, text, abort, Command(), FHasChanged);
    if (cleared())
        return;
    if (!abort)
        SetTextChange(text, TQyrTextChange::AlwaysChanged);
    // Tested again because storing also has the page recompute its status. The second event runs
    // after an abort too, then with the text that was not stored.
    if (page && !cleared()) {
        bool abortAfter = false;
        // FHasChanged is read after the store. ToggleRadio passes true, so the event is told of a
        // change even where a no-data cell refuses the mark.
        page->DoEditEvent(Parents(), true, text, abortAfter, Command(), AAfterChanged || FHasChanged);
    }
}

void TQyrSgCell::ToggleBool()
{
    ToggleThroughEvents(IsTrueText(FText) ? QStringLiteral("N") : QStringLiteral("Y"), false);
}

void TQyrSgCell::ToggleRadio()
{
    // A radio cell can only be switched on here; storing "Y" clears the column's other data rows
    // through SetText.
    ToggleThroughEvents(QStringLiteral("Y"), true);
}

namespace {
QChar FirstUpper(const QString& AText)
{
    // The added blank keeps at(0) valid for an empty text.
    return (AText + u' ').at(0).toUpper();
}
} // namespace

void TQyrSgCell::ToggleTodo()
{
    const QChar c = FirstUpper(FText);
    // Cycles A, C, R, empty and back to A. Lower case counts as upper, and any other text starts
    // at A. Like the two toggles below, it stores without the page's edit events.
    const QString next = c == u'A' ? QStringLiteral("C") : c == u'C' ? QStringLiteral("R") : c == u'R' ? QString()
                                                                                                     : QStringLiteral("A");
    SetTextChange(next, TQyrTextChange::AlwaysChanged);
}

void TQyrSgCell::ToggleTriPlus()
{
    // Cycles 0, -, + and back to 0; an empty or unknown text becomes 0.
    const QString next = FText == QLatin1String("-") ? QStringLiteral("+")
                         : FText == QLatin1String("0") ? QStringLiteral("-")
                                                       : QStringLiteral("0");
    SetTextChange(next, TQyrTextChange::AlwaysChanged);
}

void TQyrSgCell::ToggleTriEx()
{
    // Cycles 0, ?, ! and back to 0; an empty or unknown text becomes 0.
    const QString next = FText == QLatin1String("0") ? QStringLiteral("?")
                         : FText == QLatin1String("?") ? QStringLiteral("!")
                                                       : QStringLiteral("0");
    SetTextChange(next, TQyrTextChange::AlwaysChanged);
}

// --- settings in the extra record ---------------------------------------------------

#define QYR_CELL_TEXT(NAME)                                                                                            \
    const QString& TQyrSgCell::NAME() const { return FExtra ? FExtra->NAME : EmptyText(); }                            \
    void TQyrSgCell::Set##NAME(const QString& AValue)                                                                  \
    {                                                                                                                  \
        if (FExtra || !AValue.isEmpty())                                                                               \
            Extra().NAME = AValue;                                                                                     \
    }
// Setting an empty text on a cell without a record creates none, which keeps plain cells small.
// Once the record exists the empty text is written, so a setting can be cleared.
QYR_CELL_TEXT(Command)
QYR_CELL_TEXT(CellColorCommand)
QYR_CELL_TEXT(ChangeCommand)
QYR_CELL_TEXT(Hint)
QYR_CELL_TEXT(DataKeyValue)
QYR_CELL_TEXT(DataKeyColValue)
QYR_CELL_TEXT(CharsIgnore)
QYR_CELL_TEXT(LookupCmd)
QYR_CELL_TEXT(DataFieldName)
QYR_CELL_TEXT(DataHintFieldName)
#undef QYR_CELL_TEXT

const QString& TQyrSgCell::YFieldName() const
{
    if (!FExtra)
        return EmptyText();
    return FExtra->YFieldName.isEmpty() ? FExtra->DataFieldName : FExtra->YFieldName;
}

void TQyrSgCell::SetYFieldName(const QString& AValue)
{
    Extra().YFieldName = AValue;
}

const QString& TQyrSgCell::NullValue() const
{
    return FExtra ? FExtra->NullValue : EmptyText();
}

TQyrNullValueAction TQyrSgCell::NullValueAction() const
{
    return FExtra ? FExtra->NullValueAction : TQyrNullValueAction::nvNone;
}

void TQyrSgCell::SetNullValue(TQyrNullValueAction AAction, const QString& AValue)
{
    // Creates the record even for nvNone with an empty value.
    Extra().NullValueAction = AAction;
    Extra().NullValue = AValue;
}

#define QYR_CELL_VALUE(TYPE, NAME, DEFAULT)                                                                            \
    TYPE TQyrSgCell::NAME() const { return FExtra ? FExtra->NAME : DEFAULT; }                                           \
    void TQyrSgCell::Set##NAME(TYPE AValue) { Extra().NAME = AValue; }
// Unlike the text setters, these create the record even when the value equals the default, so a
// loop over many cells should skip defaults.
QYR_CELL_VALUE(TQyrComboHelper*, LookupHelper, nullptr)
QYR_CELL_VALUE(TQyrPageSegment*, LinkedSegment, nullptr)
QYR_CELL_VALUE(TQyrDataQuelle, DataQuelle, TQyrDataQuelle::dqTable)
QYR_CELL_VALUE(int, DataQIndex, 0)
QYR_CELL_VALUE(int, MaxLength, 0)
QYR_CELL_VALUE(uint8_t, CharCase, 0)
QYR_CELL_VALUE(float, CellArp, 0)
#undef QYR_CELL_VALUE

int TQyrSgCell::ColSpan() const
{
    return FExtra ? FExtra->ColSpan : 1;
}

void TQyrSgCell::SetColSpan(int AValue)
{
    // A span of 1 needs no record; 0, the mark of a covered cell, does.
    if (FExtra || AValue != 1)
        Extra().ColSpan = AValue;
}

QRectF TQyrSgCell::DisplayRect() const
{
    return FExtra ? FExtra->DisplayRect : QRectF();
}

void TQyrSgCell::SetDisplayRect(const QRectF& AValue)
{
    // Any rectangle, an empty one included, creates the record, so each cell given one costs an
    // extra allocation.
    Extra().DisplayRect = AValue;
}

QRectF TQyrSgCell::CaptionRect() const
{
    return FExtra ? FExtra->CaptionRect : QRectF();
}

void TQyrSgCell::SetCaptionRect(const QRectF& AValue)
{
    Extra().CaptionRect = AValue;
}
