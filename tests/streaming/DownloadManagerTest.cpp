#include "streaming/DownloadManager.h"
#include "archive/DataStore.h"
#include "archive/FileMappedDataStore.h"
#include "archive/IndexedFileDataStore.h"
#include "archive/MemoryDataStore.h"

#include "MessageLog.h"
#include "PeakMemory.h"
#include "RecordingServlet.h"
#include "StreamingTestSupport.h"
#include "TempDirGuard.h"
#include "TestCertificates.h"

#include <QBuffer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using Fault = RecordingServlet::Fault;

const QByteArray kHead = QByteArray("\x09\xE8\x3A\x4D\xB3\x00\x40", 7);
const QByteArray kMime("application/x-harvolen-archive-stream\0", 38);

QByteArray storeBytes(DataStore& store, unsigned offset, unsigned length) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    store.read(offset, length, &device);
    return bytes;
}

QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ":")) {
            return line.mid(line.indexOf(':') + 1).trimmed();
        }
    }
    return {};
}

// The stores a request of each type fills, and the request itself: the index, the records of two
// events, or one media range.
class OneRequest {
public:
    explicit OneRequest(const RecordingWriter& writer) : m_index(indexOf(writer)) {
        m_eventStore.setStreamSize(static_cast<unsigned>(writer.eventData().size()));
    }

    void send(DownloadManager& manager, int type) {
        if (type == DownloadManager::REQUEST_EVENT_INDEX) {
            manager.getEventIndex(&m_indexStore);
        } else if (type == DownloadManager::REQUEST_EVENT_DATA) {
            manager.getEventData(&m_eventStore, {&m_index[2], &m_index[5]});
        } else {
            manager.getMediaData(&m_mediaStore, {{0, 999}});
        }
    }

private:
    std::vector<IndexEntry> m_index;
    MemoryDataStore m_indexStore;
    FileMappedDataStore m_eventStore;
    IndexedFileDataStore m_mediaStore;
};

class DownloadManagerTest : public testing::Test {
protected:
    DownloadManagerTest() : m_writer(mixedRecording()), m_servlet(m_writer) {
        EXPECT_TRUE(m_servlet.listen());
        m_mediaStore.setStreamSize(m_writer.mediaSize());
    }

    std::unique_ptr<DownloadManager>
    makeManager(const QString& pathAndQuery = "/servlet/rec?id=1") {
        return std::make_unique<DownloadManager>(m_servlet.url(pathAndQuery), QString(), 3128,
                                                 testTimings());
    }

    // Sends one request of the type to the servlet, whose fault is set, and checks that the reply
    // is refused with the error: nothing processed, the connection dropped by the client long
    // before the servlet runs out of filler, and memory within a small multiple of a legitimate
    // reply. (Memory is not judged under the address sanitizer, whose bookkeeping grows with
    // allocations.)
    void expectRefused(RecordingServlet& servlet, int type, const QString& error,
                       const std::string& row, const StreamingTimings& timings = testTimings()) {
        constexpr double kPeakGrowthBarMb = 24.0;
        ErrorCapture errors;
        OneRequest request(m_writer);
        const bool peakReset = PeakMemory::reset();
        const double before = PeakMemory::currentMegabytes();
        DownloadManager manager(servlet.url(), QString(), 3128, timings);
        QSignalSpy processed(&manager, &DownloadManager::requestFullyProcessed);
        request.send(manager, type);
        ASSERT_TRUE(errors.waitForError(20000)) << row;
        EXPECT_EQ(errors.first(), error) << row;
        EXPECT_EQ(processed.count(), 0) << row;
        ASSERT_TRUE(waitUntil([&] { return servlet.openConnectionCount() == 0; }, 20000)) << row;
        EXPECT_LT(servlet.fillerBytesSent(), RecordingServlet::kEndlessCapBytes) << row;
        if (peakReset && PeakMemory::figuresAreMeaningful()) {
            EXPECT_LT(PeakMemory::megabytes() - before, kPeakGrowthBarMb) << row;
        }
        EXPECT_EQ(errors.messages().size(), 1) << row;
    }

