// What both match finders share: the match they report, the comparison that extends one, the
// hashes of the next three and four bytes that lead to earlier positions, their common set-up,
// and what a parser needs of a finder.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/common/model.h"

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

// The set-up both finders share: the data, the limits of a search, and the two hash tables that
// lead to the newest earlier position with the same first three and the same first four bytes.
class MatchFinderBase {
  public:
    // Whether a finder can index this much data (positions are 32-bit).
    static bool Supports(size_t size) { return size < 0xF0000000u; }

  protected:
    // Distances are limited to maxDistance and to the data's size - 1 (but at least 1); the nice
    // length to 4..kMaxMatch; the search depth to at least 1.
    MatchFinderBase(const uint8_t* data, size_t size, uint32_t maxDistance, uint32_t niceLength,
                    uint32_t searchDepth)
        : data_(data),
          size_(size),
          maxDistance_(std::max<uint32_t>(
              1, static_cast<uint32_t>(std::min<size_t>(maxDistance, size > 0 ? size - 1 : 0)))),
          niceLength_(std::clamp<uint32_t>(niceLength, 4, kMaxMatch)),
          searchDepth_(std::max<uint32_t>(searchDepth, 1)),
          hash4Bits_(Hash4BitsFor(size)),
          head3_(size_t{1} << kHash3Bits, 0),
          head4_(size_t{1} << hash4Bits_, 0) {}

    // The smallest power of two above the farthest distance: a ring of per-position links this
    // large never overwrites a link that a search may still follow.
    uint32_t RingSize() const { return std::bit_ceil(maxDistance_ + 1); }

    // Moves every position delta back, with data now at data[0, size - delta): the streaming
    // encoder drops the bytes before the window. Positions that fall before the new start
    // become "none"; delta must be a multiple of RingSize, so that the per-position rings keep
    // their slots.
    void RebaseHeads(const uint8_t* data, uint32_t delta) {
        data_ = data;
        if (delta == 0) return;
        size_ -= delta;
        RebaseLinks(head3_, delta);
        RebaseLinks(head4_, delta);
    }
    static void RebaseLinks(std::vector<uint32_t>& links, uint32_t delta) {
        if (delta == 0) return;
        for (uint32_t& link : links) link = link > delta ? link - delta : 0;
    }

    uint32_t& Head3(const uint8_t* p) { return head3_[Hash3(p)]; }
    uint32_t& Head4(const uint8_t* p) { return head4_[Hash4(p, hash4Bits_)]; }

    const uint8_t* data_;
    size_t size_;
    uint32_t maxDistance_;
    uint32_t niceLength_;
    uint32_t searchDepth_;
    int hash4Bits_;
    std::vector<uint32_t> head3_;  // position + 1 of the newest per hash; 0 for none
    std::vector<uint32_t> head4_;
};

// What a parser needs of a match finder. Built over data[0, size) with the farthest distance,
// the nice length (a match this long ends a search) and the search depth, it is shown the
// positions in increasing order, each once: Find inserts a position and writes its matches, no
// longer than maxLength, with strictly increasing lengths, each the nearest found for its
// length, and answers how many; Skip only inserts it. Supports tells whether it can index data
// of a size. Rebase(data, delta) moves every position delta (a multiple of RingAlignment) back,
// the data now starting delta bytes later, so that a stream can be indexed through a buffer that
// holds only the window and the bytes ahead.
template <class F>
concept MatchFinder =
    std::constructible_from<F, const uint8_t*, size_t, uint32_t, uint32_t, uint32_t> &&
    requires(F finder, size_t position, uint32_t maxLength, Match* out) {
    { finder.Find(position, maxLength, out) } -> std::same_as<int>;
    finder.Skip(position);
    { F::Supports(position) } -> std::same_as<bool>;
    { finder.RingAlignment() } -> std::same_as<uint32_t>;
    finder.Rebase(static_cast<const uint8_t*>(nullptr), maxLength);
};
