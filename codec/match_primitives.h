// What both match finders share: the match they report, the comparison that extends one, and
// the hashes of the next three and four bytes that lead to earlier positions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct Match {
    uint32_t length;
    uint32_t distance;
};

// Lengths that Find reports at most: one per length from 3 to 259.
inline constexpr int kMaxMatchesPerPosition = 257;

// The length of the common prefix of a and b, at least from and at most limit, given that the
// first from bytes agree. Eight bytes at a time while they fit below the limit.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
    uint32_t len = from;
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                return len + static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
            } else {
                return len + static_cast<uint32_t>(std::countl_zero(x ^ y)) / 8;
            }
        }
        len += 8;
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

inline constexpr int kHash3Bits = 16;

inline uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t Hash3(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - kHash3Bits);
}

inline uint32_t Hash4(const uint8_t* p, int bits) {
    return (Read32(p) * 2654435761u) >> (32 - bits);
}

// Bits of the four-byte hash: about one head per position, between 2^10 and 2^20 of them.
inline int Hash4BitsFor(size_t size) {
    int bits = 10;
    while (bits < 20 && (size_t{1} << bits) < size) ++bits;
    return bits;
}
