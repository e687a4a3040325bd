/*
 * Downloads a recording's event records and then their media in two scans over the event index,
 * each sending one batch at a time through the DownloadManager. The scans share nextEvent (the
 * first event not yet known complete), lastRequested (the last event of the batch in flight) and
 * m_missingWhenSent (the batch's missing events when it was sent). startDownloading must come
 * first: it connects requestFullyProcessed, whose replies go through gotBatch to judge progress
 * and scan again. A single-shot timer per phase scans again when a reply is late and its request
 * is no longer pending, and errors from slots and timers go to ErrorSink.
 */
#include "streaming/PredictiveController.h"

#include "archive/Assert.h"
#include "archive/BigEndian.h"
#include "archive/DataStore.h"
#include "archive/DiagnosticLog.h"
#include "archive/RuntimeError.h"
#include "events/EventType.h"
#include "events/RecordFields.h"
#include "streaming/DownloadManager.h"
#include "streaming/ErrorSink.h"
#include "viewer/UpdateRectangle.h"

#include <QBuffer>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

// Reads the bytes as unsigned so that a byte compares equal to 0xFF rather than to -1.
const unsigned char* bytesOf(const QByteArray& record) {
    return reinterpret_cast<const unsigned char*>(record.constData());
}

// A range whose end lies past the 32-bit offsets can never arrive; it is dropped with a warning.
void addRange(std::vector<PredictiveController::Range>& ranges, unsigned eventNum, unsigned offset,
              unsigned length) {
    // A zero length names no bytes; without this check, length - 1 below would wrap to 0xFFFFFFFF.
    if (length == 0) {
        return;
    }
    // Summed in 64 bits so it cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010
    // and is dropped, while length 0x10 ends exactly at offset 0xFFFFFFFF and is kept.
    if (std::uint64_t{offset} + length > 0x100000000ull) {
        qDebug("WARNING: PredictiveController: event %u points to media offset=%u, length=%u past "
               "the stream; ignored",
               eventNum, offset, length);
        return;
    }
    // Stored inclusive: offset 100 with length 20 becomes the range 100 to 119.
    ranges.emplace_back(offset, offset + (length - 1));
}

// Where an update record keeps the count of its blocks and where the first block starts.
unsigned updateCountAt() {
    // Looked up on the first call only and kept in a function-local static.
    static const int at =
        EventType::fixedFieldStart(EventType::APPSHARE_UPDATE, AppShareUpdateField::RectangleCount);
    return static_cast<unsigned>(at);
}

unsigned updateBlocksAt() {
    static const int at =
        EventType::fixedFieldStart(EventType::APPSHARE_UPDATE, AppShareUpdateField::Rectangles);
    return static_cast<unsigned>(at);
}

void addReferencedRange(std::vector<PredictiveController::Range>& ranges, unsigned eventNum,
                        unsigned type, const EventType::MediaReference& reference,
                        const QByteArray& record) {
    // A record shorter than reference.recordBytes is refused before any of the reads below touch
    // it.
    if (record.size() < reference.recordBytes) {
        qDebug("WARNING: PredictiveController: record of event %u (type %u) has %u bytes, too "
               "few for its media reference; no media",
               eventNum, type, static_cast<unsigned>(record.size()));
        return;
    }
    // A 0xFF byte at noneMarkerAt adds no range; a negative noneMarkerAt means the type has no
    // such marker to test.
    if (reference.noneMarkerAt >= 0 && bytesOf(record)[reference.noneMarkerAt] == 0xFF) {
        return;
    }
    // The offset is a 32-bit big-endian field and the length a 3-byte one, so one reference names
    // at most 0xFFFFFF bytes.
    addRange(ranges, eventNum, readBigEndian32(bytesOf(record), reference.offsetAt),
             static_cast<unsigned>(readBigEndian(3, bytesOf(record), reference.lengthAt)));
}

