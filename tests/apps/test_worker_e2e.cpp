// The real QyrWorker process against a database made for each test: command
// line, console, log rows, counters, status and exit code.

#include "tests/apps/WorkerTestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// Outcome of one finished worker process. The tests tell three exit codes apart: 0 for a run that
// came to its end, 1 for a script error, 2 for a start that was refused.
struct TResult
{
    // -1 stands for a process that crashed, so it can't be mistaken for one of the worker's own
    // codes.
    int ExitCode = -1;
    QString Out;
};

// Each test runs once per database kind given by the parameter. A test stores a run through Env,
// starts the worker as a process of its own, and then reads the outcome back from the database, so
// console text and table rows are checked apart from each other.
class WorkerE2E : public ::testing::TestWithParam<TTestDb>
{
protected:
    // The check for the database stands before the environment is built, because WorkerEnv needs a
    // database of the kind the parameter names.
    void SetUp() override
    {
        QYR_SKIP_UNAVAILABLE_DB(GetParam());
        Env = std::make_unique<WorkerEnv>(GetParam());
    }

    // Runs the worker to its end and blocks meanwhile. A test that has to talk to the process
    // while it runs can't use this and starts its own QProcess, as DebugWaitsForReturn does.
    TResult Worker(const QStringList& AArgs) const
    {
        QProcess p;
        p.setProcessEnvironment(Env->ProcessEnvironment());
        // Keeps standard error out of Out, so a test can compare the whole console text exactly,
        // as the banner test does.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(QYR_WORKER_EXE), AArgs);
        // The worker sees end of input at once, so a read from standard input can't hold up the
        // test.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000)) << "the worker did not end";
        TResult r;
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to
        // -1 here.
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = QString::fromUtf8(p.readAllStandardOutput());
        return r;
    }

    // Runs ACmd as the command of a new run; the run's id.
    QString RunCmd(const QString& ACmd, TResult* AResult = nullptr) const
    {
        // The run is only stored here. The worker gets nothing but the id and has to fetch the
        // command text from the database itself.
        const QString id = Env->AddRun(ACmd);
        const TResult r = Worker({id});
        if (AResult)
            *AResult = r;
        return id;
    }

    static QStringList Texts(const std::vector<TLogRow>& ARows, const QString& ATyp)
    {
        QStringList texts;
        for (const TLogRow& row : ARows) {
            if (row.Typ == ATyp)
                texts << row.Text;
        }
        return texts;
    }

    // Made anew in SetUp for each test, so no runs, commands or counters carry over from one test
    // to the next.
    std::unique_ptr<WorkerEnv> Env;
};

TEST_P(WorkerE2E, WithoutArgumentsOnlyTheBanner)
{
    // Taken before the start, so the later comparison shows that this start added no line,
    // whatever the table held.
    const int lines = Env->Count(QStringLiteral("sys_srv_log_line"));
    const TResult r = Worker({});
    EXPECT_EQ(r.ExitCode, 0);
    // An exact match, so one more line on the console, such as a usage hint, would fail the test.
    EXPECT_EQ(r.Out, QStringLiteral("QYR Server Process\n"));
    EXPECT_EQ(Env->Count(QStringLiteral("sys_srv_log_line")), lines);
    // Not even the per-user folder is made.
    EXPECT_FALSE(QFileInfo::exists(Env->ConfigHome() + QStringLiteral("/QYR")));
}

