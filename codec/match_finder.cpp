#include "codec/match_finder.h"

#include <algorithm>

MatchFinder::MatchFinder(const uint8_t* data, size_t size, const DistanceLimits& limits,
                         int chainDepth, uint32_t niceLength)
    : data_(data),
      size_(size),
      limits_(limits),
      chainDepth_(chainDepth),
      niceLength_(niceLength),
      head_(size_t{1} << kHashBits, -1) {
    uint32_t chainSize = 1;
    while (chainSize < limits.far) chainSize <<= 1;
    chainMask_ = chainSize - 1;
    prev_.assign(chainSize, -1);
}

uint32_t MatchFinder::Hash(size_t p) const {
    const uint32_t v = uint32_t{data_[p]} << 16 | uint32_t{data_[p + 1]} << 8 | data_[p + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Insert(size_t p) {
    if (p + 2 >= size_) return;
    const uint32_t h = Hash(p);
    prev_[p & chainMask_] = head_[h];
    head_[h] = static_cast<int64_t>(p);
}

uint32_t MatchFinder::UsableLength(uint32_t length, uint32_t distance) const {
    if (length >= static_cast<uint32_t>(kMinLongMatch) && distance <= limits_.far) return length;
    if (length >= 4 && distance <= limits_.middle) return 4;
    if (length >= 3 && distance <= limits_.near) return 3;
    return 0;
}

MatchCandidate MatchFinder::Find(size_t p, uint32_t maxLength) const {
    MatchCandidate best;
    if (maxLength < 3 || p + 2 >= size_) return best;
    maxLength = std::min<uint32_t>(maxLength, kMaxMatch);
    const uint8_t* here = data_ + p;
    int64_t candidate = head_[Hash(p)];
    for (int depth = 0; depth < chainDepth_ && candidate >= 0; ++depth) {
        const uint64_t distance = p - static_cast<size_t>(candidate);
        if (distance > limits_.far) break;
        const uint8_t* there = data_ + candidate;
        // Only a candidate that beats the best so far at its last byte can be longer.
        if (there[best.length] == here[best.length]) {
            uint32_t length = 0;
            while (length < maxLength && there[length] == here[length]) ++length;
            const uint32_t usable = UsableLength(length, static_cast<uint32_t>(distance));
            if (usable > best.length) {
                best = {usable, static_cast<uint32_t>(distance)};
                if (usable >= niceLength_ || usable >= maxLength) break;
            }
        }
        const int64_t next = prev_[static_cast<size_t>(candidate) & chainMask_];
        if (next >= candidate) break;  // the ring slot was reused by a newer position
        candidate = next;
    }
    return best;
}
