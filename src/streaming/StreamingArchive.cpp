/*
 * Fetches a streamed recording in stages. load() builds the download manager, the three data
 * stores and the controller, then asks for the compressed event index. When its bytes land,
 * slotGotIndex() inflates them into m_eventIndex and asks for the records of every index event.
 * slotRequestFullyProcessed() matches replies against the two remembered request ids. It retries
 * through the single-shot timer while the index did not parse or index-event records are still
 * missing. Once all of them are present it emits gotIndex() and starts the PredictiveController.
 * After the last retry fails, m_failed is set and every slot and retry() returns early until the
 * next load().
 */
#include "streaming/StreamingArchive.h"

#include "archive/DataBuffer.h"
#include "archive/DiagnosticLog.h"
#include "archive/FileMappedDataStore.h"
#include "archive/IndexReader.h"
#include "archive/IndexedFileDataStore.h"
#include "archive/MemoryDataStore.h"
#include "archive/RuntimeError.h"
#include "events/EventType.h"
#include "streaming/DownloadManager.h"
#include "streaming/ErrorSink.h"
#include "streaming/PredictiveController.h"

#include <QBuffer>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kInflatePiece = 64 * 1024; // a multiple of the entry size
// No deflate stream inflates to more than this many times its size.
constexpr std::size_t kMaxInflateRatio = 1032;

// Inflates one zlib stream a piece at a time and makes an entry of every 8 bytes as they come
// out, up to `wanted` entries, so no inflated copy of the index is ever held. A damaged or short
// stream gives the entries that came out before the damage.
void inflateEntries(const QByteArray& compressed, std::size_t wanted, IndexReader& reader,
                    std::vector<IndexEntry>& entries) {
    // With wanted at zero the function returns before inflateInit, so no zlib state is made and no
    // entries come out.
    z_stream stream{};
    if (wanted == 0 || inflateInit(&stream) != Z_OK) {
        return;
    }
    // Ends the stream however this is left: making the entries can throw (out of memory).
    const std::unique_ptr<z_stream, int (*)(z_streamp)> ender(&stream, &inflateEnd);
    // The reserve is capped by the most the input could inflate to, so a huge claimed count cannot
    // reserve far beyond it: 1000 compressed bytes allow at most 1000 * 1032 / 8 + 1 = 129001
    // entries.
    entries.reserve(std::min(wanted, static_cast<std::size_t>(compressed.size()) *
                                             kMaxInflateRatio / IndexReader::kEntrySize +
                                         1));
    // zlib's next_in is not const in its struct, but inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::vector<unsigned char> piece(kInflatePiece);
    std::size_t carried = 0; // bytes of an entry cut by the end of the last piece
    std::size_t inflated = 0;
    while (entries.size() < wanted) {
        // Output goes after the carried bytes, so an entry cut at the end of the last piece is
        // completed by this round's output.
        stream.next_out = piece.data() + carried;
        stream.avail_out = static_cast<uInt>(piece.size() - carried);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t filled = piece.size() - stream.avail_out;
        // Only new output is counted, because the carried bytes were counted in the round that
        // produced them.
        inflated += filled - carried;
        std::size_t at = 0;
        for (; at + IndexReader::kEntrySize <= filled && entries.size() < wanted;
             at += IndexReader::kEntrySize) {
            entries.push_back(reader.next(piece.data() + at));
        }
        // With 20 bytes filled and 8-byte entries, two entries are made, at ends at 16, and the 4
        // leftover bytes move to the front for the next round.
        carried = filled - at;
        std::memmove(piece.data(), piece.data() + at, carried);
        // The entries of the final output are made before this check, so they are kept; a trailing
        // partial entry is dropped.
        if (result == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR here means the input ran out before the stream end, a short stream, and is
        // not logged. Any other code also stops with the entries made so far.
        if (result != Z_OK) {
            if (result != Z_BUF_ERROR) {
                qDebug("WARNING: StreamingArchive::_createIndex() : zlib error %d", result);
            }
            break;
        }
    }
    qCDebug(lcOmbrevia,
            "StreamingArchive::_createIndex() : buffer has %ld bytes after decompression",
            static_cast<long>(inflated));
}

// These are the event types whose records requestIndexEvents() fetches first and
// missingIndexEvents() checks before the index is announced.
bool isIndexEventType(unsigned type) {
    switch (type) {
    case EventType::CONTENT_ALLOCATE:
    case EventType::CONTENT_SHOW:
    case EventType::SLIDE_DECK:
    case EventType::SLIDE_SHOW:
    case EventType::AUDIO_STREAM:
        return true;
    default:
        return false;
    }
}

const char kRefusedLoad[] = "Cannot use this version of load() with streaming recordings.";

} // namespace

