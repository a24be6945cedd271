// Reading the page's grids from scripts: $GVAL and $PVAL (one cell, row
// information, column and row aggregates) and the cell tests $GRD_CHECK and
// $GRD_REGEX. Each call walks the rows (or columns) once; only the median
// sorts. Nothing is kept between calls.

#include "modules/frm/QyrFrmModule.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "interp/QyrInterpreterText.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace QyrPageCellType;

namespace {

// Seeds of the running minimum and maximum in column and row aggregates. If nothing is aggregated
// the seed itself is written, so the min of a ctCurr column over zero rows reads 2147483647.00.
constexpr double kStartMin = 2147483647.0;
constexpr double kStartMax = -2147483647.0;

// Tells an index from a name: only a whole number from 0 to 2147483647 is accepted, so "-1" and
// "2147483648" both fail. On failure AValue keeps what the caller put there.
bool NonNegativeInt(const QString& AText, int& AValue)
{
    qint64 v = -1;
    if (!QyrTryViewToInt64(QyrTrimmedView(AText), v) || v < 0 || v > std::numeric_limits<int>::max())
        return false;
    AValue = int(v);
    return true;
}

// Rounded to the nearest whole number, halves to the even one.
qint64 RoundEven(double AValue)
{
    const double r = std::nearbyint(AValue);
    // The negated test also catches NaN, for which both comparisons are false. Converting a double
    // outside the qint64 range is undefined behaviour, so such values end as 0.
    if (!(r > -9.2e18 && r < 9.2e18))
        return 0;
    return qint64(r);
}

QString CellText(const TQyrSgRow* ARow, int ACol)
{
    const TQyrSgCell* cell = ARow ? ARow->PeekCell(ACol) : nullptr;
    return cell ? cell->Text() : QString();
}

bool IsCurrencyType(TQyrPageCellType AType)
{
    return AType == ctCurr || AType == ctCurr4 || AType == ctInt || AType == ctCurrInt;
}

// The value of a cell text by its column's type. Column aggregates read
// ctText as a number too, row aggregates count it as 0.
double CellValue(const QString& AText, TQyrPageCellType AType, bool ATextIsNumber)
{
    // Text that does not parse gives 0, and so do the types not named here. Such cells still take
    // part in an aggregate: they can become the minimum, and they count in the divisor of an
    // average.
    switch (AType) {
    case ctText:
        return ATextIsNumber ? StrToFloatDef(AText, 0) : 0;
    case ctCurr:
    case ctCurr4:
    case ctInt:
    case ctCurrInt:
        return StrToFloatDef(AText, 0);
    case ctBool:
    case ctBool2:
        return IsTrueText(AText) ? 1 : 0;
    case ctDate:
    case ctDateMin:
    case ctDateSek:
        return StrToDateTimeDef(AText, 0);
    default:
        return 0;
    }
}

// How an aggregate writes its value.
enum class TResultFormat : uint8_t { Empty, Fixed2, Fixed4, Integer, Date, DateMin, DateMinWide, DateSek, YesNo };

QString FormatResult(double AValue, TResultFormat AFormat)
{
    switch (AFormat) {
    case TResultFormat::Fixed2:
        return FormatFloat(QStringLiteral("0.00"), AValue);
    case TResultFormat::Fixed4:
        return FormatFloat(QStringLiteral("0.0000"), AValue);
    case TResultFormat::Integer:
        return IntToStr(RoundEven(AValue));
    case TResultFormat::Date:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy"), AValue);
    case TResultFormat::DateMin:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:mm"), AValue);
    case TResultFormat::DateMinWide:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy  hh:mm"), AValue);
    case TResultFormat::DateSek:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:mm:ss"), AValue);
    case TResultFormat::YesNo:
        // The value is rounded before the test: an average of 0.5 goes to the even 0 and gives N,
        // while 0.6 goes to 1 and gives Y.
        return RoundEven(AValue) != 0 ? QStringLiteral("Y") : QStringLiteral("N");
    default:
        return QString();
    }
}

// The format of a column aggregate by the column's type.
TResultFormat FormatOfCellType(TQyrPageCellType AType)
{
    // Bool columns get decimals because their cells count as 0 or 1: three true cells out of four
    // give 3.00 as sum and 0.75 as avg. ctInt takes Fixed2 for its average; ColumnAggregate uses
    // Integer for its sum, min and max.
    switch (AType) {
    case ctText:
    case ctCurr:
    case ctInt:
    case ctCurrInt:
    case ctBool:
    case ctBool2:
        return TResultFormat::Fixed2;
    case ctCurr4:
        return TResultFormat::Fixed4;
    case ctDate:
        return TResultFormat::Date;
    case ctDateMin:
        return TResultFormat::DateMin;
    case ctDateSek:
        return TResultFormat::DateSek;
    default:
        return TResultFormat::Empty;
    }
}

enum class TAggregate : uint8_t { Count, Sum, Min, Max, Avg, Median, All };
enum class TAggregateRows : uint8_t { Data, Visible, Selected };

// Splits a name such as "sumvis" into the kind Sum and the row set Visible; a bare "sum" means the
// data rows. The name must come in lower case. AKind may be written even when the result is false,
// so the outputs count only after true.
bool ColumnAggregateOf(const QString& AName, TAggregate& AKind, TAggregateRows& ARows)
{
    static const struct
    {
        const char* Name;
        TAggregate Kind;
    } kinds[] = {{"count", TAggregate::Count}, {"sum", TAggregate::Sum}, {"min", TAggregate::Min},
                 {"max", TAggregate::Max},     {"avg", TAggregate::Avg}, {"med", TAggregate::Median}};
    for (const auto& k : kinds) {
        const QLatin1String name(k.Name);
        if (!AName.startsWith(name))
            continue;
        const QStringView rest = QStringView(AName).mid(name.size());
        AKind = k.Kind;
        if (rest.isEmpty())
            ARows = TAggregateRows::Data;
        else if (rest == u"vis")
            ARows = TAggregateRows::Visible;
        else if (rest == u"sel")
            ARows = TAggregateRows::Selected;
        else
            return false;
        return true;
    }
    AKind = TAggregate::All;
    if (AName == u"all")
        ARows = TAggregateRows::Data;
    else if (AName == u"allsel")
        ARows = TAggregateRows::Selected;
    else
        return false;
    return true;
}

// The rows a column aggregate takes, in row order.
std::vector<const TQyrSgRow*> TakenRows(const TQyrSimpleGrid& AGrid, TAggregateRows ARows)
{
    std::vector<const TQyrSgRow*> rows;
    if (ARows == TAggregateRows::Visible) {
        const int n = AGrid.DisplayCount();
        rows.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            rows.push_back(AGrid.DisplayRow(r));
        return rows;
    }
    const int n = AGrid.RowCount(TQyrGridRowType::rtData);
    const int selection = AGrid.SelectionColumn;
    // Without a selection column inside the grid's range the filter is off, and "sumsel" then
    // takes the same rows as "sum".
    const bool bySelection = ARows == TAggregateRows::Selected && selection >= 0 &&
                             selection < AGrid.Columns()->Count();
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        const TQyrSgRow* row = AGrid.PeekRow(TQyrGridRowType::rtData, r);
        if (!bySelection || IsTrueText(CellText(row, selection)))
            rows.push_back(row);
    }
    return rows;
}

