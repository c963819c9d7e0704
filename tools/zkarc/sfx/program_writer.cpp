/*
 * Writes an update program as its planned head, then the archive streamed from its file in 1 MiB
 * pieces, then its planned tail, and then proves the result. ForEachPiece is the only path to the
 * archive's bytes. Write walks it once for the PE checksum when the plan has one and once to
 * write, and ReadsBack walks it once more to compare. Each pass checks that the archive is still
 * exactly archiveSize bytes. Open must come before Write, and the output is committed only after
 * Finish and a read-back that matches.
 */
#include "tools/zkarc/sfx/program_writer.h"

#include <algorithm>
#include <functional>

#include "pe/pe_image.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tools/zkarc/create/user_paths.h"

namespace {

// Bytes copied and compared at a time.
constexpr size_t kPiece = size_t{1} << 20;

// An open file, closed when this goes.
class Reading {
  public:
    // A failed open leaves file_ as kNoFile; callers test open() before reading, and the
    // destructor closes only a real handle.
    explicit Reading(const std::string& path) : file_(platform::OpenForReading(path.c_str())) {}
    ~Reading() {
        if (file_ != platform::kNoFile) platform::CloseFile(file_);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    bool open() const { return file_ != platform::kNoFile; }
    // Reads exactly count bytes; false at a failure or the end of the file.
    bool Read(uint8_t* buffer, size_t count) {
        while (count > 0) {
            // Callers pass at most kPiece bytes, which fits the int32_t cast. A short read
            // advances the buffer and loops, while 0 (end of file) or a negative result stops it.
            const int32_t got = platform::ReadFile(file_, buffer, static_cast<int32_t>(count));
            if (got <= 0) return false;
            buffer += got;
            count -= static_cast<size_t>(got);
        }
        return true;
    }
    // Whether the file ends here.
    bool AtEnd() {
        uint8_t byte;
        // Reads one byte more and is true only when that read returns 0; a failing read counts as
        // not at the end.
        return platform::ReadFile(file_, &byte, 1) == 0;
    }

  private:
    platform::FileHandle file_;
};

// Hands the archive's bytes at archivePath to use, piece by piece. false when the file cannot
// be read, is not size bytes long, or use stops it.
bool ForEachPiece(const std::string& archivePath, uint64_t size,
                  const std::function<bool(std::span<const uint8_t>)>& use, std::string* error) {
    Reading archive(archivePath);
    std::vector<uint8_t> piece(kPiece);
    // Every piece is kPiece bytes except the last: a 2.5 MiB archive goes as 1 MiB, 1 MiB and then
    // 0.5 MiB.
    for (uint64_t left = size; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        if (!archive.open() || !archive.Read(piece.data(), count)) {
            *error = "cannot read the archive made for it";
            return false;
        }
        // The interrupt is tested after each read, so a long copy stops within one piece. The
        // reason "interrupted" is the one that ReadsBack passes on unchanged.
        if (platform::Interrupted()) {
            *error = "interrupted";
            return false;
        }
        if (!use(std::span<const uint8_t>(piece.data(), count))) return false;
        left -= count;
    }
    // Reading one byte past size catches an archive that grew since it was packed; one that shrank
    // fails the read above instead.
    if (!archive.AtEnd()) {
        *error = "the archive made for it changed";
        return false;
    }
    return true;
}

// Whether the file at path holds exactly the plan with the archive at archivePath.
bool ReadsBack(const std::string& path, const payload::ProgramPlan& plan,
               const std::string& archivePath, std::string* error) {
    Reading written(path);
    std::vector<uint8_t> piece(kPiece);
    // Reads from the written file as many bytes as each expected span holds, so the head, each
    // archive piece and the tail are compared in the order they were written.
    auto same = [&written, &piece](std::span<const uint8_t> expected) {
        for (size_t at = 0; at < expected.size(); at += piece.size()) {
            const size_t count = std::min(piece.size(), expected.size() - at);
            if (!written.Read(piece.data(), count) ||
                !std::equal(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(count),
                            expected.begin() + static_cast<ptrdiff_t>(at))) {
                return false;
            }
        }
        return true;
    };
    // ForEachPiece's reason goes into reason rather than *error. Only an interrupt survives; every
    // other failure becomes the single read-back message.
    std::string reason;
    const bool matches = written.open() && same(plan.head) &&
                         ForEachPiece(archivePath, plan.archiveSize, same, &reason) &&
                         same(plan.tail) && written.AtEnd();
    if (!matches) {
        *error = reason == "interrupted" ? reason : "what was written does not read back";
    }
    return matches;
}

}  // namespace

bool ProgramOutput::Open(const std::string& path, std::string* error) {
    path_ = path;
    return output_.Open(ToSystemPath(path), 0, error);
}

bool ProgramOutput::Write(payload::ProgramPlan plan, const std::string& archivePath,
                          std::string* error) {
    // The checksum covers the whole file, so it is summed over the head, the archive and the tail
    // before anything is written, then stored into the head at its offset. plan is a copy, so the
    // caller's plan stays unchanged. ReadsBack compares against this head with the checksum in it.
    if (plan.checksumOffset) {
        pe::HeaderChecksum checksum(*plan.checksumOffset);
        checksum.Add(plan.head);
        auto add = [&checksum](std::span<const uint8_t> piece) {
            checksum.Add(piece);
            return true;
        };
        if (!ForEachPiece(archivePath, plan.archiveSize, add, error)) return false;
        checksum.Add(plan.tail);
        pe::WriteU32(&plan.head, *plan.checksumOffset, checksum.Value());
    }
    auto write = [this, error](std::span<const uint8_t> bytes) {
        return output_.Write(bytes, error);
    };
    if (!write(plan.head) || !ForEachPiece(archivePath, plan.archiveSize, write, error) ||
        !write(plan.tail)) {
        return false;
    }
    // Set on the open file while output_ still holds it, before Finish.
    if (plan.executable && !platform::MakeExecutable(output_.file())) {
        *error = "cannot make it executable";
        return false;
    }
    std::vector<std::string> names;
    // The order matters: Finish comes first, then ReadsBack reopens the temporary file by its
    // path, and Commit, the rename over path, runs only after that read-back matches.
    return output_.Finish(error) && ReadsBack(output_.temporaryPath(), plan, archivePath, error) &&
           output_.Commit(false, &names, error);
}
