// Files, folders, batch files and ZIP archives of the "var" module, on a
// temporary folder.

#include "tests/modules/var/VarModuleFixture.h"

#include "tests/base/QyrTestKeys.h"
#include "base/QyrKeyStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <zip.h>

#include <map>
#include <thread>

using qyrtest::VarModuleTest;

namespace {

// Runs the file, folder, batch and ZIP commands of the "var" module on a temporary folder and
// checks both the answer of the command and the state on disk. A test builds its tree with
// WriteFile and mkpath, runs scripts with MustRun or ErrorOf, and then looks at text buffers,
// variables, log lines and the files themselves. Archives are read back with libzip through
// ReadZip, independently of the command that wrote them. Pauses go to a replaceable sleeper, and
// dialogs and file openings to a scripted user interface where a test asks for one. Several tests
// let later steps work on what earlier ones left in the tree, so the order of their lines matters.
class VarFiles : public VarModuleTest
{
protected:
    // Sets the last-write time of a file (local time).
    static void Touch(const QString& APath, const QDateTime& AWhen)
    {
        // The file is opened for writing to set its time, so call this before taking the write
        // permission away. The ASSERT lines leave this helper only; the test that called it goes
        // on.
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(AWhen, QFileDevice::FileModificationTime));
    }
    // Takes the path by value because replace changes the string in place; the caller's path keeps
    // its slashes.
    static QString Backslashed(QString APath) { return APath.replace(QLatin1Char('/'), QLatin1Char('\\')); }

    // Waits up to five seconds for ACondition.
    template <class TCondition>
    static bool WaitFor(TCondition ACondition)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before the clock, so one that already holds returns without a
        // pause.
        while (!ACondition()) {
            if (t.elapsed() > 5000)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
};

// The entries of an archive read back with libzip: name → content, and the
// encryption method of each.
struct TZipContent
{
    // Empty when the archive could be opened and each entry read in full; otherwise the text of
    // the last problem.
    QString Error;
    std::map<QString, QByteArray> Files;
    // Filled from the directory of the archive, so it also names entries whose content could not
    // be read.
    std::map<QString, int> Methods;
};

// Reads a whole archive into memory. A null APassword means that no password is set, and encrypted
// entries then end up in Error instead of Files. Entries that fail do not stop the loop, so the
// result can hold an error and files at the same time.
TZipContent ReadZip(const QString& APath, const char* APassword)
{
    TZipContent result;
    int code = 0;
    // Read-only, so checking an archive cannot change it. On failure there is no handle to ask for
    // a message, just the code.
    zip_t* za = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &code);
    if (!za) {
        result.Error = QStringLiteral("cannot open (%1)").arg(code);
        return result;
    }
    if (APassword)
        zip_set_default_password(za, APassword);
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        // Noted before the entry is opened, because opening fails for an encrypted entry without
        // the right password.
        result.Methods[name] = st.encryption_method;
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            result.Error = QStringLiteral("cannot read %1: %2").arg(name, QString::fromUtf8(zip_strerror(za)));
            continue;
        }
        // st.size is the unpacked size, so one zip_fread call can take the whole entry, and a
        // different count means that it was cut short.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        if (zip_fread(zf, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            result.Error = QStringLiteral("short read of ") + name;
        zip_fclose(zf);
        result.Files[name] = data;
    }
    // Closes the archive and frees the handle without writing anything back.
    zip_discard(za);
    return result;
}

// ---------------------------------------------------------------------------
// Searching and waiting

