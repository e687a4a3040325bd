// Image blocks. The first byte picks the path:
//   0: a whole picture: prepareImage, then decodeImage at (0, 0);
//   1: a block decoded into an existing image of a chosen format and size at chosen offsets;
//   2: the shared screen: frames, update rectangles (their blocks in media data taken from the
//      input), palettes and resets in the order the input gives.
// Besides the sanitizers' checks, a decode must leave every pixel outside the area it reports
// unchanged.
#include "FakeArchive.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"

#include "archive/BigEndian.h"
#include "viewer/AppShareManager.h"
#include "viewer/ImageFormat.h"
#include "viewer/UpdateRectangle.h"

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <memory>

namespace {

// Pictures are bounded here so that each input stays fast; what the decoders cost on the largest
// pictures they accept is measured separately (bench_hostile_blocks). The decoders write each
// pixel at most once, so a picture costs about its pixels; a shared-screen run stops once it has
// copied and decoded kPixelBudget pixels, as an update of 255 rectangles over the whole screen
// writes the screen 255 times.
constexpr qint64 kMaxFuzzPixels = qint64(1) << 22;
constexpr qint64 kPixelBudget = qint64(1) << 24;
constexpr int kMaxOperations = 16;

constexpr int kEncodings[] = {
    ImageFormat::IMAGE_RAW8,          ImageFormat::IMAGE_RAW16,   ImageFormat::IMAGE_GIF,
    ImageFormat::IMAGE_PNG,           ImageFormat::IMAGE_JPEG,    ImageFormat::IMAGE_RECTS8_SMALL,
    ImageFormat::IMAGE_RECTS16_SMALL, ImageFormat::IMAGE_RECTS8,  ImageFormat::IMAGE_RECTS16,
    ImageFormat::IMAGE_TILES8,        ImageFormat::IMAGE_TILES16, ImageFormat::IMAGE_NONE};

constexpr QImage::Format kDestinationFormats[] = {
    QImage::Format_Invalid,    QImage::Format_Indexed8,
    QImage::Format_RGB32,      QImage::Format_ARGB32,
    QImage::Format_Grayscale8, QImage::Format_RGB16,
    QImage::Format_Mono,       QImage::Format_ARGB32_Premultiplied};

// Mostly one of the encodings, sometimes any byte.
int takeEncoding(FuzzInput& input) {
    const std::uint8_t choice = input.takeByte();
    if (choice < 0x80) {
        return kEncodings[choice % std::size(kEncodings)];
    }
    return choice & 0x7F;
}

// Whether the picture a whole-picture block declares stays within the fuzzing bound.
bool isSmallPicture(const std::uint8_t* block, std::size_t size, int encoding) {
    if (!ImageFormat::isOwnEncoding(encoding)) {
        return true;
    }
    const bool small =
        encoding == ImageFormat::IMAGE_RECTS8_SMALL || encoding == ImageFormat::IMAGE_RECTS16_SMALL;
    if (size < 4) {
        return true;
    }
    const qint64 width = small ? block[0] : readBigEndianUnsigned(2, block, 0);
    const qint64 height = small ? block[1] : readBigEndianUnsigned(2, block, 2);
    return width * height <= kMaxFuzzPixels;
}

// Every pixel of `after` outside `changed` equals the same pixel of `before`. A change that
// covers the whole image may also change its format (a picture of a deeper format converts it).
bool unchangedOutside(const QImage& before, const QImage& after, const QRect& changed) {
    if (changed.contains(after.rect())) {
        return true;
    }
    if (before.size() != after.size() || before.format() != after.format()) {
        return false;
    }
    const int bytesPerPixel = before.depth() / 8;
    if (bytesPerPixel == 0) {
        return true;
    }
    for (int y = 0; y < before.height(); ++y) {
        const uchar* was = before.constScanLine(y);
        const uchar* is = after.constScanLine(y);
        for (int x = 0; x < before.width(); ++x) {
            if (!changed.contains(x, y) &&
                std::memcmp(was + x * bytesPerPixel, is + x * bytesPerPixel, bytesPerPixel) != 0) {
                return false;
            }
        }
    }
    return true;
}

void decodeWholePicture(FuzzInput& input) {
    const int encoding = takeEncoding(input);
    std::size_t size = 0;
    const std::uint8_t* block = input.takeRest(size);
    if (!isSmallPicture(block, size, encoding)) {
        return;
    }
    QImage image;
    ImageFormat::prepareImage(block, static_cast<int>(size), encoding, image);
    const QImage prepared = image.copy();
    QRect changed;
    if (ImageFormat::decodeImage(block, static_cast<int>(size), encoding, &image, 0, 0, &changed) &&
        ImageFormat::isOwnEncoding(encoding)) {
        FUZZ_CHECK(unchangedOutside(prepared, image, changed));
    }
}

QImage takeDestination(FuzzInput& input) {
    const QImage::Format format =
        kDestinationFormats[input.takeByte() % std::size(kDestinationFormats)];
    const int width = input.takeByte();
    const int height = input.takeByte();
    if (format == QImage::Format_Invalid) {
        return {};
    }
    QImage image(width, height, format);
    if (format == QImage::Format_Indexed8 && (input.takeByte() & 1) != 0) {
        image.setColorCount(256);
    }
    image.fill(0);
    return image;
}

void decodeIntoImage(FuzzInput& input) {
    QImage destination = takeDestination(input);
    const auto xOffset = static_cast<ushort>(input.takeBigEndian(2));
    const auto yOffset = static_cast<ushort>(input.takeBigEndian(2));
    const int encoding = takeEncoding(input);
    std::size_t size = 0;
    const std::uint8_t* block = input.takeRest(size);
    const QImage before = destination.copy();
    QRect changed;
    ImageFormat::decodeImage(block, static_cast<int>(size), encoding, &destination, xOffset,
                             yOffset, &changed);
    if (!ImageFormat::isOwnEncoding(encoding)) {
        return;
    }
    FUZZ_CHECK(unchangedOutside(before, destination, changed));
}

// The shared screen. The input starts with the media data (2-byte length, then the bytes) that
// update rectangles refer to; operations follow.
class SharedScreenRun {
public:
    explicit SharedScreenRun(FuzzInput& input) : m_input(input) {
        std::size_t mediaSize = 0;
        const std::uint8_t* media = m_input.takeBytes(m_input.takeBigEndian(2), mediaSize);
        m_archive.setContents(
            {}, {},
            QByteArray(reinterpret_cast<const char*>(media), static_cast<qsizetype>(mediaSize)));
    }

