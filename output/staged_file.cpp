#include "output/staged_file.h"

#include <chrono>
#include <cstdio>

namespace {

inline constexpr int kNewNameAttempts = 64;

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

uint32_t NextTemporaryNumber() {
    uint32_t number = 0;
    if (platform::RandomBytes(&number, sizeof number)) return number;
    static uint32_t counter =
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              reinterpret_cast<uintptr_t>(&counter));
    counter = counter * 1664525u + 1013904223u;
    return counter;
}

StagedFile::~StagedFile() {
    Discard();
}

const platform::HeldDirectory* StagedFile::Prepare(const char* free) {
    Discard();
    const platform::HeldDirectory* directory = tree_.DirectoryOf(path_, true);
    if (!directory) return nullptr;
    const char* target = path_.leafName();
    const platform::PathKind kind = directory->Inspect(target);
    replacing_ = kind == platform::PathKind::File;
    if (target[0] == '\0' || (kind != platform::PathKind::Missing && !replacing_) ||
        (replacing_ && directory->IsReadOnly(target)) ||
        (free && directory->Inspect(free) != platform::PathKind::Missing)) {
        return nullptr;
    }
    return directory;
}

bool StagedFile::Create(const char* name, const char* free) {
    const platform::HeldDirectory* directory = Prepare(free);
    if (!directory) return false;
    handle_ = directory->CreateNewFile(name, replacing_ ? path_.leafName() : nullptr);
    if (handle_ == platform::kNoFile) return false;
    name_ = name;
    return true;
}

bool StagedFile::CreateUnderNewName() {
    const platform::HeldDirectory* directory = Prepare(nullptr);
    if (!directory) return false;
    for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, "~zk%08x.tmp", NextTemporaryNumber());
        handle_ = directory->CreateNewFile(name, replacing_ ? path_.leafName() : nullptr);
        if (handle_ != platform::kNoFile) {
            name_ = name;
            return true;
        }
        // A name already taken is tried anew; a directory that refuses files fails every time.
        if (directory->Inspect(name) == platform::PathKind::Missing) break;
    }
    return false;
}

bool StagedFile::Finish(uint16_t dosDate, uint16_t dosTime, bool flush) {
    if (handle_ == platform::kNoFile) return false;
    platform::SetLastWriteTime(handle_, dosDate, dosTime);
    const bool flushed = !flush || platform::SyncFile(handle_);
    platform::CloseFile(handle_);
    handle_ = platform::kNoFile;
    return flushed;
}

bool StagedFile::PutInPlace(const char* backup) {
    if (handle_ != platform::kNoFile || name_.empty() ||
        !PutStagedInPlace(tree_, path_, name_.c_str(), backup)) {
        return false;
    }
    name_.clear();
    return true;
}

void StagedFile::Keep() {
    name_.clear();
}

void StagedFile::Discard() {
    if (handle_ != platform::kNoFile) {
        platform::CloseFile(handle_);
        handle_ = platform::kNoFile;
    }
    if (!name_.empty()) {
        RemoveStaged(tree_, path_, name_.c_str());
        name_.clear();
    }
}

bool PutStagedInPlace(OutputTree& tree, const OutputPath& path, const char* staged,
                      const char* backup) {
    const platform::HeldDirectory* directory = tree.DirectoryOf(path, false);
    if (!directory) return false;
    const char* target = path.leafName();
    if (backup) {
        const platform::PathKind kind = directory->Inspect(target);
        if (kind != platform::PathKind::Missing &&
            (kind != platform::PathKind::File || !directory->Replace(target, backup))) {
            return false;
        }
    }
    return directory->Replace(staged, target);
}

namespace {

// MoveAside in the held directory of the target.
bool MoveAsideIn(const platform::HeldDirectory& directory, const char* target, const char* backup,
                 const platform::FileIdentity* expected) {
    const platform::PathKind kind = directory.Inspect(target);
    if (kind == platform::PathKind::Missing) return true;
    platform::FileIdentity found;
    if (!expected || kind != platform::PathKind::File || !directory.IdentityOf(target, &found) ||
        !(found == *expected) || !directory.Replace(target, backup)) {
        return false;
    }
    // Swapped between the look and the rename: what moved goes back where it was.
    if (!directory.IdentityOf(backup, &found) || !(found == *expected)) {
        directory.Replace(backup, target);
        return false;
    }
    return true;
}

}  // namespace

bool CommitStaged(OutputTree& tree, const OutputPath& path, const char* staged, const char* backup,
                  const platform::FileIdentity* expected, platform::FileIdentity* placed) {
    const platform::HeldDirectory* directory = tree.DirectoryOf(path, false);
    return directory && directory->IdentityOf(staged, placed) &&
           MoveAsideIn(*directory, path.leafName(), backup, expected) &&
           directory->Replace(staged, path.leafName());
}

bool MoveAside(OutputTree& tree, const OutputPath& path, const char* backup,
               const platform::FileIdentity* expected) {
    const platform::HeldDirectory* directory = tree.DirectoryOf(path, false);
    return directory && MoveAsideIn(*directory, path.leafName(), backup, expected);
}

bool FlushStaged(OutputTree& tree, const OutputPath& path, const char* staged) {
    const platform::HeldDirectory* directory = tree.DirectoryOf(path, false);
    return directory && directory->FlushFile(staged);
}

bool RemoveStaged(OutputTree& tree, const OutputPath& path, const char* staged) {
    const platform::HeldDirectory* directory = tree.DirectoryOf(path, false);
    return directory && directory->Remove(staged);
}