    TempDirGuard m_tmp;
    MessageLog m_log;
    ErrorCapture m_errors;
    RecordingWriter m_writer;
    RecordingServlet m_servlet;
    MemoryDataStore m_mediaStore;
};

TEST_F(DownloadManagerTest, RequestBodiesHeadersAndIdsGoOutInOrderOverOneConnection) {
    auto manager = makeManager();
    QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
    MemoryDataStore indexStore;
    FileMappedDataStore eventStore;
    IndexEntry five;
    five.eventNum = 5;
    IndexEntry threeHundred;
    threeHundred.eventNum = 300;
    EXPECT_EQ(manager->getEventIndex(&indexStore), 1);
    EXPECT_EQ(manager->getEventData(&eventStore, {&five, &threeHundred}), 2);
    EXPECT_EQ(manager->getMediaData(&m_mediaStore, {{1000, 1999}}), 3);
    EXPECT_EQ(manager->getEventData(&eventStore, {}), 4);
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 4; }, 10000));

    const auto& requests = m_servlet.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, kHead + QByteArray(1, '\0') + kMime);
    EXPECT_EQ(requests[1].body, kHead + QByteArray(1, '\1') + kMime +
                                    QByteArray("\x00\x00\x02\x00\x00\x05\x00\x01\x2C", 9));
    EXPECT_EQ(requests[2].body, kHead + QByteArray(1, '\2') + kMime +
                                    QByteArray("\x00\x01\x00\x00\x03\xE8\x00\x00\x03\xE8", 10));
    EXPECT_EQ(requests[3].body, kHead + QByteArray(1, '\1') + kMime + QByteArray(3, '\0'));
    for (int i = 0; i < 4; ++i) {
        const QByteArray& head = requests[i].head;
        EXPECT_TRUE(head.startsWith("POST /servlet/rec?id=1 HTTP/1.1\r\n")) << head.constData();
        EXPECT_EQ(headerValue(head, "Host"), "127.0.0.1:" + QByteArray::number(m_servlet.port()));
        EXPECT_EQ(headerValue(head, "User-Agent"), "Ombrevia 2.0.22.0");
        EXPECT_EQ(headerValue(head, "Connection").toLower(), "keep-alive");
        EXPECT_EQ(headerValue(head, "Accept"), "*/*");
        EXPECT_EQ(headerValue(head, "Accept-Encoding"), "identity");
        EXPECT_EQ(headerValue(head, "Content-Type"), "application/octet-stream");
        EXPECT_EQ(processed.at(i).at(0).toInt(), i + 1);
        EXPECT_FALSE(processed.at(i).at(1).toBool());
    }
    EXPECT_EQ(m_servlet.connectionCount(), 1);
    EXPECT_EQ(storeBytes(m_mediaStore, 1000, 1000), m_writer.mediaBytes().mid(1000, 1000));
    EXPECT_TRUE(m_errors.messages().isEmpty());
    EXPECT_TRUE(m_log.contains(" requesting media data @ offset=1000, length=1000"));
    EXPECT_TRUE(m_log.contains(" requesting data for event 300"));
}

TEST_F(DownloadManagerTest, TheRequestTargetKeepsTheQueryMarkAndIsFullyEncoded) {
    struct Case {
        QString pathAndQuery;
        QByteArray target;
    };
    const Case cases[] = {{"", "/?"},
                          {"/rec", "/rec?"},
                          {"/rec?id=7", "/rec?id=7"},
                          {QString::fromUtf8("/a b/\xC3\xBC?q=x y"), "/a%20b/%C3%BC?q=x%20y"}};
    for (const Case& c : cases) {
        const auto before = m_servlet.requests().size();
        auto manager = makeManager(c.pathAndQuery);
        QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
        MemoryDataStore indexStore;
        manager->getEventIndex(&indexStore);
        ASSERT_TRUE(processed.wait(10000)) << c.target.constData();
        ASSERT_EQ(m_servlet.requests().size(), before + 1);
        EXPECT_TRUE(m_servlet.requests().back().head.startsWith("POST " + c.target + " HTTP/1.1"))
            << m_servlet.requests().back().head.constData();
    }
}

