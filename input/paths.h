// Path utilities over the system's path form: the backslash separates directories, a path may
// begin with a drive letter and a colon, and characters are stepped through the system's code
// page (platform::CharNext / CharPrev), so a byte inside a multi-byte character is never taken
// for a separator. None of them allocates memory.
#pragma once

// Makes the directory path if it is missing. 1 when it exists afterwards (made now, or already
// there, also when the platform refuses access to an existing one such as a drive's root);
// 0 when a file of that name exists or the directory cannot be made.
int EnsureDirectory(const char* path);

// Makes every directory along path, from the shortest prefix ending before a backslash to the
// whole path, and answers EnsureDirectory of the whole path (1 at once when the whole path
// already exists, and for a bare drive such as "C:"). The first character is never taken as a
// separator. path must not be empty; it is changed while the walk runs and restored before the
// return.
int MakePath(char* path);
// The same walk with another directory maker in place of EnsureDirectory.
int MakePath(char* path, int (*ensure)(const char* path));

// Copies the directory part of path into destination (which needs room for all of path) and
// answers destination: "C:\DIR" for "C:\DIR\FILE", "C:\" for "C:\FILE", "C:" for "C:FILE",
// "" for "FILE" and for "\FILE" (the first character is never examined).
char* DirectoryPart(char* destination, const char* path);

// The position just after the last backslash or colon before the first space in path:
// "FILE.EXT" for "C:\DIR\FILE.EXT", "MY DIR\FILE.EXT" for "C:\MY DIR\FILE.EXT".
const char* FileNamePart(const char* path);
char* FileNamePart(char* path);

// The position just after the first dot of the file-name part, or the terminator when it has
// none: "TAR.Q" for "ARCHIVE.TAR.Q", "" for "C:\DIR.X\FILE".
const char* ExtensionPart(const char* path);
char* ExtensionPart(char* path);
