// The decoder's inner steps over local copies of the bit register, the input cursor and the
// interval. A BitCursor lives on the stack of the decoding loop, so the compiler keeps its
// fields in registers; Load and Store exchange them with the engine's state at flush points and
// callbacks.
//
// The engine's BitRegister holds the code value and the one input byte being consumed. Here
// the code value is a separate word and the stream's next bits wait, most significant first, in
// a machine word that may run ahead of the register by whole bytes of the current input block.
// Running ahead inside the block is invisible to everybody else: no call is made, and Store
// gives the bytes back by moving the cursor. A byte from outside the block (RefillByte, which
// may report activity and change volumes) is taken exactly when the register would take it: at
// the moment the last bit of the byte before it has been consumed.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "codec/common/byte_source.h"
#include "codec/common/force_inline.h"
#include "codec/common/interval.h"
#include "codec/common/machine_word.h"
#include "codec/common/model.h"
#include "codec/decode/engine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The vector search compares counts and targets as signed 16-bit numbers. A target lies below
// the total, which is at most kModelLimit when a symbol is decoded; a count is at most the
// total, and the increment added in the same pass brings it to at most kModelLimit +
// kModelIncrement before the rescale. All of them are positive as signed 16-bit numbers, so the
// signed comparisons are exact.
static_assert(kModelLimit + kModelIncrement <= std::numeric_limits<int16_t>::max());

// A search's stop and the shares of the symbol's counts.
struct SmallModelStop {
    uint32_t stop;
    Shares share;  // of count[stop] and count[stop - 1] before the update
};

#if defined(__SSE2__)
// Eight entries per step: compare, add the increment where above, and stop at the first block
// that is not entirely above.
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

// Compares one block of 8 counts with the target, adds the increment to those above it and
// answers the comparison (all ones in the lanes above).
ZK_ALWAYS_INLINE __m128i CompareAndRaise(uint16_t* counts, __m128i target, __m128i increment) {
    auto* block = reinterpret_cast<__m128i*>(counts);
    const __m128i v = _mm_load_si128(block);
    const __m128i above = _mm_cmpgt_epi16(v, target);
    _mm_store_si128(block, _mm_add_epi16(v, _mm_and_si128(above, increment)));
    return above;
}

