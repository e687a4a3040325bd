/*
 * Builds a recording file around a payload taken straight from the fuzz input. The file holds the
 * magic, the version word, the CRC-32 of the inflated payload and the event count, followed by the
 * payload deflated at zlib's fastest level.
 */
#include "PayloadRecording.h"

#include "FuzzEnvironment.h"

#include "archive/ArchiveFormat.h"

#include <zlib.h>

#include <utility>

std::vector<std::uint8_t> PayloadRecording::fileFrom(FuzzInput& input,
                                                     ArchiveReadThrough::Payload& payload) {
    const std::uint32_t versionWord = input.takeBigEndian(2);
    const std::uint32_t numEvents = input.takeBigEndian(3);
    std::size_t payloadSize = 0;
    const std::uint8_t* bytes = input.takeRest(payloadSize);
    payload = {bytes, payloadSize};

    std::vector<std::uint8_t> file(ARCHIVE_MAGIC, ARCHIVE_MAGIC + ARCHIVE_MAGIC_SIZE);
    const uLong crc = crc32(0, bytes, static_cast<uInt>(payloadSize));
    // Each value is written big-endian in the given number of bytes, so an event count of 0x010203
    // becomes 01 02 03.
    for (const auto& [value, count] : {std::pair<std::uint32_t, int>{versionWord, 2},
                                       {static_cast<std::uint32_t>(crc), 4},
                                       {numEvents, 3}}) {
        for (int i = count - 1; i >= 0; --i) {
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    const std::size_t headerSize = file.size();
    // compressBound is the worst case for this payload size. The file is shrunk to the real
    // deflated size once compress2 reports it.
    uLongf deflatedSize = compressBound(static_cast<uLong>(payloadSize));
    file.resize(headerSize + deflatedSize);
    if (compress2(file.data() + headerSize, &deflatedSize, bytes, static_cast<uLong>(payloadSize),
                  Z_BEST_SPEED) != Z_OK) {
        // The file cannot be built, so the run stops here rather than going on with a half-written
        // file.
        fuzzCheckFailed("compress2", __FILE__, __LINE__);
    }
    file.resize(headerSize + deflatedSize);
    return file;
}
