// The "db" module driven through a real root interpreter on a real database,
// SQLite, PostgreSQL and MariaDB: QYL lines in, rows, slots, variables, buffers, files
// and log lines out.

#include "base/QyrError.h"
#include "sql/QyrParams.h"
#include "modules/db/QyrDbModule.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/var/QyrVarModule.h"

#include "tests/data/SysTablesTestEnv.h"
#include "tests/sql/FakeSqlDialect.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using qyrtest::SysTablesEnv;

// One string without line breaks, so it also fits on a single #sql line: SetUp runs it directly on
// the default connection, and DbMigrateTest::SetUp pastes it behind #sql for the second one.
// Copying between the two relies on both tables having the same columns.
const char* kCustDdl =
    "create table cust (cust_id varchar(40) primary key, name varchar(100), born date, amount double precision, "
    "qty integer, memo text, usrchg varchar(40), datechg timestamp, progchg varchar(40))";

// Runs each test once per database parameter. SetUp builds the database environment and starts a
// root interpreter with the var and db modules. A test then feeds QYL lines through MustRun or
// MustFail and reads the outcome back from Root, from the module itself (Db), from the Log lines
// or straight from the database through e. Run, Error, Log, Commands and Root come from the base
// class; Commands holds the named commands that parameters such as er= and cmd= call.
class DbModuleTest : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    // The order matters: the environment must exist before its data module can be put into the
    // context, the context must be filled before the root starts, and the table is created last on
    // the open connection. ConExtra is virtual, and since gtest calls SetUp after construction, a
    // derived fixture's connection text is the one used.
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        e = std::make_unique<SysTablesEnv>(GetParam(), ConExtra());
        Context().SetData(e->dm.get());
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule}, TQyrInterType::itSrvProc, QStringLiteral("QyrWorker"));
        e->Exec(QString::fromLatin1(kCustDdl));
    }
    // Takes down in the reverse order of SetUp: the root goes first, then the context drops its
    // raw pointer, and only then is the environment that owns the data module destroyed. gtest
    // runs this after a skipped SetUp too, when e is still empty and reset() does nothing.
    void TearDown() override
    {
        StopRoot();
        Context().SetData(nullptr);
        e.reset();
    }
    // Extra configuration text for the environment. An override has to repeat this line itself, as
    // DbMigrateTest does, because its result replaces this one and is not added to it.
    virtual QString ConExtra() const { return QStringLiteral("BG=303"); }
    bool IsPg() const { return GetParam() == TTestDb::PostgreSQL; }
    bool IsMysql() const { return GetParam() == TTestDb::MySQL; }

    // ASSERT_TRUE leaves only this helper, not the calling test. After a failed run the test goes
    // on with its next line, so code that restores a setting after MustRun is still reached.
    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    // Runs code that must fail with an error containing AText.
    void MustFail(const QString& ACode, const QString& AText)
    {
        // If the code unexpectedly succeeds, the helper ends here, so an Error text is not
        // compared for a run that did not fail.
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }

    // Replaces functions in a bare text with no keyword line around it, so the result is compared
    // character by character, trailing line breaks included.
    QString F(const QString& AText) { return Root->ReplaceFunctions(AText); }
    QString Var(const QString& AName) { return Root->GetVariable(AName); }
    // Returned by value: a snapshot of text list N, the one #textN writes to. Call it again after
    // further code has run.
    QStringList Text(int N) { return Root->GetTextStringList(N)->Lines(); }
    // The cast is not checked at run time. It holds because SetUp starts the root with
    // QyrRegisterDbModule, and it needs a running root.
    TQyrDbModule* Db() const { return static_cast<TQyrDbModule*>(Root->GetModule(QStringLiteral("db"))); }
    // Matches a whole log line, its leading type letter and colon included, as in "W:unknown
    // procedure: #sql0". For a part of a line the tests use Log.filter instead.
    bool Logged(const QString& ALine) const { return Log.contains(ALine); }

    // Five customers c1..c5 with names n1..n5 and qty 1..5.
    void FiveCustomers()
    {
        // A single arg() fills all places marked %1, so i = 3 gives ('c3', 'n3', 3). The columns
        // not named here, memo among them, stay NULL, which several tests use.
        for (int i = 1; i <= 5; ++i)
            e->Exec(QStringLiteral("insert into cust (cust_id, name, qty) values ('c%1', 'n%1', %1)").arg(i));
    }

    // Owns the connections and the data module that the context only points to. It is empty while
    // a test is skipped.
    std::unique_ptr<SysTablesEnv> e;
};
// gtest binds TEST_P cases to the fixture they name. A derived fixture does not repeat the cases
// of this one, and it needs an instantiation line of its own.
QYR_DB_TEST_SUITE_WITH_MYSQL(DbModuleTest);

// ---------------------------------------------------------------------------
// Buffers

TEST_P(DbModuleTest, SqlLinesGoToTheirBufferWithFunctionsReplaced)
{
    // Slot 1 is what $VAL(1) reads. Buffer 1 must hold the replaced text, which shows that
    // functions are replaced when the line is stored and not when it is executed.
    Root->SetValues(1, QStringLiteral("cust"));
    // Covers the ways to name a buffer: no number means 1, a trailing digit picks another one, and
    // the case of the keyword does not matter (#SQL2).
    MustRun(QStringLiteral("#sql select * from $VAL(1)\n#SQL2 x\n#sql_line2 z=y$VAL(1) cnd=N\n#sql_line3"));
    EXPECT_EQ(Db()->SqlBuffer(1)->Lines(), QStringList{"select * from cust"});
    // #sql_line has no cnd of its own to honour in #sql, but #sql_line does.
    EXPECT_EQ(Db()->SqlBuffer(2)->Lines(), QStringList{"x"});
    // #sql_line3 had no z, yet it adds a line: the buffer holds one empty line, which is not the
    // same as an empty buffer.
    EXPECT_EQ(Db()->SqlBuffer(3)->Lines(), QStringList{""});
    // Each line comes back with a CR LF after it. Reading does not empty the buffer, as
    // GetSqlAndClear below still finds the same text.
    EXPECT_EQ(F(QStringLiteral("$SQLTEXT(2)")), "x\r\n");
    EXPECT_EQ(F(QStringLiteral("$SQLTEXT(x)")), "select * from cust\r\n");   // unreadable means 1
    // The root reaches the buffers and empties what it takes.
    QString sql;
    EXPECT_TRUE(Root->GetSqlAndClear(2, sql));
    EXPECT_EQ(sql, "x\r\n");
    EXPECT_TRUE(Db()->SqlBuffer(2)->IsEmpty());

    MustRun(QStringLiteral("#sql_clear cnd=N\n#sql_clear3"));
    // cnd=N held back the clearing of buffer 1, while #sql_clear3 without a condition emptied its
    // own buffer.
    EXPECT_EQ(Db()->SqlBuffer(1)->Count(), 1);
    EXPECT_TRUE(Db()->SqlBuffer(3)->IsEmpty());
    // The old name #clearsql is accepted as well. Buffer 5 is named by no numbered clear, so only
    // #sql_clearall can have emptied it.
    MustRun(QStringLiteral("#clearsql\n#sql5 a\n#sql_clearall"));
    EXPECT_TRUE(Db()->SqlBuffer(5)->IsEmpty());
    // A readable number outside the range is an error, unlike the unreadable x above, which counts
    // as 1.
    MustFail(QStringLiteral("#setval n=1 z=$SQLTEXT(0)"), QStringLiteral("List index out of bounds (0)"));
}

TEST_P(DbModuleTest, NumberZeroAndSuffixesAreNoKeywordsOfTheModule)
{
    // An unknown keyword is only a warning and the code after it still runs, so this has to be a
    // MustRun; the log is what tells known keywords from unknown ones.
    MustRun(QStringLiteral("#sql0 x\n#sql_x y\n#debugfullrow\n#sql_debugfullrow a=1"));
    EXPECT_TRUE(Logged("W:unknown procedure: #sql0"));
    EXPECT_TRUE(Logged("W:unknown procedure: #sql_x"));
    // Exactly two lines also proves that #debugfullrow and #sql_debugfullrow are known, since
    // either would otherwise have added a third warning.
    EXPECT_EQ(Log.size(), 2);
}

TEST_P(DbModuleTest, OldKeywordNamesRunTheSameKeywords)
{
    // Each old name gets a statement of its own and a separate slot, so a result can be traced to
    // its keyword. #opensql has no er and leaves no result behind; for that one the empty log
    // below is the evidence.
    MustRun(QStringLiteral("#sql insert into cust (cust_id) values ('a')\n#execsql z=1\n"
                           "#sql select cust_id from cust\n#opensql n=a\n"
                           "#sql select cust_id from cust\n#opensqlval f_cust_id=2\n"
                           "#sql select cust_id from cust\n#opensqlvalrows f_cust_id=3"));
    EXPECT_EQ(Root->GetValues(1), "1");
    EXPECT_EQ(Root->GetValues(2), "a");
    EXPECT_EQ(Root->GetValues(3), "a");
    // An unknown name would pass MustRun with a mere warning, so the log must be empty for the
    // names to count as accepted.
    EXPECT_TRUE(Log.isEmpty()) << qPrintable(Log.join('\n'));
}

TEST_P(DbModuleTest, SqlTextLoadsTheDialectsDeveloperText)
{
    // The parent row carries the general text under its own name. The row inserted next hangs
    // below it through parent and is named after a dialect.
    e->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, name, ctext) values ('P', 'top', "
                           "'select 1 as a')"));
    e->Exec(QStringLiteral("insert into sys_devtext (sys_devtext_id, parent, name, ctext) values ('C', 'P', "
                           "'firebird', 'select 2 as a')"));
    // Buffer 2 is filled beforehand to show that #sql_text replaces the content and does not add
    // to it. Without d the parent's text is loaded, with d=firebird the text of the child row of
    // that name.
    MustRun(QStringLiteral("#sql2 old\n#sql_text2 n=top\n#sql_text3 n=top d=firebird"));
    EXPECT_EQ(Db()->SqlBuffer(2)->Lines(), QStringList{"select 1 as a"});
    EXPECT_EQ(Db()->SqlBuffer(3)->Lines(), QStringList{"select 2 as a"});
}

// ---------------------------------------------------------------------------
// Statements

TEST_P(DbModuleTest, ExecBindsLineParametersNeverPastesThem)
{
    // The value holds a quote, a semicolon and spaces. Pasted into the statement it would break it
    // or run a second one, and split at its spaces it would spill into other line parameters; as a
    // bound value it arrives unchanged.
    Root->SetVariable(QStringLiteral("who"), QStringLiteral("O'Brien; drop table cust"));
    // Two #sql lines form one statement. The names behind the colons are looked up among the
    // parameters of the #sql_exec line, while z names the slot that receives the row count.
    MustRun(QStringLiteral("#sql insert into cust (cust_id, name, born, qty)\n"
                           "#sql values (:id, :name, :born, :qty)\n"
                           "#sql_exec id=k1 name=$VAR(who) born=2024-02-29 qty=7 z=3"));
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'k1'"), "O'Brien; drop table cust");
    EXPECT_EQ(e->Scalar("select qty from cust where cust_id = 'k1'"), "7");
    EXPECT_EQ(Root->GetValues(3), "1");
    // A statement that ran must leave nothing behind, or the next #sql line would be added to the
    // old text.
    EXPECT_TRUE(Db()->SqlBuffer(1)->IsEmpty());
    // A quote in a line value stays a value too.
    MustRun(QStringLiteral("#sql insert into cust (cust_id, name) values (:id, :name)\n"
                           "#sql_exec id=k2 name=\"O'Brien\""));
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'k2'"), "O'Brien");
}

