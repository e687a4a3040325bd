/*
 * Wraps POSIX descriptor calls. Reads, writes and opens for reading are retried when interrupted
 * by a signal, and transfers are split into calls of at most kMaxTransfer bytes. copyFrom prefers
 * copy_file_range. When the kernel refuses that copy, it continues with pread and write through
 * the caller's buffer from the point already reached.
 */
#include "archive/RawFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most one system call is asked to move, well inside what Linux transfers at once.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

// Errors treated as meaning that copy_file_range cannot serve this pair of files, so the copy
// falls back to the buffer.
bool kernelCopyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

} // namespace

RawFile::~RawFile() {
    close();
}

bool RawFile::openForReading(const std::string& path) {
    close();
    // Retried while a signal interrupts the call.
    do {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    return isOpen();
}

bool RawFile::openForWriting(const std::string& path) {
    close();
    if (path.empty()) {
        return false;
    }
    // An existing file is opened without O_CREAT. Only when none exists is one created with
    // O_EXCL, which fails if anything appears at the path between the two calls.
    m_fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0 && errno == ENOENT) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    // An empty file is left as it is: truncating it anyway would make ext4 write the whole new
    // contents to disk when the file is closed.
    if (isOpen() && size() != 0 && ::ftruncate(m_fd, 0) != 0) {
        close();
    }
    return isOpen();
}

bool RawFile::close() {
    if (m_fd < 0) {
        return true;
    }
    // The descriptor is forgotten even when close fails, so a later close never closes a number
    // the system may have reused.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed;
}

std::int64_t RawFile::size() const {
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
        return -1;
    }
    return status.st_size;
}

std::size_t RawFile::readUpTo(std::int64_t offset, void* buffer, std::size_t length) const {
    if (m_fd < 0 || offset < 0) {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const auto chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length - done), kMaxTransfer));
        // pread leaves the file position alone. Reading stops at end of file (0) or at an error
        // other than EINTR, and returns the partial count.
        const ssize_t got = ::pread(m_fd, out + done, chunk, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool RawFile::readAt(std::int64_t offset, void* buffer, std::size_t length) const {
    return readUpTo(offset, buffer, length) == length;
}

bool RawFile::truncate(std::int64_t length) {
    return m_fd >= 0 && length >= 0 && ::ftruncate(m_fd, length) == 0;
}

bool RawFile::write(const void* data, std::size_t length) {
    if (m_fd < 0) {
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const auto chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length - done), kMaxTransfer));
        const ssize_t written = ::write(m_fd, in + done, chunk);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write that moves no bytes counts as failure, so the loop cannot spin.
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool RawFile::copyFrom(const RawFile& source, std::int64_t sourceOffset, std::int64_t length,
                       unsigned char* buffer, std::size_t bufferSize) {
    if (m_fd < 0 || source.m_fd < 0 || sourceOffset < 0 || length < 0) {
        return false;
    }
    // The kernel advances from through the pointer. The destination, given nullptr, is written at
    // its own position, which the kernel advances.
    off_t from = sourceOffset;
    std::int64_t left = length;
    while (left > 0) {
        const ssize_t copied =
            ::copy_file_range(source.m_fd, &from, m_fd, nullptr,
                              static_cast<std::size_t>(std::min(left, kMaxTransfer)), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && kernelCopyUnsupported(errno)) {
            // from and left already account for what the kernel copied, so the buffer copy resumes
            // exactly there.
            return copyThroughBuffer(source, from, left, buffer, bufferSize);
        }
        // 0 means the source ended before length bytes were copied.
        if (copied <= 0) {
            return false;
        }
        left -= copied;
    }
    return true;
}

bool RawFile::copyThroughBuffer(const RawFile& source, std::int64_t sourceOffset,
                                std::int64_t length, unsigned char* buffer,
                                std::size_t bufferSize) {
    while (length > 0) {
        const auto chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(length, static_cast<std::int64_t>(bufferSize)));
        // A zero bufferSize gives chunk 0 and fails instead of looping forever.
        if (chunk == 0 || !source.readAt(sourceOffset, buffer, chunk) || !write(buffer, chunk)) {
            return false;
        }
        sourceOffset += static_cast<std::int64_t>(chunk);
        length -= static_cast<std::int64_t>(chunk);
    }
    return true;
}