// Finds the median without a full sort. Each row gives an entry with a sort key and a pointer to
// its text, and nth_element brings the entry at n/2 to its sorted place with no larger one before
// it. An odd count returns that cell's text as it stands, an even count a newly formatted mean, so
// the two can look different in the same column.
QString Median(const std::vector<const TQyrSgRow*>& ARows, int ACol, TQyrPageCellType AType)
{
    const size_t n = ARows.size();
    if (n == 0)
        return QString();
    // Row order breaks ties, so the middle is the one a stable sort gives;
    // only the middle entries are put in place.
    struct TEntry
    {
        double Key;
        size_t Row;
        const QString* Text;
    };
    static const QString empty;
    const bool numeric = IsCurrencyType(AType);
    const bool date = IsDateCellType(AType);
    std::vector<TEntry> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const TQyrSgCell* cell = ARows[i] ? ARows[i]->PeekCell(ACol) : nullptr;
        const QString* text = cell ? &cell->Text() : &empty;
        double key = 0;
        if (numeric)
            key = StrToCurrDef(*text, TQyrCurrency()).ToDouble();
        else if (date)
            key = StrToDateTimeDef(*text, 0);
        entries.push_back({key, i, text});
    }
    auto byKey = [](const TEntry& A, const TEntry& B) { return A.Key < B.Key || (A.Key == B.Key && A.Row < B.Row); };
    auto byText = [](const TEntry& A, const TEntry& B) {
        const int c = CompareText(*A.Text, *B.Text);
        return c < 0 || (c == 0 && A.Row < B.Row);
    };
    // For n = 5 this is the third entry, the exact middle; for n = 4 it is also the third, the
    // upper of the two middle ones.
    const auto middle = entries.begin() + std::ptrdiff_t(n / 2);
    if (numeric || date)
        std::nth_element(entries.begin(), middle, entries.end(), byKey);
    else
        std::nth_element(entries.begin(), middle, entries.end(), byText);
    if (n % 2 == 1)
        return *middle->Text;
    // The entry before the middle is the largest of the lower half.
    const double lower = std::max_element(entries.begin(), middle, byKey)->Key;
    // With 10, 20, 30 and 40 the middle is 30 and the largest before it 20, so the mean is 25.
    // Types ordered by text have keys of 0 and leave through the default branch below.
    const double mean = (lower + middle->Key) / 2;
    // The mean of the two middle values: numbers and dates only.
    switch (AType) {
    case ctCurr:
    case ctCurrInt:
        return FormatResult(mean, TResultFormat::Fixed2);
    case ctDateMin:
        // This format puts two blanks between date and time, while the other aggregates of a
        // ctDateMin column put one.
        return FormatResult(mean, TResultFormat::DateMinWide);
    case ctInt:
        return FormatResult(mean, TResultFormat::Integer);
    case ctCurr4:
    case ctDate:
    case ctDateSek:
        return FormatResult(mean, FormatOfCellType(AType));
    default:
        return QString();
    }
}

