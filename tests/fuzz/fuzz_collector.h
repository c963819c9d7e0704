// An output target's write callback that keeps every byte in memory, for the fuzz targets that
// compare what two decodes produced.
#pragma once

#include <cstdint>
#include <vector>

struct Collector {
    std::vector<uint8_t> bytes;
    static uint32_t Write(void* context, const uint8_t* data, uint32_t count) {
        auto* collector = static_cast<Collector*>(context);
        collector->bytes.insert(collector->bytes.end(), data, data + count);
        return count;
    }
};
