// The variables module's clipboard, CSV, ini, file, folder, batch and ZIP
// keywords inside real QyrWorker runs, on a temporary folder.

#include "tests/apps/WorkerTestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <zip.h>

using namespace qyrtest;

#ifndef QYR_WORKER_EXE
#error "QYR_WORKER_EXE must name the worker program"
#endif

namespace {

// Stores scripts as commands, runs them in real workers and compares the run's status, its log
// lines and the files left on disk. SetUp creates Env first, because Work and Home are folders
// inside its temporary directory. RunStored hands Home to the worker as HOME, which ties the
// documents folder to the same directory. Put prepares input files and Bytes reads results back
// unconverted, so line ends count in the comparisons. A run that goes through is expected to have
// status 7, one ended by an error status 5.
class WorkerVarFiles : public WorkerRunTest
{
protected:
    void SetUp() override
    {
        const QString why = WorkerEnv::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Env = std::make_unique<WorkerEnv>();
        Work = Env->Dir.filePath(QStringLiteral("work"));
        Home = Env->Dir.filePath(QStringLiteral("home"));
        QDir().mkpath(Work);
        QDir().mkpath(Home + QStringLiteral("/Schriften"));
        QDir().mkpath(Env->ConfigHome());
        // The documents folder gets a name other than the usual default, so the $DIR(doc) check
        // further down passes only if the worker reads this file and resolves $HOME in it. The
        // text $HOME is written literally; its expansion is left to the reader of the file.
        QFile dirs(Env->ConfigHome() + QStringLiteral("/user-dirs.dirs"));
        dirs.open(QIODevice::WriteOnly);
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Schriften\"\n");
    }

    // Runs the stored command AName in a worker; the run's id.
    QString RunStored(const QString& AName, const QString& ACode)
    {
        QProcessEnvironment env = Env->ProcessEnvironment();
        env.insert(QStringLiteral("HOME"), Home);
        // The two-argument overload hides the one of the base class, so the call has to be
        // qualified.
        return WorkerRunTest::RunStored(AName, ACode, env);
    }

