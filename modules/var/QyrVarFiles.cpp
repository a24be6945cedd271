// The "var" module's keywords and functions on the local file system:
// searching and waiting for files, file and folder operations, processing a
// folder file by file, opening files, batch files, ZIP archives, file
// information, file dialogs and named folders.
//
// Windows attribute masks map onto Linux as: folder 16; plain file 32
// (archive); read-only 1 when the owner may not write; hidden 2 for names
// beginning with "."; system 4 for anything that is neither file nor folder
// (sockets, devices, pipes, broken links). Wildcards "*" and "?" match without
// regard to case, as scripts written for Windows expect.

#include "modules/var/QyrVarModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "platform/OsStuff.h"
#include "base/QyrTypes.h"
#include "base/QyrKeyStore.h"
#include "platform/QyrDynLib.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <zip.h>

#include <cstdio>

namespace {

// Log level for conditions after which the work goes on; errors that must stop the script go
// through Fail instead.
const QString sW = QStringLiteral("W");

constexpr int faReadOnly = 1;
constexpr int faHidden = 2;
constexpr int faSysFile = 4;
constexpr int faVolumeId = 8;
constexpr int faDirectory = 16;
constexpr int faArchive = 32;
// 511 has the nine lowest bits set, so it covers the masks above and MatchesAttributes rejects
// nothing with it.
constexpr int faAnyFile = 511;

// Sets exactly one of folder, archive or system and then adds hidden and read-only. A hidden file
// its owner may not write gives 32 + 2 + 1 = 35. QFileInfo follows links, so a link to a folder
// counts as a folder, while a broken link is neither folder nor file and falls to system.
int AttributesOf(const QFileInfo& AInfo)
{
    int a = 0;
    if (AInfo.isDir())
        a |= faDirectory;
    else if (AInfo.isFile())
        a |= faArchive;
    else
        a |= faSysFile;
    if (AInfo.fileName().startsWith(QLatin1Char('.')))
        a |= faHidden;
    if (!(AInfo.permissions() & QFileDevice::WriteOwner))
        a |= faReadOnly;
    return a;
}

// Read-only, archive and plain entries always match; hidden, system, volume
// and folder entries only when the mask has their bit.
bool MatchesAttributes(int AAttributes, int AMask)
{
    // The four bits add up to 30. A folder (16) against mask 32 leaves 16 and is rejected; a plain
    // file (32) against mask 16 leaves 0 and matches, so the mask "directory" returns files as
    // well as folders.
    return (AAttributes & ~AMask & (faHidden | faSysFile | faVolumeId | faDirectory)) == 0;
}

// The attribute parameter y: a name or an integer mask; anything else is any file.
int AttributeMask(const QString& AValue)
{
    static const struct {
        const char* Name;
        int Mask;
    } names[] = {{"anyfile", faAnyFile}, {"readonly", faReadOnly}, {"hidden", faHidden}, {"sysfile", faSysFile},
                 {"volumeid", faVolumeId}, {"directory", faDirectory}, {"archive", faArchive}};
    for (const auto& n : names)
        if (SameText(AValue, QLatin1String(n.Name)))
            return n.Mask;
    // Masks may be combined as a sum: "18" admits hidden entries and folders besides the plain
    // files.
    int mask = 0;
    return TryStrToInt(AValue, mask) ? mask : faAnyFile;
}

// "*" and "?" without regard to case.
bool WildcardMatch(const QString& AName, const QString& APattern)
{
    // Walks both texts once and remembers just the latest "*". On a mismatch that star swallows
    // one character more and matching resumes behind it. "abcbd" against "*bd": the "b" at index 1
    // fits, "c" does not fit "d", the star grows to "abc", and then "bd" fits.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < AName.size()) {
        if (p < APattern.size() &&
            (APattern.at(p) == QLatin1Char('?') || APattern.at(p).toLower() == AName.at(n).toLower())) {
            ++n;
            ++p;
        } else if (p < APattern.size() && APattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over may stand for nothing, while other left-over characters
    // mean no match.
    while (p < APattern.size() && APattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == APattern.size();
}

// As on Windows, "x.*" also matches "x", so "*.*" matches every name.
bool MaskMatch(const QString& AName, const QString& APattern)
{
    if (WildcardMatch(AName, APattern))
        return true;
    // chopped(2) cuts the ".*": "*.*" becomes "*" and so matches "Makefile", which has no dot.
    return APattern.endsWith(QLatin1String(".*")) && WildcardMatch(AName, APattern.chopped(2));
}

// The entries of the folder part of APathMask whose names match its last
// part and whose attributes match AMask, sorted by name.
QFileInfoList FindEntries(const QString& APathMask, int AMask)
{
    const QString path = QyrScriptPath(APathMask);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString pattern = path.mid(slash + 1);
    QFileInfoList result;
    // An empty path or one ending in a slash has no name to look for and finds nothing, rather
    // than listing the folder.
    if (pattern.isEmpty())
        return result;
    const QDir dir(folder);
    // Hidden brings in the dot names, System the sockets, devices and broken links. Without these
    // flags MatchesAttributes would not see such entries, even for a mask that asks for them. A
    // folder that does not exist gives an empty list.
    const QFileInfoList all = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : all)
        if (MaskMatch(fi.fileName(), pattern) && MatchesAttributes(AttributesOf(fi), AMask))
            result.append(fi);
    return result;
}

QString WithSlash(const QString& AFolder)
{
    // An empty folder would become "/", the root. The callers here therefore rule out or replace
    // an empty folder first.
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

TDateTime LastWrite(const QFileInfo& AInfo)
{
    return DateTimeFromQDateTime(AInfo.lastModified());
}

// libzip, opened on the first #zip_create.
struct TZip
{
    // The pointer types come from zip.h, so calls are checked against the real signatures. The
    // pointers stay null until Lib has loaded the library; no call may go through them before
    // that.
    decltype(&zip_open) Open = nullptr;
    decltype(&zip_close) Close = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    decltype(&zip_strerror) StrError = nullptr;
    decltype(&zip_source_file) SourceFile = nullptr;
    decltype(&zip_source_free) SourceFree = nullptr;
    decltype(&zip_file_add) FileAdd = nullptr;
    decltype(&zip_file_set_encryption) FileSetEncryption = nullptr;
    decltype(&zip_error_init_with_code) ErrorInitWithCode = nullptr;
    decltype(&zip_error_strerror) ErrorStrError = nullptr;
    decltype(&zip_error_fini) ErrorFini = nullptr;
    // Pairs each exported name with the pointer it fills. A new libzip function needs both a field
    // above and a row here. Lib stands last because members are initialised in the order of
    // declaration, after the pointers have been set to null.
    TQyrDynLib Lib{QYR_LIBZIP_SONAME,
                   "the ZIP library",
                   {{"zip_open", Open},
                    {"zip_close", Close},
                    {"zip_discard", Discard},
                    {"zip_strerror", StrError},
                    {"zip_source_file", SourceFile},
                    {"zip_source_free", SourceFree},
                    {"zip_file_add", FileAdd},
                    {"zip_file_set_encryption", FileSetEncryption},
                    {"zip_error_init_with_code", ErrorInitWithCode},
                    {"zip_error_strerror", ErrorStrError},
                    {"zip_error_fini", ErrorFini}}};
};

TZip& Zip()
{
    // Built on the first call and shared from then on. This does not load the library; callers use
    // Lib.Load() for that.
    static TZip zip;
    return zip;
}

// zip_open reports a failure as a bare number, as there is no archive to ask for a text. The
// number is wrapped in a temporary zip_error_t, which owns the text: it must be copied before
// ErrorFini releases it. The library has to be loaded already.
QString ZipErrorText(int ACode)
{
    const TZip& lib = Zip();
    zip_error_t error;
    lib.ErrorInitWithCode(&error, ACode);
    const QString text = QString::fromLocal8Bit(lib.ErrorStrError(&error));
    lib.ErrorFini(&error);
    return text;
}

// The name a file gets inside an archive: its path below the base folder, else
// the relative name as given, else the bare file name. Never absolute and never
// climbing out with "..", so unpacking stays in the target folder.
QString ZipEntryName(const QString& AGiven, const QString& APath, const QString& ABase)
{
    // Refuses an empty name, "..", a leading "../" and an absolute path. A name such as "..data/x"
    // passes, since it merely begins with two dots.
    auto inside = [](const QString& ARel) {
        return !ARel.isEmpty() && ARel != QLatin1String("..") && !ARel.startsWith(QLatin1String("../")) &&
               QDir::isRelativePath(ARel);
    };
    if (!ABase.isEmpty()) {
        // With base /srv/out, /srv/out/a/b.txt becomes "a/b.txt". /srv/x.txt becomes "../x.txt",
        // which is refused here and goes on to the next choice.
        const QString rel = QDir(QDir(ABase).absolutePath()).relativeFilePath(QFileInfo(APath).absoluteFilePath());
        if (inside(rel))
            return rel;
    }
    if (QDir::isRelativePath(AGiven)) {
        // cleanPath resolves inner steps first: "a/../../x" turns into "../x", which the prefix
        // test can then recognise.
        const QString clean = QDir::cleanPath(AGiven);
        if (inside(clean))
            return clean;
    }
    // Two files from different folders may end up with the same bare name; KwZipCreate adds with
    // ZIP_FL_OVERWRITE, so the later one then replaces the earlier.
    return QFileInfo(APath).fileName();
}

// Copies ASource to ATarget, replacing it: the copy is written beside the
// target and renamed over it, so a failed copy leaves the old target intact.
bool CopyReplacing(const QString& ASource, const QString& ATarget)
{
    QFile source(ASource);
    if (!QFileInfo(ASource).isFile() || !source.open(QIODevice::ReadOnly))
        return false;
    // The part file has to lie in the target's folder, because rename cannot move a file across
    // file systems. On each failing return below, its destructor deletes it.
    QTemporaryFile part(ATarget + QStringLiteral(".part-XXXXXX"));
    if (!part.open())
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        // A write that takes fewer bytes than were read counts as a failure, so a full disk cannot
        // leave a shortened target.
        if (got < 0 || (got > 0 && part.write(buffer.constData(), got) != got))
            return false;
        if (got == 0)
            break;
    }
    // Bytes may still sit in Qt's buffer; a failure to write them has to show before the old
    // target is replaced.
    if (!part.flush())
        return false;
    // QTemporaryFile creates its file for the owner alone; without this line the copy would shut
    // out users who could read the source.
    part.setPermissions(source.permissions());
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // new name is taken.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(ATarget).constData()) != 0)
        return false;
    // The file now bears the target's name. The destructor must not go on to delete whatever may
    // have the temporary name by then.
    part.setAutoRemove(false);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Searching and waiting

void TQyrVarModule::KwFileSearch(int)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const int n = ParamIntegerReplaced(QStringLiteral("n"), 1);
    const QString fn = ParamStringReplaced(QStringLiteral("fn"), QString());
    const bool all = ParamBooleanReplaced(QStringLiteral("all"), false);
    const int mask = AttributeMask(ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("AnyFile")));
    const bool clr = ParamBooleanReplaced(QStringLiteral("clr"), true);

    TQyrStringList* list = GetTextStringList(n);
    // Cleared before the search, so a search without hits leaves an empty buffer; with clr off the
    // hits are added behind the old lines.
    if (clr)
        list->Clear();
    for (const QFileInfo& fi : FindEntries(fn, mask)) {
        if (!all) {
            AddTextLine(*list, fi.fileName());
            continue;
        }
        const int attributes = AttributesOf(fi);
        // What the system reports as a folder's size depends on the file system, so folders are
        // given as 0.
        const qint64 size = attributes & faDirectory ? 0 : fi.size();
        // One line per entry: name, time of the last change, size, attribute sum. A plain writable
        // file of 120 bytes ends in ";120;32".
        AddTextLine(*list, QStringLiteral("%1;%2;%3;%4")
                               .arg(fi.fileName(), FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), LastWrite(fi)))
                               .arg(size)
                               .arg(attributes));
    }
}

