// The narrow set of operating-system operations that the archive layer and the engine need.
//
// Paths passed in and out are in the system's own form: backslashes separate directories and a
// path may begin with a drive letter and a colon. The POSIX implementation turns backslashes
// into '/' at this boundary; the Win32 implementation makes each path full, as the API would,
// and hands it to the wide-character functions in the extended-length form (\\?\...), so that
// a path longer than MAX_PATH is reached like any other. A failure leaves the system's reason
// for LastSystemError (platform/system_error.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Memory ---------------------------------------------------------------------------------
// The input buffer (LocalAlloc on Win32) and the history window (GlobalAlloc on Win32).
// Both answer nullptr when memory is short.
void* AllocateBuffer(size_t size);
void FreeBuffer(void* block);
void* AllocateWindow(size_t size);
void FreeWindow(void* block);

// ---- Files ----------------------------------------------------------------------------------
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Opens a volume for reading; others may read it but not write it. kNoFile on failure.
FileHandle OpenForReading(const char* path);
// Reads up to count bytes: the number read, 0 at the end of the file, -1 on failure.
int32_t ReadFile(FileHandle file, void* buffer, int32_t count);
// Writes count bytes with one call: the number written, or -1 on failure.
int32_t WriteFile(FileHandle file, const void* buffer, uint32_t count);
void CloseFile(FileHandle file);

// Creates a new file for writing that must not exist yet (never follows a link planted at the
// name), with the usual permissions (0666 less the umask on POSIX). kNoFile on failure.
FileHandle CreateNewFile(const char* path);
// Flushes the file's data to the disk. false on failure.
bool SyncFile(FileHandle file);
// Lets whoever may read the file also run it (POSIX: an x bit for each r bit of its mode; Win32
// has no such bit: true). false on failure.
bool MakeExecutable(FileHandle file);
// Sets the last-write time from a DOS date and time word taken as local time.
// false when the stored values cannot be converted or set.
bool SetLastWriteTime(FileHandle file, uint16_t dosDate, uint16_t dosTime);
// Renames from over to, replacing an existing file at to. false on failure.
bool ReplaceFile(const char* from, const char* to);
// Removes a file. false on failure.
bool RemoveFile(const char* path);

enum class PathKind { Missing, File, Directory, Link, Other };
// What is at path, without following a final symbolic link.
PathKind Inspect(const char* path);
// true when path names a file that its owner may not write (read-only attribute / mode).
bool IsReadOnly(const char* path);

// What MakeDirectory found. The system's own reason stays in LastSystemError for messages.
enum class MakeDirectoryResult {
    Made,
    AlreadyExists,  // something of that name exists (a directory or not)
    AccessDenied,   // also the platform's write-protect, read-only, sharing and lock errors
    NotFound,       // a directory on the way is missing
    NameTooLong,
    Failed,  // any other reason
};
// Makes one directory.
MakeDirectoryResult MakeDirectory(const char* path);
// true when the path's attributes can be read and show a directory (follows links).
bool IsDirectory(const char* path);

// ---- Text -----------------------------------------------------------------------------------
// Character stepping in the system's code page: the ANSI code page on Win32 (CharNextA,
// CharPrevA), UTF-8 on POSIX. Never stops inside a multi-byte character.
const char* CharNext(const char* position);
const char* CharPrev(const char* start, const char* position);

// Converts a stored name from the OEM code page (437) into the system's code page (the ANSI
// code page on Win32, UTF-8 on POSIX). false when it does not fit into capacity bytes.
bool OemToSystem(const char* oem, char* out, size_t capacity);

// ---- Randomness -----------------------------------------------------------------------------
// Fills buffer with bytes from the system's cryptographic random source (POSIX: getrandom;
// Win32: RtlGenRandom), for names that nobody else may predict. false when the source fails.
bool RandomBytes(void* buffer, size_t size);

// ---- Fault seams for tests ------------------------------------------------------------------
// Consulted before the real operation when set; answering true makes the operation fail as the
// platform would. Nothing in the programs sets them.
namespace seams {
extern bool (*failAllocation)(size_t size);
extern bool (*failRead)(FileHandle file);
extern bool (*failWrite)(FileHandle file, uint32_t count);
extern bool (*failReplace)(const char* from, const char* to);  // the commit: HeldDirectory::Replace
// Called after each change that a held directory makes on the disk (a directory made, a file
// created, renamed or removed, a flush), so that a test can end the process between any two.
extern void (*afterChange)();
// Called between the making of a private temporary file's directory
// (platform/private_temporary_file.h) and its opening, with its path: a test can swap the
// directory there, as someone who shares the temporary directory could.
extern void (*beforeHoldingDirectory)(const char* path);
}  // namespace seams

}  // namespace platform
