// QYL scripts of the "db" module through the real QyrWorker process, the same
// scripts on SQLite and on PostgreSQL: statements with bound values, row
// loops, value keywords, transactions, upserts, transfer files, further
// connections and migration, and what bad input leaves in the run's rows.

#include "tests/apps/WorkerTestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <ostream>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

// Googletest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace beside QString and not in the anonymous one below. Failed comparisons then show
// readable text in quotes.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace {

// Each test gets its own WorkerEnv for the database given as parameter. Scripts run in a separate
// worker process, so the tests see their effect only afterwards, through the run's status and rows
// and through queries on the database itself.
class DbModuleE2E : public ::testing::TestWithParam<TTestDb>
{
protected:
    void SetUp() override
    {
        // When the database is unavailable the test is skipped before Env is created, so Env stays
        // null and TearDown has to cope with that.
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Env = std::make_unique<WorkerEnv>(GetParam());
    }
    void TearDown() override
    {
        // The drop needs the settings held by Env and must therefore come before the reset. IF
        // EXISTS covers the tests that never create a second schema.
        if (Env && Env->IsPg)
            SecondAdmin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SecondSchema()));
        Env.reset();
    }

    // Runs ACode as the command of a new run; the run's id. AStatus receives the final status.
    QString Run(const QString& ACode, int* AStatus = nullptr)
    {
        // The code is stored as a run first; the worker receives only the id and finds the command
        // through it.
        const QString id = Env->AddRun(ACode);
        QProcess p;
        p.setProcessEnvironment(Env->ProcessEnvironment());
        p.start(QStringLiteral(QYR_WORKER_EXE), {id});
        // Closes the worker's standard input, so a read from it would meet the end of input and
        // not wait.
        p.closeWriteChannel();
        // EXPECT is used here because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(p.waitForFinished(120000)) << "the worker did not end";
        // Read only after the process has ended, when the final status is stored.
        const int status = Env->Run(id).Status;
        // Exit code 0 for status 7, 1 for status 5; anything else is a crash
        // or a sanitizer report at the end.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // The exit code must agree with the stored status. The worker's error output, cut to 4000
        // bytes, is added when it does not.
        EXPECT_EQ(p.exitCode(), status == 7 ? 0 : 1) << p.readAllStandardError().left(4000).constData();
        if (AStatus)
            *AStatus = status;
        return id;
    }
    // Runs code that must end with status 7.
    QString RunOk(const QString& ACode)
    {
        int status = 0;
        const QString id = Run(ACode, &status);
        // On another status the message lists all rows of the run, since the reason usually stands
        // in one of them.
        EXPECT_EQ(status, 7) << qPrintable(Dump(id));
        return id;
    }
    // The trimmed texts of the run's rows of one type.
    QStringList Texts(const QString& AId, const QString& ATyp) const
    {
        QStringList texts;
        // The filter looks at the text as stored, while the result holds it trimmed. Rows keep the
        // order in which Lines returns them, and the tests compare whole lists against it.
        for (const TLogRow& row : Env->Lines(AId)) {
            // The worker's own lines around the command are not the script's.
            if (row.Typ == ATyp && !row.Text.startsWith(QLatin1String("End init, cmd: ")) &&
                row.Text != QLatin1String("End exec"))
                texts << row.Text.trimmed();
        }
        return texts;
    }
    // Unlike Texts, this keeps rows of every type and the worker's own lines; it serves as the
    // message of failed checks.
    QString Dump(const QString& AId) const
    {
        QString all;
        for (const TLogRow& row : Env->Lines(AId))
            all += row.Typ + QStringLiteral(": ") + row.Text + QLatin1Char('\n');
        return all;
    }
    QString Scalar(const QString& ASql) const
    {
        QSqlQuery q(Env->Con->MainDatabase());
        if (q.exec(ASql) && q.next())
            return q.value(0).toString();
        return QStringLiteral("<none>");
    }

    // The second database that #db_add opens: a file, or a schema on the server.
    static QString SecondSchema() { return QStringLiteral("wrk2_%1").arg(QCoreApplication::applicationPid()); }
    void SecondAdmin(const QString& ASql) const
    {
        TQyrConnectSettings s = Env->Settings();
        // The last option is the one that sets the search path, as SecondScalar shows by replacing
        // it. Without it the connection is not tied to the main test schema.
        s.Options.removeLast();
        QSqlDatabase db = OpenSqlConnection(s);
        {
            // The inner block destroys the query before the connection is closed; Qt expects no
            // query to be left on a connection that is removed.
            QSqlQuery q(db);
            // Keeps PostgreSQL from sending a notice when DROP SCHEMA IF EXISTS finds no schema or
            // CASCADE drops further objects.
            q.exec(QStringLiteral("SET client_min_messages = warning"));
            q.exec(ASql);
        }
        CloseSqlConnection(db);
    }
    // Prepares an empty database and describes it in a settings section named second, the name a
    // script passes to #db_add as n=second. It must be called before the worker starts.
    void AddSecondDatabase()
    {
        QString section;
        if (Env->IsPg) {
            // The schema name contains the process id, so an earlier test of this process may have
            // used it; dropping it first gives an empty schema.
            SecondAdmin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SecondSchema()));
            SecondAdmin(QStringLiteral("CREATE SCHEMA %1").arg(SecondSchema()));
            // The main connection's section is copied and only its heading and schema name change,
            // so server and login stay the same.
            section = Env->ConnectionSection()
                          .replace(QStringLiteral("[qyrdb]"), QStringLiteral("[second]"))
                          .replace(WorkerEnv::Schema(), SecondSchema());
        } else {
            // Opening the file for writing creates it with no content, and SQLite takes an empty
            // file as an empty database. This branch serves MariaDB too.
            QFile f(Env->Root() + QStringLiteral("/second.db"));
            f.open(QIODevice::WriteOnly);
            section = QStringLiteral("[second]\nuProviderName=SQLite\nDriverName=sqlite\nDatabase=second.db\n");
        }
        Env->WriteSettings(Env->StandardSettings() + section);
    }
    QString SecondScalar(const QString& ASql) const
    {
        TQyrConnectSettings s = Env->Settings();
        if (Env->IsPg) {
            // Same server and login, but table names without a schema now resolve in the second
            // schema.
            s.Options.last() = QStringLiteral("options=-csearch_path=") + SecondSchema();
        } else {
            s = TQyrConnectSettings();   // with MariaDB too, the second database is SQLite
            s.ProviderName = QStringLiteral("SQLite");
            s.Database = Env->Root() + QStringLiteral("/second.db");
        }
        QSqlDatabase db = OpenSqlConnection(s);
        // Declared outside the inner block so that the value outlives the query, which must be
        // gone before the connection closes.
        QString result = QStringLiteral("<none>");
        {
            QSqlQuery q(db);
            if (q.exec(ASql) && q.next())
                result = q.value(0).toString();
        }
        CloseSqlConnection(db);
        return result;
    }

    // Null until SetUp has passed the availability check, and again after TearDown.
    std::unique_ptr<WorkerEnv> Env;
};

