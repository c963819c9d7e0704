// Set-up of the engine and its reference primitives: the bit register, the arithmetic decoder
// and symbol decoding one call at a time. The entry loop (decode_entry.cpp) carries the same
// steps in line over local copies of the state.
#include "codec/engine.h"

#include <cstring>

#include "codec/bit_ops.h"

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void OpenInput(Engine& e, const char* path) {
    e.decoder = ArithmeticDecoder{};
    StreamOpen(e.input, path);
    if (e.input.status == StatusOk) PrimeRegister(e);
}

void OpenInputMemory(Engine& e, const uint8_t* data, size_t size) {
    e.decoder = ArithmeticDecoder{};
    StreamOpenMemory(e.input, data, size);
    if (e.input.status == StatusOk) PrimeRegister(e);
}

void CloseInput(Engine& e) {
    StreamClose(e.input);
}

void PrimeRegister(Engine& e) {
    const uint32_t b0 = NextByte(e.input);
    const uint32_t b1 = NextByte(e.input);
    const uint32_t b2 = NextByte(e.input);
    e.reg.value = (b0 << 24) | (b1 << 16) | (b2 << 8) | 1u;
}

void ReadBytes(Engine& e, void* destination, int32_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(e.reg.value >> 24);
        e.reg.value = (e.reg.value << 8) & 0xFFFF0000u;
        e.reg.value |= (uint32_t{NextByte(e.input)} << 8) | 1u;
    }
}

uint32_t ReadBits(Engine& e, int32_t count) {
    BitCursor bits{e.reg.value, e.input.cursor, e.input.bytesLeft};
    const uint32_t value = bits.Raw(e.input, count);
    bits.Store(e.reg.value, e.input.cursor, e.input.bytesLeft);
    return value;
}

void ShiftCode(Engine& e) {
    BitCursor bits{e.reg.value, e.input.cursor, e.input.bytesLeft};
    bits.Shift(e.input);
    bits.Store(e.reg.value, e.input.cursor, e.input.bytesLeft);
}

int16_t DecodeTarget(const Engine& e, uint32_t total) {
    const uint32_t code = e.reg.value >> 16;
    const uint32_t range = uint32_t{e.decoder.high} - e.decoder.low + 1;
    return static_cast<int16_t>(((code - e.decoder.low + 1) * total - 1) / range);
}

void NarrowRange(Engine& e, uint32_t lowCount, uint32_t highCount, uint32_t total) {
    BitCursor bits{e.reg.value, e.input.cursor, e.input.bytesLeft};
    uint32_t low = e.decoder.low;
    uint32_t high = e.decoder.high;
    bits.Narrow(e.input, low, high, lowCount, highCount, total);
    e.decoder.low = static_cast<uint16_t>(low);
    e.decoder.high = static_cast<uint16_t>(high);
    bits.Store(e.reg.value, e.input.cursor, e.input.bytesLeft);
}

int32_t DecodeSymbol(Engine& e, AdaptiveModel& model) {
    BitCursor bits{e.reg.value, e.input.cursor, e.input.bytesLeft};
    uint32_t low = e.decoder.low;
    uint32_t high = e.decoder.high;
    const int32_t symbol = bits.Symbol(e.input, low, high, model);
    e.decoder.low = static_cast<uint16_t>(low);
    e.decoder.high = static_cast<uint16_t>(high);
    bits.Store(e.reg.value, e.input.cursor, e.input.bytesLeft);
    return symbol;
}

void InitDecoder(Engine& e, int32_t tableSize) {
    e.status = e.input.status;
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
    e.window.bytes =
        static_cast<uint8_t*>(platform::AllocateWindow(static_cast<size_t>(e.window.size)));
    if (e.window.bytes == nullptr) {
        e.status = StatusNoMemory;
        return;
    }
    // Cleared, so that no output ever depends on leftover memory.
    std::memset(e.window.bytes, 0, static_cast<size_t>(e.window.size));
}

void FreeWindow(Engine& e) {
    if (e.window.bytes != nullptr) platform::FreeWindow(e.window.bytes);
    e.window.bytes = nullptr;
}