TEST_P(DbModuleTest, ExecCountsCndOpsAndBadZ)
{
    FiveCustomers();
    MustRun(QStringLiteral("#sql update cust set qty = 0 where qty > :q\n#sql_exec q=2 z=4 srv_ops=Y"));
    // q=2 matches qty 3, 4 and 5, so the count is 3. None of these rows held 0 before, so it makes
    // no difference whether a server counts matched or changed rows.
    EXPECT_EQ(Root->GetValues(4), "3");
    EXPECT_TRUE(Logged("ops:3"));
    // cnd=N runs nothing but still empties the buffer; the count is 0.
    MustRun(QStringLiteral("#sql delete from cust\n#sql_exec cnd=N z=5"));
    EXPECT_EQ(Root->GetValues(5), "0");
    EXPECT_EQ(e->Count("cust"), 5);
    EXPECT_TRUE(Db()->SqlBuffer(1)->IsEmpty());
    // A bad z is reported after the statement ran.
    MustFail(QStringLiteral("#sql delete from cust where cust_id = 'c1'\n#sql_exec z=x"),
             QStringLiteral("#sql_exec: z nicht nummerisch oder kleiner 0"));
    // c1 is gone although the command failed: five rows less one.
    EXPECT_EQ(e->Count("cust"), 4);
}

// The statement debug view of the program's service sees a statement before
// it runs, and "N" keeps it from running (the count is then -1); with the
// view off nobody is asked.
TEST_P(DbModuleTest, StatementDebugViewAsksBeforeAStatementRuns)
{
    FiveCustomers();
    UseScriptedUi();
    Ui.SetDebugViewOn(TQyrDebugView::dvStatement, true);
    // The answers are given in the order of the questions: N for the first delete, Y for the
    // second.
    Ui.Answer(QStringList{QStringLiteral("N"), QStringLiteral("Y")});
    MustRun(QStringLiteral("#sql delete from cust where qty = 1\n#sql_exec z=1\n"
                           "#sql delete from cust where qty = 2\n#sql_exec z=2"));
    EXPECT_EQ(Root->GetValues(1), "-1");
    EXPECT_EQ(Root->GetValues(2), "1");
    // The row with qty 1 survived its refused delete and only the one with qty 2 went, so four of
    // five remain.
    EXPECT_EQ(e->Count("cust"), 4);
    const QStringList asked = Ui.ShownOf(QStringLiteral("debug-statement"));
    // Has to be an ASSERT, since the lines below index into the list.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("|Exec: delete from cust where qty = 1"))) << qPrintable(asked[0]);
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("|Exec: delete from cust where qty = 2"))) << qPrintable(asked[1]);
    // With the view off the unrestricted delete must run at once. The list of shown questions is
    // not reset, so a size that is still 2 at the end means nobody was asked.
    Ui.SetDebugViewOn(TQyrDebugView::dvStatement, false);
    MustRun(QStringLiteral("#sql delete from cust\n#sql_exec"));
    EXPECT_EQ(e->Count("cust"), 0);
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("debug-statement")).size(), 2);
}

TEST_P(DbModuleTest, SqlErrorsAndUnknownConnectionsEndTheCommand)
{
    // Each database words this error differently; the table name is the part their messages share.
    MustFail(QStringLiteral("#sql insert into nosuchtable values (1)\n#sql_exec"), QStringLiteral("nosuchtable"));
    // The connection is looked up by name at execution. The statement text is given up even though
    // no connection was found, as the next check shows.
    MustFail(QStringLiteral("#sql select 1\n#sql_exec db=nosuch"), QStringLiteral("connection not found: nosuch"));
    EXPECT_TRUE(Db()->SqlBuffer(1)->IsEmpty());   // no stale text for the next statement
    MustFail(QStringLiteral("#setval n=1 z=$DATA(nosuch,x)"), QStringLiteral("$DATA: query not found: nosuch"));
    // SQLite takes one statement per line: its error says so, not "not an
    // error" (the server databases run both statements).
    if (IsPg() || IsMysql())
        return;
    // Only SQLite gets this far; the rows are there to show that the refused line removed nothing.
    FiveCustomers();
    MustFail(QStringLiteral("#sql update cust set qty = 7; update cust set qty = 8\n#sql_exec"),
             QStringLiteral("only one statement per line"));
    EXPECT_FALSE(Error.contains(QStringLiteral("not an error"))) << qPrintable(Error);
    EXPECT_EQ(e->Count("cust"), 5);
}

// ---------------------------------------------------------------------------
// Row loops

TEST_P(DbModuleTest, OpenLoopRunsTheEachRowCommandPerRowUpToMax)
{
    FiveCustomers();
    // While the loop runs, $DATA(orders,...) reads its current row. The third argument is the text
    // for a NULL: FiveCustomers leaves memo NULL, so each row gives "none".
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $DATA(orders,name)-$DATA(orders,memo,none)"));
    MustRun(QStringLiteral("#sql select name, memo from cust order by cust_id\n#sql_open n=orders m=2 er=row"));
    // m=2 ends the loop after the second of five rows; the limit is logged as information and is
    // not an error.
    EXPECT_EQ(Text(1), (QStringList{"n1-none", "n2-none"}));
    EXPECT_TRUE(Logged("I:#sql_open, Max (2) reached, loop aborted"));
    Log.clear();
    MustRun(QStringLiteral("#sql select name, memo from cust order by cust_id\n#sql_open n=orders m=5 er=row"));
    // #text1 adds to the list, so the two lines of the first loop and the five of this one make
    // seven.
    EXPECT_EQ(Text(1).size(), 7);
    // The query has exactly five rows and the limit is still reported: it is compared after a row
    // has run, without looking whether a sixth one follows.
    EXPECT_TRUE(Logged("I:#sql_open, Max (5) reached, loop aborted"));
    // The loop's query is gone afterwards.
    MustFail(QStringLiteral("#setval n=1 z=$DATA(orders,name)"), QStringLiteral("query not found: orders"));
    // Without er the query is opened and closed, nothing runs.
    MustRun(QStringLiteral("#sql select name from cust\n#sql_open n=orders"));
    EXPECT_EQ(Text(1).size(), 7);
}

TEST_P(DbModuleTest, OpenLoopPausesBetweenRowsThroughTheSleeper)
{
    FiveCustomers();
    Commands.insert(QStringLiteral("row"), QStringLiteral("#text1 $DATA(orders,name)"));
    MustRun(QStringLiteral("#sql select name from cust order by cust_id\n#sql_open n=orders er=row sleep=25"));
    // All five rows ran; without m the loop goes to the end of the result.
    EXPECT_EQ(Text(1).size(), 5);
    // A pause after each row, the last one included.
    EXPECT_EQ(Sleeps, (QList<int>{25, 25, 25, 25, 25}));
}

TEST_P(DbModuleTest, OpenLoopDataDefaultsConditionsAndFailures)
{
    FiveCustomers();
    Commands.insert(QStringLiteral("row"),
                    QStringLiteral("#text1 $DATA(o,qty)$DATA(o,nosuch,-,accnd)"));
    // acnd is worked out anew for each row, as $DATA(o,qty) has no value before the loop is open.
    // It is asked after the row's command: qty 3 fulfils it, yet "3-" is already written, and the
    // rows 4 and 5 never run.
    MustRun(QStringLiteral("#sql select qty from cust order by qty\n#sql_open n=o er=row acnd=$IN($DATA(o,qty),3)"));
    // The dash is the default for the missing column nosuch. With accnd as fourth argument the
    // unknown column answers with that default; the command "bad" below shows that without it the
    // same column is an error.
    EXPECT_EQ(Text(1), (QStringList{"1-", "2-", "3-"}));
    EXPECT_TRUE(Logged("I:#sql_open, loop aborted by condition"));

    // A failing row with nex is a warning and the loop goes on.
    Commands.insert(QStringLiteral("bad"), QStringLiteral("#text2 $DATA(o, qty)\n#setval n=1 z=$DATA(o,nosuch)"));
    MustRun(QStringLiteral("#sql select qty from cust where qty < 3 order by qty\n#sql_open n=o er=bad nex=Y"));
    // The first line of the command ran for both rows, so the error of row 1 did not stop the
    // loop. It also shows that a space before the column name in $DATA is accepted.
    EXPECT_EQ(Text(2), (QStringList{"1", "2"}));
    EXPECT_EQ(Log.filter(QStringLiteral("W:#sql_open - exception raised:")).size(), 2);
    EXPECT_TRUE(Log.last().contains("$DATA: column not found: nosuch (query o)")) << qPrintable(Log.last());

    // Bad input.
    MustFail(QStringLiteral("#sql select 1\n#sql_open er=row"), QStringLiteral("#sql_open, n empty"));
    // The missing name is found before the statement text is taken, unlike an unknown connection
    // in #sql_exec, which costs the buffer.
    EXPECT_EQ(Db()->SqlBuffer(1)->Count(), 1);   // the buffer stays as it was
    // Needed because of the kept line: the next #sql would otherwise be added behind "select 1".
    MustRun(QStringLiteral("#sql_clear"));
    // Opens a loop named o from within a row of loop o. The name is taken as long as the outer
    // loop runs, so the inner one is refused.
    Commands.insert(QStringLiteral("nested"), QStringLiteral("#sql select 1 as x\n#sql_open n=o er=row"));
    MustFail(QStringLiteral("#sql select qty from cust\n#sql_open n=o er=nested"),
             QStringLiteral("#sql_open, loop o is already open"));
    // The failed loop released its name: a new loop of that name runs.
    MustRun(QStringLiteral("#sql select 7 as qty\n#sql_open n=o er=row"));
    EXPECT_EQ(Text(1).last(), "7-");
}

TEST_P(DbModuleTest, OpenLoopWithErtUndoesAFailedRow)
{
    FiveCustomers();
    // The command inserts a row successfully and only then fails through an error line in the log.
    // What becomes of that insert is what tells the two loops below apart.
    Commands.insert(QStringLiteral("copy_fail"),
                    QStringLiteral("#sql insert into cust (cust_id) values (:id)\n#sql_exec id=x$DATA(o,qty)\n"
                                   "#log y=E c=boom"));
    MustRun(QStringLiteral("#sql select qty from cust where qty < 3\n#sql_open n=o er=copy_fail ert=Y nex=Y"));
    // ert=Y put each row's command into a transaction, so the insert made before the error went
    // away with it.
    EXPECT_EQ(e->Count("cust where cust_id like 'x%'"), 0);
    MustRun(QStringLiteral("#sql select qty from cust where qty < 3\n#sql_open n=o er=copy_fail nex=Y"));
    // Without ert the inserts for qty 1 and 2 stay, although their commands failed after them.
    EXPECT_EQ(e->Count("cust where cust_id like 'x%'"), 2);
    // Two rows in two loops: each failure gives one warning, with ert and without it.
    EXPECT_EQ(Log.filter(QStringLiteral("W:#sql_open - exception raised: Error: boom")).size(), 4);
}

TEST_P(DbModuleTest, OpenValFillsSlotsAndVariables)
{
    FiveCustomers();
    // The target after f_<column>= decides where a value goes: a number is a slot, a name is a
    // variable, and ! stands for a variable named like the column. The column's case does not
    // matter. cnt receives the number of rows in the result, here 5, although only one row is
    // read.
    MustRun(QStringLiteral("#sql select name, qty from cust order by qty\n#sql_openval f_name=1 f_QTY=! cnt=2"));
    EXPECT_EQ(Root->GetValues(1), "n1");
    EXPECT_EQ(Var("qty"), "1");
    EXPECT_EQ(Root->GetValues(2), "5");
    // row counts from 0, so row=2 is the third customer.
    MustRun(QStringLiteral("#sql select name from cust order by qty\n#sql_openval row=2 f_name=who"));
    EXPECT_EQ(Var("who"), "n3");
    MustRun(QStringLiteral("#sql select name from cust order by qty\n#sql_openval row=99 f_name=who"));
    EXPECT_EQ(Var("who"), "n5");   // past the end stays on the last row
    // af=Y stores all columns in variables of their own names. An alias counts as the name, so
    // name arrives as nm.
    MustRun(QStringLiteral("#sql select cust_id, name as nm from cust where qty = 4\n#sql_openval af=Y"));
    EXPECT_EQ(Var("cust_id"), "c4");
    EXPECT_EQ(Var("nm"), "n4");
    // de=Y empties the targets when there is no row; slot 1 still held n1 from the first query.
    MustRun(QStringLiteral("#sql select name from cust where 1 = 0\n#sql_openval f_name=1 de=Y"));
    EXPECT_EQ(Root->GetValues(1), "");
    MustRun(QStringLiteral("#sql select name from cust where 1 = 0\n#sql_openval f_name=who"));
    EXPECT_EQ(Var("who"), "n5");   // no row and no de: untouched
}

