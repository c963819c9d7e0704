// Held directories on POSIX: one descriptor, and every operation relative to it.
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// The permission bits a replacing file takes over: never set-user-ID or set-group-ID.
constexpr mode_t kKeptModeBits = 0777;

int OpenRetrying(int at, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(at, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A single component: never empty, never "." or "..", never holding '/'. The stored names are
// checked before they get here; this guards the descriptor walk itself.
bool IsOneComponent(const char* name) {
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strchr(name, '/') == nullptr;
}

PathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::File;
    if (S_ISDIR(mode)) return PathKind::Directory;
    if (S_ISLNK(mode)) return PathKind::Link;
    return PathKind::Other;
}

// Whether the entry belongs to the user this process runs as, lies on the device of the
// directory at, is (a file) known by this one name alone, and (privately) no one else, the
// group included, may write it. A file with a second link could have been linked in from
// another directory, where it means something else.
bool IsOwn(int at, const struct stat& info, bool privately) {
    struct stat directory;
    return info.st_uid == ::geteuid() && (!privately || (info.st_mode & 022) == 0) &&
           (!S_ISREG(info.st_mode) || info.st_nlink == 1) && ::fstat(at, &directory) == 0 &&
           directory.st_dev == info.st_dev;
}

FileIdentity IdentityFrom(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

bool HeldDirectory::OpenRoot(const char* path) {
    Release();
    const size_t length = std::strlen(path);
    if (length + 2 > sizeof path_) {
        errno = ENAMETOOLONG;  // the reason for messages, as a failed call leaves one
        return false;
    }
    char native[kHeldPathCapacity];
    for (size_t i = 0; i <= length; ++i) native[i] = path[i] == '\\' ? '/' : path[i];
    const int fd = OpenRetrying(AT_FDCWD, length == 0 ? "." : native, kDirectoryFlags);
    if (fd < 0) return false;
    held_.push_back(fd);
    std::memcpy(path_, path, length + 1);
    firstIsRoot_ = true;
    return true;
}

namespace {

// The sub-directory name of the directory parent, made when missing and make is true; whatever
// is found there is judged by the open that follows, which refuses a link (O_NOFOLLOW) and
// anything but a directory (O_DIRECTORY), also when it was swapped in between. -1 on failure.
int OpenSubdirectory(int parent, const char* name, bool make) {
    if (!IsOneComponent(name)) {
        errno = EINVAL;  // the reason for messages, as a failed call leaves one
        return -1;
    }
    if (make && !NoteChange(::mkdirat(parent, name, 0777) == 0) && errno != EEXIST) return -1;
    return OpenRetrying(parent, name, kDirectoryFlags | O_NOFOLLOW);
}

}  // namespace

bool HeldDirectory::Enter(const char* name, bool make) {
    if (held_.empty()) {
        errno = EBADF;
        return false;
    }
    const int fd = OpenSubdirectory(static_cast<int>(held_.back()), name, make);
    if (fd < 0) return false;
    held_.push_back(fd);
    return true;
}

bool HeldDirectory::EnterFrom(const HeldDirectory& parent, const char* name, bool make) {
    Release();
    if (parent.held_.empty()) {
        errno = EBADF;
        return false;
    }
    const int fd = OpenSubdirectory(static_cast<int>(parent.held_.back()), name, make);
    if (fd < 0) return false;
    held_.push_back(fd);
    return true;
}

bool HeldDirectory::Leave() {
    if (held_.size() < 2) return false;
    ::close(static_cast<int>(held_.back()));
    held_.pop_back();
    return true;
}

PathKind HeldDirectory::Inspect(const char* name) const {
    if (held_.empty()) return PathKind::Missing;
    struct stat info;
    if (::fstatat(static_cast<int>(held_.back()), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    }
    return KindOf(info.st_mode);
}

bool HeldDirectory::IsReadOnly(const char* name) const {
    struct stat info;
    return !held_.empty() &&
           ::fstatat(static_cast<int>(held_.back()), name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

bool HeldDirectory::IsOwnEntry(const char* name, PathKind kind, bool privately) const {
    struct stat info;
    const int at = held_.empty() ? -1 : static_cast<int>(held_.back());
    return at >= 0 && ::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           KindOf(info.st_mode) == kind && IsOwn(at, info, privately);
}

bool HeldDirectory::IdentityOf(const char* name, FileIdentity* identity) const {
    struct stat info;
    if (held_.empty() ||
        ::fstatat(static_cast<int>(held_.back()), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    *identity = IdentityFrom(info);
    return true;
}

bool HeldDirectory::Identity(FileIdentity* identity) const {
    struct stat info;
    if (held_.empty() || ::fstat(static_cast<int>(held_.back()), &info) != 0) return false;
    *identity = IdentityFrom(info);
    return true;
}

bool HeldDirectory::ListNames(std::vector<std::string>* names) const {
    names->clear();
    if (held_.empty()) return false;
    // A description of its own, so that reading it moves nothing of the held one.
    const int fd = OpenRetrying(static_cast<int>(held_.back()), ".", kDirectoryFlags);
    if (fd < 0) return false;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->push_back(entry->d_name);
        }
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(listing);
    return complete;
}

FileHandle HeldDirectory::OpenForReading(const char* name) const {
    if (held_.empty() || !IsOneComponent(name)) return kNoFile;
    // O_NONBLOCK: a pipe planted at the name must not hold the open.
    const int fd = OpenRetrying(static_cast<int>(held_.back()), name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoFile;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return kNoFile;
    }
    return fd;
}

FileHandle HeldDirectory::CreateNewFile(const char* name, const char* replaced) const {
    if (held_.empty()) return kNoFile;
    const int at = static_cast<int>(held_.back());
    struct stat old;
    // Bits are taken over only from a file of this user: someone else's (0777 in a shared
    // directory, say) would hand that user the new file.
    const bool replacing = replaced != nullptr &&
                           ::fstatat(at, replaced, &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(old.st_mode) && old.st_uid == ::geteuid();
    // A file that replaces another is nobody else's to read until it has that file's bits.
    const int fd = OpenRetrying(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                replacing ? 0600 : 0666);
    if (!NoteChange(fd >= 0)) return kNoFile;
    if (replacing && ::fchmod(fd, old.st_mode & kKeptModeBits) != 0) {
        ::close(fd);
        ::unlinkat(at, name, 0);
        return kNoFile;
    }
    return fd;
}

FileHandle HeldDirectory::CreatePrivateFile(const char* name) const {
    if (held_.empty()) return kNoFile;
    const int at = static_cast<int>(held_.back());
    const int fd =
        OpenRetrying(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return NoteChange(fd >= 0) ? fd : kNoFile;
}

FileHandle HeldDirectory::OpenOwnFile(const char* name) const {
    if (held_.empty()) return kNoFile;
    // O_NONBLOCK: a pipe planted at the name must not hold the open.
    const int fd = OpenRetrying(static_cast<int>(held_.back()), name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoFile;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !IsOwn(static_cast<int>(held_.back()), info, true)) {
        ::close(fd);
        errno = EPERM;
        return kNoFile;
    }
    return fd;
}

bool HeldDirectory::Replace(const char* from, const char* to) const {
    if (seams::failReplace && seams::failReplace(from, to)) return false;
    const int at = held_.empty() ? -1 : static_cast<int>(held_.back());
    return NoteChange(at >= 0 && ::renameat(at, from, at, to) == 0);
}

bool HeldDirectory::Remove(const char* name) const {
    return NoteChange(!held_.empty() && ::unlinkat(static_cast<int>(held_.back()), name, 0) == 0);
}

bool HeldDirectory::RemoveEmptyDirectory(const char* name) const {
    return NoteChange(IsOneComponent(name) && !held_.empty() &&
                      ::unlinkat(static_cast<int>(held_.back()), name, AT_REMOVEDIR) == 0);
}

bool HeldDirectory::FlushFile(const char*) const {
    return !held_.empty();
}

bool HeldDirectory::FlushVolume() const {
    return NoteChange(!held_.empty() && ::syncfs(static_cast<int>(held_.back())) == 0);
}

}  // namespace platform
