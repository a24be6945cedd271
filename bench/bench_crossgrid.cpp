// Cross grids against their floors, on SQLite and, when QYR_TEST_PG and
// QYR_TEST_MYSQL name servers, PostgreSQL and MariaDB:
//  - #xgrd_xdata over 365 groups with two stored lines, then #xgrd_data over
//    ROWS rows, against a raw QSqlQuery read of the same rows (every field as
//    text) (goal: at most 3x the floor);
//  - #xgrd_calc over 365 x 1,000 cells against a plain loop that reads the
//    same texts as numbers and keeps the largest row sum (goal: at least
//    0.5x the loop).
// Each side runs ROUNDS times, alternating; medians of CPU time count.
//   bench_crossgrid [ROWS] [ROUNDS]

#include "bench/QyrBenchScriptRoot.h"
#include "base/QyrFormat.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSgColumn.h"
#include "pages/QyrSgRow.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/data/SysTablesTestEnv.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <vector>

namespace {

constexpr int kDays = 365;
constexpr int kCalcRows = 1000;

void BenchDatabase(TTestDb ADb, int ARows, int ARounds)
{
    if (!QyrBenchDbReady(ADb))
        return;
    qyrtest::SysTablesEnv env(ADb);
    env.Exec(QStringLiteral("create table xday (day varchar(10))"));
    env.Exec(QStringLiteral("create table xrow (id integer primary key, rk varchar(20), day varchar(10), "
                            "qty integer, amt integer)"));
    QyrBenchInsertRows(env.Con(), QStringLiteral("insert into xday values (?)"), kDays,
         [](QSqlQuery& q, int r) { q.bindValue(0, QStringLiteral("d%1").arg(r, 3, 10, QLatin1Char('0'))); });
    QyrBenchInsertRows(env.Con(), QStringLiteral("insert into xrow values (?, ?, ?, ?, ?)"), ARows, [](QSqlQuery& q, int r) {
        q.bindValue(0, r);
        q.bindValue(1, QStringLiteral("row %1").arg(r / kDays, 6, 10, QLatin1Char('0')));
        q.bindValue(2, QStringLiteral("d%1").arg(r % kDays, 3, 10, QLatin1Char('0')));
        q.bindValue(3, r % 97);
        q.bindValue(4, r % 1013);
    });
    const QString days = QStringLiteral("select day from xday order by day");
    const QString rows = QStringLiteral("select rk, day, qty, amt from xrow order by id");

    TQyrBenchScriptRoot root(env.dm.get());
    std::vector<double> raw, fill, loop, calc;
    for (int round = 0; round < ARounds; ++round) {
        double t = QyrBenchCpuSeconds();
        QyrBenchRawRead(env.Con(), days);
        QyrBenchRawRead(env.Con(), rows);
        raw.push_back(QyrBenchCpuSeconds() - t);

        root.Must(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                 "#xgrd_seg n=x\n#xgrd_col f=rk\n#xgrd_xcol f=qty y=int f1=day\n"
                                 "#xgrd_xcol f=amt y=int f1=day"));
        t = QyrBenchCpuSeconds();
        root.Must(QStringLiteral("#sql ") + days + QStringLiteral("\n#xgrd_xdata\n#sql ") + rows +
                  QStringLiteral("\n#xgrd_data fcol=day frow=rk"));
        fill.push_back(QyrBenchCpuSeconds() - t);
        TQyrSimpleGrid* grid = root.Frm().Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("x"))->Grid();
        const int expected = (ARows + kDays - 1) / kDays;
        if (grid->Columns()->Count() != 1 + 2 * kDays || grid->RowCount(QyrGridRowType::rtData) != expected)
            qFatal("fill: %d columns, %d rows", grid->Columns()->Count(), grid->RowCount(QyrGridRowType::rtData));

        // The calculation's grid: 1,000 rows of 365 qty cells.
        for (int r = 0; r < kCalcRows; ++r)
            for (int d = 0; d < kDays; ++d)
                grid->GetDataCells(1 + 2 * d, r)->SetText(QString::number((r * 7 + d) % 101));
        t = QyrBenchCpuSeconds();
        double best = -2147483647;
        for (int r = 0; r < kCalcRows; ++r) {
            const TQyrSgRow* row = grid->DisplayRow(r);
            double sum = 0;
            for (int d = 0; d < kDays; ++d)
                sum += StrToFloatDef(row->PeekCell(1 + 2 * d)->Text(), 0);
            best = std::max(best, sum);
        }
        loop.push_back(QyrBenchCpuSeconds() - t);
        t = QyrBenchCpuSeconds();
        root.Must(QStringLiteral("#xgrd_calc i=x f=qty fnc2=max z=best"));
        calc.push_back(QyrBenchCpuSeconds() - t);
        const QString result = root.Root->ReplaceFunctions(QStringLiteral("$VAR(best)"));
        if (result != FormatFloat(QStringLiteral("0.00"), best))
            qFatal("calc: %s, loop %f", qPrintable(result), best);
    }
    const double r = QyrBenchMedian(raw), f = QyrBenchMedian(fill);
    const double l = QyrBenchMedian(loop), c = QyrBenchMedian(calc);
    std::printf("%s: %d groups x 2 lines, %d rows\n", TestDbName(ADb), kDays, ARows);
    std::printf("  #xgrd_xdata + #xgrd_data %8.3f s   raw read %8.3f s   %.2fx the floor (goal <= 3x)\n", f, r, f / r);
    std::printf("  #xgrd_calc %d x %d     %8.3f s   plain loop %8.3f s   ratio %.2fx (goal >= 0.5x)\n", kDays,
                kCalcRows, c, l, l / c);
}

}  // namespace

int main(int argc, char** argv)
{
    return QyrBenchDatabasesMain(argc, argv, 50000, 3, BenchDatabase);
}
