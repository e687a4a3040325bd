// Times the player from process start to its window's first frame on a 2-hour recording of about
// 200 MB inflated, against a bare LocalArchive::load of the same file in the same run.
// Usage: bench_first_frame [inflated MB]
//
// The player runs as a child process on the offscreen platform with OMBREVIA_EXIT_AT_FIRST_FRAME
// set: it prints the monotonic clock once its window's first paint is flushed and exits, and the
// time since just before the child was started counts.

#include "AudioClipMaker.h"
#include "BenchClock.h"
#include "EventRecordEncoder.h"
#include "ImageBlockEncoder.h"
#include "IncrementalRecordingWriter.h"

#include "archive/LocalArchive.h"
#include "events/EventType.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The player's median time to the first frame may be at most 1.3 times the median bare load, or
// main returns 1.
constexpr double kBar = 1.3;
constexpr int kRounds = 5;
// 7,200 seconds spread over 100,000 grid events puts them 0.072 s apart. Clips of 600 s give 12
// audio events, at 0, 600, and so on up to 6,600.
constexpr double kSeconds = 7200.0;
constexpr unsigned kGridEvents = 100000;
constexpr double kClipSeconds = 600.0;
constexpr quint8 kPng = 5;
constexpr quint8 kTiles16 = 18;
constexpr quint8 kTop = 2;
constexpr quint16 kSlides = 1;
constexpr quint16 kScreen = 2;
constexpr quint16 kWhiteboard = 3;
// 10 decks of 10 slides make 100 slide images, drawn from only 8 distinct PNGs.
constexpr quint16 kDecks = 10;
constexpr quint16 kSlidesPerDeck = 10;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// Updates are 128x128 and are placed inside 1152x592, so they always fit on the 1280x720 screen.
constexpr int kUpdateSide = 128;

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A slide: a title on a coloured background above a photograph-like area (noise), so that its
// PNG is a few hundred kilobytes.
QByteArray slidePng(int seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    QImage image(640, 480, QImage::Format_RGB32);
    // The background hue varies with the seed: seed 3 gives (3 * 37) % 360 = 111.
    image.fill(QColor::fromHsv((seed * 37) % 360, 160, 120));
    // A 560x280 block of random opaque colours hardly compresses, which is what makes the PNG
    // large.
    for (int y = 160; y < 440; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 40; x < 600; ++x) {
            row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 24, QFont::Bold));
    painter.drawText(QRect(40, 40, 560, 80), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Slide %1").arg(seed));
    painter.end();
    return png(image);
}

ImageBlockEncoder::PixelGrid noiseGrid(int width, int height, std::mt19937& random) {
    ImageBlockEncoder::PixelGrid grid{width, height, {}};
    grid.values.resize(std::size_t(width) * std::size_t(height));
    // Masking with 0x7FFF keeps each value within 0..32767.
    for (unsigned& value : grid.values) {
        value = random() & 0x7FFFu;
    }
    return grid;
}

// Speech-like tones, as the demonstration recording has them.
QByteArray audioClip() {
    // The temporary folder and the clip in it are removed when dir goes out of scope, so the bytes
    // are read before returning.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.wma"));
    const QString source =
        QStringLiteral(
            "aevalsrc=0.25*sin(2*PI*(180+40*sin(2*PI*0.7*t))*t)*sin(PI*2.5*t)*sin(PI*2.5*t):"
            "s=22050:d=%1")
            .arg(kClipSeconds);
    QFile file(path);
    // Setup failures exit with 2, so they can be told apart from a missed bar, which gives 1.
    if (!dir.isValid() ||
        !AudioClipMaker::make(path, source, QStringLiteral("wmav2"), QStringLiteral("asf"),
                              22050) ||
        !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "could not make the audio clip with ffmpeg\n");
        std::exit(2);
    }
    return file.readAll();
}

