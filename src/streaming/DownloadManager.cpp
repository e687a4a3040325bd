#include "streaming/DownloadManager.h"

#include "archive/ArchiveFormat.h"
#include "archive/BigEndian.h"
#include "archive/DataStore.h"
#include "archive/DiagnosticLog.h"
#include "archive/Globals.h"
#include "archive/RuntimeError.h"
#include "streaming/ErrorSink.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

const char kMimeType[] = "application/x-harvolen-archive-stream";
const char kStreamingError[] = "There was an error reading the streaming recording:\n";

constexpr qint64 kIndexReplyHeadSize = 8; // the magic and the event count
constexpr unsigned kMaxEvents = 0xFFFFFF;
constexpr qint64 kMediaReplyHeadSize = 9; // the magic and 4 skipped bytes

void appendBigEndian(QByteArray& bytes, std::uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFFu));
    }
}

// The event count of an index reply that is long enough to hold it.
unsigned eventCountOf(const QByteArray& indexReply) {
    return static_cast<unsigned>(readBigEndian(
        3, reinterpret_cast<const unsigned char*>(indexReply.constData()), ARCHIVE_MAGIC_SIZE));
}

// An error that only restates an HTTP status is no failure of the transport: the reply is
// judged by its body. Everything below the HTTP exchange is.
bool isTransportFailure(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError) {
        return false;
    }
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return true;
    }
    return error < QNetworkReply::ContentAccessDenied ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// A reply that has failed finishes by itself; aborting it as well would report a second error.
void abortUnlessFailed(QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::NoError) {
        reply.abort();
    }
}

qint64 rangeBytes(const std::vector<DownloadManager::Range>& ranges) {
    qint64 bytes = 0;
    for (const DownloadManager::Range& range : ranges) {
        bytes += qint64{range.second} - range.first + 1;
    }
    return bytes;
}

// Only the identity encoding is asked for: a body in any other would be decoded to more than the
// bounds see, so it is not read at all.
bool hasUnaskedEncoding(const QNetworkReply& reply) {
    return reply.hasRawHeader("Content-Encoding") &&
           reply.rawHeader("Content-Encoding").trimmed().compare("identity", Qt::CaseInsensitive) !=
               0;
}

// The requests media ranges go out in: each carries at most kMaxRangesPerRequest ranges and
// kMaxMediaRequestBytes bytes; a range that does not fit is cut where its request is full and
// goes on in the next. No ranges make one request without any.
std::vector<std::vector<DownloadManager::Range>>
mediaRequests(const std::vector<DownloadManager::Range>& ranges) {
    std::vector<std::vector<DownloadManager::Range>> requests(1);
    qint64 room = DownloadManager::kMaxMediaRequestBytes;
    for (const DownloadManager::Range& range : ranges) {
        unsigned first = range.first;
        for (;;) {
            if (room == 0 || requests.back().size() == DownloadManager::kMaxRangesPerRequest) {
                requests.emplace_back();
                room = DownloadManager::kMaxMediaRequestBytes;
            }
            const qint64 length = qint64{range.second} - first + 1;
            const qint64 taken = std::min(length, room);
            requests.back().emplace_back(first, static_cast<unsigned>(first + (taken - 1)));
            room -= taken;
            if (taken == length) {
                break;
            }
            first += static_cast<unsigned>(taken);
        }
    }
    return requests;
}

// The peer of a connected socket, or a null address when fd is none.
std::pair<QHostAddress, quint16> peerOf(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return {};
    }
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    if (peer.ss_family == AF_INET) {
        return {address, ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port)};
    }
    if (peer.ss_family == AF_INET6) {
        return {address, ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port)};
    }
    return {};
}

// Shuts down, without closing them, the process's sockets connected to the port (and the address
// unless it is null).
void shutDownSocketsTo(const QHostAddress& address, quint16 port) {
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        const auto [peerAddress, peerPort] = peerOf(fd);
        if (!peerAddress.isNull() && peerPort == port &&
            (address.isNull() || peerAddress.isEqual(address, QHostAddress::TolerantConversion))) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    ::closedir(descriptors);
}

