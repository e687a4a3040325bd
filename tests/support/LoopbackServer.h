#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <memory>

// A server socket that speaks TLS with the given certificate and key, for the test servers.
std::unique_ptr<QTcpServer> makeTlsServer(const QSslCertificate& certificate, const QSslKey& key);
