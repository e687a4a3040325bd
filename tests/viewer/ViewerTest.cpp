/*
 * Tests for Viewer, a stack of pages with a blank page at the bottom and one page per allocated
 * content id, whose class is chosen by the content's kind. The tests cover how showContent stacks
 * and raises pages, and how allocation expires superseded contents or replaces a content under a
 * reused id. They also cover what reset releases and how slides are read from the current
 * recording's media when their content is shown or current. The pause page is checked for its
 * size-dependent layout, and the welcome picture for being shared by every Viewer. Log lines are
 * compared through a MessageLog created just before the step under test.
 */
#include "viewer/Viewer.h"

#include "CanvasTestUtil.h"
#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "MessageLog.h"
#include "RecordingWriter.h"
#include "TestPictures.h"
#include "viewer/AppShareManager.h"
#include "viewer/ContentLabel.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/CurrentRecording.h"
#include "viewer/ImageFormat.h"

#include <QFontMetrics>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>

#include <memory>

#include <gtest/gtest.h>

using namespace CanvasTestUtil;
using namespace ImageFormat;
using namespace TestPictures;

namespace {

// Opaque ARGB colours compared against rendered pixels.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kPauseColour = 0xFF116688u;

// Null when the content's object is not a ContentCanvas, which lets callers check a page's class
// without a separate cast.
ContentCanvas* canvasOf(const Viewer& viewer, ushort id) {
    return dynamic_cast<ContentCanvas*>(viewer.content(id)->object.get());
}

// No null check: the content must exist.
QWidget* pageOf(const Viewer& viewer, ushort id) {
    return viewer.content(id)->object->widget();
}

// The Viewer's own lines, joined for readable failures.
std::string viewerLines(const MessageLog& log) {
    return log.linesStartingWith("Viewer::").join("\n").toStdString();
}

// Joins the expected lines the same way viewerLines joins the actual ones, so the two strings
// compare directly.
std::string lines(const QStringList& expected) {
    return expected.join("\n").toStdString();
}

TEST(Viewer, IsANamedViewWithABlankPage) {
    Viewer viewer;
    EXPECT_EQ(viewer.objectName(), "Viewer_widget");
    EXPECT_EQ(qobject_cast<View*>(&viewer), static_cast<View*>(&viewer));
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.currentWidget(), viewer.blankPage());
    EXPECT_EQ(viewer.currentContent(), Viewer::kNoContent);
    EXPECT_TRUE(viewer.slideImage().isNull());
}

