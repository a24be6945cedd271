// Connection and named-query cases that must hold on every driver: each runs
// on SQLite, PostgreSQL and MariaDB.

#include "tests/sql/DbTestBackend.h"

#include "base/QyrError.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace qyrtest;

class DbCommon : public DbFixture {};
QYR_DB_TEST_SUITE_WITH_MYSQL(DbCommon);

namespace {

QString ErrorOf(const std::function<void()>& AOp)
{
    try {
        AOp();
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

int CountRows(TQyrDbCon& ACon, const QString& ATable)
{
    QueryPrepare(&ACon, QStringLiteral("#count"), QStringLiteral("select count(*) as n from ") + ATable,
                 TQyrQueryType::qtMain, false);
    TQyrDataSet* ds = QueryOpen(&ACon, QStringLiteral("#count"));
    return ds->Value(0).toInt();
}

} // namespace

TEST_P(DbCommon, NamedQueriesPrepareOpenExecuteReprepareAndClose)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table items (id integer, name varchar(40), amount integer)"));

    TQyrParams* ins = QueryPrepare(con.get(), QStringLiteral("Ins"),
                                   QStringLiteral("insert into items (id, name, amount) values (:id, :name, :amt)"));
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->Count(), 3);
    for (int i = 1; i <= 3; ++i) {   // the same prepared statement runs again and again
        ins->ParamAsInteger(QStringLiteral("ID"), i);
        ins->ParamAsString(QStringLiteral("name"), QStringLiteral("n%1").arg(i));
        ins->ParamAsInteger(2, i * 10);
        EXPECT_EQ(QueryExecute(con.get(), QStringLiteral("INS")), 1);
    }

    // Prepared under one spelling, opened under another: the same query.
    TQyrParams* sel = QueryPrepare(con.get(), QStringLiteral("Command"),
                                   QStringLiteral("select id, name from items where amount >= :lo order by id"));
    sel->ParamAsInteger(QStringLiteral("lo"), 20);
    TQyrDataSet* ds = QueryOpen(con.get(), QStringLiteral("COMMAND"));
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->Value(QStringLiteral("NAME")).toString(), QStringLiteral("n2"));
    ds->Next();
    EXPECT_EQ(ds->Value(0).toLongLong(), 3);
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(con->FindQuery(QStringLiteral("command"))->DataSet(), ds);

    // Re-prepared under the same name: new text, new parameters.
    TQyrParams* again = QueryPrepare(con.get(), QStringLiteral("command"),
                                     QStringLiteral("select count(*) as n from items where name = :nm or id = :id"));
    EXPECT_EQ(again, sel);
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(again->Count(), 2);
    again->ParamAsString(QStringLiteral("nm"), QStringLiteral("n1"));
    again->ParamAsInteger(QStringLiteral("id"), 3);
    EXPECT_EQ(QueryOpen(con.get(), QStringLiteral("command"))->Value(0).toInt(), 2);

    // A statement that returns rows counts them; an update reports rows affected.
    QueryPrepare(con.get(), QStringLiteral("upd"), QStringLiteral("update items set amount = amount + 1 where id > :x"))
        ->ParamAsInteger(0, 1);
    EXPECT_EQ(QueryExecute(con.get(), QStringLiteral("upd")), 2);
    QueryPrepare(con.get(), QStringLiteral("all"), QStringLiteral("select * from items"));
    EXPECT_EQ(QueryExecute(con.get(), QStringLiteral("all")), 3);

    // Closed: gone from the cache; by connection an empty query comes back.
    QueryClose(con.get(), QStringLiteral("Command"));
    EXPECT_EQ(con->FindQuery(QStringLiteral("command")), nullptr);
    TQyrDataSet* empty = QueryData(con.get(), QStringLiteral("command"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->Active());
    EXPECT_EQ(ErrorOf([&] { QueryExecute(con.get(), QStringLiteral("command")); }), QStringLiteral("SQL text is empty"));
    EXPECT_EQ(ErrorOf([&] { QueryExecute(con.get(), QStringLiteral("never prepared")); }),
              QStringLiteral("SQL text is empty"));
}

