#include "archive/MemoryDataStore.h"

#include <QIODevice>

#include <algorithm>

int MemoryDataStore::readImpl(unsigned offset, unsigned length, QIODevice* dst) {
    const qsizetype end = std::min<qsizetype>(qsizetype{offset} + length, m_bytes.size());
    if (end <= qsizetype{offset}) {
        return 0;
    }
    const qint64 written = dst->write(m_bytes.constData() + offset, end - offset);
    return static_cast<int>(std::max<qint64>(written, 0));
}

// A source that runs short stores what it gave; the array keeps no room for the missing bytes.
unsigned MemoryDataStore::insertImpl(unsigned offset, unsigned length, QIODevice* src) {
    const qsizetype oldSize = m_bytes.size();
    const qsizetype end = qsizetype{offset} + length;
    if (oldSize < end) {
        m_bytes.resize(end);
    }
    const qint64 got = std::max<qint64>(src->read(m_bytes.data() + offset, length), 0);
    if (got < length && oldSize < end) {
        m_bytes.resize(std::max(oldSize, qsizetype{offset} + got));
    }
    return static_cast<unsigned>(got);
}
