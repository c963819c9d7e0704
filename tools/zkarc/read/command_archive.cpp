#include "tools/zkarc/read/command_archive.h"

#include <filesystem>
#include <system_error>

#include "codec/common/status.h"
#include "output/printable_name.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "tools/zkarc/create/exit_status.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/user_paths.h"

namespace {

// Whether the file at path (system form) is there and holds no byte at all.
bool IsEmptyFile(const std::string& path) {
    std::error_code failure;
    const auto size = std::filesystem::file_size(std::filesystem::path(DisplayPath(path)), failure);
    return !failure && size == 0;
}

// Whether a volume after the missing second one (A.003) is there: then the archive is a
// volume set, and the missing volume is named.
bool LaterVolumeExists(const std::string& second) {
    if (second.size() < 3) return false;
    const std::string third = second.substr(0, second.size() - 3) + "003";
    return platform::Inspect(third.c_str()) != platform::PathKind::Missing;
}

}  // namespace

bool CommandArchive::Open(ConsoleReader& reader, int* exitCode) {
    std::string path = ToSystemPath(archive_);
    if (fromStdin()) {
        if (platform::IsTerminal(stdin)) {
            *exitCode = kExitUsage;
            Fail(
                "will not read an archive from a terminal: give its name, or redirect "
                "standard input");
            return false;
        }
        spool_ = std::make_unique<SpooledInput>();
        std::string error;
        if (!spool_->Fill(&error)) {
            *exitCode = Fail(platform::Interrupted() ? "interrupted" : error);
            if (platform::Interrupted()) *exitCode = InterruptedExitStatus();
            return false;
        }
        path = spool_->path();
        reader.singleVolume = true;  // a stream has no volumes beside it
    } else {
        // An update program is read through the archive it carries.
        std::string error;
        if (!program_.Prepare(archive_, &error)) {
            *exitCode = Fail("cannot open " + archive_ + ": " + error);
            return false;
        }
        path = program_.path();
        if (program_.carried()) reader.singleVolume = true;
    }
    if (const std::string refusal = ReaderPathRefusal(path); !refusal.empty()) {
        *exitCode = Fail("cannot open " + shown() + ": " + refusal);
        return false;
    }
    reader.BeginEntry(0);
    reader.Open(path.c_str());
    if (reader.status == StatusOk) return true;
    // The reader's own mark test: the only bad data an opening meets is a header that
    // does not start as an archive's, read through the volumes as the reader joins them
    // (whatever else failed after those bytes).
    if (reader.status == StatusBadData) {
        *exitCode =
            Fail(shown() + ": not an archive (status " + std::to_string(StatusBadData) + ")");
        return false;
    }
    // An empty file fails while the input is primed, before any mark: the reader reads on into
    // a second volume that is not there.
    const bool firstVolumeOnly =
        reader.missingVolume().empty() || reader.missingVolumeNumber() == 2;
    if (firstVolumeOnly && IsEmptyFile(path)) {
        const int32_t code =
            reader.inputStatus() != StatusOk ? reader.inputStatus() : reader.status;
        *exitCode = Fail(shown() + ": the file is empty, not an archive (status " +
                         std::to_string(code) + ")");
        return false;
    }
    *exitCode = Report(reader, reader.status, "");
    return false;
}

void CommandArchive::ShowIdentity(std::FILE* out) const {
    const ProgramIdentity* identity = program_.identity();
    const payload::RemovalList* removals = program_.removals();
    if (identity == nullptr && removals == nullptr) return;
    if (identity != nullptr) std::fprintf(out, "%s", DescribeIdentity(*identity).c_str());
    if (removals != nullptr) {
        std::fprintf(out, "%-17s%s\n", "Base:", EscapeControlCharacters(removals->base).c_str());
    }
    std::fprintf(out, "\n");
}

int CommandArchive::Report(const ConsoleReader& reader, int32_t code,
                           const std::string& entry) const {
    if (code == StatusCancelled && platform::Interrupted()) {
        std::fprintf(stderr, "zkarc: interrupted%s%s\n", entry.empty() ? "" : " in ",
                     entry.c_str());
        return ExitStatusFor(code);
    }
    // A failed input shows in the decoder only at its next test, often as bad data or a
    // checksum mismatch: the input's own failure is the one to tell.
    const int32_t input = reader.inputStatus();
    if (input != StatusOk && code != StatusCancelled) code = input;
    const std::string in = entry.empty() ? "" : " in " + entry;
    const std::string status = " (status " + std::to_string(code) + ")";
    const int32_t volume = reader.missingVolumeNumber();
    if (!reader.missingVolume().empty() && volume <= 1 && !fromStdin()) {
        Fail("cannot open " + archive_ + ": " +
             Reason(StatusCannotOpenVolume, reader.systemError()));
    } else if (!reader.missingVolume().empty() && volume > 1) {
        if (volume == 2 && !LaterVolumeExists(reader.missingVolume())) {
            // Nothing shows that the archive was ever split: it may just be cut short.
            Fail(shown() + ": the archive ends early" + in +
                 ": it is cut short, or it is the first of several volumes and the next "
                 "is missing" +
                 status);
        } else {
            Fail("cannot open volume " + DisplayPath(reader.missingVolume()) + in + ": " +
                 Reason(StatusCannotOpenVolume, reader.systemError()));
        }
    } else if (code == StatusReadError && fromStdin() && reader.systemError() == 0) {
        Fail(shown() + ": the archive ends early" + in + status);
    } else if (entry.empty()) {
        Fail("cannot read " + shown() + ": " + Reason(code, reader.systemError()));
    } else {
        Fail(entry + ": " + Reason(code, reader.systemError()));
    }
    return ExitStatusFor(code);
}
