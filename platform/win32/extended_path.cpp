#include "platform/win32/extended_path.h"

#include <windows.h>

#include <vector>

namespace platform::win32 {
namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";

bool StartsWith(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

// GetFullPathNameW with a buffer as large as the answer needs. Empty on failure.
std::wstring FullPathName(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size it needs, terminator included
    }
}

// The length of the root of a full path, its separator included: "C:\", "\\server\share\".
// 0 when the path begins with neither.
size_t RootLength(std::wstring_view full) {
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return 3;
    if (!StartsWith(full, L"\\\\")) return 0;
    const size_t server = full.find(L'\\', 2);
    if (server == std::wstring_view::npos || server == 2) return 0;
    const size_t share = full.find(L'\\', server + 1);
    return share == std::wstring_view::npos ? full.size() : share + 1;
}

// Drops what the API drops at the end of a part: one dot after a name inside the path, every
// dot and space at the end of the last part.
std::wstring_view Trimmed(std::wstring_view part, bool last) {
    if (last) {
        while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.remove_suffix(1);
    } else if (part.size() >= 2 && part.back() == L'.' && part[part.size() - 2] != L'.') {
        part.remove_suffix(1);
    }
    return part;
}

// A full path for one longer than GetFullPathNameW is documented to take (MAX_PATH): the
// current directory (of its drive) or root is asked for alone, and the parts are then joined
// and resolved here as the API resolves them.
std::wstring LongFullPath(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    std::wstring full;
    if (RootLength(path) > 0) {
        full = path;
    } else {
        // "X:rest" is relative to the drive's current directory, "\rest" to the current
        // drive's root, anything else to the current directory.
        const bool driveRelative = path.size() >= 2 && path[1] == L':';
        const bool rooted = !driveRelative && path[0] == L'\\';
        const std::wstring base = FullPathName(driveRelative ? path.substr(0, 2)
                                               : rooted      ? L"\\"
                                                             : L".");
        if (base.empty()) return {};
        full = base;
        if (full.back() != L'\\') full.push_back(L'\\');
        full.append(path, driveRelative ? 2 : rooted ? 1 : 0);
    }
    const size_t root = RootLength(full);
    if (root == 0) {
        ::SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    std::vector<std::wstring_view> parts;
    const std::wstring_view rest = std::wstring_view(full).substr(root);
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring_view::npos) end = rest.size();
        const std::wstring_view part = rest.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    const bool endsWithSeparator = !rest.empty() && rest.back() == L'\\';
    std::wstring result = full.substr(0, root);
    if (result.back() != L'\\') result.push_back(L'\\');
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) result.push_back(L'\\');
        result.append(Trimmed(parts[k], k + 1 == parts.size() && !endsWithSeparator));
    }
    if (endsWithSeparator && !parts.empty()) result.push_back(L'\\');
    return result;
}

}  // namespace

std::wstring ExtendedPath(std::wstring_view path) {
    if (path.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);  // what the file functions say to an empty name
        return {};
    }
    if (StartsWith(path, kExtendedPrefix) || StartsWith(path, kDevicePrefix)) {
        return std::wstring(path);
    }
    const std::wstring full = path.size() < MAX_PATH ? FullPathName(std::wstring(path))
                                                     : LongFullPath(std::wstring(path));
    if (full.empty()) return {};
    if (StartsWith(full, kExtendedPrefix) || StartsWith(full, kDevicePrefix)) return full;
    if (StartsWith(full, L"\\\\")) return std::wstring(kUncPrefix) + full.substr(2);
    return std::wstring(kExtendedPrefix) + full;
}

std::wstring ExtendedPath(const char* path) {
    const std::wstring wide = WideName(path);
    if (wide.empty() && path[0] != '\0') return {};  // not convertible: GetLastError says why
    return ExtendedPath(std::wstring_view(wide));
}

std::wstring WideName(const char* name) {
    const UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int size = ::MultiByteToWideChar(codePage, 0, name, -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    if (::MultiByteToWideChar(codePage, 0, name, -1, wide.data(), size) != size) return {};
    wide.resize(static_cast<size_t>(size) - 1);
    return wide;
}

}  // namespace platform::win32
