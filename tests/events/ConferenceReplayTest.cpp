/*
 * Replays a recorded conference through the real event handlers into an offscreen viewer and
 * checks the rendered screen at a series of checkpoint times. SetUp loads the recording's index,
 * event data and media into the bench's archive. replayUntil walks the index from a cursor that
 * only moves forward, so each checkpoint continues from where the previous one stopped. Each
 * checkpoint's lambda then checks the current content, chosen pixels and the pointer sprite
 * against colours and positions the recording defines. replayFromTheStart resets the view manager
 * and rewinds the cursor, so a second pass can be compared with the first.
 */
#include "ConferenceRecording.h"
#include "HandlerTestBench.h"

#include "archive/DataBuffer.h"
#include "archive/IndexEntry.h"
#include "events/EventData.h"
#include "viewer/AppShareManager.h"
#include "viewer/ContentCanvas.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/PointerPicture.h"
#include "viewer/ViewManager.h"

#include <QGraphicsPixmapItem>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ConferenceRecording;

// Expected colour of the pause screen's bars, matched exactly at the centre of the left bar.
constexpr QRgb kPauseColour = 0xFF116688u;

// Compares red, green and blue separately and ignores alpha; with tolerance 6, a pixel of (0, 250,
// 250) is near (0, 255, 255) because no channel differs by more than 6.
bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The one-minute recording replayed through the real handlers into an offscreen Viewer, event by
// event in index order up to a chosen time, as the player does after a seek.
class ConferenceReplayTest : public testing::Test {
protected:
    // Every test starts from this archive with the cursor at entry 0, so the checkpoints can be
    // replayed from the first event.
    void SetUp() override {
        const RecordingWriter writer = ConferenceRecording::write();
        bench.archive.setContents(writer.indexBytes(), writer.eventData(), writer.mediaBytes());
    }

    // Dispatches entries whose time is at or before `time` and stops on the first later one,
    // leaving m_next on it so the next call resumes there. A failed ASSERT here returns from this
    // helper only, ending this replay but not the test.
    void replayUntil(double time) {
        for (; m_next < static_cast<unsigned>(bench.archive.getNumEvents()); ++m_next) {
            const IndexEntry* entry = bench.archive.getIndexEntry(m_next);
            if (entry->time > time) {
                return;
            }
            // The event is created from the entry's type and size; its bytes are then read from
            // the archive into event.data() before the router sees it.
            EventData event(static_cast<int>(entry->type), entry->size, nullptr, &bench.archive);
            ASSERT_TRUE(bench.archive.getEventData(m_next, *event.data()));
            bench.router.dispatch(entry, &event);
        }
    }

    // The second test expects a content count of zero right after this reset, and the rewound
    // cursor makes the next replayUntil begin with entry 0.
    void replayFromTheStart() {
        ViewManager::instance()->resetAll();
        m_next = 0;
    }

    // Checks three things in order: the current id, that the content exists (so the dereference
    // below is guarded), and that the displayed widget belongs to that content's object.
    void expectCurrent(quint16 contentId) {
        ASSERT_EQ(bench.viewer.currentContent(), contentId);
        ASSERT_NE(bench.viewer.content(contentId), nullptr);
        ASSERT_EQ(bench.viewer.currentWidget(), bench.viewer.content(contentId)->object->widget());
    }

    // pixelAt maps a viewer point onto the rendered screen; on a mismatch both colours are printed
    // in hex.
    void expectPixel(const QImage& screen, QPoint point, QRgb expected, int tolerance = 0) {
        const QRgb actual = HandlerTestBench::pixelAt(bench.viewer, screen, point);
        EXPECT_TRUE(near(actual, expected, tolerance))
            << "at " << point.x() << "," << point.y() << ": " << std::hex << actual
            << " instead of " << expected;
    }

