// The customer module "zorv" through the real QyrWorker process, on SQLite
// and on PostgreSQL: seats for customer rows written at the end of a run, a
// run that finds too few seats ends with status 5 and writes nothing, and the
// worker's customer data object reads its settings and reaches the document
// service (HTTP peer) and the directory (slapd peer).

#include "tests/apps/WorkerTestEnv.h"
#include "tests/peers/HttpPeer.h"
#include "tests/peers/LdapPeer.h"
#include "platform/QyrHttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <ostream>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

// googletest finds this overload by argument-dependent lookup, which is why it stands in the
// global namespace next to QString and not in the unnamed one below. Failed comparisons then show
// readable text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Each test runs once per database parameter with a fresh WorkerEnv. Run() starts the worker as a
// separate process and keeps the run's id in Id; Lines() reads the log of that id, so it is only
// meaningful after Run() or after Id has been set by hand.
class ZorvE2E : public ::testing::TestWithParam<TTestDb>
{
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Env = std::make_unique<WorkerEnv>(GetParam());
        // These three columns are shared by res_kunde and res_sitz2res, the two tables whose
        // contents the seat tests check after a run.
        const QString stamps = QStringLiteral("usrchg varchar(40), datechg timestamp, progchg varchar(40)");
        Env->Exec("create table z_seats (res_bus_sitz_id varchar(40), res_bus_id varchar(40), reihe integer, "
                  "spalte varchar(2), status varchar(1), aktiv varchar(1), id varchar(40))");
        Env->Exec("create table z_kunden (pnr_number integer, res_kunde_id varchar(40), anrede integer, anztn "
                  "integer, anzres integer)");
        Env->Exec("create table res_kunde (res_kunde_id varchar(40) primary key, res_bus_id varchar(40), pnr_number "
                  "integer, preis_gesamt integer, status integer, " + stamps + ")");
        Env->Exec("create table res_sitz2res (res_sitz2res_id varchar(40) primary key, res_bus_sitz_id varchar(40), "
                  "res_kunde_id varchar(40), res_bus_id varchar(40), preis integer, aktiv varchar(1), " + stamps + ")");
        // Two seats in row 17 are the whole supply: a need of two can be met, a need of three
        // cannot. K1 starts with status 1, so the tests can tell an updated row from an untouched
        // one.
        Env->Exec("insert into z_seats values ('S17A', 'B1', 17, 'A', 'R', 'N', null)");
        Env->Exec("insert into z_seats values ('S17B', 'B1', 17, 'B', 'W', 'N', null)");
        Env->Exec("insert into res_kunde (res_kunde_id, status) values ('K1', 1)");
    }

    // Runs ACode as the command of a new run; the run's final status.
    int Run(const QString& ACode)
    {
        Id = Env->AddRun(ACode);
        QProcess p;
        p.setProcessEnvironment(Env->ProcessEnvironment());
        p.start(QStringLiteral(QYR_WORKER_EXE), {Id});
        // Closing standard input gives the worker an end of file at once should it read from
        // there, so it cannot wait for input.
        p.closeWriteChannel();
        // The limit is two minutes. EXPECT is used because ASSERT cannot return from a function
        // with a result; a worker still running is killed when p is destroyed.
        EXPECT_TRUE(p.waitForFinished(120000)) << "the worker did not end";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return Env->Run(Id).Status;
    }
    QStringList Lines(const QString& ATyp) const
    {
        QStringList texts;
        // Texts are trimmed because callers use contains() on the list, which compares whole
        // entries and not parts of them.
        for (const TLogRow& row : Env->Lines(Id))
            if (row.Typ == ATyp)
                texts << row.Text.trimmed();
        return texts;
    }
    QString Scalar(const QString& ASql) const
    {
        QSqlQuery q(Env->Con->MainDatabase());
        if (q.exec(ASql) && q.next())
            return q.value(0).toString();
        return QStringLiteral("<none>");
    }
    static QString Script(const QString& AParams)
    {
        // The first buffer supplies the seats, the second the customers in order of pnr_number.
        // AParams continues the command line, so it must not start a new line.
        return QStringLiteral("#sql select * from z_seats\n#sql2 select * from z_kunden order by pnr_number\n"
                              "#zorv_restplaetze_pg ") +
               AParams;
    }

    std::unique_ptr<WorkerEnv> Env;
    QString Id;
};

TEST_P(ZorvE2E, CustomerRowsGetTheirSeats)
{
    // Customer 900 needs two places (anztn 2) and has none yet (anzres 0), which uses up both
    // seats: two res_sitz2res rows and status 42 for K1.
    Env->Exec("insert into z_kunden values (900, 'K1', 1, 2, 0)");
    ASSERT_EQ(Run(Script(QStringLiteral("dbg=Y"))), 7) << qPrintable(Lines("E").join('\n'));
    EXPECT_EQ(Scalar("select status from res_kunde where res_kunde_id = 'K1'"), "42");
    EXPECT_EQ(Scalar("select count(*) from res_sitz2res where res_kunde_id = 'K1' and aktiv = 'Y'"), "2");
    EXPECT_TRUE(Lines("O").contains("5.1 Anzahl:2")) << qPrintable(Lines("O").join('\n'));
    EXPECT_TRUE(Lines("O").contains("8.7"));
}

