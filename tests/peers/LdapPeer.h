#pragma once
// The loopback directory server of the fixture peer_ldap
// (tests/peers/ldap_peer.py): its port and the certificate of its StartTLS,
// read from the state file the fixture wrote. Tests that use it compile with
// QYR_LDAP_PEER_STATE set to that file's path.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#ifndef QYR_LDAP_PEER_STATE
#error "QYR_LDAP_PEER_STATE must name the peer's state file"
#endif

namespace qyrtest {

class LdapPeer
{
public:
    LdapPeer()
    {
        QFile f(QStringLiteral(QYR_LDAP_PEER_STATE));
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            FPort = o.value(QStringLiteral("port")).toInt();
            FCert = o.value(QStringLiteral("cert")).toString();
        }
    }
    // False when the fixture has not started the server.
    bool Running() const { return FPort > 0; }
    int Port() const { return FPort; }
    // The certificate StartTLS presents (for LDAPTLS_CACERT).
    const QString& Cert() const { return FCert; }
    // "LDAP://127.0.0.1:port/" + ABase, as scripts write it.
    QString Path(const QString& ABase) const { return QStringLiteral("LDAP://127.0.0.1:%1/%2").arg(FPort).arg(ABase); }

    static constexpr const char* Admin = "cn=admin,dc=qyr,dc=test";
    static constexpr const char* AdminPassword = "secret";

private:
    int FPort = 0;
    QString FCert;
};

}  // namespace qyrtest