// Looks once at the start and then after each pause, until an entry matches or the time is used
// up. Only the pauses are counted, not the time the searches take. With the defaults, 15000 / 1000
// gives up to 15 pauses and 16 looks; with a time out of 0 there is a single look.
void TQyrVarModule::KwFileWait(int)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString fn = ParamStringReplaced(QStringLiteral("fn"), QString());
    const int mask = AttributeMask(ParamStringReplacedLower(QStringLiteral("y"), QStringLiteral("AnyFile")));
    int sleep = ParamIntegerReplaced(QStringLiteral("sleep"), 1000);
    int remaining = ParamIntegerReplaced(QStringLiteral("to"), 15000);
    const QString cmd = ParamStringReplaced(QStringLiteral("cmd"), QString());
    const QString cmdto = ParamStringReplaced(QStringLiteral("cmdto"), QString());
    // A pause of 0 or less would never use up the time out.
    if (sleep <= 0)
        sleep = 1000;

    bool found = !FindEntries(fn, mask).isEmpty();
    while (!found && remaining > 0) {
        Context().Sleep(sleep);
        // May drop below 0: a time out of 2500 with pauses of 1000 goes 1500, 500, -500, which
        // makes three pauses.
        remaining -= sleep;
        found = !FindEntries(fn, mask).isEmpty();
    }
    // One of the two commands runs at most; an empty one is skipped.
    if (found && !cmd.isEmpty())
        RunCommand(cmd);
    else if (!found && !cmdto.isEmpty())
        RunCommand(cmdto);
}

