// The "zorv" module through a root interpreter on a real database, every case
// on SQLite and PostgreSQL: its tables, the seat
// allocation written in one transaction, and the two recalculations with
// statement texts of the test database's dialect.

#include "base/QyrError.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/zorv/QyrZorvModule.h"
#include "modules/zorv/ZorvCalcSql.h"

#include "tests/modules/zorv/ZorvDbEnv.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qyrtest::ZorvDbEnv;

// Drives the "zorv" keywords by script on a real database and checks the outcome by reading the
// tables back with SQL. The base fixture opens the database, starts the interpreter and creates
// the seat and customer tables; for a seat allocation the script fills buffer 1 with seats and
// buffer 2 with customers, and the keyword consumes both. The derived fixture adds the tables of
// the two recalculations and replaces their statement texts before a keyword can use them. The
// test bodies run on both databases, so their own SQL has to suit both. The column list here is
// appended to the create statements of the tables that carry change stamps.
const char* kStamps = "usrchg varchar(40), datechg timestamp, progchg varchar(40)";

class ZorvModuleTest : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    void SetUp() override
    {
        // Leaves SetUp when the database is not available, before e is created; the derived SetUp
        // therefore has to ask IsSkipped() itself.
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        e = std::make_unique<ZorvDbEnv>(GetParam());
        // The context only borrows the data module that e owns, which is why TearDown clears it
        // before e is reset.
        Context().SetData(e->dm.get());
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterZorvModule}, TQyrInterType::itSrvProc,
                  QStringLiteral("QyrWorker"));
        CreateTables();
    }
    void TearDown() override
    {
        StopRoot();
        Context().SetData(nullptr);
        e.reset();
    }

    void CreateTables()
    {
        const QString stamps = QLatin1String(kStamps);
        // Seat() inserts by position, so a change to this column order has to be made there too.
        e->Exec("create table velkor.seats (res_bus_sitz_id varchar(40), res_bus_id varchar(40), reihe integer, "
                "spalte varchar(2), status varchar(1), aktiv varchar(1), id varchar(40))");
        // Filled by position from Customer(). anztn less anzres is the number of travellers still
        // to be seated.
        e->Exec("create table velkor.kunden (res_bus_id varchar(40), adrnr integer, pnr_number integer, "
                "res_kunde_id varchar(40), anrede integer, anztn integer, anzres integer)");
        e->Exec("create table velkor.res_reservierung (res_reservierung_id varchar(40) primary key, res_bus_id "
                "varchar(40), adrnr integer, preis_gesamt integer, status integer, " + stamps + ")");
        // The unique seat id lets a second row for the same seat fail in the middle of an
        // allocation; the rollback test depends on it.
        e->Exec("create table velkor.res_sitz2res (res_sitz2res_id varchar(40) primary key, res_bus_sitz_id "
                "varchar(40) unique, res_reservierung_id varchar(40), res_bus_id varchar(40), preis integer, aktiv "
                "varchar(1), " + stamps + ")");
        // This table and the next one have no schema prefix: #zorv_restplaetze_pg writes to them,
        // while #zorv_restplaetze writes to the two velkor tables above.
        e->Exec("create table res_kunde (res_kunde_id varchar(40) primary key, res_bus_id varchar(40), pnr_number "
                "integer, preis_gesamt integer, status integer, " + stamps + ")");
        e->Exec("create table res_sitz2res (res_sitz2res_id varchar(40) primary key, res_bus_sitz_id varchar(40), "
                "res_kunde_id varchar(40), res_bus_id varchar(40), preis integer, aktiv varchar(1), " + stamps + ")");
    }
    void Seat(int row, const char* column, const char* status, const char* aktiv, const char* id = nullptr)
    {
        // The first arg fills both places of the row number, the second fills the four texts in
        // one pass. Seat(17, "A", "R", "N") becomes ('S17A', 'B1', 17, 'A', 'R', 'N', null); the
        // id brings its own quotes so that a missing one is a real NULL and not the text 'null'.
        e->Exec(QStringLiteral("insert into velkor.seats values ('S%1%2', 'B1', %1, '%2', '%3', '%4', %5)")
                    .arg(row)
                    .arg(QLatin1String(column), QLatin1String(status), QLatin1String(aktiv),
                         id ? QStringLiteral("'%1'").arg(QLatin1String(id)) : QStringLiteral("null")));
    }
    void Customer(int adrnr, int anrede, int anztn, int anzres = 0, const char* resKunde = "")
    {
        // The number goes into adrnr and pnr_number alike, so the same helper serves both
        // allocation keywords.
        e->Exec(QStringLiteral("insert into velkor.kunden values ('B1', %1, %1, '%2', %3, %4, %5)")
                    .arg(adrnr)
                    .arg(QLatin1String(resKunde))
                    .arg(anrede)
                    .arg(anztn)
                    .arg(anzres));
    }
    static QString Buffers(const char* keyword, const char* params = "")
    {
        // Three script lines: the seats, the customers and the keyword, whose parameter bus=B1
        // supplies :bus in both statements. Customers are ordered by adrnr because the outcome
        // depends on who is seated first. Further parameters go at the end of the keyword line.
        return QStringLiteral("#sql select reihe, spalte, res_bus_sitz_id, status, aktiv, id, res_bus_id "
                              "from velkor.seats where res_bus_id = :bus\n"
                              "#sql2 select * from velkor.kunden where res_bus_id = :bus order by adrnr\n") +
               QLatin1String(keyword) + QStringLiteral(" bus=B1 ") + QLatin1String(params);
    }

    void MustRun(const QString& ACode) { ASSERT_TRUE(Run(ACode)) << qPrintable(Error) << "\n" << qPrintable(ACode); }
    void MustFail(const QString& ACode, const QString& AText)
    {
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }
    // A snapshot of what the seat allocation may write.
    QString Written()
    {
        // Both modes are covered by the counts, and the reservation of OLD1 shows an update that a
        // count would miss. With nothing but an unassigned OLD1 in the tables the text is 0/1/-/0;
        // the dash stands for NULL.
        return QStringLiteral("%1/%2/%3/%4")
            .arg(e->Count("velkor.res_reservierung"))
            .arg(e->Count("velkor.res_sitz2res"))
            .arg(e->Scalar("select coalesce(res_reservierung_id, '-') from velkor.res_sitz2res "
                           "where res_sitz2res_id = 'OLD1'"))
            .arg(e->Count("res_sitz2res"));
    }

    std::unique_ptr<ZorvDbEnv> e;
};

