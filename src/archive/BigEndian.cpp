/*
 * Both reads delegate to the unsigned one; only a one-byte read is sign-extended, through signed
 * char.
 */
#include "archive/BigEndian.h"

int readBigEndian(int size, const unsigned char* data, int pos) {
    if (size == 1) {
        return static_cast<signed char>(data[pos]);
    }
    return static_cast<int>(readBigEndianUnsigned(size, data, pos));
}

unsigned readBigEndian32(const unsigned char* data, int pos) {
    return readBigEndianUnsigned(4, data, pos);
}
