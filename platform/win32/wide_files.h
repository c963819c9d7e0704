// The file operations of platform.h over paths that are already wide and in the extended-length
// form (platform/win32/extended_path.h), for the held directories, which build such paths
// themselves. An empty path fails at once: it stands for one that could not be made full, whose
// reason is in GetLastError already.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

FileHandle CreateNewFile(const std::wstring& path);
bool ReplaceFile(const std::wstring& from, const std::wstring& to);
bool RemoveFile(const std::wstring& path);
PathKind Inspect(const std::wstring& path);
bool IsReadOnly(const std::wstring& path);

}  // namespace platform::win32
