/*
 * Builds the two fixed reports, a flight table and a bus table, as workbooks. In both, Add groups
 * query rows under keys made of their texts and passes over unusable ones; Build then lays the
 * groups out on one sheet of a new workbook that the caller owns. Build does not change the
 * collected data, so what it shows is what was added before the call. Cells are appended from left
 * to right, the next column being the number of cells the row already has, so a row must fill its
 * gaps with empty cells.
 */
#include "modules/xls/QyrXlsReports.h"

#include "base/QyrText.h"
#include "base/QyrTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00;
// The face colour of buttons, which the customer's reports use for sums.
constexpr uint32_t kButtonFace = 0xF0F0F0;
// The footer lines reach over the whole table.
constexpr int kFooterSpan = 21;

// A Width below 0 leaves the column's width alone. The order of the fields matters: Build writes
// {160, 1, rows} for width, column span and row span.
struct TCellFormat
{
    double Width = -1;
    int ColSpan = 1;
    int RowSpan = 1;
    TQyrXlsHAlign Align = TQyrXlsHAlign::Center;
    uint32_t Background = kWhite;
};

// Appends a cell to the row; its column.
int AppendText(TQyrXlsSheet& ASheet, int ARow, const QString& AText, uint32_t AStyle)
{
    TQyrXlsRow& row = ASheet.RowAt(ARow);
    const int col = static_cast<int>(row.Cells.size());
    TQyrXlsCell& cell = QyrXls::CellAt(row, col);
    cell.Kind = TQyrXlsCellKind::Text;
    cell.Text = AText;
    cell.Style = AStyle;
    return col;
}

// The report's framed cell: bold (the default font size 11), medium borders
// all round, centred vertically.
void HeaderCell(TQyrXlsWorkbook& ABook, TQyrXlsSheet& ASheet, int ARow, const QString& AText,
                const TCellFormat& AFormat)
{
    TQyrXlsStyle style;
    style.FontStyle = QyrXlsFont::Bold;
    style.Top = style.Left = style.Right = style.Bottom = TQyrXlsBorder::Medium;
    style.VAlign = TQyrXlsVAlign::Center;
    style.HAlign = AFormat.Align;
    style.Filled = true;
    style.FillColor = AFormat.Background;
    const int col = AppendText(ASheet, ARow, AText, ABook.StyleIndex(style));
    TQyrXlsRow& row = ASheet.Row(ARow);
    row.Cells[col].RowSpan = static_cast<uint8_t>(std::clamp(AFormat.RowSpan, 1, 255));
    if (AFormat.Width >= 0)
        ASheet.SetColWidth(col, AFormat.Width);
    QyrXls::SetSpan(row, col, std::max(AFormat.ColSpan, 1));
}

void EmptyCells(TQyrXlsSheet& ASheet, int ARow, int ACount)
{
    for (int i = 0; i < ACount; ++i)
        AppendText(ASheet, ARow, QString(), 0);
}

// A text as a currency amount for ordering: 0 when unreadable, at most 10000.
double SurchargeValue(const QString& AText)
{
    TQyrCurrency value;
    if (!TryStrToCurr(Trim(AText), value))
        return 0;
    return std::min(value.ToDouble(), 10000.0);
}

// "07" gives 7, while "07*" and "07 (1)" are refused, as are an empty text and a sign.
bool PlainNumber(const QString& AText, int& AValue)
{
    return !AText.isEmpty() && std::all_of(AText.begin(), AText.end(), [](QChar c) { return c.isDigit(); }) &&
           TryStrToInt(AText, AValue);
}

const std::array<const char*, 12> kMonthNames = {"Januar", "Februar", "M\u00e4rz",    "April",   "Mai",      "Juni",
                                                 "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

}  // namespace

// ===========================================================================
// Flight table

const QString TQyrFlugtabelle::NoWeeksText =
    QStringLiteral("Keine Wochen... sind denn die Flugkontingente korrekt angelegt?");

TQyrFlugtabelle::TQyrFlugtabelle(QString AVt, QString AVtc) : FVt(std::move(AVt)), FVtc(std::move(AVtc)) {}