// The events of a recording and its media, which the records point into, in file order.
class Plan {
public:
    void add(double time, unsigned type, const QByteArray& record) {
        m_events.push_back({time, type, record});
    }
    // Returns the offset the block will have in the media area: the total size of the blocks added
    // before it. Blocks of 100 and 50 bytes get 0 and 100, and the next gets 150. Only a pointer
    // is kept, so the block must outlive writeTo, and a block added twice is written twice.
    quint32 media(const QByteArray& block) {
        const auto offset = static_cast<quint32>(m_mediaBytes);
        m_media.push_back(&block);
        m_mediaBytes += static_cast<quint64>(block.size());
        return offset;
    }
    quint64 mediaBytes() const { return m_mediaBytes; }
    // Counts 8 bytes per event on top of its record.
    quint64 recordBytes() const {
        quint64 bytes = 0;
        for (const Event& event : m_events) {
            bytes += 8 + static_cast<quint64>(event.record.size());
        }
        return bytes;
    }
    unsigned numEvents() const { return static_cast<unsigned>(m_events.size()); }

    void writeTo(const std::string& path) {
        IncrementalRecordingWriter writer(QString::fromStdString(path), numEvents());
        unsigned lastTicks = 0;
        for (const Event& event : m_events) {
            // Each index entry holds the difference in ticks from the entry before, at 16 ticks a
            // second. Event 1 at 0.072 s gives 1 tick (1.152 truncated), and event 2 at 0.144 s
            // gives 2, a difference of 1.
            const auto ticks = static_cast<unsigned>(event.time * 16.0);
            writer.addIndexEntry(ticks - lastTicks, event.type,
                                 static_cast<unsigned>(event.record.size()), 0);
            lastTicks = ticks;
        }
        QByteArray block;
        for (const Event& event : m_events) {
            block += event.record;
            // Records are appended in chunks once a chunk reaches 1 MiB; what is left over is
            // appended after the loop, even if it is empty.
            if (block.size() >= (1 << 20)) {
                writer.append(block);
                block.clear();
            }
        }
        writer.append(block);
        // After setLevel(1), the media blocks follow in the order media() handed out their
        // offsets, so each record's offset points at its own block.
        writer.setLevel(1);
        for (const QByteArray* media : m_media) {
            writer.append(*media);
        }
        if (!writer.finish()) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            std::exit(2);
        }
    }

private:
    struct Event {
        double time;
        unsigned type;
        QByteArray record;
    };
    std::vector<Event> m_events;
    std::vector<const QByteArray*> m_media;
    quint64 m_mediaBytes = 0;
};

// The media blocks that the recording's events use; the plan holds pointers into them.
struct MediaPool {
    QByteArray logo;
    QByteArray clip;
    std::vector<QByteArray> slides;
    QByteArray frame;
    std::vector<QByteArray> updates;
};

// Fixed seeds make every run write the same bytes. The frame and then the 64 updates take
// successive values from one generator.
MediaPool makeMedia() {
    MediaPool pool;
    QImage logo(150, 60, QImage::Format_RGB32);
    logo.fill(QColor(0x1D, 0x35, 0x57));
    pool.logo = png(logo);
    pool.clip = audioClip();
    for (int i = 0; i < 8; ++i) {
        pool.slides.push_back(slidePng(i));
    }
    std::mt19937 random(17);
    pool.frame =
        ImageBlockEncoder::encodeTiles(kTiles16, noiseGrid(kScreenWidth, kScreenHeight, random));
    for (int i = 0; i < 64; ++i) {
        pool.updates.push_back(
            ImageBlockEncoder::encodeTiles(kTiles16, noiseGrid(kUpdateSide, kUpdateSide, random)));
    }
    return pool;
}

