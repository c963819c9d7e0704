#include "tools/zkarc/delta/same_content.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/source_files.h"

namespace {

constexpr int32_t kChunk = 64 * 1024;

class OpenFile {
  public:
    explicit OpenFile(platform::FileHandle handle) : handle_(handle) {}
    ~OpenFile() { platform::CloseFile(handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool open() const { return handle_ != platform::kNoFile; }

    // Reads until buffer is full or the file ends: the bytes read, or -1 when a read fails.
    int32_t Fill(uint8_t* buffer, int32_t count) {
        int32_t got = 0;
        while (got < count) {
            const int32_t read = platform::ReadFile(handle_, buffer + got, count - got);
            if (read < 0) return -1;
            if (read == 0) break;
            got += read;
        }
        return got;
    }

  private:
    platform::FileHandle handle_;
};

}  // namespace

bool SameContent(const std::filesystem::path& newFile, const std::filesystem::path& oldFile) {
    OpenFile fresh(platform::OpenSource(newFile));
    OpenFile old(platform::OpenPlainSource(oldFile));
    if (!fresh.open() || !old.open()) return false;
    std::vector<uint8_t> freshBytes(kChunk);
    std::vector<uint8_t> oldBytes(kChunk);
    for (;;) {
        const int32_t freshGot = fresh.Fill(freshBytes.data(), kChunk);
        const int32_t oldGot = old.Fill(oldBytes.data(), kChunk);
        if (freshGot < 0 || oldGot < 0 || freshGot != oldGot) return false;
        if (std::memcmp(freshBytes.data(), oldBytes.data(), static_cast<size_t>(freshGot)) != 0) {
            return false;
        }
        if (freshGot < kChunk) return true;
    }
}
