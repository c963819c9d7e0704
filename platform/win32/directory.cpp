// Held directories on Win32: every directory along the walk stays open without delete sharing
// until the walk ends, so none of them can be renamed, removed or swapped for a junction in the
// meantime, and the full paths built through them reach exactly the directories checked.
// (The final path of an opened handle cannot be asked for on the oldest systems this build
// supports, so the handles themselves pin the path.)
//
// The paths are built in the extended-length form from the root's full path, so that a walk
// that goes deeper than MAX_PATH characters goes on; that form is passed to the file system
// without parsing, so every name appended to it must be one plain component.
#include <windows.h>

#undef CreateNewFile
#undef ReplaceFile

#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/directory.h"
#include "platform/win32/extended_path.h"
#include "platform/win32/wide_files.h"

namespace platform {
namespace {

// Leaves a reason of this layer's own for messages, as a failed system call would.
bool Refuse(DWORD reason) {
    ::SetLastError(reason);
    return false;
}

// One component that the extended-length form reaches as the API would reach it: not empty,
// not "." or "..", no separator, and no dot or space at the end (the API would drop those).
// Stepped through the code page, whose double-byte characters may end in a backslash's byte.
bool IsPlainComponent(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        name[length - 1] == '.' || name[length - 1] == ' ') {
        return false;
    }
    for (const char* p = name; *p; p = ::CharNextA(p)) {
        if (*p == '\\' || *p == '/') return false;
    }
    return true;
}

// Opens path (extended form) as a directory, the reparse point itself rather than its target.
// Others may read and write in it, but not delete or rename it while it is held. kNoFile when
// it is missing, no directory (ERROR_DIRECTORY), or a reparse point, a junction or symbolic
// link (ERROR_CANT_RESOLVE_FILENAME, the system's reason for a link it will not follow).
intptr_t OpenHeld(const std::wstring& path) {
    HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kNoFile;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD refusal = 0;
    if (!::GetFileInformationByHandle(handle, &info)) {
        refusal = ::GetLastError();
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refusal = ERROR_CANT_RESOLVE_FILENAME;
    } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        refusal = ERROR_DIRECTORY;
    }
    if (refusal != 0) {
        ::CloseHandle(handle);
        ::SetLastError(refusal);
        return kNoFile;
    }
    return reinterpret_cast<intptr_t>(handle);
}

// The root's full path in the extended-length form, without a trailing separator unless it is
// a drive's root ("\\?\C:\"), which needs it. Empty, with the reason set, on failure.
std::wstring RootPath(const char* path) {
    std::wstring root = win32::ExtendedPath(path[0] == '\0' ? "." : path);
    while (root.size() > 1 && root.back() == L'\\' && root[root.size() - 2] != L':') {
        root.pop_back();
    }
    return root;
}

}  // namespace

bool HeldDirectory::OpenRoot(const char* path) {
    Release();
    size_t length = std::strlen(path);
    if (length + 2 > sizeof path_) return Refuse(ERROR_FILENAME_EXCED_RANGE);
    const std::wstring root = RootPath(path);
    if (root.empty()) return false;
    // The destination itself may be a junction: the caller chose it. It is held all the same.
    HANDLE handle =
        ::CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const DWORD reason = known ? ERROR_DIRECTORY : ::GetLastError();
        ::CloseHandle(handle);
        return Refuse(reason);
    }
    held_.push_back(reinterpret_cast<intptr_t>(handle));
    std::memcpy(path_, path, length + 1);
    if (length > 0 && *::CharPrevA(path_, path_ + length) != '\\') {
        path_[length++] = '\\';
        path_[length] = '\0';
    }
    extended_ = root;
    if (extended_.back() != L'\\') extended_.push_back(L'\\');
    firstIsRoot_ = true;
    return true;
}

namespace {

// Holds the sub-directory name below the directory whose paths are parentPath (the system's
// form) and parentExtended (the extended form), both with a trailing separator, making it when
// it is missing and make is true. Its handle, with its paths (trailing separator) in childPath
// and childExtended; kNoFile, with the reason set, when name is no plain component, the path
// would not fit, or what is there is no directory or a reparse point.
intptr_t HoldSubdirectory(const char* parentPath, const std::wstring& parentExtended,
                          const char* name, bool make, char* childPath,
                          std::wstring& childExtended) {
    const size_t base = std::strlen(parentPath);
    const size_t length = std::strlen(name);
    const DWORD refusal = !IsPlainComponent(name)                 ? ERROR_INVALID_NAME
                          : base + length + 2 > kHeldPathCapacity ? ERROR_FILENAME_EXCED_RANGE
                                                                  : 0;
    if (refusal != 0) {
        Refuse(refusal);
        return kNoFile;
    }
    const std::wstring wideName = win32::WideName(name);
    if (wideName.empty()) return kNoFile;
    const std::wstring child = parentExtended + wideName;
    // Whatever is there is judged by the open that follows; when that fails, a failure to make
    // the directory is the reason to tell.
    DWORD madeError = ERROR_ALREADY_EXISTS;
    if (make && !NoteChange(::CreateDirectoryW(child.c_str(), nullptr) != 0)) {
        madeError = ::GetLastError();
    }
    const intptr_t handle = OpenHeld(child);
    if (handle == kNoFile) {
        if (madeError != ERROR_ALREADY_EXISTS) ::SetLastError(madeError);
        return kNoFile;
    }
    std::memcpy(childPath, parentPath, base);
    std::memcpy(childPath + base, name, length);
    childPath[base + length] = '\\';
    childPath[base + length + 1] = '\0';
    childExtended = child + L'\\';
    return handle;
}

}  // namespace

