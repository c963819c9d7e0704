#include "tools/zkarc/create/pack.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "input/cp437.h"
#include "output/printable_name.h"
#include "platform/interrupt.h"
#include "platform/source_files.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "tools/zkarc/create/exclusion.h"
#include "tools/zkarc/create/file_lists.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/progress.h"
#include "tools/zkarc/create/user_paths.h"
#include "writer/read_back.h"
#include "writer/writer.h"

namespace {

// Ctrl-C, SIGTERM and SIGHUP stop the work, which then removes its temporary files.
constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

// A stored name or path as shown: UTF-8, its control characters escaped.
std::string Shown(const std::string& utf8) {
    return EscapeControlCharacters(utf8);
}

// A stored name as the user's paths look (with '/' on POSIX).
std::string ShownStored(const std::string& cp437) {
    return Shown(DisplayPath(Cp437ToUtf8(cp437)));
}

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

// The date rule that the environment asks for and the comment in code page 437; false with the
// reason for a usage error.
bool Settings(const PackOptions& options, DateRule* dates, std::string* comment,
              std::string* error) {
    if (!DateRuleFromEnvironment(dates, error)) return false;
    if (!Utf8ToCp437(options.comment, comment)) {
        *error = "the comment has characters code page 437 lacks";
        return false;
    }
    if (comment->size() > kMaxTextLength) {
        *error = "the comment is longer than 32767 bytes";
        return false;
    }
    return true;
}

// One packing, step by step: each step answers false when the packing ends there, with its
// exit status in status_ and the reason printed.
class PackRun {
  public:
    PackRun(const PackOptions& options, PackSink& sink) : options_(options), sink_(sink) {}

    int Run(PackResult* result) {
        const platform::InterruptGuard interrupts(kInterrupts);
        const bool packed =
            CheckOptions() && Collect() && PlanArchive() && Encode() && ReadBackAndKeep();
        result->entries = files_.size();
        result->bytes = written_;
        result->skipped = skipped_;
        result->changed = feeder_ ? feeder_->problems() : 0;
        result->clamped = clamped_;
        if (!packed) return status_;
        return result->skipped + result->changed > 0 ? kExitWarnings : kExitOk;
    }

  private:
    bool Stop(const std::string& message, int status = kExitFatal) {
        if (progress_) progress_->Clear();
        std::fprintf(stderr, "zkarc: %s\n", message.c_str());
        status_ = status;
        return false;
    }

    // The comment and how dates are stored.
    bool CheckOptions() {
        if (!Settings(options_, &dates_, &comment_, &error_)) return Stop(error_, kExitUsage);
        return true;
    }

    // How the walk reports what it leaves out, and what it excludes.
    CollectOptions CollectSettings(const Exclusion& exclusion) {
        CollectOptions collect;
        collect.outputs = sink_.Outputs();
        collect.followLinks = options_.dereference;
        collect.dates = dates_;
        collect.directory = options_.directory;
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
        collect.rootRemoved = [] {
            std::fprintf(stderr, "zkarc: leading '/' taken off the stored names\n");
        };
        return collect;
    }

    // The inputs, the file lists and the exclusions: the files to store, and what is skipped.
    bool Collect() {
        std::vector<std::string> inputs;
        if (!ExpandFileLists(options_.inputs, options_.fileLists, options_.nulSeparated, &inputs,
                             &error_)) {
            return Stop(error_);
        }
        if (!options_.directory.empty() &&
            platform::Inspect(ToSystemPath(options_.directory).c_str()) !=
                platform::PathKind::Directory) {
            return Stop("cannot change to " + options_.directory + ": not a directory");
        }
        const Exclusion exclusion(options_.excludes);
        files_ = CollectInputs(inputs, CollectSettings(exclusion));
        if (platform::Interrupted()) {
            return Stop("interrupted; no archive written", InterruptedExitStatus());
        }
        if (files_.empty() && skipped_ > 0) return Stop("nothing to store; no archive written");
        if (options_.choose && !options_.choose(inputs, &files_, &error_)) {
            if (platform::Interrupted()) {
                return Stop("interrupted; no archive written", InterruptedExitStatus());
            }
            return Stop(error_ + "; no archive written");
        }
        if (files_.size() > kMaxEntries) {
            return Stop("too many files: " + std::to_string(files_.size()) + " (at most 65535)");
        }
        return true;
    }

