#pragma once

#include <QByteArray>

// Big-endian integer reads at data[pos]. None checks bounds: the caller guarantees the bytes.

// The unsigned value of 0 to 4 bytes; any other size gives 0. The other reads go through it.
inline unsigned readBigEndianUnsigned(int size, const unsigned char* data, int pos) {
    if (size < 0 || size > 4) {
        return 0;
    }
    const unsigned char* bytes = data + pos;
    unsigned value = 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

inline unsigned readBigEndianUnsigned(int size, const QByteArray& data, qsizetype pos) {
    return readBigEndianUnsigned(size,
                                 reinterpret_cast<const unsigned char*>(data.constData() + pos), 0);
}

// size 1: signed byte (0xFF is -1); size 2 and 3: unsigned value; size 4: the 32-bit pattern;
// any other size: 0.
int readBigEndian(int size, const unsigned char* data, int pos);

unsigned readBigEndian32(const unsigned char* data, int pos);
