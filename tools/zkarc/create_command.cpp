#include "tools/zkarc/create_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "input/cp437.h"
#include "output/printable_name.h"
#include "platform/file_identity.h"
#include "platform/interrupt.h"
#include "platform/source_files.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "tools/zkarc/collect.h"
#include "tools/zkarc/exclusion.h"
#include "tools/zkarc/file_lists.h"
#include "tools/zkarc/messages.h"
#include "tools/zkarc/progress.h"
#include "tools/zkarc/user_paths.h"
#include "tools/zkarc/volume_names.h"
#include "writer/read_back.h"
#include "writer/volume_output.h"
#include "writer/writer.h"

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

namespace {

// One run of create, step by step: each step answers false when the run ends there, with its
// exit status in status_ and the reason printed.
class CreateRun {
  public:
    explicit CreateRun(const CreateOptions& options)
        : options_(options),
          inMemory_(options.inMemory),
          toStandardOutput_(inMemory_ == nullptr && options.archive == "-"),
          toFile_(inMemory_ == nullptr && !toStandardOutput_),
          info_(toStandardOutput_ ? stderr : stdout),
          sink_(toStandardOutput_, inMemory_) {}

    int Run() {
        const platform::InterruptGuard interrupts(kInterrupts);
        if (CheckOptions() && CheckOutput() && OpenOutput() && Collect() && PlanArchive() &&
            CheckVolumeSet() && Encode() && Keep()) {
            return Report();
        }
        return status_;
    }

  private:
    bool Stop(const std::string& message, int status = kExitFatal) {
        if (progress_) progress_->Clear();
        status_ = ::Stop(message, status);
        return false;
    }

    // The comment and the volume size, and where the archive goes.
    bool CheckOptions() {
        if (!Utf8ToCp437(options_.comment, &comment_)) {
            return Stop("the comment has characters code page 437 lacks", kExitUsage);
        }
        if (comment_.size() > kMaxTextLength) {
            return Stop("the comment is longer than 32767 bytes", kExitUsage);
        }
        if (options_.volumeSize != 0 && options_.volumeSize < kMinVolumeSize) {
            return Stop("volume size too small: " + std::to_string(options_.volumeSize) +
                            " (at least 3 bytes)",
                        kExitUsage);
        }
        if (toStandardOutput_ && options_.volumeSize != 0) {
            return Stop("volumes need an archive name: standard output (-) takes one volume",
                        kExitUsage);
        }
        if (toStandardOutput_ && platform::IsTerminal(stdout)) {
            return Stop("will not write an archive to a terminal; redirect standard output");
        }
        return true;
    }

    // What is at the archive's name may be replaced: nothing, an archive, or anything with -f.
    // An archive the reader could not open by its name is not written either.
    bool CheckOutput() {
        if (!toFile_) return true;
        // What a link at the name leads to is what would be replaced.
        platform::SourceFacts target;
        if (!platform::LookAtSource(fs::path(options_.archive), true, &target)) {
            target = platform::SourceFacts{};  // nothing there that can be seen
        }
        if (target.kind == platform::PathKind::Directory) {
            return Stop("cannot create " + options_.archive + ": it is a directory");
        }
        if (target.kind != platform::PathKind::Missing && !options_.force &&
            !(target.kind == platform::PathKind::File &&
              StartsAsVolume(ToSystemPath(options_.archive), 1))) {
            return Stop(options_.archive +
                        " exists and is not an archive; -f (--force) replaces it");
        }
        if (const std::string refusal = ReaderPathRefusal(ToSystemPath(options_.archive));
            !refusal.empty()) {
            return Stop("cannot create " + options_.archive + ": " + refusal);
        }
        return true;
    }

    // The output first: an archive that cannot be written fails before any work.
    bool OpenOutput() {
        if (!sink_.Open(options_.archive, options_.volumeSize, &error_)) {
            return Stop("cannot create " + options_.archive + ": " + error_);
        }
        // The read-back opens the temporary file beside the archive by its name.
        if (toFile_ && options_.readBack) {
            const std::string temporary = sink_.volumes().temporaryPath();
            if (const std::string refusal = ReaderPathRefusal(temporary); !refusal.empty()) {
                return Stop("cannot create " + options_.archive + ": its temporary file " +
                            DisplayPath(temporary) + " could not be read back: " + refusal +
                            " (--no-verify leaves the check out)");
            }
        }
        return true;
    }

