#include "codec/common/checksum.h"

#include <cstring>

// Each step XORs a byte into the low end and rotates by one, so after n steps byte i has been
// rotated n - i times and the start value n times, all within 16 bits. Over whole blocks of 16
// bytes the start value comes back unrotated and the byte at offset j of every block ends up
// rotated by 16 - j: the blocks are XORed together lane by lane, and each lane is rotated once.
uint16_t ChecksumSpan(uint16_t checksum, const uint8_t* bytes, size_t count) {
    constexpr size_t kBlock = 16;
    if (count >= kBlock) {
        uint64_t lanes[2] = {0, 0};
        for (; count >= kBlock; count -= kBlock, bytes += kBlock) {
            uint64_t block[2];
            std::memcpy(block, bytes, kBlock);
            lanes[0] ^= block[0];
            lanes[1] ^= block[1];
        }
        uint8_t lane[kBlock];
        std::memcpy(lane, lanes, kBlock);
        uint32_t folded = checksum;
        for (uint32_t j = 0; j < kBlock; ++j) {
            const uint32_t r = (kBlock - j) & 15;
            folded ^= (uint32_t{lane[j]} << r) | (uint32_t{lane[j]} >> (16 - r));
        }
        checksum = static_cast<uint16_t>(folded);
    }
    for (size_t i = 0; i < count; ++i) checksum = ChecksumStep(checksum, bytes[i]);
    return checksum;
}
