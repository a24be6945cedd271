/*
 * Sorts positions and leaves the rows where they are. QyrSortOrder reads the stack, lets Prepare
 * turn the cells of each named column into comparable values once, and then runs a stable sort
 * whose comparison asks CompareAt entry by entry. Converting up front keeps text parsing and
 * collation out of the comparisons.
 */
#include "pages/QyrGridSort.h"

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "pages/QyrSimpleGrid.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {
enum class TKind : uint8_t { Number, Date, Text };

// One stack entry's values, precomputed per row.
struct TSortColumn
{
    TKind Kind = TKind::Text;
    bool Descending = false;
    // Kind decides which vectors are filled, one element per row: Numbers, Dates, or Texts
    // together with Keys. The others stay empty, so CompareAt must go by Kind.
    std::vector<qint64> Numbers;
    std::vector<double> Dates;
    std::vector<QString> Texts;
    // Optional because a QCollatorSortKey has no default constructor and the vector is sized
    // before the keys are made.
    std::vector<std::optional<QCollatorSortKey>> Keys;
};

QCollator& SortCollator()
{
    // Set up on first use in a thread and then reused for every key.
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int Sign(double AValue)
{
    return AValue > 0 ? 1 : AValue < 0 ? -1 : 0;
}

// Close dates are rounded to whole seconds so that floating-point noise does not part equal times:
// a difference of 0.000001 days is 0.09 seconds and counts as equal, 0.00001 days is 0.86 seconds
// and does not.
int CompareDates(double A, double B)
{
    const double days = A - B;
    if (std::fabs(days) < 2)
        return Sign(std::round(days * 86400.0));
    return Sign(days);
}

int CompareAt(const TSortColumn& AColumn, size_t A, size_t B)
{
    switch (AColumn.Kind) {
    case TKind::Number: {
        const qint64 a = AColumn.Numbers[A], b = AColumn.Numbers[B];
        return a < b ? -1 : a > b ? 1 : 0;
    }
    case TKind::Date:
        return CompareDates(AColumn.Dates[A], AColumn.Dates[B]);
    case TKind::Text: {
        const int r = AColumn.Keys[A]->compare(*AColumn.Keys[B]);
        if (r != 0)
            return r < 0 ? -1 : 1;
        // Texts the collation holds equal get a second comparison before they count as a tie.
        return CompareText(AColumn.Texts[A], AColumn.Texts[B]);
    }
    }
    return 0;
}

TSortColumn Prepare(const std::vector<TQyrSgRow*>& ARows, const TQyrSgColumn& AColumn, bool ADescending)
{
    using namespace QyrPageCellType;
    TSortColumn sc;
    sc.Descending = ADescending;
    const TQyrPageCellType type = AColumn.CellType();
    const bool lookup = type == ctLookup || type == ctLookupLive || type == ctLookupStatus;
    sc.Kind = IsNumericCellType(type) ? TKind::Number : IsDateCellType(type) ? TKind::Date : TKind::Text;
    const size_t n = ARows.size();
    auto textOf = [&](size_t i) {
        // A row without a cell in this column sorts as empty text, or as 0 in number and date
        // columns.
        const TQyrSgCell* cell = ARows[i]->PeekCell(AColumn.Index());
        return !cell ? QString() : lookup ? cell->GetDisplayText(false) : cell->Text();
    };
    switch (sc.Kind) {
    case TKind::Number:
        sc.Numbers.resize(n);
        for (size_t i = 0; i < n; ++i)
            sc.Numbers[i] = StrToCurrDef(textOf(i), TQyrCurrency()).Raw();
        break;
    case TKind::Date:
        sc.Dates.resize(n);
        for (size_t i = 0; i < n; ++i)
            sc.Dates[i] = StrToDateTimeDef(textOf(i), 0);
        break;
    case TKind::Text:
        sc.Texts.resize(n);
        sc.Keys.resize(n);
        for (size_t i = 0; i < n; ++i) {
            sc.Texts[i] = textOf(i);
            sc.Keys[i].emplace(SortCollator().sortKey(sc.Texts[i]));
        }
        break;
    }
    return sc;
}
} // namespace

std::vector<size_t> QyrSortOrder(const std::vector<TQyrSgRow*>& ARows, const TQyrSgColumns& AColumns,
                                 const QStringList& AStack)
{
    std::vector<size_t> order(ARows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<TSortColumn> entries;
    for (const QString& entry : AStack) {
        // "2=U" means column 2, descending; anything but a capital "U" after the sign sorts
        // ascending. Entries without a valid column number are skipped.
        bool ok = false;
        const int ix = entry.section(u'=', 0, 0).toInt(&ok);
        const TQyrSgColumn* col = ok ? AColumns.ItemOrNull(ix) : nullptr;
        if (col)
            entries.push_back(Prepare(ARows, *col, entry.section(u'=', 1).startsWith(u'U')));
    }
    if (entries.empty() || ARows.size() < 2)
        return order;
    std::stable_sort(order.begin(), order.end(), [&entries](size_t A, size_t B) {
        for (const TSortColumn& e : entries) {
            const int r = CompareAt(e, A, B);
            // Descending turns the test round instead of reversing the result, so tied rows keep
            // their order both ways. A full tie must return false, as std::stable_sort requires of
            // its comparison.
            if (r != 0)
                return e.Descending ? r > 0 : r < 0;
        }
        return false;
    });
    return order;
}
