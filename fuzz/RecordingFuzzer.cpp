// A recording file as it lies on disk: header, then the zlib stream.
#include "ArchiveReadThrough.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ArchiveReadThrough::run(data, size);
    return 0;
}
