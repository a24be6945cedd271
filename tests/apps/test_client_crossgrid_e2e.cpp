// A cross grid through the real QyrClient in automation mode, offscreen, on
// SQLite, PostgreSQL and MariaDB: columns generated from a query, cells
// filled by row and column key, and a total of #xgrd_calc, read back from
// the dump's grid file and log.

#include "tests/apps/ClientProgramTest.h"

using namespace qyrtest;

namespace {

using ClientCrossGrid = ClientProgramTest;

TEST_P(ClientCrossGrid, GeneratedColumnsAndCellsReachTheDump)
{
    AddWritersGroup();
    Env->Exec(QStringLiteral("create table xsale (cust varchar(10), mon varchar(10), ord integer, qty integer)"));
    Env->Exec(QStringLiteral("insert into xsale values ('Anna', 'Jan', 1, 1), ('Anna', 'Feb', 2, 2), "
                             "('Bert', 'Jan', 1, 3), ('Bert', 'Mar', 3, 4), ('Cara', 'Dec', 12, 9)"));
    Env->AddCommand(QStringLiteral("cross"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#xgrd_seg n=sales\n#xgrd_col f=cust c1=Customer\n"
                                   "#xgrd_xcol f=qty y=int f1=mon w=60\n"
                                   "#sql select distinct ord, mon from xsale where ord < :upto order by ord\n"
                                   "#xgrd_xdata upto=12\n"
                                   "#sql select cust, mon, qty from xsale order by cust, ord\n"
                                   "#xgrd_data fcol=mon frow=cust\n"
                                   "#xgrd_calc i=sales f=qty fnc2=max z=best\n"
                                   "#log c=best_$VAR(best)_$XGRD_CALC(sales,col,qty,count,sum,N,int)"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("cross"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QStringList sales = ReadLines(DumpDir() + QStringLiteral("/tab1-sales.tsv"));
    EXPECT_EQ(sales, (QStringList{"Customer\tJan\tFeb\tMar", "Anna\t1\t2\t", "Bert\t3\t\t4", "Cara\t\t\t"}))
        << sales.join(u'\n').toStdString();
    // Row sums 3, 7, 0; four filled cells.
    EXPECT_EQ(r.Log.filter(QStringLiteral("best_7,00_4")).size(), 1) << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(DumpDir() + QStringLiteral("/tab1.png")));
}

}  // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(ClientCrossGrid);