bool HeldDirectory::Enter(const char* name, bool make) {
    if (held_.empty()) return Refuse(ERROR_INVALID_HANDLE);
    char child[kHeldPathCapacity];
    std::wstring childExtended;
    const intptr_t handle = HoldSubdirectory(path_, extended_, name, make, child, childExtended);
    if (handle == kNoFile) return false;
    held_.push_back(handle);
    std::memcpy(path_, child, std::strlen(child) + 1);
    extended_ = std::move(childExtended);
    return true;
}

bool HeldDirectory::EnterFrom(const HeldDirectory& parent, const char* name, bool make) {
    Release();
    if (parent.held_.empty()) return Refuse(ERROR_INVALID_HANDLE);
    char child[kHeldPathCapacity];
    std::wstring childExtended;
    const intptr_t handle =
        HoldSubdirectory(parent.path_, parent.extended_, name, make, child, childExtended);
    if (handle == kNoFile) return false;
    held_.push_back(handle);
    std::memcpy(path_, child, std::strlen(child) + 1);
    extended_ = std::move(childExtended);
    return true;
}

bool HeldDirectory::Leave() {
    if (held_.size() < 2) return false;
    ::CloseHandle(reinterpret_cast<HANDLE>(held_.back()));
    held_.pop_back();
    // Both paths lose their last component: each ends after the separator before the last one.
    const char* keep = path_;
    for (const char* p = path_; p[0] != '\0' && p[1] != '\0'; p = ::CharNextA(p)) {
        if (*p == '\\') keep = p + 1;
    }
    path_[keep - path_] = '\0';
    const size_t cut = extended_.find_last_of(L'\\', extended_.size() - 2);
    extended_.resize(cut + 1);
    return true;
}

namespace {

// The extended path of name below a held directory (directory in the system's form, wide its
// extended form). Empty, with the reason set, when name is no plain component or the path
// would not fit into kHeldPathCapacity bytes.
std::wstring Below(const char* directory, const std::wstring& wide, const char* name) {
    if (wide.empty()) {
        Refuse(ERROR_INVALID_HANDLE);
        return {};
    }
    if (!IsPlainComponent(name)) {
        Refuse(ERROR_INVALID_NAME);
        return {};
    }
    if (std::strlen(directory) + std::strlen(name) + 1 > kHeldPathCapacity) {
        Refuse(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    const std::wstring wideName = win32::WideName(name);
    return wideName.empty() ? std::wstring() : wide + wideName;
}

// true when path (extended form) names the very directory that handle holds (same volume,
// same file index).
bool IsSameDirectory(const std::wstring& path, intptr_t handle) {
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

}  // namespace

PathKind HeldDirectory::Inspect(const char* name) const {
    const std::wstring full = Below(path_, extended_, name);
    return full.empty() ? PathKind::Missing : win32::Inspect(full);
}

bool HeldDirectory::IsReadOnly(const char* name) const {
    const std::wstring full = Below(path_, extended_, name);
    return !full.empty() && win32::IsReadOnly(full);
}

namespace {

// The facts of the entry at full (extended form), the entry itself when it is a reparse
// point. false when nothing is there or the system cannot tell.
bool FactsOf(const std::wstring& full, BY_HANDLE_FILE_INFORMATION* info) {
    if (full.empty()) return false;
    // No access to the data, only to the attributes: this open conflicts with no other.
    HANDLE handle = ::CreateFileW(
        full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(handle, info) != 0;
    ::CloseHandle(handle);
    return known;
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The name in the code page of the file functions; empty when it has no form there.
std::string NarrowName(const wchar_t* name) {
    const UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    BOOL lossy = FALSE;
    const int size = ::WideCharToMultiByte(codePage, 0, name, -1, nullptr, 0, nullptr, &lossy);
    if (size <= 1 || lossy) return {};
    std::string narrow(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, name, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size - 1));
    return narrow;
}

}  // namespace

bool HeldDirectory::IsOwnEntry(const char* name, PathKind kind, bool) const {
    // Owners are not compared here: the product directory's access control decides who may
    // put entries there. The volume and the links are.
    if (Inspect(name) != kind) return false;
    BY_HANDLE_FILE_INFORMATION info;
    BY_HANDLE_FILE_INFORMATION directory;
    return FactsOf(Below(path_, extended_, name), &info) &&
           ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(held_.back()), &directory) &&
           info.dwVolumeSerialNumber == directory.dwVolumeSerialNumber &&
           (kind != PathKind::File || info.nNumberOfLinks == 1);
}

bool HeldDirectory::IdentityOf(const char* name, FileIdentity* identity) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!FactsOf(Below(path_, extended_, name), &info)) return false;
    *identity = IdentityFrom(info);
    return true;
}

bool HeldDirectory::Identity(FileIdentity* identity) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (held_.empty() ||
        !::GetFileInformationByHandle(reinterpret_cast<HANDLE>(held_.back()), &info)) {
        return false;
    }
    *identity = IdentityFrom(info);
    return true;
}