void addUpdateRanges(std::vector<PredictiveController::Range>& ranges, unsigned eventNum,
                     const QByteArray& record) {
    const auto size = static_cast<unsigned>(record.size());
    // A record that ends before the first block is dropped before its count byte is read.
    if (size < updateBlocksAt()) {
        qDebug("WARNING: PredictiveController: update record of event %u has %u bytes; no media",
               eventNum, size);
        return;
    }
    // The count is a single byte, so an update names at most 255 blocks.
    const unsigned count = bytesOf(record)[updateCountAt()];
    // Only blocks that fit whole are read: with 100 bytes after updateBlocksAt and a kSize of,
    // say, 16, a count of 10 is cut to 6.
    const unsigned blocks = std::min(count, (size - updateBlocksAt()) / UpdateRectangle::kSize);
    if (blocks < count) {
        qDebug("WARNING: PredictiveController: update record of event %u names %u blocks but "
               "holds %u",
               eventNum, count, blocks);
    }
    // Each block gives its own range; blocks of size zero add none.
    for (unsigned i = 0; i < blocks; ++i) {
        const UpdateRectangle block =
            UpdateRectangle::read(bytesOf(record) + updateBlocksAt() + i * UpdateRectangle::kSize);
        addRange(ranges, eventNum, block.blockOffset, block.blockSize);
    }
}

} // namespace

// Both timers are children of this object and single-shot, so each fires once per start, after the
// retry interval, unless a reply stops it first.
PredictiveController::PredictiveController(DownloadManager* downloadManager, DataStore* eventData,
                                           DataStore* mediaData,
                                           std::vector<IndexEntry>* pEventIndex,
                                           const StreamingTimings& timings)
    : pDownloadManager(downloadManager), pEventData(eventData), pMediaData(mediaData),
      pEventIndex(pEventIndex), pEventTimer(new QTimer(this)), pMediaTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("PredictiveController"));
    for (QTimer* timer : {pEventTimer, pMediaTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(timings.retryIntervalMs);
    }
    connect(pEventTimer, &QTimer::timeout, this, &PredictiveController::eventDataTimeout);
    connect(pMediaTimer, &QTimer::timeout, this, &PredictiveController::mediaDataTimeout);
}

void PredictiveController::startDownloading() {
    qCDebug(lcOmbrevia, "PredictiveController::startDownloading()");
    // Qt::UniqueConnection lets startDownloading be called again without each reply being handled
    // twice.
    connect(pDownloadManager, &DownloadManager::requestFullyProcessed, this,
            &PredictiveController::slotRequestFullyProcessed, Qt::UniqueConnection);
    getNextEvents();
}

// An event with an empty record counts as holding it, so it never enters a record batch.
bool PredictiveController::hasRecord(const IndexEntry& entry) {
    return entry.size == 0 || pEventData->isAvailable(entry.offset, entry.size);
}

bool PredictiveController::isEventAvailable(unsigned eventNum) {
    OMBREVIA_ASSERT(eventNum < pEventIndex->size());
    const IndexEntry& entry = (*pEventIndex)[eventNum];
    // An event with no record is available without any media check.
    if (entry.size == 0) {
        return true;
    }
    if (!hasRecord(entry)) {
        return false;
    }
    return missingMediaRanges(eventNum).empty();
}

std::vector<PredictiveController::Range> PredictiveController::getMediaRanges(unsigned eventNum) {
    OMBREVIA_ASSERT(eventNum < pEventIndex->size());
    const IndexEntry& entry = (*pEventIndex)[eventNum];
    std::vector<Range> ranges;
    const bool isUpdate = entry.type == EventType::APPSHARE_UPDATE;
    const EventType::MediaReference* reference = EventType::mediaReference(entry.type);
    // Only update events and types with a media reference point to media; any other type gets no
    // ranges and its record is not read.
    if (!isUpdate && reference == nullptr) {
        return ranges;
    }
    QByteArray record;
    QBuffer device(&record);
    device.open(QIODevice::WriteOnly);
    // A read of fewer bytes than entry.size gives no ranges.
    if (entry.size == 0 ||
        pEventData->read(entry.offset, entry.size, &device) != static_cast<int>(entry.size)) {
        return ranges;
    }
    if (isUpdate) {
        addUpdateRanges(ranges, eventNum, record);
    } else {
        addReferencedRange(ranges, eventNum, entry.type, *reference, record);
    }
    return ranges;
}

std::vector<PredictiveController::Range>
PredictiveController::missingMediaRanges(unsigned eventNum) {
    std::vector<Range> missing = getMediaRanges(eventNum);
    // Keeps only the ranges the media store does not yet hold in full; the length is last - first
    // + 1 because ranges are inclusive.
    missing.erase(std::remove_if(missing.begin(), missing.end(),
                                 [this](const Range& range) {
                                     return pMediaData->isAvailable(range.first,
                                                                    range.second - range.first + 1);
                                 }),
                  missing.end());
    return missing;
}

