/*
 * Tests the annotation event handlers by dispatching encoded records through a HandlerTestBench
 * and checking the whiteboard's annotation table, the rendered pixels, the log lines and the count
 * of media reads. SetUp allocates four contents, sizes the whiteboard's canvas and shows it, then
 * clears the log so each test sees only its own lines. Image records and polyline shapes refer to
 * bytes added to the bench's archive, so the helpers that build them add media as a side effect
 * and put the returned offset and the block size into the record. Every check on screen goes
 * through bench.pixelAt on the shown whiteboard.
 */
#include "EventRecordEncoder.h"
#include "HandlerTestBench.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"
#include "TestPictures.h"

#include "events/EventHandler_ANNOTATION.h"
#include "events/EventType.h"
#include "viewer/CanvasImageItem.h"
#include "viewer/CanvasPolylineItem.h"
#include "viewer/ContentWhiteboard.h"

#include <QGraphicsSimpleTextItem>

#include <gtest/gtest.h>

namespace {

using TestPictures::filled;
using TestPictures::png;

constexpr quint16 kWhiteboard = 2;
constexpr quint16 kSlides = 4;
constexpr quint16 kScreen = 3;
constexpr quint16 kPaused = 5;
// Never allocated in SetUp, so every event for it finds no content.
constexpr quint16 kUnknown = 99;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;

// The extra point data: two bytes not read, then x and y of each point.
QByteArray extraPoints(std::initializer_list<QPoint> points) {
    // The skipped prefix is filled with 0x7F rather than zero, so it cannot pass for a point at
    // the origin; a buffer for n points is 2 + 4n bytes, 6 for one point.
    QByteArray bytes(2, '\x7F');
    for (const QPoint& point : points) {
        // Each coordinate goes out as two big-endian bytes; the cast to quint16 turns a negative
        // coordinate into its two's-complement pattern.
        bytes += RecordingWriter::bigEndian(static_cast<quint16>(point.x()), 2);
        bytes += RecordingWriter::bigEndian(static_cast<quint16>(point.y()), 2);
    }
    return bytes;
}

// A whiteboard of 200 x 100 on screen, and a slide page, a shared screen and a pause page.
class AnnotationHandlersTest : public testing::Test {
protected:
    void SetUp() override {
        // The order matters: contents must exist before the canvas size can reach the whiteboard,
        // and it must be shown before pixels can be read from the screen.
        bench.dispatch(EventType::CONTENT_ALLOCATE,
                       EventRecordEncoder::contentAllocate(kWhiteboard, 2));
        bench.dispatch(EventType::CONTENT_ALLOCATE,
                       EventRecordEncoder::contentAllocate(kSlides, 0));
        bench.dispatch(EventType::CONTENT_ALLOCATE,
                       EventRecordEncoder::contentAllocate(kScreen, 1));
        bench.dispatch(EventType::CONTENT_ALLOCATE,
                       EventRecordEncoder::contentAllocate(kPaused, 5));
        bench.dispatch(EventType::ANNOTATION_CANVAS_SIZE,
                       EventRecordEncoder::annotationCanvasSize(kWhiteboard, 200, 100));
        bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(kWhiteboard));
        // SetUp's own dispatches log lines too; clearing here keeps them out of every test's log
        // checks.
        bench.log.clear();
    }

    // z is fixed at 2 and the size at 10 x 10; each call adds block to the archive once more, so
    // calling it also adds to the media held.
    QByteArray image(quint16 cID, quint16 aID, int encoding, qint16 x, qint16 y,
                     const QByteArray& block) {
        return EventRecordEncoder::annotationImage(cID, aID, 2, static_cast<quint8>(encoding), x, y,
                                                   10, 10, bench.archive.addMedia(block),
                                                   static_cast<quint32>(block.size()));
    }

    // Shape code 2 with pen width 1, the same colour for pen and fill, and offset and size 0 so no
    // extra points are read.
    QByteArray filledRect(quint16 cID, quint16 aID, qint16 x1, qint16 y1, qint16 x2, qint16 y2,
                          QRgb colour) {
        return EventRecordEncoder::annotationShape(cID, aID, 2, 2, x1, y1, x2, y2, 1,
                                                   QColor(colour), QColor(colour), 0, 0);
    }

