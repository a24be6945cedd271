/*
 * Fills the object's public fields from the settings file and builds each POST from them at call
 * time, so a changed field takes effect with the next request. Init therefore has to run before
 * Post unless the fields are set directly. Post changes no member, and LdapClose resets only the
 * row state, so the settings outlast both.
 */
#include "modules/zorv/DataWD.h"

#include "base/QyrError.h"
#include "base/QyrKeyStore.h"
#include "platform/QyrHttpClient.h"

namespace {

const QString kAccept = QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");

QString Deciphered(const TStringIniFile& AIni, const QString& ASection)
{
    try {
        return DecipherSecret(AIni.ReadString(ASection, QStringLiteral("Password"), QString()));
    } catch (const EQyrError&) {
        // An empty password lets Init go on to the remaining settings; exceptions of other types
        // still pass through.
        return QString();
    }
}

}  // namespace

void TdataWD::Init(const TdataMain& AData)
{
    const TStringIniFile* ini = AData.Ini();
    if (!ini)
        return;
    const QString wd = QStringLiteral("zorv_wd");
    BaseUrl = ini->ReadString(wd, QStringLiteral("BaseUrl"), QString());
    UserName = ini->ReadString(wd, QStringLiteral("User"), QString());
    DocFolder = ini->ReadString(wd, QStringLiteral("DocFolder"), QString());
    Password = Deciphered(*ini, wd);
    const QString ldap = QStringLiteral("zorv_ldap");
    LdapBind.Dn = ini->ReadString(ldap, QStringLiteral("User"), QString());
    LdapBind.Password = Deciphered(*ini, ldap);
}

TdataWD::TAnswer TdataWD::Post(const QString& AResource, const QByteArray& ABody) const
{
    TQyrHttpRequest r;
    QString base = BaseUrl;
    QString resource = AResource;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    while (resource.startsWith(QLatin1Char('/')))
        resource.remove(0, 1);
    r.Url = base + QLatin1Char('/') + resource;
    r.Method = QyrRequestMethod::rmPOST;
    r.ContentType = QStringLiteral("application/json");
    r.Accept = kAccept;
    r.TimeoutSec = TimeoutSec;
    r.SendBody = true;
    r.Body = ABody;
    const QByteArray credentials = (UserName + QLatin1Char(':') + Password).toUtf8();
    r.Headers.emplace_back(QStringLiteral("Authorization"),
                           QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64()));
    const TQyrHttpResponse answer = TQyrHttpClient::Exchange(r);
    // Only a missing answer raises; an HTTP error such as 404 returns normally, so callers must
    // check StatusText.
    if (!answer.Answered)
        throw EQyrError(QStringLiteral("document service: ") + answer.Error);
    return {QString::fromUtf8(answer.Body), QStringLiteral("%1 %2").arg(answer.StatusCode).arg(answer.StatusText)};
}

void TdataWD::LdapClose()
{
    // LdapQuery is left as it was; only the rows and the position go.
    LdapRows = TQyrLdapResult();
    LdapRow = -1;
}
