// The golden coded streams in tests/codec/decode/golden/: how each was made
// (make_golden_streams.cpp) and what it must decode to (test_golden_streams.cpp).
#pragma once

#include <cstdint>

struct GoldenStream {
    const char* file;
    int32_t tableSize;
    uint32_t seed;
    // What the stream exercises:
    //   "mixed": three entries of literals and matches of every kind, every length slot and
    //   every position slot of the table size, over a 4 KiB window that wraps and flushes
    //   inside the entries; enough symbols that every model halves and most rebuild.
    //   "far": a 2 MiB window: an entry longer than the window (a cheap periodic run, flushed
    //   inside the loop), then matches reaching every far, middle and near slot.
    const char* kind;
};

inline constexpr GoldenStream kGoldenStreams[] = {
    {"mixed_t12.bin", 12, 1, "mixed"},
    {"far_t21.bin", 21, 2, "far"},
};
