#include "streaming/StreamingArchive.h"
#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "streaming/DownloadManager.h"
#include "streaming/PredictiveController.h"

#include "MessageLog.h"
#include "PeakMemory.h"
#include "RecordingServlet.h"
#include "StreamingTestSupport.h"
#include "TempDirGuard.h"
#include "TestCertificates.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Fault = RecordingServlet::Fault;
constexpr int kIndex = 0;
constexpr int kEvents = 1;

QByteArray bytesOf(const DataBuffer& buffer) {
    return QByteArray(reinterpret_cast<const char*>(buffer.data()),
                      static_cast<qsizetype>(buffer.size()));
}

// Streams a recording from its servlet and records what the archive announces, in order.
class StreamingRun {
public:
    StreamingRun(RecordingServlet& servlet, StreamingArchive& archive) : m_archive(archive) {
        QObject::connect(&archive, &StreamingArchive::gotIndex,
                         [this] { m_signals << "gotIndex"; });
        QObject::connect(&archive, &StreamingArchive::available,
                         [this](size_t n) { m_signals << QStringLiteral("available %1").arg(n); });
        QObject::connect(&archive, &StreamingArchive::allDataDownloaded,
                         [this] { m_signals << "allDataDownloaded"; });
        m_archive.load(servlet.url(), QString(), 3128);
    }

    bool waitUntilDone(const ErrorCapture& errors, int timeoutMs = 20000) {
        return waitUntil(
            [&] { return m_signals.contains("allDataDownloaded") || !errors.messages().isEmpty(); },
            timeoutMs);
    }
    const QStringList& signalsSeen() const { return m_signals; }

private:
    StreamingArchive& m_archive;
    QStringList m_signals;
};

class StreamingArchiveTest : public testing::Test {
protected:
    TempDirGuard m_tmp;
    MessageLog m_log;
    ErrorCapture m_errors;
};

// Every record and every media byte of a streamed recording reads as from the same recording
// loaded from its file; the index comes first, then announcements that grow to the last event.
TEST_F(StreamingArchiveTest, AStreamedRecordingReadsLikeTheSameRecordingLoadedLocally) {
    const RecordingWriter writer = mixedRecording();
    const QString path = QDir(m_tmp.path()).filePath("mixed.vrk");
    ASSERT_TRUE(writer.writeTo(path));
    LocalArchive local;
    Archive::ProgressCallback callback;
    local.load(path.toStdString(), &callback, false);
    ASSERT_FALSE(callback.m_error);

    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());
    StreamingArchive archive(testTimings());
    StreamingRun run(servlet, archive);
    ASSERT_TRUE(run.waitUntilDone(m_errors));
    ASSERT_TRUE(m_errors.messages().isEmpty()) << m_errors.first().toStdString();

    ASSERT_EQ(archive.getNumEvents(), local.getNumEvents());
    EXPECT_EQ(archive.getDuration(), local.getDuration());
    for (int i = 0; i < local.getNumEvents(); ++i) {
        DataBuffer streamed(1, true, 0xEE);
        DataBuffer loaded;
        ASSERT_TRUE(archive.getEventData(static_cast<unsigned>(i), streamed)) << i;
        ASSERT_TRUE(local.getEventData(static_cast<unsigned>(i), loaded)) << i;
        EXPECT_EQ(bytesOf(streamed), bytesOf(loaded)) << i;
    }
    DataBuffer streamedMedia;
    archive.getMediaData(0, writer.mediaSize(), streamedMedia);
    EXPECT_EQ(bytesOf(streamedMedia), writer.mediaBytes());

    const QStringList& seen = run.signalsSeen();
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), "gotIndex");
    EXPECT_EQ(seen.at(seen.size() - 2), QStringLiteral("available %1").arg(writer.numEvents() - 1));
    EXPECT_EQ(seen.last(), "allDataDownloaded");
    int announced = -1;
    for (const QString& signal : seen.mid(1, seen.size() - 2)) {
        const int n = signal.section(' ', 1).toInt();
        EXPECT_GT(n, announced) << signal.toStdString();
        announced = n;
    }
    EXPECT_EQ(servlet.connectionCount(), 1);

    // The second request asks for the records of the index events, in index order.
    ASSERT_GE(servlet.requests().size(), 2u);
    const QByteArray indexEvents = servlet.requests()[1].body.mid(46);
    QByteArray expected;
    int count = 0;
    for (const IndexEntry& entry : indexOf(writer)) {
        if (QList<unsigned>{6, 8, 9, 13, 14}.contains(entry.type)) {
            expected += RecordingWriter::bigEndian(entry.eventNum, 3);
            ++count;
        }
    }
    EXPECT_EQ(count, 2 + 12 + 3);
    EXPECT_EQ(indexEvents, RecordingWriter::bigEndian(count, 3) + expected);
}

