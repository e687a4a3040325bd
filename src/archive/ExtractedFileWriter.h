#pragma once

#include "archive/RawFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Writes a file that a load extracts from the inflated payload while the payload streams by,
// except for the last kHeldBytes received: those are held back until the step that extracts the
// file completes it, so that a file that cannot be written to its end fails at that step. A file
// opened but never completed is emptied when the writer goes, as a load leaves the files it
// does not get to extract.
class ExtractedFileWriter {
public:
    static constexpr std::size_t kHeldBytes = 4096;

    explicit ExtractedFileWriter(std::string path);
    ~ExtractedFileWriter();

    ExtractedFileWriter(const ExtractedFileWriter&) = delete;
    ExtractedFileWriter& operator=(const ExtractedFileWriter&) = delete;

    // Opens the file emptied. When it cannot be opened, bytes are still counted but not written,
    // and complete() fails.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    const std::string& path() const { return m_path; }

    // Takes the next bytes and writes what precedes the last kHeldBytes taken so far. False when
    // writing fails.
    bool write(const unsigned char* data, std::size_t length);
    std::int64_t received() const { return m_received; }
    // Leaves the file holding the first length bytes taken (at most all of them) and closes it.
    // False when the file is not open or cannot be written or closed.
    bool complete(std::int64_t length);

private:
    bool writeOut(const unsigned char* data, std::size_t length);

    std::string m_path;
    RawFile m_file;
    std::int64_t m_received = 0;
    std::int64_t m_written = 0;
    std::size_t m_heldSize = 0;
    unsigned char m_held[kHeldBytes] = {};
};
