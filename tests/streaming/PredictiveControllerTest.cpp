#include "streaming/PredictiveController.h"
#include "archive/DataBuffer.h"
#include "streaming/DownloadManager.h"
#include "streaming/StreamingArchive.h"

#include "MessageLog.h"
#include "RecordingServlet.h"
#include "StreamingTestSupport.h"
#include "TempDirGuard.h"
#include "archive/BigEndian.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using Fault = RecordingServlet::Fault;
using Range = std::pair<unsigned, unsigned>; // offset, length
constexpr int kEvents = DownloadManager::REQUEST_EVENT_DATA;
constexpr int kMedia = DownloadManager::REQUEST_MEDIA_DATA;

// The event numbers of each event request after the index events' one.
std::vector<std::vector<unsigned>> eventBatches(const RecordingServlet& servlet) {
    std::vector<std::vector<unsigned>> batches;
    int seen = 0;
    for (const auto& request : servlet.requests()) {
        if (request.type != kEvents || seen++ == 0) {
            continue;
        }
        std::vector<unsigned> events;
        for (unsigned i = 0; i < readBigEndianUnsigned(3, request.body, 46); ++i) {
            events.push_back(readBigEndianUnsigned(3, request.body, 49 + 3 * i));
        }
        batches.push_back(events);
    }
    return batches;
}

std::vector<std::vector<Range>> mediaBatches(const RecordingServlet& servlet) {
    std::vector<std::vector<Range>> batches;
    for (const auto& request : servlet.requests()) {
        if (request.type != kMedia) {
            continue;
        }
        std::vector<Range> ranges;
        for (unsigned i = 0; i < readBigEndianUnsigned(2, request.body, 46); ++i) {
            ranges.emplace_back(readBigEndianUnsigned(4, request.body, 48 + 8 * i),
                                readBigEndianUnsigned(4, request.body, 52 + 8 * i));
        }
        batches.push_back(ranges);
    }
    return batches;
}

class PredictiveControllerTest : public testing::Test {
protected:
    // Streams the recording until everything has arrived or an error was raised; returns the
    // announcements in order.
    std::vector<size_t> stream(RecordingServlet& servlet,
                               const std::function<void(RecordingServlet&)>& setUp = {},
                               const StreamingTimings& timings = testTimings()) {
        EXPECT_TRUE(servlet.listen());
        if (setUp) {
            setUp(servlet);
        }
        m_archive = std::make_unique<StreamingArchive>(timings);
        std::vector<size_t> announced;
        QObject::connect(m_archive.get(), &StreamingArchive::available,
                         [&announced](size_t n) { announced.push_back(n); });
        m_archive->load(servlet.url(), QString(), 3128);
        QSignalSpy done(m_archive->predictiveController(),
                        &PredictiveController::allDataDownloaded);
        EXPECT_TRUE(
            waitUntil([&] { return !done.isEmpty() || !m_errors.messages().isEmpty(); }, 30000));
        m_done = !done.isEmpty();
        return announced;
    }

    TempDirGuard m_tmp;
    MessageLog m_log;
    ErrorCapture m_errors;
    std::unique_ptr<StreamingArchive> m_archive;
    bool m_done = false;
};

// A batch closes once it holds 10240 bytes; the event that reaches the limit is still in it.
TEST_F(PredictiveControllerTest, RecordsAreFetchedInBatchesOfTenKilobytes) {
    RecordingWriter writer;
    for (int size : {20000, 4000, 4000, 4000, 4000, 100}) {
        writer.addEvent(0.0, EventType::ANNOTATION_TEXT, patternBytes(size, size));
    }
    RecordingServlet servlet(writer);
    const std::vector<size_t> announced = stream(servlet);
    EXPECT_TRUE(m_done);
    EXPECT_EQ(eventBatches(servlet), (std::vector<std::vector<unsigned>>{{0}, {1, 2, 3}, {4, 5}}));
    EXPECT_EQ(announced, std::vector<size_t>{5});
}

// Event 0 is announced like any other, so a recording of one event can play.
TEST_F(PredictiveControllerTest, ARecordingOfOneEventIsAnnounced) {
    for (const bool withMedia : {false, true}) {
        RecordingWriter writer;
        const unsigned at = writer.addMedia(patternBytes(500, 3));
        writer.addEvent(0.0, EventType::SLIDE_IMAGE,
                        EventRecordEncoder::slideImage(1, 0, 1, at, withMedia ? 500 : 0));
        RecordingServlet servlet(writer);
        EXPECT_EQ(stream(servlet), std::vector<size_t>{0}) << withMedia;
        EXPECT_TRUE(m_done);
        EXPECT_EQ(servlet.requestCount(kMedia), withMedia ? 1 : 0);
    }
}

