#include "archive/IndexedFileDataStore.h"

#include "archive/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <unistd.h>

IndexedFileDataStore::IndexedFileDataStore() : FileDataStore("tempAV_ifds") {}

// Each segment the range crosses is read with positioned reads of a copy block each, so a read of
// up to a block takes one system call per segment, and handed to dst.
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
        const unsigned got =
            copyFileRangeTo(dst, segment->second.fileOffset + (position - segment->first), n);
        copied += got;
        if (got < n) {
            break;
        }
    }
    return static_cast<int>(copied);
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
    qDebug("IndexedFileDataStore::insertImpl(offset=%u, length=%u, src)", offset, length);
    const qint64 fileEnd = fileSize();
    seekFile(fileEnd);
    unsigned written = 0;
    switch (copyToFile(src, length, written)) {
    case CopyResult::SourceEmpty:
        discardFrom(fileEnd);
        qDebug("IndexedFileDataStore::insertImpl: could not readBlock");
        throwRuntimeError("Error reading incoming data");
    case CopyResult::WriteShort: {
        const QString error = m_file.errorString();
        discardFrom(fileEnd);
        qDebug("IndexedFileDataStore::insertImpl: could not writeBlock");
        throwRuntimeError(error);
    }
    case CopyResult::Complete:
        break;
    }
    m_file.flush();
    qDebug("IndexedFileDataStore::insertImpl: wrote %u bytes", written);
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
