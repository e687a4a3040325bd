// Builds the index list of a long recording and follows playback through it.
//
// Build: a 2-hour recording of 100,000 events, 20,000 of them content shows and slide shows,
// among them shared-screen and whiteboard showings of up to an hour (thousands of minute marks),
// loaded as a local file; archiveLoaded against merely reading the records of those events, in
// the same run.
// Highlight: position reports at 10 Hz from the first entry to the last, per call, over lists of
// 1,000 and of 20,000 slide entries equally dense (so that the same share of the reports moves
// the highlight); with and without the repaint that follows each report.

#include "BenchClock.h"
#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "RecordingWriter.h"

#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"
#include "player/ArchivePlayer.h"
#include "player/PresentationIndex.h"
#include "player/PresentationIndexModel.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned kEvents = 100000;
constexpr unsigned kShowingEvery = 5; // every fifth event is a content show or a slide show
constexpr double kSeconds = 7200.0;
constexpr int kRuns = 5;
constexpr int kHighlightRuns = 3;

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
        unsigned short value = 0;
        lists[t].getUint(0, value);
        sum += value;
        if (types[t] == EventType::SLIDE_DECK) {
            QString title;
            std::vector<QString> titles;
            lists[t].getString(2, title);
            lists[t].getStringList(4, titles);
            sum += title.size() + titles.size();
        } else if (types[t] == EventType::SLIDE_SHOW) {
            lists[t].getUint(1, value);
            lists[t].getUint(2, value);
            sum += value;
        } else if (types[t] == EventType::CONTENT_ALLOCATE) {
            unsigned char kind = 0;
            lists[t].getUint(1, kind);
            sum += kind;
        }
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

struct HighlightCost {
    double call;        // seconds per report
    double withRepaint; // seconds per report and the repaint after it
};

HighlightCost highlightCost(unsigned entries) {
    FakeArchive archive(slideRecording(entries));
    ArchivePlayer player(nullptr, std::make_unique<FakeArchive>());
    PresentationIndex index;
    index.setArchivePlayer(&player);
    index.archiveLoaded(&archive);
    index.resize(250, 400);
    index.show();
    QApplication::processEvents();

    const int reports = static_cast<int>(entries * kEntrySpacing * 10);
    HighlightCost cost{};
    std::vector<double> calls, repainted;
    for (int run = 0; run < kHighlightRuns; ++run) {
        index.reset();
        calls.push_back(BenchClock::seconds([&] {
            for (int r = 0; r <= reports; ++r) {
                index.handlePositionChanged(r * 0.1);
            }
        }));
        index.reset();
        repainted.push_back(BenchClock::seconds([&] {
            for (int r = 0; r <= reports; ++r) {
                index.handlePositionChanged(r * 0.1);
                QApplication::processEvents();
            }
        }));
    }
    cost.call = BenchClock::median(calls) / (reports + 1);
    cost.withRepaint = BenchClock::median(repainted) / (reports + 1);
    return cost;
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
    ArchivePlayer player(nullptr, std::make_unique<FakeArchive>());
    PresentationIndex index;
    index.setArchivePlayer(&player);

    std::vector<double> reads, builds;
    volatile double sink = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        reads.push_back(BenchClock::seconds([&] { sink = sink + readRecords(archive); }));
        builds.push_back(BenchClock::seconds([&] { index.archiveLoaded(&archive); }));
    }
    const double readTime = BenchClock::median(reads);
    const double buildTime = BenchClock::median(builds);
    const Lines lines = countLines(*index.model());
    int showings = 0;
    for (const IndexEntry& entry : archive.m_eventIndex) {
        showings += entry.type == EventType::CONTENT_SHOW || entry.type == EventType::SLIDE_SHOW;
    }
    std::printf("recording: %d events over %.0f s, %d content and slide shows\n",
                archive.getNumEvents(), archive.getDuration(), showings);
    std::printf("list: %d sections, %d slide entries, %d minute marks\n", lines.sections,
                lines.entries, lines.marks);
    std::printf("read the records (baseline): %8.2f ms\n", readTime * 1e3);
    std::printf("archiveLoaded:               %8.2f ms  %5.2fx baseline\n", buildTime * 1e3,
                buildTime / readTime);

    const HighlightCost small = highlightCost(1000);
    const HighlightCost large = highlightCost(20000);
    std::printf("highlight, 1,000 entries:  %7.2f us a report, %7.2f us with its repaint\n",
                small.call * 1e6, small.withRepaint * 1e6);
    std::printf("highlight, 20,000 entries: %7.2f us a report, %7.2f us with its repaint\n",
                large.call * 1e6, large.withRepaint * 1e6);
    std::printf("20,000 against 1,000: %.2fx a report, %.2fx with its repaint\n",
                large.call / small.call, large.withRepaint / small.withRepaint);

    const bool buildFast = buildTime <= 0.3;
    const bool highlightFlat =
        large.call <= 2.0 * small.call && large.withRepaint <= 2.0 * small.withRepaint;
    std::printf("bars: archiveLoaded <= 0.3 s: %s; 20,000 entries within 2x of 1,000: %s\n",
                buildFast ? "met" : "MISSED", highlightFlat ? "met" : "MISSED");
    return buildFast && highlightFlat ? 0 : 1;
}
