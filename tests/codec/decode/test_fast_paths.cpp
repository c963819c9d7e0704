// The decoder's shortcuts against their plain definitions, with the arithmetic and search masks
// of both machine words: the high word of a product, division by a model total and by the
// interval's width through a reciprocal, the one-pass model search and update, the narrowing of
// the interval as low end and width, the checksum over whole blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/common/checksum.h"
#include "codec/decode/bit_ops.h"
#include "codec/decode/engine.h"

namespace {

// Edge values of a 32-bit operand: the ends, and every power of two with its neighbours.
std::vector<uint32_t> EdgeWords() {
    std::vector<uint32_t> words{0, 0xFFFFFFFFu};
    for (int k = 0; k < 32; ++k) {
        const uint32_t p = uint32_t{1} << k;
        words.insert(words.end(), {p - 1, p, p + 1, ~p});
    }
    return words;
}

// The 32-bit word's high product (one mull on a 32-bit x86 target, the plain product elsewhere)
// against the 64-bit product: every pair of edge values, then the first operand swept over its
// whole range, each against edge values and random ones.
TEST(MultiplyHigh, EqualsTheHighWordOfThe64BitProduct) {
    const std::vector<uint32_t> edges = EdgeWords();
    auto high = [](uint64_t a, uint64_t b) { return static_cast<uint32_t>((a * b) >> 32); };
    for (uint32_t a : edges) {
        for (uint32_t b : edges) ASSERT_EQ(MultiplyHigh(a, b), high(a, b)) << a << " * " << b;
    }
    std::mt19937 rng(23);
    for (uint64_t a = 0; a <= 0xFFFFFFFFu; a += 65537) {
        for (int k = 0; k < 8; ++k) {
            const uint32_t b =
                k % 2 == 0 ? edges[rng() % edges.size()] : static_cast<uint32_t>(rng());
            ASSERT_EQ(MultiplyHigh(static_cast<uint32_t>(a), b), high(a, b)) << a << " * " << b;
        }
    }
}

// The quotient of each word's division by a total, or a message with both numbers.
::testing::AssertionResult DividesByTotal(uint32_t x, uint32_t total) {
    const auto expected = static_cast<uint32_t>(uint64_t{x} / total);
    const uint32_t results[] = {
        DivideByTotalNarrow(x, ReciprocalOf(total)), DivideByTotal<NarrowWord>(x, total),
        DivideByTotalWide(x, ReciprocalOf(total)), DivideByTotal<uint64_t>(x, total)};
    for (uint32_t result : results) {
        if (result != expected) {
            return ::testing::AssertionFailure()
                   << x << " / " << total << ": " << result << " instead of " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(DivideByTotal, BothWordsEqualTheDivisionOverTheWholeRange) {
    // Every total the reciprocal table holds, dividends below 2^28. Both words compute
    // floor(x * m / 2^s), which exceeds x / total by an error that grows with x; it reaches the
    // next integer first where x / total is closest below one, at x = q * total - 1. So the
    // largest such dividends bound all the others. The quotient changes at multiples of the
    // total: both sides of the smallest and the largest of them, random points and a sweep with
    // a stride prime to every total test the rest of the arithmetic.
    constexpr uint32_t kLargest = (uint32_t{1} << kReciprocalNumeratorBits) - 1;
    std::mt19937 rng(3);
    for (uint32_t total = 1; total < kReciprocalCount; ++total) {
        for (uint32_t k = 0; k < 40; ++k) {
            const uint32_t q = k < 20 ? k : kLargest / total + 1 - (k - 20);
            for (uint32_t x : {q * total, q * total + total - 1, q * total - 1}) {
                if (x > kLargest) continue;
                ASSERT_TRUE(DividesByTotal(x, total));
            }
        }
        ASSERT_TRUE(DividesByTotal(kLargest, total));
        ASSERT_TRUE(DividesByTotal(static_cast<uint32_t>(rng()) & kLargest, total));
        for (uint32_t x = total; x <= kLargest; x += 262103) ASSERT_TRUE(DividesByTotal(x, total));
    }
}

TEST(DivideByRange, TheWidthsMultiplierDividesByEveryRenormalisedRange) {
    // Every width, each at every renormalisation that keeps the range within 2^16, with each
    // word, against the division at the largest dividends below a multiple of the range (which
    // bound the rest, as for the totals) and at random multiples and points.
    constexpr uint32_t kLargest = (uint32_t{1} << kReciprocalNumeratorBits) - 1;
    std::mt19937 rng(15);
    for (uint32_t width = 2; width <= 0x10000; ++width) {
        for (int32_t k = 0; (width << k) <= 0x10000; ++k) {
            RangeDivisor d = DivisorOfWidth(width);
            d.shift += k;
            const uint32_t range = width << k;
            const uint32_t top = kLargest / range;
            const uint32_t q = rng() % (top + 1);
            for (uint32_t x : {top * range - 1, top * range, (top + 1) * range - 1, kLargest,
                               q * range, q * range + range - 1, q * range - 1, range - 1,
                               static_cast<uint32_t>(rng()) & kLargest}) {
                if (x > kLargest) continue;
                const uint32_t expected = x / range;
                ASSERT_EQ(DivideByRange<uint64_t>(x, d), expected)
                    << x << " / " << width << " << " << k;
                ASSERT_EQ(DivideByRange<NarrowWord>(x, d), expected)
                    << x << " / " << width << " << " << k;
                ASSERT_EQ(DivideScaledByRange(x << kNarrowScaleBits, d), expected)
                    << x << " / " << width << " << " << k;
            }
        }
    }
}

TEST(SharesOf, BothWordsEqualTheDivisionForEveryTotal) {
    // The 32-bit word's shares from their two-word scale, and the 64-bit word's, for every
    // total: the widest and narrowest ranges, those at the middle, a sweep and a random one
    // between; every count at the ends and random counts between.
    std::mt19937 rng(21);
    std::vector<uint32_t> ranges{0x10000, 0xFFFF, kHalf + 1, kHalf, kQuarter + 3, kQuarter + 2};
    for (uint32_t range = kQuarter + 2; range < 0x10000; range += 1009) ranges.push_back(range);
    ranges.push_back(0);  // replaced by a random range for each total
    for (uint32_t total = 1; total <= kModelLimit + 8; ++total) {
        ranges.back() = kQuarter + 2 + static_cast<uint32_t>(rng() % (0x10000 - kQuarter - 1));
        for (uint32_t range : ranges) {
            const ShareScale scale = ScaleOfShares(range, ReciprocalOf(total));
            for (uint32_t count : {uint32_t{0}, uint32_t{1}, total - 1, total,
                                   static_cast<uint32_t>(rng() % (total + 1))}) {
                const uint32_t expected = range * count / total;
                ASSERT_EQ(ShareOf(count, scale), expected)
                    << range << " * " << count << " / " << total;
                const Shares narrow = SharesOf<NarrowWord>(range, count, total, total);
                const Shares wide = SharesOf<uint64_t>(range, count, total, total);
                ASSERT_EQ(narrow.low, expected) << range << " * " << count << " / " << total;
                ASSERT_EQ(wide.low, expected) << range << " * " << count << " / " << total;
                ASSERT_EQ(narrow.high, range);
                ASSERT_EQ(wide.high, range);
            }
        }
    }
}

// A model of n symbols with random strictly falling counts below the limit.
AdaptiveModel RandomModel(std::mt19937& rng, int32_t n) {
    AdaptiveModel m;
    ResetModel(m, n, 0);
    std::vector<uint16_t> frequencies(static_cast<size_t>(n));
    uint32_t total = 0;
    for (auto& f : frequencies) {
        f = static_cast<uint16_t>(1 + rng() % (rng() % 4 == 0 ? 400 : 20));
        total += f;
    }
    while (total > kModelLimit) {
        total = 0;
        for (auto& f : frequencies) {
            f = static_cast<uint16_t>((f + 1) / 2);
            total += f;
        }
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        m.count[i] = static_cast<uint16_t>(m.count[i + 1] + frequencies[static_cast<size_t>(i)]);
    }
    return m;
}

// The block searches with masks in the word, over the blocks the decoder gives each model
// (the literal models' blocks for a model too large for the others).
template <MachineWord Word>
void BlockSearches(AdaptiveModel* results, int32_t* stops, uint32_t target) {
    const int32_t n = results[0].symbolCount;
    stops[0] =
        static_cast<int32_t>(SearchAndUpdateIn<Word, kLiteralBlocks>(results[0].count, target));
    stops[1] = static_cast<int32_t>(
        n <= kPositionSlotCount
            ? SearchAndUpdateIn<Word, kPositionBlocks>(results[1].count, target)
            : SearchAndUpdateIn<Word, kLiteralBlocks>(results[1].count, target));
    stops[2] = static_cast<int32_t>(
        n <= kLengthSlotCount ? SearchAndUpdateIn<Word, kLengthBlocks>(results[2].count, target)
                              : SearchAndUpdateIn<Word, kLiteralBlocks>(results[2].count, target));
}

// Every search and update against the definition: the smallest j >= 1 with count[j] <= target;
// counts 0..j-1 gain 8. The block searches run with the masks of both words.
void ExpectSearchAndUpdate(const AdaptiveModel& model, uint32_t target) {
    int32_t expected = 1;
    while (model.count[expected] > target) ++expected;
    AdaptiveModel expectedModel = model;
    for (int32_t i = 0; i < expected; ++i) expectedModel.count[i] += kModelIncrement;

    constexpr int kSearches = 8;
    AdaptiveModel results[kSearches];
    for (AdaptiveModel& r : results) r = model;
    int32_t stops[kSearches];
    stops[0] = SearchAndUpdateScalar(results[0].count, target);
    stops[1] = SearchAndUpdate(results[1].count, target);
    BlockSearches<uint64_t>(results + 2, stops + 2, target);
    BlockSearches<NarrowWord>(results + 5, stops + 5, target);
    const int32_t n = model.symbolCount;
    for (int k = 0; k < kSearches; ++k) {
        ASSERT_EQ(stops[k], expected)
            << "search " << k << ", " << n << " symbols, target " << target;
        for (int i = 0; i < kModelCountCapacity; ++i) {
            ASSERT_EQ(results[k].count[i], expectedModel.count[i])
                << "search " << k << " entry " << i;
        }
    }
}

TEST(SearchAndUpdate, FindsTheStopAndRaisesTheEntriesBeforeIt) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % kMaxModelSymbols);
        const AdaptiveModel model = RandomModel(rng, n);
        ExpectSearchAndUpdate(model, rng() % model.count[0]);
        if (HasFatalFailure()) return;
    }
}

TEST(SearchAndUpdate, StopsAtTheEndsOfEveryModelSize) {
    // The lowest target raises every symbol's entry, the highest only the first; the sizes sit
    // at the edges of the blocks of 8 and of the mask words.
    std::mt19937 rng(7);
    for (int32_t n : {1, 2, 7, 8, 9, 15, 16, 17, 26, 27, 31, 32, 33, 41, 42, 47, 48, 63, 64}) {
        const AdaptiveModel model = RandomModel(rng, n);
        for (uint32_t target : {0u, uint32_t{model.count[0]} - 1u, uint32_t{model.count[n - 1]},
                                uint32_t{model.count[n - 1]} - 1u}) {
            if (target >= model.count[0]) continue;  // a single symbol owns the whole total
            ExpectSearchAndUpdate(model, target);
            if (HasFatalFailure()) return;
        }
    }
}

#if defined(__SSE2__)
TEST(SearchAndUpdate, ByProductsEqualsTheSearchForTheTarget) {
    // The small model's search compares count * range with the scaled code instead of counts
    // with the quotient, and divides the products for the shares: every width of the interval,
    // including the widest below 2^16, and codes on both sides of each count's boundary.
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 7);
        const AdaptiveModel model = RandomModel(rng, n);
        const uint32_t range = round % 4 == 0 ? 0xFFFFu - rng() % 4 : 2 + rng() % 0xFFFEu;
        const uint32_t entry = rng() % (static_cast<uint32_t>(n) + 1);
        const uint32_t target = entry < static_cast<uint32_t>(n) && rng() % 2 == 0
                                    ? uint32_t{model.count[entry]} - rng() % 2
                                    : rng() % model.count[0];
        if (target >= model.count[0]) continue;
        const uint32_t scaled = target * range + (rng() % 3 == 0 ? range - 1 : rng() % range);
        AdaptiveModel byTarget = model;
        AdaptiveModel byProducts = model;
        const SmallModelStop found =
            SearchAndUpdateByProducts(byProducts.count, range, scaled, model.count[0]);
        const auto stop = static_cast<uint32_t>(SearchAndUpdateScalar(byTarget.count, target));
        ASSERT_EQ(found.stop, stop) << n << " symbols, range " << range << ", scaled " << scaled;
        ASSERT_EQ(found.share.low, model.count[stop] * range / model.count[0]);
        ASSERT_EQ(found.share.high, model.count[stop - 1] * range / model.count[0]);
        for (int i = 0; i < kModelCountCapacity; ++i)
            ASSERT_EQ(byProducts.count[i], byTarget.count[i]);
    }
}
#endif

