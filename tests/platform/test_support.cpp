#include "platform/test_support.h"

#include <sys/stat.h>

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

#ifndef _WIN32
namespace {

std::string ToSystem(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace
#endif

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
    std::error_code ignored;
    // Read-only files would stop the removal on Win32.
    for (auto it = std::filesystem::recursive_directory_iterator(Native(path_), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(Native(path_), ignored);
}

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

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

}  // namespace test_support