// Records from outside that are too short for their media reference, that name more update
// blocks than they hold, or point past 32-bit offsets have no media there: nothing is read from
// the neighbouring record, nothing is asserted, nothing but the real ranges is asked for. An
// update's missing blocks go out as ranges of their own, not one span across the media.
TEST_F(PredictiveControllerTest, RecordsFromOutsideNeverLeadToReadsOrRequestsBeyondThem) {
    using E = EventRecordEncoder;
    RecordingWriter writer;
    const unsigned slide = writer.addMedia(patternBytes(700, 1));
    const unsigned far = writer.addMedia(patternBytes(120000, 2)) + 100000;
    const QByteArray slideRecord = E::slideImage(1, 0, 1, slide, 700);
    struct Short {
        unsigned type;
        QByteArray record;
    };
    const Short shortRecords[] = {
        {EventType::CONFERENCE_INFO,
         E::conferenceInfo(0, 1, slide, 700, "a", "b", "c", "d", "e").left(24)},
        {EventType::SLIDE_IMAGE, slideRecord.left(15)},
        {EventType::APPSHARE_FRAME, E::appShareFrame(1, 1, slide, 700).left(13)},
        {EventType::ANNOTATION_IMAGE,
         E::annotationImage(1, 1, 0, 1, 0, 0, 1, 1, slide, 700).left(20)},
        {EventType::ANNOTATION_SHAPE,
         E::annotationShape(1, 1, 0, 1, 0, 0, 1, 1, 1, Qt::red, Qt::red, slide, 700).left(27)},
        {EventType::APPSHARE_UPDATE, E::appShareUpdate(1, 5, E::updateRectangle(1, 0, 0, 10, 20))},
        {EventType::APPSHARE_UPDATE, QByteArray(2, '\0')},
        {EventType::SLIDE_IMAGE, E::slideImage(1, 0, 1, 0xFFFFFF00u, 0x200)},
        {EventType::CONFERENCE_INFO,
         E::conferenceInfo(0, 0xFF, slide, 700, "a", "b", "c", "d", "e")},
    };
    for (const Short& s : shortRecords) {
        writer.addEvent(0.0, s.type, s.record);
        // The neighbour's bytes would make a range if the short record were read past its end.
        writer.addEvent(0.0, EventType::ANNOTATION_TEXT, patternBytes(40, 200));
    }
    const QByteArray blocks =
        E::updateRectangle(1, 0, 0, slide + 100, 50) + E::updateRectangle(1, 0, 0, far, 30);
    writer.addEvent(0.0, EventType::APPSHARE_UPDATE, E::appShareUpdate(1, 2, blocks));
    writer.addEvent(1.0, EventType::SLIDE_IMAGE, slideRecord);

    RecordingServlet servlet(writer);
    const std::vector<size_t> announced = stream(servlet);
    EXPECT_TRUE(m_done);
    EXPECT_TRUE(m_errors.messages().isEmpty()) << m_errors.first().toStdString();
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), writer.numEvents() - 1);
    std::set<Range> requested;
    for (const auto& batch : mediaBatches(servlet)) {
        requested.insert(batch.begin(), batch.end());
    }
    EXPECT_EQ(requested, (std::set<Range>{{10, 20}, {slide + 100, 50}, {far, 30}, {slide, 700}}));
    EXPECT_GE(m_log.linesStartingWith("WARNING: PredictiveController").size(), 8);
    for (unsigned i = 0; i < writer.numEvents(); ++i) {
        DataBuffer record;
        EXPECT_TRUE(m_archive->getEventData(i, record)) << i;
    }
}

// The controller's retry timers that are running.
QList<QTimer*> runningTimers(const QObject* controller) {
    QList<QTimer*> running;
    for (QTimer* timer : controller->findChildren<QTimer*>()) {
        if (timer->isActive()) {
            running.push_back(timer);
        }
    }
    return running;
}

// A batch whose reply brought nothing is asked for again at once the first times in a row, then
// only when its retry timer fires, never at the reply; after five such batches in a row the
// download ends in the streaming error. The timer's interval outlasts the test, so the test fires
// it, as the timer would, after each reply that waits for it.
TEST_F(PredictiveControllerTest, BatchesWithoutProgressGoAgainAtOnceThenByTimerThenEnd) {
    RecordingServlet servlet(mixedRecording());
    ASSERT_TRUE(servlet.listen());
    servlet.setFault(Fault::BadMagic, kMedia);
    StreamingTimings timings = testTimings();
    timings.retryIntervalMs = 3600 * 1000;
    m_archive = std::make_unique<StreamingArchive>(timings);
    std::vector<size_t> announced;
    QObject::connect(m_archive.get(), &StreamingArchive::available,
                     [&announced](size_t n) { announced.push_back(n); });
    m_archive->load(servlet.url(), QString(), 3128);
    PredictiveController* controller = m_archive->predictiveController();
    const auto mediaRequestsSent = [this] {
        return m_log.linesStartingWith("DownloadManager::getMediaData(").size();
    };
    const auto repliesWithoutProgress = [this] {
        return m_log.linesStartingWith("WARNING: PredictiveController: the reply brought none")
            .size();
    };
    constexpr int kLimit = PredictiveController::kMaxBatchesWithoutProgress;
    // The first replies are asked for again at once: with a timer that outlasts the test, the
    // later replies can only arrive so.
    for (int batch = PredictiveController::kImmediateRetries + 1; batch <= kLimit; ++batch) {
        ASSERT_TRUE(waitUntil([&] { return repliesWithoutProgress() >= batch; }, 30000)) << batch;
        EXPECT_EQ(repliesWithoutProgress(), batch);
        EXPECT_EQ(mediaRequestsSent(), batch) << "asked again before the timer fired";
        const QList<QTimer*> running = runningTimers(controller);
        if (batch == kLimit) {
            EXPECT_TRUE(running.isEmpty());
            break;
        }
        ASSERT_EQ(running.size(), 1) << batch;
        EXPECT_EQ(running.front()->interval(), timings.retryIntervalMs);
        controller->mediaDataTimeout();
    }
    EXPECT_EQ(m_errors.first(), "There was an error reading the streaming recording:\nThe server "
                                "did not send the data asked for.");
    EXPECT_EQ(servlet.requestCount(kMedia), kLimit);
    EXPECT_TRUE(announced.empty() || announced.back() < 5);
}