// ---------------------------------------------------------------------------
// File and folder operations

void TQyrVarModule::KwFileOp(int)
{
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString y = ParamStringReplacedLower(QStringLiteral("y"), QString());
    const QString fn = QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QString()));
    const QString on = QyrScriptPath(ParamStringReplaced(QStringLiteral("on"), QString()));

    // Stays false for an operation name not listed below, so the script gets "N".
    bool ok = false;
    const QFileInfo target(fn);
    if (fn.isEmpty()) {
        ok = false;
    } else if (y == QLatin1String("cd") || y == QLatin1String("createdir")) {
        // mkdir wants the parent folder to exist and fails when the folder is there already;
        // "forcedirectories" below creates the parents too and accepts an existing folder.
        ok = QDir().mkdir(fn);
    } else if (y == QLatin1String("rd") || y == QLatin1String("removedir")) {
        // Removes empty folders only. A link to a folder is refused, although isDir() is true for
        // it.
        ok = target.isDir() && !target.isSymLink() && QDir().rmdir(fn);
    } else if (y == QLatin1String("df") || y == QLatin1String("deletefile")) {
        ok = !target.isDir() && QFile::remove(fn);
    } else if (y == QLatin1String("rf") || y == QLatin1String("renamefile")) {
        // Here "on" is the old name and "fn" the new one. The new name must be free; isSymLink()
        // catches a broken link, for which exists() is false. A link to a folder goes through
        // QFile::rename, as the link is to be moved and not the folder behind it.
        const QFileInfo source(on);
        if (!on.isEmpty() && !target.exists() && !target.isSymLink())
            ok = source.isDir() && !source.isSymLink() ? QDir().rename(on, fn) : QFile::rename(on, fn);
    } else if (y == QLatin1String("cf") || y == QLatin1String("copyfile") || y == QLatin1String("filecopy")) {
        ok = !target.isDir() && CopyReplacing(on, fn);
    } else if (y == QLatin1String("fd") || y == QLatin1String("forcedirectories")) {
        ok = QDir().mkpath(fn);
    }
    // A failed operation is answered with "N" and raises no error in this method; the script has
    // to look at the answer.
    ExecInter()->SetVarOrValue(QStringLiteral("n"), ok ? QStringLiteral("Y") : QStringLiteral("N"));
}