// The column's type decides both how the cells are read and how the result is written. Median and
// All leave early because they work on the texts; the rest share one loop over the values. An
// unknown column gives an empty text, not 0.
QString ColumnAggregate(const TQyrSimpleGrid& AGrid, int ACol, TAggregate AKind, TAggregateRows ARows,
                        const QString& ASeparator)
{
    const TQyrSgColumn* column = AGrid.Columns()->ItemOrNull(ACol);
    if (!column)
        return QString();
    const TQyrPageCellType type = column->CellType();
    const std::vector<const TQyrSgRow*> rows = TakenRows(AGrid, ARows);
    if (AKind == TAggregate::Median)
        return Median(rows, ACol, type);
    if (AKind == TAggregate::All) {
        QString joined;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                joined += ASeparator;
            joined += CellText(rows[i], ACol);
        }
        return joined;
    }
    double sum = 0;
    double min = kStartMin;
    double max = kStartMax;
    for (const TQyrSgRow* row : rows) {
        const TQyrSgCell* cell = row ? row->PeekCell(ACol) : nullptr;
        // A missing cell counts as 0 and its row stays in the count: 4, a missing cell and 8
        // average to 12 / 3 = 4.
        const double value = cell ? CellValue(cell->Text(), type, true) : 0;
        sum += value;
        min = std::min(min, value);
        max = std::max(max, value);
    }
    const qint64 count = qint64(rows.size());
    double result = 0;
    switch (AKind) {
    case TAggregate::Count:
        return IntToStr(count);
    case TAggregate::Sum:
        result = sum;
        break;
    case TAggregate::Min:
        result = min;
        break;
    case TAggregate::Max:
        result = max;
        break;
    default:
        // Only Avg arrives here, since Median and All have returned above. With no rows the
        // divisor becomes 1, which avoids 0 / 0. A ctInt average keeps its decimals: 1 and 2 give
        // 1.50, whereas their sum reads 3.
        return FormatResult(sum / double(count == 0 ? 1 : count), FormatOfCellType(type));
    }
    return FormatResult(result, type == ctInt ? TResultFormat::Integer : FormatOfCellType(type));
}

// The format a row aggregate names (compared as written); "0.00" for others.
TResultFormat FormatOfName(const QString& AFormat)
{
    static const struct
    {
        const char* Name;
        TResultFormat Format;
    } names[] = {{"curr4", TResultFormat::Fixed4}, {"int", TResultFormat::Integer},
                 {"date", TResultFormat::Date},    {"datemin", TResultFormat::DateMin},
                 {"datesek", TResultFormat::DateSek}, {"bool", TResultFormat::YesNo}};
    for (const auto& n : names)
        if (AFormat == QLatin1String(n.Name))
            return n.Format;
    return TResultFormat::Fixed2;
}

