// Decoding speed of full 1920x1080 frames in every raw and tile encoding and of a stream of
// 64x64 updates of the shared screen, the redisplay included, against a plain memcpy of the same
// pixel bytes measured in the same run. Prints each figure as a ratio and checks the bars:
// IMAGE_RAW8 within 1.2x the memcpy, IMAGE_RAW16 at least 600 frames per second, IMAGE_TILES16
// at least 400 and IMAGE_TILES8 at least 200, and a 64x64 update at least 100 times cheaper than
// a full frame. Exits 1 when a bar is missed.

#include "BenchClock.h"
#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"

#include "viewer/AppShareManager.h"
#include "viewer/ContentCanvas.h"
#include "viewer/ImageFormat.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace ImageFormat;
using Grid = ImageBlockEncoder::PixelGrid;

namespace {

// The full-frame size; both memcpy baselines in main and the 64x64 share of them are derived from
// it.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kUpdateSize = 64;
// Only IMAGE_RAW8 is judged by this ratio, because frameBar returns 0 for it.
constexpr double kRaw8MemcpyBar = 1.2;
// The bar compares a full frame decode with its redisplay against one 64x64 update with its
// redisplay, not against memcpy.
constexpr double kUpdateBar = 100.0;

// Frames per second an encoding must reach; 0 where the bar is on the memcpy ratio instead.
double frameBar(int encoding) {
    // A return of 0 makes main test the memcpy ratio instead of frames per second. Of the four
    // encodings main passes, only IMAGE_RAW8 reaches the default.
    switch (encoding) {
    case IMAGE_RAW16:
        return 600.0;
    case IMAGE_TILES16:
        return 400.0;
    case IMAGE_TILES8:
        return 200.0;
    default:
        return 0.0;
    }
}

// Median time of one call, in nanoseconds, over repeated batches of at least 50 ms.
double measure(const std::function<void()>& work) {
    // One untimed call first, so first-use costs stay out of the batch sizing.
    work();
    // The batch doubles until one batch takes over 50 ms or it passes 2^20 calls. For a 2 ms call:
    // 1, 2, 4, 8, 16, then 32 calls take 64 ms and the batch stays at 32.
    int batch = 1;
    for (;;) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < batch; ++i) {
            work();
        }
        if (timer.nsecsElapsed() > 50'000'000 || batch > (1 << 20)) {
            break;
        }
        batch *= 2;
    }
    std::vector<double> samples;
    // Seven batches of the chosen size are timed, each divided by the batch to get nanoseconds per
    // call. After sorting, element 3 is the median.
    for (int repetition = 0; repetition < 7; ++repetition) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < batch; ++i) {
            work();
        }
        samples.push_back(double(timer.nsecsElapsed()) / batch);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A desktop-like screen: flat windows, lines of text-like detail and a photo-like area.
Grid screen(int encoding, int width, int height) {
    const bool paletted = isPalettedEncoding(encoding);
    const unsigned desktop = paletted ? 0x92 : 0x2A5F;
    const unsigned window = paletted ? 0xFF : 0x7FFF;
    const unsigned ink = paletted ? 0x00 : 0x0000;
    // The fixed seed makes the same screen, and so the same block sizes, in every run.
    std::mt19937 random(7);
    Grid grid = Grid::filled(width, height, desktop);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned& pixel = grid.values[size_t(y) * width + x];
            // Both regions start at x 100 or more, so the 64x64 patch built by measureUpdates is
            // all desktop colour.
            const bool inWindow = x >= 100 && x < 1300 && y >= 80 && y < 900;
            const bool inPhoto = x >= 1350 && x < 1850 && y >= 300 && y < 1000;
            if (inWindow) {
                const bool textLine = (y - 100) % 20 < 12 && x > 140 && x < 1200;
                pixel = textLine && (random() % 3 == 0) ? ink : window;
            } else if (inPhoto) {
                // Photo pixels are random over the encoding's whole range: 256 palette indices, or
                // 15-bit values up to 0x7FFF.
                pixel = random() % (paletted ? 256 : 0x8000);
            }
        }
    }
    return grid;
}

QByteArray encodeFrame(int encoding, const Grid& grid) {
    // Only the two tile encodings go through the tile encoder; every other encoding is written
    // raw.
    if (encoding == IMAGE_TILES8 || encoding == IMAGE_TILES16) {
        return ImageBlockEncoder::encodeTiles(encoding, grid);
    }
    return ImageBlockEncoder::raw(encoding, grid);
}

const char* nameOf(int encoding) {
    switch (encoding) {
    case IMAGE_RAW8:
        return "IMAGE_RAW8";
    case IMAGE_RAW16:
        return "IMAGE_RAW16";
    case IMAGE_TILES8:
        return "IMAGE_TILES8";
    // Any encoding other than the first three is reported as IMAGE_TILES16.
    default:
        return "IMAGE_TILES16";
    }
}

double memcpyBaseline(size_t bytes) {
    std::vector<uchar> source(bytes, 1);
    std::vector<uchar> target(bytes);
    // The empty asm with a memory clobber keeps the compiler from dropping the memcpy, whose
    // target is never read.
    return measure([&] {
        std::memcpy(target.data(), source.data(), bytes);
        asm volatile("" : : "r"(target.data()) : "memory");
    });
}

struct FrameResult {
    double decodeNs;
    double withRedisplayNs;
};