// #sql sets the statement and #sql_exec runs it. The text ends with a line break so that further
// script lines can be appended directly, and the migration test rewrites its #sql_exec to create
// the same table in the other database.
const char* kCustDdl =
    "#sql create table cust (cust_id varchar(40) primary key, name varchar(100), born date, qty integer, "
    "memo text, kat varchar(10), usrchg varchar(40), datechg timestamp, progchg varchar(40))\n#sql_exec\n";

// Three customers, the first one named O'Brien and born on a leap day.
const char* kCustRows =
    "#sql insert into cust (cust_id, name, born, qty, kat) values (:id, :name, :born, :qty, :kat)\n"
    "#sql_exec id=c1 name=\"O'Brien\" born=2024-02-29 qty=3 kat=A z=1\n"
    "#sql insert into cust (cust_id, name, born, qty, kat) values (:id, :name, :born, :qty, :kat)\n"
    "#sql_exec id=c2 name=Smith born=2023-12-31 qty=5 kat=b\n"
    "#sql insert into cust (cust_id, name, qty, kat) values (:id, :name, :qty, :kat)\n"
    "#sql_exec id=c3 name=Jones qty=7 kat=a\n";

// One script reads the same three customers in several ways: row by row, as single values, as a
// joined list and as text and key lists. The first insert also passes z=1, which its statement has
// no placeholder for, and must still succeed.
TEST_P(DbModuleE2E, StatementsLoopsAndValueKeywords)
{
    // Called for each row of the loop named rows. The third argument of $DATA for born is shown in
    // place of a null, so c3, who has no date, gives row=c3/Jones/-/7.
    Env->AddCommand(QStringLiteral("showrow"),
                    QStringLiteral("#log c=row=$DATA(rows,cust_id)/$DATA(rows,name)/$DATA(rows,born,-)/"
                                   "$DATA(rows,qty)"));
    // $VAL(1) first holds the row count of the last insert and later the qty read by #sql_openval,
    // hence inserted=1 and openval=O'Brien/3. The result of #sql_openkvl is not logged; the run
    // only has to get past it.
    const QString id = RunOk(QString::fromLatin1(kCustDdl) + QString::fromLatin1(kCustRows) +
                             QStringLiteral("#log c=inserted=$VAL(1)\n"
                                            "#sql select cust_id, name, born, qty from cust order by cust_id\n"
                                            "#sql_open n=rows er=showrow\n"
                                            "#sql select name, qty from cust where cust_id = :id\n"
                                            "#sql_openval id=c1 f_name=who f_qty=1\n"
                                            "#log c=openval=$VAR(who)/$VAL(1)\n"
                                            "#sql select cust_id from cust order by cust_id\n"
                                            "#sql_openvalrows f_cust_id=ids sep=;\n"
                                            "#log c=ids=$VAR(ids)\n"
                                            "#sql select cust_id as ckey, name as cvalue from cust order by cust_id\n"
                                            "#sql_opentvl n=2\n"
                                            "#log c=tvl=$TEXT(2,as_line,|)\n"
                                            "#sql select kat as ckat, cust_id as ckey, qty as cvalue from cust\n"
                                            "#sql_openkvl n=1\n"
                                            "#sql select name from cust order by cust_id\n"
                                            "#sql_openvallist n=3 f=name\n"
                                            "#log c=list=$TEXT(3,as_line,|)\n"
                                            "#log c=\"max=$SQL(select max(qty) from cust)\""));
    EXPECT_EQ(Texts(id, "I"), (QStringList{"inserted=1", "row=c1/O'Brien/29.02.2024/3", "row=c2/Smith/31.12.2023/5",
                                           "row=c3/Jones/-/7", "openval=O'Brien/3", "ids=c1;c2;c3",
                                           "tvl=c1=O'Brien|c2=Smith|c3=Jones|", "list=O'Brien|Smith|Jones|",
                                           "max=7"}))
        << qPrintable(Dump(id));
    // The name was passed as a bound value, so its apostrophe arrives unchanged and needs no
    // doubling in the script.
    EXPECT_EQ(Scalar("select name from cust where cust_id = 'c1'"), "O'Brien");
    EXPECT_EQ(Scalar("select count(*) from cust where born is null"), "1");
}

