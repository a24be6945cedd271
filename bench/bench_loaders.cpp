// The loader threads of the form module against their floors, on SQLite and,
// when QYR_TEST_PG and QYR_TEST_MYSQL name servers, PostgreSQL and MariaDB:
//  - #grd_thread (ttGrid) over ROWS/10 rows with ROWS/100 distinct keys
//    against a main-thread loop running the same prepared statement once per
//    distinct key (goal: at least 0.8x);
//  - #grd_thread y=gridbulk and #grd_data q=thread over ROWS rows against the
//    synchronous #grd_data q=sql of the same rows (goal: at least 0.9x);
//  - for each load, the main thread's longest stall: the largest gap between
//    the ticks of a 1 ms timer while the load runs, beside the largest gap of
//    the same timer with nothing to do (goal: under 50 ms).
// Wall-clock times (the loads run on a thread of their own); each side runs
// ROUNDS times, alternating; medians count.
//   bench_loaders [ROWS] [ROUNDS] [PARTS]
// PARTS (for profiling one load): a comma list of grid, bulk, segment; the
// synchronous #grd_data runs with bulk and segment.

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
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The page faults of the process so far: memory touched for the first time
// costs one each, a figure that does not depend on how busy the machine is.
double MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// The largest gap between the ticks of a 1 ms timer while AWork runs the
// event loop until ADone, in milliseconds; the wall time of the whole in
// ASeconds.
double LongestStall(const std::function<void()>& AStart, const std::function<bool()>& ADone, double& ASeconds)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    AStart();
    while (!ADone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASeconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return double(longest) / 1e6;
}