TEST_P(DbCommon, RepeatedParameterNamesAndNullValues)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table pairs (a varchar(10), b varchar(10))"));
    TQyrParams* ins = QueryPrepare(con.get(), QStringLiteral("p"), QStringLiteral("insert into pairs values (:v, :V)"));
    EXPECT_EQ(ins->Count(), 1);
    ins->ParamAsString(QStringLiteral("v"), QStringLiteral("same"));
    ins->Execute();
    ins->ParamNull(QStringLiteral("v"));
    ins->Execute();
    ins->ParamAsString(QStringLiteral("v"), QString());   // empty text, not NULL
    ins->Execute();

    QueryPrepare(con.get(), QStringLiteral("q"),
                 QStringLiteral("select a, b from pairs where a = :x and b = :x -- :not_a_param\n"));
    TQyrParams* q = con->FindQuery(QStringLiteral("q"));
    ASSERT_EQ(q->Count(), 1);
    q->ParamAsString(0, QStringLiteral("same"));
    EXPECT_EQ(q->Open()->RecordCount(), 1);

    QueryPrepare(con.get(), QStringLiteral("n"), QStringLiteral("select a from pairs where a is null"));
    TQyrDataSet* ds = QueryOpen(con.get(), QStringLiteral("n"));
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_TRUE(ds->IsNull(0));
    QueryPrepare(con.get(), QStringLiteral("e"), QStringLiteral("select a from pairs where a = ''"));
    EXPECT_EQ(QueryOpen(con.get(), QStringLiteral("e"))->RecordCount(), 1);

    if (IsMysql()) {
        // Its strings take backslash escapes: the string goes on after \', and ":x" is a parameter.
        TQyrParams* esc = QueryPrepare(con.get(), QStringLiteral("esc"),
                                       QStringLiteral("select 'it\\'s' as t, a from pairs where a = :x"));
        ASSERT_EQ(esc->Count(), 1);
        esc->ParamAsString(0, QStringLiteral("same"));
        TQyrDataSet* row = esc->Open();
        ASSERT_EQ(row->RecordCount(), 1);
        EXPECT_EQ(row->Value(0).toString(), QStringLiteral("it's"));

        // The driver sizes a selected parameter's column by the server's guess
        // and cannot fetch a longer value: an error, never a result without rows.
        TQyrParams* echo = QueryPrepare(con.get(), QStringLiteral("echo"), QStringLiteral("select :x as x"));
        echo->ParamAsString(0, QStringLiteral("longer than one"));
        EXPECT_TRUE(ErrorOf([&] { echo->Open(); }).contains(QStringLiteral("Unable to fetch data")));
        EXPECT_FALSE(echo->DataSet()->Active());
    }
}

TEST_P(DbCommon, FieldLettersPerColumnType)
{
    auto con = ConnectTestDb(false);
    const bool pg = IsPg();
    Exec(*con, QStringLiteral("create table typed (i integer, f %1, n numeric(10,2), d date, ts %2, t varchar(20), "
                              "b bigint, s smallint, tm time)")
                   .arg(pg ? QStringLiteral("double precision") : QStringLiteral("double"),
                        pg ? QStringLiteral("timestamp") : QStringLiteral("datetime")));
    // MySQL on Linux tells table names apart by case, as the files that hold them do.
    const QStringList* lines = GetTableFieldTypes(con.get(), IsMysql() ? QStringLiteral("typed") : QStringLiteral("Typed"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->join(u','), QStringLiteral("i=I,f=F,n=S,d=D,ts=D,t=S,b=S,s=S,tm=S"));
    EXPECT_EQ(GetFieldDef(con.get(), QStringLiteral("typed"), QStringLiteral("F")), u'F');
    EXPECT_EQ(GetFieldDef(con.get(), QStringLiteral("typed"), QStringLiteral("missing")), u'S');
    EXPECT_EQ(GetTableFieldTypes(con.get(), QStringLiteral("TYPED")), lines);   // cached

    QStringList cols;
    ColumnNames(con.get(), QStringLiteral("typed"), cols);
    EXPECT_EQ(cols.join(u','), QStringLiteral("i,f,n,d,ts,t,b,s,tm"));
    EXPECT_EQ(con->FindQuery(QStringLiteral("ColumnNames")), nullptr);

    Exec(*con, QStringLiteral("create table Alpha (x integer)"));
    Exec(*con, QStringLiteral("create view beta as select x from Alpha"));
    QStringList tables;
    GetTables(con.get(), tables);
    EXPECT_EQ(tables.join(u',').toLower(), QStringLiteral("alpha,beta,typed"));

    // Table names go into SQL text only as identifiers.
    EXPECT_EQ(ErrorOf([&] { GetTableFieldTypes(con.get(), QStringLiteral("typed; drop table typed")); }),
              QStringLiteral("invalid identifier: typed; drop table typed"));
    EXPECT_EQ(ErrorOf([&] { ColumnNames(con.get(), QStringLiteral("x y"), cols); }),
              QStringLiteral("invalid identifier: x y"));
}

TEST_P(DbCommon, AnyRowSelectReadsOneRowNotTheTable)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table few (k integer)"));
    QueryPrepare(con.get(), QStringLiteral("any"), con->Dialect().AnyRowSelect(QStringLiteral("few")));
    EXPECT_EQ(QueryOpen(con.get(), QStringLiteral("any"))->RecordCount(), 0);
    Exec(*con, QStringLiteral("insert into few values (1), (2), (3)"));
    EXPECT_EQ(QueryOpen(con.get(), QStringLiteral("any"))->RecordCount(), 1);
}

