/*
 * Holds the bytes in a unique_ptr array and a size that adopt keeps in step, setting the size to
 * zero whenever the array is null. Copies allocate fresh arrays through copyOf. Moves hand the
 * array over and zero the source's size. Resizing copies the kept prefix into a new array.
 */
#include "archive/DataBuffer.h"

#include "archive/RuntimeError.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

// Left uninitialised without a source: the caller writes them.
std::unique_ptr<unsigned char[]> copyOf(const void* src, unsigned length) {
    // A zero length gives a null array, which adopt turns into size 0.
    if (length == 0) {
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
    if (src != nullptr) {
        std::memcpy(bytes.get(), src, length);
    }
    return bytes;
}

} // namespace

DataBuffer::DataBuffer(unsigned size, bool fill, unsigned char value)
    : m_data(copyOf(nullptr, size)), m_size(size) {
    // Without fill the bytes stay uninitialised; the null check covers size 0, where there is no
    // array to fill.
    if (fill && m_data != nullptr) {
        std::memset(m_data.get(), value, m_size);
    }
}

DataBuffer::DataBuffer(char c) : m_data(copyOf(&c, 1)), m_size(1) {}

DataBuffer::DataBuffer(const void* src, unsigned length)
    : m_data(copyOf(src, length)), m_size(length) {}

DataBuffer::DataBuffer(const DataBuffer& other)
    : m_data(copyOf(other.data(), other.m_size)), m_size(other.m_size) {}

DataBuffer::DataBuffer(DataBuffer&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}

DataBuffer::~DataBuffer() = default;

DataBuffer& DataBuffer::operator=(const DataBuffer& other) {
    if (this != &other) {
        adopt(copyOf(other.data(), other.m_size), other.m_size);
    }
    return *this;
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept {
    if (this != &other) {
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void DataBuffer::assign(const DataBuffer& other) {
    *this = other;
}

unsigned char& DataBuffer::operator[](unsigned index) {
    if (index >= m_size) {
        throwIndexOutOfRange();
    }
    return m_data[index];
}

const unsigned char& DataBuffer::operator[](unsigned index) const {
    if (index >= m_size) {
        throwIndexOutOfRange();
    }
    return m_data[index];
}

void DataBuffer::clear() {
    adopt(nullptr, 0);
}

void DataBuffer::write(const void* src, unsigned length, unsigned offset) {
    // Written as a subtraction so that offset plus length cannot wrap. In a 10-byte buffer, offset
    // 8 with length 4 fails because 4 > 2. An out-of-range write is dropped whole, not clipped.
    if (offset > m_size || length > m_size - offset || length == 0) {
        return;
    }
    // memmove, so the source may overlap this buffer's own bytes.
    std::memmove(m_data.get() + offset, src, length);
}

void DataBuffer::setData(const void* src, unsigned length) {
    // Copy before releasing, so that a source inside this buffer stays readable.
    adopt(src == nullptr ? nullptr : copyOf(src, length), src == nullptr ? 0 : length);
}

void DataBuffer::resize(unsigned newSize) {
    if (newSize == m_size) {
        return;
    }
    // Bytes past the kept prefix are uninitialised: growing from 4 to 6 copies 4 bytes and leaves
    // 2 unset.
    std::unique_ptr<unsigned char[]> bytes = copyOf(nullptr, newSize);
    const unsigned kept = newSize < m_size ? newSize : m_size;
    if (kept > 0) {
        std::memcpy(bytes.get(), m_data.get(), kept);
    }
    adopt(std::move(bytes), newSize);
}

void DataBuffer::ensureSize(unsigned n) {
    if (n > m_size) {
        resize(n);
    }
}

void DataBuffer::append(const DataBuffer& other) {
    if (other.m_size == 0) {
        return;
    }
    // Checked before adding, so the new size cannot wrap past 32 bits.
    if (other.m_size > std::numeric_limits<unsigned>::max() - m_size) {
        throwRuntimeError("DataBuffer::append : size exceeds 4 GiB.");
    }
    const unsigned oldSize = m_size;
    // The copy is taken before resize, because resize replaces the array that other would
    // otherwise still point into.
    const DataBuffer tail(other); // other may be this buffer
    resize(oldSize + tail.m_size);
    std::memcpy(m_data.get() + oldSize, tail.data(), tail.m_size);
}

void DataBuffer::adopt(std::unique_ptr<unsigned char[]> bytes, unsigned size) {
    m_size = bytes == nullptr ? 0 : size;
    m_data = std::move(bytes);
}

void DataBuffer::throwIndexOutOfRange() {
    throwRuntimeError("DataBuffer::operator [index] : index out of range.");
}
