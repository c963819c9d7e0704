// The files an archive is made from, on Win32: the wide-character functions over the
// extended-length form of each path. A reparse point counts as a link only when it is one (a
// symbolic link or a junction); others, such as files kept in the cloud, are what their
// attributes say.
#include "platform/source_files.h"

#include <windows.h>

#include <chrono>

#include "platform/win32/extended_path.h"

namespace platform {
namespace {

std::wstring Extended(const std::filesystem::path& path) {
    return win32::ExtendedPath(std::wstring_view(path.native()));
}

PathKind KindOf(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

std::filesystem::file_time_type FileTime(const FILETIME& when) {
    using namespace std::chrono;
    // 100-nanosecond ticks since 1601-01-01 UTC; 1970-01-01 is this many ticks later.
    constexpr int64_t kTicksTo1970 = 116444736000000000;
    using Ticks = duration<int64_t, std::ratio<1, 10000000>>;
    const int64_t ticks =
        static_cast<int64_t>(static_cast<uint64_t>(when.dwHighDateTime) << 32 | when.dwLowDateTime);
    return time_point_cast<std::filesystem::file_time_type::duration>(
        file_clock::from_sys(sys_time<Ticks>(Ticks(ticks - kTicksTo1970))));
}

uint64_t SizeOf(DWORD high, DWORD low) {
    return static_cast<uint64_t>(high) << 32 | low;
}

// Whether the reparse point at path (extended form) is a symbolic link or a junction: the
// directory entry found for the path itself carries the reparse tag.
bool IsLinkTag(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
            found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// Opens what path leads to, for its facts and its identity.
HANDLE OpenTarget(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool LookAtSource(const std::filesystem::path& path, bool follow, SourceFacts* facts) {
    const std::wstring extended = Extended(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (extended.empty() ||
        !::GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(extended);
    if (!link || !follow) {
        facts->kind = link ? PathKind::Link : KindOf(data.dwFileAttributes);
        facts->size =
            facts->kind == PathKind::File ? SizeOf(data.nFileSizeHigh, data.nFileSizeLow) : 0;
        facts->lastWrite = FileTime(data.ftLastWriteTime);
        return true;
    }
    *facts = SourceFacts{};  // a link that leads nowhere, unless its target opens
    HANDLE target = OpenTarget(extended);
    if (target == INVALID_HANDLE_VALUE) return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(target, &info)) {
        facts->kind = KindOf(info.dwFileAttributes);
        facts->size =
            facts->kind == PathKind::File ? SizeOf(info.nFileSizeHigh, info.nFileSizeLow) : 0;
        facts->lastWrite = FileTime(info.ftLastWriteTime);
    }
    ::CloseHandle(target);
    return true;
}

bool ListSourceDirectory(const std::filesystem::path& path,
                         std::vector<std::filesystem::path>* names) {
    std::wstring pattern = Extended(path);
    if (pattern.empty()) return false;
    if (pattern.back() != L'\\') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    names->clear();
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // Only a drive's empty root has no entry at all ("." and ".." are in every other).
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names->emplace_back(name);
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    ::SetLastError(error);
    return error == ERROR_NO_MORE_FILES;
}

FileHandle OpenSource(const std::filesystem::path& path) {
    const std::wstring extended = Extended(path);
    if (extended.empty()) return kNoFile;
    HANDLE file = ::CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

FileHandle OpenPlainSource(const std::filesystem::path& path) {
    const std::wstring extended = Extended(path);
    if (extended.empty()) return kNoFile;
    // The reparse point itself is opened, never what it leads to, and then refused.
    HANDLE file = ::CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kNoFile;
    BY_HANDLE_FILE_INFORMATION facts;
    const bool looked = ::GetFileInformationByHandle(file, &facts) != 0;
    const DWORD notPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!looked || (facts.dwFileAttributes & notPlain) != 0 ||
        ::GetFileType(file) != FILE_TYPE_DISK) {
        const DWORD failure = looked ? ERROR_CANT_ACCESS_FILE : ::GetLastError();
        ::CloseHandle(file);
        ::SetLastError(failure);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

}  // namespace platform
