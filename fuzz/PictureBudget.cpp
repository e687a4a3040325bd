#include "PictureBudget.h"

#include "archive/Archive.h"
#include "archive/BigEndian.h"
#include "events/EventType.h"
#include "viewer/ImageFormat.h"

#include <QtGlobal>

#include <algorithm>

namespace {

constexpr qint64 kMaxFuzzPixels = qint64(1) << 20;
constexpr qint64 kPixelBudget = qint64(1) << 24;

// Where a record names a picture: its encoding byte, then the media offset (4 bytes) and size
// (3 bytes) five bytes further on.
struct PictureReference {
    int type;
    unsigned encodingAt;
    unsigned offsetAt;
};

constexpr PictureReference kPictureReferences[] = {
    {EventType::CONFERENCE_INFO, 17, 18},
    {EventType::SLIDE_IMAGE, 4, 9},
    {EventType::APPSHARE_FRAME, 2, 7},
    {EventType::ANNOTATION_IMAGE, 5, 14},
};
constexpr unsigned kUpdateRecordSize = 16;

struct Picture {
    int encoding;
    unsigned offset;
    unsigned size;
};

Picture pictureAt(const DataBuffer& record, unsigned encodingAt, unsigned offsetAt) {
    return {record.data()[encodingAt], readBigEndian32(record.data(), offsetAt),
            static_cast<unsigned>(readBigEndian(3, record.data(), offsetAt + 4))};
}

std::vector<Picture> picturesOf(int type, const DataBuffer& record) {
    std::vector<Picture> pictures;
    if (type == EventType::APPSHARE_UPDATE && record.size() >= 3) {
        const unsigned count = record.data()[2];
        for (unsigned i = 0; i < count && 3 + (i + 1) * kUpdateRecordSize <= record.size(); ++i) {
            const unsigned at = 3 + i * kUpdateRecordSize;
            pictures.push_back(pictureAt(record, at, at + 9));
        }
    }
    for (const PictureReference& reference : kPictureReferences) {
        if (reference.type == type && reference.offsetAt + 7 <= record.size()) {
            pictures.push_back(pictureAt(record, reference.encodingAt, reference.offsetAt));
        }
    }
    return pictures;
}

// The pixels a block of the project's own encodings declares; 0 for other pictures and blocks
// too short to declare any.
qint64 picturePixels(Archive& media, const Picture& picture) {
    if (!ImageFormat::isOwnEncoding(picture.encoding)) {
        return 0;
    }
    DataBuffer header;
    media.getMediaData(picture.offset, picture.size < 4 ? picture.size : 4, header);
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

} // namespace

bool PictureBudget::fits(Archive& media, const std::vector<std::pair<int, DataBuffer>>& records) {
    std::vector<std::pair<int, qint64>> pictures; // event type, pixels
    qint64 largestFrame = 0;
    for (const auto& [type, record] : records) {
        for (const Picture& picture : picturesOf(type, record)) {
            const qint64 pixels = picturePixels(media, picture);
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
