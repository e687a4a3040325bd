/*
 * Builds the scripted conference recording that the header describes. Each section function below
 * appends its events to a Script in rising time, encoding pictures and point lists on the way and
 * storing their bytes in the writer as media whose offsets go into the records. write() runs the
 * sections in a fixed order, then copies the events to the writer in the order they were added, so
 * that order is their order in the recording. Two content allocations are kept by index and later
 * marked as superseded by one event, which is how those contents expire.
 */
#include "ConferenceRecording.h"

#include "EventRecordEncoder.h"
#include "ImageBlockEncoder.h"
#include "RecordingCodes.h"
#include "TestPictures.h"

#include <QImage>

#include <cmath>
#include <vector>

namespace ConferenceRecording {

namespace {

using namespace RecordingCodes;

// Default palette indices and RGB555 words of the colours used.
constexpr unsigned kIndexRed = 7;
constexpr unsigned kIndexGreen = 56;
constexpr unsigned kIndexBlue = 192;
constexpr unsigned kIndexWhite = 255;
constexpr unsigned k555Red = 0x7C00;
constexpr unsigned k555Green = 0x03E0;
constexpr unsigned k555Blue = 0x001F;
constexpr unsigned k555White = 0x7FFF;
constexpr unsigned k555Black = 0x0000;

// The events in order; an event may name a later one that supersedes it.
class Script {
public:
    explicit Script(RecordingWriter& writer) : m_writer(writer) {}

    // Returns the new event's index. Because write keeps the order of adding, this index is also
    // the event's position among the written events, and supersede takes these indices.
    int add(double time, unsigned type, const QByteArray& record) {
        m_events.push_back({time, type, record, -1});
        return static_cast<int>(m_events.size() - 1);
    }
    // by must be an index returned by add. The link is only written out when write runs, so it may
    // be set after later events were added.
    void supersede(int event, int by) { m_events[event].supersededBy = by; }
    // Stores the bytes in the writer at once and returns the value that the records carry as the
    // media offset.
    unsigned media(const QByteArray& bytes) { return m_writer.addMedia(bytes); }

    // Events go out unsorted, in the order of add, so the sections must add them in rising time.
    // An event without a superseder is written with 0.
    void write() {
        for (const Event& event : m_events) {
            m_writer.addEvent(event.time, event.type, event.record,
                              event.supersededBy < 0 ? 0
                                                     : static_cast<unsigned>(event.supersededBy));
        }
    }

private:
    struct Event {
        double time;
        unsigned type;
        QByteArray record;
        // -1 while nothing supersedes the event.
        int supersededBy;
    };

