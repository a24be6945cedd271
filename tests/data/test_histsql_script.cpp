// SQL scripts with their protocol, and the expansion of "create table" into
// the table, its history table, index and triggers, run for real: SQLite,
// PostgreSQL and MariaDB.

#include "tests/data/SysTablesFixture.h"

#include "data/DataHistSql.h"

using namespace qyrtest;

namespace {

// Runs whole scripts through ExecuteScript on the fixture's database and judges them by the
// returned protocol and by what the tables hold afterwards.
class HistSqlScript : public SysTables
{
protected:
    // The dialect has to match the server the test runs on, because the generated statements are
    // really executed. Whatever is neither PostgreSQL nor MySQL counts as SQLite.
    QString Dialect() const
    {
        return IsPg() ? QStringLiteral("postgres") : IsMysql() ? QStringLiteral("mysql") : QStringLiteral("sqlite");
    }
    // Uses the default connection and returns the protocol. The false before AReplace keeps the
    // script off the migration database, which a test below asks for with true.
    QString Run(const QString& AScript, bool AReplace = false)
    {
        return TDataHistSql::ExecuteScript(*e->dm, QString(), Dialect(), AScript, false, AReplace);
    }
    // Ignores case, so the result does not depend on how a server spells the names it lists.
    bool TableExists(const QString& AName)
    {
        QStringList tables;
        e->dm->GetTables(QString(), tables);
        return tables.contains(AName, Qt::CaseInsensitive);
    }
};

// Stands after each statement that succeeded. A failed one ends in ">>> Execution aborted"
// instead, so counting both tells how many statements worked and how many did not.
const QString kSeparator = QStringLiteral("------------------------");

} // namespace

QYR_DB_TEST_SUITE_WITH_MYSQL(HistSqlScript);

TEST_P(HistSqlScript, CreateTableBringsHistoryTableAndTriggers)
{
    // The update sets datechg explicitly because the SQLite update trigger is declared for that
    // column only; changing just the name would add no history row there.
    const QString protocol = Run(QStringLiteral("-- customers and their history\n"
                                                "create table Customer (\n"
                                                "  id varchar(38) primary key,\n"
                                                "  name text,\n"
                                                "  datechg timestamp\n"
                                                ");\n"
                                                "insert into customer (id, name, datechg) values ('C1', 'Anna', "
                                                "'2024-03-05 10:00:00');\n"
                                                "update customer set name = 'Berta', datechg = '2024-03-06 11:00:00' "
                                                "where id = 'C1';"));
    EXPECT_FALSE(protocol.contains(QStringLiteral(">>> Error"))) << protocol.toStdString();
    ASSERT_TRUE(TableExists(QStringLiteral("customer_hist")));
    // Each generated statement and each statement of the script is in the protocol.
    EXPECT_EQ(protocol.count(kSeparator), 7) << protocol.toStdString();
    EXPECT_TRUE(protocol.contains(QStringLiteral("create index customer_hist_ix on customer_hist (id)\r\n\r\n"
                                                 ">>> Rows affected: ")));
    EXPECT_TRUE(protocol.contains(QStringLiteral(">>> Rows affected: 1"))) << protocol.toStdString();

    EXPECT_EQ(e->Scalar(QStringLiteral("select name from customer")), QStringLiteral("Berta"));
    // One copy from the insert and one from the update. The triggers store the new values, so the
    // older copy says Anna and the newer one Berta.
    EXPECT_EQ(e->Count(QStringLiteral("customer_hist")), 2);
    EXPECT_EQ(e->Scalar(QStringLiteral("select name from customer_hist order by datechg")), QStringLiteral("Anna"));
    EXPECT_EQ(e->Scalar(QStringLiteral("select name from customer_hist order by datechg desc")),
              QStringLiteral("Berta"));
    // The history table has no key: the same row may be copied many times.
    e->Exec(QStringLiteral("update customer set datechg = '2024-03-07 12:00:00'"));
    // The update left id and name as they were, and still a third row with the same id is stored.
    EXPECT_EQ(e->Count(QStringLiteral("customer_hist where id = 'C1'")), 3);
}

TEST_P(HistSqlScript, AFailingStatementStopsTheScript)
{
    // Kept on one line so that it can be compared with the start of the protocol character by
    // character.
    const QString first = QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) values ('D1', 'a', 'x');");
    const QString protocol = Run(first + QStringLiteral("\ninsert into no_such_table values (1);\n"
                                                        "insert into sys_devtext (sys_devtext_id, name, ctext) "
                                                        "values ('D3', 'third', 'x');"));
    // Pins the layout: statement, blank line, result, blank line, separator, next statement.
    // Statements from the script keep their ";" here, while generated ones are written without it.
    EXPECT_TRUE(protocol.startsWith(first + QStringLiteral("\r\n\r\n>>> Rows affected: 1\r\n\r\n") + kSeparator +
                                    QStringLiteral("\r\ninsert into no_such_table values (1);\r\n\r\n>>> Error: ")))
        << protocol.toStdString();
    // Why: the driver's message, and the statement once more.
    EXPECT_TRUE(protocol.contains(IsPg()      ? QStringLiteral("relation \"no_such_table\" does not exist")
                                  : IsMysql() ? QStringLiteral(".no_such_table' doesn't exist")
                                              : QStringLiteral("no such table: no_such_table")))
        << protocol.toStdString();
    EXPECT_TRUE(protocol.endsWith(QStringLiteral(">>> Execution aborted\r\n"))) << protocol.toStdString();
    // The statement after the failure is neither run nor written to the protocol.
    EXPECT_FALSE(protocol.contains(QStringLiteral("third")));
    // The row from before the failure stays, since the script does not undo its earlier
    // statements.
    EXPECT_EQ(e->Count(QStringLiteral("sys_devtext where sys_devtext_id = 'D1'")), 1);
    EXPECT_EQ(e->Count(QStringLiteral("sys_devtext where sys_devtext_id = 'D3'")), 0);
}