TEST(Viewer, PagesBySetUpKind) {
    // Each kind maps to its page class, to whether a whiteboard and an app share manager are
    // available, and to whether a pointer sprite exists; the sprite starts hidden. Kinds 6 and 255
    // fall back to a ContentCanvas.
    const struct {
        int kind;
        const char* page;
        bool whiteboard;
        bool appShare;
        bool pointerHidden;
    } cases[] = {
        {KIND_SLIDES, "ContentWhiteboard", true, false, false},
        {KIND_APPSHARE, "ContentCanvas", false, true, true},
        {KIND_WHITEBOARD, "ContentWhiteboard", true, false, true},
        {KIND_WELCOME, "ContentLabel", false, false, false},
        {KIND_COBROWSING, "ContentCanvas", false, false, false},
        {KIND_PAUSED, "ContentWhiteboard", false, false, true},
        {6, "ContentCanvas", false, false, false},
        {255, "ContentCanvas", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Viewer viewer;
        // The third and fourth arguments are the allocation number and the number at which the
        // content expires, as the expiry test shows.
        viewer.allocateContent(4, c.kind, 1, 0);
        const ContentRecord* record = viewer.content(4);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_FALSE(record->inStack);
        EXPECT_EQ(record->deck, -1);
        EXPECT_EQ(record->slide, -1);
        EXPECT_EQ(viewer.indexOf(record->object->widget()), -1) << "not stacked before shown";
        const std::string page = c.page;
        EXPECT_EQ(dynamic_cast<ContentWhiteboard*>(record->object.get()) != nullptr,
                  page == "ContentWhiteboard");
        EXPECT_EQ(dynamic_cast<ContentLabel*>(record->object.get()) != nullptr,
                  page == "ContentLabel");
        EXPECT_EQ(viewer.getWhiteboard(4) != nullptr, c.whiteboard);
        EXPECT_EQ(viewer.getAppShareManager(4) != nullptr, c.appShare);
        EXPECT_EQ(record->appShare.get(), viewer.getAppShareManager(4));
        // Only pages that are a ContentCanvas are checked further.
        if (const ContentCanvas* canvas = canvasOf(viewer, 4)) {
            // Co-browsing and unknown kinds start with a 1 x 1 canvas and no image sprite.
            if (c.kind == KIND_COBROWSING || c.kind > KIND_PAUSED) {
                EXPECT_EQ(canvas->canvasSize(), QSize(1, 1)) << "an empty canvas";
                EXPECT_EQ(canvas->imageSprite(), nullptr);
            }
            EXPECT_EQ(canvas->pointerSprite() != nullptr, c.pointerHidden);
            if (canvas->pointerSprite() != nullptr) {
                EXPECT_FALSE(canvas->pointerSprite()->isVisible());
            }
        }
    }
}

TEST(Viewer, SharedScreenStartsFromTheDefaultPicture) {
    Viewer viewer;
    viewer.allocateContent(1, KIND_APPSHARE, 1, 0);
    AppShareManager* manager = viewer.getAppShareManager(1);
    ASSERT_NE(manager->image(), nullptr);
    // The shared screen first shows a 535 x 251 picture, and the canvas renders exactly that
    // picture in RGB32.
    EXPECT_EQ(manager->image()->size(), QSize(535, 251));
    EXPECT_EQ(render(*canvasOf(viewer, 1)),
              manager->image()->convertToFormat(QImage::Format_RGB32));

    // A 30 x 20 block of background 0x001F with no rectangles replaces the picture, but only after
    // refreshAppShare; it renders as kBlue.
    const QByteArray frame = ImageBlockEncoder::rects(IMAGE_RECTS16, 30, 20, 0x001F, {});
    manager->setImage(static_cast<int>(frame.size()), IMAGE_RECTS16,
                      reinterpret_cast<const uchar*>(frame.constData()));
    viewer.refreshAppShare(1);
    EXPECT_EQ(render(*canvasOf(viewer, 1)), filled(30, 20, kBlue));

    viewer.setPointer(1, 5, 6, 2);
    EXPECT_TRUE(canvasOf(viewer, 1)->pointerSprite()->isVisible());
    EXPECT_EQ(canvasOf(viewer, 1)->pointerSprite()->pos(), QPointF(5, 6));
}

TEST(Viewer, WelcomePageShowsTheBuiltInPicture) {
    Viewer viewer;
    viewer.allocateContent(2, KIND_WELCOME, 1, 0);
    // Every call returns the same object, so its address identifies a single decoding.
    const QImage& picture = Viewer::welcomePicture();
    EXPECT_EQ(picture.size(), QSize(392, 100));
    EXPECT_EQ(&Viewer::welcomePicture(), &picture) << "decoded once";
    const QImage white = filled(392, 100, 0xFFFFFFFFu);
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(paintedArea(shown).isValid()) << "black text on white";
    const QImage upper = shown.copy(0, 0, 392, 50);
    const QImage lower = shown.copy(0, 50, 392, 50);
    // The upper half's painted rows span more height than the lower half's.
    EXPECT_GT(paintedArea(upper).height(), paintedArea(lower).height()) << "a large line above";
    auto* label = static_cast<QLabel*>(pageOf(viewer, 2));
    EXPECT_EQ(label->pixmap().toImage().convertToFormat(QImage::Format_RGB32), shown);
    // Setting a pointer on a label page only has to return.
    viewer.setPointer(2, 1, 1, 0);
}

// The welcome picture belongs to the process, not to a Viewer: two Viewers that come and go in
// either order leave the picture decoded first, and the one that stays still shows it on a new
// welcome page.
TEST(Viewer, ViewersComeAndGoInAnyOrderAroundOneWelcomePicture) {
    // The cache key is taken before any Viewer exists; an unchanged key after each Viewer is
    // destroyed means the same image lives on.
    const qint64 decoded = Viewer::welcomePicture().cacheKey();
    const QImage shown = Viewer::welcomePicture().convertToFormat(QImage::Format_RGB32);
    for (const bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst ? "the first Viewer leaves first"
                                      : "the second leaves first");
        auto first = std::make_unique<Viewer>();
        auto second = std::make_unique<Viewer>();
        for (Viewer* viewer : {first.get(), second.get()}) {
            viewer->allocateContent(1, KIND_WELCOME, 1, 0);
            viewer->showContent(1);
        }
        // References to the owning pointers, so resetting them destroys the chosen Viewer.
        std::unique_ptr<Viewer>& leaving = firstLeavesFirst ? first : second;
        std::unique_ptr<Viewer>& staying = firstLeavesFirst ? second : first;

        leaving.reset();
        EXPECT_EQ(Viewer::welcomePicture().cacheKey(), decoded) << "not decoded again";
        staying->allocateContent(2, KIND_WELCOME, 2, 0);
        staying->showContent(2);
        auto* label = static_cast<QLabel*>(pageOf(*staying, 2));
        EXPECT_EQ(label->pixmap().toImage().convertToFormat(QImage::Format_RGB32), shown);

        staying.reset();
        EXPECT_EQ(Viewer::welcomePicture().cacheKey(), decoded);
    }
}

