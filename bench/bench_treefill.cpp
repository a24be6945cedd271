// #tree_fillsql over ROWS sorted rows in three levels (ROWS/1000 groups of
// ten subgroups, one leaf per row) against the floor of a raw QSqlQuery loop
// on the same connection that reads every field as text, on SQLite and, when
// QYR_TEST_PG and QYR_TEST_MYSQL name servers, PostgreSQL and MariaDB.
// Goal: the fill within 3x the floor (ratio at least 0.33x). Each side runs
// ROUNDS times, alternating; medians of CPU time count.
//   bench_treefill [ROWS] [ROUNDS]

#include "bench/QyrBenchScriptRoot.h"
#include "pages/QyrTree.h"
#include "tests/data/SysTablesTestEnv.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Every node of the tree.
int CountNodes(const TQyrTreeNode& ANode)
{
    int count = ANode.ChildCount();
    for (int i = 0; i < ANode.ChildCount(); ++i)
        count += CountNodes(*ANode.GetChilds(i));
    return count;
}

void BenchDatabase(TTestDb ADb, int ARows, int ARounds)
{
    if (!QyrBenchDbReady(ADb))
        return;
    qyrtest::SysTablesEnv env(ADb);
    env.Exec(QStringLiteral("create table tbench (id integer primary key, a varchar(20), b varchar(20), "
                            "c varchar(20), name varchar(40))"));
    QyrBenchInsertRows(env.Con(), QStringLiteral("insert into tbench values (?, ?, ?, ?, ?)"), ARows,
                       [](QSqlQuery& AIns, int r) {
                           AIns.bindValue(0, r);
                           AIns.bindValue(1, QStringLiteral("group %1").arg(r / 1000, 4, 10, QLatin1Char('0')));
                           AIns.bindValue(2, QStringLiteral("sub %1").arg(r / 100, 5, 10, QLatin1Char('0')));
                           AIns.bindValue(3, QStringLiteral("leaf %1").arg(r, 7, 10, QLatin1Char('0')));
                           AIns.bindValue(4, QStringLiteral("name of row %1").arg(r));
                       });
    const QString select = QStringLiteral("select a, b, c, name from tbench order by a, b, c");
    const QString fill = QStringLiteral("#tree_node k=a c1=a f_a=! nc=Y s=group\n"
                                        "#tree_node k=b c1=b f_b=! nc=Y u=l s=sub\n"
                                        "#tree_node k=c c1=c f_c=! f_name=! u=l s=leaf\n"
                                        "#sql ") +
                         select + QStringLiteral("\n#tree_fillsql");

    TQyrBenchScriptRoot root(env.dm.get());
    root.Must(QStringLiteral("#frm"));
    const int groups = (ARows + 999) / 1000;
    const int subs = (ARows + 99) / 100;
    std::vector<double> raw, tree;
    for (int round = 0; round < ARounds; ++round) {
        double t = QyrBenchCpuSeconds();
        QyrBenchRawRead(env.Con(), select);
        raw.push_back(QyrBenchCpuSeconds() - t);
        // The clearing of the round before is no part of the fill.
        root.Must(QStringLiteral("#tree_clear"));
        t = QyrBenchCpuSeconds();
        root.Must(fill);
        tree.push_back(QyrBenchCpuSeconds() - t);
        const int nodes = CountNodes(root.Frm().Tree()->Root());
        if (nodes != ARows + subs + groups || root.Frm().Tree()->Root().ChildCount() != groups)
            qFatal("tree fill: %d nodes", nodes);
    }
    const double r = QyrBenchMedian(raw), f = QyrBenchMedian(tree);
    std::printf("%s: %d rows in three levels (%d, %d, %d nodes)\n", TestDbName(ADb), ARows, groups, subs, ARows);
    std::printf("  #tree_fillsql %8.3f s   raw loop %8.3f s   ratio %.2fx (goal >= 0.33x)\n", f, r, r / f);
}

}  // namespace

int main(int argc, char** argv)
{
    return QyrBenchDatabasesMain(argc, argv, 50000, 3, BenchDatabase);
}
