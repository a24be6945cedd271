/*
 * Moves and manages files on an SFTP server through libssh, which is loaded at run time. Connect
 * has to succeed first: it has the server key judged by OnServerKey, logs in and opens the SFTP
 * channel, and the two resulting handles stay in TState for the other operations. Ssh gives the
 * methods the table of library functions, or raises when the library cannot be loaded. Later
 * server errors go to FailSftp, which turns the last SFTP status into an EQyrError. Open remote
 * files are held in TRemoteFile, which closes them on every way out, and Disconnect frees both
 * handles.
 */
#include "platform/QyrSftpClient.h"

#include "base/QyrError.h"
#include "platform/QyrDynLib.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fcntl.h>

namespace {

// libssh, opened on the first connect.
struct TSsh
{
    // The types come from the libssh headers, the addresses from the library at run time. A
    // further function needs both a pointer here and its row in the table of Lib; without the row
    // the pointer stays null and the first call through it crashes.
    decltype(&ssh_new) New = nullptr;
    decltype(&ssh_free) Free = nullptr;
    decltype(&ssh_options_set) OptionsSet = nullptr;
    decltype(&ssh_connect) Connect = nullptr;
    decltype(&ssh_disconnect) Disconnect = nullptr;
    decltype(&ssh_get_error) GetError = nullptr;
    decltype(&ssh_get_server_publickey) ServerKey = nullptr;
    decltype(&ssh_pki_export_pubkey_base64) ExportBase64 = nullptr;
    decltype(&ssh_key_type) KeyType = nullptr;
    decltype(&ssh_key_type_to_char) KeyTypeName = nullptr;
    decltype(&ssh_key_free) KeyFree = nullptr;
    decltype(&ssh_string_free_char) FreeChar = nullptr;
    decltype(&ssh_pki_import_privkey_file) ImportPrivate = nullptr;
    decltype(&ssh_userauth_password) AuthPassword = nullptr;
    decltype(&ssh_userauth_publickey) AuthKey = nullptr;
    decltype(&sftp_new) SftpNew = nullptr;
    decltype(&sftp_init) SftpInit = nullptr;
    decltype(&sftp_free) SftpFree = nullptr;
    decltype(&sftp_get_error) SftpError = nullptr;
    decltype(&sftp_open) Open = nullptr;
    decltype(&sftp_close) Close = nullptr;
    decltype(&sftp_read) Read = nullptr;
    decltype(&sftp_write) Write = nullptr;
    decltype(&sftp_rename) Rename = nullptr;
    decltype(&sftp_unlink) Unlink = nullptr;
    decltype(&sftp_mkdir) Mkdir = nullptr;
    decltype(&sftp_rmdir) Rmdir = nullptr;
    decltype(&sftp_opendir) OpenDir = nullptr;
    decltype(&sftp_readdir) ReadDir = nullptr;
    decltype(&sftp_dir_eof) DirEof = nullptr;
    decltype(&sftp_closedir) CloseDir = nullptr;
    decltype(&sftp_attributes_free) AttrFree = nullptr;
    decltype(&sftp_fstat) Fstat = nullptr;
    decltype(&sftp_stat) Stat = nullptr;
    TQyrDynLib Lib{QYR_LIBSSH_SONAME,
                   "the SSH library",
                   {{"ssh_new", New},
                    {"ssh_free", Free},
                    {"ssh_options_set", OptionsSet},
                    {"ssh_connect", Connect},
                    {"ssh_disconnect", Disconnect},
                    {"ssh_get_error", GetError},
                    {"ssh_get_server_publickey", ServerKey},
                    {"ssh_pki_export_pubkey_base64", ExportBase64},
                    {"ssh_key_type", KeyType},
                    {"ssh_key_type_to_char", KeyTypeName},
                    {"ssh_key_free", KeyFree},
                    {"ssh_string_free_char", FreeChar},
                    {"ssh_pki_import_privkey_file", ImportPrivate},
                    {"ssh_userauth_password", AuthPassword},
                    {"ssh_userauth_publickey", AuthKey},
                    {"sftp_new", SftpNew},
                    {"sftp_init", SftpInit},
                    {"sftp_free", SftpFree},
                    {"sftp_get_error", SftpError},
                    {"sftp_open", Open},
                    {"sftp_close", Close},
                    {"sftp_read", Read},
                    {"sftp_write", Write},
                    {"sftp_rename", Rename},
                    {"sftp_unlink", Unlink},
                    {"sftp_mkdir", Mkdir},
                    {"sftp_rmdir", Rmdir},
                    {"sftp_opendir", OpenDir},
                    {"sftp_readdir", ReadDir},
                    {"sftp_dir_eof", DirEof},
                    {"sftp_closedir", CloseDir},
                    {"sftp_attributes_free", AttrFree},
                    {"sftp_fstat", Fstat},
                    {"sftp_stat", Stat}}};
};

const TSsh& Ssh()
{
    static TSsh ssh;
    if (!ssh.Lib.Load())
        throw EQyrError(ssh.Lib.Error());
    return ssh;
}

// A code without a name here is shown as its number. That includes SSH_FX_OK, which FailSftp can
// meet: it gives "status 0".
QString SftpStatusText(int ACode)
{
    switch (ACode) {
    case SSH_FX_EOF: return QStringLiteral("end of file");
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("no such file");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("permission denied");
    case SSH_FX_FAILURE: return QStringLiteral("failure");
    case SSH_FX_BAD_MESSAGE: return QStringLiteral("bad message");
    case SSH_FX_NO_CONNECTION: return QStringLiteral("no connection");
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("connection lost");
    case SSH_FX_OP_UNSUPPORTED: return QStringLiteral("operation unsupported");
    case SSH_FX_INVALID_HANDLE: return QStringLiteral("invalid handle");
    case SSH_FX_NO_SUCH_PATH: return QStringLiteral("no such path");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("file already exists");
    case SSH_FX_WRITE_PROTECT: return QStringLiteral("write protected");
    case SSH_FX_NO_MEDIA: return QStringLiteral("no media");
    default: return QStringLiteral("status %1").arg(ACode);
    }
}

// Reads an SSH string (length and bytes) from a key blob.
QByteArray TakeString(const QByteArray& ABlob, qsizetype& AAt)
{
    if (AAt + 4 > ABlob.size())
        return {};
    const auto* p = reinterpret_cast<const uchar*>(ABlob.constData() + AAt);
    // The length is big-endian: the bytes 00 00 00 0B make 11, the length of "ssh-ed25519", and
    // AAt then moves on by 15. A length that runs past the end of the blob gives an empty result
    // and leaves AAt where it was.
    const qsizetype len = (qsizetype(p[0]) << 24) | (qsizetype(p[1]) << 16) | (qsizetype(p[2]) << 8) | p[3];
    if (len < 0 || AAt + 4 + len > ABlob.size())
        return {};
    AAt += 4 + len;
    return ABlob.mid(AAt - len, len);
}

// The size in bits of a public key from its blob.
int KeyBits(const QByteArray& ABlob)
{
    qsizetype at = 0;
    const QByteArray type = TakeString(ABlob, at);
    if (type == "ssh-ed25519")
        return 256;
    if (type == "ssh-ed448")
        return 456;
    if (type.startsWith("ecdsa-sha2-nistp"))
        return type.mid(16).toInt();
    if (type == "ssh-rsa" || type == "ssh-dss") {
        // An RSA blob holds the exponent before the modulus, while a DSA blob has p right after
        // the type, so only RSA has a string to skip.
        if (type == "ssh-rsa")
            TakeString(ABlob, at);   // e
        QByteArray n = TakeString(ABlob, at);   // the modulus (p for DSA)
        // A number whose top bit is set carries a leading zero byte that does not count. The loop
        // also makes sure that the first byte is not zero, without which the bit count below would
        // never end.
        while (!n.isEmpty() && n.at(0) == 0)
            n.remove(0, 1);
        if (n.isEmpty())
            return 0;
        // Starts from whole bytes and takes one off for each zero bit at the top. 256 bytes that
        // start with 0x20 give 2048 - 2 = 2046.
        int bits = int(n.size()) * 8;
        for (uchar top = uchar(n.at(0)); !(top & 0x80); top <<= 1)
            --bits;
        return bits;
    }
    return 0;
}

}  // namespace