// The timer is a child of this object, so Qt deletes it with the archive. Being single-shot, each
// retryLater() schedules exactly one retry().
StreamingArchive::StreamingArchive(const StreamingTimings& timings)
    : m_timings(timings), m_ssl(QSslConfiguration::defaultConfiguration()),
      m_retryTimer(new QTimer(this)) {
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &StreamingArchive::retry);
}

// The controller is destroyed before the manager and stores whose pointers it was given, and the
// download manager goes last.
StreamingArchive::~StreamingArchive() {
    m_predictiveController.reset();
    m_mediaStore.reset();
    m_eventStore.reset();
    m_indexStore.reset();
    m_downloadManager.reset();
}

void StreamingArchive::setSslConfiguration(const QSslConfiguration& configuration) {
    m_ssl = configuration;
}

// File-based loading is refused through the callback; with a null callback the call does nothing.
void StreamingArchive::load(ProgressCallback* callback, bool) {
    if (callback != nullptr) {
        callback->setError(true, QString::fromLatin1(kRefusedLoad));
    }
}

void StreamingArchive::load(std::string, ProgressCallback* callback, bool) {
    if (callback != nullptr) {
        callback->setError(true, QString::fromLatin1(kRefusedLoad));
    }
}

// Each call replaces every component and restarts the retry state. The returned id is that of the
// index request, which slotRequestFullyProcessed() later matches.
int StreamingArchive::load(const QString& url, const QString& proxyHost, int proxyPort) {
    m_downloadManager =
        std::make_unique<DownloadManager>(url, proxyHost, proxyPort, m_timings, m_ssl);
    m_indexStore = std::make_unique<MemoryDataStore>();
    m_eventStore = std::make_unique<FileMappedDataStore>();
    m_mediaStore = std::make_unique<IndexedFileDataStore>();
    // The controller gets the address of m_eventIndex, which stays the same while _createIndex()
    // replaces its content.
    m_predictiveController = std::make_unique<PredictiveController>(
        m_downloadManager.get(), m_eventStore.get(), m_mediaStore.get(), &m_eventIndex, m_timings);

    connect(m_indexStore.get(), &DataStore::dataAvailable, this, &StreamingArchive::slotGotIndex);
    connect(m_downloadManager.get(), &DownloadManager::requestFullyProcessed, this,
            &StreamingArchive::slotRequestFullyProcessed);
    connect(m_predictiveController.get(), &PredictiveController::available, this,
            &StreamingArchive::available);
    connect(m_predictiveController.get(), &PredictiveController::allDataDownloaded, this,
            &StreamingArchive::allDataDownloaded);

    qCDebug(lcOmbrevia, "StreamingArchive::load() : getting index.");
    // Stopping the timer keeps a retry scheduled during an earlier load from firing against the
    // new download.
    m_retryTimer->stop();
    m_haveIndex = false;
    m_indexDamaged = false;
    m_failed = false;
    m_retries = 0;
    // Zero means no index-event request has been made yet; slotRequestFullyProcessed() ignores
    // replies in that state.
    m_indexEventsRequestId = 0;
    m_indexRequestId = m_downloadManager->getEventIndex(m_indexStore.get());
    return m_indexRequestId;
}

void StreamingArchive::slotGotIndex(size_t offset, size_t amount) {
    // The body runs inside ErrorSink::guard, as in the other slots and retry(), since retryLater()
    // can throw through throwStreamingError().
    ErrorSink::guard([&] {
        qCDebug(lcOmbrevia, "StreamingArchive::slotGotIndex(offset, amount)");
        if (m_failed) {
            return;
        }
        // When the index does not parse, m_haveIndex stays false and the retry is decided when the
        // index request is reported fully processed.
        _createIndex(offset, amount);
        if (m_haveIndex) {
            requestIndexEvents();
        }
    });
}