TEST_P(WorkerE2E, RunRowsCountersAndNumbering)
{
    // Warnings and ops lines are mixed on purpose, so that a gap in the numbering or a sum kept
    // wrongly across other lines would show.
    const QString cmd = QStringLiteral("#log y=W c=w1\n#log y=W c=w2\n#log y=ops c=3\n#log y=W c=w3\n"
                                       "#log y=W c=w4\n#log y=ops c=3\n#log y=W c=w5");
    TResult r;
    const QString id = RunCmd(cmd, &r);
    EXPECT_EQ(r.ExitCode, 0);
    const TRunRow run = Env->Run(id);
    EXPECT_EQ(run.Status, 7);
    // CntWarning counts lines, here w1 to w5, while CntOps adds up the values of the ops lines: 3
    // + 3 = 6.
    EXPECT_EQ(run.CntWarning, 5);
    EXPECT_EQ(run.CntOps, 6);
    EXPECT_EQ(run.CntError, 0);

    const auto rows = Env->Lines(id);
    // One "End init" row, one C row with the command, five warnings and "End exec" make 8. The two
    // ops lines only raise the counter. This is an ASSERT because fixed indexes up to 7 follow.
    ASSERT_EQ(rows.size(), 8u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Numbers start at 1 and have no gaps, although ops lines without a row lie between the
        // warnings.
        EXPECT_EQ(rows[i].LfdNr, int(i) + 1);
        EXPECT_EQ(rows[i].SrvName, QStringLiteral("srv-test"));
        EXPECT_NE(rows[i].Typ.toUpper(), QStringLiteral("O")) << "an ops line got a row";
    }
    EXPECT_EQ(rows[0].Typ, QStringLiteral("I"));
    // The command has 99 characters and the prefix 15, which stays below the 250 at which the
    // table cuts a text, so the full text can be expected.
    EXPECT_EQ(rows[0].Text, QStringLiteral("End init, cmd: ") + cmd);
    EXPECT_EQ(rows[1].Typ, QStringLiteral("C"));
    EXPECT_EQ(rows[1].Text, cmd);
    EXPECT_EQ(Texts(rows, QStringLiteral("W")).size(), 5);
    EXPECT_EQ(rows[7].Text, QStringLiteral("End exec"));
    // The console shows the id line and each log line with date, time and type.
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("QYR Server Process\n") + id + QStringLiteral(" - ")));
    // The line breaks at both ends of the pattern make it match a whole console line. The three
    // blanks before the last one are those "#log" adds to its text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - W - w3   \\n"))
                    .match(r.Out)
                    .hasMatch())
        << r.Out.toStdString();
}

TEST_P(WorkerE2E, LongTextsAreCutForTheTableOnly)
{
    // 300 is above the table's limit of 250, so the row must be shorter than the console line.
    const QString x300(300, u'x');
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units, at offsets 249 and 250. A plain cut after 250 units would
    // keep only its first half, so the expected row ends after the 249 letters.
    const QString split = QString(249, u'a') + emoji + QStringLiteral("tail");
    TResult r;
    const QString id = RunCmd(QStringLiteral("#log c=") + x300 + QStringLiteral("\n#log c=") + split, &r);
    const auto rows = Env->Lines(id);
    const QStringList infos = Texts(rows, QStringLiteral("I"));
    // "End init", the two long texts and "End exec".
    ASSERT_EQ(infos.size(), 4);
    EXPECT_EQ(infos[1], QString(250, u'x'));
    // A cut that would split a surrogate pair keeps the whole pair out.
    EXPECT_EQ(infos[2], QString(249, u'a'));
    // The console gets all 300 characters and the added blanks: the cut belongs to the table row
    // alone.
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" - I - ") + x300 + QStringLiteral("   \n")));
    EXPECT_TRUE(r.Out.contains(split));
    EXPECT_EQ(Env->Run(id).Status, 7);
}

TEST_P(WorkerE2E, ScriptErrorGivesTwoErrorRowsAndStatus5)
{
    TResult r;
    // The three lines show where the run stops: "before" is logged, the line of type E ends the
    // script, and "after" must not be reached.
    const QString id = RunCmd(QStringLiteral("#log c=before\n#log y=E c=boom\n#log c=after"), &r);
    // A script error gives 1, unlike the 2 of a run that could not start.
    EXPECT_EQ(r.ExitCode, 1);
    const TRunRow run = Env->Run(id);
    EXPECT_EQ(run.Status, 5);
    EXPECT_EQ(run.CntError, 2);
    const auto rows = Env->Lines(id);
    // The same error is logged twice, first by the "#log" line itself and then as the message that
    // ends the run, which is why CntError is 2.
    EXPECT_EQ(Texts(rows, QStringLiteral("E")),
              (QStringList{QStringLiteral("boom   "), QStringLiteral("Error: Error: boom   ")}));
    EXPECT_FALSE(Texts(rows, QStringLiteral("I")).contains(QStringLiteral("after   ")));
    // "End exec" marks a script that came to its end, so it must be missing after an error.
    EXPECT_FALSE(Texts(rows, QStringLiteral("I")).contains(QStringLiteral("End exec")));
}

