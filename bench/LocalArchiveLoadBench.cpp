// Times LocalArchive::load of a large recording against a bare one-pass inflate of the same file,
// and measures the load's peak resident memory. Usage: bench_local_archive_load [inflated MB]

#include "BenchClock.h"
#include "PeakMemory.h"

#include "archive/LocalArchive.h"

#include "IncrementalRecordingWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The bar is applied to CPU time: the load's median, and its first round, must each stay within
// 1.3 times the bare inflate.
constexpr double kRatioBar = 1.3;
constexpr double kRssBarMb = 64.0;
constexpr int kRounds = 5;
// Index entries and records make up 30% of the inflated bytes; media fills the rest.
constexpr double kCompressibleShare = 0.3;

struct Recording {
    std::string path;
    unsigned numEvents = 0;
    quint64 recordBytes = 0;
    quint64 mediaBytes = 0;
    quint64 payloadBytes = 0;
    qint64 fileBytes = 0;
};

// Record contents: words of a small vocabulary and numbers, compressible like real records.
void appendRecord(QByteArray& out, unsigned size, std::mt19937_64& random) {
    static const char* const words[] = {"slide",   "pointer", "annotation",  "content", "show",
                                        "palette", "frame",   "update",      "line",    "text",
                                        "page",    "deck",    "participant", "audio"};
    // The end is fixed before appending. The loop overshoots by up to one word, number and space,
    // and truncate cuts back to exactly size bytes.
    const qsizetype end = out.size() + size;
    while (out.size() < end) {
        out += words[random() % (sizeof words / sizeof words[0])];
        out += QByteArray::number(static_cast<quint64>(random() % 4096));
        out += ' ';
    }
    out.truncate(end);
}

// Media: incompressible bytes, as images and audio clips are.
void appendNoise(QByteArray& out, qsizetype size, std::mt19937_64& random) {
    const qsizetype start = out.size();
    out.resize(start + size);
    // The bytes are filled 8 at a time, the last step copying only what is left. For example, 13
    // bytes take 8 and then 5.
    for (qsizetype at = start; at < out.size(); at += 8) {
        const quint64 word = random();
        std::memcpy(out.data() + at, &word,
                    static_cast<std::size_t>(std::min<qsizetype>(8, out.size() - at)));
    }
}

Recording writeRecording(const std::string& path, quint64 inflatedBytes) {
    // The fixed seed writes the same recording in every run.
    std::mt19937_64 random(20261214);
    std::vector<unsigned> sizes;
    const auto compressible = static_cast<quint64>(inflatedBytes * kCompressibleShare);
    quint64 indexAndRecords = 0;
    while (indexAndRecords < compressible) {
        // Record sizes run from 16 to 2047. Each record also counts 8 bytes toward the
        // compressible share.
        sizes.push_back(16 + static_cast<unsigned>(random() % 2032));
        indexAndRecords += 8 + sizes.back();
    }

    Recording recording;
    recording.path = path;
    recording.numEvents = static_cast<unsigned>(sizes.size());
    IncrementalRecordingWriter writer(QString::fromStdString(path), recording.numEvents);
    for (unsigned size : sizes) {
        // Every index entry is added before any record bytes are appended.
        writer.addIndexEntry(static_cast<unsigned>(random() % 40),
                             static_cast<unsigned>(random() % 64), size, 0);
        recording.recordBytes += size;
    }
    QByteArray block;
    for (unsigned size : sizes) {
        appendRecord(block, size, random);
        // Records go to the writer in blocks of at least 1 MiB, with the remainder after the loop.
        if (block.size() >= (1 << 20)) {
            writer.append(block);
            block.clear();
        }
    }
    writer.append(block);
    block.clear();

    writer.setLevel(1);
    // The min keeps the subtraction from wrapping when records alone already reach the requested
    // size.
    const quint64 mediaBytes = inflatedBytes - std::min(inflatedBytes, indexAndRecords);
    while (recording.mediaBytes < mediaBytes) {
        // Clips run from 20000 to 2019999 bytes, and the last is trimmed to what remains.
        const auto clip = static_cast<qsizetype>(
            std::min<quint64>(20000 + random() % 2000000, mediaBytes - recording.mediaBytes));
        appendNoise(block, clip, random);
        writer.append(block);
        block.clear();
        recording.mediaBytes += static_cast<quint64>(clip);
    }
    if (!writer.finish()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        std::exit(2);
    }
    recording.payloadBytes = writer.payloadSize();
    recording.fileBytes = QFile(QString::fromStdString(path)).size();
    return recording;
}

// One pass of zlib over the file into a reused buffer, the output discarded.
void bareInflate(const Recording& recording) {
    const int fd = ::open(recording.path.c_str(), O_RDONLY);
    std::vector<unsigned char> in(1 << 18);
    std::vector<unsigned char> out(1 << 18);
    z_stream stream{};
    // Window bits of 15 make zlib expect a zlib header and trailer around the stream.
    inflateInit2(&stream, 15);
    ::lseek(fd, 14, SEEK_SET);
    quint64 inflated = 0;
    int result = Z_OK;
    // The outer loop ends at the stream's end, on an inflate error, or at the end of the file.
    while (result == Z_OK) {
        const ssize_t got = ::read(fd, in.data(), in.size());
        if (got <= 0) {
            break;
        }
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        // Each chunk of input is drained in output-sized passes. Only the count of inflated bytes
        // is kept.
        while (stream.avail_in > 0 && result == Z_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            inflated += out.size() - stream.avail_out;
        }
    }
    inflateEnd(&stream);
    ::close(fd);
    // The pass must reach the stream's end and yield exactly the writer's payload size; otherwise
    // the bench exits with 2.
    if (result != Z_STREAM_END || inflated != recording.payloadBytes) {
        std::fprintf(stderr, "bare inflate went wrong (%d, %llu bytes)\n", result,
                     static_cast<unsigned long long>(inflated));
        std::exit(2);
    }
}