// The archive hands its TLS settings to every download it starts.
TEST_F(StreamingArchiveTest, AnHttpsRecordingStreamsWithTheAuthorityTheArchiveWasGiven) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make(m_tmp.path()));
    const RecordingWriter writer = mixedRecording();
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listenTls(certificates.server, certificates.serverKey));
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates({certificates.authority});
    StreamingArchive archive(testTimings());
    archive.setSslConfiguration(trusting);
    StreamingRun run(servlet, archive);
    ASSERT_TRUE(run.waitUntilDone(m_errors));
    EXPECT_TRUE(m_errors.messages().isEmpty()) << m_errors.first().toStdString();
    DataBuffer media;
    archive.getMediaData(0, writer.mediaSize(), media);
    EXPECT_EQ(bytesOf(media), writer.mediaBytes());
    EXPECT_EQ(servlet.connectionCount(), 1);
}

TEST_F(StreamingArchiveTest, BeforeTheIndexAndForOtherLoadsItAnswersEmpty) {
    StreamingArchive archive;
    EXPECT_TRUE(archive.isValid());
    EXPECT_EQ(archive.getNumEvents(), 0);
    EXPECT_EQ(archive.getDuration(), 0.0);
    DataBuffer untouched(3, true, 7);
    EXPECT_FALSE(archive.getEventData(0, untouched));
    EXPECT_EQ(untouched.size(), 3u);
    DataBuffer media(3, true, 7);
    archive.getMediaData(0, 10, media);
    EXPECT_EQ(media.size(), 0u);

    Archive::ProgressCallback first;
    archive.load(&first, false);
    Archive::ProgressCallback second;
    archive.load("recording.vrk", &second, true);
    for (const Archive::ProgressCallback* callback : {&first, &second}) {
        EXPECT_TRUE(callback->m_error);
        EXPECT_EQ(callback->getErrorMessage(),
                  "Cannot use this version of load() with streaming recordings.");
    }
}

// An event is handed out only with its record and all its media; a size-0 record is there at
// once; media ranges that have not wholly arrived, or wrap, come back empty.
TEST_F(StreamingArchiveTest, OnlyCompleteEventsAndMediaAreHandedOut) {
    const RecordingWriter writer = mixedRecording();
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());
    servlet.setFault(Fault::BadMagic, DownloadManager::REQUEST_MEDIA_DATA);
    StreamingArchive archive(testTimings());
    QStringList atIndex;
    QStringList atRecords;
    auto probe = [&archive](QStringList& out) {
        // content allocate, slide image, the empty last record
        for (unsigned event : {1u, 5u, unsigned{archive.m_eventIndex.back().eventNum}}) {
            DataBuffer buffer(2, true, 0xAB);
            const bool got = archive.getEventData(event, buffer);
            out << QStringLiteral("%1:%2:%3").arg(event).arg(got).arg(buffer.size());
        }
    };
    QObject::connect(&archive, &StreamingArchive::gotIndex, [&] { probe(atIndex); });
    StreamingRun run(servlet, archive);
    QObject::connect(archive.predictiveController(), &PredictiveController::eventDataDownloaded,
                     [&] { probe(atRecords); });
    ASSERT_TRUE(m_errors.waitForError(20000));
    const QStringList expected{"1:1:3", "5:0:2",
                               QStringLiteral("%1:1:0").arg(writer.numEvents() - 1)};
    EXPECT_EQ(atIndex, expected);
    EXPECT_EQ(atRecords, expected);
    DataBuffer media(2, true, 1);
    archive.getMediaData(0, 100, media);
    EXPECT_EQ(media.size(), 0u);
    archive.getMediaData(0xFFFFFF00u, 0x200, media);
    EXPECT_EQ(media.size(), 0u);
    EXPECT_FALSE(run.signalsSeen().contains("allDataDownloaded"));
}

