// The decoder's inner steps over local copies of the bit register, the input cursor and the
// interval. A BitCursor lives on the stack of the decoding loop, so the compiler keeps its
// fields in registers; Load and Store exchange them with the engine's state at flush points and
// callbacks.
//
// The engine's BitRegister holds the code value and the one input byte being consumed. Here
// the code value is a separate word and the stream's next bits wait, most significant first, in
// a machine word that may run ahead of the register by whole bytes of the current input block.
// Running ahead inside the block is invisible to everybody else: no call is made, and Store
// gives the bytes back by moving the cursor. A byte from outside the block (a Refill, which
// reports activity and may change volumes) is taken exactly when the register would take it:
// at the moment the last bit of the byte before it has been consumed.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "archive/input_stream.h"
#include "codec/engine.h"
#include "codec/model.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define ZK_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZK_NOINLINE __attribute__((noinline))
#else
#define ZK_ALWAYS_INLINE inline
#define ZK_NOINLINE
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

// x / total for x < 2^28 and 1 <= total < 4096. On 32-bit targets the plain division is as cheap.
ZK_ALWAYS_INLINE uint32_t DivideByTotal(uint32_t x, uint32_t total) {
    if constexpr (sizeof(void*) >= 8) {
        const Reciprocal r = kTotalReciprocals.entry[total & (kReciprocalCount - 1)];
        return static_cast<uint32_t>((uint64_t{x} * r.multiplier) >> r.shift);
    } else {
        return x / total;
    }
}

// ---- Model search and update ----------------------------------------------------------------
// Finds the stop of the search for target, the smallest j >= 1 with count[j] <= target, and adds
// the increment to count[0..j-1] in the same pass. Counts fall strictly from entry 0 to the
// terminator's 0, so the entries above the target are exactly 0..j-1: the update adds the
// increment to every entry whose count exceeds the target, and j is how many there are. Entries
// after the terminator are 0 and stay 0. Needs 0 <= target < count[0].
ZK_ALWAYS_INLINE int32_t SearchAndUpdateScalar(uint16_t* count, uint32_t target) {
    // Four entries per step: when the fourth is above the target, all four are.
    int32_t j = 0;
    while (count[j + 3] > target) {
        count[j] = static_cast<uint16_t>(count[j] + kModelIncrement);
        count[j + 1] = static_cast<uint16_t>(count[j + 1] + kModelIncrement);
        count[j + 2] = static_cast<uint16_t>(count[j + 2] + kModelIncrement);
        count[j + 3] = static_cast<uint16_t>(count[j + 3] + kModelIncrement);
        j += 4;
    }
    while (count[j] > target) {
        count[j] = static_cast<uint16_t>(count[j] + kModelIncrement);
        ++j;
    }
    return j;
}

#if defined(__SSE2__)
// Eight entries per step: compare, add the increment where above, and stop at the first block
// that is not entirely above. Counts are at most 3808 and targets below 3800, so signed 16-bit
// comparisons are exact.
ZK_ALWAYS_INLINE int32_t SearchAndUpdateVector(uint16_t* count, uint32_t target) {
    const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
    const __m128i increment = _mm_set1_epi16(kModelIncrement);
    for (int32_t j = 0;; j += 8) {
        auto* block = reinterpret_cast<__m128i*>(count + j);
        const __m128i v = _mm_load_si128(block);
        const __m128i above = _mm_cmpgt_epi16(v, t);
        _mm_store_si128(block, _mm_add_epi16(v, _mm_and_si128(above, increment)));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(above));
        if (mask != 0xFFFFu) return j + std::countr_one(mask) / 2;
    }
}