// Creates the folder with its missing parents and accepts one that exists already. An empty name
// is just a warning, while a folder that cannot be created is an error.
void TQyrVarModule::KwDirForce(int)
{
    const QString n = Trim(QyrScriptPath(ParamStringReplaced(QStringLiteral("n"), QString())));
    if (n.isEmpty()) {
        Log(sW, QStringLiteral("ForceDir not executed, dir name empty"));
        return;
    }
    if (!QDir().mkpath(n))
        Fail(QStringLiteral("#dir_force - cannot create folder: ") + n);
}

// Runs cmd once for each file of dn that matches fn, with the file's path in variable n. Through
// variable ndone the command can report a verdict, which decides whether the file then moves to
// the done folder, to the error folder or stays.
void TQyrVarModule::KwDirProc(int)
{
    QString dn = Trim(QyrScriptPath(ParamStringReplaced(QStringLiteral("dn"), QString())));
    const QString mask = Trim(QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QStringLiteral("*"))));
    const QString done = Trim(QyrScriptPath(ParamStringReplaced(QStringLiteral("done"), QString())));
    const QString error = Trim(QyrScriptPath(ParamStringReplaced(QStringLiteral("error"), QString())));
    const QString n = ParamStringReplaced(QStringLiteral("n"), QStringLiteral("dir_proc"));
    const QString ndone = ParamStringReplaced(QStringLiteral("ndone"), QString());
    // Read with ParamString, unlike the parameters above: variable n gets its value only inside
    // the loop, so nothing may be replaced in the command at this point.
    const QString cmd = ParamString(QStringLiteral("cmd"), QString());
    if (dn.isEmpty())
        Fail(QStringLiteral("#procdir - param dn empty"));
    dn = WithSlash(dn);

    // Variables go to the interpreter when there is one, else to the module. getVar must choose
    // the same way, or a verdict set by the command would not be found.
    auto setVar = [this](const QString& AName, const QString& AValue) {
        if (FInter)
            FInter->SetVariable(AName, AValue);
        else
            SetVariable(AName, AValue);
    };
    auto getVar = [this](const QString& AName) {
        QString v;
        if (FInter)
            v = FInter->GetVariable(AName);
        else
            GetVariable(AName, v);
        return v;
    };
    // Files are never overwritten: one already in the target folder keeps
    // the processed file where it is.
    auto moveInto = [this](const QString& AFile, const QString& AFolder) {
        const QString target = WithSlash(AFolder) + QFileInfo(AFile).fileName();
        const QFileInfo ti(target);
        // exists() is false for a broken link, so isSymLink() is asked as well; either one means
        // the name is taken.
        if (ti.exists() || ti.isSymLink()) {
            Log(sW, QStringLiteral("#dir_proc - %1 exists already, %2 left in place").arg(target, AFile));
            return;
        }
        if (!QFile::rename(AFile, target))
            Log(sW, QStringLiteral("#dir_proc - cannot move %1 to %2, left in place").arg(AFile, AFolder));
    };

    // The list is complete before the first command runs, so files which a command creates are not
    // processed in the same run.
    const QFileInfoList files = mask.isEmpty() ? QFileInfoList() : FindEntries(dn + mask, faAnyFile);
    for (const QFileInfo& fi : files) {
        if (fi.isDir())
            continue;
        const QString file = dn + fi.fileName();
        bool isDone = true;
        // Preset before each command: a command that reports nothing counts as done, and the
        // verdict of the previous file cannot carry over.
        if (!ndone.isEmpty())
            setVar(ndone, QStringLiteral("Y"));
        setVar(n, file);
        RunCommand(cmd);
        const QString verdict = ndone.isEmpty() ? QString() : getVar(ndone);
        if (!ndone.isEmpty())
            isDone = IsTrueText(verdict);
        // A fresh QFileInfo, because fi may still hold what was true before the command ran.
        const QFileInfo now(file);
        if (!now.exists() && !now.isSymLink())
            continue;  // the command moved or deleted it itself
        // Without ndone each file counts as done. With it, a true verdict moves the file to done
        // and "E" in either case moves it to error; with another verdict, such as "N", or without
        // the fitting folder, the file stays.
        if (!done.isEmpty() && QFileInfo(done).isDir() && isDone)
            moveInto(file, done);
        else if (!error.isEmpty() && QFileInfo(error).isDir() && UpperCase(Trim(verdict)) == QLatin1String("E"))
            moveInto(file, error);
    }
}

