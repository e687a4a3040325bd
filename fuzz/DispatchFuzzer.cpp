// A whole recording dispatched through the real handlers into an offscreen Viewer, as the player
// plays it: the input is a recording's inflated payload (see PayloadRecording.h); every event is
// read in index order and handed to the content, slide, shared-screen, annotation and
// conference-information handlers. A record whose fields the reader rejects raises
// std::runtime_error, the program's defined reaction to a corrupt record; the target takes it
// and goes on with the next event.
#include "ArchiveReadThrough.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "PayloadRecording.h"

#include "archive/BigEndian.h"
#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "archive/TempFile.h"
#include "events/EventData.h"
#include "events/EventHandlerManager.h"
#include "events/EventHandler_CONFERENCE_INFO.h"
#include "events/EventType.h"
#include "events/RecordFields.h"
#include "events/ViewerEventHandlers.h"
#include "viewer/Billboard.h"
#include "viewer/CurrentRecording.h"
#include "viewer/ImageFormat.h"
#include "viewer/Viewer.h"

#include <QApplication>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Pictures are bounded as in the image target, and so is what a recording's pictures write
// together, so that each input stays fast: an update rectangle may write the whole screen, so it
// counts as the largest frame at least.
constexpr qint64 kMaxFuzzPixels = qint64(1) << 20;
constexpr qint64 kPixelBudget = qint64(1) << 24;

// Where a record names a picture: the fields of its encoding, of its block's media offset
// (4 bytes) and of its block's size (3 bytes).
struct PictureReference {
    int type;
    int encodingField;
    int offsetField;
    int sizeField;
};

constexpr PictureReference kPictureReferences[] = {
    {EventType::CONFERENCE_INFO, ConferenceInfoField::LogoEncoding, ConferenceInfoField::LogoOffset,
     ConferenceInfoField::LogoSize},
    {EventType::SLIDE_IMAGE, SlideImageField::Encoding, SlideImageField::BlockOffset,
     SlideImageField::BlockSize},
    {EventType::APPSHARE_FRAME, AppShareFrameField::Encoding, AppShareFrameField::BlockOffset,
     AppShareFrameField::BlockSize},
    {EventType::ANNOTATION_IMAGE, AnnotationImageField::Encoding, AnnotationImageField::BlockOffset,
     AnnotationImageField::BlockSize},
};
// An update rectangle: its encoding byte first, its block's offset and size at these bytes.
constexpr unsigned kUpdateRecordSize = 16;
constexpr unsigned kRectangleOffsetAt = 9;
constexpr unsigned kRectangleSizeAt = 13;

// The first byte of a field that only fixed-size fields precede, from the type's layout.
unsigned fieldStart(int type, int fieldId) {
    const std::vector<EventDataField>& layout = EventType::layout(type);
    unsigned at = 0;
    for (int id = 0; id < fieldId; ++id) {
        at += static_cast<unsigned>(layout[id].size);
    }
    return at;
}

struct Picture {
    int encoding;
    unsigned offset;
    unsigned size;
};

Picture pictureAt(const DataBuffer& record, unsigned encodingAt, unsigned offsetAt,
                  unsigned sizeAt) {
    return {record.data()[encodingAt], readBigEndian32(record.data(), offsetAt),
            static_cast<unsigned>(readBigEndian(3, record.data(), sizeAt))};
}

// The pictures of an update record's whole rectangles.
std::vector<Picture> updatePictures(const DataBuffer& record) {
    std::vector<Picture> pictures;
    const int type = EventType::APPSHARE_UPDATE;
    const unsigned firstAt = fieldStart(type, AppShareUpdateField::Rectangles);
    if (record.size() < firstAt) {
        return pictures;
    }
    const unsigned count = record.data()[fieldStart(type, AppShareUpdateField::RectangleCount)];
    for (unsigned i = 0; i < count && firstAt + (i + 1) * kUpdateRecordSize <= record.size(); ++i) {
        const unsigned at = firstAt + i * kUpdateRecordSize;
        pictures.push_back(pictureAt(record, at, at + kRectangleOffsetAt, at + kRectangleSizeAt));
    }
    return pictures;
}

