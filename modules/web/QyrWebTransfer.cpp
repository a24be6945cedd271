/*
 * Runs the FTP and SFTP keywords of script lines, and their list and size functions, over one
 * client object per protocol. A connect keyword reads the settings from the line and opens the
 * session; later operations fetch the client through Ftp() or Sftp(), which fail the line when no
 * session is open. Remote names are checked for line breaks before they reach a client, and client
 * errors become failures of the line, mostly through Guard. Relative FTP names are resolved here
 * against FFtpFolder, which connect sets and #ftp_chgdir moves, while SFTP names go to the client
 * as given. Listings pass through PlainEntries, so that a script does not receive names that would
 * lead out of a folder.
 */
#include "modules/web/QyrWebTransfer.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "base/QyrProgramFolder.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "modules/web/QyrWebModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Severity of the log lines that report something without failing the script line.
const QString sW = QStringLiteral("W");

// Ends each entry with a line break, the last one too, so two entries give two breaks and an empty
// list gives an empty text.
QString Lines(const QStringList& ALines)
{
    QString out;
    for (const QString& l : ALines)
        out += l + CrLf();
    return out;
}

// Turns backslashes into slashes, which Qt accepts as separator on every platform: "out\a.txt"
// becomes "out/a.txt". The replacement works in place, hence the copy of the constant argument.
QString LocalName(const QString& AName)
{
    return QString(AName).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A plain file name: no folder part, not "." or "..", no control characters.
bool IsPlainFileName(const QString& AName)
{
    // Both kinds of slash are refused whatever the platform, since a name from a server may later
    // be used on a system that separates folders with either. An empty name is not plain;
    // PlainEntries tests for it beforehand because there it means that no name was found.
    if (AName.isEmpty() || AName == u"." || AName == u".." || AName.contains(QLatin1Char('/')) ||
        AName.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : AName)
        if (c.unicode() < 32)
            return false;
    return true;
}

// The name in a detailed FTP listing line, in the Unix "ls -l" form or the
// DOS form; empty when the line has neither.
QString FtpDetailName(const QString& ALine)
{
    // Type letter and nine permission characters, then seven fields (links, owner, group, size,
    // month, day, time or year), one blank and the name. Because the fields are counted, blanks
    // inside the name survive: "-rw-r--r-- 1 u g 12 Jan 5 10:00 my file.txt" gives "my file.txt".
    static const QRegularExpression unixForm(
        QStringLiteral("^[-dlbcps][^\\s]{9}\\S*(?:\\s+\\S+){7}\\s(.*)$"));
    // Date, time, then <DIR> or a size, then the name: "01-31-24 10:15AM <DIR> docs" gives "docs".
    static const QRegularExpression dosForm(
        QStringLiteral("^\\d\\d-\\d\\d-\\d{2,4}\\s+\\d{1,2}:\\d\\d(?:[AaPp][Mm])?\\s+(?:<DIR>|\\d+)\\s+(.*)$"));
    QRegularExpressionMatch m = unixForm.match(ALine);
    if (m.hasMatch()) {
        QString name = m.captured(1).trimmed();
        // A symbolic link is listed with its target, and only the part before the arrow is the
        // name: "cur -> v2" has the arrow at 3 and is cut to "cur". Without this a target
        // containing a slash would get the link left out of the listing.
        if (ALine.startsWith(QLatin1Char('l'))) {
            const int arrow = name.indexOf(QStringLiteral(" -> "));
            if (arrow > 0)
                name.truncate(arrow);
        }
        return name;
    }
    m = dosForm.match(ALine);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

}  // namespace

// Filters a listing by name but returns the entries, so AEntries and ANames must run in parallel:
// ANames[i] is the name found in AEntries[i]. For a plain list both hold the same texts; for a
// detailed one the entry is the whole line.
QStringList TQyrWebTransfer::PlainEntries(const QString& AKeyword, const QStringList& AEntries,
                                          const QStringList& ANames)
{
    QStringList out;
    for (int i = 0; i < AEntries.size(); ++i) {
        // value() yields an empty text past the end of ANames. An empty name keeps its entry, so
        // lines without a recognised name, such as the "total 12" heading of a Unix listing, stay
        // in the result.
        const QString name = ANames.value(i);
        if (name.isEmpty() || IsPlainFileName(name)) {
            // "." and ".." are ordinary parts of a listing and are dropped silently; any other
            // name that is not plain, such as "../x", is dropped with a warning.
            out << AEntries[i];
        } else if (name != u"." && name != u"..") {
            // Control characters become "?" in the logged copy, so a name sent by the server
            // cannot break the log line or add one.
            QString shown = name;
            for (QChar& c : shown)
                if (c.unicode() < 32)
                    c = QLatin1Char('?');
            M.Log(sW, AKeyword + QStringLiteral(" - listed name left out, it is no plain file name: ") + shown);
        }
    }
    return out;
}

// Keeps a reference, not a copy: parameters, logging and failing all go through the module, which
// owns this object and therefore has to outlive it.
TQyrWebTransfer::TQyrWebTransfer(TQyrWebModule& AModule) : M(AModule) {}

TQyrWebTransfer::~TQyrWebTransfer() = default;

// Runs AWork at once and turns a client error into a failed line that begins with the keyword.
// Being a template defined here, it can be instantiated only by code in this source file.
template <class F>
void TQyrWebTransfer::Guard(const QString& AKeyword, F&& AWork)
{
    try {
        AWork();
    } catch (const EQyrLimitError&) {
        // Passed on with its own type. This handler has to stay before the general one, because
        // C++ takes the first handler that matches.
        throw;
    } catch (const EQyrError& e) {
        M.Fail(AKeyword + QStringLiteral(" - ") + e.message());
    }
}

// Reads a remote name from parameter AParam with functions replaced, and fails the line when
// PathFault objects. FTP commands are lines of text, so a line break inside a name would end the
// command and start another. The message names the parameter, not its value.
QString TQyrWebTransfer::Remote(const QString& AKeyword, const QString& AParam)
{
    const QString name = M.ParamStringReplaced(AParam, QString());
    if (!TQyrFtpClient::PathFault(name).isEmpty())
        M.Fail(AKeyword + QStringLiteral(" - line break in %1 refused").arg(AParam));
    return name;
}

// ===========================================================================
// FTP

TQyrFtpClient& TQyrWebTransfer::Ftp(const QString& AKeyword)
{
    // A client object alone is not enough: it stays in place after #ftp_disconnect, so the
    // connection is asked for as well. Fail does not return, which makes the dereference below
    // valid.
    if (!FFtpClient || !FFtpClient->Connected())
        M.Fail(AKeyword + QStringLiteral(" - no FTP connection: #ftp_connect must come first"));
    return *FFtpClient;
}

// Makes an absolute server path. With FFtpFolder "/home/u", the name "a\b.txt" gives
// "/home/u/a/b.txt", ".." gives "/home", "/pub/x" stays as it is, and an empty name gives the
// folder itself.
QString TQyrWebTransfer::FtpPath(const QString& AName) const
{
    const QString name = QString(AName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = name.startsWith(QLatin1Char('/')) ? name : FFtpFolder + QLatin1Char('/') + name;
    return QDir::cleanPath(path);
}

// "$F()" passes one empty argument: that is no argument either.
static bool NoArguments(const QStringList& AParams)
{
    return AParams.isEmpty() || (AParams.size() == 1 && AParams[0].isEmpty());
}

void TQyrWebTransfer::KwFtpConnect()
{
    const QString keyword = QStringLiteral("#ftp_connect");
    if (!FFtpClient)
        FFtpClient = std::make_unique<TQyrFtpClient>();
    // Closed before the parameters are read, so when this line fails no later keyword can go on
    // working with the previous server.
    FFtpClient->Disconnect();
    TQyrFtpSettings s;
    s.Host = M.ParamStringReplaced(QStringLiteral("host"), QString()).trimmed();
    s.Port = M.ParamIntegerReplaced(QStringLiteral("prt"), 21);
    static const TQyrTable<TQyrTlsMode> modes = {
        {"disable", false, nullptr, TQyrTlsMode::Disable},
        {"implicit", false, nullptr, TQyrTlsMode::Implicit},
        {"require", false, nullptr, TQyrTlsMode::RequireExplicit},
    };
    // No entry is found for an empty or unknown y; the mode is then AllowExplicit, which leaves it
    // to the server whether TLS is used.
    const TQyrTlsMode* mode = modes.FindHandler(M.ParamStringReplacedLower(QStringLiteral("y"), QString()));
    s.Tls = mode ? *mode : TQyrTlsMode::AllowExplicit;
    s.ProtectData = M.ParamBooleanReplaced(QStringLiteral("crpt"), true);
    // The password is deciphered only with pwc=Y; otherwise the parameter is taken as the plain
    // password.
    s.Password = M.ParamStringReplaced(QStringLiteral("pw"), QString());
    if (M.ParamBooleanReplaced(QStringLiteral("pwc"), false))
        s.Password = DecipherSecret(s.Password);
    s.User = M.ParamStringReplaced(QStringLiteral("usr"), QString());
    s.Passive = M.ParamBooleanReplaced(QStringLiteral("up"), false);
    // isc holds for this connect only, never for the next one.
    s.IgnoreServerCertificate = M.ParamBooleanReplaced(QStringLiteral("isc"), false);
    s.TimeoutSec = M.ParamIntegerReplaced(QStringLiteral("to"), 15);
    if (s.Host.isEmpty() || s.Host.contains(QLatin1Char('/')) || !TQyrFtpClient::PathFault(s.Host).isEmpty())
        M.Fail(keyword + QStringLiteral(" - host must be a server name: ") + s.Host);
    // User and password are sent as command lines of their own, so the rule against line breaks
    // holds for them too. The message leaves both values out.
    if (!TQyrFtpClient::PathFault(s.User).isEmpty() || !TQyrFtpClient::PathFault(s.Password).isEmpty())
        M.Fail(keyword + QStringLiteral(" - line break in usr or pw refused"));
    // With TLS disabled there is no certificate to check, so isc=Y then needs no warning.
    if (s.IgnoreServerCertificate && s.Tls != TQyrTlsMode::Disable)
        M.Log(sW, keyword + QStringLiteral(" - server certificate not checked (isc=Y) for host ") + s.Host);
    Guard(keyword, [&] { FFtpClient->Connect(s); });
    // Known only after connecting, hence the warning here and not with the other checks.
    if (FFtpClient->PassiveForced())
        M.Log(sW, keyword + QStringLiteral(" - active mode (up=N) cannot protect the data channel with this curl "
                                           "library; passive mode used for host ") + s.Host);
    // Relative names start from the folder the server put the session in, until #ftp_chgdir sets
    // another.
    FFtpFolder = FFtpClient->EntryPath();
}

void TQyrWebTransfer::KwFtpDisconnect()
{
    if (FFtpClient)
        FFtpClient->Disconnect();
}

// Src is a local name and dst a remote one, the reverse of #ftp_download; only the remote one goes
// through Remote() and FtpPath().
void TQyrWebTransfer::KwFtpUpload()
{
    const QString keyword = QStringLiteral("#ftp_upload");
    TQyrFtpClient& ftp = Ftp(keyword);
    const QString src = LocalName(M.ParamStringReplaced(QStringLiteral("src"), QString()));
    const QString dst = Remote(keyword, QStringLiteral("dst"));
    Guard(keyword, [&] { ftp.Upload(src, FtpPath(dst)); });
}

void TQyrWebTransfer::KwFtpDownload()
{
    const QString keyword = QStringLiteral("#ftp_download");
    TQyrFtpClient& ftp = Ftp(keyword);
    const QString src = Remote(keyword, QStringLiteral("src"));
    const QString dst = LocalName(M.ParamStringReplaced(QStringLiteral("dst"), QString()));
    // With ie=Y a local file that already exists counts as done and nothing is transferred. The
    // connection and src have been checked by then, so the line can still fail for those.
    if (M.ParamBooleanReplaced(QStringLiteral("ie"), false) && QFileInfo::exists(dst))
        return;
    Guard(keyword, [&] { ftp.Download(FtpPath(src), dst); });
}

void TQyrWebTransfer::KwFtpRename()
{
    const QString keyword = QStringLiteral("#ftp_rename");
    TQyrFtpClient& ftp = Ftp(keyword);
    const QString src = FtpPath(Remote(keyword, QStringLiteral("src")));
    const QString dst = FtpPath(Remote(keyword, QStringLiteral("dst")));
    // FTP renames with a pair of commands, and RNTO must directly follow RNFR. Both go out in one
    // Commands call so that nothing gets between them.
    Guard(keyword, [&] { ftp.Commands({QStringLiteral("RNFR ") + src, QStringLiteral("RNTO ") + dst}); });
}

void TQyrWebTransfer::KwFtpDelete()
{
    const QString keyword = QStringLiteral("#ftp_delete");
    TQyrFtpClient& ftp = Ftp(keyword);
    // DELE gets an absolute path, as do MKD and RMD below, so the result depends on FFtpFolder and
    // not on the folder the server considers current.
    const QString fn = FtpPath(Remote(keyword, QStringLiteral("fn")));
    Guard(keyword, [&] { ftp.Commands({QStringLiteral("DELE ") + fn}); });
}

void TQyrWebTransfer::KwFtpMkdir()
{
    const QString keyword = QStringLiteral("#ftp_mkdir");
    TQyrFtpClient& ftp = Ftp(keyword);
    const QString n = FtpPath(Remote(keyword, QStringLiteral("n")));
    Guard(keyword, [&] { ftp.Commands({QStringLiteral("MKD ") + n}); });
}

void TQyrWebTransfer::KwFtpRemdir()
{
    const QString keyword = QStringLiteral("#ftp_remdir");
    TQyrFtpClient& ftp = Ftp(keyword);
    const QString n = FtpPath(Remote(keyword, QStringLiteral("n")));
    Guard(keyword, [&] { ftp.Commands({QStringLiteral("RMD ") + n}); });
}

void TQyrWebTransfer::KwFtpChgdir()
{
    const QString keyword = QStringLiteral("#ftp_chgdir");
    TQyrFtpClient& ftp = Ftp(keyword);
    const bool up = M.ParamStringLower(QStringLiteral("y"), QString()) == u"up";
    // With y=up the parent is worked out from FFtpFolder: "/home/u/in" becomes "/home/u", and n is
    // not read.
    const QString folder = up ? FtpPath(QStringLiteral("..")) : FtpPath(Remote(keyword, QStringLiteral("n")));
    // The server says whether the folder exists; the module keeps it.
    Guard(keyword, [&] { ftp.Commands({QStringLiteral("CWD ") + folder}); });
    // Reached only when the server accepted CWD, since Guard leaves by an exception otherwise.
    // After a refusal the old folder stays in force.
    FFtpFolder = folder;
}

QString TQyrWebTransfer::FtpList(const QStringList& AParams)
{
    // Tested before Ftp(), so a call without arguments gets this text even when no connection is
    // open. An empty first argument followed by a second passes the test, and FtpPath then yields
    // the current folder.
    if (NoArguments(AParams))
        return QStringLiteral("param 1 missing");
    const QString keyword = QStringLiteral("$FTP_LIST");
    TQyrFtpClient& ftp = Ftp(keyword);
    const QString folder = AParams[0].toLower();
    if (!TQyrFtpClient::PathFault(folder).isEmpty())
        M.Fail(keyword + QStringLiteral(" - line break in the folder name refused"));
    const QString how = AParams.value(1).toLower();
    const bool details = how == u"det" || how == u"details";
    QByteArray listing;
    Guard(keyword, [&] { listing = ftp.List(FtpPath(folder), details); });
    QStringList lines;
    QStringList names;
    // Servers end lines with CR LF or LF alone: the split takes the LF, the next step a remaining
    // CR. The empty piece after the last LF is skipped.
    for (const QByteArray& l : listing.split('\n')) {
        const QByteArray t = l.endsWith('\r') ? l.chopped(1) : l;
        if (t.isEmpty())
            continue;
        lines << QString::fromUtf8(t);
        // Keeps names in step with lines. In a detailed listing the name is picked out of the
        // line; in a plain one the line is the name.
        names << (details ? FtpDetailName(lines.last()) : lines.last());
    }
    return Lines(PlainEntries(keyword, lines, names));
}

// Answers "-1" without arguments, before a connection is asked for. A failing size request fails
// the line instead of returning -1.
QString TQyrWebTransfer::FtpSize(const QStringList& AParams)
{
    if (NoArguments(AParams))
        return QStringLiteral("-1");
    const QString keyword = QStringLiteral("$FTP_SIZE");
    TQyrFtpClient& ftp = Ftp(keyword);
    if (!TQyrFtpClient::PathFault(AParams[0]).isEmpty())
        M.Fail(keyword + QStringLiteral(" - line break in the file name refused"));
    qint64 size = -1;
    Guard(keyword, [&] { size = ftp.Size(FtpPath(AParams[0])); });
    return QString::number(size);
}

// ===========================================================================
// SFTP

QString TQyrWebTransfer::KeyExchangeList(const QString& AKea)
{
    // In SSH the order of the client's list is its order of preference, and the first method the
    // server also offers is used.
    static const QStringList standard = {
        QStringLiteral("curve25519-sha256"),          QStringLiteral("curve25519-sha256@libssh.org"),
        QStringLiteral("ecdh-sha2-nistp521"),         QStringLiteral("ecdh-sha2-nistp384"),
        QStringLiteral("ecdh-sha2-nistp256"),         QStringLiteral("diffie-hellman-group-exchange-sha256"),
        QStringLiteral("diffie-hellman-group16-sha512"), QStringLiteral("diffie-hellman-group18-sha512"),
        QStringLiteral("diffie-hellman-group14-sha256")};
    static const QStringList legacy = {QStringLiteral("diffie-hellman-group14-sha1"),
                                       QStringLiteral("diffie-hellman-group1-sha1"),
                                       QStringLiteral("diffie-hellman-group-exchange-sha1")};
    const QString kea = AKea.toLower();
    if (kea == u"standard")
        return standard.join(QLatin1Char(','));
    // The SHA-1 methods come after the standard ones, so they are chosen only for a server that
    // shares none of the earlier entries.
    if (kea == u"all")
        return (standard + legacy).join(QLatin1Char(','));
    // Any other value is taken as a ready list and returned as written, not in the lower case used
    // for the comparison.
    return AKea;
}

// Folder of the private keys and the stored server keys: "key" under the data root, or under the
// program folder when there is no data object, unless KeyFolder in section SFTP of the ini names
// another.
QString TQyrWebTransfer::KeyFolder() const
{
    const TdataMain* data = M.Data();
    QString folder = (data ? data->Root() : QyrProgramFolder()) + QStringLiteral("key");
    if (data && data->Ini())
        folder = data->Ini()->ReadString(QStringLiteral("SFTP"), QStringLiteral("KeyFolder"), folder).trimmed();
    // Callers append a slash and a file name, so trailing slashes go: "/srv/key//" becomes
    // "/srv/key". The size test keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// The SFTP counterpart of Ftp(): the client object survives #sftp_disconnect, so Active() decides.
TQyrSftpClient& TQyrWebTransfer::Sftp(const QString& AKeyword)
{
    if (!FSFtpClient || !FSFtpClient->Active())
        M.Fail(AKeyword + QStringLiteral(" - no SFTP session: #sftp_connect must come first"));
    return *FSFtpClient;
}

// Called back by the client during Connect to accept or refuse the server's key. It goes from av=Y
// to the stored key and then to the user. Each refusal leaves its reason in FKeyVerdict, which
// KwSftpConnect reports instead of the client's own message.
bool TQyrWebTransfer::CheckServerKey(const TQyrSshServerKey& AKey)
{
    const QString host = FSshSettings.Host;
    const QString print = QStringLiteral("%1 %2 (%3)").arg(AKey.Type, AKey.Md5, AKey.Sha256);
    // With av=Y the key folder is neither read nor written, so a key accepted this way is not
    // remembered. A later connect without av=Y decides as if this one had not happened.
    if (FSFtpConnectAlwaysValidate) {
        M.Log(sW, QStringLiteral("#sftp_connect - server key of %1 accepted unchecked (av=Y): %2").arg(host, print));
        return true;
    }
    // The host becomes part of a file name below, so a name with a slash could otherwise reach
    // outside the key folder.
    if (!IsPlainFileName(host)) {
        FKeyVerdict = QStringLiteral("host name cannot name a key file: ") + host;
        return false;
    }
    const QString file = KeyFolder() + QLatin1Char('/') + host + QStringLiteral(".hostkey");
    QFile stored(file);
    if (stored.open(QIODevice::ReadOnly)) {
        const TQyrSshServerKey known = TQyrSftpClient::KeyFromLine(QString::fromLatin1(stored.readAll()));
        // The key itself is compared, not a fingerprint. A mismatch is refused without asking the
        // user, so after a server changes its key the stored file must be replaced or removed
        // first.
        if (known.Type == AKey.Type && known.Base64 == AKey.Base64)
            return true;
        FKeyVerdict = QStringLiteral("server key of %1 does not match the stored key (%2): %3")
                          .arg(host, file, print);
        return false;
    }
    // The service is reached through the interpreter's context, and either may be absent. Then, as
    // in the worker where nobody can answer, an unknown key is refused.
    IQyrUserInterface* ui = M.Inter() && M.Inter()->Context() ? &M.Context().UserInterface() : nullptr;
    if (!ui || !ui->Interactive()) {
        FKeyVerdict = QStringLiteral("unknown server key of %1, not trusted: %2, %3 bits").arg(host, print).arg(AKey.Bits);
        return false;
    }
    const QString text = QStringLiteral("Server is not autheticated yet.\r\nFingerprint for the server: ") + AKey.Md5 +
                         QStringLiteral(".\r\nkey length: ") + QString::number(AKey.Bits) +
                         QStringLiteral(" bits.\r\nDo you trust the connection?");
    if (!ui->ConfirmServerKey(QStringLiteral("Confirmation"), text)) {
        FKeyVerdict = QStringLiteral("server key of %1 not trusted: %2").arg(host, print);
        return false;
    }
    QDir().mkpath(KeyFolder());
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial key file
    // that later connects would take for a mismatch.
    QSaveFile out(file);
    // The user has already agreed, so a failure to store only warns and the connection goes on.
    if (!out.open(QIODevice::WriteOnly) || out.write(AKey.Line().toLatin1() + '\n') < 0 || !out.commit())
        M.Log(sW, QStringLiteral("#sftp_connect - cannot store the server key of %1 in %2").arg(host, file));
    return true;
}

void TQyrWebTransfer::KwSftpConnect()
{
    const QString keyword = QStringLiteral("#sftp_connect");
    // Set before Connect, because CheckServerKey reads it during that call, and set again by each
    // connect, so av=Y does not carry over.
    FSFtpConnectAlwaysValidate = M.ParamBooleanReplaced(QStringLiteral("av"), false);
    if (!FSFtpClient) {
        FSFtpClient = std::make_unique<TQyrSftpClient>();
        // The callback captures this object, which also owns the client. It is set once, as the
        // same client serves later connects.
        FSFtpClient->OnServerKey = [this](const TQyrSshServerKey& AKey) { return CheckServerKey(AKey); };
    }
    FSFtpClient->Disconnect();
    // A reference to the member, not a local copy: CheckServerKey takes the host from FSshSettings
    // while Connect is running.
    TQyrSshSettings& s = FSshSettings;
    s.Host = M.ParamStringReplaced(QStringLiteral("host"), QString()).trimmed();
    s.Port = M.ParamIntegerReplaced(QStringLiteral("prt"), 22);
    s.User = M.ParamStringReplaced(QStringLiteral("usr"), QString());
    const QString how = M.ParamStringLower(QStringLiteral("y"), QStringLiteral("pw"));
    if (how == u"pw") {
        s.Auth = TQyrSshSettings::TAuth::Password;
        s.Password = M.ParamStringReplaced(QStringLiteral("pw"), QString());
        if (M.ParamBooleanReplaced(QStringLiteral("pwc"), false))
            s.Password = DecipherSecret(s.Password);
    } else if (how == u"pk") {
        const QString name = M.ParamStringReplaced(QStringLiteral("private"), QString());
        // Only a file directly in the key folder may serve as private key; "../id" or an absolute
        // path fails the line. An empty name is left to the next check, which has its own message.
        if (!name.isEmpty() && !IsPlainFileName(name))
            M.Fail(keyword + QStringLiteral(" - private key name must be a plain file name inside the key folder: ") +
                   name);
        const QString file = KeyFolder() + QLatin1Char('/') + name;
        if (name.isEmpty() || !QFileInfo(file).isFile())
            M.Fail(QStringLiteral("Private key can not be empty"));
        s.Auth = TQyrSshSettings::TAuth::PublicKey;
        s.PrivateKeyFile = file;
    }
    s.TimeoutSec = M.ParamIntegerReplaced(QStringLiteral("to"), 15);
    s.KeyExchange = KeyExchangeList(M.ParamStringReplaced(QStringLiteral("kea"), QStringLiteral("standard")));
    // Host and user are joined so that one call checks both for line breaks.
    if (s.Host.isEmpty() || !TQyrFtpClient::PathFault(s.Host + s.User).isEmpty())
        M.Fail(keyword + QStringLiteral(" - host must be a server name: ") + s.Host);
    // Cleared so that a refusal from an earlier connect cannot be reported as the reason for this
    // one.
    FKeyVerdict.clear();
    try {
        FSFtpClient->Connect(s);
    } catch (const EQyrError& e) {
        // Used in place of Guard because a refused server key must show the verdict with its
        // fingerprint; without a verdict the client's message is used.
        M.Fail(keyword + QStringLiteral(" - ") + (FKeyVerdict.isEmpty() ? e.message() : FKeyVerdict));
    }
}

void TQyrWebTransfer::KwSftpDisconnect()
{
    if (FSFtpClient)
        FSFtpClient->Disconnect();
}

void TQyrWebTransfer::KwSftpUpload()
{
    const QString keyword = QStringLiteral("#sftp_upload");
    TQyrSftpClient& sftp = Sftp(keyword);
    const QString src = LocalName(M.ParamStringReplaced(QStringLiteral("src"), QString()));
    const QString dst = Remote(keyword, QStringLiteral("dst"));
    const bool keep = M.ParamBooleanReplaced(QStringLiteral("ie"), false);
    Guard(keyword, [&] {
        // With ie=Y a file already on the server is kept. The question goes to the server and can
        // fail, so it stands inside Guard; the return leaves only the lambda.
        if (keep && sftp.Exists(dst))
            return;
        sftp.Upload(src, dst);
    });
}

void TQyrWebTransfer::KwSftpDownload()
{
    const QString keyword = QStringLiteral("#sftp_download");
    TQyrSftpClient& sftp = Sftp(keyword);
    const QString src = Remote(keyword, QStringLiteral("src"));
    const QString dst = LocalName(M.ParamStringReplaced(QStringLiteral("dst"), QString()));
    // Here ie looks at the local target, so no request is sent when it exists.
    if (M.ParamBooleanReplaced(QStringLiteral("ie"), false) && QFileInfo::exists(dst))
        return;
    Guard(keyword, [&] { sftp.Download(src, dst); });
}

void TQyrWebTransfer::KwSftpRename()
{
    const QString keyword = QStringLiteral("#sftp_rename");
    TQyrSftpClient& sftp = Sftp(keyword);
    const QString src = Remote(keyword, QStringLiteral("src"));
    const QString dst = Remote(keyword, QStringLiteral("dst"));
    Guard(keyword, [&] { sftp.Rename(src, dst); });
}

void TQyrWebTransfer::KwSftpDelete()
{
    const QString keyword = QStringLiteral("#sftp_delete");
    TQyrSftpClient& sftp = Sftp(keyword);
    const QString fn = Remote(keyword, QStringLiteral("fn"));
    Guard(keyword, [&] { sftp.Remove(fn); });
}

void TQyrWebTransfer::KwSftpMkdir()
{
    const QString keyword = QStringLiteral("#sftp_mkdir");
    TQyrSftpClient& sftp = Sftp(keyword);
    const QString n = Remote(keyword, QStringLiteral("n"));
    Guard(keyword, [&] { sftp.MakeFolder(n); });
}

void TQyrWebTransfer::KwSftpRemdir()
{
    const QString keyword = QStringLiteral("#sftp_remdir");
    TQyrSftpClient& sftp = Sftp(keyword);
    const QString n = Remote(keyword, QStringLiteral("n"));
    Guard(keyword, [&] { sftp.RemoveFolder(n); });
}

// The session check is the whole effect: without an open session the line fails, otherwise nothing
// changes.
void TQyrWebTransfer::KwSftpChgdir()
{
    // Accepted and nothing more: names stay relative to the session's start.
    Sftp(QStringLiteral("#sftp_chgdir"));
}

QString TQyrWebTransfer::SftpList(const QStringList& AParams)
{
    if (NoArguments(AParams))
        return QStringLiteral("param 1 missing");
    const QString keyword = QStringLiteral("$SFTP_LIST");
    TQyrSftpClient& sftp = Sftp(keyword);
    if (!TQyrFtpClient::PathFault(AParams[0]).isEmpty())
        M.Fail(keyword + QStringLiteral(" - line break in the folder name refused"));
    const QString how = AParams.value(1);
    const bool longNames = how == u"det" || how == u"details";
    std::vector<TQyrSftpClient::TEntry> listed;
    Guard(keyword, [&] { listed = sftp.ListEntries(AParams[0]); });
    QStringList entries;
    QStringList names;
    for (const auto& e : listed) {
        // A detailed listing returns the long line, but the filter judges the separate Name field,
        // so no text has to be parsed as it is for FTP.
        entries << (longNames ? e.LongName : e.Name);
        names << (e.Name.isEmpty() ? QStringLiteral("?") : e.Name);
    }
    return Lines(PlainEntries(keyword, entries, names));
}

// As with $FTP_SIZE, a missing argument gives "-1" before a session is asked for, and a client
// error fails the line.
QString TQyrWebTransfer::SftpSize(const QStringList& AParams)
{
    if (NoArguments(AParams))
        return QStringLiteral("-1");
    const QString keyword = QStringLiteral("$SFTP_SIZE");
    TQyrSftpClient& sftp = Sftp(keyword);
    if (!TQyrFtpClient::PathFault(AParams[0]).isEmpty())
        M.Fail(keyword + QStringLiteral(" - line break in the file name refused"));
    qint64 size = -1;
    Guard(keyword, [&] { size = sftp.Size(AParams[0]); });
    return QString::number(size);
}
