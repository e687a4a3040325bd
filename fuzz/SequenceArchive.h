#pragma once

#include "EventSequence.h"

#include "archive/Archive.h"

#include <QByteArray>

#include <vector>

// An Archive of an event sequence, in memory: its index holds the events' entries, each record
// at its place behind the one before, and its media the sequence's media. It never loads. A
// clip is saved only from within the media; a request for one outside fails the run, since the
// program checks a clip before it extracts it.
class SequenceArchive : public Archive {
public:
    explicit SequenceArchive(const EventSequence& sequence);

    bool isValid() override { return true; }
    void invalidate() override {}
    int getVersion() override { return 0x40; }
    int getNumEvents() override { return static_cast<int>(m_eventIndex.size()); }
    unsigned getCrc() override { return 0; }
    void load(ProgressCallback*, bool) override {}
    void load(std::string, ProgressCallback*, bool) override {}
    int load(const QString&, const QString&, int) override { return 0; }
    double getDuration() override;
    // As a recording file's archive: nothing for an entry of size 0 or past the index.
    bool getEventData(unsigned eventNum, DataBuffer& data) override;
    int getEventData(unsigned eventNum, char* buffer, unsigned length) override;
    // The bytes when the media holds all of them, else none.
    void getMediaData(unsigned offset, unsigned length, DataBuffer& data) override;
    // Checks the range and writes nothing: what a clip holds plays no part here.
    bool saveMediaData(unsigned offset, unsigned length, TempFile& file) override;
    bool isCancelled() override { return false; }
    void setCancelled(bool) override {}

    const QByteArray& media() const { return m_media; }
    // The records back to back, as the index's offsets place them.
    const QByteArray& records() const { return m_records; }

private:
    bool holdsMedia(unsigned offset, unsigned length) const;

    QByteArray m_records;
    QByteArray m_media;
};
