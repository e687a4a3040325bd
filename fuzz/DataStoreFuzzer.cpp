// The DataStores: a sequence of inserts, reads and availability queries decoded from the input,
// checked against a shadow copy of the stream. The first byte picks the store and whether the
// stream's size is declared; each operation then takes an opcode, an offset and a length.
//
// Memory and file-mapped stores hold bytes at their stream offsets, so they are given a declared
// size (up to 1 MiB) and offsets around it; the indexed store also runs without a declared size
// and with offsets anywhere in 32 bits, since it stores only what arrives. Where ranges overlap,
// the memory and file-mapped stores keep the last bytes to arrive and the indexed store the
// first.
#include "FuzzEnvironment.h"
#include "FuzzInput.h"

#include "archive/FileMappedDataStore.h"
#include "archive/IndexedFileDataStore.h"
#include "archive/MemoryDataStore.h"

#include <QBuffer>
#include <QByteArray>

#include <array>
#include <bitset>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr int kMaxOperations = 64;
constexpr unsigned kMaxInsert = 1 << 16;
constexpr std::uint64_t kMaxDeclaredSize = 1 << 20;
constexpr std::uint64_t kOffsetLimit = 0xFFFFFFFFull;

enum class Variant { Memory, FileMapped, Indexed };

// The stream as the store should hold it: every byte that arrived, in pages by offset.
class ShadowStream {
public:
    explicit ShadowStream(bool firstArrivalWins) : m_firstArrivalWins(firstArrivalWins) {}

    void insert(unsigned offset, const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            m_emptyArrivals.insert(offset);
        }
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const std::uint64_t at = std::uint64_t{offset} + std::uint64_t(i);
            Page& page = m_pages[at / kPageSize];
            const std::size_t slot = at % kPageSize;
            if (!m_firstArrivalWins || !page.present[slot]) {
                page.bytes[slot] = bytes[i];
                page.present[slot] = true;
            }
        }
    }

    // An empty range is available where a stored range starts, ends or passes, and where an
    // empty range arrived.
    bool isAvailable(unsigned offset, unsigned length) const {
        if (length == 0) {
            return isPresent(offset) || (offset > 0 && isPresent(offset - 1)) ||
                   m_emptyArrivals.count(offset) != 0;
        }
        for (std::uint64_t at = offset; at < std::uint64_t{offset} + length; ++at) {
            if (!isPresent(at)) {
                return false;
            }
        }
        return true;
    }

    QByteArray read(unsigned offset, unsigned length) const {
        QByteArray bytes;
        for (std::uint64_t at = offset; at < std::uint64_t{offset} + length; ++at) {
            bytes.append(m_pages.at(at / kPageSize).bytes[at % kPageSize]);
        }
        return bytes;
    }

private:
    static constexpr std::size_t kPageSize = 4096;

    struct Page {
        std::array<char, kPageSize> bytes{};
        std::bitset<kPageSize> present;
    };

    bool isPresent(std::uint64_t at) const {
        const auto page = m_pages.find(at / kPageSize);
        return page != m_pages.end() && page->second.present[at % kPageSize];
    }

    bool m_firstArrivalWins;
    std::unordered_map<std::uint64_t, Page> m_pages;
    std::set<unsigned> m_emptyArrivals;
};

std::unique_ptr<DataStore> makeStore(Variant variant) {
    switch (variant) {
    case Variant::Memory:
        return std::make_unique<MemoryDataStore>();
    case Variant::FileMapped:
        return std::make_unique<FileMappedDataStore>();
    case Variant::Indexed:
        return std::make_unique<IndexedFileDataStore>();
    }
    return nullptr;
}

// Bytes that tell every insert apart, so that a read serving the wrong arrival shows.
QByteArray insertBytes(unsigned offset, unsigned length, int serial) {
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    for (unsigned i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((offset + i) * 7 + serial * 31 + (i >> 8));
    }
    return bytes;
}

class StoreRun {
public:
    StoreRun(FuzzInput& input)
        : m_input(input), m_variant(static_cast<Variant>(input.takeByte() % 3)),
          m_shadow(m_variant == Variant::Indexed), m_store(makeStore(m_variant)) {
        const bool declared = m_variant != Variant::Indexed || (m_input.takeByte() & 1) != 0;
        if (declared) {
            m_streamSize = m_input.takeBigEndian(3) % (kMaxDeclaredSize + 1);
            m_store->setStreamSize(m_streamSize);
        }
    }

    void run() {
        for (int serial = 0; serial < kMaxOperations && !m_input.empty(); ++serial) {
            const std::uint8_t opcode = m_input.takeByte();
            const unsigned offset = takeOffset();
            const unsigned length = takeLength();
            switch (opcode % 3) {
            case 0:
                insert(offset, length, serial);
                break;
            case 1:
                read(offset, length);
                break;
            default:
                FUZZ_CHECK(m_store->isAvailable(offset, length) ==
                           m_shadow.isAvailable(offset, length));
                break;
            }
        }
    }

private:
    // Offsets near the declared end, or anywhere in 32 bits for an undeclared indexed store.
    unsigned takeOffset() {
        const std::uint32_t raw = m_input.takeBigEndian(4);
        if (m_streamSize == kOffsetLimit) {
            return raw;
        }
        return static_cast<unsigned>(raw % (m_streamSize + 2 * kMaxInsert + 1));
    }

    unsigned takeLength() { return m_input.takeBigEndian(3) % (kMaxInsert + 1); }

    void insert(unsigned offset, unsigned length, int serial) {
        const QByteArray bytes = insertBytes(offset, length, serial);
        QBuffer source;
        source.setData(bytes);
        m_store->insert(offset, length, &source);
        if (std::uint64_t{offset} + length <= m_streamSize) {
            m_shadow.insert(offset, bytes);
        }
    }

    void read(unsigned offset, unsigned length) {
        QByteArray got;
        QBuffer destination(&got);
        const int copied = m_store->read(offset, length, &destination);
        if (!m_shadow.isAvailable(offset, length)) {
            FUZZ_CHECK(copied == 0);
            return;
        }
        FUZZ_CHECK(copied == static_cast<int>(length));
        FUZZ_CHECK(got == m_shadow.read(offset, length));
    }

    FuzzInput& m_input;
    Variant m_variant;
    ShadowStream m_shadow;
    std::unique_ptr<DataStore> m_store;
    std::uint64_t m_streamSize = kOffsetLimit;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    StoreRun run(input);
    run.run();
    return 0;
}