TEST_P(WorkerE2E, VariablesBuffersAndFunctionsInOneRun)
{
    // Each line logs one result; "#log" adds three blanks to its text.
    struct Case
    {
        // Plain char text in UTF-8. Cases with umlauts come out right only if they are converted
        // with fromUtf8, as done below.
        const char* Code;
        const char* Expected;
    };
    const Case cases[] = {
        {"$VAR(kunde)", "Meier"},
        {"$UPP($VAR(KUNDE))", "MEIER"},
        {"$LOW(ÄBC_Straße)", "äbc_straße"},
        {"$COPY(abcdef,3,2)", "cd"},
        {"$POS(ü,Müller)", "2"},
        {"$PAD(7,3,L,0)", "007"},
        {"$ICALC(*,6,7)", "42"},
        {"$INCDATE(28.02.2024)", "29.02.2024"},
        {"$HASH(abc,md5)", "900150983cd24fb0d6963f7d28e17f72"},
        {"$BASE64(E,Grüße)", "R3LDvMOfZQ=="},
        {"$LEVENSHTEIN(kitten,sitting)", "3"},
        {"$VIBAN(DE89370400440532013000)", "Y"},
        {"$VIBAN(DE89370400440532013001)", "N"},
        {"$TEXT(1,1)", "b"},
        {"$TEXT(1,cnt)", "2"},
    };
    // The variable is set as "Kunde" and read as "kunde" and "KUNDE", so names must be found
    // without regard to case. The two "#textn1" lines fill the buffer that the $TEXT cases read.
    QString cmd = QStringLiteral("#setvar n=Kunde z=Meier\n#textn1 a\n#textn1 b");
    for (const Case& c : cases)
        cmd += QStringLiteral("\n#log c=") + QString::fromUtf8(c.Code);
    TResult r;
    const QString id = RunCmd(cmd, &r);
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString();
    EXPECT_EQ(Env->Run(id).Status, 7);
    QStringList infos = Texts(Env->Lines(id), QStringLiteral("I"));
    // 15 cases plus "End init" and "End exec" make 17 rows. A case that logged nothing or twice
    // would shift all later indexes, so the test stops here with the full list.
    ASSERT_EQ(infos.size(), int(std::size(cases)) + 2) << infos.join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(infos[int(i) + 1], QString::fromUtf8(cases[i].Expected) + QStringLiteral("   ")) << cases[i].Code;
}

TEST_P(WorkerE2E, ScriptErrorsOfModulesEndTheRunWithStatus5)
{
    // A self-calling command and a function error both end as script errors.
    Env->AddCommand(QStringLiteral("selfcall"), QStringLiteral("#exec cmd=selfcall"));
    // The first run calls a command that calls itself, so it ends only if the worker stops the
    // nesting. The second divides by zero inside a function, while the parameter of "#log" is
    // being worked out.
    for (const QString& cmd : {QStringLiteral("selfcall"), QStringLiteral("#log c=$ICALC(div,1,0)")}) {
        TResult r;
        const QString id = RunCmd(cmd, &r);
        EXPECT_EQ(r.ExitCode, 1) << cmd.toStdString();
        EXPECT_EQ(Env->Run(id).Status, 5) << cmd.toStdString();
        // At least the error itself and the line that ends the run. The exact number is left open,
        // since nested calls may log more.
        EXPECT_GE(Env->Run(id).CntError, 2) << cmd.toStdString();
    }
}

