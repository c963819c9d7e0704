#include "codec/encode/bt_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/common/model.h"

namespace {

// The tree's cyclic buffer is a power of two, so that a slot is a mask away; the one distance of
// exactly 2 MiB that the largest windows allow is given up for it.
constexpr size_t kLargestCyclicSize = size_t{1} << 21;

}  // namespace

BinaryTreeMatchFinder::BinaryTreeMatchFinder(const uint8_t* data, size_t size, uint32_t maxDistance,
                                             uint32_t niceLength, uint32_t searchDepth)
    : MatchFinderBase(data, size,
                      std::min(maxDistance, static_cast<uint32_t>(kLargestCyclicSize - 1)),
                      niceLength, searchDepth),
      cyclicSize_(RingSize()),
      children_(size_t{2} * cyclicSize_, 0) {}

template <bool kReport>
int BinaryTreeMatchFinder::Visit(size_t position, Match* out) {
    const uint32_t p = static_cast<uint32_t>(position);
    const uint8_t* cur = data_ + p;
    const uint32_t avail = static_cast<uint32_t>(std::min<size_t>(size_ - p, kMaxMatch));
    if (avail < 3) return 0;  // nothing after this can start a match here either
    const uint32_t lenLimit = std::min(niceLength_, avail);
    int count = 0;
    uint32_t best = 2;

    if (avail >= 8) {
        // Ask early for what the next positions need: the hash heads four positions ahead and
        // the first tree node two positions ahead.
        // (Written here: GCC 12 dropped these prefetches from an inlined helper.)
        __builtin_prefetch(&Head4(cur + 4));
        __builtin_prefetch(&Head3(cur + 4));
        const uint32_t soon = Head4(cur + 2);
        if (soon != 0) {
            __builtin_prefetch(&children_[2 * size_t{Slot(soon - 1)}]);
            __builtin_prefetch(data_ + soon - 1 + 4);
        }
    }
    uint32_t& head3 = Head3(cur);
    const uint32_t candidate3 = head3;
    head3 = p + 1;
    if (avail < 4) {
        if (kReport && candidate3 != 0 && p - (candidate3 - 1) <= maxDistance_ &&
            std::memcmp(data_ + candidate3 - 1, cur, 3) == 0) {
            out[count++] = {3, p - (candidate3 - 1)};
        }
        return count;
    }
    uint32_t& head4 = Head4(cur);
    uint32_t next = head4;
    head4 = p + 1;

    // The nearest suffix with the same three bytes, unless the tree's newest is nearer.
    if (candidate3 != 0 && candidate3 != next) {
        const uint32_t from = candidate3 - 1;
        if (p - from <= maxDistance_ && std::memcmp(data_ + from, cur, 3) == 0) {
            const uint32_t len = MatchLength(data_ + from, cur, 3, lenLimit);
            best = len;
            if (kReport) out[count++] = {len, p - from};
        }
    }

    uint32_t* smaller = &children_[2 * size_t{Slot(p)}];
    uint32_t* larger = smaller + 1;
    uint32_t smallerLen = 0;
    uint32_t largerLen = 0;
    for (uint32_t steps = searchDepth_;; --steps) {
        if (next == 0 || steps == 0 || p - (next - 1) > maxDistance_) {
            *smaller = 0;
            *larger = 0;
            return count;
        }
        const uint32_t from = next - 1;
        uint32_t* pair = &children_[2 * size_t{Slot(from)}];
        const uint8_t* there = data_ + from;
        uint32_t len = std::min(smallerLen, largerLen);
        if (there[len] == cur[len]) {
            len = MatchLength(there, cur, len + 1, lenLimit);
            if (len > best) {
                best = len;
                if (kReport) out[count++] = {len, p - from};
            }
            if (len >= lenLimit) {
                // Equal up to the limit: the new node takes over this one's subtrees.
                *smaller = pair[0];
                *larger = pair[1];
                return count;
            }
        }
        if (there[len] < cur[len]) {
            *smaller = next;
            smaller = pair + 1;
            next = *smaller;
            smallerLen = len;
        } else {
            *larger = next;
            larger = pair;
            next = *larger;
            largerLen = len;
        }
    }
}

int BinaryTreeMatchFinder::Find(size_t p, uint32_t maxLength, Match* out) {
    int count = Visit<true>(p, out);
    // The search stops at the nice length; the match that reached it is followed to its end.
    if (count > 0 && out[count - 1].length == niceLength_) {
        Match& longest = out[count - 1];
        const size_t limit = std::min<size_t>({size_ - p, kMaxMatch, maxLength});
        const uint8_t* there = data_ + p - longest.distance;
        longest.length =
            MatchLength(there, data_ + p, longest.length, static_cast<uint32_t>(limit));
    }
    // Lengths past the end of the entry are cut back; the first one that reaches it is the last.
    for (int k = 0; k < count; ++k) {
        if (out[k].length >= maxLength) {
            out[k].length = maxLength;
            count = maxLength >= 3 ? k + 1 : 0;
            break;
        }
    }
    return count;
}

void BinaryTreeMatchFinder::Skip(size_t p) {
    Visit<false>(p, nullptr);
}
