#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QObject>

class QTcpSocket;

// A minimal HTTP/1.0 server on the loopback interface for tests, over TLS when given a
// certificate: answers every GET with the one body it holds, honouring "Range: bytes=N-"
// requests unless told to refuse them, and closes each connection after its reply. Runs on the
// thread's event loop.
class HttpFileServer : public QObject {
    Q_OBJECT
public:
    explicit HttpFileServer(QByteArray body, QByteArray contentType = "video/x-ms-asf");

    bool listen();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    QString url(const QString& path) const;
    int requestCount() const { return m_requests; }
    // From now on answers as a plain static server without byte ranges: the whole body to every
    // request, with no Accept-Ranges header.
    void refuseRanges() { m_rangesRefused = true; }

private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    LoopbackServer m_server;
    QByteArray m_body;
    QByteArray m_contentType;
    int m_requests = 0;
    bool m_rangesRefused = false;
};
