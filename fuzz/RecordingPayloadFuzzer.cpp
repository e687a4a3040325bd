// A recording's inflated payload (index, records, media), so that mutations land in the index
// and the records rather than in zlib's bit stream. The input is the version word (2 bytes), the
// event count (3 bytes), then the payload; the target writes the header and deflates the payload.
#include "ArchiveReadThrough.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "PayloadRecording.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    ArchiveReadThrough::Payload payload{};
    const std::vector<std::uint8_t> file = PayloadRecording::fileFrom(input, payload);
    ArchiveReadThrough::run(file.data(), file.size(), &payload);
    return 0;
}
