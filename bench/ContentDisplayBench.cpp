// The content area's costs, each against a baseline measured in the same run:
// - the redisplay of a shared screen of 1920x1080 after an update of one 64x64 rectangle
//   (refreshAppShare through the content canvas to the painted window), against the redisplay
//   after a full frame; bar: at least 50 times cheaper;
// - add, move with restacking and delete of one annotation on whiteboards holding 2,000 and
//   20,000 annotations; bar: each operation at 20,000 at most 2 times its cost at 2,000 (moves
//   of the same number of annotations at both sizes; moves of any annotation of the board are
//   reported without a bar: what grows there is the processor cache's share of the board);
// - the render of a 1920x1080 whiteboard with 20,000 annotations, reported next to the render of
//   its background alone.
// Exits 1 when a bar is missed.

#include "BenchClock.h"
#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"

#include "viewer/AppShareManager.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/ImageFormat.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace ImageFormat;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kUpdateSize = 64;
constexpr double kRefreshBar = 50.0;
constexpr double kGrowthBar = 2.0;
constexpr int kOperations = 1000;
constexpr ushort kContent = 1;

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A desktop-like screen: flat areas with a few edges, in RGB555 values.
ImageBlockEncoder::PixelGrid screen(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    ImageBlockEncoder::PixelGrid grid{width, height, {}};
    grid.values.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            grid.values[size_t(y) * width + x] =
                ((x / 97 + y / 53) % 3 == 0) ? 0x7FFF : random() & 0x7FFF;
        }
    }
    return grid;
}

struct RefreshResult {
    double fullMs;
    double updateMs;
};

// Median time of the redisplay alone: the screen is changed first, outside the timing.
RefreshResult measureRefresh() {
    Viewer viewer;
    viewer.resize(kWidth + 4, kHeight + 4);
    viewer.allocateContent(kContent, KIND_APPSHARE, 1, 0);
    viewer.showContent(kContent);
    settle();
    AppShareManager* manager = viewer.getAppShareManager(kContent);
    const QByteArray frame = ImageBlockEncoder::raw(IMAGE_RAW16, screen(kWidth, kHeight, 1));
    const auto setFrame = [&] {
        manager->setImage(static_cast<int>(frame.size()), IMAGE_RAW16,
                          reinterpret_cast<const uchar*>(frame.constData()));
    };
    setFrame();
    viewer.refreshAppShare(kContent);
    settle();

    std::vector<double> full;
    for (int i = 0; i < 15; ++i) {
        setFrame();
        full.push_back(BenchClock::seconds([&] {
            viewer.refreshAppShare(kContent);
            settle();
        }));
    }

    const QByteArray patch =
        ImageBlockEncoder::raw(IMAGE_RAW16, screen(kUpdateSize, kUpdateSize, 2));
    RecordingWriter writer;
    const unsigned offset = writer.addMedia(patch);
    FakeArchive archive(writer);
    std::vector<double> updates;
    for (int i = 0; i < 400; ++i) {
        const QByteArray record = ImageBlockEncoder::updateRecord(
            IMAGE_RAW16, (i * 257) % (kWidth - kUpdateSize), (i * 131) % (kHeight - kUpdateSize),
            offset, static_cast<unsigned>(patch.size()));
        manager->updateRects(1, reinterpret_cast<const uchar*>(record.constData()),
                             static_cast<unsigned>(record.size()), &archive);
        updates.push_back(BenchClock::seconds([&] {
            viewer.refreshAppShare(kContent);
            settle();
        }));
    }
    return {BenchClock::median(full) * 1e3, BenchClock::median(updates) * 1e3};
}

// One annotation of a mix of shapes, somewhere on the screen.
void addAnnotation(ContentWhiteboard& board, ushort id, unsigned char zFlag, std::mt19937& random) {
    const auto x = static_cast<short>(random() % (kWidth - 200));
    const auto y = static_cast<short>(random() % (kHeight - 200));
    const auto size = static_cast<short>(10 + random() % 190);
    static const unsigned char extra[] = {0, 0, 0, 10, 0, 40, 0, 60, 0, 5};
    const unsigned char shapes[] = {SHAPE_RECT,     SHAPE_FILLED_RECT,    SHAPE_ELLIPSE,
                                    SHAPE_POLYLINE, SHAPE_FILLED_POLYGON, SHAPE_LINE};
    const unsigned char shape = shapes[id % sizeof shapes];
    board.addShape(id, zFlag, shape, x, y, static_cast<short>(x + size),
                   static_cast<short>(y + size / 2), 2, QColor(200, 30, 30), QColor(30, 30, 200),
                   extra, sizeof extra);
}

struct OperationResult {
    double addUs = 1e9;
    double moveUs = 1e9;
    double moveAnyUs = 1e9;
    double deleteUs = 1e9;
};

// A whiteboard holding `count` annotations, on which batches of operations are timed.
class OperationBench {
public:
    explicit OperationBench(int count) : m_count(count), m_random(7) {
        m_board.resizeCanvas(kWidth, kHeight);
        for (int id = 0; id < count; ++id) {
            addAnnotation(m_board, static_cast<ushort>(id), ZFLAG_TOP, m_random);
        }
        for (int n = 0; n < kOperations; ++n) {
            m_moved.push_back(static_cast<ushort>(m_random() % count));
        }
        settle();
    }

