#include "archive/output_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "archive/paths.h"

namespace {

inline constexpr int kTemporaryNameAttempts = 64;

// The position just after the last backslash of path (its directory part with the separator).
size_t DirectoryLength(const char* path) {
    size_t length = 0;
    for (const char* p = path; *p; p = platform::CharNext(p)) {
        if (*p == '\\') length = static_cast<size_t>(p - path) + 1;
    }
    return length;
}

// true when none of the existing components of path from offset from on is a symbolic link
// (or junction): a link there could lead the file, or the directories made for it, outside
// the destination. Checking stops at the first missing component. The final component is
// checked with the target itself.
bool NoLinkAlong(char* path, size_t from) {
    for (char* p = path + from; *p; p = const_cast<char*>(platform::CharNext(p))) {
        if (*p != '\\') continue;
        *p = '\0';
        const platform::PathKind kind = platform::Inspect(path);
        *p = '\\';
        if (kind == platform::PathKind::Link) return false;
        if (kind == platform::PathKind::Missing) return true;
    }
    return true;
}

uint32_t NextTemporaryNumber() {
    static uint32_t counter =
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              reinterpret_cast<uintptr_t>(&counter));
    counter = counter * 1664525u + 1013904223u;
    return counter;
}

uint32_t WriteToFile(void* context, const uint8_t* data, uint32_t count) {
    const auto handle = static_cast<platform::FileHandle>(reinterpret_cast<intptr_t>(context));
    const int32_t written = platform::WriteFile(handle, data, count);
    return written < 0 ? 0 : static_cast<uint32_t>(written);
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Open(const char* path, size_t belowDestination) {
    const size_t length = std::strlen(path);
    if (length + 1 > sizeof target_ || belowDestination > length) return false;
    std::memcpy(target_, path, length + 1);

    char work[kOutputPathCapacity];
    std::memcpy(work, path, length + 1);
    if (!NoLinkAlong(work, belowDestination)) return false;

    // Missing directories are made; one that cannot be made shows when the file is created.
    DirectoryPart(work, path);
    if (work[0] != '\0') MakePath(work);

    switch (platform::Inspect(target_)) {
        case platform::PathKind::Missing:
            break;
        case platform::PathKind::File:
            if (platform::IsReadOnly(target_)) return false;
            break;
        default:  // a directory, a link, a device: never replaced
            return false;
    }

    const size_t directoryLength = DirectoryLength(target_);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "~zk%08x.tmp", NextTemporaryNumber());
        const size_t nameLength = std::strlen(name);
        if (directoryLength + nameLength + 1 > sizeof temporary_) return false;
        std::memcpy(temporary_, target_, directoryLength);
        std::memcpy(temporary_ + directoryLength, name, nameLength + 1);
        handle_ = platform::CreateNewFile(temporary_);
        if (handle_ != platform::kNoFile) return true;
        // A name already taken is tried anew; a directory that refuses files fails every time.
        if (platform::Inspect(temporary_) == platform::PathKind::Missing) break;
    }
    temporary_[0] = '\0';
    return false;
}

OutputTarget OutputFile::Target() {
    OutputTarget target;
    target.context = reinterpret_cast<void*>(handle_);
    target.write = WriteToFile;
    return target;
}

bool OutputFile::Commit(uint16_t dosDate, uint16_t dosTime) {
    if (handle_ == platform::kNoFile) return false;
    // A date the platform cannot convert leaves the time of writing.
    platform::SetLastWriteTime(handle_, dosDate, dosTime);
    const bool synced = platform::SyncFile(handle_);
    platform::CloseFile(handle_);
    handle_ = platform::kNoFile;
    if (!synced || !platform::ReplaceFile(temporary_, target_)) {
        platform::RemoveFile(temporary_);
        temporary_[0] = '\0';
        return false;
    }
    temporary_[0] = '\0';
    return true;
}

void OutputFile::Discard() {
    if (handle_ != platform::kNoFile) {
        platform::CloseFile(handle_);
        handle_ = platform::kNoFile;
    }
    if (temporary_[0] != '\0') {
        platform::RemoveFile(temporary_);
        temporary_[0] = '\0';
    }
}
