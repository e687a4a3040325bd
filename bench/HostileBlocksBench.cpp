// What the largest and most overlapping blocks a recording may name cost to decode: the
// rectangle and tile blocks whose rectangles paint over each other, the largest raw block, whole
// update events of 255 rectangles each naming one of them, and the largest PNG and JPEG pictures
// the limits allow. Each figure is printed next to a memcpy of the same picture's bytes measured
// in the same run. No bars: the figures show what stays above a second and why.
//
//     bench_hostile_blocks [name ...]   runs the cases whose names contain one of the arguments

#include "BenchClock.h"
#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"

#include "viewer/AppShareManager.h"
#include "viewer/ImageFormat.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace ImageFormat;
using Grid = ImageBlockEncoder::PixelGrid;
using Subrect = ImageBlockEncoder::Subrect;

namespace {

constexpr int kMaxUpdateRects = 255;
constexpr int kUpdateRecordSize = 16;

// Seconds of one run, or the median of five when one run takes less than a second.
double secondsOf(const std::function<void()>& work) {
    const double first = BenchClock::seconds(work);
    if (first >= 1.0) {
        return first;
    }
    std::vector<double> runs{first};
    for (int i = 0; i < 4; ++i) {
        runs.push_back(BenchClock::seconds(work));
    }
    return BenchClock::median(runs);
}

double memcpySeconds(size_t bytes) {
    std::vector<uchar> source(bytes, 1);
    std::vector<uchar> target(bytes);
    return secondsOf([&] {
        std::memcpy(target.data(), source.data(), bytes);
        asm volatile("" : : "r"(target.data()) : "memory");
    });
}

QByteArray coveringRects(int encoding, int width, int height, int count) {
    std::vector<ImageBlockEncoder::FilledRect> rects;
    rects.reserve(size_t(count));
    const unsigned mask = isPalettedEncoding(encoding) ? 0xFF : 0x7FFF;
    for (int i = 0; i < count; ++i) {
        rects.push_back({0, 0, width, height, unsigned(i * 37) & mask});
    }
    return ImageBlockEncoder::rects(encoding, width, height, 1, rects);
}

// Every tile a background and 255 subrectangles covering it whole, coloured or sharing the
// foreground.
QByteArray stackedTiles(int encoding, int width, int height, bool coloured) {
    std::vector<Subrect> subrects;
    for (int i = 0; i < 255; ++i) {
        subrects.push_back(
            {0, 0, 16, 16,
             coloured ? std::optional<unsigned>(unsigned(i * 131) & 0x7FFF) : std::nullopt});
    }
    QByteArray block = ImageBlockEncoder::tilesHeader(width, height);
    const QByteArray tile = ImageBlockEncoder::tile(
        encoding, 0x1234, coloured ? std::nullopt : std::optional(0x4321u), subrects);
    const int tiles = ((width + 15) / 16) * ((height + 15) / 16);
    block.reserve(block.size() + tiles * tile.size());
    for (int i = 0; i < tiles; ++i) {
        block += tile;
    }
    return block;
}

struct BlockCase {
    const char* name;
    int encoding;
    int width;
    int height;
    std::function<QByteArray()> make;
};

const std::vector<BlockCase>& blockCases() {
    static const std::vector<BlockCase> cases = {
        {"rects16-1920x1080-200-covering", IMAGE_RECTS16, 1920, 1080,
         [] { return coveringRects(IMAGE_RECTS16, 1920, 1080, 200); }},
        {"rects16-16384x4096-10-covering", IMAGE_RECTS16, 16384, 4096,
         [] { return coveringRects(IMAGE_RECTS16, 16384, 4096, 10); }},
        {"rects8small-255x255-20000-covering", IMAGE_RECTS8_SMALL, 255, 255,
         [] { return coveringRects(IMAGE_RECTS8_SMALL, 255, 255, 20000); }},
        {"rects16-16384x4096-65535-covering", IMAGE_RECTS16, 16384, 4096,
         [] { return coveringRects(IMAGE_RECTS16, 16384, 4096, 65535); }},
        {"tiles16-1024x1024-255-coloured", IMAGE_TILES16, 1024, 1024,
         [] { return stackedTiles(IMAGE_TILES16, 1024, 1024, true); }},
        {"tiles16-2048x2032-255-coloured-16MiB", IMAGE_TILES16, 2048, 2032,
         [] { return stackedTiles(IMAGE_TILES16, 2048, 2032, true); }},
        {"tiles16-2880x2880-255-uncoloured-16MiB", IMAGE_TILES16, 2880, 2880,
         [] { return stackedTiles(IMAGE_TILES16, 2880, 2880, false); }},
        {"raw16-2896x2896-16MiB", IMAGE_RAW16, 2896, 2896,
         [] { return ImageBlockEncoder::raw(IMAGE_RAW16, Grid::filled(2896, 2896, 0x2A5F)); }},
    };
    return cases;
}

QImage screenFor(const BlockCase& c) {
    if (isPalettedEncoding(c.encoding)) {
        QImage image(c.width, c.height, QImage::Format_Indexed8);
        image.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
        image.fill(0u);
        return image;
    }
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    return image;
}

size_t pictureBytes(const BlockCase& c) {
    return size_t(c.width) * c.height * (isPalettedEncoding(c.encoding) ? 1 : 4);
}

void runBlock(const BlockCase& c) {
    const QByteArray block = c.make();
    QImage screen = screenFor(c);
    const auto* data = reinterpret_cast<const uchar*>(block.constData());
    bool decoded = true;
    const double decode = secondsOf([&] {
        decoded = decodeImage(data, int(block.size()), c.encoding, &screen, 0, 0) && decoded;
    });
    const double baseline = memcpySeconds(pictureBytes(c));
    std::printf("%-42s %10.0f %11.1f %9.2f %12.0f%s\n", c.name, block.size() / 1024.0, decode * 1e3,
                baseline * 1e3, decode / baseline, decoded ? "" : "  NOT DECODED");
}

// One update event: 255 rectangles, each naming the same block in the media, at (0, 0) of a
// screen of the block's size. Each rectangle fetches its block from the archive, a copy.
void runEvent(const BlockCase& c) {
    const QByteArray block = c.make();
    RecordingWriter writer;
    const unsigned offset = writer.addMedia(block);
    FakeArchive archive(writer);
    QByteArray records;
    for (int i = 0; i < kMaxUpdateRects; ++i) {
        records +=
            ImageBlockEncoder::updateRecord(c.encoding, 0, 0, offset, unsigned(block.size()));
    }
    AppShareManager manager;
    manager.reset();
    const QByteArray frame = coveringRects(IMAGE_RECTS16, c.width, c.height, 0);
    manager.setImage(int(frame.size()), IMAGE_RECTS16,
                     reinterpret_cast<const uchar*>(frame.constData()));
    const double event = BenchClock::seconds([&] {
        manager.updateRects(uchar(kMaxUpdateRects),
                            reinterpret_cast<const uchar*>(records.constData()),
                            unsigned(kMaxUpdateRects * kUpdateRecordSize), &archive);
    });
    const double baseline = memcpySeconds(pictureBytes(c));
    std::printf("%-42s %10.0f %11.1f %9.2f %12.0f\n", c.name, block.size() / 1024.0, event * 1e3,
                baseline * 1e3, event / baseline);
}

// The largest picture Qt's readers decode: 128 MiB of 32-bit pixels (Qt's allocation limit),
// 2^25 pixels, with some detail, so that neither format shrinks it to nothing.
constexpr int kPictureWidth = 8192;
constexpr int kPictureHeight = 4096;

QByteArray largestPicture(const char* format) {
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            line[x] = qRgb((x >> 5) & 0xFF, (y >> 5) & 0xFF, ((x ^ y) >> 3) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The first write to every page of a fresh buffer of the given size: what a decode pays for the
// memory of its picture before any decoding, and what a machine whose page faults are slow (a
// virtual machine whose host hands back freed memory) pays most for.
double freshTouchSeconds(size_t bytes) {
    return BenchClock::seconds([&] {
        std::unique_ptr<uchar[]> fresh(new uchar[bytes]);
        std::memset(fresh.get(), 1, bytes);
        asm volatile("" : : "r"(fresh.get()) : "memory");
    });
}

void runPicture(const char* name, int encoding, const char* format) {
    const QByteArray bytes = largestPicture(format);
    bool decoded = true;
    const long faultsBefore = minorFaults();
    const double decode = BenchClock::seconds([&] {
        QImage screen;
        decoded = decodeImage(reinterpret_cast<const uchar*>(bytes.constData()), int(bytes.size()),
                              encoding, &screen, 0, 0);
    });
    const long faults = minorFaults() - faultsBefore;
    const size_t pictureBytes = size_t(kPictureWidth) * kPictureHeight * 4;
    const double baseline = memcpySeconds(pictureBytes);
    std::printf("%-42s %10.0f %11.1f %9.2f %12.0f%s\n", name, bytes.size() / 1024.0, decode * 1e3,
                baseline * 1e3, decode / baseline, decoded ? "" : "  NOT DECODED");
    std::printf("  page faults during the decode: %ld; first touch of a fresh %zu MB buffer: %.1f "
                "ms\n",
                faults, pictureBytes >> 20, freshTouchSeconds(pictureBytes) * 1e3);
}

bool wanted(const QStringList& filters, const char* name) {
    if (filters.isEmpty()) {
        return true;
    }
    for (const QString& filter : filters) {
        if (QString::fromLatin1(name).contains(filter)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    BenchClock::defaultToOffscreen();
    QApplication application(argc, argv);
    BenchClock::silenceDiagnostics();
    QStringList filters = QApplication::arguments();
    filters.removeFirst();

    std::printf("%-42s %10s %11s %9s %12s\n", "block", "block KB", "decode ms", "memcpy ms",
                "x memcpy");
    for (const BlockCase& c : blockCases()) {
        if (wanted(filters, c.name)) {
            runBlock(c);
        }
    }
    if (wanted(filters, "png-8192x4096")) {
        runPicture("png-8192x4096", IMAGE_PNG, "PNG");
    }
    if (wanted(filters, "jpeg-8192x4096")) {
        runPicture("jpeg-8192x4096", IMAGE_JPEG, "JPEG");
    }

    std::printf("\n%-42s %10s %11s %9s %12s\n", "update event, 255 rectangles", "block KB",
                "event ms", "memcpy ms", "x memcpy");
    const char* const eventCases[] = {"tiles16-2048x2032-255-coloured-16MiB",
                                      "tiles16-2880x2880-255-uncoloured-16MiB",
                                      "raw16-2896x2896-16MiB", "rects16-16384x4096-65535-covering"};
    for (const BlockCase& c : blockCases()) {
        for (const char* name : eventCases) {
            const QString eventName = QStringLiteral("event-") + QString::fromLatin1(name);
            if (std::strcmp(c.name, name) == 0 && wanted(filters, qPrintable(eventName))) {
                runEvent(c);
            }
        }
    }
    return 0;
}
