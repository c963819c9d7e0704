// The platform layer over POSIX: memory, files, directories and text.
//
// Paths arrive in the system's own form with backslashes; each operation converts its path
// into a local buffer with '/' before it reaches the kernel. Text is UTF-8.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// A path in the kernel's form: backslashes turned into '/'. A path that does not fit leaves
// ok false, and the operation fails as the kernel would for a name that is too long.
class NativePath {
  public:
    explicit NativePath(const char* path) {
        size_t length = std::strlen(path);
        if (length >= sizeof text_) return;
        for (size_t i = 0; i <= length; ++i) text_[i] = path[i] == '\\' ? '/' : path[i];
        ok_ = true;
    }
    bool ok() const { return ok_; }
    const char* c_str() const { return text_; }

  private:
    char text_[PATH_MAX];
    bool ok_ = false;
};

int FileDescriptor(FileHandle file) {
    return static_cast<int>(file);
}

}  // namespace

// ---- Memory -------------------------------------------------------------------------------

void* AllocateBuffer(size_t size) {
    if (seams::failAllocation && seams::failAllocation(size)) return nullptr;
    return std::malloc(size);
}

void FreeBuffer(void* block) {
    std::free(block);
}

void* AllocateWindow(size_t size) {
    if (seams::failAllocation && seams::failAllocation(size)) return nullptr;
    return std::malloc(size);
}

void FreeWindow(void* block) {
    std::free(block);
}

// ---- Files --------------------------------------------------------------------------------

FileHandle OpenForReading(const char* path) {
    NativePath native(path);
    if (!native.ok()) return kNoFile;
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    // A directory cannot be opened as a volume, as on Win32.
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = reason;  // the caller may tell the user why
        return kNoFile;
    }
    return fd;
}