// ---------------------------------------------------------------------------
// Tables

TEST_P(ZorvModuleTest, KeywordsMatchAsWritten)
{
    MustRun(QStringLiteral("#zorv\n#zorv_x a=1\n#ZORV_KS_CALC\n#ZORV_SPLT_STRHNR z=\"Weg 1\" str=s hnr=h"));
    // Alone on its line an upper-case keyword is compared as written; with
    // parameters it reaches the module in lower case.
    EXPECT_EQ(Log, (QStringList{"W:unknown procedure: #zorv_x", "W:unknown procedure: #ZORV_KS_CALC"}));
    // The value 1, split off from "Weg 1", proves that the upper-case keyword with parameters was
    // run.
    EXPECT_EQ(Root->GetVariable(QStringLiteral("h")), "1");
    // The document and directory keywords need the customer data object.
    MustFail(QStringLiteral("#zorv_wd_opendoc z=1"), QStringLiteral("the document service is not set up"));
    MustFail(QStringLiteral("#zorv_ldap_open m=1"), QStringLiteral("the document service is not set up"));
    // With cnd false they do nothing, not even that check.
    MustRun(QStringLiteral("#zorv_wd_ux kid=1 cnd=N\n#zorv_ldap_open cnd=N"));
}

// ---------------------------------------------------------------------------
// Seat allocation

