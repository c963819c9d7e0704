// Which file a name leads to, whatever the name: two names of one file (hard links, other
// spellings, a link that is followed) have the same identity, and a file keeps it when renamed.
// zkarc create compares the files it is about to store with the files it writes this way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace platform {

// POSIX: the device and the inode number; Win32: the volume's serial number and the file index.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a stream writes to or reads from (standard output redirected to a
// file). false for a stream on no file, or when the system cannot tell.
bool IdentityOf(std::FILE* stream, FileIdentity* identity);
// The identity of the file that path (the library's native form) leads to, following symbolic
// links. false when there is nothing there or the system cannot tell.
bool IdentityOf(const std::filesystem::path& path, FileIdentity* identity);

}  // namespace platform