bool HeldDirectory::ListNames(std::vector<std::string>* names) const {
    names->clear();
    if (extended_.empty()) return Refuse(ERROR_INVALID_HANDLE);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((extended_ + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
            continue;
        }
        // A name the code page cannot hold is no name this layer could reach: left out.
        std::string name = NarrowName(found.cFileName);
        if (!name.empty()) names->push_back(std::move(name));
    } while (::FindNextFileW(search, &found));
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    return complete;
}

FileHandle HeldDirectory::OpenForReading(const char* name) const {
    const std::wstring full = Below(path_, extended_, name);
    if (full.empty()) return kNoFile;
    HANDLE handle = ::CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kNoFile;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
        ::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        Refuse(ERROR_ACCESS_DENIED);
        return kNoFile;
    }
    return reinterpret_cast<intptr_t>(handle);
}

FileHandle HeldDirectory::CreatePrivateFile(const char* name) const {
    // A new file takes the directory's inherited access control, which no other user's
    // process can widen.
    return CreateNewFile(name, nullptr);
}

FileHandle HeldDirectory::OpenOwnFile(const char* name) const {
    const FileHandle file = OpenForReading(name);
    if (file == kNoFile) return kNoFile;
    // Known by this one name, on the directory's own volume.
    BY_HANDLE_FILE_INFORMATION info;
    BY_HANDLE_FILE_INFORMATION directory;
    if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) ||
        info.nNumberOfLinks != 1 ||
        !::GetFileInformationByHandle(reinterpret_cast<HANDLE>(held_.back()), &directory) ||
        info.dwVolumeSerialNumber != directory.dwVolumeSerialNumber) {
        ::CloseHandle(reinterpret_cast<HANDLE>(file));
        Refuse(ERROR_ACCESS_DENIED);
        return kNoFile;
    }
    return file;
}

FileHandle HeldDirectory::CreateNewFile(const char* name, const char*) const {
    const std::wstring full = Below(path_, extended_, name);
    const FileHandle file = win32::CreateNewFile(full);
    NoteChange(file != kNoFile);
    // Systems that let a held directory be renamed all the same: the file must have come into
    // the directory held, else it is removed again and refused. (The root, which the caller
    // chose, may be reached through a junction and is not compared.)
    if (file != kNoFile && !(firstIsRoot_ && held_.size() == 1) &&
        !IsSameDirectory(extended_.substr(0, extended_.size() - 1), held_.back())) {
        platform::CloseFile(file);
        win32::RemoveFile(full);
        Refuse(ERROR_PATH_NOT_FOUND);  // the directory entered is no longer at its path
        return kNoFile;
    }
    return file;
}

bool HeldDirectory::Replace(const char* from, const char* to) const {
    if (seams::failReplace && seams::failReplace(from, to)) return false;
    const std::wstring source = Below(path_, extended_, from);
    return NoteChange(!source.empty() && win32::ReplaceFile(source, Below(path_, extended_, to)));
}

bool HeldDirectory::Remove(const char* name) const {
    return NoteChange(win32::RemoveFile(Below(path_, extended_, name)));
}

bool HeldDirectory::RemoveEmptyDirectory(const char* name) const {
    const std::wstring full = Below(path_, extended_, name);
    return NoteChange(!full.empty() && ::RemoveDirectoryW(full.c_str()) != 0);
}

bool HeldDirectory::FlushFile(const char* name) const {
    const std::wstring full = Below(path_, extended_, name);
    if (full.empty()) return false;
    HANDLE file = ::CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
