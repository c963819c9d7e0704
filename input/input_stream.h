// The input stream: joins the volume files of an archive into one sequence of bytes, read in
// blocks through one buffer. It is a byte source (codec/common/byte_source.h) whose refill reads
// the next block, moving on to the next volume when one ends; the reader hands it to the decoder.
//
// A further volume starts with its 16-bit little-endian volume number, which is checked and is
// not part of the sequence. After a failure the stream keeps its status and delivers only zero
// bytes; the layers above notice the status at their next test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/common/byte_source.h"
#include "platform/platform.h"

inline constexpr int32_t kStreamBufferSize = 16384;  // preferred block size
inline constexpr int32_t kStreamBufferStep = 2048;   // fall-back step when memory is short
inline constexpr int32_t kStreamPathLimit = 256;     // archive paths must be shorter
inline constexpr int32_t kVolumePathCapacity = 512;

// The cursor, count and status of the byte source are the stream's; its refill is always the
// stream's own, for volumes and memory alike.
struct InputStream : ByteSource {
    InputStream();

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
// the status afterwards. Does not prime the bit register: see StartInput in codec/decode/engine.h.
void StreamOpen(InputStream& in, const char* path);
// Starts the stream on bytes in memory; they must outlive the stream.
void StreamOpenMemory(InputStream& in, const uint8_t* data, size_t size);
// Closes the current volume and releases the buffer. Safe in every state.
void StreamClose(InputStream& in);