TEST(Viewer, ShowStacksAPageOnceAndRaisesIt) {
    Viewer viewer;
    viewer.allocateContent(1, KIND_WHITEBOARD, 1, 0);
    viewer.allocateContent(2, KIND_COBROWSING, 2, 0);
    // The log is created after the allocations, so only the lines from later steps are compared.
    MessageLog log;
    viewer.showContent(1);
    // The show line has two spaces before '=' and the deallocate line one; the texts must match
    // exactly.
    EXPECT_EQ(viewerLines(log), lines(QStringList{"Viewer::showContent : content id  = 1"}));
    EXPECT_TRUE(viewer.content(1)->inStack);
    EXPECT_EQ(viewer.currentWidget(), pageOf(viewer, 1));
    EXPECT_EQ(pageOf(viewer, 1)->parent(), &viewer);
    EXPECT_EQ(viewer.currentContent(), 1);
    EXPECT_EQ(viewer.cursor().shape(), Qt::ArrowCursor);
    viewer.showContent(2);
    viewer.showContent(1);
    // Showing a content again adds no second stack entry: the blank page plus two.
    EXPECT_EQ(viewer.count(), 3) << "the blank page and two contents";
    EXPECT_EQ(viewer.currentWidget(), pageOf(viewer, 1));

    log.clear();
    viewer.deallocateContent(1);
    EXPECT_EQ(viewerLines(log), lines(QStringList{"Viewer::deallocateContent : content id = 1"}));
    EXPECT_EQ(viewer.content(1), nullptr);
    // Releasing the current content brings back the blank page, but currentContent still names 1.
    EXPECT_EQ(viewer.currentWidget(), viewer.blankPage()) << "no page until the next show";
    EXPECT_EQ(viewer.count(), 2);
    EXPECT_EQ(viewer.currentContent(), 1);

    log.clear();
    // Releasing 1 again and showing the unknown id 9 both still log, yet change no state.
    viewer.deallocateContent(1);
    viewer.showContent(9);
    EXPECT_EQ(viewerLines(log), lines(QStringList{"Viewer::deallocateContent : content id = 1",
                                                  "Viewer::showContent : content id  = 9"}));
    EXPECT_EQ(viewer.currentContent(), 1);
    EXPECT_EQ(viewer.contentCount(), 1u);
}

