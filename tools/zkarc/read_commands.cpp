#include "tools/zkarc/read_commands.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "codec/decode/output_target.h"
#include "input/cp437.h"
#include "input/status.h"
#include "install/transaction.h"
#include "output/printable_name.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "tools/zkarc/console_reader.h"
#include "tools/zkarc/messages.h"
#include "tools/zkarc/progress.h"
#include "tools/zkarc/selection.h"
#include "tools/zkarc/spooled_input.h"
#include "tools/zkarc/update_program.h"
#include "tools/zkarc/user_paths.h"

namespace {

// Ctrl-C, SIGTERM and SIGHUP cancel the work in hand, which then removes its temporary file; a
// question for a missing volume returns at once. SIGQUIT keeps its own course.
constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

constexpr const char* kStandardInput = "-";

// The two bytes every archive starts with.
constexpr uint8_t kArchiveMark[2] = {'Z', 'K'};

// A stored name or comment as shown: UTF-8, its control characters escaped.
std::string Shown(const char* text) {
    return EscapeControlCharacters(Cp437ToUtf8(text));
}

// A stored name as list shows it: as extraction writes it (with '/' on POSIX), or as stored.
std::string ListedName(const char* stored, bool asStored) {
    const std::string name = Cp437ToUtf8(stored);
    return EscapeControlCharacters(asStored ? name : DisplayPath(name));
}

// Whether the file at path (system form) can be read and does not start with the two bytes
// that every archive starts with. false when it cannot be opened or read.
bool LacksArchiveMark(const std::string& path) {
    const platform::FileHandle file = platform::OpenForReading(path.c_str());
    if (file == platform::kNoFile) return false;
    uint8_t start[2] = {};
    int32_t got = 0;
    bool failed = false;
    while (got < 2 && !failed) {
        const int32_t read = platform::ReadFile(file, start + got, 2 - got);
        failed = read < 0;
        if (read <= 0) break;
        got += read;
    }
    platform::CloseFile(file);
    return !failed && !(got == 2 && start[0] == kArchiveMark[0] && start[1] == kArchiveMark[1]);
}

// The archive a command reads: a path, or a copy of standard input.
class CommandArchive {
  public:
    explicit CommandArchive(const std::string& archive) : archive_(archive) {}

    bool fromStdin() const { return archive_ == kStandardInput; }
    // The archive's name in messages.
    std::string shown() const { return fromStdin() ? "standard input" : archive_; }

    // Opens the archive; a failure is reported and answers false with the exit status.
    bool Open(ConsoleReader& reader, int* exitCode) {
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
        const bool firstVolumeOpened =
            reader.missingVolume().empty() || reader.missingVolumeNumber() > 1;
        if (firstVolumeOpened && LacksArchiveMark(path)) {
            // Whatever the reader tripped over (a short file ends early, a longer one has bad
            // data), the file is no archive at all: say that.
            *exitCode =
                Fail(shown() + ": not an archive (status " + std::to_string(StatusBadData) + ")");
            return false;
        }
        *exitCode = Report(reader, reader.status, "");
        return false;
    }

