// The encoder reading its input while it codes: the same stream as from memory, whatever the
// pieces it is read and written in, in a buffer that slides along the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "codec/encode/encoder.h"
#include "codec/engine_fixture.h"
#include "support/test_data.h"

namespace {

struct Streamed {
    bool ok = false;
    std::vector<uint8_t> stream;
    size_t writes = 0;
    size_t largestRead = 0;
    std::vector<std::pair<size_t, uint64_t>> progress;
};

// Encodes entries through EncodeStreamFrom, reading at most `piece` bytes of data per call
// whatever is asked (the encoder asks again), with the given read-ahead.
Streamed Stream(const std::vector<std::vector<uint8_t>>& entries, EncoderOptions options,
                size_t readAhead) {
    Streamed out;
    std::vector<uint64_t> sizes;
    for (const auto& entry : entries) sizes.push_back(entry.size());
    std::vector<size_t> offset(entries.size(), 0);
    EncodeStreamIo io;
    io.readAhead = readAhead;
    io.read = [&](size_t entry, uint8_t* buffer, size_t count) {
        out.largestRead = std::max(out.largestRead, count);
        EXPECT_LE(offset[entry] + count, entries[entry].size());
        std::copy_n(entries[entry].begin() + static_cast<ptrdiff_t>(offset[entry]), count, buffer);
        offset[entry] += count;
        return true;
    };
    io.write = [&](std::span<const uint8_t> bytes) {
        ++out.writes;
        out.stream.insert(out.stream.end(), bytes.begin(), bytes.end());
        return true;
    };
    io.progress = [&](size_t entry, uint64_t done) { out.progress.emplace_back(entry, done); };
    out.ok = EncodeStreamFrom(sizes, options, io);
    for (size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(offset[k], entries[k].size()) << k;
    return out;
}

TEST(StreamEncode, SlidingBufferWritesTheSameStreamAtEveryLevel) {
    // A read-ahead of one byte makes the buffer slide every ring's length or so; the stream
    // must not change, so no position, hash head or tree link may go astray on a slide.
    const std::vector<std::vector<uint8_t>> entries = {
        test_data::RepetitiveBytes(180000, 1, {.farReach = 100000}),
        {},
        test_data::RepetitiveBytes(90000, 2, {.farReach = 100000}),
        test_data::RepetitiveBytes(40000, 3, {.farReach = 100000})};
    const std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    std::vector<uint32_t> sizes;
    for (const auto& e : entries) sizes.push_back(static_cast<uint32_t>(e.size()));
    for (int32_t level = kFastestLevel; level <= kBestLevel; ++level) {
        const EncoderOptions options{14, level};
        const std::vector<uint8_t> whole = EncodeStream(spans, options);
        const Streamed sliding = Stream(entries, options, 1);
        ASSERT_TRUE(sliding.ok);
        EXPECT_EQ(sliding.stream, whole) << "level " << level;
        // The buffer holds twice the ring (at most 2^15 here) and the look-ahead, never an
        // entry whole.
        EXPECT_LT(sliding.largestRead, size_t{80000}) << "level " << level;
        const DecodeResult r = DecodeStream(sliding.stream, 14, sizes);
        ASSERT_EQ(r.status, 0) << "level " << level;
        EXPECT_EQ(r.entries, entries) << "level " << level;
    }
}

TEST(StreamEncode, OutputComesInPiecesAndProgressGrowsToTheTotal) {
    const std::vector<std::vector<uint8_t>> entries = {
        test_data::RepetitiveBytes(300000, 4, {.farReach = 100000}),
        test_data::RepetitiveBytes(200000, 5, {.farReach = 100000})};
    const Streamed s = Stream(entries, {16, 1}, 65536);
    ASSERT_TRUE(s.ok);
    EXPECT_GT(s.writes, 2u);
    ASSERT_FALSE(s.progress.empty());
    for (size_t i = 1; i < s.progress.size(); ++i) {
        EXPECT_GE(s.progress[i].first, s.progress[i - 1].first);
        EXPECT_GE(s.progress[i].second, s.progress[i - 1].second);
    }
    EXPECT_EQ(s.progress.front(), (std::pair<size_t, uint64_t>{0, 0}));
    EXPECT_EQ(s.progress.back(), (std::pair<size_t, uint64_t>{2, 500000}));
    // Entry 1 is announced when its coding starts: after all of entry 0.
    const auto second = std::find_if(s.progress.begin(), s.progress.end(),
                                     [](const auto& p) { return p.first == 1; });
    ASSERT_NE(second, s.progress.end());
    EXPECT_EQ(second->second, 300000u);
}

TEST(StreamEncode, AFailedReadOrWriteStopsTheEncoding) {
    const std::vector<uint64_t> sizes = {1000000};
    for (const bool failRead : {true, false}) {
        EncodeStreamIo io;
        io.readAhead = 4096;
        size_t reads = 0;
        size_t writes = 0;
        std::mt19937 rng(7);
        io.read = [&](size_t, uint8_t* buffer, size_t count) {
            for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(rng());
            return !(failRead && ++reads == 3);
        };
        io.write = [&](std::span<const uint8_t>) { return failRead || ++writes < 3; };
        EXPECT_FALSE(EncodeStreamFrom(sizes, {10, 6}, io)) << failRead;
        EXPECT_EQ(failRead ? reads : writes, 3u);
    }
}

}  // namespace