// Aggregates one data row across its columns, or across those in AGroup if one is given. AName
// keeps its question mark and is compared exactly, so "?Sum" is unknown; unknown names and
// negative rows give an empty text. The caller passes AGroup in lower case.
QString RowAggregate(const TQyrSimpleGrid& AGrid, int ARow, const QString& AName, const QString& ASeparator,
                     const QString& AFormat, const QString& AGroup)
{
    static const QStringList names = {QStringLiteral("?count"), QStringLiteral("?sum"), QStringLiteral("?min"),
                                      QStringLiteral("?max"),   QStringLiteral("?avg"), QStringLiteral("?all")};
    if (!names.contains(AName) || ARow < 0)
        return QString();
    // The row may be null: CellText then gives empty texts, while the columns are still counted.
    const TQyrSgRow* row = AGrid.PeekRow(TQyrGridRowType::rtData, ARow);
    const TQyrSgColumns& columns = *AGrid.Columns();
    QString joined;
    qint64 count = 0;
    double sum = 0;
    double min = kStartMin;
    double max = kStartMax;
    for (int c = 0; c < columns.Count(); ++c) {
        const TQyrSgColumn* column = columns.Item(c);
        if (!AGroup.isEmpty() && !column->ColumnGroups.contains(AGroup))
            continue;
        const QString text = CellText(row, c);
        // The separator follows each taken cell, the last one too: a and b with ";" give "a;b;",
        // where a column's "all" gives "a;b".
        joined += text + ASeparator;
        // Text columns enter as 0: a row with the text A and the amounts 5 and 7 has ?sum 12.00,
        // ?min 0.00 and ?avg 12 / 3 = 4.00. A group can keep the text columns out.
        const double value = CellValue(text, column->CellType(), false);
        ++count;
        sum += value;
        min = std::min(min, value);
        max = std::max(max, value);
    }
    if (AName == u"?count")
        return IntToStr(count);
    if (AName == u"?all")
        return joined;
    const TResultFormat format = FormatOfName(AFormat);
    if (AName == u"?sum")
        return FormatResult(sum, format);
    if (AName == u"?min")
        return FormatResult(min, format);
    if (AName == u"?max")
        return FormatResult(max, format);
    return FormatResult(sum / double(count == 0 ? 1 : count), format);
}

bool HasOwnGrid(TQyrPageSegmentType AType)
{
    return AType == TQyrPageSegmentType::stValueList || AType == TQyrPageSegmentType::stGrid ||
           AType == TQyrPageSegmentType::stXGrid || AType == TQyrPageSegmentType::stXXGrid;
}

}  // namespace

// Resolves a row argument to a data row index. A number is returned as it is, without a check
// against the row count; words name a position held by the grid, the segment or the module.
// Unknown words, and grid words without a grid, give -1, which callers treat as no row.
int TQyrFrmModule::GridRowOf(const QString& AText, TQyrPageSegment& ASegment) const
{
    const TQyrSimpleGrid* grid = ASegment.Grid();
    int row = -1;
    if (NonNegativeInt(AText, row))
        return row;
    const QString name = LowerCase(AText);
    if (name == u"looprow")
        return grid ? grid->LoopRow : -1;
    if (name == u"checkrow")
        return grid ? grid->CheckRow : -1;
    if (name == u"calcrow")
        return ASegment.CountRow;
    if (name == u"data" || name == u"datarow")
        return FGridDataRow;
    if (name == u"link" || name == u"linkrow")
        return FLinkRow;
    if (name == u"sel")
        return grid ? grid->SelectedRow : -1;
    if (name == u"lookuplive")
        return FLiveCell && FLiveCell->Row() ? FLiveCell->Row()->RowIndex() : -1;
    if (name == u"change")
        return FChangeRow;
    if (name == u"saverow")
        return FGridSaveRow;
    if (name == u"radio")
        return grid ? grid->RadioRow() : -1;
    return -1;
}

