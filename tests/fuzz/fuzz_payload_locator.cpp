// The locator of an archive appended to a program file.
#include <cstdint>
#include <span>

#include "frontend/platform/payload_trailer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::PayloadLocation where;
    if (platform::LocatePayload(std::span<const uint8_t>(data, size), &where)) {
        // What is found lies inside the file, in front of the trailer.
        if (where.offset > size || where.size > size - where.offset) __builtin_trap();
        if (where.offset + where.size + platform::kPayloadTrailerSize != size) __builtin_trap();
    }
    return 0;
}
