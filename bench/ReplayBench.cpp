// Replays a long recording through the player's event pump: a backward seek from the end to
// 10 s before it (a full replay from the first event) and a forward seek across the whole
// recording, against merely iterating the index, in the same run. Counts the records read, to
// show that entries superseded at the target are skipped without a read. Then the same backward
// seek on a recording of annotations and shared-screen updates, dispatched through the real
// handlers into an offscreen Viewer, and on one of 8 hours with 4 times the events. A traced
// replay counts its system calls.

#include "BenchClock.h"
#include "EventRecordEncoder.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"
#include "SyscallCounter.h"

#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "events/EventHandler.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "events/ViewerEventHandlers.h"
#include "player/ArchivePlayer.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kEvents = 100000;
constexpr double kSeconds = 7200.0;
constexpr int kRuns = 7;
constexpr double kReplayBarSeconds = 0.040;
constexpr double kDisplayBarSeconds = 0.25;
// The 8-hour recording has 4 times the events: its replay may take at most this many times the
// 2-hour one.
constexpr unsigned kLongFactor = 4;
constexpr double kLongBarRatio = 4.5;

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

// The display recording: a whiteboard and a 1280 x 720 shared screen on screen, then every even
// event an annotation that the next clear of the whiteboard (every 200 events) supersedes, and
// every odd one, in turn, a 64 x 64 tile update of the screen or an annotation that stays until
// that clear.
constexpr quint16 kWhiteboard = 1;
constexpr quint16 kScreen = 2;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr unsigned kClearEvery = 200;

QByteArray annotation(unsigned i, unsigned offset) {
    const auto x = static_cast<qint16>(i * 37 % kScreenWidth);
    const auto y = static_cast<qint16>(i * 11 % kScreenHeight);
    const auto shape = static_cast<quint8>(i % 9);
    return EventRecordEncoder::annotationShape(
        kWhiteboard, static_cast<quint16>(i), 2, shape, x, y, static_cast<qint16>(x + 40),
        static_cast<qint16>(y + 30), 2, QColor(i % 256, 80, 160), QColor(40, i % 256, 90), offset,
        shape == 0 || shape >= 5 ? 14 : 0);
}