TEST_F(VarFiles, SearchByMaskAndAttributes)
{
    WriteFile(QStringLiteral("s/a.txt"), "abcd");
    WriteFile(QStringLiteral("s/B.TXT"), "x");
    WriteFile(QStringLiteral("s/.hidden.txt"), "x");
    WriteFile(QStringLiteral("s/c.csv"), "x");
    WriteFile(QStringLiteral("s/noext"), "x");
    // A folder whose own name fits *.txt, to show when folders count as matches.
    QDir().mkpath(Path(QStringLiteral("s/sub.txt/x")));
    const QString dir = tmp.filePath(QStringLiteral("s"));
    // The named attributes add to the ordinary files instead of filtering them: y=hidden still
    // lists a.txt and B.TXT, and y=archive or y=0 leaves just those two. 18 is 2 for hidden plus
    // 16 for folders and gives both extra names. An unknown word behaves like no y at all. Masks
    // ignore case, *.* also matches a name without a dot, and a path that ends in a slash finds
    // nothing.
    struct Case
    {
        QString line;
        QStringList found;
    } cases[] = {
        {QStringLiteral("fn=%1/*.txt"), {".hidden.txt", "a.txt", "B.TXT", "sub.txt"}},  // any file by default
        {QStringLiteral("fn=%1/*.txt y=archive"), {"a.txt", "B.TXT"}},
        {QStringLiteral("fn=%1/*.txt y=hidden"), {".hidden.txt", "a.txt", "B.TXT"}},
        {QStringLiteral("fn=%1/*.txt y=Directory"), {"a.txt", "B.TXT", "sub.txt"}},
        {QStringLiteral("fn=%1/*.txt y=18"), {".hidden.txt", "a.txt", "B.TXT", "sub.txt"}},
        {QStringLiteral("fn=%1/*.txt y=0"), {"a.txt", "B.TXT"}},
        {QStringLiteral("fn=%1/*.txt y=nonsense"), {".hidden.txt", "a.txt", "B.TXT", "sub.txt"}},
        {QStringLiteral("fn=%1/*.* y=readonly"), {"a.txt", "B.TXT", "c.csv", "noext"}},
        {QStringLiteral("fn=%1/?.csv"), {"c.csv"}},
        {QStringLiteral("fn=%1/A.TXT"), {"a.txt"}},
        {QStringLiteral("fn=%1/none*"), {}},
        {QStringLiteral("fn=%1/"), {}},
    };
    for (const Case& c : cases) {
        // The buffer is not cleared by hand here; the search itself replaces the old lines, and
        // the cases that expect an empty list depend on it.
        MustRun(QStringLiteral("#file_search n=2 ") + c.line.arg(dir));
        EXPECT_EQ(Text(2), c.found) << qPrintable(c.line);
    }
    // Backslashes work as folder separators; clr=N appends; cnd=N does nothing.
    MustRun(QStringLiteral("#file_search n=2 fn=%1\\c.csv\n#file_search n=2 clr=N fn=%1\\noext\n"
                           "#file_search n=2 cnd=N fn=%1\\*")
                .arg(Backslashed(dir)));
    // Two names from three searches: the second was appended, and the third would have added more
    // had cnd=N not stopped it.
    EXPECT_EQ(Text(2), (QStringList{"c.csv", "noext"}));
}

TEST_F(VarFiles, SearchWithAllGivesTimeSizeAndAttributes)
{
    const QString a = WriteFile(QStringLiteral("d/a.txt"), QByteArray(1234, 'x'));
    const QString r = WriteFile(QStringLiteral("d/r.txt"), "ro");
    const QDateTime when(QDate(2024, 2, 1), QTime(10, 0, 0));
    // Both times are set while the files can still be written; r.txt loses its write permission
    // two lines further down.
    Touch(a, when);
    Touch(r, when);
    QFile::setPermissions(r, QFileDevice::ReadOwner);
    MustRun(QStringLiteral("#file_search n=1 all=Y fn=%1/*.txt").arg(tmp.filePath(QStringLiteral("d"))));
    // The fields are name, time, size and the sum of the attributes. An ordinary file has 32, and
    // r.txt has 33 because read-only adds 1.
    EXPECT_EQ(Text(1), (QStringList{"a.txt;01.02.2024 10:00:00;1234;32", "r.txt;01.02.2024 10:00:00;2;33"}));
}

