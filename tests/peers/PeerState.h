#pragma once
// The state file of a loopback peer started by a CTest fixture
// (tests/peers/peer_control.py): ports, folders and files as JSON.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qyrtest {

class PeerState
{
public:
    explicit PeerState(const QString& APath)
    {
        QFile f(APath);
        if (f.open(QIODevice::ReadOnly))
            FState = QJsonDocument::fromJson(f.readAll()).object();
    }
    // False when the fixture has not started the peer.
    bool Running() const { return FState.value(QStringLiteral("pid")).toInt() > 0; }
    int Port(const QString& AKey) const { return FState.value(AKey).toInt(); }
    QString Text(const QString& AKey) const { return FState.value(AKey).toString(); }

    // A free port of 127.0.0.1 on which nobody listens.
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
    QJsonObject FState;
};

}  // namespace qyrtest