class TBenchRoot : public TQyrBenchScriptRoot
{
public:
    using TQyrBenchScriptRoot::TQyrBenchScriptRoot;
    // A fresh page with one grid segment of the columns AFields (the first a
    // key filled by the statement, the others by the loader).
    TQyrSimpleGrid* NewGrid(const QStringList& AFields, TQyrDataQuelle AOthers)
    {
        Fill(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C"));
        TQyrPageSegment* seg = Frm().Page()->PrimaryDivs()->Item(0)->Categories()->Item(0)->Segments()->Add();
        seg->SetSegmentType(TQyrPageSegmentType::stGrid);
        Frm().SetLastSeg(seg);
        for (int c = 0; c < AFields.size(); ++c) {
            TQyrSgColumn* col = seg->Grid()->Columns()->AddColumn(AFields[c], AFields[c], QString(), false, true, 100, 0);
            col->CellDataQuelle = c == 0 ? TQyrDataQuelle::dqSQL : AOthers;
        }
        return seg->Grid();
    }
    void Fill(const QString& ACode) { Must(ACode); }
    // Starts ACode and runs the event loop until its loaders ended.
    double Load(const QString& ACode, double& AStallMs)
    {
        double seconds = 0;
        AStallMs = LongestStall([&] { Fill(ACode); }, [this] { return Frm().LoaderCount() == 0; }, seconds);
        return seconds;
    }
};

void Insert(qyrtest::SysTablesEnv& AEnv, const QString& ATable, int ARows, int AColumns)
{
    QString marks = QStringLiteral("?");
    for (int c = 0; c < AColumns; ++c)
        marks += QStringLiteral(", ?");
    QyrBenchInsertRows(AEnv.Con(), QStringLiteral("insert into %1 values (%2)").arg(ATable, marks), ARows,
                       [AColumns](QSqlQuery& AIns, int r) {
                           AIns.bindValue(0, QStringLiteral("k%1").arg(r, 6, 10, QLatin1Char('0')));
                           for (int c = 0; c < AColumns; ++c)
                               AIns.bindValue(c + 1, QStringLiteral("text %1 of row %2").arg(c).arg(r));
                       });
}

bool RunsPart(const char* APart)
{
    const QStringList args = QCoreApplication::arguments();
    return args.size() < 4 || args[3].split(QLatin1Char(',')).contains(QLatin1String(APart));
}

void BenchDatabase(TTestDb ADb, int ARows, int ARounds)
{
    if (!QyrBenchDbReady(ADb))
        return;
    const bool runGrid = RunsPart("grid"), runBulk = RunsPart("bulk"), runSegment = RunsPart("segment");
    qyrtest::SysTablesEnv env(ADb);
    env.Exec(QStringLiteral("create table lkey (k varchar(10) primary key, c1 varchar(30), c2 varchar(30))"));
    env.Exec(QStringLiteral("create table lrow (k varchar(10) primary key, c1 varchar(30), c2 varchar(30), "
                            "c3 varchar(30))"));
    const int keyRows = ARows / 10;
    const int distinct = std::max(1, ARows / 100);
    Insert(env, QStringLiteral("lkey"), distinct, 2);
    Insert(env, QStringLiteral("lrow"), ARows, 3);
    TBenchRoot root(env.dm.get());

    // Idle jitter of the timer.
    double idleSeconds = 0;
    QElapsedTimer idle;
    idle.start();
    const double jitter =
        LongestStall([] {}, [&idle] { return idle.elapsed() >= 300; }, idleSeconds);

    std::vector<double> floor, grid, sync, bulk, segment;
    // The CPU time of all threads of each load.
    std::vector<double> syncCpu, bulkCpu, segmentCpu;
    // The page faults of each load.
    std::vector<double> syncFaults, bulkFaults, segmentFaults;
    double cpu = 0;
    double faults = 0;
    double stallGrid = 0, stallBulk = 0, stallSegment = 0, stall = 0;
    const QString byKey = QStringLiteral("select c1, c2 from lkey where k = :k");
    const QString all = QStringLiteral("select k, c1, c2, c3 from lrow order by k");
    for (int round = 0; round < ARounds; ++round) {
        QElapsedTimer t;
        TQyrSimpleGrid* g = nullptr;
        if (runGrid) {
            // The floor: one prepared statement per distinct key on the main thread.
            t.start();
            {
                QSqlQuery q(env.Con().MainDatabase());
                q.prepare(QStringLiteral("select c1, c2 from lkey where k = ?"));
                qint64 chars = 0;
                for (int k = 0; k < distinct; ++k) {
                    q.bindValue(0, QStringLiteral("k%1").arg(k, 6, 10, QLatin1Char('0')));
                    if (!q.exec())
                        qFatal("floor: %s", qPrintable(q.lastError().text()));
                    if (q.next())
                        chars += q.value(0).toString().size() + q.value(1).toString().size();
                }
            }
            floor.push_back(double(t.nsecsElapsed()) / 1e9);

            g = root.NewGrid({QStringLiteral("k"), QStringLiteral("c1"), QStringLiteral("c2")}, TQyrDataQuelle::dqThread);
            for (int r = 0; r < keyRows; ++r)
                g->GetDataCells(0, r)->SetText(QStringLiteral("k%1").arg(r % distinct, 6, 10, QLatin1Char('0')));
            grid.push_back(root.Load(QStringLiteral("#sql ") + byKey + QStringLiteral("\n#grd_thread k=k"), stall));
            stallGrid = std::max(stallGrid, stall);
            if (g->GetDataCells(2, keyRows - 1)->Text().isEmpty())
                qFatal("grid: the last row was not filled");
        }
        if (runBulk || runSegment) {
            g = root.NewGrid({QStringLiteral("k"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")},
                             TQyrDataQuelle::dqSQL);
            t.restart();
            cpu = QyrBenchCpuSeconds();
            faults = MinorFaults();
            root.Fill(QStringLiteral("#sql ") + all + QStringLiteral("\n#grd_data q=sql"));
            sync.push_back(double(t.nsecsElapsed()) / 1e9);
            syncCpu.push_back(QyrBenchCpuSeconds() - cpu);
            syncFaults.push_back(MinorFaults() - faults);
            if (g->RowCount(QyrGridRowType::rtData) != ARows)
                qFatal("sync: %d rows", g->RowCount(QyrGridRowType::rtData));
        }
        if (runBulk) {
            g = root.NewGrid({QStringLiteral("k"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")},
                             TQyrDataQuelle::dqThread);
            for (int r = 0; r < ARows; ++r)
                g->GetDataCells(0, r)->SetText(QStringLiteral("k%1").arg(r, 6, 10, QLatin1Char('0')));
            cpu = QyrBenchCpuSeconds();
            faults = MinorFaults();
            bulk.push_back(root.Load(QStringLiteral("#sql ") + all + QStringLiteral("\n#grd_thread k=k y=gridbulk"), stall));
            bulkCpu.push_back(QyrBenchCpuSeconds() - cpu);
            bulkFaults.push_back(MinorFaults() - faults);
            stallBulk = std::max(stallBulk, stall);
            if (g->GetDataCells(3, ARows - 1)->Text().isEmpty())
                qFatal("bulk: the last row was not filled");
        }
        if (runSegment) {
            g = root.NewGrid({QStringLiteral("k"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")},
                             TQyrDataQuelle::dqSQL);
            cpu = QyrBenchCpuSeconds();
            faults = MinorFaults();
            segment.push_back(root.Load(QStringLiteral("#sql ") + all + QStringLiteral("\n#grd_data q=thread"), stall));
            segmentCpu.push_back(QyrBenchCpuSeconds() - cpu);
            segmentFaults.push_back(MinorFaults() - faults);
            stallSegment = std::max(stallSegment, stall);
            if (g->RowCount(QyrGridRowType::rtData) != ARows)
                qFatal("segment loader: %d rows", g->RowCount(QyrGridRowType::rtData));
        }
    }
    auto median = [](const std::vector<double>& AValues) { return AValues.empty() ? 0.0 : QyrBenchMedian(AValues); };
    const double f = median(floor), gr = median(grid), s = median(sync), b = median(bulk), sg = median(segment);
    std::printf("%s: timer jitter when idle %.1f ms\n", TestDbName(ADb), jitter);
    std::printf("  ttGrid     %d rows, %d keys  %8.3f s   floor %8.3f s   ratio %.2fx (goal >= 0.8x), "
                "longest stall %.1f ms\n",
                keyRows, distinct, gr, f, f / gr, stallGrid);
    std::printf("  ttGridBulk %d rows         %8.3f s   #grd_data %8.3f s   ratio %.2fx (goal >= 0.9x), "
                "longest stall %.1f ms; cpu %.3f s against %.3f s; page faults %.0f against %.0f\n",
                ARows, b, s, s / b, stallBulk, median(bulkCpu), median(syncCpu), median(bulkFaults),
                median(syncFaults));
    std::printf("  q=thread   %d rows         %8.3f s   #grd_data %8.3f s   ratio %.2fx (goal >= 0.9x), "
                "longest stall %.1f ms; cpu %.3f s against %.3f s; page faults %.0f against %.0f\n",
                ARows, sg, s, s / sg, stallSegment, median(segmentCpu), median(syncCpu), median(segmentFaults),
                median(syncFaults));
}

}  // namespace

int main(int argc, char** argv)
{
    return QyrBenchDatabasesMain(argc, argv, 100000, 3, BenchDatabase);
}