TEST_P(DbCommon, DateTimesRoundTripAsLocalWallTime)
{
    auto con = ConnectTestDb(false);
    const bool pg = IsPg();
    // MySQL keeps fractions of a second only where the column asks for them.
    Exec(*con, QStringLiteral("create table times (k integer, ts %1, d date)")
                   .arg(pg ? QStringLiteral("timestamp") : IsMysql() ? QStringLiteral("datetime(3)") : QStringLiteral("datetime")));
    const QList<QDateTime> values = {
        QDateTime(QDate(2024, 10, 27), QTime(2, 30, 0, 123), Qt::LocalTime),    // the hour that occurs twice
        QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59, 999), Qt::LocalTime),   // just before the gap
        QDateTime(QDate(2024, 3, 31), QTime(3, 0, 0, 0), Qt::LocalTime),        // just after it
        QDateTime(QDate(2024, 7, 1), QTime(12, 0, 0, 1), Qt::LocalTime),
        QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime),
    };
    TQyrParams* ins = QueryPrepare(con.get(), QStringLiteral("ins"), QStringLiteral("insert into times values (:k, :ts, :d)"));
    for (int i = 0; i < values.size(); ++i) {
        ins->ParamAsInteger(QStringLiteral("k"), i);
        ins->ParamAsDateTime(QStringLiteral("ts"), values[i]);
        ins->ParamAsDateTime(QStringLiteral("d"), QDateTime(values[i].date(), QTime(0, 0), Qt::LocalTime));
        ins->Execute();
    }
    ins->ParamAsInteger(QStringLiteral("k"), 99);
    ins->ParamAsDateTime(QStringLiteral("ts"), QDateTime());   // invalid → NULL
    ins->Execute();

    QueryPrepare(con.get(), QStringLiteral("sel"), QStringLiteral("select k, ts, d from times order by k"));
    TQyrDataSet* rows = QueryOpen(con.get(), QStringLiteral("sel"));
    ASSERT_EQ(rows->RecordCount(), values.size() + 1);
    EXPECT_EQ(rows->FieldLetter(1), u'D');
    for (int i = 0; i < values.size(); ++i, rows->Next()) {
        const QDateTime got = rows->Value(QStringLiteral("ts")).toDateTime();
        EXPECT_EQ(got.date(), values[i].date()) << i;
        EXPECT_EQ(got.time(), values[i].time()) << i;
        EXPECT_EQ(got.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(rows->Value(QStringLiteral("d")).toDateTime(), QDateTime(values[i].date(), QTime(0, 0), Qt::LocalTime));
    }
    EXPECT_TRUE(rows->IsNull(QStringLiteral("ts")));

    // Bound as zone-less local text: a UTC value lands as its Berlin wall time.
    ins->ParamAsInteger(QStringLiteral("k"), 100);
    ins->ParamAsDateTime(QStringLiteral("ts"), QDateTime(QDate(2024, 1, 15), QTime(11, 0), QTimeZone::utc()));
    ins->Execute();
    QueryPrepare(con.get(), QStringLiteral("one"), QStringLiteral("select ts from times where k = 100"));
    EXPECT_EQ(QueryOpen(con.get(), QStringLiteral("one"))->Value(0).toDateTime().time(), QTime(12, 0));
}

TEST_P(DbCommon, LogRowsSurviveRollbackOfTheMainTransaction)
{
    auto con = ConnectTestDb(true);
    Exec(*con, QStringLiteral("create table work (v integer)"));
    Exec(*con, QStringLiteral("create table loglines (nr integer, txt varchar(250))"));
    Exec(*con, QStringLiteral("create table runs (id integer, status integer)"));
    Exec(*con, QStringLiteral("insert into runs values (1, 1)"));
    TQyrParams* log = QueryPrepare(con.get(), QStringLiteral("log"),
                                   QStringLiteral("insert into loglines (nr, txt) values (:nr, :txt)"), TQyrQueryType::qtLog);
    TQyrParams* status = QueryPrepare(con.get(), QStringLiteral("status"),
                                      QStringLiteral("update runs set status = :st where id = :id"), TQyrQueryType::qtLog);
    QueryPrepare(con.get(), QStringLiteral("work"), QStringLiteral("insert into work values (:v)"));
    // A later call with another type keeps the log path.
    EXPECT_EQ(con->GetQuery(QStringLiteral("LOG"), TQyrQueryType::qtMain)->QueryType(), TQyrQueryType::qtLog);

    auto writeLog = [&](int ANr) {
        log->ParamAsInteger(QStringLiteral("nr"), ANr);
        log->ParamAsString(QStringLiteral("txt"), QStringLiteral("line %1").arg(ANr));
        QueryExecute(con.get(), QStringLiteral("log"));
    };

    ASSERT_TRUE(con->CanTransaction());
    con->StartTransaction();
    EXPECT_FALSE(con->CanTransaction());
    EXPECT_EQ(ErrorOf([&] { con->StartTransaction(); }), QStringLiteral("already in a transaction: testdb"));
    TQyrParams* work = con->FindQuery(QStringLiteral("work"));
    work->ParamAsInteger(0, 1);
    work->Execute();
    writeLog(1);
    writeLog(2);
    status->ParamAsInteger(QStringLiteral("st"), 2);
    status->ParamAsInteger(QStringLiteral("id"), 1);
    status->Execute();
    writeLog(3);
    // SQLite locks the second writer out, so the rows wait for the end of the transaction.
    EXPECT_EQ(con->QueuedLogCount(), GetParam() == TTestDb::SQLite ? 4 : 0);
    con->Rollback();
    EXPECT_EQ(con->QueuedLogCount(), 0);
    EXPECT_EQ(CountRows(*con, QStringLiteral("work")), 0);
    QueryPrepare(con.get(), QStringLiteral("read"), QStringLiteral("select nr from loglines order by nr"));
    TQyrDataSet* ds = QueryOpen(con.get(), QStringLiteral("read"));
    ASSERT_EQ(ds->RecordCount(), 3);
    for (int i = 1; i <= 3; ++i, ds->Next())
        EXPECT_EQ(ds->Value(0).toInt(), i);
    QueryPrepare(con.get(), QStringLiteral("st"), QStringLiteral("select status from runs"));
    EXPECT_EQ(QueryOpen(con.get(), QStringLiteral("st"))->Value(0).toInt(), 2);

    // Commit keeps both; a log row outside a transaction is written at once.
    con->StartTransaction();
    work->Execute();
    writeLog(4);
    con->Commit();
    writeLog(5);
    EXPECT_EQ(CountRows(*con, QStringLiteral("work")), 1);
    EXPECT_EQ(CountRows(*con, QStringLiteral("loglines")), 5);

    // A transaction still open when the connection ends is rolled back; its log rows stay.
    con->StartTransaction();
    work->Execute();
    writeLog(6);
    con.reset();
    auto again = ConnectTestDb(false);
    EXPECT_EQ(CountRows(*again, QStringLiteral("work")), 1);
    EXPECT_EQ(CountRows(*again, QStringLiteral("loglines")), 6);
}