    QByteArray polyline(quint16 aID, unsigned offset, unsigned size) {
        // Shape code 0 from (10, 10) to (60, 10) with pen width 3; offset and size say where its
        // extra points lie in the archive.
        return EventRecordEncoder::annotationShape(kWhiteboard, aID, 2, 0, 10, 10, 60, 10, 3,
                                                   Qt::red, Qt::white, offset, size);
    }

    ContentWhiteboard* whiteboard() { return bench.viewer.getWhiteboard(kWhiteboard); }

    HandlerTestBench bench;
};

TEST_F(AnnotationHandlersTest, AnnotationsAreAddedMovedDeletedAndClearedOnScreen) {
    // Sampled before anything is drawn, at a point none of this test's annotations covers, so
    // later checks can tell an emptied spot.
    const QRgb background = bench.pixelAt({150, 80});
    bench.dispatch(EventType::ANNOTATION_SHAPE, filledRect(kWhiteboard, 1, -1, -1, 9, 9, kRed));
    bench.dispatch(EventType::ANNOTATION_IMAGE,
                   image(kWhiteboard, 2, 5, 50, 50, png(filled(10, 10, kBlue))));
    bench.dispatch(EventType::ANNOTATION_TEXT,
                   EventRecordEncoder::annotationText(kWhiteboard, 3, 2, 100, 0, Qt::black, 20, 0,
                                                      "Family", "Fixed", "text"));
    EXPECT_EQ(whiteboard()->canvasSize(), QSize(200, 100));
    EXPECT_EQ(whiteboard()->annotationCount(), 3u);
    EXPECT_EQ(bench.pixelAt({0, 0}), kRed); // from (-1, -1)
    EXPECT_EQ(bench.pixelAt({55, 55}), kBlue);
    EXPECT_EQ(whiteboard()->annotation(2)->type, unsigned(ITEM_IMAGE));
    EXPECT_EQ(whiteboard()->annotation(3)->type, unsigned(ITEM_TEXT));

    // The image is placed at (150, 20) with size 20 x 20, so (165, 35) lies inside it and (55, 55)
    // is left bare; with z flag 0 the move also puts it at the bottom of the stack.
    bench.dispatch(EventType::ANNOTATION_MOVE,
                   EventRecordEncoder::annotationMove(kWhiteboard, 2, 0, 150, 20, 20, 20));
    EXPECT_EQ(bench.pixelAt({55, 55}), background);
    EXPECT_EQ(bench.pixelAt({165, 35}), kBlue);
    EXPECT_EQ(whiteboard()->bottomItem(), whiteboard()->annotation(2));

    bench.dispatch(EventType::ANNOTATION_DELETE,
                   EventRecordEncoder::annotationDelete(kWhiteboard, 1));
    EXPECT_EQ(whiteboard()->annotation(1), nullptr);
    EXPECT_EQ(bench.pixelAt({0, 0}), background);

    bench.dispatch(EventType::ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(kWhiteboard));
    EXPECT_EQ(whiteboard()->annotationCount(), 0u);
    EXPECT_EQ(bench.pixelAt({165, 35}), background);
    // A clear reaches the page through its clearAll call, which the log records.
    EXPECT_TRUE(bench.log.contains("clearAll"));
}

// The shape byte is not the annotation's kind: shapes with the codes of pictures and texts are
// rectangle outlines, and a move restacks them without moving them.
TEST_F(AnnotationHandlersTest, ShapesWithThePictureAndTextCodesAreNeverMoved) {
    // Sampled before the loop, while the whiteboard is still empty.
    const QRgb background = bench.pixelAt({150, 80});
    for (quint8 shape : {quint8(ITEM_IMAGE), quint8(ITEM_TEXT)}) {
        SCOPED_TRACE(int(shape));
        // An outline from (10, 10) to (40, 30) with pen width 0: (10, 10) and (25, 10) lie on its
        // top edge and (25, 20) inside it, so only the edge may be red.
        bench.dispatch(EventType::ANNOTATION_SHAPE,
                       EventRecordEncoder::annotationShape(kWhiteboard, 1, 2, shape, 10, 10, 40, 30,
                                                           0, QColor(kRed), QColor(kBlue), 0, 0));
        // A second annotation gives the restacking something to go below.
        bench.dispatch(EventType::ANNOTATION_SHAPE, filledRect(kWhiteboard, 2, 0, 0, 4, 4, kBlue));
        // Every z flag value tried asks to move annotation 1 to (150, 60); none may take it there,
        // and after the last the annotation must be at the bottom.
        for (quint8 zFlag : {0, 2, 4, 6, 8}) {
            bench.dispatch(EventType::ANNOTATION_MOVE, EventRecordEncoder::annotationMove(
                                                           kWhiteboard, 1, zFlag, 150, 60, 20, 20));
        }
        EXPECT_EQ(bench.pixelAt({10, 10}), kRed);
        EXPECT_EQ(bench.pixelAt({25, 10}), kRed);
        EXPECT_EQ(bench.pixelAt({25, 20}), background) << "an outline";
        EXPECT_EQ(bench.pixelAt({150, 60}), background);
        EXPECT_EQ(whiteboard()->annotation(1)->type, unsigned(shape));
        EXPECT_EQ(whiteboard()->bottomItem(), whiteboard()->annotation(1)) << "restacked";
        // Clearing lets the next round reuse ids 1 and 2 on an empty whiteboard.
        bench.dispatch(EventType::ANNOTATION_CLEAR,
                       EventRecordEncoder::annotationClear(kWhiteboard));
    }
}