QString headerText(const QNetworkReply& reply) {
    QString text = QStringLiteral("HTTP/1.1 %1 %2")
                       .arg(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                       .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        text += QStringLiteral("\r\n") + QString::fromLatin1(name + ": " + value);
    }
    return text;
}

} // namespace

DownloadManager::DownloadManager(const QString& url, const QString& proxyHost, int proxyPort,
                                 const StreamingTimings& timings, const QSslConfiguration& ssl)
    : m_url(url), m_timings(timings), m_replyDeadline(new QTimer(this)) {
    m_http.setObjectName(QStringLiteral("download_http"));
    m_replyDeadline->setSingleShot(true);
    connect(m_replyDeadline, &QTimer::timeout, this, [this] {
        if (m_reply == nullptr) {
            return;
        }
        refuseReply(std::exchange(m_reply, nullptr), "is not complete by its deadline",
                    QStringLiteral("The server sent its reply too slowly."));
    });
    m_requestPrefix = QByteArray(reinterpret_cast<const char*>(ARCHIVE_MAGIC), ARCHIVE_MAGIC_SIZE);
    m_requestPrefix.append(static_cast<char>(ARCHIVE_FORMAT_MAJOR >> 2));
    m_requestPrefix.append(
        static_cast<char>(((ARCHIVE_FORMAT_MINOR & 0x3F) | (ARCHIVE_FORMAT_MAJOR << 6)) & 0xFF));
    m_header = buildRequest(m_url, proxyHost, proxyPort, ssl);
}

// A reply still arriving is dropped with its connection: the manager's network thread, which its
// destruction waits for, would otherwise go on reading whatever the server sends.
DownloadManager::~DownloadManager() {
    m_destroying = true;
    if (m_reply != nullptr) {
        disconnect(m_reply, nullptr, this, nullptr);
        abortUnlessFailed(*m_reply);
        delete m_reply;
        cutConnections();
    }
}

// The target is the URL's encoded path ("/" when it has none), then "?" and its query; the "?"
// is sent also when the query is empty. Redirects are not followed: their body is judged like
// any reply's.
QNetworkRequest DownloadManager::buildRequest(const QString& url, const QString& proxyHost,
                                              int proxyPort, const QSslConfiguration& ssl) {
    const QUrl parsed(url);
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    const QString query = parsed.query(QUrl::FullyEncoded);
    QUrl target = parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    target.setPath(path, QUrl::TolerantMode);
    target.setQuery(query.isNull() ? QStringLiteral("") : query, QUrl::TolerantMode);

    QString host = parsed.host();
    if (parsed.port() != -1) {
        host += QStringLiteral(":%1").arg(parsed.port());
    }
    const QString userAgent = QStringLiteral("Ombrevia ") + g_versionString;
    QNetworkRequest request(target);
    request.setRawHeader("Host", host.toUtf8());
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    if (parsed.scheme() == QLatin1String("https")) {
        request.setSslConfiguration(ssl);
    }

    const QString targetText = QString::fromLatin1(target.toEncoded(
        proxyHost.isNull() ? QUrl::RemoveScheme | QUrl::RemoveAuthority : QUrl::None));
    qCDebug(
        lcOmbrevia, "HTTP: set request header to\n  %s",
        qPrintable(QStringLiteral("POST %1 HTTP/1.1\r\nHost: %2\r\nConnection: Keep-Alive\r\n"
                                  "Accept: */*\r\nAccept-Encoding: identity\r\nUser-Agent: %3\r\n")
                       .arg(targetText, host, userAgent)));
    qCDebug(lcOmbrevia, "HTTP: calling http.setHost, port=%d", parsed.port());
    m_peerAddress = QHostAddress(proxyHost.isNull() ? parsed.host() : proxyHost);
    m_peerPort = static_cast<quint16>(
        proxyHost.isNull() ? parsed.port(parsed.scheme() == QLatin1String("https") ? 443 : 80)
                           : proxyPort);
    if (proxyHost.isNull()) {
        m_http.setProxy(QNetworkProxy::NoProxy);
    } else {
        m_http.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, static_cast<quint16>(proxyPort)));
    }
    return request;
}

