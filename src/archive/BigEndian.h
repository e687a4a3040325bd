#pragma once

// Big-endian integer reads at data[pos]. Neither checks bounds: the caller guarantees the bytes.

// size 1: signed byte (0xFF is -1); size 2 and 3: unsigned value; size 4: the 32-bit pattern;
// any other size: 0.
int readBigEndian(int size, const unsigned char* data, int pos);

unsigned readBigEndian32(const unsigned char* data, int pos);
