// The customer functions and #zorv_asd_adrnr / #zorv_splt_strhnr through a
// root interpreter on a real database, every case on SQLite and PostgreSQL.
// The customer's sound-code function is replaced by a simple stand-in
// (trimmed length × 10 + length argument, × 100 for kind "O").

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "interp/QyrInterpreter.h"
#include "tests/interp/ScriptRoot.h"
#include "modules/db/QyrDbModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/zorv/QyrZorvModule.h"
#include "modules/zorv/ZorvCalcSql.h"

#include "tests/modules/zorv/ZorvDbEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qyrtest::ZorvDbEnv;

// Runs script lines in a root interpreter and checks what they leave in slots, variables, the
// database and the error text. Each case gets its own data environment, the modules it needs, a
// fixed clock and a set of tables. SetUp builds these in order of dependence, and TearDown takes
// them down with the interpreter first and the database last. Some SQL texts are replaced after
// the start, so that sound codes become simple arithmetic and can be worked out by hand. Most
// cases put rows into the tables, call a function through slot 0 and compare the text it returns.
class ZorvFunctionsTest : public qyrtest::TScriptTest<::testing::TestWithParam<TTestDb>>
{
protected:
    void SetUp() override
    {
        // Has to come before the environment is made, because its constructor already connects to
        // the back-end.
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        // The vouchers take dates from the clock, so it stands still at 15 March 2025 and the
        // expected dates can be written as constants.
        SetQyrClock([] { return QDateTime(QDate(2025, 3, 15), QTime(10, 30)); });
        e = std::make_unique<ZorvDbEnv>(GetParam());
        // The context gets a plain pointer, while e stays the owner of the data module.
        Context().SetData(e->dm.get());
        StartRoot({QyrRegisterVarModule, QyrRegisterDbModule, QyrRegisterZorvModule}, TQyrInterType::itSrvProc,
                  QStringLiteral("QyrWorker"));
        // A reference into the context's shared texts: the assignments below change what the
        // functions called later will run.
        TZorvFunctionSql& sql = Context().Shared().Get<TZorvSqlTexts>().Functions;
        sql.SoundexO = QStringLiteral("select length(trim(cast(:text as varchar(100)))) * 100 + :len");
        sql.SoundexN = QStringLiteral("select length(trim(cast(:text as varchar(100)))) * 10 + :len");
        // Pads both parts of the postcode with zeros by taking characters from the right end: 1
        // and 234 become 01 and 234, joined to 01234.
        if (GetParam() == TTestDb::SQLite)
            sql.AsdPlz = QStringLiteral("substr('00' || plzreg, -2, 2) || substr('000' || plzrest, -3, 3)");
        CreateTables();
    }
    void TearDown() override
    {
        // The interpreter is stopped while its data module still exists, and the context's pointer
        // is cleared before e destroys what it points to.
        StopRoot();
        Context().SetData(nullptr);
        e.reset();
        // Takes the fixed clock away again, so that it does not reach into later tests.
        SetQyrClock({});
    }

    void CreateTables()
    {
        e->Exec("create table buf (aktion varchar(10), tournr varchar(10), datum date, fahrpreis numeric(10,2))");
        e->Exec("create table mtf (aktion varchar(10), tournr varchar(10), adrnr integer, hbucher integer, "
                "lfdnrz integer)");
        e->Exec("create table vasd (adrnr integer, gebdatum date)");
        e->Exec("create table mgs (mndtid integer, adrnr varchar(20), gutschein_code varchar(5), gutschein_nr "
                "integer, datum_gueltigbis timestamp, refmndtid integer, bit_pro_person varchar(1), wert "
                "varchar(20), bemerkung varchar(100), datum_gueltigab timestamp, bit_entwertet varchar(1))");
        // This table lies in the second schema, which the environment has attached or created on
        // the same connection.
        e->Exec("create table velkor.stamm_tage (zahl integer)");
        e->Exec("create table asd (adrnr integer, email varchar(80), anrede integer, vorname varchar(40), nachname "
                "varchar(40), str varchar(60), hnr varchar(10), plzreg varchar(2), plzrest varchar(3), gebdatum "
                "varchar(10), vornamemc integer, nachnamemc integer, strmc integer, ag integer)");
    }

