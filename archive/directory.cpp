// Opening an archive: the header, the directory, the engine's set-up; and closing it again.
//
// Open's steps run in a fixed order, because each failure has its own status and the order of
// the notifications is part of what a front end sees. A failed Open releases what it had
// acquired at once (the input stream, a partial directory, the window) and keeps its status;
// Close is safe in every state and a second time.
#include <cstring>
#include <new>

#include "archive/archive_input.h"
#include "archive/reader.h"
#include "codec/decode/engine.h"
#include "platform/platform.h"

namespace {

inline constexpr int kHeaderSize = 8;
inline constexpr uint8_t kLongLengthFlag = 0x80;
inline constexpr uint8_t kMinMajorMinor = 90;  // a major version other than 0 needs this minor

// The directory's memory goes through the platform's allocation seam too, so that tests can
// make it fail exactly where they want.
bool AllocationRefused(size_t size) {
    return platform::seams::failAllocation && platform::seams::failAllocation(size);
}

template <typename T>
T* AllocateArray(size_t count) {
    if (AllocationRefused(count * sizeof(T))) return nullptr;
    return new (std::nothrow) T[count]();
}

// The directory's arrays are made for this many records at first and grow (doubling, up to the
// entry count) as records are read, so that a header claiming more entries than the archive
// holds costs memory only for the records that are there.
inline constexpr int32_t kFirstDirectoryCapacity = 64;

// Replaces *array by one of newCapacity elements that holds the first `used` of the old ones.
// false, with *array unchanged, when the new one cannot be had.
template <typename T>
bool GrowArray(T** array, int32_t used, int32_t newCapacity) {
    T* grown = AllocateArray<T>(static_cast<size_t>(newCapacity));
    if (!grown) return false;
    T* old = *array;
    for (int32_t i = 0; i < used; ++i) grown[i] = old[i];
    delete[] old;
    *array = grown;
    return true;
}

uint32_t LittleEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Reads one text field: a length (one byte below 128, or two bytes with the top bit of the
// first set, high part first), then that many bytes. Returns the text with a NUL after it in
// an allocation of exactly length + 1 bytes, or nullptr when that cannot be had, in which case
// the text bytes are left unread.
char* ReadTextField(Engine& e, uint32_t* lengthOut) {
    uint8_t b0 = 0;
    ReadBytes(e, &b0, 1);
    uint32_t length = b0;
    if (b0 & kLongLengthFlag) {
        uint8_t b1 = 0;
        ReadBytes(e, &b1, 1);
        length = (static_cast<uint32_t>(b0 - kLongLengthFlag) << 8) | b1;
    }
    if (lengthOut) *lengthOut = length;
    char* text = AllocateArray<char>(length + 1);
    if (!text) return nullptr;
    ReadBytes(e, text, static_cast<int32_t>(length));
    text[length] = '\0';
    return text;
}

}  // namespace

int32_t ArchiveReader::Open(const char* path) {
    if (ActiveReader) return Refuse(StatusReaderBusy);
    status = StatusOk;
    entries = nullptr;
    nextEntry = 0;
    ActiveReader = this;
    if (!path) return Refuse(StatusNoArchiveName);

    Engine& e = TheEngine();
    InputStream& input = TheArchiveInput();
    opened_ = true;
    input.singleVolume = singleVolume;
    StreamOpen(input, path);
    e.windowMemory = {platform::AllocateWindow, platform::FreeWindow};
    StartInput(e, input);
    status = InputStatus(input);
    if (status != StatusOk) {
        ReleaseAll();  // the input stream has told OnStatus already
        return status;
    }
    int32_t code = ReadHeader(e);
    if (code == StatusOk) code = ReadDirectory(e);
    if (code != StatusOk) return Fail(code);
    StartDecoder(e);
    return StatusOk;
}

int32_t ArchiveReader::Refuse(int32_t code) {
    status = code;
    OnStatus(code, nullptr);
    return code;
}

int32_t ArchiveReader::Fail(int32_t code) {
    Refuse(code);
    ReleaseAll();
    return code;
}

int32_t ArchiveReader::ReadHeader(Engine& e) {
    uint8_t header[kHeaderSize] = {};
    ReadBytes(e, header, kHeaderSize);
    if (header[0] != 'Z' || header[1] != 'K') return StatusBadData;
    majorVersion = header[2];
    minorVersion = header[3];
    entryCount = static_cast<int32_t>(LittleEndian(header + 4, 2));
    tableSize = header[6];  // header[7], the flags, is not interpreted
    if (majorVersion != 0 && static_cast<uint8_t>(minorVersion) < kMinMajorMinor) {
        return StatusBadVersion;
    }
    return StatusOk;
}

int32_t ArchiveReader::ReadDirectory(Engine& e) {
    if (!GrowDirectory(
            0, entryCount < kFirstDirectoryCapacity ? entryCount : kFirstDirectoryCapacity)) {
        return StatusNoMemory;
    }
    for (int32_t i = 0; i < entryCount; ++i) {
        // After a read failure the stream delivers only zero bytes: the records it would make
        // are not kept, and the failure reaches `status` through the engine's set-up.
        if (InputStatus(*e.input) != StatusOk) break;
        if (i == directoryCapacity_ &&
            !GrowDirectory(
                i, directoryCapacity_ <= entryCount / 2 ? 2 * directoryCapacity_ : entryCount)) {
            return StatusNoMemory;
        }
        if (!ReadRecord(e, i)) return StatusNoMemory;
    }
    return StatusOk;
}

bool ArchiveReader::ReadRecord(Engine& e, int32_t index) {
    ArchiveEntry& entry = entries[index];
    entry.name = ReadTextField(e, &nameLengths_[index]);
    uint32_t commentLength = 0;
    if (entry.name) entry.comment = ReadTextField(e, &commentLength);
    entry.commentLength = static_cast<int32_t>(commentLength);
    if (!entry.name || !entry.comment) return false;
    uint8_t fixed[8] = {};
    ReadBytes(e, fixed, sizeof fixed);
    entry.size = LittleEndian(fixed, 4);
    entry.dosTime = static_cast<uint16_t>(LittleEndian(fixed + 4, 2));
    entry.dosDate = static_cast<uint16_t>(LittleEndian(fixed + 6, 2));
    return true;
}

void ArchiveReader::StartDecoder(Engine& e) {
    // A read failure inside the header or directory arrives here: the engine's set-up copies
    // the input status into the decoder status.
    InitDecoder(e, tableSize);
    status = DecoderStatus(e);
    if (status != StatusOk) ReleaseAll();
}

int32_t ArchiveReader::GetEntry(int32_t index, ArchiveEntry* record) {
    if (status != StatusOk) return status;
    if (index < 0 || index > entryCount) {
        OnStatus(StatusBadIndex, nullptr);
        return StatusBadIndex;
    }
    if (index == entryCount) {
        OnStatus(StatusNoMoreEntries, nullptr);
        return StatusNoMoreEntries;
    }
    if (!entries) {  // closed: the directory is gone
        OnStatus(StatusBadIndex, nullptr);
        return StatusBadIndex;
    }
    if (record) *record = entries[index];
    return StatusOk;
}

void ArchiveReader::Close() {
    ReleaseAll();
}

void ArchiveReader::ReleaseAll() {
    // Only a reader that opened the input owns the engine's state: a refused reader must not
    // close the active reader's archive.
    if (opened_) {
        Engine& e = TheEngine();
        CloseInput(e);
        StreamClose(TheArchiveInput());
        FreeWindow(e);
        opened_ = false;
    }
    ReleaseDirectory();
}

bool ArchiveReader::GrowDirectory(int32_t used, int32_t capacity) {
    if (!entries) {
        entries = AllocateArray<ArchiveEntry>(static_cast<size_t>(capacity));
        nameLengths_ = entries ? AllocateArray<uint32_t>(static_cast<size_t>(capacity)) : nullptr;
        if (!entries || !nameLengths_) return false;
    } else if (!GrowArray(&entries, used, capacity) || !GrowArray(&nameLengths_, used, capacity)) {
        return false;
    }
    directoryCapacity_ = capacity;
    return true;
}

void ArchiveReader::ReleaseDirectory() {
    if (entries) {
        // Records past those read are empty: their texts are nullptr.
        for (int32_t i = 0; i < directoryCapacity_; ++i) {
            delete[] entries[i].name;
            delete[] entries[i].comment;
        }
        delete[] entries;
        entries = nullptr;
    }
    delete[] nameLengths_;
    nameLengths_ = nullptr;
    directoryCapacity_ = 0;
}
