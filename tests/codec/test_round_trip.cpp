// Whole streams from the encoder decode back byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "engine_fixture.h"

namespace {

using Entries = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> Text(size_t n, uint32_t seed) {
    static const char* kWords[] = {"update ",  "file ",  "window ",   "the ",
                                   "archive ", "entry ", "Tamberly ", "version ",
                                   "\r\n",     "data ",  "match ",    "1.00 "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const std::string w = kWords[rng() % 12];
        v.insert(v.end(), w.begin(), w.end());
    }
    v.resize(n);
    return v;
}

// Random bytes with repeats copied from near and far back.
std::vector<uint8_t> Repetitive(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        if (v.size() > 16 && rng() % 3 != 0) {
            const size_t distance =
                1 + rng() % std::min<size_t>(v.size(), (rng() % 4 == 0) ? 3000000 : 5000);
            const size_t length = 3 + rng() % (rng() % 8 == 0 ? 300 : 12);
            for (size_t i = 0; i < length; ++i) v.push_back(v[v.size() - distance]);
        } else {
            v.push_back(static_cast<uint8_t>(rng() % 64 + 32));
        }
    }
    v.resize(n);
    return v;
}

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
    ExpectRoundTrip({Random(100000, 1)}, 20);
    ExpectRoundTrip({Text(200000, 2)}, 20);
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
    ExpectRoundTrip({Repetitive(300000, 3), Text(150000, 4)}, 16);
}

TEST(RoundTrip, LaterEntriesMatchIntoEarlierOnes) {
    const auto base = Random(50000, 5);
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

TEST(RoundTrip, EveryTableSize) {
    const Entries entries = {Repetitive(20000, 6), Text(7000, 7), {}, Random(600, 8)};
    for (int32_t t = 0; t <= 21; ++t) ExpectRoundTrip(entries, t);
    ExpectRoundTrip(entries, 25);
}

TEST(RoundTrip, EveryLevel) {
    const Entries entries = {Repetitive(60000, 9), Text(30000, 10)};
    for (int32_t level = 1; level <= 9; ++level) ExpectRoundTrip(entries, 18, level);
}

TEST(RoundTrip, FarMatchesAtTableSize21) {
    // A block repeated 1.5 MiB later reaches past 2^20 into the largest slots.
    const auto block = Random(4000, 11);
    auto data = block;
    const auto filler = Text(1500000, 12);
    data.insert(data.end(), filler.begin(), filler.end());
    data.insert(data.end(), block.begin(), block.end());
    ExpectRoundTrip({data}, 21, 3);
}

}  // namespace