// The start of the conference: its information, the contents, the decks with their slide
// images, the shared screen's first frame, and an audio clip every ten minutes.
void planStart(Plan& plan, const MediaPool& pool) {
    plan.add(0, EventType::CONFERENCE_INFO,
             EventRecordEncoder::conferenceInfo(
                 1797242400, kPng, plan.media(pool.logo), quint32(pool.logo.size()),
                 QStringLiteral("Bench"), QStringLiteral("Presenter"),
                 QStringLiteral("Written by the project's own writer"), QStringLiteral("Two hours"),
                 QStringLiteral("Ombrevia start-up bench")));
    plan.add(0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kSlides, 0));
    plan.add(0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kScreen, 1));
    plan.add(0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kWhiteboard, 2));
    plan.add(0, EventType::ANNOTATION_CANVAS_SIZE,
             EventRecordEncoder::annotationCanvasSize(kWhiteboard, 640, 480));
    for (quint16 deck = 1; deck <= kDecks; ++deck) {
        QStringList titles;
        for (quint16 slide = 0; slide < kSlidesPerDeck; ++slide) {
            titles << QStringLiteral("Deck %1, slide %2: a title of typical length")
                          .arg(deck)
                          .arg(slide);
        }
        plan.add(0, EventType::SLIDE_DECK,
                 EventRecordEncoder::slideDeck(
                     deck, kSlidesPerDeck, QStringLiteral("Deck %1").arg(deck), QString(), titles));
        for (quint16 slide = 0; slide < kSlidesPerDeck; ++slide) {
            // The slide image cycles through the 8 PNGs: deck 1, slide 0 takes (10 + 0) % 8 = 2.
            const QByteArray& image = pool.slides[(deck * kSlidesPerDeck + slide) % 8];
            plan.add(0, EventType::SLIDE_IMAGE,
                     EventRecordEncoder::slideImage(deck, slide, kPng, plan.media(image),
                                                    quint32(image.size())));
        }
    }
    plan.add(0, EventType::APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen));
    plan.add(0, EventType::APPSHARE_FRAME,
             EventRecordEncoder::appShareFrame(kScreen, kTiles16, plan.media(pool.frame),
                                               quint32(pool.frame.size())));
    // Deck 1, slide 0 of the slides content is shown first, and that content is then made the
    // visible one.
    plan.add(0, EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides, 1, 0));
    plan.add(0, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides));
}

void planAudio(Plan& plan, const MediaPool& pool) {
    // Every clip event calls media() again, so the clip's bytes are stored 12 times, once for each
    // event.
    for (double time = 0; time < kSeconds; time += kClipSeconds) {
        plan.add(time, EventType::AUDIO_STREAM,
                 EventRecordEncoder::audioStream(0, quint32(kClipSeconds), plan.media(pool.clip),
                                                 quint32(pool.clip.size()), QString()));
    }
}