// An index reply that brings no index (a bad signature, too short, or a stream cut or damaged
// before all the entries it claims) is asked for again; it recovers when a later reply is whole
// and ends in the streaming error after a bounded number of requests, never in a player left
// loading or in a recording shown shorter than it is.
TEST_F(StreamingArchiveTest, IndexRepliesThatFailEndInTheStreamingErrorOrRecover) {
    struct Case {
        const char* name;
        std::function<void(RecordingServlet&)> setUp;
        QString error;
        int indexRequests;
        int indexEventRequests;
    };
    const QString streaming = "There was an error reading the streaming recording:\n";
    const QString unreadable = streaming + "The index of the recording could not be read.";
    const RecordingWriter writer = mixedRecording();
    const Case cases[] = {
        {"count beyond the entries",
         [&](RecordingServlet& s) { s.setClaimedEventCount(writer.numEvents() + 3); }, unreadable,
         4, 0},
        {"stream cut before any entry", [](RecordingServlet& s) { s.cutIndexStreamTo(2); },
         unreadable, 4, 0},
        {"stream cut once", [](RecordingServlet& s) { s.setFault(Fault::CutIndex, kIndex, 1); }, "",
         2, 1},
        {"stream cut always", [](RecordingServlet& s) { s.setFault(Fault::CutIndex, kIndex); },
         unreadable, 4, 0},
        {"stream damaged after some entries once",
         [](RecordingServlet& s) { s.setFault(Fault::DamagedIndex, kIndex, 1); }, "", 2, 1},
        {"stream damaged after some entries always",
         [](RecordingServlet& s) { s.setFault(Fault::DamagedIndex, kIndex); }, unreadable, 4, 0},
        {"bad signature once", [](RecordingServlet& s) { s.setFault(Fault::BadMagic, kIndex, 1); },
         "", 2, 1},
        {"bad signature always", [](RecordingServlet& s) { s.setFault(Fault::BadMagic, kIndex); },
         streaming + "The index could not be fetched.", 4, 0},
        {"six bytes always", [](RecordingServlet& s) { s.setFault(Fault::SixBytes, kIndex); },
         streaming + "The index could not be fetched.", 4, 0},
        {"index events unanswered once",
         [](RecordingServlet& s) { s.setFault(Fault::BadMagic, kEvents, 1); }, "", 1, 2},
        {"index events unanswered always",
         [](RecordingServlet& s) { s.setFault(Fault::BadMagic, kEvents); },
         streaming + "The records of the index events could not be fetched.", 1, 4},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        RecordingServlet servlet(writer);
        ASSERT_TRUE(servlet.listen());
        c.setUp(servlet);
        StreamingArchive archive(testTimings());
        StreamingRun run(servlet, archive);
        ASSERT_TRUE(run.waitUntilDone(errors)) << c.name;
        EXPECT_EQ(errors.first(), c.error) << c.name;
        EXPECT_EQ(servlet.requestCount(kIndex), c.indexRequests) << c.name;
        if (c.error.isEmpty()) {
            EXPECT_EQ(archive.getNumEvents(), static_cast<int>(writer.numEvents())) << c.name;
            EXPECT_EQ(run.signalsSeen().count("gotIndex"), 1) << c.name;
            EXPECT_EQ(archive.getDuration(), indexOf(writer).back().time) << c.name;
        } else {
            EXPECT_FALSE(run.signalsSeen().contains("gotIndex")) << c.name;
            // The index events' request is the first event-data request; nothing follows it.
            EXPECT_EQ(servlet.requestCount(kEvents), c.indexEventRequests) << c.name;
        }
    }
    EXPECT_FALSE(m_log.linesStartingWith("WARNING: StreamingArchive::_createIndex()").isEmpty());
}

// When the index events are all there is, nothing is left to fetch once their records are in:
// the index is still announced before any event, so the player leaves its loading state.
TEST_F(StreamingArchiveTest, ARecordingOfIndexEventsOnlyAnnouncesItsIndexFirst) {
    RecordingWriter writer;
    writer.addEvent(0.0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 1));
    writer.addEvent(0.0, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    writer.addEvent(2.0, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());
    StreamingArchive archive(testTimings());
    StreamingRun run(servlet, archive);
    ASSERT_TRUE(run.waitUntilDone(m_errors));
    EXPECT_TRUE(m_errors.messages().isEmpty());
    EXPECT_EQ(run.signalsSeen(), (QStringList{"gotIndex", "available 2", "allDataDownloaded"}));
    EXPECT_EQ(servlet.requestCount(kEvents), 1);
}