// A reply that stores nothing (a bad signature, a body too short for one) is asked for again at
// once: with every second or third reply of a phase failing, the download completes although its
// retry timer never fires during the test.
TEST_F(PredictiveControllerTest, RepliesThatStoreNothingAreAskedForAgainAtOnce) {
    const RecordingWriter writer = mixedRecording();
    struct Case {
        Fault fault;
        int requestType;
        int period; // the records take one batch after the index events' request
    };
    const Case cases[] = {{Fault::BadMagic, kMedia, 3},
                          {Fault::FourBytes, kMedia, 3},
                          {Fault::BadMagic, kEvents, 2},
                          {Fault::FourBytes, kEvents, 2}};
    StreamingTimings timings = testTimings();
    timings.retryIntervalMs = 10 * 60 * 1000;
    for (const Case& c : cases) {
        const int row = static_cast<int>(&c - cases);
        RecordingServlet servlet(writer);
        const std::vector<size_t> announced = stream(
            servlet,
            [&](RecordingServlet& s) { s.setFaultEvery(c.fault, c.period, c.requestType); },
            timings);
        EXPECT_TRUE(m_done) << row;
        EXPECT_TRUE(m_errors.messages().isEmpty()) << row << m_errors.first().toStdString();
        ASSERT_FALSE(announced.empty()) << row;
        EXPECT_EQ(announced.back(), writer.numEvents() - 1) << row;
        EXPECT_GT(servlet.requestCount(c.requestType), c.period) << row;
        DataBuffer media;
        m_archive->getMediaData(0, writer.mediaSize(), media);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(media.data()), media.size()),
                  writer.mediaBytes())
            << row;
    }
}

// Batches that fail for a while, or whose replies come after the retry timer, still end with
// everything stored and announced.
TEST_F(PredictiveControllerTest, RetriedAndLateBatchesStillCompleteTheDownload) {
    const RecordingWriter writer = mixedRecording();
    struct Case {
        Fault fault;
        int requestType;
        int times;
    };
    for (const Case& c : {Case{Fault::BadMagic, kMedia, 3}, Case{Fault::BadMagic, kEvents, 3},
                          Case{Fault::SlowTrickle, kMedia, 1}}) {
        RecordingServlet servlet(writer);
        const std::vector<size_t> announced = stream(
            servlet, [&](RecordingServlet& s) { s.setFault(c.fault, c.requestType, c.times); });
        EXPECT_TRUE(m_done) << static_cast<int>(c.fault);
        EXPECT_TRUE(m_errors.messages().isEmpty()) << m_errors.first().toStdString();
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(announced.back(), writer.numEvents() - 1);
        DataBuffer media;
        m_archive->getMediaData(0, writer.mediaSize(), media);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(media.data()), media.size()),
                  writer.mediaBytes());
    }
}

// Replies that take longer than the retry interval are waited for, not asked for again: with a
// servlet far slower than the retry timer, the download completes with every batch asked for once.
TEST_F(PredictiveControllerTest, ASlowServletIsAskedForEachBatchOnce) {
    const RecordingWriter writer = mixedRecording();
    RecordingServlet servlet(writer);
    StreamingTimings timings = testTimings();
    timings.retryIntervalMs = 20;
    const std::vector<size_t> announced = stream(
        servlet,
        [](RecordingServlet& s) {
            s.setPace(96 * 1024);
            s.setFault(Fault::Paced);
        },
        timings);
    EXPECT_TRUE(m_done);
    EXPECT_TRUE(m_errors.messages().isEmpty()) << m_errors.first().toStdString();
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), writer.numEvents() - 1);
    std::multiset<QByteArray> bodies;
    for (const auto& request : servlet.requests()) {
        bodies.insert(request.body);
    }
    for (const QByteArray& body : bodies) {
        EXPECT_EQ(bodies.count(body), 1u) << "type " << int(body.at(7)) << " asked for again";
    }
    EXPECT_GT(servlet.requestCount(kMedia), 5);
}

} // namespace