TEST_P(DbModuleTest, OpenValRowsListTvlAndKvl)
{
    // The values are chosen for the key lists below: the categories A and a differ only in case
    // and are separated by b. progchg and usrchg merely serve as text columns for key and value
    // here.
    for (const char* row : {"('4', 'x', 'A', 'k1', 'x1')", "('7', 'y', 'b', 'k2', 'x2')", "('9', 'z', 'a', 'k3', 'x3')"})
        e->Exec(QStringLiteral("insert into cust (cust_id, name, memo, progchg, usrchg) values %1").arg(row));
    // Collects one column over all rows into one text, joined by sep. As with #sql_openval, a
    // number names a slot and a name a variable.
    MustRun(QStringLiteral("#sql select cust_id, name from cust order by cust_id\n"
                           "#sql_openvalrows f_cust_id=ids f_name=3 sep=;"));
    EXPECT_EQ(Var("ids"), "4;7;9");
    EXPECT_EQ(Root->GetValues(3), "x;y;z");

    Root->GetTextStringList(1)->Add(QStringLiteral("kept"));
    MustRun(QStringLiteral("#sql select name from cust order by cust_id\n#sql_openvallist f=name"));
    // Without n the values go to text list 1, and they are added behind what the list holds.
    EXPECT_EQ(Text(1), (QStringList{"kept", "x", "y", "z"}));
    MustFail(QStringLiteral("#sql select name from cust\n#sql_openvallist f=nosuch"),
             QStringLiteral("column not found: nosuch"));
    MustFail(QStringLiteral("#sql select name from cust\n#sql_openvallist"),
             QStringLiteral("#sql_openvallist, param f is empty"));

    MustRun(QStringLiteral("#sql select progchg as ckey, usrchg as cvalue from cust order by cust_id\n"
                           "#sql_opentvl n=2\n"
                           "#sql select 'z' as ckey, '1' as cvalue\n#sql_opentvl n=2 clr=N"));
    // The second query was added with clr=N, so the three lines of the first are still there.
    // Without clr=N the list is emptied first, which OpenKeywordsWithoutCndOrRows checks.
    EXPECT_EQ(Text(2), (QStringList{"k1=x1", "k2=x2", "k3=x3", "z=1"}));
    // The query lacks ckey and cvalue as well, but the error is about n: the target is checked
    // before the columns.
    MustFail(QStringLiteral("#sql select 1 as a\n#sql_opentvl n=x"),
             QStringLiteral("#sql_opentvl: n nicht nummerisch oder kleiner 1"));

    MustRun(QStringLiteral("#sql select memo as ckat, progchg as ckey, usrchg as cvalue from cust order by "
                           "cust_id\n#sql_openkvl n=1"));
    TQyrStringList* kat = Root->GetKatStringList(1);
    // A and a fall into one category, kept in lower case. An ASSERT, because the entries 0 and 1
    // are used next.
    ASSERT_EQ(kat->Lines(), (QStringList{"a", "b"}));
    // Each category carries a list of its own as its object. Row 1 (A) and row 3 (a) both land in
    // the first list, in the order of the rows.
    EXPECT_EQ(kat->ObjectAs<TQyrStringList>(0)->Lines(), (QStringList{"k1=x1", "k3=x3"}));
    EXPECT_EQ(kat->ObjectAs<TQyrStringList>(1)->Lines(), QStringList{"k2=x2"});
    MustFail(QStringLiteral("#sql select 1 as ckey\n#sql_openkvl n=1"), QStringLiteral("column not found: ckat"));
    MustFail(QStringLiteral("#sql select 1 as a\n#sql_openkvl n=0"),
             QStringLiteral("#sql_openkvl: n nicht nummerisch oder kleiner 1"));
}

// Without cnd an open keyword only empties its buffer (no clr, no target). An
// empty result ends tvl, kvl and valrows before their column checks (after
// clr), while vallist still checks its column.
TEST_P(DbModuleTest, OpenKeywordsWithoutCndOrRows)
{
    Root->SetVariable(QStringLiteral("who"), QStringLiteral("before"));
    Root->GetTextStringList(2)->Add(QStringLiteral("old"));
    Root->GetKatStringList(1)->Add(QStringLiteral("cat"));
    // Only keywords that fill a target are listed here. The select in the loop offers the columns
    // a, ckat, ckey and cvalue, so a value that fails to arrive can only be due to cnd=N.
    for (const char* kw : {"#sql_openval f_a=who", "#sql_openvalrows f_a=who", "#sql_openvallist n=2 f=a",
                           "#sql_opentvl n=2", "#sql_openkvl n=1"}) {
        MustRun(QStringLiteral("#sql select 'x' as a, 'k' as ckat, 'k' as ckey, 'v' as cvalue\n%1 cnd=N")
                    .arg(QLatin1String(kw)));
        EXPECT_EQ(Db()->SqlBufferText(1), QString()) << kw;
    }
    EXPECT_EQ(Var("who"), QStringLiteral("before"));
    // #sql_opentvl would have emptied this list by default; with cnd=N even that does not happen.
    EXPECT_EQ(Text(2), QStringList{"old"});
    EXPECT_EQ(Root->GetKatStringList(1)->Lines(), QStringList{"cat"});

    // This select has neither ckat nor ckey nor cvalue. That the line below passes all the same
    // shows that an empty result ends those keywords before they look for their columns.
    const QString none = QStringLiteral("#sql select 'x' as a where 1 = 0\n");
    MustRun(none + QStringLiteral("#sql_openvalrows f_a=who\n") + none + QStringLiteral("#sql_opentvl n=2\n") + none +
            QStringLiteral("#sql_openkvl n=1"));
    EXPECT_EQ(Var("who"), QStringLiteral("before"));
    // "old" is gone although no row came: the list is emptied before the result is found to be
    // empty. The same holds for the categories.
    EXPECT_TRUE(Text(2).isEmpty());
    EXPECT_EQ(Root->GetKatStringList(1)->Count(), 0);
    MustFail(none + QStringLiteral("#sql_openvallist n=2 f=nosuch"), QStringLiteral("column not found: nosuch"));
}

// ---------------------------------------------------------------------------
// Transactions

TEST_P(DbModuleTest, InTransactionCommitsOrRollsBack)
{
    Commands.insert(QStringLiteral("good"),
                    QStringLiteral("#sql insert into cust (cust_id) values ('t1')\n#sql_exec"));
    // The second insert repeats the primary key of the first, so the command fails after it has
    // already written a row.
    Commands.insert(QStringLiteral("bad"), QStringLiteral("#sql insert into cust (cust_id) values ('t2')\n#sql_exec\n"
                                                          "#sql insert into cust (cust_id) values ('t2')\n#sql_exec"));
    Commands.insert(QStringLiteral("undo"), QStringLiteral("#text3 undone"));
    MustRun(QStringLiteral("#sql_intransaction cmd=good c=Good"));
    EXPECT_EQ(e->Count("cust where cust_id = 't1'"), 1);

    // On failure the transaction is rolled back and the command named by ex runs. nex=Y turns the
    // error into warnings, so the #text3 line after it is reached.
    MustRun(QStringLiteral("#sql_intransaction cmd=bad ex=undo c=Booking nex=Y\n#text3 next"));
    EXPECT_EQ(e->Count("cust where cust_id = 't2'"), 0);   // the first insert is gone too
    EXPECT_EQ(Text(3), (QStringList{"undone", "next"}));
    EXPECT_TRUE(Logged("W:Booking - rollback transaction"));
    EXPECT_FALSE(Log.filter(QStringLiteral("W:Booking - exception raised: ")).isEmpty());

    // Without nex the same failure ends the whole code: the following line does not run, and
    // without ex neither does "undo". Text list 3 therefore keeps its two lines.
    MustFail(QStringLiteral("#intransaction cmd=bad c=Booking\n#text3 never"),
             QStringLiteral("Booking - rollback transaction"));
    EXPECT_EQ(Text(3).size(), 2);
    EXPECT_EQ(e->Count("cust where cust_id = 't2'"), 0);

    // The inner #sql_intransaction meets the open transaction of the outer one on the same
    // connection. It is refused, not nested, and its error makes the outer one roll back.
    Commands.insert(QStringLiteral("nested"), QStringLiteral("#sql_intransaction cmd=good"));
    MustFail(QStringLiteral("#sql_intransaction cmd=nested c=Outer"), QStringLiteral("Outer - rollback transaction"));
    EXPECT_TRUE(Log.filter(QStringLiteral("E:already in a transaction")).size() == 1);
    // That failure was an "E" line: the rollback line follows it, no warning repeats it.
    EXPECT_EQ(Log.mid(Log.indexOf(QStringLiteral("E:already in a transaction"))),
              (QStringList{"E:already in a transaction", "E:Outer - rollback transaction"}));
    // The transaction is over: a new one starts.
    MustRun(QStringLiteral("#sql_intransaction cmd=good cnd=N\n#sql_intransaction"));
}

// ---------------------------------------------------------------------------
// Functions

TEST_P(DbModuleTest, SqlFunctionReadsFirstColumnOfFirstRow)
{
    FiveCustomers();
    EXPECT_EQ(F(QStringLiteral("$SQL(select max(qty) from cust)")), "5");
    // No row gives an empty text and no error.
    EXPECT_EQ(F(QStringLiteral("$SQL(select name from cust where 1 = 0)")), "");
    // A bare number as argument means the buffer of that number; its text is taken and the buffer
    // emptied, as by #sql_exec.
    MustRun(QStringLiteral("#sql2 select name from cust where qty = 2\n#setval n=1 z=$SQL(2)"));
    EXPECT_EQ(Root->GetValues(1), "n2");
    EXPECT_TRUE(Db()->SqlBuffer(2)->IsEmpty());
    // Inside a #sql line.
    MustRun(QStringLiteral("#sql select $SQL(select count(*) from cust) as n"));
    // The inner query ran when the line was stored, so the buffer already holds the number 5 and
    // would not follow later changes of the table.
    EXPECT_EQ(Db()->SqlBuffer(1)->Lines(), QStringList{"select 5 as n"});
    // $ISNULL reads the query of its connection.
    EXPECT_EQ(F(QStringLiteral("$SQL(select qty from cust)$ISNULL(default, qty)")), "1N");
    // An unknown column counts as NULL, and so does an unknown connection on the next line;
    // neither is an error.
    EXPECT_EQ(F(QStringLiteral("$ISNULL(default, nosuch)")), "Y");
    EXPECT_EQ(F(QStringLiteral("$ISNULL(nosuch, qty)")), "Y");
    // The functions in one text are replaced from left to right: $SQL yields an empty text for the
    // NULL and leaves its query open for $ISNULL to look at.
    EXPECT_EQ(F(QStringLiteral("$SQL(select memo from cust)$ISNULL(default, memo)")), "Y");
    EXPECT_EQ(F(QStringLiteral("$DDEF(anything)")), "");
}

