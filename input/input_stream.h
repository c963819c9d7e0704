// The input stream: joins the volume files of an archive into one sequence of bytes, read in
// blocks through one buffer, and hands them out one at a time to the bit register.
//
// A further volume starts with its 16-bit little-endian volume number, which is checked and is
// not part of the sequence. After a failure the stream keeps its status and delivers only zero
// bytes; the layers above notice the status at their next test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

inline constexpr int32_t kStreamBufferSize = 16384;  // preferred block size
inline constexpr int32_t kStreamBufferStep = 2048;   // fall-back step when memory is short
inline constexpr int32_t kStreamPathLimit = 256;     // archive paths must be shorter
inline constexpr int32_t kVolumePathCapacity = 512;

struct InputStream {
    // Hot fields first: the bit register's byte fetch reads only these two.
    const uint8_t* cursor = nullptr;
    int32_t bytesLeft = 0;  // below 0 once a fetch found the block used up

    int32_t status = 0;  // the input status: 0 or the last failure's code
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    platform::FileHandle volume = platform::kNoFile;
    int32_t volumeNumber = 0;
    char volumePath[kVolumePathCapacity] = {};

    // A memory source instead of volume files (tests, fuzzing): the whole sequence is one
    // block; running past its end is a read error.
    bool fromMemory = false;
    // The archive is its first volume alone: the end of that file is a read error (status 7)
    // rather than a reason to look for a further volume. Kept across StreamOpen.
    bool singleVolume = false;
};

// Starts the stream on the archive whose first volume is path (volume 1). The caller reads
// the status afterwards. Does not prime the bit register: see OpenInput in codec/decode/engine.h.
void StreamOpen(InputStream& in, const char* path);
// Starts the stream on bytes in memory; they must outlive the stream.
void StreamOpenMemory(InputStream& in, const uint8_t* data, size_t size);
// Closes the current volume and releases the buffer. Safe in every state.
void StreamClose(InputStream& in);

// Fetches a new block (moving on to the next volume when one ends) and returns its first
// byte; 0 once the stream has failed. Reached only when bytesLeft has gone below 0.
uint8_t Refill(InputStream& in);

// The next byte of the sequence: one decrement and one test, then the byte at the cursor.
inline uint8_t NextByte(InputStream& in) {
    if (--in.bytesLeft >= 0) return *in.cursor++;
    return Refill(in);
}

inline int32_t InputStatus(const InputStream& in) {
    return in.status;
}
