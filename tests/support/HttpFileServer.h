#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QObject>

#include <atomic>

class QTcpSocket;

// A minimal HTTP/1.0 server on the loopback interface for tests, over TLS when given a
// certificate: answers every GET with the one body it holds, honouring "Range: bytes=N-"
// requests unless told to refuse them, and closes each connection after its reply; told to, it
// answers a request for a range after a delay, as a slow clip server does. Runs on the thread's
// event loop.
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
    // From now on answers each request for a range that starts after the first byte only once
    // the delay has passed.
    void delayRanges(int milliseconds) { m_rangeDelayMs = milliseconds; }
    // The requests for a range after the first byte received so far; any thread may ask.
    int rangeRequestCount() const { return m_rangeRequests; }

private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket);
    void sendReply(QTcpSocket* socket, qsizetype start);

    LoopbackServer m_server;
    QByteArray m_body;
    QByteArray m_contentType;
    int m_requests = 0;
    bool m_rangesRefused = false;
    int m_rangeDelayMs = 0;
    std::atomic<int> m_rangeRequests{0};
};
