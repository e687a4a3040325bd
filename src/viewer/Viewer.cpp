/*
 * Keeps the content pages of a recording in a QStackedWidget. Each content id maps to a
 * ContentRecord that holds the page, its kind, an expiry event number and, for application
 * sharing, the AppShareManager whose screen it shows. allocateContent creates a page; showContent
 * adds it to the stack on first use and raises it; deallocateContent or expiry takes it away, with
 * the blank page standing in. Slide decks form a separate table of image blocks in the media data.
 * Only the shown content's slide is decoded, into m_slideImage, when needed.
 */
#include "viewer/Viewer.h"

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "archive/DiagnosticLog.h"
#include "viewer/AppShareManager.h"
#include "viewer/ContentCanvas.h"
#include "viewer/ContentLabel.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/CurrentRecording.h"
#include "viewer/ImageFormat.h"

#include "images/welcome.xpm"

#include <QFont>
#include <QFontMetrics>
#include <QtDebug>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Annotation ids of the pause page's three items follow.
constexpr QRgb kPauseColour = qRgb(17, 102, 136);
constexpr ushort kPauseBarLeft = 1;
constexpr ushort kPauseBarRight = 2;
constexpr ushort kPauseText = 3;
// Stacking byte 3 acts as ZFLAG_TOP (2), because odd values act as the even one below.
constexpr unsigned char kOnTop = 3;
// The pause page's canvas leaves room for its view's frame.
constexpr int kPauseFrame = 4;

// Only these kinds take slides. A paused page is also a ContentWhiteboard but is not counted, so
// getWhiteboard returns null for it.
bool isWhiteboardKind(int kind) {
    return kind == KIND_SLIDES || kind == KIND_WHITEBOARD;
}

} // namespace

ContentRecord::ContentRecord() = default;
ContentRecord::ContentRecord(ContentRecord&&) noexcept = default;
ContentRecord& ContentRecord::operator=(ContentRecord&&) noexcept = default;
ContentRecord::~ContentRecord() = default;

// The blank page is the first widget on the stack and stands in whenever the shown page is
// released.
Viewer::Viewer(QWidget* parent) : QStackedWidget(parent), m_blankPage(new QWidget(this)) {
    setObjectName("Viewer_widget");
    addWidget(m_blankPage);
    show();
}

// Releases every page while the stack still exists, so each page leaves the stack before it is
// destroyed.
Viewer::~Viewer() {
    reset();
}

// One picture for the process, whatever Viewers come and go.
const QImage& Viewer::welcomePicture() {
    static const QImage picture(welcome_xpm);
    return picture;
}

// Expired contents are dropped first, using the allocating event's number. For example, a record
// with expiry 10 goes when event 10 or any later event allocates.
void Viewer::allocateContent(ushort id, int kind, unsigned eventNum, unsigned expiry) {
    expireContents(eventNum);
    if (m_contents.count(id) != 0) {
        // A content still allocated under this id gives way to the new one.
        deallocateContent(id);
    }
    ContentRecord record;
    // The share manager is created and reset before the page, so createPage can draw from its
    // current image.
    if (kind == KIND_APPSHARE) {
        record.appShare = std::make_unique<AppShareManager>();
        record.appShare->reset();
    }
    record.object = createPage(kind, record.appShare.get());
    record.kind = kind;
    record.expiry = expiry;
    // The page is not put on the stack here; showContent does that on first show.
    m_contents.emplace(id, std::move(record));
}

// appShare is the shared screen of an application-sharing content.
std::unique_ptr<ContentWidget> Viewer::createPage(int kind, AppShareManager* appShare) {
    // Whiteboard, share and pause pages start with the pointer hidden; a slides page keeps its own
    // pointer state.
    switch (kind) {
    case KIND_SLIDES:
        return std::make_unique<ContentWhiteboard>();
    case KIND_APPSHARE: {
        auto page = std::make_unique<ContentCanvas>();
        page->setPointer(ContentCanvas::kHiddenPosition, ContentCanvas::kHiddenPosition, 0);
        page->refreshImage(appShare->image(), appShare->takeChangedRect());
        return page;
    }
    case KIND_WHITEBOARD: {
        auto page = std::make_unique<ContentWhiteboard>();
        page->setPointer(ContentCanvas::kHiddenPosition, ContentCanvas::kHiddenPosition, 0);
        return page;
    }
    case KIND_WELCOME: {
        auto page = std::make_unique<ContentLabel>();
        page->setImage(&welcomePicture());
        return page;
    }
    case KIND_PAUSED: {
        auto page = std::make_unique<ContentWhiteboard>();
        page->setPointer(ContentCanvas::kHiddenPosition, ContentCanvas::kHiddenPosition, 0);
        drawPausePage(page.get());
        return page;
    }
    // Unknown kinds get a bare canvas, so every allocated id has a page.
    default:
        return std::make_unique<ContentCanvas>();
    }
}

