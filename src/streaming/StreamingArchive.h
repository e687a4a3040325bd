#pragma once

#include "archive/Archive.h"
#include "streaming/StreamingTimings.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class DownloadManager;
class FileMappedDataStore;
class IndexedFileDataStore;
class MemoryDataStore;
class PredictiveController;
class QTimer;

// The Archive of a recording on a recording servlet. load() fetches and inflates the event index,
// then the records of the events the index list and the audio segments read at once, and hands
// the rest to a PredictiveController. gotIndex() tells that the index and those records are
// here; available(n) that events 0 to n are complete; allDataDownloaded() that everything is.
// Nothing waits for the network: a record or media range that has not arrived is simply not there.
class StreamingArchive : public QObject, public Archive {
    Q_OBJECT

public:
    // The index and the index events' records are asked for again this many times when a reply
    // brings nothing, before the download is given up.
    static constexpr int kMaxRetries = 3;
    // Of those, this many go out at once.
    static constexpr int kImmediateRetries = 2;

    explicit StreamingArchive(const StreamingTimings& timings = {});
    ~StreamingArchive() override;

    // The TLS settings of the downloads started from now on (the system's by default).
    void setSslConfiguration(const QSslConfiguration& configuration);

    // The entries of a compressed event index that claims numEvents events, made while it is
    // inflated, and the bytes their records take; nothing when the index is damaged (it holds
    // fewer entries than it claims, or its record offsets overflow 32 bits).
    struct StreamedIndex {
        std::vector<IndexEntry> entries;
        std::uint64_t recordBytes = 0;
    };
    static std::optional<StreamedIndex> parseIndex(const QByteArray& compressed, int numEvents);

    bool isValid() override { return true; }
    void invalidate() override {}
    int getVersion() override { return 0; }
    int getNumEvents() override { return static_cast<int>(m_eventIndex.size()); }
    unsigned getCrc() override { return 0; }
    void load(ProgressCallback* callback, bool indexOnly) override;
    void load(std::string filename, ProgressCallback* callback, bool indexOnly) override;
    int load(const QString& url, const QString& proxyHost, int proxyPort) override;
    double getDuration() override { return m_duration; }
    bool getEventData(unsigned eventNum, DataBuffer& data) override;
    int getEventData(unsigned eventNum, char* buffer, unsigned length) override;
    void getMediaData(unsigned offset, unsigned length, DataBuffer& data) override;
    bool saveMediaData(unsigned offset, unsigned length, TempFile& file) override;
    bool isCancelled() override { return false; }
    void setCancelled(bool) override {}

    PredictiveController* predictiveController() const { return m_predictiveController.get(); }

signals:
    void gotIndex();
    void available(size_t eventNum);
    void allDataDownloaded();

public slots:
    void slotRequestFullyProcessed(int id, bool error);
    void slotGotIndex(size_t offset, size_t amount);

private:
    void _createIndex(size_t offset, size_t amount);
    void requestIndexEvents();
    std::vector<IndexEntry*> missingIndexEvents();
    void retryLater(const char* what, const char* failure);
    void retry();
    [[noreturn]] void throwStreamingError(const QString& reason);

    StreamingTimings m_timings;
    QSslConfiguration m_ssl;
    std::unique_ptr<DownloadManager> m_downloadManager;
    std::unique_ptr<MemoryDataStore> m_indexStore;
    std::unique_ptr<FileMappedDataStore> m_eventStore;
    std::unique_ptr<IndexedFileDataStore> m_mediaStore;
    std::unique_ptr<PredictiveController> m_predictiveController;
    double m_duration = 0.0;
    int m_indexRequestId = 0;
    int m_indexEventsRequestId = 0;
    bool m_haveIndex = false;
    bool m_indexDamaged = false; // the last index reply did not inflate to its entries
    int m_retries = 0;
    bool m_failed = false;
    QTimer* m_retryTimer;
};