// ---------------------------------------------------------------------------
// Opening files and batch files

void TQyrVarModule::OpenWithShell(const QString& APath)
{
    Context().UserInterface().OpenDocument(APath);
}

void TQyrVarModule::KwOpenFile(int)
{
    const QString fn = QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QString()));
    if (fn.isEmpty())
        Fail(QStringLiteral("#openfile, fn: ") + fn);
    OpenWithShell(fn);
}

// Writes the lines of text buffer n to a script file and starts it detached: the method does not
// wait, and the exit code of the batch is not seen here.
void TQyrVarModule::KwBatchExec(int)
{
    const int n = ParamInteger(QStringLiteral("n"), 0);
    const bool clr = ParamBooleanReplaced(QStringLiteral("clr"), true);
    TQyrStringList* list = GetTextStringList(n);

    // One file per run, so workers running at the same time never run each
    // other's batch; the shell removes it when the batch has ended.
    QString folder = FInter ? QyrScriptPath(FInter->NeedInfo(QStringLiteral("usrroot"), QString())) : QString();
    // Reached without an interpreter too; the system's temporary folder then takes the file.
    if (Trim(folder).isEmpty())
        folder = QDir::tempPath();
    QTemporaryFile file(WithSlash(folder) + QStringLiteral("qyr-batch-XXXXXX.sh"));
    // The shell still needs the file after this method has returned, so the destructor must not
    // delete it. In return, the failing paths below have to remove it themselves.
    file.setAutoRemove(false);
    if (!file.open())
        Fail(QStringLiteral("#batchexec - cannot create the batch file in %1: %2").arg(folder, file.errorString()));
    QByteArray script;
    for (const QString& line : *list)
        script += line.toUtf8() + '\n';
    const QString path = file.fileName();
    if (file.write(script) != script.size() || !file.flush()) {
        // Taken before remove(), which may replace the error text.
        const QString reason = file.errorString();
        file.remove();
        Fail(QStringLiteral("#batchexec - cannot write %1: %2").arg(path, reason));
    }
    file.close();

    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // "qyr-batch" fills $0, so the path arrives as $1 and needs no quoting of its own, even with
    // blanks in it. The exit code is saved in rc because rm would overwrite it.
    process.setArguments({QStringLiteral("-c"), QStringLiteral("/bin/sh \"$1\"; rc=$?; rm -f -- \"$1\"; exit $rc"),
                          QStringLiteral("qyr-batch"), path});
    // The batch outlives the call; it must neither read this program's input nor write to its
    // output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        QFile::remove(path);
        Fail(QStringLiteral("#batchexec - cannot start /bin/sh: ") + process.errorString());
    }
    // Reached only when the shell has started, so a failed start leaves the lines in the buffer
    // for another try.
    if (clr)
        GetTextStringList(n)->Clear();
}

