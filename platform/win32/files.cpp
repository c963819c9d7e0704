// The platform layer over Win32: memory, files, directories and text, with the API's own
// calls. Paths go to the wide-character functions in the extended-length form, so that a path
// longer than MAX_PATH is reached like any other; text is in the ANSI code page.
#include <windows.h>
// RtlGenRandom (SystemFunction036 of advapi32).
#include <ntsecapi.h>

// <windows.h> maps these names to their ANSI forms with macros; here they are ours.
#undef CharNext
#undef CharPrev
#undef ReplaceFile

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/win32/extended_path.h"
#include "platform/win32/wide_files.h"

namespace platform {
namespace {

HANDLE ToHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

using win32::ExtendedPath;

DWORD AttributesOf(const std::wstring& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
}

}  // namespace

// ---- Memory -------------------------------------------------------------------------------

void* AllocateBuffer(size_t size) {
    if (seams::failAllocation && seams::failAllocation(size)) return nullptr;
    return ::LocalAlloc(LMEM_FIXED, size);
}

void FreeBuffer(void* block) {
    if (block) ::LocalFree(block);
}

void* AllocateWindow(size_t size) {
    if (seams::failAllocation && seams::failAllocation(size)) return nullptr;
    return ::GlobalAlloc(GMEM_FIXED, size);
}

void FreeWindow(void* block) {
    if (block) ::GlobalFree(block);
}

// ---- Files --------------------------------------------------------------------------------

FileHandle OpenForReading(const char* path) {
    // Others may read the volume but not write it (what _lopen's OF_SHARE_DENY_WRITE gives,
    // without its limit on the path's length).
    const std::wstring wide = ExtendedPath(path);
    if (wide.empty()) return kNoFile;
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return FromHandle(handle);
}

int32_t ReadFile(FileHandle file, void* buffer, int32_t count) {
    if (seams::failRead && seams::failRead(file)) return -1;
    if (file == kNoFile || count < 0) return -1;
    DWORD got = 0;
    if (!::ReadFile(ToHandle(file), buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return static_cast<int32_t>(got);
}

int32_t WriteFile(FileHandle file, const void* buffer, uint32_t count) {
    if (seams::failWrite && seams::failWrite(file, count)) return -1;
    if (file == kNoFile || count > static_cast<uint32_t>(INT32_MAX)) return -1;
    DWORD written = 0;
    if (!::WriteFile(ToHandle(file), buffer, count, &written, nullptr)) return -1;
    return static_cast<int32_t>(written);
}

void CloseFile(FileHandle file) {
    if (file != kNoFile) ::CloseHandle(ToHandle(file));
}

FileHandle win32::CreateNewFile(const std::wstring& path) {
    // CREATE_NEW fails on anything already at the name, a link included; no sharing.
    if (path.empty()) return kNoFile;
    return FromHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle CreateNewFile(const char* path) {
    return win32::CreateNewFile(ExtendedPath(path));
}

bool SyncFile(FileHandle file) {
    return file != kNoFile && ::FlushFileBuffers(ToHandle(file)) != 0;
}

bool MakeExecutable(FileHandle file) {
    return file != kNoFile;
}

bool SetLastWriteTime(FileHandle file, uint16_t dosDate, uint16_t dosTime) {
    // The same fields the POSIX build refuses, so both builds agree on what converts:
    // month 1 to 12, a day, hour 0 to 23, minute 0 to 59, seconds/2 0 to 29.
    int day = dosDate & 0x1F;
    int month = (dosDate >> 5) & 0x0F;
    int halfSeconds = dosTime & 0x1F;
    int minute = (dosTime >> 5) & 0x3F;
    int hour = dosTime >> 11;
    if (month == 0 || month > 12 || day == 0 || hour > 23 || minute > 59 || halfSeconds > 29) {
        return false;
    }
    FILETIME local;
    FILETIME universal;
    return ::DosDateTimeToFileTime(dosDate, dosTime, &local) &&
           ::LocalFileTimeToFileTime(&local, &universal) &&
           ::SetFileTime(ToHandle(file), nullptr, nullptr, &universal);
}

bool win32::ReplaceFile(const std::wstring& from, const std::wstring& to) {
    return !from.empty() && !to.empty() &&
           ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ReplaceFile(const char* from, const char* to) {
    const std::wstring source = ExtendedPath(from);
    return !source.empty() && win32::ReplaceFile(source, ExtendedPath(to));
}

bool win32::RemoveFile(const std::wstring& path) {
    return !path.empty() && ::DeleteFileW(path.c_str()) != 0;
}

bool RemoveFile(const char* path) {
    return win32::RemoveFile(ExtendedPath(path));
}

PathKind win32::Inspect(const std::wstring& path) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

PathKind Inspect(const char* path) {
    return win32::Inspect(ExtendedPath(path));
}

bool win32::IsReadOnly(const std::wstring& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

bool IsReadOnly(const char* path) {
    return win32::IsReadOnly(ExtendedPath(path));
}

MakeDirectoryResult MakeDirectory(const char* path) {
    const std::wstring wide = ExtendedPath(path);
    if (!wide.empty() && ::CreateDirectoryW(wide.c_str(), nullptr)) {
        return MakeDirectoryResult::Made;
    }
    // The system's reason stays in GetLastError for messages; callers decide by these.
    switch (::GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return MakeDirectoryResult::AccessDenied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return MakeDirectoryResult::AlreadyExists;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return MakeDirectoryResult::NotFound;
        case ERROR_FILENAME_EXCED_RANGE:
            return MakeDirectoryResult::NameTooLong;
        default:
            return MakeDirectoryResult::Failed;
    }
}

bool IsDirectory(const char* path) {
    const DWORD attributes = AttributesOf(ExtendedPath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- Text ---------------------------------------------------------------------------------

const char* CharNext(const char* position) {
    return ::CharNextA(position);
}

const char* CharPrev(const char* start, const char* position) {
    return ::CharPrevA(start, position);
}

bool OemToSystem(const char* oem, char* out, size_t capacity) {
    size_t length = std::strlen(oem);
    if (length >= capacity || length + 1 > MAXDWORD) return false;
    // The converted text has the same length in bytes; the terminator is converted with it.
    return ::OemToCharBuffA(oem, out, static_cast<DWORD>(length + 1)) != 0;
}

bool RandomBytes(void* buffer, size_t size) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ULONG piece = static_cast<ULONG>(size < 65536 ? size : 65536);
        if (!::RtlGenRandom(at, piece)) return false;
        at += piece;
        size -= piece;
    }
    return true;
}

}  // namespace platform