    RecordingWriter& m_writer;
    std::vector<Event> m_events;
};

// Fills the grid row by row, so values[y * width + x] holds value(x, y); a 320 x 240 slide gives
// 76800 values.
ImageBlockEncoder::PixelGrid grid(int width, int height, unsigned (*value)(int x, int y)) {
    ImageBlockEncoder::PixelGrid pixels{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.values.push_back(value(x, y));
        }
    }
    return pixels;
}

using TestPictures::encoded;
using TestPictures::filled;

// The quality the PNG and JPEG pictures are written at.
constexpr int kBestQuality = 100;

// The two unread bytes, then each point as big-endian signed 16-bit x and y.
QByteArray extraPoints(const std::vector<QPoint>& points) {
    // With three points the block is 2 + 3 * 4 = 14 bytes. A negative coordinate is cast to its
    // 16-bit two's complement, which reads back as the same signed value.
    QByteArray bytes(2, '\0');
    for (const QPoint& point : points) {
        bytes += RecordingWriter::bigEndian(static_cast<quint16>(point.x()), 2);
        bytes += RecordingWriter::bigEndian(static_cast<quint16>(point.y()), 2);
    }
    return bytes;
}

// A five-pointed star drawn in one stroke: its centre is enclosed twice.
std::vector<QPoint> star(QPoint centre) {
    std::vector<QPoint> points;
    for (int k = 0; k < 5; ++k) {
        // Angles step by 144 degrees, every second corner of a pentagon, so joining the five
        // points in order draws the pentagram. k = 0 lies straight above the centre: for (60, 230)
        // and radius 40 it gives (60, 190). k = 1 gives (84, 262), since 40 sin 144° rounds to 24
        // and 40 cos 144° to -32.
        const double angle = 2.0 * M_PI * (2 * k) / 5.0;
        points.emplace_back(
            centre.x() + static_cast<int>(std::lround(kStarRadius * std::sin(angle))),
            centre.y() - static_cast<int>(std::lround(kStarRadius * std::cos(angle))));
    }
    return points;
}

QByteArray shape(Script& script, quint16 cID, quint16 aID, quint8 zFlag, quint8 kind, QPoint p1,
                 QPoint p2, quint8 pen, QRgb penColour, QRgb fill,
                 const std::vector<QPoint>& extra = {}) {
    // Without extra points no media is stored, and the record carries offset 0 and size 0.
    unsigned offset = 0;
    unsigned size = 0;
    if (!extra.empty()) {
        const QByteArray bytes = extraPoints(extra);
        offset = script.media(bytes);
        size = static_cast<unsigned>(bytes.size());
    }
    return EventRecordEncoder::annotationShape(
        cID, aID, zFlag, kind, static_cast<qint16>(p1.x()), static_cast<qint16>(p1.y()),
        static_cast<qint16>(p2.x()), static_cast<qint16>(p2.y()), pen, QColor(penColour),
        QColor(fill), offset, size);
}

QByteArray starShape(Script& script, quint16 aID, quint8 kind, QPoint centre, QRgb fill) {
    const std::vector<QPoint> points = star(centre);
    // The first two corners become p1 and p2, and the other three go to media. The outline and the
    // fill share one colour, at pen width 1.
    return shape(script, kWhiteboard, aID, kTop, kind, points[0], points[1], 1, fill, fill,
                 {points[2], points[3], points[4]});
}

// This helper and the two below store the encoded block as media first, then put its offset and
// byte size in the record.
QByteArray slideImage(Script& script, quint16 deck, quint16 slide, quint8 encoding,
                      const QByteArray& block) {
    return EventRecordEncoder::slideImage(deck, slide, encoding, script.media(block),
                                          static_cast<quint32>(block.size()), "ignored");
}

QByteArray frame(Script& script, quint16 contentId, quint8 encoding, const QByteArray& block) {
    return EventRecordEncoder::appShareFrame(contentId, encoding, script.media(block),
                                             static_cast<quint32>(block.size()));
}

QByteArray updateRect(Script& script, quint8 encoding, quint16 x, quint16 y,
                      const QByteArray& block) {
    return EventRecordEncoder::updateRectangle(encoding, x, y, script.media(block),
                                               static_cast<quint32>(block.size()));
}

// Allocates every content at time 0, ahead of all other events. expiring must have room for two
// indices; it receives those of the kWhiteboard2 and kScreen2 allocations, for
// showOtherPagesAndExpire to supersede.
void allocateContents(Script& s, int* expiring) {
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kSlides, SLIDES));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kWhiteboard, WHITEBOARD));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kScreen, APPSHARE));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kSlides2, SLIDES));
    expiring[0] =
        s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kWhiteboard2, WHITEBOARD));
    expiring[1] =
        s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kScreen2, APPSHARE));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kWelcome, WELCOME));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kWelcome2, WELCOME));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kCoBrowsing, COBROWSING));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kCoBrowsing2, COBROWSING));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kPaused, PAUSED));
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kPaused2, PAUSED));
}