    // The value of a function call (through slot 0).
    QString Fn(const QString& ACall)
    {
        // The quotes keep a call with blanks in it, such as one with "a & b", together as one
        // parameter value.
        const QString code = QStringLiteral("#setval n=0 z=\"") + ACall + QStringLiteral("\"");
        // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(Run(code)) << qPrintable(Error) << " in " << qPrintable(ACall);
        return Root->GetValues(0);
    }
    void MustFail(const QString& ACode, const QString& AText)
    {
        // If the line succeeds against expectation, only this helper returns; the calling test
        // goes on.
        ASSERT_FALSE(Run(ACode)) << qPrintable(ACode);
        EXPECT_TRUE(Error.contains(AText)) << qPrintable(Error);
    }

    std::unique_ptr<ZorvDbEnv> e;
};

TEST_P(ZorvFunctionsTest, PureFunctionsAndTheirArgumentErrors)
{
    // The fifth digit is a check digit. The expected numbers fit the weights 5, 4, 3, 2 and a
    // remainder by 11: for 1234 the sum is 5 + 8 + 9 + 8 = 30, the remainder 8, and 11 - 8 = 3.
    // For 0006 the sum is 12, which leads to 10 and is written as 0.
    EXPECT_EQ(Fn("$TOURNR4TO5(1234)"), "12343");
    EXPECT_EQ(Fn("$tournr4to5(0006)"), "00060");
    EXPECT_EQ(Fn("$VTRNR4TO5(1003)"), "10030");
    EXPECT_EQ(Fn("$zorv_adrnr(123456789)"), "zorv 123 456 789");
    EXPECT_EQ(Fn("$ZORV_ANSI2UTF8(a & b)"), "a &amp; b");
    MustFail("#setval n=0 z=$TOURNR4TO5(12a4)", "not a valid integer");
    // "()" passes one empty argument.
    EXPECT_EQ(Fn("$TOURNR4TO5()"), "");
    // Each call has one argument too few for its function, and the checks hold on to the exact
    // wording of each message.
    MustFail("#setval n=0 z=$NEWTOURNR(v)", "$NEWTOURNR: argument 2 missing");
    MustFail("#setval n=0 z=$ZORV_GUTSCH(1,B,10,x)", "$ZORV_GUTSCH Anzahl der Parameter zu gering");
    MustFail("#setval n=0 z=$ZORV_GUTSCH2(1,B,10,x,now)", "$ZORV_GUTSCH2 Anzahl der Parameter zu gering");
    MustFail("#setval n=0 z=$ZORV_EARABATT(A1)", "$ZORV_EARABATT Anzahl der Parameter ungleich 2");
    MustFail("#setval n=0 z=$ZORV_SOUNDEX(O,5)", "$ZORV_SOUNDEX Anzahl der Parameter zu gering");
    // The error also goes to the log, marked with E:, and not just to the caller.
    EXPECT_TRUE(Log.contains("E:$ZORV_SOUNDEX Anzahl der Parameter zu gering"));
}

TEST_P(ZorvFunctionsTest, NewTourNumberSkipsTakenNumbersAndStopsPast9999)
{
    // For A1 the numbers 10006 and 10014 are taken. 10022 belongs to A2 and does not block A1.
    e->Exec("insert into buf (aktion, tournr) values ('A1', '10006'), ('A1', '10014'), ('A2', '10022'), "
            "('A1', '99996')");
    Root->SetVariable("v", "1000");
    // The function gets the name of the variable and writes to it. From 1000 it tries 10006 and
    // 10014, both taken, then finds 10022 for 1002 and leaves v at 1003, the next number to try.
    EXPECT_EQ(Fn("$NEWTOURNR(v,A1)"), "10022");
    EXPECT_EQ(Root->GetVariable("v"), "1003");
    // 9999 is taken; past it there is no candidate, and the loop ends.
    Root->SetVariable("v", "9999");
    EXPECT_EQ(Fn("$NEWTOURNR(v,A1)"), "");
    EXPECT_EQ(Root->GetVariable("v"), "10001");
    // A start value that is not a number gives an empty result and no error.
    Root->SetVariable("v", "abc");
    EXPECT_EQ(Fn("$NEWTOURNR(v,A1)"), "");
}

