/*
 * Shared file handling for the file-backed stores. The constructor opens the temporary file
 * unbuffered for reading and writing. Every copy in either direction passes through the one heap
 * block, in pieces of at most kCopyBlockSize bytes. copyFileTo and copyToFile work from the file's
 * current position, so callers place it first with seekFile. writeToFile and truncateFile keep the
 * cached size in step with the file.
 */
#include "archive/FileDataStore.h"

#include <algorithm>

FileDataStore::FileDataStore(const std::string& suffix)
    : m_tempFile(suffix, true), m_copyBuffer(new char[kCopyBlockSize]()),
      m_file(QFile::decodeName(m_tempFile.m_name.c_str())) {
    // A failed open is only logged, and the store is still built.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qDebug("WARNING: could not open the temporary file %s: %s", m_tempFile.m_name.c_str(),
               qPrintable(m_file.errorString()));
    }
}

FileDataStore::~FileDataStore() {
    m_file.close();
}

// For example, 25000 bytes remaining are copied as pieces of 10240, 10240 and 4520.
unsigned FileDataStore::pieceSize(std::uint64_t remaining) {
    return static_cast<unsigned>(std::min<std::uint64_t>(remaining, kCopyBlockSize));
}

unsigned FileDataStore::copyFileTo(QIODevice* dst, unsigned n) {
    unsigned copied = 0;
    while (copied < n) {
        const qint64 got = m_file.read(m_copyBuffer.get(), pieceSize(n - copied));
        // A read error or end of data ends the copy with the count so far.
        if (got <= 0) {
            break;
        }
        const qint64 written = dst->write(m_copyBuffer.get(), got);
        // Only what dst accepted is counted, and a negative result counts as none.
        if (written < got) {
            copied += static_cast<unsigned>(std::max<qint64>(written, 0));
            break;
        }
        copied += static_cast<unsigned>(written);
    }
    return copied;
}

FileDataStore::CopyResult FileDataStore::copyToFile(QIODevice* src, unsigned n, unsigned& written) {
    written = 0;
    while (written < n) {
        const qint64 got = src->read(m_copyBuffer.get(), pieceSize(n - written));
        if (got <= 0) {
            // Bytes already copied stay in the file, and written tells how many there are.
            return CopyResult::SourceEmpty;
        }
        const qint64 put = writeToFile(m_copyBuffer.get(), got);
        if (put < got) {
            written += static_cast<unsigned>(std::max<qint64>(put, 0));
            return CopyResult::WriteShort;
        }
        written += static_cast<unsigned>(put);
    }
    return CopyResult::Complete;
}

// A write that stops short is continued, so a failure ends with the file's reason for it.
qint64 FileDataStore::writeToFile(const char* bytes, qint64 length) {
    qint64 written = 0;
    while (written < length) {
        const qint64 put = m_file.write(bytes + written, length - written);
        if (put <= 0) {
            break;
        }
        written += put;
    }
    // An append moves the position past the old end, while an overwrite inside the file does not,
    // so the larger value is kept.
    m_fileSize = std::max(m_fileSize, m_file.pos());
    return written;
}

// A file already at the position is not asked to seek again: in-order inserts and reads save a
// system call each.
bool FileDataStore::seekFile(qint64 position) {
    return m_file.pos() == position || m_file.seek(position);
}

bool FileDataStore::truncateFile(qint64 size) {
    const bool cut = m_file.resize(size);
    // The size is read back from the file whether or not the resize succeeded, so the cache
    // matches the file.
    m_fileSize = m_file.size();
    return cut;
}
