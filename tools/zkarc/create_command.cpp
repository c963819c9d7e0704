#include "tools/zkarc/create_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "archive/cp437.h"
#include "archive/printable_name.h"
#include "archive/read_back.h"
#include "archive/volume_output.h"
#include "archive/writer.h"
#include "platform/interrupt.h"
#include "platform/source_files.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "tools/zkarc/collect.h"
#include "tools/zkarc/messages.h"
#include "tools/zkarc/progress.h"
#include "tools/zkarc/user_paths.h"
#include "tools/zkarc/volume_names.h"

namespace fs = std::filesystem;

namespace {

// Ctrl-C, SIGTERM and SIGHUP stop the work, which then removes its temporary files.
constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

// Bytes read from a file at a time.
constexpr size_t kReadPiece = size_t{1} << 20;

// A stored name or path as shown: UTF-8, its control characters escaped.
std::string Shown(const std::string& utf8) {
    return EscapeControlCharacters(utf8);
}

// A stored name as the user's paths look (with '/' on POSIX).
std::string ShownStored(const std::string& cp437) {
    return Shown(DisplayPath(Cp437ToUtf8(cp437)));
}

// The archive's coded bytes go to a set of temporary volumes, or to standard output.
class ArchiveSink {
  public:
    ArchiveSink(bool toStandardOutput, InMemory* memory)
        : standardOutput_(toStandardOutput), memory_(memory) {}

    bool Open(const std::string& archive, uint64_t volumeSize, std::string* error) {
        if (memory_ != nullptr) return true;
        if (standardOutput_) {
#ifdef _WIN32
            _setmode(_fileno(stdout), _O_BINARY);
#endif
            return true;
        }
        return volumes_.Open(ToSystemPath(archive), volumeSize, error);
    }

    bool Write(std::span<const uint8_t> bytes, std::string* error) {
        written_ += bytes.size();
        if (memory_ != nullptr) {
            memory_->bytes.insert(memory_->bytes.end(), bytes.begin(), bytes.end());
            return true;
        }
        if (!standardOutput_) return volumes_.Write(bytes, error);
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            *error = "cannot write to standard output: " + std::generic_category().message(errno);
            return false;
        }
        return true;
    }

    bool Finish(std::string* error) {
        if (memory_ != nullptr) return true;
        if (!standardOutput_) return volumes_.Finish(error);
        if (std::fflush(stdout) != 0) {
            *error = "cannot write to standard output: " + std::generic_category().message(errno);
            return false;
        }
        return true;
    }

    VolumeOutput& volumes() {
        return volumes_;
    }
    uint64_t written() const {
        return written_;
    }

  private:
    bool standardOutput_;
    InMemory* memory_;
    VolumeOutput volumes_;
    uint64_t written_ = 0;
};

// Feeds the files to the encoder in order, each exactly the size recorded in the directory: a
// file that has become shorter or cannot be read any more is padded with zero bytes, a longer
// one cut, and both are reported.
class FileFeeder {
  public:
    FileFeeder(const std::vector<InputFile>& files, std::vector<EntryDigest>* digests,
               Progress* progress)
        : files_(files), digests_(digests), progress_(progress) {}
    ~FileFeeder() { Close(); }
    FileFeeder(const FileFeeder&) = delete;
    FileFeeder& operator=(const FileFeeder&) = delete;

    bool Read(size_t entry, uint8_t* buffer, size_t count) {
        if (platform::Interrupted()) return false;
        if (entry != current_) Start(entry);
        const size_t got = in_ == platform::kNoFile ? 0 : ReadUpTo(buffer, count);
        if (got < count) {
            std::fill(buffer + got, buffer + count, uint8_t{0});
            if (!shortened_) Warn("it became shorter while it was read; padded with zero bytes");
            shortened_ = true;
            Close();
        }
        (*digests_)[entry].Add(buffer, count);
        left_ -= count;
        if (left_ == 0) Finish();
        return true;
    }

    uint64_t problems() const { return problems_; }

  private:
    void Start(size_t entry) {
        if (in_ != platform::kNoFile) Finish();
        current_ = entry;
        left_ = files_[entry].size;
        shortened_ = false;
        in_ = platform::OpenSource(files_[entry].source);
        if (in_ == platform::kNoFile) {
            Warn("it cannot be read any more (" +
                 platform::SystemErrorText(platform::LastSystemError()) +
                 "); stored as zero bytes");
            shortened_ = true;
        }
    }

    // Reads until count bytes are in or the file ends (or fails); answers the bytes read.
    size_t ReadUpTo(uint8_t* buffer, size_t count) {
        size_t got = 0;
        while (got < count) {
            const int32_t piece = static_cast<int32_t>(
                std::min<size_t>(count - got, std::numeric_limits<int32_t>::max()));
            const int32_t read = platform::ReadFile(in_, buffer + got, piece);
            if (read <= 0) break;
            got += static_cast<size_t>(read);
        }
        return got;
    }

    // The whole recorded size is read: more bytes mean the file grew.
    void Finish() {
        uint8_t more = 0;
        if (in_ != platform::kNoFile && ReadUpTo(&more, 1) > 0) {
            Warn("it grew while it was read; stored as it was when the run began");
        }
        Close();
    }

