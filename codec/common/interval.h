// The interval arithmetic of the 16-bit coder, one definition for the decoder and the encoder:
// the exact division by a model total, and the narrowing of [low, high] to a symbol's share
// together with its renormalisation.
#pragma once

#include <bit>
#include <cstdint>

#include "codec/common/force_inline.h"
#include "codec/common/machine_word.h"
#include "codec/common/model.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <x86intrin.h>
#endif

// Interval bounds of the 16-bit coder.
inline constexpr uint32_t kHalf = 0x8000;
inline constexpr uint32_t kQuarter = 0x4000;

// ---- Exact division by a model total --------------------------------------------------------
// The narrowing divides products range * count by the model's total. Those products are below
// 2^28 (range <= 2^16, count <= total <= 3800 < 2^12), and for such x the quotient x / d equals
// (x * m) >> (28 + l) with l = ceil(log2 d) and m = ceil(2^(28 + l) / d): m * d exceeds
// 2^(28 + l) by less than d <= 2^l, so the error term x * (m * d - 2^(28 + l)) / (d * 2^(28 + l))
// stays below 1/d and never reaches the next integer. m < 2^29, so x * m fits in 64 bits.
inline constexpr int kReciprocalNumeratorBits = 28;
inline constexpr uint32_t kReciprocalCount = 4096;  // every total a model can hold, and more
static_assert(uint64_t{65536} * kModelLimit < (uint64_t{1} << kReciprocalNumeratorBits));
static_assert(kModelLimit < kReciprocalCount);

struct Reciprocal {
    uint32_t multiplier;
    uint32_t shift;
};

struct ReciprocalTable {
    Reciprocal entry[kReciprocalCount];
    constexpr ReciprocalTable() : entry{} {
        entry[0] = {0, 0};
        for (uint32_t d = 1; d < kReciprocalCount; ++d) {
            uint32_t l = 0;
            while ((uint32_t{1} << l) < d) ++l;
            const uint32_t shift = kReciprocalNumeratorBits + l;
            entry[d] = {static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d), shift};
        }
    }
};
inline constexpr ReciprocalTable kTotalReciprocals{};

// The reciprocal of a total, 1 <= total < 4096.
ZK_ALWAYS_INLINE Reciprocal ReciprocalOf(uint32_t total) {
    return kTotalReciprocals.entry[total & (kReciprocalCount - 1)];
}

// x / total for x < 2^28, with the multiply of a 64-bit word.
ZK_ALWAYS_INLINE uint32_t DivideByTotalWide(uint32_t x, Reciprocal r) {
    return static_cast<uint32_t>((uint64_t{x} * r.multiplier) >> r.shift);
}
ZK_ALWAYS_INLINE uint32_t DivideByTotalWide(uint32_t x, uint32_t total) {
    return DivideByTotalWide(x, ReciprocalOf(total));
}

// The high word of a * b. On a 32-bit x86 target one mull: the compiler's own 64-bit product of
// two zero-extended words spends multiplies on their zero high words. Elsewhere, the 32-bit
// word's arithmetic in a 64-bit program included, the plain product.
ZK_ALWAYS_INLINE uint32_t MultiplyHigh(uint32_t a, uint32_t b) {
#if defined(__GNUC__) && defined(__i386__)
    uint32_t high;
    uint32_t low;
    __asm__("mull %3" : "=d"(high), "=a"(low) : "a"(a), "rm"(b) : "cc");
    return high;
#else
    return static_cast<uint32_t>((uint64_t{a} * b) >> 32);
#endif
}

// A 32-bit target takes its dividends times 2^kNarrowScaleBits (x * 16 < 2^32 for x < 2^28): that
// moves the quotient into the high word of one 32 x 32-bit product, without a 64-bit shift:
// (16x * m) >> (32 + l) is (x * m) >> (28 + l).
inline constexpr int kNarrowScaleBits = 32 - kReciprocalNumeratorBits;

// x / total with the multiply of a 32-bit word.
ZK_ALWAYS_INLINE uint32_t DivideByTotalNarrow(uint32_t x, Reciprocal r) {
    return MultiplyHigh(x << kNarrowScaleBits, r.multiplier) >>
           (r.shift - kReciprocalNumeratorBits);
}
ZK_ALWAYS_INLINE uint32_t DivideByTotalNarrow(uint32_t x, uint32_t total) {
    return DivideByTotalNarrow(x, ReciprocalOf(total));
}

// x / total with the multiply of the word.
template <MachineWord Word>
ZK_ALWAYS_INLINE uint32_t DivideByTotal(uint32_t x, uint32_t total) {
    if constexpr (kWideWord<Word>) {
        return DivideByTotalWide(x, total);
    } else {
        return DivideByTotalNarrow(x, total);
    }
}