TEST_P(DbCommon, IgnoredFailureKeepsTheTransactionUsable)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table uniq (k integer primary key)"));
    TQyrParams* ins = QueryPrepare(con.get(), QStringLiteral("ins"), QStringLiteral("insert into uniq values (:k)"));
    con->StartTransaction();
    ins->ParamAsInteger(0, 1);
    ins->Execute();
    QString error;
    EXPECT_FALSE(con->RunTolerant([&] { ins->Execute(); }, &error));   // duplicate key
    EXPECT_FALSE(error.isEmpty());
    ins->ParamAsInteger(0, 2);
    EXPECT_TRUE(con->RunTolerant([&] { ins->Execute(); }, &error));
    con->Commit();
    EXPECT_EQ(CountRows(*con, QStringLiteral("uniq")), 2);
}

TEST_P(DbCommon, BadStatementsAndParametersRaiseClearErrors)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table t (a integer)"));

    const QString sqlError = ErrorOf([&] {
        QueryPrepare(con.get(), QStringLiteral("bad"), QStringLiteral("insert into no_such_table values (1)"), TQyrQueryType::qtMain, false);
        QueryExecute(con.get(), QStringLiteral("bad"));
    });
    EXPECT_TRUE(sqlError.contains(QStringLiteral("no_such_table"))) << sqlError.toStdString();
    EXPECT_TRUE(sqlError.endsWith(QStringLiteral("\r\nSQL: insert into no_such_table values (1)"))) << sqlError.toStdString();

    // The object variant prepares at once: a syntax error shows there.
    const QString syntax = ErrorOf([&] {
        QueryPrepare(con.get(), QStringLiteral("syn"), QStringLiteral("selec a from t where a = :a"));
    });
    EXPECT_TRUE(syntax.contains(QStringLiteral("SQL: selec a from t where a = :a"))) << syntax.toStdString();
    // The variant by name only sets the text; the error shows at the run.
    TQyrParams* late = QueryPrepare(con.get(), QStringLiteral("syn"), QStringLiteral("selec a from t where a = :a"),
                                    TQyrQueryType::qtMain, false);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(ErrorOf([&] { QueryOpen(con.get(), QStringLiteral("syn")); }).contains(QStringLiteral("SQL: selec")));

    TQyrParams* p = QueryPrepare(con.get(), QStringLiteral("p"), QStringLiteral("select a from t where a = :a"));
    EXPECT_EQ(ErrorOf([&] { p->ParamAsString(QStringLiteral("nope"), QStringLiteral("1")); }),
              QStringLiteral("parameter not found: nope"));
    EXPECT_EQ(ErrorOf([&] { p->ParamAsInteger(5, 1); }), QStringLiteral("List index out of bounds (5)"));
    EXPECT_EQ(ErrorOf([&] { p->GetParamName(-1); }), QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(ErrorOf([&] { QueryPrepare(con.get(), QStringLiteral("empty"), QStringLiteral("  \n")); }),
              QStringLiteral("SQL text is empty"));

    TQyrDataSet* ds = p->Open();
    EXPECT_EQ(ErrorOf([&] { ds->Value(0); }), QStringLiteral("no current record"));
    EXPECT_EQ(ErrorOf([&] { ds->Value(QStringLiteral("zz")); }), QStringLiteral("field not found: zz"));

    // No connection: nothing is created, nothing raises.
    EXPECT_EQ(QueryPrepare(nullptr, QStringLiteral("x"), QStringLiteral("select 1")), nullptr);
    EXPECT_EQ(QueryOpen(nullptr, QStringLiteral("x")), nullptr);
    EXPECT_EQ(QueryExecute(nullptr, QStringLiteral("x")), -1);
    EXPECT_EQ(QueryData(nullptr, QStringLiteral("x")), nullptr);
    QueryClose(nullptr, QStringLiteral("x"));

    // A connection that is listed but not connected fails at the run.
    TQyrDbCon unconnected;
    unconnected.SetDbName(QStringLiteral("extra"));
    QueryPrepare(&unconnected, QStringLiteral("u"), QStringLiteral("select 1"), TQyrQueryType::qtMain, false);
    EXPECT_EQ(ErrorOf([&] { QueryOpen(&unconnected, QStringLiteral("u")); }),
              QStringLiteral("database connection \"extra\" is not open"));
}

