// The worker's run in this process, with a test module that works on the
// database behind the script's back: transactions, and log or run tables
// that go away in the middle of a run; every case on SQLite and PostgreSQL.

#include "tests/apps/WorkerTestEnv.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "sql/QyrParams.h"
#include "data/DataMain.h"
#include "data/DataHistSql.h"
#include "interp/QyrRuntime.h"
#include "worker/QyrWorkerExec.h"
#include "modules/frm/QyrFrmModule.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// Keywords the tests need and no module offers (registered as "zorv").
class TTestDbModule : public TQyrInterpreterCustomModule
{
public:
    bool InterpretLine(TQyrCustomInterpreter* AExecInter) override
    {
        TExecInterScope scope(this, AExecInter);
        const QString& k = AExecInter->LineF();
        if (k == u"#t_begin")
            Data()->StartTransaction(QString());
        else if (k == u"#t_commit")
            Data()->Commit(QString());
        else if (k == u"#t_rollback")
            Data()->Rollback(QString());
        else if (k == u"#t_insert")
            Sql(QStringLiteral("insert into sys_srv (sys_srv_id, cmd) values ('MARKER', 'x')"));
        else if (k == u"#t_droplog")
            Sql(QStringLiteral("alter table sys_srv_log_line rename to gone_line"));
        else if (k == u"#t_shutlog")
            Sql(QStringLiteral("update gate set shut = 1"));
        else if (k == u"#t_droprun")
            Sql(QStringLiteral("alter table sys_srv_log rename to gone_log"));
        else if (k == u"#t_notice")
            TDataHistSql::RefreshLookup(*Data(), QStringLiteral("mssql"), QStringLiteral("list"), TQyrGeneration::bg303);
        else if (k == u"#t_busy") {
            // A long statement on the main thread: the run row's datechg
            // before and after it.
            AliveSeen << RunChanged();
            QThread::msleep(600);
            AliveSeen << RunChanged();
            QSqlQuery q(Data()->DefaultCon()->MainDatabase());
            q.exec(QStringLiteral("select cnt_warning from sys_srv_log"));
            AliveWarnings = q.next() ? q.value(0).toInt() : -1;
        }
        else if (k == u"#t_swallow") {
            // A module that catches a failed log write and goes on.
            try {
                FInter->DoLog(QStringLiteral("I"), QStringLiteral("swallowed"));
            } catch (const EQyrError&) {
            }
        } else
            return false;
        return true;
    }

    static inline QStringList AliveSeen;
    static inline int AliveWarnings = -1;

private:
    QString RunChanged() const
    {
        QSqlQuery q(Data()->DefaultCon()->MainDatabase());
        q.exec(QStringLiteral("select datechg from sys_srv_log"));
        return q.next() ? q.value(0).toString() : QString();
    }
    void Sql(const QString& ASql) const
    {
        TQyrParams* p = Data()->QueryPrepare(Data()->DefaultCon(), QStringLiteral("t_sql"), ASql);
        p->Execute();
    }
};

class WorkerRun : public ::testing::TestWithParam<TTestDb>
{
protected:
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Env = std::make_unique<WorkerEnv>(GetParam());
        qputenv("QYR_ROOT", Env->Root().toUtf8());
        qputenv("XDG_CONFIG_HOME", Env->ConfigHome().toUtf8());
        qunsetenv("QYR_KEYFILE");
        Runtime = std::make_unique<TQyrRuntime>(std::make_unique<TQyrWorkerUserInterface>());
        QyrRegisterFrmModule(Runtime->Context().Modules());
        Runtime->Context().Modules().SetModuleFactory(QStringLiteral("zorv"), [](TQyrModuleContext&) {
            return std::make_unique<TTestDbModule>();
        });
        Options.Console = [this](const QString& ALine) { Console << ALine; };
        Options.AliveIntervalMs = 100;
        Options.FinalWriteLimitMs = 400;
    }
    void TearDown() override
    {
        Runtime.reset();
        SetProcessInterType(TQyrInterType::itClient);
        qunsetenv("QYR_ROOT");
        qunsetenv("XDG_CONFIG_HOME");
    }

    static QStringList Texts(const std::vector<TLogRow>& ARows)
    {
        QStringList texts;
        for (const TLogRow& row : ARows)
            texts << row.Typ + QStringLiteral(":") + row.Text;
        return texts;
    }
    int Markers() const
    {
        QSqlQuery q(Env->Con->MainDatabase());
        q.exec(QStringLiteral("select count(*) from sys_srv where sys_srv_id = 'MARKER'"));
        return q.next() ? q.value(0).toInt() : -1;
    }
    int StatusIn(const QString& ATable, const QString& AId) const
    {
        QSqlQuery q(Env->Con->MainDatabase());
        q.prepare(QStringLiteral("select status from ") + ATable + QStringLiteral(" where sys_srv_log_id = ?"));
        q.addBindValue(AId);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<WorkerEnv> Env;
    std::unique_ptr<TQyrRuntime> Runtime;
    TQyrWorkerOptions Options;
    QStringList Console;
};

