/*
 * Composes a demonstration recording with a speech-like audio track, four painted slides with
 * marks, a shared desktop whose window glides right, and a whiteboard. The section functions add
 * events to a Script in any order of time. finish sorts them by time, links each chain's events so
 * that each is ended by the next, turns event indices into written positions and writes them.
 * write first renders the audio with ffmpeg and fails if that fails, while compose takes any clip;
 * an empty clip leaves out the audio stream.
 */
#include "DemoRecording.h"

#include "AudioClipMaker.h"
#include "EventRecordEncoder.h"
#include "ImageBlockEncoder.h"
#include "RecordingCodes.h"
#include "RecordingWriter.h"
#include "TestPictures.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace DemoRecording {

namespace {

using namespace RecordingCodes;

constexpr quint16 kSlides = 1;
constexpr quint16 kScreen = 2;
constexpr quint16 kWhiteboard = 3;
constexpr quint16 kDeck = 1;
constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 360;

// 14 December 2026, 10:00 UTC.
constexpr quint32 kStartTime = 1797242400;

// A 150 x 60 white picture with a filled circle and a bold word, both in the first slide's colour,
// stored as the conference's logo.
QImage logo() {
    QImage image(150, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(kFirstSlideColour));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(8, 8, 44, 44);
    painter.setPen(QColor(kFirstSlideColour));
    painter.setFont(QFont(QStringLiteral("Sans"), 14, QFont::Bold));
    painter.drawText(QRect(56, 0, 94, 60), Qt::AlignCenter, QStringLiteral("Demo"));
    return image;
}

// The title's bold font, from 24 points down to the largest size at which it fits the width.
QFont titleFont(const QString& title, int width, const QPaintDevice* device) {
    QFont font(QStringLiteral("Sans"), 24, QFont::Bold);
    // Shrinks one point at a time and stops at 8 points even when the title is still wider than
    // the box. Measuring against the image uses the image's resolution.
    while (font.pointSize() > 8 && QFontMetrics(font, device).horizontalAdvance(title) > width) {
        font.setPointSize(font.pointSize() - 1);
    }
    return font;
}

QImage slide(const QString& title, const QString& line, QRgb background) {
    QImage image(kSlideWidth, kSlideHeight, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    // The title is vertically centred in an 80-pixel band at y 60, and the line wraps within the
    // same width from y 160.
    const QRect titleBox(kSlideMargin, 60, kSlideWidth - 2 * kSlideMargin, 80);
    painter.setFont(titleFont(title, titleBox.width(), &image));
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(QFont(QStringLiteral("Sans"), 14));
    painter.drawText(QRect(kSlideMargin, 160, kSlideWidth - 2 * kSlideMargin, 160),
                     Qt::AlignLeft | Qt::TextWordWrap, line);
    return image;
}

// A desktop in RGB555: a grey-blue background with a window at (x, y).
ImageBlockEncoder::PixelGrid desktop(int windowX, int windowY) {
    ImageBlockEncoder::PixelGrid pixels{kScreenWidth, kScreenHeight, {}};
    pixels.values.reserve(size_t(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // The window is 200 x 140, and its top 24 rows are the title bar.
            const bool inWindow =
                x >= windowX && x < windowX + 200 && y >= windowY && y < windowY + 140;
            const bool titleBar = inWindow && y < windowY + 24;
            pixels.values.push_back(titleBar ? 0x0010u : inWindow ? 0x7FFFu : 0x294Au);
        }
    }
    return pixels;
}

// Collects the events of each part of the tour, then writes them all in order of time. An event
// may be ended by a later one, as a recorder marks it, so that a player that seeks past the later
// one skips the earlier: each event of a chain is ended by the chain's next event in time.
class Script {
public:
    using Event = std::size_t;
    // The showings of contents, the slides shown on the slide content, and the positions of the
    // shared screen's pointer.
    enum class Chain { None, ContentShown, SlideShown, Pointer };

    Event add(double time, unsigned type, const QByteArray& record, Chain chain = Chain::None) {
        m_events.push_back({time, type, record, chain, kNone});
        // Returns the index of adding, which end takes; finish turns indices into written
        // positions.
        return m_events.size() - 1;
    }
    // endChains also calls this, but only on chain events and only after all explicit links have
    // been set.
    void end(Event earlier, Event later) { m_events[earlier].endedBy = later; }
    unsigned media(const QByteArray& bytes) { return m_writer.addMedia(bytes); }

    RecordingWriter finish() {
        // Sorting comes first because chain links follow the order of time, not the order of
        // adding.
        const std::vector<Event> order = inOrderOfTime();
        endChains(order);
        std::vector<unsigned> numbers(m_events.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Maps each index of adding to the event's written position; an event added fifth but
            // first in time is numbered 0.
            numbers[order[i]] = unsigned(i);
        }
        for (const Event event : order) {
            const Entry& entry = m_events[event];
            m_writer.addEvent(entry.time, entry.type, entry.record,
                              entry.endedBy == kNone ? 0 : numbers[entry.endedBy]);
        }
        return m_writer;
    }

private:
    // The all-ones index, which add does not hand out in practice, marks an event that nothing
    // ends.
    static constexpr Event kNone = ~Event{0};

    struct Entry {
        double time;
        unsigned type;
        QByteArray record;
        Chain chain;
        Event endedBy;
    };

    std::vector<Event> inOrderOfTime() const {
        std::vector<Event> order(m_events.size());
        std::iota(order.begin(), order.end(), Event{0});
        // stable_sort keeps the order of adding among events of equal time. So at kFirstSlideShown
        // the slide is chosen before its content is shown, and at kScreenShown the allocation,
        // reset and frame come before the showing.
        std::stable_sort(order.begin(), order.end(),
                         [this](Event a, Event b) { return m_events[a].time < m_events[b].time; });
        return order;
    }

    void endChains(const std::vector<Event>& order) {
        // last holds, per chain, the most recent event seen. Each new event ends it, and the
        // chain's final event is left open.
        std::map<Chain, Event> last;
        for (const Event event : order) {
            const Chain chain = m_events[event].chain;
            if (chain == Chain::None) {
                continue;
            }
            const auto found = last.find(chain);
            if (found != last.end()) {
                end(found->second, event);
            }
            last[chain] = event;
        }
    }

    RecordingWriter m_writer;
    std::vector<Entry> m_events;
};

void introduce(Script& s, const QByteArray& clip) {
    // The logo's PNG is stored as media before the conference record is built, so the record can
    // carry its offset and size.
    const QByteArray logoBlock = TestPictures::png(logo());
    s.add(0, CONFERENCE_INFO,
          EventRecordEncoder::conferenceInfo(
              kStartTime, PNG, s.media(logoBlock), quint32(logoBlock.size()),
              QStringLiteral("Alex"), QStringLiteral("Morgan"),
              QStringLiteral("Ombrevia user meeting"), QStringLiteral("A two-minute tour"),
              QStringLiteral("Ombrevia demonstration")));
    // With an empty clip there is no audio stream at all. The stream's length is kDuration in
    // whole seconds.
    if (!clip.isEmpty()) {
        s.add(0, AUDIO_STREAM,
              EventRecordEncoder::audioStream(0, quint32(kDuration), s.media(clip),
                                              quint32(clip.size()), QString()));
    }
}

// The presenter talks over three slides and marks up the third, wiping the marks before sharing
// the desktop; the fourth slide closes the meeting once the whiteboard is done. Each slide
// comes up clean.
void presentSlides(Script& s) {
    const QStringList titles = {QStringLiteral("Welcome"), QStringLiteral("What a recording holds"),
                                QStringLiteral("Drawing on a slide"), QStringLiteral("Thank you")};
    const QStringList lines = {
        QStringLiteral("A short tour of what a conference recording holds, in two minutes."),
        QStringLiteral("Timed events: slides, annotations, shared screens, and the audio."),
        QStringLiteral("The presenter marks up this slide, then shares the desktop."),
        QStringLiteral("Thank you for joining. Questions are welcome.")};
    // The first slide's colour is also the logo's.
    const QRgb colours[] = {kFirstSlideColour, 0xFF457B9Du, 0xFF2A9D8Fu, 0xFFE76F51u};
    s.add(0, CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(kSlides, SLIDES));
    s.add(0.5, SLIDE_DECK,
          EventRecordEncoder::slideDeck(kDeck, 4, QStringLiteral("Ombrevia tour"), QString(),
                                        titles));
    // All four slide images are stored at 0.5, before any slide is shown.
    for (int i = 0; i < 4; ++i) {
        const QByteArray block = TestPictures::png(slide(titles[i], lines[i], colours[i]));
        s.add(0.5, SLIDE_IMAGE,
              EventRecordEncoder::slideImage(kDeck, quint16(i), PNG, s.media(block),
                                             quint32(block.size())));
    }
    // Every showing of a slide joins the SlideShown chain, so each is ended by the next one; the
    // showing at kDuration is the final link.
    const auto showSlide = [&s](double time, quint16 number) {
        s.add(time, SLIDE_SHOW, EventRecordEncoder::slideShow(kSlides, kDeck, number),
              Script::Chain::SlideShown);
    };
    showSlide(kFirstSlideShown, 0);
    s.add(kFirstSlideShown, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides),
          Script::Chain::ContentShown);
    showSlide(12, 1);
    showSlide(24, 2);
    const QColor red(0xE6, 0x39, 0x46);
    // The rectangle, line and text appear at 28, 31 and 34, while slide 2 (shown at 24) is up.
    // Each is ended by the clear at 38, so a player that seeks past 38 skips them.
    const Script::Event marks[] = {
        s.add(28, ANNOTATION_SHAPE,
              EventRecordEncoder::annotationShape(kSlides, 1, kTop, RECT, 30, 50, 450, 150, 4, red,
                                                  red, 0, 0)),
        s.add(31, ANNOTATION_SHAPE,
              EventRecordEncoder::annotationShape(kSlides, 2, kTop, LINE, 40, 320, 440, 320, 6, red,
                                                  red, 0, 0)),
        s.add(34, ANNOTATION_TEXT,
              EventRecordEncoder::annotationText(kSlides, 3, kTop, 300, 280, Qt::yellow, 18, 1,
                                                 QStringLiteral("Sans"), QString(),
                                                 QStringLiteral("Important!")))};
    const Script::Event cleared =
        s.add(38, ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(kSlides));
    for (const Script::Event mark : marks) {
        s.end(mark, cleared);
    }
    showSlide(kSlidesShownAgain, 3);
    s.add(kSlidesShownAgain, CONTENT_SHOW, EventRecordEncoder::contentShow(kSlides),
          Script::Chain::ContentShown);
    // The closing slide stays up to the end of the recording.
    showSlide(kDuration, 3);
}

// The presenter's desktop is shared from its allocation until the whiteboard takes its place,
// which ends the allocation; the pointer circles the window as it glides to the right.
Script::Event shareScreen(Script& s) {
    // Kept so that drawOnWhiteboard can end the screen's allocation with its own.
    const Script::Event allocation = s.add(kScreenShown, CONTENT_ALLOCATE,
                                           EventRecordEncoder::contentAllocate(kScreen, APPSHARE));
    s.add(kScreenShown, APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen));
    // The first full frame puts the window at (20, 60).
    const QByteArray first = ImageBlockEncoder::encodeTiles(TILES16, desktop(20, 60));
    s.add(
        kScreenShown, APPSHARE_FRAME,
        EventRecordEncoder::appShareFrame(kScreen, TILES16, s.media(first), quint32(first.size())));
    s.add(kScreenShown, CONTENT_SHOW, EventRecordEncoder::contentShow(kScreen),
          Script::Chain::ContentShown);
    // Each update repaints the strip the window left and its new place.
    for (int step = 1; step <= 12; ++step) {
        // Step 1, at kScreenShown + 4, moves the window to x 40, and its strip starts at x 20.
        // Step 12, at kScreenShown + 26, puts the window at x 260.
        const double time = kScreenShown + 2 + step * 2;
        const int x = 20 + step * 20;
        const ImageBlockEncoder::PixelGrid moved = desktop(x, 60);
        // The strip is 220 pixels wide, from the old left edge x - 20 to the new right edge x +
        // 200, and 140 rows tall from y 60, the window's height. The old place is thus repainted
        // as background and the new one as window.
        ImageBlockEncoder::PixelGrid strip{220, 140, {}};
        for (int y = 60; y < 200; ++y) {
            for (int dx = 0; dx < 220; ++dx) {
                strip.values.push_back(moved.at(x - 20 + dx, y));
            }
        }
        const QByteArray block = ImageBlockEncoder::encodeTiles(TILES16, strip);
        s.add(time, APPSHARE_UPDATE,
              EventRecordEncoder::appShareUpdate(
                  kScreen, 1,
                  EventRecordEncoder::updateRectangle(TILES16, quint16(x - 20), 60, s.media(block),
                                                      quint32(block.size()))));
    }
    for (int i = 0; i < 60; ++i) {
        const double angle = i * 0.2;
        // Sixty positions half a second apart, from kScreenShown + 0.5 to kScreenShown + 30, lie
        // 0.2 radians apart on a 180 by 120 ellipse around the screen's centre (240, 180); i = 0
        // is (420, 180). The first 40 positions use pointer kind 0 and the rest kind 1.
        const int px = int(kScreenWidth / 2 + 180 * std::cos(angle));
        const int py = int(kScreenHeight / 2 + 120 * std::sin(angle));
        s.add(kScreenShown + 0.5 + i * 0.5, APPSHARE_POINTER,
              EventRecordEncoder::appSharePointer(kScreen, quint16(px), quint16(py),
                                                  quint8(i < 40 ? 0 : 1)),
              Script::Chain::Pointer);
    }
    return allocation;
}