// Expects "A" before "K": "S25" and then "W25" give "S25 / W25", while a later "A" would replace
// both.
void TQyrFlugtabelle::AddTitle(QChar AMark, const QString& AKuerzel)
{
    if (AMark == u'A')
        FTitle = AKuerzel;
    else
        FTitle += QStringLiteral(" / ") + AKuerzel;
}

void TQyrFlugtabelle::Add(const TQyrFlightRow& ARow, QChar AMark)
{
    // The key joins name and surcharge, so an airport with two surcharges has two blocks in the
    // table. The entry is made before the date is tested: an airport without a usable date still
    // gets a line, with empty days.
    TAirport& airport = FAirports[ARow.Name + u'|' + ARow.FlhZuschlag];
    airport.Name = ARow.Name;
    if (!(ARow.Ft > 0))
        return;
    QString note;
    if (!ARow.SozText.isEmpty()) {
        const QString text = ARow.SozWert + QStringLiteral(" - ") + ARow.SozText;
        // Equal notes share a number, given in order of first appearance; Build lists them below
        // the table under the same numbers.
        qsizetype n = FNotes.indexOf(text);
        if (n < 0) {
            FNotes << text;
            n = FNotes.size() - 1;
        }
        note = QStringLiteral("(%1)").arg(n + 1);
    }
    // DayOfWeek counts from Sunday (1); the digits of vt from Monday.
    const int weekday = (DayOfWeek(ARow.Ft) + 5) % 7 + 1;
    QString day = FormatDateTime(QStringLiteral("dd"), ARow.Ft);
    // Monday, DayOfWeek 2, gives (2 + 5) % 7 + 1 = 1, and Sunday, DayOfWeek 1, gives 7; a vt of
    // "67" therefore marks Saturdays and Sundays.
    if (FVt.contains(QChar(u'0' + weekday)))
        day += FVtc;
    if (!note.isEmpty())
        day += u' ' + note;
    // A key such as "25-06-2A" has fixed positions: 5 characters for year and month, 7 with the
    // week, then the mark. WeekBefore and Build cut it there, so a change of the format has to be
    // made in all of them.
    const QString week = FormatDateTime(QStringLiteral("yy-mm"), ARow.Ft) + u'-' +
                         QString::number(WeekOfMonth(ARow.Ft)) + AMark;
    airport.Zuschlag.insert(ARow.FlhZuschlag);
    airport.Wochen[week].insert(day);
    // The first row of a week sets its season surcharge; later rows with another value do not
    // change it.
    FWeeks.try_emplace(week, ARow.SaisonZuschlag);
}

int TQyrFlugtabelle::TAirport::RowCount() const
{
    size_t rows = 1;
    for (const auto& [key, days] : Wochen)
        rows = std::max(rows, days.size());
    return static_cast<int>(rows);
}

QString TQyrFlugtabelle::TAirport::Aufpreis() const
{
    QStringList parts;
    for (const QString& z : Zuschlag)
        parts << QStringLiteral("\u20ac ") + z;
    return parts.join(QStringLiteral(" / "));
}

// Takes the week's days over all airports. Days with a mark or note are passed over; with no plain
// day left AMin stays above AMax, which WeekBefore reads as unknown.
void TQyrFlugtabelle::DayRange(const QString& AKey, int& AMin, int& AMax) const
{
    AMin = std::numeric_limits<int>::max();
    AMax = std::numeric_limits<int>::min();
    for (const auto& [key, airport] : FAirports) {
        const auto week = airport.Wochen.find(AKey);
        if (week == airport.Wochen.end())
            continue;
        for (const QString& day : week->second) {
            int n = 0;
            if (PlainNumber(day, n)) {
                AMin = std::min(AMin, n);
                AMax = std::max(AMax, n);
            }
        }
    }
}

// Weeks go by year, month and week of the month; the same week of both
// tables goes by its days when they do not overlap, else "A" first.
bool TQyrFlugtabelle::WeekBefore(const QString& AKey1, const QString& AKey2) const
{
    const int c = QStringView(AKey1).left(7).compare(QStringView(AKey2).left(7));
    if (c != 0)
        return c < 0;
    if (AKey1 == AKey2)
        return false;
    int min1 = 0, max1 = 0, min2 = 0, max2 = 0;
    DayRange(AKey1, min1, max1);
    DayRange(AKey2, min2, max2);
    // With days 12 to 14 in "25-06-2A" and 9 to 10 in "25-06-2K", 10 < 12 puts the "K" week first;
    // overlapping or unknown ranges fall through to the marks.
    const bool known = min1 <= max1 && min2 <= max2;
    if (known && max1 < min2)
        return true;
    if (known && max2 < min1)
        return false;
    return AKey1.mid(7) < AKey2.mid(7);
}