TEST_F(VarFiles, WaitRunsCmdWhenTheFileComesAndCmdtoAfterTheTimeout)
{
    Commands.insert(QStringLiteral("came"), QStringLiteral("#setvar n=result z=came"));
    Commands.insert(QStringLiteral("late"), QStringLiteral("#setvar n=result z=late"));
    const QString target = Path(QStringLiteral("w/arrives.txt"));
    // The pauses go through the sleeper: the file comes during the third one.
    Context().SetSleeper([&](int AMs) {
        // Records the pause and returns at once, so the test spends no real time waiting. The
        // lambda holds local variables by reference and may therefore run only while this test is
        // active.
        Sleeps << AMs;
        // Sleeps is cleared before each further run, so the third pause of the second run opens
        // the file again. That does no harm, as that run waits for *.none.
        if (Sleeps.size() == 3) {
            QFile f(target);
            f.open(QIODevice::WriteOnly);
        }
    });
    MustRun(QStringLiteral("#file_wait fn=%1 sleep=50 to=5000 cmd=came cmdto=late")
                .arg(tmp.filePath(QStringLiteral("w/*.txt"))));
    EXPECT_EQ(VarValue(QStringLiteral("result")), QStringLiteral("came"));
    // The file appears during the third pause and is found right after it, so there is no fourth
    // one.
    EXPECT_EQ(Sleeps, (QList<int>{50, 50, 50}));

    Sleeps.clear();
    MustRun(QStringLiteral("#file_wait fn=%1 sleep=100 to=400 cmd=came cmdto=late")
                .arg(tmp.filePath(QStringLiteral("w/*.none"))));
    EXPECT_EQ(VarValue(QStringLiteral("result")), QStringLiteral("late"));
    // Four pauses of 100 use up to=400, and then cmdto runs in place of cmd.
    EXPECT_EQ(Sleeps, (QList<int>{100, 100, 100, 100}));
    // A pause of 0 would never use the time up: it becomes one second.
    Sleeps.clear();
    MustRun(QStringLiteral("#file_wait fn=%1 sleep=0 to=900 cmdto=late")
                .arg(tmp.filePath(QStringLiteral("w/*.none"))));
    // One pause of 1000 already exceeds to=900, so the waiting ends after it.
    EXPECT_EQ(Sleeps, QList<int>{1000});
}

TEST_F(VarFiles, FileOperationsReportYesOrNo)
{
    const QString d = tmp.path();
    WriteFile(QStringLiteral("op/src.txt"), "source");
    WriteFile(QStringLiteral("op/exists.txt"), "kept");
    WriteFile(QStringLiteral("op/full/x.txt"), "x");
    // The cases share one tree and must stay in this order. op/a/b cannot be created while op/a is
    // missing; forcing op/a/b/c then creates the whole path, doing so again still answers Y, and
    // renaming op/a carries the path along. In the same way copy.txt has to be made before it can
    // be deleted once with Y and a second time with N.
    struct Case
    {
        QString line;
        const char* result;
    } cases[] = {
        {QStringLiteral("y=cd fn=%1/op/new"), "Y"},
        {QStringLiteral("y=createdir fn=%1/op/a/b"), "N"},  // the parent must exist
        {QStringLiteral("y=fd fn=%1/op/a/b/c"), "Y"},
        {QStringLiteral("y=forcedirectories fn=%1/op/a/b/c"), "Y"},
        {QStringLiteral("y=rd fn=%1/op/full"), "N"},  // not empty
        {QStringLiteral("y=removedir fn=%1/op/new"), "Y"},
        {QStringLiteral("y=rf on=%1/op/src.txt fn=%1/op/exists.txt"), "N"},
        {QStringLiteral("y=RF on=%1/op/src.txt fn=%1/op/moved.txt"), "Y"},
        {QStringLiteral("y=renamefile on=%1/op/a fn=%1/op/a2"), "Y"},  // folders too
        {QStringLiteral("y=cf on=%1/op/moved.txt fn=%1/op/exists.txt"), "Y"},  // overwrites
        {QStringLiteral("y=copyfile on=%1/op/missing.txt fn=%1/op/exists.txt"), "N"},
        {QStringLiteral("y=filecopy on=%1\\op\\moved.txt fn=%1\\op\\copy.txt"), "Y"},
        {QStringLiteral("y=df fn=%1/op/copy.txt"), "Y"},
        {QStringLiteral("y=deletefile fn=%1/op/copy.txt"), "N"},
        {QStringLiteral("y=df fn=%1/op/full"), "N"},  // a folder is no file
        {QStringLiteral("y=format fn=%1/op/full"), "N"},
        {QStringLiteral("y=cd fn="), "N"},
    };
    for (const Case& c : cases) {
        // The first arg fills the %1 places of the case with the temporary folder; a failing
        // operation sets res to N and does not fail the script.
        MustRun(QStringLiteral("#file_op n=res ") + c.line.arg(d));
        EXPECT_EQ(VarValue(QStringLiteral("res")), QString::fromLatin1(c.result)) << qPrintable(c.line);
    }
    // The subfolders moved along with the renamed folder.
    EXPECT_TRUE(QFileInfo(d + "/op/a2/b/c").isDir());
    EXPECT_FALSE(QFileInfo::exists(d + "/op/src.txt"));
    EXPECT_EQ(ReadBytes(d + "/op/moved.txt"), QByteArray("source"));
    // The refused rename left this file alone, the later copy replaced "kept" with "source", and
    // the copy from a missing file did not damage it.
    EXPECT_EQ(ReadBytes(d + "/op/exists.txt"), QByteArray("source"));
    EXPECT_EQ(QDir(d + "/op").entryList(QDir::Files), (QStringList{"exists.txt", "moved.txt"}));
    // cnd=N does nothing, not even the result.
    MustRun(QStringLiteral("#file_op cnd=N n=res y=cd fn=%1/op/never").arg(d));
    EXPECT_FALSE(QFileInfo::exists(d + "/op/never"));
}

