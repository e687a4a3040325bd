/*
 * Serves an archive from byte arrays in memory instead of a file. setContents parses the index
 * into entries, and event and media requests are cut from the stored arrays by offset and size.
 * Event reads are limited by m_availableEvents and counted in m_eventReads. Loading only attaches
 * the progress callback.
 */
#include "FakeArchive.h"

#include "RecordingWriter.h"

#include "archive/DataBuffer.h"
#include "archive/IndexReader.h"
#include "archive/TempFile.h"

#include <QFile>

#include <cstring>

FakeArchive::FakeArchive(const RecordingWriter& writer) {
    setContents(writer.indexBytes(), writer.eventData(), writer.mediaBytes());
}

void FakeArchive::setContents(const QByteArray& index, const QByteArray& eventData,
                              const QByteArray& media) {
    m_eventIndex.clear();
    IndexReader reader;
    // Only whole entries are parsed; a tail shorter than one entry is dropped.
    for (qsizetype at = 0; at + IndexReader::kEntrySize <= index.size();
         at += IndexReader::kEntrySize) {
        m_eventIndex.push_back(
            reader.next(reinterpret_cast<const unsigned char*>(index.constData() + at)));
    }
    m_eventData = eventData;
    m_media = media;
}

void FakeArchive::load(ProgressCallback* callback, bool) {
    attachProgressCallback(callback);
}

void FakeArchive::load(std::string, ProgressCallback* callback, bool indexOnly) {
    load(callback, indexOnly);
}

int FakeArchive::load(const QString&, const QString&, int) {
    return 0;
}

// The duration is the time of the last index entry, or 0 with no entries.
double FakeArchive::getDuration() {
    return m_eventIndex.empty() ? 0.0 : m_eventIndex.back().time;
}

bool FakeArchive::getEventData(unsigned eventNum, DataBuffer& data) {
    const IndexEntry* entry = getIndexEntry(eventNum);
    // Events at or past m_availableEvents fail like missing ones, before the read is counted.
    if (entry == nullptr || eventNum >= m_availableEvents) {
        return false;
    }
    ++m_eventReads;
    // A zero-size entry succeeds without touching data, so data keeps what it held.
    if (entry->size == 0) {
        return true;
    }
    // The sum is taken in qsizetype so offset plus size cannot wrap in 32 bits.
    if (static_cast<qsizetype>(entry->offset) + entry->size > m_eventData.size()) {
        data.clear();
        return false;
    }
    data.setData(m_eventData.constData() + entry->offset, entry->size);
    return true;
}

int FakeArchive::getEventData(unsigned eventNum, char* buffer, unsigned length) {
    DataBuffer record;
    // Returns 0 for a failed read, an empty record, and a record longer than length alike.
    if (!getEventData(eventNum, record) || record.size() > length) {
        return 0;
    }
    if (record.size() > 0) {
        std::memcpy(buffer, record.data(), record.size());
    }
    return static_cast<int>(record.size());
}

void FakeArchive::getMediaData(unsigned offset, unsigned length, DataBuffer& data) {
    if (static_cast<qsizetype>(offset) + length > m_media.size()) {
        data.clear();
        return;
    }
    data.setData(m_media.constData() + offset, length);
}

bool FakeArchive::saveMediaData(unsigned offset, unsigned length, TempFile& file) {
    DataBuffer bytes;
    getMediaData(offset, length, bytes);
    // An out-of-range or zero-length slice comes back empty and fails here before any file is
    // opened.
    if (bytes.size() == 0) {
        return false;
    }
    QFile out(QString::fromStdString(file.m_name));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == bytes.size();
}
