#pragma once

#include <stdexcept>
#include <string>

#include "archive/DataStore.h"

#include "TempDirGuard.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// Byte i of the test stream. It changes with the position, so bytes from a wrong offset show.
inline char streamByte(unsigned i) {
    return static_cast<char>((i * 7u + i / 251u) & 0xFFu);
}

inline QByteArray streamBytes(unsigned offset, unsigned length) {
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    for (unsigned i = 0; i < length; ++i) {
        bytes[i] = streamByte(offset + i);
    }
    return bytes;
}

// Inserts the given bytes as the range [offset, offset + length) from a closed buffer.
inline void insertBytes(DataStore& store, unsigned offset, const QByteArray& bytes,
                        unsigned length) {
    QByteArray source = bytes;
    QBuffer buffer(&source);
    store.insert(offset, length, &buffer);
}

inline void insertBytes(DataStore& store, unsigned offset, const QByteArray& bytes) {
    insertBytes(store, offset, bytes, static_cast<unsigned>(bytes.size()));
}

// The text of the error an insert raises, or "no error".
inline std::string insertError(DataStore& store, unsigned offset, const QByteArray& bytes,
                               unsigned length) {
    try {
        insertBytes(store, offset, bytes, length);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

inline void insertStream(DataStore& store, unsigned offset, unsigned length) {
    insertBytes(store, offset, streamBytes(offset, length));
}

// Reads a range into a fresh buffer; the result of read must count what arrived there.
inline QByteArray readBytes(DataStore& store, unsigned offset, unsigned length) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    const int result = store.read(offset, length, &buffer);
    EXPECT_EQ(result, bytes.size());
    return bytes;
}

// The bytes of the one temporary file in the folder, whose name must end in the suffix.
inline QByteArray onlyFileBytes(const TempDirGuard& tmp, const QString& suffix) {
    const QStringList files = tmp.files();
    EXPECT_EQ(files.size(), 1);
    if (files.size() != 1) {
        return {};
    }
    EXPECT_TRUE(files[0].startsWith("temp") && files[0].endsWith(suffix)) << files[0].toStdString();
    QFile file(tmp.path() + "/" + files[0]);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