TEST_F(VarFiles, DirForce)
{
    // None of x, y and z exists yet, so the command has to create the missing parents too, and to
    // accept backslashes.
    MustRun(QStringLiteral("#dir_force n=%1\\x\\y\\z").arg(Backslashed(tmp.path())));
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("x/y/z"))).isDir());
    // A name of blanks counts as empty. This gives a warning, and the script goes on.
    MustRun(QStringLiteral("#dir_force n=\" \""));
    EXPECT_TRUE(Logged(QStringLiteral("W:ForceDir not executed, dir name empty")));
    // A path below a plain file cannot become a folder, whatever the rights of the user who runs
    // the test.
    const QString blocked = WriteFile(QStringLiteral("plain"), "x") + QStringLiteral("/sub");
    EXPECT_EQ(ErrorOf(QStringLiteral("#dir_force n=%1").arg(blocked)),
              QStringLiteral("Error: #dir_force - cannot create folder: ") + blocked);
}

// The command takes its verdict from text buffer 9, one line per file.
TEST_F(VarFiles, DirProcFilesAwayByVerdictWithoutOverwriting)
{
    const QString in = tmp.filePath(QStringLiteral("in"));
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", ".f5.txt", "other.csv"})
        WriteFile(QStringLiteral("in/") + QLatin1String(name), name);
    // Takes the name f4.txt in the target folder, so that moving in/f4.txt would overwrite
    // something.
    WriteFile(QStringLiteral("done/f4.txt"), "older");
    QDir().mkpath(tmp.filePath(QStringLiteral("error")));
    // A folder that fits the mask *.txt; it must not be handed to the command.
    QDir().mkpath(tmp.filePath(QStringLiteral("in/sub.txt")));
    SetText(9, {"N", "Y", "E", "N", "Y"});
    // Works as a queue: it notes the current path in buffer 8, copies the first line of buffer 9
    // into "ok" and deletes that line, so the next file meets the next verdict.
    Commands.insert(QStringLiteral("proc"), QStringLiteral("#text8 $VAR(dir_proc)\n"
                                                           "#setvar n=ok z=$TEXT(9,0)\n"
                                                           "#text_act9 y=delete cu=0"));
    // ndone names the variable that is looked at after each run of cmd: Y moves the file to the
    // done folder, E to the error folder, and N leaves it where it is.
    MustRun(QStringLiteral("#dir_proc dn=%1 fn=*.txt done=%2\\done error=%2/error ndone=ok cmd=proc")
                .arg(in, Backslashed(tmp.path())));
    // Five runs with full paths in name order. The hidden file takes part, while other.csv and the
    // folder sub.txt do not.
    EXPECT_EQ(Text(8), (QStringList{in + "/.f5.txt", in + "/f1.txt", in + "/f2.txt", in + "/f3.txt", in + "/f4.txt"}));
    // Verdicts in name order: .f5 N, f1 Y, f2 E, f3 N, f4 Y (but done/f4.txt exists).
    EXPECT_EQ(QDir(in).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".f5.txt", "f3.txt", "f4.txt", "other.csv"}));
    EXPECT_EQ(QDir(tmp.filePath("done")).entryList(QDir::Files | QDir::Hidden), (QStringList{"f1.txt", "f4.txt"}));
    EXPECT_EQ(QDir(tmp.filePath("error")).entryList(QDir::Files), QStringList{"f2.txt"});
    // The older file won: f4.txt had the verdict Y, but it stays in the source folder and a
    // warning is logged.
    EXPECT_EQ(ReadBytes(tmp.filePath("done/f4.txt")), QByteArray("older"));
    EXPECT_TRUE(Logged(QStringLiteral("W:#dir_proc - %1 exists already, %2 left in place")
                           .arg(tmp.filePath("done/f4.txt"), in + "/f4.txt")));
    // Without ndone every file counts as done; without an existing done folder nothing moves.
    MustRun(QStringLiteral("#dir_proc dn=%1/ fn=*.csv done=%2/done n=file cmd=\"#text7 $VAR(file)\"")
                .arg(in, tmp.path()));
    // n=file replaces the default variable name dir_proc, and cmd may hold the command text itself
    // instead of a registered name.
    EXPECT_EQ(Text(7), QStringList{in + "/other.csv"});
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("done/other.csv")));
    MustRun(QStringLiteral("#dir_proc dn=%1 done=%2/nowhere cmd=\"-- x\"").arg(in, tmp.path()));
    EXPECT_TRUE(QFileInfo::exists(in + "/f3.txt"));
}

