#include "RecordingServlet.h"
#include "RecordingWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <zlib.h>

#include <cstdio>

namespace {

unsigned bigEndianAt(const QByteArray& bytes, qsizetype at, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The recording's payload (index, records, media), or an empty array when it cannot be read.
QByteArray inflatePayload(const QByteArray& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return {};
    }
    QByteArray out;
    char chunk[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace

// Serves one recording file on the loopback interface over HTTP, the way a recording servlet
// does, and prints the URL to give the player; runs until it is ended (Ctrl+C).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <recording.vrk>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s cannot be read\n", argv[0], argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray payload = bytes.size() > RecordingWriter::kHeaderSize
                                   ? inflatePayload(bytes.mid(RecordingWriter::kHeaderSize))
                                   : QByteArray();
    const unsigned numEvents =
        payload.isEmpty() ? 0 : bigEndianAt(bytes, RecordingWriter::kHeaderSize - 3, 3);
    const qsizetype indexSize = static_cast<qsizetype>(numEvents) * 8;
    qsizetype recordsSize = 0;
    for (qsizetype at = 0; at + 8 <= indexSize && indexSize <= payload.size(); at += 8) {
        recordsSize += bigEndianAt(payload, at + 2, 3);
    }
    if (payload.isEmpty() || indexSize + recordsSize > payload.size()) {
        std::fprintf(stderr, "%s: %s is not a readable recording\n", argv[0], argv[1]);
        return 1;
    }
    RecordingServlet servlet(numEvents, payload.left(indexSize),
                             payload.mid(indexSize, recordsSize),
                             payload.mid(indexSize + recordsSize));
    if (!servlet.listen()) {
        std::fprintf(stderr, "%s: cannot listen on the loopback interface\n", argv[0]);
        return 1;
    }
    std::printf("%s\n", qPrintable(servlet.url()));
    std::fflush(stdout);
    return app.exec();
}
