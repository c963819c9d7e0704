// The files an archive is made from, on POSIX: lstat, stat, opendir and open.
#include "platform/source_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

PathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::File;
    if (S_ISDIR(mode)) return PathKind::Directory;
    if (S_ISLNK(mode)) return PathKind::Link;
    return PathKind::Other;
}

std::filesystem::file_time_type FileTime(const struct timespec& when) {
    using namespace std::chrono;
    const auto since1970 = seconds(when.tv_sec) + nanoseconds(when.tv_nsec);
    return time_point_cast<std::filesystem::file_time_type::duration>(
        file_clock::from_sys(sys_time<nanoseconds>(since1970)));
}

}  // namespace

bool LookAtSource(const std::filesystem::path& path, bool follow, SourceFacts* facts) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (follow && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        *facts = SourceFacts{};  // a link that leads nowhere
        return true;
    }
    facts->kind = KindOf(info.st_mode);
    facts->size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    facts->lastWrite = FileTime(info.st_mtim);
    return true;
}

bool ListSourceDirectory(const std::filesystem::path& path,
                         std::vector<std::filesystem::path>* names) {
    DIR* directory = ::opendir(path.c_str());
    if (!directory) return false;
    names->clear();
    errno = 0;
    while (const struct dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
    const int error = errno;  // 0 at the end of the directory, else why the reading stopped
    ::closedir(directory);
    errno = error;
    return error == 0;
}

FileHandle OpenSource(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoFile : fd;
}

FileHandle OpenPlainSource(const std::filesystem::path& path) {
    int fd;
    do {
        // O_NONBLOCK: a pipe at path must not hold the open up; it is refused below.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    struct stat facts {};
    const bool looked = ::fstat(fd, &facts) == 0;
    if (!looked || !S_ISREG(facts.st_mode)) {
        const int failure = looked ? EINVAL : errno;
        ::close(fd);
        errno = failure;
        return kNoFile;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform
