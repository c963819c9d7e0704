// A source of bytes for the decoder: the current block, handed out one byte at a time, and a
// refill function that supplies the next block when this one is used up.
//
// The decoding loop copies the cursor and the count into locals and gives them back before it
// calls RefillByte, so that a byte fetch costs no call and no indirection; only the end of a
// block goes through the function pointer. After a failure the source keeps its status and
// delivers only zero bytes; the layers above notice the status at their next test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/common/status.h"

struct ByteSource;

// Makes the next block current (cursor on its first byte, bytesLeft its length, at least 1) and
// answers true; or answers false when there is no further block. A failure sets the status and
// tells OnStatus; a source that has simply been closed answers false and keeps its status.
using RefillFn = bool (*)(ByteSource& source);

struct ByteSource {
    // Hot fields first: the bit register's byte fetch reads only these two.
    const uint8_t* cursor = nullptr;
    int32_t bytesLeft = 0;  // below 0 once a fetch found the block used up

    int32_t status = StatusOk;  // 0 or the last failure's code
    // nullptr: the current block is all there is, and running past its end is a read error.
    RefillFn refill = nullptr;
};

// Starts source on bytes in memory, one block with no refill; they must outlive the source. A
// sequence beyond the count's range is cut at its largest value.
void StartMemorySource(ByteSource& source, const uint8_t* data, size_t size);

// Reached only when bytesLeft has gone below 0: fetches the next block and returns its first
// byte; 0 once the source has failed or has nothing more. Out of line, off the decoder's hot path.
uint8_t RefillByte(ByteSource& source);

// The next byte: one decrement and one test, then the byte at the cursor.
inline uint8_t NextByte(ByteSource& source) {
    if (--source.bytesLeft >= 0) return *source.cursor++;
    return RefillByte(source);
}

inline int32_t InputStatus(const ByteSource& source) {
    return source.status;
}