    void run() {
        for (int i = 0; i < kMaxOperations && !m_input.empty() && m_pixelsSpent <= kPixelBudget;
             ++i) {
            const QImage before = m_screen.image() != nullptr ? m_screen.image()->copy() : QImage();
            m_pixelsSpent += screenPixels();
            const bool partial = operate();
            const QRect changed = m_screen.takeChangedRect();
            const QImage* image = m_screen.image();
            if (image == nullptr) {
                continue;
            }
            FUZZ_CHECK(changed.isNull() || image->rect().contains(changed));
            if (partial) {
                FUZZ_CHECK(unchangedOutside(before, *image, changed));
            }
        }
    }

private:
    // Performs one operation; true when it may change only the pixels it reports.
    bool operate() {
        switch (m_input.takeByte() % 5) {
        case 0:
            setFrame();
            return false;
        case 1:
            setPalette();
            return false;
        case 2:
            updateRects();
            return true;
        case 3:
            m_screen.reset();
            return false;
        default:
            m_screen.buildPalette(m_input.takeByte() & 1);
            m_screen.applyPalette();
            return false;
        }
    }

    void setFrame() {
        const int encoding = takeEncoding(m_input);
        std::size_t size = 0;
        const std::uint8_t* block = m_input.takeBytes(m_input.takeBigEndian(2), size);
        if (isSmallPicture(block, size, encoding)) {
            m_screen.setImage(static_cast<int>(size), encoding, block);
            m_pixelsSpent += screenPixels();
        }
    }

    void setPalette() {
        std::size_t size = 0;
        const std::uint8_t* palette = m_input.takeBytes(m_input.takeBigEndian(2), size);
        m_screen.setPalette(palette, static_cast<unsigned>(size));
    }

    qint64 screenPixels() const {
        const QImage* image = m_screen.image();
        return image != nullptr ? qint64(image->width()) * image->height() : 0;
    }

    // Each rectangle may write the whole screen.
    void updateRects() {
        const std::uint8_t count = m_input.takeByte();
        std::size_t length = 0;
        const std::uint8_t* records =
            m_input.takeBytes(std::size_t{count} * UpdateRectangle::kSize, length);
        m_pixelsSpent += count * screenPixels();
        if (m_pixelsSpent > kPixelBudget) {
            return;
        }
        m_screen.updateRects(count, length > 0 ? records : nullptr, static_cast<unsigned>(length),
                             &m_archive);
    }

    FuzzInput& m_input;
    FakeArchive m_archive;
    AppShareManager m_screen;
    qint64 m_pixelsSpent = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    switch (input.takeByte() % 3) {
    case 0:
        decodeWholePicture(input);
        break;
    case 1:
        decodeIntoImage(input);
        break;
    default:
        SharedScreenRun(input).run();
        break;
    }
    return 0;
}