TEST_P(ZorvFunctionsTest, VouchersGetTheirNumbersAndDates)
{
    // The expected numbers hold for exactly these rows, so they must be in place before the first
    // call.
    e->Exec("insert into velkor.stamm_tage values (1), (2), (101), (102)");
    e->Exec("insert into mgs (gutschein_code, gutschein_nr) values ('B', 12324), ('B', 9925), ('K', 15101)");
    EXPECT_EQ(Fn("$ZORV_GUTSCH(77,B,10,Rem,now)"), "B12425");
    EXPECT_EQ(Fn("$ZORV_GUTSCH(77,K,10,Rem,x)"), "K15102");
    // One above the first B voucher: the row written by the earlier call is seen by this one, and
    // the K voucher in between does not matter.
    EXPECT_EQ(Fn("$ZORV_GUTSCH2(78,B,5,R2,NOW,31.12.2026)"), "B12426");
    // Joins the columns into one text. A NULL in one of them would make the whole text NULL and
    // the result empty, so the comparison also shows that each column was filled.
    auto row = [&](const char* nr) {
        return e->Scalar(QStringLiteral("select adrnr || '/' || wert || '/' || bemerkung || '/' || mndtid || '/' || "
                                        "refmndtid || '/' || bit_pro_person || bit_entwertet from mgs where "
                                        "gutschein_nr = %1")
                             .arg(QLatin1String(nr)));
    };
    // The first ten characters are the date; the time part after it is left out of the comparison.
    auto date = [&](const char* column, const char* nr) {
        return e->Scalar(QStringLiteral("select %1 from mgs where gutschein_nr = %2")
                             .arg(QLatin1String(column), QLatin1String(nr)))
            .left(10);
    };
    EXPECT_EQ(row("12425"), "77/10/Rem/1/28/NN");
    // The default end of validity here is the end of the month two years after the fixed clock
    // date.
    EXPECT_EQ(date("datum_gueltigbis", "12425"), "2027-03-31");
    EXPECT_EQ(date("datum_gueltigab", "12425"), "2025-03-15");
    // With x in place of now, the start is this fixed date and does not come from the clock.
    EXPECT_EQ(date("datum_gueltigab", "15102"), "1940-07-27");
    EXPECT_EQ(date("datum_gueltigbis", "12426"), "2026-12-31");
    MustFail("#setval n=0 z=$ZORV_GUTSCH(1,Z,10,x,now)", "$ZORV_GUTSCH Sequenz lieferte keinen Wert");
    // The sixth argument is the connection name here, while for $ZORV_GUTSCH2 it is the end date.
    MustFail("#setval n=0 z=$ZORV_GUTSCH(1,B,10,x,now,nocon)", "connection not found: nocon");
}

TEST_P(ZorvFunctionsTest, AgeDiscountOfAGroup)
{
    // With a fare of 100 the results can be read as percentages of it.
    e->Exec("insert into buf (aktion, tournr, datum, fahrpreis) values ('A1', 'T1', '2025-07-01', 100)");
    // Youngest first: the discount must not depend on the order of the rows.
    const struct { int adrnr; const char* born; int hbucher; } travellers[] = {
        {4, "2017-01-01", 1}, {3, "2013-01-01", 1}, {1, "1985-01-01", 0}, {2, "1987-01-01", 1}};
    for (const auto& t : travellers) {
        e->Exec(QStringLiteral("insert into mtf values ('A1', 'T1', %1, %2, 1)").arg(t.adrnr).arg(t.hbucher));
        e->Exec(QStringLiteral("insert into vasd values (%1, '%2')").arg(t.adrnr).arg(QLatin1String(t.born)));
    }
    EXPECT_EQ(Fn("$ZORV_EARABATT(A1,1)"), "150");
    // No row carries 2 as hbucher, and an empty group gives 0 and not an error.
    EXPECT_EQ(Fn("$ZORV_EARABATT(A1,2)"), "0");
    // A second group of three: its third (aged 14) adds half the fare.
    e->Exec("insert into mtf values ('A1', 'T1', 5, 1, 2), ('A1', 'T1', 6, 1, 2), ('A1', 'T1', 7, 1, 2)");
    e->Exec("insert into vasd values (5, '1960-01-01'), (6, '1961-01-01'), (7, '2011-01-01')");
    // The new rows have the same hbucher but another lfdnrz. The second argument selects by
    // hbucher, so both groups are added: 150 + 50 = 200.
    EXPECT_EQ(Fn("$ZORV_EARABATT(A1,1)"), "200");
}

TEST_P(ZorvFunctionsTest, SoundCodes)
{
    // "Meier" has five letters and kind O multiplies by 100. The result 505 therefore means that 5
    // was used as the length, because abc is not a number. The lower-case o counts as O.
    EXPECT_EQ(Fn("$ZORV_SOUNDEX(o,abc,Meier)"), "505");
    EXPECT_EQ(Fn("$ZORV_SOUNDEX(N,3,Meier)"), "53");
    // An unknown kind is handled like N: 5 * 10 + 2 = 52. The fourth argument names the
    // connection.
    EXPECT_EQ(Fn("$ZORV_SOUNDEX(x,2,Meier,default)"), "52");
    MustFail("#setval n=0 z=$ZORV_SOUNDEX(N,3,Meier,nocon)", "connection not found: nocon");
}

