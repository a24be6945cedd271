// A node grid through the real QyrClient in automation mode, offscreen, on
// SQLite, PostgreSQL and MariaDB: customers and their orders from one
// sorted statement, read back from the dump's grid file.

#include "tests/apps/ClientProgramTest.h"

using namespace qyrtest;

namespace {

using ClientNodeGrids = ClientProgramTest;

// Two node levels come from one result set. The statement's four rows give six grid rows, because
// a customer node appears once, when the cust value changes, and an order node appears for each
// row beneath it.
TEST_P(ClientNodeGrids, CustomersFollowedByTheirOrdersReachTheDump)
{
    AddWritersGroup();
    Env->Exec(QStringLiteral("create table sgord (cust varchar(10), cname varchar(40), ord varchar(10), "
                             "amount integer)"));
    // Amounts are whole numbers in the smallest unit, so 1250 has to appear as 12,50. Order O2
    // exists for both customers, so an equal order key under another customer must still give its
    // own node.
    Env->Exec(QStringLiteral("insert into sgord values ('C1', 'Anna', 'O1', 1250), ('C1', 'Anna', 'O2', 300), "
                             "('C2', 'Bert', 'O2', 700), ('C2', 'Bert', 'O3', 50)"));
    // The order by clause keeps each customer's rows together, which the grouping relies on. The
    // value none bound to :skip matches no customer, so no row is filtered out.
    Env->AddCommand(QStringLiteral("orders"),
                    QStringLiteral("#rights n=frm r_writers=w\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                                   "#sgrd_seg n=orders cc=4 w1=120 w2=160 w4=100\n"
                                   "#sgrd_hf c11=Level c12=Name c13=Amount\n"
                                   "#sgrd_node k=cust c1=Customer f2=cname ro=Y nc=Y\n"
                                   "#sgrd_node k=ord c1=Order f2=ord f3=amount y3=currint a3=d2\n"
                                   "#sql select * from sgord where cust <> :skip order by cust, ord\n"
                                   "#sgrd_data skip=none"));
    const TClientResult r = Client({QStringLiteral("--login"), LoginFile(), QStringLiteral("--run"),
                                    QStringLiteral("orders"), QStringLiteral("--until-idle"), QStringLiteral("--dump"),
                                    DumpDir()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Log.join(u'\n').toStdString();
    const QStringList rows = ReadLines(DumpDir() + QStringLiteral("/tab1-orders.tsv"));
    // Customer nodes set no amount, so their lines end in a tab with an empty last cell.
    EXPECT_EQ(rows, (QStringList{"Level\tName\tAmount", "Customer\tAnna\t", "Order\tO1\t12,50", "Order\tO2\t3,00",
                                 "Customer\tBert\t", "Order\tO2\t7,00", "Order\tO3\t0,50"}))
        << rows.join(u'\n').toStdString();
}

}  // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(ClientNodeGrids);
