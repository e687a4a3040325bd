/*
 * Tests the content, slide, app-share and annotation handlers one record at a time. Each test
 * builds records with EventRecordEncoder, dispatches them through the bench, and inspects the
 * viewer, the archive's media-read counter and the log. The tests cover allocation with expiry,
 * showing and deallocating, decks whose slide images are read only once shown, and records naming
 * items that do not exist. They also check that malformed or truncated records throw
 * std::runtime_error before any viewer state changes, and that a handler keeps no fields after a
 * dispatch.
 */
#include "EventRecordEncoder.h"
#include "HandlerTestBench.h"
#include "ImageBlockEncoder.h"
#include "TestPictures.h"

#include "events/EventType.h"
#include "events/RecordFields.h"
#include "viewer/ContentWhiteboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using TestPictures::filled;
using TestPictures::png;

// Opaque ARGB values, compared exactly with rendered pixels.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kYellow = 0xFFFFFF00u;

class ContentHandlersTest : public testing::Test {
protected:
    // Deck 10 of two slides: slide 0 RAW8 red and blue, slide 1 a yellow PNG.
    void describeDeck() {
        bench.dispatch(EventType::SLIDE_DECK,
                       EventRecordEncoder::slideDeck(10, 2, "Deck", "", {"one", "two"}));
        // Slide 0 is sent with encoding 1, and its bytes are placed in the archive's media at the
        // offset that addMedia returns.
        const QByteArray raw8 = HandlerTestBench::redBlueRaw8();
        const QByteArray yellow = png(filled(80, 60, kYellow));
        bench.dispatch(EventType::SLIDE_IMAGE,
                       EventRecordEncoder::slideImage(10, 0, 1, bench.archive.addMedia(raw8),
                                                      static_cast<quint32>(raw8.size())));
        // Fields the handler ignores hold values of their own.
        QByteArray record =
            EventRecordEncoder::slideImage(10, 1, 5, bench.archive.addMedia(yellow),
                                           static_cast<quint32>(yellow.size()), "any text");
        // Bytes 5 and 8 are overwritten after encoding; the deck still reports encoding 5 for
        // slide 1, so neither byte is read as the encoding.
        record[5] = '\x12';
        record[8] = '\x34';
        bench.dispatch(EventType::SLIDE_IMAGE, record);
    }

    HandlerTestBench bench;
};

TEST_F(ContentHandlersTest, AllocationPassesItsEntryNumberAndSupersederToTheViewer) {
    // Entry 3 with a last argument of 7: the content's expiry reads back as 7.
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(5, 2), 3, 7);
    ASSERT_NE(bench.viewer.content(5), nullptr);
    EXPECT_EQ(bench.viewer.content(5)->kind, 2);
    EXPECT_EQ(bench.viewer.content(5)->expiry, 7u);

    // Expiry runs with the allocating entry's own number: entry 6 keeps content 5, entry 7 ends it.
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(6, 1), 6, 0);
    EXPECT_NE(bench.viewer.getWhiteboard(5), nullptr);
    // Content id 0x8001 (32769) and the unusual kind 200 are both accepted as given.
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(0x8001, 200), 7,
                   0);
    EXPECT_EQ(bench.viewer.content(5), nullptr);
    EXPECT_TRUE(bench.log.contains("Viewer::deallocateContent : content id = 5"));
    ASSERT_NE(bench.viewer.content(0x8001), nullptr);
    EXPECT_EQ(bench.viewer.content(0x8001)->kind, 200);
    // Content 6 was allocated with 0 as the last argument, so its expiry stays 0.
    EXPECT_EQ(bench.viewer.content(6)->expiry, 0u);
}

TEST_F(ContentHandlersTest, ShowAndDeallocateReachTheViewerWithTheirLines) {
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(0x8001, 2));
    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(0x8001));
    EXPECT_EQ(bench.viewer.currentContent(), 0x8001);
    EXPECT_EQ(bench.viewer.currentWidget(), bench.viewer.getWhiteboard(0x8001)->widget());
    // The log prints the id in decimal; the doubled space before "=" is part of the matched text.
    EXPECT_TRUE(bench.log.contains("Viewer::showContent : content id  = 32769"));

    bench.dispatch(EventType::CONTENT_DEALLOCATE, EventRecordEncoder::contentDeallocate(0x8001));
    EXPECT_EQ(bench.viewer.content(0x8001), nullptr);
    EXPECT_TRUE(bench.log.contains("Viewer::deallocateContent : content id = 32769"));
}

TEST_F(ContentHandlersTest, AllocatingALiveIdReleasesTheEarlierContentFirst) {
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 1));
    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    // Records the viewer's count so that the re-shown content can be checked for not adding to it.
    const int pages = bench.viewer.count();
    // Reallocating id 1 as kind 2 first deallocates the kind-1 content, whose app-share manager
    // disappears, and then creates a whiteboard under the same id.
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 2), 2);
    EXPECT_TRUE(bench.log.contains("Viewer::deallocateContent : content id = 1"));
    EXPECT_EQ(bench.viewer.getAppShareManager(1), nullptr);
    EXPECT_NE(bench.viewer.getWhiteboard(1), nullptr);
    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    EXPECT_EQ(bench.viewer.count(), pages);
}

