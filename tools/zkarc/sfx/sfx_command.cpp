#include "tools/zkarc/sfx/sfx_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "input/cp437.h"
#include "output/printable_name.h"
#include "payload/payload_trailer.h"
#include "payload/program_file.h"
#include "payload/removal_list.h"
#include "platform/file_identity.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/private_temporary_file.h"
#include "platform/temporary_directory.h"
#include "resources/message_ids.h"
#include "resources/message_table.h"
#include "tools/zkarc/create/archive_sinks.h"
#include "tools/zkarc/create/exclusion.h"
#include "tools/zkarc/create/exit_status.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/user_paths.h"
#include "tools/zkarc/delta/release_delta.h"
#include "tools/zkarc/sfx/identity_texts.h"
#include "tools/zkarc/sfx/program_identity.h"
#include "tools/zkarc/sfx/program_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};
constexpr const char* kSpoolName = "SFX.Q";

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "zkarc: %s\n", message.c_str());
    return kExitUsage;
}

// Why a stub is refused: the PE reader's reason for a damaged Windows program.
std::string StubRefusal(const std::vector<uint8_t>& stub) {
    std::vector<pe::Resource> resources;
    std::string reason;
    if (stub.size() >= 2 && stub[0] == 'M' && stub[1] == 'Z' &&
        !pe::ReadResources(stub, &resources, &reason)) {
        return reason;
    }
    return "not one of our update programs (tamupd of the Win32 or POSIX build)";
}

// What is at the output's name may be replaced: nothing, an update program, or anything with
// -f, as create replaces only archives.
bool OutputReplaceable(const SfxOptions& options, std::string* error) {
    std::error_code failure;
    const fs::path path(options.output);
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
        *error = "cannot create " + options.output + ": it is a directory";
        return false;
    }
    if (!fs::exists(status) || options.force) return true;
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (fs::is_regular_file(status) &&
        payload::ReadWholeFile(options.output.c_str(), &bytes, &ignored) &&
        payload::KindOfProgram(bytes) != payload::ProgramKind::kNone) {
        return true;
    }
    *error = options.output + " exists and is not an update program; -f (--force) replaces it";
    return false;
}

// The texts a POSIX program carries: those that differ from its own table.
std::vector<payload::CarriedText> CarriedTexts(const std::map<uint32_t, std::string>& texts) {
    std::vector<payload::CarriedText> carried;
    for (const auto& [id, text] : texts) {
        const char* own = resources::MessageText(id);
        if (own == nullptr || text != own) carried.push_back({id, text});
    }
    return carried;
}

// The archive packed for the program: a file of its own in a private temporary directory,
// read back there. The program being written (under its name and its temporary file's) is
// never packed into it.
class CarriedArchiveSink : public ArchiveFileSink {
  public:
    CarriedArchiveSink(const std::string& output, const std::string& outputTemporary)
        : output_(output), outputTemporary_(outputTemporary) {}

    std::vector<RunOutput> Outputs() override {
        std::vector<RunOutput> outputs = ArchiveFileSink::Outputs();
        platform::FileIdentity identity;
        for (const std::string& path : {output_, outputTemporary_}) {
            if (platform::IdentityOf(fs::path(path), &identity)) {
                outputs.push_back({identity, "the file being written"});
            }
        }
        return outputs;
    }

  private:
    std::string output_;
    std::string outputTemporary_;  // user form
};

// The plan of the program for an archive of archiveSize bytes; a delta update's with its
// removals (nullptr: none).
bool Plan(payload::ProgramKind kind, const std::vector<uint8_t>& stub,
          const std::vector<pe::Resource>& resources,
          const std::map<uint32_t, std::string>& written,
          const std::map<uint32_t, std::string>& all, uint64_t archiveSize,
          const payload::RemovalList* removals, payload::ProgramPlan* plan, std::string* error) {
    if (kind == payload::ProgramKind::kWin32) {
        std::map<uint32_t, std::u16string> strings;
        for (const auto& [id, text] : written) strings[id] = ToUtf16(text);
        return payload::PlanWindowsProgram(stub, resources, strings, archiveSize, removals, plan,
                                           error);
    }
    return payload::PlanPosixProgram(stub, CarriedTexts(all), archiveSize, removals, plan, error);
}

// A delta update's packing: only the files that are new or differ from the old release's,
// and what the old release has beyond them, found once the inputs are collected.
class DeltaPacking {
  public:
    // productFile: the file whose version the program checks (UTF-8).
    DeltaPacking(const SfxOptions& options, const std::string& productFile)
        : since_(options.since), productFile_(productFile), exclusion_(options.packing.excludes) {
        settings_.oldRoot = fs::path(options.since);
        settings_.newRoot = fs::path(options.packing.directory);
        if (!exclusion_.empty()) {
            settings_.excluded = [this](const std::string& name) {
                return exclusion_.Excludes(name);
            };
        }
        settings_.kept = [](const std::string& path, const std::string& reason) {
            Warn(EscapeControlCharacters(path) + ": " + reason + "; not removed");
        };
    }

    // The packing options with the choice of files added.
    PackOptions Options(const PackOptions& packing) {
        PackOptions options = packing;
        options.choose = [this](const std::vector<std::string>& inputs,
                                std::vector<InputFile>* files, std::string* error) {
            if (!ComputeDelta(inputs, settings_, files, &delta_)) {
                *error = "interrupted";
                return false;
            }
            productCarried_ = std::any_of(files->begin(), files->end(), [this](const auto& file) {
                return SameNameIgnoringCase(Cp437ToUtf8(file.storedName), productFile_);
            });
            return true;
        };
        return options;
    }

