// The checksum of an entry's bytes, which the decoder compares with the one stored after the
// entry and the encoder computes to store it.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry checksum: XOR each byte into the low byte, then rotate left by one within 16 bits.
inline uint16_t ChecksumStep(uint16_t checksum, uint8_t byte) {
    checksum ^= byte;
    return static_cast<uint16_t>((checksum << 1) | (checksum >> 15));
}
// The same over count bytes: the checksum after ChecksumStep with each byte in order.
uint16_t ChecksumSpan(uint16_t checksum, const uint8_t* bytes, size_t count);