    void Close() {
        platform::CloseFile(in_);
        in_ = platform::kNoFile;
    }

    void Warn(const std::string& what) {
        ++problems_;
        progress_->Clear();
        const std::u8string text = files_[current_].source.generic_u8string();
        std::fprintf(stderr, "zkarc: warning: %s: %s\n",
                     Shown(std::string(text.begin(), text.end())).c_str(), what.c_str());
    }

    const std::vector<InputFile>& files_;
    std::vector<EntryDigest>* digests_;
    Progress* progress_;
    size_t current_ = std::numeric_limits<size_t>::max();
    platform::FileHandle in_ = platform::kNoFile;
    uint64_t left_ = 0;
    bool shortened_ = false;
    uint64_t problems_ = 0;
};

int Stop(const std::string& message, int status = kExitFatal) {
    std::fprintf(stderr, "zkarc: %s\n", message.c_str());
    return status;
}

// An upper bound of the volumes a set can need: the coded stream of incompressible data stays
// below 9/8 of it, plus the header and directory.
int32_t MostVolumes(uint64_t headerSize, uint64_t inputSize, uint64_t volumeSize) {
    if (volumeSize == 0) return 1;
    const uint64_t bound = headerSize + inputSize + inputSize / 8 + 4096;
    if (bound <= volumeSize) return 1;
    const uint64_t later = (bound - volumeSize + (volumeSize - 2) - 1) / (volumeSize - 2);
    return static_cast<int32_t>(std::min<uint64_t>(1 + later, kMaxVolumeNumber));
}

}  // namespace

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