// The whiteboard follows the shared screen; its drawing is cleared before the slides return.
void drawOnWhiteboard(Script& s, Script::Event screenAllocation) {
    const Script::Event allocation =
        s.add(kWhiteboardShown, CONTENT_ALLOCATE,
              EventRecordEncoder::contentAllocate(kWhiteboard, WHITEBOARD));
    // A player that seeks past the whiteboard's allocation skips the screen's allocation.
    s.end(screenAllocation, allocation);
    // The whiteboard's canvas has the slide's size.
    s.add(kWhiteboardShown, ANNOTATION_CANVAS_SIZE,
          EventRecordEncoder::annotationCanvasSize(kWhiteboard, kSlideWidth, kSlideHeight));
    s.add(kWhiteboardShown, CONTENT_SHOW, EventRecordEncoder::contentShow(kWhiteboard),
          Script::Chain::ContentShown);
    const QColor blue(0x1D, 0x35, 0x57);
    const QColor teal(0x2A, 0x9D, 0x8F);
    // The ellipse, rectangle and text at 85, 90 and 95 are all ended by the clear at 110.
    const Script::Event drawing[] = {
        s.add(85, ANNOTATION_SHAPE,
              EventRecordEncoder::annotationShape(kWhiteboard, 1, kTop, FILLED_ELLIPSE, 60, 60, 220,
                                                  220, 3, blue, teal, 0, 0)),
        s.add(90, ANNOTATION_SHAPE,
              EventRecordEncoder::annotationShape(kWhiteboard, 2, kTop, RECT, 250, 60, 450, 180, 5,
                                                  blue, blue, 0, 0)),
        s.add(95, ANNOTATION_TEXT,
              EventRecordEncoder::annotationText(kWhiteboard, 3, kTop, 250, 260, blue, 24, 1,
                                                 QStringLiteral("Sans"), QString(),
                                                 QStringLiteral("Questions?")))};
    const Script::Event cleared =
        s.add(110, ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(kWhiteboard));
    for (const Script::Event mark : drawing) {
        s.end(mark, cleared);
    }
}