TEST_F(VarFiles, DirProcWithoutFolderTouchesNothing)
{
    const QString file = WriteFile(QStringLiteral("keep/a.txt"), "a");
    // done is an existing folder, so the missing dn is what stops the command here, not a missing
    // target.
    EXPECT_EQ(ErrorOf(QStringLiteral("#dir_proc dn=\" \" done=%1 cmd=\"#setvar n=ran z=Y\"").arg(tmp.path())),
              QStringLiteral("Error: #procdir - param dn empty"));
    EXPECT_TRUE(QFileInfo::exists(file));
    // The variable is still empty, so cmd was not run for a single file.
    EXPECT_EQ(VarValue(QStringLiteral("ran")), QString());
}

// ---------------------------------------------------------------------------
// Opening files and batch files

TEST_F(VarFiles, OpenFileGoesThroughTheShell)
{
    // From here on openings are recorded in Ui, and no program is started for them.
    UseScriptedUi();
    MustRun(QStringLiteral("#openfile fn=c:\\docs\\a.pdf\n#file_open fn=/tmp/b.txt"));
    // Both command names lead to the same call, and backslashes arrive as slashes. The part before
    // the bar is empty for both.
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("open")), (QStringList{"|c:/docs/a.pdf", "|/tmp/b.txt"}));
    EXPECT_EQ(ErrorOf(QStringLiteral("#openfile fn=")), QStringLiteral("Error: #openfile, fn: "));
}

TEST_F(VarFiles, BatchRunsThroughTheShellFromItsOwnFile)
{
    const QString folder = tmp.filePath(QStringLiteral("usr"));
    QDir().mkpath(folder);
    // The folder for the batch file, given with its trailing slash. It starts empty, which lets
    // the test see later whether the batch file is gone.
    Info.insert(QStringLiteral("usrroot"), folder + QLatin1Char('/'));
    const QString marker = tmp.filePath(QStringLiteral("marker.txt"));
    const QString copy = tmp.filePath(QStringLiteral("script.copy"));
    // The script first copies itself through $0, since its own file is removed afterwards.
    // $((40+2)) becomes 42 only if a shell evaluates it. The text goes to a .part file that is
    // renamed at the end, so the marker never appears half written.
    SetText(3, {QStringLiteral("cp \"$0\" '%1'").arg(copy), QStringLiteral("echo \"hello $((40+2))\" > '%1.part'").arg(marker),
                QStringLiteral("mv '%1.part' '%1'").arg(marker)});
    MustRun(QStringLiteral("#batchexec n=3"));
    EXPECT_TRUE(Text(3).isEmpty());  // clr defaults to Y
    // The batch runs on its own, so the result has to be waited for. The marker comes from the
    // last line of the script; once it is there, the copy of the script is there too.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(marker); }));
    EXPECT_EQ(ReadBytes(marker), QByteArray("hello 42\n"));
    const QByteArray script = ReadBytes(copy);
    EXPECT_TRUE(script.startsWith("cp \"$0\"")) << script.constData();
    // The lines must end in a plain line feed, because a shell would take a carriage return as
    // part of the last word.
    EXPECT_FALSE(script.contains('\r'));
    // The batch file goes away once the batch has ended.
    EXPECT_TRUE(WaitFor([&] { return QDir(folder).entryList(QDir::Files).isEmpty(); }))
        << qPrintable(QDir(folder).entryList(QDir::Files).join(','));

    SetText(4, {"true"});
    MustRun(QStringLiteral("#batchexec n=4 clr=N"));
    EXPECT_EQ(Text(4), QStringList{"true"});
    // Without n the number is 0, which is refused since text buffers start at 1.
    EXPECT_EQ(ErrorOf(QStringLiteral("#batchexec")), QStringLiteral("Error: text buffer 0 does not exist (numbers start at 1)"));
}

