// #grd_data against the floor of a raw QSqlQuery loop on the same connection
// that reads every field as text, on SQLite and, when QYR_TEST_PG and
// QYR_TEST_MYSQL name servers, PostgreSQL and MariaDB:
//  - q=sql over ROWS rows x 10 text columns (goal: at least 0.5x the floor);
//  - q=join over ROWS rows in ROWS/5 groups (goal: at least 0.4x the floor);
//  - the heap the filled grid keeps against the bytes of its texts (goal:
//    at most 3x).
// Each side runs ROUNDS times, alternating; medians of CPU time count.
//   bench_griddata [ROWS] [ROUNDS]

#include "bench/QyrBenchScriptRoot.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageCategory.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/data/SysTablesTestEnv.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

class TBenchRoot : public TQyrBenchScriptRoot
{
public:
    using TQyrBenchScriptRoot::TQyrBenchScriptRoot;
    // A fresh page with one grid segment of ten text columns c0..c9 (the
    // first of a join grid is the key, the others join their texts).
    TQyrSimpleGrid* NewGrid()
    {
        Must(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C"));
        TQyrPageSegment* seg =
            Frm().Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
        seg->SetSegmentType(TQyrPageSegmentType::stGrid);
        Frm().SetLastSeg(seg);
        for (int c = 0; c < 10; ++c)
            seg->Grid()->Columns()->AddColumn(QStringLiteral("c%1").arg(c), QStringLiteral("C%1").arg(c), QString(),
                                              false, true, 100, 0);
        return seg->Grid();
    }
    void Fill(const QString& ACode) { Must(ACode); }
};

void BenchDatabase(TTestDb ADb, int ARows, int ARounds)
{
    if (!QyrBenchDbReady(ADb))
        return;
    qyrtest::SysTablesEnv env(ADb);
    QString columns;
    for (int c = 0; c < 10; ++c)
        columns += QStringLiteral(", c%1 varchar(30)").arg(c);
    env.Exec(QStringLiteral("create table gbench (id integer primary key") + columns + u')');
    QyrBenchInsertRows(env.Con(), QStringLiteral("insert into gbench values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), ARows,
                       [](QSqlQuery& AIns, int r) {
                           AIns.bindValue(0, r);
                           // The key groups five rows; the other texts vary per row.
                           AIns.bindValue(1, QStringLiteral("group %1").arg(r / 5, 6, 10, QLatin1Char('0')));
                           for (int c = 1; c < 10; ++c)
                               AIns.bindValue(c + 1, QStringLiteral("text %1 of row %2").arg(c).arg(r));
                       });
    const QString select = QStringLiteral("select c0, c1, c2, c3, c4, c5, c6, c7, c8, c9 from gbench order by id");

    TBenchRoot root(env.dm.get());
    std::vector<double> raw, fill, rawJoin, join;
    size_t kept = 0;
    qint64 textBytes = 0;
    for (int round = 0; round < ARounds; ++round) {
        double t = QyrBenchCpuSeconds();
        QyrBenchRawRead(env.Con(), select);
        raw.push_back(QyrBenchCpuSeconds() - t);

        TQyrSimpleGrid* grid = root.NewGrid();
        const size_t before = HeapInUse();
        t = QyrBenchCpuSeconds();
        root.Fill(QStringLiteral("#sql ") + select + QStringLiteral("\n#grd_data q=sql"));
        fill.push_back(QyrBenchCpuSeconds() - t);
        kept = HeapInUse() - before;
        textBytes = 0;
        for (int r = 0; r < grid->RowCount(QyrGridRowType::rtData); ++r) {
            for (int c = 0; c < 10; ++c)
                textBytes += 2 * grid->GetDataCells(c, r)->Text().size();
        }
        if (grid->RowCount(QyrGridRowType::rtData) != ARows)
            qFatal("sql fill: %d rows", grid->RowCount(QyrGridRowType::rtData));

        t = QyrBenchCpuSeconds();
        QyrBenchRawRead(env.Con(), select);
        rawJoin.push_back(QyrBenchCpuSeconds() - t);
        grid = root.NewGrid();
        t = QyrBenchCpuSeconds();
        root.Fill(QStringLiteral("#sql ") + select + QStringLiteral("\n#grd_data q=join jk=c0"));
        join.push_back(QyrBenchCpuSeconds() - t);
        if (grid->RowCount(QyrGridRowType::rtData) != ARows / 5)
            qFatal("join fill: %d rows", grid->RowCount(QyrGridRowType::rtData));
    }
    const double r = QyrBenchMedian(raw), f = QyrBenchMedian(fill);
    const double rj = QyrBenchMedian(rawJoin), j = QyrBenchMedian(join);
    std::printf("%s: %d rows x 10\n", TestDbName(ADb), ARows);
    std::printf("  q=sql   %8.3f s   raw loop %8.3f s   ratio %.2fx (goal >= 0.5x)\n", f, r, r / f);
    std::printf("  q=join  %8.3f s   raw loop %8.3f s   ratio %.2fx (goal >= 0.4x), %d groups\n", j, rj, rj / j,
                ARows / 5);
    std::printf("  grid heap %.1f MB for %.1f MB of texts: %.2fx (goal <= 3x)\n", double(kept) / 1048576.0,
                double(textBytes) / 1048576.0, double(kept) / double(textBytes));
}

}  // namespace

int main(int argc, char** argv)
{
    return QyrBenchDatabasesMain(argc, argv, 100000, 3, BenchDatabase);
}
