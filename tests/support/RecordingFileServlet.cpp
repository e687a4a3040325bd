#include "RecordingFileServlet.h"

#include "HttpFileServer.h"
#include "RecordingCodes.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"

#include "archive/BigEndian.h"
#include "archive/IndexReader.h"
#include "archive/InflatingInputStream.h"

#include <sstream>

namespace {

constexpr int kIndexEntrySize = IndexReader::kEntrySize;
// Where an index entry keeps its record's size, rewritten when a record grows.
constexpr int kEntrySizeAt = 2;
constexpr int kEntrySizeBytes = 3;
// An audio record: media type (1 byte), duration (3), clip offset (4), clip length (4), then
// the clip's URL as a NUL-terminated text.
constexpr int kAudioFixedFields = 12;
constexpr int kClipOffsetAt = 4;
constexpr int kClipLengthAt = 8;

// The recording's payload (index, records, media), or an empty array when it cannot be read.
QByteArray inflatePayload(const QByteArray& stream) {
    std::istringstream source(stream.toStdString());
    InflatingInputStream inflated(source);
    QByteArray out;
    char chunk[65536];
    while (inflated.read(chunk, sizeof chunk) || inflated.gcount() > 0) {
        out.append(chunk, static_cast<qsizetype>(inflated.gcount()));
    }
    return inflated.inflater().zlibResult() == Z_STREAM_END ? out : QByteArray();
}

} // namespace

RecordingFileServlet::RecordingFileServlet() = default;
RecordingFileServlet::~RecordingFileServlet() = default;

bool RecordingFileServlet::start(const QByteArray& fileBytes, QString& error) {
    Parts parts;
    if (!split(fileBytes, parts)) {
        error = QStringLiteral("not a readable recording");
        return false;
    }
    if (!serveClips(parts)) {
        error = QStringLiteral("cannot serve the audio clips on the loopback interface");
        return false;
    }
    m_servlet = std::make_unique<RecordingServlet>(parts.numEvents, parts.index, parts.records,
                                                   parts.media);
    if (!m_servlet->listen()) {
        error = QStringLiteral("cannot listen on the loopback interface");
        return false;
    }
    return true;
}

QString RecordingFileServlet::url() const {
    return m_servlet ? m_servlet->url() : QString();
}

bool RecordingFileServlet::split(const QByteArray& fileBytes, Parts& parts) {
    constexpr qsizetype kHeaderSize = RecordingWriter::kHeaderSize;
    const QByteArray payload =
        fileBytes.size() > kHeaderSize ? inflatePayload(fileBytes.mid(kHeaderSize)) : QByteArray();
    if (payload.isEmpty()) {
        return false;
    }
    parts.numEvents = readBigEndianUnsigned(3, fileBytes, kHeaderSize - 3);
    const qsizetype indexSize = qsizetype{parts.numEvents} * kIndexEntrySize;
    if (indexSize > payload.size()) {
        return false;
    }
    IndexReader reader;
    for (qsizetype at = 0; at < indexSize; at += kIndexEntrySize) {
        reader.next(reinterpret_cast<const unsigned char*>(payload.constData() + at));
    }
    const auto recordsSize = static_cast<qsizetype>(reader.totalRecordBytes());
    if (indexSize + recordsSize > payload.size()) {
        return false;
    }
    parts.index = payload.left(indexSize);
    parts.records = payload.mid(indexSize, recordsSize);
    parts.media = payload.mid(indexSize + recordsSize);
    return true;
}

// Rewrites every audio record whose clip lies in the media to name its clip's URL, and the
// record's size in its index entry; false when a clip's server cannot listen.
bool RecordingFileServlet::serveClips(Parts& parts) {
    QByteArray records;
    qsizetype at = 0;
    IndexReader reader;
    for (qsizetype entry = 0; entry < parts.index.size(); entry += kIndexEntrySize) {
        const IndexEntry read =
            reader.next(reinterpret_cast<const unsigned char*>(parts.index.constData() + entry));
        QByteArray record = parts.records.mid(at, read.size);
        at += read.size;
        if (read.type == RecordingCodes::AUDIO_STREAM) {
            if (!nameClipUrl(record, parts.media)) {
                return false;
            }
            parts.index.replace(
                entry + kEntrySizeAt, kEntrySizeBytes,
                RecordingWriter::bigEndian(quint64(record.size()), kEntrySizeBytes));
        }
        records += record;
    }
    parts.records = records;
    return true;
}

// An audio record that names no URL and whose clip lies in the media gets its clip's URL, served
// by a file server of the clip's own; false when that server cannot listen.
bool RecordingFileServlet::nameClipUrl(QByteArray& record, const QByteArray& media) {
    if (record.size() <= kAudioFixedFields || record[kAudioFixedFields] != '\0') {
        return true;
    }
    const quint64 offset = readBigEndianUnsigned(4, record, kClipOffsetAt);
    const quint64 length = readBigEndianUnsigned(4, record, kClipLengthAt);
    if (length == 0 || offset + length > quint64(media.size())) {
        return true;
    }
    const bool windowsMedia = record[0] == 0;
    auto server =
        std::make_unique<HttpFileServer>(media.mid(qsizetype(offset), qsizetype(length)),
                                         windowsMedia ? QByteArrayLiteral("video/x-ms-asf")
                                                      : QByteArrayLiteral("audio/x-pn-realaudio"));
    if (!server->listen()) {
        return false;
    }
    const QString path = QStringLiteral("clip%1.%2")
                             .arg(m_clipServers.size() + 1)
                             .arg(windowsMedia ? QStringLiteral("wma") : QStringLiteral("rm"));
    record =
        record.left(kAudioFixedFields) + server->url(path).toUtf8() + record.mid(kAudioFixedFields);
    m_clipServers.push_back(std::move(server));
    return true;
}
