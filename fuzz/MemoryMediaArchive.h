#pragma once

#include "archive/Archive.h"

#include <QByteArray>

// An Archive that holds only media data, in memory: the recording a target names when it hands
// events to the handlers itself. Its index is empty and it never loads.
class MemoryMediaArchive : public Archive {
public:
    explicit MemoryMediaArchive(const QByteArray& media) : m_media(media) {}

    bool isValid() override { return true; }
    void invalidate() override {}
    int getVersion() override { return 0x40; }
    int getNumEvents() override { return 0; }
    unsigned getCrc() override { return 0; }
    void load(ProgressCallback*, bool) override {}
    void load(std::string, ProgressCallback*, bool) override {}
    int load(const QString&, const QString&, int) override { return 0; }
    double getDuration() override { return 0.0; }
    bool getEventData(unsigned, DataBuffer&) override { return false; }
    int getEventData(unsigned, char*, unsigned) override { return 0; }
    // The bytes when the media holds all of them, else none.
    void getMediaData(unsigned offset, unsigned length, DataBuffer& data) override;
    // Only the audio handlers save media, and they play no part here.
    bool saveMediaData(unsigned, unsigned, TempFile&) override { return false; }
    bool isCancelled() override { return false; }
    void setCancelled(bool) override {}

private:
    QByteArray m_media;
};