std::vector<Picture> picturesOf(int type, const DataBuffer& record) {
    std::vector<Picture> pictures;
    if (type == EventType::APPSHARE_UPDATE) {
        pictures = updatePictures(record);
    }
    for (const PictureReference& reference : kPictureReferences) {
        if (reference.type != type) {
            continue;
        }
        const unsigned sizeAt = fieldStart(type, reference.sizeField);
        if (sizeAt + 3 <= record.size()) {
            pictures.push_back(pictureAt(record, fieldStart(type, reference.encodingField),
                                         fieldStart(type, reference.offsetField), sizeAt));
        }
    }
    return pictures;
}

// The pixels a block of the project's own encodings declares; 0 for other pictures and blocks
// too short to declare any.
qint64 picturePixels(LocalArchive& archive, const Picture& picture) {
    if (!ImageFormat::isOwnEncoding(picture.encoding)) {
        return 0;
    }
    DataBuffer header;
    archive.getMediaData(picture.offset, picture.size < 4 ? picture.size : 4, header);
    if (header.size() < 4) {
        return 0;
    }
    const std::uint8_t* block = header.data();
    const bool small = picture.encoding == ImageFormat::IMAGE_RECTS8_SMALL ||
                       picture.encoding == ImageFormat::IMAGE_RECTS16_SMALL;
    const qint64 width = small ? block[0] : (block[0] << 8 | block[1]);
    const qint64 height = small ? block[1] : (block[2] << 8 | block[3]);
    return width * height;
}

bool picturesAreSmall(LocalArchive& archive) {
    std::vector<std::pair<int, qint64>> pictures; // event type, pixels
    qint64 largestFrame = 0;
    for (unsigned i = 0; i < archive.m_eventIndex.size(); ++i) {
        DataBuffer record;
        if (!archive.getEventData(i, record)) {
            continue;
        }
        const int type = archive.m_eventIndex[i].type;
        for (const Picture& picture : picturesOf(type, record)) {
            const qint64 pixels = picturePixels(archive, picture);
            if (pixels > kMaxFuzzPixels) {
                return false;
            }
            if (type == EventType::APPSHARE_FRAME) {
                largestFrame = std::max(largestFrame, pixels);
            }
            pictures.emplace_back(type, pixels);
        }
    }
    qint64 total = 0;
    for (const auto& [type, pixels] : pictures) {
        total += type == EventType::APPSHARE_UPDATE ? std::max(pixels, largestFrame) : pixels;
    }
    return total <= kPixelBudget;
}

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

// The display the handlers draw on, with every handler registered on a router of its own.
class HandledViewer {
public:
    explicit HandledViewer(Archive& archive)
        : m_billboard(nullptr, "m_billboard", Qt::WindowFlags(), QString(), nullptr),
          m_handlers(&m_viewer) {
        m_viewer.resize(640, 480);
        CurrentRecording::set(&archive);
        m_handlers.registerWith(m_router);
        m_conferenceInfo.setBillboard(&m_billboard);
        m_router.registerHandler(EventType::CONFERENCE_INFO, &m_conferenceInfo);
    }
    ~HandledViewer() { CurrentRecording::set(nullptr); }

    void dispatchAll(LocalArchive& archive) {
        for (const IndexEntry& entry : archive.m_eventIndex) {
            EventData event(static_cast<int>(entry.type), 0, nullptr, &archive);
            if (!archive.getEventData(entry.eventNum, *event.data()) || event.data()->size() == 0) {
                continue;
            }
            try {
                m_router.dispatch(&entry, &event);
            } catch (const std::runtime_error&) {
                // A corrupt record: the player shows the error; the next event is played.
            }
        }
        m_viewer.grab();
    }

private:
    Viewer m_viewer;
    Billboard m_billboard;
    ViewerEventHandlers m_handlers;
    EventHandler_CONFERENCE_INFO m_conferenceInfo;
    EventHandlerManager m_router;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::prepare();
    // Lives until exit: the Viewer's widgets need the application object.
    static std::unique_ptr<QApplication> application = std::make_unique<QApplication>(*argc, *argv);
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
    HandledViewer viewer(archive);
    viewer.dispatchAll(archive);
    return 0;
}