TEST_P(DbCommon, EachConnectionHasItsOwnNames)
{
    auto a = ConnectTestDb(false, QStringLiteral("a"));
    auto b = ConnectTestDb(false, QStringLiteral("b"));
    Exec(*a, QStringLiteral("create table one (x integer)"));
    Exec(*a, QStringLiteral("insert into one values (7)"));
    QueryPrepare(a.get(), QStringLiteral("q"), QStringLiteral("select x from one"));
    TQyrDataSet* fromA = QueryOpen(a.get(), QStringLiteral("q"));
    ASSERT_EQ(fromA->RecordCount(), 1);
    TQyrParams* onB = QueryPrepare(b.get(), QStringLiteral("Q"), QStringLiteral("select count(*) from one"));
    EXPECT_EQ(onB->QyrDbCon(), b.get());
    EXPECT_EQ(b->FindQuery(QStringLiteral("q")), onB);
    // The same name on another connection is another query: A's stays as it was.
    ASSERT_NE(a->FindQuery(QStringLiteral("q")), onB);
    EXPECT_TRUE(fromA->Active());
    EXPECT_EQ(fromA->Value(0).toInt(), 7);
    // The one taken last has the larger mark.
    EXPECT_GT(TQyrDbCon::TakenMark(onB), TQyrDbCon::TakenMark(a->FindQuery(QStringLiteral("q"))));
    QueryOpen(a.get(), QStringLiteral("q"));
    EXPECT_LT(TQyrDbCon::TakenMark(onB), TQyrDbCon::TakenMark(a->FindQuery(QStringLiteral("q"))));
    a.reset();   // a's end leaves b's query
    EXPECT_EQ(b->FindQuery(QStringLiteral("q")), onB);
    EXPECT_EQ(b->QueryCount(), 1);
}

// Statements a program keeps for itself are in no name space: a name used
// on the connection does not reach them, and one that outlives its
// connection raises instead of touching freed memory.
TEST_P(DbCommon, OwnStatementsStayTheirCallers)
{
    auto con = ConnectTestDb(true);
    Exec(*con, QStringLiteral("create table own (x integer)"));
    std::unique_ptr<TQyrParams> own = con->NewStatement(QStringLiteral("log"), TQyrQueryType::qtLog);
    own->SetSqlText(QStringLiteral("insert into own values (:x)"));
    QueryPrepare(con.get(), QStringLiteral("log"), QStringLiteral("select 1"));
    EXPECT_NE(con->FindQuery(QStringLiteral("log")), own.get());
    QueryClose(con.get(), QStringLiteral("log"));
    own->ParamAsInteger(0, 1);
    EXPECT_EQ(own->Execute(), 1);
    // Through a reconnect it still runs.
    con->Disconnect();
    con->Connect(DbSettings());
    own->ParamAsInteger(0, 2);
    EXPECT_EQ(own->Execute(), 1);
    EXPECT_EQ(CountRows(*con, QStringLiteral("own")), 2);
    con.reset();
    EXPECT_EQ(ErrorOf([&] { own->Execute(); }), QStringLiteral("the connection of statement \"log\" is closed"));
}

TEST_P(DbCommon, PooledConnectionsAreReusedAndOpenOnTheirThread)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table pool (x integer)"));
    Exec(*con, QStringLiteral("insert into pool values (1)"));

    int ix0 = -1, ix1 = -1;
    TQyrParams* p0 = con->ThreadQueryPrepare(QStringLiteral("select count(*) from pool"), ix0);
    TQyrParams* p1 = con->ThreadQueryPrepare(QStringLiteral("select x from pool"), ix1);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(ix0, 0);
    EXPECT_EQ(ix1, 1);
    EXPECT_EQ(con->QueryCount(), 1);   // only "#test exec": pooled queries stay out

    // Opened, reopened and closed inside a thread, as the loader threads do.
    int first = -1, second = -1;
    std::thread worker([&] {
        try {
            first = con->ThreadQueryOpen(ix0)->Value(0).toInt();
        } catch (const EQyrError&) {
        }
    });
    worker.join();
    Exec(*con, QStringLiteral("insert into pool values (2)"));
    std::thread worker2([&] {
        try {
            second = con->ThreadQueryOpen(ix0)->Value(0).toInt();
        } catch (const EQyrError&) {
        }
        con->ThreadQueryClose(ix0);
    });
    worker2.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);   // fresh rows on the second open

    int ix = -1;
    con->ThreadQueryPrepare(QStringLiteral("select 1"), ix);
    EXPECT_EQ(ix, 0);       // the freed entry comes back
    EXPECT_EQ(con->ThreadConCount(), 2);
    EXPECT_EQ(con->ThreadQueryOpen(7), nullptr);
    EXPECT_EQ(con->GetThreadCon(-1), nullptr);
    con->ThreadQueryClose(7);
}

