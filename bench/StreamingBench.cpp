// Streams a generated recording from the loopback recording servlet, which runs in a child
// process, and measures the time from load to allDataDownloaded, the player side's peak resident
// memory, the connections used and the client's time between a reply and its next request;
// against, in the same run, one plain HTTP GET of the same bytes and the round trip of a tiny
// request. Then the peak memory of building the event index of the largest count from its
// compressed reply, against the peak of the bare entry array of that count. Usage:
// bench_streaming [inflated MB]
#include "BenchClock.h"
#include "PeakMemory.h"
#include "events/EventType.h"
#include "streaming/PredictiveController.h"
#include "streaming/StreamingArchive.h"

#include "EventRecordEncoder.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Ceiling, in MB, on the peak resident memory of the player side while it streams; main compares
// it with peakRss.
constexpr double kRssBarMb = 96.0;
// Ceiling on the median time, in microseconds, between a reply and the client's next request, as
// the servlet's /stats reports it.
constexpr double kGapBarUs = 1000.0;
// Streaming may take up to three times the plain GET, plus one tiny-request round trip for each
// request the client posted (see allowed in main).
constexpr double kTimeRatioBar = 3.0;
// Share of the inflated bytes written as text records; the rest is noise media.
constexpr double kCompressibleShare = 0.3;
constexpr int kRoundTripSamples = 51;
// 16,777,215 events; at 8 bytes an entry their inflated index is 134,217,720 bytes.
constexpr int kLargestEventCount = 0xFFFFFF;
// Parsing the index may peak at most 20% above the bare entry array.
constexpr double kIndexPeakRatioBar = 1.2;

// The load bench's mix: 30% index and text records of 16 to 2047 bytes, 70% incompressible
// media in clips of 20 KB to 2 MB, each clip shown by a slide image record.
RecordingWriter makeRecording(quint64 inflatedBytes) {
    // A fixed seed writes the same recording on every run, so runs can be compared.
    std::mt19937_64 random(20261214);
    RecordingWriter writer;
    static const char* const words[] = {"slide",   "pointer", "annotation", "content", "show",
                                        "palette", "frame",   "update",     "line",    "text"};
    const auto compressible = static_cast<quint64>(inflatedBytes * kCompressibleShare);
    quint64 written = 0;
    while (written < compressible) {
        // 16 plus 0 to 2031, so 16 to 2047 bytes.
        const unsigned size = 16 + static_cast<unsigned>(random() % 2032);
        QByteArray record;
        // Words and numbers are appended until the record is long enough, then cut to the exact
        // size: a size of 20 after "slide123 " and "frame4000 " (19 bytes) takes one more pair and
        // is then truncated to 20.
        while (record.size() < size) {
            record += words[random() % 10];
            record += QByteArray::number(static_cast<quint64>(random() % 4096)) + ' ';
        }
        record.truncate(size);
        writer.addEventAfterTicks(static_cast<unsigned>(random() % 40), EventType::ANNOTATION_TEXT,
                                  record);
        // The body plus 8 bytes, the same 8 bytes an entry that largestIndexStream counts for the
        // index.
        written += 8 + size;
    }
    while (written < inflatedBytes) {
        // The last clip is cut to what is left, so it can be shorter than 20 KB and the total
        // lands on inflatedBytes.
        const auto clip = static_cast<qsizetype>(
            std::min<quint64>(20000 + random() % 2000000, inflatedBytes - written));
        QByteArray noise(clip, '\0');
        // One generator word fills 8 bytes; the last step copies only what remains, 3 bytes for a
        // clip of 20003.
        for (qsizetype at = 0; at < clip; at += 8) {
            const quint64 word = random();
            std::memcpy(noise.data() + at, &word,
                        static_cast<std::size_t>(std::min<qsizetype>(8, clip - at)));
        }
        const unsigned offset = writer.addMedia(noise);
        writer.addEventAfterTicks(
            static_cast<unsigned>(random() % 40), EventType::SLIDE_IMAGE,
            EventRecordEncoder::slideImage(1, 0, 1, offset, static_cast<quint32>(clip)));
        // The clip plus 8 and 16 bytes counted for the slide image record that shows it.
        written += 8 + 16 + static_cast<quint64>(clip);
    }
    return writer;
}