// The table's primary key provides the failure: a1 is booked once and every later attempt to
// insert it is refused.
TEST_P(DbModuleE2E, TransactionsCommitOrRollBackCompletely)
{
    Env->AddCommand(QStringLiteral("book_ok"), QStringLiteral("#sql insert into acct (id) values ('a1')\n#sql_exec\n"
                                                              "#sql insert into acct (id) values ('a2')\n#sql_exec"));
    // The first insert succeeds and the second collides with a1, so b1 shows whether the work done
    // before the error is undone too.
    Env->AddCommand(QStringLiteral("book_bad"), QStringLiteral("#sql insert into acct (id) values ('b1')\n#sql_exec\n"
                                                               "#sql insert into acct (id) values ('a1')\n#sql_exec"));
    // Opens a transaction from inside one, which is refused before book_ok gets to insert
    // anything.
    Env->AddCommand(QStringLiteral("nested"), QStringLiteral("#sql_intransaction cmd=book_ok"));
    int status = 0;
    // With nex=Y a failed transaction leaves a warning and the script goes on to still_running.
    // The last call lacks it, so the same failure ends the run with status 5 and the line after it
    // is not reached.
    const QString id = Run(QStringLiteral("#sql create table acct (id varchar(10) primary key)\n#sql_exec\n"
                                          "#sql_intransaction cmd=book_ok c=Ok\n"
                                          "#sql_intransaction cmd=book_bad c=Booking nex=Y\n"
                                          "#sql_intransaction cmd=nested c=Outer nex=Y\n"
                                          "#log c=still_running\n"
                                          "#sql_intransaction cmd=book_bad c=Booking\n"
                                          "#log c=never"),
                           &status);
    EXPECT_EQ(status, 5);
    // Only a1 and a2 from the first transaction remain.
    EXPECT_EQ(Scalar("select count(*) from acct"), "2");
    EXPECT_EQ(Scalar("select count(*) from acct where id = 'b1'"), "0");
    const QStringList warnings = Texts(id, "W");
    EXPECT_TRUE(warnings.contains("Booking - rollback transaction")) << qPrintable(Dump(id));
    EXPECT_TRUE(warnings.contains("Outer - rollback transaction")) << qPrintable(Dump(id));
    // The driver's message of the refused insert is in the run's rows.
    EXPECT_FALSE(warnings.filter(QRegularExpression("^Booking - exception raised: .*(UNIQUE|unique|[Dd]uplicate)"))
                     .isEmpty())
        << qPrintable(Dump(id));
    // The rejected nesting leaves an error row although its outer call has nex=Y. The rollback of
    // Booking appears as an error as well, from the last call, besides the warning from the
    // earlier one.
    const QStringList errors = Texts(id, "E");
    EXPECT_TRUE(errors.contains("already in a transaction")) << qPrintable(Dump(id));
    EXPECT_TRUE(errors.contains("Booking - rollback transaction")) << qPrintable(Dump(id));
    EXPECT_TRUE(Texts(id, "I").contains("still_running"));
    EXPECT_FALSE(Texts(id, "I").contains("never"));
}

