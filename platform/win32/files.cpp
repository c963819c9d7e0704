// The platform layer over Win32: memory, files, directories and text, with the API's own
// calls. Paths go to the API unchanged; text is in the ANSI code page.
#include <direct.h>
#include <windows.h>

// <windows.h> maps these names to their ANSI forms with macros; here they are ours.
#undef CharNext
#undef CharPrev
#undef ReplaceFile

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

static_assert(EACCES == 13 && EEXIST == 17, "MakeDirectory promises the classic errno values");

HANDLE ToHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
FileHandle FromHandle(HANDLE handle) {
    return reinterpret_cast<FileHandle>(handle);
}

static_assert(kNoFile == static_cast<FileHandle>(HFILE_ERROR), "a failed _lopen is kNoFile");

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
    HFILE file = ::_lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
    return file == HFILE_ERROR ? kNoFile : static_cast<FileHandle>(file);
}

int32_t ReadFile(FileHandle file, void* buffer, int32_t count) {
    if (seams::failRead && seams::failRead(file)) return -1;
    if (file == kNoFile || count < 0) return -1;
    UINT got = ::_lread(static_cast<HFILE>(file), buffer, static_cast<UINT>(count));
    return got == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(got);
}

int32_t WriteFile(FileHandle file, const void* buffer, uint32_t count) {
    if (seams::failWrite && seams::failWrite(file, count)) return -1;
    if (file == kNoFile || count > static_cast<uint32_t>(INT32_MAX)) return -1;
    DWORD written = 0;
    if (!::WriteFile(ToHandle(file), buffer, count, &written, nullptr)) return -1;
    return static_cast<int32_t>(written);
}

// Volumes come from _lopen and output files from CreateFileA; both are kernel handles, and
// CloseHandle closes either (it is what _lclose does).
void CloseFile(FileHandle file) {
    if (file != kNoFile) ::CloseHandle(ToHandle(file));
}

FileHandle CreateNewFile(const char* path) {
    // CREATE_NEW fails on anything already at the name, a link included; no sharing.
    HANDLE handle =
        ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(handle);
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

bool ReplaceFile(const char* from, const char* to) {
    return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const char* path) {
    return ::DeleteFileA(path) != 0;
}

PathKind Inspect(const char* path) {
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

bool IsReadOnly(const char* path) {
    DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

int MakeDirectory(const char* path) {
    if (::_mkdir(path) == 0) return 0;
    int error = errno;
    // The runtime maps the system's errors to errno; make sure of the two that callers rely
    // on, whatever the runtime's table holds.
    switch (::GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        default:
            return error != 0 ? error : EINVAL;
    }
}

bool IsDirectory(const char* path) {
    DWORD attributes = ::GetFileAttributesA(path);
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

}  // namespace platform