    QString W(const QString& AName) const { return Work + QLatin1Char('/') + AName; }
    static QByteArray Bytes(const QString& APath)
    {
        QFile f(APath);
        // A file that cannot be opened yields a marker text, so a missing file does not look like
        // an empty one in a comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void Put(const QString& APath, const QByteArray& ABytes) const
    {
        // Creating the parent here is what makes the folders in and done exist; the folder error
        // receives no file beforehand and is made separately.
        QDir().mkpath(QFileInfo(APath).path());
        QFile f(APath);
        f.open(QIODevice::WriteOnly);
        f.write(ABytes);
    }

    QString Work;
    QString Home;
};

TEST_F(WorkerVarFiles, ClipboardThenPasteInOneRun)
{
    // The command runs once per pasted row and counts columns from 0. With hhr=Y the line "name,
    // city" is taken as the header, so the expected file holds two lines, Anna-Bonn and Otto-Ulm.
    Env->AddCommand(QStringLiteral("paste_row"), QStringLiteral("#text1 $SEPLINE(0)-$SEPLINE(1)"));
    const QString id = RunStored(
        QStringLiteral("paste_test"),
        QStringLiteral("#clipboard z=name$CHR(9)city$CHR(13)$CHR(10)Anna$CHR(9)Bonn$CHR(13)$CHR(10)Otto$CHR(9)Ulm\n"
                       "#csv_paste hhr=Y ern=paste_row\n"
                       "#text_save1 fn=%1")
            .arg(W(QStringLiteral("paste.txt"))));
    EXPECT_EQ(Env->Run(id).Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);
    EXPECT_EQ(Bytes(W(QStringLiteral("paste.txt"))), QByteArray("Anna-Bonn\r\nOtto-Ulm\r\n"));
}

TEST_F(WorkerVarFiles, FilesFoldersZipBatchIniAndDir)
{
    // The quoted field contains the separator: it must arrive as x;y and not be split into two
    // columns.
    Put(W(QStringLiteral("in/a.csv")), "A;b\r\n1;\"x;y\"\r\n");
    Put(W(QStringLiteral("in/b.csv")), "A;b\r\n2;z\r\n");
    Put(W(QStringLiteral("in/c.csv")), "new c");
    Put(W(QStringLiteral("done/c.csv")), "old c");
    QDir().mkpath(W(QStringLiteral("error")));
    const QString marker = W(QStringLiteral("marker.txt"));
    // a.csv and c.csv are done, b.csv is an error; c.csv stays, done/c.csv exists.
    Env->AddCommand(QStringLiteral("proc_file"),
                    QStringLiteral("#setvar n=ok z=Y\n"
                                   "#csv_open1 fn=$VAR(file) hhr=Y\n"
                                   "#csv_line1 hhr=Y er=csv_row\n"
                                   "#text6 $FILEINFO($VAR(file),size)"));
    // This runs after proc_file has set ok to Y and overwrites it with E when seen_b is N. So
    // a.csv, processed with seen_b=Y, goes to done, and b.csv, processed with seen_b=N, goes to
    // error. The column is asked for as B although the header says b.
    Env->AddCommand(QStringLiteral("csv_row"), QStringLiteral("#text5 $CSV(1,B)\n#setvar n=ok z=E cnd=$NOT($VAR(seen_b))"));
    const QString id = RunStored(
        QStringLiteral("files_test"),
        QStringLiteral("#file_search n=2 fn=%1\\in\\*.CSV\n"
                       "#text_save2 fn=%1/found.txt\n"
                       "#setvar n=seen_b z=Y\n"
                       "#dir_proc dn=%1/in fn=a.csv done=%1/done error=%1/error ndone=ok n=file cmd=proc_file\n"
                       "#setvar n=seen_b z=N\n"
                       "#dir_proc dn=%1/in fn=b.csv done=%1/done error=%1/error ndone=ok n=file cmd=proc_file\n"
                       "#setvar n=seen_b z=Y\n"
                       "#dir_proc dn=%1/in fn=c.csv done=%1/done error=%1/error ndone=ok n=file cmd=\"-- keep\"\n"
                       "#text_save5 fn=%1/fields.txt\n"
                       "#zip_create dir=%1/done fn=%1/out.zip pw=\"zip pw\" cnt=2 fn1=a.csv fn2=gone.csv\n"
                       "#textn3 echo \"ran in $0\" > '%2'\n"
                       "#batchexec n=3\n"
                       "#ini_val2 i=name z=north\n"
                       "#ini_save2 fn=%1/x.ini\n"
                       "#ini_load4 fn=%1/x.ini\n"
                       "#text_clear4 $INI(4,name)|$DIR(doc)\n"
                       "#text_save4 fn=%1/dir.txt")
            .arg(Work, marker));
    const TRunRow run = Env->Run(id);
    EXPECT_EQ(run.Status, 7) << qPrintable(Texts(id, QStringLiteral("E")).join('\n')) << qPrintable(Output);

    // The search pattern uses backslashes and an upper-case .CSV, yet the three lower-case files
    // have to be found, listed by name.
    EXPECT_EQ(Bytes(W(QStringLiteral("found.txt"))), QByteArray("a.csv\r\nb.csv\r\nc.csv\r\n"));
    EXPECT_EQ(Bytes(W(QStringLiteral("fields.txt"))), QByteArray("x;y\r\nz\r\n"));
    EXPECT_EQ(QDir(W(QStringLiteral("done"))).entryList(QDir::Files), (QStringList{"a.csv", "c.csv"}));
    EXPECT_EQ(QDir(W(QStringLiteral("error"))).entryList(QDir::Files), QStringList{"b.csv"});
    EXPECT_EQ(QDir(W(QStringLiteral("in"))).entryList(QDir::Files), QStringList{"c.csv"});
    EXPECT_EQ(Bytes(W(QStringLiteral("done/c.csv"))), QByteArray("old c"));
    // The whole list is compared, so one further warning from another step of the script would
    // fail the test.
    EXPECT_EQ(Texts(id, QStringLiteral("W")),
              QStringList{QStringLiteral("#dir_proc - %1 exists already, %2 left in place")
                              .arg(W(QStringLiteral("done/c.csv")), W(QStringLiteral("in/c.csv")))});
    // The value was set in ini 2, saved, and read from ini 4, so it has been through the file.
    EXPECT_EQ(Bytes(W(QStringLiteral("dir.txt"))), (QStringLiteral("north|") + Home + QStringLiteral("/Schriften/\r\n")).toUtf8());

    // The archive reads back with its password.
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(W(QStringLiteral("out.zip"))).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr) << code;
    // The script names two files, but gone.csv does not exist: it is left out, and the run still
    // succeeds.
    EXPECT_EQ(zip_get_num_entries(za, 0), 1);
    // Opening the entry without a password has to fail, which shows that it is really encrypted.
    zip_file_t* locked = zip_fopen(za, "a.csv", 0);
    EXPECT_EQ(locked, nullptr);
    zip_file_t* zf = zip_fopen_encrypted(za, "a.csv", 0, "zip pw");
    ASSERT_NE(zf, nullptr) << zip_strerror(za);
    char buf[64] = {};
    const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
    EXPECT_EQ(QByteArray(buf, static_cast<int>(n)), QByteArray("A;b\r\n1;\"x;y\"\r\n"));
    zip_fclose(zf);
    zip_discard(za);

    // The batch ran through /bin/sh from a file of its own, which is gone again.
    QElapsedTimer t;
    t.start();
    // The batch may finish later than the worker, so the marker is polled. Both waits share one
    // timer and thus 5 seconds together.
    while (!QFileInfo::exists(marker) && t.elapsed() < 5000)
        QThread::msleep(20);
    const QByteArray ran = Bytes(marker);
    EXPECT_TRUE(ran.startsWith("ran in ")) << ran.constData();
    // "ran in " has 7 characters; what follows is $0, the path of the script file.
    const QString script = QString::fromUtf8(ran.mid(7).trimmed());
    while (QFileInfo::exists(script) && t.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(QFileInfo::exists(script)) << qPrintable(script);
}

TEST_F(WorkerVarFiles, BadInputEndsTheRunWithTheMessage)
{
    struct Case
    {
        QString code;
        QString error;
    } cases[] = {
        {QStringLiteral("#csv_open1 fn=%1/none.csv").arg(Work),
         QStringLiteral("#csv_open - Datei existiert nicht: %1/none.csv").arg(Work)},
        {QStringLiteral("#zip_create cnt=0"), QStringLiteral("#zip_create - no FileName (fn)")},
        {QStringLiteral("#dir_proc dn= cmd=x"), QStringLiteral("#procdir - param dn empty")},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString id = RunStored(QStringLiteral("bad_%1").arg(++k), c.code);
        EXPECT_EQ(Env->Run(id).Status, 5) << qPrintable(c.code);
        // The list is searched for a whole line equal to the message, so a text that merely
        // contains it does not count.
        EXPECT_TRUE(Texts(id, QStringLiteral("E")).contains(c.error))
            << qPrintable(Texts(id, QStringLiteral("E")).join('\n'));
    }
}

}  // namespace