// The Host field names an IPv6 address in brackets, as the URL does.
TEST_F(DownloadManagerTest, TheHostFieldOfAnIpv6ServletIsBracketed) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6)) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    QByteArray head;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead,
                         [&head, socket] { head += socket->readAll(); });
    });
    DownloadManager manager(QStringLiteral("http://[::1]:%1/rec").arg(server.serverPort()),
                            QString(), 3128, testTimings());
    MemoryDataStore indexStore;
    manager.getEventIndex(&indexStore);
    ASSERT_TRUE(waitUntil([&] { return head.contains("\r\n\r\n"); }, 10000));
    EXPECT_EQ(headerValue(head, "Host"), "[::1]:" + QByteArray::number(server.serverPort()));
}

// What each kind of reply leaves behind: stored bytes and a completion, nothing stored and a
// completion, or the error and no completion. Only a 404 and transport failures raise; every
// other status is judged by its body; a redirect is not followed. A stalled transfer ends with
// the time the server had; a body longer than the request can bring is refused.
TEST_F(DownloadManagerTest, EachReplyEndsInItsOutcome) {
    struct Case {
        Fault fault;
        bool stored;
        bool processed;
        QString error; // "" for none, "*" for the streaming error with a transport failure's words
    };
    const QString streaming = "There was an error reading the streaming recording:\n";
    const Case cases[] = {
        {Fault::None, true, true, ""},
        {Fault::ServerErrorWithBody, true, true, ""},
        {Fault::SlowTrickle, true, true, ""},
        {Fault::ServerErrorPage, false, true, ""},
        {Fault::Redirect, false, true, ""},
        {Fault::BadMagic, false, true, ""},
        {Fault::FourBytes, false, true, ""},
        {Fault::MagicOnly, false, false, "Error reading incoming data"},
        {Fault::ShortBody, false, false, "Error reading incoming data"},
        {Fault::NotFound, false, false, streaming + "No Such Recording"},
        {Fault::NotFoundWithoutReason, false, false, streaming + "Unknown error"},
        {Fault::CutMidBody, false, false, "*"},
        {Fault::DropConnection, false, false, "*"},
        {Fault::Stall, false, false,
         streaming + "The server did not send a complete reply within 1.5 seconds."},
        {Fault::Oversized, false, false, streaming + "The server sent more than was asked for."},
        {Fault::Endless, false, false, streaming + "The server sent more than was asked for."},
    };
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases);
        ErrorCapture errors;
        IndexedFileDataStore store;
        m_servlet.setFault(c.fault);
        const auto before = m_servlet.requests().size();
        auto manager = makeManager();
        QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
        const int id = manager->getMediaData(&store, {{0, 999}, {3000, 3099}});
        manager->getMediaData(&store, {{5000, 5009}});
        ASSERT_TRUE(
            waitUntil([&] { return processed.count() > 0 || !errors.messages().isEmpty(); }, 10000))
            << index;
        EXPECT_EQ(store.isAvailable(0, 1000) && store.isAvailable(3000, 100), c.stored) << index;
        if (c.stored) {
            EXPECT_EQ(storeBytes(store, 3000, 100), m_writer.mediaBytes().mid(3000, 100)) << index;
        }
        EXPECT_EQ(!processed.isEmpty() && processed.at(0).at(0).toInt() == id, c.processed)
            << index;
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errors.messages().isEmpty()) << index << errors.first().toStdString();
            EXPECT_TRUE(processed.count() == 2 || processed.wait(10000)) << index;
        } else {
            // A transport failure's own words come after the same leading sentence as the rest.
            EXPECT_TRUE(c.error == "*" ? errors.first().startsWith(streaming) &&
                                             errors.first().size() > streaming.size()
                                       : errors.first() == c.error)
                << index << " " << errors.first().toStdString();
            // Nothing more is sent once the download has failed.
            QCoreApplication::processEvents();
            EXPECT_LE(m_servlet.requests().size(),
                      before + (c.fault == Fault::DropConnection ? 2 : 1))
                << index;
            EXPECT_EQ(errors.messages().size(), 1) << index;
        }
        m_servlet.setFault(Fault::None);
    }
}

