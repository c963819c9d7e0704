// The update program's view of itself on POSIX: its file (/proc/self/exe), the archive and
// removal block it carries in its payload section (or, made the older way, appended to it), and
// the version information of the product's Windows program file, read from the file itself.
#include "frontend/platform/product.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "payload/payload_trailer.h"
#include "pe/pe_version.h"

namespace program {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

// The program file's path in the kernel's form ('/'), or "" when it cannot be had.
std::string OwnFile() {
    char path[PATH_MAX];
    ssize_t length = ::readlink(kSelf, path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
    return std::string(path, static_cast<size_t>(length));
}

// Copies text into buffer with '/' turned into '\'. false when it does not fit.
bool CopyInSystemForm(const std::string& text, char* buffer, uint32_t capacity) {
    if (text.size() >= capacity) return false;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i] == '/' ? '\\' : text[i];
    buffer[text.size()] = '\0';
    return true;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads count bytes at offset; false on failure or a short file.
bool ReadAt(int fd, void* buffer, size_t count, off_t offset) {
    char* at = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t got = ::pread(fd, at, count, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// The name in directory that is name without regard to case and leads to a plain file: the
// exact spelling when there is one, else the first matching name in byte order (so the choice
// does not depend on the order in which the directory lists its names). kNoFile when there is
// none; otherwise the file, open for reading.
platform::FileHandle OpenIgnoringCase(const platform::HeldDirectory& directory, const char* name) {
    const platform::FileHandle exact = directory.OpenForReading(name);
    if (exact != platform::kNoFile) return exact;
    std::vector<std::string> names;
    if (!directory.ListNames(&names)) return platform::kNoFile;
    std::sort(names.begin(), names.end());
    for (const std::string& candidate : names) {
        if (!SameIgnoringCase(candidate.c_str(), name)) continue;
        const platform::FileHandle file = directory.OpenForReading(candidate.c_str());
        if (file != platform::kNoFile) return file;
    }
    return platform::kNoFile;
}

bool ReadSmallFile(int fd, std::vector<uint8_t>* bytes) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > pe::kMaxProgramFileSize) {
        return false;
    }
    bytes->resize(static_cast<size_t>(info.st_size));
    return ReadAt(fd, bytes->data(), bytes->size(), 0);
}

}  // namespace

std::string InvokedName(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return name;
}

namespace {

// A backslash is an ordinary character in a POSIX name, but a separator in the system's form.
// A program whose real path holds one is named through a descriptor of its directory, held for
// the life of the process (/proc/self/fd/N/NAME), so that the directory part of the answer leads
// to the program's real directory; a backslash in the program's own name becomes '_' there,
// since only the directory part names anything.
std::string ProgramPathWithoutBackslashes(const std::string& own) {
    if (own.find('\\') == std::string::npos) return own;
    static int held = -1;
    const size_t slash = own.rfind('/');
    if (slash == std::string::npos) return {};
    if (held < 0) {
        const std::string directory = slash == 0 ? "/" : own.substr(0, slash);
        held = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held < 0) return {};
    }
    std::string name = own.substr(slash + 1);
    std::replace(name.begin(), name.end(), '\\', '_');
    return "/proc/self/fd/" + std::to_string(held) + "/" + name;
}

}  // namespace

uint32_t ProgramPath(char* buffer, uint32_t capacity) {
    std::string own = ProgramPathWithoutBackslashes(OwnFile());
    if (own.empty() || !CopyInSystemForm(own, buffer, capacity)) {
        if (capacity > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(own.size());
}

EmbeddedArchive::EmbeddedArchive() {
    Descriptor file(::open(kSelf, O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || info.st_size <= 0) return;
    uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    payload::CarriedPayload where;
    const int fd = file.get();
    const payload::ReadAt read = [fd](uint64_t offset, void* buffer, size_t count) {
        return ReadAt(fd, buffer, count, static_cast<off_t>(offset));
    };
    if (!payload::LocateCarriedPayload(fileSize, read, &where) || where.archive.size > UINT32_MAX) {
        return;
    }
    void* mapping =
        ::mmap(nullptr, static_cast<size_t>(fileSize), PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = mapping;
    mappingSize_ = static_cast<size_t>(fileSize);
    bytes_ = static_cast<const uint8_t*>(mapping) + where.archive.offset;
    size_ = static_cast<uint32_t>(where.archive.size);
}

EmbeddedArchive::~EmbeddedArchive() {
    if (mapping_ != nullptr) ::munmap(mapping_, mappingSize_);
}

CarriedRemovals ReadCarriedRemovals(std::vector<uint8_t>* block) {
    block->clear();
    Descriptor file(::open(kSelf, O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) return CarriedRemovals::kUnreadable;
    const int fd = file.get();
    const payload::ReadAt read = [fd](uint64_t offset, void* buffer, size_t count) {
        return ReadAt(fd, buffer, count, static_cast<off_t>(offset));
    };
    payload::CarriedPayload where;
    if (!payload::LocateCarriedPayload(static_cast<uint64_t>(info.st_size), read, &where) ||
        where.removals.size == 0) {
        return CarriedRemovals::kNone;
    }
    block->resize(static_cast<size_t>(where.removals.size));
    if (!ReadAt(fd, block->data(), block->size(), static_cast<off_t>(where.removals.offset))) {
        block->clear();
        return CarriedRemovals::kUnreadable;
    }
    return CarriedRemovals::kFound;
}

bool VersionInfo::Load(const platform::HeldDirectory& directory, const char* bareName) {
    block_.clear();
    if (std::strchr(bareName, '/') || std::strchr(bareName, '\\')) return false;
    Descriptor held(static_cast<int>(OpenIgnoringCase(directory, bareName)));
    std::vector<uint8_t> file;
    std::span<const uint8_t> resource;
    if (held.get() < 0 || !ReadSmallFile(held.get(), &file) ||
        !pe::FindVersionResource(file, &resource) || resource.empty()) {
        return false;
    }
    block_.assign(resource.begin(), resource.end());
    return true;
}

const char* VersionInfo::Query(const char* path) {
    if (block_.empty() || !pe::QueryVersionText(block_, path, &value_)) return nullptr;
    return value_.c_str();
}

}  // namespace program