// Two hours of events 72 ms apart: a slide shown every half minute, the content shown switched
// every five minutes, shared-screen updates spread to fill the media up to the size asked for,
// annotations drawn on the slides and the whiteboard and cleared every few minutes, and the
// pointer moving on the shared screen in between.
void planConference(Plan& plan, const MediaPool& pool, quint64 inflatedBytes) {
    // The grid's records and index entries take about 24 bytes an event.
    const quint64 planned = plan.mediaBytes() + plan.recordBytes() + kGridEvents * 24;
    // The first update's encoded size serves as the size of every update.
    const quint64 updateBytes = static_cast<quint64>(pool.updates.front().size());
    // Whatever the planned records and media leave of the size asked for is filled with updates;
    // if nothing is left, there are none.
    const quint64 updates = inflatedBytes > planned ? (inflatedBytes - planned) / updateBytes : 0;
    // Updates go on every updateEvery-th grid event, but never more often than every second one.
    // For example, 10,000 updates give 100000 / 10000 = 10. With 0 updates the divisor becomes 1
    // and updateEvery 100,000, which no i below 100,000 reaches.
    const unsigned updateEvery =
        static_cast<unsigned>(std::max<quint64>(2, kGridEvents / std::max<quint64>(1, updates)));
    const double step = kSeconds / kGridEvents;
    const quint16 contents[] = {kSlides, kScreen, kSlides, kWhiteboard};
    const QColor red(0xE6, 0x39, 0x46);
    unsigned slideShows = 0;
    quint16 annotation = 0;
    // Grid events start at i = 1, since the start and the audio are planned separately.
    for (unsigned i = 1; i < kGridEvents; ++i) {
        const double time = i * step;
        // The shown content changes every 4,000 events (288 s), cycling through slides, screen,
        // slides and whiteboard; it also decides which board gets the clears and annotations.
        const quint16 shown = contents[(i / 4000) % 4];
        // The order of the branches sets priority: a slide change every 400 events (28.8 s), then
        // the content switch, then a clear every 2,000 events, then updates, then an annotation
        // every fifth event. Every other event moves the pointer.
        if (i % 400 == 0) {
            ++slideShows;
            // The n-th change shows deck 1 + (n / 10) % 10, slide n % 10. So n = 1 gives deck 1
            // slide 1, n = 10 gives deck 2 slide 0, and n = 100 wraps back to deck 1 slide 0.
            plan.add(time, EventType::SLIDE_SHOW,
                     EventRecordEncoder::slideShow(
                         kSlides, quint16(1 + (slideShows / kSlidesPerDeck) % kDecks),
                         quint16(slideShows % kSlidesPerDeck)));
        } else if (i % 4000 == 1) {
            plan.add(time, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(shown));
        } else if (i % 2000 == 2) {
            // The clear goes to the whiteboard only while it is shown, and to the slides
            // otherwise, even while the screen is shown.
            plan.add(
                time, EventType::ANNOTATION_CLEAR,
                EventRecordEncoder::annotationClear(shown == kWhiteboard ? kWhiteboard : kSlides));
        } else if (i % updateEvery == 0) {
            // The updates cycle through the 64 blocks. Each event calls media() again, so each use
            // stores another copy of the block.
            const QByteArray& block = pool.updates[(i / updateEvery) % pool.updates.size()];
            const auto x = quint16((i * 128) % (kScreenWidth - kUpdateSide));
            const auto y = quint16((i * 64) % (kScreenHeight - kUpdateSide));
            plan.add(time, EventType::APPSHARE_UPDATE,
                     EventRecordEncoder::appShareUpdate(
                         kScreen, 1,
                         EventRecordEncoder::updateRectangle(kTiles16, x, y, plan.media(block),
                                                             quint32(block.size()))));
        } else if (i % 5 == 1) {
            // Annotation ids run from 1 to 60,000 and then start again at 1, since 60000 % 60000 +
            // 1 = 1.
            annotation = quint16(annotation % 60000 + 1);
            // x stays within 20..519 and y within 20..399, so the 80x40 shape ends by 599x439,
            // inside the 640x480 canvas.
            const auto x = qint16(20 + (i * 7) % 500);
            const auto y = qint16(20 + (i * 13) % 380);
            plan.add(time, EventType::ANNOTATION_SHAPE,
                     EventRecordEncoder::annotationShape(
                         shown == kWhiteboard ? kWhiteboard : kSlides, annotation, kTop,
                         quint8(i % 2 == 0 ? 1 : 8), x, y, qint16(x + 80), qint16(y + 40), 3, red,
                         red, 0, 0));
        } else {
            plan.add(time, EventType::APPSHARE_POINTER,
                     EventRecordEncoder::appSharePointer(kScreen, quint16((i * 3) % kScreenWidth),
                                                         quint16((i * 5) % kScreenHeight), 0));
        }
    }
}

struct Recording {
    unsigned numEvents;
    quint64 recordBytes;
    quint64 mediaBytes;
};

// The pool must live until writeTo returns, because the plan holds pointers into it.
Recording writeRecording(const std::string& path, quint64 inflatedBytes) {
    const MediaPool pool = makeMedia();
    Plan plan;
    planStart(plan, pool);
    planAudio(plan, pool);
    planConference(plan, pool, inflatedBytes);
    plan.writeTo(path);
    return {plan.numEvents(), plan.recordBytes(), plan.mediaBytes()};
}

double bareLoad(const std::string& path, unsigned numEvents) {
    LocalArchive archive;
    // Only load itself is timed, with no callback. The event count is then checked, and a mismatch
    // exits with 2.
    const double seconds = BenchClock::seconds([&] { archive.load(path, nullptr, false); });
    if (archive.m_eventIndex.size() != numEvents) {
        std::fprintf(stderr, "the load went wrong\n");
        std::exit(2);
    }
    return seconds;
}

