#include "input/input_stream.h"

#include <cstdio>
#include <cstring>

#include "input/paths.h"

static_assert(kStreamBufferSize % kStreamBufferStep == 0,
              "the fall-back sizes step down to exactly one step");
static_assert(kStreamPathLimit + 1 + 11 < kVolumePathCapacity,
              "a path below the limit, a '.' and any volume number fit in the volume path");

namespace {

const char* VolumeName(const InputStream& in) {
    return FileNamePart(in.volumePath);
}

// Asks OnStatus about the volume; the data is a reference to the stream's full volume path.
int32_t TellVolumeStatus(InputStream& in, int32_t code) {
    const char* path = in.volumePath;
    return TellStatus(code, &path);
}

void Fail(InputStream& in, int32_t code) {
    in.status = code;
    TellStatus(code);
}

// Opens the volume at the volume path, asking whether to try again while it is missing.
// Leaves the stream failed with status 3 when the answer is no.
void OpenVolume(InputStream& in) {
    if (in.status != StatusOk) return;
    TellActivity(ActivityOpenVolume, VolumeName(in));
    for (;;) {
        in.volume = platform::OpenForReading(in.volumePath);
        if (in.volume != platform::kNoFile) return;
        if (TellVolumeStatus(in, StatusRetryVolume) == 0) break;
    }
    in.status = StatusCannotOpenVolume;
    TellVolumeStatus(in, StatusCannotOpenVolume);
}

// Told also when no volume is open (after a failed open): the front end sees every volume
// it was told about being closed.
void CloseVolume(InputStream& in) {
    TellActivity(ActivityCloseVolume, VolumeName(in));
    if (in.volume != platform::kNoFile) {
        platform::CloseFile(in.volume);
        in.volume = platform::kNoFile;
    }
}

// Moves on to the next volume: renames the volume path, opens it, reads its first block and
// checks the volume number at its start. On success the cursor stands on the first byte after
// the number. A volume that carries its number and nothing else is refused with status 7,
// like one of fewer than 2 bytes: every further volume must continue the sequence with at
// least one byte, and the stream never hands out a byte it did not read.
bool NextVolume(InputStream& in) {
    char* extension = ExtensionPart(in.volumePath);
    CloseVolume(in);
    if (*extension == '\0') *extension++ = '.';
    ++in.volumeNumber;
    size_t room = sizeof in.volumePath - static_cast<size_t>(extension - in.volumePath);
    std::snprintf(extension, room, "%.3d", static_cast<int>(in.volumeNumber));
    OpenVolume(in);

    // Read even when the open failed: with no volume the read fails, and the status becomes 7
    // after the 3 already told.
    int32_t got = platform::ReadFile(in.volume, in.buffer, in.bufferSize);
    if (got <= 2) {
        Fail(in, StatusReadError);
        return false;
    }
    uint32_t number = in.buffer[0] | static_cast<uint32_t>(in.buffer[1]) << 8;
    if (number != static_cast<uint32_t>(in.volumeNumber)) {
        Fail(in, StatusBadData);
        return false;
    }
    in.bytesLeft = got - 2;
    in.cursor = in.buffer + 2;
    return true;
}

// A stream opened again drops what it held before, quietly.
void DropQuietly(InputStream& in) {
    if (in.volume != platform::kNoFile) platform::CloseFile(in.volume);
    if (in.buffer) platform::FreeBuffer(in.buffer);
    in.volume = platform::kNoFile;
    in.buffer = nullptr;
    in.bufferSize = 0;
    in.cursor = nullptr;
    in.bytesLeft = 0;
    in.volumePath[0] = '\0';
}

// The stream's refill (ByteSource::refill): the next block of the current volume, or the first
// of the next volume when this one has ended. false after a failure (told already) and when
// the stream is closed; RefillByte then hands out zeros.
bool RefillStream(ByteSource& source) {
    auto& in = static_cast<InputStream&>(source);
    if (in.fromMemory) {
        Fail(in, StatusReadError);  // the sequence in memory has ended
        return false;
    }
    if (!in.buffer) return false;  // closed, or never opened

    TellActivity(ActivityRead, VolumeName(in));
    int32_t got = platform::ReadFile(in.volume, in.buffer, in.bufferSize);
    if (got == 0 && in.singleVolume) {
        Fail(in, StatusReadError);  // the one volume ended before the data did
        return false;
    }
    if (got == 0) return NextVolume(in);
    if (got < 0) {
        Fail(in, StatusReadError);
        return false;
    }
    in.bytesLeft = got;
    in.cursor = in.buffer;
    return true;
}

}  // namespace

InputStream::InputStream() {
    refill = RefillStream;
}

void StreamOpen(InputStream& in, const char* path) {
    DropQuietly(in);
    in.fromMemory = false;

    if (std::strlen(path) >= static_cast<size_t>(kStreamPathLimit)) {
        Fail(in, StatusNoMemory);
        return;
    }

    // Take the largest buffer memory allows, down to a single step.
    int32_t size = kStreamBufferSize;
    void* block = nullptr;
    for (; size > 0; size -= kStreamBufferStep) {
        block = platform::AllocateBuffer(static_cast<size_t>(size));
        if (block) break;
    }
    if (!block) {
        Fail(in, StatusNoMemory);
        return;
    }
    in.buffer = static_cast<uint8_t*>(block);
    in.bufferSize = size;

    std::memcpy(in.volumePath, path, std::strlen(path) + 1);
    in.status = StatusOk;  // with no bytes left, the first fetch reads a block
    in.volumeNumber = 1;
    OpenVolume(in);
}

void StreamOpenMemory(InputStream& in, const uint8_t* data, size_t size) {
    DropQuietly(in);
    in.volumeNumber = 1;
    in.status = StatusOk;
    in.fromMemory = true;
    in.cursor = data;
    // One block; a sequence beyond the counter's range is cut at its largest value.
    in.bytesLeft = size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

void StreamClose(InputStream& in) {
    if (!in.fromMemory) CloseVolume(in);
    if (in.buffer) {
        platform::FreeBuffer(in.buffer);
        in.buffer = nullptr;
    }
    in.bufferSize = 0;
    in.cursor = nullptr;
    in.bytesLeft = 0;
    in.fromMemory = false;
}