// A body longer than its request can bring, announced or not, is cut off as its bytes arrive,
// and it is the client that drops the connection, before the servlet runs out of filler.
TEST_F(DownloadManagerTest, RepliesBeyondTheirRequestAreCutOffAsTheyArrive) {
    struct Case {
        Fault fault;
        int type;
    };
    const Case cases[] = {
        {Fault::Oversized, DownloadManager::REQUEST_MEDIA_DATA},
        {Fault::Endless, DownloadManager::REQUEST_MEDIA_DATA},
        {Fault::Endless, DownloadManager::REQUEST_EVENT_DATA},
        {Fault::Endless, DownloadManager::REQUEST_EVENT_INDEX},
    };
    for (const Case& c : cases) {
        RecordingServlet servlet(m_writer);
        ASSERT_TRUE(servlet.listen());
        servlet.setFault(c.fault, c.type);
        expectRefused(servlet, c.type,
                      "There was an error reading the streaming recording:\nThe server sent more "
                      "than was asked for.",
                      std::to_string(&c - cases));
    }
}

// Only the identity encoding is asked for: a reply in any other, whole or without end, on any
// request, is refused as soon as its head arrives, before a byte of it is decoded.
TEST_F(DownloadManagerTest, EncodedRepliesAreRefusedAtTheirHead) {
    using Encoding = ContentEncoding::Kind;
    for (const Encoding encoding : {Encoding::Gzip, Encoding::Deflate, Encoding::Zstd}) {
        for (const Fault fault : {Fault::EncodedBody, Fault::EncodedEndless}) {
            for (const int type :
                 {DownloadManager::REQUEST_EVENT_INDEX, DownloadManager::REQUEST_EVENT_DATA,
                  DownloadManager::REQUEST_MEDIA_DATA}) {
                RecordingServlet servlet(m_writer);
                ASSERT_TRUE(servlet.listen());
                servlet.setEncoding(encoding);
                servlet.setFault(fault, type);
                expectRefused(servlet, type,
                              "There was an error reading the streaming recording:\nThe server "
                              "sent its reply in an encoding that was not asked for.",
                              ContentEncoding::name(encoding).toStdString() +
                                  (fault == Fault::EncodedBody ? " whole " : " endless ") +
                                  std::to_string(type));
            }
        }
    }
}

// A reply kept alive a byte at a time never stalls long enough for the transfer time-out; it must
// still be complete by its deadline, which grows with what the reply may bring: the deadline
// ends it when the minimum rate is high, while at a low rate the same drip completes.
TEST_F(DownloadManagerTest, ADrippingReplyMustBeCompleteByItsDeadline) {
    struct Case {
        int type;
        int minimumBytesPerSecond;
        bool completes;
    };
    const Case cases[] = {
        {DownloadManager::REQUEST_EVENT_INDEX, 1 << 20, false},
        {DownloadManager::REQUEST_EVENT_DATA, 1 << 20, false},
        {DownloadManager::REQUEST_MEDIA_DATA, 1 << 20, false},
        {DownloadManager::REQUEST_EVENT_DATA, 4, true},
    };
    for (const Case& c : cases) {
        const int row = static_cast<int>(&c - cases);
        ErrorCapture errors;
        StreamingTimings timings;
        timings.transferTimeoutMs = 5000;
        timings.replyDeadlineMs = 500;
        timings.minimumBytesPerSecond = c.minimumBytesPerSecond;
        m_servlet.setFault(Fault::Drip, c.type);
        OneRequest request(m_writer);
        DownloadManager manager(m_servlet.url(), QString(), 3128, timings);
        QSignalSpy processed(&manager, &DownloadManager::requestFullyProcessed);
        request.send(manager, c.type);
        ASSERT_TRUE(
            waitUntil([&] { return processed.count() > 0 || !errors.messages().isEmpty(); }, 60000))
            << row;
        EXPECT_EQ(processed.count(), c.completes ? 1 : 0) << row;
        EXPECT_EQ(errors.first(), c.completes ? QString()
                                              : "There was an error reading the streaming "
                                                "recording:\nThe server sent its reply too slowly.")
            << row;
        QCoreApplication::processEvents();
        EXPECT_LE(errors.messages().size(), 1) << row;
    }
}

