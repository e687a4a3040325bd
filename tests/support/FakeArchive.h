#pragma once

#include "archive/Archive.h"

#include <QByteArray>

class RecordingWriter;

// An Archive held in memory, filled from a RecordingWriter's index, records and media: for
// tests of everything that reads recordings through the Archive interface.
class FakeArchive : public Archive {
public:
    FakeArchive() = default;
    explicit FakeArchive(const RecordingWriter& writer);

    void setContents(const QByteArray& index, const QByteArray& eventData, const QByteArray& media);
    // Events from this number on answer "not available yet", as a streamed recording does.
    void setAvailableEvents(unsigned count) { m_availableEvents = count; }
    int eventReads() const { return m_eventReads; }

    bool isValid() override { return true; }
    void invalidate() override {}
    int getVersion() override { return 0x40; }
    int getNumEvents() override { return static_cast<int>(m_eventIndex.size()); }
    unsigned getCrc() override { return 0; }
    void load(ProgressCallback* callback, bool indexOnly) override;
    void load(std::string filename, ProgressCallback* callback, bool indexOnly) override;
    int load(const QString& url, const QString& proxyHost, int proxyPort) override;
    double getDuration() override;
    bool getEventData(unsigned eventNum, DataBuffer& data) override;
    int getEventData(unsigned eventNum, char* buffer, unsigned length) override;
    void getMediaData(unsigned offset, unsigned length, DataBuffer& data) override;
    bool saveMediaData(unsigned offset, unsigned length, TempFile& file) override;
    bool isCancelled() override { return m_cancelled; }
    void setCancelled(bool cancelled) override { m_cancelled = cancelled; }

private:
    QByteArray m_eventData;
    QByteArray m_media;
    unsigned m_availableEvents = 0xFFFFFFFFu;
    int m_eventReads = 0;
    bool m_cancelled = false;
};
