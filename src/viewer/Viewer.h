#pragma once

#include "viewer/ContentKind.h"
#include "viewer/View.h"

#include <QImage>
#include <QStackedWidget>

#include <map>
#include <memory>
#include <vector>

class AppShareManager;
class ContentWhiteboard;
class ContentWidget;

// Where one slide's image block lies in the recording's media data; all zero until set.
struct SlideImage {
    unsigned offset = 0;
    unsigned size = 0;
    unsigned char encoding = 0;
};

struct SlideDeck {
    ushort slideCount = 0;
    std::vector<SlideImage> images; // slideCount entries
};

// One allocated content: its page and what it shows. Owns both, so it can be moved, not copied.
struct ContentRecord {
    ContentRecord();
    ContentRecord(ContentRecord&&) noexcept;
    ContentRecord& operator=(ContentRecord&&) noexcept;
    ~ContentRecord();

    std::unique_ptr<ContentWidget> object;
    int kind = 0;         // a ContentKind
    bool inStack = false; // the page's widget has joined the stack
    unsigned expiry = 0;  // the index entry that supersedes the allocation; 0: never
    std::unique_ptr<AppShareManager> appShare; // only for KIND_APPSHARE
    int deck = -1;                             // the slide shown on this content, -1 = none
    int slide = -1;
};

// The content area of the main window: a stack with one page per content that the conference
// opened, showing the one the recording says is on screen, and the slide decks the slide
// contents show. Lookups by content or deck id never create an entry; an operation on an unknown
// id is skipped.
class Viewer : public QStackedWidget, public View {
    Q_OBJECT
    Q_INTERFACES(View)

public:
    static constexpr int kNoContent = -1;

    explicit Viewer(QWidget* parent = nullptr);
    ~Viewer() override;

    // eventNum is the allocating index entry's number, expiry the entry that supersedes it.
    void allocateContent(ushort id, int kind, unsigned eventNum, unsigned expiry);
    void deallocateContent(ushort id);
    void expireContents(unsigned eventNum);
    void showContent(ushort id);
    void addSlideDeck(ushort deck, ushort slideCount);
    void setSlideImage(ushort deck, ushort slide, unsigned offset, unsigned size,
                       unsigned char encoding);
    void showSlide(ushort id, ushort deck, ushort slide);
    // Reads and decodes the slide's image block into the slide image.
    void loadSlideImage(ushort deck, ushort slide);
    void setPointer(ushort id, ushort x, ushort y, unsigned char kind);
    // Shows the content's shared screen as it now is.
    void refreshAppShare(ushort id);
    // The whiteboard of a slide or whiteboard content, else null.
    ContentWhiteboard* getWhiteboard(ushort id) const;
    // The shared screen of an application-sharing content, else null.
    AppShareManager* getAppShareManager(ushort id) const;

    void reset() override;

    // Null for an unknown id.
    const ContentRecord* content(ushort id) const;
    std::size_t contentCount() const { return m_contents.size(); }
    const SlideDeck* slideDeck(ushort deck) const;
    std::size_t slideDeckCount() const { return m_slideDecks.size(); }
    // kNoContent until the first showContent.
    int currentContent() const { return m_currentContent; }
    const QImage& slideImage() const { return m_slideImage; }
    // The blank page on top of the stack while no content page is.
    QWidget* blankPage() const { return m_blankPage; }

    // The built-in welcome picture, decoded on first use and kept for the rest of the process.
    static const QImage& welcomePicture();

private:
    std::unique_ptr<ContentWidget> createPage(int kind, AppShareManager* appShare);
    void drawPausePage(ContentWhiteboard* page);
    bool slideIsKnown(int deck, int slide) const;
    void releaseContent(ContentRecord& record);

    std::map<ushort, ContentRecord> m_contents;
    std::map<ushort, SlideDeck> m_slideDecks;
    int m_currentContent = kNoContent;
    QImage m_slideImage;
    QWidget* m_blankPage; // owned by the stack
};
