// The entry loop: progress, flush points, overrun, checksum, cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "codec/encode/encoder.h"
#include "codec/engine_fixture.h"
#include "support/test_data.h"

namespace {

using test_data::PatternBytes;

std::vector<uint8_t> LiteralStream(int32_t tableSize,
                                   const std::vector<std::vector<uint8_t>>& entries) {
    CodedStreamWriter w(tableSize);
    for (const auto& entry : entries) {
        for (uint8_t b : entry) w.Literal(b);
        w.EndEntry(EntryChecksum(entry));
    }
    return w.Finish();
}

TEST(DecodeEntry, EmptyEntryReportsProgressTwiceAndFlushesNothing) {
    const auto stream = LiteralStream(12, {{}});
    HookRecorder hooks;
    TestEngine t(stream, 12);
    MemorySink sink;
    ASSERT_EQ(t.Decode(0, sink), 0);
    ASSERT_EQ(hooks.events.size(), 2u);
    EXPECT_EQ(hooks.events[0].kind, 'P');
    EXPECT_EQ(hooks.events[1].kind, 'P');
    EXPECT_EQ(hooks.Count('A'), 0);
}

TEST(DecodeEntry, FlushesWhenTheUnflushedSpanReachesTheLimitAndAtTheEnd) {
    // Window 4096: a flush inside the loop as soon as 4096 - 259 = 3837 bytes are unflushed,
    // and one at the end for the rest. A span that wraps around the window is written in two.
    struct Case {
        size_t size;
        int flushes;
        std::vector<uint32_t> writes;
    };
    const Case cases[] = {
        {1000, 1, {1000}},                         // only at the end
        {3837, 1, {3837}},                         // exactly the limit: inside the loop
        {3838, 2, {3837, 1}},                      // the limit, then the rest
        {10000, 3, {3837, 259, 3578, 518, 1808}},  // the second and third spans wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto data = PatternBytes(c.size, 1);
        const auto stream = LiteralStream(12, {data});
        HookRecorder hooks;
        TestEngine t(stream, 12);
        MemorySink sink;
        ASSERT_EQ(t.Decode(static_cast<uint32_t>(c.size), sink), 0);
        EXPECT_EQ(sink.bytes, data);
        EXPECT_EQ(hooks.Count('A', ActivityWrite), c.flushes);
        EXPECT_EQ(sink.writeSizes, c.writes);
        EXPECT_EQ(hooks.events.back(), (test_support::Event{'P', static_cast<int32_t>(c.size), "",
                                                            static_cast<int32_t>(c.size)}));
    }
}

TEST(DecodeEntry, MatchPastTheEntrySizeIsBadDataAndUnflushedBytesAreDropped) {
    CodedStreamWriter w(12);
    w.Literal('x');
    w.Match(5, 1);
    w.EndEntry(0);
    const auto stream = w.Finish();
    HookRecorder hooks;
    TestEngine t(stream, 12);
    MemorySink sink;
    EXPECT_EQ(t.Decode(5, sink), StatusBadData);
    EXPECT_EQ(DecoderStatus(t.e), StatusBadData);
    EXPECT_EQ(hooks.Count('S', StatusBadData), 1);
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(DecodeEntry, WrongChecksumIsFoundAlsoForSkippedEntries) {
    const auto data = PatternBytes(300, 1);
    for (const bool skip : {false, true}) {
        CodedStreamWriter w(12);
        for (uint8_t b : data) w.Literal(b);
        w.EndEntry(static_cast<uint16_t>(EntryChecksum(data) ^ 0x0100));
        const auto stream = w.Finish();
        HookRecorder hooks;
        TestEngine t(stream, 12);
        const int32_t result = skip ? DecodeEntry(t.e, nullptr, 300, ActivitySkip, "S") : [&] {
            MemorySink sink;
            return t.Decode(300, sink);
        }();
        EXPECT_EQ(result, StatusChecksumMismatch) << skip;
        EXPECT_EQ(hooks.Count('S', StatusChecksumMismatch), 1);
        EXPECT_EQ(hooks.Count('A', skip ? ActivitySkip : ActivityWrite), 1);
    }
}

TEST(DecodeEntry, NegativeSizeIsBadDataWithoutDecoding) {
    const auto stream = LiteralStream(12, {{}});
    HookRecorder hooks;
    TestEngine t(stream, 12);
    MemorySink sink;
    EXPECT_EQ(t.Decode(0x80000000u, sink), StatusBadData);
    ASSERT_GE(hooks.events.size(), 2u);
    EXPECT_EQ(hooks.events[0].kind, 'P');
    EXPECT_EQ(hooks.events[0].total, INT32_MIN);
    EXPECT_EQ(hooks.events[1].kind, 'S');
    EXPECT_EQ(hooks.events[1].code, StatusBadData);
}

TEST(DecodeEntry, CancellationAtStartMiddleAndEnd) {
    const auto data = PatternBytes(5000, 1);
    const auto stream = LiteralStream(16, {data});
    struct Case {
        int cancelAt;  // progress call index that answers 0
        size_t writtenBytes;
    };
    // Call 0: before the first symbol. Call 1: after 2047 symbols (fresh countdown minus the
    // symbols decoded... the countdown is fresh in a new engine, so at symbol 2048). Call 3:
    // the final report after the checksum.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 5000}}) {
        HookRecorder hooks;
        hooks.cancelAtProgress = c.cancelAt;
        TestEngine t(stream, 16);
        MemorySink sink;
        EXPECT_EQ(t.Decode(5000, sink), StatusCancelled) << c.cancelAt;
        EXPECT_EQ(DecoderStatus(t.e), 0) << c.cancelAt;
        EXPECT_EQ(sink.bytes.size(), c.writtenBytes) << c.cancelAt;
    }
}

TEST(DecodeEntry, ProgressCountdownRunsAcrossEntriesAndWrapsAfterACancel) {
    // 1500 + 1500 literals: the first in-loop report comes at symbol 2048 overall, i.e. after
    // 547 symbols of the second entry.
    const auto a = PatternBytes(1500, 1), b = PatternBytes(1500, 2);
    const auto stream = LiteralStream(16, {a, b});
    HookRecorder hooks;
    TestEngine t(stream, 16);
    t.e.entry.progressCountdown = kProgressInterval;
    MemorySink sa, sb;
    ASSERT_EQ(t.Decode(1500, sa), 0);
    ASSERT_EQ(t.Decode(1500, sb), 0);
    std::vector<int32_t> done;
    for (const auto& e : hooks.events) {
        if (e.kind == 'P') done.push_back(e.code);
    }
    EXPECT_EQ(done, (std::vector<int32_t>{0, 1500, 0, 547, 1500}));

    // A cancel inside the loop leaves the countdown at 0; the next symbol wraps it to 65535,
    // so the next report inside the loop comes only after 65535 more symbols.
    const auto big = PatternBytes(70000, 1);
    const auto stream2 = LiteralStream(16, {big});
    HookRecorder hooks2;
    hooks2.cancelAtProgress = 1;
    TestEngine t2(stream2, 16);
    t2.e.entry.progressCountdown = kProgressInterval;
    MemorySink s1;
    ASSERT_EQ(t2.Decode(70000, s1), StatusCancelled);
    EXPECT_EQ(t2.e.entry.progressCountdown, 0);
    // Go on with the literals still in the stream (70000 - 2047 of them) as a new entry.
    hooks2.events.clear();
    MemorySink s2;
    t2.Decode(66000, s2);  // the checksum is read from the middle of the literals
    std::vector<int32_t> after;
    for (const auto& e : hooks2.events) {
        if (e.kind == 'P') after.push_back(e.code);
    }
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1], 65535);
    EXPECT_TRUE(std::equal(s2.bytes.begin(), s2.bytes.end(), big.begin() + 2047));
}

}  // namespace
