// The staged archive on POSIX: mkdtemp makes the private directory (mode 0700), a descriptor
// holds it, and the file is created and later reached through that descriptor only
// (/proc/self/fd/N/NAME), so renaming the directory away in a shared temporary directory and
// putting another in its place changes nothing.
#include "platform/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kPrivateDirectoryTemplate = "/zkupd.XXXXXX";
static_assert(sizeof "/zkupd.XXXXXX" - 1 == kPrivateDirectoryNameLength);

}  // namespace

bool StagedArchive::Create(const char* temporaryDirectory, const char* name) {
    Remove();
    const size_t length = std::strlen(temporaryDirectory);
    if (length + kPrivateDirectoryNameLength + 1 > sizeof directoryPath_ ||
        std::strlen(name) + 1 > sizeof name_ || std::strchr(name, '/') != nullptr) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        directoryPath_[i] = temporaryDirectory[i] == '\\' ? '/' : temporaryDirectory[i];
    }
    std::memcpy(directoryPath_ + length, kPrivateDirectoryTemplate,
                kPrivateDirectoryNameLength + 1);
    if (::mkdtemp(directoryPath_) == nullptr) {
        directoryPath_[0] = '\0';
        return false;
    }
    // The directory is held from here on. What is held must be the one just made: ours, and
    // closed to everybody else (someone who can rename in the temporary directory could have
    // put another there in between).
    const int directory = ::open(directoryPath_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (directory < 0 || ::fstat(directory, &info) != 0 || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        if (directory >= 0) ::close(directory);
        ::rmdir(directoryPath_);
        directoryPath_[0] = '\0';
        return false;
    }
    directory_ = directory;
    std::memcpy(name_, name, std::strlen(name) + 1);
    const int fd =
        ::openat(directory, name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        name_[0] = '\0';
        Remove();
        return false;
    }
    file_ = fd;
    std::snprintf(readingPath_, sizeof readingPath_, "\\proc\\self\\fd\\%d\\%s", directory, name_);
    return true;
}

void StagedArchive::Remove() {
    CloseForReading();
    if (directory_ >= 0) {
        if (name_[0] != '\0') ::unlinkat(static_cast<int>(directory_), name_, 0);
        // The directory is removed by its name only while that name still leads to it.
        struct stat held;
        struct stat named;
        if (::fstat(static_cast<int>(directory_), &held) == 0 &&
            ::lstat(directoryPath_, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            ::rmdir(directoryPath_);
        }
        ::close(static_cast<int>(directory_));
    }
    directory_ = -1;
    name_[0] = '\0';
    directoryPath_[0] = '\0';
    readingPath_[0] = '\0';
}

}  // namespace platform
