#pragma once

#include "archive/DataStore.h"
#include "archive/TempFile.h"

#include <QFile>

#include <memory>
#include <string>

// The common part of the DataStores that keep their bytes in a temporary file of their own: the
// file, open for reading and writing while the store lives, and the one block through which all
// copying goes.
class FileDataStore : public DataStore {
protected:
    static constexpr unsigned kCopyBlockSize = 10240;

    enum class CopyResult { Complete, SourceEmpty, WriteShort };

    explicit FileDataStore(const std::string& suffix);
    ~FileDataStore() override;

    // Copies n bytes from the file's position to dst; returns how many arrived there.
    unsigned copyFileTo(QIODevice* dst, unsigned n);
    // Copies n bytes from src to the file's position; written counts what reached the file.
    CopyResult copyToFile(QIODevice* src, unsigned n, unsigned& written);
    qint64 writeToFile(const char* bytes, qint64 length);
    bool seekFile(qint64 position);
    // Cuts the file back to size; false when it could not.
    bool truncateFile(qint64 size);
    qint64 fileSize() const { return m_fileSize; }
    static unsigned pieceSize(std::uint64_t remaining);

    TempFile m_tempFile;
    std::unique_ptr<char[]> m_copyBuffer;
    QFile m_file;

private:
    // Kept here rather than asked of the file system on every insert.
    qint64 m_fileSize = 0;
};
