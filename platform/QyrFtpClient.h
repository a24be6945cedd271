#pragma once
// An FTP and FTPS client over libcurl (opened on first use). One control
// connection is kept from Connect to Disconnect (libcurl reconnects by
// itself when the server dropped it). Remote paths are absolute ("/a/b");
// the caller keeps its own current folder.
//
// TLS: Disable, Implicit (ftps://), RequireExplicit (AUTH TLS or fail),
// AllowExplicit (AUTH TLS when offered). ProtectData false asks for a clear
// data channel (PROT C) where the control channel is encrypted on demand
// (RequireExplicit, Implicit). Certificates are verified unless
// IgnoreServerCertificate is set. Binary transfers; passive or active.
//
// Errors: every operation raises EQyrError with libcurl's message and the
// server's last reply. Download writes a temporary file beside the target and
// renames it only when the whole file arrived. One thread at a time.

#include "platform/QyrMailClient.h"   // TQyrTlsMode

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

struct TQyrFtpSettings
{
    QString Host;
    int Port = 21;
    TQyrTlsMode Tls = TQyrTlsMode::AllowExplicit;
    bool ProtectData = true;
    QString User;
    QString Password;
    bool Passive = false;
    bool IgnoreServerCertificate = false;
    int TimeoutSec = 15;   // 0 or less: no limit
};

class TQyrFtpClient
{
public:
    TQyrFtpClient();
    ~TQyrFtpClient();
    TQyrFtpClient(const TQyrFtpClient&) = delete;
    TQyrFtpClient& operator=(const TQyrFtpClient&) = delete;

    // Connects and logs in (a previous connection ends first).
    void Connect(const TQyrFtpSettings& ASettings);
    void Disconnect();
    bool Connected() const;
    // True when Connect chose passive mode although active was asked for:
    // libcurl 7.87 and 7.88 never start TLS on an active data connection
    // (curl issue 10666), so a data channel that may be protected goes
    // passive.
    bool PassiveForced() const { return FPassiveForced; }
    // The folder the server put the login in ("/" when it did not say).
    const QString& EntryPath() const { return FEntryPath; }

    void Upload(const QString& ALocalFile, const QString& ARemotePath);
    void Download(const QString& ARemotePath, const QString& ALocalFile);
    // Raw commands after the login, in order ("DELE /a", "RNFR ..."); the
    // first refused one fails.
    void Commands(const QStringList& ACommands);
    // The listing of a folder: names only (NLST) or the server's detailed lines (LIST).
    QByteArray List(const QString& ARemoteFolder, bool ADetails);
    qint64 Size(const QString& ARemotePath);

    // Empty when the path may go into a command, else why not (CR, LF, NUL).
    static QString PathFault(const QString& APath);

    struct TState;   // the handle and what its callbacks see

private:
    void Begin(const QString& ARemotePath, bool AFolder);
    void Perform(const QString& AWhat);

    TQyrFtpSettings FSettings;
    std::unique_ptr<TState> FState;
    QString FEntryPath = QStringLiteral("/");
    bool FPassiveForced = false;
};
