#include "payload/payload_test_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "payload/payload_trailer.h"
#include "payload/program_file.h"
#include "pe/pe_resources.h"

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

std::vector<uint8_t> AssemblePlan(const payload::ProgramPlan& plan,
                                  std::span<const uint8_t> archive) {
    std::vector<uint8_t> out = plan.head;
    out.insert(out.end(), archive.begin(), archive.end());
    out.insert(out.end(), plan.tail.begin(), plan.tail.end());
    if (plan.checksumOffset) {
        const uint32_t sum = pe::ImageChecksum(out, *plan.checksumOffset);
        for (size_t i = 0; i < 4; ++i) {
            out[static_cast<size_t>(*plan.checksumOffset) + i] =
                static_cast<uint8_t>(sum >> (8 * i));
        }
    }
    return out;
}

bool MakeDeltaUpdate(const char* programPath, const payload::RemovalList& removals,
                     std::string* error) {
    std::vector<uint8_t> file, archive;
    if (!payload::ReadWholeFile(programPath, &file, error)) return false;
    if (!payload::FindCarriedArchive(file, &archive, error)) {
        if (error->empty()) *error = std::string(programPath) + " is no update program";
        return false;
    }
    payload::ProgramPlan plan;
    if (payload::KindOfProgram(file) == payload::ProgramKind::kWin32) {
        std::vector<pe::Resource> resources;
        if (!pe::ReadResources(file, &resources, error) ||
            !payload::PlanWindowsProgram(file, resources, {}, archive.size(), &removals, &plan,
                                         error)) {
            return false;
        }
    } else {
        payload::CarriedPayload where;
        std::vector<payload::CarriedText> texts;
        if (!payload::LocateCarriedPayload(file, &where) ||
            !payload::ParseCarriedTexts(
                std::span<const uint8_t>(file).subspan(static_cast<size_t>(where.texts.offset),
                                                       static_cast<size_t>(where.texts.size)),
                &texts)) {
            *error = std::string("cannot read the texts of ") + programPath;
            return false;
        }
        if (!payload::PlanPosixProgram(file, texts, archive.size(), &removals, &plan, error)) {
            return false;
        }
    }
    const std::vector<uint8_t> out = AssemblePlan(plan, archive);
    File written(std::fopen(programPath, "wb"));
    bool whole = written && std::fwrite(out.data(), 1, out.size(), written.get()) == out.size();
    if (written && std::fclose(written.release()) != 0) whole = false;
    if (!whole) *error = std::string("cannot write ") + programPath;
    return whole;
}

}  // namespace test_support
