/*
 * Keeps each stream byte at the same position in the temporary file. An insert first pads the file
 * with filler up to its offset, then copies the source there, overwriting what that range held. A
 * read seeks to the offset and copies straight out.
 */
#include "archive/FileMappedDataStore.h"

#include "archive/DiagnosticLog.h"
#include "archive/RuntimeError.h"

FileMappedDataStore::FileMappedDataStore() : FileDataStore("tempAV_fmds") {}

int FileMappedDataStore::readImpl(unsigned offset, unsigned length, QIODevice* dst) {
    // A failed seek reads nothing and reports 0 bytes.
    if (!seekFile(offset)) {
        return 0;
    }
    return static_cast<int>(copyFileTo(dst, length));
}

unsigned FileMappedDataStore::insertImpl(unsigned offset, unsigned length, QIODevice* src) {
    qCDebug(lcOmbrevia, "FileMappedDataStore::insertImpl(offset=%u, length=%u, src)", offset,
            length);
    appendFillerUpTo(offset);
    seekFile(offset);
    unsigned written = 0;
    switch (copyToFile(src, length, written)) {
    case CopyResult::SourceEmpty:
        qCDebug(lcOmbrevia, "FileMappedDataStore::insertImpl: could not readBlock");
        throwRuntimeError("Invalid data");
    case CopyResult::WriteShort:
        qCDebug(lcOmbrevia, "FileMappedDataStore::insertImpl: could not writeBlock");
        qCDebug(lcOmbrevia, "%s", qPrintable(m_file.errorString()));
        throwRuntimeError("Could not write to temporary file");
    case CopyResult::Complete:
        break;
    }
    // The flush comes only after the whole range is copied.
    m_file.flush();
    qCDebug(lcOmbrevia, "FileMappedDataStore::insertImpl: wrote %u bytes", written);
    return written;
}

bool FileMappedDataStore::acceptsStartBeforeSizeIsKnown(unsigned offset) const {
    // A start is accepted up to the file's current end: with 1000 bytes stored, offset 1000 is
    // accepted and 1001 is not.
    return qint64{offset} <= fileSize();
}

// Gaps before an offset are filled with whatever the copy block holds.
void FileMappedDataStore::appendFillerUpTo(unsigned offset) {
    qint64 size = fileSize();
    // An offset at or before the end needs no filler.
    if (size >= offset) {
        return;
    }
    seekFile(size);
    while (size < offset) {
        // For example, a size of 0 and an offset of 25000 append 10240, 10240, then 4520 filler
        // bytes.
        const qint64 piece = pieceSize(offset - size);
        if (writeToFile(m_copyBuffer.get(), piece) != piece) {
            qCDebug(lcOmbrevia,
                    "FileMappedDataStore::insertImpl: could not append garbage to temp file.");
            throwRuntimeError(m_file.errorString());
        }
        size += piece;
    }
}