TEST_P(DbCommon, APooledConnectionThatCannotConnectIsFreeAgain)
{
    if (GetParam() != TTestDb::SQLite)
        GTEST_SKIP() << "the connect is made to fail by taking the database file away";
    auto con = ConnectTestDb(false);
    const QString file = EffectiveDatabase(con->ConnectSettings(), QString());
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    int ix = -1;
    QString error;
    TQyrParams* failed = con->ThreadQueryPrepare(QStringLiteral("select 1"), ix, &error);
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(ix, -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error connecting testdb\r\n"))) << qPrintable(error);
    ASSERT_EQ(con->ThreadConCount(), 1);
    EXPECT_FALSE(con->GetThreadCon(0)->Active());

    // The entry is taken again and connects this time.
    ASSERT_NE(con->ThreadQueryPrepare(QStringLiteral("select 1"), ix), nullptr);
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(con->ThreadConCount(), 1);
    EXPECT_EQ(con->ThreadQueryOpen(ix)->Value(0).toInt(), 1);
    con->ThreadQueryClose(ix);
}

TEST_P(DbCommon, JobsOnAPooledConnectionsOwnThreadShareOneConnection)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table pool (x integer)"));
    Exec(*con, QStringLiteral("insert into pool values (1)"));
    auto sorted = [] {
        QStringList names = QSqlDatabase::connectionNames();
        names.sort();
        return names;
    };
    const QStringList before = sorted();
    // Reserved, not connected: the caller does not wait for the server.
    TQyrThreadCon* tc = con->ReserveThreadCon();
    ASSERT_NE(tc, nullptr);
    EXPECT_TRUE(tc->Active());
    EXPECT_EQ(sorted(), before);
    // Each job: the name of its connection and the count it reads.
    auto job = [tc] {
        std::promise<QString> result;
        tc->Post([&] {
            try {
                tc->Params()->SetSqlText(QStringLiteral("select count(*) from pool"));
                const QString count = tc->Params()->Open()->Value(0).toString();
                tc->Params()->Close();
                result.set_value(tc->Database().connectionName() + u'|' + count);
            } catch (const EQyrError& e) {
                result.set_value(e.message());
            }
        });
        return result.get_future().get();
    };
    const QString first = job();
    EXPECT_TRUE(first.endsWith(QStringLiteral("|1"))) << qPrintable(first);
    Exec(*con, QStringLiteral("insert into pool values (2)"));
    EXPECT_EQ(job(), first.section(u'|', 0, 0) + QStringLiteral("|2"));   // the same connection, fresh rows
    con->ReleaseThreadCon(tc);
    EXPECT_FALSE(tc->Active());

    // Taken again for its own thread, it is the one already open there.
    EXPECT_EQ(con->ReserveThreadCon(), tc);
    EXPECT_EQ(con->ReserveThreadCon()->Ix(), 1);   // that one in use: a second one
    EXPECT_EQ(sorted().size(), before.size() + 1);
    // The pool ends with its connection, closed on its own thread.
    con.reset();
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(first.section(u'|', 0, 0)));
}

TEST_P(DbCommon, ForwardResultsGiveTheValuesOfABufferedRead)
{
    // Rows after the first may be read past the driver (SQLite): values and
    // their types must be those of a buffered read.
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table fv (id integer, r double precision, t varchar(40), d date)"));
    Exec(*con, QString::fromUtf8("insert into fv (id, r, t, d) values (1, 1.5, 'plain', '2024-03-01'), "
                                 "(2, null, 'M\u00fcller \u20ac \U0001F600', null), (3, -0.25, '', '1999-12-31'), "
                                 "(4, 1e20, null, null), (5, 2, 'tab\there', '2000-02-29')"));
    TQyrParams* q = QueryPrepare(con.get(), QStringLiteral("fv"), QStringLiteral("select id, r, t, d from fv order by id"));
    auto rowText = [](TQyrDataSet* ADs) {
        QStringList fields;
        for (int f = 0; f < ADs->FieldCount(); ++f) {
            const QVariant v = ADs->Value(f);
            fields << (v.isNull() ? QStringLiteral("null")
                                  : QString::fromLatin1(v.metaType().name()) + u':' + v.toString() +
                                        (v.toString().isEmpty() ? QStringLiteral("(empty)") : QString()));
        }
        return fields.join(u'|');
    };
    QStringList buffered;
    for (TQyrDataSet* ds = q->Open(); !ds->Eof(); ds->Next())
        buffered << rowText(ds);
    QStringList forward;
    for (TQyrDataSet* ds = q->OpenForward(); !ds->Eof(); ds->Next())
        forward << rowText(ds);
    ASSERT_EQ(buffered.size(), 5);
    EXPECT_EQ(forward.join(u'\n').toStdString(), buffered.join(u'\n').toStdString());
    EXPECT_TRUE(forward.at(1).contains(QString::fromUtf8("M\u00fcller \u20ac \U0001F600"))) << qPrintable(forward.at(1));
}

