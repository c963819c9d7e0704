// The decoder's inner steps over local copies of the bit register, the input cursor and the
// interval. A BitCursor lives on the stack of the decoding loop, so the compiler keeps its
// fields in registers; they are written back (Store) at flush points and callbacks.
#pragma once

#include <cstdint>

#include "archive/input_stream.h"
#include "codec/model.h"

// Interval bounds of the 16-bit coder.
inline constexpr uint32_t kHalf = 0x8000;
inline constexpr uint32_t kQuarter = 0x4000;

struct BitCursor {
    uint32_t reg;           // the bit register (code value in the top half)
    const uint8_t* cursor;  // the input stream's cursor and bytes left
    int32_t left;

    void Store(uint32_t& regOut, const uint8_t*& cursorOut, int32_t& leftOut) const {
        regOut = reg;
        cursorOut = cursor;
        leftOut = left;
    }

    // Puts the next input byte into bits 15..8 and sets the sentinel to 1. The block refill is
    // out of line and sees the stream's own fields, so they are exchanged around it.
    inline void TakeByte(InputStream& in) {
        uint32_t byte;
        if (--left >= 0) {
            byte = *cursor++;
        } else {
            in.cursor = cursor;
            in.bytesLeft = left;
            byte = Refill(in);
            cursor = in.cursor;
            left = in.bytesLeft;
        }
        reg = (reg & 0xFFFF0000u) | (byte << 8) | 1u;
    }

    // One renormalisation shift: the next stream bit enters the code value.
    inline void Shift(InputStream& in) {
        reg <<= 1;
        if ((reg & 0xFFu) == 0) TakeByte(in);
    }

    // count raw bits, most significant first; the code value is not touched.
    inline uint32_t Raw(InputStream& in, int32_t count) {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i) {
            value = (value << 1) | ((reg >> 15) & 1u);
            reg = (reg & 0xFFFF0000u) | ((reg << 1) & 0xFFFFu);
            if ((reg & 0xFFu) == 0) TakeByte(in);
        }
        return value;
    }

    // Narrows [low, high] to the symbol's share and renormalises. When bit 15 of low and high
    // agree it is settled and shifted out; when the interval straddles the middle half, bit 14
    // of low, high and the code value are adjusted so the shift amounts to subtracting 0x4000.
    inline void Narrow(InputStream& in, uint32_t& low, uint32_t& high, uint32_t lowCount,
                       uint32_t highCount, uint32_t total) {
        const uint32_t range = high - low + 1;
        high = (low + (range * highCount) / total - 1) & 0xFFFFu;
        low = (low + (range * lowCount) / total) & 0xFFFFu;
        for (;;) {
            if ((low ^ high) & kHalf) {
                if ((low & kQuarter) == 0 || (high & kQuarter) != 0) break;
                reg ^= kQuarter << 16;
                low &= kQuarter - 1;
                high |= kQuarter;
            }
            Shift(in);
            low = (low << 1) & 0xFFFFu;
            high = ((high << 1) | 1u) & 0xFFFFu;
        }
    }

    // Decodes one symbol with the model: target, then one pass that finds the symbol's entry
    // and adds the increment to every entry before the stop, then the narrowing and rescale.
    inline int32_t Symbol(InputStream& in, uint32_t& low, uint32_t& high, AdaptiveModel& model) {
        uint16_t* count = model.count;
        const uint32_t total = count[0];
        const uint32_t code = reg >> 16;
        const uint32_t range = high - low + 1;
        const uint32_t target = ((code - low + 1) * total - 1) / range;
        count[0] = static_cast<uint16_t>(total + kModelIncrement);
        int32_t j = 1;
        while (count[j] > target) {
            count[j] = static_cast<uint16_t>(count[j] + kModelIncrement);
            ++j;
        }
        const uint32_t highCount = static_cast<uint16_t>(count[j - 1] - kModelIncrement);
        const int32_t symbol = model.symbol[j - 1];
        Narrow(in, low, high, count[j], highCount, total);
        if (count[0] > kModelLimit) RescaleModel(model);
        return symbol;
    }
};
