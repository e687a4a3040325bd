// A recording's inflated payload (index, records, media), so that mutations land in the index
// and the records rather than in zlib's bit stream. The input is the version word (2 bytes), the
// event count (3 bytes), then the payload; the target writes the header and deflates the payload.
#include "ArchiveReadThrough.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"

#include "archive/ArchiveFormat.h"

#include <zlib.h>

#include <vector>

namespace {

std::vector<std::uint8_t> recordingFile(FuzzInput& input, ArchiveReadThrough::Payload& inflated) {
    const std::uint32_t versionWord = input.takeBigEndian(2);
    const std::uint32_t numEvents = input.takeBigEndian(3);
    std::size_t payloadSize = 0;
    const std::uint8_t* payload = input.takeRest(payloadSize);
    inflated = {payload, payloadSize};

    std::vector<std::uint8_t> file(ARCHIVE_MAGIC, ARCHIVE_MAGIC + ARCHIVE_MAGIC_SIZE);
    const uLong crc = crc32(0, payload, static_cast<uInt>(payloadSize));
    for (const auto& [value, bytes] : {std::pair<std::uint32_t, int>{versionWord, 2},
                                       {static_cast<std::uint32_t>(crc), 4},
                                       {numEvents, 3}}) {
        for (int i = bytes - 1; i >= 0; --i) {
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    const std::size_t headerSize = file.size();
    uLongf deflatedSize = compressBound(static_cast<uLong>(payloadSize));
    file.resize(headerSize + deflatedSize);
    if (compress2(file.data() + headerSize, &deflatedSize, payload, static_cast<uLong>(payloadSize),
                  Z_BEST_SPEED) != Z_OK) {
        fuzzCheckFailed("compress2", __FILE__, __LINE__);
    }
    file.resize(headerSize + deflatedSize);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    ArchiveReadThrough::Payload payload{};
    const std::vector<std::uint8_t> file = recordingFile(input, payload);
    ArchiveReadThrough::run(file.data(), file.size(), &payload);
    return 0;
}
