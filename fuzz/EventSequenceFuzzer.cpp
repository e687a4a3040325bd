// A sequence of events built from the input (see EventSequence.h: media, then each event's type,
// time and record fields) and dispatched in order through the real handlers into an offscreen
// Viewer, which is then rendered. No recording is written, compressed or loaded, so an input
// costs what its events cost and sequences of many events are reached quickly. The media the
// records name is served from memory.
#include "EventSequence.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "HandledViewer.h"
#include "MemoryMediaArchive.h"
#include "PictureBudget.h"

#include "events/EventData.h"

#include <utility>
#include <vector>

namespace {

// Small, so that rendering stays cheap beside the events; items beyond it are not painted.
const QSize kViewerSize(160, 120);

bool picturesAreSmall(Archive& media, const EventSequence& sequence) {
    std::vector<std::pair<int, DataBuffer>> records;
    for (const EventSequence::Event& event : sequence.events()) {
        records.emplace_back(static_cast<int>(event.entry.type), event.record);
    }
    return PictureBudget::fits(media, records);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initializeWithWidgets(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const EventSequence sequence(input);
    MemoryMediaArchive media(sequence.media());
    if (!picturesAreSmall(media, sequence)) {
        return 0;
    }
    HandledViewer viewer(media, kViewerSize);
    for (const EventSequence::Event& event : sequence.events()) {
        if (event.record.size() == 0) {
            continue;
        }
        EventData eventData(static_cast<int>(event.entry.type), event.record.size(),
                            event.record.data(), &media);
        viewer.dispatch(event.entry, eventData);
    }
    viewer.render();
    return 0;
}
