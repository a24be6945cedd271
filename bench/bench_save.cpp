// #save against the floor of a raw loop of prepared UPDATE statements in one
// transaction on the same connection, on SQLite and, when QYR_TEST_PG and
// QYR_TEST_MYSQL name servers, PostgreSQL and MariaDB: ROWS rows x 8 text
// columns, every cell of every row changed (goal: at least 0.5x the floor).
// The save writes each row through the upsert as it does for a person's
// edits, without change stamps, so both sides write the same columns. Each
// side runs ROUNDS times, alternating, with new texts each round; medians of
// the elapsed time count (the servers' work is part of a save).
//   bench_save [ROWS] [ROUNDS]

#include "bench/QyrBenchScriptRoot.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSimpleGrid.h"
#include "tests/data/SysTablesTestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <vector>

namespace {

constexpr int kColumns = 8;

QString CellText(int ARound, int ACol, int ARow)
{
    return QStringLiteral("r%1 c%2 row %3").arg(ARound).arg(ACol).arg(ARow);
}

// The floor: one prepared UPDATE per row in one transaction.
void RawLoop(TQyrDbCon& ACon, int ARows, int ARound)
{
    QSqlDatabase db = ACon.MainDatabase();
    db.transaction();
    QSqlQuery q(db);
    QStringList sets;
    for (int c = 1; c <= kColumns; ++c)
        sets << QStringLiteral("c%1 = ?").arg(c);
    q.prepare(QStringLiteral("update sbench set %1 where id = ?").arg(sets.join(QStringLiteral(", "))));
    for (int r = 0; r < ARows; ++r) {
        for (int c = 1; c <= kColumns; ++c)
            q.bindValue(c - 1, CellText(ARound, c, r) + QStringLiteral(" raw"));
        q.bindValue(kColumns, r);
        if (!q.exec())
            qFatal("raw: %s", qPrintable(q.lastError().text()));
    }
    db.commit();
}

void BenchDatabase(TTestDb ADb, int ARows, int ARounds)
{
    if (!QyrBenchDbReady(ADb))
        return;
    qyrtest::SysTablesEnv env(ADb);
    QString columns, names, cols;
    for (int c = 1; c <= kColumns; ++c) {
        columns += QStringLiteral(", c%1 varchar(40)").arg(c);
        names += QStringLiteral(", c%1").arg(c);
        cols += QStringLiteral("\n#grd_col f=c%1").arg(c);
    }
    env.Exec(QStringLiteral("create table sbench (id integer primary key") + columns + u')');
    QyrBenchInsertRows(env.Con(), QStringLiteral("insert into sbench (id) values (?)"), ARows,
                       [](QSqlQuery& AIns, int r) { AIns.bindValue(0, r); });

    TQyrBenchScriptRoot root(env.dm.get());
    root.Must(QStringLiteral("#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n#grd_seg n=s\n#grd_col f=id") +
              cols + QStringLiteral("\n#sql select id") + names +
              QStringLiteral(" from sbench order by id\n#grd_data q=sql t=sbench k=id hst=N"));
    TQyrSimpleGrid* grid = root.Frm().Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("s"))->Grid();
    if (grid->RowCount(QyrGridRowType::rtData) != ARows)
        qFatal("fill: %d rows", grid->RowCount(QyrGridRowType::rtData));

    std::vector<double> raw, save;
    for (int round = 0; round < ARounds; ++round) {
        QElapsedTimer t;
        t.start();
        RawLoop(env.Con(), ARows, round);
        raw.push_back(double(t.nsecsElapsed()) / 1e9);

        for (int r = 0; r < ARows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                grid->GetDataCells(c, r)->SetTextChange(CellText(round, c, r));
        t.restart();
        root.Must(QStringLiteral("#save"));
        save.push_back(double(t.nsecsElapsed()) / 1e9);
        if (env.Scalar(QStringLiteral("select c%1 from sbench where id = %2").arg(kColumns).arg(ARows - 1)) !=
            CellText(round, kColumns, ARows - 1))
            qFatal("the save did not write the last row");
    }
    const double r = QyrBenchMedian(raw), s = QyrBenchMedian(save);
    std::printf("%s: %d rows x %d columns\n", TestDbName(ADb), ARows, kColumns);
    std::printf("  #save  %8.3f s   raw loop %8.3f s   ratio %.2fx (goal >= 0.5x)\n", s, r, r / s);
}

}  // namespace

int main(int argc, char** argv)
{
    return QyrBenchDatabasesMain(argc, argv, 10000, 3, BenchDatabase);
}