// Every allocation first releases, in ascending id order, the contents whose allocation was
// superseded at or before it; 0 never expires.
TEST(Viewer, AllocationExpiresSupersededContents) {
    Viewer viewer;
    // Content 5 expires at allocation 11, 3 at 12, 7 never (0) and 9 at 10.
    viewer.allocateContent(5, KIND_COBROWSING, 1, 11);
    viewer.allocateContent(3, KIND_COBROWSING, 2, 12);
    viewer.allocateContent(7, KIND_COBROWSING, 3, 0);
    viewer.allocateContent(9, KIND_COBROWSING, 4, 10);
    viewer.addSlideDeck(1, 2);
    MessageLog log;
    // Allocation 11 releases 9 (10 ≤ 11) and 5 (11 ≤ 11), logged in ascending id order as 5 then
    // 9; 3 (12) stays.
    viewer.allocateContent(20, KIND_COBROWSING, 11, 0);
    EXPECT_EQ(viewerLines(log), lines(QStringList{"Viewer::deallocateContent : content id = 5",
                                                  "Viewer::deallocateContent : content id = 9"}));
    EXPECT_NE(viewer.content(3), nullptr);
    EXPECT_NE(viewer.content(7), nullptr);
    EXPECT_NE(viewer.content(20), nullptr);
    EXPECT_EQ(viewer.contentCount(), 3u);
    EXPECT_EQ(viewer.slideDeckCount(), 1u) << "decks do not expire";

    log.clear();
    // The largest allocation number releases 3; 7 with 0 still stays.
    viewer.allocateContent(21, KIND_COBROWSING, 0xFFFFFFFFu, 0);
    EXPECT_EQ(viewerLines(log), lines(QStringList{"Viewer::deallocateContent : content id = 3"}));
}

// A content allocated again under an id still in use replaces the earlier one, which leaves the
// stack and is released.
TEST(Viewer, AllocationUnderAnIdInUseReleasesTheEarlierContent) {
    Viewer viewer;
    viewer.allocateContent(1, KIND_APPSHARE, 1, 0);
    viewer.showContent(1);
    QWidget* earlier = pageOf(viewer, 1);
    MessageLog log;
    // The earlier page leaves the stack and is released, so only the blank page remains, and the
    // app share manager is gone with it.
    viewer.allocateContent(1, KIND_WHITEBOARD, 2, 0);
    EXPECT_EQ(viewerLines(log), lines(QStringList{"Viewer::deallocateContent : content id = 1"}));
    EXPECT_EQ(viewer.indexOf(earlier), -1);
    EXPECT_EQ(viewer.count(), 1);
    EXPECT_EQ(viewer.currentWidget(), viewer.blankPage());
    EXPECT_EQ(viewer.content(1)->kind, KIND_WHITEBOARD);
    EXPECT_EQ(viewer.getAppShareManager(1), nullptr);
    viewer.reset();
    EXPECT_EQ(viewer.count(), 1);
}

TEST(Viewer, ResetReleasesEverythingButTheCurrentId) {
    Viewer viewer;
    viewer.allocateContent(1, KIND_SLIDES, 1, 0);
    viewer.allocateContent(2, KIND_APPSHARE, 2, 0);
    viewer.allocateContent(3, KIND_WELCOME, 3, 0);
    viewer.showContent(2);
    viewer.showContent(3);
    viewer.addSlideDeck(4, 3);
    MessageLog log;
    // reset logs no Viewer line, drops every content and deck, and shows the blank page, yet keeps
    // 3, the last id shown, as the current content.
    viewer.reset();
    EXPECT_TRUE(log.linesStartingWith("Viewer::").isEmpty());
    EXPECT_EQ(viewer.contentCount(), 0u);
    EXPECT_EQ(viewer.slideDeckCount(), 0u);
    EXPECT_EQ(viewer.count(), 1);
    EXPECT_EQ(viewer.currentWidget(), viewer.blankPage());
    EXPECT_EQ(viewer.currentContent(), 3);
    EXPECT_TRUE(viewer.slideImage().isNull());
}