void PredictiveController::getNextEvents() {
    qCDebug(lcOmbrevia, "PredictiveController::getNextEvents(): nextEvent = %d", nextEvent);
    qCDebug(lcOmbrevia, "  available so far=%s", pEventData->availableToString().c_str());
    std::vector<IndexEntry*> batch;
    std::uint64_t bytes = 0;
    // Held records before the first missing one advance nextEvent; later held ones are skipped
    // without moving it. Missing records are gathered until their sizes reach kBatchBytes, so two
    // records of 6000 bytes make a batch of 12000.
    for (unsigned i = nextEvent; i < pEventIndex->size() && bytes < kBatchBytes; ++i) {
        IndexEntry& entry = (*pEventIndex)[i];
        if (hasRecord(entry)) {
            if (batch.empty()) {
                ++nextEvent;
            }
            continue;
        }
        batch.push_back(&entry);
        bytes += entry.size;
        // Marks the end of the span that countMissing checks once the reply comes.
        lastRequested = i;
    }
    if (!batch.empty()) {
        // Compared in gotBatch with what is still missing after the reply, to see whether the
        // reply brought anything.
        m_missingWhenSent = static_cast<unsigned>(batch.size());
        // A reply stops this timer in scanAgain; if it fires first, eventDataTimeout scans again
        // unless the request is still pending.
        pEventTimer->start();
        eventRequestId = pDownloadManager->getEventData(pEventData, batch);
        return;
    }
    // An empty batch means the loop reached the end of the index with every record from nextEvent
    // on held; both cursors go back to 0 so the media scan starts at event 0.
    nextEvent = 0;
    lastRequested = 0;
    emit eventDataDownloaded();
    getNextMediaData();
}

// Every event the scan finds complete before the first missing one is announced, event 0
// included, so that a recording of one event can play.
void PredictiveController::getNextMediaData() {
    std::vector<Range> batch;
    std::uint64_t bytes = 0;
    bool foundComplete = false;
    unsigned lastComplete = 0;
    unsigned eventsInBatch = 0;
    // Complete events before the first incomplete one advance nextEvent; every missing range of
    // each incomplete event is added, so a batch can pass kBatchBytes by one event's ranges.
    for (unsigned i = nextEvent; i < pEventIndex->size() && bytes < kBatchBytes; ++i) {
        // The record scan has finished before this scan runs, so every record is expected to be
        // held.
        OMBREVIA_ASSERT(hasRecord((*pEventIndex)[i]));
        const std::vector<Range> missing = missingMediaRanges(i);
        if (missing.empty()) {
            if (batch.empty()) {
                ++nextEvent;
                lastComplete = i;
                foundComplete = true;
            }
            continue;
        }
        for (const Range& range : missing) {
            batch.push_back(range);
            // Summed in 64 bits: the range 0 to 0xFFFFFFFF is 2^32 bytes, one more than unsigned
            // holds.
            bytes += std::uint64_t{range.second} - range.first + 1;
        }
        // Counts events, not ranges, to match countMissing, which counts an event once however
        // many ranges it lacks.
        ++eventsInBatch;
        lastRequested = i;
    }
    if (foundComplete) {
        emit available(lastComplete);
    }
    if (!batch.empty()) {
        m_missingWhenSent = eventsInBatch;
        pMediaTimer->start();
        mediaRequestId = pDownloadManager->getMediaData(pMediaData, batch);
        return;
    }
    // m_done makes slotRequestFullyProcessed ignore any reply that still arrives.
    m_done = true;
    emit allDataDownloaded();
}

unsigned PredictiveController::countMissing(bool mediaPhase) {
    unsigned missing = 0;
    // Events in the span that were already complete when the batch was sent count as complete, so
    // the result compares directly with m_missingWhenSent.
    for (unsigned i = nextEvent; i <= lastRequested && i < pEventIndex->size(); ++i) {
        const bool complete =
            mediaPhase ? missingMediaRanges(i).empty() : hasRecord((*pEventIndex)[i]);
        missing += complete ? 0 : 1;
    }
    return missing;
}