    // Reports a failure of the reader, in an entry (entry not empty) or while opening; answers
    // the exit status.
    int Report(const ConsoleReader& reader, int32_t code, const std::string& entry) const {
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

  private:
    // Whether a volume after the missing second one (A.003) is there: then the archive is a
    // volume set, and the missing volume is named.
    static bool LaterVolumeExists(const std::string& second) {
        if (second.size() < 3) return false;
        const std::string third = second.substr(0, second.size() - 3) + "003";
        return platform::Inspect(third.c_str()) != platform::PathKind::Missing;
    }

    std::string archive_;
    std::unique_ptr<SpooledInput> spool_;
    ProgramArchive program_;  // outlives the reader, which reads its file
};

// Entries written to standard output, as they are decoded.
uint32_t WriteToStdout(void*, const uint8_t* data, uint32_t count) {
    return static_cast<uint32_t>(std::fwrite(data, 1, count, stdout));
}

enum class Action { Test, Extract };

// Test and extract: the entries up to the last one selected, in order.
int RunEntries(const ReadOptions& options, Action action) {
    const platform::InterruptGuard interrupts(kInterrupts);
    CommandArchive source(options.archive);
    const bool toStdout = action == Action::Extract && options.toStdout;
    if (toStdout) platform::SetBinaryMode(stdout);
    // With the entries' bytes on standard output, everything else goes to standard error.
    std::FILE* report = toStdout ? stderr : stdout;
    const bool askForVolumes = platform::IsTerminal(stdin) && !source.fromStdin();
    ConsoleReader reader(askForVolumes);
    int exitCode = kExitOk;
    if (!source.Open(reader, &exitCode)) return exitCode;

    Selection selection(options.patterns);
    std::vector<bool> selected(static_cast<size_t>(reader.entryCount));
    int32_t last = -1;
    uint64_t total = 0;
    for (int32_t i = 0; i < reader.entryCount; ++i) {
        selected[static_cast<size_t>(i)] = selection.Select(Cp437ToUtf8(reader.entries[i].name));
        if (selected[static_cast<size_t>(i)]) last = i;
    }
    for (int32_t i = 0; i <= last; ++i) total += reader.entries[i].size;
    // The line counts the bytes decoded, written or passed over: that is where the time goes.
    Progress progress(platform::IsTerminal(stderr) ? stderr : nullptr, total);
    reader.SetProgress(&progress);

    const std::string destination =
        ToSystemPath(options.destination.empty() ? "." : options.destination);
    const OutputTarget stdoutTarget{nullptr, WriteToStdout};
    // Files are written through the staging layer: each entry is decoded into a staged file
    // beside its target and put in place by Commit (all or nothing, when asked).
    const bool toFiles = action == Action::Extract && !toStdout;
    const CommitMode mode = options.allOrNothing ? CommitMode::AllOrNothing : CommitMode::EachEntry;
    ExtractionTransaction run(reader, destination.c_str(), mode);
    std::vector<bool> written(selected.size());
    for (int32_t i = 0; i <= last && toFiles; ++i) {
        written[static_cast<size_t>(i)] =
            selected[static_cast<size_t>(i)] && !(options.keepOld && run.TargetExists(i));
    }
    if (toFiles && run.Begin(&written) != StatusOk) {
        reader.Close();
        return Fail("cannot write the journal in " + DisplayPath(destination) + ": " +
                    Reason(StatusCannotCreateFile, platform::LastSystemError()));
    }
    uint64_t done = 0;
    uint64_t bytes = 0;
    int32_t count = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i <= last && exitCode == kExitOk; ++i) {
        const ArchiveEntry& entry = reader.entries[i];
        const std::string name = Shown(entry.name);
        reader.BeginEntry(done);
        const bool chosen = selected[static_cast<size_t>(i)];
        const bool keep = chosen && toFiles && !written[static_cast<size_t>(i)];
        int32_t result;
        if (!chosen || keep || action == Action::Test) {
            result = reader.Test(i);
        } else if (toStdout) {
            result = reader.ExtractTo(i, stdoutTarget);
            if (result == StatusOk && std::fflush(stdout) != 0) result = StatusWriteFailed;
        } else {
            result = run.Stage(i);
        }
        if (result != StatusOk) {
            progress.Clear();
            if (toStdout && (result == StatusWriteFailed || result == StatusOutputFailed)) {
                exitCode = Fail("cannot write " + name +
                                " to standard output: " + Reason(result, reader.systemError()));
            } else {
                exitCode = source.Report(reader, result, name);
            }
            break;
        }
        done += entry.size;
        if (!chosen) continue;
        if (keep) {
            ++kept;
        } else {
            ++count;
            bytes += entry.size;
        }
        if (options.verbose) {
            progress.Clear();
            const char* verb = action == Action::Test ? "ok" : keep ? "kept" : "x ";
            std::fprintf(report, "%s  %s\n", verb, name.c_str());
            std::fflush(report);
        }
    }
    if (toFiles && (exitCode == kExitOk || mode == CommitMode::EachEntry)) {
        // The entries staged whole are put in place; all or nothing, only when all are.
        int32_t failed = 0;
        if (run.Commit(&failed) != StatusOk && exitCode == kExitOk) {
            progress.Clear();
            exitCode = Fail("cannot put " + Shown(reader.entries[failed].name) +
                            " in place: " + Reason(StatusCannotCreateFile, reader.systemError()));
        }
    }
    run.Abandon();
    if (toFiles && exitCode != kExitOk && mode == CommitMode::AllOrNothing) {
        std::fprintf(stderr, "zkarc: no file was changed\n");
    }
    reader.SetProgress(nullptr);
    reader.Close();
    if (exitCode != kExitOk) return exitCode;
    progress.Finish();
    for (const std::string& pattern : selection.Unmatched()) {
        exitCode = Fail(pattern + ": not found in " + source.shown());
    }
    if (toStdout && !options.verbose) return exitCode;
    std::fprintf(report, "%d entries, %llu bytes", count, static_cast<unsigned long long>(bytes));
    if (kept > 0) std::fprintf(report, ", %d existing files kept", kept);
    std::fprintf(report, "%s\n", exitCode == kExitOk ? ": all OK" : "");
    return exitCode;
}

}  // namespace