// Slides are read from the current recording's media data when their content is shown.
class ViewerSlides : public testing::Test {
protected:
    // Deck 1 has four slides: slide 0 is a rectangle block, slide 1 a PNG, slide 2 is never set,
    // and slide 3 points 1000000 past the rectangle block's offset, outside what the recording
    // holds.
    void SetUp() override {
        m_red = addBlock(ImageBlockEncoder::rects(IMAGE_RECTS16, 30, 20, 0x7C00, {}));
        m_png = addBlock(png(filled(12, 8, kBlue)));
        m_archive = std::make_unique<FakeArchive>(m_writer);
        // The recording is process-wide, and TearDown clears it so later tests do not see this
        // fixture's archive after it is freed.
        CurrentRecording::set(m_archive.get());
        m_viewer.addSlideDeck(1, 4);
        m_viewer.setSlideImage(1, 0, m_red.first, m_red.second, IMAGE_RECTS16);
        m_viewer.setSlideImage(1, 1, m_png.first, m_png.second, IMAGE_PNG);
        m_viewer.setSlideImage(1, 3, m_red.first + 1000000, m_red.second, IMAGE_RECTS16);
    }
    void TearDown() override { CurrentRecording::set(nullptr); }

    // The value addMedia returns for the block, paired with the block's byte count, as
    // setSlideImage takes them.
    std::pair<unsigned, unsigned> addBlock(const QByteArray& block) {
        return {m_writer.addMedia(block), static_cast<unsigned>(block.size())};
    }
    ContentCanvas* page(ushort id) const { return canvasOf(m_viewer, id); }

    RecordingWriter m_writer;
    std::unique_ptr<FakeArchive> m_archive;
    std::pair<unsigned, unsigned> m_red;
    std::pair<unsigned, unsigned> m_png;
    // Declared last, so the Viewer is destroyed before the archive and the writer.
    Viewer m_viewer;
};

TEST_F(ViewerSlides, SlideOfANonCurrentContentIsLoadedWhenShown) {
    m_viewer.allocateContent(10, KIND_SLIDES, 1, 0);
    // For a content that is not current, the deck and slide are recorded but nothing is loaded.
    m_viewer.showSlide(10, 1, 0);
    EXPECT_EQ(m_viewer.content(10)->deck, 1);
    EXPECT_EQ(m_viewer.content(10)->slide, 0);
    EXPECT_TRUE(m_viewer.slideImage().isNull());
    EXPECT_EQ(page(10)->imageSprite(), nullptr);

    // Showing the content loads the recorded slide 0, the 0x7C00 block that renders as kRed.
    m_viewer.showContent(10);
    EXPECT_EQ(m_viewer.slideImage().size(), QSize(30, 20));
    EXPECT_EQ(render(*page(10)), filled(30, 20, kRed));

    // Once the content is current, a new slide is loaded at once.
    m_viewer.showSlide(10, 1, 1);
    EXPECT_EQ(render(*page(10)), filled(12, 8, kBlue));
}

// The current content gets the slide whatever its kind; a content without a slide clears the
// slide image and keeps its page as it was.
TEST_F(ViewerSlides, CurrentContentGetsTheSlideAtOnce) {
    m_viewer.allocateContent(10, KIND_APPSHARE, 1, 0);
    m_viewer.allocateContent(11, KIND_WHITEBOARD, 2, 0);
    m_viewer.showContent(10);
    m_viewer.showSlide(10, 1, 1);
    EXPECT_EQ(render(*page(10)), filled(12, 8, kBlue));

    m_viewer.showSlide(11, 1, 0);
    m_viewer.showContent(11);
    // Showing the shared screen again loads no slide, so it keeps the PNG it got while current.
    m_viewer.showContent(10);
    EXPECT_TRUE(m_viewer.slideImage().isNull()) << "a shared screen loads no slide when shown";
    EXPECT_EQ(render(*page(10)), filled(12, 8, kBlue));
}

