#pragma once

#include <QByteArray>
#include <QString>

// Bytes for tests: incompressible ones that a seed repeats, and a file's contents.
namespace TestBytes {

// size bytes drawn from a generator seeded with seed: the same seed gives the same bytes.
QByteArray random(qsizetype size, quint32 seed);
// The bytes of the file at path; "<unreadable>" when it cannot be read.
QByteArray fileContents(const QString& path);

} // namespace TestBytes
