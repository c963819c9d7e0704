#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/engine_fixture.h"

namespace {

uint32_t CodeValue(const Engine& e) {
    return e.reg.value >> 16;
}

// An engine whose register holds the given code value, followed by the given stream bytes.
struct PresetEngine {
    std::vector<uint8_t> data;
    TestEngine t;
    PresetEngine(uint16_t code, std::vector<uint8_t> following) : data(std::move(following)) {
        data.insert(data.begin(), {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
        OpenInputMemory(t.e, data.data(), data.size());
    }
};

TEST(ArithmeticDecoder, TargetAndNarrowingFollowTheWorkedExample) {
    PresetEngine p(0xFF6C, {0b1100'0000, 0, 0});
    Engine& e = p.t.e;
    EXPECT_EQ(DecodeTarget(e, 7), 6);
    NarrowRange(e, 6, 7, 7);
    // high = 0xFFFF, low = 56173 (0xDB6D); two shifts settle the two top bits.
    EXPECT_EQ(e.decoder.low, 0x6DB4);
    EXPECT_EQ(e.decoder.high, 0xFFFF);
    EXPECT_EQ(CodeValue(e), ((0xFF6Cu << 2) & 0xFFFF) | 0b11);
}

TEST(ArithmeticDecoder, MiddleHalfStepSubtractsAQuarter) {
    // Narrowing with the full counts keeps low 0x5000 and high 0xA000 as they are.
    PresetEngine p(0x6000, {0x80, 0, 0});
    Engine& e = p.t.e;
    e.decoder.low = 0x5000;
    e.decoder.high = 0xA000;
    NarrowRange(e, 0, 1, 1);
    EXPECT_EQ(e.decoder.low, 0x2000);
    EXPECT_EQ(e.decoder.high, 0xC001);
    EXPECT_EQ(CodeValue(e), 0x4001u);  // 0x4000 plus the next stream bit, a 1
}

TEST(ArithmeticDecoder, FullIntervalConsumesNoBit) {
    PresetEngine p(0x1234, {0x56, 0x78});
    Engine& e = p.t.e;
    const uint32_t before = e.reg.value;
    NarrowRange(e, 0, 5, 5);
    EXPECT_EQ(e.reg.value, before);
    EXPECT_EQ(e.decoder.low, 0);
    EXPECT_EQ(e.decoder.high, 0xFFFF);
}

TEST(ArithmeticDecoder, RandomInputKeepsCodeInsideIntervalAndTargetsInRange) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    Engine& e = t.e;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t total = 1 + rng() % 3800;
        const int16_t target = DecodeTarget(e, total);
        ASSERT_GE(target, 0);
        ASSERT_LT(static_cast<uint32_t>(target), total);
        uint32_t lowCount = target;
        uint32_t highCount = std::min<uint32_t>(total, lowCount + 1 + rng() % 40);
        NarrowRange(e, lowCount, highCount, total);
        const uint32_t code = CodeValue(e);
        ASSERT_LE(e.decoder.low, code);
        ASSERT_LE(code, e.decoder.high);
        ASSERT_GT(uint32_t{e.decoder.high} - e.decoder.low + 1, 16384u);
    }
}

}  // namespace
