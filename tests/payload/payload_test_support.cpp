#include "payload/payload_test_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "payload/payload_trailer.h"

namespace test_support {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool BuildUpdateProgram(const char* stubPath, const char* archivePath, const char* outPath,
                        std::string* error) {
    std::vector<uint8_t> stub, archive;
    if (!payload::ReadWholeFile(stubPath, &stub, error) ||
        !payload::ReadWholeFile(archivePath, &archive, error)) {
        return false;
    }
    // A stub that already carries an archive keeps only the program in front of it.
    payload::CarriedPayload carried;
    size_t programSize = stub.size();
    if (payload::LocateCarriedPayload(stub, &carried))
        programSize = static_cast<size_t>(carried.programSize);
    auto trailer = payload::MakePayloadTrailer(archive.size());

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

}  // namespace test_support
