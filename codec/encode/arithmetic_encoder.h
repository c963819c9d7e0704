// The arithmetic encoder: the mirror of the decoder's 16-bit arithmetic, bit for bit.
//
// The decoder's code value looks 16 bits ahead of its read position, and raw fields are read
// from the same bit stream. So a raw field read after k code shifts and r earlier raw bits sits
// at stream bit 16 + k + r: it goes in front of code bit 16 + k. The encoder therefore writes
// the code bits in order as they settle, and holds each raw field back, tagged with the code
// bit it must precede, until the code bits before it are out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/common/model.h"

class ArithmeticEncoder {
  public:
    // Codes the symbol owning counts [lowCount, highCount) of total.
    void Encode(uint32_t lowCount, uint32_t highCount, uint32_t total);
    // Codes the symbol of this entry of the model and updates the model as the decoder will.
    // Answers whether the update rebuilt (re-sorted) the model.
    bool EncodeEntry(AdaptiveModel& model, int32_t entry);
    // Places count (0 to 32) raw bits, most significant first, where the decoder reads them.
    void EncodeRaw(uint32_t value, int32_t count);
    // Appends the bytes of the stream completed so far to *out; they are not returned again.
    void TakeBytes(std::vector<uint8_t>* out);
    // Settles the interval and returns the rest of the stream (all of it when nothing was
    // taken), padded so that the decoder's register never fetches past its end.
    std::vector<uint8_t> Finish();

  private:
    struct RawField {
        uint64_t beforeCodeBit;
        uint32_t value;
        int32_t count;
    };
    // Writes count (0 to 32) code bits, most significant first, with the raw fields due
    // in between.
    void EmitCode(uint32_t bits, int32_t count);
    void EmitRepeated(uint32_t bit, uint64_t repeat);
    void Put(uint32_t value, int32_t count);

    uint32_t low_ = 0;
    uint32_t high_ = 0xFFFF;
    uint64_t shifts_ = 0;
    uint64_t rawBits_ = 0;
    uint64_t pending_ = 0;       // middle-half shifts whose bit is not settled yet
    uint64_t codeBitsOut_ = 0;   // code bits written so far
    std::vector<RawField> raw_;  // fields waiting for their code bit, from rawHead_ on
    size_t rawHead_ = 0;
    uint64_t accumulator_ = 0;  // bits not yet written as bytes, at the bottom
    int32_t accumulated_ = 0;
    std::vector<uint8_t> bytes_;
    uint64_t taken_ = 0;  // bytes handed out by TakeBytes
};