// An index that holds fewer entries than it claims (its stream was cut or damaged, or the count
// is wrong), or whose records would not fit in 32-bit offsets, is no index.
std::optional<StreamingArchive::StreamedIndex>
StreamingArchive::parseIndex(const QByteArray& compressed, int numEvents) {
    // A negative count becomes zero. inflateEntries() then makes no entries and the count check
    // passes.
    const auto claimed = static_cast<std::size_t>(std::max(numEvents, 0));
    StreamedIndex index;
    // One reader sees every entry in order, so its overflow flag and record total cover the whole
    // index.
    IndexReader reader;
    inflateEntries(compressed, claimed, reader, index.entries);
    // inflateEntries() never makes more entries than claimed, so only too few can fail here.
    if (index.entries.size() < claimed) {
        qDebug("WARNING: StreamingArchive::_createIndex() : the index claims %d events but holds "
               "%ld",
               numEvents, static_cast<long>(index.entries.size()));
        return std::nullopt;
    }
    if (reader.offsetsOverflow()) {
        qDebug("WARNING: StreamingArchive::_createIndex() : the records of the index do not fit "
               "in 32-bit offsets");
        return std::nullopt;
    }
    index.recordBytes = reader.totalRecordBytes();
    return index;
}

// A damaged index is a reply that brought nothing: it is asked for again like one.
void StreamingArchive::_createIndex(size_t offset, size_t amount) {
    qCDebug(lcOmbrevia, "StreamingArchive::_createIndex() : Creating index.");
    // Clearing first leaves m_eventIndex empty rather than stale when the parse fails.
    m_eventIndex.clear();
    QByteArray compressed;
    QBuffer device(&compressed);
    device.open(QIODevice::WriteOnly);
    m_indexStore->read(static_cast<unsigned>(offset), static_cast<unsigned>(amount), &device);
    qCDebug(lcOmbrevia,
            "StreamingArchive::_createIndex() : buffer has %ld bytes before decompression",
            static_cast<long>(compressed.size() + 4));
    std::optional<StreamedIndex> index = parseIndex(compressed, m_downloadManager->m_numEvents);
    if (!index) {
        m_indexDamaged = true;
        return;
    }
    m_eventIndex = std::move(index->entries);
    if (!m_eventIndex.empty()) {
        // With no entries, m_duration keeps its previous value.
        m_duration = m_eventIndex.back().time;
    }
    // The event store is told the total record size before any event data is requested.
    m_eventStore->setStreamSize(index->recordBytes);
    m_haveIndex = true;
    // A good index resets the count, so the index-event stage gets its own kMaxRetries.
    m_retries = 0;
}

// Returns pointers into m_eventIndex, valid until the index is rebuilt. Entries of size 0 have no
// record and never count as missing.
std::vector<IndexEntry*> StreamingArchive::missingIndexEvents() {
    std::vector<IndexEntry*> missing;
    for (IndexEntry& entry : m_eventIndex) {
        if (isIndexEventType(entry.type) && entry.size > 0 &&
            !m_eventStore->isAvailable(entry.offset, entry.size)) {
            missing.push_back(&entry);
        }
    }
    return missing;
}

// Unlike missingIndexEvents(), this asks for index events of size 0 too.
void StreamingArchive::requestIndexEvents() {
    std::vector<IndexEntry*> entries;
    for (IndexEntry& entry : m_eventIndex) {
        if (isIndexEventType(entry.type)) {
            entries.push_back(&entry);
        }
    }
    m_indexEventsRequestId = m_downloadManager->getEventData(m_eventStore.get(), entries);
}

