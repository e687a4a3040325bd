#include "player/PresentationIndexBuilder.h"

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"
#include "events/RecordFields.h"
#include "player/PresentationIndexModel.h"
#include "viewer/ContentKind.h"

#include <optional>
#include <vector>

namespace {

struct Deck {
    QString title;
    std::vector<QString> slideTitles;
};

struct Slide {
    unsigned short deck = 0;
    unsigned short number = 0;
};

QString sectionLabel(unsigned kind) {
    switch (kind) {
    case KIND_APPSHARE:
        return QStringLiteral("AppShare");
    case KIND_WHITEBOARD:
        return QStringLiteral("Whiteboard");
    case KIND_WELCOME:
        return QStringLiteral("Welcome");
    case KIND_COBROWSING:
        return QStringLiteral("Co-Browsing");
    case KIND_PAUSED:
        return QStringLiteral("Paused");
    default:
        return QString();
    }
}

// h:mm:00 for the minutes since the start of a showing.
QString minuteMarkLabel(unsigned minutes) {
    return QStringLiteral("%1:%2:00").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
}

// Ends a rebuild of the model also when reading a record raises, so that the model and its views
// stay consistent on the way to the error box.
class RebuildScope {
public:
    explicit RebuildScope(PresentationIndexModel& model) : m_model(model) {
        m_model.beginRebuild();
    }
    ~RebuildScope() { m_model.endRebuild(); }
    RebuildScope(const RebuildScope&) = delete;
    RebuildScope& operator=(const RebuildScope&) = delete;

private:
    PresentationIndexModel& m_model;
};

} // namespace

// The readers of the four record types and what they have told so far, for one rebuild.
struct PresentationIndexBuilder::Tables {
    explicit Tables(unsigned numEvents) : numEvents(numEvents) {
        EventType::declareFields(EventType::CONTENT_ALLOCATE, contentAllocate);
        EventType::declareFields(EventType::CONTENT_SHOW, contentShow);
        EventType::declareFields(EventType::SLIDE_DECK, slideDeck);
        EventType::declareFields(EventType::SLIDE_SHOW, slideShow);
    }

    // Reads the entry's record into a cleared buffer, so that a record of size 0 (which the
    // archive answers without touching the buffer) never shows the fields of the one before.
    // False when the archive has no record for the entry or the record is empty: such an entry
    // is left out, as the event pump passes it over.
    bool readRecord(Archive* archive, const IndexEntry& entry) {
        record.clear();
        if (!archive->getEventData(entry.eventNum, record) || record.size() == 0) {
            qDebug("WARNING: PresentationIndex: event %u (%s) has no record to read; left out of "
                   "the index",
                   entry.eventNum, EventType::name(static_cast<int>(entry.type)));
            return false;
        }
        return true;
    }

    QString deckTitle(unsigned short deck) const {
        const auto found = decks.find(deck);
        return found == decks.end() ? QString() : found->second.title;
    }

    // The slide's title, or an empty one when the recording does not describe the slide.
    QString slideTitle(const Slide& slide) const {
        const auto found = decks.find(slide.deck);
        if (found == decks.end() || slide.number >= found->second.slideTitles.size()) {
            qDebug("WARNING: PresentationIndex: slide %u of deck %u has no title", slide.number,
                   slide.deck);
            return QString();
        }
        return found->second.slideTitles[slide.number];
    }

    unsigned numEvents;
    DataBuffer record;
    EventDataFieldList contentAllocate;
    EventDataFieldList contentShow;
    EventDataFieldList slideDeck;
    EventDataFieldList slideShow;
    std::map<unsigned short, unsigned char> kinds;
    std::map<unsigned short, Deck> decks;
    std::map<unsigned short, Slide> currentSlides;
    std::optional<unsigned short> lastShown;
};

PresentationIndexBuilder::PresentationIndexBuilder(PresentationIndexModel& model)
    : m_model(model), m_lastSection(PresentationIndexModel::kNoItem),
      m_lastItem(PresentationIndexModel::kNoItem) {}

void PresentationIndexBuilder::build(Archive* archive) {
    const int numEvents = archive->getNumEvents();
    if (numEvents <= 0) {
        return;
    }
    Tables tables(static_cast<unsigned>(numEvents));
    RebuildScope rebuild(m_model);
    clear();
    for (unsigned eventNum = 0; eventNum < tables.numEvents; ++eventNum) {
        const IndexEntry* entry = archive->getIndexEntry(eventNum);
        if (entry != nullptr) {
            readEntry(archive, *entry, tables);
        }
    }
}

int PresentationIndexBuilder::addSection(const QString& text) {
    m_lastItem = PresentationIndexModel::kNoItem;
    m_lastSection = m_model.appendSection(text);
    return m_lastSection;
}

int PresentationIndexBuilder::addItem(const QString& text) {
    if (m_lastSection == PresentationIndexModel::kNoItem) {
        return addSection(text);
    }
    m_lastItem = m_model.appendEntry(m_lastSection, text);
    return m_lastItem;
}

void PresentationIndexBuilder::addEntry(const QString& section, const QString& label, double time) {
    const bool hasLastEntry = m_lastItem != PresentationIndexModel::kNoItem &&
                              m_lastSection != PresentationIndexModel::kNoItem;
    if (hasLastEntry && m_model.text(m_lastItem) == label &&
        m_model.text(m_lastSection) == section) {
        return;
    }
    if (m_lastSection == PresentationIndexModel::kNoItem ||
        m_model.text(m_lastSection) != section) {
        recordTime(addSection(section), time, false);
    }
    recordTime(addItem(label), time, true);
}

double PresentationIndexBuilder::itemTime(int item) const {
    const auto found = m_itemTimes.find(item);
    return found == m_itemTimes.end() ? 0.0 : found->second;
}

