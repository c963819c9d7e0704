// Adaptive frequency models and slot tables: the part of the format that the decoder and the
// encoder share, so that the two can never drift apart.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr int kMaxModelSymbols = 64;
inline constexpr uint16_t kModelIncrement = 8;  // weight added per coded symbol
inline constexpr uint16_t kModelLimit = 3800;   // a total above this rescales the model
inline constexpr int32_t kFirstRebuildCountdown = 4;
inline constexpr int32_t kRebuildCountdown = 50;

// Room for the counts: the symbols, the terminator, and zeros up to a whole block of the
// search's widest step (8 entries) past the terminator. Entries after the terminator are always 0.
inline constexpr int kModelCountCapacity = 80;

// count[i] is cumulative: entry i's symbol owns counts [count[i+1], count[i]). count[n] is the
// terminator's 0 and count[0] the total. Counts and symbols are kept in separate arrays so the
// search walks contiguous, aligned counts.
struct AdaptiveModel {
    alignas(16) uint16_t count[kModelCountCapacity] = {};
    uint16_t symbol[kMaxModelSymbols + 1] = {};
    int32_t symbolCount = 0;
    int32_t rebuildCountdown = kFirstRebuildCountdown;
};

inline constexpr int kLengthSlotCount = 27;
inline constexpr int kPositionSlotCount = 42;
inline constexpr int kMinLongMatch = 5;
inline constexpr int kMaxMatch = 259;
inline constexpr uint32_t kNearDistanceLimit = 4096;      // bases of the near model below this
inline constexpr uint32_t kMiddleDistanceLimit = 262144;  // bases of the middle model below this
inline constexpr int32_t kMaxTableSize = 30;

// Extra raw bits of each slot; the bases are their running sums of 2^extra.
inline constexpr uint8_t kLengthExtraBits[kLengthSlotCount] = {
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint8_t kPositionExtraBits[kPositionSlotCount] = {
    0, 0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,
    9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19};

// The position slot of a distance - 1: slots 0 to 3 hold 0 to 3; from there each power of two
// [2^m, 2^(m+1)) is split into two slots of m - 1 extra bits.
inline int PositionSlotOf(uint32_t value) {
    if (value < 4) return static_cast<int>(value);
    const int m = 31 - std::countl_zero(value);
    return 2 * m + static_cast<int>((value >> (m - 1)) & 1);
}

// The length slot of a long match's length - 5 (0 to 254).
struct LengthSlotTable {
    uint8_t slot[kMaxMatch - kMinLongMatch + 1];
    constexpr LengthSlotTable() : slot{} {
        uint32_t base = 0;
        for (int k = 0; k < kLengthSlotCount; ++k) {
            for (uint32_t v = base; v < base + (1u << kLengthExtraBits[k]) && v < 255; ++v) {
                slot[v] = static_cast<uint8_t>(k);
            }
            base += 1u << kLengthExtraBits[k];
        }
    }
};
inline constexpr LengthSlotTable kLengthSlots{};
inline int LengthSlotOf(uint32_t value) {
    return kLengthSlots.slot[value];
}

struct SlotTables {
    uint32_t lengthBase[kLengthSlotCount];
    uint32_t positionBase[kPositionSlotCount];
};

struct ModelSet {
    AdaptiveModel selector;
    AdaptiveModel literal[4];
    AdaptiveModel length;
    AdaptiveModel farPosition;
    AdaptiveModel nearPosition;
    AdaptiveModel middlePosition;
    SlotTables slots;
};

// Selector symbols.
inline constexpr int kSelectorMatch3 = 4;
inline constexpr int kSelectorMatch4 = 5;
inline constexpr int kSelectorLongMatch = 6;

// Sets every model to its initial contents for a table size (0 to 30) and computes the slot
// bases: symbols in ascending order, each with frequency 1, rebuild countdown 4.
void InitModels(ModelSet& models, int32_t tableSize);

// Sets one model to n symbols first, first + 1, ... with frequency 1 each.
void ResetModel(AdaptiveModel& model, int32_t symbolCount, int32_t firstSymbol);

// After the counts of entries 0..j have grown: halves or rebuilds the model when its total
// passed the limit. Called by the decoder and the encoder alike.
void RescaleModel(AdaptiveModel& model);
void HalveModel(AdaptiveModel& model);
void RebuildModel(AdaptiveModel& model);

// Adds the increment to entries 0..entry and rescales if needed: the update after coding the
// symbol of that entry.
inline void UpdateModel(AdaptiveModel& model, int entry) {
    for (int i = 0; i <= entry; ++i)
        model.count[i] = static_cast<uint16_t>(model.count[i] + kModelIncrement);
    if (model.count[0] > kModelLimit) RescaleModel(model);
}

// Bytes of window storage for a table size: 2^t, but at least 512 so that the flush rule
// (flush when the unflushed bytes reach storage - 259) can never let a longest match overrun
// unflushed bytes, and at most 2 MiB, the farthest any match can reach.
int32_t WindowStorageSize(int32_t tableSize);

// The largest distance each match kind can express for a table size.
struct DistanceLimits {
    uint32_t near;    // length-3 matches
    uint32_t middle;  // length-4 matches
    uint32_t far;     // lengths 5 to 259
};
DistanceLimits DistanceLimitsFor(int32_t tableSize);