TEST_P(WorkerE2E, StoredCommandsByNameInLowerCase)
{
    // Stored in lower case but called as MY_CMD below, so it is found only if the worker lowers
    // the name before it looks it up.
    Env->AddCommand(QStringLiteral("my_cmd"), QStringLiteral("#log c=\"from the stored code\""));
    TResult r;
    const QString found = RunCmd(QStringLiteral("MY_CMD"), &r);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(Texts(Env->Lines(found), QStringLiteral("I")).contains(QStringLiteral("from the stored code   ")))
        << r.Out.toStdString();
    EXPECT_EQ(Env->Run(found).CntError, 0);

    // A missing command is an error line, not a failure of the run.
    const QString missing = RunCmd(QStringLiteral("No_Such_Cmd"), &r);
    // Unlike a script error, a name that isn't found leaves exit code 0 and status 7. Only the
    // error counter tells that something was wrong.
    EXPECT_EQ(r.ExitCode, 0);
    const TRunRow run = Env->Run(missing);
    EXPECT_EQ(run.Status, 7);
    EXPECT_EQ(run.CntError, 1);
    const auto rows = Env->Lines(missing);
    // The message shows the name in lower case, the form that was looked up, not the form in the
    // run.
    EXPECT_EQ(Texts(rows, QStringLiteral("E")), QStringList{QStringLiteral("Kommando nicht gefunden: no_such_cmd")});
    EXPECT_EQ(rows.back().Text, QStringLiteral("End exec"));
}

TEST_P(WorkerE2E, FormModuleWorkerKeywords)
{
    // The order matters: dbg=Y comes first so that the lines after it are copied as D, and $COUT()
    // comes last so that it can return what the earlier lines logged.
    const QString cmd = QStringLiteral("#frm dbg=Y\n#cout c=Hi\n#srv_ops z=25\n#cout c=$COUT()");
    TResult r;
    const QString id = RunCmd(cmd, &r);
    EXPECT_EQ(r.ExitCode, 0);
    const TRunRow run = Env->Run(id);
    EXPECT_EQ(run.Status, 7);
    // "#srv_ops" adds its z value to the same counter that "#log y=ops" raises.
    EXPECT_EQ(run.CntOps, 25);
    const auto rows = Env->Lines(id);
    const QStringList out = Texts(rows, QStringLiteral("O"));
    // One row for "Hi" and one for the log text that $COUT() returned.
    ASSERT_EQ(out.size(), 2);
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d   I   "));
    EXPECT_TRUE(stamp.match(out[0]).hasMatch() && out[0].endsWith(QStringLiteral("   I   Hi"))) << out[0].toStdString();
    // $COUT gives the server log: the command, the console line, the ops line.
    const QString cout = out[1].mid(out[1].indexOf(QStringLiteral("   I   ")) + 7);
    EXPECT_TRUE(cout.startsWith(QStringLiteral("(C)  #frm dbg=Y\n#cout c=Hi"))) << cout.toStdString();
    // Entries of the log text are joined by CR LF, while the command inside its entry keeps its
    // own plain line feeds. The O entry holds the console line with its time stamp, so out[0] fits
    // unchanged.
    EXPECT_TRUE(cout.contains(QStringLiteral("\r\n(O)  ") + out[0] + QStringLiteral("\r\n(ops)  25\r\n")))
        << cout.toStdString();
    // With dbg every line that runs, and every log line, is copied as D.
    const QStringList debug = Texts(rows, QStringLiteral("D"));
    EXPECT_TRUE(debug.contains(QStringLiteral("#cout c=Hi")));
    EXPECT_TRUE(debug.contains(QStringLiteral("#srv_ops z=25")));
    EXPECT_TRUE(debug.contains(QStringLiteral("(ops)  25")));
    // The logged console line must be copied once. A count of 2 would mean that it is copied both
    // when written and when logged.
    EXPECT_EQ(debug.count(QStringLiteral("(O)  ") + out[0]), 1);
    // Copying begins after the line that switches it on, so that line itself is missing.
    EXPECT_FALSE(debug.contains(QStringLiteral("#frm dbg=Y")));
}