// An unset slide, or one whose range the recording does not hold, reads as an empty block: the
// decoder is not reached and the page gets the null image, an empty canvas.
TEST_F(ViewerSlides, EmptyBlocksLeaveANullSlide) {
    // Slide 2 was never set; slide 3's range lies outside the recording.
    for (ushort slide : {2, 3}) {
        SCOPED_TRACE(slide);
        m_viewer.allocateContent(10, KIND_SLIDES, 1, 0);
        m_viewer.showSlide(10, 1, 0);
        m_viewer.showContent(10);
        ContentWhiteboard* board = m_viewer.getWhiteboard(10);
        // The shape makes the page non-empty before the null slide arrives; afterwards nothing at
        // all is painted.
        board->addShape(1, ZFLAG_TOP, SHAPE_FILLED_RECT, 0, 0, 5, 5, 0, Qt::blue, Qt::blue, nullptr,
                        0);
        MessageLog log;
        m_viewer.showSlide(10, 1, slide);
        EXPECT_TRUE(m_viewer.slideImage().isNull());
        // No warning lines, since the decoder is never reached.
        EXPECT_TRUE(log.linesStartingWith("WARNING").isEmpty());
        EXPECT_EQ(page(10)->canvasSize(), QSize(0, 0));
        EXPECT_EQ(paintedArea(render(*page(10), QSize(40, 40))), QRect());
    }
}

TEST_F(ViewerSlides, WithoutARecordingSlidesAreNull) {
    CurrentRecording::set(nullptr);
    m_viewer.allocateContent(10, KIND_SLIDES, 1, 0);
    m_viewer.showSlide(10, 1, 0);
    m_viewer.showContent(10);
    EXPECT_TRUE(m_viewer.slideImage().isNull());
}

// A deck given again forgets its slide images; a content naming a slide past the new count is
// shown as it was.
TEST_F(ViewerSlides, ReplacedDeckForgetsItsSlides) {
    m_viewer.allocateContent(10, KIND_SLIDES, 1, 0);
    m_viewer.showSlide(10, 1, 3);
    m_viewer.showSlide(10, 1, 1);
    m_viewer.showContent(10);
    ASSERT_EQ(render(*page(10)), filled(12, 8, kBlue));

    // Replacing the deck with one slide leaves only slide 0, with size 0. Content 10 still names
    // slide 1, now past the count, so its page is left as it was.
    m_viewer.addSlideDeck(1, 1);
    EXPECT_EQ(m_viewer.slideDeck(1)->images.size(), 1u);
    EXPECT_EQ(m_viewer.slideDeck(1)->images[0].size, 0u);
    m_viewer.showContent(10);
    EXPECT_TRUE(m_viewer.slideImage().isNull());
    EXPECT_EQ(render(*page(10)), filled(12, 8, kBlue));
}

TEST_F(ViewerSlides, UnknownIdsAreSkippedWithoutEntries) {
    m_viewer.allocateContent(10, KIND_SLIDES, 1, 0);
    m_viewer.showContent(10);
    MessageLog log;
    // An unknown id, an unknown deck and slide 4 of a four-slide deck (0 to 3) are each ignored
    // without a log line, as are calls for deck 2, slide 4, pointer 99 and the app share
    // refreshes.
    m_viewer.showSlide(99, 1, 0);
    m_viewer.showSlide(10, 2, 0);
    m_viewer.showSlide(10, 1, 4);
    m_viewer.setSlideImage(2, 0, 1, 1, 1);
    m_viewer.setSlideImage(1, 4, 1, 1, 1);
    m_viewer.setPointer(99, 1, 1, 0);
    m_viewer.refreshAppShare(99);
    m_viewer.refreshAppShare(10);
    EXPECT_EQ(m_viewer.getWhiteboard(99), nullptr);
    EXPECT_EQ(m_viewer.getAppShareManager(99), nullptr);
    EXPECT_EQ(m_viewer.content(99), nullptr);
    EXPECT_EQ(m_viewer.slideDeck(2), nullptr);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(m_viewer.contentCount(), 1u);
    EXPECT_EQ(m_viewer.slideDeckCount(), 1u);
    // No showSlide call above named a known deck and slide, so the deck is still -1.
    EXPECT_EQ(m_viewer.content(10)->deck, -1);
    EXPECT_EQ(page(10)->imageSprite(), nullptr);
}

