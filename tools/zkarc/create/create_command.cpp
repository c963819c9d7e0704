#include "tools/zkarc/create/create_command.h"

#include <cstdio>
#include <filesystem>
#include <limits>

#include "platform/source_files.h"
#include "tools/zkarc/create/archive_sinks.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/user_paths.h"
#include "writer/volume_output.h"
#include "writer/writer.h"

namespace fs = std::filesystem;

bool ParseVolumeSize(const std::string& text, uint64_t* size) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 19) return false;
    uint64_t value = std::stoull(text.substr(0, digits));
    const std::string suffix = text.substr(digits);
    int shift = 0;
    if (suffix == "k" || suffix == "K") {
        shift = 10;
    } else if (suffix == "m" || suffix == "M") {
        shift = 20;
    } else if (suffix == "g" || suffix == "G") {
        shift = 30;
    } else if (!suffix.empty()) {
        return false;
    }
    if (value > (std::numeric_limits<uint64_t>::max() >> shift)) return false;
    *size = value << shift;
    return true;
}

namespace {

int Stop(const std::string& message, int status = kExitFatal) {
    std::fprintf(stderr, "zkarc: %s\n", message.c_str());
    return status;
}

// The volume size, and where the archive goes: usage errors before anything is touched.
int CheckOptions(const CreateOptions& options) {
    if (options.volumeSize != 0 && options.volumeSize < kMinVolumeSize) {
        return Stop(
            "volume size too small: " + std::to_string(options.volumeSize) + " (at least 3 bytes)",
            kExitUsage);
    }
    if (options.archive == "-" && options.volumeSize != 0) {
        return Stop("volumes need an archive name: standard output (-) takes one volume",
                    kExitUsage);
    }
    return CheckPackOptions(options.packing);
}

// What is at the archive's name may be replaced: nothing, an archive, or anything with -f.
// An archive the reader could not open by its name is not written either.
int CheckOutput(const CreateOptions& options) {
    const std::string& archive = options.archive;
    // What a link at the name leads to is what would be replaced.
    platform::SourceFacts target;
    if (!platform::LookAtSource(fs::path(archive), true, &target)) {
        target = platform::SourceFacts{};  // nothing there that can be seen
    }
    if (target.kind == platform::PathKind::Directory) {
        return Stop("cannot create " + archive + ": it is a directory");
    }
    if (target.kind != platform::PathKind::Missing && !options.force &&
        !(target.kind == platform::PathKind::File && StartsAsVolume(ToSystemPath(archive), 1))) {
        return Stop(archive + " exists and is not an archive; -f (--force) replaces it");
    }
    if (const std::string refusal = ReaderPathRefusal(ToSystemPath(archive)); !refusal.empty()) {
        return Stop("cannot create " + archive + ": " + refusal);
    }
    return kExitOk;
}

// The summary line: entries, bytes, volumes and what was left out.
void Report(const CreateOptions& options, const PackResult& result, size_t volumes,
            std::FILE* info) {
    const bool toStandardOutput = options.archive == "-";
    std::fprintf(info, "%s: %llu entries, %llu bytes", options.archive.c_str(),
                 static_cast<unsigned long long>(result.entries),
                 static_cast<unsigned long long>(result.bytes));
    if (volumes > 1) {
        std::fprintf(info, " in %llu volumes", static_cast<unsigned long long>(volumes));
    }
    if (options.packing.readBack && !toStandardOutput) std::fprintf(info, ", read back OK");
    if (result.skipped > 0) {
        std::fprintf(info, "; %llu skipped", static_cast<unsigned long long>(result.skipped));
    }
    if (result.changed > 0) {
        std::fprintf(info, "; %llu changed while read",
                     static_cast<unsigned long long>(result.changed));
    }
    if (result.clamped > 0) {
        std::fprintf(info, "; %llu dates clamped", static_cast<unsigned long long>(result.clamped));
    }
    std::fprintf(info, "\n");
}

// The archive to standard output.
int CreateOnStandardOutput(const CreateOptions& options) {
    StandardOutputSink sink;
    std::string error;
    if (!sink.Open(&error)) return Stop(error);
    PackResult result;
    const int status = Pack(options.packing, sink, &result);
    if (status == kExitOk || status == kExitWarnings) Report(options, result, 1, sink.Info());
    return status;
}

// The archive to a file or a volume set, created first: an archive that cannot be written
// fails before any work.
int CreateFile(const CreateOptions& options) {
    if (const int status = CheckOutput(options); status != kExitOk) return status;
    ArchiveFileSink sink;
    std::string error;
    if (!sink.Open(options.archive, options.volumeSize, &error)) {
        return Stop("cannot create " + options.archive + ": " + error);
    }
    // The read-back opens the temporary file beside the archive by its name.
    if (options.packing.readBack) {
        if (const std::string refusal = sink.ReadBackRefusal(); !refusal.empty()) {
            return Stop("cannot create " + options.archive + ": its temporary file " +
                        DisplayPath(sink.temporaryPath()) + " could not be read back: " + refusal +
                        " (--no-verify leaves the check out)");
        }
    }
    PackResult result;
    const int status = Pack(options.packing, sink, &result);
    if (status == kExitOk || status == kExitWarnings) {
        Report(options, result, sink.names().size(), sink.Info());
    }
    return status;
}

}  // namespace

int RunCreate(const CreateOptions& options) {
    if (const int status = CheckOptions(options); status != kExitOk) return status;
    return options.archive == "-" ? CreateOnStandardOutput(options) : CreateFile(options);
}