TEST_P(ZorvModuleTest, SeatsAreWrittenAndAnExistingSeatRowIsUpdated)
{
    // This row exists before the run, inactive and without a reservation, and S17A refers to it
    // through its id. The allocation has to update it, since a second row for S17A would break the
    // unique key.
    e->Exec("insert into velkor.res_sitz2res (res_sitz2res_id, res_bus_sitz_id, aktiv) values ('OLD1', 'S17A', 'N')");
    // The trailing blank is intended: the id must still find the row OLD1, and the trace line
    // below shows it without the blank.
    Seat(17, "A", "R", "N", "OLD1 ");
    Seat(17, "B", "W", "N");
    // Reservable by status but already active, so it counts as taken and must not be offered.
    Seat(16, "A", "R", "Y");
    Customer(4711, 1, 2);
    // Three travellers with five places reserved give a count of 0, not -2, so no reservation is
    // written for this customer.
    Customer(4712, 2, 3, 5);   // nobody to seat
    // dbg=Y is there for the numbered trace lines that are looked up in Log further down.
    MustRun(Buffers("#zorv_restplaetze", "dbg=Y"));
    EXPECT_EQ(e->Count("velkor.res_reservierung"), 1);
    const QString reservation = e->Scalar("select res_reservierung_id from velkor.res_reservierung");
    // The length of a UUID written without braces: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(reservation.size(), 36);
    EXPECT_EQ(e->Scalar("select adrnr from velkor.res_reservierung"), "4711");
    EXPECT_EQ(e->Scalar("select status from velkor.res_reservierung"), "8");
    // The allocator's own record has no progchg column; the stamp is added where the record is
    // written to the database.
    EXPECT_EQ(e->Scalar("select progchg from velkor.res_reservierung"), "QY3 - restplaetze");
    // The seat with a row of its own keeps that row; the other one gets a new row.
    EXPECT_EQ(e->Count("velkor.res_sitz2res"), 2);
    EXPECT_EQ(e->Scalar("select res_reservierung_id from velkor.res_sitz2res where res_sitz2res_id = 'OLD1'"),
              reservation);
    EXPECT_EQ(e->Scalar("select aktiv from velkor.res_sitz2res where res_sitz2res_id = 'OLD1'"), "Y");
    EXPECT_EQ(e->Scalar("select res_bus_id from velkor.res_sitz2res where res_bus_sitz_id = 'S17B'"), "B1");
    EXPECT_EQ(e->Scalar("select res_reservierung_id from velkor.res_sitz2res where res_bus_sitz_id = 'S17B'"),
              reservation);
    EXPECT_TRUE(Log.contains("O:5.1 Anzahl:2"));
    EXPECT_TRUE(Log.contains("O:8.6a - LId: OLD1"));
    // Both buffers are taken.
    QString sql;
    // Reading a buffer also clears it, so each one can be checked only once.
    Root->GetSqlAndClear(1, sql);
    EXPECT_TRUE(sql.isEmpty());
    Root->GetSqlAndClear(2, sql);
    EXPECT_TRUE(sql.isEmpty());
}

TEST_P(ZorvModuleTest, TooFewSeatsRollsEverythingBack)
{
    e->Exec("insert into velkor.res_sitz2res (res_sitz2res_id, res_bus_sitz_id, aktiv) values ('OLD1', 'S17A', 'N')");
    // One free seat faces two customers with one traveller each, so the demand of 2 exceeds the
    // supply of 1.
    Seat(17, "A", "R", "N", "OLD1");
    Customer(1, 1, 1);
    Customer(2, 1, 1);
    // Taken before the run, so that the comparison covers inserted rows as well as a changed OLD1.
    const QString before = Written();
    MustFail(Buffers("#zorv_restplaetze"), QStringLiteral("Zu wenig reservierbare Pl\u00e4tze"));
    EXPECT_EQ(Written(), before);
    // The failed command must not leave its transaction open, because the next script works on the
    // same connection.
    EXPECT_FALSE(e->Con().InTransaction());
    // As far as possible: the first customer is seated, the second named.
    MustRun(Buffers("#zorv_restplaetze", "y=SOWEIT"));
    // The seat was free again after the rollback, so the second run could give it to customer 1.
    // With y=SOWEIT the shortage is reported as output and what was written stays.
    EXPECT_EQ(e->Count("velkor.res_reservierung"), 1);
    EXPECT_TRUE(Log.contains("O:Kunde konnte nicht einem Sitzplatz zugewiesen werden"));
}