// Answers by the shape of its arguments: segment, column, row or aggregate, separator, format,
// group, display mode. "!" as column asks for row information and a leading "?" for a row
// aggregate; otherwise column and row are resolved in turn, with the selected cell as default. An
// unknown segment, column or row gives an empty text, which a script cannot tell from an empty
// cell.
QString TQyrFrmModule::GridValueFunction(const QStringList& AParams)
{
    if (AParams.isEmpty() || !FPage)
        return QString();
    TQyrPageSegment* segment = FPage->PrimaryDivs()->FindSegmentByName(AParams.at(0));
    if (!segment)
        return QString();
    const TQyrPageSegmentType type = segment->SegmentType();
    if (type == TQyrPageSegmentType::stText || type == TQyrPageSegmentType::stMemo) {
        QString text;
        for (const QString& line : segment->Lines())
            text += line + CrLf();
        return text;
    }
    // Maps have no model of their own yet; they answer like other segments.
    if (!HasOwnGrid(type) || !segment->Grid())
        return QString();
    TQyrSimpleGrid& grid = *segment->Grid();
    const qsizetype count = AParams.size();
    const QString columnArg = count > 1 ? AParams.at(1) : QString();

    // Both special forms need a third argument. With only two, "!" or "?sum" falls through and is
    // looked up as a column name.
    if (count > 2 && columnArg == u"!") {
        const QString name = LowerCase(AParams.at(2));
        if (name == u"looprow")
            return IntToStr(grid.LoopRow);
        if (name == u"checkrow")
            return IntToStr(grid.CheckRow);
        if (name == u"calcrow")
            return IntToStr(segment->CountRow);
        if (name == u"rowcount")
            return IntToStr(grid.RowCount(TQyrGridRowType::rtData));
        if (name == u"visiblerowcount")
            return IntToStr(grid.DisplayCount());
        return QString();
    }
    if (count > 2 && columnArg.startsWith(u'?')) {
        const int row = GridRowOf(AParams.at(2), *segment);
        return RowAggregate(grid, row, columnArg, count > 3 ? AParams.at(3) : QString(),
                            count > 4 ? AParams.at(4) : QString(), count > 5 ? LowerCase(AParams.at(5)) : QString());
    }

    int col = grid.SelectedCol;
    int row = -2;  // not set by a value-list search
    if (count > 1) {
        const QString name = LowerCase(columnArg);
        // The body is empty because NonNegativeInt has already stored the number in col.
        if (NonNegativeInt(name, col)) {
        } else if (name.startsWith(QLatin1String("!col"))) {
            // Counts from FGridDataCol: if that is 4, "!col2" gives 6 and a bare "!col" gives 4.
            col = FGridDataCol + StrToIntDef(name.mid(4), 0);
        } else if (type == TQyrPageSegmentType::stValueList) {
            // The row must be -1 and not -2 here, so that a field that is not found does not fall
            // back to the selected row below. A hit sets col and row together, and the third
            // argument is then not read. The search goes column by column, and the first cell with
            // the field name wins.
            col = -1;
            row = -1;
            const TQyrSgColumns& columns = *grid.Columns();
            const int rows = grid.RowCount(TQyrGridRowType::rtData);
            for (int c = 0; c < columns.Count() && col < 0; ++c) {
                for (int r = 0; r < rows; ++r) {
                    const TQyrSgCell* cell = grid.PeekRow(TQyrGridRowType::rtData, r)->PeekCell(c);
                    if (cell && SameText(cell->DataFieldName(), name)) {
                        col = c;
                        row = r;
                        break;
                    }
                }
            }
        } else {
            col = -1;
            const TQyrSgColumns& columns = *grid.Columns();
            for (int c = 0; c < columns.Count(); ++c) {
                if (SameText(columns.Item(c)->CellFieldName(), name)) {
                    col = c;
                    break;
                }
            }
        }
    }
    if (row == -2) {
        row = grid.SelectedRow;
        if (count > 2) {
            const QString name = LowerCase(AParams.at(2));
            TAggregate kind;
            TAggregateRows rows;
            // Numbers are kept out of the aggregate test and read again by GridRowOf. kind and
            // rows hold values only once ColumnAggregateOf has returned true.
            if (!NonNegativeInt(name, row) && ColumnAggregateOf(name, kind, rows)) {
                if (col < 0)
                    return QString();
                return ColumnAggregate(grid, col, kind, rows, count > 3 ? AParams.at(3) : QString());
            }
            // An argument that names no row gives -1 and so an empty answer; the selected row
            // applies only when the argument is left out.
            row = GridRowOf(AParams.at(2), *segment);
        }
    }
    if (col < 0 || row < 0)
        return QString();
    const TQyrSgRow* dataRow = grid.PeekRow(TQyrGridRowType::rtData, row);
    const TQyrSgCell* cell = dataRow ? dataRow->PeekCell(col) : nullptr;
    if (!cell)
        return QString();
    if (count > 6 && LowerCase(AParams.at(6)) == u"display")
        return cell->GetDisplayText(true);
    return cell->Text();
}

