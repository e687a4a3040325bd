// A servlet's reply as it comes off the wire, read by the real download manager through its own
// connection: the input's first byte chooses the request (index, records or media), the rest is
// everything the server sends back (status lines, informational replies, header fields, plain or
// chunked framing, trailers) before it closes the connection. Besides the sanitizers' checks:
// every input ends, in the request processed or in the streaming error, well within a time
// bound, and a range the store calls available reads back whole.
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "StoreReadBack.h"

#include "archive/FileMappedDataStore.h"
#include "archive/IndexedFileDataStore.h"
#include "archive/MemoryDataStore.h"
#include "streaming/DownloadManager.h"
#include "streaming/ErrorSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>

namespace {

constexpr int kInputDeadlineMs = 5000;
const std::vector<DownloadManager::Range> kRanges = {{0, 99}, {1000, 1099}};

// Answers the one request of each connection with the input's bytes, then closes it.
class WireServer {
public:
    WireServer() {
        FUZZ_CHECK(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/servlet?id=1").arg(m_server.serverPort());
    }
    void setReply(const QByteArray& reply) { m_reply = reply; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { answerOnceComplete(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // The request is whole once its head and the body its Content-Length names have arrived.
    void answerOnceComplete(QTcpSocket* socket) {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const qsizetype lengthAt = request.toLower().indexOf("content-length:");
        const qsizetype length =
            lengthAt < 0 ? 0 : request.mid(lengthAt + 15, 12).split('\r').front().trimmed().toInt();
        if (request.size() < headEnd + 4 + length) {
            return;
        }
        m_requests.erase(socket);
        socket->write(m_reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_reply;
    std::map<QTcpSocket*, QByteArray> m_requests;
};

void sendRequest(DownloadManager& manager, int type, MemoryDataStore& indexStore,
                 FileMappedDataStore& eventStore, IndexedFileDataStore& mediaStore,
                 std::vector<IndexEntry>& entries) {
    if (type == DownloadManager::REQUEST_EVENT_INDEX) {
        manager.getEventIndex(&indexStore);
    } else if (type == DownloadManager::REQUEST_EVENT_DATA) {
        std::vector<IndexEntry*> events;
        for (IndexEntry& entry : entries) {
            events.push_back(&entry);
        }
        manager.getEventData(&eventStore, events);
    } else {
        manager.getMediaData(&mediaStore, kRanges);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static WireServer server;
    FuzzInput input(data, size);
    const int type = input.takeByte() % 3;
    std::size_t taken = 0;
    const std::uint8_t* reply = input.takeBytes(input.remaining(), taken);
    server.setReply(
        QByteArray(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(taken)));

    bool ended = false;
    const ErrorSink::Handler previous =
        ErrorSink::setHandler([&ended](const QString&) { ended = true; });
    MemoryDataStore indexStore;
    FileMappedDataStore eventStore;
    eventStore.setStreamSize(1100);
    IndexedFileDataStore mediaStore;
    std::vector<IndexEntry> entries(2);
    entries[0].eventNum = 0;
    entries[0].size = 100;
    entries[1].eventNum = 1;
    entries[1].offset = 1000;
    entries[1].size = 100;
    StreamingTimings timings;
    timings.transferTimeoutMs = 2000;
    timings.replyDeadlineMs = 2000;
    timings.minimumBytesPerSecond = 1;
    auto manager = std::make_unique<DownloadManager>(server.url(), QString(), 3128, timings);
    QObject::connect(manager.get(), &DownloadManager::requestFullyProcessed,
                     [&ended](int, bool) { ended = true; });
    sendRequest(*manager, type, indexStore, eventStore, mediaStore, entries);
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < kInputDeadlineMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    FUZZ_CHECK(ended);
    checkRangesReadBack(eventStore, kRanges);
    checkRangesReadBack(mediaStore, kRanges);
    manager.reset();
    ErrorSink::setHandler(previous);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
