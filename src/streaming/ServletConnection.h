#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class CurlMulti;
struct curl_slist;

// The HTTP/1.1 POST exchanges of one download, one at a time over one kept-alive connection of
// its own, through libcurl on this thread. Redirects are not followed, content is never decoded,
// only http and https are spoken, and a server's certificate is checked against the URL's host.
// A reply is handed to the receiver as it arrives: its final head (informational replies are
// skipped, whatever their code), then its body bytes, then its end. The receiver may refuse the
// reply at its head or at any body bytes; the transfer then ends and its connection is closed.
// This class refuses on its own a head longer than kMaxHeadLines or kMaxHeadBytes (informational
// replies and trailers count too), and a body whose framing outweighs it (chunk sizes,
// extensions and trailers beyond kFramingBytesPerBodyByte per body byte and kFramingSlackBytes).
class ServletConnection {
public:
    static constexpr int kMaxHeadLines = 1000;
    static constexpr qint64 kMaxHeadBytes = 256 * 1024;
    static constexpr qint64 kFramingBytesPerBodyByte = 8;
    static constexpr qint64 kFramingSlackBytes = 64 * 1024;

    struct Head {
        int status = 0;
        QByteArray reason;
        std::vector<std::pair<QByteArray, QByteArray>> fields;

        // The value of the first field of that name (any case), or a null array.
        QByteArray value(const QByteArray& name) const;
        QString text() const;
    };

    enum class End {
        Complete,
        TransportFailure, // the connection, TLS or HTTP failed; the error text says how
        Refused,          // by the receiver
        HeadTooLarge,
        FramingTooLarge,
    };

    class Receiver {
    public:
        // Each answers false to refuse the reply.
        virtual bool acceptHead(const Head& head) = 0;
        virtual bool acceptBody(const char* bytes, std::size_t size) = 0;
        // Called outside libcurl's calls: the receiver may post the next request, close the
        // connection or destroy it.
        virtual void replyEnded(End end, const QString& transportError) = 0;

    protected:
        ~Receiver() = default;
    };

    struct Settings {
        QByteArray url;    // scheme, host and port: where the connection goes
        QByteArray target; // the request target, sent as it is
        QList<QByteArray> headerFields;
        QByteArray proxy; // "http://host:port", or empty for no proxy
        // The authorities a server's certificate must lead to; the system's when empty.
        QList<QSslCertificate> authorities;
    };

    explicit ServletConnection(const Settings& settings);
    ~ServletConnection();
    ServletConnection(const ServletConnection&) = delete;
    ServletConnection& operator=(const ServletConnection&) = delete;

    // Sends body (kept by the caller until the reply ends) and reports the reply to receiver.
    void post(const QByteArray& body, Receiver* receiver);
    bool isExchanging() const { return m_receiver != nullptr; }
    // Ends the exchange in progress, without a report, and closes its connection.
    void abort();
    // Ends any exchange and closes every connection; nothing can be sent any more.
    void close();
    // How long since the last byte of the reply arrived (or since the request, before one did).
    qint64 msSinceArrival() const { return m_sinceArrival.elapsed(); }

private:
    struct Callbacks; // libcurl's callbacks, which call the members below

    void configure(const Settings& settings);
    bool takeHeadLine(QByteArray line);
    bool endHeadBlock();
    bool takeBody(const char* bytes, std::size_t size);
    void noteBodyOnTheWire(std::size_t size);
    bool refused() const { return m_refusal != End::Complete; }
    void finished(int curlResult);

    std::unique_ptr<CurlMulti> m_multi;
    void* m_easy; // a CURL easy handle
    curl_slist* m_headerFields = nullptr;
    std::array<char, 256> m_error{}; // libcurl's error text
    Receiver* m_receiver = nullptr;
    Head m_head;
    bool m_headDone = false;
    int m_headLines = 0;
    qint64 m_headBytes = 0;
    qint64 m_bodyBytes = 0;
    qint64 m_bodyWireBytes = 0;
    End m_refusal = End::Complete; // set when a callback refuses the reply
    QElapsedTimer m_sinceArrival;
};