double monotonicNow() {
    // The player prints a reading of the same monotonic clock, so its figure minus this one gives
    // the time since the child was started.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts the player on the recording and returns the time to its first frame.
double firstFrame(const QString& player, const std::string& path) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("OMBREVIA_EXIT_AT_FIRST_FRAME"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The diagnostics go where a player started from the desktop sends them.
    process.setStandardErrorFile(QProcess::nullDevice());
    // Taken just before start, so process creation, the player's own loading and its first paint
    // all count.
    const double start = monotonicNow();
    process.start(player, {QString::fromStdString(path)});
    // Waits up to 120 s. A timeout, a crash or a nonzero exit code ends the bench with 2.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "the player did not reach its first frame (exit code %d)\n",
                     process.exitCode());
        std::exit(2);
    }
    const QByteArray marker = "ombrevia: first frame at ";
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf(marker);
    if (at < 0) {
        std::fprintf(stderr, "the player printed no first frame: %s\n", output.constData());
        std::exit(2);
    }
    // The number runs from just after the marker to the end of that line, or to the end of the
    // output if no newline follows. For "ombrevia: first frame at 1234.5\n", 1234.5 minus start is
    // returned.
    const qsizetype from = at + marker.size();
    const qsizetype end = output.indexOf('\n', from);
    return output.mid(from, end < 0 ? -1 : end - from).toDouble() - start;
}

} // namespace

int main(int argc, char** argv) {
    // The slides' titles are drawn with fonts, which need a platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchClock::silenceDiagnostics();
    // The size is in decimal megabytes: the default 200 becomes 200,000,000 bytes. An argument
    // that is not a number parses as 0, which leaves the recording with no updates.
    const quint64 megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const QString player = QStringLiteral(OMBREVIA_PLAYER_PATH);
    // The process id in the name keeps concurrent runs apart; TMPDIR is used when it is set and
    // not empty.
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                             "/ombrevia-bench-" + std::to_string(::getpid()) + ".vrk";

    std::printf("process start to the first frame against LocalArchive::load\n");
    std::printf("machine: %u cores\n", std::thread::hardware_concurrency());
    const Recording recording = writeRecording(path, megabytes * 1000 * 1000);
    std::printf("recording: %u events over 2 hours, %llu bytes of index and records, %llu bytes "
                "of media, %lld bytes on disk\n",
                recording.numEvents, static_cast<unsigned long long>(recording.recordBytes),
                static_cast<unsigned long long>(recording.mediaBytes),
                static_cast<long long>(QFile(QString::fromStdString(path)).size()));

    ::sync();
    bareLoad(path, recording.numEvents); // brings the file into the page cache
    // In each round the load runs first and the player second, so a busy machine slows both alike.
    std::vector<double> loads;
    std::vector<double> frames;
    for (int round = 0; round < kRounds; ++round) {
        loads.push_back(bareLoad(path, recording.numEvents));
        frames.push_back(firstFrame(player, path));
        std::printf("round %d: load %.3f s, first frame %.3f s, ratio %.2f\n", round + 1,
                    loads.back(), frames.back(), frames.back() / loads.back());
    }
    // The recording is removed before the medians are reported, whether or not the bar is met.
    std::remove(path.c_str());

    // With five rounds, each median is the third fastest.
    const double load = BenchClock::median(loads);
    const double frame = BenchClock::median(frames);
    std::printf("LocalArchive::load, null callback (median of %d): %.3f s\n", kRounds, load);
    std::printf("process start to the first frame (median of %d): %.3f s\n", kRounds, frame);
    std::printf("ratio first frame / load: %.2f (bar %.1f)\n", frame / load, kBar);
    const bool met = frame / load <= kBar;
    std::printf("%s\n", met ? "bar met" : "bar NOT met");
    return met ? 0 : 1;
}