    // One round: kOperations adds on top, moves alternately to the bottom and to the top, and
    // deletes of the added ones; keeps the fastest round of each. The moves go to the same number
    // of annotations at both sizes, picked at random across the whole board once, so that the
    // processor's cache holds as much of them at both; moves of annotations picked from all of
    // them are timed too.
    void round() {
        keepFastest(m_best.addUs, [&](int n) {
            addAnnotation(m_board, static_cast<ushort>(m_count + n), ZFLAG_TOP, m_random);
        });
        keepFastest(m_best.moveUs, [&](int n) { move(m_moved[m_random() % m_moved.size()], n); });
        keepFastest(m_best.moveAnyUs, [&](int n) {
            move(static_cast<ushort>(m_random() % (m_count + kOperations)), n);
        });
        keepFastest(m_best.deleteUs,
                    [&](int n) { m_board.deleteObject(static_cast<ushort>(m_count + n), true); });
    }

    const OperationResult& best() const { return m_best; }

private:
    void move(ushort id, int n) {
        m_board.moveObject(id, n % 2 == 0 ? ZFLAG_BOTTOM : ZFLAG_TOP,
                           static_cast<short>(m_random() % kWidth),
                           static_cast<short>(m_random() % kHeight), 40, 30);
    }

    // Times kOperations calls of the operation and the event processing after them.
    template <typename Operation> static void keepFastest(double& best, Operation&& operation) {
        const double seconds = BenchClock::seconds([&] {
            for (int n = 0; n < kOperations; ++n) {
                operation(n);
            }
            settle();
        });
        best = std::min(best, seconds * 1e6 / kOperations);
    }

    int m_count;
    std::mt19937 m_random;
    ContentWhiteboard m_board;
    std::vector<ushort> m_moved;
    OperationResult m_best;
};

double renderMs(const ContentWhiteboard& board) {
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        times.push_back(BenchClock::seconds([&] {
            QPainter painter(&target);
            const QRectF area(0, 0, kWidth, kHeight);
            board.canvas()->render(&painter, area, area);
        }));
    }
    return BenchClock::median(times) * 1e3;
}

} // namespace

int main(int argc, char** argv) {
    BenchClock::defaultToOffscreen();
    QApplication application(argc, argv);
    BenchClock::silenceDiagnostics();
    bool passed = true;

    const RefreshResult refresh = measureRefresh();
    const double refreshRatio = refresh.fullMs / refresh.updateMs;
    std::printf("shared screen 1920x1080, redisplay after a full frame: %.3f ms\n", refresh.fullMs);
    std::printf("redisplay after a 64x64 update: %.4f ms, %.0fx cheaper (bar %.0fx): %s\n\n",
                refresh.updateMs, refreshRatio, kRefreshBar,
                refreshRatio >= kRefreshBar ? "met" : "MISSED");
    passed = passed && refreshRatio >= kRefreshBar;

    // The two sizes take turns, so that a busy machine slows both alike; the fastest of the
    // rounds is the figure.
    OperationBench smallBoard(2000);
    OperationBench largeBoard(20000);
    for (int round = 0; round < 15; ++round) {
        smallBoard.round();
        largeBoard.round();
    }
    const OperationResult& small = smallBoard.best();
    const OperationResult& large = largeBoard.best();
    std::printf("%-28s %12s %12s %8s\n", "whiteboard operation", "2,000 (us)", "20,000 (us)",
                "ratio");
    const struct {
        const char* name;
        double small;
        double large;
        bool barred;
    } rows[] = {{"add on top", small.addUs, large.addUs, true},
                {"move with restack", small.moveUs, large.moveUs, true},
                {"move, any annotation", small.moveAnyUs, large.moveAnyUs, false},
                {"delete", small.deleteUs, large.deleteUs, true}};
    for (const auto& row : rows) {
        const double ratio = row.large / row.small;
        const bool met = ratio <= kGrowthBar;
        std::printf("%-28s %12.2f %12.2f %7.2fx %s\n", row.name, row.small, row.large, ratio,
                    row.barred ? (met ? "met" : "MISSED") : "(no bar)");
        passed = passed && (met || !row.barred);
    }

    QImage background(kWidth, kHeight, QImage::Format_RGB32);
    background.fill(QColor(240, 240, 230));
    ContentWhiteboard bare;
    bare.setImage(&background);
    ContentWhiteboard full;
    full.setImage(&background);
    std::mt19937 random(11);
    for (int id = 0; id < 20000; ++id) {
        addAnnotation(full, static_cast<ushort>(id), ZFLAG_TOP, random);
    }
    settle();
    const double bareMs = renderMs(bare);
    const double fullMs = renderMs(full);
    std::printf("\nrender 1920x1080: background alone %.2f ms, with 20,000 annotations %.2f ms "
                "(%.1fx)\n",
                bareMs, fullMs, fullMs / bareMs);

    std::printf("\n%s\n", passed ? "all bars met" : "a bar was MISSED");
    return passed ? 0 : 1;
}
