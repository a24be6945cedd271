#pragma once
// The file transfer keywords and functions of the module "web": FTP and FTPS
// (#ftp_*, $FTP_LIST, $FTP_SIZE) over TQyrFtpClient, SFTP (#sftp_*,
// $SFTP_LIST, $SFTP_SIZE) over TQyrSftpClient. A connect keyword opens the
// module's connection; the others work on it until the disconnect keyword or
// the next connect.
//
// FTP names are relative to the remote folder the module keeps (#ftp_chgdir),
// starting at the login folder; SFTP names are used as given.
//
// SSH server keys live in the key folder ([SFTP] KeyFolder, default "key" in
// the program folder), one file "<host>.hostkey" per server; private keys are
// files of that folder named by private, a plain file name. An unknown server
// key is put to the user (IQyrUserInterface::ConfirmServerKey); where no one
// can answer (the worker) the connect fails naming the host and fingerprint.
// A stored key that differs fails likewise. av=Y accepts any key with a "W".
//
// Errors ("E", ending the line): a keyword or function before its connect,
// CR or LF in a remote name, a private key name that is no plain file name,
// and every error of the clients (named). Downloads never leave a partial
// local file.
//
// Threads: the interpreter's thread.

#include "platform/QyrFtpClient.h"
#include "platform/QyrSftpClient.h"

#include <QString>
#include <QStringList>

#include <memory>

class TQyrWebModule;

class TQyrWebTransfer
{
public:
    explicit TQyrWebTransfer(TQyrWebModule& AModule);
    ~TQyrWebTransfer();

    void KwFtpConnect();
    void KwFtpDisconnect();
    void KwFtpUpload();
    void KwFtpDownload();
    void KwFtpRename();
    void KwFtpDelete();
    void KwFtpMkdir();
    void KwFtpRemdir();
    void KwFtpChgdir();

    void KwSftpConnect();
    void KwSftpDisconnect();
    void KwSftpUpload();
    void KwSftpDownload();
    void KwSftpRename();
    void KwSftpDelete();
    void KwSftpMkdir();
    void KwSftpRemdir();
    void KwSftpChgdir();

    QString FtpList(const QStringList& AParams);
    QString FtpSize(const QStringList& AParams);
    QString SftpList(const QStringList& AParams);
    QString SftpSize(const QStringList& AParams);

    // The key-exchange list for kea: "standard", "all", or the text itself.
    static QString KeyExchangeList(const QString& AKea);
    // The key folder of the settings, without a trailing "/".
    QString KeyFolder() const;

private:
    TQyrFtpClient& Ftp(const QString& AKeyword);
    TQyrSftpClient& Sftp(const QString& AKeyword);
    // A remote name of the line; CR or LF fails the line.
    QString Remote(const QString& AKeyword, const QString& AParam);
    QString FtpPath(const QString& AName) const;
    bool CheckServerKey(const TQyrSshServerKey& AKey);
    template <class F>
    void Guard(const QString& AKeyword, F&& AWork);
    // The listing entries AEntries whose names (ANames, one per entry; an
    // empty one is not known and kept) are plain file names, so a script may
    // use them as local names: "." and ".." (the folder and its parent) go
    // silently, any other name with a folder part is left out with a "W".
    QStringList PlainEntries(const QString& AKeyword, const QStringList& AEntries, const QStringList& ANames);

    TQyrWebModule& M;
    std::unique_ptr<TQyrFtpClient> FFtpClient;
    QString FFtpFolder;
    std::unique_ptr<TQyrSftpClient> FSFtpClient;
    TQyrSshSettings FSshSettings;
    bool FSFtpConnectAlwaysValidate = false;
    QString FKeyVerdict;   // why the last server key was refused
};
