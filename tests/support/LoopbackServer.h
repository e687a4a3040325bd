#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

// The listening side of the tests' servers: a server socket on the loopback interface, plain or
// speaking TLS with the given certificate and key, that hands every connection it accepts to the
// function it was made with. Runs on the thread's event loop.
class LoopbackServer {
public:
    using Accept = std::function<void(QTcpSocket*)>;

    explicit LoopbackServer(Accept accept);

    bool listen();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    // The URL of the path, with its query if any, on this server (once it listens).
    QString url(const QString& pathAndQuery) const;
    quint16 port() const;

private:
    bool listenOn(std::unique_ptr<QTcpServer> server, const QString& scheme);

    Accept m_accept;
    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
};