// The pause sign is laid out for the Viewer's size: t = 120, at most H/2 - 25, at most W/4.
TEST(Viewer, PausePageFollowsTheViewersSize) {
    const struct {
        int width;
        int height;
        int t;
    } cases[] = {{760, 480, 120}, {400, 480, 100}, {760, 200, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Viewer viewer;
        viewer.resize(c.width, c.height);
        viewer.allocateContent(1, KIND_PAUSED, 1, 0);
        auto* page = static_cast<ContentWhiteboard*>(viewer.content(1)->object.get());
        // The canvas is 4 pixels smaller than the Viewer each way.
        EXPECT_EQ(page->canvasSize(), QSize(c.width - 4, c.height - 4));
        const int w = c.width;
        const int h = c.height;
        const int t = c.t;
        const QImage shown = render(*page);
        // The bars are inclusive rectangles; at 760 x 480 with t = 120, the left bar spans x 320
        // to 368 and y 120 to 240.
        const QRect left(QPoint(w / 2 - t / 2, h / 2 - t), QPoint(w / 2 - t / 10, h / 2));
        const QRect right(QPoint(w / 2 + t / 10, h / 2 - t), QPoint(w / 2 + t / 2, h / 2));
        // Down to row h/2 inclusive, exactly the two bars are painted.
        EXPECT_EQ(paintedArea(shown.copy(0, 0, w - 4, h / 2 + 1)), left | right);
        EXPECT_EQ(shown.pixel(left.center()), kPauseColour);
        EXPECT_EQ(shown.pixel(right.center()), kPauseColour);
        EXPECT_EQ(shown.pixel(w / 2, h / 2 - t / 2), 0xFFFFFFFFu) << "between the bars";

        // The text is annotation 3, one of the page's three annotations.
        auto* text = static_cast<QGraphicsSimpleTextItem*>(page->annotation(3)->item);
        EXPECT_EQ(text->text(), "Recording Paused");
        const QFont font("Sans Serif", 30, QFont::Bold);
        EXPECT_EQ(text->font(), font);
        EXPECT_EQ(text->brush().color(), QColor(Qt::black));
        const int textWidth = QFontMetrics(font).horizontalAdvance("Recording Paused");
        // The text is centred with integer division and sits 5 pixels below the middle.
        EXPECT_EQ(text->pos(), QPointF((w - textWidth) / 2, h / 2 + 5));
        EXPECT_EQ(page->annotationCount(), 3u);
        EXPECT_EQ(viewer.getWhiteboard(1), nullptr) << "takes no annotations";
    }
}

TEST(Viewer, PausePageOfATinyViewerHasAnEmptyCanvas) {
    Viewer viewer;
    // At 3 x 2, subtracting 4 would give a negative size; the canvas is 0 x 0 instead, and nothing
    // renders.
    viewer.resize(3, 2);
    viewer.allocateContent(1, KIND_PAUSED, 1, 0);
    auto* page = static_cast<ContentWhiteboard*>(viewer.content(1)->object.get());
    EXPECT_EQ(page->canvasSize(), QSize(0, 0));
    viewer.showContent(1);
    EXPECT_EQ(paintedArea(render(*page, QSize(10, 10))), QRect());
}

} // namespace