// ---------------------------------------------------------------------------
// ZIP archives

TEST_F(VarFiles, ZipWithPasswordReadsBackWithIt)
{
    WriteFile(QStringLiteral("base/a.txt"), "alpha");
    WriteFile(QStringLiteral("base/sub/b.txt"), "beta");
    const QString zip = Path(QStringLiteral("out/x.zip"));
    // The password contains a blank and therefore needs the quotes. cnt says how many of fn1, fn2
    // and so on are read, with dir as their base. The missing file is left out without an error,
    // and sub\b.txt is stored as sub/b.txt.
    MustRun(QStringLiteral("#zip_create dir=%1\\base fn=%2 pw=\"geh eim\" cnt=3 fn1=a.txt fn2=missing.txt fn3=sub\\b.txt")
                .arg(Backslashed(tmp.path()), zip));
    const TZipContent withPw = ReadZip(zip, "geh eim");
    EXPECT_EQ(withPw.Error, QString());
    EXPECT_EQ(withPw.Files, (std::map<QString, QByteArray>{{"a.txt", "alpha"}, {"sub/b.txt", "beta"}}));
    // Reading the entries back does not show how strong the encryption is, so the method of each
    // one is checked as well.
    for (const auto& [name, method] : withPw.Methods)
        EXPECT_EQ(method, ZIP_EM_AES_256) << qPrintable(name);
    // Without this check and the next one, an archive that ignores its password would pass the
    // test.
    EXPECT_FALSE(ReadZip(zip, nullptr).Error.isEmpty());
    EXPECT_FALSE(ReadZip(zip, "wrong").Error.isEmpty());
}

TEST_F(VarFiles, ZipFromListWithDecipheredPasswordAndPlainZip)
{
    const QString key(30, QLatin1Char('k'));
    // The key is stored under the number 111, and Encipher below gets the same number and key; if
    // one side changes, the password can no longer be deciphered.
    SetKeyStore(TQyrKeyStore::FromKeys({{111, key}}));
    const QString a = WriteFile(QStringLiteral("base/a.txt"), "alpha");
    const QString outside = WriteFile(QStringLiteral("elsewhere/c.txt"), "gamma");
    // One path per line. The third file does not exist and has to be left out.
    SetText(5, {a, outside, tmp.filePath(QStringLiteral("base/none.txt"))});
    const QString zip = Path(QStringLiteral("list.zip"));
    MustRun(QStringLiteral("#zip_create dir=%1 fn=%2 list=5 pwc=Y pw=%3")
                .arg(tmp.filePath(QStringLiteral("base")), zip, qyrtest::Encipher(QStringLiteral("s3cret"), 111, key)));
    // The key is needed while the script runs and is taken away before the checks, so it does not
    // stay in place after this test.
    SetKeyStore(nullptr);
    const TZipContent content = ReadZip(zip, "s3cret");
    EXPECT_EQ(content.Error, QString());
    // Inside the base folder relative to it, outside it by the file name alone.
    EXPECT_EQ(content.Files, (std::map<QString, QByteArray>{{"a.txt", "alpha"}, {"c.txt", "gamma"}}));

    // Without a password the entries are stored plainly.
    const QString plain = Path(QStringLiteral("plain.zip"));
    // A password of one blank counts as none. With no dir given, the entry gets the bare file
    // name.
    MustRun(QStringLiteral("#zip_create fn=%1 cnt=1 fn1=%2 pw=\" \"").arg(plain, a));
    const TZipContent open = ReadZip(plain, nullptr);
    EXPECT_EQ(open.Error, QString());
    EXPECT_EQ(open.Methods, (std::map<QString, int>{{"a.txt", ZIP_EM_NONE}}));
}