int RunList(const ReadOptions& options) {
    platform::PrepareOutput();
    CommandArchive source(options.archive);
    ConsoleReader reader(platform::IsTerminal(stdin) && !source.fromStdin());
    int exitCode = kExitOk;
    if (!source.Open(reader, &exitCode)) return exitCode;
    Selection selection(options.patterns);
    std::printf("%10s  %-10s %-8s  %s\n", "Size", "Date", "Time", "Name");
    uint64_t total = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < reader.entryCount; ++i) {
        ArchiveEntry entry;
        reader.GetEntry(i, &entry);
        if (!selection.Select(Cp437ToUtf8(entry.name))) continue;
        const int year = 1980 + (entry.dosDate >> 9);
        const int month = (entry.dosDate >> 5) & 0x0F;
        const int day = entry.dosDate & 0x1F;
        const int hour = entry.dosTime >> 11;
        const int minute = (entry.dosTime >> 5) & 0x3F;
        const int second = (entry.dosTime & 0x1F) * 2;
        std::printf("%10lu  %04d-%02d-%02d %02d:%02d:%02d  %s\n",
                    static_cast<unsigned long>(entry.size), year, month, day, hour, minute, second,
                    ListedName(entry.name, options.storedNames).c_str());
        if (entry.commentLength > 0) {
            std::printf("%34s%s\n", "comment: ", Shown(entry.comment).c_str());
        }
        total += entry.size;
        ++count;
    }
    std::printf("%10llu  %d entries\n", static_cast<unsigned long long>(total), count);
    reader.Close();
    for (const std::string& pattern : selection.Unmatched()) {
        exitCode = Fail(pattern + ": not found in " + source.shown());
    }
    return exitCode;
}

int RunTest(const ReadOptions& options) {
    platform::PrepareOutput();
    return RunEntries(options, Action::Test);
}

int RunExtract(const ReadOptions& options) {
    platform::PrepareOutput();
    if (options.allOrNothing && !options.toStdout) {
        // What a killed run of this kind left in the destination is undone first.
        const std::string directory =
            ToSystemPath(options.destination.empty() ? "." : options.destination);
        switch (RecoverInterruptedRun(directory.c_str())) {
            case Recovery::NothingFound:
                break;
            case Recovery::RolledBack:
                std::printf("an interrupted extraction was undone\n");
                break;
            case Recovery::Completed:
                std::printf(
                    "an interrupted extraction had been committed; its leftovers were removed\n");
                break;
            case Recovery::Refused:
                return Fail(std::string("the journal ") + kJournalName + " in " +
                            DisplayPath(directory) +
                            " is damaged or not ours; nothing was changed");
            case Recovery::Failed:
                return Fail("an interrupted extraction could not be undone; its journal was kept");
        }
    }
    return RunEntries(options, Action::Extract);
}