BenchClock::Times timeBareInflate(const Recording& recording) {
    return BenchClock::wallAndCpu([&recording] { bareInflate(recording); });
}

BenchClock::Times timeLoad(const Recording& recording, double& peakMb) {
    // If the peak cannot be reset, the peak is reported as -1, which fails the memory bar.
    const bool peakReset = PeakMemory::reset();
    BenchClock::Times times{};
    {
        LocalArchive archive;
        times = BenchClock::wallAndCpu([&] { archive.load(recording.path, nullptr, false); });
        // The peak is read right after the load, before the checks below touch the archive.
        peakMb = peakReset ? PeakMemory::megabytes() : -1.0;

        DataBuffer last;
        // Fetching the last media byte, together with the event count, checks that the load
        // covered the whole recording.
        archive.getMediaData(static_cast<unsigned>(recording.mediaBytes - 1), 1, last);
        if (archive.m_eventIndex.size() != recording.numEvents || last.size() != 1) {
            std::fprintf(stderr, "the load went wrong\n");
            std::exit(2);
        }
    }
    return times;
}

// The medians of the rounds and their ratio, in wall time or in processor time.
struct Ratio {
    double inflate;
    double load;
    double ratio() const { return load / inflate; }
};

// The member pointer picks either the wall or the CPU field from every round's times.
Ratio medians(const std::vector<BenchClock::Times>& inflate,
              const std::vector<BenchClock::Times>& load, double BenchClock::Times::*measure) {
    std::vector<double> inflateValues;
    std::vector<double> loadValues;
    for (std::size_t i = 0; i < inflate.size(); ++i) {
        inflateValues.push_back(inflate[i].*measure);
        loadValues.push_back(load[i].*measure);
    }
    return {BenchClock::median(inflateValues), BenchClock::median(loadValues)};
}

} // namespace

int main(int argc, char** argv) {
    BenchClock::silenceDiagnostics();
    // The default is 200. The argument is taken in decimal megabytes, so 200 means 200,000,000
    // inflated bytes.
    const quint64 megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                             "/ombrevia-bench-" + std::to_string(::getpid()) + ".vrk";

    std::printf("LocalArchive::load against a bare zlib inflate\n");
    std::printf("machine: %u cores\n", std::thread::hardware_concurrency());
    const Recording recording = writeRecording(path, megabytes * 1000 * 1000);
    std::printf("recording: %llu bytes inflated (%u events, %llu bytes of records, %llu bytes of "
                "media), %lld bytes on disk\n",
                static_cast<unsigned long long>(recording.payloadBytes), recording.numEvents,
                static_cast<unsigned long long>(recording.recordBytes),
                static_cast<unsigned long long>(recording.mediaBytes),
                static_cast<long long>(recording.fileBytes));

    ::sync();                   // so that writing the recording back does not run into the timings
    timeBareInflate(recording); // brings the file into the page cache
    std::vector<BenchClock::Times> inflateTimes;
    std::vector<BenchClock::Times> loadTimes;
    double peakMb = 0.0;
    // Each round runs a bare inflate and then a load, so both see the same page cache state.
    for (int round = 0; round < kRounds; ++round) {
        inflateTimes.push_back(timeBareInflate(recording));
        double roundPeak = 0.0;
        loadTimes.push_back(timeLoad(recording, roundPeak));
        // The reported peak is the highest of all rounds.
        peakMb = std::max(peakMb, roundPeak);
        const BenchClock::Times& inflate = inflateTimes.back();
        const BenchClock::Times& load = loadTimes.back();
        std::printf("round %d: bare inflate %.3f s (cpu %.3f s), load %.3f s (cpu %.3f s), ratio "
                    "%.2f (cpu %.2f), peak RSS %.1f MB\n",
                    round + 1, inflate.wall, inflate.cpu, load.wall, load.cpu,
                    load.wall / inflate.wall, load.cpu / inflate.cpu, roundPeak);
    }
    // The recording is deleted once the rounds are done, before the results are printed.
    std::remove(path.c_str());

    // The first round holds the first load in the process, which the bar also covers.
    const double firstRatio = loadTimes.front().cpu / inflateTimes.front().cpu;
    const Ratio wall = medians(inflateTimes, loadTimes, &BenchClock::Times::wall);
    const Ratio cpu = medians(inflateTimes, loadTimes, &BenchClock::Times::cpu);
    std::printf("bare inflate (median of %d): %.3f s, cpu %.3f s\n", kRounds, wall.inflate,
                cpu.inflate);
    std::printf("LocalArchive::load, null callback (median of %d): %.3f s, cpu %.3f s\n", kRounds,
                wall.load, cpu.load);
    std::printf("ratio load / bare inflate: wall %.2f, cpu %.2f (bar %.1f on cpu)\n", wall.ratio(),
                cpu.ratio(), kRatioBar);
    std::printf("cpu ratio of the first load in the process: %.2f (bar %.1f)\n", firstRatio,
                kRatioBar);
    std::printf("peak RSS of the load: %.1f MB (bar %.0f MB)\n", peakMb, kRssBarMb);
    // The bar needs the median and first-load CPU ratios both within 1.3, and a measured peak of
    // at most 64 MB.
    const bool met =
        cpu.ratio() <= kRatioBar && firstRatio <= kRatioBar && peakMb >= 0.0 && peakMb <= kRssBarMb;
    std::printf("%s\n", met ? "bar met" : "bar NOT met");
    return met ? 0 : 1;
}
