/*
 * Answers HTTP requests on each accepted socket: accept registers the socket in m_open,
 * onReadyRead gathers its bytes, and takeRequest cuts out each whole request (head up to the blank
 * line plus a Content-Length body), logs it and hands it to answer. answer builds the right reply
 * first, from replyBody for POSTs or from statistics or wholeRecording for GETs, and then lets
 * takeFault decide whether the configured fault reshapes it. The reply is then written at once by
 * send, in timed pieces by trickle, cut short, or followed by filler that pourFiller feeds as the
 * socket drains. The clock stamps when a normal reply has left the socket, so the next request's
 * first bytes give a client gap.
 */
#include "RecordingServlet.h"

#include "RecordingWriter.h"
#include "archive/BigEndian.h"

#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <set>

namespace {

const QByteArray kMagic("\x09\xE8\x3A\x4D\xB3", 5);
constexpr int kTricklePiece = 64;
constexpr int kTrickleIntervalMs = 5;
constexpr qint64 kFillerPiece = 64 * 1024;
// An index reply's body opens with the 5 magic bytes and the 3-byte event count; CutIndex and
// DamagedIndex keep these 8 bytes and damage only the zlib stream after them.
constexpr qsizetype kIndexReplyHead = 8;

// Each line is 20 bytes, with its number zero-padded to 3 digits: i = 7 gives "X-Field-007:
// value\r\n", and 101 fields run from 000 to 100.
QByteArray manyHeaderFields() {
    QByteArray fields;
    for (int i = 0; i < RecordingServlet::kManyHeaderFields; ++i) {
        fields += "X-Field-" + QByteArray::number(i).rightJustified(3, '0') + ": value\r\n";
    }
    return fields;
}

// What a flood pours after the right reply's chunk: a piece of it, whole units where it has units.
QByteArray chunkFloodPiece(RecordingServlet::Fault fault) {
    using Fault = RecordingServlet::Fault;
    // ChunkFlood repeats one chunk of 0x10000 zero bytes. ByteChunkFlood packs 10000 one-byte
    // chunks of 6 bytes each into a piece. ChunkExtensionFlood's bytes lengthen the extension
    // value that pourChunkFlood leaves open. TrailerFlood's lines follow the last chunk, so they
    // fill the trailer section.
    switch (fault) {
    case Fault::ChunkFlood:
        return "10000\r\n" + QByteArray(0x10000, '\0') + "\r\n";
    case Fault::ByteChunkFlood:
        return QByteArray("1\r\n\0\r\n", 6).repeated(10000);
    case Fault::ChunkExtensionFlood:
        return QByteArray(kFillerPiece, 'e');
    case Fault::TrailerFlood:
        return QByteArray("X-Trailer: filler\r\n").repeated(3000);
    default:
        return {};
    }
}

// Matches the field name in any case and ignores the '\r' through trimmed. A head without the
// field, or with a value toLongLong cannot parse, gives 0, so that request is taken with an empty
// body.
qsizetype contentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith("content-length:")) {
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return 0;
}

} // namespace

// Index entries are 8 bytes each, with the record size in 3 bytes at offset 2. The offsets are
// running sums of those sizes: sizes 10, 4 and 7 give offsets 0, 10 and 14 into eventData. The
// clock starts here, so every stamp in replyDoneAt shares one origin.
RecordingServlet::RecordingServlet(unsigned numEvents, QByteArray index, QByteArray eventData,
                                   QByteArray media)
    : m_numEvents(numEvents), m_index(std::move(index)), m_eventData(std::move(eventData)),
      m_media(std::move(media)), m_claimedCount(numEvents),
      m_server([this](QTcpSocket* socket) { accept(socket); }) {
    unsigned offset = 0;
    for (unsigned i = 0; i < m_numEvents; ++i) {
        const unsigned size = readBigEndianUnsigned(3, m_index, qsizetype{i} * 8 + 2);
        m_offsets.push_back(offset);
        m_sizes.push_back(size);
        offset += size;
    }
    m_clock.start();
}

RecordingServlet::RecordingServlet(const RecordingWriter& writer)
    : RecordingServlet(writer.numEvents(), writer.indexBytes(), writer.eventData(),
                       writer.mediaBytes()) {}