// The same over a fixed number of blocks, all of them, without a branch: the stop of a literal,
// length or position search is hard to predict, a wrong guess costs more than a few more blocks.
// Blocks after the terminator hold zeros, which are never above the target.
template <int kBlocks>
ZK_ALWAYS_INLINE int32_t SearchAndUpdateBlocks(uint16_t* count, uint32_t target) {
    static_assert(kBlocks * 8 <= kModelCountCapacity);
    const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
    const __m128i increment = _mm_set1_epi16(kModelIncrement);
    __m128i aboveCount = _mm_setzero_si128();  // per lane: how many entries are above
    for (int32_t k = 0; k < kBlocks; ++k) {
        auto* block = reinterpret_cast<__m128i*>(count + 8 * k);
        const __m128i v = _mm_load_si128(block);
        const __m128i above = _mm_cmpgt_epi16(v, t);
        _mm_store_si128(block, _mm_add_epi16(v, _mm_and_si128(above, increment)));
        aboveCount = _mm_sub_epi16(aboveCount, above);
    }
    aboveCount = _mm_add_epi16(aboveCount, _mm_srli_si128(aboveCount, 8));
    aboveCount = _mm_add_epi16(aboveCount, _mm_srli_si128(aboveCount, 4));
    aboveCount = _mm_add_epi16(aboveCount, _mm_srli_si128(aboveCount, 2));
    return _mm_cvtsi128_si32(aboveCount) & 0xFFFF;
}
#endif

ZK_ALWAYS_INLINE int32_t SearchAndUpdate(uint16_t* count, uint32_t target) {
#if defined(__SSE2__)
    return SearchAndUpdateVector(count, target);
#else
    return SearchAndUpdateScalar(count, target);
#endif
}

// Blocks of 8 counts that hold every symbol and the terminator of a model of n symbols.
constexpr int BlocksFor(int symbols) {
    return (symbols + 8) / 8;
}
inline constexpr int kLiteralBlocks = BlocksFor(kMaxModelSymbols);
inline constexpr int kLengthBlocks = BlocksFor(kLengthSlotCount);
inline constexpr int kPositionBlocks = BlocksFor(kPositionSlotCount);

// kBlocks 0: stop at the first block that is not entirely above the target; else search the
// given number of blocks, all of them.
template <int kBlocks>
ZK_ALWAYS_INLINE int32_t SearchAndUpdateIn(uint16_t* count, uint32_t target) {
#if defined(__SSE2__)
    if constexpr (kBlocks > 0) return SearchAndUpdateBlocks<kBlocks>(count, target);
#endif
    return SearchAndUpdate(count, target);
}

// ---- The bit cursor -------------------------------------------------------------------------
struct BitCursor {
    using Word = uint64_t;
    static constexpr int kWordBits = 64;
    // Below this many bits, a symbol or raw field is preceded by a top-up from the block, so
    // that a consumption (a raw field of up to 19 bits, a renormalisation of some 14) almost
    // never empties the word. When one would, Take goes bit by bit; this is only about speed.
    static constexpr int kTopUpBelow = 40;

    InputStream* stream;
    uint32_t code;  // the arithmetic decoder's code value
    Word bits;      // the next stream bits from the top; below them 0 or the true bits after them
    int32_t avail;  // valid bits at the top of bits, 1 or more between operations
    const uint8_t* cursor;
    int32_t left;  // bytes of the current block after the cursor, as InputStream counts them

    // From the engine's register: code value, then the 8 - k unconsumed bits of the byte whose
    // sentinel stands at 2^k. (A register without a sentinel bit takes its next byte after one
    // more bit, as ReadBits and ShiftCode do.)
    static BitCursor Load(const BitRegister& reg, InputStream& in) {
        BitCursor b;
        b.stream = &in;
        b.code = reg.value >> 16;
        const int32_t consumed = std::countr_zero((reg.value & 0xFFu) | 0x80u);
        b.avail = 8 - consumed;
        b.bits = static_cast<Word>(reg.value & 0xFF00u) << (kWordBits - 16);
        b.cursor = in.cursor;
        b.left = in.bytesLeft;
        return b;
    }

    // Back to the register: the bytes run ahead go back to the block.
    void Store(BitRegister& reg, InputStream& in) const {
        const int32_t current = avail > 0 ? ((avail - 1) & 7) + 1 : 0;  // bits of the current byte
        const int32_t ahead = (avail - current) / 8;
        const uint32_t field = current > 0 ? static_cast<uint32_t>(bits >> (kWordBits - 8)) &
                                                 (0xFFu << (8 - current)) & 0xFFu
                                           : 0;
        reg.value = (code << 16) | (field << 8) | (1u << ((8 - current) & 7));
        in.cursor = cursor - ahead;
        in.bytesLeft = left + ahead;
    }

    // Fills the word from the block while the block holds 8 more bytes: whole bytes only, so
    // the count of bytes taken matches the bits added.
    ZK_ALWAYS_INLINE void TopUp() {
        if (avail >= kTopUpBelow || left < 8) return;
        Word w;
        std::memcpy(&w, cursor, sizeof w);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        bits |= w >> avail;
        const int32_t taken = (kWordBits - 1 - avail) >> 3;
        cursor += taken;
        left -= taken;
        avail += 8 * taken;
    }

