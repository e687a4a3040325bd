/*
 * Builds a recording file in memory from events and media added in order, then lays it out as a
 * header followed by one zlib stream of the payload. Each add call extends m_events or m_media,
 * and addEvent and addEventAfterTicks share the running clock m_lastTicks. payload() joins
 * indexBytes(), eventData() and the media. fileBytes() deflates that payload and applies the
 * damage switches in a fixed order: flip one stream byte, chop the stream's end, append the
 * trailer, then truncate the whole file. header(), put in front of the stream, takes its CRC and
 * count from the real payload and events unless they were overridden.
 */
#include "RecordingWriter.h"

#include <QFile>

#include <zlib.h>

#include <cmath>
#include <stdexcept>

const QByteArray RecordingWriter::kMagic = QByteArray::fromHex("09E83A4DB3");

unsigned RecordingWriter::addEvent(double time, unsigned type, const QByteArray& record,
                                   unsigned supersededBy) {
    // Times become sixteenths of a second by rounding, so 2.5 s gives 40 ticks. m_lastTicks holds
    // the absolute tick of the last event, so an earlier time, or one more than 1023 ticks (about
    // 64 s) later, throws.
    const auto ticks = static_cast<unsigned>(std::lround(time * 16.0));
    if (ticks < m_lastTicks || ticks - m_lastTicks > 1023) {
        throw std::invalid_argument("RecordingWriter: event time out of the encodable range");
    }
    return addEventAfterTicks(ticks - m_lastTicks, type, record, supersededBy);
}

unsigned RecordingWriter::addEventAfterTicks(unsigned deltaTicks, unsigned type,
                                             const QByteArray& record, unsigned supersededBy) {
    if (deltaTicks > 1023 || type > 63) {
        throw std::invalid_argument("RecordingWriter: delta or type out of range");
    }
    // The clock is the sum of all deltas, so absolute and relative additions can be mixed.
    m_lastTicks += deltaTicks;
    m_events.push_back({deltaTicks, type, record, supersededBy});
    // Event numbers count from 0 in the order of addition.
    return static_cast<unsigned>(m_events.size() - 1);
}

unsigned RecordingWriter::addMedia(const QByteArray& bytes) {
    // The offset is the media size before appending; after 10 bytes of media, the next call
    // returns 10.
    const auto offset = static_cast<unsigned>(m_media.size());
    m_media.append(bytes);
    return offset;
}

void RecordingWriter::setCrc(unsigned crc) {
    m_crc = crc;
}

void RecordingWriter::setDeclaredRecordSize(unsigned eventNum, unsigned size) {
    m_declaredSizes[eventNum] = size;
}

QByteArray RecordingWriter::indexBytes() const {
    QByteArray index;
    index.reserve(static_cast<qsizetype>(m_events.size()) * 8);
    for (unsigned i = 0; i < m_events.size(); ++i) {
        const Event& event = m_events[i];
        // A declared size changes only the index entry; eventData still holds the real record
        // bytes, so the index and the data can disagree on purpose.
        const auto declared = m_declaredSizes.find(i);
        const unsigned size = declared != m_declaredSizes.end()
                                  ? declared->second
                                  : static_cast<unsigned>(event.record.size());
        index += encodeIndexEntry(event.deltaTicks, event.type, size, event.supersededBy);
    }
    return index;
}

QByteArray RecordingWriter::eventData() const {
    QByteArray data;
    for (const Event& event : m_events) {
        data += event.record;
    }
    return data;
}

QByteArray RecordingWriter::payload() const {
    return indexBytes() + eventData() + m_media;
}

QByteArray RecordingWriter::fileBytes() const {
    const QByteArray payloadBytes = payload();
    QByteArray stream = deflate(payloadBytes, m_level);
    // The byte at the offset is flipped by XOR with 0x5A; an offset outside the stream is ignored,
    // and the chop cannot exceed the stream's length.
    if (m_damageAt >= 0 && m_damageAt < stream.size()) {
        stream[m_damageAt] = static_cast<char>(stream[m_damageAt] ^ 0x5A);
    }
    stream.chop(std::min(m_cutStreamBy, stream.size()));
    // The header's CRC is taken from the undamaged payload, so stream damage is not reflected in
    // it; truncation comes last and may cut into the header itself.
    QByteArray file = header(payloadBytes) + stream + m_trailer;
    if (m_truncateTo >= 0) {
        file.truncate(m_truncateTo);
    }
    return file;
}

bool RecordingWriter::writeTo(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = fileBytes();
    return file.write(bytes) == bytes.size();
}

QByteArray RecordingWriter::encodeIndexEntry(unsigned deltaTicks, unsigned type, unsigned size,
                                             unsigned supersededBy) {
    QByteArray entry;
    // The 10-bit delta spans two bytes, its high 8 bits first, then its low 2 bits above the 6-bit
    // type; delta 1023 with type 5 gives 0xFF then 0xC5. Size and supersededBy follow in 3 bytes
    // each, for 8 bytes per entry.
    entry.append(static_cast<char>((deltaTicks >> 2) & 0xFF));
    entry.append(static_cast<char>(((deltaTicks & 3) << 6) | (type & 0x3F)));
    entry += bigEndian(size, 3);
    entry += bigEndian(supersededBy, 3);
    return entry;
}

QByteArray RecordingWriter::bigEndian(quint64 value, int bytes) {
    QByteArray out(bytes, '\0');
    // The buffer is filled from its last byte back, and bits beyond its width are dropped; 0x0102
    // in 3 bytes gives 00 01 02.
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

QByteArray RecordingWriter::deflate(const QByteArray& data, int level) {
    // compressBound gives the worst-case length; compress2 overwrites length with the bytes it
    // actually used, which the truncate then keeps.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(length), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                  level) != Z_OK) {
        throw std::runtime_error("RecordingWriter: compress2 failed");
    }
    out.truncate(static_cast<qsizetype>(length));
    return out;
}

QByteArray RecordingWriter::header(const QByteArray& payloadBytes) const {
    // -1 marks the CRC as unset, and setCrc stores an unsigned value, so any 32-bit value, 0
    // included, overrides the computed CRC-32.
    const unsigned crc =
        m_crc >= 0 ? static_cast<unsigned>(m_crc)
                   : static_cast<unsigned>(
                         crc32(0, reinterpret_cast<const Bytef*>(payloadBytes.constData()),
                               static_cast<uInt>(payloadBytes.size())));
    const unsigned count =
        m_declaredCount >= 0 ? static_cast<unsigned>(m_declaredCount) : numEvents();
    // The default 5-byte magic plus 2, 4 and 3 bytes makes kHeaderSize's 14; setMagic with another
    // length changes the header's size.
    return m_magic + bigEndian(m_versionWord, 2) + bigEndian(crc, 4) + bigEndian(count, 3);
}