// The same over a fixed number of blocks, all of them, without a branch: the stop of a literal,
// length or position search is hard to predict, a wrong guess costs more than a few more blocks.
// Entries after the last block are never above the target. The entries above the target are a
// prefix, and entry 0 (the total) is always above, so the stop is one past the highest bit set in
// the comparisons in entry order: one bit per entry (two blocks packed to bytes per movemask), in
// machine words. The loops are unrolled: a plain -O2 build would otherwise keep them, and the
// masks in memory. The choice of the word (with a 32-bit word, whether the stop lies in the
// first 32 entries or after them) is made with masks too: as a branch it is as unpredictable as
// the stop itself, a wrong guess for every second byte that does not compress.
template <MachineWord MaskWord, int kBlocks>
ZK_ALWAYS_INLINE uint32_t SearchAndUpdateBlocks(uint16_t* count, uint32_t target) {
    static_assert(kBlocks >= 1 && kBlocks * 8 <= kModelCountCapacity);
    constexpr int kWordBits = 8 * sizeof(MaskWord);
    constexpr int kWordBlocks = kWordBits / 8;
    constexpr int kWords = (kBlocks + kWordBlocks - 1) / kWordBlocks;
    const __m128i t = _mm_set1_epi16(static_cast<int16_t>(target));
    const __m128i increment = _mm_set1_epi16(kModelIncrement);
    MaskWord words[kWords] = {};
#pragma GCC unroll 8
    for (int32_t k = 0; k < kBlocks; k += 2) {
        const __m128i first = CompareAndRaise(count + 8 * k, t, increment);
        const __m128i second = k + 1 < kBlocks ? CompareAndRaise(count + 8 * k + 8, t, increment)
                                               : _mm_setzero_si128();
        const auto pair = static_cast<MaskWord>(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
        words[k / kWordBlocks] |= pair << (8 * (k % kWordBlocks));
    }
    uint32_t last = 0;  // the last entry above
#pragma GCC unroll 8
    for (int32_t w = 0; w < kWords; ++w) {
        // (Bit 0 only keeps the top bit of an empty word defined; that word is not chosen.)
        const uint32_t top = static_cast<uint32_t>(w * kWordBits) + TopBit(words[w] | 1u);
        const uint32_t taken = 0u - static_cast<uint32_t>(words[w] != 0);
        last ^= (last ^ top) & taken;
    }
    return last + 1;
}

// The search of a model of at most 7 symbols (one block) without the target: count[i] is above
// target = floor(scaled / range) exactly when count[i] * range > scaled. The products take
// 28 bits (count <= kModelLimit, range < 2^16), so they are compared as 32-bit numbers; this
// trades the division for two multiplies of the block. The same products divided by the total
// are the shares of every entry, so the shares of the stop and the entry before it are read
// from them instead of being multiplied out after the stop is known. range must be below 2^16.
ZK_ALWAYS_INLINE SmallModelStop SearchAndUpdateByProducts(uint16_t* count, uint32_t range,
                                                          uint32_t scaled, uint32_t total) {
    auto* block = reinterpret_cast<__m128i*>(count);
    const __m128i v = _mm_load_si128(block);
    const __m128i r = _mm_set1_epi16(static_cast<int16_t>(range));
    const __m128i productLow = _mm_mullo_epi16(v, r);
    const __m128i productHigh = _mm_mulhi_epu16(v, r);
    const __m128i first = _mm_unpacklo_epi16(productLow, productHigh);  // entries 0 to 3
    const __m128i second = _mm_unpackhi_epi16(productLow, productHigh);
    const __m128i x = _mm_set1_epi32(static_cast<int32_t>(scaled));
    const __m128i above = _mm_packs_epi32(_mm_cmpgt_epi32(first, x), _mm_cmpgt_epi32(second, x));
    _mm_store_si128(block, _mm_add_epi16(v, _mm_and_si128(above, _mm_set1_epi16(kModelIncrement))));
    const auto mask =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above, _mm_setzero_si128())));

    // product / total as (product * m) >> shift, in the even and the odd 32-bit lanes.
    const Reciprocal reciprocal = kTotalReciprocals.entry[total & (kReciprocalCount - 1)];
    const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(reciprocal.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int32_t>(reciprocal.shift));
    auto divide = [&](__m128i products) {
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(products, multiplier), shift);
        const __m128i odd =
            _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(products, 32), multiplier), shift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    };
    alignas(16) uint32_t shares[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(shares), divide(first));
    _mm_store_si128(reinterpret_cast<__m128i*>(shares + 4), divide(second));
    const uint32_t stop = static_cast<uint32_t>(TopBit(mask)) + 1;  // entry 0 is above
    return {stop, {shares[stop], shares[stop - 1]}};
}
#endif

ZK_ALWAYS_INLINE int32_t SearchAndUpdate(uint16_t* count, uint32_t target) {
#if defined(__SSE2__)
    return SearchAndUpdateVector(count, target);
#else
    return SearchAndUpdateScalar(count, target);
#endif
}

// Blocks of 8 counts that hold every symbol of a model of n symbols: the terminator after them
// and the zeros after it are never above a target.
constexpr int BlocksFor(int symbols) {
    return (symbols + 7) / 8;
}
inline constexpr int kLiteralBlocks = BlocksFor(kMaxModelSymbols);
inline constexpr int kLengthBlocks = BlocksFor(kLengthSlotCount);
inline constexpr int kPositionBlocks = BlocksFor(kPositionSlotCount);

// Symbol's search for a model of at most 7 symbols, the selector: by products, in one block.
inline constexpr int kSmallModel = -1;

// kBlocks 0: stop at the first block that is not entirely above the target; else search the
// given number of blocks, all of them, with masks in the machine word.
template <MachineWord Word, int kBlocks>
ZK_ALWAYS_INLINE uint32_t SearchAndUpdateIn(uint16_t* count, uint32_t target) {
#if defined(__SSE2__)
    if constexpr (kBlocks > 0) return SearchAndUpdateBlocks<Word, kBlocks>(count, target);
#endif
    return SearchAndUpdate(count, target);
}

// ---- The bit cursor -------------------------------------------------------------------------
// The longest raw field the loop reads: the extra bits of a length or position slot.
inline constexpr int kLongestRawField =
    std::max(*std::max_element(std::begin(kLengthExtraBits), std::end(kLengthExtraBits)),
             *std::max_element(std::begin(kPositionExtraBits), std::end(kPositionExtraBits)));

