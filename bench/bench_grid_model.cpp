// The grid model on 100,000 rows of 10 columns (text, currency, date and
// lookup columns): fill while loading, sort by a two-entry stack (currency,
// then text), filter with PartCi and Between. The same steps run on the same
// data in two references: std::vector<QStringList> with std::stable_sort and
// QCollator and a plain filter loop (the floor), and QStandardItemModel with
// QSortFilterProxyModel.
//   bench_grid_model [ROWS] [ROUNDS] [ours]   ("ours": only the grid model, for profiling)
// Prints per step the best time of ROUNDS for each, the ratios floor/ours
// and proxy/ours (above 1: ours is faster), the heap each structure holds
// after its fill, and the first and last keys after the sort and the
// filtered count, so the results can be compared as well as the speed.

#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/QyrComboHelper.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
// Measures each structure in a scope of its own within a round, so that one is freed before the
// next is built. The texts come from a hash of row and column, so each structure gets the same
// cells without a shared table. Every scope keeps the same order: heap reading, timed fill,
// untimed sort by text, timed sort by currency, keys of the first and last row, timed filter. The
// keys have to be read before the filter, which hides rows in the grid and the proxy. main keeps
// the best times and the last round's results and compares those results at the end.
constexpr int Columns = 10;
// Column kinds: 0 text, 1 currency, 2 date, 3 lookup, then again.
const TQyrPageCellType Types[Columns] = {
    TQyrPageCellType::ctText, TQyrPageCellType::ctCurr, TQyrPageCellType::ctDate, TQyrPageCellType::ctLookup,
    TQyrPageCellType::ctText, TQyrPageCellType::ctCurr, TQyrPageCellType::ctDate, TQyrPageCellType::ctLookup,
    TQyrPageCellType::ctText, TQyrPageCellType::ctCurr};
constexpr int TextCol = 0;
constexpr int CurrCol = 1;
const char* const Syllables[] = {"ab", "mü", "ka", "to", "ri", "Sa", "el", "Ön", "bu", "ne", "Xa", "ze"};

// Depends only on its arguments, so all fills and rounds see equal data. The products wrap modulo
// 2^32, and the shifts carry high bits into the low ones, which the remainders in CellText depend
// on. ACol + 1 keeps column 0 from dropping out of the mix.
quint32 Hash(int ARow, int ACol)
{
    quint32 x = quint32(ARow) * 2654435761u ^ quint32(ACol + 1) * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x;
}

// A new text for the cell every time it is asked for.
QString CellText(int ARow, int ACol)
{
    const quint32 h = Hash(ARow, ACol);
    switch (ACol % 4) {
    // Three syllables, picked from the hash shifted by 0, 4 and 8 bits; % 12 must match the number
    // of entries in Syllables.
    case 0: {
        QString s;
        for (int i = 0; i < 3; ++i)
            s += QString::fromUtf8(Syllables[(h >> (i * 4)) % 12]);
        return s;
    }
    case 1:
        // Both parts come from the same hash, so the cents repeat the last two digits of the whole
        // part: h = 1234567 gives 4567 and 67, hence "4567,67". The padding keeps two decimals, as
        // in "3007,07".
        return QStringLiteral("%1,%2").arg(h % 5000).arg(h % 100, 2, 10, QLatin1Char('0'));
    case 2:
        // Days stop at 28, so every month gives a valid date; the years run from 2000 to 2024.
        return QStringLiteral("%1.%2.%3").arg(1 + h % 28, 2, 10, QLatin1Char('0')).arg(1 + (h >> 5) % 12, 2, 10,
                                                                                      QLatin1Char('0')).arg(2000 + (h >> 9) % 25);
    default:
        // Gives K0 to K49, the same keys main puts into the lookup helper.
        return QStringLiteral("K%1").arg(h % 50);
    }
}