void describeDecks(Script& s) {
    s.add(0.5, SLIDE_DECK,
          EventRecordEncoder::slideDeck(kDeckA, 3, "Deck A", "", {"one", "two", "three"}));
    s.add(0.5, SLIDE_DECK, EventRecordEncoder::slideDeck(kDeckB, 2, "Deck B", "sub", {"", ""}));
    // Default palette indices: columns 0 to 159 are red and 160 to 319 are blue.
    const auto halves = [](int x, int) { return x < kSlideWidth / 2 ? kIndexRed : kIndexBlue; };
    s.add(0.5, SLIDE_IMAGE,
          slideImage(s, kDeckA, 0, RAW8,
                     ImageBlockEncoder::raw(RAW8, grid(kSlideWidth, kSlideHeight, halves))));
    QImage withSquare = filled(kSlideWidth, kSlideHeight, kYellow);
    // Black over x and y 100 to 139, which is the 40 x 40 square.
    for (int y = 100; y < 140; ++y) {
        for (int x = 100; x < 140; ++x) {
            withSquare.setPixel(x, y, kBlack);
        }
    }
    s.add(0.5, SLIDE_IMAGE,
          slideImage(s, kDeckA, 1, PNG, encoded(withSquare, "PNG", kBestQuality)));
    // RGB555 words: rows 0 to 119 are green and 120 to 239 are white.
    const auto topGreen = [](int, int y) { return y < kSlideHeight / 2 ? k555Green : k555White; };
    s.add(0.5, SLIDE_IMAGE,
          slideImage(
              s, kDeckA, 2, TILES16,
              ImageBlockEncoder::encodeTiles(TILES16, grid(kSlideWidth, kSlideHeight, topGreen))));
    s.add(0.5, SLIDE_IMAGE,
          slideImage(s, kDeckB, 0, JPEG,
                     encoded(filled(kSlideWidth, kSlideHeight, kCyan), "JPEG", kBestQuality)));
    // A white 320 x 240 block with one green 100 x 60 rectangle at (50, 50).
    s.add(0.5, SLIDE_IMAGE,
          slideImage(s, kDeckB, 1, RECTS8,
                     ImageBlockEncoder::rects(RECTS8, kSlideWidth, kSlideHeight, kIndexWhite,
                                              {{50, 50, 100, 60, kIndexGreen}})));
    s.add(0.5, SLIDES_10, EventRecordEncoder::slides10(77));
    s.add(0.5, SLIDES_12, EventRecordEncoder::slides12(1, 2));
}

void showSlides(Script& s) {
    // The slide is chosen before the content is shown. Both happen at time 1, and the order of
    // adding keeps them in that order.
    s.add(1, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides, kDeckA, 0));
    s.add(1, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides));
    // Drawn at time 2, before checkpoint kFirstSlideShown at 3. kSlideAnnotationPoint (40, 200)
    // lies inside (20, 180)-(59, 219).
    s.add(2, ANNOTATION_SHAPE,
          shape(s, kSlides, 1, kTop, FILLED_RECT, {20, 180}, {59, 219}, 1, kMagenta, kMagenta));
    // Each later slide has a checkpoint one second after it: 5 then 6, 7 then 8, 9 then 10, and 11
    // then 12.
    s.add(5, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides, kDeckA, 1));
    s.add(7, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides, kDeckA, 2));
    s.add(9, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides2, kDeckB, 0));
    s.add(9, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides2));
    s.add(11, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides2, kDeckB, 1));
}

