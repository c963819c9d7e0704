#include "codec/encode/match_finder.h"

#include <algorithm>
#include <cstring>

HashChainMatchFinder::HashChainMatchFinder(const uint8_t* data, size_t size, uint32_t maxDistance,
                                           uint32_t niceLength, uint32_t searchDepth)
    : MatchFinderBase(data, size, maxDistance, niceLength, searchDepth),
      chainMask_(RingSize() - 1),
      previous_(RingSize(), 0) {}

int HashChainMatchFinder::Find(size_t position, uint32_t maxLength, Match* out) {
    const uint32_t p = static_cast<uint32_t>(position);
    const uint8_t* cur = data_ + p;
    const uint32_t avail = static_cast<uint32_t>(std::min<size_t>(size_ - p, kMaxMatch));
    const uint32_t lenLimit = std::min(avail, maxLength);
    if (avail < 3) return 0;
    int count = 0;
    uint32_t best = 2;
    if (avail >= 8) {
        // Ask early for the hash heads four positions ahead and the first candidate two
        // positions ahead.
        // (Written here: GCC 12 dropped these prefetches from an inlined helper.)
        __builtin_prefetch(&Head4(cur + 4));
        __builtin_prefetch(&Head3(cur + 4));
        const uint32_t soon = Head4(cur + 2);
        if (soon != 0) {
            __builtin_prefetch(&previous_[(soon - 1) & chainMask_]);
            __builtin_prefetch(data_ + soon - 1);
        }
    }

    uint32_t& head3 = Head3(cur);
    const uint32_t candidate3 = head3;
    head3 = p + 1;
    uint32_t next = 0;
    if (avail >= 4) {
        uint32_t& head4 = Head4(cur);
        next = head4;
        previous_[p & chainMask_] = next;
        head4 = p + 1;
    }
    if (lenLimit < 3) return 0;

    if (candidate3 != 0 && candidate3 != next) {
        const uint32_t from = candidate3 - 1;
        if (p - from <= maxDistance_ && std::memcmp(data_ + from, cur, 3) == 0) {
            const uint32_t len = MatchLength(data_ + from, cur, 3, lenLimit);
            best = len;
            out[count++] = {len, p - from};
            if (len >= lenLimit) return count;
        }
    }
    if (lenLimit < 4) return count;
    const uint32_t stopAt = std::min(lenLimit, niceLength_);
    for (uint32_t depth = searchDepth_; next != 0 && depth > 0; --depth) {
        const uint32_t from = next - 1;
        if (p - from > maxDistance_) break;
        const uint8_t* there = data_ + from;
        // Only a candidate that agrees one byte past the best so far can be longer.
        if (there[best] == cur[best] && Read32(there) == Read32(cur)) {
            const uint32_t len = MatchLength(there, cur, 4, lenLimit);
            if (len > best) {
                best = len;
                out[count++] = {len, p - from};
                if (len >= stopAt) break;
            }
        }
        const uint32_t older = previous_[from & chainMask_];
        if (older >= next) break;  // the ring slot was taken by a newer position
        next = older;
    }
    return count;
}

void HashChainMatchFinder::Skip(size_t position) {
    const uint32_t p = static_cast<uint32_t>(position);
    const uint8_t* cur = data_ + p;
    const size_t avail = size_ - p;
    if (avail < 3) return;
    if (avail >= 8) {
        // The heads of a later position, asked for early: a search is bound by memory latency.
        // (Written here: GCC 12 dropped these prefetches from an inlined helper.)
        __builtin_prefetch(&Head4(cur + 4));
        __builtin_prefetch(&Head3(cur + 4));
    }
    Head3(cur) = p + 1;
    if (avail < 4) return;
    uint32_t& head4 = Head4(cur);
    previous_[p & chainMask_] = head4;
    head4 = p + 1;
}