TEST_P(WorkerRun, LogRowsSurviveARolledBackTransaction)
{
    const QString id = Env->AddRun(QStringLiteral("#t_begin\n#t_insert\n#log c=inside\n#t_rollback\n#log c=after"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 7);
    EXPECT_EQ(Markers(), 0);
    const QStringList rows = Texts(Env->Lines(id));
    ASSERT_EQ(rows.size(), 5) << rows.join(u'|').toStdString();
    EXPECT_EQ(rows[2], QStringLiteral("I:inside   "));
    EXPECT_EQ(rows[3], QStringLiteral("I:after   "));
    EXPECT_EQ(Env->Run(id).Status, 7);
}

TEST_P(WorkerRun, CommittedWorkAndLogRowsBothStay)
{
    const QString id = Env->AddRun(QStringLiteral("#t_begin\n#t_insert\n#log c=inside\n#t_commit"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 7);
    EXPECT_EQ(Markers(), 1);
    EXPECT_TRUE(Texts(Env->Lines(id)).contains(QStringLiteral("I:inside   ")));
}

TEST_P(WorkerRun, AnErrorInsideATransactionRollsItBackAndEndsWith5)
{
    const QString id = Env->AddRun(QStringLiteral("#t_begin\n#t_insert\n#log c=inside\n#log y=E c=boom"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 5);
    EXPECT_EQ(Markers(), 0);
    const QStringList rows = Texts(Env->Lines(id));
    EXPECT_TRUE(rows.contains(QStringLiteral("I:inside   ")));
    EXPECT_EQ(rows.last(), QStringLiteral("E:Error: Error: boom   "));
    const TRunRow run = Env->Run(id);
    EXPECT_EQ(run.Status, 5);
    EXPECT_EQ(run.CntError, 2);
}

TEST_P(WorkerRun, ATransactionLeftOpenIsRolledBackWithAWarning)
{
    const QString id = Env->AddRun(QStringLiteral("#t_begin\n#t_insert\n#log c=inside"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 7);
    EXPECT_EQ(Markers(), 0);
    const QStringList rows = Texts(Env->Lines(id));
    EXPECT_TRUE(rows.contains(QStringLiteral("W:open transaction rolled back at the end of the run")));
    EXPECT_EQ(Env->Run(id).CntWarning, 1);
    EXPECT_EQ(Env->Run(id).Status, 7);
}

TEST_P(WorkerRun, AFailedLogWriteEndsWithStatus5NeverWith7)
{
    for (const char* cmd : {"#t_droplog\n#log c=lost\n#log c=more", "#t_droplog\n#t_swallow\n#log c=x"}) {
        SCOPED_TRACE(cmd);
        const QString id = Env->AddRun(QString::fromLatin1(cmd));
        EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 5);
        EXPECT_EQ(Env->Run(id).Status, 5);
        EXPECT_FALSE(Console.filter(QStringLiteral(" - E - Error: a log line could not be written: ")).isEmpty())
            << Console.join(u'\n').toStdString();
        Env->Exec(QStringLiteral("alter table gone_line rename to sys_srv_log_line"));
        // The lines that never reached the table are in the server log, with
        // the run and their running numbers, which go on without a gap.
        QFile f(Env->Root() + QStringLiteral("/ServerLog.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lost = QString::fromUtf8(f.readAll()).split(u'\n').filter(id);
        f.close();
        f.remove();
        ASSERT_FALSE(lost.isEmpty());
        const int first = Env->Lines(id).back().LfdNr + 1;
        for (int i = 0; i < lost.size(); ++i)
            EXPECT_TRUE(lost[i].contains(QStringLiteral("run %1 line %2: ").arg(id).arg(first + i)))
                << lost[i].toStdString();
        EXPECT_TRUE(lost.last().contains(QStringLiteral(" - E - run ")) &&
                    lost.last().contains(QStringLiteral(": Error: a log line could not be written: ")))
            << lost.last().toStdString();
    }
}

// Lines that reach neither the table nor the server log: the run says so
// (the status itself was written).
TEST_P(WorkerRun, LinesThatCannotBeSavedAnywhereAreNamed)
{
    const QString serverLog = Env->Root() + QStringLiteral("/ServerLog.txt");
    QDir().mkpath(serverLog);   // a folder in its place cannot be written
    const QString id = Env->AddRun(QStringLiteral("#t_droplog\n#log c=lost"));
    try {
        TQyrWorkerExec::Execute(*Runtime, id, Options);
        ADD_FAILURE() << "no error";
    } catch (const EQyrFinalStatusLost& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("log lines of run %1 are lost: %2 cannot be written").arg(id, serverLog)))
            << e.what();
    }
    EXPECT_EQ(Env->Run(id).Status, 5);
    Env->Exec(QStringLiteral("alter table gone_line rename to sys_srv_log_line"));
    QDir(serverLog).removeRecursively();
}

// The sign of life comes from its own thread: a long statement on the main
// thread does not stop it.
TEST_P(WorkerRun, SignOfLifeWhileTheMainThreadIsBusy)
{
    TTestDbModule::AliveSeen.clear();
    const QString id = Env->AddRun(QStringLiteral("#log y=W c=w\n#t_busy"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 7);
    ASSERT_EQ(TTestDbModule::AliveSeen.size(), 2);
    EXPECT_LT(TTestDbModule::AliveSeen[0], TTestDbModule::AliveSeen[1]) << TTestDbModule::AliveSeen.join(u' ').toStdString();
    // It carries the counters as they are (the status write before the
    // script had none).
    EXPECT_EQ(TTestDbModule::AliveWarnings, 1);
}

// The run row's datechg (claim, status and every beat) is the database
// server's time, not the worker's clock, which runs a day ahead here: a
// scheduler judges it by the server's clock. Also on MariaDB.
class WorkerClock : public WorkerRun
{
protected:
    // The server's time now, and a datechg as read back (text or date-time).
    QDateTime ServerNow() const
    {
        QSqlQuery q(Env->Con->MainDatabase());
        return q.exec(Env->Con->Dialect().CurrentTimeSelect()) && q.next() ? Read(q.value(0).toString()) : QDateTime();
    }
    static QDateTime Read(QString AText)
    {
        AText.replace(u'T', u' ');
        return QDateTime::fromString(AText.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
};

TEST_P(WorkerClock, SignOfLifeTakesTheDatabaseClock)
{
    TTestDbModule::AliveSeen.clear();
    const QString id = Env->AddRun(QStringLiteral("#t_busy"));
    const QDateTime before = ServerNow();
    ASSERT_TRUE(before.isValid());
    struct TClockBack
    {
        ~TClockBack() { SetQyrClock({}); }
    } clockBack;
    SetQyrClock([] { return QDateTime::currentDateTime().addDays(1); });
    const int status = TQyrWorkerExec::Execute(*Runtime, id, Options);
    const QDateTime after = ServerNow();
    EXPECT_EQ(status, 7);
    QSqlQuery q(Env->Con->MainDatabase());
    ASSERT_TRUE(q.exec(QStringLiteral("select datechg from sys_srv_log")) && q.next());
    ASSERT_EQ(TTestDbModule::AliveSeen.size(), 2);
    // The server rounds to the millisecond.
    for (const QString& text : TTestDbModule::AliveSeen + QStringList{q.value(0).toString()}) {
        const QDateTime seen = Read(text);
        EXPECT_TRUE(seen.isValid() && before.addMSecs(-1) <= seen && seen <= after.addMSecs(1))
            << text.toStdString() << " not within " << before.toString().toStdString() << " .. "
            << after.toString().toStdString();
    }
}

QYR_DB_TEST_SUITE_WITH_MYSQL(WorkerClock);

TEST_P(WorkerRun, AFailedStatusWriteRaises)
{
    const QString id = Env->AddRun(QStringLiteral("#t_droprun\n#log c=x"));
    EXPECT_THROW(TQyrWorkerExec::Execute(*Runtime, id, Options), EQyrFinalStatusLost);
    // The run stays at 2 (in the renamed table): never 7.
    EXPECT_EQ(StatusIn(QStringLiteral("gone_log"), id), 2);
    EXPECT_TRUE(Texts(Env->Lines(id)).last().startsWith(QStringLiteral("E:Error: ")));
}

// On SQLite the lines of a transaction wait for its end. A line whose write
// then fails stays the run's: it reaches the table once the database takes
// lines again, or else the server log with its running number; never both,
// never neither.
TEST_P(WorkerRun, LinesThatFailAfterTheirTransactionAreWrittenOrSavedOnce)
{
    if (Env->IsPg)
        GTEST_SKIP() << "lines wait for a transaction on SQLite only";
    Env->Exec(QStringLiteral("create table gate (shut integer)"));
    Env->Exec(QStringLiteral("insert into gate values (0)"));
    // The first of the two lines goes in when the transaction ends, the second is refused.
    Env->Exec(QStringLiteral("create trigger refuse before insert on sys_srv_log_line "
                             "when (select shut from gate) = 1 and new.logtext like 'two%' "
                             "begin select raise(abort, 'log refused'); end"));
    const QString serverLog = Env->Root() + QStringLiteral("/ServerLog.txt");
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "the database takes lines again" : "it does not");
        Env->Exec(QStringLiteral("update gate set shut = 0"));
        QFile::remove(serverLog);
        Console.clear();
        Options.Console = [&](const QString& ALine) {
            Console << ALine;
            if (back && ALine.contains(QStringLiteral(" not written (")))
                Env->Exec(QStringLiteral("update gate set shut = 0"));
        };
        const QString id = Env->AddRun(QStringLiteral("#t_begin\n#log c=one\n#log c=two\n#t_shutlog\n#t_commit"));
        EXPECT_EQ(TQyrWorkerExec::ExecuteForExitCode(*Runtime, id, Options), 1) << Console.join(u'\n').toStdString();
        EXPECT_EQ(Env->Run(id).Status, 5);

        QMap<int, QString> numbers;   // running number → where and what
        for (const TLogRow& row : Env->Lines(id))
            numbers.insert(row.LfdNr, QStringLiteral("table:") + row.Text);
        QFile f(serverLog);
        QStringList saved;
        if (f.open(QIODevice::ReadOnly))
            saved = QString::fromUtf8(f.readAll()).split(u'\n').filter(id);
        static const QRegularExpression lineNo(QStringLiteral(" line (\\d+): (.*)$"));
        for (const QString& line : saved) {
            const QRegularExpressionMatch m = lineNo.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            const int nr = m.captured(1).toInt();
            EXPECT_FALSE(numbers.contains(nr)) << "running number twice: " << line.toStdString();
            numbers.insert(nr, QStringLiteral("file:") + m.captured(2));
        }
        EXPECT_EQ(numbers.firstKey(), 1);
        EXPECT_EQ(numbers.lastKey(), numbers.size()) << "a running number is missing";
        const QStringList where = numbers.values();
        EXPECT_TRUE(where.contains(QStringLiteral("table:one   "))) << where.join(u'|').toStdString();
        EXPECT_EQ(where.filter(QStringLiteral(":two")).size(), 1) << where.join(u'|').toStdString();
        if (back) {
            EXPECT_TRUE(saved.isEmpty());
            EXPECT_TRUE(where.contains(QStringLiteral("table:two   "))) << where.join(u'|').toStdString();
        } else {
            EXPECT_TRUE(where.contains(QStringLiteral("file:two   "))) << where.join(u'|').toStdString();
            EXPECT_TRUE(where.last().startsWith(QStringLiteral("file:Error: ")) && where.last().contains(QStringLiteral("log refused")))
                << where.join(u'|').toStdString();
        }
    }
    Env->Exec(QStringLiteral("drop trigger refuse"));
}

// What the worker program ends with: 0 for status 7, 1 for status 5, 2 for
// a run that could not start, 3 when the final status, or lines that are in
// neither the table nor the server log, could not be saved.
TEST_P(WorkerRun, ExitCodesFollowTheReadme)
{
    const QString serverLog = Env->Root() + QStringLiteral("/ServerLog.txt");
    const struct
    {
        const char* Cmd;   // nullptr: an unknown run
        int Code;
        const char* Console;
        bool NoServerLog;
    } cases[] = {
        {"#log c=x", 0, "", false},
        {"#log y=E c=boom", 1, "", false},
        {nullptr, 2, "EQyrError: run %1 not found", false},
        {"#t_droprun\n#log c=x", 3, "EQyrError: the final status 5 of run %1 could not be written", false},
        {"#t_droplog\n#log c=x", 3, "EQyrError: 2 log lines of run %1 are lost", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cmd ? c.Cmd : "unknown run");
        if (c.NoServerLog)
            QDir().mkpath(serverLog);   // a folder in its place cannot be written
        Console.clear();
        const QString id = c.Cmd ? Env->AddRun(QString::fromUtf8(c.Cmd)) : NewGuidId();
        EXPECT_EQ(TQyrWorkerExec::ExecuteForExitCode(*Runtime, id, Options), c.Code);
        if (*c.Console) {
            EXPECT_FALSE(Console.filter(QString::fromUtf8(c.Console).arg(id)).isEmpty())
                << Console.join(u'\n').toStdString();
        }
        const QString cmd = QString::fromUtf8(c.Cmd ? c.Cmd : "");
        if (cmd.contains(QStringLiteral("#t_droprun")))
            Env->Exec(QStringLiteral("alter table gone_log rename to sys_srv_log"));
        if (cmd.contains(QStringLiteral("#t_droplog")))
            Env->Exec(QStringLiteral("alter table gone_line rename to sys_srv_log_line"));
        QDir(serverLog).removeRecursively();
        QFile::remove(serverLog);
    }
}

TEST_P(WorkerRun, ScriptQueriesNamedLikeTheWorkersDoNotBreakItsLog)
{
    // A script's own queries named "log" and "status" are not the run's statements.
    const QString id = Env->AddRun(QStringLiteral("#log c=one"));
    SetProcessInterType(TQyrInterType::itSrvProc);
    {
        TdataMain dm;
        dm.Init();
        Runtime->Context().SetData(&dm);
        TQyrWorkerExec run(*Runtime, id, Options);
        dm.QueryPrepare(dm.DefaultCon(), QStringLiteral("log"), QStringLiteral("select 1"));
        dm.QueryClose(dm.DefaultCon(), QStringLiteral("status"));
        dm.QueryPrepare(dm.DefaultCon(), QStringLiteral("status"), QStringLiteral("select 2"));
        run.DoLog(run.Inter(), QStringLiteral("I"), QStringLiteral("still logged"));
        run.SetStatus(5);
    }
    Runtime->Context().SetData(nullptr);
    EXPECT_TRUE(Texts(Env->Lines(id)).contains(QStringLiteral("I:still logged")));
    EXPECT_EQ(Env->Run(id).Status, 5);
}

TEST_P(WorkerRun, ANoticeBecomesALogLineAndWaitsForNobody)
{
    const QString id = Env->AddRun(QStringLiteral("#t_notice\n#log c=after"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 7);
    const QStringList rows = Texts(Env->Lines(id));
    ASSERT_EQ(rows.size(), 5) << rows.join(u'|').toStdString();
    EXPECT_EQ(rows[2], QStringLiteral("I:Hinweis: SQL-Texte aus dem Code"));
    EXPECT_EQ(rows[3], QStringLiteral("I:after   "));
    // The run is over: its data module has left the context.
    EXPECT_EQ(Runtime->Context().Data(), nullptr);
}

// The server log is the program folder's one file: lines that a run could
// not write are added to what is there, never in its place.
TEST_P(WorkerRun, ServerLogKeepsTheLinesBeforeTheRun)
{
    const QString serverLog = Env->Root() + QStringLiteral("/ServerLog.txt");
    const QString earlier = QStringLiteral("01.01.2024 00:00:00 - I - a line of an earlier run");
    {
        QFile f(serverLog);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier.toUtf8() + "\n");
    }
    const QString id = Env->AddRun(QStringLiteral("#t_droplog\n#log c=lost"));
    EXPECT_EQ(TQyrWorkerExec::Execute(*Runtime, id, Options), 5);
    Env->Exec(QStringLiteral("alter table gone_line rename to sys_srv_log_line"));
    QFile f(serverLog);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    f.close();
    f.remove();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], earlier);
    EXPECT_FALSE(lines.filter(id).isEmpty()) << lines.join(u'\n').toStdString();
}

QYR_DB_TEST_SUITE(WorkerRun);

TEST(WorkerLogText, CutKeepsSurrogatePairsWhole)
{
    const QString emoji = QStringLiteral("\U0001F600");
    EXPECT_EQ(TQyrWorkerExec::LogTextCut(QString(300, u'x')), QString(250, u'x'));
    EXPECT_EQ(TQyrWorkerExec::LogTextCut(QString(248, u'a') + emoji), QString(248, u'a') + emoji);
    EXPECT_EQ(TQyrWorkerExec::LogTextCut(QString(249, u'a') + emoji), QString(249, u'a'));
    EXPECT_EQ(TQyrWorkerExec::LogTextCut(QString(249, u'a') + emoji + QStringLiteral("b")), QString(249, u'a'));
    EXPECT_EQ(TQyrWorkerExec::LogTextCut(QString(248, u'a') + emoji + QStringLiteral("b")),
              QString(248, u'a') + emoji);
}

} // namespace
