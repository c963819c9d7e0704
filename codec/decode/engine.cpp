// Set-up of the engine and its reference primitives: the bit register, the arithmetic decoder
// and symbol decoding one call and one bit at a time, step by step as the format defines them.
// The entry loop (decode_entry.cpp) reaches the same results with wider steps over local copies
// of the state (codec/decode/bit_ops.h); tests hold the two against each other.
#include "codec/decode/engine.h"

#include <cstdlib>
#include <cstring>

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void StartInput(Engine& e, ByteSource& source) {
    e.decoder = ArithmeticDecoder{};
    e.input = &source;
    if (source.status == StatusOk) PrimeRegister(e);
}

void OpenInputMemory(Engine& e, const uint8_t* data, size_t size) {
    StartMemorySource(e.memory, data, size);
    StartInput(e, e.memory);
}

void CloseInput(Engine& e) {
    e.input = nullptr;
}

void PrimeRegister(Engine& e) {
    const uint32_t b0 = NextByte(*e.input);
    const uint32_t b1 = NextByte(*e.input);
    const uint32_t b2 = NextByte(*e.input);
    e.reg.value = (b0 << 24) | (b1 << 16) | (b2 << 8) | 1u;
}

namespace {

// The register takes the next input byte into bits 15..8 with the sentinel at 1.
void TakeNextByte(Engine& e) {
    e.reg.value = (e.reg.value & 0xFFFF0000u) | (uint32_t{NextByte(*e.input)} << 8) | 1u;
}

}  // namespace

void ReadBytes(Engine& e, void* destination, int32_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(e.reg.value >> 24);
        e.reg.value <<= 8;
        TakeNextByte(e);
    }
}

uint32_t ReadBits(Engine& e, int32_t count) {
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
        value = (value << 1) | ((e.reg.value >> 15) & 1u);
        e.reg.value = (e.reg.value & 0xFFFF0000u) | ((e.reg.value << 1) & 0xFFFFu);
        if ((e.reg.value & 0xFFu) == 0) TakeNextByte(e);
    }
    return value;
}

void ShiftCode(Engine& e) {
    e.reg.value <<= 1;
    if ((e.reg.value & 0xFFu) == 0) TakeNextByte(e);
}

int16_t DecodeTarget(const Engine& e, uint32_t total) {
    const uint32_t code = e.reg.value >> 16;
    const uint32_t range = uint32_t{e.decoder.high} - e.decoder.low + 1;
    return static_cast<int16_t>(((code - e.decoder.low + 1) * total - 1) / range);
}

void NarrowRange(Engine& e, uint32_t lowCount, uint32_t highCount, uint32_t total) {
    uint32_t low = e.decoder.low;
    uint32_t high = e.decoder.high;
    const uint32_t range = high - low + 1;
    high = (low + (range * highCount) / total - 1) & 0xFFFFu;
    low = (low + (range * lowCount) / total) & 0xFFFFu;
    for (;;) {
        if ((low ^ high) & 0x8000u) {
            // Straddling the middle: only the middle-half case (01.../10...) goes on.
            if ((low & 0x4000u) == 0 || (high & 0x4000u) != 0) break;
            e.reg.value ^= 0x4000u << 16;
            low &= 0x3FFFu;
            high |= 0x4000u;
        }
        ShiftCode(e);
        low = (low << 1) & 0xFFFFu;
        high = ((high << 1) | 1u) & 0xFFFFu;
    }
    e.decoder.low = static_cast<uint16_t>(low);
    e.decoder.high = static_cast<uint16_t>(high);
}

int32_t DecodeSymbol(Engine& e, AdaptiveModel& model) {
    uint16_t* count = model.count;
    const uint32_t total = count[0];
    const uint32_t target = static_cast<uint16_t>(DecodeTarget(e, total));
    int32_t j = 1;
    while (count[j] > target) ++j;
    const uint32_t lowCount = count[j];
    const uint32_t highCount = count[j - 1];
    const int32_t symbol = model.symbol[j - 1];
    NarrowRange(e, lowCount, highCount, total);
    UpdateModel(model, j - 1);
    return symbol;
}

void InitDecoder(Engine& e, int32_t tableSize) {
    e.status = e.input != nullptr ? e.input->status : StatusOk;
    FreeWindow(e);
    const bool usable = tableSize >= 0 && tableSize <= kMaxTableSize;
    InitModels(e.models, usable ? tableSize : kMaxTableSize);
    e.window.size = WindowStorageSize(usable ? tableSize : kMaxTableSize);
    e.window.mask = static_cast<uint32_t>(e.window.size) - 1;
    e.window.writePosition = 0;
    e.entry.flushStart = 0;
    if (!usable) {
        e.status = StatusNoMemory;
        return;
    }
    const auto size = static_cast<size_t>(e.window.size);
    e.window.bytes = static_cast<uint8_t*>(e.windowMemory.allocate ? e.windowMemory.allocate(size)
                                                                   : std::malloc(size));
    if (e.window.bytes == nullptr) {
        e.status = StatusNoMemory;
        return;
    }
    // Cleared, so that no output ever depends on leftover memory.
    std::memset(e.window.bytes, 0, static_cast<size_t>(e.window.size));
}

void FreeWindow(Engine& e) {
    if (e.window.bytes == nullptr) return;
    if (e.windowMemory.release) {
        e.windowMemory.release(e.window.bytes);
    } else {
        std::free(e.window.bytes);
    }
    e.window.bytes = nullptr;
}

void BeginEntry(Engine& e, const OutputTarget* output, uint32_t size, int32_t mode,
                const char* name) {
    EntryDecoder& entry = e.entry;
    entry.checksum = 0;
    entry.mode = mode;
    entry.name = name;
    entry.remaining = static_cast<int32_t>(size);
    entry.output = output;
    entry.flushStart = e.window.writePosition;
    // Wrapping like the 32-bit machine arithmetic it stands for: a size of 2^31 or more is
    // negative and decodes nothing, whatever the threshold.
    entry.flushThreshold = static_cast<int32_t>(size - static_cast<uint32_t>(e.window.size) +
                                                static_cast<uint32_t>(kMaxMatch));
}
