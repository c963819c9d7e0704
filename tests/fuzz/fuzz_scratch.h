// A per-process scratch directory for fuzz targets that need files, and the conversion of
// its paths into the system's backslash form.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::filesystem::path& ScratchDirectory() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        auto d = base / ("zk-fuzz-" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(d, ec);
        return d;
    }();
    return dir;
}

// Paths reach the archive layer with backslashes; the platform layer turns them back.
inline std::string SystemPath(const std::filesystem::path& p) {
    std::string s = p.string();
#ifndef _WIN32
    for (char& c : s) {
        if (c == '/') c = '\\';
    }
#endif
    return s;
}

inline void WriteFile(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(p.string().c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace fuzz