TEST_F(AnnotationHandlersTest, SlidePagesTakeAnnotationsOtherPagesDropThem) {
    const struct {
        quint16 cID;
        bool takes;
    } contents[] = {{kSlides, true}, {kScreen, false}, {kPaused, false}, {kUnknown, false}};
    for (const auto& c : contents) {
        SCOPED_TRACE(c.cID);
        // Taken per case because reads add up across rounds; a content that takes the image reads
        // its block exactly once.
        const int reads = bench.archive.mediaReads;
        bench.dispatch(EventType::ANNOTATION_CANVAS_SIZE,
                       EventRecordEncoder::annotationCanvasSize(c.cID, 300, 300));
        bench.dispatch(EventType::ANNOTATION_SHAPE, filledRect(c.cID, 10, 0, 0, 5, 5, kRed));
        bench.dispatch(EventType::ANNOTATION_IMAGE,
                       image(c.cID, 11, 5, 0, 0, png(filled(4, 4, kBlue))));
        // Only the slide page hands out a whiteboard; for the screen, the pause page and the
        // unknown id the lookup gives null and the image's block is never read.
        ContentWhiteboard* target = bench.viewer.getWhiteboard(c.cID);
        EXPECT_EQ(target != nullptr, c.takes);
        if (target != nullptr) {
            EXPECT_EQ(target->annotationCount(), 2u);
            EXPECT_EQ(target->canvasSize(), QSize(300, 300));
            EXPECT_EQ(bench.archive.mediaReads, reads + 1);
        } else {
            EXPECT_EQ(bench.archive.mediaReads, reads);
        }
    }
    // The pause page's object is a ContentWhiteboard, yet getWhiteboard gave null for it above,
    // and its count shows the dropped shape and image were never added to it.
    const auto* pause =
        dynamic_cast<ContentWhiteboard*>(bench.viewer.content(kPaused)->object.get());
    EXPECT_EQ(pause->annotationCount(), 3u) << "the pause sign only";
}

// Each handler writes its line before it looks the content up, with record text only as an
// argument; an event for an unknown content writes the line and reads no media data.
TEST_F(AnnotationHandlersTest, LogLinesAreWrittenAlsoForDroppedEvents) {
    const struct {
        int type;
        QByteArray record;
        const char* line;
    } cases[] = {
        {EventType::ANNOTATION_IMAGE,
         EventRecordEncoder::annotationImage(kUnknown, 0x8001, 3, 5, -1, 7, 640, 480, 0, 100),
         "ANNOTATION_IMAGE: cID=99, aID=32769 z=3 pt=-1,7 size=640,480"},
        {EventType::ANNOTATION_SHAPE,
         EventRecordEncoder::annotationShape(kUnknown, 4, 200, 7, -5, 6, 300, -400, 250, Qt::red,
                                             Qt::blue, 0, 6),
         "ANNOTATION_SHAPE: cID=99 aID=4 z=200 shape=7 pt1=-5,6 pt2=300,-400 pen=250"},
        {EventType::ANNOTATION_TEXT,
         EventRecordEncoder::annotationText(kUnknown, 5, 2, 1, -2, Qt::red, 200, 0, "F", "Serif",
                                            "100% %s%n %x"),
         "ANNOTATION_TEXT: cID=99, aID=5 z=2 pt=1,-2 size=200, text=100% %s%n %x"},
        {EventType::ANNOTATION_MOVE,
         EventRecordEncoder::annotationMove(kUnknown, 6, 8, 10, 20, -30, -40),
         "ANNOTATION_MOVE: cID=99, aID=6 z=8 pt=10,20 size=-30,-40"},
        {EventType::ANNOTATION_DELETE, EventRecordEncoder::annotationDelete(kUnknown, 0xFFFF),
         "ANNOTATION_DELETE: cID=99 aID=65535"},
        {EventType::ANNOTATION_CANVAS_SIZE,
         EventRecordEncoder::annotationCanvasSize(kUnknown, 5, 5), nullptr},
        {EventType::ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(kUnknown), nullptr},
    };
    // Media the image case's range could read if its handler tried; the final read count of 0
    // shows no handler went as far as the archive.
    bench.archive.addMedia(QByteArray(200, '\0'));
    for (const auto& c : cases) {
        SCOPED_TRACE(EventType::name(c.type));
        bench.log.clear();
        bench.dispatch(c.type, c.record);
        // A null line in the table means the log must stay empty for that event.
        const QStringList expected = c.line != nullptr ? QStringList{c.line} : QStringList{};
        EXPECT_EQ(bench.log.lines(), expected);
    }
    EXPECT_EQ(bench.archive.mediaReads, 0);
}

