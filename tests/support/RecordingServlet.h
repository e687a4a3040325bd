#pragma once

#include "ContentEncoding.h"
#include "LoopbackServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpSocket;
class RecordingWriter;

// A recording servlet on the loopback interface for tests and benchmarks: answers the player's
// POST requests for the event index, event records and media ranges of one recording, over HTTP
// or, given a certificate, HTTPS, keeping connections alive. Switches make it fail the ways a
// real servlet or network can. It counts requests and connections, keeps every request, and
// measures how long the client takes from a reply's last byte to its next request's first byte.
// A GET of /stats answers the counts and the median client gap as text; a GET of any other path
// answers the recording's index, records and media back to back. Runs on the thread's event loop.
class RecordingServlet : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        NotFound,              // 404 with the reason phrase "No Such Recording"
        NotFoundWithoutReason, // 404 with an empty reason phrase
        ServerErrorWithBody,   // 500 carrying the right reply
        ServerErrorPage,       // 500 carrying an HTML page
        Redirect,              // 302 to another path, with an HTML page
        BadMagic,              // the right reply with its first byte changed
        FourBytes,             // the first 4 bytes of the right reply
        SixBytes,              // the first 6 bytes of the right reply
        MagicOnly,             // the 5 magic bytes and nothing else
        ShortBody,             // the right reply without its last byte, announced as such
        CutMidBody,            // the right length announced, half sent, then the connection closed
        Stall,                 // nothing is ever answered on that connection
        DropConnection,        // the connection is closed without an answer
        SlowTrickle,           // the right reply in pieces of 64 bytes, one every 5 ms
        Oversized,    // a length of 1 TB announced, the right reply, then filler without end
        Endless,      // the right reply, then filler without end and without a length
        CutIndex,     // an index reply whose zlib stream is cut in the middle
        DamagedIndex, // an index reply whose zlib stream breaks after half of the entries
        EncodedBody,  // the right reply and kEncodedZeros zeros, in the encoding set by setEncoding
        EncodedEndless, // in the encoding set by setEncoding, a stream of zeros without end
        Drip,          // the right reply's head at once, then its body a byte every kDripIntervalMs
        EndlessHeader, // a status line, then header lines without end
        // The right reply as one chunk, then without end: chunks of 64 KB of zeros, chunks of one
        // byte, one chunk extension, or trailer lines.
        ChunkFlood,
        ByteChunkFlood,
        ChunkExtensionFlood,
        TrailerFlood,
        ContinueFlood,    // 100 Continue replies without end
        EarlyHints,       // a 103 Early Hints reply with a field, then the right reply
        Processing,       // a 102 Processing reply, then the right reply
        ManyHeaderFields, // the right reply with kManyHeaderFields more fields of 20 bytes
        Paced,            // the right reply at the pace set by setPace
    };
    // A body "without end" stops after this many bytes of filler, then closes the connection. It
    // is far beyond what a client that drops the connection lets through, however late the drop.
    static constexpr qint64 kEndlessCapBytes = qint64{1} << 30;
    static constexpr int kAnyRequest = -1;
    static constexpr qint64 kEncodedZeros = 64 * 1024 * 1024;
    static constexpr int kDripIntervalMs = 50;
    static constexpr int kManyHeaderFields = 101;
    // Media bytes made on request, for media too large to hold: the bytes at offset, or fewer
    // when the media ends before length.
    using MediaSource = std::function<QByteArray(unsigned offset, unsigned length)>;

    RecordingServlet(unsigned numEvents, QByteArray index, QByteArray eventData, QByteArray media);
    explicit RecordingServlet(const RecordingWriter& writer);
    ~RecordingServlet() override;

    bool listen();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    // The servlet's URL with the given path and query.
    QString url(const QString& pathAndQuery = QStringLiteral("/servlet/rec?id=1")) const;
    quint16 port() const;

    // Applies the fault to the next `times` requests of the request type (kAnyRequest for all;
    // times -1 for every one from now on).
    void setFault(Fault fault, int requestType = kAnyRequest, int times = -1);
    // Applies the fault to every period-th request of the request type from now on.
    void setFaultEvery(Fault fault, int period, int requestType = kAnyRequest);
    // The index reply claims this many events instead of the real count.
    void setClaimedEventCount(unsigned count) { m_claimedCount = count; }
    // The index reply's zlib stream is cut after this many bytes.
    void cutIndexStreamTo(qsizetype bytes) { m_cutIndexTo = bytes; }
    // The Content-Encoding of the encoded faults' bodies (gzip by default).
    void setEncoding(ContentEncoding::Kind encoding) { m_encoding = encoding; }
    // The pace of Fault::Paced replies, in bytes a second.
    void setPace(int bytesPerSecond) { m_pace = bytesPerSecond; }
    // Media ranges are answered from source instead of the recording's media.
    void setMediaSource(MediaSource source) { m_mediaSource = std::move(source); }

    struct Request {
        QByteArray head; // request line and headers as received
        QByteArray body;
        int type = kAnyRequest; // the protocol's request type, or kAnyRequest for a GET
        int connection = 0;     // which connection carried it, from 1
    };
    const std::vector<Request>& requests() const { return m_requests; }
    int requestCount(int type = kAnyRequest) const;
    int connectionCount() const { return m_connections; }
    int openConnectionCount() const { return static_cast<int>(m_open.size()); }
    // Client time between a reply's last byte and the next request's first byte, in µs.
    const std::vector<qint64>& clientGapsMicroseconds() const { return m_gaps; }
    // Bytes of filler sent after endless and oversized replies.
    qint64 fillerBytesSent() const { return m_fillerSent; }
    // The bytes a GET answers.
    QByteArray wholeRecording() const { return m_index + m_eventData + m_media; }