// A pause sign of two bars above the words "Recording Paused", laid out for the Viewer's size
// at the time of drawing.
void Viewer::drawPausePage(ContentWhiteboard* page) {
    const int w = width();
    const int h = height();
    // The canvas is kPauseFrame smaller than the viewer and clamped at 0, so a tiny viewer does
    // not wrap the ushort.
    page->resizeCanvas(static_cast<ushort>(std::max(0, w - kPauseFrame)),
                       static_cast<ushort>(std::max(0, h - kPauseFrame)));
    // t is the bar height: at most 120, at most h/2 - 25 so the text fits below, and at most w/4.
    // For example, a 640 x 200 viewer gives t = 75, bars from y 25 to 100 at x 283-313 and
    // 327-357, and text at y 105.
    int t = 120;
    if (h / 2 - 25 < t) {
        t = h / 2 - 25;
    }
    if (w / 4 < t) {
        t = w / 4;
    }
    const QColor colour(kPauseColour);
    page->addShape(kPauseBarLeft, kOnTop, SHAPE_FILLED_RECT, static_cast<short>(w / 2 - t / 2),
                   static_cast<short>(h / 2 - t), static_cast<short>(w / 2 - t / 10),
                   static_cast<short>(h / 2), 0, colour, colour, nullptr, 0);
    page->addShape(kPauseBarRight, kOnTop, SHAPE_FILLED_RECT, static_cast<short>(w / 2 + t / 10),
                   static_cast<short>(h / 2 - t), static_cast<short>(w / 2 + t / 2),
                   static_cast<short>(h / 2), 0, colour, colour, nullptr, 0);
    const QString text = "Recording Paused";
    const QFont font("Sans Serif", 30, QFont::Bold, false);
    // The measured advance in the chosen font centres the text horizontally.
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    page->addText(kPauseText, kOnTop, static_cast<short>((w - textWidth) / 2),
                  static_cast<short>(h / 2 + 5), Qt::black, font, text);
}

void Viewer::deallocateContent(ushort id) {
    qCDebug(lcOmbrevia, "Viewer::deallocateContent : content id = %d", id);
    const auto found = m_contents.find(id);
    if (found == m_contents.end()) {
        return;
    }
    // The page is released while its record is still in the map.
    releaseContent(found->second);
    m_contents.erase(found);
}

// Takes the page off the stack (leaving the blank page on top when it was shown) and destroys it
// and its shared screen.
void Viewer::releaseContent(ContentRecord& record) {
    // When the removed page was the one shown, the blank page is raised, so the stack does not
    // switch to another content.
    QWidget* page = record.object->widget();
    const bool shown = currentWidget() == page;
    removeWidget(page);
    if (shown) {
        setCurrentWidget(m_blankPage);
    }
    record.object.reset();
    record.appShare.reset();
}

// Erasing breaks the map iteration, so the scan restarts after each removal until a full pass
// finds nothing expired. Expiry 0 means the content never expires.
void Viewer::expireContents(unsigned eventNum) {
    bool expired = true;
    while (expired) {
        expired = false;
        for (const auto& [id, record] : m_contents) {
            if (record.expiry != 0 && record.expiry <= eventNum) {
                deallocateContent(id);
                expired = true;
                break;
            }
        }
    }
}

void Viewer::showContent(ushort id) {
    qCDebug(lcOmbrevia, "Viewer::showContent : content id  = %d", id);
    const auto found = m_contents.find(id);
    if (found == m_contents.end()) {
        return;
    }
    ContentRecord& record = found->second;
    m_currentContent = id;
    // A slides or whiteboard content with a known slide has its image decoded into m_slideImage;
    // any other content clears it. Pages copy what they show, so later decodes do not change them.
    if (isWhiteboardKind(record.kind) && slideIsKnown(record.deck, record.slide)) {
        loadSlideImage(static_cast<ushort>(record.deck), static_cast<ushort>(record.slide));
        record.object->setImage(&m_slideImage);
    } else {
        m_slideImage = QImage();
    }
    // inStack makes addWidget happen once per page.
    if (!record.inStack) {
        addWidget(record.object->widget());
        record.inStack = true;
    }
    setCurrentWidget(record.object->widget());
    setCursor(Qt::ArrowCursor);
}

