#pragma once

#include "archive/IndexEntry.h"
#include "streaming/StreamingTimings.h"

#include <QObject>

#include <cstddef>
#include <utility>
#include <vector>

class DataStore;
class DownloadManager;
class QTimer;

// Fetches the rest of a streamed recording ahead of playback: first the record of every event
// in index order (phase 1), then the media data the records point to, again in index order
// (phase 2), in batches of about 10 KB, each guarded by a retry timer. Announces with
// available(n) that every event from 0 up to n has its record and its media data.
class PredictiveController : public QObject {
    Q_OBJECT

public:
    using Range = std::pair<unsigned, unsigned>; // first and last offset, inclusive

    static constexpr unsigned kBatchBytes = 10240;
    // Batches in a row whose reply brought nothing before the download is given up.
    static constexpr int kMaxBatchesWithoutProgress = 5;
    // Of those, the first ones are asked for again at once; later ones wait for the retry timer,
    // so that a servlet that always fails cannot keep the controller busy.
    static constexpr int kImmediateRetries = 2;

    PredictiveController(DownloadManager* downloadManager, DataStore* eventData,
                         DataStore* mediaData, std::vector<IndexEntry>* pEventIndex,
                         const StreamingTimings& timings = {});

    void startDownloading();
    bool isEventAvailable(unsigned eventNum);
    // The media ranges the event's record points to; empty when it points to none.
    std::vector<Range> getMediaRanges(unsigned eventNum);
    void getNextEvents();
    void getNextMediaData();

public slots:
    void eventDataTimeout();
    void mediaDataTimeout();
    void slotRequestFullyProcessed(int id, bool error);

signals:
    void available(size_t eventNum);
    void eventDataDownloaded();
    void allDataDownloaded();

private:
    bool hasRecord(const IndexEntry& entry);
    std::vector<Range> missingMediaRanges(unsigned eventNum);
    unsigned countMissing(bool mediaPhase);
    void gotBatch(bool mediaPhase);
    bool noteBatchWithoutProgress();
    void scanAgain(bool mediaPhase);
    bool keepWaitingFor(int requestId, QTimer* timer);

    DownloadManager* pDownloadManager;
    DataStore* pEventData;
    DataStore* pMediaData;
    std::vector<IndexEntry>* pEventIndex;
    unsigned nextEvent = 0;
    unsigned lastRequested = 0;
    QTimer* pEventTimer;
    QTimer* pMediaTimer;
    int eventRequestId = 0;
    int mediaRequestId = 0;
    // Events of the batch in flight still missing when it was sent.
    unsigned m_missingWhenSent = 0;
    int m_batchesWithoutProgress = 0;
    bool m_done = false;
};
