#pragma once

#include <QByteArray>

// Bodies in the HTTP content encodings a server may send without being asked, for tests: whole
// streams, and streams without end that decode to zeros. The zstd frames are made of raw and
// run-length blocks only, so no zstd library is needed.
namespace ContentEncoding {

enum class Kind { Gzip, Deflate, Zstd };

// The name a Content-Encoding header gives the encoding.
QByteArray name(Kind kind);

// A whole stream that decodes to bytes followed by zeros zero bytes.
QByteArray encode(Kind kind, const QByteArray& bytes, qint64 zeros);

// The start of a stream without end, which endlessZeros may follow any number of times.
QByteArray endlessStart(Kind kind);

// About pieceBytes of a stream's continuation that decodes to zeros many times its size.
QByteArray endlessZeros(Kind kind, qint64 pieceBytes);

} // namespace ContentEncoding
