#include <gtest/gtest.h>

#include <vector>

#include "codec/engine_fixture.h"

namespace {

std::vector<uint16_t> Counts(const AdaptiveModel& m) {
    return std::vector<uint16_t>(m.count, m.count + m.symbolCount + 1);
}

AdaptiveModel MakeModel(std::vector<uint16_t> counts, std::vector<uint16_t> symbols) {
    AdaptiveModel m;
    m.symbolCount = static_cast<int32_t>(symbols.size());
    for (size_t i = 0; i < counts.size(); ++i) m.count[i] = counts[i];
    for (size_t i = 0; i < symbols.size(); ++i) m.symbol[i] = symbols[i];
    return m;
}

TEST(AdaptiveModel, FreshModelMapsTargetToReversedEntryAndAddsWeight) {
    // Code value 0xFF6C gives target 6 of total 7 on the full interval.
    const std::vector<uint8_t> data = {0xFF, 0x6C, 0, 0, 0};
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    InitModels(t.e.models, 20);
    EXPECT_EQ(DecodeSymbol(t.e, t.e.models.selector), 0);
    EXPECT_EQ(Counts(t.e.models.selector), (std::vector<uint16_t>{15, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(AdaptiveModel, LastEntryOfALiteralModelRaisesEveryCount) {
    const std::vector<uint8_t> data = {0x00, 0x00, 0, 0, 0};  // target 0
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    InitModels(t.e.models, 20);
    AdaptiveModel& m = t.e.models.literal[1];
    EXPECT_EQ(DecodeSymbol(t.e, m), 127);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(m.count[i], 64 - i + 8) << i;
    EXPECT_EQ(m.count[64], 0);
}

TEST(AdaptiveModel, HalvingKeepsEveryFrequencyPositive) {
    AdaptiveModel m = MakeModel({3803, 3802, 3801, 0}, {0, 1, 2});
    HalveModel(m);
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{1902, 1901, 1900, 0}));
}

TEST(AdaptiveModel, RebuildUsesTheExactExchangeSort) {
    AdaptiveModel m = MakeModel({3801, 2601, 1401, 0}, {'A', 'B', 'C'});
    RebuildModel(m);
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{1901, 1200, 600, 0}));
    EXPECT_EQ(std::vector<uint16_t>(m.symbol, m.symbol + 3),
              (std::vector<uint16_t>{'C', 'B', 'A'}));
}

TEST(AdaptiveModel, RebuildKeepsEqualFrequenciesInTheirOrder) {
    // The exchange sort moves an entry only in front of a strictly smaller one, so symbols of
    // equal halved frequency keep their order; exchanging equals too would reorder them and
    // change what every later symbol decodes to.
    struct Case {
        const char* name;
        std::vector<uint16_t> counts;
        int updatedEntry;  // -1: RebuildModel itself; else this update reaches the rebuild
        std::vector<uint16_t> rebuilt;
    };
    const Case cases[] = {
        // Frequencies 1200, 1200, 801, halved to 600, 600, 401.
        {"rebuild", {3201, 2001, 801, 0}, -1, {1601, 1001, 401, 0}},
        // At the model's scale: the update makes 3809, 2409, 1009, above the limit, and the
        // fourth rescale rebuilds: frequencies 1400, 1400, 1009, halved to 700, 700, 505.
        {"update", {3801, 2401, 1001, 0}, 2, {1905, 1205, 505, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdaptiveModel m = MakeModel(c.counts, {'A', 'B', 'C'});
        if (c.updatedEntry < 0) {
            RebuildModel(m);
        } else {
            m.rebuildCountdown = 1;
            UpdateModel(m, c.updatedEntry);
            EXPECT_EQ(m.rebuildCountdown, kRebuildCountdown);
        }
        EXPECT_EQ(Counts(m), c.rebuilt);
        EXPECT_EQ(std::vector<uint16_t>(m.symbol, m.symbol + 3),
                  (std::vector<uint16_t>{'A', 'B', 'C'}));
    }
}

TEST(AdaptiveModel, RescaleRhythmIsThreeHalvingsThenRebuildThenEveryFiftieth) {
    // Two symbols; the second one gains weight, so a rebuild moves it to the front.
    AdaptiveModel m = MakeModel({3000, 2990, 0}, {0, 1});
    int rebuilds = 0;
    int rescales = 0;
    for (int i = 0; i < 200000 && rebuilds < 2; ++i) {
        const int32_t countdownBefore = m.rebuildCountdown;
        const int entry = m.symbol[0] == 1 ? 0 : 1;
        UpdateModel(m, entry);
        if (m.rebuildCountdown != countdownBefore) {
            ++rescales;
            if (m.rebuildCountdown == kRebuildCountdown && countdownBefore == 1) {
                ++rebuilds;
                EXPECT_EQ(rescales, rebuilds == 1 ? 4 : 54);
                EXPECT_EQ(m.symbol[0], 1);
            }
        }
    }
    EXPECT_EQ(rebuilds, 2);
}

TEST(AdaptiveModel, TotalOfExactly3800DoesNotRescale) {
    AdaptiveModel m = MakeModel({3792, 1, 0}, {0, 1});
    UpdateModel(m, 0);
    EXPECT_EQ(m.count[0], 3800);
    EXPECT_EQ(m.rebuildCountdown, kFirstRebuildCountdown);
    UpdateModel(m, 0);
    EXPECT_EQ(m.rebuildCountdown, kFirstRebuildCountdown - 1);
}

TEST(AdaptiveModel, SingleSymbolModelConsumesNoBits) {
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78};
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    InitModels(t.e.models, 0);
    AdaptiveModel& m = t.e.models.farPosition;
    ASSERT_EQ(m.symbolCount, 1);
    const uint32_t before = t.e.reg.value;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(DecodeSymbol(t.e, m), 0);
    EXPECT_EQ(t.e.reg.value, before);
    EXPECT_LE(m.count[0], kModelLimit);
}

struct ModelSizes {
    int32_t tableSize, far, near, middle;
};

class ModelSetSizes : public ::testing::TestWithParam<ModelSizes> {};

TEST_P(ModelSetSizes, PositionModelsHoldTheSlotsBelowTheirLimits) {
    const ModelSizes s = GetParam();
    ModelSet models;
    InitModels(models, s.tableSize);
    EXPECT_EQ(models.farPosition.symbolCount, s.far);
    EXPECT_EQ(models.nearPosition.symbolCount, s.near);
    EXPECT_EQ(models.middlePosition.symbolCount, s.middle);
    EXPECT_EQ(models.selector.count[0], 7);
    EXPECT_EQ(models.literal[2].count[0], 64);
    EXPECT_EQ(models.literal[2].symbol[0], 128);
    EXPECT_EQ(models.length.count[0], 27);
    EXPECT_EQ(models.farPosition.rebuildCountdown, 4);
}

INSTANTIATE_TEST_SUITE_P(TableSizes, ModelSetSizes,
                         ::testing::Values(ModelSizes{0, 1, 1, 1}, ModelSizes{1, 2, 2, 2},
                                           ModelSizes{2, 4, 4, 4}, ModelSizes{12, 24, 24, 24},
                                           ModelSizes{13, 26, 24, 26}, ModelSizes{18, 36, 24, 36},
                                           ModelSizes{20, 40, 24, 36}, ModelSizes{21, 42, 24, 36},
                                           ModelSizes{30, 42, 24, 36}));

TEST(SlotTables, BasesAreRunningSumsAndCoverTheTables) {
    ModelSet models;
    InitModels(models, 20);
    EXPECT_EQ(models.slots.lengthBase[26], 254u);  // length 259
    EXPECT_EQ(models.slots.lengthBase[25] + (1u << kLengthExtraBits[25]) + kMinLongMatch - 1, 258u);
    EXPECT_EQ(models.slots.positionBase[23], 3072u);
    EXPECT_EQ(models.slots.positionBase[41], 1572864u);
    const DistanceLimits limits = DistanceLimitsFor(20);
    EXPECT_EQ(limits.near, 4096u);
    EXPECT_EQ(limits.middle, 262144u);
    EXPECT_EQ(limits.far, 1048576u);
    EXPECT_EQ(DistanceLimitsFor(30).far, 2097152u);
    EXPECT_EQ(DistanceLimitsFor(3).far, 8u);
}

TEST(InitDecoder, WindowIsClearedAndOversizedTablesFail) {
    const std::vector<uint8_t> data = {0, 0, 0};
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    InitDecoder(t.e, 20);
    EXPECT_EQ(DecoderStatus(t.e), 0);
    ASSERT_NE(t.e.window.bytes, nullptr);
    EXPECT_EQ(t.e.window.size, 1 << 20);
    for (int i = 0; i < t.e.window.size; i += 4099) ASSERT_EQ(t.e.window.bytes[i], 0);
    InitDecoder(t.e, 31);
    EXPECT_EQ(DecoderStatus(t.e), StatusNoMemory);
    InitDecoder(t.e, 0);
    EXPECT_EQ(DecoderStatus(t.e), 0);
    EXPECT_EQ(t.e.models.farPosition.symbolCount, 1);
}

}  // namespace
