#include "tools/zkarc/program_writer.h"

#include <algorithm>
#include <functional>

#include "payload/payload_section.h"
#include "pe/pe_image.h"
#include "pe/string_table.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tools/zkarc/identity_texts.h"
#include "tools/zkarc/user_paths.h"

namespace {

// Bytes copied and compared at a time.
constexpr size_t kPiece = size_t{1} << 20;

// An open file, closed when this goes.
class Reading {
  public:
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
    for (uint64_t left = size; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        if (!archive.open() || !archive.Read(piece.data(), count)) {
            *error = "cannot read the archive made for it";
            return false;
        }
        if (platform::Interrupted()) {
            *error = "interrupted";
            return false;
        }
        if (!use(std::span<const uint8_t>(piece.data(), count))) return false;
        left -= count;
    }
    if (!archive.AtEnd()) {
        *error = "the archive made for it changed";
        return false;
    }
    return true;
}

// Whether the file at path holds exactly the plan with the archive at archivePath.
bool ReadsBack(const std::string& path, const ProgramPlan& plan, const std::string& archivePath,
               std::string* error) {
    Reading written(path);
    std::vector<uint8_t> piece(kPiece);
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

bool PlanWindowsProgram(std::span<const uint8_t> stub, std::vector<pe::Resource> resources,
                        const std::map<uint32_t, std::string>& texts, uint64_t archiveSize,
                        ProgramPlan* plan, std::string* error) {
    *plan = ProgramPlan{};
    const auto type = pe::Named("PAQFILE");
    const auto name = pe::Named("IDR_QFILE");
    uint32_t language = 0;  // neutral, as resources/payload.rc gives it
    for (const auto& resource : resources) {
        if (resource.type == pe::Numbered(pe::kStringTableType)) {
            language = resource.language;
            break;
        }
    }
    // The archive of a finished program as stub goes; the new one is written by the caller.
    std::erase_if(resources,
                  [&](const pe::Resource& r) { return r.type == type && r.name == name; });
    pe::Resource payload;
    payload.type = type;
    payload.name = name;
    payload.language = language;
    payload.streamedSize = archiveSize;
    resources.push_back(std::move(payload));
    for (const auto& [id, text] : texts) {
        pe::SetString(&resources, id, ToUtf16(text), language);
    }
    pe::ImageLayout layout;
    pe::WriteReport report;
    if (!pe::LayOutResources(stub, resources, &layout, &report, error)) return false;
    plan->head = std::move(layout.head);
    plan->archiveSize = layout.streamedSize;
    plan->tail = std::move(layout.tail);
    plan->checksumOffset = layout.checksumOffset;
    plan->droppedSignature = report.droppedSignature;
    return true;
}

bool PlanPosixProgram(std::span<const uint8_t> stub,
                      const std::vector<payload::CarriedText>& carried, uint64_t archiveSize,
                      ProgramPlan* plan, std::string* error) {
    *plan = ProgramPlan{};
    // A stub made the older way keeps only the program in front of its trailer.
    payload::CarriedPayload where;
    uint64_t programSize = stub.size();
    if (payload::LocateCarriedPayload(stub, &where)) programSize = where.programSize;
    const auto program = stub.first(static_cast<size_t>(programSize));
    const std::vector<uint8_t> texts = payload::MakeCarriedTexts(archiveSize, carried);
    payload::SectionLayout layout;
    if (!payload::LayOutPayloadSection(program, archiveSize + texts.size(), &layout, error)) {
        return false;
    }
    plan->head = std::move(layout.head);
    plan->archiveSize = archiveSize;
    plan->tail = texts;
    plan->tail.insert(plan->tail.end(), layout.tail.begin(), layout.tail.end());
    plan->executable = true;
    return true;
}

bool ProgramOutput::Open(const std::string& path, std::string* error) {
    path_ = path;
    return output_.Open(ToSystemPath(path), 0, error);
}

bool ProgramOutput::Write(ProgramPlan plan, const std::string& archivePath, std::string* error) {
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
    if (plan.executable && !platform::MakeExecutable(output_.file())) {
        *error = "cannot make it executable";
        return false;
    }
    std::vector<std::string> names;
    return output_.Finish(error) && ReadsBack(output_.temporaryPath(), plan, archivePath, error) &&
           output_.Commit(false, &names, error);
}