// $VAL(1) tells what each upsert did: 1 for a row inserted or updated, 0 when the row already held
// the same values.
TEST_P(DbModuleE2E, UpsertsInsertUpdateOrSkip)
{
    // The #sql_upsert2 calls look the row up by nr and day, typed as int and date, and nk receives
    // the prod_id. The first call creates a key of 36 characters, and the next two must find the
    // same row and return that key, which gives keys=Y36.
    const QString id = RunOk(QStringLiteral(
        "#sql create table prod (prod_id varchar(40) primary key, name varchar(50), nr integer, day date, "
        "usrchg varchar(40), datechg timestamp, progchg varchar(40))\n#sql_exec\n"
        "#sql_upsert t=prod k=prod_id y=c f_prod_id=p1 f_name=\"O'Brien\" f_nr=1 n=1\n#log c=ins=$VAL(1)\n"
        "#sql_upsert t=prod k=prod_id y=c f_prod_id=p1 f_name=\"O'Brien\" f_nr=1 hst=N n=1\n#log c=skip=$VAL(1)\n"
        "#sql_upsert t=prod k=prod_id y=a f_prod_id=p1 f_name=Upd n=1\n#log c=upd=$VAL(1)\n"
        "#sql_upsert2 t=prod k=prod_id kf1=nr ky1=int kf2=day ky2=date f_nr=2 f_day=01.03.2024 f_name=New n=1 nk=k1\n"
        "#log c=ins2=$VAL(1)\n"
        "#sql_upsert2 t=prod k=prod_id kf1=nr ky1=int kf2=day ky2=date f_nr=2 f_day=01.03.2024 f_name=Nw n=1 nk=k2\n"
        "#log c=upd2=$VAL(1)\n"
        "#sql_upsert2 t=prod k=prod_id kf1=nr ky1=int kf2=day ky2=date f_nr=2 f_day=01.03.2024 f_name=Nw n=1 nk=k3\n"
        "#log c=skip2=$VAL(1)\n"
        "#log c=keys=$IN($VAR(k1),$VAR(k2),$VAR(k3))$LEN($VAR(k1))"));
    EXPECT_EQ(Texts(id, "I"), (QStringList{"ins=1", "skip=0", "upd=1", "ins2=1", "upd2=1", "skip2=0", "keys=Y36"}))
        << qPrintable(Dump(id));
    EXPECT_EQ(Scalar("select name from prod where prod_id = 'p1'"), "Upd");
    EXPECT_EQ(Scalar("select name from prod where nr = 2"), "Nw");
    // One row comes from p1 and one from the generated key; a failed lookup by nr and day would
    // have left more.
    EXPECT_EQ(Scalar("select count(*) from prod"), "2");
}

