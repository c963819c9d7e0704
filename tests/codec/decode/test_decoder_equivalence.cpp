// The fast entry loop, each build of it that runs on this processor (the narrow ones with a
// 32-bit word's arithmetic included), against the step-by-step one: on valid streams and on
// arbitrary bytes, from memory and from files read block by block, both must leave the same bytes,
// statuses, notifications (block reads included, in the same order) and engine state after every
// entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec/decoding_loops.h"
#include "codec/encode/encoder.h"
#include "codec/engine_fixture.h"
#include "codec/reference_decoder.h"
#include "input/input_stream.h"
#include "support/test_data.h"
#include "support/test_support.h"

namespace {

using DecodeFn = int32_t (*)(Engine&, const OutputTarget*, uint32_t, int32_t, const char*);

struct Scenario {
    std::vector<uint8_t> stream;
    int32_t tableSize = 20;
    std::vector<uint32_t> sizes;
    std::string path;           // read from this file when set, else from memory
    int cancelAtProgress = -1;  // the progress call that answers 0
    size_t failWritesAt = SIZE_MAX;
};

// Everything that the two loops must agree on after an entry.
struct Snapshot {
    int32_t result = 0;
    std::vector<uint8_t> output;
    std::vector<test_support::Event> events;
    uint32_t reg = 0;
    uint16_t low = 0, high = 0;
    ptrdiff_t cursor = 0;  // from the start of the buffer or of the memory
    int32_t bytesLeft = 0, inputStatus = 0, status = 0;
    uint32_t writePosition = 0, flushStart = 0;
    int32_t remaining = 0, flushThreshold = 0;
    uint16_t checksum = 0, countdown = 0;
    std::vector<uint16_t> models;
    std::vector<uint8_t> window;
};

void AppendModel(std::vector<uint16_t>& out, const AdaptiveModel& m) {
    out.push_back(static_cast<uint16_t>(m.symbolCount));
    out.push_back(static_cast<uint16_t>(m.rebuildCountdown));
    out.insert(out.end(), m.count, m.count + kModelCountCapacity);
    out.insert(out.end(), m.symbol, m.symbol + m.symbolCount);
}

// "what n" (GCC 12 warns wrongly about chains of std::string additions at -O3).
std::string Label(const char* what, long long n, const char* what2 = "", long long n2 = -1) {
    char text[96];
    if (n2 < 0) {
        std::snprintf(text, sizeof text, "%s %lld", what, n);
    } else {
        std::snprintf(text, sizeof text, "%s %lld %s %lld", what, n, what2, n2);
    }
    return text;
}

std::vector<Snapshot> Run(const Scenario& s, DecodeFn decode) {
    std::vector<Snapshot> snapshots;
    HookRecorder hooks;
    hooks.cancelAtProgress = s.cancelAtProgress;
    Engine e;
    InputStream files;
    if (s.path.empty()) {
        OpenInputMemory(e, s.stream.data(), s.stream.size());
    } else {
        StreamOpen(files, s.path.c_str());
        StartInput(e, files);
    }
    InitDecoder(e, s.tableSize);
    const uint8_t* origin = s.path.empty() ? s.stream.data() : files.buffer;
    for (uint32_t size : s.sizes) {
        MemorySink sink;
        sink.failAtByte = s.failWritesAt;
        OutputTarget target = sink.Target();
        hooks.events.clear();
        Snapshot snap;
        snap.result = decode(e, &target, size, ActivityWrite, "entry");
        snap.output = sink.bytes;
        snap.events = hooks.events;
        snap.reg = e.reg.value;
        snap.low = e.decoder.low;
        snap.high = e.decoder.high;
        snap.cursor = e.input->cursor - origin;
        snap.bytesLeft = e.input->bytesLeft;
        snap.inputStatus = e.input->status;
        snap.status = e.status;
        snap.writePosition = e.window.writePosition;
        snap.flushStart = e.entry.flushStart;
        snap.remaining = e.entry.remaining;
        snap.flushThreshold = e.entry.flushThreshold;
        snap.checksum = e.entry.checksum;
        snap.countdown = e.entry.progressCountdown;
        const ModelSet& m = e.models;
        for (const AdaptiveModel* model :
             {&m.selector, &m.literal[0], &m.literal[1], &m.literal[2], &m.literal[3], &m.length,
              &m.farPosition, &m.nearPosition, &m.middlePosition}) {
            AppendModel(snap.models, *model);
        }
        snap.window.assign(e.window.bytes, e.window.bytes + e.window.size);
        snapshots.push_back(std::move(snap));
    }
    FreeWindow(e);
    CloseInput(e);
    StreamClose(files);
    return snapshots;
}

void ExpectSameSnapshots(const std::vector<Snapshot>& fast, const std::vector<Snapshot>& reference,
                         const std::string& label) {
    ASSERT_EQ(fast.size(), reference.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        const Snapshot& a = fast[i];
        const Snapshot& b = reference[i];
        SCOPED_TRACE(label);
        SCOPED_TRACE(Label("entry", static_cast<long long>(i)));
        ASSERT_EQ(a.result, b.result);
        ASSERT_EQ(a.output, b.output);
        ASSERT_EQ(a.events.size(), b.events.size());
        for (size_t k = 0; k < a.events.size(); ++k) {
            EXPECT_EQ(a.events[k].kind, b.events[k].kind) << "event " << k;
            EXPECT_EQ(a.events[k].code, b.events[k].code) << "event " << k;
            EXPECT_EQ(a.events[k].total, b.events[k].total) << "event " << k;
        }
        EXPECT_EQ(a.reg, b.reg);
        EXPECT_EQ(a.low, b.low);
        EXPECT_EQ(a.high, b.high);
        EXPECT_EQ(a.cursor, b.cursor);
        EXPECT_EQ(a.bytesLeft, b.bytesLeft);
        EXPECT_EQ(a.inputStatus, b.inputStatus);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.writePosition, b.writePosition);
        EXPECT_EQ(a.flushStart, b.flushStart);
        EXPECT_EQ(a.remaining, b.remaining);
        EXPECT_EQ(a.flushThreshold, b.flushThreshold);
        EXPECT_EQ(a.checksum, b.checksum);
        EXPECT_EQ(a.countdown, b.countdown);
        EXPECT_EQ(a.models, b.models);
        ASSERT_EQ(a.window, b.window);
    }
}