QByteArray DownloadManager::requestHead(RequestType type) const {
    QByteArray head = m_requestPrefix;
    head.append(static_cast<char>(type));
    head.append(kMimeType, sizeof(kMimeType));
    return head;
}

int DownloadManager::getEventIndex(DataStore* indexStore) {
    qCDebug(lcOmbrevia, "DownloadManager::getEventIndex");
    RequestRecord record;
    record.type = REQUEST_EVENT_INDEX;
    record.receiver = indexStore;
    record.body = requestHead(REQUEST_EVENT_INDEX);
    const int id = enqueue(std::move(record));
    qCDebug(lcOmbrevia, "HTTP: called http.request, id=%d", id);
    return id;
}

// Records of size 0 are asked for like the others but take no bytes of the reply.
int DownloadManager::getEventData(DataStore* eventStore, std::vector<IndexEntry*> events) {
    qCDebug(lcOmbrevia, "DownloadManager::getEventData(...)");
    RequestRecord record;
    record.type = REQUEST_EVENT_DATA;
    record.receiver = eventStore;
    record.body = requestHead(REQUEST_EVENT_DATA);
    appendBigEndian(record.body, events.size(), 3);
    for (const IndexEntry* entry : events) {
        qCDebug(lcOmbrevia, " requesting data for event %d", entry->eventNum);
        appendBigEndian(record.body, entry->eventNum, 3);
        if (entry->size > 0) {
            record.ranges.emplace_back(entry->offset, entry->offset + (entry->size - 1));
        }
    }
    const int id = enqueue(std::move(record));
    qCDebug(lcOmbrevia, " called http.request, id=%d", id);
    return id;
}

int DownloadManager::getMediaData(DataStore* mediaStore, std::vector<Range> ranges) {
    qCDebug(lcOmbrevia, "DownloadManager::getMediaData(...)");
    int id = 0;
    for (std::vector<Range>& requestRanges : mediaRequests(ranges)) {
        RequestRecord record;
        record.type = REQUEST_MEDIA_DATA;
        record.receiver = mediaStore;
        record.body = requestHead(REQUEST_MEDIA_DATA);
        appendBigEndian(record.body, requestRanges.size(), 2);
        for (const Range& range : requestRanges) {
            const unsigned length = range.second - range.first + 1;
            qCDebug(lcOmbrevia, " requesting media data @ offset=%u, length=%u", range.first,
                    length);
            appendBigEndian(record.body, range.first, 4);
            appendBigEndian(record.body, length, 4);
        }
        record.ranges = std::move(requestRanges);
        id = enqueue(std::move(record));
        qCDebug(lcOmbrevia, " called http.request, id=%d", id);
    }
    return id;
}

// After a failure nothing is sent or kept any more; the id is still never reused.
int DownloadManager::enqueue(RequestRecord record) {
    const int id = m_nextId++;
    if (m_failed) {
        return id;
    }
    m_requests.emplace(id, std::move(record));
    m_queue.push_back(id);
    sendNext();
    return id;
}

// One request at a time: the next goes out when the reply to the last has been handled, so all
// of them travel in order over one kept-alive connection.
void DownloadManager::sendNext() {
    if (m_reply != nullptr || m_failed || m_destroying || m_queue.empty()) {
        return;
    }
    m_replyId = m_queue.front();
    m_queue.pop_front();
    QByteArray& body = m_requests[m_replyId].body;
    m_reply = m_http.post(m_header, body);
    body = QByteArray();
    m_reply->setReadBufferSize(kReadBufferBytes);
    m_replySent.start();
    m_replyDeadlineBound = -1;
    armDeadline();
    connect(m_reply, &QNetworkReply::metaDataChanged, this,
            [this, reply = m_reply] { onReplyHead(reply); });
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadManager::onReplyBytes);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadManager::onReplyFinished);
}