// The memo has Windows line ends and an indented second line, both of which an import that trims
// or splits carelessly would lose.
TEST_P(DbModuleE2E, ExportImportRoundTripRestoresAMultiLineMemo)
{
    const QString file = Env->Root() + QStringLiteral("/memo.txt");
    // The table is emptied between export and import, so whatever the checks find must come from
    // the file. Both %1 markers are filled by the single arg call, because it replaces every
    // occurrence of the lowest marker.
    const QString id = RunOk(
        QStringLiteral("#sql create table memo (memo_id varchar(10) primary key, body text, title varchar(40), "
                       "usrchg varchar(40), datechg timestamp, progchg varchar(40))\n#sql_exec\n"
                       "#sql insert into memo (memo_id, body, title) values (:id, :body, :title)\n"
                       "#sql_exec id=m1 body=\"line 1$CHR(13)$CHR(10)  line 2$CHR(13)$CHR(10)line 3\" title=\"O'Brien\"\n"
                       "#sql_upsert t=memo k=memo_id f_memo_id=m2 f_title=second\n"
                       "#sql_exporttables fn=%1 t=memo\n"
                       "#sql delete from memo\n#sql_exec\n"
                       "#sql_importdefs t=memo k=memo_id\n"
                       "#sql_importtables fn=%1\n")
            .arg(file));
    EXPECT_EQ(Scalar("select body from memo where memo_id = 'm1'"), "line 1\r\n  line 2\r\nline 3");
    EXPECT_EQ(Scalar("select title from memo where memo_id = 'm1'"), "O'Brien");
    EXPECT_EQ(Scalar("select count(*) from memo"), "2");
    QFile f(file);
    // Opened without text mode, so the \r\n line ends are compared exactly as they stand in the
    // file.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // A table name stands between two @ signs on each side, a column name between three, and the
    // value follows on its own lines, here three of them for body.
    EXPECT_TRUE(text.contains("@@memo@@\r\n@@@memo_id@@@\r\nm1\r\n@@@body@@@\r\nline 1\r\n  line 2\r\nline 3\r\n"));
    EXPECT_FALSE(text.contains("datechg"));
}

// The source is the main database and the target the added one, checked once by the script itself
// and once through a separate connection.
TEST_P(DbModuleE2E, MigrateCopiesRowsToAnAddedDatabase)
{
    AddSecondDatabase();
    // The target table must exist before #sql_migrate, so the DDL is run a second time with db=mig
    // added to its #sql_exec. The final count is also read with db=mig and so counts the copied
    // rows, not the source.
    const QString id = RunOk(
        QString::fromLatin1(kCustDdl) + QString::fromLatin1(kCustRows) +
        QStringLiteral("#db_add db=mig n=second\n") + QString::fromLatin1(kCustDdl).replace("#sql_exec", "#sql_exec db=mig") +
        QStringLiteral("#sql select cust_id, name, born, qty from cust order by cust_id\n"
                       "#sql_migrate db_dest=mig t_dest=cust k_dest=cust_id\n"
                       "#sql select count(*) as n from cust\n#sql_openval db=mig f_n=1\n#log c=migrated=$VAL(1)"));
    EXPECT_EQ(Texts(id, "I"), QStringList{"migrated=3"}) << qPrintable(Dump(id));
    EXPECT_EQ(SecondScalar("select name from cust where cust_id = 'c1'"), "O'Brien");
    // Only the beginning is compared, so a time part after the date makes no difference.
    EXPECT_TRUE(SecondScalar("select born from cust where cust_id = 'c1'").startsWith("2024-02-29"));
    EXPECT_EQ(SecondScalar("select qty from cust where cust_id = 'c2'"), "5");
    // The missing date of c3 must arrive as null and not as an empty or default date.
    EXPECT_EQ(SecondScalar("select count(*) from cust where born is null"), "1");
}