RecordingWriter makeDisplayRecording(unsigned events, double seconds) {
    RecordingWriter writer;
    ImageBlockEncoder::PixelGrid screen{kScreenWidth, kScreenHeight, {}};
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            screen.values.push_back((x / 64 + y / 48) % 3 == 0 ? 0x7FFFu
                                                               : unsigned(x ^ y) & 0x7FFF);
        }
    }
    ImageBlockEncoder::PixelGrid tile{64, 64, {}};
    for (int n = 0; n < 64 * 64; ++n) {
        tile.values.push_back(n % 64 < 32 ? 0x7C00u : 0x001Fu);
    }
    const QByteArray frame = ImageBlockEncoder::encodeTiles(18, screen);
    const unsigned frameAt = writer.addMedia(frame);
    const QByteArray tileBlock = ImageBlockEncoder::encodeTiles(18, tile);
    const unsigned tileAt = writer.addMedia(tileBlock);
    const unsigned pointsAt = writer.addMedia(QByteArray::fromHex("0000000A0014001E00280032"));

    const std::vector<QByteArray> setup = {
        EventRecordEncoder::contentAllocate(kWhiteboard, 2),
        EventRecordEncoder::annotationCanvasSize(kWhiteboard, kScreenWidth, kScreenHeight),
        EventRecordEncoder::contentAllocate(kScreen, 1),
        EventRecordEncoder::appShareReset(kScreen),
        EventRecordEncoder::appShareFrame(kScreen, 18, frameAt, static_cast<quint32>(frame.size())),
        EventRecordEncoder::contentShow(kScreen)};
    const unsigned setupTypes[] = {EventType::CONTENT_ALLOCATE, EventType::ANNOTATION_CANVAS_SIZE,
                                   EventType::CONTENT_ALLOCATE, EventType::APPSHARE_RESET,
                                   EventType::APPSHARE_FRAME,   EventType::CONTENT_SHOW};
    for (unsigned i = 0; i < setup.size(); ++i) {
        writer.addEvent(0.0, setupTypes[i], setup[i]);
    }
    const double step = seconds / events;
    for (unsigned i = static_cast<unsigned>(setup.size()); i < events; ++i) {
        const double time = i * step;
        if (i % kClearEvery == kClearEvery - 1) {
            writer.addEvent(time, EventType::ANNOTATION_CLEAR,
                            EventRecordEncoder::annotationClear(kWhiteboard));
        } else if (i % 2 == 0) {
            const unsigned clear = (i / kClearEvery + 1) * kClearEvery - 1;
            writer.addEvent(time, EventType::ANNOTATION_SHAPE, annotation(i, pointsAt),
                            clear < events ? clear : 0);
        } else if (i / 2 % 2 == 0) {
            const auto x = static_cast<quint16>(i * 64 % (kScreenWidth - 64));
            const auto y = static_cast<quint16>(i * 48 % (kScreenHeight - 64));
            writer.addEvent(time, EventType::APPSHARE_UPDATE,
                            EventRecordEncoder::appShareUpdate(
                                kScreen, 1,
                                EventRecordEncoder::updateRectangle(
                                    18, x, y, tileAt, static_cast<quint32>(tileBlock.size()))));
        } else {
            writer.addEvent(time, EventType::ANNOTATION_SHAPE, annotation(i, pointsAt));
        }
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

// The count-only replay; true when its bars are met. Reports the full replay's time.
bool countOnlyReplay(const QTemporaryDir& dir, double* fullReplay) {
    const QString path = dir.filePath("replay.vrk");
    if (!makeRecording().writeTo(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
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

    // One more full replay, traced, for its system calls.
    player.goToPosition(end);
    archive->reads = 0;
    SyscallCounter counter;
    const bool counting = counter.start();
    player.goToPosition(end - 10.0);
    const long calls = counting ? counter.stop() : -1;
    const long countedReads = archive->reads;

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
    std::printf("system calls of a full replay (strace -c): %ld for %ld records read, %.3f per "
                "100 records\n",
                calls, countedReads,
                countedReads > 0 ? 100.0 * static_cast<double>(calls) / countedReads : 0.0);
    const bool fastEnough = backwardTime <= kReplayBarSeconds;
    const bool skipped = readsPerReplay < due * 6 / 10;
    const bool fewCalls = calls >= 0 && calls * 100 < countedReads;
    std::printf("bar: full replay <= %.0f ms: %s; superseded entries skip their reads: %s; fewer "
                "than 1 system call per 100 records: %s\n",
                kReplayBarSeconds * 1e3, fastEnough ? "met" : "MISSED", skipped ? "met" : "MISSED",
                calls < 0  ? "NOT COUNTED (is strace installed?)"
                : fewCalls ? "met"
                           : "MISSED");
    *fullReplay = backwardTime;
    return fastEnough && skipped && fewCalls;
}

// The backward seek that replays a display recording through the real handlers into a Viewer:
// the medians of the runs' wall and processor times; reports the records read and dispatched.
BenchClock::Times displayReplayTime(const QString& path, long* readsPerReplay) {
    Viewer viewer;
    viewer.resize(kScreenWidth, kScreenHeight);
    ViewerEventHandlers handlers(&viewer);
    handlers.registerWith(*EventHandlerManager::instance());

    auto* archive = new CountingArchive;
    ArchivePlayer player(nullptr, std::unique_ptr<Archive>(archive));
    player.loadLocal(path, nullptr);
    player.slotPause();
    const double end = archive->getDuration();

    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        player.goToPosition(end);
        archive->reads = 0;
        const BenchClock::Times times =
            BenchClock::wallAndCpu([&] { player.goToPosition(end - 10.0); });
        wall.push_back(times.wall);
        cpu.push_back(times.cpu);
        *readsPerReplay = archive->reads;
    }
    return {BenchClock::median(wall), BenchClock::median(cpu)};
}

// The display replays of a 2-hour and an 8-hour recording; true when their bars are met.
bool displayReplay(const QTemporaryDir& dir, double countOnly) {
    const QString path = dir.filePath("display.vrk");
    const QString longPath = dir.filePath("display-8h.vrk");
    if (!makeDisplayRecording(kEvents, kSeconds).writeTo(path) ||
        !makeDisplayRecording(kEvents * kLongFactor, kSeconds * kLongFactor).writeTo(longPath)) {
        std::fprintf(stderr, "could not write the display recordings in %s\n",
                     qPrintable(dir.path()));
        return false;
    }
    long reads = 0;
    long longReads = 0;
    const BenchClock::Times twoHours = displayReplayTime(path, &reads);
    const BenchClock::Times eightHours = displayReplayTime(longPath, &longReads);
    std::printf("\ndisplay recording: %u events over %.0f s, annotations and 64x64 shared-screen "
                "updates, half superseded\n",
                kEvents, kSeconds);
    std::printf("backward seek, full replay into the Viewer: %8.3f ms wall, %8.3f ms processor  "
                "%6.1fx the count-only replay\n",
                twoHours.wall * 1e3, twoHours.cpu * 1e3, twoHours.wall / countOnly);
    std::printf("records read and dispatched: %ld\n", reads);
    std::printf("the same over %u events (%.0f s): %8.3f ms wall, %8.3f ms processor  %.2fx the "
                "2-hour replay (processor %.2fx), %ld records\n",
                kEvents * kLongFactor, kSeconds * kLongFactor, eightHours.wall * 1e3,
                eightHours.cpu * 1e3, eightHours.wall / twoHours.wall,
                eightHours.cpu / twoHours.cpu, longReads);
    const bool fastEnough = twoHours.wall <= kDisplayBarSeconds;
    const bool scales = eightHours.wall <= kLongBarRatio * twoHours.wall;
    std::printf("bar: full replay into the Viewer <= %.2f s: %s; 8 hours <= %.1fx 2 hours: %s\n",
                kDisplayBarSeconds, fastEnough ? "met" : "MISSED", kLongBarRatio,
                scales ? "met" : "MISSED");
    return fastEnough && scales;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchClock::silenceDiagnostics();

    QTemporaryDir dir;
    double countOnly = 0.0;
    const bool countOnlyMet = countOnlyReplay(dir, &countOnly);
    const bool displayMet = displayReplay(dir, countOnly);
    return countOnlyMet && displayMet ? 0 : 1;
}