void shareScreen(Script& s) {
    s.add(13, APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen));
    // The screen starts with a type-0 palette, so its RAW8 frame at 13.5 takes the default
    // colours: red left of x 200 and blue from it, seen at checkpoint 15.
    s.add(13, APPSHARE_PALETTE, EventRecordEncoder::appSharePalette(kScreen, 0));
    const auto halves = [](int x, int) { return x < kScreenWidth / 2 ? kIndexRed : kIndexBlue; };
    s.add(13.5, APPSHARE_FRAME,
          frame(s, kScreen, RAW8,
                ImageBlockEncoder::raw(RAW8, grid(kScreenWidth, kScreenHeight, halves))));
    s.add(14, CONTENT_SHOW, EventRecordEncoder::contentShow(kScreen));
    s.add(14.5, APPSHARE_POINTER, EventRecordEncoder::appSharePointer(kScreen, 300, 200, 0));

    // A type-1 palette that is black except at indices 7 and 192. At 17 the same frame therefore
    // shows kPaletteColour7 on its left half and kPaletteColour192 on its right.
    std::vector<QRgb> colours(256, kBlack);
    colours[kIndexRed] = kPaletteColour7;
    colours[kIndexBlue] = kPaletteColour192;
    s.add(16, APPSHARE_PALETTE,
          EventRecordEncoder::appSharePalette(kScreen, 1, ImageBlockEncoder::palette(colours)));
    s.add(16.5, APPSHARE_POINTER, EventRecordEncoder::appSharePointer(kScreen, 50, 60, 1));

    const auto whiteOverBlack = [](int, int y) {
        return y < kScreenHeight / 2 ? k555White : k555Black;
    };
    // A full RAW16 frame replaces the indexed picture: white above y 150 and black from it.
    s.add(18, APPSHARE_FRAME,
          frame(s, kScreen, RAW16,
                ImageBlockEncoder::raw(RAW16, grid(kScreenWidth, kScreenHeight, whiteOverBlack))));
    // Both rectangles go in one update at 18.5. The first is a red 64 x 64 block at (20, 20). The
    // second is a 50 x 40 blue block at (300, 200), whose red 10 x 10 square sits at (310, 210) on
    // screen.
    const QByteArray tiles =
        ImageBlockEncoder::encodeTiles(TILES16, grid(64, 64, [](int, int) { return k555Red; }));
    const QByteArray rects =
        ImageBlockEncoder::rects(RECTS16, 50, 40, k555Blue, {{10, 10, 10, 10, k555Red}});
    // The count, 2 here and 1 at 22, matches the rectangles joined into the update. Each
    // updateRect stores its own media and records that offset, so the order in which the two
    // operands of + are evaluated changes only where the blocks lie, not what the records point
    // to.
    s.add(18.5, APPSHARE_UPDATE,
          EventRecordEncoder::appShareUpdate(kScreen, 2,
                                             updateRect(s, TILES16, 20, 20, tiles) +
                                                 updateRect(s, RECTS16, 300, 200, rects)));
    s.add(19, APPSHARE_POINTER, EventRecordEncoder::appSharePointer(kScreen, 0xFFFF, 0xFFFF, 2));
    s.add(19.2, APPSHARE_POINTER, EventRecordEncoder::appSharePointer(kScreen, 200, 250, 2));

    // The palette returns to type 0 before the TILES8 frame at 21.5, which is green with a red
    // square over x and y 100 to 199. At 22 a plain blue 60 x 40 block covers (300, 20)-(359, 59),
    // seen at 23.
    s.add(21, APPSHARE_PALETTE, EventRecordEncoder::appSharePalette(kScreen, 0));
    const auto greenWithRedSquare = [](int x, int y) {
        return x >= 100 && x < 200 && y >= 100 && y < 200 ? kIndexRed : kIndexGreen;
    };
    s.add(21.5, APPSHARE_FRAME,
          frame(s, kScreen, TILES8,
                ImageBlockEncoder::encodeTiles(
                    TILES8, grid(kScreenWidth, kScreenHeight, greenWithRedSquare))));
    s.add(22, APPSHARE_UPDATE,
          EventRecordEncoder::appShareUpdate(
              kScreen, 1,
              updateRect(s, RECTS8, 300, 20,
                         ImageBlockEncoder::rects(RECTS8, 60, 40, kIndexBlue, {}))));
    s.add(22.5, APPSHARE_POINTER, EventRecordEncoder::appSharePointer(kScreen, 380, 280, 3));

    // The second screen gets its reset, its purple 200 x 100 PNG frame, its showing and its
    // pointer, all at 24 and in that order; the checkpoint is 25.
    s.add(24, APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen2));
    s.add(24, APPSHARE_FRAME,
          frame(s, kScreen2, PNG, encoded(filled(200, 100, kPurple), "PNG", kBestQuality)));
    s.add(24, CONTENT_SHOW, EventRecordEncoder::contentShow(kScreen2));
    s.add(24, APPSHARE_POINTER, EventRecordEncoder::appSharePointer(kScreen2, 10, 10, 7));
}

