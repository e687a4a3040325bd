#include "streaming/DownloadManager.h"

#include "archive/ArchiveFormat.h"
#include "archive/BigEndian.h"
#include "archive/DataStore.h"
#include "archive/DiagnosticLog.h"
#include "archive/Globals.h"
#include "archive/RuntimeError.h"
#include "streaming/ErrorSink.h"

#include <QBuffer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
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

qint64 rangeBytes(const std::vector<DownloadManager::Range>& ranges) {
    qint64 bytes = 0;
    for (const DownloadManager::Range& range : ranges) {
        bytes += qint64{range.second} - range.first + 1;
    }
    return bytes;
}

// Only the identity encoding is asked for: a body in any other would be decoded to more than the
// bounds see, so it is not read at all.
bool hasUnaskedEncoding(const ServletConnection::Head& head) {
    const QByteArray encoding = head.value("Content-Encoding");
    return !encoding.isNull() && encoding.trimmed().compare("identity", Qt::CaseInsensitive) != 0;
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

} // namespace

DownloadManager::DownloadManager(const QString& url, const QString& proxyHost, int proxyPort,
                                 const StreamingTimings& timings, const QSslConfiguration& ssl)
    : m_url(url), m_timings(timings), m_replyWatch(new QTimer(this)) {
    m_replyWatch->setSingleShot(true);
    connect(m_replyWatch, &QTimer::timeout, this, &DownloadManager::checkReplyProgress);
    m_requestPrefix = QByteArray(reinterpret_cast<const char*>(ARCHIVE_MAGIC), ARCHIVE_MAGIC_SIZE);
    m_requestPrefix.append(static_cast<char>(ARCHIVE_FORMAT_MAJOR >> 2));
    m_requestPrefix.append(
        static_cast<char>(((ARCHIVE_FORMAT_MINOR & 0x3F) | (ARCHIVE_FORMAT_MAJOR << 6)) & 0xFF));
    m_connection =
        std::make_unique<ServletConnection>(connectionSettings(proxyHost, proxyPort, ssl));
}

// A reply still arriving is dropped with the connection; nothing is reported.
DownloadManager::~DownloadManager() {
    m_destroying = true;
    m_connection.reset();
}

