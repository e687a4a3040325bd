#pragma once

#include <cstddef>
#include <cstdint>

// Reads a fuzzer's input front to back. Past the end every value reads as zero and every byte
// range as empty, so a target never has to check before it takes.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_position >= m_size; }
    std::size_t remaining() const { return m_size - m_position; }

    std::uint8_t takeByte();
    // An unsigned big-endian value of `bytes` (1 to 4) bytes.
    std::uint32_t takeBigEndian(int bytes);
    // Up to `count` bytes; sets `taken` to how many there were.
    const std::uint8_t* takeBytes(std::size_t count, std::size_t& taken);
    // All bytes left.
    const std::uint8_t* takeRest(std::size_t& taken);

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};
