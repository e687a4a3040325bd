#include "DemoRecording.h"
#include "HandlerTestBench.h"

#include "archive/BigEndian.h"
#include "archive/DataBuffer.h"
#include "archive/IndexEntry.h"
#include "events/EventData.h"
#include "events/EventType.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/ViewManager.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace {

// The demonstration recording replayed through the real handlers into an offscreen Viewer, from
// the empty display up to a position, as the player replays it after a seek.
class DemoRecordingTest : public testing::Test {
protected:
    void SetUp() override {
        const RecordingWriter writer = DemoRecording::compose(QByteArray());
        bench.archive.setContents(writer.indexBytes(), writer.eventData(), writer.mediaBytes());
    }

    unsigned eventCount() { return static_cast<unsigned>(bench.archive.getNumEvents()); }
    const IndexEntry& entry(unsigned eventNum) { return *bench.archive.getIndexEntry(eventNum); }

    QByteArray record(unsigned eventNum) {
        DataBuffer buffer;
        EXPECT_TRUE(bench.archive.getEventData(eventNum, buffer));
        return QByteArray(reinterpret_cast<const char*>(buffer.data()),
                          static_cast<qsizetype>(buffer.size()));
    }

    void dispatch(unsigned eventNum) {
        const IndexEntry& e = entry(eventNum);
        EventData event(static_cast<int>(e.type), e.size, nullptr, &bench.archive);
        ASSERT_TRUE(bench.archive.getEventData(eventNum, *event.data()));
        bench.router.dispatch(&e, &event);
    }

    // Whether a later entry that is due at the position ends this one.
    bool endedAt(unsigned eventNum, double position) {
        const unsigned later = entry(eventNum).supersededBy;
        return later > eventNum && later < eventCount() && entry(later).time <= position;
    }

    // Every entry due at the position, in index order; a seek passes over the entries that a due
    // entry ends, playing dispatches them all.
    void replayUntil(double position, bool seeking) {
        ViewManager::instance()->resetAll();
        for (unsigned n = 0; n < eventCount() && entry(n).time <= position; ++n) {
            if (!(seeking && endedAt(n, position))) {
                dispatch(n);
            }
        }
    }

    HandlerTestBench bench;
};

// The links between entries are those a recorder writes: at the time of every entry, a seek
// that passes over the ended entries shows the same content and pixels as playing every entry.
TEST_F(DemoRecordingTest, ASeekToAnyEventShowsWhatPlayingToItShows) {
    std::set<double> times;
    unsigned ending = 0;
    for (unsigned n = 0; n < eventCount(); ++n) {
        times.insert(entry(n).time);
        ending += entry(n).supersededBy > n ? 1 : 0;
    }
    EXPECT_GT(ending, 0u);
    for (const double time : times) {
        SCOPED_TRACE(testing::Message() << "at " << time << " s");
        replayUntil(time, false);
        const int played = bench.viewer.currentContent();
        const QImage playedPixels = bench.render();
        replayUntil(time, true);
        EXPECT_EQ(bench.viewer.currentContent(), played);
        EXPECT_TRUE(bench.render() == playedPixels);
    }
}

// Marks drawn on a slide go with it: every slide comes up on a whiteboard without annotations.
TEST_F(DemoRecordingTest, EverySlideComesUpWithoutTheMarksOfTheSlideBefore) {
    ViewManager::instance()->resetAll();
    int slidesShown = 0;
    for (unsigned n = 0; n < eventCount(); ++n) {
        dispatch(n);
        if (entry(n).type != EventType::SLIDE_SHOW) {
            continue;
        }
        ++slidesShown;
        const auto content = static_cast<ushort>(readBigEndianUnsigned(2, record(n), 0));
        const ContentWhiteboard* whiteboard = bench.viewer.getWhiteboard(content);
        ASSERT_NE(whiteboard, nullptr);
        EXPECT_EQ(whiteboard->annotationCount(), 0u) << "at " << entry(n).time << " s";
    }
    EXPECT_GT(slidesShown, 1);
}

// Each slide's picture keeps its right-hand margin empty, up to and including the last column of
// the text's room: a title cut off there would leave ink in that column.
TEST_F(DemoRecordingTest, SlideTitlesFitTheirSlides) {
    constexpr int kMargin = DemoRecording::kSlideMargin + 1;
    int slides = 0;
    for (unsigned n = 0; n < eventCount(); ++n) {
        if (entry(n).type != EventType::SLIDE_IMAGE) {
            continue;
        }
        const QByteArray fields = record(n);
        DataBuffer block;
        bench.archive.getMediaData(readBigEndianUnsigned(4, fields, 9),
                                   readBigEndianUnsigned(3, fields, 13), block);
        const QImage picture = QImage::fromData(QByteArray(
            reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
        ASSERT_FALSE(picture.isNull()) << n;
        ++slides;
        const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
        int marked = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = picture.width() - kMargin; x < picture.width(); ++x) {
                marked += picture.pixel(x, y) != background ? 1 : 0;
            }
        }
        EXPECT_EQ(marked, 0) << "slide image of event " << n;
    }
    EXPECT_EQ(slides, 4);
}

} // namespace
