/*
 * Decides whether the pictures a dispatching input's records name stay within the fuzzing bound.
 * It turns each event type's field ids into byte positions through the type's layout and reads
 * every named block's encoding, offset and size. For the project's own encodings, it reads the
 * block's first four bytes from the media to get the declared width and height. It sums the pixels
 * only once all records are read, because update rectangles are weighed against the largest frame
 * found anywhere in the list.
 */
#include "PictureBudget.h"

#include "archive/Archive.h"
#include "archive/BigEndian.h"
#include "events/EventType.h"
#include "events/RecordFields.h"
#include "viewer/ImageFormat.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// 2^20 is 1,048,576 pixels, e.g. a picture of 1024 by 1024. The total of 2^24 allows sixteen of
// them.
constexpr qint64 kMaxFuzzPixels = qint64(1) << 20;
constexpr qint64 kPixelBudget = qint64(1) << 24;

// Where a record names a picture: the fields of its encoding, of its block's media offset
// (4 bytes) and of its block's size (3 bytes).
struct PictureReference {
    // These are field ids within the type's layout, not byte positions; fieldStart converts them.
    int type;
    int encodingField;
    int offsetField;
    int sizeField;
};

// Update records name many blocks each, so updatePictures reads them rather than this table.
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
// These positions are relative to each 16-byte rectangle, so the second rectangle's offset lies at
// firstAt + 16 + 9 = firstAt + 25.
constexpr unsigned kRectangleOffsetAt = 9;
constexpr unsigned kRectangleSizeAt = 13;

// The first byte of a field that only fixed-size fields precede, from the type's layout.
unsigned fieldStart(int type, int fieldId) {
    const std::vector<EventDataField>& layout = EventType::layout(type);
    unsigned at = 0;
    // For example, preceding fields of sizes 1, 4 and 2 put field 3 at byte 7.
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
    // The caller must make sure that all eight bytes lie in the record.
    return {record.data()[encodingAt], readBigEndian32(record.data(), offsetAt),
            static_cast<unsigned>(readBigEndian(3, record.data(), sizeAt))};
}

// The pictures of an update record's whole rectangles.
std::vector<Picture> updatePictures(const DataBuffer& record) {
    std::vector<Picture> pictures;
    const int type = EventType::APPSHARE_UPDATE;
    const unsigned firstAt = fieldStart(type, AppShareUpdateField::Rectangles);
    // The count field comes before the rectangles, so this check also keeps its byte within the
    // record.
    if (record.size() < firstAt) {
        return pictures;
    }
    const unsigned count = record.data()[fieldStart(type, AppShareUpdateField::RectangleCount)];
    // Only whole rectangles are read: a count of 5 with 40 bytes past firstAt gives 2.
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
        // Only the size field's end is checked before the encoding and offset fields are read as
        // well.
        if (sizeAt + 3 <= record.size()) {
            pictures.push_back(pictureAt(record, fieldStart(type, reference.encodingField),
                                         fieldStart(type, reference.offsetField), sizeAt));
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
    // A block shorter than four bytes, or media that returns fewer, declares no pixels.
    media.getMediaData(picture.offset, picture.size < 4 ? picture.size : 4, header);
    if (header.size() < 4) {
        return 0;
    }
    const std::uint8_t* block = header.data();
    const bool small = picture.encoding == ImageFormat::IMAGE_RECTS8_SMALL ||
                       picture.encoding == ImageFormat::IMAGE_RECTS16_SMALL;
    // Small encodings give one byte per side, up to 255 by 255. The others give two bytes per
    // side, up to 65535 by 65535, which still fits in qint64.
    const qint64 width = small ? block[0] : readBigEndianUnsigned(2, block, 0);
    const qint64 height = small ? block[1] : readBigEndianUnsigned(2, block, 2);
    return width * height;
}

} // namespace

bool PictureBudget::fits(Archive& media, const std::vector<std::pair<int, DataBuffer>>& records) {
    std::vector<std::pair<int, qint64>> pictures; // event type, pixels
    qint64 largestFrame = 0;
    for (const auto& [type, record] : records) {
        for (const Picture& picture : picturesOf(type, record)) {
            const qint64 pixels = picturePixels(media, picture);
            // A single oversized picture rejects the input at once.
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
        // A frame of 1000 by 1000 makes an update rectangle of 100 pixels count 10^6. The frame
        // plus three such rectangles total 4 × 10^6, which is below 2^24.
        total += type == EventType::APPSHARE_UPDATE ? std::max(pixels, largestFrame) : pixels;
    }
    return total <= kPixelBudget;
}
