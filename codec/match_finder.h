// LZ77 match finder over hash chains of 3-byte prefixes.
//
// Each match kind of the format reaches its own distance: length 3 only near, length 4 only
// middle, lengths 5 to 259 up to the far limit. A candidate therefore counts with the longest
// length that its distance allows; among equally long ones the nearest wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/model.h"

struct MatchCandidate {
    uint32_t length = 0;  // 0: no usable match
    uint32_t distance = 0;
};

class MatchFinder {
  public:
    MatchFinder(const uint8_t* data, size_t size, const DistanceLimits& limits, int chainDepth,
                uint32_t niceLength);
    // Adds position p to the chains; positions are added in increasing order.
    void Insert(size_t p);
    // The best match at p (p not inserted yet), at most maxLength long.
    MatchCandidate Find(size_t p, uint32_t maxLength) const;

  private:
    static constexpr int kHashBits = 17;
    uint32_t Hash(size_t p) const;
    uint32_t UsableLength(uint32_t length, uint32_t distance) const;

    const uint8_t* data_;
    size_t size_;
    DistanceLimits limits_;
    int chainDepth_;
    uint32_t niceLength_;
    uint32_t chainMask_;
    std::vector<int64_t> head_;
    std::vector<int64_t> prev_;
};
