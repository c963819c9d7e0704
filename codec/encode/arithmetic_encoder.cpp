#include "codec/encode/arithmetic_encoder.h"

#include <bit>
#include <cassert>

#include "codec/common/interval.h"

namespace {
constexpr uint64_t kLookAhead = 16;  // bits of the decoder's code value
}  // namespace

void ArithmeticEncoder::Put(uint32_t value, int32_t count) {
    // At most 32 bits at a time; the accumulator keeps fewer than 8 between calls.
    accumulator_ = (accumulator_ << count) | (count == 32 ? value : value & ((1u << count) - 1));
    accumulated_ += count;
    while (accumulated_ >= 8) {
        accumulated_ -= 8;
        bytes_.push_back(static_cast<uint8_t>(accumulator_ >> accumulated_));
    }
}

void ArithmeticEncoder::EmitCode(uint32_t bits, int32_t count) {
    // Raw fields tagged with one of these code bits go in front of it.
    while (rawHead_ < raw_.size() && raw_[rawHead_].beforeCodeBit < codeBitsOut_ + count) {
        const int32_t before = static_cast<int32_t>(raw_[rawHead_].beforeCodeBit - codeBitsOut_);
        if (before > 0) {
            Put(bits >> (count - before), before);
            count -= before;
        }
        bits &= count == 32 ? ~0u : (1u << count) - 1;
        codeBitsOut_ += static_cast<uint64_t>(before);
        Put(raw_[rawHead_].value, raw_[rawHead_].count);
        ++rawHead_;
    }
    if (rawHead_ != 0 && rawHead_ == raw_.size()) {
        raw_.clear();
        rawHead_ = 0;
    }
    Put(bits, count);
    codeBitsOut_ += static_cast<uint64_t>(count);
}

void ArithmeticEncoder::EmitRepeated(uint32_t bit, uint64_t repeat) {
    for (; repeat >= 32; repeat -= 32) EmitCode(bit ? ~0u : 0u, 32);
    if (repeat > 0) EmitCode(bit ? (1u << repeat) - 1 : 0u, static_cast<int32_t>(repeat));
}

// The decoder's narrowing (codec/common/interval.h): the settled bits are written out (the first
// one followed by the pending opposite bits of earlier middle steps); the bits of the middle steps
// stay pending until the next settled bit.
void ArithmeticEncoder::Encode(uint32_t lowCount, uint32_t highCount, uint32_t total) {
    const Renormalisation r = NarrowInterval(low_, high_, lowCount, highCount, total);
    if (r.settled > 0) {
        const uint32_t first = r.settledBits >> (r.settled - 1);
        EmitCode(first, 1);
        if (pending_ > 0) {
            EmitRepeated(first ^ 1, pending_);
            pending_ = 0;
        }
        EmitCode(r.settledBits & ((1u << (r.settled - 1)) - 1), r.settled - 1);
    }
    pending_ += static_cast<uint64_t>(r.middle);
    shifts_ += static_cast<uint64_t>(r.settled + r.middle);
}

bool ArithmeticEncoder::EncodeEntry(AdaptiveModel& model, int32_t entry) {
    Encode(model.count[entry + 1], model.count[entry], model.count[0]);
    const int32_t countdown = model.rebuildCountdown;
    UpdateModel(model, entry);
    return model.rebuildCountdown > countdown;
}

void ArithmeticEncoder::EncodeRaw(uint32_t value, int32_t count) {
    if (count == 0) return;
    // The field follows code bit 16 + shifts - 1 and precedes code bit 16 + shifts.
    raw_.push_back({kLookAhead + shifts_, value, count});
    rawBits_ += static_cast<uint64_t>(count);
}

void ArithmeticEncoder::TakeBytes(std::vector<uint8_t>* out) {
    out->insert(out->end(), bytes_.begin(), bytes_.end());
    taken_ += bytes_.size();
    bytes_.clear();
}

std::vector<uint8_t> ArithmeticEncoder::Finish() {
    // Two more bits pick a quarter that lies inside the final interval, whatever follows.
    const uint32_t bit = low_ < kQuarter ? 0 : 1;
    EmitCode(bit, 1);
    EmitRepeated(bit ^ 1, pending_ + 1);
    pending_ = 0;
    // The decoder's code value holds 16 code bits beyond its last shift; the ones never settled
    // are free, so zeros, and every raw field comes in front of the code bit it was tagged with.
    EmitRepeated(0, kLookAhead + shifts_ - codeBitsOut_);
    for (; rawHead_ < raw_.size(); ++rawHead_) Put(raw_[rawHead_].value, raw_[rawHead_].count);
    if (accumulated_ > 0) Put(0, 8 - accumulated_);
    // The register holds three bytes ahead: after B consumed bits it has fetched 3 + B / 8
    // bytes, so the stream must be at least that long.
    const uint64_t length = 3 + (shifts_ + rawBits_) / 8;
    std::vector<uint8_t> out(std::move(bytes_));
    assert(taken_ + out.size() <= length);
    out.resize(static_cast<size_t>(length - taken_), 0);
    return out;
}