// The controller starts only when every index event's record is here; gotIndex() comes first,
// so that the player knows the index before anything is announced.
void StreamingArchive::slotRequestFullyProcessed(int id, bool error) {
    ErrorSink::guard([&] {
        qCDebug(lcOmbrevia, "StreamingArchive::slotRequestFullyProcessed(%d, %s)", id,
                error ? "TRUE" : "FALSE");
        if (m_failed) {
            return;
        }
        // A reply to the index request that left no index: m_indexDamaged picks the message,
        // either read but unparsable or nothing usable fetched.
        if (id == m_indexRequestId && !m_haveIndex) {
            retryLater(m_indexDamaged ? "index of the recording" : "index",
                       m_indexDamaged ? "read" : "fetched");
            return;
        }
        // Replies to other requests, such as the controller's, are left alone here.
        if (id != m_indexEventsRequestId || m_indexEventsRequestId == 0) {
            return;
        }
        // Completeness is judged by what the event store holds.
        if (!missingIndexEvents().empty()) {
            retryLater("records of the index events", "fetched");
            return;
        }
        // After the disconnect, later completions no longer reach this slot, so gotIndex() is
        // emitted once per load().
        disconnect(m_downloadManager.get(), &DownloadManager::requestFullyProcessed, this,
                   &StreamingArchive::slotRequestFullyProcessed);
        emit gotIndex();
        m_predictiveController->startDownloading();
    });
}

// The first retries go out at once (from the event loop, after this reply's handling); the
// later ones wait for the retry interval.
void StreamingArchive::retryLater(const char* what, const char* failure) {
    // m_retries counts the retries of the current stage; the failure after the third retry throws.
    // Retries 1 and 2 go out with delay 0, and retry 3 waits retryIntervalMs (20000 by default).
    if (m_retries >= kMaxRetries) {
        throwStreamingError(QStringLiteral("The %1 could not be %2.").arg(what, failure));
    }
    ++m_retries;
    qDebug("WARNING: StreamingArchive: the reply brought no %s; asking again (%d of %d)", what,
           m_retries, kMaxRetries);
    // Starting the timer again replaces any pending timeout, so at most one retry is outstanding.
    m_retryTimer->start(m_retries <= kImmediateRetries ? 0 : m_timings.retryIntervalMs);
}

void StreamingArchive::retry() {
    ErrorSink::guard([&] {
        if (m_failed || !m_downloadManager) {
            return;
        }
        if (!m_haveIndex) {
            // The new id replaces the old one. A late reply to the old id then matches neither id
            // and is ignored.
            m_indexRequestId = m_downloadManager->getEventIndex(m_indexStore.get());
            return;
        }
        // Only the records still missing are asked for again.
        m_indexEventsRequestId =
            m_downloadManager->getEventData(m_eventStore.get(), missingIndexEvents());
    });
}

void StreamingArchive::throwStreamingError(const QString& reason) {
    // m_failed is set before throwing, so every slot and retry() return early until load() clears
    // it.
    m_failed = true;
    m_retryTimer->stop();
    throwRuntimeError(QStringLiteral("There was an error reading the streaming recording:\n") +
                      reason);
}

// An event is handed out only when the controller reports it available and its whole record reads
// back.
bool StreamingArchive::getEventData(unsigned eventNum, DataBuffer& data) {
    if (!m_predictiveController || eventNum >= m_eventIndex.size() ||
        !m_predictiveController->isEventAvailable(eventNum)) {
        return false;
    }
    const IndexEntry& entry = m_eventIndex[eventNum];
    if (entry.size == 0) {
        data.clear();
        return true;
    }
    QByteArray record;
    QBuffer device(&record);
    device.open(QIODevice::WriteOnly);
    // A short read returns false rather than a partial record.
    if (m_eventStore->read(entry.offset, entry.size, &device) != static_cast<int>(entry.size)) {
        return false;
    }
    data.setData(record.constData(), entry.size);
    return true;
}

int StreamingArchive::getEventData(unsigned, char*, unsigned) {
    return 0;
}

// Only bytes that have arrived are handed out; a range that wraps or has not wholly arrived
// gives an empty buffer without allocating.
void StreamingArchive::getMediaData(unsigned offset, unsigned length, DataBuffer& data) {
    // The 64-bit sum refuses ranges past 2^32. Offset 0xFFFFFFF0 with length 0x20 sums to
    // 0x100000010 and gives an empty buffer, while a range ending exactly at 0x100000000 is
    // allowed.
    if (!m_mediaStore || length == 0 || std::uint64_t{offset} + length > 0x100000000ull ||
        !m_mediaStore->isAvailable(offset, length)) {
        data.clear();
        return;
    }
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    if (m_mediaStore->read(offset, length, &device) != static_cast<int>(length)) {
        data.clear();
        return;
    }
    data.setData(bytes.constData(), length);
}

bool StreamingArchive::saveMediaData(unsigned, unsigned, TempFile&) {
    return false;
}
