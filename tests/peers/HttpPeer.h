#pragma once
// The loopback HTTP peer of the fixture peer_http (tests/peers/http_peer.py):
// its ports and URLs, read from the state file the fixture wrote. Tests that
// use it compile with QYR_HTTP_PEER_STATE set to that file's path.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef QYR_HTTP_PEER_STATE
#error "QYR_HTTP_PEER_STATE must name the peer's state file"
#endif

namespace qyrtest {

class HttpPeer
{
public:
    HttpPeer()
    {
        QFile f(QStringLiteral(QYR_HTTP_PEER_STATE));
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            FHttp = o.value(QStringLiteral("http")).toInt();
            FHttps = o.value(QStringLiteral("https")).toInt();
        }
    }
    // False when the fixture has not started the peer.
    bool Running() const { return FHttp > 0 && FHttps > 0; }
    QString Http(const QString& APath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FHttp).arg(APath); }
    QString Https(const QString& APath) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(FHttps).arg(APath); }
    // A free port of 127.0.0.1 on which nobody listens: connections to it
    // are refused.
    static int ClosedPort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            close(fd);
        return port;
    }

private:
    int FHttp = 0;
    int FHttps = 0;
};

}  // namespace qyrtest