TEST_F(AnnotationHandlersTest, ExtraPointsComeOnlyFromTheBytesThatArrived) {
    // One point at (60, 60), 6 bytes; with it the polyline runs (10, 10), (60, 10), (60, 60).
    const QByteArray corner = extraPoints({{60, 60}});
    const unsigned cornerAt = bench.archive.addMedia(corner);
    const struct {
        const char* what;
        unsigned offset;
        unsigned size;
        int deliverAtMost;
        int points;
        int reads;
    } cases[] = {
        {"no extra data", cornerAt, 0, -1, 2, 0},
        {"one extra point", cornerAt, 6, -1, 3, 1},
        {"a range the recording does not hold", 1u << 20, 6, -1, 2, 1},
        {"four of six bytes delivered", cornerAt, 6, 4, 2, 1},
        {"a size that is no multiple of four plus two", cornerAt, 5, -1, 2, 1},
    };
    quint16 aID = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case so each row's read count stands alone; deliverAtMost stays set until the
        // next row replaces it.
        bench.archive.mediaReads = 0;
        bench.archive.deliverAtMost = c.deliverAtMost;
        bench.dispatch(EventType::ANNOTATION_SHAPE, polyline(aID, c.offset, c.size));
        ASSERT_NE(whiteboard()->annotation(aID), nullptr);
        const auto* item =
            qgraphicsitem_cast<const CanvasPolylineItem*>(whiteboard()->annotation(aID)->item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->points().size(), c.points);
        EXPECT_EQ(bench.archive.mediaReads, c.reads);
        // The third point adds a segment from (60, 10) down to (60, 60), which passes (60, 40);
        // without it that pixel stays bare.
        EXPECT_EQ(bench.pixelAt({60, 40}) == kRed, c.points == 3);
        // Deleting each polyline keeps the next one alone on the page, and a fresh aID keeps the
        // annotations apart.
        bench.dispatch(EventType::ANNOTATION_DELETE,
                       EventRecordEncoder::annotationDelete(kWhiteboard, aID));
        ++aID;
    }
}

