#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// Writes recording files for tests: the 14-byte header (magic, version word, CRC-32 of the
// payload, event count) and one zlib stream holding the event index, the records back to back
// and the media data. Switches make damaged files for the failure paths.
class RecordingWriter {
public:
    static const QByteArray kMagic;
    static constexpr unsigned kHeaderSize = 14;

    // Appends an event at an absolute time (quantised to 1/16 s, at most 1023 ticks after the
    // previous event); returns its event number.
    unsigned addEvent(double time, unsigned type, const QByteArray& record = {},
                      unsigned supersededBy = 0);
    // Appends an event deltaTicks after the previous one.
    unsigned addEventAfterTicks(unsigned deltaTicks, unsigned type, const QByteArray& record = {},
                                unsigned supersededBy = 0);
    // Appends bytes to the media data; returns their offset in it.
    unsigned addMedia(const QByteArray& bytes);
    unsigned mediaSize() const { return static_cast<unsigned>(m_media.size()); }
    const QByteArray& mediaBytes() const { return m_media; }
    unsigned numEvents() const { return static_cast<unsigned>(m_events.size()); }

    void setVersionWord(unsigned word) { m_versionWord = word; }
    void setMagic(const QByteArray& magic) { m_magic = magic; }
    void setCrc(unsigned crc);
    // The event count the header claims, instead of the real one.
    void setDeclaredEventCount(unsigned count) { m_declaredCount = count; }
    // The record size an index entry claims, instead of the real one.
    void setDeclaredRecordSize(unsigned eventNum, unsigned size);
    void setCompressionLevel(int level) { m_level = level; }

    // Damage applied to the finished file.
    void truncateFileTo(qsizetype length) { m_truncateTo = length; }
    void cutStreamBy(qsizetype bytes) { m_cutStreamBy = bytes; }
    void damageStreamAt(qsizetype streamOffset) { m_damageAt = streamOffset; }
    void appendAfterStream(const QByteArray& bytes) { m_trailer = bytes; }

    QByteArray indexBytes() const;
    QByteArray eventData() const;
    QByteArray payload() const;
    QByteArray fileBytes() const;
    bool writeTo(const QString& path) const;

    static QByteArray encodeIndexEntry(unsigned deltaTicks, unsigned type, unsigned size,
                                       unsigned supersededBy);
    static QByteArray bigEndian(quint64 value, int bytes);
    static QByteArray deflate(const QByteArray& data, int level);

private:
    struct Event {
        unsigned deltaTicks;
        unsigned type;
        QByteArray record;
        unsigned supersededBy;
    };

    QByteArray header(const QByteArray& payloadBytes) const;

    std::vector<Event> m_events;
    std::map<unsigned, unsigned> m_declaredSizes;
    QByteArray m_media;
    QByteArray m_magic = kMagic;
    unsigned m_versionWord = 0x40;
    unsigned m_lastTicks = 0;
    long long m_crc = -1;
    long long m_declaredCount = -1;
    int m_level = 6;
    qsizetype m_truncateTo = -1;
    qsizetype m_cutStreamBy = 0;
    qsizetype m_damageAt = -1;
    QByteArray m_trailer;
};
