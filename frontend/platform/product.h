// What the update program needs to know about itself and about the installed product: its
// own file and messages, the archive and removal block it carries, the temporary directory, the
// temporary archive file, and the version information of the product's program file beside it.
//
// Paths are in the system's form (backslashes; the POSIX build turns them into '/' at the
// platform boundary).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/platform.h"

namespace program {

// Copies the program's message with this id into buffer (at most capacity - 1 bytes and a
// terminator) and answers the number of bytes copied: 0, with an empty buffer, when the
// program has no message of that id. Win32: the STRINGTABLE (LoadStringA); POSIX: the table
// compiled into the program (resources/message_table.h).
int LoadProgramString(uint32_t id, char* buffer, int capacity);

// The program's name as it was invoked (the first element of the argument vector) in the
// system's form: POSIX turns its '/' separators into backslashes, Win32 keeps it as it is.
std::string InvokedName(const char* argv0);

// The full path of the running program's file, terminated, in buffer. Answers its length, or
// 0 when it cannot be had or does not fit (the buffer then holds no path).
uint32_t ProgramPath(char* buffer, uint32_t capacity);

// The temporary directory of platform/temporary_directory.h (unchecked) with a trailing
// backslash, like GetTempPathA: answers the length written, or when the path does not fit, the
// size it would need (more than capacity) with nothing written; 0 when the system names none.
uint32_t TemporaryDirectory(char* buffer, uint32_t capacity);

// The archive the program carries, as long as the object lives. Win32: the resource of type
// "PAQFILE" named "IDR_QFILE". POSIX: the bytes appended to the program file before the
// trailer of payload/payload_trailer.h, mapped read-only.
class EmbeddedArchive {
  public:
    // Finds the archive; bytes() is nullptr when the program carries none or it cannot be had.
    EmbeddedArchive();
    ~EmbeddedArchive();
    EmbeddedArchive(const EmbeddedArchive&) = delete;
    EmbeddedArchive& operator=(const EmbeddedArchive&) = delete;

    const void* bytes() const { return bytes_; }
    uint32_t size() const { return size_; }

  private:
    const void* bytes_ = nullptr;
    uint32_t size_ = 0;
    void* mapping_ = nullptr;  // POSIX: the mapped program file
    size_t mappingSize_ = 0;
};

// Whether the program carries a removal block (a delta update, payload/removal_list.h).
enum class CarriedRemovals {
    kNone,        // no block: the program removes nothing
    kFound,       // the block, unread
    kUnreadable,  // a block is carried, or may be, but cannot be read
};
// The removal block the program carries. Win32: the resource of type "REMOVALS" named
// "IDR_REMOVALS"; POSIX: the block behind the version 3 trailer (payload/payload_trailer.h) of
// the program file, in its payload section or appended to it. The block is checked by its
// reader (ParseRemovalBlock), not here.
CarriedRemovals ReadCarriedRemovals(std::vector<uint8_t>* block);

// The version information of a program file.
class VersionInfo {
  public:
    // Reads the version information of the file with this bare name in directory, and
    // nowhere else: neither the current directory nor any search path is consulted. The file
    // is reached through the held directory, never through a link, and must be a plain file
    // (Win32: opened through it and held against changes while GetFileVersionInfoSizeA and
    // GetFileVersionInfoA read it by its full path; POSIX: read from the file itself, the name
    // matched without regard to case, the exact spelling first). false when no such file is
    // there or it has no version information.
    bool Load(const platform::HeldDirectory& directory, const char* bareName);

    // The text at a query path such as "\StringFileInfo\040904E4\ProductName", or nullptr when
    // there is none (Win32: VerQueryValueA). Valid until the next Query or Load.
    const char* Query(const char* path);

  private:
    std::vector<uint8_t> block_;
    std::string value_;  // POSIX: the last queried value, converted to UTF-8
};

}  // namespace program