void PredictiveController::slotRequestFullyProcessed(int id, bool error) {
    ErrorSink::guard([&] {
        if (error) {
            // An HTTP error goes to ErrorSink through guard whichever request it belongs to, even
            // once m_done is set.
            throwRuntimeError(QStringLiteral("HTTP error"));
        }
        if (m_done) {
            return;
        }
        // A reply whose id matches neither current request is ignored.
        if (id == eventRequestId) {
            qCDebug(lcOmbrevia, "PredictiveController::gotAllEventData(): nextEvent = %d",
                    nextEvent);
            gotBatch(false);
        } else if (id == mediaRequestId) {
            qCDebug(lcOmbrevia, "PredictiveController::gotAllMediaData(): nextEvent = %d",
                    nextEvent);
            qCDebug(lcOmbrevia, "  available so far=%s", pMediaData->availableToString().c_str());
            gotBatch(true);
        }
    });
}

// A batch that brought nothing (a reply with a bad signature or cut short) is asked for again at
// once, the first few times in a row; after that its retry timer asks when it fires.
void PredictiveController::gotBatch(bool mediaPhase) {
    const unsigned missing = countMissing(mediaPhase);
    // No progress means something is still missing and no fewer events than at sending: sent with
    // 3 missing, 3 left is no progress, 2 left is progress.
    if (missing > 0 && missing >= m_missingWhenSent) {
        // When this answers false the retry timer, still running, scans again when it fires.
        if (noteBatchWithoutProgress()) {
            scanAgain(mediaPhase);
        }
        return;
    }
    m_batchesWithoutProgress = 0;
    // Only a batch with nothing left missing moves nextEvent past lastRequested, and in the media
    // phase announces every event up to it; partial progress scans again from the same nextEvent.
    if (missing == 0) {
        if (mediaPhase) {
            emit available(lastRequested);
        }
        nextEvent = lastRequested + 1;
    }
    scanAgain(mediaPhase);
}

void PredictiveController::scanAgain(bool mediaPhase) {
    (mediaPhase ? pMediaTimer : pEventTimer)->stop();
    if (mediaPhase) {
        getNextMediaData();
    } else {
        getNextEvents();
    }
}

// Counts a batch that brought nothing and answers whether to ask again at once; raises the
// streaming error when too many came in a row.
bool PredictiveController::noteBatchWithoutProgress() {
    ++m_batchesWithoutProgress;
    qDebug("WARNING: PredictiveController: the reply brought none of the data asked for (%d in a "
           "row)",
           m_batchesWithoutProgress);
    // With limits 5 and 2, batches 1 and 2 in a row scan again at once, 3 and 4 wait for the
    // timer, and the 5th raises the error.
    if (m_batchesWithoutProgress < kMaxBatchesWithoutProgress) {
        return m_batchesWithoutProgress <= kImmediateRetries;
    }
    // Both timers stop and m_done is set before the throw, so no scan or reply handling follows
    // the error.
    pEventTimer->stop();
    pMediaTimer->stop();
    m_done = true;
    throwRuntimeError(QStringLiteral("There was an error reading the streaming recording:\nThe "
                                     "server did not send the data asked for."));
}

// A batch still queued or arriving is waited for: the download manager fails the download on a
// reply that stalls or comes too slowly, so asking again would only fetch the same bytes twice.
bool PredictiveController::keepWaitingFor(int requestId, QTimer* timer) {
    if (!pDownloadManager->isPending(requestId)) {
        return false;
    }
    // Restarted for another full interval while the request is still pending.
    timer->start();
    return true;
}

void PredictiveController::eventDataTimeout() {
    ErrorSink::guard([&] {
        qCDebug(lcOmbrevia, "PredictiveController::eventDataTimeout(): nextEvent = %d", nextEvent);
        if (!keepWaitingFor(eventRequestId, pEventTimer)) {
            // Scans again from nextEvent, sending what is still missing.
            getNextEvents();
        }
    });
}

void PredictiveController::mediaDataTimeout() {
    ErrorSink::guard([&] {
        qCDebug(lcOmbrevia, "PredictiveController::mediaDataTimeout(): nextEvent = %d", nextEvent);
        if (!keepWaitingFor(mediaRequestId, pMediaTimer)) {
            // As for event data, but for the media scan.
            getNextMediaData();
        }
    });
}