TEST_F(ContentHandlersTest, SlidesAreShownFromTheirImageBlocks) {
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 0));
    describeDeck();
    const SlideDeck* deck = bench.viewer.slideDeck(10);
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(deck->slideCount, 2);
    EXPECT_EQ(deck->images[1].encoding, 5);

    // Not current: the slide is only recorded, and read when the content is shown.
    bench.dispatch(EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 10, 0));
    // Zero media reads: the archive is not touched until the content becomes current.
    EXPECT_EQ(bench.archive.mediaReads, 0);
    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    // Showing the content reads slide 0, so its red and blue halves appear.
    EXPECT_EQ(bench.pixelAt({10, 30}), kRed);
    EXPECT_EQ(bench.pixelAt({70, 30}), kBlue);

    bench.dispatch(EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 10, 1));
    EXPECT_EQ(bench.pixelAt({10, 30}), kYellow);
    EXPECT_EQ(bench.pixelAt({70, 30}), kYellow);
}

// Unknown contents, unknown decks and slides past a deck's end are skipped by the Viewer: nothing
// changes on screen and no slide is read.
TEST_F(ContentHandlersTest, EventsNamingWhatDoesNotExistChangeNothing) {
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 0));
    describeDeck();
    bench.dispatch(EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 10, 0));
    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    const QImage before = bench.render();
    const int reads = bench.archive.mediaReads;
    // Each case names content 99, deck 11 or slide 2 of a two-slide deck. After every dispatch,
    // the current content, content count, slide, media reads and render must all be unchanged.
    const struct {
        int type;
        QByteArray record;
    } cases[] = {
        {EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(99)},
        {EventType::CONTENT_DEALLOCATE, EventRecordEncoder::contentDeallocate(99)},
        {EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(99, 10, 1)},
        {EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 11, 0)},
        {EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 10, 2)},
        {EventType::SLIDE_IMAGE, EventRecordEncoder::slideImage(11, 0, 5, 0, 10)},
        {EventType::SLIDE_IMAGE, EventRecordEncoder::slideImage(10, 2, 5, 0, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EventType::name(c.type));
        bench.dispatch(c.type, c.record);
        EXPECT_EQ(bench.viewer.currentContent(), 1);
        EXPECT_EQ(bench.viewer.contentCount(), 1u);
        EXPECT_EQ(bench.viewer.content(1)->slide, 0);
        EXPECT_EQ(bench.viewer.slideDeck(11), nullptr);
        EXPECT_EQ(bench.archive.mediaReads, reads);
        EXPECT_EQ(bench.render(), before);
    }
    // The image record for slide 2 did not overwrite slide 0's encoding 1.
    EXPECT_EQ(bench.viewer.slideDeck(10)->images[0].encoding, 1);
}

TEST_F(ContentHandlersTest, TheTwoSlideEventsWithoutAnEffectChangeNothing) {
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 0));
    describeDeck();
    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    bench.dispatch(EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 10, 0));
    const QImage before = bench.render();
    // The log is cleared so that only lines from the three dispatches below are checked.
    bench.log.clear();
    bench.dispatch(EventType::SLIDES_10, EventRecordEncoder::slides10(10));
    bench.dispatch(EventType::SLIDES_12, EventRecordEncoder::slides12(1, 1));
    // A one-byte record must neither throw nor log, since an uncaught exception here would fail
    // the test.
    bench.dispatch(EventType::SLIDES_12, QByteArray(1, '\x01'));
    EXPECT_EQ(bench.render(), before);
    EXPECT_TRUE(bench.log.lines().isEmpty());
    EXPECT_EQ(bench.viewer.slideDeck(10)->slideCount, 2);
}