    // The next count (0 to 32) bits, most significant first.
    ZK_ALWAYS_INLINE uint32_t Take(int32_t count) {
        if (count < avail) {
            const uint32_t value = static_cast<uint32_t>((bits >> 1) >> (kWordBits - 1 - count));
            bits <<= count;
            avail -= count;
            return value;
        }
        return TakeSlowly(count);
    }

    // Bit by bit, taking the next byte through the stream the moment the last one is used up.
    ZK_NOINLINE uint32_t TakeSlowly(int32_t count) {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i) {
            value = (value << 1) | static_cast<uint32_t>(bits >> (kWordBits - 1));
            bits <<= 1;
            if (--avail == 0) TakeByte();
        }
        return value;
    }

    void TakeByte() {
        uint32_t byte;
        if (--left >= 0) {
            byte = *cursor++;
        } else {
            InputStream& in = *stream;
            in.cursor = cursor;
            in.bytesLeft = left;
            byte = Refill(in);
            cursor = in.cursor;
            left = in.bytesLeft;
        }
        bits = static_cast<Word>(byte) << (kWordBits - 8);
        avail = 8;
    }

    ZK_ALWAYS_INLINE uint32_t Raw(int32_t count) {
        TopUp();
        return Take(count);
    }

    // Narrows [low, high] to the symbol's share and renormalises in one step. The classical
    // loop shifts out k1 settled bits (bit 15 of low and high agree), then k2 times takes the
    // middle-half step (low = 01..., high = 10...: subtract 0x4000 from low, high and the code
    // value, then double). After the settled bits low starts with 0 and high with 1, and each
    // middle step keeps that, so no settled bit can follow a middle step. k middle steps turn
    // any x into (x << k) + 0x8000 (mod 2^16), which is flipping bit 15 when k >= 1.
    ZK_ALWAYS_INLINE void Narrow(uint32_t& low, uint32_t& high, uint32_t lowCount,
                                 uint32_t highCount, uint32_t total) {
        const uint32_t range = high - low + 1;
        uint32_t h = (low + DivideByTotal(range * highCount, total) - 1) & 0xFFFFu;
        uint32_t l = (low + DivideByTotal(range * lowCount, total)) & 0xFFFFu;
        // (l ^ h) > 0: every symbol's share spans several values of the interval.
        const int32_t settled = std::countl_zero(((l ^ h) << 16) | 0x8000u);
        l = (l << settled) & 0xFFFFu;
        h = ((h << settled) | ((1u << settled) - 1)) & 0xFFFFu;
        // Middle steps while low's next bit is 1 and high's is 0.
        const uint32_t stop = (~l | h) & 0x7FFFu;
        const int32_t middle = std::countl_zero((stop << 17) | 0x10000u);
        const int32_t shifts = settled + middle;
        const uint32_t flip = middle > 0 ? kHalf : 0u;
        low = ((l << middle) & 0xFFFFu) ^ flip;
        high = (((h << middle) | ((1u << middle) - 1)) & 0xFFFFu) ^ flip;
        code = (((code << shifts) | Take(shifts)) & 0xFFFFu) ^ flip;
    }

    // Decodes one symbol with the model: target, one pass that finds the symbol's entry and
    // adds the increment to every entry before the stop, the narrowing, then the rescale.
    // kBlocks as for SearchAndUpdateIn.
    template <int kBlocks = 0>
    ZK_ALWAYS_INLINE int32_t Symbol(uint32_t& low, uint32_t& high, AdaptiveModel& model) {
        TopUp();
        uint16_t* count = model.count;
        const uint32_t total = count[0];
        const uint32_t range = high - low + 1;
        const uint32_t target = ((code - low + 1) * total - 1) / range;
        const int32_t j = SearchAndUpdateIn<kBlocks>(count, target);
        const uint32_t lowCount = count[j];
        const uint32_t highCount = static_cast<uint16_t>(count[j - 1] - kModelIncrement);
        const int32_t symbol = model.symbol[j - 1];
        Narrow(low, high, lowCount, highCount, total);
        if (count[0] > kModelLimit) RescaleModel(model);
        return symbol;
    }
};
