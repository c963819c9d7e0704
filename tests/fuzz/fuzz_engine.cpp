// The engine alone on a raw coded stream: byte 0 chooses the table size (0 to 30), byte 1 the
// number of entries, three bytes each their sizes; the rest is the stream. Output goes to a
// memory buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/decode/engine.h"

namespace {

constexpr uint32_t kMaxTotalSize = 8u << 20;

struct RingSink {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    size_t at = 0;
    static uint32_t Write(void* context, const uint8_t* data, uint32_t count) {
        auto* sink = static_cast<RingSink*>(context);
        for (uint32_t i = 0; i < count; ++i) sink->bytes[(sink->at + i) & 0xFFFF] = data[i];
        sink->at += count;
        return count;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t tableSize = data[0] % 31;
    const int entryCount = 1 + data[1] % 4;
    size_t at = 2;
    std::vector<uint32_t> sizes;
    uint32_t total = 0;
    for (int i = 0; i < entryCount && at + 3 <= size; ++i, at += 3) {
        const uint32_t s =
            (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % (kMaxTotalSize / 4);
        sizes.push_back(s);
        total += s;
    }
    if (total > kMaxTotalSize) return 0;

    Engine engine;
    OpenInputMemory(engine, data + at, size - at);
    InitDecoder(engine, tableSize);
    RingSink sink;
    const OutputTarget target{&sink, &RingSink::Write};
    for (size_t i = 0; i < sizes.size() && DecoderStatus(engine) == 0; ++i) {
        const int32_t result = DecodeEntry(engine, i % 2 ? nullptr : &target, sizes[i],
                                           i % 2 ? ActivitySkip : ActivityWrite, "F");
        if (result != 0) break;
    }
    FreeWindow(engine);
    CloseInput(engine);
    return 0;
}
