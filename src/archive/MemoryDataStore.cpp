#include "archive/MemoryDataStore.h"

#include "archive/RuntimeError.h"

#include <QIODevice>

#include <algorithm>
#include <new>

namespace {

// The array grows by at most this much ahead of the bytes read into it.
constexpr qsizetype kGrowthPiece = qsizetype{1} << 20;

} // namespace

int MemoryDataStore::readImpl(unsigned offset, unsigned length, QIODevice* dst) {
    const qsizetype end = std::min<qsizetype>(qsizetype{offset} + length, m_bytes.size());
    if (end <= qsizetype{offset}) {
        return 0;
    }
    const qint64 written = dst->write(m_bytes.constData() + offset, end - offset);
    return static_cast<int>(std::max<qint64>(written, 0));
}

// A source that runs short stores what it gave; memory that cannot be had is the store's error,
// never an exception of the allocator.
unsigned MemoryDataStore::insertImpl(unsigned offset, unsigned length, QIODevice* src) {
    try {
        return copyFrom(src, offset, length);
    } catch (const std::bad_alloc&) {
        qDebug("WARNING: MemoryDataStore::insertImpl: no memory for offset=%u, length=%u", offset,
               length);
        throwRuntimeError("Out of memory");
    }
}

bool MemoryDataStore::acceptsStartBeforeSizeIsKnown(unsigned offset) const {
    return qsizetype{offset} <= m_bytes.size();
}

unsigned MemoryDataStore::copyFrom(QIODevice* src, unsigned offset, unsigned length) {
    const qsizetype oldSize = m_bytes.size();
    const qsizetype end = qsizetype{offset} + length;
    qsizetype position = offset;
    while (position < end) {
        const qsizetype piece = std::min(end - position, kGrowthPiece);
        if (m_bytes.size() < position + piece) {
            m_bytes.resize(position + piece);
        }
        const qint64 got = src->read(m_bytes.data() + position, piece);
        if (got <= 0) {
            break;
        }
        position += got;
    }
    const qsizetype kept = position > qsizetype{offset} ? position : oldSize;
    if (m_bytes.size() > std::max(oldSize, kept)) {
        m_bytes.resize(std::max(oldSize, kept));
    }
    return static_cast<unsigned>(position - offset);
}