// The shares with a 32-bit word, with the product of range and the reciprocal found before the
// count is known, as with the 64-bit word: (16 * range) * m, below 2^49, in two words.
// count * scale then takes one 32 x 32-bit multiply for the high word of count * low, beside a
// short one for count * high: floor(count * scale / 2^32) = count * high +
// floor(count * low / 2^32), below 2^30, shifted further by the rest of the reciprocal's shift.
// (range * count and then the reciprocal would be two multiplies in a row.)
struct ShareScale {
    uint32_t high;
    uint32_t low;
    uint32_t rest;
};
ZK_ALWAYS_INLINE ShareScale ScaleOfShares(uint32_t range, Reciprocal r) {
    const uint64_t scale = uint64_t{range << kNarrowScaleBits} * r.multiplier;
    return {static_cast<uint32_t>(scale >> 32), static_cast<uint32_t>(scale),
            r.shift - kReciprocalNumeratorBits};
}
ZK_ALWAYS_INLINE uint32_t ShareOf(uint32_t count, ShareScale s) {
    return (count * s.high + MultiplyHigh(count, s.low)) >> s.rest;
}

// The shares floor(range * count / total) of the two ends of a symbol's counts, r the total's
// reciprocal. A 64-bit word multiplies range by the reciprocal once, so that each end takes
// one multiply after its count is known: (count * (range * m)) >> s is the same integer as
// ((range * count) * m) >> s, and below 2^58. A 32-bit word does the same in two words.
struct Shares {
    uint32_t low;
    uint32_t high;
};
template <MachineWord Word>
ZK_ALWAYS_INLINE Shares SharesOf(uint32_t range, uint32_t lowCount, uint32_t highCount,
                                 Reciprocal r) {
    if constexpr (kWideWord<Word>) {
        const uint64_t scale = uint64_t{range} * r.multiplier;
        return {static_cast<uint32_t>((lowCount * scale) >> r.shift),
                static_cast<uint32_t>((highCount * scale) >> r.shift)};
    } else {
        const ShareScale scale = ScaleOfShares(range, r);
        return {ShareOf(lowCount, scale), ShareOf(highCount, scale)};
    }
}
template <MachineWord Word>
ZK_ALWAYS_INLINE Shares SharesOf(uint32_t range, uint32_t lowCount, uint32_t highCount,
                                 uint32_t total) {
    return SharesOf<Word>(range, lowCount, highCount, ReciprocalOf(total));
}

// ---- Exact division by the interval's width -----------------------------------------------
// The decoder's target is floor(scaled / range) with scaled < 2^28 (offset < 2^16, total <
// 2^12) and range <= 2^16. The same rule as for totals holds for any divisor d <= 2^16:
// x / d = (x * m) >> (28 + l), l = ceil(log2 d), m = ceil(2^(28 + l) / d) < 2^29. The
// renormalisation turns a width w into range = w << k, and the multiplier of w << k is the
// multiplier of w with the shift k larger. So the multiplier is found with a division by the
// width while the renormalisation runs, and the target, once the code bits are in, takes one
// multiply instead of a division.
struct RangeDivisor {
    uint32_t multiplier;
    int32_t shift;  // 28 + l + k
};

// floor(dividend / divisor) for a quotient below 2^32: one 64-by-32-bit division on x86, which
// a 32-bit target's compiler would otherwise make a library call.
ZK_ALWAYS_INLINE uint32_t DivideNarrowQuotient(uint64_t dividend, uint32_t divisor) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    uint32_t quotient;
    uint32_t remainder;
    __asm__("divl %4"
            : "=a"(quotient), "=d"(remainder)
            : "a"(static_cast<uint32_t>(dividend)), "d"(static_cast<uint32_t>(dividend >> 32)),
              "rm"(divisor));
    return quotient;
#else
    return static_cast<uint32_t>(dividend / divisor);
#endif
}

// The index of the highest set bit of x, which must not be 0 (no test for it on the hot path).
ZK_ALWAYS_INLINE int32_t TopBit(uint32_t x) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    return __bsrd(static_cast<int>(x));  // the instruction itself: 31 - clz is not folded back
#elif defined(__GNUC__)
    return 31 - __builtin_clz(x);
#else
    return 31 - std::countl_zero(x);
#endif
}
ZK_ALWAYS_INLINE int32_t TopBit(uint64_t x) {
#if defined(__GNUC__) && defined(__x86_64__)
    return static_cast<int32_t>(__bsrq(static_cast<long long>(x)));
#elif defined(__GNUC__)
    return 63 - __builtin_clzll(x);
#else
    return 63 - std::countl_zero(x);
#endif
}

// The divisor of a width of 2 to 2^16, before the renormalisation's k steps. With l - 1 the top
// bit of width - 1, the multiplier ceil(2^(28 + l) / width) is ceil(2^44 / (width << (16 - l))):
// one division of a constant by the width moved up to 17 bits, floor((2^44 - 1) / w) + 1, a
// quotient below 2^29.
ZK_ALWAYS_INLINE RangeDivisor DivisorOfWidth(uint32_t width) {
    constexpr int kNormalBits = 16;
    const int32_t top = TopBit(width - 1);  // l - 1
    constexpr uint64_t kDividend = (uint64_t{1} << (kReciprocalNumeratorBits + kNormalBits)) - 1;
    return {DivideNarrowQuotient(kDividend, width << (kNormalBits - 1 - top)) + 1,
            kReciprocalNumeratorBits + 1 + top};
}

