// Literals, matches and the flush, on streams written symbol by symbol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/encode/encoder.h"
#include "codec/engine_fixture.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Window, LiteralsAndOverlappingMatchesRebuildTheData) {
    CodedStreamWriter w(20);
    w.Literal(130);
    w.Literal('A');
    w.Literal('B');
    w.Match(5, 2);    // A B A B A
    w.Match(259, 1);  // 259 more A
    // 130 A B A B A B A, then 259 more A.
    std::vector<uint8_t> expected(8 + 259, 'A');
    expected[0] = 130;
    expected[2] = expected[4] = expected[6] = 'B';
    w.EndEntry(EntryChecksum(expected));
    const auto stream = w.Finish();
    const DecodeResult r = DecodeStream(stream, 20, {static_cast<uint32_t>(expected.size())});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.entries[0], expected);
}

TEST(Window, MatchesWrapAtTheEndOfTheWindowAndReachAWholeWindowBack) {
    // Table size 9: 512 bytes. 500 distinct-ish bytes, then a match that crosses the end of
    // the window, then a match of exactly the window size.
    std::vector<uint8_t> data;
    CodedStreamWriter w(9);
    for (int i = 0; i < 500; ++i) {
        data.push_back(static_cast<uint8_t>(i * 7 + i / 256));
        w.Literal(data.back());
    }
    for (int i = 0; i < 40; ++i) data.push_back(data[data.size() - 300]);
    w.Match(40, 300);
    for (int i = 0; i < 100; ++i) data.push_back(data[data.size() - 512]);
    w.Match(100, 512);
    w.EndEntry(EntryChecksum(data));
    const DecodeResult r = DecodeStream(w.Finish(), 9, {static_cast<uint32_t>(data.size())});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.entries[0], data);
}

TEST(Window, NoExtraBitSlotsGiveDistancesOneToFour) {
    const auto text = Bytes("abcdabcd");
    for (uint32_t distance = 1; distance <= 4; ++distance) {
        CodedStreamWriter w(12);
        std::vector<uint8_t> data(text.begin(), text.begin() + 4);
        for (uint8_t b : data) w.Literal(b);
        for (int i = 0; i < 3; ++i) data.push_back(data[data.size() - distance]);
        w.Match(3, distance);
        w.EndEntry(EntryChecksum(data));
        const DecodeResult r = DecodeStream(w.Finish(), 12, {7});
        ASSERT_EQ(r.status, 0) << distance;
        EXPECT_EQ(r.entries[0], data) << distance;
    }
}

TEST(Checksum, FoldsEachByteThenRotates) {
    EXPECT_EQ(EntryChecksum(Bytes("abc")), 0x0246);
    const std::vector<uint8_t> ff = {0xFF, 0xFF};
    EXPECT_EQ(EntryChecksum(ff), 0x0202);
    EXPECT_EQ(EntryChecksum({}), 0);
}

// An engine whose window holds a prepared span, for the flush alone.
struct FlushFixture {
    TestEngine t;
    std::vector<uint8_t> none = {0, 0, 0};
    FlushFixture(int32_t tableSize, uint32_t flushStart, uint32_t writePosition) {
        t.Open(none, tableSize);
        for (int32_t i = 0; i < t.e.window.size; ++i) t.e.window.bytes[i] = static_cast<uint8_t>(i);
        t.e.entry.flushStart = flushStart;
        t.e.window.writePosition = writePosition;
        t.e.entry.mode = ActivityWrite;
        t.e.entry.name = "F.DAT";
        t.e.entry.remaining = 1000;
        t.e.entry.flushThreshold = 77;
    }
};

TEST(Flush, NothingNewMeansNoActivityAndNoNewThreshold) {
    HookRecorder hooks;
    FlushFixture f(12, 100, 100);
    MemorySink sink;
    OutputTarget target = sink.Target();
    f.t.e.entry.output = &target;
    EXPECT_EQ(FlushWindow(f.t.e), 0);
    EXPECT_TRUE(hooks.events.empty());
    EXPECT_EQ(f.t.e.entry.flushThreshold, 77);
    EXPECT_TRUE(sink.writeSizes.empty());
}

TEST(Flush, WrappedSpanIsWrittenInTwoPiecesAndLargePiecesAreSplit) {
    HookRecorder hooks;
    FlushFixture f(17, 131072 - 10, 61441);  // 10 bytes to the end, then 61441 from 0
    MemorySink sink;
    OutputTarget target = sink.Target();
    f.t.e.entry.output = &target;
    ASSERT_EQ(FlushWindow(f.t.e), 0);
    EXPECT_EQ(sink.writeSizes, (std::vector<uint32_t>{10, 61440, 1}));
    ASSERT_EQ(sink.bytes.size(), 61451u);
    EXPECT_EQ(sink.bytes[0], static_cast<uint8_t>(131072 - 10));
    EXPECT_EQ(sink.bytes[10], 0);
    EXPECT_EQ(hooks.Count('A', ActivityWrite), 1);
    EXPECT_EQ(f.t.e.entry.flushStart, 61441u);
    EXPECT_EQ(f.t.e.entry.flushThreshold, 1000 - 131072 + 259);
    EXPECT_EQ(f.t.e.entry.checksum, EntryChecksum(sink.bytes));
}

TEST(Flush, SpanEndingAtTheWindowEndWritesNoSecondPiece) {
    FlushFixture f(12, 4000, 0);
    MemorySink sink;
    OutputTarget target = sink.Target();
    f.t.e.entry.output = &target;
    ASSERT_EQ(FlushWindow(f.t.e), 0);
    EXPECT_EQ(sink.writeSizes, (std::vector<uint32_t>{96}));
}

TEST(Flush, ShortWriteFailsWithTheEntryNameAndLeavesTheChecksum) {
    HookRecorder hooks;
    FlushFixture f(12, 0, 300);
    MemorySink sink;
    sink.failAtByte = 100;
    OutputTarget target = sink.Target();
    f.t.e.entry.output = &target;
    EXPECT_EQ(FlushWindow(f.t.e), -1);
    EXPECT_EQ(DecoderStatus(f.t.e), StatusWriteFailed);
    ASSERT_EQ(hooks.Count('S', StatusWriteFailed), 1);
    EXPECT_EQ(hooks.events.back().text, "F.DAT");
    EXPECT_EQ(f.t.e.entry.checksum, 0);
    EXPECT_EQ(f.t.e.entry.flushStart, 0u);
}

TEST(Flush, SkippedEntryWritesNothingButStillSumsAndReports) {
    HookRecorder hooks;
    FlushFixture f(12, 0, 3);
    f.t.e.entry.mode = ActivitySkip;
    f.t.e.entry.output = nullptr;
    ASSERT_EQ(FlushWindow(f.t.e), 0);
    EXPECT_EQ(hooks.Count('A', ActivitySkip), 1);
    const std::vector<uint8_t> expected = {0, 1, 2};
    EXPECT_EQ(f.t.e.entry.checksum, EntryChecksum(expected));
}

}  // namespace