QStringList TQyrFlugtabelle::OrderedWeeks() const
{
    QStringList keys;
    for (const auto& [key, saison] : FWeeks)
        keys << key;
    std::stable_sort(keys.begin(), keys.end(),
                     [this](const QString& A, const QString& B) { return WeekBefore(A, B); });
    return keys;
}

QStringList TQyrFlugtabelle::OrderedAirports() const
{
    // The smallest surcharge of each airport name keeps its blocks together.
    std::map<QString, double> least;
    for (const auto& [key, airport] : FAirports) {
        for (const QString& z : airport.Zuschlag) {
            const double v = SurchargeValue(z);
            auto it = least.find(airport.Name);
            if (it == least.end() || v < it->second)
                least[airport.Name] = v;
        }
        least.try_emplace(airport.Name, 0.0);
    }
    QStringList keys;
    for (const auto& [key, airport] : FAirports)
        keys << key;
    // Differences under half a cent count as equal, and then the keys decide. A key begins with
    // the airport's name, so blocks of one name follow each other.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& A, const QString& B) {
        const double a = least[FAirports.at(A).Name];
        const double b = least[FAirports.at(B).Name];
        if (std::fabs(a - b) >= 0.005)
            return a < b;
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    return keys;
}

// Rows from the top: title, a gap, headings, one block per airport, season surcharges, footer. The
// headings, blocks and surcharges walk the same weeks list, which keeps their columns aligned.
std::unique_ptr<TQyrXlsWorkbook> TQyrFlugtabelle::Build(const QStringList& AFooter) const
{
    auto book = std::make_unique<TQyrXlsWorkbook>();
    TQyrXlsSheet& sheet = book->Sheet(book->AddSheet(QStringLiteral("Tabelle")));
    const QStringList weeks = OrderedWeeks();

    AppendText(sheet, 0, FTitle, 0);
    sheet.RowAt(1);
    int r = 2;
    sheet.RowAt(r).HeightPx = 40;
    HeaderCell(*book, sheet, r, QStringLiteral("Flughafen"), {160});
    HeaderCell(*book, sheet, r, QStringLiteral("Aufpreis"), {80});
    // One heading spans the neighbouring weeks of a month, "A" and "K" alike: 25-05-4A, 25-06-1A
    // and 25-06-1K give spans of 1 and 2. j moves at least one past i, so the loop ends.
    for (qsizetype i = 0; i < weeks.size();) {
        qsizetype j = i;
        while (j < weeks.size() && weeks[j].left(5) == weeks[i].left(5))
            ++j;
        const TDateTime first = StrToDateDef(
            QStringLiteral("01.%1.%2").arg(weeks[i].mid(3, 2), weeks[i].left(2)), 0);
        HeaderCell(*book, sheet, r, FormatDateTime(QStringLiteral("mmmm yy"), first), {40, int(j - i)});
        i = j;
    }

    for (const QString& key : OrderedAirports()) {
        const TAirport& airport = FAirports.at(key);
        const int rows = airport.RowCount();
        ++r;
        sheet.RowAt(r).HeightPx = 24;
        HeaderCell(*book, sheet, r, airport.Name, {160, 1, rows});
        HeaderCell(*book, sheet, r, airport.Aufpreis(), {80, 1, rows});
        for (int k = 0; k < rows; ++k) {
            // The name and surcharge cells of the block's first line reach down over these rows.
            // Without the two empty cells the days would start in column 0.
            if (k > 0)
                EmptyCells(sheet, r + k, 2);
            for (const QString& week : weeks) {
                const auto days = airport.Wochen.find(week);
                QString text;
                if (days != airport.Wochen.end() && k < static_cast<int>(days->second.size()))
                    text = *std::next(days->second.begin(), k);
                TCellFormat format{40};
                format.Background = week.endsWith(u'K') ? kYellow : kWhite;
                HeaderCell(*book, sheet, r + k, text, format);
            }
        }
        // r now stands on the block's last row: a block of 3 lines from row 3 leaves 5, and the
        // next starts at 6.
        r += rows - 1;
    }

    ++r;
    sheet.RowAt(r).HeightPx = 24;
    TCellFormat season{160};
    season.Background = kButtonFace;
    HeaderCell(*book, sheet, r, QStringLiteral("Saisonzuschlag"), season);
    season.Width = 80;
    HeaderCell(*book, sheet, r, QString(), season);
    // Neighbouring weeks with an equal surcharge share a cell, across months too: 0, 0, 25 gives
    // spans of 2 and 1.
    for (qsizetype i = 0; i < weeks.size();) {
        const int value = FWeeks.at(weeks[i]);
        qsizetype j = i;
        while (j < weeks.size() && FWeeks.at(weeks[j]) == value)
            ++j;
        season.Width = 40;
        season.ColSpan = int(j - i);
        HeaderCell(*book, sheet, r, QString::number(value), season);
        i = j;
    }

    QStringList footer = AFooter;
    for (qsizetype n = 0; n < FNotes.size(); ++n)
        footer << QStringLiteral("(%1) ").arg(n + 1) + FNotes[n];
    for (const QString& line : footer) {
        ++r;
        sheet.RowAt(r).HeightPx = 24;
        TCellFormat format{160, kFooterSpan};
        format.Align = TQyrXlsHAlign::Left;
        HeaderCell(*book, sheet, r, line, format);
    }
    return book;
}