void drawOnWhiteboard(Script& s) {
    constexpr quint16 wb = kWhiteboard;
    // The canvas size and the showing come before all shapes at 26.5, which have ids 1 to 15;
    // checkpoint 28 sees them all.
    s.add(26, ANNOTATION_CANVAS_SIZE, EventRecordEncoder::annotationCanvasSize(wb, 400, 300));
    s.add(26, CONTENT_SHOW, EventRecordEncoder::contentShow(wb));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 1, kTop, POLYLINE, {20, 20}, {100, 20}, 3, kRed, kWhite, {{100, 60}}));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 2, kTop, RECT, {180, 80}, {120, 20}, 3, kBlue, kYellow));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 3, kTop, FILLED_RECT, {200, 20}, {260, 80}, 1, kGreen, kGreen));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 4, kTop, ELLIPSE, {20, 100}, {80, 160}, 3, kMagenta, kYellow));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 5, kTop, FILLED_ELLIPSE, {100, 100}, {160, 160}, 1, kYellow, kYellow));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 6, kTop, POLYGON, {180, 160}, {260, 160}, 3, kCyan, kRed, {{220, 100}}));
    s.add(26.5, ANNOTATION_SHAPE,
          starShape(s, 7, FILLED_POLYGON_WINDING, kWindingStarCentre, kWindingFill));
    s.add(26.5, ANNOTATION_SHAPE,
          starShape(s, 8, FILLED_POLYGON, kOddEvenStarCentre, kOddEvenFill));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 9, kTop, LINE, {200, 280}, {380, 280}, 3, kBlack, kWhite));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 10, kTop, 12, {300, 20}, {380, 60}, 3, kOrange, kRed));
    s.add(26.5, ANNOTATION_TEXT,
          EventRecordEncoder::annotationText(wb, 11, kTop, 220, 200, QColor(kTextColour), 32, 2,
                                             "Presenter Font", "Serif", "Hi!"));
    const QByteArray picture = encoded(filled(40, 40, kImageColour), "PNG", kBestQuality);
    s.add(26.5, ANNOTATION_IMAGE,
          EventRecordEncoder::annotationImage(wb, 12, kTop, PNG, 300, 100, 40, 40, s.media(picture),
                                              static_cast<quint32>(picture.size())));
    // Id 13 goes under the others with kBottom; at 29 a move with kTop lifts it.
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 13, kBottom, FILLED_RECT, {240, 60}, {290, 120}, 1, kBlue, kBlue));
    // Ids 14 and 15 overlap over x 350 to 380 and y 150 to 180. The colour there shows their order
    // at checkpoints 32.2 and 33, after the kUp and kDown moves of 14.
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 14, kTop, FILLED_RECT, {320, 120}, {380, 180}, 1, kRed, kRed));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, wb, 15, kTop, FILLED_RECT, {350, 150}, {390, 190}, 1, kBlack, kBlack));
    // An annotation for a shared screen and one for an unknown content are dropped.
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, kScreen, 1, kTop, FILLED_RECT, {0, 0}, {399, 299}, 1, kBlack, kBlack));
    s.add(26.5, ANNOTATION_SHAPE,
          shape(s, 99, 1, kTop, FILLED_RECT, {0, 0}, {399, 299}, 1, kBlack, kBlack));

    s.add(29, ANNOTATION_MOVE, EventRecordEncoder::annotationMove(wb, 13, kTop, 240, 60, 51, 61));
    s.add(29.5, ANNOTATION_MOVE,
          EventRecordEncoder::annotationMove(wb, 12, kNoRestack, 300, 200, 80, 80));
    s.add(30, ANNOTATION_MOVE,
          EventRecordEncoder::annotationMove(wb, 2, kNoRestack, 190, 90, -60, -60));
    s.add(30.5, ANNOTATION_MOVE,
          EventRecordEncoder::annotationMove(wb, 11, kBottom, 220, 230, 0, 0));
    s.add(31, ANNOTATION_DELETE, EventRecordEncoder::annotationDelete(wb, 5));
    // Id 99 was never drawn on this whiteboard.
    s.add(31.5, ANNOTATION_DELETE, EventRecordEncoder::annotationDelete(wb, 99));
    s.add(32, ANNOTATION_MOVE, EventRecordEncoder::annotationMove(wb, 14, kUp, 320, 120, 61, 61));
    s.add(32.5, ANNOTATION_MOVE,
          EventRecordEncoder::annotationMove(wb, 14, kDown, 320, 120, 61, 61));
    // Clears the board at 34, checked at 35.
    s.add(34, ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(wb));

    // The second whiteboard is sized and drawn on before it is shown at 36; the checkpoint is 37.
    s.add(36, ANNOTATION_CANVAS_SIZE,
          EventRecordEncoder::annotationCanvasSize(kWhiteboard2, 200, 200));
    s.add(36, ANNOTATION_SHAPE,
          shape(s, kWhiteboard2, 1, kTop, FILLED_ELLIPSE, {20, 20}, {179, 179}, 1, kCyan, kCyan));
    s.add(36, CONTENT_SHOW, EventRecordEncoder::contentShow(kWhiteboard2));
}

