// FileMappedDataStore: throughput of in-order 10 KB inserts, the way a download delivers them.
// Baseline: a plain write (write(2)) of the same 10 KB pieces to a new file in the same folder.
#include "archive/FileMappedDataStore.h"
#include "archive/TempFile.h"

#include "BenchClock.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Each round writes 6,400 pieces of 10,240 bytes, 65,536,000 bytes in all, which the report prints
// as 65.5 MB.
constexpr unsigned kPiece = 10240;
constexpr unsigned kPieces = 6400;
constexpr int kRounds = 9;
// The store's median time may be at most 1.5 times the plain write's median, or main returns 1.
constexpr double kBarRatio = 1.5;

// Each call builds a new, empty store, so every round inserts from offset 0 upwards. The QBuffer
// over a copy of the data is handed to each insert as its source, in order of offset. Only the
// loop of inserts is timed, not the store's construction or destruction.
double timeStore(const QByteArray& data) {
    FileMappedDataStore store;
    QByteArray reply = data;
    QBuffer source(&reply);
    source.open(QIODevice::ReadOnly);
    return BenchClock::seconds([&] {
        for (unsigned piece = 0; piece < kPieces; ++piece) {
            store.insert(piece * kPiece, kPiece, &source);
        }
    });
}

double timePlainWrite(const QByteArray& data) {
    // The file is opened by name for writing only; what was written is not read back.
    TempFile plain(".bench_plain", true);
    const int file = ::open(plain.m_name.c_str(), O_WRONLY);
    long written = 0;
    const double seconds = BenchClock::seconds([&] {
        for (unsigned piece = 0; piece < kPieces; ++piece) {
            // The total sums write's return values, so a short write or a failed one (which
            // returns -1) leaves it below data.size(), and that is reported after the timing.
            written += ::write(file, data.constData() + qsizetype{piece} * kPiece, kPiece);
        }
    });
    ::close(file);
    if (written != data.size()) {
        std::printf("  the baseline wrote %ld bytes\n", written);
    }
    return seconds;
}

} // namespace

int main() {
    BenchClock::silenceDiagnostics();
    std::mt19937 random(3);
    QByteArray data(qsizetype{kPiece} * kPieces, '\0');
    for (char& byte : data) {
        byte = static_cast<char>(random());
    }
    std::vector<double> storeTimes, plainTimes;
    for (int round = 0; round < kRounds; ++round) {
        // Within each round the baseline runs first and the store second, so both see much the
        // same load on the machine; the median of nine is the fifth fastest.
        plainTimes.push_back(timePlainWrite(data));
        storeTimes.push_back(timeStore(data));
    }
    const double megabytes = data.size() / 1e6;
    const double store = BenchClock::median(storeTimes);
    const double plain = BenchClock::median(plainTimes);
    const double ratio = store / plain;
    std::printf("FileMappedDataStore, %u in-order inserts of %u bytes (%.1f MB), median of %d "
                "rounds\n",
                kPieces, kPiece, megabytes, kRounds);
    std::printf("  store %.1f MB/s (%.2f us/insert)   plain write %.1f MB/s (%.2f us/write)   "
                "ratio %.2f\n",
                megabytes / store, store / kPieces * 1e6, megabytes / plain, plain / kPieces * 1e6,
                ratio);
    std::printf("bar (within %.1fx of the plain write): %s\n", kBarRatio,
                ratio <= kBarRatio ? "met" : "MISSED");
    return ratio <= kBarRatio ? 0 : 1;
}
