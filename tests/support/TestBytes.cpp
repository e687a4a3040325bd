#include "TestBytes.h"

#include <QFile>
#include <QRandomGenerator>

namespace TestBytes {

// Produces repeatable pseudo-random bytes, each drawn from one generator seeded once, so a seed
// always yields the same sequence; fileContents returns a marker rather than failing.
QByteArray random(qsizetype size, quint32 seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace TestBytes