    const ReleaseDelta& delta() const { return delta_; }

    // The files left out and each removal, after the program's own lines; a warning when the
    // product file is not carried, as the check then still passes after the update.
    void Print() const {
        if (!productCarried_) {
            Warn(EscapeControlCharacters(productFile_) + " is not among the changed files: the " +
                 "update leaves the version it checks in place, so it can run again where it ran");
        }
        std::printf("%llu files unchanged since %s, left out\n",
                    static_cast<unsigned long long>(delta_.unchanged),
                    EscapeControlCharacters(since_).c_str());
        for (const std::string& name : delta_.removedFiles) {
            std::printf("removes %s\n", Shown(name).c_str());
        }
        for (const std::string& name : delta_.removedDirectories) {
            std::printf("removes %s%c\n", Shown(name).c_str(), kShownSeparator);
        }
    }

  private:
    // A stored name as the user's paths look.
    static std::string Shown(const std::string& stored) {
        return EscapeControlCharacters(DisplayPath(Cp437ToUtf8(stored)));
    }
#ifdef _WIN32
    static constexpr char kShownSeparator = '\\';
#else
    static constexpr char kShownSeparator = '/';
#endif

    static bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    }

    std::string since_;
    std::string productFile_;
    bool productCarried_ = false;
    Exclusion exclusion_;
    DeltaSettings settings_;
    ReleaseDelta delta_;
};

}  // namespace

int RunSfx(const SfxOptions& options) {
    const platform::InterruptGuard interrupts(kInterrupts);
    const std::string& output = options.output;
    std::string error;
    const bool delta = !options.since.empty();
    if (delta &&
        platform::Inspect(ToSystemPath(options.since).c_str()) != platform::PathKind::Directory) {
        return UsageFailure("--since " + options.since + ": not a directory");
    }

    // The stub, and what its program reads.
    std::vector<uint8_t> stub;
    if (!payload::ReadWholeFile(options.stub.c_str(), &stub, &error)) return Fail(error);
    const payload::ProgramKind kind = payload::KindOfProgram(stub);
    if (kind == payload::ProgramKind::kNone) return Fail(options.stub + ": " + StubRefusal(stub));
    ProgramIdentity identity;
    std::vector<pe::Resource> resources;
    if (!ReadProgramIdentity(stub, kind, &identity, &error, &resources)) {
        return Fail(options.stub + ": " + error);
    }

    // The texts, and that the stub takes them, before any work.
    std::map<uint32_t, std::string> written;
    if (!ResolveTexts(options.texts, identity.texts, &written, &error)) {
        return UsageFailure("cannot make " + output + ": " + error);
    }
    for (const auto& [id, text] : written) identity.texts[id] = text;
    // A delta update's removals, made against the product the program checks.
    payload::RemovalList removals{DescribeProduct(identity), {}, {}};
    const payload::RemovalList* carried = delta ? &removals : nullptr;
    payload::ProgramPlan plan;
    if (!Plan(kind, stub, resources, written, identity.texts, 1, carried, &plan, &error)) {
        return Fail(options.stub + ": " + error);
    }

    // The output first: a name that cannot be written fails before the files are packed.
    ProgramOutput program;
    if (!OutputReplaceable(options, &error)) return Fail(error);
    if (!program.Open(output, &error)) return Fail("cannot write " + output + ": " + error);

    // The files, packed and read back by create into a private temporary file.
    std::string temporary;
    if (!platform::FindTemporaryDirectory(&temporary, &error)) return Fail(error);
    platform::PrivateTemporaryFile staged;
    if (!staged.Create(temporary.c_str(), kSpoolName)) {
        return Fail("cannot make a temporary file for the archive in " + DisplayPath(temporary));
    }
    staged.CloseForReading();
    CarriedArchiveSink sink(output, DisplayPath(program.temporaryPath()));
    if (!sink.Open(DisplayPath(staged.ReadingPath()), 0, &error)) {
        return Fail("cannot create the archive for " + output + ": " + error);
    }
    PackResult packedArchive;
    DeltaPacking deltaPacking(options, identity.texts[MessageProductFile]);
    const int packed =
        Pack(delta ? deltaPacking.Options(options.packing) : options.packing, sink, &packedArchive);
    if (packed != kExitOk && packed != kExitWarnings) return packed;
    if (delta) removals = RemovalsOf(deltaPacking.delta(), removals.base);

    if (!Plan(kind, stub, resources, written, identity.texts, packedArchive.bytes, carried, &plan,
              &error)) {
        return Fail(options.stub + ": " + error);
    }
    if (!program.Write(plan, staged.ReadingPath(), &error)) {
        if (platform::Interrupted()) {
            std::fprintf(stderr, "zkarc: interrupted; no update program written\n");
            return InterruptedExitStatus();
        }
        return Fail("cannot write " + output + ": " + error);
    }
    if (plan.droppedSignature) {
        Warn(options.stub + " is signed; " + output + " is not (its signature is dropped)");
    }
    std::printf(
        "%s: update program (%s) with %llu entries, %llu bytes of archive\n%s", output.c_str(),
        identity.build.c_str(), static_cast<unsigned long long>(packedArchive.entries),
        static_cast<unsigned long long>(packedArchive.bytes), DescribeIdentity(identity).c_str());
    if (delta) deltaPacking.Print();
    return packed;
}
