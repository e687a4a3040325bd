#pragma once

// The 14 bytes that open a recording file: the magic, the version word, the CRC-32 of the
// payload and the event count, each big-endian.
class RecordingHeader {
public:
    static constexpr unsigned kSize = 14;

    // True when the bytes open with the recording magic.
    bool hasMagic() const;
    // Clears the magic; the other fields keep their bytes.
    void invalidate();

    int version() const;
    unsigned crc() const;
    int numEvents() const;

    unsigned char* bytes() { return m_bytes; }
    const unsigned char* bytes() const { return m_bytes; }

private:
    unsigned char m_bytes[kSize] = {};
};