void DownloadManager::onReplyHead(QNetworkReply* reply) {
    slotResponseHeaderReceived(reply);
    if (hasUnaskedEncoding(*reply)) {
        refuseReply(std::exchange(m_reply, nullptr), "comes in an encoding that was not asked for",
                    QStringLiteral("The server sent its reply in an encoding that was not asked "
                                   "for."));
        return;
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && !replyWithinBounds(announced.toLongLong())) {
        refuseOversizedReply(std::exchange(m_reply, nullptr));
    }
}

qint64 DownloadManager::legitimateReplySize(RequestType type, const std::vector<Range>& ranges,
                                            const QByteArray& bodySoFar) {
    switch (type) {
    case REQUEST_EVENT_INDEX: {
        const unsigned count =
            bodySoFar.size() >= kIndexReplyHeadSize ? eventCountOf(bodySoFar) : kMaxEvents;
        return kIndexReplyHeadSize + static_cast<qint64>(compressBound(uLong{count} * 8));
    }
    case REQUEST_EVENT_DATA:
        return ARCHIVE_MAGIC_SIZE + rangeBytes(ranges);
    case REQUEST_MEDIA_DATA:
        return kMediaReplyHeadSize + rangeBytes(ranges);
    }
    return 0;
}

// The most the reply in flight may hold, given what has arrived of it.
qint64 DownloadManager::replyBound() const {
    const auto found = m_requests.find(m_replyId);
    const RequestRecord unknown;
    const RequestRecord& record = found == m_requests.end() ? unknown : found->second;
    return legitimateReplySize(record.type, record.ranges, m_replyBody) + kReplySlackBytes;
}

bool DownloadManager::replyWithinBounds(qint64 bytes) const {
    return bytes <= replyBound();
}

// The reply in flight must be complete by the time every reply has plus the time its bound takes
// at the minimum rate, counted from its request: a server that keeps it alive with a byte now
// and then cannot keep the download waiting for ever. An index reply's bound, and its deadline
// with it, falls once its event count has arrived.
void DownloadManager::armDeadline() {
    const qint64 bound = replyBound();
    if (bound == m_replyDeadlineBound) {
        return;
    }
    m_replyDeadlineBound = bound;
    const qint64 allowedMs =
        m_timings.replyDeadlineMs + bound * 1000 / std::max(1, m_timings.minimumBytesPerSecond);
    m_replyDeadline->start(static_cast<int>(
        std::clamp<qint64>(allowedMs - m_replySent.elapsed(), 0, std::numeric_limits<int>::max())));
}

// Bytes are taken as they arrive, so that neither Qt nor the manager holds more of a reply than
// its request can bring.
void DownloadManager::onReplyBytes() {
    m_replyBody += m_reply->readAll();
    if (!replyWithinBounds(m_replyBody.size())) {
        refuseOversizedReply(std::exchange(m_reply, nullptr));
        return;
    }
    armDeadline();
}

void DownloadManager::refuseReply(QNetworkReply* reply, const char* reason, const QString& text) {
    m_replyDeadline->stop();
    disconnect(reply, nullptr, this, nullptr);
    abortUnlessFailed(*reply);
    reply->deleteLater();
    qDebug("WARNING: HTTP! reply to request %d %s after %lld bytes; refused", m_replyId, reason,
           static_cast<long long>(m_replyBody.size()));
    m_replyBody.clear();
    fail();
    ErrorSink::guard([&] { throwRuntimeError(QString::fromLatin1(kStreamingError) + text); });
}

void DownloadManager::refuseOversizedReply(QNetworkReply* reply) {
    refuseReply(reply, "exceeds what was asked for",
                QStringLiteral("The server sent more than was asked for."));
}

void DownloadManager::onReplyFinished() {
    QNetworkReply* reply = m_reply;
    const int id = m_replyId;
    m_reply = nullptr;
    m_replyDeadline->stop();
    reply->deleteLater();
    if (m_destroying) {
        return;
    }
    m_replyBody += reply->readAll();
    if (!replyWithinBounds(m_replyBody.size())) {
        refuseOversizedReply(reply);
        return;
    }
    m_errorText =
        reply->error() == QNetworkReply::OperationCanceledError
            ? QString::fromLatin1(kStreamingError) +
                  QStringLiteral("The server did not send a complete reply within %1 seconds.")
                      .arg(m_timings.transferTimeoutMs / 1000.0)
            : reply->errorString();
    const bool transportFailure = isTransportFailure(*reply);
    ErrorSink::guard([&] {
        try {
            slotRequestFinished(id, transportFailure);
        } catch (...) {
            fail();
            throw;
        }
    });
    m_replyBody.clear();
    sendNext();
}