// Cuts every socket's connections to this servlet, so that a socket emitting readyRead,
// bytesWritten or destroyed later cannot run a lambda that uses the servlet or its m_open while
// they are being torn down.
RecordingServlet::~RecordingServlet() {
    for (const auto& open : m_open) {
        open.first->disconnect(this);
    }
}

bool RecordingServlet::listen() {
    return m_server.listen();
}

bool RecordingServlet::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    return m_server.listenTls(certificate, key);
}

QString RecordingServlet::url(const QString& pathAndQuery) const {
    return m_server.url(pathAndQuery);
}

quint16 RecordingServlet::port() const {
    return m_server.port();
}

// Clearing the period makes the fault count only times. Because takeFault decrements only positive
// counts, times -1 never runs out.
void RecordingServlet::setFault(Fault fault, int requestType, int times) {
    m_fault = fault;
    m_faultType = requestType;
    m_faultTimes = times;
    m_faultPeriod = 0;
}

// times stays at its default of -1, so the period alone decides which requests fail, counted
// afresh from this call.
void RecordingServlet::setFaultEvery(Fault fault, int period, int requestType) {
    setFault(fault, requestType);
    m_faultPeriod = period;
    m_requestsSinceFault = 0;
}

// kAnyRequest counts every request, GETs included. Any other type counts only the POSTs whose body
// carried it.
int RecordingServlet::requestCount(int type) const {
    int count = 0;
    for (const Request& request : m_requests) {
        count += type == kAnyRequest || request.type == type ? 1 : 0;
    }
    return count;
}

// Connections are numbered from 1 in order of arrival. The socket's entry in m_open lives until
// the socket is destroyed, which deleteLater brings about after a disconnect. onReadyRead is
// called at once because bytes may already be waiting before readyRead was connected.
void RecordingServlet::accept(QTcpSocket* socket) {
    m_open[socket].number = ++m_connections;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { onBytesWritten(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_open.erase(socket); });
    onReadyRead(socket);
}

// A gap is measured only when no partial request is buffered and an earlier reply has fully left.
// Resetting replyDoneAt keeps later reads from counting again. Nanoseconds are divided by 1000 to
// give µs.
void RecordingServlet::onReadyRead(QTcpSocket* socket) {
    Connection& connection = m_open[socket];
    if (connection.buffer.isEmpty() && connection.replyDoneAt >= 0 &&
        socket->bytesAvailable() > 0) {
        m_gaps.push_back((m_clock.nsecsElapsed() - connection.replyDoneAt) / 1000);
        connection.replyDoneAt = -1;
    }
    connection.buffer += socket->readAll();
    // Handles every complete request that is buffered. Once a Stall fault marks the connection,
    // later requests stay in the buffer unanswered.
    while (!connection.stalled && takeRequest(socket, connection)) {
    }
}

// Filler takes precedence: each write the client drains triggers the next batch. Otherwise a reply
// that send marked pending counts as done only when nothing of it is left queued in the socket.
void RecordingServlet::onBytesWritten(QTcpSocket* socket) {
    const auto found = m_open.find(socket);
    if (found != m_open.end() && found->second.fillerLeft > 0) {
        pourFiller(socket, found->second);
        return;
    }
    if (found != m_open.end() && found->second.replyPending && socket->bytesToWrite() == 0) {
        found->second.replyPending = false;
        found->second.replyDoneAt = m_clock.nsecsElapsed();
    }
}

void RecordingServlet::pourWithoutEnd(QTcpSocket* socket, Connection& connection,
                                      const QByteArray& head, QByteArray filler) {
    socket->write(head);
    connection.filler = std::move(filler);
    connection.fillerLeft = kEndlessCapBytes;
    pourFiller(socket, connection);
}

// Filler goes out a piece at a time as the client takes it, so the servlet itself holds little.
void RecordingServlet::pourFiller(QTcpSocket* socket, Connection& connection) {
    // Keeps less than kFillerPiece queued, so each bytesWritten signal adds only a little. The
    // last piece is clipped to fillerLeft, so exactly kEndlessCapBytes go out: 2^30 bytes of 64 KB
    // filler take 16384 pieces.
    while (connection.fillerLeft > 0 && socket->bytesToWrite() < kFillerPiece) {
        const qint64 piece = std::min<qint64>(connection.filler.size(), connection.fillerLeft);
        socket->write(connection.filler.left(piece));
        connection.fillerLeft -= piece;
        m_fillerSent += piece;
    }
    // disconnectFromHost closes only after the queued bytes are written, so the full cap reaches
    // the client.
    if (connection.fillerLeft == 0) {
        socket->disconnectFromHost();
    }
}

