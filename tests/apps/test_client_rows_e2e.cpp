// Row commands and loops through the real QyrClient in automation mode,
// offscreen, on SQLite, PostgreSQL and MariaDB: a grid filled from a table,
// then added to, changed, looped over and summed by script, read back from
// the dump's grid file.

#include "tests/apps/ClientProgramTest.h"

using namespace qyrtest;

namespace {

using ClientRows = ClientProgramTest;

// The script's steps build on each other: the loop and the sum must see the added and the changed
// row, and the top row then shows both results.
TEST_P(ClientRows, AddChangeLoopAndSumReachTheDump)
{
    AddWritersGroup();
    Env->Exec(QStringLiteral("create table gitem (gitem_id varchar(10) primary key, name varchar(40), "
                             "amount varchar(20))"));
    Env->Exec(QStringLiteral("insert into gitem values ('1', 'Anna', '2,5'), ('2', 'Bert', '1,25')"));
    // Runs once for each row of the loop and appends name and separator. The variable grows from
    // anna, to anna,Bert, and then to anna,Bert,Zoe, with sep empty on the last row so that no
    // comma trails.
    Env->AddCommand(QStringLiteral("addname"),
                    QStringLiteral("#setvar n=names z=$VAR(names)$GVAL(items,name,looprow)$VAR(sep)"));
    // The search by name finds Anna although the script writes anna, so that row is changed in
    // place and no fourth one is added. The sum is 1 + 1,25 + 7 = 9,25, taken before the total's
    // own row is put on top.
    Env->AddCommand(QStringLiteral("rows"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#grd_seg n=items t=gitem\n#grd_col f=name c=Name\n#grd_col f=amount c=Amount y=curr\n"
                                   "#sql select gitem_id, name, amount from gitem order by name\n#grd_data q=sql t=gitem\n"
                                   "#grd_add i=items f_name=Zoe f_amount=7 chg=Y\n"
                                   "#grd_ac i=items fnd_1=name f_name=anna f_amount=1\n"
                                   "#grd_loop i=items er=addname nkomma=sep\n"
                                   "#grd_calc i=items y=sum ry=curr f=amount n=total\n"
                                   "#grd_add i=items y=top f_name=$VAR(names) f_amount=$VAR(total)\n"
                                   "#grd_pos i=items f_name=ZOE res=found row=at\n"
                                   "#log c=found_$VAR(found)_$VAR(at)"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("rows"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QStringList items = ReadLines(DumpDir() + QStringLiteral("/tab1-items.tsv"));
    EXPECT_EQ(items, (QStringList{"Name\tAmount", "anna,Bert,Zoe\t9,25", "anna\t1", "Bert\t1,25", "Zoe\t7"}))
        << items.join(u'\n').toStdString();
    // Positions count from 0 and include the new top row: total 0, anna 1, Bert 2, Zoe 3. The
    // search for ZOE ignores case as well.
    EXPECT_TRUE(r.Log.filter(QStringLiteral("found_Y_3")).size() == 1) << r.Log.join(u'\n').toStdString();
}

}  // namespace

// TEST_P only defines the test; it runs once this line supplies the databases as parameters.
QYR_DB_TEST_SUITE_WITH_MYSQL(ClientRows);
