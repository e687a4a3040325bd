#include "streaming/DownloadManager.h"

#include "archive/ArchiveFormat.h"
#include "archive/DataStore.h"
#include "archive/DiagnosticLog.h"
#include "archive/Globals.h"
#include "archive/RuntimeError.h"
#include "streaming/ErrorSink.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

#include <zlib.h>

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

unsigned bigEndian(const QByteArray& bytes) {
    unsigned value = 0;
    for (const char byte : bytes) {
        value = (value << 8) | static_cast<unsigned char>(byte);
    }
    return value;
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

qint64 rangeBytes(const std::vector<DownloadManager::Range>& ranges) {
    qint64 bytes = 0;
    for (const DownloadManager::Range& range : ranges) {
        bytes += qint64{range.second} - range.first + 1;
    }
    return bytes;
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
    : m_url(url), m_timings(timings) {
    m_http.setObjectName(QStringLiteral("download_http"));
    m_requestPrefix = QByteArray(reinterpret_cast<const char*>(ARCHIVE_MAGIC), ARCHIVE_MAGIC_SIZE);
    m_requestPrefix.append(static_cast<char>(ARCHIVE_FORMAT_MAJOR >> 2));
    m_requestPrefix.append(
        static_cast<char>(((ARCHIVE_FORMAT_MINOR & 0x3F) | (ARCHIVE_FORMAT_MAJOR << 6)) & 0xFF));
    m_header = buildRequest(m_url, proxyHost, proxyPort, ssl);
}

DownloadManager::~DownloadManager() {
    m_destroying = true;
    if (m_reply != nullptr) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        delete m_reply;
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
    qCDebug(lcOmbrevia, "HTTP: set request header to\n  %s",
            qPrintable(QStringLiteral("POST %1 HTTP/1.1\r\nHost: %2\r\nConnection: Keep-Alive\r\n"
                                      "Accept: */*\r\nUser-Agent: %3\r\n")
                           .arg(targetText, host, userAgent)));
    qCDebug(lcOmbrevia, "HTTP: calling http.setHost, port=%d", parsed.port());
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
    std::size_t next = 0;
    do {
        const std::size_t count = std::min(ranges.size() - next, kMaxRangesPerRequest);
        RequestRecord record;
        record.type = REQUEST_MEDIA_DATA;
        record.receiver = mediaStore;
        record.body = requestHead(REQUEST_MEDIA_DATA);
        appendBigEndian(record.body, count, 2);
        for (std::size_t i = next; i < next + count; ++i) {
            const unsigned length = ranges[i].second - ranges[i].first + 1;
            qCDebug(lcOmbrevia, " requesting media data @ offset=%u, length=%u", ranges[i].first,
                    length);
            appendBigEndian(record.body, ranges[i].first, 4);
            appendBigEndian(record.body, length, 4);
            record.ranges.push_back(ranges[i]);
        }
        next += count;
        id = enqueue(std::move(record));
        qCDebug(lcOmbrevia, " called http.request, id=%d", id);
    } while (next < ranges.size());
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
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, reply = m_reply] {
        slotResponseHeaderReceived(reply);
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && !replyWithinBounds(announced.toLongLong())) {
            refuseOversizedReply(std::exchange(m_reply, nullptr));
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadManager::onReplyBytes);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadManager::onReplyFinished);
}

qint64 DownloadManager::legitimateReplySize(RequestType type, const std::vector<Range>& ranges,
                                            const QByteArray& bodySoFar) {
    switch (type) {
    case REQUEST_EVENT_INDEX: {
        const unsigned count = bodySoFar.size() >= kIndexReplyHeadSize
                                   ? bigEndian(bodySoFar.mid(ARCHIVE_MAGIC_SIZE, 3))
                                   : kMaxEvents;
        return kIndexReplyHeadSize + static_cast<qint64>(compressBound(uLong{count} * 8));
    }
    case REQUEST_EVENT_DATA:
        return ARCHIVE_MAGIC_SIZE + rangeBytes(ranges);
    case REQUEST_MEDIA_DATA:
        return kMediaReplyHeadSize + rangeBytes(ranges);
    }
    return 0;
}

bool DownloadManager::replyWithinBounds(qint64 bytes) const {
    const auto found = m_requests.find(m_replyId);
    if (found == m_requests.end()) {
        return true;
    }
    const RequestRecord& record = found->second;
    return bytes <= legitimateReplySize(record.type, record.ranges, m_replyBody) + kReplySlackBytes;
}

// Bytes are taken as they arrive, so that neither Qt nor the manager holds more of a reply than
// its request can bring.
void DownloadManager::onReplyBytes() {
    m_replyBody += m_reply->readAll();
    if (!replyWithinBounds(m_replyBody.size())) {
        refuseOversizedReply(std::exchange(m_reply, nullptr));
    }
}

void DownloadManager::refuseOversizedReply(QNetworkReply* reply) {
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    qDebug("WARNING: HTTP! reply to request %d exceeds what was asked for after %lld bytes; "
           "refused",
           m_replyId, static_cast<long long>(m_replyBody.size()));
    m_replyBody.clear();
    fail();
    ErrorSink::guard([] {
        throwRuntimeError(QString::fromLatin1(kStreamingError) +
                          QStringLiteral("The server sent more than was asked for."));
    });
}

void DownloadManager::onReplyFinished() {
    QNetworkReply* reply = m_reply;
    const int id = m_replyId;
    m_reply = nullptr;
    reply->deleteLater();
    if (m_destroying) {
        return;
    }
    m_replyBody += reply->readAll();
    if (!replyWithinBounds(m_replyBody.size())) {
        refuseOversizedReply(reply);
        return;
    }
    m_errorText = reply->error() == QNetworkReply::OperationCanceledError
                      ? QString::fromLatin1(kStreamingError) +
                            QStringLiteral("The server did not answer within %1 seconds.")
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
        if (reply.size() < 8) {
            qDebug("WARNING: HTTP! slotRequestFinished: index reply of %d bytes holds no event "
                   "count; nothing stored",
                   static_cast<int>(reply.size()));
            return;
        }
        numEvents = static_cast<int>(bigEndian(reply.read(3)));
        receiver->insert(0, static_cast<unsigned>(reply.size() - 8), &reply);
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

void DownloadManager::slotStateChanged(int state) {
    static const char* const texts[] = {
        "There is no connection to the host.",
        "A host name lookup is in progress.",
        "An attempt to connect to the host is in progress.",
        "The client is sending its request to the server.",
        "The client's request has been sent and the client is reading the server's response.",
        "The connection to the host is open, but the client is neither sending a request, nor "
        "waiting for a response.",
        "The connection is closing down, but is not yet closed. (The state will be Unconnected "
        "when the connection is closed.)"};
    qCDebug(lcOmbrevia, "HTTP! slotStateChanged:\n  %s",
            state >= 0 && state <= 6 ? texts[state] : "Unknown");
}

void DownloadManager::slotDone(bool error) {
    qCDebug(lcOmbrevia, "HTTP! slotDone (%s)", error ? "ERROR!" : "no error");
    if (error) {
        qCDebug(lcOmbrevia, "Error = %s", qPrintable(m_errorText));
    }
}

void DownloadManager::slotRequestStarted(int id) {
    qCDebug(lcOmbrevia, "HTTP! slotRequestStarted (%d)", id);
}

void DownloadManager::slotReadyRead() {
    qCDebug(lcOmbrevia, "HTTP! slotReadyRead");
}
