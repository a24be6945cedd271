#pragma once
// An SFTP client over libssh (opened on first use, so programs that never
// transfer files do not load it): one SSH connection with one SFTP session,
// from Connect to Disconnect.
//
// The server's key is handed to OnServerKey after the key exchange and
// before any login: the connection goes on only when it returns true (without
// a handler every key is refused). Logins by password or by a private key
// file (OpenSSH or PEM form, no pass phrase). The key exchange list is given
// to libssh as it stands; libssh drops names it does not know.
//
// Errors: every operation raises EQyrError naming what failed, with libssh's
// message or the SFTP status. Download writes a temporary file beside the
// target and renames it only when the whole file arrived. One thread at a
// time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include <functional>
#include <memory>

struct TQyrSshServerKey
{
    QString Type;          // "ssh-ed25519"
    QByteArray Base64;     // the public key blob in Base64
    QString Md5;           // "ab:cd:..." (the MD5 hash of the blob, hex pairs)
    QString Sha256;        // "SHA256:..." (Base64 without padding)
    int Bits = 0;          // 0 when unknown
    // "type base64", one line: what a key store keeps.
    QString Line() const { return Type + QLatin1Char(' ') + QString::fromLatin1(Base64); }
};

struct TQyrSshSettings
{
    QString Host;
    int Port = 22;
    QString User;
    enum class TAuth { Password, PublicKey } Auth = TAuth::Password;
    QString Password;
    QString PrivateKeyFile;
    int TimeoutSec = 15;   // 0 or less: libssh's own
    QString KeyExchange;   // comma-separated; empty: libssh's own
};

class TQyrSftpClient
{
public:
    TQyrSftpClient();
    ~TQyrSftpClient();
    TQyrSftpClient(const TQyrSftpClient&) = delete;
    TQyrSftpClient& operator=(const TQyrSftpClient&) = delete;

    // Ends a previous connection first.
    void Connect(const TQyrSshSettings& ASettings);
    void Disconnect();
    bool Active() const;

    // The key's type, size and fingerprints from the "type base64" line of a
    // key store; Type empty when the line is no public key.
    static TQyrSshServerKey KeyFromLine(const QString& ALine);

    void Upload(const QString& ALocalFile, const QString& ARemotePath);
    void Download(const QString& ARemotePath, const QString& ALocalFile);
    bool Exists(const QString& ARemotePath);
    void Rename(const QString& AFrom, const QString& ATo);
    void Remove(const QString& ARemotePath);
    void MakeFolder(const QString& ARemotePath);
    void RemoveFolder(const QString& ARemotePath);
    // The folder's entries in the server's order: names, or with ALongNames
    // the listing lines the server sends.
    QStringList List(const QString& ARemoteFolder, bool ALongNames);
    // The folder's entries in the server's order: names and listing lines.
    struct TEntry
    {
        QString Name;
        QString LongName;
    };
    std::vector<TEntry> ListEntries(const QString& ARemoteFolder);
    qint64 Size(const QString& ARemotePath);

    std::function<bool(const TQyrSshServerKey&)> OnServerKey;

    struct TState;

private:
    [[noreturn]] void FailSftp(const QString& AWhat) const;
    std::unique_ptr<TState> FState;
};