// A reply whose header never ends, or whose refused body goes on, keeps Qt's network thread
// reading for as long as the server sends, whatever abort or time-out the manager meets. Once the
// download has failed, or the manager goes while a reply arrives, it lets go of its connection:
// the servlet sees it closed long before running out of what it pours.
TEST_F(DownloadManagerTest, AFailedOrDestroyedDownloadLetsGoOfItsConnection) {
    struct Case {
        Fault fault;
        bool destroyedWhileArriving;
    };
    const Case cases[] = {
        {Fault::EndlessHeader, false}, // refused at the head's bound
        {Fault::EndlessHeader, true},
        {Fault::Endless, false}, // refused
        {Fault::Endless, true},
    };
    for (const Case& c : cases) {
        const int row = static_cast<int>(&c - cases);
        ErrorCapture errors;
        RecordingServlet servlet(m_writer);
        ASSERT_TRUE(servlet.listen());
        servlet.setFault(c.fault);
        OneRequest request(m_writer);
        auto manager =
            std::make_unique<DownloadManager>(servlet.url(), QString(), 3128, testTimings());
        request.send(*manager, DownloadManager::REQUEST_MEDIA_DATA);
        if (c.destroyedWhileArriving) {
            ASSERT_TRUE(waitUntil([&] { return servlet.fillerBytesSent() > 0; }, 20000)) << row;
            manager.reset();
        } else {
            ASSERT_TRUE(errors.waitForError(20000)) << row;
        }
        EXPECT_TRUE(waitUntil([&] { return servlet.openConnectionCount() == 0; }, 20000)) << row;
        EXPECT_LT(servlet.fillerBytesSent(), RecordingServlet::kEndlessCapBytes) << row;
    }
    EXPECT_EQ(m_log.lines().filter("Internal problem"), QStringList{}) << "a reply failed twice";
}

// What arrives below the reply's body counts against the bounds as well: a body that goes on in
// chunks of any size, an endless chunk extension, endless trailers, informational replies without
// end. Each is refused within its bound, long before any time-out of the product's (which the
// manager keeps here).
TEST_F(DownloadManagerTest, FloodsInTheReplysFramingAreCutOffAtTheirBounds) {
    const QString moreThanAsked =
        "There was an error reading the streaming recording:\nThe server sent more than was asked "
        "for.";
    const QString headTooLarge = "There was an error reading the streaming recording:\nThe server "
                                 "sent a reply header that is too large.";
    struct Case {
        Fault fault;
        QString error;
    };
    const Case cases[] = {
        {Fault::ChunkFlood, moreThanAsked},          {Fault::ByteChunkFlood, moreThanAsked},
        {Fault::ChunkExtensionFlood, moreThanAsked}, {Fault::TrailerFlood, headTooLarge},
        {Fault::ContinueFlood, headTooLarge},        {Fault::EndlessHeader, headTooLarge},
    };
    for (const Case& c : cases) {
        RecordingServlet servlet(m_writer);
        ASSERT_TRUE(servlet.listen());
        servlet.setFault(c.fault);
        expectRefused(servlet, DownloadManager::REQUEST_MEDIA_DATA, c.error,
                      std::to_string(&c - cases), StreamingTimings());
    }
}

// Informational replies (102, 103) before every reply are skipped, whatever their code, and a head
// of more than a hundred fields is read whole: every request of every type is answered and stored.
TEST_F(DownloadManagerTest, InformationalRepliesAndLargeHeadsAreReadThrough) {
    for (const Fault fault : {Fault::EarlyHints, Fault::Processing, Fault::ManyHeaderFields}) {
        const int row = static_cast<int>(fault);
        ErrorCapture errors;
        m_servlet.setFault(fault);
        std::vector<IndexEntry> index = indexOf(m_writer);
        MemoryDataStore indexStore;
        FileMappedDataStore eventStore;
        eventStore.setStreamSize(static_cast<unsigned>(m_writer.eventData().size()));
        IndexedFileDataStore mediaStore;
        auto manager = makeManager();
        QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
        manager->getEventIndex(&indexStore);
        manager->getEventData(&eventStore, {&index[2], &index[5]});
        manager->getMediaData(&mediaStore, {{0, 999}});
        ASSERT_TRUE(waitUntil(
            [&] { return processed.count() == 3 || !errors.messages().isEmpty(); }, 20000))
            << row;
        EXPECT_TRUE(errors.messages().isEmpty()) << row << errors.first().toStdString();
        EXPECT_EQ(manager->m_numEvents, static_cast<int>(m_writer.numEvents())) << row;
        EXPECT_EQ(storeBytes(eventStore, index[5].offset, index[5].size),
                  m_writer.eventData().mid(index[5].offset, index[5].size))
            << row;
        EXPECT_EQ(storeBytes(mediaStore, 0, 1000), m_writer.mediaBytes().left(1000)) << row;
    }
    m_servlet.setFault(Fault::None);
}