// Every build of the fast loop that runs on this processor; DecodeEntry's own choice again after.
void ExpectSameAsReference(const Scenario& s, const std::string& label) {
    const auto reference = Run(s, &ReferenceDecodeEntry);
    RestoreDecodingLoop restore;
    for (DecodingLoop loop : AvailableDecodingLoops()) {
        ASSERT_TRUE(ChooseDecodingLoop(loop));
        SCOPED_TRACE(DecodingLoopName(loop));
        ExpectSameSnapshots(Run(s, &DecodeEntry), reference, label);
    }
}

// Text-like bytes with near and far repeats and some literals of every value: streams with every
// kind of symbol.
constexpr test_data::Repeats kMixed = {
    .nearReach = 300, .farReach = 70000, .someWideLiterals = true};

Scenario ValidStream(std::mt19937& rng, int32_t tableSize, int32_t level) {
    std::vector<std::vector<uint8_t>> entries;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k)
        entries.push_back(test_data::RepetitiveBytes(rng() % 40000, rng, kMixed));
    std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    Scenario s;
    s.stream = EncodeStream(spans, {tableSize, level});
    s.tableSize = tableSize;
    for (const auto& e : entries) s.sizes.push_back(static_cast<uint32_t>(e.size()));
    return s;
}

TEST(DecoderEquivalence, LoopChoice) {
    RestoreDecodingLoop restore;
    EXPECT_TRUE(DecodingLoopAvailable(LoopBaseline));
    // The default is the target's word, extended where the processor allows.
    EXPECT_EQ(DefaultDecodingLoop(),
              DecodingLoopAvailable(LoopExtended) ? LoopExtended : LoopBaseline);
    // A loop can be chosen exactly where it runs; elsewhere the choice stays put.
    for (DecodingLoop loop : kDecodingLoops) {
        EXPECT_EQ(ChooseDecodingLoop(loop), DecodingLoopAvailable(loop)) << DecodingLoopName(loop);
    }
    // The 32-bit word's arithmetic runs in every build: a 32-bit target's own loops have it,
    // a wider target builds the narrow ones.
    EXPECT_EQ(DecodingLoopAvailable(LoopNarrowBaseline), sizeof(void*) > 4);
    EXPECT_EQ(DecodingLoopAvailable(LoopNarrowExtended),
              DecodingLoopAvailable(LoopNarrowBaseline) && DecodingLoopAvailable(LoopExtended));
    for (DecodingLoop loop : AvailableDecodingLoops()) {
        std::printf("%s runs on this processor\n", DecodingLoopName(loop));
    }
}

