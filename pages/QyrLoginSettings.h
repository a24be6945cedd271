#pragma once
// What the login dialog shows and hands on, without a widget: the database
// list of the client settings file ([DB] count, db_<i> → [section] Name; an
// empty db_<i> adds nothing), the entry chosen first ([DB] default), the user
// name ([LOGIN] username of the client file, else of the per-user file,
// which is then written back with the entered name), a remembered password
// ([LOGIN] password: enciphered with the key store, or a plain value with a
// "W"), the dialog's scale ([LOGIN] scale, default 100) and its client size
// (scale × 218 div 100, scale × 251 div 100).
//
// The login values are the chosen entry's position + 1 (0: none), the user
// name and the password's digest: SHA-512 of its UTF-8 bytes as 128
// lower-case hexadecimal digits. The password itself is not kept.
//
// The automation login file is an ini file readable by its owner alone:
// [LOGIN] db, user, password.
//
// Errors: ReadLoginFile raises EQyrError naming the file (never its
// contents) when it is missing, not a regular file or readable by others.
// Threads: the user-interface thread.

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class TStringIniFile;

struct TQyrLoginValues
{
    int DbNumber = 0;
    QString UserName;
    QString PasswordDigest;
};

class TQyrLoginSettings
{
public:
    using TLog = std::function<void(const QString& AType, const QString& AText)>;

    // AClient: the client settings file (null: missing); AUserIni: the
    // per-user file, read only when AClient gives no user name.
    static TQyrLoginSettings Read(const TStringIniFile* AClient, const TStringIniFile* AUserIni, const TLog& ALog);

    QStringList Databases;
    int DefaultIndex = 0;
    QString UserName;
    QString Password;  // the remembered one, prefilled; never written
    int Scale = 100;
    // True when the user name came from (and goes back to) the per-user file.
    bool UsesUserFile = false;

    static QSize ClientSize(int AScale);

    // The login values of the entries; the caller drops APassword afterwards.
    static TQyrLoginValues Values(int AListIndex, const QString& AUserName, const QString& APassword);
    // Writes the entered user name into the per-user file when it is used.
    void Finish(const QString& AUserName, TStringIniFile& AUserIni) const;
};

// SHA-512 of the UTF-8 bytes of APassword, lower-case hexadecimal.
QString QyrPasswordDigest(const QString& APassword);

// The values of an automation login file ([LOGIN] db, user, password).
TQyrLoginValues ReadLoginFile(const QString& AFileName);