TEST_P(ZorvFunctionsTest, StreetSplitIntoVariablesAndSlots)
{
    // Each target may be a variable name or a slot number. Here the street goes to variable s and
    // the house number to slot 3; the next call swaps the two kinds.
    ASSERT_TRUE(Run("#zorv_splt_strhnr z=\"Hauptstr. 12a\" str=s hnr=3")) << qPrintable(Error);
    EXPECT_EQ(Root->GetVariable("s"), "Hauptstr.");
    EXPECT_EQ(Root->GetValues(3), "12a");
    ASSERT_TRUE(Run("#zorv_splt_strhnr z=\"Am Markt\" str=4 hnr=h")) << qPrintable(Error);
    EXPECT_EQ(Root->GetValues(4), "Am Markt");
    // Without a number in the text, all of it is the street, and the target for the house number
    // is set to empty.
    EXPECT_EQ(Root->GetVariable("h"), "");
}

TEST_P(ZorvFunctionsTest, AddressNumberByMailThenBySoundAndScore)
{
    // Stand-in sound codes: first name length*10+2, surname length*10+3, street length*10+3.
    auto insert = [&](int adrnr, const char* email, const char* vorname, const char* nachname, const char* str,
                      const char* hnr, const char* plz, const char* geb, int ag) {
        // The lengths of these texts give the stored codes: Hans 42, Meier 53, Hauptstr. 93.
        const QString v = QString::fromUtf8(vorname), n = QString::fromUtf8(nachname), s = QString::fromUtf8(str);
        e->Exec(QStringLiteral("insert into asd values (%1, '%2', 1, '%3', '%4', '%5', '%6', '%7', '%8', '%9', %10, "
                               "%11, %12, %13)")
                    .arg(adrnr)
                    .arg(QLatin1String(email), v, n, s, QLatin1String(hnr), QString::fromLatin1(plz).left(2),
                         QString::fromLatin1(plz).mid(2), QLatin1String(geb))
                    .arg(v.size() * 10 + 2)
                    .arg(n.size() * 10 + 3)
                    .arg(s.size() * 10 + 3)
                    .arg(ag));
    };
    insert(11, "a@x.de", "Hans", "Meier", "Hauptstr.", "12", "01234", "01.02.1970", 23);
    insert(12, "", "Hans", "Meier", "Hauptstr.", "12b", "01234", "", 23);
    insert(13, "", "Hanz", "Meier", "Hauptstr.", "14", "01234", "", 23);
    // The input differs from the rows on purpose: the surname repeats the first name, and the
    // postcode lacks its leading zero. The code 53 can be met only by Meier alone, as "Hans Meier"
    // with ten characters would give 103.
    const QString line = QStringLiteral(
        "#zorv_asd_adrnr vorname=Hans nachname=\"Hans Meier\" strasse=Hauptstrasse hnr=12 plz=1234 "
        "email=%1 result=r resulttyp=t");
    ASSERT_TRUE(Run(line.arg("a@x.de"))) << qPrintable(Error);
    // The result type is E when the mail address decided and M when the sound codes and the score
    // did.
    EXPECT_EQ(Root->GetVariable("r") + "/" + Root->GetVariable("t"), "11/E");
    // Without a matching mail: rows 12 and 13 share the sound codes; 12 has
    // the same normal forms (score 100), 13 differs in first name and number.
    e->Exec("update asd set strmc = 123, str = 'Hauptstrasse' where adrnr in (12, 13)");
    ASSERT_TRUE(Run(line.arg("b@x.de"))) << qPrintable(Error);
    EXPECT_EQ(Root->GetVariable("r") + "/" + Root->GetVariable("t"), "12/M");
    // Even the score of 100 gives no result here, so a score has to be above proz and not just
    // reach it. Both variables are emptied, so nothing is left over from the call before.
    ASSERT_TRUE(Run(line.arg("b@x.de") + " proz=100")) << qPrintable(Error);
    EXPECT_EQ(Root->GetVariable("r") + "/" + Root->GetVariable("t"), "/");
    MustFail("#zorv_asd_adrnr db=nocon result=r", "connection not found: nocon");
}

// Supplies the back-ends as parameters; without it the TEST_P cases would have no values to run
// with.
QYR_DB_TEST_SUITE(ZorvFunctionsTest);

}  // namespace