TEST_P(DbModuleTest, DialectFragments)
{
    struct Case { const char* call; const char* result; };
    // The first argument picks the dialect by name, whatever database the test runs on. Calls that
    // cannot be answered give an empty text, not an error: a concatenation of a single part, an
    // NVL without a replacement value, and the name dbase.
    const Case cases[] = {
        {"$SQL_CONCAT(mysql,a,b,c)", "concat(a, b, c)"},
        {"$SQL_CONCAT(oracle,a)", ""},
        {"$SQL_CONCAT(Postgres,a,'-',b)", "a || '-' || b"},
        {"$SQL_CONCAT(mssql,a,b)", "a + b"},
        {"$SQL_CONCAT(dbase,a,b)", ""},
        {"$SQL_NVL(firebird,x,0)", "coalesce(x, 0)"},
        {"$SQL_NVL(sqlite,x,0)", "ifnull(x, 0)"},
        {"$SQL_NVL(oracle,x,0)", "NVL(x, 0)"},
        {"$SQL_NVL(mssql,x,0)", "isnull(x, 0)"},
        {"$SQL_NVL(mssql,x)", ""},
        // Arguments are taken as written.
        {"$SQL_NVL(mysql, x, 0)", "ifnull( x,  0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F(QString::fromLatin1(c.call)), QString::fromLatin1(c.result)) << c.call;
    // "default" is the dialect of the default connection.
    EXPECT_EQ(F(QStringLiteral("$SQL_NVL(default,x,0)")),
              IsPg() ? QStringLiteral("coalesce(x, 0)") : QStringLiteral("ifnull(x, 0)"));
}

TEST_P(DbModuleTest, DataXmlCutsNestedTags)
{
    // The text holds two id tags: 1 nested inside pos, and 22 directly below order.
    e->Exec(QStringLiteral("insert into cust (cust_id, memo) values ('x', "
                           "'<order><pos><id>1</id></pos><id>22</id></order>')"));
    // With no targets given, this only opens the query and leaves it open on its first row for the
    // $DATAXML calls below.
    MustRun(QStringLiteral("#sql select memo as body from cust\n#sql_openval"));
    // The name the open query is registered under: the root's name from SetUp, a tilde and the
    // connection's name.
    const QString q = QStringLiteral("QyrWorker~default");
    // The tags are applied one inside the other: first the content of order is cut out, then the
    // first id within it. That is the id nested in pos, so the result is 1 and not 22.
    EXPECT_EQ(F(QStringLiteral("$DATAXML(%1, body, order, id)").arg(q)), "1");
    // The content is returned as it stands, inner tags included.
    EXPECT_EQ(F(QStringLiteral("$DATAXML(%1, body, pos)").arg(q)), "<id>1</id>");
    // A tag that does not occur gives an empty text, as does a call without a tag. A missing
    // column, in contrast, is an error.
    EXPECT_EQ(F(QStringLiteral("$DATAXML(%1, body, nosuch, id)").arg(q)), "");
    EXPECT_EQ(F(QStringLiteral("$DATAXML(%1, body)").arg(q)), "");
    MustFail(QStringLiteral("#setval n=1 z=$DATAXML(%1,nosuch,a)").arg(q), QStringLiteral("column not found: nosuch"));
}

// ---------------------------------------------------------------------------
// Upserts

TEST_P(DbModuleTest, UpsertInsertsUpdatesOrSkips)
{
    // t is the table, k its key column, and the f_ parameters are the column values. n receives
    // the number of rows written, in a slot here and in a variable further down.
    MustRun(QStringLiteral("#sql_upsert t=cust k=cust_id y=c f_cust_id=u1 f_name=\"O'Brien\" f_qty=3 n=1"));
    EXPECT_EQ(Root->GetValues(1), "1");
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'u1'"), "O'Brien");
    // The command name becomes part of the change information: progchg must read as the
    // connection's program code followed by "job".
    Root->SetCommandName(QStringLiteral("job"));
    // Only the key is given, and the row is still written: y=a does not compare values, and the
    // change columns are set.
    MustRun(QStringLiteral("#upsert t=cust k=cust_id y=a f_cust_id=u1"));
    EXPECT_EQ(e->Scalar("select progchg from cust where cust_id = 'u1'"), e->Con().ProgChg() + "job");
    // Identical values: checkupdate skips, the count stays 0.
    MustRun(QStringLiteral("#upsert t=cust k=cust_id y=c f_cust_id=u1 f_name=\"O'Brien\" f_qty=3 hst=N n=1"));
    EXPECT_EQ(Root->GetValues(1), "0");
    MustRun(QStringLiteral("#upsert t=cust k=cust_id y=a f_cust_id=u1 f_qty=4 n=cnt"));
    EXPECT_EQ(Var("cnt"), "1");
    EXPECT_EQ(e->Scalar("select qty from cust where cust_id = 'u1'"), "4");
    // y=x sets neither flag: an update of a key that does not exist writes nothing.
    MustRun(QStringLiteral("#upsert t=cust k=cust_id y=x f_cust_id=u9 f_qty=4 n=1"));
    EXPECT_EQ(Root->GetValues(1), "0");
    // Neither the skipped nor the refused writes added a row; u1 is still the only one.
    EXPECT_EQ(e->Count("cust"), 1);
    MustFail(QStringLiteral("#upsert t=cust k=cust_id f_cust_id=u2 f_nosuch=1"), QStringLiteral("nosuch"));
    // Table names cannot be bound as parameters and have to go into the statement as text, so a
    // name that is not a plain identifier is refused and quoted in the error.
    MustFail(QStringLiteral("#upsert t=cust;drop k=cust_id f_cust_id=u2"), QStringLiteral("cust;drop"));
}

TEST_P(DbModuleTest, Upsert2FindsTheRowByTypedKeyFields)
{
    // Stored as the module binds date-times (SQLite compares the texts).
    e->Exec(QStringLiteral("insert into cust (cust_id, qty, born, name) values ('K7', 12, '2024-03-01 00:00:00.000', "
                           "'old')"));
    // The key column is not given; the row is searched by pairs of kf (column) and ky (its type).
    // f_born is written day first while the stored text is year first, so the value has to be
    // converted to a date before it can match. %1 is left open for the name.
    const QString line = QStringLiteral("#upsert2 t=cust k=cust_id kf1=qty ky1=int kf2=born ky2=date f_qty=12 "
                                        "f_born=01.03.2024 f_name=%1 n=1 nk=key");
    MustRun(line.arg(QStringLiteral("new")));
    // nk receives the key of the row that was written, here the one found through qty 12 and the
    // date.
    EXPECT_EQ(Var("key"), "K7");
    EXPECT_EQ(Root->GetValues(1), "1");
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'K7'"), "new");
    // Not found: a new row with a new GUID key.
    MustRun(line.arg(QStringLiteral("other")).replace(QStringLiteral("f_qty=12"), QStringLiteral("f_qty=13")));
    // born still matches but qty 13 does not, so all search fields must agree for a row to be
    // found. 36 characters are a GUID of 32 hex digits and four hyphens.
    EXPECT_EQ(Var("key").size(), 36);
    EXPECT_EQ(e->Count("cust"), 2);
    // yk=value: the record's own key.
    MustRun(QStringLiteral("#upsert2 t=cust k=cust_id kf1=name f_cust_id=mine f_name=third yk=value nk=key"));
    EXPECT_EQ(Var("key"), "mine");
    // Search columns go into the statement as names too, so an expression in place of a column
    // name is refused.
    MustFail(QStringLiteral("#upsert2 t=cust k=cust_id kf1=\"name or 1=1\" f_name=x"), QStringLiteral("name or 1=1"));
}

// ---------------------------------------------------------------------------
// Table filling

TEST_P(DbModuleTest, FillTablesRefillsLaterDefinitionsWhenAnEarlierOneChanges)
{
    e->Exec(QStringLiteral("create table t1 (k1 varchar(10) primary key, v varchar(10), usrchg varchar(40), "
                           "datechg timestamp, progchg varchar(40))"));
    e->Exec(QStringLiteral("create table t2 (k2 varchar(10) primary key, v varchar(10), usrchg varchar(40), "
                           "datechg timestamp, progchg varchar(40))"));
    // Neither target table has the column extra, and each also lacks the other's key.
    // #sql_filltables must pass over source columns that a target does not know.
    e->Exec(QStringLiteral("create table src (k1 varchar(10), k2 varchar(10), v varchar(10), extra varchar(10))"));
    for (const char* row : {"('1', 'a', 'x', 'e')", "('1', 'b', 'y', 'e')", "('2', 'b', 'z', 'e')"})
        e->Exec(QStringLiteral("insert into src values %1").arg(row));
    // lk names the source column whose change triggers a definition, t the table to fill and k its
    // key. The order of the definitions sets their level: a new value in k1 also makes the k2
    // definition start over. The query has to be sorted by these columns.
    MustRun(QStringLiteral("#defline lk=k1 t=t1 k=k1\n#sql_defline lk=k2 t=t2 k=k2\n"
                           "#sql select * from src order by k1, k2\n#sql_filltables hst=N"));
    // Rows 1 and 2 share k1 = 1, so t1 was filled from row 1 alone. Had row 2 written it again, v
    // would be y.
    EXPECT_EQ(e->Scalar("select v from t1 where k1 = '1'"), "x");   // row 2 did not fill t1 again
    EXPECT_EQ(e->Scalar("select v from t1 where k1 = '2'"), "z");
    EXPECT_EQ(e->Scalar("select v from t2 where k2 = 'a'"), "x");
    EXPECT_EQ(e->Scalar("select v from t2 where k2 = 'b'"), "z");   // filled again under k1 = 2
    // hst=N leaves the change columns alone. The run without it below sets datechg.
    EXPECT_TRUE(e->IsNull("select datechg from t2 where k2 = 'b'"));
    // The definitions are used up by one #sql_filltables and must be given again for the next.
    EXPECT_EQ(Db()->DefLines().Count(), 0);

    // m stops early; a missing key column is an error and the definitions go all the same.
    MustRun(QStringLiteral("#defline lk=v t=t1 k=k1\n#sql select '9' as k1, 'm' as v\n#filltables m=1"));
    EXPECT_EQ(e->Scalar("select v from t1 where k1 = '9'"), "m");
    EXPECT_FALSE(e->IsNull("select datechg from t1 where k1 = '9'"));
    MustFail(QStringLiteral("#defline lk=nosuch t=t1 k=k1\n#sql select 1 as k1\n#filltables"),
             QStringLiteral("#filltables, Spalte nicht gefunden"));
    EXPECT_EQ(Db()->DefLines().Count(), 0);
}

// ---------------------------------------------------------------------------
// Transfer files

class DbTransferTest : public DbModuleTest
{
protected:
    // Puts a bare name into the environment's directory; the fn parameters of the keywords are
    // given the full path.
    QString File(const QString& AName) const { return e->env.dir.filePath(AName); }
    QString Read(const QString& AName) const
    {
        // Opened without QIODevice::Text, so CR LF reaches the comparison unchanged on any
        // platform. A missing file gives a text that matches no expectation and shows up in the
        // failure output.
        QFile f(File(AName));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    void Write(const QString& AName, const QString& AText) const
    {
        QFile f(File(AName));
        // The ASSERT is possible because the method returns void. The bytes are written without
        // text mode, so the \r\n in the literals are the line ends on disk.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(AText.toUtf8());
    }
};
QYR_DB_TEST_SUITE_WITH_MYSQL(DbTransferTest);

TEST_P(DbTransferTest, ExportImportRoundTripKeepsMultiLineMemos)
{
    // Spaces around a single-line value and spaces inside the lines of a memo are treated
    // differently by the import, so the row holds both.
    e->Exec(QStringLiteral("insert into cust (cust_id, name, memo, qty, born, usrchg) values ('a1', '  padded  ', "
                           "'line 1\r\n  line 2  \r\nline 3', 5, '2024-03-01', 'someone')"));
    e->Exec(QStringLiteral("insert into cust (cust_id, name, amount) values ('a2', 'O''Brien', 2.5)"));
    const QString fn = File(QStringLiteral("cust.txt"));
    // MySQL on Linux tells table names apart by case.
    const QString table = IsMysql() ? QStringLiteral("cust") : QStringLiteral("Cust");
    // Where the server allows it the table is given as Cust, while the marker in the text must
    // read @@cust@@: the export writes the name in lower case.
    MustRun(QStringLiteral("#sql_exporttables fn=%1 t=%2").arg(fn, table));
    const QString text = Read(QStringLiteral("cust.txt"));
    // Layout of an export: one line of 40 equal signs at the top, then for each row a line of 39
    // dashes, the table between double @ and each column between triple @, with the value on the
    // lines below.
    EXPECT_TRUE(text.startsWith(QString(40, u'=') + "\r\n" + QString(39, u'-') + "\r\n@@cust@@\r\n@@@cust_id@@@\r\n"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("@@@memo@@@\r\nline 1\r\n  line 2  \r\nline 3\r\n"));
    // The change columns are left out, although usrchg held "someone" in the first row.
    EXPECT_FALSE(text.contains("usrchg"));
    EXPECT_FALSE(text.contains("datechg"));

    e->Exec(QStringLiteral("delete from cust"));
    // The definition tells the import which table to write and which column is its key. It is
    // given as Cust on some databases and must still match the lower-case marker. %2 stands before
    // %1 in the text, but the arguments go by number.
    MustRun(QStringLiteral("#sql_importdefs t=%2 k=cust_id hst=N\n#sql_importtables fn=%1").arg(fn, table));
    EXPECT_EQ(e->Count("cust"), 2);
    EXPECT_EQ(e->Scalar("select memo from cust where cust_id = 'a1'"), "line 1\r\n  line 2  \r\nline 3");
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'a1'"), "padded");   // single lines are trimmed
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'a2'"), "O'Brien");
    EXPECT_EQ(e->Scalar("select qty from cust where cust_id = 'a1'"), "5");
    // A NULL is exported as an empty line and comes back as NULL for a number column.
    EXPECT_TRUE(e->IsNull("select qty from cust where cust_id = 'a2'"));
    // Read through the module and not with Scalar, so the number comes in its own text format with
    // a decimal comma.
    EXPECT_EQ(F(QStringLiteral("$SQL(select amount from cust where cust_id = 'a2')")), "2,5");
    // A successful import uses up its definitions; after a failed one they stay, see
    // ImportBadInputChangesNothing.
    EXPECT_TRUE(Db()->ImportDefs().isEmpty());
    // Importing again updates the same rows.
    MustRun(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1").arg(fn));
    EXPECT_EQ(e->Count("cust"), 2);
}

TEST_P(DbTransferTest, ExportWritesValuesAsExactUtf8Text)
{
    // Non-ASCII (a pair of surrogates too), NULL and empty texts, numbers,
    // every kind of line break, separators and quotes inside a value.
    e->Exec(QString::fromUtf8("insert into cust (cust_id, name, amount, qty, memo) values ('u1', "
                              "'M\u00fcller \u20ac \U0001F600', 0.30000000000000004, -7, 'a\rb\nc\r\n')"));
    e->Exec(QString::fromUtf8("insert into cust (cust_id, name, amount, memo) values ('u2', '', 1e20, "
                              "'x;y,\"z\"\t''q'' \u00e4\r\u00fc')"));
    const QString fn = File(QStringLiteral("exact.txt"));
    MustRun(QStringLiteral("#sql_exporttables fn=%1 t=cust").arg(fn));
    // Read as raw bytes and compared with the UTF-8 form of the expected text, so neither an
    // encoding error nor a changed line end can hide behind a conversion.
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString head = QString(39, u'-') + QStringLiteral("\r\n@@cust@@\r\n");
    // CR, LF and CR LF inside a value all become CR LF: 'a\rb\nc\r\n' turns into three lines, and
    // its last line break shows as an empty line after c. An empty name (u2) and a NULL born look
    // alike, both being an empty line. 0.30000000000000004 is written as 0,3 and 1e20 as 1E20.
    const QString expected =
        QString(40, u'=') + QStringLiteral("\r\n") + head +
        QString::fromUtf8("@@@cust_id@@@\r\nu1\r\n@@@name@@@\r\nM\u00fcller \u20ac \U0001F600\r\n@@@born@@@\r\n\r\n"
                          "@@@amount@@@\r\n0,3\r\n@@@qty@@@\r\n-7\r\n@@@memo@@@\r\na\r\nb\r\nc\r\n\r\n") +
        head +
        QString::fromUtf8("@@@cust_id@@@\r\nu2\r\n@@@name@@@\r\n\r\n@@@born@@@\r\n\r\n@@@amount@@@\r\n1E20\r\n"
                          "@@@qty@@@\r\n\r\n@@@memo@@@\r\nx;y,\"z\"\t'q' \u00e4\r\n\u00fc\r\n");
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, expected.toUtf8()) << bytes.constData();

    e->Exec(QStringLiteral("delete from cust"));
    MustRun(QStringLiteral("#sql_importdefs t=cust k=cust_id hst=N\n#sql_importtables fn=%1").arg(fn));
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'u1'"), QString::fromUtf8("M\u00fcller \u20ac \U0001F600"));
    // The lone CR that was stored comes back as CR LF, so a round trip keeps the lines of a text
    // but not the kind of its breaks.
    EXPECT_EQ(e->Scalar("select memo from cust where cust_id = 'u2'"), QString::fromUtf8("x;y,\"z\"\t'q' \u00e4\r\n\u00fc"));
    EXPECT_EQ(e->Scalar("select qty from cust where cust_id = 'u1'"), "-7");
    EXPECT_EQ(F(QStringLiteral("$SQL(select amount from cust where cust_id = 'u2')")), "1E20");
}

TEST_P(DbTransferTest, ImportSkipsMarkersUndefinedTablesAndOtherModes)
{
    // The memo of b1 has a line that starts with five dashes. It is taken for a separator and
    // dropped, but it does not end the value: x and y remain. The separators are also shorter than
    // those an export writes and must still be recognised.
    const QString rows = QStringLiteral("=====\r\n-----\r\n@@cust@@\r\n@@@cust_id@@@\r\nb1\r\n@@@memo@@@\r\nx\r\n"
                                        "----- not a value\r\ny\r\n"
                                        "-----\r\n@@other@@\r\n@@@whatever@@@\r\n1\r\n"
                                        "-----\r\n@@cust@@\r\n@@@cust_id@@@\r\nb2\r\n");
    Write(QStringLiteral("in.txt"), rows);
    MustRun(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1")
                .arg(File(QStringLiteral("in.txt"))));
    EXPECT_EQ(e->Scalar("select memo from cust where cust_id = 'b1'"), "x\r\ny");
    // b1 and b2: the record of the undefined table between them does not stop the rows after it
    // from being read.
    EXPECT_EQ(e->Count("cust"), 2);
    EXPECT_TRUE(Logged("W:#sql_importtables, table other is not named by an import definition, its rows are "
                       "skipped"));

    // Another mode reads the rows and writes none.
    e->Exec(QStringLiteral("delete from cust"));
    MustRun(QStringLiteral("#sql_importdefs t=cust k=cust_id y=keep\n#sql_importtables fn=%1")
                .arg(File(QStringLiteral("in.txt"))));
    EXPECT_EQ(e->Count("cust"), 0);
}

// Every row of a table as text, the change date left out (it differs by run).
QString TableText(TQyrDbCon& ACon, const QString& ATable, const QString& AColumns)
{
    // Sorted by the first column, so callers must list a unique column first; otherwise the order
    // of the rows, and with it the compared text, could differ between runs.
    TQyrParams* q = QueryPrepare(&ACon, QStringLiteral("#test rows"),
                                 QStringLiteral("select %1 from %2 order by 1").arg(AColumns, ATable),
                                 TQyrQueryType::qtMain, false);
    TQyrDataSet* ds = q->Open();
    QStringList rows;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        ds->MoveTo(r);
        QStringList fields;
        // NULL gets a text of its own. Without it a path that stores an empty text where another
        // stores NULL would look the same.
        for (int f = 0; f < ds->FieldCount(); ++f)
            fields << (ds->IsNull(f) ? QStringLiteral("<null>") : QyrDbFieldText(ds, f));
        rows << fields.join(u'|');
    }
    return rows.join(u'\n');
}

TEST_P(DbTransferTest, ImportInBatchesWritesWhatRowByRowWrites)
{
    // New and known keys mixed, a key twice, a multi-line memo, a value that
    // does not read as its type (its batch goes row by row and fails there).
    const QString good = QStringLiteral(
        "@@cust@@\r\n@@@cust_id@@@\r\nn1\r\n@@@qty@@@\r\n1\r\n@@@born@@@\r\n01.03.2024\r\n"
        "@@cust@@\r\n@@@cust_id@@@\r\ne2\r\n@@@name@@@\r\nnew\r\n"
        "@@cust@@\r\n@@@cust_id@@@\r\nn3\r\n@@@amount@@@\r\n2,5\r\n"
        "@@cust@@\r\n@@@cust_id@@@\r\nn3\r\n@@@amount@@@\r\n3,5\r\n"
        "@@cust@@\r\n@@@cust_id@@@\r\nn4\r\n@@@memo@@@\r\na\r\n\r\n"
        "@@cust@@\r\n@@@cust_id@@@\r\nn5\r\n@@@name@@@\r\nx\tO'Brien\\y\r\n"
        "@@cust@@\r\n@@@cust_id@@@\r\nn6\r\n@@@name@@@\r\nlast\r\n");
    Write(QStringLiteral("good.txt"), good);
    const QString import = QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1")
                               .arg(File(QStringLiteral("good.txt")));
    const QString columns = QStringLiteral("cust_id, name, born, amount, qty, memo, usrchg, progchg");
    // Leaves a single known row, so the import has to update e2 and insert the others.
    auto fresh = [&] {
        e->Exec(QStringLiteral("delete from cust"));
        e->Exec(QStringLiteral("insert into cust (cust_id, name, qty) values ('e2', 'old', 9)"));
    };
    // Two rows are far fewer than the seven records, so the import needs several batches.
    Db()->SetMigrateBatchRows(2);
    fresh();
    MustRun(import);
    const QString batched = TableText(e->Con(), QStringLiteral("cust"), columns);
    // TableText is not given datechg, so it is checked here that each row got a change date.
    EXPECT_EQ(e->Count("cust where datechg is null"), 0);
    fresh();
    // The process type is global state. It has to be set back right after the import, or the
    // following imports would go row by row as well and no longer test the batches.
    SetProcessInterType(TQyrInterType::itClient);   // the client writes row by row
    MustRun(import);
    SetProcessInterType(TQyrInterType::itSrvProc);
    EXPECT_EQ(TableText(e->Con(), QStringLiteral("cust"), columns), batched);
    // The value a and an empty line follow the memo marker. The last line break belongs to the
    // file, the one before it to the value, hence "a\r\n".
    EXPECT_EQ(e->Scalar("select memo from cust where cust_id = 'n4'"), "a\r\n");
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'n5'"), "x\tO'Brien\\y");
    // Seven records with n3 twice are six keys, the updated e2 among them.
    EXPECT_EQ(e->Count("cust"), 6);

    // Into an empty table keys are not asked: a key the file repeats in a
    // later batch has that batch refused and written row by row.
    Db()->SetMigrateBatchRows(1);   // batches of four rows
    QString repeated;
    // With batches of four the first one holds d1 to d4 and the second d5, d2, d6. The repeated d2
    // so meets a row that an earlier batch has written, and redoing that batch row by row must
    // update it to "second".
    for (const char* row : {"d1;a", "d2;first", "d3;a", "d4;a", "d5;a", "d2;second", "d6;a"}) {
        const QStringList parts = QString::fromLatin1(row).split(u';');
        repeated += QStringLiteral("@@cust@@\r\n@@@cust_id@@@\r\n%1\r\n@@@name@@@\r\n%2\r\n").arg(parts[0], parts[1]);
    }
    Write(QStringLiteral("repeated.txt"), repeated);
    e->Exec(QStringLiteral("delete from cust"));
    MustRun(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1")
                .arg(File(QStringLiteral("repeated.txt"))));
    EXPECT_EQ(e->Count("cust"), 6);
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'd2'"), "second");
    Db()->SetMigrateBatchRows(2);

    Write(QStringLiteral("bad.txt"), good + QStringLiteral("@@cust@@\r\n@@@cust_id@@@\r\nn7\r\n@@@qty@@@\r\n"
                                                           "seven\r\n"));
    // Starts again from the single row e2. The seven good records come before the bad one, so the
    // count of 1 below shows that they were rolled back with it.
    fresh();
    MustFail(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1")
                 .arg(File(QStringLiteral("bad.txt"))),
             QStringLiteral("seven"));
    EXPECT_EQ(e->Count("cust"), 1);
}

TEST_P(DbTransferTest, FilesOfManyPiecesAreReadWholeAndStopEarlyOnBadInput)
{
    // The file is read a megabyte at a time. In UTF-8 a character is cut at
    // the first piece's end; in ansi every row holds a byte above 127.
    const int kRows = 3000;
    // The two memo lines bring a record to about 500 bytes, so 3000 records make about 1.5 million
    // bytes, more than one piece of 1048576.
    const QByteArray line1 = "line 1 " + QByteArray(200, 'a'), line2 = "line 2 " + QByteArray(200, 'b');
    const qsizetype kPiece = 1 << 20;
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "utf-8" : "ansi");
        // The import line names no encoding, so the import has to find it out itself. The byte
        // 0xFC stands for u umlaut in Latin-1 and never occurs in valid UTF-8.
        const QByteArray name = utf8 ? QByteArray("M\xc3\xbcller \xf0\x9f\x98\x80 ") : QByteArray("M\xfcller ");
        auto rowOf = [&](int AIndex) {
            return "-----\r\n@@cust@@\r\n@@@cust_id@@@\r\nk" + QByteArray::number(AIndex) + "\r\n@@@name@@@\r\n" +
                   name + QByteArray::number(AIndex) + "\r\n@@@memo@@@\r\n" + line1 + "\r\n" + line2 + "\r\n";
        };
        // A lead line long enough to put the first piece's end inside the
        // four bytes of the emoji.
        QByteArray text;
        for (int i = 0; i < kRows; ++i)
            text += rowOf(i);
        QByteArray lead = "=====\r\n";
        int cutRow = kRows / 2;
        if (utf8) {
            // Looks for an emoji in the last 4 KB before the piece's end. With records of about
            // 500 bytes one is found near the start of that stretch, which leaves room for the
            // lead line.
            const qsizetype emoji = text.indexOf("\xf0\x9f\x98\x80", kPiece - 4 * 1024);
            ASSERT_GT(emoji, 0);
            // The lead line has 5 equal signs, the padding and 2 bytes of line end, in all kPiece
            // - emoji - 2 bytes. The emoji therefore starts at kPiece - 2: its bytes F0 9F close
            // the first piece and 98 80 open the second.
            lead = "=====" + QByteArray(kPiece - emoji - 2 - 7, '=') + "\r\n";
            // Checks the arithmetic itself: the first byte of the second piece must be the third
            // byte of the emoji. Otherwise the test would pass without cutting a character.
            ASSERT_EQ(uchar((lead + text).at(kPiece)), 0x98u);
            // The table markers up to the emoji include that of its own record, so their number
            // less one is the index, counted from 0, that the record's key carries.
            cutRow = int(text.left(emoji).count("@@cust@@")) - 1;
        }
        QFile f(File(QStringLiteral("pieces.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lead + text);
        f.close();
        e->Exec(QStringLiteral("delete from cust"));
        MustRun(QStringLiteral("#sql_importdefs t=cust k=cust_id hst=N\n#sql_importtables fn=%1")
                    .arg(File(QStringLiteral("pieces.txt"))));
        EXPECT_EQ(e->Count("cust"), kRows);
        const QString expected = utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name);
        // The first and last rows show that nothing was lost at the ends, and cutRow is the one
        // whose name was cut. In the ansi pass it is simply a row in the middle.
        for (const int i : {0, cutRow, kRows - 1})
            EXPECT_EQ(e->Scalar(QStringLiteral("select name from cust where cust_id = 'k%1'").arg(i)),
                      expected + QString::number(i));
        EXPECT_EQ(e->Scalar(QStringLiteral("select memo from cust where cust_id = 'k%1'").arg(kRows - 1)),
                  QString::fromLatin1(line1 + "\r\n" + line2));
    }

    // A bad column in the first rows ends the import while most of the file
    // is still unread; nothing of it stays.
    QByteArray bad = "@@cust@@\r\n@@@cust_id@@@\r\nb1\r\n@@@nosuch@@@\r\nx\r\n";
    while (bad.size() < 3 * kPiece)
        bad += "@@cust@@\r\n@@@cust_id@@@\r\nb2\r\n@@@name@@@\r\n" + QByteArray(200, 'y') + "\r\n";
    QFile f(File(QStringLiteral("badpieces.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    f.close();
    e->Exec(QStringLiteral("delete from cust"));
    MustFail(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1")
                 .arg(File(QStringLiteral("badpieces.txt"))),
             QStringLiteral("#sql_importtables, unknown column nosuch in table cust"));
    EXPECT_EQ(e->Count("cust"), 0);
}

TEST_P(DbTransferTest, ImportBadInputChangesNothing)
{
    e->Exec(QStringLiteral("insert into cust (cust_id, name) values ('keep', 'old')"));
    // The first record is valid and changes the existing row, the second has a column name that is
    // no identifier. The good change must not outlive the error of the later record.
    Write(QStringLiteral("bad.txt"), QStringLiteral("@@cust@@\r\n@@@cust_id@@@\r\nkeep\r\n@@@name@@@\r\nnew\r\n"
                                                    "@@cust@@\r\n@@@cust_id@@@\r\nc2\r\n@@@name); drop table "
                                                    "cust; --@@@\r\nx\r\n"));
    // The text between the markers appears only as a name in the message; that the table can still
    // be read below shows it was not run.
    MustFail(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=%1")
                 .arg(File(QStringLiteral("bad.txt"))),
             QStringLiteral("#sql_importtables, unknown column name); drop table cust; -- in table cust"));
    EXPECT_EQ(e->Scalar("select name from cust where cust_id = 'keep'"), "old");   // rolled back
    EXPECT_EQ(e->Count("cust"), 1);
    // The imports below rely on this: they give no #sql_importdefs of their own.
    EXPECT_EQ(Db()->ImportDefs().size(), 1);   // kept for a later import

    if (IsPg()) {
        // The server refuses a batch while the next rows are read: it goes row
        // by row in the same transaction, the refused row's own error ends the
        // import, and nothing of it stays.
        Db()->SetMigrateBatchRows(1);
        QString rows;
        // Row 4 has a name of 150 characters for a column of 100. SetMigrateBatchRows(1) means
        // batches of four rows, so it sits in the first batch and rows follow it.
        for (int i = 1; i <= 6; ++i)
            rows += QStringLiteral("@@cust@@\r\n@@@cust_id@@@\r\nn%1\r\n@@@name@@@\r\n%2\r\n")
                        .arg(i)
                        .arg(i == 4 ? QString(150, u'x') : QStringLiteral("ok"));
        Write(QStringLiteral("long.txt"), rows);
        MustFail(QStringLiteral("#sql_importtables fn=%1").arg(File(QStringLiteral("long.txt"))),
                 QStringLiteral("value too long"));
        EXPECT_EQ(e->Count("cust"), 1);
        // PostgreSQL refuses further statements in a failed transaction until it is rolled back.
        // An insert that works shows that the import ended its transaction.
        MustRun(QStringLiteral("#sql insert into cust (cust_id, name) values ('after', 'x')\n#sql_exec"));
        EXPECT_EQ(e->Count("cust"), 2);
    }

    const QString missing = File(QStringLiteral("missing.txt"));
    MustFail(QStringLiteral("#sql_importtables fn=%1").arg(missing),
             QStringLiteral("#sql_importtables, File does not exist: ") + missing);
    EXPECT_EQ(Db()->ImportDefs().size(), 1);
    // fn=abort ends both keywords without an error. The import does not count as done, so the
    // definition is still there afterwards.
    MustRun(QStringLiteral("#sql_importtables fn=abort\n#sql_exporttables fn=abort t=cust"));
    EXPECT_EQ(Db()->ImportDefs().size(), 1);
    // The quotes keep the spaces in one parameter, so the whole text arrives as the table name and
    // is refused as such.
    MustFail(QStringLiteral("#sql_exporttables fn=%1 t=\"cust where 1=1\"").arg(File(QStringLiteral("x.txt"))),
             QStringLiteral("invalid identifier: cust where 1=1"));
}

// ---------------------------------------------------------------------------
// Further connections and migration

class DbMigrateTest : public DbModuleTest
{
protected:
    // Describes the second connection as section con2, which #db_add names in n. Both connections
    // hold a table called cust, so they need separate places: another database on MySQL, another
    // schema of the same database on PostgreSQL, selected through search_path, and another file on
    // SQLite.
    QString ConExtra() const override
    {
        QString second;
        if (IsMysql()) {
            second = QStringLiteral("[con2]\n") + qyrtest::MysqlConSection(SecondSchema());
        } else if (IsPg()) {
            second = QStringLiteral("[con2]\nDriverName=Postgres\nuProviderName=PostgreSQL\nuServer=%1\nDatabase=%2\n"
                                    "User=%3\nPassword=%4\nso1=port=%5\nso2=options=-csearch_path=%6\n")
                         .arg(qyrtest::PgTestValue("host"), qyrtest::PgTestValue("db"), qyrtest::PgTestValue("user"),
                              qyrtest::StoredPw(qyrtest::PgTestValue("password")), qyrtest::PgTestValue("port"),
                              SecondSchema());
        } else {
            second = QStringLiteral("[con2]\nDriverName=SQLite\nuProviderName=SQLite\nuServer=localhost\n"
                                    "Database=second.db\nUser=x\nPassword=%1\n")
                         .arg(qyrtest::StoredPw("unused"));
        }
        return QStringLiteral("BG=303\n") + second;
    }
    // The process id keeps test processes that run at the same time on one server from dropping
    // each other's schema.
    static QString SecondSchema() { return QStringLiteral("l2_%1").arg(QCoreApplication::applicationPid()); }
    void SetUp() override
    {
        // Runs before the base SetUp and so before its skip check, which is why the availability
        // is asked here as well. Dropping first removes what an interrupted run with the same
        // process id may have left.
        if (IsMysql() && qyrtest::TestDbUnavailable(GetParam()).isEmpty())
            qyrtest::MysqlAdmin({QStringLiteral("DROP DATABASE IF EXISTS %1").arg(SecondSchema()),
                        QStringLiteral("CREATE DATABASE %1").arg(SecondSchema())});
        DbModuleTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the code
        // below would use the empty pointer e.
        if (IsSkipped())
            return;
        // Nothing to do for MySQL, whose second database was created above. In each case the place
        // exists before #db_add connects to it.
        if (IsMysql())
            ;
        else if (IsPg())
            qyrtest::PgAdmin({QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SecondSchema()),
                              QStringLiteral("CREATE SCHEMA %1").arg(SecondSchema())});
        else
            e->env.CreateSqliteFile(QStringLiteral("second.db"));
        // The second #db_add differs from the first only in case and names a section that does not
        // exist. It must find mig present and do nothing. After that the table is created on the
        // new connection.
        MustRun(QStringLiteral("#db_add db=Mig n=con2\n#db_add db=mig n=nosuch\n"
                               "#sql %1\n#sql_exec db=mig")
                    .arg(QString::fromLatin1(kCustDdl)));
        // For i = 3 this gives m3, n3, 2024-03-13, 3.25 and 3, the values the tests ask for. Only
        // the default connection gets these rows; the table on mig starts empty.
        for (int i = 1; i <= 5; ++i)
            e->Exec(QStringLiteral("insert into cust (cust_id, name, born, amount, qty, memo) values ('m%1', "
                                   "'n%1', '2024-0%1-1%1', %1.25, %1, 'a\r\nb')")
                        .arg(i));
    }
    void TearDown() override
    {
        // The root and the environment go first, so the schema is dropped after everything that
        // used it. The checks below are needed because this also runs after a skipped test.
        DbModuleTest::TearDown();
        if (IsPg() && qyrtest::TestDbUnavailable(GetParam()).isEmpty())
            qyrtest::PgAdmin({QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SecondSchema())});
        if (IsMysql() && qyrtest::TestDbUnavailable(GetParam()).isEmpty())
            qyrtest::MysqlAdmin({QStringLiteral("DROP DATABASE IF EXISTS %1").arg(SecondSchema())});
    }
    // A value from the second database.
    QString Second(const QString& ASql)
    {
        // The query has to name its column v and return a row: without de=Y an empty result leaves
        // slot 1 as it was, and the old value would be returned. The call overwrites slot 1, and
        // values come in the module's own format, such as 13.03.2024 or 3,25.
        MustRun(QStringLiteral("#sql %1\n#sql_openval db=mig f_v=1").arg(ASql));
        return Root->GetValues(1);
    }
};
QYR_DB_TEST_SUITE_WITH_MYSQL(DbMigrateTest);

TEST_P(DbMigrateTest, MigrateCopiesRowsInBatchesAndRowByRow)
{
    // Found as mig although it was added as Mig: connection names ignore case.
    EXPECT_NE(e->dm->GetQyrDbCon(QStringLiteral("mig")), nullptr);
    // Five rows in batches of two, so the last batch is not full.
    Db()->SetMigrateBatchRows(2);
    MustRun(QStringLiteral("#sql select cust_id, name, born, amount, qty, memo from cust order by cust_id\n"
                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id"));
    EXPECT_EQ(Second("select count(*) as v from cust"), "5");
    EXPECT_EQ(Second("select name as v from cust where cust_id = 'm3'"), "n3");
    EXPECT_EQ(Second("select born as v from cust where cust_id = 'm3'"), "13.03.2024");
    EXPECT_EQ(Second("select amount as v from cust where cust_id = 'm3'"), "3,25");
    EXPECT_EQ(Second("select qty as v from cust where cust_id = 'm3'"), "3");
    EXPECT_EQ(Second("select memo as v from cust where cust_id = 'm3'"), "a\r\nb");
    // A further connection has no program code of its own.
    EXPECT_EQ(Second("select progchg as v from cust where cust_id = 'm3'"), "");
    // Without hst_dest=N the change date is set on the rows written to the destination.
    EXPECT_FALSE(Second("select datechg as v from cust where cust_id = 'm3'").isEmpty());

    // Row by row (y_dest=a) updates what is there and gives the same values.
    e->Exec(QStringLiteral("update cust set name = 'changed', qty = null"));
    MustRun(QStringLiteral("#sql select cust_id, name, qty from cust\n"
                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id y_dest=a hst_dest=N"));
    // The NULL in qty must overwrite the number that was there; it is not passed over as if no
    // value were given.
    EXPECT_EQ(Second("select count(*) as v from cust where name = 'changed' and qty is null"), "5");
    // born is not part of the second query, so the update leaves it alone.
    EXPECT_EQ(Second("select born as v from cust where cust_id = 'm3'"), "13.03.2024");
}

TEST_P(DbMigrateTest, MigrateInBatchesWritesWhatRowByRowWrites)
{
    // Characters that a bulk load has to escape: in PostgreSQL's COPY text format a tab separates
    // columns and a backslash starts an escape. The umlaut and the euro sign take several bytes in
    // UTF-8.
    e->Exec(QStringLiteral("insert into cust (cust_id, name, memo) values ('m6', 'tab\there Müller €', "
                           "'back\\slash')"));
    e->Exec(QStringLiteral("insert into cust (cust_id, amount) values ('m7', -0.1)"));
    const QString migrate = QStringLiteral("#sql select * from cust\n"
                                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id");
    // Reads all columns but datechg, which differs between the runs, and joins them into one text.
    // Inside a column the rows are separated by semicolons.
    auto second = [&] {
        MustRun(QStringLiteral("#sql select * from cust order by cust_id\n#sql_openvalrows db=mig sep=; "
                               "f_cust_id=1 f_name=2 f_born=3 f_amount=4 f_qty=5 f_memo=6 f_usrchg=7 f_progchg=8"));
        QStringList all;
        for (int i = 1; i <= 8; ++i)
            all << Root->GetValues(i);
        return all.join(u'|');
    };
    Db()->SetMigrateBatchRows(3);
    MustRun(migrate);
    const QString batched = second();
    // The destination has to be empty again, as the second run inserts the same keys.
    MustRun(QStringLiteral("#sql delete from cust\n#sql_exec db=mig"));
    SetProcessInterType(TQyrInterType::itClient);
    MustRun(migrate);
    SetProcessInterType(TQyrInterType::itSrvProc);
    EXPECT_EQ(second(), batched);
    // Two runs that are wrong in the same way would also be equal, so the special values are
    // looked for in the result itself.
    EXPECT_TRUE(batched.contains(QStringLiteral("tab\there Müller €"))) << qPrintable(batched);
    EXPECT_TRUE(batched.contains("-0,1")) << qPrintable(batched);
}

TEST_P(DbMigrateTest, MigrateWithNexSkipsRefusedRowsAndMaxStops)
{
    Db()->SetMigrateBatchRows(2);
    // m3 exists in the destination beforehand. In batches of two it shares its batch with m4,
    // which must get in although the batch as a whole is refused.
    MustRun(QStringLiteral("#sql insert into cust (cust_id, name) values ('m3', 'already')\n#sql_exec db=mig"));
    MustRun(QStringLiteral("#sql select cust_id, name from cust order by cust_id\n"
                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id nex=Y"));
    EXPECT_EQ(Second("select count(*) as v from cust"), "5");
    EXPECT_EQ(Second("select name as v from cust where cust_id = 'm3'"), "already");
    // One warning for one refused row: the failed batch attempt adds none of its own.
    EXPECT_EQ(Log.filter(QStringLiteral("W:#sql_migrate - exception raised: ")).size(), 1);

    // Inside a transaction of the destination the refused row costs only itself.
    MustRun(QStringLiteral("#sql delete from cust where cust_id <> 'm3'\n#sql_exec db=mig"));
    Commands.insert(QStringLiteral("migtx"), QStringLiteral("#sql select cust_id, name from cust order by cust_id\n"
                                                            "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id nex=Y"));
    MustRun(QStringLiteral("#sql_intransaction db=mig cmd=migtx"));
    // On PostgreSQL an error inside a transaction makes the statements after it fail as well,
    // unless it is undone back to a savepoint. All five rows present means that m4 and m5 still
    // went in after m3 was refused.
    EXPECT_EQ(Second("select count(*) as v from cust"), "5");
    // The log was not cleared in between: one warning from the first migration and one from this.
    EXPECT_EQ(Log.filter(QStringLiteral("W:#sql_migrate - exception raised: ")).size(), 2);

    // Without nex the refused row ends the command; rows before it stay.
    MustRun(QStringLiteral("#sql delete from cust where cust_id <> 'm3'\n#sql_exec db=mig"));
    MustFail(QStringLiteral("#sql select cust_id, name from cust order by cust_id\n"
                            "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id"),
             QStringLiteral("#sql_migrate - exception raised: "));
    EXPECT_EQ(Second("select count(*) as v from cust"), "3");   // m1, m2 and the old m3

    MustRun(QStringLiteral("#sql delete from cust\n#sql_exec db=mig"));
    MustRun(QStringLiteral("#sql select cust_id from cust order by cust_id\n"
                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id m=1"));
    // The line begins with OpenSql and not with the keyword's name, unlike the one of #sql_open.
    EXPECT_TRUE(Logged("I:OpenSql, Max (1) reached, loop aborted"));
    EXPECT_EQ(Second("select count(*) as v from cust"), "1");
    // The source query is closed when the keyword ends.
    EXPECT_EQ(e->dm->QueryData(QStringLiteral("QyrWorker~sql_migrate")), nullptr);
    MustFail(QStringLiteral("#sql select 1\n#sql_migrate db_dest=nosuch t_dest=cust"),
             QStringLiteral("connection not found: nosuch"));
}

TEST_P(DbMigrateTest, RefusedBulkLoadsAreRedoneRowByRowWithTheSameLines)
{
    // A key the destination holds already, so one row is refused whatever the path.
    Db()->SetMigrateBatchRows(2);
    const QString fn = e->env.dir.filePath(QStringLiteral("cust.txt"));
    MustRun(QStringLiteral("#sql_exporttables fn=%1 t=cust").arg(fn));
    // Migrates and then imports the same rows. The delete in between leaves only m3, so the import
    // meets one known key and four new ones. The rows exported before serve as its input.
    const QString work = QStringLiteral(
        "#sql select cust_id, name, qty from cust order by cust_id\n"
        "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id nex=Y\n"
        "#sql delete from cust where cust_id <> 'm3'\n#sql_exec db=mig\n"
        "#sql_importdefs t=cust k=cust_id\n#sql_importtables db=mig fn=%1").arg(fn);
    // Starts each pass from the same state and clears the log after the preparation, so the
    // returned text covers just the log lines of the work and the rows it left.
    auto run = [&] {
        MustRun(QStringLiteral("#sql delete from cust\n#sql_exec db=mig\n"
                               "#sql insert into cust (cust_id, name) values ('m3', 'already')\n#sql_exec db=mig"));
        Log.clear();
        MustRun(work);
        MustRun(QStringLiteral("#sql select cust_id, name, qty from cust order by cust_id\n"
                               "#sql_openvalrows db=mig sep=; f_cust_id=1 f_name=2 f_qty=3"));
        return Log.join(u'\n') + QStringLiteral("\n") + Root->GetValues(1) + u'|' + Root->GetValues(2) + u'|' +
               Root->GetValues(3);
    };
    // This pass goes through the connection's real dialect and sets what the second pass is
    // measured against.
    const QString real = run();
    TQyrDbCon* mig = e->dm->GetQyrDbCon(QStringLiteral("mig"));
    // The fake wraps the real dialect and takes its place on mig. Log lines and rows must not
    // change, whichever way they get written.
    auto fake = std::make_shared<TFakeSqlDialect>(mig->Dialect());
    mig->SetDialect(fake);
    EXPECT_EQ(run(), real);
    EXPECT_GT(fake->BulkLoads(), 1);   // migration and import both tried
    // The log now belongs to the second pass. Its one warning is from the migration, where m3 was
    // refused; the import updates that row without any.
    EXPECT_EQ(Log.filter(QStringLiteral("W:#sql_migrate - exception raised: ")).size(), 1) << qPrintable(real);
    EXPECT_TRUE(real.contains(QStringLiteral("m1;m2;m3;m4;m5|"))) << qPrintable(real);
}

TEST_P(DbMigrateTest, LargeBatchesGoInWholeAndKeepEveryValue)
{
    // Thousands of parameters in a statement; NULLs, empty texts, quotes,
    // backslashes, line breaks and characters beyond ASCII and the BMP.
    TQyrParams* ins = QueryPrepare(&e->Con(), QStringLiteral("#test ins"),
                                   QStringLiteral("insert into cust (cust_id, name, born, amount, qty, memo) "
                                                  "values (:k, :n, :b, :a, :q, :m)"),
                                   TQyrQueryType::qtMain, false);
    // The first entry is a null QString and becomes NULL, the second is empty but not null and
    // stays an empty text. %1 takes the row number in the entries that have it.
    const QString names[] = {QString(), QStringLiteral(""), QStringLiteral("O'Brien \"%1\""),
                             QStringLiteral("back\\slash %1"), QString::fromUtf8("M\u00fcller \u20ac \U0001F600"),
                             QStringLiteral("n%1")};
    e->Con().StartTransaction();
    for (int i = 1; i <= 1500; ++i) {
        // Padded to four digits, so v0002 sorts before v0010 and the order by key is that of the
        // numbers. Parameters are set by position, counted from 0 in the order of the names in the
        // statement.
        ins->ParamAsString(0, QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')));
        const QString name = names[i % 6];
        // contains('%') keeps arg() away from texts without a place marker, for which Qt would
        // print a warning.
        if (name.isNull())
            ins->ParamNull(1);
        else
            ins->ParamAsString(1, name.contains(u'%') ? name.arg(i) : name);
        if (i % 3 == 0)
            ins->ParamNull(2);
        else
            ins->ParamAsDateTime(2, QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(0, 0)));
        if (i % 4 == 0)
            ins->ParamNull(3);
        else
            ins->ParamAsFloat(3, i * 0.1 - 50);
        if (i % 5 == 0)
            ins->ParamNull(4);
        else
            ins->ParamAsInteger(4, i - 700);
        if (i % 7 == 0)
            ins->ParamAsString(5, QStringLiteral("line 1\r\n'line 2'"));
        else
            ins->ParamNull(5);
        ins->Execute();
    }
    // Long texts last, 3 bytes a character in UTF-8, 17 MB in all: their
    // batches stay within what a server takes in one statement.
    for (int i = 1; i <= 270; ++i) {
        ins->ParamAsString(0, QStringLiteral("vl%1").arg(i, 3, 10, QLatin1Char('0')));
        for (int p = 1; p <= 4; ++p)
            ins->ParamNull(p);
        // 21000 euro signs take 63000 bytes in UTF-8, so 270 such rows come to about 17 million
        // bytes. The number at the end tells the rows apart.
        ins->ParamAsString(5, QString(21000, QChar(0x20AC)) + QString::number(i));
        ins->Execute();
    }
    e->Con().Commit();
    // like 'v%' picks the 1770 rows made here and leaves out m1 to m5 from SetUp.
    const QString migrate = QStringLiteral("#sql select cust_id, name, born, amount, qty, memo from cust where cust_id "
                                           "like 'v%' order by cust_id\n"
                                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id hst_dest=N");
    const QString columns = QStringLiteral("cust_id, name, born, amount, qty, memo");
    TQyrDbCon* mig = e->dm->GetQyrDbCon(QStringLiteral("mig"));
    // The pointer is used on the next line, so the test has to end here if the connection is
    // missing.
    ASSERT_NE(mig, nullptr);
    auto counting = std::make_shared<TFakeSqlDialect>(mig->Dialect(), false);
    mig->SetDialect(counting);
    Db()->SetMigrateBatchRows(500);
    MustRun(migrate);
    EXPECT_GE(counting->BulkLoads(), 2);
    EXPECT_EQ(counting->Refused(), 0);   // no batch went row by row
    const QString batched = TableText(*mig, QStringLiteral("cust"), columns);
    // 1770 rows are joined by 1769 line breaks, and the 1500 / 7 = 214 rows with a memo of two
    // lines add one each, so 1983. A lost row or a lost memo line changes the count.
    EXPECT_EQ(batched.count(u'\n'), 1770 - 1 + 1500 / 7) << qPrintable(batched.left(2000));

    MustRun(QStringLiteral("#sql delete from cust\n#sql_exec db=mig"));
    SetProcessInterType(TQyrInterType::itClient);   // row by row
    MustRun(migrate);
    SetProcessInterType(TQyrInterType::itSrvProc);
    EXPECT_EQ(TableText(*mig, QStringLiteral("cust"), columns), batched);
    // Row 2 takes names[2] with its number filled in. Row 3 takes names[3], and as 3 is divisible
    // by 3 its born is NULL, hence the <null> in the next check.
    EXPECT_TRUE(batched.contains(QStringLiteral("v0002|O'Brien \"2\"|"))) << qPrintable(batched.left(2000));
    EXPECT_TRUE(batched.contains(QStringLiteral("v0003|back\\slash 3|<null>|"))) << qPrintable(batched.left(2000));
    EXPECT_TRUE(batched.contains(QString::fromUtf8("v0004|M\u00fcller \u20ac \U0001F600|")))
        << qPrintable(batched.left(2000));
    EXPECT_TRUE(batched.contains(QStringLiteral("|line 1\r\n'line 2'"))) << qPrintable(batched.left(2000));
}

TEST_P(DbMigrateTest, TablesLargerThanABatchGoThroughWholeAndOnce)
{
    Db()->SetMigrateBatchRows(100);   // COPY and multi-row inserts in many batches
    QStringList rows;
    for (int i = 1; i <= 1200; ++i)
        rows << QStringLiteral("('r%1', 'n%1', %1)").arg(i);
    e->Exec(QStringLiteral("insert into cust (cust_id, name, qty) values ") + rows.join(u','));
    // In MySQL || is by default a logical or, so the text is joined with concat there. The query
    // counts rows whose name still fits their qty, so values swapped between rows would show, not
    // only missing ones.
    const QString concat = IsMysql() ? QStringLiteral("select count(*) as v from cust where cust_id like 'r%' and "
                                                      "name = concat('n', qty)")
                                     : QStringLiteral("select count(*) as v from cust where cust_id like 'r%' and "
                                                      "name = 'n' || qty");
    MustRun(QStringLiteral("#sql select cust_id, name, qty from cust where cust_id like 'r%'\n"
                           "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id hst_dest=N"));
    EXPECT_EQ(Second(concat), "1200");

    // Exported from and imported into the second connection.
    const QString fn = e->env.dir.filePath(QStringLiteral("large.txt"));
    // Both directions use mig: the rows are exported from it, deleted there and read back in.
    MustRun(QStringLiteral("#sql_exporttables db=mig fn=%1 t=cust\n#sql delete from cust\n#sql_exec db=mig\n"
                           "#sql_importdefs t=cust k=cust_id hst=N\n#sql_importtables db=mig fn=%1")
                .arg(fn));
    EXPECT_EQ(Second(concat), "1200");

    // Filled from a query on the connection it writes to.
    MustRun(QStringLiteral("#sql create table cust2 (cust2_id varchar(40) primary key, name varchar(100), "
                           "usrchg varchar(40), datechg timestamp, progchg varchar(40))\n#sql_exec db=mig\n"
                           "#defline lk=cust_id t=cust2 k=cust2_id\n"
                           "#sql select cust_id, cust_id as cust2_id, name from cust\n#sql_filltables db=mig hst=N"));
    // The query and the writes share one connection, so writing must not disturb the result that
    // is still being read.
    EXPECT_EQ(Second("select count(*) as v from cust2"), "1200");

    // A loop that adds rows to the table it reads meets each row of its open once.
    Commands.insert(QStringLiteral("grow"),
                    QStringLiteral("#sql insert into cust (cust_id, name) values ('z$DATA(l,cust_id)', 'x')\n"
                                   "#sql_exec db=mig"));
    // The inserted rows fulfil the loop's own condition (name = 'x'), and their keys start with z
    // and sort behind the ones being read. A loop that saw them would add a row for each of these
    // too and find no end. It must stop at the 300 rows there were at its opening.
    MustRun(QStringLiteral("#sql select cust_id from cust where qty <= 300 or name = 'x' order by cust_id\n"
                           "#sql_open n=l db=mig er=grow"));
    EXPECT_EQ(Second("select count(*) as v from cust where name = 'x'"), "300");
    // Inside a transaction the loop's rows are buffered: the same outcome.
    Commands.insert(QStringLiteral("loop"), QStringLiteral("#sql select cust_id from cust where qty <= 10 or "
                                                           "name = 'x' order by cust_id\n#sql_open n=l db=mig er=grow"));
    // Removes the rows of the first loop, since they match name = 'x' and their keys would
    // collide. The ten rows with qty up to 10 then give ten new ones.
    MustRun(QStringLiteral("#sql delete from cust where name = 'x'\n#sql_exec db=mig\n"
                           "#sql_intransaction db=mig cmd=loop"));
    EXPECT_EQ(Second("select count(*) as v from cust where name = 'x'"), "10");
}

TEST_P(DbMigrateTest, BatchesLoadedSideBySideLeaveWhatOneAfterTheOtherLeaves)
{
    // Small batches, several of them in flight at once where the server
    // takes COPY; a key comes twice, once early (the batches sent after its
    // refused one are undone and redone) and once at the end.
    Db()->SetMigrateBatchRows(2);
    // The keys are padded to three digits, as the query below compares them as texts: only r001 to
    // r010 are then up to 'r010'.
    QStringList rows;
    for (int i = 1; i <= 200; ++i)
        rows << QStringLiteral("('r%1', 'n%2', %2)").arg(i, 3, 10, QLatin1Char('0')).arg(i);
    e->Exec(QStringLiteral("insert into cust (cust_id, name, qty) values ") + rows.join(u','));
    // The helper column o sorts 202 rows: r001 to r010 first, then r003 a second time as the
    // eleventh, then r011 to r200, and at the very end r150 again. Both repeats carry the name
    // "again", so a repeat that got in could be told from the proper row.
    const QString source = QStringLiteral(
        "#sql select cust_id, name, qty from (select cust_id, name, qty, case when cust_id <= 'r010' then 1 else 3 "
        "end as o from cust where cust_id like 'r%' union all select cust_id, 'again', 0, 2 from cust where "
        "cust_id = 'r003' union all select cust_id, 'again', 0, 4 from cust where cust_id = 'r150') x "
        "order by o, cust_id\n");
    const QString columns = QStringLiteral("cust_id, name, qty");
    TQyrDbCon* mig = e->dm->GetQyrDbCon(QStringLiteral("mig"));
    ASSERT_NE(mig, nullptr);
    struct TCase
    {
        const char* Options;
        bool Fails;
        int Warnings;
        const char* Count;
    };
    // With nex=Y both repeats are skipped with a warning each and 200 rows arrive. Without it the
    // eleventh row ends the command, so the ten before it stay and no warning is logged, even if
    // later batches were already on their way.
    for (const TCase& c : {TCase{"nex=Y", false, 2, "200"}, TCase{"", true, 0, "10"}}) {
        const QString migrate =
            source + QStringLiteral("#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id hst_dest=N ") + c.Options;
        QString results[2];
        for (int rowByRow = 0; rowByRow < 2; ++rowByRow) {
            SCOPED_TRACE(std::string(c.Options) + (rowByRow ? " row by row" : " in batches"));
            MustRun(QStringLiteral("#sql delete from cust\n#sql_exec db=mig"));
            // Cleared for each pass, since the warnings are counted per pass.
            Log.clear();
            if (rowByRow)
                SetProcessInterType(TQyrInterType::itClient);
            if (c.Fails)
                MustFail(migrate, QStringLiteral("#sql_migrate - exception raised: "));
            else
                MustRun(migrate);
            // Set back after the expected failure too, before the checks read from the second
            // connection.
            SetProcessInterType(TQyrInterType::itSrvProc);
            EXPECT_EQ(Log.filter(QStringLiteral("W:#sql_migrate - exception raised: ")).size(), c.Warnings);
            EXPECT_EQ(Second("select count(*) as v from cust"), c.Count);
            // The first r003 stays; the refused repeat must not have replaced its name.
            EXPECT_EQ(Second("select name as v from cust where cust_id = 'r003'"), "n3");
            results[rowByRow] = TableText(*mig, QStringLiteral("cust"), columns);
        }
        // The same rows with the same values must be left in batches and row by row, for the
        // skipped repeats as well as for the early end.
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST_P(DbMigrateTest, DbAddKeepsExistingConnectionsAndReportsFailures)
{
    // The second #db_add of SetUp met an existing name and did nothing.
    EXPECT_TRUE(Log.filter(QStringLiteral("W:")).isEmpty()) << qPrintable(Log.join('\n'));
    // A connection that cannot be opened gives only a warning, so the code goes on. The name is
    // taken all the same: using it afterwards fails with "not open" and not with "connection not
    // found".
    MustRun(QStringLiteral("#db_add db=broken n=nosuch"));
    EXPECT_EQ(Log.filter(QStringLiteral("W:Error connecting broken")).size(), 1);
    MustFail(QStringLiteral("#sql select 1\n#sql_exec db=broken"), QStringLiteral("not open"));
    MustFail(QStringLiteral("#db_add db=third"), QStringLiteral("#db_add, param n"));
}

}  // namespace