// Negative values never match, so a record without a chosen slide counts as unknown.
bool Viewer::slideIsKnown(int deck, int slide) const {
    if (deck < 0 || slide < 0) {
        return false;
    }
    const auto found = m_slideDecks.find(static_cast<ushort>(deck));
    return found != m_slideDecks.end() && slide < found->second.slideCount;
}

// Adding a deck again replaces its count and clears all of its image entries.
void Viewer::addSlideDeck(ushort deck, ushort slideCount) {
    SlideDeck& entry = m_slideDecks[deck];
    entry.slideCount = slideCount;
    entry.images.assign(slideCount, SlideImage());
}

// Entries for slides outside a known deck are dropped.
void Viewer::setSlideImage(ushort deck, ushort slide, unsigned offset, unsigned size,
                           unsigned char encoding) {
    if (!slideIsKnown(deck, slide)) {
        return;
    }
    m_slideDecks[deck].images[slide] = {offset, size, encoding};
}

// Any content remembers its slide. The image is decoded now only when that content is shown;
// otherwise showContent decodes it later.
void Viewer::showSlide(ushort id, ushort deck, ushort slide) {
    const auto found = m_contents.find(id);
    if (found == m_contents.end() || !slideIsKnown(deck, slide)) {
        return;
    }
    found->second.deck = deck;
    found->second.slide = slide;
    if (id == m_currentContent) {
        loadSlideImage(deck, slide);
        found->second.object->setImage(&m_slideImage);
    }
}

// An empty block (a range that is missing or has not arrived) leaves a null slide image without
// going through the decoder.
void Viewer::loadSlideImage(ushort deck, ushort slide) {
    // Callers check slideIsKnown first, so at() finds both entries.
    const SlideImage& entry = m_slideDecks.at(deck).images.at(slide);
    DataBuffer block;
    // Without a loaded recording the block stays empty and the slide image becomes null.
    if (Archive* archive = CurrentRecording::archive()) {
        archive->getMediaData(entry.offset, entry.size, block);
    }
    // A size beyond int cannot be passed to the decoder, so it counts as empty.
    if (block.size() == 0 || block.size() > unsigned(std::numeric_limits<int>::max())) {
        m_slideImage = QImage();
        return;
    }
    const int size = static_cast<int>(block.size());
    // prepareImage sizes the image from the header, and the block is then decoded at (0, 0).
    ImageFormat::prepareImage(block.data(), size, entry.encoding, m_slideImage);
    ImageFormat::decodeImage(block.data(), size, entry.encoding, &m_slideImage, 0, 0);
}

// Pointer events for unknown ids are dropped.
void Viewer::setPointer(ushort id, ushort x, ushort y, unsigned char kind) {
    const auto found = m_contents.find(id);
    if (found != m_contents.end()) {
        found->second.object->setPointer(x, y, kind);
    }
}

// Nothing is drawn until the shared screen has an image.
void Viewer::refreshAppShare(ushort id) {
    const auto found = m_contents.find(id);
    if (found == m_contents.end() || found->second.appShare == nullptr) {
        return;
    }
    AppShareManager* manager = found->second.appShare.get();
    if (manager->image() == nullptr) {
        return;
    }
    // The cast holds because an appShare is created only for KIND_APPSHARE, whose page createPage
    // makes a ContentCanvas.
    auto* page = static_cast<ContentCanvas*>(found->second.object.get());
    page->refreshImage(manager->image(), manager->takeChangedRect());
}

// The kind check makes the cast below hold, because slides and whiteboard pages are
// ContentWhiteboards.
ContentWhiteboard* Viewer::getWhiteboard(ushort id) const {
    const auto found = m_contents.find(id);
    if (found == m_contents.end() || !isWhiteboardKind(found->second.kind)) {
        return nullptr;
    }
    return static_cast<ContentWhiteboard*>(found->second.object.get());
}

AppShareManager* Viewer::getAppShareManager(ushort id) const {
    const auto found = m_contents.find(id);
    return found == m_contents.end() ? nullptr : found->second.appShare.get();
}

// Every page is released, and its widget taken off the stack, before the map is cleared; the blank
// page stays.
void Viewer::reset() {
    m_slideDecks.clear();
    for (auto& entry : m_contents) {
        releaseContent(entry.second);
    }
    m_contents.clear();
    m_slideImage = QImage();
}

// The pointer lasts until that id's entry is erased by deallocation, expiry, reallocation or
// reset.
const ContentRecord* Viewer::content(ushort id) const {
    const auto found = m_contents.find(id);
    return found == m_contents.end() ? nullptr : &found->second;
}

const SlideDeck* Viewer::slideDeck(ushort deck) const {
    const auto found = m_slideDecks.find(deck);
    return found == m_slideDecks.end() ? nullptr : &found->second;
}