// The narrowest share of a symbol: after every renormalisation low < 0x4000 <= 0x8000 <= high
// or low <= 0x7FFF < 0xC000 <= high, so the interval spans at least kQuarter + 2 values, and
// every symbol owns at least one count of a total of at most kModelLimit.
inline constexpr uint32_t kNarrowestShare = (kQuarter + 2) / kModelLimit;
// The most bits one renormalisation shifts in: a share of w values spans w * 2^k values after k
// shifts, never more than 2^16.
inline constexpr int kLongestRenormalisation = 16 - std::bit_width(kNarrowestShare - 1);
static_assert(kNarrowestShare >= 1 && kLongestRenormalisation <= 16);

// The bits wait in a machine word, the target's in its programs: on a 32-bit target a 64-bit
// word would take two of its few registers and turn every shift into several instructions.
template <MachineWord Word>
struct BitCursor {
    static constexpr int kWordBits = 8 * sizeof(Word);
    // Below this many bits, a symbol or raw field is preceded by a top-up from the block, so
    // that its consumption (a renormalisation or the raw field) never empties the word while the
    // block has a word's bytes left. When one would, Take goes bit by bit; this is only about
    // speed. The 64-bit word tops up every few symbols. The 32-bit word tops up only below what
    // the step may take: its top-ups are most of its reads, and each one it skips saves them.
    static constexpr int kSymbolTopUpBelow = kWordBits == 64 ? 40 : kLongestRenormalisation + 1;
    static constexpr int kRawTopUpBelow = kWordBits == 64 ? 40 : kLongestRawField + 1;
    static_assert(kSymbolTopUpBelow > kLongestRenormalisation);
    static_assert(kRawTopUpBelow > kLongestRawField);
    // A top-up adds whole bytes while fewer than 8 bits are free, so the word stays full enough.
    static_assert(std::max(kSymbolTopUpBelow, kRawTopUpBelow) + 8 <= kWordBits);

    ByteSource* stream;
    uint32_t offset;  // the arithmetic decoder's code value minus the interval's low end
    // The interval's width as a multiplier, when the narrowing before prepared it (Load always).
    RangeDivisor divisor;
    Word bits;      // the next stream bits from the top; below them 0 or the true bits after them
    int32_t avail;  // valid bits at the top of bits, 1 or more between operations
    const uint8_t* cursor;
    int32_t left;  // bytes of the current block after the cursor, as ByteSource counts them

    // From the engine's register: code value (as its offset above low, the interval's low end),
    // then the 8 - k unconsumed bits of the byte whose sentinel stands at 2^k. (A register
    // without a sentinel bit takes its next byte after one more bit, as ReadBits and ShiftCode
    // do.)
    static BitCursor Load(const BitRegister& reg, ByteSource& in, uint32_t low, uint32_t range) {
        BitCursor b;
        b.stream = &in;
        b.offset = ((reg.value >> 16) - low) & 0xFFFFu;
        b.divisor = DivisorOfWidth(range);
        const int32_t consumed = std::countr_zero((reg.value & 0xFFu) | 0x80u);
        b.avail = 8 - consumed;
        b.bits = static_cast<Word>(reg.value & 0xFF00u) << (kWordBits - 16);
        b.cursor = in.cursor;
        b.left = in.bytesLeft;
        return b;
    }

    // Back to the register: the bytes run ahead go back to the block.
    void Store(BitRegister& reg, ByteSource& in, uint32_t low) const {
        const uint32_t code = (low + offset) & 0xFFFFu;
        const int32_t current = avail > 0 ? ((avail - 1) & 7) + 1 : 0;  // bits of the current byte
        const int32_t ahead = (avail - current) / 8;
        const uint32_t field = current > 0 ? static_cast<uint32_t>(bits >> (kWordBits - 8)) &
                                                 (0xFFu << (8 - current)) & 0xFFu
                                           : 0;
        reg.value = (code << 16) | (field << 8) | (1u << ((8 - current) & 7));
        in.cursor = cursor - ahead;
        in.bytesLeft = left + ahead;
    }

    static ZK_ALWAYS_INLINE Word ByteSwap(Word w) {
        if constexpr (sizeof(Word) == 8) {
            return __builtin_bswap64(w);
        } else {
            return __builtin_bswap32(w);
        }
    }

