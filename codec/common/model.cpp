#include "codec/common/model.h"

#include <algorithm>
#include <iterator>

namespace {

void ComputeBases(SlotTables& slots) {
    uint32_t base = 0;
    for (int k = 0; k < kLengthSlotCount; ++k) {
        slots.lengthBase[k] = base;
        base += 1u << kLengthExtraBits[k];
    }
    base = 0;
    for (int k = 0; k < kPositionSlotCount; ++k) {
        slots.positionBase[k] = base;
        base += 1u << kPositionExtraBits[k];
    }
}

struct PositionModelSizes {
    int32_t far = 0, near = 0, middle = 0;
};

// Each position model holds the slots whose base lies below the window size and, for the near
// and middle models, below their distance limits.
PositionModelSizes PositionModelSizesFor(const SlotTables& slots, int32_t tableSize) {
    const int64_t windowSize = int64_t{1} << tableSize;
    PositionModelSizes sizes;
    for (int k = 0; k < kPositionSlotCount; ++k) {
        const uint32_t base = slots.positionBase[k];
        if (base >= windowSize) continue;
        sizes.far = k + 1;
        if (base < kNearDistanceLimit) sizes.near = k + 1;
        if (base < kMiddleDistanceLimit) sizes.middle = k + 1;
    }
    return sizes;
}

uint32_t SlotEnd(const SlotTables& slots, int32_t slotCount) {
    const int last = slotCount - 1;
    return slots.positionBase[last] + (1u << kPositionExtraBits[last]);
}

}  // namespace

void ResetModel(AdaptiveModel& model, int32_t symbolCount, int32_t firstSymbol) {
    model.symbolCount = symbolCount;
    model.rebuildCountdown = kFirstRebuildCountdown;
    std::fill(std::begin(model.count), std::end(model.count), uint16_t{0});
    std::fill(std::begin(model.symbol), std::end(model.symbol), uint16_t{0});
    for (int32_t i = 0; i <= symbolCount; ++i) {
        model.count[i] = static_cast<uint16_t>(symbolCount - i);
        if (i < symbolCount) model.symbol[i] = static_cast<uint16_t>(firstSymbol + i);
    }
}

void InitModels(ModelSet& models, int32_t tableSize) {
    ComputeBases(models.slots);
    const PositionModelSizes sizes = PositionModelSizesFor(models.slots, tableSize);
    ResetModel(models.selector, 7, 0);
    for (int k = 0; k < 4; ++k) ResetModel(models.literal[k], 64, 64 * k);
    ResetModel(models.length, kLengthSlotCount, 0);
    ResetModel(models.farPosition, sizes.far, 0);
    ResetModel(models.nearPosition, sizes.near, 0);
    ResetModel(models.middlePosition, sizes.middle, 0);
}

void HalveModel(AdaptiveModel& model) {
    uint16_t* count = model.count;
    for (int32_t i = model.symbolCount - 1; i >= 0; --i) {
        count[i] = static_cast<uint16_t>(count[i] >> 1);
        if (count[i] <= count[i + 1]) count[i] = static_cast<uint16_t>(count[i + 1] + 1);
    }
}

void RebuildModel(AdaptiveModel& model) {
    const int32_t n = model.symbolCount;
    uint16_t* count = model.count;
    uint16_t* symbol = model.symbol;
    // Cumulative counts to halved frequencies; rising i keeps count[i + 1] cumulative.
    for (int32_t i = 0; i < n; ++i) {
        count[i] = static_cast<uint16_t>(static_cast<uint16_t>(count[i] - count[i + 1] + 1) >> 1);
    }
    // This exact exchange sort decides the order of equal frequencies; it is part of the format.
    for (int32_t i = 0; i + 1 < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (count[j] > count[i]) {
                std::swap(count[i], count[j]);
                std::swap(symbol[i], symbol[j]);
            }
        }
    }
    for (int32_t i = n - 1; i >= 0; --i) count[i] = static_cast<uint16_t>(count[i] + count[i + 1]);
}

void RescaleModel(AdaptiveModel& model) {
    if (--model.rebuildCountdown == 0) {
        model.rebuildCountdown = kRebuildCountdown;
        RebuildModel(model);
    } else {
        HalveModel(model);
    }
}

int32_t WindowStorageSize(int32_t tableSize) {
    constexpr int32_t kMinStorageBits = 9;   // 512 bytes: more than two longest matches
    constexpr int32_t kMaxStorageBits = 21;  // 2 MiB: the farthest distance of any slot
    return int32_t{1} << std::clamp(tableSize, kMinStorageBits, kMaxStorageBits);
}

DistanceLimits DistanceLimitsFor(int32_t tableSize) {
    SlotTables slots;
    ComputeBases(slots);
    const PositionModelSizes sizes =
        PositionModelSizesFor(slots, std::min(tableSize, kMaxTableSize));
    return {SlotEnd(slots, sizes.near), SlotEnd(slots, sizes.middle), SlotEnd(slots, sizes.far)};
}