TEST(DecoderEquivalence, ValidStreamsFromMemory) {
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        const int32_t tableSize = static_cast<int32_t>(rng() % 22);
        const int32_t level = kFastestLevel + static_cast<int32_t>(rng() % kLevelCount);
        ExpectSameAsReference(ValidStream(rng, tableSize, level),
                              Label("table size", tableSize, "level", level));
    }
}

TEST(DecoderEquivalence, ArbitraryBytesAtEveryTableSize) {
    // Mostly wrong symbols: overruns, checksum failures and reads past the end of the input,
    // after which the stream delivers zeros and the flush points see the input status.
    std::mt19937 rng(11);
    for (int32_t tableSize = 0; tableSize <= 22; ++tableSize) {
        Scenario s;
        s.stream = test_data::RandomBytes(200 + rng() % 30000, rng);
        s.tableSize = tableSize;
        for (int k = 0; k < 6; ++k) s.sizes.push_back(rng() % 3 == 0 ? rng() % 20 : rng() % 90000);
        ExpectSameAsReference(s, Label("table size", tableSize));
    }
}

TEST(DecoderEquivalence, FilesReadBlockByBlock) {
    // Larger than several input blocks, so that refills fall between and inside symbols, and
    // their notifications must come at the same moments.
    test_support::TempDir dir;
    std::mt19937 rng(13);
    for (int round = 0; round < 4; ++round) {
        Scenario s = round % 2 == 0 ? ValidStream(rng, 16, 6) : Scenario{};
        if (round % 2 == 1) {
            s.stream = test_data::RandomBytes(70000 + rng() % 10000, rng);
            s.tableSize = 12 + round;
            s.sizes = {300000, 5, 120000, 0, 70000};
        } else {
            for (int k = 0; k < 3; ++k) s.stream.push_back(static_cast<uint8_t>(rng()));
            s.sizes.push_back(100);  // an entry of garbage after the valid ones
        }
        s.path = dir / Label("stream", round);
        ASSERT_TRUE(test_support::WriteBytes(s.path, s.stream));
        ExpectSameAsReference(s, Label("round", round));
    }
}

TEST(DecoderEquivalence, CancellationsAndShortWrites) {
    std::mt19937 rng(17);
    Scenario base = ValidStream(rng, 12, 9);
    base.sizes.push_back(5000);  // and one entry past the end
    for (int cancelAt : {0, 1, 2, 5, 9}) {
        Scenario s = base;
        s.cancelAtProgress = cancelAt;
        ExpectSameAsReference(s, Label("cancel at", cancelAt));
    }
    for (size_t failAt : {size_t{0}, size_t{1000}, size_t{5000}}) {
        Scenario s = base;
        s.failWritesAt = failAt;
        ExpectSameAsReference(s, Label("writes fail at", static_cast<long long>(failAt)));
    }
}

}  // namespace
