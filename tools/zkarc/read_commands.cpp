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

    // Prints what an update program is made for, before its entries.
    void ShowIdentity(std::FILE* out) const {
        if (const ProgramIdentity* identity = program_.identity()) {
            std::fprintf(out, "%s\n", DescribeIdentity(*identity).c_str());
        }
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

// What is so of the installed files after a failed all-or-nothing run: "no file was changed"
// only once every target was found as it was; otherwise each that is not, and whether the
// journal stays for the next run to finish the undo.
void ReportInstalledFiles(const UndoResult& undo, const std::string& destination) {
    if (undo.notAsBefore.empty()) {
        std::fprintf(stderr, "zkarc: no file was changed\n");
        return;
    }
    for (const std::string& path : undo.notAsBefore) {
        Fail(EscapeControlCharacters(DisplayPath(path)) +
             ": could not be restored: it is not as it was before the extraction");
    }
    if (!undo.complete) {
        Fail("the journal in " + DisplayPath(destination) +
             " was kept: the next all-or-nothing extraction there finishes the undo");
    }
}

// What killed all-or-nothing runs left in the destination is undone (or completed) and said;
// with --discard-journal, undone as far as it can be and dropped. kExitOk, or the failure's
// status when the destination cannot be used or files are not as they were.
int RecoverEarlierRuns(const ReadOptions& options) {
    const std::string directory =
        ToSystemPath(options.destination.empty() ? "." : options.destination);
    const platform::PathKind kind = platform::Inspect(directory.c_str());
    if (kind == platform::PathKind::Missing) return kExitOk;  // made by the run: nothing there
    const RecoveryReport report = options.discardJournal ? DiscardJournals(directory.c_str())
                                                         : RecoverInterruptedRun(directory.c_str());
    if (report.completed > 0) {
        std::printf("an interrupted extraction had been committed; its leftovers were removed\n");
    }
    if (report.rolledBack > 0) std::printf("an interrupted extraction was undone\n");
    int exitCode = kExitOk;
    if (report.unreadable) {
        exitCode =
            Fail("cannot look for the journal of an earlier run in " + DisplayPath(directory) +
                 ": " + platform::SystemErrorText(platform::LastSystemError()));
    }
    for (const std::string& name : report.damaged) {
        exitCode = Fail("the journal " + name + " in " + DisplayPath(directory) +
                        " is damaged; nothing was changed (--discard-journal drops it, once the "
                        "files it names were checked)");
    }
    for (const std::string& path : report.notAsBefore) {
        exitCode = Fail(EscapeControlCharacters(DisplayPath(path)) +
                        ": could not be restored: it is not as it was before an interrupted "
                        "extraction");
    }
    if (report.journalKept) {
        exitCode = Fail(
            "an interrupted extraction could not be undone; its journal was kept "
            "(--discard-journal undoes what it can and drops it)");
    }
    return exitCode;
}

// Entries written to standard output, as they are decoded.
uint32_t WriteToStdout(void*, const uint8_t* data, uint32_t count) {
    return static_cast<uint32_t>(std::fwrite(data, 1, count, stdout));
}

enum class Action { Test, Extract };

// Which entries test and extract work on: the archive is solid, so every entry up to the last
// one selected is decoded.
struct EntryChoice {
    std::vector<bool> selected;  // by the names and patterns given
    std::vector<bool> written;   // extract to files: selected, and not kept by -k
    int32_t last = -1;           // the last entry selected
    uint64_t total = 0;          // the bytes of the entries up to it
};

// What the summary line counts.
struct Tally {
    uint64_t done = 0;  // bytes of the entries decoded so far
    uint64_t bytes = 0;
    int32_t count = 0;
    int32_t kept = 0;
};

// One run of test or extract over an open archive: each step a function of its own.
class EntriesJob {
  public:
    EntriesJob(const ReadOptions& options, Action action, CommandArchive& source,
               ConsoleReader& reader)
        : options_(options),
          action_(action),
          source_(source),
          reader_(reader),
          toStdout_(action == Action::Extract && options.toStdout),
          toFiles_(action == Action::Extract && !options.toStdout),
          mode_(options.allOrNothing ? CommitMode::AllOrNothing : CommitMode::EachEntry),
          destination_(ToSystemPath(options.destination.empty() ? "." : options.destination)),
          run_(reader, destination_.c_str(), mode_) {}

    // Does the job and closes the reader; answers the exit status.
    int Run();

  private:
    // With the entries' bytes on standard output, everything else goes to standard error.
    std::FILE* report() const { return toStdout_ ? stderr : stdout; }
    // Selects the entries by the patterns given, and the files that extraction writes (not
    // those that -k keeps).
    void Choose();
    // Decodes the entries up to the last one selected, in order, until one fails; answers the
    // exit status.
    int DecodeEntries();
    // Decodes entry index as the job wants it: checked only, to standard output, or staged.
    int32_t DoEntry(int32_t index, bool keep);
    // Reports the failure result of an entry; answers the exit status.
    int ReportFailure(int32_t result, const std::string& name);
    // Counts a selected entry that was done, and shows it with -v.
    void Count(int32_t index, bool keep, const std::string& name);
    // Puts the staged files in place (all or nothing, when asked); answers the exit status.
    int Commit(int exitCode);
    // The patterns that selected nothing and the summary line; answers the exit status.
    int Summarize(int exitCode);

    const ReadOptions& options_;
    const Action action_;
    CommandArchive& source_;
    ConsoleReader& reader_;
    const bool toStdout_;
    const bool toFiles_;
    const CommitMode mode_;
    const std::string destination_;
    Selection selection_{options_.patterns};
    EntryChoice choice_;
    Tally tally_;
    ExtractionTransaction run_;
    // The line counts the bytes decoded, written or passed over: that is where the time goes.
    std::unique_ptr<Progress> progress_;
};

void EntriesJob::Choose() {
    const auto entries = static_cast<size_t>(reader_.entryCount);
    choice_.selected.assign(entries, false);
    choice_.written.assign(entries, false);
    for (int32_t i = 0; i < reader_.entryCount; ++i) {
        choice_.selected[static_cast<size_t>(i)] =
            selection_.Select(Cp437ToUtf8(reader_.entries[i].name));
        if (choice_.selected[static_cast<size_t>(i)]) choice_.last = i;
    }
    for (int32_t i = 0; i <= choice_.last; ++i) {
        choice_.total += reader_.entries[i].size;
        choice_.written[static_cast<size_t>(i)] = toFiles_ &&
                                                  choice_.selected[static_cast<size_t>(i)] &&
                                                  !(options_.keepOld && run_.TargetExists(i));
    }
}

int32_t EntriesJob::DoEntry(int32_t index, bool keep) {
    if (!choice_.selected[static_cast<size_t>(index)] || keep || action_ == Action::Test) {
        return reader_.Test(index);
    }
    if (toFiles_) return run_.Stage(index);
    const OutputTarget stdoutTarget{nullptr, WriteToStdout};
    const int32_t result = reader_.ExtractTo(index, stdoutTarget);
    return result == StatusOk && std::fflush(stdout) != 0 ? StatusWriteFailed : result;
}

int EntriesJob::ReportFailure(int32_t result, const std::string& name) {
    progress_->Clear();
    if (toStdout_ && (result == StatusWriteFailed || result == StatusOutputFailed)) {
        return Fail("cannot write " + name +
                    " to standard output: " + Reason(result, reader_.systemError()));
    }
    return source_.Report(reader_, result, name);
}

void EntriesJob::Count(int32_t index, bool keep, const std::string& name) {
    if (keep) {
        ++tally_.kept;
    } else {
        ++tally_.count;
        tally_.bytes += reader_.entries[index].size;
    }
    if (!options_.verbose) return;
    progress_->Clear();
    const char* verb = action_ == Action::Test ? "ok" : keep ? "kept" : "x ";
    std::fprintf(report(), "%s  %s\n", verb, name.c_str());
    std::fflush(report());
}

int EntriesJob::Commit(int exitCode) {
    if (toFiles_ && (exitCode == kExitOk || mode_ == CommitMode::EachEntry)) {
        // The entries staged whole are put in place; all or nothing, only when all are.
        int32_t failed = 0;
        if (run_.Commit(&failed) != StatusOk && exitCode == kExitOk) {
            progress_->Clear();
            exitCode = Fail("cannot put " + ListedName(reader_.entries[failed].name, false) +
                            " in place: " + Reason(StatusCannotCreateFile, reader_.systemError()));
        }
    }
    run_.Abandon();
    if (toFiles_ && exitCode != kExitOk && mode_ == CommitMode::AllOrNothing) {
        ReportInstalledFiles(run_.undo(), destination_);
    }
    return exitCode;
}

int EntriesJob::Summarize(int exitCode) {
    progress_->Finish();
    for (const std::string& pattern : selection_.Unmatched()) {
        exitCode = Fail(pattern + ": not found in " + source_.shown());
    }
    if (toStdout_ && !options_.verbose) return exitCode;
    std::fprintf(report(), "%d entries, %llu bytes", tally_.count,
                 static_cast<unsigned long long>(tally_.bytes));
    if (tally_.kept > 0) std::fprintf(report(), ", %d existing files kept", tally_.kept);
    std::fprintf(report(), "%s\n", exitCode == kExitOk ? ": all OK" : "");
    return exitCode;
}

int EntriesJob::DecodeEntries() {
    for (int32_t i = 0; i <= choice_.last; ++i) {
        const std::string name = ListedName(reader_.entries[i].name, false);
        const bool chosen = choice_.selected[static_cast<size_t>(i)];
        const bool keep = chosen && toFiles_ && !choice_.written[static_cast<size_t>(i)];
        reader_.BeginEntry(tally_.done);
        const int32_t result = DoEntry(i, keep);
        if (result != StatusOk) return ReportFailure(result, name);
        tally_.done += reader_.entries[i].size;
        if (chosen) Count(i, keep, name);
    }
    return kExitOk;
}

int EntriesJob::Run() {
    Choose();
    progress_ =
        std::make_unique<Progress>(platform::IsTerminal(stderr) ? stderr : nullptr, choice_.total);
    reader_.SetProgress(progress_.get());
    int exitCode = kExitOk;
    if (toFiles_ && run_.Begin(&choice_.written) != StatusOk) {
        exitCode = Fail("cannot write the journal in " + DisplayPath(destination_) + ": " +
                        Reason(StatusCannotCreateFile, platform::LastSystemError()));
    } else {
        exitCode = Commit(DecodeEntries());
    }
    reader_.SetProgress(nullptr);
    reader_.Close();
    return exitCode == kExitOk ? Summarize(exitCode) : exitCode;
}

// Test and extract: the entries up to the last one selected, in order.
int RunEntries(const ReadOptions& options, Action action) {
    const platform::InterruptGuard interrupts(kInterrupts);
    CommandArchive source(options.archive);
    if (action == Action::Extract && options.toStdout) platform::SetBinaryMode(stdout);
    ConsoleReader reader(platform::IsTerminal(stdin) && !source.fromStdin());
    int exitCode = kExitOk;
    if (!source.Open(reader, &exitCode)) return exitCode;
    // test -v says what an update program is made for before its entries.
    if (action == Action::Test && options.verbose) source.ShowIdentity(stdout);
    // Once the archive is open: what an earlier all-or-nothing run left in the destination is
    // put right (or, asked to, discarded) before anything else is done there.
    if (action == Action::Extract && options.allOrNothing && !options.toStdout) {
        const int recovered = RecoverEarlierRuns(options);
        if (recovered != kExitOk) {
            reader.Close();
            return recovered;
        }
    }
    return EntriesJob(options, action, source, reader).Run();
}

}  // namespace

int RunList(const ReadOptions& options) {
    platform::PrepareOutput();
    CommandArchive source(options.archive);
    ConsoleReader reader(platform::IsTerminal(stdin) && !source.fromStdin());
    int exitCode = kExitOk;
    if (!source.Open(reader, &exitCode)) return exitCode;
    source.ShowIdentity(stdout);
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
    return RunEntries(options, Action::Extract);
}
