// #grd_loop against the worker's loop over the rows of a SQL buffer
// (#sql_open er=...), both running the same one-line each-row command
// through the same each-row path, on SQLite and, when QYR_TEST_PG and
// QYR_TEST_MYSQL name servers, PostgreSQL and MariaDB. The grid is filled
// once from the same rows; only the loops are timed (goal: #grd_loop
// within 1.5x of #sql_open). Each side runs ROUNDS times, alternating;
// medians of CPU time count.
//   bench_gridloop [ROWS] [ROUNDS]

#include "bench/QyrBenchScriptRoot.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/data/SysTablesTestEnv.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

void BenchDatabase(TTestDb ADb, int ARows, int ARounds)
{
    if (!QyrBenchDbReady(ADb))
        return;
    qyrtest::SysTablesEnv env(ADb);
    env.Exec(QStringLiteral("create table lbench (id integer primary key, name varchar(30))"));
    QyrBenchInsertRows(env.Con(), QStringLiteral("insert into lbench values (?, ?)"), ARows, [](QSqlQuery& AIns, int r) {
        AIns.bindValue(0, r);
        AIns.bindValue(1, QStringLiteral("row %1").arg(r));
    });
    const QString select = QStringLiteral("select id, name from lbench order by id");
    TQyrBenchScriptRoot root(env.dm.get());
    // The one-line each-row command of both loops.
    root.Commands[QStringLiteral("row")] = QStringLiteral("#setvar n=cnt z=$VAR(cnt)x");
    root.Must(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n#grd_seg n=g\n#grd_col f=id\n"
                             "#grd_col f=name\n#sql ") +
              select + QStringLiteral("\n#grd_data q=sql"));
    TQyrSimpleGrid* grid =
        root.Frm().Page()->PrimaryDivs()->FindSegmentByName(
            QStringLiteral("g"))->Grid();
    if (grid->RowCount(QyrGridRowType::rtData) != ARows)
        qFatal("fill: %d rows", grid->RowCount(QyrGridRowType::rtData));

    // Each run must have run the command once per row: the variable grows
    // by one character a row.
    auto check = [&](const char* AWhich) {
        const int runs = int(root.Fn(QStringLiteral("$VAR(cnt)")).size());
        if (runs != ARows)
            qFatal("%s ran the command %d times", AWhich, runs);
        root.Must(QStringLiteral("#setvar n=cnt z="));
    };
    std::vector<double> sqlLoop, gridLoop;
    for (int round = 0; round < ARounds; ++round) {
        double t = QyrBenchCpuSeconds();
        root.Must(QStringLiteral("#sql ") + select + QStringLiteral("\n#sql_open n=l er=row"));
        sqlLoop.push_back(QyrBenchCpuSeconds() - t);
        check("#sql_open");
        t = QyrBenchCpuSeconds();
        root.Must(QStringLiteral("#grd_loop i=g er=row"));
        gridLoop.push_back(QyrBenchCpuSeconds() - t);
        check("#grd_loop");
    }
    const double s = QyrBenchMedian(sqlLoop), g = QyrBenchMedian(gridLoop);
    std::printf("%s: %d rows, one-line each-row command\n", TestDbName(ADb), ARows);
    std::printf("  #grd_loop %8.3f s   #sql_open %8.3f s   ratio %.2fx (goal <= 1.5x)\n", g, s, g / s);
}

}  // namespace

int main(int argc, char** argv)
{
    return QyrBenchDatabasesMain(argc, argv, 10000, 5, BenchDatabase);
}
