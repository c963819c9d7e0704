// Paths that reach a file whatever their length. The Win32 API takes a path of at most MAX_PATH
// characters, unless the path goes to the wide-character functions in the extended-length form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), which the system hands on without parsing it.
// That form must be absolute and must not hold "." or ".." parts or '/' separators, so a path is
// made full first, as the API itself would make it.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The path in the extended-length form: absolute (against the current directory), '/' turned
// into '\', "." and ".." parts resolved, trailing dots and spaces dropped where the API drops
// them. Device paths ("\\.\..." and what the system maps to a device, such as "NUL") and paths
// already in the extended form are kept as they are. Empty, with the reason in GetLastError,
// when the path cannot be made full.
std::wstring ExtendedPath(std::wstring_view path);
// The same for a path in the code page of the file functions (the ANSI code page, or the OEM
// code page after SetFileApisToOEM), as the ANSI functions read it.
std::wstring ExtendedPath(const char* path);

// A name in the code page of the file functions as UTF-16, with no path handling.
std::wstring WideName(const char* name);

}  // namespace platform::win32