TEST_P(ZorvModuleTest, ADatabaseErrorPartwayRollsBackAndNamesTheStatement)
{
    // S17B has a row already, but the seat query does not know it: the insert
    // of its second seat breaks the unique key after two rows were written.
    e->Exec("insert into velkor.res_sitz2res (res_sitz2res_id, res_bus_sitz_id, aktiv) values ('X', 'S17B', 'N')");
    // Neither seat carries an id, so both are written as inserts. The reservation and the row for
    // S17A go in first; the row for S17B then meets the existing row X.
    Seat(17, "A", "R", "N");
    Seat(17, "B", "R", "N");
    Customer(1, 1, 2);
    // The error text has to contain the start of the failing statement, so that the log tells
    // which table was concerned.
    MustFail(Buffers("#zorv_restplaetze"), QStringLiteral("insert into velkor.res_sitz2res"));
    EXPECT_EQ(e->Count("velkor.res_reservierung"), 0);
    // Only X is left: the row for S17A went away with the reservation.
    EXPECT_EQ(e->Count("velkor.res_sitz2res"), 1);
    EXPECT_FALSE(e->Con().InTransaction());
}

TEST_P(ZorvModuleTest, OutOfRangeSeatRowsAreSkippedWithAWarning)
{
    // Valid rows run from 0 to 17, so 18 and -1 lie just outside on either side. They cost a
    // warning each and do not end the command.
    Seat(18, "A", "R", "N");
    Seat(-1, "A", "R", "N");
    // The only seat left inside the range, a middle one; the single traveller must end up here.
    Seat(3, "M", "R", "N");
    Customer(1, 1, 1);
    MustRun(Buffers("#zorv_restplaetze"));
    EXPECT_TRUE(Log.contains("W:#zorv_restplaetze: seat row 18 outside 0 to 17 skipped (res_bus_sitz_id S18A)"))
        << qPrintable(Log.join('\n'));
    EXPECT_TRUE(Log.contains("W:#zorv_restplaetze: seat row -1 outside 0 to 17 skipped (res_bus_sitz_id S-1A)"));
    EXPECT_EQ(e->Scalar("select res_bus_sitz_id from velkor.res_sitz2res"), "S3M");
}

TEST_P(ZorvModuleTest, CustomerRowsGetTheirSeats)
{
    // The customer row has to exist beforehand because this keyword updates it through
    // res_kunde_id and does not insert one.
    e->Exec("insert into res_kunde (res_kunde_id, status) values ('K1', 1)");
    Seat(17, "A", "R", "N");
    Seat(17, "B", "R", "N");
    Customer(900, 1, 2, 0, "K1");
    MustRun(Buffers("#zorv_restplaetze_pg"));
    // Status 42 marks the customer row here, whereas a reservation written by #zorv_restplaetze
    // gets status 8.
    EXPECT_EQ(e->Scalar("select status from res_kunde"), "42");
    EXPECT_EQ(e->Scalar("select pnr_number from res_kunde"), "900");
    // Count takes whatever follows "from", so a condition can be passed along with the table name.
    EXPECT_EQ(e->Count("res_sitz2res where res_kunde_id = 'K1'"), 2);
    // The two keywords must not mix their targets: nothing may arrive in the velkor tables.
    EXPECT_EQ(e->Count("velkor.res_sitz2res"), 0);
    EXPECT_EQ(e->Count("velkor.res_reservierung"), 0);
}

TEST_P(ZorvModuleTest, AnUnknownConnectionIsNamed)
{
    // Both buffers are filled properly, so the connection name is the only reason for the command
    // to fail.
    MustFail(Buffers("#zorv_restplaetze", "db=nowhere"),
             QStringLiteral("#zorv_restplaetze: connection not found: nowhere"));
}

// Parameterised tests run only for the databases instantiated here. The derived fixture forms a
// suite of its own and needs its own line; the tests above are not repeated for it.
QYR_DB_TEST_SUITE(ZorvModuleTest);

// ---------------------------------------------------------------------------
// Recalculations