TEST_P(HistSqlScript, AFailingCreateTableTriesAllItsStatementsThenStops)
{
    // Used twice in one script, so in the second expansion everything it wants to create exists
    // already.
    const QString table = QStringLiteral("create table twice (\n  id varchar(38),\n  datechg timestamp\n);\n");
    const QString protocol =
        Run(table + table + QStringLiteral("insert into sys_devtext (sys_devtext_id, name) values ('D9', 'x');"));
    // The first expansion succeeds with 5 separators. The second fails 5 times, each with its own
    // abort line, because an expansion goes through all its statements before the script stops.
    EXPECT_EQ(protocol.count(kSeparator), 5) << protocol.toStdString();
    EXPECT_EQ(protocol.count(QStringLiteral(">>> Execution aborted")), 5) << protocol.toStdString();
    // The insert behind the failed expansion must not have run.
    EXPECT_EQ(e->Count(QStringLiteral("sys_devtext where sys_devtext_id = 'D9'")), 0);
}

TEST_P(HistSqlScript, StatementsEndAtASemicolonBeforeAnyComment)
{
    // Three ways to end a statement: a ";" followed by a comment ends it, a ";" inside a comment
    // does not, and the last one needs none because the script ends. Splitting at the ";" within a
    // comment would cut the second or third statement in the wrong place.
    const QString insert = QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) ");
    const QString protocol = Run(insert + QStringLiteral("values ('D1', 'a', 'x'); -- the first\n") + insert +
                                 QStringLiteral("-- no end here; the statement goes on\n"
                                                "values ('D2', 'b', 'x');\n") +
                                 insert + QStringLiteral("values ('D3', 'c', 'x') -- the last, without \";\""));
    EXPECT_EQ(protocol.count(kSeparator), 3) << protocol.toStdString();
    EXPECT_EQ(e->Count(QStringLiteral("sys_devtext where sys_devtext_id in ('D1', 'D2', 'D3')")), 3);
    // A line with only a comment after the last statement runs nothing.
    EXPECT_EQ(Run(insert + QStringLiteral("values ('D4', 'd', 'x');\n-- done")).count(kSeparator), 1);
}

TEST_P(HistSqlScript, BadNamesAreRefusedBeforeAnythingRuns)
{
    // A valid insert put before each bad script. If its row turns up, statements were run before
    // the names had been checked.
    const QString insert =
        QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) values ('D1', 'a', 'x');\n");
    // The errors show what was taken for the name: for the table, the lower-cased text between
    // "create table" and "(", so "if not exists t" counts as one name and a missing "(" gives an
    // empty one. The quoted column is reported only up to its blank.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("create table \"Bad Name\" (\n  a int\n);"), QStringLiteral("invalid identifier: \"bad name\"")},
        {QStringLiteral("create table if not exists t (\n  a int\n);"),
         QStringLiteral("invalid identifier: if not exists t")},
        {QStringLiteral("create table t (\n  a int,\n  \"b c\" int\n);"), QStringLiteral("invalid identifier: \"b")},
        {QStringLiteral("create table t\n  a int;"), QStringLiteral("invalid identifier: ")},
    };
    for (const auto& [script, error] : cases)
        EXPECT_EQ(ErrorOf([&] { Run(insert + script); }), error) << script.toStdString();
    EXPECT_EQ(e->Count(QStringLiteral("sys_devtext where sys_devtext_id = 'D1'")), 0);
    EXPECT_FALSE(TableExists(QStringLiteral("t")));

    // The dialect and the migration connection are checked before the first statement too: the
    // insert alone is valid, yet D1 must not exist afterwards.
    EXPECT_EQ(ErrorOf([&] { TDataHistSql::ExecuteScript(*e->dm, QString(), QStringLiteral("odbc"), insert, false, false); }),
              QStringLiteral("unknown SQL dialect: odbc"));
    EXPECT_EQ(ErrorOf([&] { TDataHistSql::ExecuteScript(*e->dm, QString(), Dialect(), insert, true, false); }),
              QStringLiteral("not connected: no migration database"));
    EXPECT_EQ(e->Count(QStringLiteral("sys_devtext where sys_devtext_id = 'D1'")), 0);
}

TEST_P(HistSqlScript, InATransactionTheExpansionGoesOnAfterAFailure)
{
    // The history table is there already: creating it fails, the rest of the
    // expansion still works inside the open transaction.
    e->Exec(QStringLiteral("create table tx_hist (id varchar(38), datechg timestamp)"));
    // PostgreSQL rejects every further statement in a transaction once one has failed, unless it
    // goes back to a savepoint. The expansion therefore has to confine the failure for the rest to
    // work there.
    e->dm->StartTransaction(QString());
    const QString protocol = Run(QStringLiteral("create table tx (\n  id varchar(38),\n  datechg timestamp\n);"));
    EXPECT_EQ(protocol.count(QStringLiteral(">>> Execution aborted")), 1) << protocol.toStdString();
    // Of the five statements only the history table fails, which leaves 4 separators.
    EXPECT_EQ(protocol.count(kSeparator), 4) << protocol.toStdString();
    e->dm->Commit(QString());
    e->Exec(QStringLiteral("insert into tx (id, datechg) values ('T1', '2024-03-05 10:00:00')"));
    // The new trigger writes into the history table that was there before, so the remaining
    // statements took effect and survived the commit.
    EXPECT_EQ(e->Count(QStringLiteral("tx_hist where id = 'T1'")), 1);
}