// The target is the URL's encoded path ("/" when it has none), then "?" and its query; the "?"
// is sent also when the query is empty. Through a proxy the target is the absolute URL.
ServletConnection::Settings
DownloadManager::connectionSettings(const QString& proxyHost, int proxyPort,
                                    const QSslConfiguration& ssl) const {
    const QUrl parsed(m_url);
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    const QString query = parsed.query(QUrl::FullyEncoded);
    const QUrl origin = parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                        QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The host as it goes on the wire (brackets around an IPv6 address, an international name in
    // its ASCII form), with the port when the URL names one.
    const QString host = origin.authority(QUrl::FullyEncoded);
    const QString userAgent = QStringLiteral("Ombrevia ") + g_versionString;
    const QString target = (proxyHost.isNull() ? QString() : origin.toString(QUrl::FullyEncoded)) +
                           path + QStringLiteral("?") + query;

    ServletConnection::Settings settings;
    settings.url = origin.toEncoded() + "/";
    settings.target = target.toLatin1();
    settings.headerFields = {"Host: " + host.toUtf8(),
                             "Connection: Keep-Alive",
                             "Accept: */*",
                             "Accept-Encoding: identity",
                             "User-Agent: " + userAgent.toUtf8(),
                             "Content-Type: application/octet-stream"};
    if (!proxyHost.isNull()) {
        settings.proxy = QStringLiteral("http://%1:%2").arg(proxyHost).arg(proxyPort).toUtf8();
    }
    settings.authorities = ssl.caCertificates();
    qCDebug(lcOmbrevia, "HTTP: set request header to\n  %s",
            qPrintable(QStringLiteral("POST %1 HTTP/1.1\r\nHost: %2\r\nConnection: Keep-Alive\r\n"
                                      "Accept: */*\r\nAccept-Encoding: identity\r\nUser-Agent: "
                                      "%3\r\n")
                           .arg(target, host, userAgent)));
    qCDebug(lcOmbrevia, "HTTP: calling http.setHost, port=%d", parsed.port());
    return settings;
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

bool DownloadManager::isPending(int id) const {
    return m_requests.count(id) > 0;
}

// One request at a time: the next goes out when the reply to the last has been handled, so all
// of them travel in order over one kept-alive connection. A request whose data has all arrived
// meanwhile (through another request) is not sent, but announced as processed.
void DownloadManager::sendNext() {
    while (m_replyId == 0 && !m_failed && !m_destroying && !m_queue.empty()) {
        const int id = m_queue.front();
        m_queue.pop_front();
        RequestRecord& record = m_requests[id];
        if (hasArrived(record)) {
            qCDebug(lcOmbrevia, "HTTP: request %d not sent: its data has arrived", id);
            m_requests.erase(id);
            announceLater(id);
            continue;
        }
        m_replyId = id;
        m_replyType = record.type;
        m_replyRangeBytes = rangeBytes(record.ranges);
        m_replyBody.clear();
        m_replySent.start();
        m_connection->post(record.body, this);
        watchReply();
    }
}

bool DownloadManager::hasArrived(const RequestRecord& record) const {
    if (record.receiver == nullptr || record.ranges.empty()) {
        return false;
    }
    return std::all_of(record.ranges.begin(), record.ranges.end(), [&](const Range& range) {
        return record.receiver->isAvailable(range.first, range.second - range.first + 1);
    });
}

// Announced from the event loop, never inside the call that queued the request.
void DownloadManager::announceLater(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { emit requestFullyProcessed(id, false); }, Qt::QueuedConnection);
}

bool DownloadManager::acceptHead(const ServletConnection::Head& head) {
    slotResponseHeaderReceived(head);
    if (hasUnaskedEncoding(head)) {
        return noteRefusal("comes in an encoding that was not asked for",
                           QStringLiteral("The server sent its reply in an encoding that was not "
                                          "asked for."));
    }
    const QByteArray announced = head.value("Content-Length");
    bool isNumber = false;
    const qint64 length = announced.trimmed().toLongLong(&isNumber);
    if (!announced.isNull() && (!isNumber || length > replyBound())) {
        return noteRefusal("exceeds what was asked for",
                           QStringLiteral("The server sent more than was asked for."));
    }
    return true;
}

// Bytes are taken as they arrive, so that the manager never holds more of a reply than its
// request can bring.
bool DownloadManager::acceptBody(const char* bytes, std::size_t size) {
    m_replyBody.append(bytes, static_cast<qsizetype>(size));
    if (m_replyBody.size() > replyBound()) {
        return noteRefusal("exceeds what was asked for",
                           QStringLiteral("The server sent more than was asked for."));
    }
    return true;
}

bool DownloadManager::noteRefusal(const char* reason, const QString& text) {
    m_refusalReason = reason;
    m_refusalText = text;
    return false;
}

void DownloadManager::replyEnded(ServletConnection::End end, const QString& transportError) {
    using End = ServletConnection::End;
    m_replyWatch->stop();
    switch (end) {
    case End::Complete:
        finishReply(false);
        return;
    case End::TransportFailure:
        m_errorText = QString::fromLatin1(kStreamingError) + transportError;
        finishReply(true);
        return;
    case End::HeadTooLarge:
        noteRefusal("has a head past the bound",
                    QStringLiteral("The server sent a reply header that is too large."));
        break;
    case End::FramingTooLarge:
        noteRefusal("has more framing than body",
                    QStringLiteral("The server sent more than was asked for."));
        break;
    case End::Refused:
        break;
    }
    raiseRefusal();
}

void DownloadManager::finishReply(bool transportFailure) {
    const int id = std::exchange(m_replyId, 0);
    const QPointer<DownloadManager> alive(this);
    ErrorSink::guard([&] {
        try {
            slotRequestFinished(id, transportFailure);
        } catch (...) {
            fail();
            throw;
        }
    });
    if (alive) {
        m_replyBody.clear();
        sendNext();
    }
}

qint64 DownloadManager::legitimateReplySize(RequestType type, qint64 requestedBytes,
                                            const QByteArray& bodySoFar) {
    switch (type) {
    case REQUEST_EVENT_INDEX: {
        const unsigned count =
            bodySoFar.size() >= kIndexReplyHeadSize ? eventCountOf(bodySoFar) : kMaxEvents;
        return kIndexReplyHeadSize + static_cast<qint64>(compressBound(uLong{count} * 8));
    }
    case REQUEST_EVENT_DATA:
        return ARCHIVE_MAGIC_SIZE + requestedBytes;
    case REQUEST_MEDIA_DATA:
        return kMediaReplyHeadSize + requestedBytes;
    }
    return 0;
}

// The most the reply in flight may hold, given what has arrived of it.
qint64 DownloadManager::replyBound() const {
    return legitimateReplySize(m_replyType, m_replyRangeBytes, m_replyBody) + kReplySlackBytes;
}

// A reply is judged by what arrives: it fails when nothing has arrived for the transfer time-out,
// or when, past the reply deadline, its body has come at less than the minimum rate on average
// since its request. The watch wakes when the first could happen, given what has arrived so far.
void DownloadManager::watchReply() {
    const qint64 untilStall = m_timings.transferTimeoutMs - m_connection->msSinceArrival();
    const qint64 rate = std::max(1, m_timings.minimumBytesPerSecond);
    const qint64 slowFrom =
        std::max<qint64>(m_timings.replyDeadlineMs, m_replyBody.size() * 1000 / rate + 1);
    const qint64 untilSlow = slowFrom - m_replySent.elapsed();
    m_replyWatch->start(static_cast<int>(
        std::clamp<qint64>(std::min(untilStall, untilSlow), 1, std::numeric_limits<int>::max())));
}

void DownloadManager::checkReplyProgress() {
    if (m_replyId == 0) {
        return;
    }
    if (m_connection->msSinceArrival() >= m_timings.transferTimeoutMs) {
        refuseNow("made no progress",
                  QStringLiteral("The server did not send a complete reply within %1 seconds.")
                      .arg(m_timings.transferTimeoutMs / 1000.0));
        return;
    }
    const qint64 elapsed = m_replySent.elapsed();
    if (elapsed >= m_timings.replyDeadlineMs &&
        m_replyBody.size() * qint64{1000} < qint64{m_timings.minimumBytesPerSecond} * elapsed) {
        refuseNow("arrives too slowly", QStringLiteral("The server sent its reply too slowly."));
        return;
    }
    watchReply();
}

void DownloadManager::refuseNow(const char* reason, const QString& text) {
    m_connection->abort();
    noteRefusal(reason, text);
    raiseRefusal();
}

void DownloadManager::raiseRefusal() {
    m_replyWatch->stop();
    qDebug("WARNING: HTTP! reply to request %d %s after %lld bytes; refused",
           std::exchange(m_replyId, 0), m_refusalReason,
           static_cast<long long>(m_replyBody.size()));
    m_replyBody.clear();
    fail();
    ErrorSink::guard(
        [&] { throwRuntimeError(QString::fromLatin1(kStreamingError) + m_refusalText); });
}

// Once the download has failed, the connection is closed and nothing more is sent.
void DownloadManager::fail() {
    m_failed = true;
    m_queue.clear();
    m_connection->close();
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

void DownloadManager::slotResponseHeaderReceived(const ServletConnection::Head& head) {
    qCDebug(lcOmbrevia, "HTTP! slotResponseHeaderReceived! (%s)", head.reason.constData());
    qCDebug(lcOmbrevia, "  %s", qPrintable(head.text()));
    if (head.status == 404) {
        m_got404 = true;
        m_reasonPhrase = QString::fromLatin1(head.reason);
    }
}
