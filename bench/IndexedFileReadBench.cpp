// IndexedFileDataStore: latency of a read against the number of records (10^2 to 10^4), the
// records having arrived in random order. Baseline: a plain read (pread) of the same bytes from
// a file that holds the stream in order. A traced pass counts the system calls of a read.
#include "archive/IndexedFileDataStore.h"
#include "archive/TempFile.h"

#include "BenchClock.h"
#include "SyscallCounter.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// With 10^2 to 10^4 records, the stream runs from 100 KB to about 10 MB.
constexpr unsigned kRecordSize = 1024;
constexpr unsigned kReads = 20000;
constexpr int kRounds = 5;
// main applies this bar only at 10^4 records.
constexpr double kBarMicroseconds = 25.0;
constexpr double kBarCallsPerRead = 2.0;
// Only the first 2000 offsets are traced, apart from the timed reads.
constexpr unsigned kCountedReads = 2000;

QByteArray randomBytes(unsigned size, std::mt19937& random) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

void insertInRandomOrder(IndexedFileDataStore& store, const QByteArray& stream, unsigned records,
                         std::mt19937& random) {
    std::vector<unsigned> order(records);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    // QBuffer needs a non-const array, so the const stream is copied.
    QByteArray copy = stream;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    for (unsigned record : order) {
        // The source is moved to the record's own bytes before insert is handed it, so each record
        // carries its own contents whatever order it arrives in.
        source.seek(qint64{record} * kRecordSize);
        store.insert(record * kRecordSize, kRecordSize, &source);
    }
}

struct Latency {
    double store;
    double plain;
};

// Microseconds per read of length bytes at the given offsets, median of several rounds.
Latency measure(IndexedFileDataStore& store, int plainFile, const std::vector<unsigned>& offsets,
                unsigned length) {
    QByteArray target;
    QBuffer dst(&target);
    dst.open(QIODevice::WriteOnly);
    std::vector<char> plainBuffer(length);
    std::vector<double> storeTimes, plainTimes;
    // The bytes returned by both paths are summed. The total is checked against 2 × rounds × reads
    // × length, and any shortfall is printed.
    long copied = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round times the plain reads first, then the store reads, over the same offsets.
        plainTimes.push_back(BenchClock::seconds([&] {
            for (unsigned offset : offsets) {
                copied += ::pread(plainFile, plainBuffer.data(), length, offset);
            }
        }));
        storeTimes.push_back(BenchClock::seconds([&] {
            for (unsigned offset : offsets) {
                // Rewinding dst before each read keeps target from growing past one read's length.
                dst.seek(0);
                copied += store.read(offset, length, &dst);
            }
        }));
    }
    if (copied != 2L * kRounds * static_cast<long>(offsets.size()) * length) {
        std::printf("  short reads: %ld bytes\n", copied);
    }
    // The median seconds of a round, scaled by 1e6 and divided by the number of reads, give
    // microseconds per read. For example, 0.1 s over 20000 reads is 5 us.
    const double perRead = 1e6 / static_cast<double>(offsets.size());
    return {BenchClock::median(storeTimes) * perRead, BenchClock::median(plainTimes) * perRead};
}

// System calls per read of length bytes at the first kCountedReads offsets, traced apart from
// the timing; -1 when they could not be counted.
double callsPerRead(IndexedFileDataStore& store, const std::vector<unsigned>& offsets,
                    unsigned length) {
    QByteArray target;
    QBuffer dst(&target);
    dst.open(QIODevice::WriteOnly);
    SyscallCounter counter;
    // A counter that cannot start gives -1, which main treats as a missed bar.
    if (!counter.start()) {
        return -1.0;
    }
    for (unsigned i = 0; i < kCountedReads; ++i) {
        dst.seek(0);
        store.read(offsets[i], length, &dst);
    }
    const long calls = counter.stop();
    return calls < 0 ? -1.0 : static_cast<double>(calls) / kCountedReads;
}

} // namespace

int main() {
    BenchClock::silenceDiagnostics();
    std::mt19937 random(7);
    bool barMet = true;
    std::printf("IndexedFileDataStore reads, %u-byte records arrived in random order, %u reads "
                "at random offsets, median of %d rounds\n",
                kRecordSize, kReads, kRounds);
    for (unsigned records : {100u, 1000u, 10000u}) {
        const unsigned streamSize = records * kRecordSize;
        const QByteArray stream = randomBytes(streamSize, random);
        IndexedFileDataStore store;
        insertInRandomOrder(store, stream, records, random);

        TempFile plain(".bench_plain", true);
        const int plainFile = ::open(plain.m_name.c_str(), O_RDWR);
        // The baseline file holds the stream in order; it is written once and read with pread at
        // the same offsets.
        if (plainFile < 0 || ::write(plainFile, stream.constData(), streamSize) != streamSize) {
            std::printf("cannot write the baseline file\n");
            return 1;
        }
        for (unsigned length : {256u, 10240u}) {
            // Offsets run from 0 to streamSize − length, so every read lies wholly inside the
            // stream. For example, 100 records and 10240-byte reads give offsets up to 92160.
            std::uniform_int_distribution<unsigned> offset(0, streamSize - length);
            std::vector<unsigned> offsets(kReads);
            for (unsigned& o : offsets) {
                o = offset(random);
            }
            const Latency latency = measure(store, plainFile, offsets, length);
            std::printf("  %5u records (%5zu in the index), %5u-byte read: %6.2f us   plain pread "
                        "%6.2f us   ratio %.2f\n",
                        records, store.index().size(), length, latency.store, latency.plain,
                        latency.store / latency.plain);
            // At 10^4 records, a read of either length taking 25 us or more marks the bar as
            // missed.
            if (records == 10000 && latency.store >= kBarMicroseconds) {
                barMet = false;
            }
            // System calls are counted only for the 10240-byte reads at 10^4 records.
            if (records == 10000 && length == 10240) {
                const double calls = callsPerRead(store, offsets, length);
                std::printf("  system calls per %u-byte read (strace -c, %u reads): %.3f\n", length,
                            kCountedReads, calls);
                // The bar is missed if the count failed or more than two calls were made per read.
                if (calls < 0 || calls > kBarCallsPerRead) {
                    barMet = false;
                }
            }
        }
        ::close(plainFile);
    }
    std::printf("bar (a 10 KB read with 10^4 records under %.0f us and at most %.0f system calls): "
                "%s\n",
                kBarMicroseconds, kBarCallsPerRead, barMet ? "met" : "MISSED");
    return barMet ? 0 : 1;
}
