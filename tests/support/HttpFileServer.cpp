/*
 * Serves one in-memory body over HTTP/1.0 to each test connection: accept() wires a socket to
 * answer(), which waits for a whole request head, counts it and picks the start byte, and
 * sendReply() writes a 206 or 200 reply and closes the connection. The counters and the refuse and
 * delay settings are shared by all connections.
 */
#include "HttpFileServer.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

HttpFileServer::HttpFileServer(QByteArray body, QByteArray contentType)
    : m_server([this](QTcpSocket* socket) { accept(socket); }), m_body(std::move(body)),
      m_contentType(std::move(contentType)) {}

bool HttpFileServer::listen() {
    return m_server.listen();
}

bool HttpFileServer::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    return m_server.listenTls(certificate, key);
}

QString HttpFileServer::url(const QString& path) const {
    return m_server.url(QLatin1Char('/') + path);
}

void HttpFileServer::accept(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes may already be buffered when the socket arrives, before any readyRead, so the request
    // is tried at once.
    answer(socket);
}

void HttpFileServer::answer(QTcpSocket* socket) {
    // Peeking leaves a partial request in the buffer, so a later readyRead sees it whole once the
    // blank line that ends the head has come.
    const QByteArray request = socket->peek(socket->bytesAvailable());
    if (!request.contains("\r\n\r\n")) {
        return;
    }
    socket->readAll();
    ++m_requests;
    static const QRegularExpression range(QStringLiteral("Range: bytes=(\\d+)-"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = range.match(QString::fromLatin1(request));
    const qsizetype start =
        match.hasMatch() && !m_rangesRefused ? match.captured(1).toLongLong() : 0;
    if (start > 0) {
        ++m_rangeRequests;
    }
    if (start == 0 || m_rangeDelayMs == 0) {
        sendReply(socket, start);
        return;
    }
    // A client that gives up meanwhile closes the connection, which deletes the socket and with
    // it the pending reply.
    QTimer::singleShot(m_rangeDelayMs, socket, [this, socket, start] { sendReply(socket, start); });
}

void HttpFileServer::sendReply(QTcpSocket* socket, qsizetype start) {
    QByteArray reply;
    // Example: a 1000-byte body and "bytes=400-" give Content-Range bytes 400-999/1000 and 600
    // body bytes; a start of 1000 or more falls back to 200 with the whole body.
    if (start > 0 && start < m_body.size()) {
        reply = "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes " +
                QByteArray::number(start) + "-" + QByteArray::number(m_body.size() - 1) + "/" +
                QByteArray::number(m_body.size()) + "\r\n";
    } else {
        reply = "HTTP/1.0 200 OK\r\n";
    }
    const QByteArray body = m_body.mid(start < m_body.size() ? start : 0);
    if (!m_rangesRefused) {
        reply += "Accept-Ranges: bytes\r\n";
    }
    reply += "Content-Type: " + m_contentType +
             "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(reply);
    socket->disconnectFromHost();
}
