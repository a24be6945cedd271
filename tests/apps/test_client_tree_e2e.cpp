// A tree filled by script through the real QyrClient in automation mode,
// offscreen: grouped SQL levels, a node added by hand, a search that selects
// a node whose selection command builds the page with a grid, and the
// selection history; read back from the dump's tree file, grid file and log.

#include "tests/apps/ClientProgramTest.h"

using namespace qyrtest;

namespace {

class ClientTree : public ClientProgramTest
{
protected:
    void SetUp() override
    {
        ClientProgramTest::SetUp();
        if (!IsSkipped())
            AddWritersGroup();
    }
};

TEST_P(ClientTree, ScriptFilledTreeReachesTheDump)
{
    Env->Exec(QStringLiteral("create table places (places_id varchar(10) primary key, region varchar(20), "
                             "city varchar(20))"));
    Env->Exec(QStringLiteral("create table people (people_id varchar(10) primary key, city varchar(20), "
                             "name varchar(20))"));
    for (const char* row : {"1|North|Hamburg", "2|North|Kiel", "3|South|Munich", "4|South|Passau", "5|West|"}) {
        const QStringList p = QString::fromLatin1(row).split(u'|');
        Env->Exec(QStringLiteral("insert into places values (?, ?, ?)"), {p[0], p[1], p[2].isEmpty() ? QVariant() : p[2]});
    }
    for (const char* row : {"1|Munich|Anna", "2|Munich|Bert", "3|Kiel|Cara"}) {
        const QStringList p = QString::fromLatin1(row).split(u'|');
        Env->Exec(QStringLiteral("insert into people values (?, ?, ?)"), {p[0], p[1], p[2]});
    }
    Env->AddCommand(QStringLiteral("show"),
                    QStringLiteral("#page n=city\n#page_prim\n#page_cat c=$FND(s,city)\n#grd_seg n=people\n"
                                   "#grd_col f=name c=Name\n#sql select name from people where city = :c order by name\n"
                                   "#grd_data q=sql c=$FND(s,city)\n#page_ready\n#log c=shown_$FND(s,city,none)"));
    Env->AddCommand(QStringLiteral("tree"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm c=Places\n"
                                   "#tree_node k=region c1=region f_region=! nc=Y s=show\n"
                                   "#tree_node k=city c1=city f_city=! f_region=! u=l iek=Y s=show\n"
                                   "#sql select region, city from places order by region, city\n"
                                   "#tree_fillsql mex=5\n"
                                   "#tree_add c=Extras u=r\n"
                                   "#tree_sel y=rfa f=region z=north f2=city z2=KIEL sic=Y\n"
                                   "#tree_sel y=rfa f=region z=South f2=city z2=Munich sic=Y\n"
                                   "#tree_back\n#tree_fwd"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("tree"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    // Three regions opened by mex, West without a city (iek), the node added
    // by hand last; every row visible.
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-tree.txt")),
              (QStringList{"North", "  Hamburg", "  Kiel", "South", "  Munich", "  Passau", "West", "Extras"}))
        << r.Log.join(u'\n').toStdString();
    // Kiel, Munich, back to Kiel, forward to Munich: each selection built the page.
    EXPECT_EQ(r.Log.filter(QStringLiteral("I|shown_")),
              (QStringList{"I|shown_Kiel   ", "I|shown_Munich   ", "I|shown_Kiel   ", "I|shown_Munich   "}));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-people.tsv")), (QStringList{"Name", "Anna", "Bert"}));
    EXPECT_TRUE(QFileInfo(DumpDir() + QStringLiteral("/tab1.png")).size() > 0);
}

// Nodes added one by one in the real program: two children of one caption
// under the selected node, u=l and u=lp, sii selecting at once and si when
// the command ends (each running its selection command), a table fill up to
// its limit, and $FND reading up through the nodes.
TEST_P(ClientTree, AddedNodesAndTheSelectionAtTheEndReachTheDump)
{
    Env->Exec(QStringLiteral("create table items (items_id varchar(10) primary key, name varchar(20))"));
    for (int i = 1; i <= 10; ++i)
        Env->Exec(QStringLiteral("insert into items values (?, ?)"),
                  {QStringLiteral("i%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'))});
    Env->AddCommand(QStringLiteral("pick"), QStringLiteral("#log c=picked_$FND(s,name)"));
    Env->AddCommand(QStringLiteral("nodes"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm c=Nodes\n"
                                   "#tree_add c=Top f_name=top f_kind=K s=pick sii=Y\n#log c=now_$FND(s,name,none)\n"
                                   "#tree_add c=A f_name=a1 s=pick ne=Y\n#tree_add c=A f_name=a2 s=pick\n"
                                   "#tree_add c=Deep f_name=deep u=l s=pick ne=Y\n"
                                   "#tree_add c=Beside f_name=beside u=lp s=pick si=Y\n"
                                   "#log c=kind_$FND(l,kind)\n"
                                   "#tree_fill t=items m=10 c1=name f_name=! u=r s=pick\n"
                                   "#log c=end_$FND(s,name,none)"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("nodes"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    QStringList expected{"Top", "  A", "  A", "    Deep", "    Beside"};
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-tree.txt")), expected);
    QStringList lines;
    for (const QString& line : r.Log) {
        if (line.startsWith(QStringLiteral("I|")) && !line.startsWith(QStringLiteral("I|#filltree")))
            lines << line.trimmed();
    }
    // Top at once, the rest of the command with Top selected, Beside once it ended.
    EXPECT_EQ(lines, (QStringList{"I|picked_top", "I|now_top", "I|kind_K", "I|end_top", "I|picked_beside"}));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("I|#filltree, Max (10) reached, data load breaked")))
        << r.Log.join(u'\n').toStdString();
}

// A tab closed by its own command while its loaders still run: the tab's
// form stops and joins them before the tab goes, the program ends idle
// without an error, and a later tab loads on the same pool.
TEST_P(ClientTree, ClosingATabEndsItsRunningLoads)
{
    Env->Exec(QStringLiteral("create table digit (d integer)"));
    Env->Exec(QStringLiteral("insert into digit values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"));
    Env->Exec(QStringLiteral("create table nums (k varchar(10), v varchar(10))"));
    Env->Exec(QStringLiteral("insert into nums (k, v) select n, n from (select 1 + a.d + 10 * b.d + 100 * c.d + "
                             "1000 * e.d as n from digit a, digit b, digit c, digit e) x where n <= 3000"));
    Env->AddCommand(QStringLiteral("busy"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm c=Busy\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#grd_seg n=filled\n#grd_col f=k c=K\n#grd_col f=v c=V q=thread\n"
                                   "#sql select k from nums order by k\n#grd_data q=sql\n"
                                   "#sql select v from nums where k = :k\n#grd_thread i=filled k=k ready=\"#log c=late\"\n"
                                   "#tree_add c=Top f_k=1 c1=v f_v=v\n"
                                   "#sql select v from nums where k = :k\n#tree_fillthread k=k\n"
                                   "#grd_seg n=loaded\n#grd_col f=k c=K\n"
                                   "#sql select k from nums order by k\n#grd_data q=thread rc=\"#log c=late\"\n"
                                   "#tab_close"));
    Env->AddCommand(QStringLiteral("after"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#grd_seg n=few\n#grd_col f=k c=K\n"
                                   "#sql select d as k from digit where d < 3 order by d\n#grd_data q=thread"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("busy"), QStringLiteral("--run"), QStringLiteral("after"),
                                    QStringLiteral("--until-idle"), QStringLiteral("--dump"), DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    EXPECT_TRUE(r.Log.filter(QStringLiteral("E|")).isEmpty()) << r.Log.join(u'\n').toStdString();
    // Only the later tab is left.
    EXPECT_EQ(ReadLines(DumpDir() + QStringLiteral("/tab1-few.tsv")), (QStringList{"K", "0", "1", "2"}));
    EXPECT_FALSE(QFile::exists(DumpDir() + QStringLiteral("/tab2.info")));
}

}  // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(ClientTree);
