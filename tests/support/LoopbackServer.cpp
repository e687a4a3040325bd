#include "TlsServer.h"

#include <QSslConfiguration>
#include <QSslServer>

std::unique_ptr<QTcpServer> makeTlsServer(const QSslCertificate& certificate, const QSslKey& key) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    server->setSslConfiguration(configuration);
    return server;
}
