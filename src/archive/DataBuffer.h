#pragma once

#include <memory>

// An owned, resizable byte buffer: the unit in which records, media ranges and images travel.
// Indexing past the end raises; every other operation is silent about ranges it cannot serve.
// A copy copies the bytes; a move hands them over and leaves the source empty.
class DataBuffer {
public:
    DataBuffer() = default;
    DataBuffer(unsigned size, bool fill, unsigned char value);
    explicit DataBuffer(char c);
    DataBuffer(const void* src, unsigned length);
    DataBuffer(const DataBuffer& other);
    DataBuffer(DataBuffer&& other) noexcept;
    virtual ~DataBuffer();

    DataBuffer& operator=(const DataBuffer& other);
    DataBuffer& operator=(DataBuffer&& other) noexcept;
    void assign(const DataBuffer& other);

    unsigned char* data() const { return m_data.get(); }
    unsigned size() const { return m_size; }
    unsigned char& operator[](unsigned index);
    const unsigned char& operator[](unsigned index) const;

    void clear();
    void write(const void* src, unsigned length, unsigned offset);
    void setData(const void* src, unsigned length);
    void resize(unsigned newSize);
    void setSize(unsigned newSize) { resize(newSize); }
    void ensureSize(unsigned n);
    void append(const DataBuffer& other);

private:
    void adopt(std::unique_ptr<unsigned char[]> bytes, unsigned size);
    [[noreturn]] static void throwIndexOutOfRange();

    std::unique_ptr<unsigned char[]> m_data;
    unsigned m_size = 0;
};