    // The pointer of the current shared screen is shown at `position` in the picture of `kind`:
    // the picture's first opaque pixel lies where the hot spot puts it.
    void expectPointer(const QImage& screen, QPoint position, int kind) {
        // The cast yields nullptr when the current content is not a canvas, which fails the assert
        // below before the sprite is used.
        auto* page = dynamic_cast<ContentCanvas*>(
            bench.viewer.content(bench.viewer.currentContent())->object.get());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->pointerSprite(), nullptr);
        EXPECT_TRUE(page->pointerSprite()->isVisible());
        EXPECT_EQ(page->pointerKind(), kind);
        // Only the first fully opaque pixel in row-major order is compared. For example, with the
        // hot spot at (0, 0) and that pixel at (1, 0), a pointer at (300, 200) is checked at (301,
        // 200).
        const QImage& picture = PointerPicture::image(kind);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) == 255) {
                    expectPixel(screen, position - PointerPicture::hotSpot(kind) + QPoint(x, y),
                                picture.pixel(x, y));
                    return;
                }
            }
        }
        // Reached only when no pixel of the picture has an alpha of 255.
        ADD_FAILURE() << "pointer picture without an opaque pixel";
    }

    // How many pixels of a canvas area are close to a colour.
    int countNear(const QImage& screen, const QRect& area, QRgb colour) {
        // Bounds are inclusive: QRect(220, 200, 80, 45) has right() 299 and bottom() 244, so 80 ×
        // 45 = 3600 pixels are tested, each within a tolerance of 10.
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += near(HandlerTestBench::pixelAt(bench.viewer, screen, {x, y}), colour, 10);
            }
        }
        return count;
    }

    // One point in the replay: events up to `time` are dispatched, and then `check` receives the
    // screen rendered at that moment.
    struct Checkpoint {
        double time;
        std::function<void(const QImage& screen)> check;
    };
    std::vector<Checkpoint> checkpoints();

    // Holds the archive, router, viewer and log that all the helpers share.
    HandlerTestBench bench;

private:
    // Index of the next entry to dispatch; it persists across replayUntil calls until
    // replayFromTheStart resets it.
    unsigned m_next = 0;
};