TEST_P(WorkerE2E, SecretsAreMaskedInCommandAndDebugLines)
{
    TResult r;
    const QString id = RunCmd(QStringLiteral("#frm dbg=Y\n#log c=x pw=geheim42 token=\"tok 42\""), &r);
    const auto rows = Env->Lines(id);
    ASSERT_FALSE(rows.empty());
    // Row 0 is the "End init" line, which repeats the command. Only the value is replaced; key and
    // quotes stay, so the log still shows which parameters were given.
    EXPECT_TRUE(rows[0].Text.contains(QStringLiteral("pw=*** token=\"***\""))) << rows[0].Text.toStdString();
    // Goes over rows of every type, since the command text reaches the table by several ways: the
    // "End init" row, the C row and the D copies.
    for (const TLogRow& row : rows) {
        EXPECT_FALSE(row.Text.contains(QStringLiteral("geheim42"))) << row.Typ.toStdString() << " " << row.Text.toStdString();
        EXPECT_FALSE(row.Text.contains(QStringLiteral("tok 42"))) << row.Text.toStdString();
    }
    EXPECT_FALSE(r.Out.contains(QStringLiteral("geheim42")));
    // The D copy is still there, with its values masked. Dropping the line altogether would fail
    // here.
    EXPECT_TRUE(Texts(rows, QStringLiteral("D")).contains(QStringLiteral("#log c=x pw=*** token=\"***\"")));
}

TEST_P(WorkerE2E, DebugWaitsForReturn)
{
    const QString id = Env->AddRun(QStringLiteral("#log c=x"));
    QProcess p;
    p.setProcessEnvironment(Env->ProcessEnvironment());
    // Started by hand, since Worker() closes the input at once and would end the very wait that is
    // tested.
    p.start(QStringLiteral(QYR_WORKER_EXE), {id, QStringLiteral("DEBUG")});
    QString out;
    QElapsedTimer timer;
    timer.start();
    // Output arrives in pieces, so it is gathered until the prompt shows up. The limit of 30
    // seconds keeps a hanging worker from blocking the test for good.
    while (!out.contains(QStringLiteral("To end the process hit RETURN")) && timer.elapsed() < 30000) {
        p.waitForReadyRead(200);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    ASSERT_TRUE(out.contains(QStringLiteral("End exec\n\nTo end the process hit RETURN\n"))) << out.toStdString();
    // Here the timeout is the success: the process must still be waiting after 300 ms.
    EXPECT_FALSE(p.waitForFinished(300));
    EXPECT_EQ(p.state(), QProcess::Running);
    // The line break is written first. closeWriteChannel closes the input only once written data
    // has gone out, so the worker still gets it.
    p.write("\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(Env->Run(id).Status, 7);
}

TEST_P(WorkerE2E, BadStartKeepsStatusOneAndFails)
{
    // One run serves all cases. That works only because a failed start leaves its status at 1,
    // which each pass checks again.
    const QString id = Env->AddRun(QStringLiteral("#log c=x"));
    // The sec entry names the section with the connection, so cases that add a [qyrdb] section get
    // as far as opening the database.
    const QString base = QStringLiteral("[FRM]\nServerName=srv-test\n[DB]\nsec=qyrdb\n");
    const struct
    {
        const char* Name;
        QString Settings;   // empty: no settings file
        bool AsFolder;
        const char* Message;
    } cases[] = {
        {"missing settings", QString(), false, "settings file not found: "},
        {"unreadable settings", QString(), true, ""},
        {"empty [DB] sec", QStringLiteral("[DB]\nsec=\n"), false, "[DB] sec is empty"},
        {"unknown section", QStringLiteral("[DB]\nsec=nowhere\n"), false, "connection section [nowhere] not found"},
        {"missing database file", base + QStringLiteral("[qyrdb]\nuProviderName=SQLite\nDatabase=gone.db\n"), false,
         "database file not found"},
        {"refused connection",
         base + QStringLiteral("[qyrdb]\nuProviderName=PostgreSQL\nuServer=127.0.0.1\nDatabase=x\nUser=x\nso1=port=1\n"),
         false, ""},
        {"unknown provider", base + QStringLiteral("[qyrdb]\nuProviderName=Paradox\nDatabase=x\n"), false,
         "provider Paradox not supported"},
    };
    for (const auto& c : cases) {
        // The case before may have left a file or a folder under this name, and each needs its own
        // way of removal.
        QFile::remove(Env->SettingsFile());
        QDir(Env->SettingsFile()).removeRecursively();
        if (c.AsFolder)
            QDir().mkpath(Env->SettingsFile());
        else if (!c.Settings.isEmpty())
            Env->WriteSettings(c.Settings);
        const TResult r = Worker({id});
        EXPECT_EQ(r.ExitCode, 2) << c.Name;
        // The exception line follows the id line (a driver's message may go on over further lines).
        const QStringList lines = r.Out.split(u'\n');
        ASSERT_GE(lines.size(), 3) << c.Name;
        // An empty Message is contained in any text, so for those cases only the "EQyrError: "
        // prefix is checked, because the rest comes from the system or the driver.
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("EQyrError: ")) && lines[2].contains(QString::fromUtf8(c.Message)))
            << c.Name << ": " << r.Out.toStdString();
        EXPECT_EQ(Env->Run(id).Status, 1) << c.Name;
        EXPECT_TRUE(Env->Lines(id).empty()) << c.Name;
    }
    QDir(Env->SettingsFile()).removeRecursively();
}

