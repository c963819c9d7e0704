// The staged archive on POSIX: mkdtemp makes the private directory (mode 0700), a descriptor
// holds it, and the file is created and later reached through that descriptor only
// (/proc/self/fd/N/NAME), so renaming the directory away in a shared temporary directory and
// putting another in its place changes nothing.
#include "platform/private_temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kPrivateDirectoryTemplate = "/zkupd.XXXXXX";
constexpr int kPrivateDirectoryAttempts = 16;
static_assert(sizeof "/zkupd.XXXXXX" - 1 == kPrivateDirectoryNameLength);

// Makes the private directory and holds it: fails when what the name leads to once opened is
// not the directory just made, ours and closed to everybody else. Between mkdtemp and open,
// someone who may rename in a shared temporary directory that is not sticky can move the new
// directory away and put one of theirs in its place; their directory is then left alone.
// path (room for length + kPrivateDirectoryNameLength + 1 bytes) receives the directory's name.
// Answers the held descriptor, or -1.
int MakePrivateDirectory(char* path, const char* temporaryDirectory, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        path[i] = temporaryDirectory[i] == '\\' ? '/' : temporaryDirectory[i];
    }
    std::memcpy(path + length, kPrivateDirectoryTemplate, kPrivateDirectoryNameLength + 1);
    if (::mkdtemp(path) == nullptr) return -1;
    if (seams::beforeHoldingDirectory) seams::beforeHoldingDirectory(path);
    const int directory = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        // Nothing is held: an empty directory of that name goes (ours, unless it was swapped).
        ::rmdir(path);
        return -1;
    }
    struct stat info;
    if (::fstat(directory, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(directory);
        return -1;
    }
    return directory;
}

}  // namespace

bool PrivateTemporaryFile::Create(const char* temporaryDirectory, const char* name) {
    Remove();
    const size_t length = std::strlen(temporaryDirectory);
    if (length + kPrivateDirectoryNameLength + 1 > sizeof directoryPath_ ||
        std::strlen(name) + 1 > sizeof name_ || std::strchr(name, '/') != nullptr) {
        return false;
    }
    // A swap can only be won by chance in the moment between two system calls, so a new
    // directory is tried a few times before the update gives up.
    int directory = -1;
    for (int attempt = 0; attempt < kPrivateDirectoryAttempts && directory < 0; ++attempt) {
        directory = MakePrivateDirectory(directoryPath_, temporaryDirectory, length);
    }
    if (directory < 0) {
        directoryPath_[0] = '\0';
        return false;
    }
    directory_ = directory;
    std::memcpy(name_, name, std::strlen(name) + 1);
    const int fd = ::openat(static_cast<int>(directory_), name_,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        name_[0] = '\0';
        Remove();
        return false;
    }
    file_ = fd;
    std::snprintf(readingPath_, sizeof readingPath_, "\\proc\\self\\fd\\%d\\%s",
                  static_cast<int>(directory_), name_);
    return true;
}

void PrivateTemporaryFile::Remove() {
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