TEST_P(DbCommon, ForwardTextResultsGiveTheValuesOfABufferedRead)
{
    // A result of texts alone may be read past the driver (MariaDB) until a
    // NULL leaves its column's type unknown; the driver then reads on from
    // the same row. A prepared statement's rows are the driver's own.
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table ft (k varchar(10), t varchar(40), n varchar(10))"));
    Exec(*con, QString::fromUtf8("insert into ft (k, t, n) values ('1', 'plain', 'a'), ('2', 'M\u00fcller \u20ac', 'b'), "
                                 "('3', '', 'c'), ('4', null, 'd'), ('5', 'after the null', null), "
                                 "('6', 'last one', 'f')"));
    auto rows = [](TQyrDataSet* ADs) {
        QStringList rows;
        for (; !ADs->Eof(); ADs->Next()) {
            QStringList fields;
            for (int f = 0; f < ADs->FieldCount(); ++f) {
                const QVariant v = ADs->Value(f);
                fields << (v.isNull() ? QStringLiteral("null")
                                      : QString::fromLatin1(v.metaType().name()) + u':' + v.toString());
            }
            rows << fields.join(u'|');
        }
        return rows.join(u'\n').toStdString();
    };
    for (const QString& sql : {QStringLiteral("select k, t, n from ft order by k"),
                              QStringLiteral("select k, t, n from ft where k >= :k order by k")}) {
        TQyrParams* q = QueryPrepare(con.get(), QStringLiteral("ft"), sql);
        if (q->Count() > 0)
            q->ParamAsString(0, QStringLiteral("1"));
        const std::string buffered = rows(q->Open());
        EXPECT_EQ(rows(q->OpenForward()), buffered) << qPrintable(sql);
        EXPECT_NE(buffered.find("after the null"), std::string::npos) << buffered;
        EXPECT_NE(buffered.find("M\u00fcller \u20ac"), std::string::npos) << buffered;
    }
}

TEST_P(DbCommon, ByteReadsOfTextColumnsGiveTheTextsOfTheValues)
{
    // A loader reads columns of texts as the bytes the database holds; they
    // must give what the values give, whatever ended up in a text column.
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table bt (k varchar(10), t varchar(40), n integer)"));
    Exec(*con, QString::fromUtf8("insert into bt (k, t, n) values ('1', 'plain', 1), ('2', 'M\u00fcller \u20ac \U0001F600', 2), "
                                 "('3', '', 3), ('4', null, 4), ('5', 42, 5)"));
    if (GetParam() == TTestDb::SQLite)   // bytes in a text column, read as UTF-8
        Exec(*con, QStringLiteral("insert into bt (k, t, n) values ('6', x'414243', 6)"));
    auto text = [](bool ANull, const QString& AText) { return ANull ? QStringLiteral("null") : u'[' + AText + u']'; };
    TQyrParams* q = QueryPrepare(con.get(), QStringLiteral("bt"), QStringLiteral("select k, t from bt order by k"));
    QStringList values;
    for (TQyrDataSet* ds = q->Open(); !ds->Eof(); ds->Next())
        values << text(ds->IsNull(1), QyrDbValueText(ds->Value(1)));
    ASSERT_EQ(values.size(), GetParam() == TTestDb::SQLite ? 6 : 5);
    EXPECT_EQ(values.at(4), QStringLiteral("[42]"));

    TQyrDataSet* ds = q->OpenForward();
    QStringList bytes{text(ds->IsNull(1), QyrDbValueText(ds->Value(1)))};   // the first row is at hand as values
    TQyrSqlDialect::TRowBytes row;
    int got = 0;
    while ((got = ds->NextBytes(row)) == 1)
        bytes << text(!row.Text[1], QString::fromUtf8(row.Text[1], row.Size[1]));
    ASSERT_EQ(got, 0) << "the byte read was not taken";
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(bytes, values);
    if (GetParam() == TTestDb::SQLite)
        EXPECT_EQ(bytes.last(), QStringLiteral("[ABC]"));

    // A column of numbers leaves the rows to the value read.
    q->SetSqlText(QStringLiteral("select k, n from bt order by k"));
    ds = q->OpenForward();
    EXPECT_EQ(ds->NextBytes(row), -1);
    EXPECT_EQ(ds->Value(1).toInt(), 1);
    ds->Next();
    EXPECT_EQ(ds->Value(1).toInt(), 2);
}