// The child: serves the recording until it is killed; tells the parent its port and sizes.
[[noreturn]] void serve(int argc, char** argv, int pipeOut, quint64 inflatedBytes) {
    // The child builds its own application after the fork.
    QCoreApplication app(argc, argv);
    BenchClock::silenceDiagnostics();
    const RecordingWriter writer = makeRecording(inflatedBytes);
    RecordingServlet servlet(writer);
    // Exiting here gives the parent no line, so its fscanf fails and it reports that the servlet
    // did not start.
    if (!servlet.listen()) {
        std::_Exit(2);
    }
    // "port events bytes" on one line, in the order the parent's fscanf reads them.
    const std::string line = std::to_string(servlet.port()) + " " +
                             std::to_string(writer.numEvents()) + " " +
                             std::to_string(servlet.wholeRecording().size()) + "\n";
    if (write(pipeOut, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::_Exit(2);
    }
    close(pipeOut);
    app.exec();
    // Reached only if the event loop quits; the parent normally ends the child with SIGTERM. _Exit
    // skips destructors and atexit handlers.
    std::_Exit(0);
}

// A GET whose body is counted and dropped as it arrives; returns the bytes it received.
qint64 get(QNetworkAccessManager& manager, const QString& url, QByteArray* keep = nullptr) {
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    qint64 received = 0;
    QEventLoop loop;
    // Each chunk is read as it arrives, so the reply never buffers the whole body.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (keep != nullptr) {
            *keep += chunk;
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Bytes still unread when finished fires are counted too.
    const QByteArray rest = reply->readAll();
    received += rest.size();
    if (keep != nullptr) {
        *keep += rest;
    }
    reply->deleteLater();
    return received;
}

// The compressed index of the largest event count, as a servlet would send it: entries of zeros,
// deflated a piece at a time so that no inflated copy is made here either.
QByteArray largestIndexStream() {
    // One MiB of zeros, fed again and again as input.
    const std::vector<unsigned char> zeros(1 << 20, 0);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out;
    std::vector<unsigned char> piece(1 << 16);
    qint64 left = qint64{kLargestEventCount} * 8;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // At most 1 MiB a round: 127 full rounds and a last one of 1,048,568 bytes make
        // 134,217,720.
        const auto take = static_cast<uInt>(std::min<qint64>(left, zeros.size()));
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = take;
        left -= take;
        // Drains output while deflate fills the piece completely; a piece left partly empty means
        // the input was taken up.
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            // Z_FINISH only once every input byte is handed over, which ends the outer loop at
            // Z_STREAM_END.
            result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(piece.data()),
                       static_cast<qsizetype>(piece.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// The growth of the peak resident memory while work() runs, in megabytes.
template <typename Work> double peakGrowth(Work&& work) {
    // The growth is the new peak minus the memory resident before work, not the total peak.
    PeakMemory::reset();
    const double before = PeakMemory::currentMegabytes();
    work();
    return PeakMemory::megabytes() - before;
}

struct IndexPeak {
    qsizetype compressedBytes = 0;
    std::size_t entries = 0;
    double parseMb = 0.0;
    double arrayMb = 0.0;
};

IndexPeak measureLargestIndex() {
    IndexPeak peak;
    const QByteArray compressed = largestIndexStream();
    peak.compressedBytes = compressed.size();
    peak.parseMb = peakGrowth([&] {
        // When parsing gives nothing, entries stays 0 and the entry-count bar in main fails.
        const auto index = StreamingArchive::parseIndex(compressed, kLargestEventCount);
        peak.entries = index ? index->entries.size() : 0;
    });
    peak.arrayMb = peakGrowth([] {
        std::vector<IndexEntry> entries(kLargestEventCount);
        // The volatile read of the last entry keeps the value-initialized array, and its touched
        // pages, from being dropped.
        const volatile unsigned last = entries.back().offset;
        static_cast<void>(last);
    });
    return peak;
}

} // namespace

int main(int argc, char** argv) {
    // 100 MB by default; an argument that is not a number gives 0.
    const double megabytes = argc > 1 ? std::strtod(argv[1], nullptr) : 100.0;
    const auto inflatedBytes = static_cast<quint64>(megabytes * 1e6);
    int channel[2];
    if (pipe(channel) != 0) {
        return 2;
    }
    const pid_t child = fork();
    // The child serves and never returns; serve ends in _Exit.
    if (child == 0) {
        close(channel[0]);
        serve(argc, argv, channel[1], inflatedBytes);
    }
    // With its write end closed, the parent's read sees end of file if the child exits without
    // writing.
    close(channel[1]);
    char line[128] = {};
    FILE* in = fdopen(channel[0], "r");
    unsigned port = 0;
    unsigned numEvents = 0;
    unsigned long long totalBytes = 0;
    if (in == nullptr || std::fscanf(in, "%u %u %llu", &port, &numEvents, &totalBytes) != 3) {
        std::fprintf(stderr, "the servlet did not start\n%s", line);
        kill(child, SIGTERM);
        return 2;
    }
    fclose(in);

    QCoreApplication app(argc, argv);
    BenchClock::silenceDiagnostics();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // When the peak cannot be reset, peakRss may include memory from before the stream; the
    // printout notes it.
    const bool peakReset = PeakMemory::reset();
    const double baselineRss = PeakMemory::megabytes();
    StreamingArchive archive;
    QEventLoop loop;
    bool finished = false;
    const double streamSeconds = BenchClock::seconds([&] {
        archive.load(base + "/servlet/rec?id=1", QString(), 3128);
        QObject::connect(archive.predictiveController(), &PredictiveController::allDataDownloaded,
                         [&] {
                             finished = true;
                             loop.quit();
                         });
        loop.exec();
    });
    const double peakRss = PeakMemory::megabytes();
    // Complete only if allDataDownloaded fired and the archive holds as many events as the child
    // reported.
    const bool complete = finished && archive.getNumEvents() == static_cast<int>(numEvents);

    QNetworkAccessManager manager;
    QByteArray statistics;
    get(manager, base + "/stats", &statistics);
    std::vector<double> roundTrips;
    for (int i = 0; i < kRoundTripSamples; ++i) {
        roundTrips.push_back(BenchClock::seconds([&] { get(manager, base + "/stats"); }));
    }
    const double roundTrip = BenchClock::median(roundTrips);
    qint64 plainBytes = 0;
    const double plainSeconds =
        BenchClock::seconds([&] { plainBytes = get(manager, base + "/whole"); });
    // The child is stopped only after every request, including the plain GET.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);

    int posts = 0;
    int connections = 0;
    long long gapUs = -1;
    // If the reply does not match, gapUs stays -1 and the gap bar is missed.
    std::sscanf(statistics.constData(), "posts=%d postConnections=%d medianClientGapUs=%lld",
                &posts, &connections, &gapUs);
    // For example, a 0.2 s plain GET, 50 posts and a 0.2 ms round trip allow 0.6 + 0.01 = 0.61 s.
    const double allowed = kTimeRatioBar * plainSeconds + posts * roundTrip;
    std::printf("recording: %.0f MB inflated, %u events, %llu bytes served\n", megabytes, numEvents,
                totalBytes);
    std::printf("plain GET of the same bytes: %.3f s (%lld bytes)\n", plainSeconds,
                static_cast<long long>(plainBytes));
    std::printf("round trip of a tiny request: %.3f ms (median of %d)\n", roundTrip * 1e3,
                kRoundTripSamples);
    std::printf("streamed: %.3f s = %.2fx the plain GET; bar 3x + %d requests x round trip = "
                "%.3f s\n",
                streamSeconds, streamSeconds / plainSeconds, posts, allowed);
    std::printf("connections used: %d; median client gap between reply and next request: %lld "
                "us\n",
                connections, gapUs);
    std::printf("peak RSS during the stream: %.1f MB (%.1f MB before it)%s\n", peakRss, baselineRss,
                peakReset ? "" : " [peak could not be reset]");

    const IndexPeak index = measureLargestIndex();
    const double indexRatio = index.parseMb / index.arrayMb;
    std::printf("index of %d events from a %lld-byte reply: %zu entries of %zu bytes, peak RSS "
                "+%.1f MB = %.2fx the bare entry array's +%.1f MB (bar %.1fx)\n",
                kLargestEventCount, static_cast<long long>(index.compressedBytes), index.entries,
                sizeof(IndexEntry), index.parseMb, indexRatio, index.arrayMb, kIndexPeakRatioBar);
    // One connection, the whole recording served, every index entry parsed, and each time and
    // memory bar within its limit.
    const bool met = complete && connections == 1 && peakRss <= kRssBarMb && gapUs >= 0 &&
                     gapUs <= kGapBarUs && streamSeconds <= allowed &&
                     plainBytes == static_cast<qint64>(totalBytes) &&
                     index.entries == static_cast<std::size_t>(kLargestEventCount) &&
                     indexRatio <= kIndexPeakRatioBar;
    std::printf("%s\n", met ? "bars met" : "BAR MISSED");
    return met ? 0 : 1;
}
