#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file read or written as raw bytes through its descriptor. Every operation reports failure
// by its result; nothing raises. The file is closed on destruction.
class RawFile {
public:
    RawFile() = default;
    ~RawFile();

    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool openForReading(const std::string& path);
    // Empties the existing file at path, or creates it exclusively with mode 0600 when there is
    // none. A symbolic link at path is never followed.
    bool openForWriting(const std::string& path);
    // False when closing reported an error (for a written file: its data may be lost).
    bool close();
    bool isOpen() const { return m_fd >= 0; }
    // The file descriptor, -1 when the file is not open; it stays owned by this object.
    int descriptor() const { return m_fd; }

    // The file's size in bytes; -1 when the file is not open.
    std::int64_t size() const;

    // Reads up to length bytes at offset; returns how many (0 at the end or on error).
    std::size_t readUpTo(std::int64_t offset, void* buffer, std::size_t length) const;
    // True when all length bytes at offset were read.
    bool readAt(std::int64_t offset, void* buffer, std::size_t length) const;

    // Cuts the file, or lengthens it with zeros, to length bytes.
    bool truncate(std::int64_t length);

    // Writes all length bytes at the current position.
    bool write(const void* data, std::size_t length);
    // Writes the length bytes of source at sourceOffset at the current position: copied by the
    // kernel where the file systems allow it, otherwise through the caller's buffer. False when
    // the source has fewer bytes or writing fails.
    bool copyFrom(const RawFile& source, std::int64_t sourceOffset, std::int64_t length,
                  unsigned char* buffer, std::size_t bufferSize);

private:
    bool copyThroughBuffer(const RawFile& source, std::int64_t sourceOffset, std::int64_t length,
                           unsigned char* buffer, std::size_t bufferSize);

    int m_fd = -1;
};