    // The files the run writes itself, which are never stored: the archive (also as standard
    // output redirected to a file) and the volumes it replaces, its temporary file, and the
    // caller's further output.
    std::vector<RunOutput> OutputsOfTheRun() {
        std::vector<RunOutput> outputs;
        platform::FileIdentity identity;
        auto add = [&](const fs::path& path, const char* what) {
            if (!path.empty() && platform::IdentityOf(path, &identity)) {
                outputs.push_back({identity, what});
            }
        };
        if (toFile_) {
            add(fs::path(options_.archive), "the archive being written");
            for (const std::string& volume : LaterVolumesAt(options_.archive)) {
                add(fs::path(DisplayPath(volume)), "a volume of the archive being written");
            }
            // Made by this run a moment ago, under a name of its own.
            add(fs::path(DisplayPath(sink_.volumes().temporaryPath())),
                "the temporary file of the archive being written");
        }
        if (toStandardOutput_ && platform::IdentityOf(stdout, &identity)) {
            outputs.push_back({identity, "the archive being written (standard output)"});
        }
        add(options_.alsoSkip, "the file being written");
        return outputs;
    }

    // How the walk reports what it leaves out, and what it excludes.
    CollectOptions CollectSettings(const Exclusion& exclusion) {
        CollectOptions collect;
        collect.outputs = OutputsOfTheRun();
        collect.followLinks = options_.dereference;
        if (!exclusion.empty()) {
            collect.excluded = [&exclusion](const std::string& name) {
                return exclusion.Excludes(name);
            };
        }
        collect.skipped = [this](const std::string& path, const std::string& reason) {
            ++skipped_;
            std::fprintf(stderr, "zkarc: skipping %s: %s\n", Shown(path).c_str(), reason.c_str());
        };
        collect.isOutput = [](const std::string& path, const std::string& what) {
            std::fprintf(stderr, "zkarc: warning: %s: %s; not stored\n", Shown(path).c_str(),
                         what.c_str());
        };
        collect.dateClamped = [this](const std::string& path, const std::string& note) {
            ++clamped_;
            std::fprintf(stderr, "zkarc: warning: %s: %s\n", Shown(path).c_str(), note.c_str());
        };
        return collect;
    }

    // The inputs, the file lists and the exclusions: the files to store, and what is skipped.
    bool Collect() {
        std::vector<std::string> inputs;
        if (!ExpandFileLists(options_.inputs, options_.fileLists, &inputs, &error_)) {
            return Stop(error_);
        }
        const Exclusion exclusion(options_.excludes);
        files_ = CollectInputs(inputs, CollectSettings(exclusion));
        if (platform::Interrupted()) {
            return Stop("interrupted; no archive written", InterruptedExitStatus());
        }
        if (files_.empty() && skipped_ > 0) return Stop("nothing to store; no archive written");
        if (files_.size() > kMaxEntries) {
            return Stop("too many files: " + std::to_string(files_.size()) + " (at most 65535)");
        }
        return true;
    }

    // The directory records, the encoder's settings, and the header and directory bytes.
    bool PlanArchive() {
        for (const InputFile& file : files_) {
            records_.push_back({file.storedName, comment_, file.size, file.dosDate, file.dosTime});
            sizes_.push_back(file.size);
            total_ += file.size;
        }
        encoder_.level = options_.level;
        encoder_.tableSize = TableSizeForTotal(total_, {options_.tableSize, options_.level});
        ArchiveOptions header;
        header.tableSize = encoder_.tableSize;
        header.level = options_.level;
        if (!BuildHeaderAndDirectory(records_, header, &head_, &error_)) return Stop(error_);
        return true;
    }

    // Before the first byte: the later volumes' names must be free or this set's own. A name
    // with several dots shares its volumes' names with its siblings: said, with a better one.
    bool CheckVolumeSet() {
        if (!toFile_) return true;
        if (!CheckVolumeNames(options_.archive,
                              MostVolumes(head_.size(), total_, options_.volumeSize),
                              &ownsLaterVolumes_, &error_)) {
            return Stop(error_);
        }
        if (options_.volumeSize != 0 && HasSeveralDots(options_.archive)) {
            Warn(options_.archive + " has more than one dot: the " +
                 VolumeNamingRule(options_.archive) + "; a name with one dot, such as " +
                 NameWithVolumesOfItsOwn(options_.archive) + ", gives them names of their own");
        }
        return true;
    }