// The list must stay in increasing time order, because the replay never goes back; a checkpoint
// earlier than the one before it would dispatch nothing and would check a later state.
std::vector<ConferenceReplayTest::Checkpoint> ConferenceReplayTest::checkpoints() {
    const QRgb background = kWhite;
    return {
        {kFirstSlideShown,
         [&](const QImage& s) {
             expectCurrent(kSlides);
             expectPixel(s, {40, 50}, kRed);
             expectPixel(s, {240, 50}, kBlue);
             expectPixel(s, kSlideAnnotationPoint, kMagenta);
         }},
        {kPngSlideShown,
         [&](const QImage& s) {
             expectCurrent(kSlides);
             expectPixel(s, {40, 50}, kYellow);
             expectPixel(s, {120, 120}, kBlack);
             expectPixel(s, kSlideAnnotationPoint, kMagenta);
         }},
        {kTilesSlideShown,
         [&](const QImage& s) {
             expectPixel(s, {40, 50}, kGreen);
             expectPixel(s, {200, 200}, kWhite);
             expectPixel(s, kSlideAnnotationPoint, kMagenta);
         }},
        {kJpegSlideShown,
         [&](const QImage& s) {
             expectCurrent(kSlides2);
             // JPEG is lossy, so the cyan is accepted within 6 per channel instead of exactly.
             expectPixel(s, {160, 120}, kCyan, 6);
             // The annotation point shows the slide's own cyan, so the magenta annotation of the
             // first slide content is not drawn on this second content.
             expectPixel(s, kSlideAnnotationPoint, kCyan, 6);
         }},
        {kRectsSlideShown,
         [&](const QImage& s) {
             expectPixel(s, {100, 80}, kGreen);
             expectPixel(s, {200, 200}, kWhite);
             expectPixel(s, {10, 10}, kWhite);
         }},
        {kScreenShown,
         [&](const QImage& s) {
             expectCurrent(kScreen);
             expectPixel(s, {100, 100}, kRed);
             expectPixel(s, {300, 100}, kBlue);
             expectPointer(s, {300, 200}, POINTER_ARROW);
         }},
        {kScreenRecoloured,
         [&](const QImage& s) {
             expectPixel(s, {100, 100}, kPaletteColour7);
             expectPixel(s, {300, 100}, kPaletteColour192);
             expectPointer(s, {50, 60}, POINTER_HAND);
         }},
        {kScreenUpdated16,
         [&](const QImage& s) {
             expectPixel(s, {50, 50}, kRed);
             expectPixel(s, {100, 100}, kWhite);
             expectPixel(s, {100, 250}, kBlack);
             expectPixel(s, {305, 205}, kBlue);
             expectPixel(s, {315, 215}, kRed);
             expectPointer(s, {200, 250}, POINTER_IBEAM);
         }},
        {kScreenUpdated8,
         [&](const QImage& s) {
             expectPixel(s, {50, 50}, kGreen);
             expectPixel(s, {150, 150}, kRed);
             expectPixel(s, {310, 30}, kBlue);
             expectPointer(s, {380, 280}, POINTER_WAIT);
         }},
        {kSecondScreenShown,
         [&](const QImage& s) {
             expectCurrent(kScreen2);
             expectPixel(s, {100, 50}, kPurple);
             expectPointer(s, {10, 10}, 7);
         }},
        {kShapesDrawn,
         [&](const QImage& s) {
             expectCurrent(kWhiteboard);
             expectPixel(s, {395, 295}, background);
             expectPixel(s, {60, 20}, kRed);   // polyline
             expectPixel(s, {100, 40}, kRed);  // its extra point's segment
             expectPixel(s, {120, 50}, kBlue); // rectangle given corner to corner backwards
             expectPixel(s, {150, 50}, background);
             expectPixel(s, {230, 50}, kGreen); // filled rectangle
             expectPixel(s, {250, 70}, kGreen); // above the one added at the bottom
             expectPixel(s, {270, 100}, kBlue);
             expectPixel(s, {20, 130}, kMagenta); // ellipse outline
             expectPixel(s, {50, 130}, background);
             expectPixel(s, {130, 130}, kYellow); // filled ellipse
             expectPixel(s, {220, 160}, kCyan);   // polygon outline
             expectPixel(s, {220, 140}, background);
             // The star's centre is filled under the winding rule but left empty under the
             // odd-even rule, while a point 30 pixels up, inside one of the star's arms, is filled
             // under both rules.
             expectPixel(s, kWindingStarCentre, kWindingFill);
             expectPixel(s, kWindingStarCentre + QPoint(0, -30), kWindingFill);
             expectPixel(s, kOddEvenStarCentre, background);
             expectPixel(s, kOddEvenStarCentre + QPoint(0, -30), kOddEvenFill);
             expectPixel(s, {290, 280}, kBlack); // line
             expectPixel(s, {300, 40}, kOrange); // shape 12: a rectangle outline
             expectPixel(s, {340, 40}, background);
             expectPixel(s, {310, 110}, kImageColour);
             expectPixel(s, {330, 130}, kRed);
             expectPixel(s, {360, 160}, kBlack);
             // Text is only counted roughly, because glyph pixels depend on the font; more than 20
             // of the 3600 pixels must be close to the text colour.
             EXPECT_GT(countNear(s, {220, 200, 80, 45}, kTextColour), 20);
         }},
        {kShapesMoved,
         [&](const QImage& s) {
             expectPixel(s, {250, 70}, kBlue);
             expectPixel(s, {310, 110}, background);
             expectPixel(s, {310, 210}, kImageColour);
             expectPixel(s, {375, 275}, kImageColour);
             expectPixel(s, {130, 60}, kBlue);
             expectPixel(s, {120, 50}, background);
             // After the move, the top 28 rows of the old text area hold no text pixels, and the
             // text is found lower down, starting at y 230.
             EXPECT_EQ(countNear(s, {220, 200, 80, 28}, kTextColour), 0);
             EXPECT_GT(countNear(s, {220, 230, 80, 45}, kTextColour), 20);
         }},
        {kStepUp,
         [&](const QImage& s) {
             expectPixel(s, {130, 130}, background);
             expectPixel(s, {360, 160}, kRed);
         }},
        {kStepDown,
         [&](const QImage& s) {
             expectPixel(s, {360, 160}, kBlack);
         }},
        {kCleared,
         [&](const QImage& s) {
             // Clearing removes every annotation but keeps the canvas at 400 × 300.
             EXPECT_EQ(bench.viewer.getWhiteboard(kWhiteboard)->annotationCount(), 0u);
             EXPECT_EQ(bench.viewer.getWhiteboard(kWhiteboard)->canvasSize(), QSize(400, 300));
             for (const QPoint point : {QPoint(250, 70), QPoint(360, 160), QPoint(220, 160),
                                        kWindingStarCentre, QPoint(310, 210)}) {
                 expectPixel(s, point, background);
             }
         }},
        {kSecondWhiteboardShown,
         [&](const QImage& s) {
             expectCurrent(kWhiteboard2);
             expectPixel(s, {100, 100}, kCyan);
         }},
        {kWelcomeShown,
         [&](const QImage&) {
             expectCurrent(kWelcome);
             EXPECT_EQ(bench.viewer.currentWidget()->objectName(), "ContentLabel_label");
         }},
        {kPauseShown,
         [&](const QImage& s) {
             expectCurrent(kPaused);
             // t = 120 for 640 x 480: the left bar spans (260, 120)-(308, 240).
             expectPixel(s, {284, 180}, kPauseColour);
             expectPixel(s, {320, 180}, background);
         }},
        {kExpired,
         [&](const QImage&) {
             // After expiry, the second whiteboard and the second screen are gone, while the other
             // named contents remain, for 11 in all.
             expectCurrent(kCoBrowsing);
             EXPECT_EQ(bench.viewer.content(kWhiteboard2), nullptr);
             EXPECT_EQ(bench.viewer.content(kScreen2), nullptr);
             EXPECT_NE(bench.viewer.getWhiteboard(kWhiteboard), nullptr);
             EXPECT_NE(bench.viewer.getWhiteboard(kLateWhiteboard), nullptr);
             EXPECT_NE(bench.viewer.getAppShareManager(kScreen), nullptr);
             EXPECT_EQ(bench.viewer.contentCount(), 11u);
         }},
        {kSlidesShownAgain,
         [&](const QImage& s) {
             expectCurrent(kSlides);
             expectPixel(s, {40, 50}, kGreen);
             expectPixel(s, kSlideAnnotationPoint, kMagenta);
         }},
        {kScreenReset,
         [&](const QImage& s) {
             expectCurrent(kScreen);
             EXPECT_EQ(bench.viewer.content(kSlides2), nullptr);
             // The shared screen's own image is converted to RGB32 so that it can be compared
             // pixel by pixel with the render.
             const QImage picture =
                 bench.viewer.getAppShareManager(kScreen)->image()->convertToFormat(
                     QImage::Format_RGB32);
             ASSERT_EQ(picture.size(), QSize(535, 251));
             auto* page = dynamic_cast<ContentCanvas*>(bench.viewer.content(kScreen)->object.get());
             // After the reset, the pointer sprite stays hidden.
             EXPECT_FALSE(page->pointerSprite()->isVisible());
             int differing = 0;
             // Every third pixel in both directions is sampled: 179 columns × 84 rows = 15036
             // comparisons over the 535 × 251 image. The OR sets alpha to opaque, because the
             // rendered screen is compared as opaque.
             for (int y = 0; y < picture.height(); y += 3) {
                 for (int x = 0; x < picture.width(); x += 3) {
                     differing += HandlerTestBench::pixelAt(bench.viewer, s, {x, y}) !=
                                  (picture.pixel(x, y) | 0xFF000000u);
                 }
             }
             EXPECT_EQ(differing, 0);
         }},
        {kFirstSlideAgain,
         [&](const QImage& s) {
             expectCurrent(kSlides);
             expectPixel(s, {40, 50}, kRed);
             expectPixel(s, {240, 50}, kBlue);
             expectPixel(s, kSlideAnnotationPoint, kMagenta);
         }},
        {kReallocated,
         [&](const QImage& s) {
             expectCurrent(kSlides);
             // The reallocated slides content has kind 2 and starts with no annotations, so the
             // magenta point from earlier is gone and the corner shows background.
             EXPECT_EQ(bench.viewer.content(kSlides)->kind, 2);
             EXPECT_EQ(bench.viewer.getWhiteboard(kSlides)->annotationCount(), 0u);
             expectPixel(s, {5, 5}, background);
         }},
    };
}

