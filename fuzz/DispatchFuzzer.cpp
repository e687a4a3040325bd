// A whole recording dispatched through the real handlers into an offscreen Viewer, as the player
// plays it: the input is a recording's inflated payload (see PayloadRecording.h); every event is
// read in index order and handed to the content, slide, shared-screen, annotation and
// conference-information handlers. A record whose fields the reader rejects raises
// std::runtime_error, the program's defined reaction to a corrupt record; the target takes it
// and goes on with the next event.
#include "ArchiveReadThrough.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "HandledViewer.h"
#include "PayloadRecording.h"
#include "PictureBudget.h"

#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "archive/TempFile.h"
#include "events/EventData.h"

#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

bool load(LocalArchive& archive, const TempFile& file) {
    Archive::ProgressCallback callback;
    try {
        archive.load(file.m_name, &callback, false);
    } catch (const std::runtime_error&) {
        // The program's fatal error for a recording it must not play (a newer major version).
        return false;
    }
    return true;
}

bool picturesAreSmall(LocalArchive& archive) {
    std::vector<std::pair<int, DataBuffer>> records;
    for (unsigned i = 0; i < archive.m_eventIndex.size(); ++i) {
        DataBuffer record;
        if (archive.getEventData(i, record)) {
            records.emplace_back(static_cast<int>(archive.m_eventIndex[i].type), record);
        }
    }
    return PictureBudget::fits(archive, records);
}

void dispatchAll(LocalArchive& archive) {
    HandledViewer viewer(archive, QSize(640, 480));
    for (const IndexEntry& entry : archive.m_eventIndex) {
        EventData event(static_cast<int>(entry.type), 0, nullptr, &archive);
        if (archive.getEventData(entry.eventNum, *event.data()) && event.data()->size() != 0) {
            viewer.dispatch(entry, event);
        }
    }
    viewer.render();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initializeWithWidgets(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    ArchiveReadThrough::Payload payload{};
    const std::vector<std::uint8_t> file = PayloadRecording::fileFrom(input, payload);
    TempFile recording(".vrk", true);
    {
        std::ofstream out(recording.m_name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        FUZZ_CHECK(out.good());
    }
    LocalArchive archive;
    if (!load(archive, recording) || !picturesAreSmall(archive)) {
        return 0;
    }
    dispatchAll(archive);
    return 0;
}