// The run claims its row (1 → 2) before it writes anything: an id that is
// no GUID, an unknown run, a run already running or finished, and a database
// that refuses the claim are refused with exit code 2 and nothing written.
TEST_P(WorkerE2E, RunsThatAreNotWaitingAreRefused)
{
    // Three stored runs with status 2, 7 and 1. The last is used only after the loop, where it
    // shows that a run that could have started stays untouched when its claim fails.
    const QString running = Env->AddRun(QStringLiteral("#log c=x"));
    Env->Exec(QStringLiteral("update sys_srv_log set status = 2 where sys_srv_log_id = ?"), {running});
    const QString finished = Env->AddRun(QStringLiteral("#log c=x"));
    Env->Exec(QStringLiteral("update sys_srv_log set status = 7 where sys_srv_log_id = ?"), {finished});
    const QString waiting = Env->AddRun(QStringLiteral("#log c=x"));
    const QString unknown = NewGuidId();
    const struct
    {
        QString Id;
        QString Message;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("run id \"abc\" is not a GUID")},
        {QStringLiteral("x' or '1'='1"), QStringLiteral("run id \"x' or '1'='1\" is not a GUID")},
        {unknown, QStringLiteral("run %1 not found").arg(unknown)},
        {running, QStringLiteral("run %1 is not waiting to start (status 2)").arg(running)},
        {finished, QStringLiteral("run %1 is not waiting to start (status 7)").arg(finished)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id.toStdString());
        const TResult r = Worker({c.Id});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Out.contains(QStringLiteral("EQyrError: ") + c.Message)) << r.Out.toStdString();
    }
    // None of the refused starts may leave a log line, and the run table must still hold just the
    // three rows added above.
    EXPECT_EQ(Env->Count(QStringLiteral("sys_srv_log_line")), 0);
    EXPECT_EQ(Env->Count(QStringLiteral("sys_srv_log")), 3);
    EXPECT_EQ(Env->Run(running).Status, 2);
    EXPECT_EQ(Env->Run(finished).Status, 7);
    EXPECT_EQ(Env->Run(waiting).Status, 1);

    // A database that refuses the claim.
    if (Env->IsPg) {
        // From here on each update of the table fails, so this has to come after the updates above
        // that set status 2 and 7. PostgreSQL needs a function for the trigger, while MySQL and
        // SQLite can raise the error in the trigger itself.
        Env->Exec(QStringLiteral("create function no_claim() returns trigger language plpgsql as "
                                 "$$ begin raise exception 'no claims here'; end $$"));
        Env->Exec(QStringLiteral("create trigger no_claim before update on sys_srv_log for each row "
                                 "execute function no_claim()"));
    } else if (Env->IsMysql) {
        Env->Exec(QStringLiteral("create trigger no_claim before update on sys_srv_log for each row "
                                 "signal sqlstate '45000' set message_text = 'no claims here'"));
    } else {
        Env->Exec(QStringLiteral("create trigger no_claim before update on sys_srv_log "
                                 "begin select raise(abort, 'no claims here'); end"));
    }
    const TResult r = Worker({waiting});
    EXPECT_EQ(r.ExitCode, 2);
    // The database's own text must reach the console, so that the reason for the refusal can be
    // seen.
    EXPECT_TRUE(r.Out.contains(QStringLiteral("no claims here"))) << r.Out.toStdString();
    // The update was undone, so the run is still waiting and can be started later.
    EXPECT_EQ(Env->Run(waiting).Status, 1);
    EXPECT_EQ(Env->Count(QStringLiteral("sys_srv_log_line")), 0);
}

