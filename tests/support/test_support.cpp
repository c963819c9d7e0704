#include "support/test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace test_support {

namespace {

#ifdef _WIN32
// A test's path for the wide-character functions: as it is while the API takes it as it is
// (short enough for a directory to be made there), else in the extended-length form, which they
// reach whatever its length (long paths in tests hold no "." or ".." parts and are absolute,
// rooted on the current drive, or relative to the current directory).
std::wstring LongForm(const std::string& systemPath) {
    constexpr size_t kDirectoryLimit = MAX_PATH - 12;  // room for an 8.3 name below
    const int size = MultiByteToWideChar(CP_ACP, 0, systemPath.c_str(), -1, nullptr, 0);
    std::wstring path(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, systemPath.c_str(), -1, path.data(), size);
    path.resize(path.size() - 1);
    if (path.size() < kDirectoryLimit) return path;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') {
        wchar_t current[MAX_PATH + 1];
        const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
        if (length < 2 || length > MAX_PATH) std::abort();
        std::wstring base(current, length);
        if (!path.empty() && path[0] == L'\\') {
            base.resize(2);  // the current drive: "C:"
        } else if (base.back() != L'\\') {
            base.push_back(L'\\');
        }
        path = base + path;
    }
    return L"\\\\?\\" + path;
}

std::string Narrow(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

// Calls visit(name, attributes) for every entry of the directory (long form) but "." and "..".
template <typename Visit>
void ForEachEntry(const std::wstring& directory, Visit visit) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") visit(name, found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Removes the directory (long form) and everything below it, read-only files too; a junction
// or symbolic link is removed itself, never what it leads to.
void RemoveTree(const std::wstring& directory) {
    ForEachEntry(directory, [&](const std::wstring& name, DWORD attributes) {
        const std::wstring path = directory + L"\\" + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW(path.c_str());
        } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            RemoveDirectoryW(path.c_str());
        } else {
            RemoveTree(path);
        }
    });
    RemoveDirectoryW(directory.c_str());
}

void ListBelow(const std::wstring& directory, const std::string& prefix,
               std::vector<std::string>* names) {
    ForEachEntry(directory, [&](const std::wstring& name, DWORD attributes) {
        names->push_back(prefix + Narrow(name));
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ListBelow(directory + L"\\" + name, names->back() + "\\", names);
        }
    });
}
#else
std::string ToSystem(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
#endif

}  // namespace

std::string Native(const std::string& systemPath) {
    std::string path = systemPath;
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

std::string HostPath(const std::string& unixPath) {
#ifdef _WIN32
    std::string path = unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return "Z:" + path;
#else
    return unixPath;
#endif
}

TempDir::TempDir() {
#ifdef _WIN32
    char root[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof root, root);
    if (length == 0 || length > MAX_PATH) std::abort();
    static unsigned counter = 0;
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "zk-test-%lu-%u-%lu",
                      static_cast<unsigned long>(GetCurrentProcessId()), ++counter,
                      static_cast<unsigned long>(GetTickCount()));
        std::string candidate = std::string(root) + name;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
    }
#else
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/zk-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) std::abort();
    path_ = ToSystem(buffer.data());
#endif
}

TempDir::~TempDir() {
#ifdef _WIN32
    RemoveTree(LongForm(path_));
#else
    std::error_code ignored;
    // Read-only files would stop the removal on Win32.
    for (auto it = std::filesystem::recursive_directory_iterator(Native(path_), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(Native(path_), ignored);
#endif
}

#ifdef _WIN32
bool WriteBytes(const std::string& systemPath, const std::vector<uint8_t>& bytes) {
    HANDLE file =
        CreateFileW(LongForm(systemPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    return CloseHandle(file) && ok;
}

bool ReadBytes(const std::string& systemPath, std::vector<uint8_t>& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(LongForm(systemPath).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    CloseHandle(file);
    return true;
}

bool Exists(const std::string& systemPath) {
    return GetFileAttributesW(LongForm(systemPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectoryOnDisk(const std::string& systemPath) {
    const DWORD attributes = GetFileAttributesW(LongForm(systemPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectoryOnDisk(const std::string& systemPath) {
    return CreateDirectoryW(LongForm(systemPath).c_str(), nullptr) != 0;
}

std::vector<std::string> ListTreeOnDisk(const std::string& systemDir) {
    std::vector<std::string> names;
    ListBelow(LongForm(systemDir), "", &names);
    std::sort(names.begin(), names.end());
    return names;
}
#else
bool WriteBytes(const std::string& systemPath, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(Native(systemPath).c_str(), "wb");
    if (!file) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool ReadBytes(const std::string& systemPath, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(Native(systemPath).c_str(), "rb");
    if (!file) return false;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return true;
}

bool Exists(const std::string& systemPath) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Native(systemPath), ignored));
}

bool IsDirectoryOnDisk(const std::string& systemPath) {
    std::error_code ignored;
    return std::filesystem::is_directory(Native(systemPath), ignored);
}

bool MakeDirectoryOnDisk(const std::string& systemPath) {
    std::error_code ignored;
    return std::filesystem::create_directory(Native(systemPath), ignored);
}

std::vector<std::string> ListTreeOnDisk(const std::string& systemDir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    const fs::path root(Native(systemDir));
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        names.push_back(ToSystem(it->path().lexically_relative(root).generic_string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}
#endif

}  // namespace test_support
