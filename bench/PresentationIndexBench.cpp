// Builds the index list of a long recording and follows playback through it.
//
// Build: a 2-hour recording of 100,000 events, 20,000 of them content shows and slide shows,
// among them shared-screen and whiteboard showings that a later event ends up to an hour on
// (their minute marks stop at the next showing), loaded as a local file; the builder's pass into
// a model that no view shows, against merely reading the records of those events, in the same
// run. Highlight: position reports at 10 Hz
// from the first entry to the last, per call, over lists of 1,000 and of 20,000 slide entries
// equally dense (so that the same share of the reports moves the highlight); and the same number of
// reports in each, each followed by the repaint it causes. The fastest of interleaved runs, since
// the machine may be shared.

#include "BenchClock.h"
#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "RecordingWriter.h"

#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"
#include "events/RecordFields.h"
#include "player/ArchivePlayer.h"
#include "player/PresentationIndex.h"
#include "player/PresentationIndexBuilder.h"
#include "player/PresentationIndexModel.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned kEvents = 100000;
constexpr unsigned kShowingEvery = 5; // every fifth event is a content show or a slide show
constexpr double kSeconds = 7200.0;
constexpr int kRuns = 5;

constexpr quint16 kSlideContents = 20; // ids 1 to 20
constexpr quint16 kBoardContents = 10; // ids 21 to 30: shared screens, then whiteboards
constexpr quint16 kDecks = 50;
constexpr quint16 kSlidesPerDeck = 40;

QStringList slideTitles(quint16 deck) {
    QStringList titles;
    for (quint16 slide = 0; slide < kSlidesPerDeck; ++slide) {
        titles << QString("Deck %1, slide %2: a title of typical length").arg(deck).arg(slide);
    }
    return titles;
}