// ---------------------------------------------------------------------------
// ZIP archives

void TQyrVarModule::KwZipCreate(int)
{
    // First collects the files that exist, then opens the archive and adds them one by one. The
    // data is read and written when the archive is closed.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const QString base = Trim(QyrScriptPath(ParamStringReplaced(QStringLiteral("dir"), QString())));
    const QString fn = QyrScriptPath(ParamStringReplaced(QStringLiteral("fn"), QString()));
    const bool pwc = ParamBooleanReplaced(QStringLiteral("pwc"), false);
    QString pw = ParamStringReplaced(QStringLiteral("pw"), QString());
    const int listNo = ParamIntegerReplaced(QStringLiteral("list"), 0);
    const int cnt = ParamIntegerReplaced(QStringLiteral("cnt"), 0);
    if (fn.isEmpty())
        Fail(QStringLiteral("#zip_create - no FileName (fn)"));
    if (pwc) {
        try {
            pw = DecipherSecret(pw);
        } catch (const EQyrError& e) {
            Fail(QStringLiteral("#zip_create - password (pw) cannot be deciphered: ") + e.message());
        }
    }
    // A password of blanks alone counts as no password.
    const bool encrypt = !Trim(pw).isEmpty();

    // The files, as given, and where they are found.
    struct TMember
    {
        QString Given;
        QString Path;
    };
    QList<TMember> members;
    // Tries the name as given first and then, if it is relative, below the base folder. Names that
    // lead to no file, folders included, are dropped without a message.
    auto consider = [&](const QString& AName) {
        const QString given = QyrScriptPath(AName);
        if (Trim(given).isEmpty())
            return;
        if (QFileInfo(given).isFile())
            members.append({given, given});
        else if (!base.isEmpty() && QDir::isRelativePath(given) && QFileInfo(WithSlash(base) + given).isFile())
            members.append({given, WithSlash(base) + given});
    };
    // A list number above 0 wins; fn1 to fn<cnt> are then not looked at.
    if (listNo > 0) {
        for (const QString& line : *GetTextStringList(listNo))
            consider(line);
    } else {
        for (int k = 1; k <= cnt; ++k)
            consider(ParamStringReplaced(QStringLiteral("fn%1").arg(k), QString()));
    }

    TZip& zip = Zip();
    if (!zip.Lib.Load())
        Fail(QStringLiteral("#zip_create - ") + zip.Lib.Error());
    const TZip& lib = zip;
    int code = 0;
    // ZIP_TRUNCATE makes libzip treat an existing archive as empty. On disk it stays as it is
    // until the archive is closed.
    zip_t* za = lib.Open(QFile::encodeName(fn).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        Fail(QStringLiteral("#zip_create - cannot create %1: %2").arg(fn, ZipErrorText(code)));
    QByteArray password = pw.toUtf8();
    // For failures while za is open. Discard frees za, so it must not run twice nor after a
    // successful Close.
    auto discard = [&] {
        lib.Discard(za);
        password.fill('\0');
    };

    QStringList unreadable;
    int added = 0;
    for (const TMember& m : members) {
        // libzip reads the files only when it writes the archive, where one
        // unreadable file would fail the whole archive; so each is tried first.
        QFile probe(m.Path);
        char first = 0;
        // One byte is read as well, since a file may open and still fail to read. An empty file
        // gives 0 and passes.
        if (!probe.open(QIODevice::ReadOnly) || probe.read(&first, 1) < 0) {
            unreadable << m.Given + QStringLiteral(" (") + probe.errorString() + QLatin1Char(')');
            continue;
        }
        probe.close();
        // Start 0 and length 0 stand for the whole file.
        zip_source_t* source = lib.SourceFile(za, QFile::encodeName(m.Path).constData(), 0, 0);
        if (!source) {
            unreadable << m.Given + QStringLiteral(" (") + QString::fromLocal8Bit(lib.StrError(za)) + QLatin1Char(')');
            continue;
        }
        const QByteArray name = ZipEntryName(m.Given, m.Path, base).toUtf8();
        const zip_int64_t index = lib.FileAdd(za, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when FileAdd succeeds; after a failure it is
            // still ours to free.
            lib.SourceFree(source);
            unreadable << m.Given + QStringLiteral(" (") + QString::fromLocal8Bit(lib.StrError(za)) + QLatin1Char(')');
            continue;
        }
        // An entry that cannot be protected is never written unprotected.
        if (encrypt &&
            lib.FileSetEncryption(za, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.constData()) < 0) {
            // The text belongs to za and has to be copied before discard() frees it.
            const QString reason = QString::fromLocal8Bit(lib.StrError(za));
            discard();
            Fail(QStringLiteral("#zip_create - cannot protect %1 with the password: %2").arg(m.Given, reason));
        }
        ++added;
    }

    if (added == 0) {
        // libzip writes no file for an archive without entries.
        lib.Discard(za);
        password.fill('\0');
        try {
            // Four signature bytes and 18 zero bytes, 22 in all, form the end record of a ZIP
            // file; alone they make a valid empty archive.
            WriteFileBytes(fn, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        } catch (const EQyrError& e) {
            Fail(QStringLiteral("#zip_create - ") + e.message());
        }
        Log(sW, QStringLiteral("#zip_create - no file added to ") + fn);
    } else if (lib.Close(za) < 0) {
        // After a failed Close the archive is still open: its error can be read, and discard() has
        // to free it.
        const QString reason = QString::fromLocal8Bit(lib.StrError(za));
        discard();
        Fail(QStringLiteral("#zip_create - cannot write %1: %2").arg(fn, reason));
    } else {
        password.fill('\0');
    }
    // Raised only now, so the readable files are in the finished archive although the script gets
    // an error.
    if (!unreadable.isEmpty())
        Fail(QStringLiteral("#zip_create - %1 written without these files: %2")
                 .arg(fn, unreadable.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------------------
// Functions

QString TQyrVarModule::FnFileInfo(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 2)
        Fail(QStringLiteral("$FILEINFO needs at least two Parameters"));
    const QFileInfo fi(QyrScriptPath(AParams.at(0)));
    // Folders and missing files count as not existing: their size is 0, their dates are empty and
    // "exists" gives "N".
    const bool exists = fi.isFile();
    const QString what = LowerCase(AParams.at(1));
    const qint64 size = exists ? fi.size() : 0;
    const QString thousands = QStringLiteral("###,###,###,##0");
    if (what == QLatin1String("size"))
        return QString::number(size);
    if (what == QLatin1String("size_point"))
        return FormatFloat(thousands, static_cast<double>(size));
    if (what == QLatin1String("size_kb"))
        return FormatFloat(thousands, static_cast<double>(size) / 1024.0) + QStringLiteral(" kB");
    // Picks the unit by size: up to 1023 plain bytes, up to 1048575 kB, up to 1073741823 MB,
    // beyond that GB. 1536 bytes are shown as one and a half kB.
    if (what == QLatin1String("size_auto")) {
        const double s = static_cast<double>(size);
        if (size < 1024)
            return QString::number(size) + QStringLiteral(" Byte");
        if (size <= 1048575)
            return FormatFloat(QStringLiteral("0.00"), s / 1024.0) + QStringLiteral(" kB");
        if (size > 1073741823)
            return FormatFloat(QStringLiteral("0.00"), s / 1073741824.0) + QStringLiteral(" GB");
        return FormatFloat(QStringLiteral("0.00"), s / 1048576.0) + QStringLiteral(" MB");
    }
    // In these pictures "mm" is the month and "nn" the minute.
    static const struct {
        const char* What;
        const char* Picture;
    } dates[] = {{"date", "dd.mm.yyyy"},
                 {"date_yyyy", "yyyymmdd"},
                 {"datetime", "dd.mm.yyyy hh:nn:ss"},
                 {"datetime_yyyy", "yyyymmddhhnnss"}};
    for (const auto& d : dates)
        if (what == QLatin1String(d.What))
            return exists ? FormatDateTime(QLatin1String(d.Picture), LastWrite(fi)) : QString();
    if (what == QLatin1String("exists"))
        return exists ? QStringLiteral("Y") : QStringLiteral("N");
    return QString();
}

QString TQyrVarModule::FnFileDialog(const QString&, const QStringList& AParams)
{
    const bool save = SameText(AParams.at(0), QStringLiteral("SAVE"));
    const QString filter = AParams.size() > 1 ? AParams.at(1) : QString();
    const QString ext = AParams.size() > 2 ? AParams.at(2) : QString();
    IQyrUserInterface& ui = Context().UserInterface();
    // Answers like a dialog the user has cancelled, so a script running without a user does not
    // wait for one.
    if (!ui.Interactive()) {
        Log(sW, QStringLiteral("$FILEDIALOG - no dialog can be shown here, answered as cancelled"));
        return QStringLiteral("abort");
    }
    TQyrFileDialogRequest request;
    request.Save = save;
    request.Filter = filter;
    request.DefaultExt = ext;
    const QString file = ui.AskFileName(request);
    if (file.isEmpty())
        return QStringLiteral("abort");
    return QyrScriptPath(file);
}

QString TQyrVarModule::FnDir(const QString&, const QStringList& AParams)
{
    const QString path = FolderByName(AParams.at(0));
    // An unknown name or a folder that does not exist here gives "/" from
    // FolderByName; scripts must never end up writing into the root.
    if (path.isEmpty() || path == QLatin1String("/")) {
        Log(sW, QStringLiteral("$DIR - unknown folder name or no such folder here: ") + AParams.at(0));
        return QString();
    }
    return path;
}
