/*
 * Decides which file list, test and extract open for a path. A file that does not start with a
 * program header ("MZ" or the ELF mark) is used as it stands. For a program file, the archive it
 * carries is written to a private temporary file, and that file's path is used instead. A carried
 * removal list is parsed before staging, so a damaged one fails the whole preparation. Prepare
 * resets the path, the carried flag and the removals first; it reads the identity last.
 */
#include "tools/zkarc/read/update_program.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "payload/payload_trailer.h"
#include "payload/program_file.h"
#include "platform/temporary_directory.h"
#include "tools/zkarc/create/user_paths.h"

namespace {

constexpr const char* kStagedName = "PAYLOAD.Q";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ProgramArchive::Prepare(const std::string& path, std::string* error) {
    path_ = ToSystemPath(path);
    carried_ = false;
    removals_.reset();
    // Only program files are looked into: anything else is opened as an archive.
    char head[4] = {};
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        // A file that cannot be opened or holds fewer than two bytes is passed on as an archive
        // path, and the reader reports what is wrong with it.
        if (!file || std::fread(head, 1, sizeof head, file.get()) < 2) return true;
    }
    if (std::memcmp(head, "MZ", 2) != 0 && std::memcmp(head,
                                                       "\x7F"
                                                       "ELF",
                                                       4) != 0)
        return true;
    std::vector<uint8_t> bytes, archive;
    if (!payload::ReadWholeFile(path.c_str(), &bytes, error)) return false;
    if (!payload::FindCarriedArchive(bytes, &archive, error)) {
        if (error->empty()) *error = "not an archive or one of our update programs";
        return false;
    }
    // A delta update is read with its removals, or not at all: its entries alone would not
    // say what it does.
    std::vector<uint8_t> block;
    if (payload::FindCarriedRemovals(bytes, &block)) {
        payload::RemovalList removals;
        if (!payload::ParseRemovalBlock(block, &removals, error)) return false;
        removals_ = std::move(removals);
    }
    std::string directory;
    if (!platform::FindTemporaryDirectory(&directory, error)) return false;
    if (!staged_.Create(directory.c_str(), kStagedName)) {
        *error = "cannot stage the update program's archive in the temporary directory";
        return false;
    }
    const int32_t written =
        platform::WriteFile(staged_.file(), archive.data(), static_cast<uint32_t>(archive.size()));
    // A short write counts as a failure: the staged copy is removed, so a partial archive is never
    // read.
    if (written < 0 || static_cast<size_t>(written) != archive.size()) {
        staged_.Remove();
        *error = "cannot stage the update program's archive in the temporary directory";
        return false;
    }
    staged_.CloseForReading();
    path_ = staged_.ReadingPath();
    carried_ = true;
    ProgramIdentity identity;
    std::string ignored;
    // Identity errors go into ignored, so identity_ stays as it was and Prepare still succeeds.
    if (ReadProgramIdentity(bytes, payload::KindOfProgram(bytes), &identity, &ignored)) {
        identity_ = std::move(identity);
    }
    return true;
}