// The entries are made as the index inflates: no inflated copy of the whole index and no growth
// of the entry array by copying, so building the index costs about its entries' size. (Skipped
// under the address sanitizer, whose own bookkeeping grows with every allocation.)
TEST_F(StreamingArchiveTest, BuildingALargeIndexCostsAboutItsEntries) {
    constexpr int kCount = 1 << 20;
    const QByteArray compressed = RecordingWriter::deflate(QByteArray(qsizetype{kCount} * 8, 0), 9);
    const double entriesMb = double{kCount} * sizeof(IndexEntry) / (1024 * 1024);
    std::size_t entries = 0;
    const bool peakReset = PeakMemory::reset();
    const double before = PeakMemory::currentMegabytes();
    {
        const auto index = StreamingArchive::parseIndex(compressed, kCount);
        ASSERT_TRUE(index.has_value());
        entries = index->entries.size();
    }
    const double growth = PeakMemory::megabytes() - before;
    EXPECT_EQ(entries, static_cast<std::size_t>(kCount));
    if (peakReset && PeakMemory::figuresAreMeaningful()) {
        EXPECT_LT(growth, 1.1 * entriesMb);
    }
}

// One shared-screen update whose blocks name far more media than any reply may hold: the media
// arrive whole, in requests of a few megabytes, and the player's memory stays under a fixed bound
// however large they are. The servlet makes the media as they are asked for, so that it holds no
// more than one reply of them itself. (Memory is not judged under the address sanitizer.)
TEST_F(StreamingArchiveTest, ARecordNamingHugeMediaStreamsInBoundedMemory) {
    constexpr unsigned kBlockBytes = 0xFFFFFF; // the largest block a rectangle can name
    constexpr unsigned kBlocks = 12;
    constexpr qint64 kMediaBytes = qint64{kBlockBytes} * kBlocks;
    constexpr double kPeakGrowthBarMb = 48.0;
    auto mediaByte = [](qint64 at) { return static_cast<char>((at * 31 + at / 4093) & 0xFF); };
    RecordingWriter writer;
    QByteArray rects;
    for (unsigned i = 0; i < kBlocks; ++i) {
        rects += EventRecordEncoder::updateRectangle(1, 0, 0, i * kBlockBytes, kBlockBytes);
    }
    writer.addEvent(0.0, EventType::APPSHARE_UPDATE,
                    EventRecordEncoder::appShareUpdate(2, kBlocks, rects));
    writer.addEvent(1.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    RecordingServlet servlet(writer);
    servlet.setMediaSource([&](unsigned offset, unsigned length) {
        const qint64 end = std::min(qint64{offset} + length, kMediaBytes);
        QByteArray bytes(std::max<qint64>(end - offset, 0), '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = mediaByte(offset + i);
        }
        return bytes;
    });
    ASSERT_TRUE(servlet.listen());
    // A batch is asked for again only long after this one's replies could all have arrived.
    StreamingTimings timings = testTimings();
    timings.retryIntervalMs = 600000;
    const bool peakReset = PeakMemory::reset();
    const double before = PeakMemory::currentMegabytes();
    {
        StreamingArchive archive(timings);
        StreamingRun run(servlet, archive);
        ASSERT_TRUE(run.waitUntilDone(m_errors, 120000));
        ASSERT_TRUE(m_errors.messages().isEmpty()) << m_errors.first().toStdString();
        EXPECT_TRUE(run.signalsSeen().contains("available 1"));
        EXPECT_EQ(run.signalsSeen().last(), "allDataDownloaded");
        for (const qint64 at : {qint64{0}, kMediaBytes / 2 + 7, kMediaBytes - 4096}) {
            DataBuffer media;
            archive.getMediaData(static_cast<unsigned>(at), 4096, media);
            QByteArray expected(4096, '\0');
            for (int i = 0; i < expected.size(); ++i) {
                expected[i] = mediaByte(at + i);
            }
            EXPECT_EQ(bytesOf(media), expected) << at;
        }
    }
    const double growth = PeakMemory::megabytes() - before;
    if (peakReset && PeakMemory::figuresAreMeaningful()) {
        EXPECT_LT(growth, kPeakGrowthBarMb);
    }
}

TEST_F(StreamingArchiveTest, AnEmptyRecordingGetsItsIndexAndEndsWithoutAnnouncements) {
    RecordingServlet servlet(RecordingWriter{});
    ASSERT_TRUE(servlet.listen());
    StreamingArchive archive(testTimings());
    StreamingRun run(servlet, archive);
    ASSERT_TRUE(run.waitUntilDone(m_errors));
    EXPECT_TRUE(m_errors.messages().isEmpty());
    EXPECT_EQ(run.signalsSeen(), (QStringList{"gotIndex", "allDataDownloaded"}));
    ASSERT_EQ(servlet.requests().size(), 2u);
    EXPECT_EQ(servlet.requests()[1].body.mid(46), QByteArray(3, '\0'));
}

} // namespace
