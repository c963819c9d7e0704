#include "codec/arithmetic_encoder.h"

#include <cassert>

namespace {
constexpr uint32_t kHalf = 0x8000;
constexpr uint32_t kQuarter = 0x4000;
constexpr uint64_t kLookAhead = 16;  // bits of the decoder's code value
}  // namespace

void ArithmeticEncoder::SetBit(uint64_t position, uint32_t bit) {
    const uint64_t index = position >> 3;
    if (index >= bytes_.size()) bytes_.resize(index + 1 + bytes_.size() / 2, 0);
    if (bit) bytes_[index] |= static_cast<uint8_t>(0x80u >> (position & 7));
}

void ArithmeticEncoder::EmitCodeBit(uint32_t bit) {
    const uint64_t j = codeBitsOut_++;
    uint64_t position = j;
    if (j >= kLookAhead) {
        // Code bit j enters the decoder at its shift number j - 16.
        assert(j - kLookAhead == firstQueuedShift_ && !rawAtShift_.empty());
        position += rawAtShift_.front();
        rawAtShift_.pop_front();
        ++firstQueuedShift_;
    }
    SetBit(position, bit);
}

void ArithmeticEncoder::Shift() {
    rawAtShift_.push_back(rawBits_);
    ++shifts_;
    low_ = (low_ << 1) & 0xFFFF;
    high_ = ((high_ << 1) | 1) & 0xFFFF;
}

void ArithmeticEncoder::Encode(uint32_t lowCount, uint32_t highCount, uint32_t total) {
    const uint32_t range = high_ - low_ + 1;
    high_ = (low_ + (range * highCount) / total - 1) & 0xFFFF;
    low_ = (low_ + (range * lowCount) / total) & 0xFFFF;
    for (;;) {
        if (high_ < kHalf || low_ >= kHalf) {
            const uint32_t bit = low_ >= kHalf ? 1 : 0;
            EmitCodeBit(bit);
            for (; pending_ > 0; --pending_) EmitCodeBit(bit ^ 1);
        } else if (low_ >= kQuarter && high_ < kHalf + kQuarter) {
            ++pending_;
            low_ -= kQuarter;
            high_ -= kQuarter;
        } else {
            break;
        }
        Shift();
    }
}

void ArithmeticEncoder::EncodeSymbol(AdaptiveModel& model, uint32_t symbolValue) {
    int entry = 0;
    while (entry < model.symbolCount && model.symbol[entry] != symbolValue) ++entry;
    assert(entry < model.symbolCount);
    Encode(model.count[entry + 1], model.count[entry], model.count[0]);
    UpdateModel(model, entry);
}

void ArithmeticEncoder::EncodeRaw(uint32_t value, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i) {
        SetBit(kLookAhead + shifts_ + rawBits_, (value >> i) & 1);
        ++rawBits_;
    }
}

std::vector<uint8_t> ArithmeticEncoder::Finish() {
    // Two more bits pick a quarter that lies inside the final interval, whatever follows.
    ++pending_;
    const uint32_t bit = low_ < kQuarter ? 0 : 1;
    EmitCodeBit(bit);
    for (; pending_ > 0; --pending_) EmitCodeBit(bit ^ 1);
    // The register holds three bytes ahead: after B consumed bits it has fetched
    // 3 + B / 8 bytes, so the stream must be at least that long.
    const uint64_t consumed = shifts_ + rawBits_;
    const uint64_t length = 3 + consumed / 8;
    std::vector<uint8_t> out(std::move(bytes_));
    out.resize(length, 0);
    return out;
}
