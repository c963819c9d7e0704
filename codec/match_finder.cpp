#include "codec/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

HashChainMatchFinder::HashChainMatchFinder(const uint8_t* data, size_t size, uint32_t maxDistance,
                                           uint32_t niceLength, uint32_t chainDepth)
    : data_(data),
      size_(size),
      maxDistance_(std::max<uint32_t>(
          1, static_cast<uint32_t>(std::min<size_t>(maxDistance, size > 0 ? size - 1 : 0)))),
      niceLength_(std::clamp<uint32_t>(niceLength, 4, kMaxMatch)),
      chainDepth_(std::max<uint32_t>(chainDepth, 1)) {
    hash4Bits_ = Hash4BitsFor(size);
    head3_.assign(size_t{1} << kHash3Bits, 0);
    head4_.assign(size_t{1} << hash4Bits_, 0);
    // Links older than the farthest distance are never followed, so the ring may reuse them.
    const uint32_t chainSize = std::bit_ceil(maxDistance_ + 1);
    chainMask_ = chainSize - 1;
    previous_.assign(chainSize, 0);
}

int HashChainMatchFinder::Find(size_t position, uint32_t maxLength, Match* out) {
    const uint32_t p = static_cast<uint32_t>(position);
    const uint8_t* cur = data_ + p;
    const uint32_t avail = static_cast<uint32_t>(std::min<size_t>(size_ - p, kMaxMatch));
    const uint32_t lenLimit = std::min(avail, maxLength);
    if (avail < 3) return 0;
    int count = 0;
    uint32_t best = 2;
    if (avail >= 8) {
        // Bound by memory latency: ask early for the hash heads four positions ahead and the
        // first candidate two positions ahead.
        __builtin_prefetch(&head4_[Hash4(cur + 4, hash4Bits_)]);
        __builtin_prefetch(&head3_[Hash3(cur + 4)]);
        const uint32_t soon = head4_[Hash4(cur + 2, hash4Bits_)];
        if (soon != 0) {
            __builtin_prefetch(&previous_[(soon - 1) & chainMask_]);
            __builtin_prefetch(data_ + soon - 1);
        }
    }

    uint32_t& head3 = head3_[Hash3(cur)];
    const uint32_t candidate3 = head3;
    head3 = p + 1;
    uint32_t next = 0;
    if (avail >= 4) {
        uint32_t& head4 = head4_[Hash4(cur, hash4Bits_)];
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
    for (uint32_t depth = chainDepth_; next != 0 && depth > 0; --depth) {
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
        __builtin_prefetch(&head4_[Hash4(cur + 4, hash4Bits_)]);
        __builtin_prefetch(&head3_[Hash3(cur + 4)]);
    }
    head3_[Hash3(cur)] = p + 1;
    if (avail < 4) return;
    uint32_t& head4 = head4_[Hash4(cur, hash4Bits_)];
    previous_[p & chainMask_] = head4;
    head4 = p + 1;
}
