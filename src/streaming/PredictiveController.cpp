#include "streaming/PredictiveController.h"

#include "archive/Assert.h"
#include "archive/DataStore.h"
#include "archive/DiagnosticLog.h"
#include "archive/RuntimeError.h"
#include "events/EventType.h"
#include "streaming/DownloadManager.h"
#include "streaming/ErrorSink.h"

#include <QBuffer>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

struct MediaField {
    unsigned minimumSize; // the record must hold the offset and the length
    unsigned offsetAt;    // 4 bytes
    unsigned lengthAt;    // 3 bytes
};

// Where the records with one media reference keep it.
bool mediaFieldOf(unsigned type, MediaField& field) {
    switch (type) {
    case EventType::CONFERENCE_INFO:
        field = {25, 18, 22};
        return true;
    case EventType::SLIDE_IMAGE:
        field = {16, 9, 13};
        return true;
    case EventType::APPSHARE_FRAME:
        field = {14, 7, 11};
        return true;
    case EventType::ANNOTATION_IMAGE:
        field = {21, 14, 18};
        return true;
    case EventType::ANNOTATION_SHAPE:
        field = {28, 21, 25};
        return true;
    default:
        return false;
    }
}

unsigned readUnsigned(const QByteArray& bytes, unsigned at, unsigned size) {
    unsigned value = 0;
    for (unsigned i = 0; i < size; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// A range whose end lies past the 32-bit offsets can never arrive; it is dropped with a warning.
void addRange(std::vector<PredictiveController::Range>& ranges, unsigned eventNum, unsigned offset,
              unsigned length) {
    if (length == 0) {
        return;
    }
    if (std::uint64_t{offset} + length > 0x100000000ull) {
        qDebug("WARNING: PredictiveController: event %u points to media offset=%u, length=%u past "
               "the stream; ignored",
               eventNum, offset, length);
        return;
    }
    ranges.emplace_back(offset, offset + (length - 1));
}

constexpr unsigned kUpdateHeaderSize = 3;
constexpr unsigned kUpdateBlockSize = 16;

} // namespace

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
    connect(pDownloadManager, &DownloadManager::requestFullyProcessed, this,
            &PredictiveController::slotRequestFullyProcessed, Qt::UniqueConnection);
    getNextEvents();
}

bool PredictiveController::hasRecord(const IndexEntry& entry) {
    return entry.size == 0 || pEventData->isAvailable(entry.offset, entry.size);
}

bool PredictiveController::isEventAvailable(unsigned eventNum) {
    OMBREVIA_ASSERT(eventNum < pEventIndex->size());
    const IndexEntry& entry = (*pEventIndex)[eventNum];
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
    MediaField field{};
    if (!isUpdate && !mediaFieldOf(entry.type, field)) {
        return ranges;
    }
    QByteArray record;
    QBuffer device(&record);
    device.open(QIODevice::WriteOnly);
    if (entry.size == 0 ||
        pEventData->read(entry.offset, entry.size, &device) != static_cast<int>(entry.size)) {
        return ranges;
    }
    if (!isUpdate) {
        if (entry.size < field.minimumSize) {
            qDebug("WARNING: PredictiveController: record of event %u (type %u) has %u bytes, too "
                   "few for its media reference; no media",
                   eventNum, entry.type, entry.size);
        } else if (!(entry.type == EventType::CONFERENCE_INFO &&
                     static_cast<unsigned char>(record[17]) == 0xFF)) {
            addRange(ranges, eventNum, readUnsigned(record, field.offsetAt, 4),
                     readUnsigned(record, field.lengthAt, 3));
        }
        return ranges;
    }
    if (entry.size < kUpdateHeaderSize) {
        qDebug("WARNING: PredictiveController: update record of event %u has %u bytes; no media",
               eventNum, entry.size);
        return ranges;
    }
    const unsigned count = static_cast<unsigned char>(record[2]);
    const unsigned blocks = std::min(count, (entry.size - kUpdateHeaderSize) / kUpdateBlockSize);
    if (blocks < count) {
        qDebug("WARNING: PredictiveController: update record of event %u names %u blocks but "
               "holds %u",
               eventNum, count, blocks);
    }
    for (unsigned i = 0; i < blocks; ++i) {
        const unsigned at = kUpdateHeaderSize + i * kUpdateBlockSize;
        addRange(ranges, eventNum, readUnsigned(record, at + 9, 4),
                 readUnsigned(record, at + 13, 3));
    }
    return ranges;
}

std::vector<PredictiveController::Range>
PredictiveController::missingMediaRanges(unsigned eventNum) {
    std::vector<Range> missing = getMediaRanges(eventNum);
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
        lastRequested = i;
    }
    if (!batch.empty()) {
        m_missingWhenSent = static_cast<unsigned>(batch.size());
        pEventTimer->start();
        eventRequestId = pDownloadManager->getEventData(pEventData, batch);
        return;
    }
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
    for (unsigned i = nextEvent; i < pEventIndex->size() && bytes < kBatchBytes; ++i) {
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
            bytes += std::uint64_t{range.second} - range.first + 1;
        }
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
    m_done = true;
    emit allDataDownloaded();
}

unsigned PredictiveController::countMissing(bool mediaPhase) {
    unsigned missing = 0;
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
            throwRuntimeError(QStringLiteral("HTTP error"));
        }
        if (m_done) {
            return;
        }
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
    if (missing > 0 && missing >= m_missingWhenSent) {
        if (noteBatchWithoutProgress()) {
            scanAgain(mediaPhase);
        }
        return;
    }
    m_batchesWithoutProgress = 0;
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
    if (m_batchesWithoutProgress < kMaxBatchesWithoutProgress) {
        return m_batchesWithoutProgress <= kImmediateRetries;
    }
    pEventTimer->stop();
    pMediaTimer->stop();
    m_done = true;
    throwRuntimeError(QStringLiteral("There was an error reading the streaming recording:\nThe "
                                     "server did not send the data asked for."));
}

void PredictiveController::eventDataTimeout() {
    ErrorSink::guard([&] {
        qCDebug(lcOmbrevia, "PredictiveController::eventDataTimeout(): nextEvent = %d", nextEvent);
        getNextEvents();
    });
}

void PredictiveController::mediaDataTimeout() {
    ErrorSink::guard([&] {
        qCDebug(lcOmbrevia, "PredictiveController::mediaDataTimeout(): nextEvent = %d", nextEvent);
        getNextMediaData();
    });
}
