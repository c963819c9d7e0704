// Where the decoder's flushes go: a file, memory, a pipe. The layers above give the decoder
// their sink through this alone, without reaching into the engine.
#pragma once

#include <cstdint>

// Where a flushed span goes: a file, memory, or nowhere (an entry that is passed over).
struct OutputTarget {
    void* context = nullptr;
    // Writes count bytes with one call and answers how many were written.
    uint32_t (*write)(void* context, const uint8_t* data, uint32_t count) = nullptr;
};
