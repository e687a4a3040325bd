#include "archive/BigEndian.h"

int readBigEndian(int size, const unsigned char* data, int pos) {
    const unsigned char* bytes = data + pos;
    switch (size) {
    case 1:
        return static_cast<signed char>(bytes[0]);
    case 2:
        return (bytes[0] << 8) | bytes[1];
    case 3:
        return (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
    case 4:
        return static_cast<int>(readBigEndian32(data, pos));
    default:
        return 0;
    }
}

unsigned readBigEndian32(const unsigned char* data, int pos) {
    const unsigned char* bytes = data + pos;
    return (static_cast<unsigned>(bytes[0]) << 24) | (static_cast<unsigned>(bytes[1]) << 16) |
           (static_cast<unsigned>(bytes[2]) << 8) | static_cast<unsigned>(bytes[3]);
}
