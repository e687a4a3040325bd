#pragma once

#include "FakeArchive.h"

#include <QByteArray>

// A recording in memory that counts the media reads and can deliver fewer bytes than asked, as a
// damaged recording would.
class MediaArchive : public FakeArchive {
public:
    // Appends bytes to the media data; returns their offset.
    unsigned addMedia(const QByteArray& bytes);
    void getMediaData(unsigned offset, unsigned length, DataBuffer& data) override;

    int mediaReads = 0;
    // When set, each read delivers at most this many bytes.
    int deliverAtMost = -1;

private:
    QByteArray m_media;
};