// A reply that drips is judged by what has arrived, not by how much its request or the server's
// declared count allows: an index reply that claims the most events there can be, and a request
// for a record the index says is 16 MB long, both fail once their first interval is over.
TEST_F(DownloadManagerTest, ASlowReplyIsJudgedByWhatArrivesNotByWhatItMayBring) {
    struct Case {
        int type;
        unsigned claimedEvents;
    };
    const Case cases[] = {
        {DownloadManager::REQUEST_EVENT_INDEX, 0xFFFFFF},
        {DownloadManager::REQUEST_EVENT_DATA, 0},
    };
    for (const Case& c : cases) {
        const int row = static_cast<int>(&c - cases);
        ErrorCapture errors;
        RecordingServlet servlet(m_writer);
        ASSERT_TRUE(servlet.listen());
        servlet.setFault(Fault::Drip, c.type);
        if (c.claimedEvents > 0) {
            servlet.setClaimedEventCount(c.claimedEvents);
        }
        StreamingTimings timings;
        timings.replyDeadlineMs = 500;
        timings.minimumBytesPerSecond = 1024;
        DownloadManager manager(servlet.url(), QString(), 3128, timings);
        MemoryDataStore indexStore;
        FileMappedDataStore eventStore;
        IndexEntry hugeRecord = indexOf(m_writer)[2];
        hugeRecord.size = 16 * 1024 * 1024;
        if (c.type == DownloadManager::REQUEST_EVENT_INDEX) {
            manager.getEventIndex(&indexStore);
        } else {
            manager.getEventData(&eventStore, {&hugeRecord});
        }
        ASSERT_TRUE(errors.waitForError(20000)) << row;
        EXPECT_EQ(errors.first(), "There was an error reading the streaming recording:\nThe "
                                  "server sent its reply too slowly.")
            << row;
    }
}

// A request whose data another request has brought by the time its turn comes is not sent, and
// is announced as processed all the same.
TEST_F(DownloadManagerTest, ARequestWhoseDataHasArrivedIsNotSent) {
    auto manager = makeManager();
    QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
    const int first = manager->getMediaData(&m_mediaStore, {{0, 999}});
    const int second = manager->getMediaData(&m_mediaStore, {{100, 199}, {500, 999}});
    const int third = manager->getMediaData(&m_mediaStore, {{900, 1099}});
    EXPECT_TRUE(manager->isPending(second));
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 3; }, 10000));
    EXPECT_EQ(m_servlet.requestCount(DownloadManager::REQUEST_MEDIA_DATA), 2);
    std::set<int> ids;
    for (const QList<QVariant>& arguments : processed) {
        ids.insert(arguments.at(0).toInt());
    }
    EXPECT_EQ(ids, (std::set<int>{first, second, third}));
    EXPECT_FALSE(manager->isPending(second));
    EXPECT_EQ(storeBytes(m_mediaStore, 0, 1100), m_writer.mediaBytes().left(1100));
}