size_t HeapInUse()
{
    // glibc counts large blocks that it maps directly in hblkhd, not in uordblks; without the sum,
    // big arrays such as the floor's row vector could be missed.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

QCollator& Collator()
{
    // Built once, on the first call. For the references that call falls in the untimed sort by
    // text, so the setup stays out of the timed sort.
    static QCollator c = [] {
        QCollator r(QLocale(QLocale::German, QLocale::Germany));
        r.setCaseSensitivity(Qt::CaseInsensitive);
        return r;
    }();
    return c;
}

qint64 Curr(const QString& AText)
{
    // Text that doesn't convert counts as a default TQyrCurrency, so the sorts need no error path;
    // the filters use TryStrToCurr instead and reject such a row.
    return StrToCurrDef(AText, TQyrCurrency()).Raw();
}

// The filter of every structure: PartCi "ab" on the text column, Between 1000 and 3000 on the currency column.
const QString FilterPart = QStringLiteral("ab");
// Raw() counts ten-thousandths, so 1000 becomes 10,000,000. Both bounds are inclusive and must
// match wert_1 and wert_2 in the grid's filter statement.
const qint64 FilterLow = 1000 * 10000LL;
const qint64 FilterHigh = 3000 * 10000LL;

bool FloorAccepts(const QStringList& ARow)
{
    // FilterPart has to be lower case, since only the cell text is lowered here. A match may span
    // two syllables: "Xa" + "bu" + "ne" becomes "xabune", which contains "ab". Testing the text
    // first saves the currency conversion for rows that fail.
    if (!LowerCase(ARow[TextCol]).contains(FilterPart))
        return false;
    TQyrCurrency v;
    if (!TryStrToCurr(ARow[CurrCol], v))
        return false;
    return v.Raw() >= FilterLow && v.Raw() <= FilterHigh;
}

bool FloorLess(const QStringList& A, const QStringList& B)
{
    const qint64 a = Curr(A[CurrCol]), b = Curr(B[CurrCol]);
    if (a != b)
        return a < b;
    return Collator().compare(A[TextCol], B[TextCol]) < 0;
}

class TProxy : public QSortFilterProxyModel
{
public:
    bool Filtering = false;

protected:
    // Compares a single column. The order by text among equal amounts comes from the earlier
    // sort(TextCol), which the proxy's stable sort preserves.
    bool lessThan(const QModelIndex& A, const QModelIndex& B) const override
    {
        const QString a = A.data().toString(), b = B.data().toString();
        if (A.column() == CurrCol)
            return Curr(a) < Curr(b);
        return Collator().compare(a, b) < 0;
    }
    bool filterAcceptsRow(int ARow, const QModelIndex& AParent) const override
    {
        // While this is off every row passes, so the sorts work on the full data; main turns it on
        // only for the filter step.
        if (!Filtering)
            return true;
        // ARow is a row of the source model, so the cells are read there and not through the
        // proxy's own sorted indexes.
        const QString text = sourceModel()->index(ARow, TextCol, AParent).data().toString();
        if (!LowerCase(text).contains(FilterPart))
            return false;
        TQyrCurrency v;
        if (!TryStrToCurr(sourceModel()->index(ARow, CurrCol, AParent).data().toString(), v))
            return false;
        return v.Raw() >= FilterLow && v.Raw() <= FilterHigh;
    }
};

struct TStep
{
    // The huge start values let std::min take the first measured time.
    double Ours = 1e30, Floor = 1e30, Proxy = 1e30;
};

double Seconds(const std::function<void()>& AWork)
{
    QElapsedTimer t;
    t.start();
    AWork();
    return double(t.nsecsElapsed()) / 1e9;
}

QString Key(const QString& AText, const QString& ACurr)
{
    return ACurr + QStringLiteral(" / ") + AText;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The first and last rows are read after each sort, so ROWS must be at least 1; ROUNDS must be
    // at least 1 for any time to be recorded.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const bool oursOnly = argc > 3 && QByteArray(argv[3]) == "ours";
    // Declared outside the rounds because the columns keep a pointer to it. The texts run against
    // the keys: K0 goes with "Eintrag 49", K49 with "Eintrag 0".
    TQyrComboHelper lookup;
    for (int i = 0; i < 50; ++i)
        lookup.AddGuidItem(QStringLiteral("Eintrag %1").arg(49 - i), QStringLiteral("K%1").arg(i));

    TStep fill, sort, filter;
    size_t oursHeap = 0, floorHeap = 0, proxyHeap = 0;
    QString oursFirst, oursLast, floorFirst, floorLast, proxyFirst, proxyLast;
    int oursCount = 0, floorCount = 0, proxyCount = 0;

    for (int round = 0; round < rounds; ++round) {
        // --- ours -----------------------------------------------------------------
        {
            const size_t before = HeapInUse();
            auto page = std::make_unique<TQyrPage>();
            TQyrPageSegment* seg = page->PrimaryDivs()->Add()->Categories()->Add()->Segments()->Add();
            seg->SetSegmentType(TQyrPageSegmentType::stGrid);
            TQyrSimpleGrid* grid = seg->Grid();
            for (int c = 0; c < Columns; ++c) {
                TQyrSgColumn* col = grid->Columns()->AddColumn(QStringLiteral("f%1").arg(c), QStringLiteral("C%1").arg(c),
                                                               QString(), false, true, 80, 0);
                col->SetCellType(Types[c]);
                if (Types[c] == TQyrPageCellType::ctLookup)
                    col->CellLookupHelper = &lookup;
            }
            // Making the texts is part of the timed work here and in both references, which adds
            // the same cost to each fill and draws the ratios towards 1.
            fill.Ours = std::min(fill.Ours, Seconds([&] {
                seg->IsDataLoading = true;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < Columns; ++c)
                        grid->GetDataCells(c, r)->SetTextChange(CellText(r, c));
                seg->IsDataLoading = false;
            }));
            // Read before any sort or filter, so their bookkeeping doesn't count; the page and its
            // columns do, as they were created after the first reading.
            if (round == 0)
                oursHeap = HeapInUse() - before;
            // The text entry goes in first and untimed; the timed call then adds currency, which
            // becomes the leading key with text deciding ties. FloorLess sorts both ascending, and
            // the comparison at the end holds sdDown to that order.
            grid->Columns()->AddSortStack(TextCol, TQyrSortDirection::sdDown);
            sort.Ours = std::min(sort.Ours, Seconds([&] { grid->Columns()->AddSortStack(CurrCol, TQyrSortDirection::sdDown); }));
            oursFirst = Key(grid->DisplayRow(0)->GetCell(TextCol)->Text(), grid->DisplayRow(0)->GetCell(CurrCol)->Text());
            oursLast = Key(grid->DisplayRow(rows - 1)->GetCell(TextCol)->Text(),
                           grid->DisplayRow(rows - 1)->GetCell(CurrCol)->Text());
            // The section names C0 and C1 are the second argument given to AddColumn above.
            const QString statement = QStringLiteral("[C0]\nfilter=PartCi\nwert_1=%1\n[C1]\nfilter=Between\nwert_1=1000\nwert_2=3000\n")
                                          .arg(FilterPart);
            filter.Ours = std::min(filter.Ours, Seconds([&] { grid->SetFilterStatement(statement); }));
            oursCount = grid->RowCount(TQyrGridRowType::rtDisplayData);
        }
        if (oursOnly)
            continue;
        // --- floor ------------------------------------------------------------------
        {
            const size_t before = HeapInUse();
            std::vector<QStringList> data;
            fill.Floor = std::min(fill.Floor, Seconds([&] {
                data.reserve(size_t(rows));
                for (int r = 0; r < rows; ++r) {
                    QStringList row;
                    row.reserve(Columns);
                    for (int c = 0; c < Columns; ++c)
                        row.append(CellText(r, c));
                    data.push_back(std::move(row));
                }
            }));
            if (round == 0)
                floorHeap = HeapInUse() - before;
            // Mirrors the grid's first stack entry, so the timed sort also starts from rows
            // already in text order.
            std::stable_sort(data.begin(), data.end(), [](const QStringList& A, const QStringList& B) {
                return Collator().compare(A[TextCol], B[TextCol]) < 0;
            });
            sort.Floor = std::min(sort.Floor, Seconds([&] { std::stable_sort(data.begin(), data.end(), FloorLess); }));
            floorFirst = Key(data.front()[TextCol], data.front()[CurrCol]);
            floorLast = Key(data.back()[TextCol], data.back()[CurrCol]);
            // Holds pointers into data, which must not be sorted or resized while they are in use.
            std::vector<const QStringList*> shown;
            filter.Floor = std::min(filter.Floor, Seconds([&] {
                shown.clear();
                for (const QStringList& row : data)
                    if (FloorAccepts(row))
                        shown.push_back(&row);
            }));
            floorCount = int(shown.size());
        }
        // --- proxy model ------------------------------------------------------------------
        {
            const size_t before = HeapInUse();
            QStandardItemModel model;
            fill.Proxy = std::min(fill.Proxy, Seconds([&] {
                model.setColumnCount(Columns);
                for (int r = 0; r < rows; ++r) {
                    QList<QStandardItem*> items;
                    items.reserve(Columns);
                    for (int c = 0; c < Columns; ++c)
                        items.append(new QStandardItem(CellText(r, c)));
                    // The model takes ownership of the items here and frees them when it goes out
                    // of scope.
                    model.appendRow(items);
                }
            }));
            if (round == 0)
                proxyHeap = HeapInUse() - before;
            // Declared after the model so that it is destroyed first, while its source still
            // exists.
            TProxy proxy;
            proxy.setSourceModel(&model);
            proxy.sort(TextCol);
            sort.Proxy = std::min(sort.Proxy, Seconds([&] { proxy.sort(CurrCol); }));
            proxyFirst = Key(proxy.index(0, TextCol).data().toString(), proxy.index(0, CurrCol).data().toString());
            proxyLast = Key(proxy.index(rows - 1, TextCol).data().toString(),
                            proxy.index(rows - 1, CurrCol).data().toString());
            filter.Proxy = std::min(filter.Proxy, Seconds([&] {
                // The flag alone changes nothing: invalidate() discards the old row mapping, and
                // rowCount() inside the timed work ensures the new one is built before the clock
                // stops. That rebuild also sorts the accepted rows again, so the proxy's filter
                // time includes it.
                proxy.Filtering = true;
                proxy.invalidate();
                proxyCount = proxy.rowCount();
            }));
        }
    }

    // No reference ran, so there is nothing to compare and the exit code is 0.
    if (oursOnly) {
        std::printf("ours: fill %.4f s, sort %.4f s, filter %.4f s, heap %.1f MB, filtered %d\n", fill.Ours, sort.Ours,
                    filter.Ours, oursHeap / 1048576.0, oursCount);
        return 0;
    }
    std::printf("bench_grid_model: %d rows x %d columns, best of %d\n", rows, Columns, rounds);
    std::printf("%-7s %10s %10s %10s %12s %12s\n", "step", "ours_s", "floor_s", "proxy_s", "floor/ours", "proxy/ours");
    for (const auto& [name, s] : {std::pair<const char*, TStep>{"fill", fill}, {"sort", sort}, {"filter", filter}})
        std::printf("%-7s %10.4f %10.4f %10.4f %12.2f %12.2f\n", name, s.Ours, s.Floor, s.Proxy, s.Floor / s.Ours,
                    s.Proxy / s.Ours);
    std::printf("heap_mb ours=%.1f floor=%.1f proxy=%.1f ours/floor=%.2f\n", oursHeap / 1048576.0,
                floorHeap / 1048576.0, proxyHeap / 1048576.0, double(oursHeap) / double(floorHeap));
    std::printf("sorted first: ours=\"%s\" floor=\"%s\" proxy=\"%s\"\n", qPrintable(oursFirst), qPrintable(floorFirst),
                qPrintable(proxyFirst));
    std::printf("sorted last:  ours=\"%s\" floor=\"%s\" proxy=\"%s\"\n", qPrintable(oursLast), qPrintable(floorLast),
                qPrintable(proxyLast));
    std::printf("filtered: ours=%d floor=%d proxy=%d\n", oursCount, floorCount, proxyCount);
    // Compares only the two end keys and the filtered count, so a difference in the middle of the
    // sorted rows would not show.
    const bool same = oursFirst == floorFirst && oursLast == floorLast && oursCount == floorCount &&
                      proxyCount == floorCount && proxyFirst == floorFirst && proxyLast == floorLast;
    std::printf("results agree: %s\n", same ? "yes" : "NO");
    // The exit code lets a calling script notice a disagreement without parsing the output.
    return same ? 0 : 1;
}