class ZorvCalcDbTest : public ZorvModuleTest
{
protected:
    void SetUp() override
    {
        ZorvModuleTest::SetUp();
        // A skip inside the base SetUp returns only from that function. Without this check the
        // statements below would use e, which was never created.
        if (IsSkipped())
            return;
        const QString stamps = QLatin1String(kStamps);
        e->Exec("create table velkor.ks_vorgang (ks_vorgang_id varchar(40), docdate timestamp, status integer, "
                "datechg timestamp)");
        e->Exec("create table velkor.ks_vorgang_az (ks_vorgang_az_id varchar(40), ks_vorgang_id varchar(40), az "
                "varchar(10), min_brutto integer, min_netto integer, cnt_bea integer, cnt_ibn integer, " + stamps + ")");
        e->Exec("create table velkor.ks_vorgang_hist (ks_vorgang_id varchar(40), status integer, az varchar(10), "
                "datechg timestamp)");
        e->Exec("create table velkor.ks_vorgang_az_hist (ks_vorgang_id varchar(40), az varchar(10), zugewiesen "
                "integer, datechg timestamp)");
        e->Exec("create table velkor.verleg (verleg_id varchar(40), grund varchar(2), dat_erst timestamp, dat_ks "
                "timestamp, dat_fertig timestamp, cnt_stawe integer, " + stamps + ")");
        e->Exec("create table velkor.verleg_hist (verleg_id varchar(40), status integer, datechg timestamp)");
        // Has to happen before a recalculation runs, since the keywords take their statements from
        // this shared object and the Oracle wording would not run on either database.
        Context().Shared().Get<TZorvSqlTexts>().Calc = DialectTexts();
        // One hour ago lies well within the seven days the statements look back. Local time is
        // used because the replaced words for sysdate are local too.
        recent = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    // The customer's texts with this database's words for now and dates.
    TZorvCalcSql DialectTexts() const
    {
        // Works on a copy of the Oracle texts and changes them in place. A pattern that no longer
        // occurs is passed over without an error, so a change to the wording of the Oracle texts
        // has to be followed here.
        TZorvCalcSql s = TZorvCalcSql::Oracle();
        for (QString* text : {&s.KsSelect, &s.KsUpdate, &s.VerlegSelect, &s.VerlegUpdate}) {
            if (GetParam() == TTestDb::PostgreSQL) {
                // The longer pattern has to go first. If plain sysdate were replaced before it,
                // "localtimestamp - 7" would remain, and PostgreSQL cannot subtract an integer
                // from a timestamp.
                text->replace(QStringLiteral("sysdate - 7"), QStringLiteral("localtimestamp - interval '7 days'"));
                text->replace(QStringLiteral("sysdate"), QStringLiteral("localtimestamp"));
                // PostgreSQL's to_date drops the time of day, to_timestamp keeps it. The colon
                // limits the change to bound values; the fixed cut-off date needs no time and
                // stays as it is.
                text->replace(QStringLiteral("to_date(:"), QStringLiteral("to_timestamp(:"));
            } else {
                text->replace(QStringLiteral("sysdate - 7"), QStringLiteral("datetime('now', 'localtime', '-7 days')"));
                text->replace(QStringLiteral("sysdate"), QStringLiteral("datetime('now', 'localtime')"));
                // SQLite keeps these dates as text, so the cut-off must be in year-month-day order
                // for a comparison of texts to follow the calendar.
                text->replace(QStringLiteral("to_date('12.04.2021', 'dd.mm.yyyy')"), QStringLiteral("'2021-04-12'"));
                for (const char* name : {"dat_erst", "dat_ks", "dat_fertig"}) {
                    const QString p = QStringLiteral(":") + QLatin1String(name);
                    // SQLite has no to_date, so the value is put together from its parts:
                    // 05.03.2024 08:00:00 gives 2024, 03 and 05, and substr from position 11 adds
                    // the blank and the time, making 2024-03-05 08:00:00. A NULL value makes the
                    // whole expression NULL, which keeps an empty date empty.
                    text->replace(QStringLiteral("to_date(%1, 'dd.mm.yyyy hh24:mi:ss')").arg(p),
                                  QStringLiteral("(substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || "
                                                 "substr(%1, 1, 2) || substr(%1, 11))")
                                      .arg(p));
                }
            }
        }
        return s;
    }

    QString recent;
};

TEST_P(ZorvCalcDbTest, KsCalcWritesOnlyRowsWhoseValuesChanged)
{
    // Both cases were changed recently and have the same status; only docdate puts V1 after and V2
    // before the cut-off of 12 April 2021.
    e->Exec(QStringLiteral("insert into velkor.ks_vorgang values ('V1', '2024-01-01', 20, '%1')").arg(recent));
    e->Exec(QStringLiteral("insert into velkor.ks_vorgang values ('V2', '2020-01-01', 20, '%1')").arg(recent));
    // A1 is stale, A2 already right, A3 belongs to a case before the cut-off date.
    e->Exec("insert into velkor.ks_vorgang_az (ks_vorgang_az_id, ks_vorgang_id, az, min_brutto, min_netto, cnt_bea, "
            "cnt_ibn, progchg) values ('A1', 'V1', 'X', 0, 0, 0, 0, 'old')");
    e->Exec("insert into velkor.ks_vorgang_az (ks_vorgang_az_id, ks_vorgang_id, az, min_brutto, min_netto, cnt_bea, "
            "cnt_ibn, progchg) values ('A2', 'V1', 'Y', 0, 0, 1, 0, 'old')");
    e->Exec("insert into velkor.ks_vorgang_az (ks_vorgang_az_id, ks_vorgang_id, az, min_brutto, min_netto, cnt_bea, "
            "cnt_ibn, progchg) values ('A3', 'V2', 'X', 0, 0, 0, 0, 'old')");
    // For V1 the periods 08:00 to 09:00 and 10:00 to 10:30 add up to 60 + 30 = 90 minutes net, and
    // 08:00 to 10:30 is 150 minutes gross. V2 has a period too, so A3 would change if its case
    // were not left out.
    const char* hist[] = {"('V1', 11, 'X', '2024-03-05 08:00:00')", "('V1', 12, 'X', '2024-03-05 09:00:00')",
                          "('V1', 11, 'X', '2024-03-05 10:00:00')", "('V1', 13, 'X', '2024-03-05 10:30:00')",
                          "('V2', 11, 'X', '2024-03-05 08:00:00')", "('V2', 13, 'X', '2024-03-05 09:00:00')"};
    for (const char* h : hist)
        e->Exec(QStringLiteral("insert into velkor.ks_vorgang_hist values ") + QLatin1String(h));
    // One assignment each for X and Y gives cnt_bea 1 in both. A1 holds 0 there and is stale, A2
    // already holds 1.
    e->Exec("insert into velkor.ks_vorgang_az_hist values ('V1', 'X', 7, '2024-03-05 08:00:00')");
    e->Exec("insert into velkor.ks_vorgang_az_hist values ('V1', 'Y', 8, '2024-03-05 09:30:00')");
    MustRun(QStringLiteral("#zorv_ks_calc"));
    // Joins five columns into one text so that a single query checks them. A NULL in any of them
    // would make the whole text NULL.
    EXPECT_EQ(e->Scalar("select cnt_ibn || '/' || min_netto || '/' || min_brutto || '/' || cnt_bea || '/' || progchg "
                        "from velkor.ks_vorgang_az where ks_vorgang_az_id = 'A1'"),
              "2/90/150/1/QYR-Server");
    // An update also overwrites progchg, so the untouched "old" proves that no write took place,
    // not merely that the values are equal.
    EXPECT_EQ(e->Scalar("select progchg from velkor.ks_vorgang_az where ks_vorgang_az_id = 'A2'"), "old");
    EXPECT_EQ(e->Scalar("select progchg from velkor.ks_vorgang_az where ks_vorgang_az_id = 'A3'"), "old");
}

TEST_P(ZorvCalcDbTest, KsCalcRefusesTwoCaseEventsInOneSecond)
{
    e->Exec(QStringLiteral("insert into velkor.ks_vorgang values ('V1', '2024-01-01', 20, '%1')").arg(recent));
    e->Exec("insert into velkor.ks_vorgang_az (ks_vorgang_az_id, ks_vorgang_id, az) values ('A1', 'V1', 'X')");
    // The two events differ by half a second, but cut to whole seconds both read 08:00:00. The
    // command has to stop with the list's error instead of dropping one of them.
    e->Exec("insert into velkor.ks_vorgang_hist values ('V1', 11, 'X', '2024-03-05 08:00:00.100')");
    e->Exec("insert into velkor.ks_vorgang_hist values ('V1', 12, 'X', '2024-03-05 08:00:00.600')");
    MustFail(QStringLiteral("#zorv_ks_calc"), QStringLiteral("String list does not allow duplicates"));
}

TEST_P(ZorvCalcDbTest, VerlegCalcWritesDatesAndCounts)
{
    e->Exec(QStringLiteral("insert into velkor.verleg (verleg_id, grund, datechg, progchg) values ('R1', 'A', '%1', "
                           "'old')")
                .arg(recent));
    // The reason is the letter Ä given as UTF-8 bytes, so the selection must cope with a non-ASCII
    // value. The row is due although datechg is long past, and it holds a dat_erst that no history
    // supports.
    e->Exec(QString::fromUtf8("insert into velkor.verleg (verleg_id, grund, datechg, dat_erst, cnt_stawe, progchg) "
                              "values ('R2', '\xc3\x84', '2000-01-01', '2024-03-05 08:00:00', 0, 'old')"));
    // Unchanged: its history gives exactly what it holds.
    e->Exec("insert into velkor.verleg (verleg_id, grund, datechg, dat_erst, cnt_stawe, progchg) values ('R3', 'M', "
            "'2000-01-01', '2024-03-05 08:00:00', 0, 'old')");
    // Another reason is not looked at.
    e->Exec("insert into velkor.verleg (verleg_id, grund, datechg, progchg) values ('R4', 'Z', '2000-01-01', 'old')");
    // R1 has status 1 and status 21 twice each; the expected dates are those of the earlier row,
    // 08:00 and 10:00, and 12:00 comes from status 90. R4 has history as well, so only its reason
    // keeps it out.
    const char* hist[] = {"('R1', 1, '2024-03-05 08:00:00')", "('R1', 1, '2024-03-05 09:00:00')",
                          "('R1', 21, '2024-03-05 10:00:00')", "('R1', 21, '2024-03-05 11:00:00')",
                          "('R1', 90, '2024-03-05 12:00:00')", "('R3', 1, '2024-03-05 08:00:00')",
                          "('R4', 5, '2024-03-05 08:00:00')"};
    for (const char* h : hist)
        e->Exec(QStringLiteral("insert into velkor.verleg_hist values ") + QLatin1String(h));
    MustRun(QStringLiteral("#zorv_verleg_calc"));
    EXPECT_EQ(e->Scalar("select cnt_stawe from velkor.verleg where verleg_id = 'R1'"), "2");
    // The databases print a timestamp differently. PostgreSQL gets a fixed format, SQLite already
    // returns the stored text; %1 stays open for the column name.
    const QString stamp = GetParam() == TTestDb::PostgreSQL ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')")
                                                            : QStringLiteral("('' || %1)");
    EXPECT_EQ(e->Scalar("select " + stamp.arg("dat_erst") + " from velkor.verleg where verleg_id = 'R1'"),
              "2024-03-05 08:00:00");
    EXPECT_EQ(e->Scalar("select " + stamp.arg("dat_ks") + " from velkor.verleg where verleg_id = 'R1'"),
              "2024-03-05 10:00:00");
    EXPECT_EQ(e->Scalar("select " + stamp.arg("dat_fertig") + " from velkor.verleg where verleg_id = 'R1'"),
              "2024-03-05 12:00:00");
    EXPECT_EQ(e->Scalar("select progchg from velkor.verleg where verleg_id = 'R1'"), "QY #zorv_verleg_calc");
    // No history: the dates become NULL.
    EXPECT_EQ(e->Scalar("select coalesce(progchg, '') || '/' || coalesce(" + stamp.arg("dat_erst") +
                        ", 'null') from velkor.verleg where verleg_id = 'R2'"),
              "QY #zorv_verleg_calc/null");
    // The stamp "old" is again the witness that a row was not written.
    EXPECT_EQ(e->Scalar("select progchg from velkor.verleg where verleg_id = 'R3'"), "old");
    EXPECT_EQ(e->Scalar("select progchg from velkor.verleg where verleg_id = 'R4'"), "old");
}

QYR_DB_TEST_SUITE(ZorvCalcDbTest);

}  // namespace