int32_t ReadFile(FileHandle file, void* buffer, int32_t count) {
    if (seams::failRead && seams::failRead(file)) return -1;
    if (file == kNoFile || count < 0) return -1;
    ssize_t got;
    do {
        got = ::read(FileDescriptor(file), buffer, static_cast<size_t>(count));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t WriteFile(FileHandle file, const void* buffer, uint32_t count) {
    if (seams::failWrite && seams::failWrite(file, count)) return -1;
    if (file == kNoFile || count > static_cast<uint32_t>(INT32_MAX)) return -1;
    // write() may stop early (a signal, a full pipe); carry on until everything is written or
    // the kernel refuses, and report what was written.
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t put = ::write(FileDescriptor(file), bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done > 0 ? static_cast<int32_t>(done) : -1;
        done += static_cast<uint32_t>(put);
    }
    return static_cast<int32_t>(done);
}

void CloseFile(FileHandle file) {
    if (file != kNoFile) ::close(FileDescriptor(file));
}

FileHandle CreateNewFile(const char* path) {
    NativePath native(path);
    if (!native.ok()) return kNoFile;
    int fd;
    do {
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoFile : fd;
}

bool SyncFile(FileHandle file) {
    return file != kNoFile && ::fsync(FileDescriptor(file)) == 0;
}

bool MakeExecutable(FileHandle file) {
    struct stat status;
    if (file == kNoFile || ::fstat(FileDescriptor(file), &status) != 0) return false;
    const mode_t mode = status.st_mode & 07777;
    return ::fchmod(FileDescriptor(file), mode | ((mode & 0444) >> 2)) == 0;
}

bool SetLastWriteTime(FileHandle file, uint16_t dosDate, uint16_t dosTime) {
    // DOS date: bits 15..9 year since 1980, 8..5 month, 4..0 day.
    // DOS time: bits 15..11 hour, 10..5 minute, 4..0 seconds divided by 2.
    int day = dosDate & 0x1F;
    int month = (dosDate >> 5) & 0x0F;
    int year = 1980 + (dosDate >> 9);
    int halfSeconds = dosTime & 0x1F;
    int minute = (dosTime >> 5) & 0x3F;
    int hour = dosTime >> 11;
    // mktime would quietly carry such values into the next field; Win32 refuses them.
    if (month == 0 || month > 12 || day == 0 || hour > 23 || minute > 59 || halfSeconds > 29) {
        return false;
    }
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = halfSeconds * 2;
    local.tm_isdst = -1;  // the stored time is local time; let the zone rules decide
    time_t when = std::mktime(&local);
    if (when == static_cast<time_t>(-1)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    return ::futimens(FileDescriptor(file), times) == 0;
}

bool ReplaceFile(const char* from, const char* to) {
    NativePath source(from);
    NativePath target(to);
    return source.ok() && target.ok() && ::rename(source.c_str(), target.c_str()) == 0;
}

bool RemoveFile(const char* path) {
    NativePath native(path);
    return native.ok() && ::unlink(native.c_str()) == 0;
}

PathKind Inspect(const char* path) {
    NativePath native(path);
    if (!native.ok()) return PathKind::Missing;
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    }
    if (S_ISREG(info.st_mode)) return PathKind::File;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    if (S_ISLNK(info.st_mode)) return PathKind::Link;
    return PathKind::Other;
}

bool IsReadOnly(const char* path) {
    NativePath native(path);
    struct stat info;
    return native.ok() && ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IWUSR) == 0;
}

MakeDirectoryResult MakeDirectory(const char* path) {
    NativePath native(path);
    if (!native.ok()) {
        errno = ENAMETOOLONG;
        return MakeDirectoryResult::NameTooLong;
    }
    if (::mkdir(native.c_str(), 0777) == 0) return MakeDirectoryResult::Made;
    switch (errno) {
        case EEXIST:
            return MakeDirectoryResult::AlreadyExists;
        // A read-only file system and a refused operation are this platform's forms of the
        // write-protect and access errors.
        case EACCES:
        case EROFS:
        case EPERM:
            return MakeDirectoryResult::AccessDenied;
        case ENOENT:
            return MakeDirectoryResult::NotFound;
        case ENAMETOOLONG:
            return MakeDirectoryResult::NameTooLong;
        default:
            return MakeDirectoryResult::Failed;
    }
}

bool IsDirectory(const char* path) {
    NativePath native(path);
    struct stat info;
    return native.ok() && ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- Text ---------------------------------------------------------------------------------

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The bytes a sequence starting with this byte should take; 1 for ASCII and for bytes that
// cannot start a sequence, which are then stepped over one at a time.
int SequenceLength(unsigned char byte) {
    if (byte >= 0xF0 && byte <= 0xF7) return 4;
    if (byte >= 0xE0) return byte <= 0xEF ? 3 : 1;
    if (byte >= 0xC0) return 2;
    return 1;
}

}  // namespace

const char* CharNext(const char* position) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
    if (*p == 0) return position;
    int length = SequenceLength(*p);
    int step = 1;
    // A truncated sequence ends at the first byte that does not continue it.
    while (step < length && IsContinuation(p[step])) ++step;
    return position + step;
}

const char* CharPrev(const char* start, const char* position) {
    if (position <= start) return start;
    const unsigned char* first = reinterpret_cast<const unsigned char*>(start);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position) - 1;
    int distance = 1;
    while (p > first && IsContinuation(*p) && distance < 4) {
        --p;
        ++distance;
    }
    // The byte found starts the previous character only if CharNext from there would step
    // exactly to position; otherwise the bytes before position are stray and go one by one.
    if (CharNext(reinterpret_cast<const char*>(p)) == position) {
        return reinterpret_cast<const char*>(p);
    }
    return position - 1;
}

bool OemToSystem(const char* oem, char* out, size_t capacity) {
    size_t used = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(oem); *p; ++p) {
        char encoded[4];
        const size_t length =
            EncodeUtf8(*p < 0x80 ? *p : uint32_t{kCodePage437High[*p - 0x80]}, encoded);
        if (capacity - used <= length) return false;  // keep one byte for the terminator
        std::memcpy(out + used, encoded, length);
        used += length;
    }
    if (capacity == 0) return false;
    out[used] = '\0';
    return true;
}

bool RandomBytes(void* buffer, size_t size) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::getrandom(at, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace platform