// x / range from x * 16 for x < 2^28, with the 32-bit word's multiply (see DivideByTotal).
ZK_ALWAYS_INLINE uint32_t DivideScaledByRange(uint32_t x16, RangeDivisor d) {
    return MultiplyHigh(x16, d.multiplier) >> (d.shift - kReciprocalNumeratorBits);
}

// x / range for x < 2^28, with the multiply of the word (see DivideByTotal).
template <MachineWord Word>
ZK_ALWAYS_INLINE uint32_t DivideByRange(uint32_t x, RangeDivisor d) {
    if constexpr (kWideWord<Word>) {
        return static_cast<uint32_t>((uint64_t{x} * d.multiplier) >> d.shift);
    } else {
        return DivideScaledByRange(x << kNarrowScaleBits, d);
    }
}

// ---- Narrowing ------------------------------------------------------------------------------
// What a narrowing shifted: the code bits of the renormalisation.
struct Renormalisation {
    int32_t settled;       // how many bits settled
    int32_t middle;        // how many middle-half steps followed them
    uint32_t settledBits;  // the settled bits, the first one highest (the top bits of low)
    uint32_t flip;         // kHalf when there were middle steps, else 0
};

// Narrows [low, high] to the share [lowCount, highCount) of total and renormalises in one step.
// The classical loop shifts out k1 settled bits (bit 15 of low and high agree), then k2 times
// takes the middle-half step (low = 01..., high = 10...: subtract 0x4000 from low, high and the
// code value, then double). After the settled bits low starts with 0 and high with 1, and each
// middle step keeps that, so no settled bit can follow a middle step. k middle steps turn any x
// into (x << k) + 0x8000 (mod 2^16), which is flipping bit 15 when k >= 1.
ZK_ALWAYS_INLINE Renormalisation NarrowInterval(uint32_t& low, uint32_t& high, uint32_t lowCount,
                                                uint32_t highCount, uint32_t total) {
    const uint32_t range = high - low + 1;
    uint32_t h = (low + DivideByTotal<NativeWord>(range * highCount, total) - 1) & 0xFFFFu;
    uint32_t l = (low + DivideByTotal<NativeWord>(range * lowCount, total)) & 0xFFFFu;
    // (l ^ h) > 0: every symbol's share spans several values of the interval.
    const int32_t settled = std::countl_zero(((l ^ h) << 16) | 0x8000u);
    const uint32_t settledBits = l >> (16 - settled);
    l = (l << settled) & 0xFFFFu;
    h = ((h << settled) | ((1u << settled) - 1)) & 0xFFFFu;
    // Middle steps while low's next bit is 1 and high's is 0.
    const uint32_t stop = (~l | h) & 0x7FFFu;
    const int32_t middle = std::countl_zero((stop << 17) | 0x10000u);
    const uint32_t flip = middle > 0 ? kHalf : 0u;
    low = ((l << middle) & 0xFFFFu) ^ flip;
    high = (((h << middle) | ((1u << middle) - 1)) & 0xFFFFu) ^ flip;
    return {settled, middle, settledBits, flip};
}

// ---- The decoder's narrowing ----------------------------------------------------------------
// The decoder keeps the interval as its low end and its width, range = high - low + 1, and the
// code value as its offset above low. Every step of the renormalisation, settled or middle,
// doubles the width, and the steps end once the width exceeds a quarter. For the interval
// [start, end], a step is taken while it lies within a window [cQ, cQ + 2Q) of the circle of
// 2^16 values after the steps before it (c a multiple of Q: the two halves, the middle half,
// and the middle half's image under the flip of bit 15). With end - start in [2^t, 2^(t+1)),
// the first 14 - t steps are certain, and one more follows exactly when (start mod 2^t) plus
// end - start stays below 2^(t+1): when the addition start + (end - start) carries nothing into
// bit t, which is when bit t of start and of end differ. (A width above 2^15 takes no step:
// t = 15 and the bits differ.) After k steps low is the shifted low end with bit 15 cleared:
// the flip that middle steps leave is exactly what makes bit 15 of low zero.
//
// Narrows [low, low + range) to the share [low + lowShare, low + highShare) (highShare -
// lowShare >= 2) and renormalises: the same interval as NarrowInterval over the counts whose
// shares these are. Returns the number of steps, the code bits to shift in.
ZK_ALWAYS_INLINE int32_t NarrowToShare(uint32_t& low, uint32_t& range, uint32_t lowShare,
                                       uint32_t highShare) {
    const uint32_t start = low + lowShare;
    const uint32_t width = highShare - lowShare;
    const uint32_t end = start + width - 1;
    const int32_t t = TopBit(width - 1);
    const int32_t shifts = 14 - t + static_cast<int32_t>(((start ^ end) >> t) & 1);
    low = (start << shifts) & (kHalf - 1);
    range = width << shifts;
    return shifts;
}
