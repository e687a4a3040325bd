// Replays a long recording through the player's event pump: a backward seek from the end to
// 10 s before it (a full replay from the first event) and a forward seek across the whole
// recording, against merely iterating the index, in the same run. Counts the records read, to
// show that entries superseded at the target are skipped without a read.

#include "BenchClock.h"
#include "EventRecordEncoder.h"
#include "RecordingWriter.h"

#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "events/EventHandler.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "player/ArchivePlayer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kEvents = 100000;
constexpr double kSeconds = 7200.0;
constexpr int kRuns = 7;
constexpr double kReplayBarSeconds = 0.040;

class CountingHandler : public EventHandler {
public:
    void handleEvent(const IndexEntry*, EventData*) override { ++dispatched; }
    bool defineFields() override { return true; }
    long dispatched = 0;
};

// A local recording that counts the records read from it.
class CountingArchive : public LocalArchive {
public:
    bool getEventData(unsigned eventNum, DataBuffer& data) override {
        ++reads;
        return LocalArchive::getEventData(eventNum, data);
    }
    long reads = 0;
};

// Every even event is a full frame that the next even event supersedes; odd events stand.
RecordingWriter makeRecording() {
    RecordingWriter writer;
    const QByteArray record = EventRecordEncoder::slides10(0);
    const double step = kSeconds / kEvents;
    for (unsigned i = 0; i < kEvents; ++i) {
        const bool frame = i % 2 == 0;
        const unsigned supersededBy = frame && i + 2 < kEvents ? i + 2 : 0;
        writer.addEvent(i * step, frame ? EventType::SLIDES_10 : EventType::SLIDES_12,
                        frame ? record : EventRecordEncoder::slides12(0, 0), supersededBy);
    }
    return writer;
}

double iterateIndex(Archive& archive) {
    double sum = 0.0;
    for (unsigned i = 0; i < archive.m_eventIndex.size(); ++i) {
        const IndexEntry* entry = archive.getIndexEntry(i);
        sum += entry->time + entry->type + entry->supersededBy;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchClock::silenceDiagnostics();

    QTemporaryDir dir;
    const QString path = dir.filePath("replay.vrk");
    if (!makeRecording().writeTo(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    CountingHandler handler;
    EventHandlerManager::instance()->registerHandler(EventType::SLIDES_10, &handler);
    EventHandlerManager::instance()->registerHandler(EventType::SLIDES_12, &handler);

    auto* archive = new CountingArchive;
    ArchivePlayer player(nullptr, std::unique_ptr<Archive>(archive));
    player.loadLocal(path, nullptr);
    player.slotPause();
    const double end = archive->getDuration();

    std::vector<double> index, backward, forward;
    long readsPerReplay = 0;
    long dispatchedPerReplay = 0;
    volatile double sink = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        index.push_back(BenchClock::seconds([&] { sink = sink + iterateIndex(*archive); }));
        player.goToPosition(end);
        archive->reads = 0;
        handler.dispatched = 0;
        backward.push_back(BenchClock::seconds([&] { player.goToPosition(end - 10.0); }));
        readsPerReplay = archive->reads;
        dispatchedPerReplay = handler.dispatched;
        player.slotStop();
        player.slotPause();
        forward.push_back(BenchClock::seconds([&] { player.goToPosition(end); }));
    }

    const double indexTime = BenchClock::median(index);
    const double backwardTime = BenchClock::median(backward);
    const double forwardTime = BenchClock::median(forward);
    const long due = static_cast<long>(kEvents * (end - 10.0) / end) + 1;
    std::printf("recording: %u events over %.0f s, every second one superseded by a later one\n",
                kEvents, end);
    std::printf("iterate the index:            %8.3f ms (baseline)\n", indexTime * 1e3);
    std::printf("backward seek, full replay:   %8.3f ms  %6.1fx baseline\n", backwardTime * 1e3,
                backwardTime / indexTime);
    std::printf("forward seek, whole recording:%8.3f ms  %6.1fx baseline\n", forwardTime * 1e3,
                forwardTime / indexTime);
    std::printf("records read by the replay: %ld of about %ld due entries (%ld dispatched)\n",
                readsPerReplay, due, dispatchedPerReplay);
    const bool fastEnough = backwardTime <= kReplayBarSeconds;
    const bool skipped = readsPerReplay < due * 6 / 10;
    std::printf("bar: full replay <= %.0f ms: %s; superseded entries skip their reads: %s\n",
                kReplayBarSeconds * 1e3, fastEnough ? "met" : "MISSED", skipped ? "met" : "MISSED");
    return fastEnough && skipped ? 0 : 1;
}
