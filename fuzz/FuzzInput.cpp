/*
 * Reads the input front to back; takeBytes clamps to what is left and takeByte gives 0 once the
 * input is empty, so m_position never passes m_size.
 */
#include "FuzzInput.h"

#include <algorithm>

std::uint8_t FuzzInput::takeByte() {
    return empty() ? 0 : m_data[m_position++];
}

std::uint32_t FuzzInput::takeBigEndian(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Past the end, zeros are shifted in, so the single byte 0x12 read as 3 bytes gives
        // 0x120000.
        value = (value << 8) | takeByte();
    }
    return value;
}

const std::uint8_t* FuzzInput::takeBytes(std::size_t count, std::size_t& taken) {
    taken = std::min(count, remaining());
    const std::uint8_t* start = m_data + m_position;
    m_position += taken;
    return start;
}

const std::uint8_t* FuzzInput::takeRest(std::size_t& taken) {
    return takeBytes(remaining(), taken);
}