int RunCreate(const CreateOptions& options) {
    const platform::InterruptGuard interrupts(kInterrupts);
    InMemory* const inMemory = options.inMemory;
    // Only standard output and memory take no file of the archive's name.
    const bool toStandardOutput = inMemory == nullptr && options.archive == "-";
    const bool toFile = inMemory == nullptr && !toStandardOutput;
    // With the archive on standard output, what zkarc says goes to standard error.
    FILE* const info = toStandardOutput ? stderr : stdout;
    std::string error;
    std::string comment;
    if (!Utf8ToCp437(options.comment, &comment)) {
        return Stop("the comment has characters code page 437 lacks", kExitUsage);
    }
    if (comment.size() > kMaxTextLength) {
        return Stop("the comment is longer than 32767 bytes", kExitUsage);
    }
    if (options.volumeSize != 0 && options.volumeSize < kMinVolumeSize) {
        return Stop(
            "volume size too small: " + std::to_string(options.volumeSize) + " (at least 3 bytes)",
            kExitUsage);
    }
    if (toStandardOutput && options.volumeSize != 0) {
        return Stop("volumes need an archive name: standard output (-) takes one volume",
                    kExitUsage);
    }
    if (toStandardOutput && platform::IsTerminal(stdout)) {
        return Stop("will not write an archive to a terminal; redirect standard output");
    }

    // The output first: an archive that cannot be written fails before any work.
    if (toFile) {
        // What a link at the name leads to is what would be replaced.
        platform::SourceFacts target;
        if (!platform::LookAtSource(fs::path(options.archive), true, &target)) {
            target = platform::SourceFacts{};  // nothing there that can be seen
        }
        if (target.kind == platform::PathKind::Directory)
            return Stop("cannot create " + options.archive + ": it is a directory");
        if (target.kind != platform::PathKind::Missing) {
            const bool replacesArchive = target.kind == platform::PathKind::File &&
                                         StartsAsVolume(ToSystemPath(options.archive), 1);
            if (!replacesArchive && !options.force) {
                return Stop(options.archive +
                            " exists and is not an archive; -f (--force) replaces it");
            }
        }
        // An archive that could not be read is not written, nor one whose temporary file
        // beside it could not be read back.
        if (const std::string refusal = ReaderPathRefusal(ToSystemPath(options.archive));
            !refusal.empty()) {
            return Stop("cannot create " + options.archive + ": " + refusal);
        }
    }
    ArchiveSink sink(toStandardOutput, inMemory);
    if (!sink.Open(options.archive, options.volumeSize, &error)) {
        return Stop("cannot create " + options.archive + ": " + error);
    }
    if (toFile && options.readBack) {
        const std::string temporary = sink.volumes().temporaryPath();
        if (const std::string refusal = ReaderPathRefusal(temporary); !refusal.empty()) {
            return Stop("cannot create " + options.archive + ": its temporary file " +
                        DisplayPath(temporary) + " could not be read back: " + refusal +
                        " (--no-verify leaves the check out)");
        }
    }

    uint64_t skipped = 0;
    CollectOptions collect;
    if (toFile) collect.skip = fs::path(options.archive);
    collect.alsoSkip = options.alsoSkip;
    collect.followLinks = options.dereference;
    collect.skipped = [&skipped](const std::string& path, const std::string& reason) {
        ++skipped;
        std::fprintf(stderr, "zkarc: skipping %s: %s\n", Shown(path).c_str(), reason.c_str());
    };
    uint64_t clamped = 0;
    collect.dateClamped = [&clamped](const std::string& path, const std::string& note) {
        ++clamped;
        std::fprintf(stderr, "zkarc: warning: %s: %s\n", Shown(path).c_str(), note.c_str());
    };
    const std::vector<InputFile> files = CollectInputs(options.inputs, collect);
    if (platform::Interrupted())
        return Stop("interrupted; no archive written", InterruptedExitStatus());
    if (files.empty() && skipped > 0) return Stop("nothing to store; no archive written");
    if (files.size() > kMaxEntries) {
        return Stop("too many files: " + std::to_string(files.size()) + " (at most 65535)");
    }

    std::vector<ArchiveRecord> records;
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const InputFile& file : files) {
        records.push_back({file.storedName, comment, file.size, file.dosDate, file.dosTime});
        sizes.push_back(file.size);
        total += file.size;
    }
    EncoderOptions encoder;
    encoder.level = options.level;
    encoder.tableSize = TableSizeForTotal(total, {options.tableSize, options.level});
    ArchiveOptions header;
    header.tableSize = encoder.tableSize;
    header.level = options.level;
    std::vector<uint8_t> head;
    if (!BuildHeaderAndDirectory(records, header, &head, &error)) return Stop(error);

    // Before the first byte: the later volumes' names must be free or this set's own.
    bool ownsLaterVolumes = false;
    if (toFile &&
        !CheckVolumeNames(options.archive, MostVolumes(head.size(), total, options.volumeSize),
                          &ownsLaterVolumes, &error)) {
        return Stop(error);
    }

    // One line for the whole job at a terminal, by input bytes; it reaches 100% only once the
    // archive is read back and in place. Messages clear it first.
    Progress progress(inMemory == nullptr && platform::IsTerminal(stderr) ? stderr : nullptr,
                      total);
    auto fail = [&progress](const std::string& message, int status = kExitFatal) {
        progress.Clear();
        return Stop(message, status);
    };
    std::vector<EntryDigest> digests(files.size());
    std::vector<uint64_t> digestValues;
    FileFeeder feeder(files, &digests, &progress);
    bool writeFailed = false;
    EncodeStreamIo io;
    io.read = [&feeder](size_t entry, uint8_t* buffer, size_t count) {
        return feeder.Read(entry, buffer, count);
    };
    io.write = [&](std::span<const uint8_t> bytes) {
        if (sink.Write(bytes, &error)) return true;
        writeFailed = true;
        return false;
    };
    size_t shownEntry = files.size();
    io.progress = [&](size_t entry, uint64_t done) {
        if (options.verbose && entry < files.size() && entry != shownEntry) {
            shownEntry = entry;
            progress.Clear();
            std::fprintf(info, "a %s\n", ShownStored(files[entry].storedName).c_str());
            std::fflush(info);
        }
        progress.Set(done);
        if (options.progress) options.progress(done, total);
    };
    if (!sink.Write(head, &error) || !EncodeStreamFrom(sizes, encoder, io) ||
        !sink.Finish(&error)) {
        if (platform::Interrupted()) {
            return fail("interrupted; no archive written", InterruptedExitStatus());
        }
        return fail((writeFailed || !error.empty() ? DisplayPath(error) : "the encoding stopped") +
                    "; no archive written");
    }

    std::vector<std::string> names;
    if (toFile) {
        if (options.readBack) {
            for (const EntryDigest& digest : digests) digestValues.push_back(digest.value());
            if (!ReadBack(sink.volumes().temporaryPath(), head.size(), encoder.tableSize, records,
                          digestValues, &error)) {
                return fail("the new archive does not read back: " + error +
                            "; no archive written");
            }
        }
        if (!sink.volumes().Commit(ownsLaterVolumes, &names, &error)) {
            return fail(DisplayPath(error));
        }
    }
    progress.Finish();

    const uint64_t problems = skipped + feeder.problems();
    if (inMemory != nullptr) {
        inMemory->entries = files.size();
        return problems > 0 ? kExitWarnings : kExitOk;
    }
    std::fprintf(info, "%s: %llu entries, %llu bytes",
                 toStandardOutput ? "-" : options.archive.c_str(),
                 static_cast<unsigned long long>(files.size()),
                 static_cast<unsigned long long>(sink.written()));
    if (names.size() > 1) {
        std::fprintf(info, " in %llu volumes", static_cast<unsigned long long>(names.size()));
    }
    if (options.readBack && !toStandardOutput) std::fprintf(info, ", read back OK");
    if (skipped > 0) std::fprintf(info, "; %llu skipped", static_cast<unsigned long long>(skipped));
    if (feeder.problems() > 0) {
        std::fprintf(info, "; %llu changed while read",
                     static_cast<unsigned long long>(feeder.problems()));
    }
    if (clamped > 0) {
        std::fprintf(info, "; %llu dates clamped", static_cast<unsigned long long>(clamped));
    }
    std::fprintf(info, "\n");
    return problems > 0 ? kExitWarnings : kExitOk;
}
