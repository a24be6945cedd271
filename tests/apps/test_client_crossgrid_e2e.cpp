// A cross grid through the real QyrClient in automation mode, offscreen, on
// SQLite, PostgreSQL and MariaDB: columns generated from a query, cells
// filled by row and column key, and a total of #xgrd_calc, read back from
// the dump's grid file and log; cells typed by replay and saved by a button
// column running #save, read back from the table.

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

// Typed cells of a cross grid, then the row's save button: the group that
// had a record is updated, the group that had none is inserted under a new
// GUID with its month from the column's header.
TEST_P(ClientCrossGrid, TypedGroupsAreSavedIntoTheCrossTable)
{
    AddWritersGroup();
    Env->Exec(QStringLiteral("create table months (ord integer, mon varchar(10))"));
    Env->Exec(QStringLiteral("insert into months values (1, 'Jan'), (2, 'Feb')"));
    Env->Exec(QStringLiteral("create table xsale (xs_id varchar(40) primary key, cust varchar(10), mon varchar(10), "
                             "qty integer, usrchg varchar(40), datechg timestamp null, progchg varchar(40))"));
    Env->Exec(QStringLiteral("insert into xsale (xs_id, cust, mon, qty) values ('K1', 'Anna', 'Jan', 1), "
                             "('K2', 'Bert', 'Feb', 2)"));
    Env->AddCommand(QStringLiteral("cross"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#xgrd_seg n=sales\n#xgrd_col f=cust c1=Customer\n"
                                   "#xgrd_col c1=Save y=button cmd=#save\n#xgrd_xcol f=xs_id w=0\n"
                                   "#xgrd_xcol f=qty y=int f1=mon w=60\n"
                                   "#sql select ord, mon from months order by ord\n#xgrd_xdata\n"
                                   "#sql select cust, mon, xs_id, qty from xsale order by cust\n"
                                   "#xgrd_data t=xsale k=xs_id fcol=mon frow=cust"));
    // Columns: customer, save, then per month its key and quantity.
    const QString events = Env->Root() + QStringLiteral("/../events.txt");
    QFile file(events);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select sales 3 0\ntype sales 5\nkey sales return\n"
               "select sales 5 0\ntype sales 7\nkey sales return\nclick sales 1 0\n");
    file.close();
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("cross"), QStringLiteral("--events"), events,
                                    QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_EQ(Env->Count(QStringLiteral("xsale where xs_id = 'K1' and qty = 5 and datechg is not null")), 1);
    EXPECT_EQ(Env->Count(QStringLiteral("xsale where cust = 'Anna' and mon = 'Feb' and qty = 7 and "
                                        "length(xs_id) = 36 and datechg is not null")),
              1);
    EXPECT_EQ(Env->Count(QStringLiteral("xsale where xs_id = 'K2' and qty = 2 and datechg is null")), 1);
    EXPECT_EQ(Env->Count(QStringLiteral("xsale")), 3);
}

}  // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(ClientCrossGrid);