struct TQyrSftpClient::TState
{
    // Both are null while disconnected. Sftp runs over Session, so it is set after it, and
    // Active() looks at Sftp alone.
    ssh_session Session = nullptr;
    sftp_session Sftp = nullptr;
};

TQyrSftpClient::TQyrSftpClient() : FState(std::make_unique<TState>()) {}

TQyrSftpClient::~TQyrSftpClient()
{
    Disconnect();
}

bool TQyrSftpClient::Active() const
{
    return FState->Sftp != nullptr;
}

void TQyrSftpClient::Disconnect()
{
    // Also keeps the destructor of a client that never connected from loading the library, which
    // could raise.
    if (!FState->Session && !FState->Sftp)
        return;
    const TSsh& s = Ssh();
    // The channel belongs to the session and has to go first. Both pointers are cleared, so a
    // second call does nothing.
    if (FState->Sftp)
        s.SftpFree(FState->Sftp);
    FState->Sftp = nullptr;
    if (FState->Session) {
        s.Disconnect(FState->Session);
        s.Free(FState->Session);
    }
    FState->Session = nullptr;
}

// Reads "type base64" and ignores what follows. The key comes back as it was made, with nothing
// filled in, unless the base64 is valid and the type inside the blob is the one named before it.
// Fingerprints and size are then worked out from the blob.
TQyrSshServerKey TQyrSftpClient::KeyFromLine(const QString& ALine)
{
    TQyrSshServerKey k;
    const QStringList parts = ALine.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2)
        return k;
    const QByteArray blob = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    qsizetype at = 0;
    if (blob.isEmpty() || TakeString(blob, at) != parts[0].toLatin1())
        return k;
    k.Type = parts[0];
    k.Base64 = parts[1].toLatin1();
    const QByteArray md5 = QCryptographicHash::hash(blob, QCryptographicHash::Md5).toHex();
    for (qsizetype i = 0; i < md5.size(); i += 2)
        k.Md5 += (i ? QStringLiteral(":") : QString()) + QString::fromLatin1(md5.mid(i, 2));
    // The 32 bytes of the hash make 44 base64 characters, the last of them padding; that one is
    // left off, so 43 follow the prefix.
    k.Sha256 = QStringLiteral("SHA256:") +
               QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::OmitTrailingEquals));
    k.Bits = KeyBits(blob);
    return k;
}

