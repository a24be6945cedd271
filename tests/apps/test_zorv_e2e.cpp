// The customer module "zorv" through the real QyrWorker process, on SQLite
// and on PostgreSQL: seats for customer rows written at the end of a run, and
// a run that finds too few seats ends with status 5 and writes nothing.

#include "tests/apps/WorkerTestEnv.h"

#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <ostream>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class ZorvE2E : public ::testing::TestWithParam<TTestDb>
{
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Env = std::make_unique<WorkerEnv>(GetParam());
        const QString stamps = QStringLiteral("usrchg varchar(40), datechg timestamp, progchg varchar(40)");
        Env->Exec("create table z_seats (res_bus_sitz_id varchar(40), res_bus_id varchar(40), reihe integer, "
                  "spalte varchar(2), status varchar(1), aktiv varchar(1), id varchar(40))");
        Env->Exec("create table z_kunden (pnr_number integer, res_kunde_id varchar(40), anrede integer, anztn "
                  "integer, anzres integer)");
        Env->Exec("create table res_kunde (res_kunde_id varchar(40) primary key, res_bus_id varchar(40), pnr_number "
                  "integer, preis_gesamt integer, status integer, " + stamps + ")");
        Env->Exec("create table res_sitz2res (res_sitz2res_id varchar(40) primary key, res_bus_sitz_id varchar(40), "
                  "res_kunde_id varchar(40), res_bus_id varchar(40), preis integer, aktiv varchar(1), " + stamps + ")");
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
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << "the worker did not end";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return Env->Run(Id).Status;
    }
    QStringList Lines(const QString& ATyp) const
    {
        QStringList texts;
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
        return QStringLiteral("#sql select * from z_seats\n#sql2 select * from z_kunden order by pnr_number\n"
                              "#zorv_restplaetze_pg ") +
               AParams;
    }

    std::unique_ptr<WorkerEnv> Env;
    QString Id;
};

TEST_P(ZorvE2E, CustomerRowsGetTheirSeats)
{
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
    Env->Exec("insert into z_kunden values (901, '', 2, 1, 0)");
    EXPECT_EQ(Run(Script(QString())), 5);
    EXPECT_TRUE(Lines("E").join('\n').contains(QStringLiteral("Zu wenig reservierbare Pl\u00e4tze")))
        << qPrintable(Lines("E").join('\n'));
    EXPECT_EQ(Scalar("select status from res_kunde where res_kunde_id = 'K1'"), "1");
    EXPECT_EQ(Scalar("select count(*) from res_sitz2res"), "0");
}

QYR_DB_TEST_SUITE(ZorvE2E);

}  // namespace