int PresentationIndexBuilder::lineAt(double seconds) const {
    if (m_timeItems.empty()) {
        return PresentationIndexModel::kNoItem;
    }
    auto found = m_timeItems.upper_bound(seconds);
    if (found != m_timeItems.begin()) {
        --found;
    }
    return found->second;
}

void PresentationIndexBuilder::clear() {
    m_lastSection = PresentationIndexModel::kNoItem;
    m_lastItem = PresentationIndexModel::kNoItem;
    m_itemTimes.clear();
    m_timeItems.clear();
}

void PresentationIndexBuilder::readEntry(Archive* archive, const IndexEntry& entry,
                                         Tables& tables) {
    switch (entry.type) {
    case EventType::CONTENT_ALLOCATE:
    case EventType::CONTENT_SHOW:
    case EventType::SLIDE_DECK:
    case EventType::SLIDE_SHOW:
        break;
    default:
        return;
    }
    if (!tables.readRecord(archive, entry)) {
        return;
    }
    switch (entry.type) {
    case EventType::CONTENT_ALLOCATE: {
        unsigned short content = 0;
        unsigned char kind = 0;
        tables.contentAllocate.setData(&tables.record);
        tables.contentAllocate.getUint(ContentAllocateField::ContentId, content);
        tables.contentAllocate.getUint(ContentAllocateField::Kind, kind);
        tables.kinds[content] = kind;
        break;
    }
    case EventType::SLIDE_DECK: {
        unsigned short deck = 0;
        Deck described;
        tables.slideDeck.setData(&tables.record);
        tables.slideDeck.getUint(SlideDeckField::DeckId, deck);
        tables.slideDeck.getString(SlideDeckField::Title, described.title);
        tables.slideDeck.getStringList(SlideDeckField::SlideTitles, described.slideTitles);
        tables.decks[deck] = std::move(described);
        break;
    }
    case EventType::SLIDE_SHOW: {
        unsigned short content = 0;
        Slide slide;
        tables.slideShow.setData(&tables.record);
        tables.slideShow.getUint(SlideShowField::ContentId, content);
        tables.slideShow.getUint(SlideShowField::DeckId, slide.deck);
        tables.slideShow.getUint(SlideShowField::SlideNumber, slide.number);
        if (tables.lastShown == content) {
            addEntry(tables.deckTitle(slide.deck), tables.slideTitle(slide), entry.time);
        }
        tables.currentSlides[content] = slide;
        break;
    }
    default:
        showContent(archive, entry, tables);
        break;
    }
}

void PresentationIndexBuilder::showContent(Archive* archive, const IndexEntry& entry,
                                           Tables& tables) {
    unsigned short content = 0;
    tables.contentShow.setData(&tables.record);
    tables.contentShow.getUint(ContentShowField::ContentId, content);
    // A content never allocated counts as slides from here on.
    const unsigned kind = tables.kinds.emplace(content, KIND_SLIDES).first->second;
    switch (kind) {
    case KIND_SLIDES: {
        const auto current = tables.currentSlides.find(content);
        const Slide slide = current == tables.currentSlides.end() ? Slide() : current->second;
        addEntry(tables.deckTitle(slide.deck), tables.slideTitle(slide), entry.time);
        break;
    }
    case KIND_APPSHARE:
    case KIND_WHITEBOARD: {
        addTimedSection(sectionLabel(kind), entry.time);
        addMinuteMarks(entry.time, marksEnd(archive, entry, tables.numEvents));
        break;
    }
    case KIND_WELCOME:
    case KIND_COBROWSING:
    case KIND_PAUSED:
        addTimedSection(sectionLabel(kind), entry.time);
        break;
    default:
        break;
    }
    tables.lastShown = content;
}

void PresentationIndexBuilder::addTimedSection(const QString& text, double time) {
    recordTime(addSection(text), time, true);
}

// One mark a minute from the start of a showing while before its end; the first mark takes the
// section's place as the line highlighted at the start.
void PresentationIndexBuilder::addMinuteMarks(double start, double end) {
    unsigned minutes = 0;
    for (double time = start; time < end; time += 60.0, ++minutes) {
        recordTime(addItem(minuteMarkLabel(minutes)), time, true);
    }
}

// A showing's marks end where it ends, or where the next showing of a content begins when that
// comes first: the marks of one section never run into the next, and the whole list holds at
// most one mark per minute of the recording. The scan stops at the first of the two, so the
// scans of all showings together read each entry at most once.
double PresentationIndexBuilder::marksEnd(Archive* archive, const IndexEntry& showing,
                                          unsigned numEvents) {
    const double end = showingEnd(archive, showing, numEvents);
    for (unsigned eventNum = showing.eventNum + 1; eventNum < numEvents; ++eventNum) {
        const IndexEntry* entry = archive->getIndexEntry(eventNum);
        if (entry == nullptr || entry->time >= end) {
            break;
        }
        if (entry->type == EventType::CONTENT_SHOW) {
            return entry->time;
        }
    }
    return end;
}

// The time of the entry that supersedes the showing, or of the last entry when none does (also
// when the stored number names no later entry of the index).
double PresentationIndexBuilder::showingEnd(Archive* archive, const IndexEntry& showing,
                                            unsigned numEvents) {
    const unsigned endEvent =
        showing.hasSuperseder(numEvents) ? showing.supersededBy : numEvents - 1;
    const IndexEntry* end = archive->getIndexEntry(endEvent);
    return end == nullptr ? showing.time : end->time;
}

void PresentationIndexBuilder::recordTime(int item, double time, bool highlighted) {
    m_itemTimes[item] = time;
    if (highlighted) {
        m_timeItems[time] = item;
    }
}