    // The directory records, the encoder's settings, and the header and directory bytes; then
    // the sink makes its room.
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
        if (!sink_.Prepare(head_.size(), total_, &error_)) return Stop(error_);
        return true;
    }

    bool Write(std::span<const uint8_t> bytes) {
        written_ += bytes.size();
        return sink_.Write(bytes, &error_);
    }

    // Streams the header, the directory and the coded files to the sink. One line for the
    // whole job at a terminal, by input bytes; it reaches 100% only once the archive is read
    // back and in place. Messages clear it first.
    bool Encode() {
        progress_ =
            std::make_unique<Progress>(platform::IsTerminal(stderr) ? stderr : nullptr, total_);
        digests_.resize(files_.size());
        feeder_ = std::make_unique<FileFeeder>(files_, &digests_, progress_.get());
        bool writeFailed = false;
        EncodeStreamIo io;
        io.read = [this](size_t entry, uint8_t* buffer, size_t count) {
            return feeder_->Read(entry, buffer, count);
        };
        io.write = [this, &writeFailed](std::span<const uint8_t> bytes) {
            if (Write(bytes)) return true;
            writeFailed = true;
            return false;
        };
        io.progress = [this](size_t entry, uint64_t done) { ShowProgress(entry, done); };
        if (Write(head_) && EncodeStreamFrom(sizes_, encoder_, io) && sink_.Finish(&error_)) {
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
            std::fprintf(sink_.Info(), "a %s\n", ShownStored(files_[entry].storedName).c_str());
            std::fflush(sink_.Info());
        }
        progress_->Set(done);
        if (options_.progress) options_.progress(done, total_);
    }

    // A written archive is read back (unless told not to, or the sink cannot) and kept.
    bool ReadBackAndKeep() {
        const std::string path = sink_.ReadBackPath();
        if (options_.readBack && !path.empty()) {
            std::vector<uint64_t> digestValues;
            for (const EntryDigest& digest : digests_) digestValues.push_back(digest.value());
            if (!ReadBack(path, head_.size(), encoder_.tableSize, records_, digestValues,
                          &error_)) {
                return Stop("the new archive does not read back: " + error_ +
                            "; no archive written");
            }
        }
        if (!sink_.Keep(&error_)) return Stop(DisplayPath(error_));
        progress_->Finish();
        return true;
    }

    const PackOptions& options_;
    PackSink& sink_;
    int status_ = kExitOk;
    std::string error_;
    std::string comment_;
    DateRule dates_;
    std::vector<InputFile> files_;
    uint64_t skipped_ = 0;
    uint64_t clamped_ = 0;
    uint64_t written_ = 0;
    std::vector<ArchiveRecord> records_;
    std::vector<uint64_t> sizes_;
    uint64_t total_ = 0;
    EncoderOptions encoder_;
    std::vector<uint8_t> head_;
    std::unique_ptr<Progress> progress_;
    std::vector<EntryDigest> digests_;
    std::unique_ptr<FileFeeder> feeder_;
    size_t shownEntry_ = std::numeric_limits<size_t>::max();
};

}  // namespace

int Pack(const PackOptions& options, PackSink& sink, PackResult* result) {
    return PackRun(options, sink).Run(result);
}

int CheckPackOptions(const PackOptions& options) {
    DateRule dates;
    std::string comment;
    std::string error;
    if (Settings(options, &dates, &comment, &error)) return kExitOk;
    std::fprintf(stderr, "zkarc: %s\n", error.c_str());
    return kExitUsage;
}