TEST_P(ZorvE2E, TooFewSeatsEndTheRunAndWriteNothing)
{
    Env->Exec("insert into z_kunden values (900, 'K1', 1, 2, 0)");
    // Customer 900 alone would fit; this one raises the need to three. K1 must then stay at status
    // 1 without any seat row, because a run that falls short writes nothing at all, not even for
    // those who would have fitted.
    Env->Exec("insert into z_kunden values (901, '', 2, 1, 0)");
    EXPECT_EQ(Run(Script(QString())), 5);
    EXPECT_TRUE(Lines("E").join('\n').contains(QStringLiteral("Zu wenig reservierbare Pl\u00e4tze")))
        << qPrintable(Lines("E").join('\n'));
    EXPECT_EQ(Scalar("select status from res_kunde where res_kunde_id = 'K1'"), "1");
    EXPECT_EQ(Scalar("select count(*) from res_sitz2res"), "0");
}

TEST_P(ZorvE2E, TheWorkersCustomerDataObjectReachesTheServices)
{
    qyrtest::HttpPeer http;
    qyrtest::LdapPeer ldap;
    ASSERT_TRUE(http.Running() && ldap.Running());
    // The peer files requests under this key. Process id and database name keep parallel runs and
    // the other database's test from reading each other's entries.
    const QString key = QStringLiteral("e2e_%1_%2").arg(QCoreApplication::applicationPid()).arg(TestDbName(GetParam()));
    // Settings must be in place before Run() starts the worker. The new section is appended to the
    // standard ones, and it has no Password entry on purpose of the check at the end.
    Env->WriteSettings(Env->StandardSettings() + QStringLiteral("[zorv_wd]\nBaseUrl=%1\nUser=svc\n")
                                                    .arg(http.Http("/wd/" + key + "/ok")));
    Env->Exec("create table BaseAttributes (dwDocId integer, dwVersionID integer)");
    Env->Exec("insert into BaseAttributes values (4711, 7)");
    // One run uses both services: first the document update, then the directory search. With m=1
    // the loop stops after one entry, which the log line checked below confirms.
    ASSERT_EQ(Run(QStringLiteral("#db_add db=wd n=qyrdb\n#zorv_wd_ux kid=7 n=Status z=ok\n"
                                 "#sql SELECT mail FROM '%1' WHERE sn='M*'\n#zorv_ldap_open m=1 ern=#zorv")
                      .arg(ldap.Path("ou=people,dc=qyr,dc=test"))),
              7)
        << qPrintable(Lines("E").join('\n'));
    EXPECT_TRUE(Lines("I").contains("#zorv_ldap_open, Max (1) reached, loop aborted"))
        << qPrintable(Lines("I").join('\n'));
    // The peer got the update, with the user of the settings and no password.
    TQyrHttpRequest r;
    // The peer hands back the requests it recorded under the key as a JSON array; exactly one
    // update is expected.
    r.Url = http.Http("/wdlast/" + key);
    const QJsonArray got = QJsonDocument::fromJson(TQyrHttpClient::Exchange(r).Body).array();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.first().toObject().value("path").toString(), "/windream.web.api/documents/Update");
    // Basic authentication encodes user and password joined by a colon, so a missing password
    // leaves "svc:" with nothing after it.
    EXPECT_EQ(got.first().toObject().value("authorization").toString(),
              "Basic " + QString::fromLatin1(QByteArray("svc:").toBase64()));
}

// With a password the bind must go over verified TLS: the worker does not
// trust the peer's certificate, so StartTLS fails and the run ends, naming
// the step and not the password.
TEST_P(ZorvE2E, ADirectoryPasswordNeedsAVerifiedStartTls)
{
    qyrtest::LdapPeer ldap;
    ASSERT_TRUE(ldap.Running());
    // The settings hold the password in its stored form, with the prefix 111 naming the key.
    // Key111() is made once per process, so every use in this test process sees the same key.
    Env->WriteSettings(Env->StandardSettings() + QStringLiteral("[zorv_ldap]\nUser=%1\nPassword=%2\n")
                                                    .arg(QLatin1String(qyrtest::LdapPeer::Admin),
                                                         Encipher(QStringLiteral("secret"), 111, Key111())));
    QProcessEnvironment env = Env->ProcessEnvironment();
    // The LDAP library takes a CA file from this variable. With it set, the peer's certificate
    // could be verified and StartTLS would succeed, so the case under test would not arise.
    env.remove(QStringLiteral("LDAPTLS_CACERT"));
    Id = Env->AddRun(QStringLiteral("#sql SELECT mail FROM '%1'\n#zorv_ldap_open ern=#zorv")
                         .arg(ldap.Path("ou=people,dc=qyr,dc=test")));
    // Run() cannot be used because it passes on the unchanged environment. Id was set by hand
    // above so that Lines() still works.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QYR_WORKER_EXE), {Id});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(Env->Run(Id).Status, 5);
    const QString errors = Lines("E").join('\n');
    EXPECT_TRUE(errors.contains("LDAP StartTLS with ldap://127.0.0.1:")) << qPrintable(errors);
    // Every log row is searched, whatever its type, since the password must not appear in
    // information or output lines either.
    for (const TLogRow& row : Env->Lines(Id))
        EXPECT_FALSE(row.Text.contains("secret")) << qPrintable(row.Text);
}

// Tests written with TEST_P run only when their suite is instantiated with parameters, here the
// databases.
QYR_DB_TEST_SUITE(ZorvE2E);

}  // namespace
