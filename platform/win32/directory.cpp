// Held directories on Win32: every directory along the walk stays open without delete sharing
// until the walk ends, so none of them can be renamed, removed or swapped for a junction in the
// meantime, and the full paths built through them reach exactly the directories checked.
// (The final path of an opened handle cannot be asked for on the oldest systems this build
// supports, so the handles themselves pin the path.)
#include <windows.h>

#undef CreateNewFile
#undef ReplaceFile

#include <cstring>

#include "platform/directory.h"

namespace platform {
namespace {

// Opens path as a directory, the reparse point itself rather than its target. Others may read
// and write in it, but not delete or rename it while it is held. kNoFile when it is missing,
// no directory, or a reparse point (junction or symbolic link).
intptr_t OpenHeld(const char* path) {
    HANDLE handle = ::CreateFileA(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kNoFile;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(handle);
        return kNoFile;
    }
    return reinterpret_cast<intptr_t>(handle);
}

}  // namespace

bool HeldDirectory::OpenRoot(const char* path) {
    Release();
    size_t length = std::strlen(path);
    if (length + 2 > sizeof path_) return false;
    std::memcpy(path_, path, length + 1);
    if (length > 0 && *::CharPrevA(path_, path_ + length) != '\\') {
        path_[length++] = '\\';
        path_[length] = '\0';
    }
    // The destination itself may be a junction: the caller chose it. It is held all the same.
    HANDLE handle = ::CreateFileA(length == 0 ? "." : path_, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE) {
        path_[0] = '\0';
        return false;
    }
    if (!::GetFileInformationByHandle(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        path_[0] = '\0';
        return false;
    }
    held_.push_back(reinterpret_cast<intptr_t>(handle));
    firstIsRoot_ = true;
    return true;
}

namespace {

// Holds the sub-directory name of the directory at parentPath (with its trailing separator),
// made when missing and make is true: its handle, and its path with a trailing separator in
// childPath. kNoFile when it does not fit, or is no directory or a reparse point.
intptr_t HoldSubdirectory(const char* parentPath, const char* name, bool make, char* childPath) {
    if (name[0] == '\0') return kNoFile;
    const size_t base = std::strlen(parentPath);
    const size_t length = std::strlen(name);
    if (base + length + 2 > kHeldPathCapacity) return kNoFile;
    std::memcpy(childPath, parentPath, base);
    std::memcpy(childPath + base, name, length + 1);
    if (make) {
        NoteChange(::CreateDirectoryA(childPath, nullptr) != 0);  // judged by the open that follows
    }
    const intptr_t handle = OpenHeld(childPath);
    childPath[base + length] = '\\';
    childPath[base + length + 1] = '\0';
    return handle;
}

}  // namespace

bool HeldDirectory::Enter(const char* name, bool make) {
    if (held_.empty()) return false;
    char child[kHeldPathCapacity];
    const intptr_t handle = HoldSubdirectory(path_, name, make, child);
    if (handle == kNoFile) return false;
    held_.push_back(handle);
    std::memcpy(path_, child, std::strlen(child) + 1);
    return true;
}

bool HeldDirectory::EnterFrom(const HeldDirectory& parent, const char* name, bool make) {
    Release();
    if (parent.held_.empty()) return false;
    char child[kHeldPathCapacity];
    const intptr_t handle = HoldSubdirectory(parent.path_, name, make, child);
    if (handle == kNoFile) return false;
    held_.push_back(handle);
    std::memcpy(path_, child, std::strlen(child) + 1);
    return true;
}

bool HeldDirectory::Leave() {
    if (held_.size() < 2) return false;
    ::CloseHandle(reinterpret_cast<HANDLE>(held_.back()));
    held_.pop_back();
    // The path loses its last component: it ends after the separator before the last one.
    const char* keep = path_;
    for (const char* p = path_; p[0] != '\0' && p[1] != '\0'; p = ::CharNextA(p)) {
        if (*p == '\\') keep = p + 1;
    }
    path_[keep - path_] = '\0';
    return true;
}

namespace {

// The full path of name below a held directory; false when it does not fit.
bool Below(const char* directory, const char* name, char* out) {
    const size_t base = std::strlen(directory);
    const size_t length = std::strlen(name);
    if (base + length + 1 > kHeldPathCapacity) return false;
    std::memcpy(out, directory, base);
    std::memcpy(out + base, name, length + 1);
    return true;
}

}  // namespace

PathKind HeldDirectory::Inspect(const char* name) const {
    char full[kHeldPathCapacity];
    return held_.empty() || !Below(path_, name, full) ? PathKind::Missing : platform::Inspect(full);
}

bool HeldDirectory::IsReadOnly(const char* name) const {
    char full[kHeldPathCapacity];
    return !held_.empty() && Below(path_, name, full) && platform::IsReadOnly(full);
}

// true when path names the very directory that handle holds (same volume, same file index).
bool IsSameDirectory(const char* path, intptr_t handle) {
    const intptr_t now = OpenHeld(path);
    if (now == kNoFile) return false;
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    const bool same = ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(now), &a) &&
                      ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(reinterpret_cast<HANDLE>(now));
    return same;
}

FileHandle HeldDirectory::CreateNewFile(const char* name, const char*) const {
    char full[kHeldPathCapacity];
    if (held_.empty() || !Below(path_, name, full)) return kNoFile;
    const FileHandle file = platform::CreateNewFile(full);
    NoteChange(file != kNoFile);
    // Systems that let a held directory be renamed all the same: the file must have come into
    // the directory held, else it is removed again and refused. (The root, which the caller
    // chose, may be reached through a junction and is not compared.)
    if (file != kNoFile && !(firstIsRoot_ && held_.size() == 1) &&
        !IsSameDirectory(path_, held_.back())) {
        platform::CloseFile(file);
        platform::RemoveFile(full);
        return kNoFile;
    }
    return file;
}

bool HeldDirectory::Replace(const char* from, const char* to) const {
    if (seams::failReplace && seams::failReplace(from, to)) return false;
    char source[kHeldPathCapacity];
    char target[kHeldPathCapacity];
    return NoteChange(!held_.empty() && Below(path_, from, source) && Below(path_, to, target) &&
                      platform::ReplaceFile(source, target));
}

bool HeldDirectory::Remove(const char* name) const {
    char full[kHeldPathCapacity];
    return NoteChange(!held_.empty() && Below(path_, name, full) && platform::RemoveFile(full));
}

bool HeldDirectory::RemoveEmptyDirectory(const char* name) const {
    char full[kHeldPathCapacity];
    return NoteChange(!held_.empty() && name[0] != '\0' && Below(path_, name, full) &&
                      ::RemoveDirectoryA(full) != 0);
}

bool HeldDirectory::FlushFile(const char* name) const {
    char full[kHeldPathCapacity];
    if (held_.empty() || !Below(path_, name, full)) return false;
    HANDLE file = ::CreateFileA(full, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = ::FlushFileBuffers(file) != 0;
    ::CloseHandle(file);
    return NoteChange(flushed);
}

bool HeldDirectory::FlushVolume() const {
    // Every rename of this layer writes through (MOVEFILE_WRITE_THROUGH), and each file's data
    // were flushed by FlushFile: nothing is left to flush here.
    return !held_.empty();
}

}  // namespace platform