    // Fills the word from the block while the block holds 8 more bytes: whole bytes only, so
    // the count of bytes taken matches the bits added.
    template <int kBelow>
    ZK_ALWAYS_INLINE void TopUp() {
        if (avail >= kBelow || left < static_cast<int32_t>(sizeof(Word))) return;
        Word w;
        std::memcpy(&w, cursor, sizeof w);
        if constexpr (std::endian::native == std::endian::little) w = ByteSwap(w);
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
            ByteSource& in = *stream;
            in.cursor = cursor;
            in.bytesLeft = left;
            byte = RefillByte(in);
            cursor = in.cursor;
            left = in.bytesLeft;
        }
        bits = static_cast<Word>(byte) << (kWordBits - 8);
        avail = 8;
    }

    ZK_ALWAYS_INLINE uint32_t Raw(int32_t count) {
        TopUp<kRawTopUpBelow>();
        return Take(count);
    }

    // Narrows the interval [low, low + range) to the symbol's share and renormalises, shifting
    // the code bits in. kPrepare: the next symbol divides by the range, and its divisor is found
    // from the width while the renormalisation runs.
    template <bool kPrepare>
    ZK_ALWAYS_INLINE void Narrow(uint32_t& low, uint32_t& range, Shares share) {
        const uint32_t rest = offset - share.low;
        if constexpr (kPrepare) divisor = DivisorOfWidth(share.high - share.low);
        const int32_t shifts = NarrowToShare(low, range, share.low, share.high);
        if constexpr (kPrepare) divisor.shift += shifts;
        offset = (rest << shifts) | Take(shifts);
    }

    // Decodes one symbol with the model: one pass that finds the symbol's entry and adds the
    // increment to every entry before the stop, the narrowing, then the rescale. kBlocks as for
    // SearchAndUpdateIn, or kSmallModel for a model of at most 7 symbols, which is searched
    // without dividing. kPrepare: the next symbol's model is not such a small one.
    template <int kBlocks, bool kPrepare>
    ZK_ALWAYS_INLINE int32_t Symbol(uint32_t& low, uint32_t& range, AdaptiveModel& model) {
        TopUp<kSymbolTopUpBelow>();
        uint16_t* count = model.count;
        const uint32_t total = count[0];
        // The target is floor(scaled / range): the symbol's entry j has count[j] <= target <
        // count[j - 1].
        const uint32_t scaled = offset * total + total - 1;
        // Looked up before the search: kept as the total instead, a 32-bit target's compiler
        // spills the total as 16 bits and reloads it as 32, which the store cannot forward.
        const Reciprocal reciprocal = ReciprocalOf(total);
        // The stop j, and the shares of the symbol's counts count[j] and count[j - 1] before the
        // update; with a 32-bit word from a scale found before the search, like the reciprocal.
        const ShareScale shareScale = ScaleOfShares(range, reciprocal);
        auto countsShares = [&](uint32_t j) {
            const uint32_t highCount = static_cast<uint16_t>(count[j - 1] - kModelIncrement);
            if constexpr (kWideWord<Word>) {
                return SharesOf<Word>(range, count[j], highCount, reciprocal);
            } else {
                return Shares{ShareOf(count[j], shareScale), ShareOf(highCount, shareScale)};
            }
        };
        SmallModelStop found;
        if constexpr (kBlocks == kSmallModel) {
#if defined(__SSE2__)
            // A range of 2^16 (the whole interval, as at the start) does not fit the products.
            if (range <= 0xFFFFu) [[likely]] {
                found = SearchAndUpdateByProducts(count, range, scaled, total);
            } else {
                found.stop = SearchAndUpdate(count, scaled / range);
                found.share = countsShares(found.stop);
            }
#else
            found.stop = SearchAndUpdate(count, scaled / range);
            found.share = countsShares(found.stop);
#endif
        } else {
            uint32_t target;
            if constexpr (kWideWord<Word>) {
                target = DivideByRange<Word>(scaled, divisor);
            } else {
                // scaled * 16 from total * 16, without a shift between the multiplies.
                const uint32_t total16 = total << kNarrowScaleBits;
                target = DivideScaledByRange(offset * total16 + total16 - (1u << kNarrowScaleBits),
                                             divisor);
            }
            found.stop = SearchAndUpdateIn<Word, kBlocks>(count, target);
            found.share = countsShares(found.stop);
        }
        const int32_t symbol = model.symbol[found.stop - 1];
        Narrow<kPrepare>(low, range, found.share);
        if (count[0] > kModelLimit) RescaleModel(model);
        return symbol;
    }
};
