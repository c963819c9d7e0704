// Encoder and decoder together: arbitrary bytes, split into up to four entries, are encoded at
// the level and with the window that the input chooses, decoded again and compared. Any
// difference, and any failure to decode what the encoder wrote, stops the fuzzer.
//
// Byte 0: the level (1 to 9); byte 1: the table size (its low bits: 0 = the smallest that
// holds the input, else 8 to 16); byte 2: how the rest is split into entries.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codec/decode/engine.h"
#include "codec/encode/encoder.h"
#include "fuzz_collector.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > kMaxInput) return 0;
    EncoderOptions options;
    options.level = 1 + data[0] % 9;
    const int32_t tableChoice = data[1] % 10;
    options.tableSize = tableChoice == 0 ? kAutoTableSize : 7 + tableChoice;
    const uint8_t split = data[2];
    const std::span<const uint8_t> rest(data + 3, size - 3);

    // Up to four entries, cut at points the split byte chooses (empty entries included).
    std::vector<std::span<const uint8_t>> entries;
    const int entryCount = 1 + split % 4;
    size_t at = 0;
    for (int i = 0; i < entryCount; ++i) {
        const size_t left = rest.size() - at;
        const size_t length =
            i == entryCount - 1 ? left : left * static_cast<size_t>((split >> 2) % 8) / 8;
        entries.push_back(rest.subspan(at, length));
        at += length;
    }

    const std::vector<uint8_t> stream = EncodeStream(entries, options);
    Engine engine;
    OpenInputMemory(engine, stream.data(), stream.size());
    InitDecoder(engine, TableSizeFor(entries, options));
    Check(DecoderStatus(engine) == 0);
    for (const std::span<const uint8_t>& entry : entries) {
        Collector collector;
        const OutputTarget target{&collector, &Collector::Write};
        const int32_t result =
            DecodeEntry(engine, &target, static_cast<uint32_t>(entry.size()), ActivityWrite, "F");
        Check(result == 0);
        Check(collector.bytes.size() == entry.size());
        Check(std::equal(entry.begin(), entry.end(), collector.bytes.begin()));
    }
    FreeWindow(engine);
    CloseInput(engine);
    return 0;
}
