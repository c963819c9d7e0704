// The entry loop: progress, flush points, overrun, checksum, cancellation.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "codec/encoder.h"
#include "engine_fixture.h"

namespace {

// n literal bytes following a simple pattern.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 31 + seed * 17 + (i >> 7)) & 0xFF);
    return v;
}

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

TEST(DecodeEntry, ShortEntryIsFlushedOnceAtTheEnd) {
    const auto data = Pattern(1000);
    const auto stream = LiteralStream(12, {data});
    HookRecorder hooks;
    TestEngine t(stream, 12);
    MemorySink sink;
    ASSERT_EQ(t.Decode(1000, sink), 0);
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(hooks.Count('A', ActivityWrite), 1);
    EXPECT_EQ(hooks.events.back().kind, 'P');
    EXPECT_EQ(hooks.events.back().a, 1000);
}

TEST(DecodeEntry, LongEntryFlushesWhenTheUnflushedSpanReachesTheLimit) {
    // Window 4096: a flush as soon as 4096 - 259 bytes are unflushed, then at the end.
    const auto data = Pattern(10000);
    const auto stream = LiteralStream(12, {data});
    HookRecorder hooks;
    TestEngine t(stream, 12);
    MemorySink sink;
    ASSERT_EQ(t.Decode(10000, sink), 0);
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(hooks.Count('A', ActivityWrite), 3);
    ASSERT_GE(sink.writeSizes.size(), 2u);
    EXPECT_EQ(sink.writeSizes[0], 4096u - 259u);
}

TEST(DecodeEntry, EntryOfExactlyTheFlushLimitFlushesOnceInsideTheLoop) {
    const auto data = Pattern(4096 - 259);
    const auto stream = LiteralStream(12, {data});
    HookRecorder hooks;
    TestEngine t(stream, 12);
    MemorySink sink;
    ASSERT_EQ(t.Decode(static_cast<uint32_t>(data.size()), sink), 0);
    EXPECT_EQ(hooks.Count('A', ActivityWrite), 1);
    EXPECT_EQ(sink.bytes, data);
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
    const auto data = Pattern(300);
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
    EXPECT_EQ(hooks.events[0].b, INT32_MIN);
    EXPECT_EQ(hooks.events[1].kind, 'S');
    EXPECT_EQ(hooks.events[1].a, StatusBadData);
}

TEST(DecodeEntry, CancellationAtStartMiddleAndEnd) {
    const auto data = Pattern(5000);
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
        hooks.cancelAtProgressCall = c.cancelAt;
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
    const auto a = Pattern(1500, 1), b = Pattern(1500, 2);
    const auto stream = LiteralStream(16, {a, b});
    HookRecorder hooks;
    TestEngine t(stream, 16);
    t.e.entry.progressCountdown = kProgressInterval;
    MemorySink sa, sb;
    ASSERT_EQ(t.Decode(1500, sa), 0);
    ASSERT_EQ(t.Decode(1500, sb), 0);
    std::vector<int32_t> done;
    for (const auto& e : hooks.events) {
        if (e.kind == 'P') done.push_back(e.a);
    }
    EXPECT_EQ(done, (std::vector<int32_t>{0, 1500, 0, 547, 1500}));

    // A cancel inside the loop leaves the countdown at 0; the next symbol wraps it.
    const auto big = Pattern(70000);
    const auto stream2 = LiteralStream(16, {big, big});
    HookRecorder hooks2;
    hooks2.cancelAtProgressCall = 1;
    TestEngine t2(stream2, 16);
    t2.e.entry.progressCountdown = kProgressInterval;
    MemorySink s1;
    ASSERT_EQ(t2.Decode(70000, s1), StatusCancelled);
    EXPECT_EQ(t2.e.entry.progressCountdown, 0);
}

}  // namespace