TEST_P(DbCommon, ForwardResultsReadEachRowOnceInOrder)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table fw (id integer, name varchar(20))"));
    Exec(*con, QStringLiteral("insert into fw (id, name) values (1, 'a'), (2, null), (3, 'c')"));
    TQyrParams* q = QueryPrepare(con.get(), QStringLiteral("fw"), QStringLiteral("select id, name from fw order by id"));
    TQyrDataSet* ds = q->OpenForward();
    ASSERT_TRUE(ds->Active());
    EXPECT_TRUE(ds->Forward());
    EXPECT_EQ(ds->RecordCount(), -1);
    EXPECT_EQ(ds->FieldLetter(0), QChar(u'I'));
    ds->First();   // still on the first row: allowed
    QStringList seen;
    for (; !ds->Eof(); ds->Next())
        seen << QStringLiteral("%1:%2:%3").arg(ds->RecNo()).arg(ds->Value(0).toInt()).arg(ds->IsNull(1) ? "null" : ds->Value(1).toString());
    EXPECT_EQ(seen, (QStringList{"0:1:a", "1:2:null", "2:3:c"}));
    EXPECT_EQ(ds->Value(QStringLiteral("name")).toString(), QStringLiteral("c"));   // the last row stays current
    EXPECT_TRUE(ds->MoveTo(2));
    for (const auto& op : std::vector<std::function<void()>>{[&] { ds->First(); }, [&] { ds->Prior(); },
                                                            [&] { ds->Last(); }, [&] { ds->MoveTo(0); }})
        EXPECT_TRUE(ErrorOf(op).contains(QStringLiteral("forward-only"))) << qPrintable(ErrorOf(op));

    // An empty result; a result closed half-way starts over at the next open.
    q->SetSqlText(QStringLiteral("select id from fw where id > 99"));
    ds = q->OpenForward();
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ErrorOf([&] { ds->Value(0); }).contains(QStringLiteral("no current record")));
    q->SetSqlText(QStringLiteral("select id from fw order by id"));
    ds = q->OpenForward();
    ds->Next();
    q->Close();
    EXPECT_FALSE(ds->Active());
    ds = q->OpenForward();
    EXPECT_EQ(ds->Value(0).toInt(), 1);
    // A row a caller holds keeps its values while the result reads on.
    const QList<QVariant> held = ds->RowValues();
    ds->Next();
    EXPECT_EQ(held.at(0).toInt(), 1);
    EXPECT_EQ(ds->Value(0).toInt(), 2);
    // A buffered open of the same query is the usual data set again.
    ds = q->Open();
    EXPECT_FALSE(ds->Forward());
    EXPECT_EQ(ds->RecordCount(), 3);

    // Texts of any length follow each other, whether or not a caller keeps
    // one (the rows are read as copies, so no text is held meanwhile).
    Exec(*con, QStringLiteral("create table fh (id integer, name varchar(20))"));
    Exec(*con, QStringLiteral("insert into fh (id, name) values (1, 'a longer text'), (2, 'short'), (3, 'mid'), "
                              "(4, ''), (5, 'grown again'), (6, 'x')"));
    q->SetSqlText(QStringLiteral("select name from fh order by id"));
    ds = q->OpenForward();
    const QVariant first = ds->Value(0);
    QStringList names;
    for (; !ds->Eof(); ds->Next())
        names << QStringLiteral("<%1>").arg(ds->Value(0).toString());
    EXPECT_EQ(names, (QStringList{"<a longer text>", "<short>", "<mid>", "<>", "<grown again>", "<x>"}));
    EXPECT_EQ(first.toString(), QStringLiteral("a longer text"));
}

TEST_P(DbCommon, APreparedSelectShowsTheColumnsOfItsTableAfterASchemaChange)
{
    // A statement run again keeps what it knows of its columns only while
    // the table stays as it was: "select *" loses a dropped column, and a
    // column made anew takes its new type. A server that refuses such a
    // statement raises; stale columns never come back.
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table sc (k varchar(10), a varchar(10), b integer)"));
    Exec(*con, QStringLiteral("insert into sc values ('x', 'one', 7)"));
    TQyrParams* q = QueryPrepare(con.get(), QStringLiteral("sc"), QStringLiteral("select * from sc where k = :k"));
    auto run = [&] {
        q->ParamAsString(0, QStringLiteral("x"));
        TQyrDataSet* ds = q->Open();
        QStringList fields;
        for (int f = 0; f < ds->FieldCount(); ++f)
            fields << ds->FieldName(f).toLower() + u'=' + ds->FieldLetter(f) + u':' + ds->Value(f).toString();
        return fields.join(u',');
    };
    EXPECT_EQ(run(), QStringLiteral("k=S:x,a=S:one,b=I:7"));
    EXPECT_EQ(run(), QStringLiteral("k=S:x,a=S:one,b=I:7"));
    Exec(*con, QStringLiteral("alter table sc drop column a"));
    QString columns;
    if (ErrorOf([&] { columns = run(); }) != QStringLiteral("<no error>")) {
        EXPECT_NE(GetParam(), TTestDb::SQLite);
        return;
    }
    EXPECT_EQ(columns, QStringLiteral("k=S:x,b=I:7"));
    Exec(*con, QStringLiteral("drop table sc"));
    Exec(*con, QStringLiteral("create table sc (k varchar(10), b varchar(10))"));
    Exec(*con, QStringLiteral("insert into sc values ('x', 'seven')"));
    EXPECT_EQ(run(), QStringLiteral("k=S:x,b=S:seven"));
}
