// The staged archive on Win32: a directory with a new, unpredictable name in the user's
// temporary directory, held open without delete sharing for the whole run so that it cannot be
// renamed, removed or replaced, and the file created in it anew (CREATE_NEW, no sharing while
// it is written).
#include "platform/private_temporary_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

inline constexpr int kNameAttempts = 64;

uint32_t NextNumber() {
    static uint32_t counter = ::GetTickCount() ^ (::GetCurrentProcessId() << 16);
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    counter = counter * 1664525u + 1013904223u + static_cast<uint32_t>(now.LowPart);
    return counter;
}

}  // namespace

bool PrivateTemporaryFile::Create(const char* temporaryDirectory, const char* name) {
    Remove();
    const size_t length = std::strlen(temporaryDirectory);
    if (length + kPrivateDirectoryNameLength + 2 + std::strlen(name) > sizeof readingPath_ ||
        std::strlen(name) + 1 > sizeof name_) {
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts && directoryPath_[0] == '\0'; ++attempt) {
        std::snprintf(directoryPath_, sizeof directoryPath_, "%s\\zkupd.%06x", temporaryDirectory,
                      static_cast<unsigned>(NextNumber() & 0xFFFFFF));
        if (::CreateDirectoryA(directoryPath_, nullptr)) break;
        const DWORD error = ::GetLastError();
        directoryPath_[0] = '\0';
        if (error != ERROR_ALREADY_EXISTS) return false;
    }
    if (directoryPath_[0] == '\0') return false;
    if (seams::beforeHoldingDirectory) seams::beforeHoldingDirectory(directoryPath_);
    HANDLE directory = ::CreateFileA(
        directoryPath_, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        ::RemoveDirectoryA(directoryPath_);
        directoryPath_[0] = '\0';
        return false;
    }
    directory_ = reinterpret_cast<intptr_t>(directory);
    std::memcpy(name_, name, std::strlen(name) + 1);
    std::snprintf(readingPath_, sizeof readingPath_, "%s\\%s", directoryPath_, name_);
    HANDLE file = ::CreateFileA(readingPath_, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        name_[0] = '\0';
        Remove();
        return false;
    }
    file_ = reinterpret_cast<FileHandle>(file);
    return true;
}

void PrivateTemporaryFile::Remove() {
    CloseForReading();
    if (name_[0] != '\0') ::DeleteFileA(readingPath_);
    if (directory_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(directory_));
    if (directoryPath_[0] != '\0') ::RemoveDirectoryA(directoryPath_);
    directory_ = -1;
    name_[0] = '\0';
    directoryPath_[0] = '\0';
    readingPath_[0] = '\0';
}

}  // namespace platform
