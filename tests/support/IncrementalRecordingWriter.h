#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

// Writes a recording file straight to disk as its payload is appended, holding no more than a
// block in memory: for recordings too large to build with RecordingWriter. The payload is
// appended in file order (the index entries, then the records, then the media); finish() ends
// the zlib stream and fills in the header's CRC-32.
class IncrementalRecordingWriter {
public:
    IncrementalRecordingWriter(const QString& path, unsigned numEvents, unsigned versionWord = 0x40,
                               int level = 6);
    ~IncrementalRecordingWriter();

    IncrementalRecordingWriter(const IncrementalRecordingWriter&) = delete;
    IncrementalRecordingWriter& operator=(const IncrementalRecordingWriter&) = delete;

    bool isOpen() const { return m_ok; }
    void addIndexEntry(unsigned deltaTicks, unsigned type, unsigned size, unsigned supersededBy);
    void append(const char* bytes, qsizetype length);
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // The compression level for what is appended from now on.
    void setLevel(int level);
    // True when the whole file was written.
    bool finish();

    quint64 payloadSize() const { return m_payloadSize; }

private:
    void deflateInput(int flush);

    QFile m_file;
    z_stream m_stream{};
    QByteArray m_output;
    uLong m_crc;
    quint64 m_payloadSize = 0;
    bool m_ok = false;
    bool m_finished = false;
};
