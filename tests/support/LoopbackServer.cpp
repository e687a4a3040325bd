#include "LoopbackServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>

LoopbackServer::LoopbackServer(Accept accept) : m_accept(std::move(accept)) {}

bool LoopbackServer::listen() {
    return listenOn(std::make_unique<QTcpServer>(), QStringLiteral("http"));
}

bool LoopbackServer::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    server->setSslConfiguration(configuration);
    return listenOn(std::move(server), QStringLiteral("https"));
}

bool LoopbackServer::listenOn(std::unique_ptr<QTcpServer> server, const QString& scheme) {
    m_server = std::move(server);
    m_scheme = scheme;
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                     [this] {
                         // One signal may stand for several waiting connections, so all of them
                         // are taken.
                         while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                             m_accept(socket);
                         }
                     });
    // No port is given, so the system picks a free one, which url() reports.
    return m_server->listen(QHostAddress::LocalHost);
}

QString LoopbackServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(port()).arg(pathAndQuery);
}

quint16 LoopbackServer::port() const {
    return m_server->serverPort();
}