FrameResult measureFrames(int encoding, const QByteArray& block) {
    AppShareManager manager;
    manager.reset();
    ContentCanvas display;
    const auto* data = reinterpret_cast<const uchar*>(block.constData());
    const int size = static_cast<int>(block.size());
    // Decoding once before timing leaves the manager holding an image. That way the redisplay loop
    // below has a picture from its first call.
    manager.setImage(size, encoding, data);
    const double decode = measure([&] { manager.setImage(size, encoding, data); });
    const double withRedisplay = measure([&] {
        manager.setImage(size, encoding, data);
        // Each iteration passes the rectangle taken from the manager, so every redisplay covers
        // what that iteration's decode changed.
        display.refreshImage(manager.image(), manager.takeChangedRect());
    });
    return {decode, withRedisplay};
}

// One update event of a single 64x64 rectangle, moving over the screen, then the redisplay.
double measureUpdates(int frameEncoding, const QByteArray& frame, int updateEncoding) {
    // main passes the frame's own encoding here, so patch and frame share a pixel format.
    const Grid patch = screen(updateEncoding, kUpdateSize, kUpdateSize);
    const QByteArray block = encodeFrame(updateEncoding, patch);
    RecordingWriter writer;
    const unsigned offset = writer.addMedia(block);
    FakeArchive archive(writer);
    std::vector<QByteArray> records;
    for (int i = 0; i < 64; ++i) {
        // Positions stay inside the screen: x is (i*257) mod 1856 and y is (i*131) mod 1016. For
        // example, i = 10 gives (714, 294).
        const int x = (i * 257) % (kWidth - kUpdateSize);
        const int y = (i * 131) % (kHeight - kUpdateSize);
        // All 64 records name the same media block; only their positions differ.
        records.push_back(ImageBlockEncoder::updateRecord(updateEncoding, x, y, offset,
                                                          static_cast<unsigned>(block.size())));
    }
    AppShareManager manager;
    manager.reset();
    manager.setImage(static_cast<int>(frame.size()), frameEncoding,
                     reinterpret_cast<const uchar*>(frame.constData()));
    ContentCanvas display;
    // The full frame is shown once outside the timing, so the timed loop pays only for updates.
    display.refreshImage(manager.image(), manager.takeChangedRect());
    size_t next = 0;
    return measure([&] {
        // The records are used in turn, wrapping after the 64th.
        const QByteArray& record = records[next++ % records.size()];
        manager.updateRects(1, reinterpret_cast<const uchar*>(record.constData()),
                            static_cast<unsigned>(record.size()), &archive);
        display.refreshImage(manager.image(), manager.takeChangedRect());
    });
}

} // namespace

int main(int argc, char** argv) {
    BenchClock::defaultToOffscreen();
    QApplication application(argc, argv);
    BenchClock::silenceDiagnostics();
    bool passed = true;

    // Paletted frames are compared with one byte per pixel, the others with four.
    const double baseline8 = memcpyBaseline(size_t(kWidth) * kHeight);
    const double baseline32 = memcpyBaseline(size_t(kWidth) * kHeight * 4);
    std::printf("baseline memcpy of a 1920x1080 frame: 8-bit %.3f ms, 32-bit %.3f ms\n\n",
                baseline8 / 1e6, baseline32 / 1e6);
    std::printf("%-14s %9s %10s %12s %11s %14s\n", "encoding", "block KB", "ms/frame", "frames/s",
                "x memcpy", "+redisplay ms");

    const int encodings[] = {IMAGE_RAW8, IMAGE_RAW16, IMAGE_TILES8, IMAGE_TILES16};
    std::vector<QByteArray> frames;
    std::vector<double> frameCosts;
    for (int encoding : encodings) {
        const QByteArray block = encodeFrame(encoding, screen(encoding, kWidth, kHeight));
        const FrameResult result = measureFrames(encoding, block);
        const double baseline = isPalettedEncoding(encoding) ? baseline8 : baseline32;
        // For example, 1.5 ms per frame gives about 667 frames per second, which passes the
        // IMAGE_RAW16 bar of 600.
        const double framesPerSecond = 1e9 / result.decodeNs;
        const double memcpyRatio = result.decodeNs / baseline;
        const double bar = frameBar(encoding);
        const bool met = bar > 0.0 ? framesPerSecond >= bar : memcpyRatio <= kRaw8MemcpyBar;
        std::printf("%-14s %9.0f %10.3f %12.0f %11.2f %14.3f%s\n", nameOf(encoding),
                    block.size() / 1024.0, result.decodeNs / 1e6, framesPerSecond, memcpyRatio,
                    result.withRedisplayNs / 1e6, met ? "" : "  BELOW ITS BAR");
        passed = passed && met;
        frames.push_back(block);
        // The cost kept for comparison includes the redisplay, to match measureUpdates, which also
        // redisplays.
        frameCosts.push_back(result.withRedisplayNs);
    }

    std::printf("\n%-14s %12s %14s %20s\n", "64x64 update", "us/update", "x memcpy(64x64)",
                "frame/update cost");
    for (size_t i = 0; i < frames.size(); ++i) {
        const int encoding = encodings[i];
        const double update = measureUpdates(encoding, frames[i], encoding);
        // The frame baseline is scaled to the patch's share of the screen: 4096 / 2073600, about
        // 1/506.
        const double baseline = (isPalettedEncoding(encoding) ? baseline8 : baseline32) *
                                kUpdateSize * kUpdateSize / (double(kWidth) * kHeight);
        const double ratio = frameCosts[i] / update;
        std::printf("%-14s %12.2f %14.2f %20.1f%s\n", nameOf(encoding), update / 1e3,
                    update / baseline, ratio, ratio >= kUpdateBar ? "" : "  BELOW 100x");
        passed = passed && ratio >= kUpdateBar;
    }
    std::printf("\n%s\n", passed ? "all bars met" : "a bar was missed");
    // The exit code is 1 when any frame or update bar failed.
    return passed ? 0 : 1;
}