TEST_F(ContentHandlersTest, ADeckRecordTheReaderRejectsRaisesAndAddsNoDeck) {
    struct Case {
        const char* what;
        QByteArray record;
        const char* message;
    };
    QByteArray unterminated = EventRecordEncoder::slideDeck(11, 1, "Deck", "", {"one"});
    // Keeps only the first 6 bytes, so the title has no terminating NUL and the reader indexes
    // past the buffer's end.
    unterminated.chop(unterminated.size() - 6);
    const Case cases[] = {
        {"no slides", EventRecordEncoder::slideDeck(11, 0, "Deck", "", {}),
         "StringList must have at least 1 string"},
        {"a title without its NUL", unterminated,
         "DataBuffer::operator [index] : index out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The exact exception text is compared, and no deck 11 may be left behind.
        EXPECT_THAT([&] { bench.dispatch(EventType::SLIDE_DECK, c.record); },
                    ThrowsMessage<std::runtime_error>(StrEq(c.message)));
        EXPECT_EQ(bench.viewer.slideDeck(11), nullptr);
    }
}

// Every record cut one byte short of its fixed fields raises the reader's error before the
// Viewer is called; the sanitizer build shows that nothing is read past the record.
TEST_F(ContentHandlersTest, RecordsShorterThanTheirFieldsRaiseBeforeAnythingChanges) {
    // Content 1 is a whiteboard, so each case can check that no annotation was added to it.
    bench.dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 2));
    const struct {
        int type;
        QByteArray record;
    } cases[] = {
        {EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(2, 2)},
        {EventType::CONTENT_DEALLOCATE, EventRecordEncoder::contentDeallocate(1)},
        {EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1)},
        {EventType::SLIDE_DECK, EventRecordEncoder::slideDeck(3, 1, "", "", {})},
        {EventType::SLIDE_IMAGE, EventRecordEncoder::slideImage(3, 0, 1, 0, 4)},
        {EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 3, 0)},
        {EventType::APPSHARE_RESET, EventRecordEncoder::appShareReset(1)},
        {EventType::APPSHARE_FRAME, EventRecordEncoder::appShareFrame(1, 1, 0, 4)},
        {EventType::APPSHARE_UPDATE, EventRecordEncoder::appShareUpdate(1, 0, {})},
        {EventType::APPSHARE_PALETTE, EventRecordEncoder::appSharePalette(1, 0)},
        {EventType::APPSHARE_POINTER, EventRecordEncoder::appSharePointer(1, 1, 1, 0)},
        {EventType::ANNOTATION_IMAGE,
         EventRecordEncoder::annotationImage(1, 1, 2, 5, 0, 0, 1, 1, 0, 4)},
        {EventType::ANNOTATION_SHAPE,
         EventRecordEncoder::annotationShape(1, 1, 2, 2, 0, 0, 9, 9, 1, Qt::red, Qt::red, 0, 0)},
        {EventType::ANNOTATION_TEXT,
         EventRecordEncoder::annotationText(1, 1, 2, 0, 0, Qt::red, 12, 0, "", "", "x")},
        {EventType::ANNOTATION_MOVE, EventRecordEncoder::annotationMove(1, 1, 2, 0, 0, 5, 5)},
        {EventType::ANNOTATION_CANVAS_SIZE, EventRecordEncoder::annotationCanvasSize(1, 50, 50)},
        {EventType::ANNOTATION_DELETE, EventRecordEncoder::annotationDelete(1, 1)},
        {EventType::ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EventType::name(c.type));
        // Two cuts per record: empty, and one byte short of the full encoding.
        for (const qsizetype length : {qsizetype(0), c.record.size() - 1}) {
            // Taken again before each attempt, so a change from either cut is caught on its own.
            const std::size_t contents = bench.viewer.contentCount();
            EXPECT_THROW(bench.dispatch(c.type, c.record.left(length)), std::runtime_error);
            EXPECT_EQ(bench.viewer.contentCount(), contents);
            EXPECT_EQ(bench.viewer.slideDeck(3), nullptr);
            EXPECT_EQ(bench.viewer.getWhiteboard(1)->annotationCount(), 0u);
            EXPECT_EQ(bench.archive.mediaReads, 0);
        }
    }
}

// Shows the field list of a handler of content-show events.
class InspectedShowHandler : public EventHandler_CONTENT_SHOW {
public:
    using EventHandler_CONTENT_SHOW::EventHandler_CONTENT_SHOW;
    // Exposes the handler's protected field list so it can be read after a dispatch.
    EventDataFieldList& fields() { return m_fields; }
};

TEST_F(ContentHandlersTest, AHandlerHoldsNoRecordAfterItsDispatch) {
    InspectedShowHandler show(&bench.viewer);
    // Dispatches of content-show events now reach this instance, whose fields can then be
    // inspected.
    bench.router.registerHandler(EventType::CONTENT_SHOW, &show);
    unsigned short contentId = 0;
    const auto readAfterDispatch = [&] {
        show.fields().getUint(ContentShowField::ContentId, contentId);
    };

    bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(4));
    // After a successful dispatch, the field list holds no fields, so reading ContentId is out of
    // bounds.
    EXPECT_THAT(readAfterDispatch, ThrowsMessage<std::runtime_error>(
                                       StrEq("getRawFieldData(): fieldId out of bounds.")));
    // The same holds after a dispatch that throws on a one-byte record.
    EXPECT_THROW(bench.dispatch(EventType::CONTENT_SHOW, QByteArray(1, '\0')), std::runtime_error);
    EXPECT_THAT(readAfterDispatch, ThrowsMessage<std::runtime_error>(
                                       StrEq("getRawFieldData(): fieldId out of bounds.")));
}

} // namespace