TEST_F(VarFiles, ZipReportsUnreadableMembersAndKeepsTheRest)
{
    // The unreadable file stands between two good ones, so b.txt shows that the command goes on
    // after the failure.
    const QString a = WriteFile(QStringLiteral("z/a.txt"), "alpha");
    const QString b = WriteFile(QStringLiteral("z/b.txt"), "beta");
    const QString zip = Path(QStringLiteral("partial.zip"));
    // /proc/self/mem is a file that nobody can read from its start, not even root.
    EXPECT_TRUE(ErrorOf(QStringLiteral("#zip_create fn=%1 cnt=3 fn1=%2 fn2=/proc/self/mem fn3=%3").arg(zip, a, b))
                    .startsWith(QStringLiteral("Error: #zip_create - %1 written without these files: /proc/self/mem (")
                                    .arg(zip)))
        << qPrintable(Error);
    // The command ends with an error and still leaves a complete archive of the files it could
    // read.
    const TZipContent content = ReadZip(zip, nullptr);
    EXPECT_EQ(content.Files, (std::map<QString, QByteArray>{{"a.txt", "alpha"}, {"b.txt", "beta"}}));
}

TEST_F(VarFiles, ZipBadInput)
{
    EXPECT_EQ(ErrorOf(QStringLiteral("#zip_create cnt=1 fn1=x")), QStringLiteral("Error: #zip_create - no FileName (fn)"));
    MustRun(QStringLiteral("#zip_create fn=%1 cnd=N").arg(Path(QStringLiteral("never.zip"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("never.zip"))));
    // Without a key store no enciphered password can be read, so the next script has to fail.
    SetKeyStore(nullptr);
    const QString failed = ErrorOf(QStringLiteral("#zip_create fn=%1 pwc=Y pw=111AAAAAAAA").arg(Path("k.zip")));
    EXPECT_TRUE(failed.startsWith(QStringLiteral("Error: #zip_create - password (pw) cannot be deciphered: "))) << qPrintable(failed);
    // The message must not repeat the password, not even in its enciphered form, since errors may
    // be shown or logged.
    EXPECT_FALSE(failed.contains(QStringLiteral("111AAAAAAAA")));
    EXPECT_TRUE(ErrorOf(QStringLiteral("#zip_create fn=%1/no/such/folder/x.zip cnt=1 fn1=%2")
                            .arg(tmp.path(), WriteFile(QStringLiteral("one.txt"), "1")))
                    .startsWith(QStringLiteral("Error: #zip_create - cannot ")))
        << qPrintable(Error);
    // No file to add still gives an (empty) archive.
    const QString empty = Path(QStringLiteral("empty.zip"));
    // The one member is missing, so nothing is left to add. That is a warning and not an error,
    // and the file can still be opened as an archive.
    MustRun(QStringLiteral("#zip_create fn=%1 cnt=1 fn1=missing.txt").arg(empty));
    const TZipContent content = ReadZip(empty, nullptr);
    EXPECT_EQ(content.Error, QString());
    EXPECT_TRUE(content.Files.empty());
    EXPECT_TRUE(Logged(QStringLiteral("W:#zip_create - no file added to ") + empty));
}

// ---------------------------------------------------------------------------
// Functions

TEST_F(VarFiles, FileInfo)
{
    const QString small = WriteFile(QStringLiteral("i/small"), QByteArray(500, 'x'));
    const QString kb = WriteFile(QStringLiteral("i/kb"), QByteArray(1536, 'x'));
    const QString mid = WriteFile(QStringLiteral("i/mid"), QByteArray(1234567, 'x'));
    const QString mb = WriteFile(QStringLiteral("i/mb"), QByteArray());
    // Growing an empty file sets the size without building the content in memory: 5 * 1048576
    // bytes are shown as 5,00 MB.
    QFile::resize(mb, 5 * 1048576);
    const QString gb = WriteFile(QStringLiteral("i/gb"), QByteArray());
    // The product is 3221225472, more than a 32-bit int can hold, hence the qint64. It is an
    // ASSERT because the size cases for this file mean nothing if the file system refuses it.
    ASSERT_TRUE(QFile::resize(gb, qint64(3) * 1073741824));
    Touch(kb, QDateTime(QDate(2024, 3, 31), QTime(4, 30, 5)));
    const QString missing = tmp.filePath(QStringLiteral("i/none"));
    // Units are steps of 1024: the 1536 bytes of kb are 1.5 kB, which size_auto shows as "1,50 kB"
    // and size_kb rounds to "2 kB". A missing file is no error; it has size 0 and an empty date.
    // An unknown keyword gives an empty text, and keywords ignore case.
    struct Case
    {
        QString file;
        const char* what;
        const char* expected;
    } cases[] = {
        {small, "size", "500"},
        {mid, "SIZE_POINT", "1.234.567"},
        {kb, "size_kb", "2 kB"},
        {small, "size_auto", "500 Byte"},
        {kb, "size_auto", "1,50 kB"},
        {mb, "size_auto", "5,00 MB"},
        {gb, "size_auto", "3,00 GB"},
        {gb, "size", "3221225472"},
        {kb, "date", "31.03.2024"},
        {kb, "date_yyyy", "20240331"},
        {kb, "datetime", "31.03.2024 04:30:05"},
        {kb, "datetime_yyyy", "20240331043005"},
        {kb, "exists", "Y"},
        {missing, "exists", "N"},
        {missing, "size", "0"},
        {missing, "date", ""},
        {tmp.path(), "exists", "N"},  // a folder is no file
        {kb, "colour", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F(QStringLiteral("$FILEINFO(%1,%2)").arg(c.file, QLatin1String(c.what))), QString::fromUtf8(c.expected))
            << qPrintable(c.file) << " " << c.what;
    // The same file with backslashes in its path has to be found too.
    EXPECT_EQ(F(QStringLiteral("$FILEINFO(%1,size)").arg(Backslashed(kb))), QStringLiteral("1536"));
    EXPECT_EQ(ErrorOf(QStringLiteral("#log c=$FILEINFO(%1)").arg(kb)),
              QStringLiteral("Error: $FILEINFO needs at least two Parameters"));
}

TEST_F(VarFiles, FileDialogAnswersAsCancelledWithoutADialog)
{
    // No user interface is set up yet, so the function cannot ask; it answers "abort", as for a
    // cancelled dialog, and logs a warning.
    EXPECT_EQ(F(QStringLiteral("$FILEDIALOG(save,Text|*.txt,txt)")), QStringLiteral("abort"));
    EXPECT_TRUE(Logged(QStringLiteral("W:$FILEDIALOG - no dialog can be shown here, answered as cancelled")));

    UseScriptedUi();
    // Two answers in the order of the calls: a chosen path, then an empty text that stands for a
    // cancelled dialog.
    Ui.Answer(QStringList{QStringLiteral("C:\\data\\x.txt"), QString()});
    EXPECT_EQ(F(QStringLiteral("$FILEDIALOG(SAVE,Text|*.txt,txt)")), QStringLiteral("C:/data/x.txt"));
    EXPECT_EQ(F(QStringLiteral("$FILEDIALOG()")), QStringLiteral("abort"));
    // The mode arrives in lower case and is "open" when none is given. The bar inside "Text|*.txt"
    // belongs to the filter; the others separate mode, filter and extension.
    EXPECT_EQ(Ui.ShownOf(QStringLiteral("file")), (QStringList{"save|Text|*.txt|txt", "open||"}));
}

TEST_F(VarFiles, DirFollowsTheXdgFoldersAndNeverGivesTheRoot)
{
    // The environment belongs to the whole process, so the old values are kept here and put back
    // before the checks.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = tmp.filePath(QStringLiteral("home"));
    // The target folder is really created, under a name other than the usual one, so a result can
    // only come from the settings file below.
    QDir().mkpath(home + QStringLiteral("/Papiere"));
    QDir().mkpath(home + QStringLiteral("/.config"));
    WriteFile(QStringLiteral("home/.config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    // The results are collected while the changed environment is in force and compared after it
    // has been restored.
    const QString doc = F(QStringLiteral("$DIR(doc)"));
    const QString docdir = F(QStringLiteral("$DIR(DocDir)"));
    const QString unknown = F(QStringLiteral("$DIR(nowhere)"));
    const QString fav = F(QStringLiteral("$DIR(fav)"));
    qputenv("HOME", oldHome);
    // qgetenv gives an empty value for an unset variable, so an empty one is removed again rather
    // than set to nothing.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    // The folder comes back with a trailing slash, ready for a file name to be added.
    EXPECT_EQ(doc, home + QStringLiteral("/Papiere/"));
    EXPECT_EQ(docdir, doc);
    // An unknown name must give an empty text. An empty folder with the usual slash behind it
    // would be "/", and a script would then work in the root.
    EXPECT_EQ(unknown, QString());
    EXPECT_EQ(fav, QString());
    EXPECT_TRUE(Logged(QStringLiteral("W:$DIR - unknown folder name or no such folder here: nowhere")));
}

}  // namespace
