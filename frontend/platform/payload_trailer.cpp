// The payload trailer: locating an appended archive and building update programs.
#include "frontend/platform/payload_trailer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
    File file(std::fopen(path, "rb"));
    if (!file) {
        *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    if (std::ferror(file.get())) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    return true;
}

}  // namespace

bool LocatePayload(uint64_t fileSize, std::span<const uint8_t, kPayloadTrailerSize> trailer,
                   PayloadLocation* where) {
    if (fileSize < kPayloadTrailerSize) return false;
    if (!std::equal(kPayloadMagic.begin(), kPayloadMagic.end(), trailer.begin() + 8)) {
        return false;
    }
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | trailer[i];
    uint64_t room = fileSize - kPayloadTrailerSize;
    if (size > room) return false;
    where->offset = room - size;
    where->size = size;
    return true;
}

bool LocatePayload(std::span<const uint8_t> file, PayloadLocation* where) {
    if (file.size() < kPayloadTrailerSize) return false;
    return LocatePayload(file.size(), file.last<kPayloadTrailerSize>(), where);
}

std::array<uint8_t, kPayloadTrailerSize> MakePayloadTrailer(uint64_t size) {
    std::array<uint8_t, kPayloadTrailerSize> trailer{};
    for (int i = 0; i < 8; ++i) trailer[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(kPayloadMagic.begin(), kPayloadMagic.end(), trailer.begin() + 8);
    return trailer;
}

bool BuildUpdateProgram(const char* stubPath, const char* archivePath, const char* outPath,
                        std::string* error) {
    std::vector<uint8_t> stub, archive;
    if (!ReadWholeFile(stubPath, &stub, error) || !ReadWholeFile(archivePath, &archive, error)) {
        return false;
    }
    // A stub that already carries an archive keeps only the program in front of it.
    PayloadLocation carried;
    size_t programSize = stub.size();
    if (LocatePayload(stub, &carried)) programSize = static_cast<size_t>(carried.offset);
    auto trailer = MakePayloadTrailer(archive.size());

    File out(std::fopen(outPath, "wb"));
    if (!out) {
        *error = std::string("cannot create ") + outPath + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(stub.data(), 1, programSize, out.get()) == programSize &&
                   std::fwrite(archive.data(), 1, archive.size(), out.get()) == archive.size() &&
                   std::fwrite(trailer.data(), 1, trailer.size(), out.get()) == trailer.size();
    if (std::fclose(out.release()) != 0) written = false;
    if (!written) {
        *error = std::string("cannot write ") + outPath;
        return false;
    }
    std::error_code ignored;
    std::filesystem::permissions(outPath, std::filesystem::status(stubPath).permissions(), ignored);
    return true;
}

}  // namespace platform