// Twenty runs at once, each in a transaction that reads and then writes: on
// SQLite each waits for the write lock instead of failing, and all end 7
// with their lines.
TEST_P(WorkerE2E, ParallelTransactionsAllEnd7)
{
    if (GetParam() != TTestDb::SQLite)
        GTEST_SKIP() << "SQLite's write lock";
    Env->Exec(QStringLiteral("create table counter (n integer)"));
    Env->Exec(QStringLiteral("insert into counter (n) values (0)"));
    // The command reads the counter, waits for a file that nobody makes, and then writes. The wait
    // between read and write stretches each transaction, so that the twenty overlap.
    Env->AddCommand(QStringLiteral("bump"),
                    QStringLiteral("#log c=\"read $SQL(select n from counter)\"\n"
                                   "#file_wait fn=%1/never sleep=20 to=60\n"
                                   "#sql update counter set n = n + 1\n#sql_exec")
                        .arg(Env->Root()));
    std::vector<QString> ids;
    // QProcess can't be copied or moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> procs;
    // All processes are started before the first is waited for. Waiting inside this loop would run
    // them one after another and test nothing.
    for (int i = 0; i < 20; ++i) {
        ids.push_back(Env->AddRun(QStringLiteral("#intransaction cmd=bump c=Bump")));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Env->ProcessEnvironment());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(QYR_WORKER_EXE), {ids.back()});
        procs.push_back(std::move(p));
    }
    QStringList reads;
    for (size_t i = 0; i < procs.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        ASSERT_TRUE(procs[i]->waitForFinished(120000));
        EXPECT_EQ(procs[i]->exitCode(), 0) << procs[i]->readAll().toStdString();
        EXPECT_EQ(Env->Run(ids[i]).Status, 7);
        const QStringList texts = Texts(Env->Lines(ids[i]), QStringLiteral("I"));
        EXPECT_EQ(texts.last(), QStringLiteral("End exec"));
        // The text looks like "read 7" with trailing blanks. If the line is missing, value(0)
        // gives an empty string instead of failing on the index.
        reads << texts.filter(QStringLiteral("read ")).value(0);
    }
    QSqlQuery q(Env->Con->MainDatabase());
    ASSERT_TRUE(q.exec(QStringLiteral("select n from counter")) && q.next());
    // Starting from 0, twenty increments must give 20. A lost update would leave less.
    EXPECT_EQ(q.value(0).toInt(), 20);
    // Each saw the others' work whole: every count once.
    reads.sort();
    // Runs that follow each other whole read 0 to 19, each value once. Two that read the same
    // value would collapse here and bring the size below 20.
    reads.removeDuplicates();
    EXPECT_EQ(reads.size(), 20) << reads.join(u',').toStdString();
}

QYR_DB_TEST_SUITE_WITH_MYSQL(WorkerE2E);

} // namespace