// The decoder's narrowing of (low, range, code offset) against the narrowing of [low, high]
// that the encoder shares: from renormalised intervals of every kind to shares of every width.
TEST(NarrowToShare, EqualsTheNarrowingOfLowAndHigh) {
    std::mt19937 rng(13);
    for (int round = 0; round < 300000; ++round) {
        uint32_t low;
        uint32_t high;
        if (round == 0) {
            low = 0;
            high = 0xFFFF;
        } else {
            // Renormalised: low < 0x8000 <= high, and low < 0x4000 or high >= 0xC000.
            do {
                low = rng() % kHalf;
                high = kHalf + rng() % kHalf;
            } while (low >= kQuarter && high < 3 * kQuarter);
        }
        const uint32_t total = 1 + rng() % kModelLimit;
        uint32_t lowCount = rng() % total;
        uint32_t highCount = lowCount + 1 + rng() % (round % 3 == 0 ? 2 : total - lowCount);
        if (highCount > total) highCount = total;
        const uint32_t range = high - low + 1;
        const Shares share = SharesOf<NarrowWord>(range, lowCount, highCount, total);
        const Shares wideShare = SharesOf<uint64_t>(range, lowCount, highCount, total);
        ASSERT_EQ(share.low, range * lowCount / total);
        ASSERT_EQ(share.high, range * highCount / total);
        ASSERT_EQ(wideShare.low, share.low);
        ASSERT_EQ(wideShare.high, share.high);
        if (share.high - share.low < 2) continue;  // never in a stream: kNarrowestShare

        const uint32_t code = low + share.low + rng() % (share.high - share.low);
        const uint32_t incoming = rng() & 0xFFFF;  // the next stream bits, first one highest
        uint32_t expectedLow = low;
        uint32_t expectedHigh = high;
        const Renormalisation r =
            NarrowInterval(expectedLow, expectedHigh, lowCount, highCount, total);
        const int32_t k = r.settled + r.middle;
        const uint32_t expectedCode = (((code << k) | (incoming >> (16 - k))) & 0xFFFFu) ^ r.flip;

        uint32_t newLow = low;
        uint32_t newRange = range;
        const int32_t shifts = NarrowToShare(newLow, newRange, share.low, share.high);
        ASSERT_EQ(shifts, k) << low << " " << high << " " << lowCount << " " << highCount;
        ASSERT_EQ(newLow, expectedLow);
        ASSERT_EQ(newLow + newRange - 1, expectedHigh);
        const uint32_t offset = ((code - low - share.low) << k) | (incoming >> (16 - k));
        ASSERT_EQ(newLow + offset, expectedCode);
    }
}

TEST(ChecksumSpan, EqualsTheByteByByteChecksum) {
    std::mt19937 rng(9);
    std::vector<uint8_t> bytes(5000);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 100, 4096, 4999}) {
        for (uint16_t start : {uint16_t{0}, uint16_t{0x8001}, uint16_t{0xBEEF}}) {
            const size_t offset = rng() % (bytes.size() - length + 1);
            uint16_t expected = start;
            for (size_t i = 0; i < length; ++i)
                expected = ChecksumStep(expected, bytes[offset + i]);
            EXPECT_EQ(ChecksumSpan(start, bytes.data() + offset, length), expected) << length;
        }
    }
}

}  // namespace
