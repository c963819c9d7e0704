// Whole streams from the encoder decode back byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec/digest.h"
#include "codec/encode/encoder.h"
#include "codec/engine_fixture.h"
#include "support/test_data.h"

namespace {

using test_data::PeriodicBytes;
using test_data::RandomBytes;
using test_data::RepetitiveBytes;
using test_data::TextBytes;

using Entries = std::vector<std::vector<uint8_t>>;

void ExpectRoundTrip(const Entries& entries, int32_t tableSize, int32_t level = 6) {
    std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    const auto stream = EncodeStream(spans, {tableSize, level});
    std::vector<uint32_t> sizes;
    for (const auto& e : entries) sizes.push_back(static_cast<uint32_t>(e.size()));
    const DecodeResult r = DecodeStream(stream, tableSize, sizes);
    ASSERT_EQ(r.status, 0) << "table size " << tableSize << " level " << level;
    ASSERT_EQ(r.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(r.entries[i], entries[i]) << "entry " << i << " table size " << tableSize;
    }
}

TEST(RoundTrip, EmptyAndOneByteEntries) {
    ExpectRoundTrip({}, 20);
    ExpectRoundTrip({{}}, 20);
    ExpectRoundTrip({{0x42}}, 20);
    ExpectRoundTrip({{}, {0}, {}, {0xFF}, {}}, 20);
}

TEST(RoundTrip, IncompressibleTextAndRuns) {
    ExpectRoundTrip({RandomBytes(100000, 1)}, 20);
    ExpectRoundTrip({TextBytes(200000, 2)}, 20);
    ExpectRoundTrip({std::vector<uint8_t>(100000, 'z'), std::vector<uint8_t>(259 + 1, 0)}, 20);
}

TEST(RoundTrip, LongRunIsCodedAsMatchesOfTheLongestLength) {
    std::vector<uint8_t> run(1 + 259 * 40, 'r');
    std::vector<std::span<const uint8_t>> spans = {run};
    const auto stream = EncodeStream(spans, {20, 6});
    EXPECT_LT(stream.size(), 100u);
    ExpectRoundTrip({run}, 20);
}

TEST(RoundTrip, DataLargerThanTheWindowFlushesInsideEntries) {
    // Window 2^16: matches wrap around the window, and flushes fall inside entries.
    ExpectRoundTrip({RepetitiveBytes(300000, 3), TextBytes(150000, 4)}, 16);
}

TEST(RoundTrip, LaterEntriesMatchIntoEarlierOnes) {
    const auto base = RandomBytes(50000, 5);
    auto changed = base;
    for (size_t i = 0; i < changed.size(); i += 997) changed[i] ^= 0x20;
    std::vector<std::span<const uint8_t>> spans = {base, changed};
    const auto both = EncodeStream(spans, {20, 6});
    std::vector<std::span<const uint8_t>> firstOnly = {base};
    const auto one = EncodeStream(firstOnly, {20, 6});
    // The second entry costs far less than the first: it is coded as matches into the first.
    EXPECT_LT(both.size() - one.size(), one.size() / 4);
    ExpectRoundTrip({base, changed}, 20);
}

TEST(RoundTrip, EveryLevelOnTrickyInputs) {
    struct Case {
        const char* name;
        Entries entries;
    };
    const Case cases[] = {
        {"one long run", {std::vector<uint8_t>(70000, 0)}},
        {"runs in every entry",
         {std::vector<uint8_t>(300, 'a'), std::vector<uint8_t>(1, 'a'),
          std::vector<uint8_t>(259, 'a'), std::vector<uint8_t>(260, 'b')}},
        {"period 2", {PeriodicBytes(20000, 2, 1)}},
        {"period 3 then 7", {PeriodicBytes(9000, 3, 2), PeriodicBytes(9000, 7, 3)}},
        {"entries shorter than a match", {{1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}}},
        {"text with repeats", {TextBytes(40000, 4), RepetitiveBytes(40000, 5)}},
        {"random", {RandomBytes(30000, 6)}},
        {"repeats then text", {RepetitiveBytes(60000, 9), TextBytes(30000, 10)}},
    };
    for (const Case& c : cases) {
        for (int32_t level = kFastestLevel; level <= kBestLevel; ++level) {
            SCOPED_TRACE(c.name);
            ExpectRoundTrip(c.entries, 16, level);
        }
    }
}

TEST(RoundTrip, RepeatsAtTheEdgesOfEveryDistanceClass) {
    // Random bytes with a snippet repeated at a chosen distance: lengths 3 and 4 reach only
    // 4096 and 262144 back, longer matches the whole 2 MiB window. A repeat one byte too far
    // for its kind must be coded some other way.
    const uint32_t distances[] = {
        1, 2, 4, 5, 4096, 4097, 262144, 262145, 1 << 20, (1 << 20) + 1, (1 << 21) - 1, 1 << 21};
    const uint32_t lengths[] = {3, 4, 5, 259};
    std::vector<uint8_t> data = RandomBytes((1 << 21) + 30000, 12);
    size_t to = data.size();
    for (uint32_t length : lengths) {
        for (uint32_t distance : distances) {
            to -= 560;  // snippets apart from each other, copying from distance back
            for (uint32_t i = 0; i < length; ++i) data[to + i] = data[to - distance + i];
        }
    }
    for (int32_t level : {kFastestLevel, 3, kDefaultLevel, kBestLevel}) {
        ExpectRoundTrip({data}, 21, level);
    }
    // Smaller windows cut the far distances off.
    const std::vector<uint8_t> small(data.end() - 300000, data.end());
    for (int32_t t : {12, 18}) ExpectRoundTrip({small}, t, kBestLevel);
}

TEST(RoundTrip, EveryTableSizeAtTheDefaultAndTheOptimalLevels) {
    const Entries entries = {RepetitiveBytes(20000, 6),
                             TextBytes(7000, 7),
                             {},
                             RandomBytes(600, 8),
                             PeriodicBytes(3000, 5, 14)};
    std::vector<int32_t> tableSizes;
    for (int32_t t = 0; t <= 21; ++t) tableSizes.push_back(t);
    tableSizes.push_back(25);
    for (int32_t t : tableSizes) {
        for (int32_t level : {4, kDefaultLevel, kBestLevel}) ExpectRoundTrip(entries, t, level);
    }
}

TEST(RoundTrip, TableSizeChosenFromTheInput) {
    struct Case {
        size_t total;
        int32_t tableSize;
    };
    const Case cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4096, 12}, {4097, 13}, {(1 << 20) + 1, 21}, {3 << 21, 21}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> data(c.total, 7);
        const std::vector<std::span<const uint8_t>> spans = {data};
        EXPECT_EQ(TableSizeFor(spans, {kAutoTableSize, 6}), c.tableSize) << c.total;
        EXPECT_EQ(TableSizeFor(spans, {9, 6}), 9);
    }
    const auto text = TextBytes(50000, 16);
    const std::vector<std::span<const uint8_t>> spans = {text};
    const auto stream = EncodeStream(spans, {kAutoTableSize, kBestLevel});
    const DecodeResult r = DecodeStream(stream, TableSizeFor(spans, {kAutoTableSize, kBestLevel}),
                                        {static_cast<uint32_t>(text.size())});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.entries[0], text);
}