    // Streams the header, the directory and the coded files to the output. One line for the
    // whole job at a terminal, by input bytes; it reaches 100% only once the archive is read
    // back and in place. Messages clear it first.
    bool Encode() {
        progress_ = std::make_unique<Progress>(
            inMemory_ == nullptr && platform::IsTerminal(stderr) ? stderr : nullptr, total_);
        digests_.resize(files_.size());
        feeder_ = std::make_unique<FileFeeder>(files_, &digests_, progress_.get());
        bool writeFailed = false;
        EncodeStreamIo io;
        io.read = [this](size_t entry, uint8_t* buffer, size_t count) {
            return feeder_->Read(entry, buffer, count);
        };
        io.write = [this, &writeFailed](std::span<const uint8_t> bytes) {
            if (sink_.Write(bytes, &error_)) return true;
            writeFailed = true;
            return false;
        };
        io.progress = [this](size_t entry, uint64_t done) { ShowProgress(entry, done); };
        if (sink_.Write(head_, &error_) && EncodeStreamFrom(sizes_, encoder_, io) &&
            sink_.Finish(&error_)) {
            return true;
        }
        if (platform::Interrupted()) {
            return Stop("interrupted; no archive written", InterruptedExitStatus());
        }
        return Stop(
            (writeFailed || !error_.empty() ? DisplayPath(error_) : "the encoding stopped") +
            "; no archive written");
    }

    // -v's line for each file as its coding starts, and the progress line.
    void ShowProgress(size_t entry, uint64_t done) {
        if (options_.verbose && entry < files_.size() && entry != shownEntry_) {
            shownEntry_ = entry;
            progress_->Clear();
            std::fprintf(info_, "a %s\n", ShownStored(files_[entry].storedName).c_str());
            std::fflush(info_);
        }
        progress_->Set(done);
        if (options_.progress) options_.progress(done, total_);
    }

    // A written archive is read back (unless told not to) and put in place of the old one.
    bool Keep() {
        if (toFile_) {
            if (options_.readBack) {
                std::vector<uint64_t> digestValues;
                for (const EntryDigest& digest : digests_) digestValues.push_back(digest.value());
                if (!ReadBack(sink_.volumes().temporaryPath(), head_.size(), encoder_.tableSize,
                              records_, digestValues, &error_)) {
                    return Stop("the new archive does not read back: " + error_ +
                                "; no archive written");
                }
            }
            if (!sink_.volumes().Commit(ownsLaterVolumes_, &names_, &error_)) {
                return Stop(DisplayPath(error_));
            }
        }
        progress_->Finish();
        return true;
    }

    // The summary line, and the exit status: 1 when files were skipped or changed while read.
    int Report() {
        const uint64_t problems = skipped_ + feeder_->problems();
        const int status = problems > 0 ? kExitWarnings : kExitOk;
        if (inMemory_ != nullptr) {
            inMemory_->entries = files_.size();
            return status;
        }
        std::fprintf(info_, "%s: %llu entries, %llu bytes",
                     toStandardOutput_ ? "-" : options_.archive.c_str(),
                     static_cast<unsigned long long>(files_.size()),
                     static_cast<unsigned long long>(sink_.written()));
        if (names_.size() > 1) {
            std::fprintf(info_, " in %llu volumes", static_cast<unsigned long long>(names_.size()));
        }
        if (options_.readBack && !toStandardOutput_) std::fprintf(info_, ", read back OK");
        if (skipped_ > 0) {
            std::fprintf(info_, "; %llu skipped", static_cast<unsigned long long>(skipped_));
        }
        if (feeder_->problems() > 0) {
            std::fprintf(info_, "; %llu changed while read",
                         static_cast<unsigned long long>(feeder_->problems()));
        }
        if (clamped_ > 0) {
            std::fprintf(info_, "; %llu dates clamped", static_cast<unsigned long long>(clamped_));
        }
        std::fprintf(info_, "\n");
        return status;
    }

    const CreateOptions& options_;
    InMemory* const inMemory_;
    // Only standard output and memory take no file of the archive's name.
    const bool toStandardOutput_;
    const bool toFile_;
    // With the archive on standard output, what zkarc says goes to standard error.
    FILE* const info_;
    ArchiveSink sink_;
    int status_ = kExitOk;
    std::string error_;
    std::string comment_;
    std::vector<InputFile> files_;
    uint64_t skipped_ = 0;
    uint64_t clamped_ = 0;
    std::vector<ArchiveRecord> records_;
    std::vector<uint64_t> sizes_;
    uint64_t total_ = 0;
    EncoderOptions encoder_;
    std::vector<uint8_t> head_;
    bool ownsLaterVolumes_ = false;
    std::unique_ptr<Progress> progress_;
    std::vector<EntryDigest> digests_;
    std::unique_ptr<FileFeeder> feeder_;
    size_t shownEntry_ = std::numeric_limits<size_t>::max();
    std::vector<std::string> names_;
};

}  // namespace

int RunCreate(const CreateOptions& options) {
    return CreateRun(options).Run();
}