// ===========================================================================
// Bus table

QString TQyrBusroutenTabelle::Add(const TQyrBusRow& ARow)
{
    // The checks come before anything is stored, so a refused row leaves no trace. Build needs
    // both ranges: the month picks from kMonthNames, and the region indexes its ten counters.
    int monat = 0;
    if (!TryStrToInt(ARow.Monat, monat) || monat < 1 || monat > 12)
        return QStringLiteral("month %1 is outside 1 to 12").arg(ARow.Monat);
    if (ARow.Plz < 0 || ARow.Plz > 9)
        return QStringLiteral("postal region %1 is outside 0 to 9").arg(ARow.Plz);
    // The surcharge is in the key, so a month with two surcharges gets two column groups.
    TMonth& month = FMonths[ARow.Jahr + QStringLiteral(" - ") + ARow.Monat + QStringLiteral(" - ") + ARow.Sz];
    month.Jahr = ARow.Jahr;
    month.Monat = ARow.Monat;
    month.Zuschlag = ARow.Sz;
    month.MinTag = std::min(month.MinTag, StrToIntDef(ARow.Tag, month.MinTag));
    month.Plz.push_back({QString::number(ARow.Plz) + QStringLiteral(" - ") + ARow.Tag, {ARow.Plz, ARow.Tag, ARow.Cnt}});
    FDates[ARow.Jahr + ARow.Monat + ARow.Tag] = {ARow.Jahr, ARow.Monat, ARow.Tag};
    QString& stops = FStops[ARow.Plz];
    // A new stop is added behind ", ", so the list starts with two characters that Build cuts off:
    // ", Ulm, Bonn" becomes "Ulm, Bonn".
    for (const QString& part : ARow.Hoz.split(u',')) {
        const QString stop = Trim(part);
        if (!stop.isEmpty() && !stops.contains(stop))
            stops += QStringLiteral(", ") + stop;
    }
    return QString();
}