// A single forward pass through all the checkpoints. The log checks after it confirm that contents
// 5 and 6 were deallocated and that deleting a missing item 99 was only logged as INFO.
TEST_F(ConferenceReplayTest, TheDisplayAtEachCheckpointIsWhatTheRecordingDrew) {
    for (const Checkpoint& checkpoint : checkpoints()) {
        SCOPED_TRACE(testing::Message() << "at " << checkpoint.time << " s");
        replayUntil(checkpoint.time);
        checkpoint.check(bench.render());
    }
    EXPECT_TRUE(bench.log.contains("Viewer::deallocateContent : content id = 5"));
    EXPECT_TRUE(bench.log.contains("Viewer::deallocateContent : content id = 6"));
    EXPECT_TRUE(bench.log.contains("INFO: deleteObject (99) failed, item doesn't exist"));
}

// A backward seek replays from the start after a reset; it must give the same pixels.
TEST_F(ConferenceReplayTest, ReplayingFromTheStartGivesTheSamePixels) {
    // The first pass stores one render per checkpoint; after the reset, the second pass must
    // reproduce each one exactly, compared with QImage equality.
    std::vector<QImage> first;
    for (const Checkpoint& checkpoint : checkpoints()) {
        replayUntil(checkpoint.time);
        first.push_back(bench.render());
    }
    replayFromTheStart();
    EXPECT_EQ(bench.viewer.contentCount(), 0u);
    std::size_t i = 0;
    for (const Checkpoint& checkpoint : checkpoints()) {
        SCOPED_TRACE(testing::Message() << "at " << checkpoint.time << " s");
        replayUntil(checkpoint.time);
        EXPECT_TRUE(bench.render() == first[i++]);
    }
}

} // namespace