// A failed download closes its own connection and nothing else of the process: another
// connection to the servlet's host and port (a clip's, say) goes on carrying its data.
TEST_F(DownloadManagerTest, AFailedDownloadLeavesOtherConnectionsToTheSameServerAlone) {
    QTcpSocket clip;
    clip.connectToHost(QHostAddress::LocalHost, m_servlet.port());
    ASSERT_TRUE(clip.waitForConnected(10000));
    ASSERT_TRUE(waitUntil([&] { return m_servlet.openConnectionCount() == 1; }, 10000));

    m_servlet.setFault(Fault::NotFound);
    auto manager = std::make_unique<DownloadManager>(
        QStringLiteral("http://localhost:%1/servlet/rec?id=1").arg(m_servlet.port()), QString(),
        3128, testTimings());
    MemoryDataStore indexStore;
    manager->getEventIndex(&indexStore);
    ASSERT_TRUE(m_errors.waitForError());
    manager.reset();

    clip.write("GET /clip HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const QByteArray expected = m_servlet.wholeRecording();
    QByteArray received;
    EXPECT_TRUE(waitUntil(
        [&] {
            received += clip.readAll();
            return received.endsWith(expected) || clip.state() != QAbstractSocket::ConnectedState;
        },
        10000));
    EXPECT_TRUE(received.endsWith(expected)) << received.size() << " bytes";
    m_servlet.setFault(Fault::None);
}

TEST_F(DownloadManagerTest, IndexRepliesStoreTheStreamOrNothingWhenTooShort) {
    struct Case {
        Fault fault;
        bool stored;
    };
    for (const Case c : {Case{Fault::None, true}, Case{Fault::SixBytes, false}}) {
        m_servlet.setFault(c.fault, DownloadManager::REQUEST_EVENT_INDEX);
        auto manager = makeManager();
        QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
        MemoryDataStore indexStore;
        QSignalSpy stored(&indexStore, &DataStore::dataAvailable);
        manager->getEventIndex(&indexStore);
        ASSERT_TRUE(processed.wait(10000));
        EXPECT_EQ(stored.count(), c.stored ? 1 : 0);
        if (c.stored) {
            const QByteArray stream = RecordingWriter::deflate(m_writer.indexBytes(), 6);
            EXPECT_EQ(manager->m_numEvents, static_cast<int>(m_writer.numEvents()));
            EXPECT_EQ(storeBytes(indexStore, 0, static_cast<unsigned>(stream.size())), stream);
        } else {
            EXPECT_EQ(manager->m_numEvents, 0);
            EXPECT_FALSE(m_log.linesStartingWith("WARNING: HTTP! slotRequestFinished").isEmpty());
        }
    }
    EXPECT_TRUE(m_errors.messages().isEmpty());
}

// Records of size 0 take no bytes; a reply that runs out within its last record stores the
// records before it and raises the event store's error.
TEST_F(DownloadManagerTest, EventRepliesPlaceRecordsAtTheirOffsets) {
    std::vector<IndexEntry> index = indexOf(m_writer);
    FileMappedDataStore eventStore;
    eventStore.setStreamSize(static_cast<unsigned>(m_writer.eventData().size()));
    IndexEntry& empty = index.back();
    ASSERT_EQ(empty.size, 0u);
    auto manager = makeManager();
    QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
    manager->getEventData(&eventStore, {&index[2], &empty, &index[5]});
    ASSERT_TRUE(processed.wait(10000));
    for (const IndexEntry* entry : {&index[2], &index[5]}) {
        EXPECT_EQ(storeBytes(eventStore, entry->offset, entry->size),
                  m_writer.eventData().mid(entry->offset, entry->size));
    }

    m_servlet.setFault(Fault::ShortBody);
    manager->getEventData(&eventStore, {&index[7], &index[8], &index[9]});
    ASSERT_TRUE(m_errors.waitForError());
    EXPECT_EQ(m_errors.first(), "Invalid data");
    EXPECT_TRUE(
        eventStore.isAvailable(index[7].offset, index[8].offset + index[8].size - index[7].offset));
    EXPECT_FALSE(eventStore.isAvailable(index[9].offset, index[9].size));
    EXPECT_EQ(processed.count(), 1);
}

// The servlet can only answer what the media holds; a range past it leaves the reply short.
TEST_F(DownloadManagerTest, ARangePastTheMediaEndsInTheMediaStoresError) {
    IndexedFileDataStore store;
    auto manager = makeManager();
    QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
    const unsigned end = m_writer.mediaSize();
    manager->getMediaData(&store, {{0, 99}, {end - 10, end + 89}});
    ASSERT_TRUE(m_errors.waitForError());
    EXPECT_EQ(m_errors.first(), "Error reading incoming data");
    EXPECT_TRUE(store.isAvailable(0, 100));
    EXPECT_FALSE(store.isAvailable(end - 10, 1));
    EXPECT_EQ(processed.count(), 0);
}

TEST_F(DownloadManagerTest, MoreRangesThanOneRequestCarriesGoOutInSeveralRequests) {
    std::vector<DownloadManager::Range> ranges;
    for (unsigned i = 0; i < 70000; ++i) {
        ranges.emplace_back(2 * i, 2 * i);
    }
    auto manager = makeManager();
    QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
    EXPECT_EQ(manager->getMediaData(&m_mediaStore, ranges), 2);
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 2; }, 20000));
    ASSERT_EQ(m_servlet.requests().size(), 2u);
    EXPECT_EQ(m_servlet.requests()[0].body.mid(46, 2), QByteArray("\xFF\xFF", 2));
    EXPECT_EQ(m_servlet.requests()[1].body.mid(46, 2), QByteArray("\x11\x71", 2));
    EXPECT_EQ(m_servlet.requests()[1].body.size(), 48 + 8 * 4465);
    EXPECT_EQ(storeBytes(m_mediaStore, 139998, 1), m_writer.mediaBytes().mid(139998, 1));
    EXPECT_FALSE(m_mediaStore.isAvailable(139999, 1));
}

