// The files an archive is made from: looked at, listed and read by their paths as the user's
// file system names them (std::filesystem paths, wide on Win32, so that every name is reached
// whatever the ANSI code page holds). Win32 goes through the wide-character API in the
// extended-length form, so that a tree deeper than MAX_PATH is read like any other; POSIX
// through the usual calls. A failure leaves the system's reason for LastSystemError
// (platform/system_error.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/platform.h"

namespace platform {

struct SourceFacts {
    PathKind kind = PathKind::Missing;
    uint64_t size = 0;  // of a file
    std::filesystem::file_time_type lastWrite{};
};

// What is at path. A symbolic link (Win32: a symbolic link or a junction) is Link, or with
// follow what it leads to: Missing when that is nothing. false when path itself cannot be
// looked at (it does not exist, or may not be seen).
bool LookAtSource(const std::filesystem::path& path, bool follow, SourceFacts* facts);
// The names in the directory at path, without "." and "..", in no particular order. false
// when it cannot be read.
bool ListSourceDirectory(const std::filesystem::path& path,
                         std::vector<std::filesystem::path>* names);
// Opens a file for reading, which others may go on reading and writing meanwhile. kNoFile when
// it cannot be opened.
FileHandle OpenSource(const std::filesystem::path& path);
// Opens a regular file for reading as OpenSource does, without following a symbolic link (Win32:
// any reparse point) at path itself. kNoFile when path is a link, anything but a regular file,
// or cannot be opened.
FileHandle OpenPlainSource(const std::filesystem::path& path);
// (Which file a path leads to: platform/file_identity.h.)

}  // namespace platform