void TQyrSftpClient::Connect(const TQyrSshSettings& ASettings)
{
    const TSsh& s = Ssh();
    Disconnect();
    const QString where = ASettings.Host + QLatin1Char(':') + QString::number(ASettings.Port);
    // Stored at once, so that Disconnect can free the session on each failure from here on.
    FState->Session = s.New();
    ssh_session session = FState->Session;
    if (!session)
        throw EQyrError(QStringLiteral("cannot start an SSH session: out of memory"));
    // Always raises, and the code after its calls relies on that. The text is built first because
    // libssh keeps its error message in the session, which Disconnect frees.
    auto fail = [&](const QString& AWhat) {
        const QString text = AWhat + QStringLiteral(" (") + where + QStringLiteral("): ") +
                             QString::fromUtf8(s.GetError(session));
        Disconnect();
        throw EQyrError(text);
    };
    const QByteArray host = ASettings.Host.toUtf8();
    const QByteArray user = ASettings.User.toUtf8();
    const QByteArray kex = ASettings.KeyExchange.toLatin1();
    // ssh_options_set takes an untyped pointer, so these types must be the ones libssh reads:
    // unsigned int for the port, long for the time-out, bool for the configuration switch.
    unsigned int port = static_cast<unsigned int>(ASettings.Port);
    long timeout = ASettings.TimeoutSec;
    bool no = false;
    // Nothing from the user's own ssh configuration or known hosts: the
    // module's key store alone decides about server keys.
    s.OptionsSet(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    if (s.OptionsSet(session, SSH_OPTIONS_HOST, host.constData()) < 0 ||
        s.OptionsSet(session, SSH_OPTIONS_PORT, &port) < 0 ||
        (!user.isEmpty() && s.OptionsSet(session, SSH_OPTIONS_USER, user.constData()) < 0))
        fail(QStringLiteral("SSH settings refused"));
    s.OptionsSet(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    s.OptionsSet(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    if (timeout > 0)
        s.OptionsSet(session, SSH_OPTIONS_TIMEOUT, &timeout);
    if (!kex.isEmpty() && s.OptionsSet(session, SSH_OPTIONS_KEY_EXCHANGE, kex.constData()) < 0)
        fail(QStringLiteral("no key exchange of the list is known: ") + ASettings.KeyExchange);
    if (s.Connect(session) != SSH_OK)
        fail(QStringLiteral("SSH connect failed"));

    // The server key is known once the connection stands, before any login. It is judged first, so
    // that no password goes to a server that OnServerKey has not accepted.
    ssh_key key = nullptr;
    if (s.ServerKey(session, &key) != SSH_OK)
        fail(QStringLiteral("no server key"));
    char* b64 = nullptr;
    const int exported = s.ExportBase64(key, &b64);
    const QString type = QString::fromLatin1(s.KeyTypeName(s.KeyType(key)));
    s.KeyFree(key);
    if (exported != SSH_OK || !b64)
        fail(QStringLiteral("unreadable server key"));
    const TQyrSshServerKey serverKey = KeyFromLine(type + QLatin1Char(' ') + QString::fromLatin1(b64));
    s.FreeChar(b64);
    // With no handler set, the key is refused. This path does without fail because libssh has no
    // error to report here.
    if (!OnServerKey || !OnServerKey(serverKey)) {
        Disconnect();
        throw EQyrError(QStringLiteral("server key of %1 not accepted (%2 %3)").arg(where, serverKey.Type, serverKey.Md5));
    }

    // Both ways pass a null user name, which makes libssh use the one from the options. Only
    // SSH_AUTH_SUCCESS passes the check below, so a server that wants a second login step after
    // this one counts as a refusal.
    int rc = SSH_AUTH_DENIED;
    if (ASettings.Auth == TQyrSshSettings::TAuth::Password) {
        rc = s.AuthPassword(session, nullptr, ASettings.Password.toUtf8().constData());
    } else {
        ssh_key priv = nullptr;
        // Neither a passphrase nor a callback to ask for one is given, so the key file has to be
        // unencrypted.
        if (s.ImportPrivate(QFile::encodeName(ASettings.PrivateKeyFile).constData(), nullptr, nullptr, nullptr,
                            &priv) != SSH_OK) {
            Disconnect();
            throw EQyrError(QStringLiteral("cannot read the private key ") + ASettings.PrivateKeyFile);
        }
        rc = s.AuthKey(session, nullptr, priv);
        s.KeyFree(priv);
    }
    if (rc != SSH_AUTH_SUCCESS)
        fail(QStringLiteral("SSH login of %1 refused").arg(ASettings.User));
    FState->Sftp = s.SftpNew(session);
    if (!FState->Sftp)
        fail(QStringLiteral("cannot open the SFTP channel"));
    if (s.SftpInit(FState->Sftp) != SSH_OK)
        fail(QStringLiteral("cannot start the SFTP session"));
}

// Raises with the status of the last SFTP call and never returns, which Exists relies on at its
// end.
void TQyrSftpClient::FailSftp(const QString& AWhat) const
{
    const TSsh& s = Ssh();
    const int code = FState->Sftp ? s.SftpError(FState->Sftp) : SSH_FX_NO_CONNECTION;
    QString text = AWhat + QStringLiteral(": ") + SftpStatusText(code);
    // With these codes no answer of the server explains the failure, so the text libssh keeps for
    // the session is added.
    if (code == SSH_FX_OK || code == SSH_FX_CONNECTION_LOST || code == SSH_FX_NO_CONNECTION)
        text += QStringLiteral(" (") + QString::fromUtf8(s.GetError(FState->Session)) + QLatin1Char(')');
    throw EQyrError(text);
}

namespace {

struct TFileClose
{
    // unique_ptr calls this for a file that was opened, not for null. The file belongs to the SFTP
    // session, so it has to be closed before Disconnect.
    void operator()(sftp_file AFile) const { Ssh().Close(AFile); }
};
using TRemoteFile = std::unique_ptr<sftp_file_struct, TFileClose>;

}  // namespace

void TQyrSftpClient::Upload(const QString& ALocalFile, const QString& ARemotePath)
{
    const TSsh& s = Ssh();
    if (!Active())
        throw EQyrError(QStringLiteral("no SFTP session"));
    // Opened before the remote file, so that an unreadable local file is noticed before O_TRUNC
    // empties the remote one.
    QFile local(ALocalFile);
    if (!local.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("cannot read %1: %2").arg(ALocalFile, local.errorString()));
    TRemoteFile remote(s.Open(FState->Sftp, ARemotePath.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!remote)
        FailSftp(QStringLiteral("cannot open ") + ARemotePath);
    // One buffer is one write request. A short count is taken as a failure below, so the buffer
    // must not grow past what libssh and the server take at once. A file of 70000 bytes goes out
    // as 32768, 32768 and 4464.
    QByteArray buffer(32768, Qt::Uninitialized);
    for (;;) {
        const qint64 n = local.read(buffer.data(), buffer.size());
        if (n < 0)
            throw EQyrError(QStringLiteral("cannot read %1: %2").arg(ALocalFile, local.errorString()));
        if (n == 0)
            break;
        if (s.Write(remote.get(), buffer.constData(), static_cast<size_t>(n)) != n)
            FailSftp(QStringLiteral("upload to ") + ARemotePath);
    }
}

void TQyrSftpClient::Download(const QString& ARemotePath, const QString& ALocalFile)
{
    const TSsh& s = Ssh();
    if (!Active())
        throw EQyrError(QStringLiteral("no SFTP session"));
    TRemoteFile remote(s.Open(FState->Sftp, ARemotePath.toUtf8().constData(), O_RDONLY, 0));
    if (!remote)
        FailSftp(QStringLiteral("cannot open ") + ARemotePath);
    // QSaveFile collects the bytes in a temporary file, so an existing local file stays as it was
    // until commit replaces it.
    QSaveFile local(ALocalFile);
    if (!local.open(QIODevice::WriteOnly))
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(ALocalFile, local.errorString()));
    QByteArray buffer(32768, Qt::Uninitialized);
    for (;;) {
        // May return fewer bytes than asked for before the end is reached; only 0 ends the loop.
        const ssize_t n = s.Read(remote.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0) {
            local.cancelWriting();
            FailSftp(QStringLiteral("download of ") + ARemotePath);
        }
        if (n == 0)
            break;
        if (local.write(buffer.constData(), n) != n) {
            local.cancelWriting();
            throw EQyrError(QStringLiteral("cannot write %1: %2").arg(ALocalFile, local.errorString()));
        }
    }
    if (!local.commit())
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(ALocalFile, local.errorString()));
}

bool TQyrSftpClient::Exists(const QString& ARemotePath)
{
    const TSsh& s = Ssh();
    if (!Active())
        throw EQyrError(QStringLiteral("no SFTP session"));
    // Finds folders as well as files and follows links, so a link to nothing counts as missing.
    sftp_attributes a = s.Stat(FState->Sftp, ARemotePath.toUtf8().constData());
    if (a) {
        s.AttrFree(a);
        return true;
    }
    const int code = s.SftpError(FState->Sftp);
    // Only these two mean absent. Another status, such as permission denied, is raised, because
    // the path may well exist.
    if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
        return false;
    FailSftp(QStringLiteral("cannot look up ") + ARemotePath);
}

void TQyrSftpClient::Rename(const QString& AFrom, const QString& ATo)
{
    if (!Active() || Ssh().Rename(FState->Sftp, AFrom.toUtf8().constData(), ATo.toUtf8().constData()) < 0)
        FailSftp(QStringLiteral("cannot rename %1 to %2").arg(AFrom, ATo));
}

void TQyrSftpClient::Remove(const QString& ARemotePath)
{
    if (!Active() || Ssh().Unlink(FState->Sftp, ARemotePath.toUtf8().constData()) < 0)
        FailSftp(QStringLiteral("cannot delete ") + ARemotePath);
}

void TQyrSftpClient::MakeFolder(const QString& ARemotePath)
{
    // The mode is a request that the server may narrow. A folder that already exists raises like
    // any other refusal.
    if (!Active() || Ssh().Mkdir(FState->Sftp, ARemotePath.toUtf8().constData(), 0755) < 0)
        FailSftp(QStringLiteral("cannot make folder ") + ARemotePath);
}

void TQyrSftpClient::RemoveFolder(const QString& ARemotePath)
{
    // The server removes only an empty folder, and nothing here empties it first.
    if (!Active() || Ssh().Rmdir(FState->Sftp, ARemotePath.toUtf8().constData()) < 0)
        FailSftp(QStringLiteral("cannot remove folder ") + ARemotePath);
}

QStringList TQyrSftpClient::List(const QString& ARemoteFolder, bool ALongNames)
{
    QStringList out;
    for (const TEntry& e : ListEntries(ARemoteFolder))
        out << (ALongNames ? e.LongName : e.Name);
    return out;
}

std::vector<TQyrSftpClient::TEntry> TQyrSftpClient::ListEntries(const QString& ARemoteFolder)
{
    const TSsh& s = Ssh();
    if (!Active())
        throw EQyrError(QStringLiteral("no SFTP session"));
    sftp_dir dir = s.OpenDir(FState->Sftp, ARemoteFolder.toUtf8().constData());
    if (!dir)
        FailSftp(QStringLiteral("cannot list ") + ARemoteFolder);
    std::vector<TEntry> out;
    // sftp_readdir gives null both at the end and on an error. DirEof tells them apart, so a
    // broken listing raises instead of passing for a short one; it is asked before CloseDir, which
    // frees dir. Names are taken as sent, with "." and ".." where the server lists them.
    while (sftp_attributes a = s.ReadDir(FState->Sftp, dir)) {
        out.push_back({QString::fromUtf8(a->name ? a->name : ""), QString::fromUtf8(a->longname ? a->longname : "")});
        s.AttrFree(a);
    }
    const bool complete = s.DirEof(dir);
    s.CloseDir(dir);
    if (!complete)
        FailSftp(QStringLiteral("cannot list ") + ARemoteFolder);
    return out;
}

qint64 TQyrSftpClient::Size(const QString& ARemotePath)
{
    const TSsh& s = Ssh();
    if (!Active())
        throw EQyrError(QStringLiteral("no SFTP session"));
    // The size is asked of the open file, so the login needs read permission; a path that can be
    // looked up but not opened raises.
    TRemoteFile remote(s.Open(FState->Sftp, ARemotePath.toUtf8().constData(), O_RDONLY, 0));
    if (!remote)
        FailSftp(QStringLiteral("cannot open ") + ARemotePath);
    sftp_attributes a = s.Fstat(remote.get());
    if (!a)
        FailSftp(QStringLiteral("cannot read the size of ") + ARemotePath);
    const qint64 size = static_cast<qint64>(a->size);
    s.AttrFree(a);
    return size;
}