TEST(RoundTrip, StrongerLevelsCodeSmaller) {
    const Entries entries = {TextBytes(150000, 17), RepetitiveBytes(150000, 18)};
    const std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    const size_t fast = EncodeStream(spans, {20, kFastestLevel}).size();
    const size_t lazy = EncodeStream(spans, {20, 3}).size();
    const size_t optimal = EncodeStream(spans, {20, kBestLevel}).size();
    EXPECT_LT(lazy, fast);
    // The optimal parse gains several percent over the lazy one on such data.
    EXPECT_LT(optimal * 100, lazy * 97);
}

TEST(RoundTrip, EveryBuildWritesTheSameStream) {
    // The encoder uses integer arithmetic only: the native and the Win32 builds must write the
    // same bytes at every level. (The digests change whenever the encoder's choices do.)
    const Entries entries = {TextBytes(60000, 21), RepetitiveBytes(60000, 22),
                             RandomBytes(5000, 23)};
    const std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    const uint64_t expected[kLevelCount] = {
        13149640417169441395u, 7000707775481893912u,  1797287856506582636u,
        6842102317383829295u,  17371098885618107614u, 1755945543885816665u,
        2689586699484265246u,  5466338521427067943u,  1685321487280063031u};
    for (int32_t level = kFastestLevel; level <= kBestLevel; ++level) {
        EXPECT_EQ(Digest(EncodeStream(spans, {17, level})), expected[level - kFastestLevel])
            << "level " << level;
    }
}

TEST(RoundTrip, NoLevelCodesLargerThanItDidWhenItsBoundWasSet) {
    // A fixed mix of text-like and binary-like data. Each bound lies a little (about 0.1
    // percent) above the size the level reached when the bound was set: a parse or pricing that
    // codes worse fails, one that codes better passes (then lower the bound).
    const Entries entries = {TextBytes(60000, 31), RepetitiveBytes(60000, 32),
                             RandomBytes(8000, 33), PeriodicBytes(6000, 7, 34),
                             TextBytes(30000, 35)};
    const std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    const size_t bound[kLevelCount] = {34261, 31259, 29667, 29087, 27790,
                                       26906, 25627, 25386, 25242};
    for (int32_t level = kFastestLevel; level <= kBestLevel; ++level) {
        const size_t size = EncodeStream(spans, {kAutoTableSize, level}).size();
        EXPECT_LE(size, bound[level - kFastestLevel]) << "level " << level;
    }
}

TEST(RoundTrip, FarMatchesAtTableSize21) {
    // A block repeated 1.5 MiB later reaches past 2^20 into the largest slots.
    const auto block = RandomBytes(4000, 11);
    auto data = block;
    const auto filler = TextBytes(1500000, 12);
    data.insert(data.end(), filler.begin(), filler.end());
    data.insert(data.end(), block.begin(), block.end());
    ExpectRoundTrip({data}, 21, 3);
}

}  // namespace