void showOtherPagesAndExpire(Script& s, const int* expiring) {
    s.add(38, CONTENT_SHOW, EventRecordEncoder::contentShow(kWelcome));
    s.add(40, CONTENT_SHOW, EventRecordEncoder::contentShow(kPaused));
    s.add(42, CONTENT_SHOW, EventRecordEncoder::contentShow(kCoBrowsing));
    // At 44 one event supersedes both saved allocations. A player that seeks past it skips them,
    // so the second whiteboard and the second screen have expired by checkpoint 46.
    const int superseder = s.add(44, SLIDES_10, EventRecordEncoder::slides10(0));
    s.supersede(expiring[0], superseder);
    s.supersede(expiring[1], superseder);
    // Allocated after the expiry, at 45.
    s.add(45, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kLateWhiteboard, WHITEBOARD));

    s.add(47, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides));
    // At 50 the second slide content is deallocated, and the screen is shown and reset at the same
    // time; checked at 51.
    s.add(50, CONTENT_DEALLOCATE, EventRecordEncoder::contentDeallocate(kSlides2));
    s.add(50, CONTENT_SHOW, EventRecordEncoder::contentShow(kScreen));
    s.add(50, APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen));
    // Slide 0 is chosen again at 55 and shown at 56, with checkpoint 57. At 58 the slide content's
    // id is allocated again as a whiteboard and shown at 59, with checkpoint 60.
    s.add(55, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides, kDeckA, 0));
    s.add(56, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides));
    s.add(58, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kSlides, WHITEBOARD));
    s.add(59, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides));
    s.add(61, SLIDES_12, EventRecordEncoder::slides12(0, 0));
}

} // namespace

// The sections must run in this order, since each one's times follow the previous one's and write
// keeps the order of adding. expiring starts at -1 and is filled by allocateContents before
// showOtherPagesAndExpire reads it.
RecordingWriter write() {
    RecordingWriter writer;
    Script script(writer);
    int expiring[2] = {-1, -1};
    allocateContents(script, expiring);
    describeDecks(script);
    showSlides(script);
    shareScreen(script);
    drawOnWhiteboard(script);
    showOtherPagesAndExpire(script, expiring);
    script.write();
    return writer;
}

} // namespace ConferenceRecording
