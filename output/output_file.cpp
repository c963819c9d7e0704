#include "output/output_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "input/paths.h"

namespace {

inline constexpr int kTemporaryNameAttempts = 64;

}  // namespace

uint32_t NextTemporaryNumber() {
    static uint32_t counter =
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              reinterpret_cast<uintptr_t>(&counter));
    counter = counter * 1664525u + 1013904223u;
    return counter;
}

namespace {

uint32_t WriteToFile(void* context, const uint8_t* data, uint32_t count) {
    const auto handle = static_cast<platform::FileHandle>(reinterpret_cast<intptr_t>(context));
    const int32_t written = platform::WriteFile(handle, data, count);
    return written < 0 ? 0 : static_cast<uint32_t>(written);
}

}  // namespace

OutputTarget FileTarget(platform::FileHandle handle) {
    OutputTarget target;
    target.context = reinterpret_cast<void*>(handle);
    target.write = WriteToFile;
    return target;
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Open(const char* path, size_t belowDestination) {
    Discard();
    const size_t length = std::strlen(path);
    if (length + 1 > sizeof target_ || belowDestination >= length) return false;

    // The destination is opened once; every directory below it is entered from the one above,
    // so a component swapped for a link at any moment is met by the walk itself and refused.
    char work[kOutputPathCapacity];
    std::memcpy(work, path, belowDestination);
    work[belowDestination] = '\0';
    if (!directory_.OpenRoot(work)) {
        // A missing destination is made by its path, as the caller named it.
        char destination[kOutputPathCapacity];
        DirectoryPart(destination, work);
        if (destination[0] == '\0' || !MakePath(destination) || !directory_.OpenRoot(work)) {
            return false;
        }
    }
    const char* start = path + belowDestination;
    for (const char* p = start; *p; p = platform::CharNext(p)) {
        if (*p != '\\') continue;
        const size_t componentLength = static_cast<size_t>(p - start);
        std::memcpy(work, start, componentLength);
        work[componentLength] = '\0';
        if (!directory_.Enter(work)) {
            directory_.Release();
            return false;
        }
        start = p + 1;
    }
    std::memcpy(target_, start, std::strlen(start) + 1);

    const platform::PathKind kind = directory_.Inspect(target_);
    const bool replacing = kind == platform::PathKind::File;
    if (target_[0] == '\0' || (kind != platform::PathKind::Missing && !replacing) ||
        (replacing && directory_.IsReadOnly(target_))) {
        // A directory, a link, a device, a read-only file: never replaced.
        directory_.Release();
        target_[0] = '\0';
        return false;
    }

    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::snprintf(temporary_, sizeof temporary_, "~zk%08x.tmp", NextTemporaryNumber());
        handle_ = directory_.CreateNewFile(temporary_, replacing ? target_ : nullptr);
        if (handle_ != platform::kNoFile) return true;
        // A name already taken is tried anew; a directory that refuses files fails every time.
        if (directory_.Inspect(temporary_) == platform::PathKind::Missing) break;
    }
    temporary_[0] = '\0';
    target_[0] = '\0';
    directory_.Release();
    return false;
}

OutputTarget OutputFile::Target() {
    return FileTarget(handle_);
}

bool OutputFile::Commit(uint16_t dosDate, uint16_t dosTime) {
    if (handle_ == platform::kNoFile) return false;
    // A date the platform cannot convert leaves the time of writing.
    platform::SetLastWriteTime(handle_, dosDate, dosTime);
    const bool synced = platform::SyncFile(handle_);
    platform::CloseFile(handle_);
    handle_ = platform::kNoFile;
    if (!synced || !directory_.Replace(temporary_, target_)) {
        directory_.Remove(temporary_);
        temporary_[0] = '\0';
        directory_.Release();
        return false;
    }
    temporary_[0] = '\0';
    directory_.Release();
    return true;
}

void OutputFile::Discard() {
    if (handle_ != platform::kNoFile) {
        platform::CloseFile(handle_);
        handle_ = platform::kNoFile;
    }
    if (temporary_[0] != '\0') {
        directory_.Remove(temporary_);
        temporary_[0] = '\0';
    }
    directory_.Release();
}
