#include "platform/file_identity.h"

#include <sys/stat.h>

namespace platform {
namespace {

FileIdentity FromStat(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

bool IdentityOf(std::FILE* stream, FileIdentity* identity) {
    struct stat info;
    if (::fstat(::fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *identity = FromStat(info);
    return true;
}

bool IdentityOf(const std::filesystem::path& path, FileIdentity* identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    *identity = FromStat(info);
    return true;
}

}  // namespace platform