// The index's first half of entries as a complete deflate block, then a block of a type that does
// not exist, so that inflating fails after those entries.
QByteArray RecordingServlet::indexStreamBrokenAfterHalf() const {
    // Entries are 8 bytes, so this keeps half of the entries, rounded down: 10 entries (80 bytes)
    // keep 5, and 7 entries (56 bytes) keep 3.
    QByteArray half = m_index.left(m_index.size() / 16 * 8);
    z_stream stream{};
    deflateInit(&stream, 6);
    // deflateBound plus a margin lets a single deflate call emit all of the half.
    QByteArray out(
        static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(half.size()))) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(half.data());
    stream.avail_in = static_cast<uInt>(half.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_FULL_FLUSH ends the output on a byte boundary without a final block, so the bytes appended
    // after it start a new block header.
    deflate(&stream, Z_FULL_FLUSH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out + QByteArray(1, '\x07') + QByteArray(16, '\0');
}

// Returns false until the buffer holds the whole head and the whole body: a head ending at 100
// with Content-Length 50 needs 154 bytes. A POST's request type is byte 7 of its body. A GET keeps
// kAnyRequest.
bool RecordingServlet::takeRequest(QTcpSocket* socket, Connection& connection) {
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    Request request;
    request.head = connection.buffer.left(headEnd);
    const qsizetype length = contentLength(request.head);
    if (connection.buffer.size() < headEnd + 4 + length) {
        return false;
    }
    request.body = connection.buffer.mid(headEnd + 4, length);
    connection.buffer.remove(0, headEnd + 4 + length);
    request.connection = connection.number;
    if (request.head.startsWith("POST") && request.body.size() > 7) {
        request.type = static_cast<unsigned char>(request.body.at(7));
    }
    m_requests.push_back(request);
    answer(socket, connection, request);
    return true;
}

// The type filter comes before the period counter, so only matching requests advance it. With
// period 3, the first two matching requests pass, and the third fails and restarts the count.
RecordingServlet::Fault RecordingServlet::takeFault(int type) {
    if (m_faultTimes == 0 || (m_faultType != kAnyRequest && m_faultType != type)) {
        return Fault::None;
    }
    if (m_faultPeriod > 0 && ++m_requestsSinceFault < m_faultPeriod) {
        return Fault::None;
    }
    m_requestsSinceFault = 0;
    if (m_faultTimes > 0) {
        --m_faultTimes;
    }
    return m_fault;
}

void RecordingServlet::answer(QTcpSocket* socket, Connection& connection, const Request& request) {
    QByteArray status = "200 OK";
    QByteArray extraHeaders;
    // The right reply is built before the fault is chosen, so faults that keep or cut the right
    // reply work on real bytes.
    QByteArray body = request.type != kAnyRequest             ? replyBody(request.body)
                      : request.head.startsWith("GET /stats") ? statistics()
                                                              : wholeRecording();
    const QByteArray page = "<html><body>Something went wrong</body></html>";
    // GETs are never faulted. Cases that return write their own reply. Cases that break fall
    // through to the common reply below.
    const Fault fault = request.type == kAnyRequest ? Fault::None : takeFault(request.type);
    switch (fault) {
    case Fault::None:
    case Fault::SlowTrickle:
    case Fault::CutMidBody:
    case Fault::Drip:
    case Fault::Paced:
        break;
    case Fault::ChunkFlood:
    case Fault::ByteChunkFlood:
    case Fault::ChunkExtensionFlood:
    case Fault::TrailerFlood:
        pourChunkFlood(socket, connection, fault,
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                       "Content-Type: application/x-harvolen-archive-stream\r\n\r\n",
                       body);
        return;
    case Fault::ContinueFlood:
        pourWithoutEnd(socket, connection, QByteArray(),
                       QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(2500));
        return;
    case Fault::EarlyHints:
        socket->write("HTTP/1.1 103 Early Hints\r\nLink: </hint.css>; rel=preload\r\n\r\n");
        break;
    case Fault::Processing:
        socket->write("HTTP/1.1 102 Processing\r\n\r\n");
        break;
    case Fault::ManyHeaderFields:
        extraHeaders = manyHeaderFields();
        break;
    case Fault::NotFound:
        status = "404 No Such Recording";
        body.clear();
        break;
    case Fault::NotFoundWithoutReason:
        status = "404 ";
        body.clear();
        break;
    case Fault::ServerErrorWithBody:
        status = "500 Internal Server Error";
        break;
    case Fault::ServerErrorPage:
        status = "500 Internal Server Error";
        body = page;
        break;
    case Fault::Redirect:
        status = "302 Found";
        extraHeaders = "Location: " + url(QStringLiteral("/elsewhere")).toLatin1() + "\r\n";
        body = page;
        break;
    case Fault::BadMagic:
        // This is always possible on this path, because replyBody starts every body with the 5
        // magic bytes.
        body[0] = static_cast<char>(body.at(0) ^ 0xFF);
        break;
    case Fault::FourBytes:
        body.truncate(4);
        break;
    case Fault::SixBytes:
        body.truncate(6);
        break;
    case Fault::MagicOnly:
        body.truncate(5);
        break;
    case Fault::ShortBody:
        body.chop(1);
        break;
    case Fault::Oversized:
        extraHeaders = "Content-Length: 1099511627776\r\n";
        break;
    case Fault::Endless:
        extraHeaders = "Connection: close\r\n";
        break;
    case Fault::EncodedBody:
        extraHeaders = "Content-Encoding: " + ContentEncoding::name(m_encoding) + "\r\n";
        body = ContentEncoding::encode(m_encoding, body, kEncodedZeros);
        break;
    case Fault::EncodedEndless:
        pourWithoutEnd(socket, connection,
                       "HTTP/1.1 200 OK\r\nContent-Encoding: " + ContentEncoding::name(m_encoding) +
                           "\r\nConnection: close\r\n\r\n" +
                           ContentEncoding::endlessStart(m_encoding),
                       ContentEncoding::endlessZeros(m_encoding, kFillerPiece));
        return;
    case Fault::EndlessHeader:
        pourWithoutEnd(socket, connection, "HTTP/1.1 200 OK\r\n",
                       QByteArray("X-Filler: ") + QByteArray(kFillerPiece - 12, 'x') + "\r\n");
        return;
    case Fault::CutIndex:
        // Keeps the 8-byte head and half of the rest: a body of 108 bytes becomes 8 + 50 = 58.
        body.truncate(kIndexReplyHead + (body.size() - kIndexReplyHead) / 2);
        break;
    case Fault::DamagedIndex:
        body = body.left(kIndexReplyHead) + indexStreamBrokenAfterHalf();
        break;
    case Fault::Stall:
        connection.stalled = true;
        return;
    case Fault::DropConnection:
        socket->disconnectFromHost();
        return;
    }
    // Oversized announces its length through extraHeaders, and Endless announces none. Either way,
    // 'x' filler follows the right reply.
    const bool withoutEnd = fault == Fault::Oversized || fault == Fault::Endless;
    const QByteArray length =
        withoutEnd ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray reply = "HTTP/1.1 " + status +
                             "\r\nContent-Type: application/x-harvolen-archive-stream\r\n" +
                             extraHeaders + length + "\r\n" + body;
    if (withoutEnd) {
        pourWithoutEnd(socket, connection, reply, QByteArray(kFillerPiece, 'x'));
    } else if (fault == Fault::CutMidBody) {
        // Content-Length still announces the whole body, but body/2 + 1 bytes are held back: of a
        // 100-byte body, 49 bytes are sent.
        socket->write(reply.left(reply.size() - body.size() / 2 - 1));
        socket->disconnectFromHost();
    } else if (fault == Fault::SlowTrickle) {
        trickle(socket, reply, kTricklePiece, kTrickleIntervalMs);
    } else if (fault == Fault::Paced) {
        // Sends pace/20 bytes every 50 ms, which is pace bytes a second (8192 gives 409-byte
        // pieces), and never less than 1 byte.
        trickle(socket, reply, std::max(1, m_pace / 20), 50);
    } else if (fault == Fault::Drip) {
        socket->write(reply.left(reply.size() - body.size()));
        trickle(socket, body, 1, kDripIntervalMs);
    } else {
        // Only this path sets replyPending, so client gaps are measured after normal replies
        // alone.
        send(socket, connection, reply);
    }
}

void RecordingServlet::pourChunkFlood(QTcpSocket* socket, Connection& connection, Fault fault,
                                      const QByteArray& head, const QByteArray& body) {
    // The right reply goes out as one chunk whose size is in hex (300 bytes gives "12c").
    // ChunkExtensionFlood then opens a 1-byte chunk whose extension never ends. TrailerFlood
    // writes the last chunk, so its filler lands in the trailer.
    QByteArray start = head + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
    if (fault == Fault::ChunkExtensionFlood) {
        start += "1;extension=";
    } else if (fault == Fault::TrailerFlood) {
        start += "0\r\n";
    }
    pourWithoutEnd(socket, connection, start, chunkFloodPiece(fault));
}

void RecordingServlet::send(QTcpSocket* socket, Connection& connection, const QByteArray& bytes) {
    connection.replyPending = true;
    socket->write(bytes);
}

// Each step copies the rest into its timer lambda. The timer's context is the socket, so pending
// steps are dropped if the socket is destroyed.
void RecordingServlet::trickle(QTcpSocket* socket, QByteArray rest, int piece, int intervalMs) {
    socket->write(rest.left(piece));
    rest.remove(0, piece);
    if (!rest.isEmpty()) {
        QTimer::singleShot(intervalMs, socket, [this, socket, rest, piece, intervalMs] {
            trickle(socket, rest, piece, intervalMs);
        });
    }
}

QByteArray RecordingServlet::mediaBytes(unsigned offset, unsigned length) const {
    if (m_mediaSource) {
        return m_mediaSource(offset, length);
    }
    // Without a source, an offset at or past the end gives an empty array, and mid clips a length
    // that runs past the end.
    return offset < m_media.size() ? m_media.mid(offset, length) : QByteArray();
}

QByteArray RecordingServlet::statistics() const {
    std::set<int> postConnections;
    int posts = 0;
    for (const Request& request : m_requests) {
        if (request.type != kAnyRequest) {
            postConnections.insert(request.connection);
            ++posts;
        }
    }
    std::vector<qint64> gaps = m_gaps;
    std::sort(gaps.begin(), gaps.end());
    // With an even count this picks the upper middle: of 4 sorted gaps, the third. -1 means no gap
    // was measured.
    const qint64 median = gaps.empty() ? -1 : gaps[gaps.size() / 2];
    return "posts=" + QByteArray::number(posts) +
           " postConnections=" + QByteArray::number(postConnections.size()) +
           " medianClientGapUs=" + QByteArray::number(median) + "\n";
}

QByteArray RecordingServlet::replyBody(const QByteArray& request) const {
    QByteArray body = kMagic;
    // A request shorter than 46 bytes gets only the magic, whatever its type.
    if (request.size() < 46) {
        return body;
    }
    switch (request.at(7)) {
    case 0: {
        // Uses the index's real bytes even when setClaimedEventCount has made the announced count
        // differ.
        QByteArray stream = RecordingWriter::deflate(m_index, 6);
        if (m_cutIndexTo >= 0) {
            stream.truncate(m_cutIndexTo);
        }
        body += RecordingWriter::bigEndian(m_claimedCount, 3) + stream;
        break;
    }
    case 1: {
        const unsigned count = readBigEndianUnsigned(3, request, 46);
        // The count sits at 46 and 3-byte event numbers follow from 49. The loop stops at count or
        // at the request's end, so 2 events need 55 bytes. Numbers out of range add nothing.
        for (unsigned i = 0; i < count && 49 + 3 * qsizetype{i} + 3 <= request.size(); ++i) {
            const unsigned event = readBigEndianUnsigned(3, request, 49 + 3 * qsizetype{i});
            if (event < m_numEvents) {
                body += m_eventData.mid(m_offsets[event], m_sizes[event]);
            }
        }
        break;
    }
    case 2: {
        body += "JUNK";
        const unsigned count = readBigEndianUnsigned(2, request, 46);
        // After the 4 "JUNK" bytes, a 2-byte count sits at 46, followed by 8-byte pairs of a
        // 4-byte offset and a 4-byte length from 48. Ranges are appended in request order.
        for (unsigned i = 0; i < count && 48 + 8 * qsizetype{i} + 8 <= request.size(); ++i) {
            const unsigned offset = readBigEndianUnsigned(4, request, 48 + 8 * qsizetype{i});
            const unsigned length = readBigEndianUnsigned(4, request, 48 + 8 * qsizetype{i} + 4);
            body += mediaBytes(offset, length);
        }
        break;
    }
    default:
        break;
    }
    return body;
}
