/*
 * Streams a recording file to disk: the constructor writes the header with a zero CRC placeholder,
 * append() feeds payload bytes into one deflate stream and writes each output block as it fills,
 * and finish() ends the stream and seeks back to store the CRC-32 of the uncompressed payload.
 * m_ok turns false on the first open, zlib or write failure, after which each call does nothing.
 */
#include "IncrementalRecordingWriter.h"

#include "RecordingWriter.h"

namespace {

constexpr qsizetype kOutputBlock = 1 << 18;
// Where the CRC placeholder sits: right after the magic and the two-byte version word.
constexpr qint64 kCrcOffset = 7;

} // namespace

IncrementalRecordingWriter::IncrementalRecordingWriter(const QString& path, unsigned numEvents,
                                                       unsigned versionWord, int level)
    : m_file(path), m_output(kOutputBlock, '\0'), m_crc(crc32(0, nullptr, 0)) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        deflateInit(&m_stream, level) != Z_OK) {
        return;
    }
    // Header: magic, version word, four zero bytes for the CRC, then the event count in three
    // bytes.
    const QByteArray header = RecordingWriter::kMagic + RecordingWriter::bigEndian(versionWord, 2) +
                              RecordingWriter::bigEndian(0, 4) +
                              RecordingWriter::bigEndian(numEvents, 3);
    m_ok = m_file.write(header) == header.size();
}

IncrementalRecordingWriter::~IncrementalRecordingWriter() {
    deflateEnd(&m_stream);
}

void IncrementalRecordingWriter::addIndexEntry(unsigned deltaTicks, unsigned type, unsigned size,
                                               unsigned supersededBy) {
    append(RecordingWriter::encodeIndexEntry(deltaTicks, type, size, supersededBy));
}

void IncrementalRecordingWriter::append(const char* bytes, qsizetype length) {
    if (!m_ok || m_finished || length <= 0) {
        return;
    }
    // The CRC and payloadSize cover the bytes as appended, before compression.
    m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(length));
    m_payloadSize += static_cast<quint64>(length);
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    m_stream.avail_in = static_cast<uInt>(length);
    deflateInput(Z_NO_FLUSH);
}

void IncrementalRecordingWriter::setLevel(int level) {
    if (!m_ok || m_finished) {
        return;
    }
    // Changing the level first compresses what zlib holds, which may take several blocks.
    m_stream.avail_in = 0;
    int result = Z_OK;
    qsizetype produced = 0;
    // No new input goes with the change; deflateParams flushes what deflate already holds and
    // returns Z_BUF_ERROR when the output buffer fills, so each block is written and the call
    // repeated, stopping when a call produced nothing.
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
        m_stream.avail_out = static_cast<uInt>(m_output.size());
        result = deflateParams(&m_stream, level, Z_DEFAULT_STRATEGY);
        produced = m_output.size() - static_cast<qsizetype>(m_stream.avail_out);
        if (produced > 0 && m_file.write(m_output.constData(), produced) != produced) {
            m_ok = false;
            return;
        }
    } while (result == Z_BUF_ERROR && produced > 0);
    m_ok = result == Z_OK;
}

bool IncrementalRecordingWriter::finish() {
    if (!m_ok || m_finished) {
        return false;
    }
    m_finished = true;
    m_stream.avail_in = 0;
    deflateInput(Z_FINISH);
    const QByteArray crc = RecordingWriter::bigEndian(m_crc, 4);
    // The seek waits until the whole stream is written, since the CRC is only known then.
    m_ok = m_ok && m_file.seek(kCrcOffset) && m_file.write(crc) == crc.size() && m_file.flush();
    m_file.close();
    return m_ok;
}

// Deflates the pending input (and with Z_FINISH ends the stream), writing out each full block.
void IncrementalRecordingWriter::deflateInput(int flush) {
    int result = Z_OK;
    // A full output buffer means deflate may have more to give; with Z_FINISH the loop also runs
    // until the stream end is written.
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
        m_stream.avail_out = static_cast<uInt>(m_output.size());
        result = deflate(&m_stream, flush);
        const qsizetype produced = m_output.size() - static_cast<qsizetype>(m_stream.avail_out);
        if (result == Z_STREAM_ERROR ||
            (produced > 0 && m_file.write(m_output.constData(), produced) != produced)) {
            m_ok = false;
            return;
        }
    } while (m_stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
}
