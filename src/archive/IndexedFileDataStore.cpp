#include "archive/IndexedFileDataStore.h"

#include "archive/DiagnosticLog.h"
#include "archive/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

IndexedFileDataStore::IndexedFileDataStore() : FileDataStore("tempAV_ifds") {}

IndexedFileDataStore::~IndexedFileDataStore() {
    unmapView();
}

// Each segment the range crosses is copied from a view of the file, without a system call; a
// file that cannot be mapped is read with a positioned read a copy block.
int IndexedFileDataStore::readImpl(unsigned offset, unsigned length, QIODevice* dst) {
    unsigned copied = 0;
    while (copied < length) {
        const unsigned position = offset + copied;
        auto segment = m_segments.upper_bound(position);
        if (segment == m_segments.begin() || std::prev(segment)->second.end <= position) {
            break;
        }
        --segment;
        const unsigned n = std::min(segment->second.end - position, length - copied);
        const std::uint64_t fileOffset = segment->second.fileOffset + (position - segment->first);
        const char* bytes = viewOf(fileOffset, n);
        const unsigned got =
            bytes != nullptr ? writeTo(dst, bytes, n) : copyFileRangeTo(dst, fileOffset, n);
        copied += got;
        if (got < n) {
            break;
        }
    }
    return static_cast<int>(copied);
}

unsigned IndexedFileDataStore::writeTo(QIODevice* dst, const char* bytes, unsigned n) {
    return static_cast<unsigned>(std::max<qint64>(dst->write(bytes, n), 0));
}

// The file's bytes [fileOffset, fileOffset + n), which it holds, through the view; the view is
// made again, twice as long as the file, when they lie beyond it, so that a file growing by
// inserts is mapped a logarithmic number of times. Null when the file cannot be mapped.
const char* IndexedFileDataStore::viewOf(std::uint64_t fileOffset, unsigned n) {
    const std::uint64_t end = fileOffset + n;
    if (end > m_viewLength) {
        unmapView();
        const std::uint64_t wanted = std::max<std::uint64_t>(
            {end, 2 * static_cast<std::uint64_t>(fileSize()), kMinimumViewLength});
        void* view = ::mmap(nullptr, static_cast<std::size_t>(wanted), PROT_READ, MAP_SHARED,
                            m_file.handle(), 0);
        if (view == MAP_FAILED) {
            return nullptr;
        }
        m_view = static_cast<const char*>(view);
        m_viewLength = wanted;
    }
    return m_view + fileOffset;
}

void IndexedFileDataStore::unmapView() {
    if (m_view != nullptr) {
        ::munmap(const_cast<char*>(m_view), m_viewLength);
    }
    m_view = nullptr;
    m_viewLength = 0;
}

unsigned IndexedFileDataStore::copyFileRangeTo(QIODevice* dst, std::uint64_t fileOffset,
                                               unsigned n) {
    unsigned copied = 0;
    while (copied < n) {
        const ssize_t got = ::pread(m_file.handle(), m_copyBuffer.get(), pieceSize(n - copied),
                                    static_cast<off_t>(fileOffset + copied));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const qint64 written = dst->write(m_copyBuffer.get(), got);
        copied += static_cast<unsigned>(std::max<qint64>(written, 0));
        if (written < got) {
            break;
        }
    }
    return copied;
}

// The range is recorded only once all its bytes are in the file; a failed insert cuts the file
// back, so that the bytes of the next arrival land where its record says.
unsigned IndexedFileDataStore::insertImpl(unsigned offset, unsigned length, QIODevice* src) {
    qCDebug(lcOmbrevia, "IndexedFileDataStore::insertImpl(offset=%u, length=%u, src)", offset,
            length);
    const qint64 fileEnd = fileSize();
    seekFile(fileEnd);
    unsigned written = 0;
    switch (copyToFile(src, length, written)) {
    case CopyResult::SourceEmpty:
        discardFrom(fileEnd);
        qCDebug(lcOmbrevia, "IndexedFileDataStore::insertImpl: could not readBlock");
        throwRuntimeError("Error reading incoming data");
    case CopyResult::WriteShort: {
        const QString error = m_file.errorString();
        discardFrom(fileEnd);
        qCDebug(lcOmbrevia, "IndexedFileDataStore::insertImpl: could not writeBlock");
        throwRuntimeError(error);
    }
    case CopyResult::Complete:
        break;
    }
    m_file.flush();
    qCDebug(lcOmbrevia, "IndexedFileDataStore::insertImpl: wrote %u bytes", written);
    addRecord(offset, length, static_cast<std::uint64_t>(fileEnd));
    return written;
}

void IndexedFileDataStore::addRecord(unsigned offset, unsigned length, std::uint64_t fileOffset) {
    if (!m_index.empty() && offset == m_index.back().offset + m_index.back().length) {
        m_index.back().length += length;
    } else {
        m_index.push_back({offset, length, fileOffset});
    }
    mapUncoveredBytes(offset, offset + length, fileOffset);
}

void IndexedFileDataStore::mapUncoveredBytes(unsigned begin, unsigned end,
                                             std::uint64_t fileOffset) {
    unsigned position = begin;
    const auto after = m_segments.upper_bound(position);
    if (after != m_segments.begin() && std::prev(after)->second.end > position) {
        position = std::prev(after)->second.end;
    }
    while (position < end) {
        const auto next = m_segments.lower_bound(position);
        const unsigned gapEnd = next == m_segments.end() ? end : std::min(end, next->first);
        if (position < gapEnd) {
            mapSegment(next, position, gapEnd, fileOffset + (position - begin));
        }
        if (next == m_segments.end()) {
            break;
        }
        position = next->second.end;
    }
}

// Maps [begin, end) to the file from fileOffset, as a continuation of the segment before it when
// that one ends where this one starts, in the stream and in the file.
void IndexedFileDataStore::mapSegment(SegmentMap::iterator next, unsigned begin, unsigned end,
                                      std::uint64_t fileOffset) {
    if (next != m_segments.begin()) {
        const auto previous = std::prev(next);
        const Segment& segment = previous->second;
        if (segment.end == begin && segment.fileOffset + (begin - previous->first) == fileOffset) {
            previous->second.end = end;
            return;
        }
    }
    m_segments.emplace_hint(next, begin, Segment{end, fileOffset});
}

void IndexedFileDataStore::discardFrom(qint64 fileEnd) {
    if (!truncateFile(fileEnd)) {
        qDebug("WARNING: IndexedFileDataStore::insertImpl: could not cut the temp file back: %s",
               qPrintable(m_file.errorString()));
    }
}