private:
    struct Connection {
        int number = 0;
        QByteArray buffer;
        bool stalled = false;
        bool replyPending = false;
        qint64 replyDoneAt = -1;
        qint64 fillerLeft = 0;
        QByteArray filler; // a piece of what is poured without end
    };

    void accept(QTcpSocket* socket);
    void onReadyRead(QTcpSocket* socket);
    void onBytesWritten(QTcpSocket* socket);
    bool takeRequest(QTcpSocket* socket, Connection& connection);
    void answer(QTcpSocket* socket, Connection& connection, const Request& request);
    QByteArray replyBody(const QByteArray& request) const;
    QByteArray statistics() const;
    Fault takeFault(int type);
    void send(QTcpSocket* socket, Connection& connection, const QByteArray& bytes);
    void trickle(QTcpSocket* socket, QByteArray rest, int piece, int intervalMs);
    void pourWithoutEnd(QTcpSocket* socket, Connection& connection, const QByteArray& head,
                        QByteArray filler);
    void pourFiller(QTcpSocket* socket, Connection& connection);
    QByteArray mediaBytes(unsigned offset, unsigned length) const;
    QByteArray indexStreamBrokenAfterHalf() const;
    void pourChunkFlood(QTcpSocket* socket, Connection& connection, Fault fault,
                        const QByteArray& head, const QByteArray& body);

    unsigned m_numEvents;
    QByteArray m_index;
    QByteArray m_eventData;
    QByteArray m_media;
    std::vector<unsigned> m_offsets;
    std::vector<unsigned> m_sizes;
    unsigned m_claimedCount;
    qsizetype m_cutIndexTo = -1;
    ContentEncoding::Kind m_encoding = ContentEncoding::Kind::Gzip;
    MediaSource m_mediaSource;
    int m_pace = 8192;

    LoopbackServer m_server;
    std::map<QTcpSocket*, Connection> m_open;
    Fault m_fault = Fault::None;
    int m_faultType = kAnyRequest;
    int m_faultTimes = 0;
    int m_faultPeriod = 0;
    int m_requestsSinceFault = 0;
    std::vector<Request> m_requests;
    int m_connections = 0;
    std::vector<qint64> m_gaps;
    qint64 m_fillerSent = 0;
    QElapsedTimer m_clock;
};