TEST_F(AnnotationHandlersTest, ImageBlocksThatDoNotDecodeAddNothing) {
    const struct {
        const char* what;
        QByteArray record;
    } cases[] = {
        {"a range the recording does not hold",
         EventRecordEncoder::annotationImage(kWhiteboard, 1, 2, 5, 0, 0, 10, 10, 1u << 20, 50)},
        {"size 0", EventRecordEncoder::annotationImage(kWhiteboard, 1, 2, 5, 0, 0, 10, 10, 0, 0)},
        {"a 3-byte RAW8 block", image(kWhiteboard, 1, 1, 0, 0, QByteArray::fromHex("00FFFF"))},
        {"a RAW8 header of 65535 x 65535",
         image(kWhiteboard, 1, 1, 0, 0, QByteArray::fromHex("FFFFFFFF") + "xyz")},
        {"a PNG that does not decode", image(kWhiteboard, 1, 5, 0, 0, QByteArray("\x89PNG..."))},
        {"an unknown encoding", image(kWhiteboard, 1, 77, 0, 0, png(filled(4, 4, kRed)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bench.dispatch(EventType::ANNOTATION_IMAGE, c.record);
        // Every case uses aID 1 and each must fail, so the count stays 0 after all of them rather
        // than growing or being replaced.
        EXPECT_EQ(whiteboard()->annotationCount(), 0u);
    }

    // A paletted block gets the default palette of a new image: index 7 is red.
    const QByteArray raw8 =
        ImageBlockEncoder::raw(1, ImageBlockEncoder::PixelGrid::filled(6, 4, 7));
    // Encoding 1 is the RAW8 of the cases above; the 6 x 4 block at (20, 30) covers (22, 31).
    bench.dispatch(EventType::ANNOTATION_IMAGE, image(kWhiteboard, 1, 1, 20, 30, raw8));
    ASSERT_EQ(whiteboard()->annotationCount(), 1u);
    const auto* item =
        qgraphicsitem_cast<const CanvasImageItem*>(whiteboard()->annotation(1)->item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(QSize(item->width(), item->height()), QSize(6, 4));
    EXPECT_EQ(bench.pixelAt({22, 31}), kRed);
}

TEST_F(AnnotationHandlersTest, TextFontFollowsTheStyleHintAndFlags) {
    // A family that does not exist makes Qt fall back to the family it picks for the hint, which
    // is what a text's font must end up with.
    const auto defaultFamily = [](QFont::StyleHint hint) {
        QFont font("No Such Family");
        font.setStyleHint(hint, QFont::PreferDefault);
        return font.defaultFamily();
    };
    const struct {
        const char* hint;
        quint8 flags;
        QFont::StyleHint family;
        bool bold, italic, underline, strikeOut;
    } cases[] = {
        {"Serif", 3, QFont::Serif, true, true, false, false},
        {"serif", 12, QFont::SansSerif, false, false, true, true},
        {"Fixed", 16, QFont::TypeWriter, false, false, false, false},
        {"Decorative", 15, QFont::Decorative, true, true, true, true},
        {"", 2, QFont::SansSerif, true, false, false, false},
    };
    quint16 aID = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hint << " flags " << int(c.flags));
        bench.dispatch(EventType::ANNOTATION_TEXT,
                       EventRecordEncoder::annotationText(kWhiteboard, aID, 2, 10, 20,
                                                          QColor(200, 100, 50), 200, c.flags,
                                                          "Courier New", c.hint, "Zz"));
        const auto* item =
            qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(whiteboard()->annotation(aID)->item);
        ASSERT_NE(item, nullptr);
        const QFont font = item->font();
        EXPECT_EQ(font.family(), defaultFamily(c.family));
        EXPECT_EQ(font.pixelSize(), 200);
        EXPECT_EQ(font.bold(), c.bold);
        // Weight must be exactly Bold or Normal, not some other weight that bold() would also
        // report.
        EXPECT_EQ(font.weight(), c.bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(font.italic(), c.italic);
        EXPECT_EQ(font.underline(), c.underline);
        EXPECT_EQ(font.strikeOut(), c.strikeOut);
        EXPECT_EQ(item->brush().color(), QColor(200, 100, 50));
        EXPECT_EQ(item->text(), "Zz");
        EXPECT_EQ(item->pos(), QPointF(10, 20));
        ++aID;
    }

    // A text in a font used before shares that font; one in any other font does not.
    const auto fontOf = [this](quint16 id) {
        return qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(
                   whiteboard()->annotation(id)->item)
            ->font();
    };
    // The first loop used ids 1 to caseCount, so case c's first text has id c + 1 and the second
    // loop's ids follow after them.
    const auto caseCount = static_cast<quint16>(std::size(cases));
    for (quint16 c = 0; c < caseCount; ++c) {
        SCOPED_TRACE(c);
        bench.dispatch(EventType::ANNOTATION_TEXT,
                       EventRecordEncoder::annotationText(kWhiteboard, aID, 2, 30, 40, Qt::black,
                                                          200, cases[c].flags, "Courier New",
                                                          cases[c].hint, "again"));
        for (quint16 first = 1; first <= caseCount; ++first) {
            // isCopyOf holds only for fonts that share their data, so a font rebuilt with equal
            // settings would fail here; the new text must share only the font of its own case.
            EXPECT_EQ(fontOf(aID).isCopyOf(fontOf(first)), first == c + 1) << first;
        }
        ++aID;
    }
}

} // namespace