// Tests the cells one by one and answers N at the first that fails. Y means that no tested cell
// failed, which includes the case that no column or row qualified. The arguments are segment,
// column, row filter, and pattern or condition.
QString TQyrFrmModule::GridCheckFunction(const QStringList& AParams, bool ARegex)
{
    const QString function = ARegex ? QStringLiteral("$GRD_REGEX") : QStringLiteral("$GRD_CHECK");
    // The code below reads the first four arguments, the segment and its grid without further
    // tests, so it depends on Log with "E" leaving the function.
    if (AParams.size() < 4)
        Log(QStringLiteral("E"), function + QStringLiteral(" number of params less 4"));
    if (!FPage)
        return QString();
    TQyrPageSegment* segment = FPage->PrimaryDivs()->FindSegmentByName(AParams.at(0));
    if (!segment)
        Log(QStringLiteral("E"), function + QStringLiteral(": segment \"") + AParams.at(0) +
                                     QStringLiteral("\" not found"));
    const TQyrPageSegmentType type = segment->SegmentType();
    if ((type != TQyrPageSegmentType::stGrid && type != TQyrPageSegmentType::stXGrid &&
         type != TQyrPageSegmentType::stXXGrid) ||
        !segment->Grid())
        Log(QStringLiteral("E"), QStringLiteral("Wrong segment type"));
    TQyrSimpleGrid& grid = *segment->Grid();

    QRegularExpression pattern;
    bool emptyPasses = false;
    QString condition;
    if (ARegex) {
        // hasMatch accepts a match anywhere in the text: \d+ passes "a12b", ^\d+$ does not. A test
        // of the whole cell needs the anchors in the pattern.
        pattern.setPattern(Trim(AParams.at(3)));
        if (!pattern.isValid())
            Log(QStringLiteral("E"), function + QStringLiteral(": invalid regular expression \"") +
                                         pattern.pattern() + QStringLiteral("\": ") + pattern.errorString());
        pattern.optimize();
        emptyPasses = AParams.size() > 4 && LowerCase(AParams.at(4)).contains(u'e');
    } else {
        // The cell's text is one operand of the condition, never part of its text.
        condition = AParams.at(3);
        condition.replace(QLatin1String("$CELL$"), QString(TQyrCustomInterpreter::OperandMark), Qt::CaseInsensitive);
    }

    std::vector<int> columns;
    int number = -1;
    if (NonNegativeInt(AParams.at(1), number)) {
        columns.push_back(number);
    } else {
        // There is no break here: several columns can share a field name, and each of them is
        // tested.
        for (int c = 0; c < grid.Columns()->Count(); ++c)
            if (SameText(grid.Columns()->Item(c)->CellFieldName(), AParams.at(1)))
                columns.push_back(c);
    }
    const QString rows = LowerCase(AParams.at(2));
    // Each filter has a short and a long name; an unknown word sets none of them, and all rows are
    // tested.
    const bool changedCells = rows == u"cc" || rows == u"cellchanged";
    const bool changedRows = rows == u"rc" || rows == u"rowchanged";
    const bool selectedRow = rows == u"rs" || rows == u"rowselected";
    TQyrCustomInterpreter* inter = ReaderInter();
    const int rowCount = grid.RowCount(TQyrGridRowType::rtData);
    for (const int col : columns) {
        for (int r = 0; r < rowCount; ++r) {
            const TQyrSgRow* row = grid.PeekRow(TQyrGridRowType::rtData, r);
            const TQyrSgCell* cell = row->PeekCell(col);
            if (selectedRow && r != grid.SelectedRow)
                continue;
            if (changedRows && !row->HasChanged())
                continue;
            if (changedCells && !(cell && cell->HasChanged()))
                continue;
            // Set before the test so that the condition can refer to the row, for instance through
            // "checkrow" in $GVAL. It is not reset on return: after N it is the row that failed.
            // Rows skipped by the filters above do not touch it.
            grid.CheckRow = r;
            const QString text = cell ? cell->Text() : QString();
            if (ARegex) {
                if (text.isEmpty() && emptyPasses)
                    continue;
                if (!pattern.match(text).hasMatch())
                    return QStringLiteral("N");
            } else if (!inter || !inter->ParseBoolStatement(condition, &text)) {
                return QStringLiteral("N");
            }
        }
    }
    return QStringLiteral("Y");
}