// Tones that rise and fall like syllables of speech, at a speaker's pitch.
bool makeClip(QByteArray& clip) {
    // The directory and the file in it are removed when dir goes out of scope, so the clip is read
    // into memory before returning.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.wma"));
    // The clip lasts kDuration seconds at 22050 samples per second, matching the audio stream's
    // declared length.
    const QString source =
        QStringLiteral(
            "aevalsrc=0.25*sin(2*PI*(180+40*sin(2*PI*0.7*t))*t)*sin(PI*2.5*t)*sin(PI*2.5*t)*"
            "(0.6+0.4*sin(2*PI*0.13*t)):s=22050:d=%1")
            .arg(kDuration);
    // dir.isValid is checked first, so ffmpeg never runs without a place to write.
    if (!dir.isValid() || !AudioClipMaker::make(path, source, QStringLiteral("wmav2"),
                                                QStringLiteral("asf"), 22050)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    clip = file.readAll();
    // An empty file counts as a failure, since compose would then leave the audio out.
    return !clip.isEmpty();
}

} // namespace

RecordingWriter compose(const QByteArray& clip) {
    Script s;
    introduce(s, clip);
    presentSlides(s);
    // shareScreen runs first and hands drawOnWhiteboard the allocation to end. The order of adding
    // matters only among events of equal time.
    drawOnWhiteboard(s, shareScreen(s));
    return s.finish();
}

bool write(const QString& path) {
    QByteArray clip;
    // Nothing is written when the clip cannot be made. The result is false then, and also when
    // writeTo fails.
    return makeClip(clip) && compose(clip).writeTo(path);
}

} // namespace DemoRecording
