// The coded stream writer and the LZ77 parse over whole entries.
#include <algorithm>
#include <cassert>

#include "codec/arithmetic_encoder.h"
#include "codec/encoder.h"
#include "codec/engine.h"
#include "codec/match_finder.h"

namespace {

// Slot of a position value (distance - 1): slots 0 to 3 hold 0 to 3; from there each power of
// two [2^m, 2^(m+1)) is split into two slots of m - 1 extra bits.
int PositionSlotOf(uint32_t value) {
    if (value < 4) return static_cast<int>(value);
    int m = 31;
    while (((value >> m) & 1) == 0) --m;
    return 2 * m + static_cast<int>((value >> (m - 1)) & 1);
}

int LengthSlotOf(const SlotTables& slots, uint32_t value) {
    int slot = kLengthSlotCount - 1;
    while (slots.lengthBase[slot] > value) --slot;
    return slot;
}

struct LevelSettings {
    int chainDepth;
    uint32_t niceLength;
    bool lazy;
};

LevelSettings SettingsFor(int level) {
    static constexpr LevelSettings kLevels[] = {
        {4, 16, false},   {8, 32, false},   {16, 48, true},    {32, 64, true},    {64, 96, true},
        {128, 128, true}, {256, 192, true}, {1024, 259, true}, {4096, 259, true},
    };
    return kLevels[std::clamp(level, 1, 9) - 1];
}

}  // namespace

struct CodedStreamWriter::State {
    ArithmeticEncoder encoder;
    ModelSet models;
    DistanceLimits limits;
};

CodedStreamWriter::CodedStreamWriter(int32_t tableSize) : state_(std::make_unique<State>()) {
    InitModels(state_->models, tableSize);
    state_->limits = DistanceLimitsFor(tableSize);
}

CodedStreamWriter::~CodedStreamWriter() = default;

void CodedStreamWriter::Literal(uint8_t byte) {
    State& s = *state_;
    s.encoder.EncodeSymbol(s.models.selector, byte >> 6);
    s.encoder.EncodeSymbol(s.models.literal[byte >> 6], byte);
}

void CodedStreamWriter::Match(uint32_t length, uint32_t distance) {
    State& s = *state_;
    assert(length >= 3 && length <= static_cast<uint32_t>(kMaxMatch) && distance >= 1);
    AdaptiveModel* positionModel;
    if (length == 3) {
        assert(distance <= s.limits.near);
        s.encoder.EncodeSymbol(s.models.selector, kSelectorMatch3);
        positionModel = &s.models.nearPosition;
    } else if (length == 4) {
        assert(distance <= s.limits.middle);
        s.encoder.EncodeSymbol(s.models.selector, kSelectorMatch4);
        positionModel = &s.models.middlePosition;
    } else {
        assert(distance <= s.limits.far);
        s.encoder.EncodeSymbol(s.models.selector, kSelectorLongMatch);
        const uint32_t value = length - kMinLongMatch;
        const int slot = LengthSlotOf(s.models.slots, value);
        s.encoder.EncodeSymbol(s.models.length, static_cast<uint32_t>(slot));
        s.encoder.EncodeRaw(value - s.models.slots.lengthBase[slot], kLengthExtraBits[slot]);
        positionModel = &s.models.farPosition;
    }
    const uint32_t value = distance - 1;
    const int slot = PositionSlotOf(value);
    s.encoder.EncodeSymbol(*positionModel, static_cast<uint32_t>(slot));
    s.encoder.EncodeRaw(value - s.models.slots.positionBase[slot], kPositionExtraBits[slot]);
}

void CodedStreamWriter::EndEntry(uint16_t checksum) {
    state_->encoder.EncodeRaw(checksum, 16);
}

std::vector<uint8_t> CodedStreamWriter::Finish() {
    return state_->encoder.Finish();
}

uint16_t EntryChecksum(std::span<const uint8_t> data) {
    uint16_t checksum = 0;
    for (uint8_t byte : data) checksum = ChecksumStep(checksum, byte);
    return checksum;
}

std::vector<uint8_t> EncodeStream(const std::vector<std::span<const uint8_t>>& entries,
                                  const EncoderOptions& options) {
    // The stream is solid: parse everything as one sequence, matches never crossing the end
    // of their own entry but free to reach back into earlier ones.
    std::vector<uint8_t> all;
    size_t total = 0;
    for (const auto& entry : entries) total += entry.size();
    all.reserve(total);
    for (const auto& entry : entries) all.insert(all.end(), entry.begin(), entry.end());

    const LevelSettings settings = SettingsFor(options.level);
    CodedStreamWriter writer(options.tableSize);
    MatchFinder finder(all.data(), all.size(), DistanceLimitsFor(options.tableSize),
                       settings.chainDepth, settings.niceLength);
    size_t start = 0;
    for (const auto& entry : entries) {
        const size_t end = start + entry.size();
        size_t p = start;
        while (p < end) {
            MatchCandidate match =
                finder.Find(p, static_cast<uint32_t>(std::min<size_t>(end - p, kMaxMatch)));
            if (match.length >= 3 && settings.lazy && p + 1 < end) {
                finder.Insert(p);
                const MatchCandidate next = finder.Find(
                    p + 1, static_cast<uint32_t>(std::min<size_t>(end - p - 1, kMaxMatch)));
                if (next.length > match.length) {
                    writer.Literal(all[p]);
                    ++p;
                    continue;
                }
                writer.Match(match.length, match.distance);
                for (size_t q = p + 1; q < p + match.length; ++q) finder.Insert(q);
                p += match.length;
                continue;
            }
            if (match.length >= 3) {
                writer.Match(match.length, match.distance);
                for (size_t q = p; q < p + match.length; ++q) finder.Insert(q);
                p += match.length;
            } else {
                writer.Literal(all[p]);
                finder.Insert(p);
                ++p;
            }
        }
        writer.EndEntry(EntryChecksum(entry));
        start = end;
    }
    return writer.Finish();
}
