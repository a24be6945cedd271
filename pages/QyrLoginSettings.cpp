/*
 * Collects from two ini files what a login starts with and turns the entry into login values. Read
 * fills a settings object, Values converts the chosen position and the typed password, and Finish
 * writes the name back only if Read set UsesUserFile, so it belongs on the object Read returned.
 * ReadLoginFile builds the same values straight from a file.
 */
#include "pages/QyrLoginSettings.h"

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "base/StringIniFile.h"

#include <QCryptographicHash>

namespace {

const QString LoginSection = QStringLiteral("LOGIN");
const QString DbSection = QStringLiteral("DB");

// A remembered password as stored: enciphered with the key store; a value
// that does not decipher is taken as plain text, with a warning.
QString RememberedPassword(const QString& AStored, const TQyrLoginSettings::TLog& ALog)
{
    if (AStored.isEmpty())
        return QString();
    // An EQyrError and an empty result both fall through to the warning; other exceptions leave
    // the function.
    try {
        const QString plain = DecipherSecret(AStored);
        if (!plain.isEmpty())
            return plain;
    } catch (const EQyrError&) {
    }
    if (ALog)
        ALog(QStringLiteral("W"), QStringLiteral("[LOGIN] password is not enciphered; encipher it or remove it"));
    return AStored;
}

} // namespace

TQyrLoginSettings TQyrLoginSettings::Read(const TStringIniFile* AClient, const TStringIniFile* AUserIni,
                                          const TLog& ALog)
{
    TQyrLoginSettings s;
    if (AClient) {
        const int count = AClient->ReadInteger(DbSection, QStringLiteral("count"), 0);
        // Keys count from 1. A named section without a Name still adds an empty entry, which keeps
        // its place in the list.
        for (int i = 1; i <= count; ++i) {
            const QString section = AClient->ReadString(DbSection, QStringLiteral("db_%1").arg(i), QString()).trimmed();
            if (!section.isEmpty())
                s.Databases << AClient->ReadString(section, QStringLiteral("Name"), QString());
        }
        s.DefaultIndex = AClient->ReadInteger(DbSection, QStringLiteral("default"), 0);
        s.UserName = AClient->ReadString(LoginSection, QStringLiteral("username"), QString());
        s.Password = RememberedPassword(AClient->ReadString(LoginSection, QStringLiteral("password"), QString()), ALog);
        s.Scale = AClient->ReadInteger(LoginSection, QStringLiteral("scale"), 100);
    }
    // Also true without a client file. The flag is set even if AUserIni is null, so Finish still
    // stores the entered name.
    if (s.UserName.isEmpty()) {
        s.UsesUserFile = true;
        if (AUserIni)
            s.UserName = AUserIni->ReadString(LoginSection, QStringLiteral("username"), QString());
    }
    return s;
}

QSize TQyrLoginSettings::ClientSize(int AScale)
{
    // Multiplies before the integer division, which cuts fractions: scale 125 gives 272 × 313
    // (from 272.5 and 313.75).
    return QSize(AScale * 218 / 100, AScale * 251 / 100);
}

TQyrLoginValues TQyrLoginSettings::Values(int AListIndex, const QString& AUserName, const QString& APassword)
{
    return TQyrLoginValues{AListIndex < 0 ? 0 : AListIndex + 1, AUserName, QyrPasswordDigest(APassword)};
}

void TQyrLoginSettings::Finish(const QString& AUserName, TStringIniFile& AUserIni) const
{
    if (!UsesUserFile)
        return;
    AUserIni.WriteString(LoginSection, QStringLiteral("username"), AUserName);
    AUserIni.UpdateFile();
}

QString QyrPasswordDigest(const QString& APassword)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(APassword.toUtf8(), QCryptographicHash::Sha512).toHex());
}

TQyrLoginValues ReadLoginFile(const QString& AFileName)
{
    // Comes before the ini object is made, so a failed check leaves the function before any value
    // is read.
    CheckOwnerOnlyFile(AFileName, QStringLiteral("login file"));
    TStringIniFile ini(AFileName);
    TQyrLoginValues v;
    v.DbNumber = ini.ReadInteger(LoginSection, QStringLiteral("db"), 0);
    v.UserName = ini.ReadString(LoginSection, QStringLiteral("user"), QString());
    // A missing password key still gives a full digest, that of the empty string.
    v.PasswordDigest = QyrPasswordDigest(ini.ReadString(LoginSection, QStringLiteral("password"), QString()));
    return v;
}