// Row 0 holds the headings, rows 1 to 10 the postal regions 0 to 9, row 11 the surcharges, and the
// dates follow from row 14. A month takes the same number of columns in each of the first twelve
// rows.
std::unique_ptr<TQyrXlsWorkbook> TQyrBusroutenTabelle::Build() const
{
    auto book = std::make_unique<TQyrXlsWorkbook>();
    TQyrXlsSheet& sheet = book->Sheet(book->AddSheet(QStringLiteral("Tabelle")));

    struct TColumn
    {
        const TMonth* Month;
        int Cells;
        std::vector<std::pair<QString, TDay>> Days;   // sorted, at least min bookings
    };
    std::vector<TColumn> months;
    for (const auto& [key, month] : FMonths) {
        TColumn column{&month, 0, {}};
        std::array<int, 10> perRegion{};
        for (const auto& entry : month.Plz)
            if (entry.second.Count >= FMin) {
                column.Days.push_back(entry);
                // The region with the most days sets the month's width: 2 days in region 3 and 4
                // in region 5 give 4 columns.
                column.Cells = std::max(column.Cells, ++perRegion[entry.second.Plz]);
            }
        std::stable_sort(column.Days.begin(), column.Days.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
        // A month without a day to show still gets its column.
        column.Cells = std::max(column.Cells, 1);
        months.push_back(std::move(column));
    }
    // Year and month compare as text. Groups of one month with different surcharges go by their
    // earliest day, which also counts days that FMin leaves out.
    std::stable_sort(months.begin(), months.end(), [](const TColumn& A, const TColumn& B) {
        if (A.Month->Jahr != B.Month->Jahr)
            return A.Month->Jahr < B.Month->Jahr;
        if (A.Month->Monat != B.Month->Monat)
            return A.Month->Monat < B.Month->Monat;
        return A.Month->MinTag < B.Month->MinTag;
    });

    TQyrXlsStyle framed;
    framed.Top = framed.Left = framed.Right = framed.Bottom = TQyrXlsBorder::Medium;
    const uint32_t frame = book->StyleIndex(framed);
    framed.HAlign = TQyrXlsHAlign::Center;
    const uint32_t centred = book->StyleIndex(framed);
    auto cell = [&](int ARow, const QString& AText, uint32_t AStyle, int ASpan = 1, double AWidth = -1) {
        const int col = AppendText(sheet, ARow, AText, AStyle);
        if (AWidth >= 0)
            sheet.SetColWidth(col, AWidth);
        QyrXls::SetSpan(sheet.Row(ARow), col, ASpan);
    };

    cell(0, QStringLiteral("Reisemonat"), frame, 1, 150);
    cell(0, QStringLiteral("Halteortzuschlag"), frame, 1, 150);
    for (const TColumn& m : months) {
        const QString name = QString::fromUtf8(kMonthNames[StrToIntDef(m.Month->Monat, 1) - 1]);
        cell(0, name + u' ' + m.Month->Jahr, centred, m.Cells);
    }
    for (int plz = 0; plz <= 9; ++plz) {
        const int r = plz + 1;
        cell(r, QStringLiteral("PLZ %1").arg(plz), 0);
        cell(r, FStops[plz].mid(2), 0);
        for (const TColumn& m : months) {
            int n = 0;
            for (const auto& [key, day] : m.Days) {
                if (day.Plz != plz)
                    continue;
                // With FZ at 5, day 12 shows as "12*" for a count of 5 and as "12" for 6.
                cell(r, day.Count <= FZ ? day.Tag + u'*' : day.Tag, centred, 1, 50);
                ++n;
            }
            // Fills the month up to its width, with 2 empty cells when the region has 2 days of 4,
            // so that the next month starts in its own column.
            for (; n < m.Cells; ++n)
                cell(r, QString(), centred, 1, 50);
        }
    }
    const int surcharge = 11;
    cell(surcharge, QStringLiteral("Saisonzuschlag [\u20ac]"), 0);
    cell(surcharge, QString(), 0);
    for (const TColumn& m : months)
        cell(surcharge, m.Month->Zuschlag, centred, m.Cells);

    TQyrXlsStyle dateStyle;
    dateStyle.NumFormat = QyrXls::NumFormatFor(TQyrXlsCellKind::Date, 0);
    const uint32_t dateIndex = book->StyleIndex(dateStyle);
    int r = surcharge + 2;
    for (const auto& [key, parts] : FDates) {
        ++r;
        TQyrXlsCell& date = QyrXls::CellAt(sheet.RowAt(r), 0);
        TDateTime value = 0;
        // The year is expected in two digits: 25, 6 and 12 make "12.6.2025". What does not parse
        // as a date is kept as text.
        if (TryStrToDate(QStringLiteral("%1.%2.20%3").arg(parts[2], parts[1], parts[0]), value)) {
            date.Kind = TQyrXlsCellKind::Date;
            date.Number = value;
            date.Style = dateIndex;
        } else {
            date.Kind = TQyrXlsCellKind::Text;
            date.Text = QStringLiteral("%1.%2.20%3").arg(parts[2], parts[1], parts[0]);
        }
    }
    return book;
}
