// The coded stream writer.
#include <cassert>

#include "codec/common/checksum.h"
#include "codec/common/symbol_alphabet.h"
#include "codec/encode/arithmetic_encoder.h"
#include "codec/encode/encoder.h"

// The writer's models, with the entry that holds each symbol (models re-sort at rebuilds).
struct CodedStreamWriter::State {
    struct Coded {
        AdaptiveModel* model;
        uint32_t first;  // the model's smallest symbol value
        uint8_t entryOf[kMaxModelSymbols];
    };
    ArithmeticEncoder encoder;
    ModelSet models;
    DistanceLimits limits;
    Coded selector, literal[4], length, position[kMatchKindCount];

    void Bind(Coded& coded, AdaptiveModel& model, uint32_t first) {
        coded.model = &model;
        coded.first = first;
        Reindex(coded);
    }
    static void Reindex(Coded& coded) {
        for (int32_t i = 0; i < coded.model->symbolCount; ++i) {
            coded.entryOf[coded.model->symbol[i] - coded.first] = static_cast<uint8_t>(i);
        }
    }
    void Code(Coded& coded, uint32_t symbolValue) {
        if (encoder.EncodeEntry(*coded.model, coded.entryOf[symbolValue - coded.first])) {
            Reindex(coded);
        }
    }
};

CodedStreamWriter::CodedStreamWriter(int32_t tableSize) : state_(std::make_unique<State>()) {
    State& s = *state_;
    InitModels(s.models, tableSize);
    s.limits = DistanceLimitsFor(tableSize);
    s.Bind(s.selector, s.models.selector, 0);
    for (uint32_t k = 0; k < 4; ++k) s.Bind(s.literal[k], s.models.literal[k], 64 * k);
    s.Bind(s.length, s.models.length, 0);
    for (int32_t k = 0; k < kMatchKindCount; ++k) {
        s.Bind(s.position[k], PositionModel(s.models, static_cast<MatchKind>(k)), 0);
    }
}

CodedStreamWriter::~CodedStreamWriter() = default;

void CodedStreamWriter::Literal(uint8_t byte) {
    State& s = *state_;
    s.Code(s.selector, byte >> 6);
    s.Code(s.literal[byte >> 6], byte);
}

void CodedStreamWriter::Match(uint32_t length, uint32_t distance) {
    State& s = *state_;
    assert(length >= kMinMatch && length <= static_cast<uint32_t>(kMaxMatch) && distance >= 1);
    const MatchKind kind = MatchKindOfLength(length);
    assert(distance <= DistanceLimit(s.limits, kind));
    s.Code(s.selector, static_cast<uint32_t>(kMatchKinds[kind].selector));
    if (kind == kMatchLong) {
        const uint32_t value = length - kMatchKinds[kMatchLong].shortest;
        const int slot = LengthSlotOf(value);
        s.Code(s.length, static_cast<uint32_t>(slot));
        s.encoder.EncodeRaw(value - s.models.slots.lengthBase[slot], kLengthExtraBits[slot]);
    }
    const uint32_t value = distance - 1;
    const int slot = PositionSlotOf(value);
    s.Code(s.position[kind], static_cast<uint32_t>(slot));
    s.encoder.EncodeRaw(value - s.models.slots.positionBase[slot], kPositionExtraBits[slot]);
}

void CodedStreamWriter::EndEntry(uint16_t checksum) {
    state_->encoder.EncodeRaw(checksum, 16);
}

void CodedStreamWriter::TakeOutput(std::vector<uint8_t>* out) {
    state_->encoder.TakeBytes(out);
}

std::vector<uint8_t> CodedStreamWriter::Finish() {
    return state_->encoder.Finish();
}

const ModelSet& CodedStreamWriter::Models() const {
    return state_->models;
}

uint16_t EntryChecksum(std::span<const uint8_t> data) {
    return ChecksumSpan(0, data.data(), data.size());
}