void DownloadManager::fail() {
    m_failed = true;
    m_queue.clear();
    cutConnections();
}

// Qt's network thread reads a reply's header, and what follows a reply that was aborted, for as
// long as bytes keep coming, and neither an abort nor a time-out reaches it meanwhile: once the
// manager sends nothing more, its connections are shut down so that the thread sees them end.
void DownloadManager::cutConnections() const {
    shutDownSocketsTo(m_peerAddress, m_peerPort);
}

void DownloadManager::slotRequestFinished(int id, bool error) {
    if (m_destroying) {
        return;
    }
    if (m_got404) {
        throwRuntimeError(
            QString::fromLatin1(kStreamingError) +
            (m_reasonPhrase.isEmpty() ? QStringLiteral("Unknown error") : m_reasonPhrase));
    }
    if (error) {
        qCDebug(lcOmbrevia, "HTTP! slotRequestFinished (%d), and error = TRUE!", id);
        qCDebug(lcOmbrevia, "Error = %s", qPrintable(m_errorText));
        throwRuntimeError(m_errorText);
    }
    qCDebug(lcOmbrevia, "HTTP! slotRequestFinished (%d)", id);
    RequestRecord record;
    if (const auto found = m_requests.find(id); found != m_requests.end()) {
        record = std::move(found->second);
    }
    storeReplyBody(m_replyBody, record.type, record.ranges, record.receiver, m_numEvents);
    m_requests.erase(id);
    emit requestFullyProcessed(id, false);
}

void DownloadManager::storeReplyBody(const QByteArray& body, RequestType type,
                                     const std::vector<Range>& ranges, DataStore* receiver,
                                     int& numEvents) {
    if (body.size() < qsizetype{ARCHIVE_MAGIC_SIZE}) {
        return;
    }
    QByteArray bytes = body;
    QBuffer reply(&bytes);
    reply.open(QIODevice::ReadOnly);
    qCDebug(lcOmbrevia, " pReceiver->size() = %d, at() = %d", static_cast<int>(reply.size()),
            static_cast<int>(reply.pos()));
    const QByteArray magic = reply.read(ARCHIVE_MAGIC_SIZE);
    if (magic !=
        QByteArray::fromRawData(reinterpret_cast<const char*>(ARCHIVE_MAGIC), ARCHIVE_MAGIC_SIZE)) {
        qCDebug(lcOmbrevia, "HTTP! slotRequestFinished: bad magic number");
        return;
    }
    if (receiver == nullptr) {
        return;
    }
    switch (type) {
    case REQUEST_EVENT_INDEX:
        if (reply.size() < kIndexReplyHeadSize) {
            qDebug("WARNING: HTTP! slotRequestFinished: index reply of %d bytes holds no event "
                   "count; nothing stored",
                   static_cast<int>(reply.size()));
            return;
        }
        numEvents = static_cast<int>(eventCountOf(body));
        reply.seek(kIndexReplyHeadSize);
        receiver->insert(0, static_cast<unsigned>(reply.size() - kIndexReplyHeadSize), &reply);
        break;
    case REQUEST_MEDIA_DATA:
        reply.read(4);
        break;
    case REQUEST_EVENT_DATA:
        break;
    }
    for (const Range& range : ranges) {
        receiver->insert(range.first, range.second - range.first + 1, &reply);
    }
}

void DownloadManager::slotResponseHeaderReceived(QNetworkReply* reply) {
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    qCDebug(lcOmbrevia, "HTTP! slotResponseHeaderReceived! (%s)", qPrintable(reason));
    qCDebug(lcOmbrevia, "  %s", qPrintable(headerText(*reply)));
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404) {
        m_got404 = true;
        m_reasonPhrase = reason;
    }
}