TEST_F(DownloadManagerTest, DeletionWithRequestsInFlightIsQuiet) {
    m_servlet.setFault(Fault::SlowTrickle);
    auto manager = makeManager();
    QSignalSpy processed(manager.get(), &DownloadManager::requestFullyProcessed);
    QSignalSpy stored(&m_mediaStore, &DataStore::dataAvailable);
    manager->getMediaData(&m_mediaStore, {{0, 9999}});
    manager->getMediaData(&m_mediaStore, {{10000, 10099}});
    ASSERT_TRUE(waitUntil([&] { return m_servlet.requestCount() == 1; }, 10000));
    manager.reset();
    ASSERT_TRUE(waitUntil([&] { return m_servlet.openConnectionCount() == 0; }, 10000));
    EXPECT_EQ(processed.count(), 0);
    EXPECT_EQ(stored.count(), 0);
    EXPECT_EQ(m_servlet.requestCount(), 1);
    EXPECT_TRUE(m_errors.messages().isEmpty());
}

// The servlet's certificate is verified against the URL's host with the authorities the client
// trusts: the test authority handed to it works; the system's store alone fails the download.
TEST(DownloadManagerTls, HttpsWorksWithTheTrustedAuthorityAndFailsWithoutIt) {
    TempDirGuard tmp;
    MessageLog log;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make(tmp.path()));
    const RecordingWriter writer = mixedRecording();
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listenTls(certificates.server, certificates.serverKey));

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates({certificates.authority});
    for (const bool trusted : {true, false}) {
        ErrorCapture errors;
        DownloadManager manager(servlet.url(), QString(), 3128, testTimings(),
                                trusted ? trusting : QSslConfiguration::defaultConfiguration());
        QSignalSpy processed(&manager, &DownloadManager::requestFullyProcessed);
        MemoryDataStore store;
        store.setStreamSize(writer.mediaSize());
        manager.getMediaData(&store, {{100, 199}});
        ASSERT_TRUE(
            waitUntil([&] { return processed.count() + errors.messages().size() > 0; }, 20000));
        EXPECT_EQ(processed.count(), trusted ? 1 : 0);
        EXPECT_EQ(errors.messages().isEmpty(), trusted) << errors.first().toStdString();
        if (!trusted) {
            EXPECT_TRUE(errors.first().startsWith(
                "There was an error reading the streaming recording:\nSSL certificate problem"))
                << errors.first().toStdString();
        }
        EXPECT_EQ(store.isAvailable(100, 100), trusted);
    }
    EXPECT_EQ(servlet.requestCount(), 1);
}

} // namespace