TEST_P(DbModuleE2E, BadInputEndsTheRunWithAClearError)
{
    // Run for a row of loop o, this tries to open o again while it is still open.
    Env->AddCommand(QStringLiteral("inner"), QStringLiteral("#sql select 1 as x\n#sql_open n=o"));
    // The query o has only the column x, so this name cannot be found.
    Env->AddCommand(QStringLiteral("hop"), QStringLiteral("#log c=$DATA(o,nosuch)"));
    struct Case
    {
        const char* code;
        const char* error;   // a part of the run's error row
    };
    // Each expected text only has to occur somewhere in an error row, so the cases hold on all
    // databases whatever the driver adds around it.
    const Case cases[] = {
        {"#sql select 1 as x\n#sql_open er=hop", "#sql_open, n empty"},
        {"#log c=$DATA(nosuch,x)", "$DATA: query not found: nosuch"},
        {"#sql select 1 as x\n#sql_open n=o er=hop", "$DATA: column not found: nosuch (query o)"},
        {"#sql select 1 as x\n#sql_open n=o er=inner", "#sql_open, loop o is already open"},
        {"#sql select * from no_such_table\n#sql_open n=o", "no_such_table"},
        {"#sql select 1 as x\n#sql_exec db=nosuch", "connection not found: nosuch"},
        {"#sql_upsert t=\"x;drop\" k=id f_id=1", "x;drop"},
    };
    // Every case is a run of its own, since the first error ends a run and would hide the
    // following ones.
    for (const Case& c : cases) {
        int status = 0;
        const QString id = Run(QString::fromLatin1(c.code), &status);
        EXPECT_EQ(status, 5) << c.code;
        const QStringList errors = Texts(id, "E");
        EXPECT_FALSE(errors.filter(QString::fromUtf8(c.error)).isEmpty()) << c.code << "\n" << qPrintable(Dump(id));
    }
    // The driver's own message reaches the error row.
    int status = 0;
    // The alternatives cover the wording of SQLite, PostgreSQL and MariaDB in that order; the dot
    // in the last stands for the apostrophe.
    const QString id = Run(QStringLiteral("#sql select * from no_such_table\n#sql_exec"), &status);
    EXPECT_FALSE(Texts(id, "E").filter(QRegularExpression("no such table|does not exist|doesn.t exist")).isEmpty())
        << qPrintable(Dump(id));
}

TEST_P(DbModuleE2E, TransferFileWithUndefinedTableOrUnknownColumn)
{
    const QString file = Env->Root() + QStringLiteral("/in.txt");
    // Truncate matters because the test writes the same file twice. A failed ASSERT leaves only
    // this lambda, not the test.
    auto write = [&](const QByteArray& AText) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(AText);
    };
    const QString setup = QString::fromLatin1(kCustDdl);
    // The block for other comes first and has no import definition, so the import must step over
    // it and still reach the row for cust.
    write("-----\r\n@@other@@\r\n@@@a@@@\r\n1\r\n-----\r\n@@cust@@\r\n@@@cust_id@@@\r\nx1\r\n@@@name@@@\r\nX\r\n");
    const QString id = RunOk(setup + QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=") + file);
    EXPECT_TRUE(Texts(id, "W").contains(
        "#sql_importtables, table other is not named by an import definition, its rows are skipped"))
        << qPrintable(Dump(id));
    EXPECT_EQ(Scalar("select name from cust where cust_id = 'x1'"), "X");

    // The first row is valid and the second names a column that cust does not have, so the error
    // comes after x2 has already been read.
    write("@@cust@@\r\n@@@cust_id@@@\r\nx2\r\n@@cust@@\r\n@@@cust_id@@@\r\nx3\r\n@@@nosuch@@@\r\n1\r\n");
    int status = 0;
    // The setup is left out because the table and the row x1 remain from the first run.
    const QString bad = Run(QStringLiteral("#sql_importdefs t=cust k=cust_id\n#sql_importtables fn=") + file, &status);
    EXPECT_EQ(status, 5);
    EXPECT_FALSE(Texts(bad, "E").filter("#sql_importtables, unknown column nosuch in table cust").isEmpty())
        << qPrintable(Dump(bad));
    EXPECT_EQ(Scalar("select count(*) from cust"), "1");   // x2 was rolled back with the rest
}

// Supplies the databases as parameters, so every TEST_P above runs once for each of them.
QYR_DB_TEST_SUITE_WITH_MYSQL(DbModuleE2E);

}  // namespace
