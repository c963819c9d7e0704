// The fast entry loop (each build of it that runs on this processor, the narrow ones with a 32-bit
// word's arithmetic included) against the plain reference loop of the tests on arbitrary streams:
// both must give the same result, the same output bytes and the same engine state after every
// entry. Any difference stops the fuzzer.
//
// Byte 0: the table size (0 to 16); byte 1: the number of entries (1 to 4); three bytes each
// their sizes; the rest is the coded stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/decode/engine.h"
#include "codec/reference_decoder.h"
#include "fuzz_collector.h"

namespace {

constexpr uint32_t kMaxEntrySize = 1u << 16;

using DecodeFn = int32_t (*)(Engine&, const OutputTarget*, uint32_t, int32_t, const char*);

// What the two loops must agree on after an entry.
struct Outcome {
    int32_t result = 0;
    std::vector<uint8_t> output;
    int32_t status = 0;
    int32_t inputStatus = 0;
    int32_t bytesLeft = 0;
    uint32_t writePosition = 0;
    uint16_t checksum = 0;
    bool operator==(const Outcome&) const = default;
};

std::vector<Outcome> Decode(DecodeFn decode, int32_t tableSize, const std::vector<uint32_t>& sizes,
                            const uint8_t* stream, size_t length) {
    std::vector<Outcome> outcomes;
    Engine engine;
    OpenInputMemory(engine, stream, length);
    InitDecoder(engine, tableSize);
    for (size_t i = 0; i < sizes.size() && DecoderStatus(engine) == 0; ++i) {
        Collector collector;
        const OutputTarget target{&collector, &Collector::Write};
        const bool write = i % 2 == 0;
        Outcome outcome;
        outcome.result = decode(engine, write ? &target : nullptr, sizes[i],
                                write ? ActivityWrite : ActivitySkip, "F");
        outcome.output = std::move(collector.bytes);
        outcome.status = engine.status;
        outcome.inputStatus = engine.input->status;
        outcome.bytesLeft = engine.input->bytesLeft;
        outcome.writePosition = engine.window.writePosition;
        outcome.checksum = engine.entry.checksum;
        outcomes.push_back(std::move(outcome));
        if (outcome.result != 0) break;
    }
    FreeWindow(engine);
    CloseInput(engine);
    return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t tableSize = data[0] % 17;
    const int entryCount = 1 + data[1] % 4;
    size_t at = 2;
    std::vector<uint32_t> sizes;
    for (int i = 0; i < entryCount && at + 3 <= size; ++i, at += 3) {
        sizes.push_back((data[at] | data[at + 1] << 8 | data[at + 2] << 16) % kMaxEntrySize);
    }
    const std::vector<Outcome> plain =
        Decode(ReferenceDecodeEntry, tableSize, sizes, data + at, size - at);
    // Each build of the fast loop that runs on this processor.
    for (DecodingLoop loop : kDecodingLoops) {
        if (!ChooseDecodingLoop(loop)) continue;
        if (Decode(DecodeEntry, tableSize, sizes, data + at, size - at) != plain) std::abort();
    }
    return 0;
}
