// The arithmetic encoder: the mirror of the decoder's 16-bit arithmetic, bit for bit.
//
// The decoder's code value looks 16 bits ahead of its read position, and raw fields are read
// from the same bit stream. So a raw field read after k code shifts and r earlier raw bits
// sits at stream bit 16 + k + r, while code bit j (j >= 16) is the one that the decoder's
// shift number j - 16 brings in, at bit j + (raw bits read before that shift). The encoder
// records the raw count at every shift and places each code bit once it is settled.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "codec/model.h"

class ArithmeticEncoder {
  public:
    // Codes the symbol owning counts [lowCount, highCount) of total.
    void Encode(uint32_t lowCount, uint32_t highCount, uint32_t total);
    // Codes the symbol with this value in the model and updates the model as the decoder will.
    void EncodeSymbol(AdaptiveModel& model, uint32_t symbolValue);
    // Places count raw bits (most significant first) where the decoder will read them.
    void EncodeRaw(uint32_t value, int32_t count);
    // Settles the interval and returns the stream, padded so that the decoder's register never
    // fetches past its end.
    std::vector<uint8_t> Finish();

  private:
    void Shift();
    void EmitCodeBit(uint32_t bit);
    void SetBit(uint64_t position, uint32_t bit);

    uint32_t low_ = 0;
    uint32_t high_ = 0xFFFF;
    uint64_t shifts_ = 0;
    uint64_t rawBits_ = 0;
    uint64_t pending_ = 0;      // straddle shifts whose bit is not settled yet
    uint64_t codeBitsOut_ = 0;  // code bits placed so far
    uint64_t firstQueuedShift_ = 0;
    std::deque<uint64_t> rawAtShift_;  // raw bits before each shift not yet matched to a bit
    std::vector<uint8_t> bytes_;
};