// The allocations and decks at time 0, then a grid of events every 72 ms whose every fifth
// event is a content show or a slide show. About 1% of the showings are of a shared screen or a
// whiteboard, superseded by an event 1 to 60 minutes later; about 9% show a slide content,
// and the rest show a slide, mostly on the content shown last.
RecordingWriter makeRecording() {
    RecordingWriter writer;
    for (quint16 content = 1; content <= kSlideContents + kBoardContents; ++content) {
        const quint8 kind = content <= kSlideContents                        ? 0
                            : content <= kSlideContents + kBoardContents / 2 ? 1
                                                                             : 2;
        writer.addEvent(0, EventType::CONTENT_ALLOCATE,
                        EventRecordEncoder::contentAllocate(content, kind));
    }
    for (quint16 deck = 1; deck <= kDecks; ++deck) {
        writer.addEvent(0, EventType::SLIDE_DECK,
                        EventRecordEncoder::slideDeck(deck, kSlidesPerDeck,
                                                      QString("Deck %1").arg(deck), "",
                                                      slideTitles(deck)));
    }
    const unsigned first = writer.numEvents();
    const unsigned gridEvents = kEvents - first;
    const double step = kSeconds / gridEvents;
    std::mt19937 random(18);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> minutes(1, 60);
    std::uniform_int_distribution<int> slideContent(1, kSlideContents);
    std::uniform_int_distribution<int> boardContent(kSlideContents + 1,
                                                    kSlideContents + kBoardContents);
    std::uniform_int_distribution<int> deck(1, kDecks);
    quint16 shown = 1;
    quint16 shownDeck = 1;
    quint16 shownSlide = 0;
    for (unsigned i = 0; i < gridEvents; ++i) {
        const double time = i * step;
        if (i % kShowingEvery != 0) {
            writer.addEvent(time, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
            continue;
        }
        const int roll = percent(random);
        if (roll < 1) {
            const double end = time + 60.0 * minutes(random);
            const unsigned endEvent =
                std::min(first + static_cast<unsigned>(end / step), kEvents - 1);
            writer.addEvent(time, EventType::CONTENT_SHOW,
                            EventRecordEncoder::contentShow(boardContent(random)), endEvent);
        } else if (roll < 10) {
            shown = slideContent(random);
            writer.addEvent(time, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(shown));
        } else {
            const bool onShown = roll < 90;
            if (roll % 7 == 0) {
                shownDeck = deck(random);
            }
            shownSlide = (shownSlide + 1) % kSlidesPerDeck;
            writer.addEvent(time, EventType::SLIDE_SHOW,
                            EventRecordEncoder::slideShow(onShown ? shown : slideContent(random),
                                                          shownDeck, shownSlide));
        }
    }
    return writer;
}

// The field reads the list makes of one record of the four types, summed so that none is left
// out by the compiler.
double readFields(int type, EventDataFieldList& fields) {
    unsigned short id = 0;
    switch (type) {
    case EventType::SLIDE_DECK: {
        QString title;
        std::vector<QString> titles;
        fields.getUint(SlideDeckField::DeckId, id);
        fields.getString(SlideDeckField::Title, title);
        fields.getStringList(SlideDeckField::SlideTitles, titles);
        return id + title.size() + titles.size();
    }
    case EventType::SLIDE_SHOW: {
        unsigned short deck = 0;
        unsigned short slide = 0;
        fields.getUint(SlideShowField::ContentId, id);
        fields.getUint(SlideShowField::DeckId, deck);
        fields.getUint(SlideShowField::SlideNumber, slide);
        return id + slide;
    }
    case EventType::CONTENT_ALLOCATE: {
        unsigned char kind = 0;
        fields.getUint(ContentAllocateField::ContentId, id);
        fields.getUint(ContentAllocateField::Kind, kind);
        return id + kind;
    }
    default:
        fields.getUint(ContentShowField::ContentId, id);
        return id;
    }
}

// Reads every record of the four types the list reads, with the same field reads, building
// nothing.
double readRecords(Archive& archive) {
    EventDataFieldList lists[4];
    const int types[4] = {EventType::CONTENT_ALLOCATE, EventType::CONTENT_SHOW,
                          EventType::SLIDE_DECK, EventType::SLIDE_SHOW};
    for (int t = 0; t < 4; ++t) {
        EventType::declareFields(types[t], lists[t]);
    }
    DataBuffer record;
    double sum = 0.0;
    for (unsigned i = 0; i < archive.m_eventIndex.size(); ++i) {
        const IndexEntry* entry = archive.getIndexEntry(i);
        int t = 0;
        while (t < 4 && types[t] != static_cast<int>(entry->type)) {
            ++t;
        }
        if (t == 4) {
            continue;
        }
        record.clear();
        if (!archive.getEventData(i, record) || record.size() == 0) {
            continue;
        }
        lists[t].setData(&record);
        sum += readFields(types[t], lists[t]);
    }
    return sum;
}

struct Lines {
    int sections = 0;
    int entries = 0;
    int marks = 0;
};

Lines countLines(const PresentationIndexModel& model) {
    Lines lines;
    lines.sections = model.rowCount();
    for (int s = 0; s < lines.sections; ++s) {
        const QModelIndex section = model.index(s, 0);
        const bool board =
            section.data().toString() == "AppShare" || section.data().toString() == "Whiteboard";
        (board ? lines.marks : lines.entries) += model.rowCount(section);
    }
    return lines;
}

// Slide entries 0.36 s apart, as densely as the showings of the long recording, 20 to a
// section; the recording lasts as long as its entries take.
constexpr double kEntrySpacing = 0.36;

RecordingWriter slideRecording(unsigned entries) {
    RecordingWriter writer;
    writer.addEvent(0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 0));
    for (quint16 deck = 1; deck <= kDecks; ++deck) {
        writer.addEvent(0, EventType::SLIDE_DECK,
                        EventRecordEncoder::slideDeck(deck, kSlidesPerDeck,
                                                      QString("Deck %1").arg(deck), "",
                                                      slideTitles(deck)));
    }
    writer.addEvent(0, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    for (unsigned i = 0; i < entries; ++i) {
        const quint16 deck = static_cast<quint16>(i / 20 % kDecks + 1);
        writer.addEvent(i * kEntrySpacing, EventType::SLIDE_SHOW,
                        EventRecordEncoder::slideShow(1, deck, static_cast<quint16>(i % 20)));
    }
    return writer;
}

// A list of slide entries, shown, following position reports.
class FollowedList {
public:
    explicit FollowedList(unsigned entries)
        : m_archive(slideRecording(entries)), m_player(nullptr, std::make_unique<FakeArchive>()),
          m_reports(static_cast<int>(entries * kEntrySpacing * 10)) {
        m_index.setArchivePlayer(&m_player);
        m_index.archiveLoaded(&m_archive);
        m_index.resize(250, 400);
        m_index.show();
        QApplication::processEvents();
    }

    int reports() const { return m_reports; }

    // Seconds a report, over count reports at 10 Hz from the first report's position on,
    // each followed by the repaint it causes when asked.
    double timeReports(int first, int count, bool repaint) {
        m_index.reset();
        m_index.handlePositionChanged(first * 0.1);
        QApplication::processEvents();
        const double seconds = BenchClock::seconds([&] {
            for (int r = first; r < first + count; ++r) {
                m_index.handlePositionChanged(r * 0.1);
                if (repaint) {
                    QApplication::processEvents();
                }
            }
        });
        return seconds / count;
    }

private:
    FakeArchive m_archive;
    ArchivePlayer m_player;
    PresentationIndex m_index;
    int m_reports;
};

double fastest(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchClock::silenceDiagnostics();

    QTemporaryDir dir;
    const QString path = dir.filePath("index.vrk");
    if (!makeRecording().writeTo(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    LocalArchive archive;
    archive.load(path.toStdString(), nullptr, false);
    PresentationIndexModel model;
    PresentationIndexBuilder builder(model);

    std::vector<double> reads, builds;
    volatile double sink = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        reads.push_back(BenchClock::seconds([&] { sink = sink + readRecords(archive); }));
        builds.push_back(BenchClock::seconds([&] { builder.build(&archive); }));
    }
    const double readTime = BenchClock::median(reads);
    const double buildTime = BenchClock::median(builds);
    const Lines lines = countLines(model);
    int showings = 0;
    for (const IndexEntry& entry : archive.m_eventIndex) {
        showings += entry.type == EventType::CONTENT_SHOW || entry.type == EventType::SLIDE_SHOW;
    }
    std::printf("recording: %d events over %.0f s, %d content and slide shows\n",
                archive.getNumEvents(), archive.getDuration(), showings);
    std::printf("list: %d sections, %d slide entries, %d minute marks\n", lines.sections,
                lines.entries, lines.marks);
    std::printf("read the records (baseline): %8.2f ms\n", readTime * 1e3);
    std::printf("build the lines:             %8.2f ms  %5.2fx baseline\n", buildTime * 1e3,
                buildTime / readTime);

    // The two lists take turns, so that a change of the machine's load reaches both.
    FollowedList small(1000);
    FollowedList large(20000);
    const int repainted = small.reports();
    const int repaintedFrom = (large.reports() - repainted) / 2;
    std::vector<double> smallCalls, largeCalls, smallRepaints, largeRepaints;
    for (int run = 0; run < kRuns; ++run) {
        smallCalls.push_back(small.timeReports(0, small.reports(), false));
        largeCalls.push_back(large.timeReports(0, large.reports(), false));
        smallRepaints.push_back(small.timeReports(0, repainted, true));
        largeRepaints.push_back(large.timeReports(repaintedFrom, repainted, true));
    }
    const double smallCall = fastest(smallCalls);
    const double largeCall = fastest(largeCalls);
    const double smallRepaint = fastest(smallRepaints);
    const double largeRepaint = fastest(largeRepaints);
    std::printf("highlight, 1,000 entries:  %7.2f us a report, %7.2f us with its repaint\n",
                smallCall * 1e6, smallRepaint * 1e6);
    std::printf("highlight, 20,000 entries: %7.2f us a report, %7.2f us with its repaint\n",
                largeCall * 1e6, largeRepaint * 1e6);
    std::printf("20,000 against 1,000: %.2fx a report, %.2fx with its repaint\n",
                largeCall / smallCall, largeRepaint / smallRepaint);

    const bool buildFast = buildTime <= 0.3;
    const bool highlightFlat = largeCall <= 2.0 * smallCall && largeRepaint <= 2.0 * smallRepaint;
    std::printf("bars: building <= 0.3 s: %s; 20,000 entries within 2x of 1,000: %s\n",
                buildFast ? "met" : "MISSED", highlightFlat ? "met" : "MISSED");
    return buildFast && highlightFlat ? 0 : 1;
}
