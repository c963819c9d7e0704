#include "tools/zkarc/read/read_commands.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec/common/status.h"
#include "codec/decode/output_target.h"
#include "input/cp437.h"
#include "install/transaction.h"
#include "output/printable_name.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/progress.h"
#include "tools/zkarc/create/selection.h"
#include "tools/zkarc/create/user_paths.h"
#include "tools/zkarc/read/command_archive.h"
#include "tools/zkarc/read/console_reader.h"
#include "tools/zkarc/read/earlier_runs.h"

namespace {

// Ctrl-C, SIGTERM and SIGHUP cancel the work in hand, which then removes its temporary file; a
// question for a missing volume returns at once. SIGQUIT keeps its own course.
constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

// A stored name or comment as shown: UTF-8, its control characters escaped.
std::string Shown(const char* text) {
    return EscapeControlCharacters(Cp437ToUtf8(text));
}

// A stored name as list shows it: as extraction writes it (with '/' on POSIX), or as stored.
std::string ListedName(const char* stored, bool asStored) {
    const std::string name = Cp437ToUtf8(stored);
    return EscapeControlCharacters(asStored ? name : DisplayPath(name));
}

// A removal of a delta update: its stored name in UTF-8 (as patterns select it) and as list
// shows it (a directory with a trailing separator).
struct ListedRemoval {
    std::string name;
    std::string shown;
};

// The removals in the order the update program removes them: files, then directories.
std::vector<ListedRemoval> ListedRemovals(const payload::RemovalList& removals, bool asStored) {
    std::vector<ListedRemoval> listed;
    for (const std::string& file : removals.files) {
        listed.push_back({Cp437ToUtf8(file.c_str()), ListedName(file.c_str(), asStored)});
    }
    for (const std::string& directory : removals.directories) {
        listed.push_back(
            {Cp437ToUtf8(directory.c_str()), ListedName((directory + "\\").c_str(), asStored)});
    }
    return listed;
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

// The symbolic link on the way from the destination (system form) to the target of a stored
// name, as the user reads its path; empty when there is none. Extraction never follows one: this
// only names it in the message, after the entry was refused.
std::string LinkOnTheWay(const std::string& destination, const char* stored) {
    const std::string name = Cp437ToUtf8(stored);
    std::string path = destination;
    for (size_t start = 0, end; (end = name.find('\\', start)) != std::string::npos;
         start = end + 1) {
        path.push_back('\\');
        path.append(name, start, end - start);
        if (platform::Inspect(path.c_str()) == platform::PathKind::Link) return DisplayPath(path);
    }
    return "";
}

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
    // An entry refused because a symbolic link is on the way to its target: said, and the
    // entry passed over so that the others go on (as tar's do). false when it is no such case
    // or the entry cannot be passed over.
    bool PassOverLinked(int32_t index, int32_t result, const std::string& name);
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
    int32_t linked_ = 0;  // entries not extracted for a link on the way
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

bool EntriesJob::PassOverLinked(int32_t index, int32_t result, const std::string& name) {
    if (!toFiles_ || mode_ != CommitMode::EachEntry || result != StatusCannotCreateFile) {
        return false;
    }
    const std::string link = LinkOnTheWay(destination_, reader_.entries[index].name);
    if (link.empty()) return false;
    progress_->Clear();
    Fail(name + ": not extracted: " + EscapeControlCharacters(link) +
         " is a symbolic link, which extraction does not follow (status " + std::to_string(result) +
         ")");
    ++linked_;
    // Nothing of the entry was decoded yet: the solid stream goes on through it.
    return reader_.Test(index) == StatusOk;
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
        if (result != StatusOk && !PassOverLinked(i, result, name)) {
            return ReportFailure(result, name);
        }
        tally_.done += reader_.entries[i].size;
        if (chosen && result == StatusOk) Count(i, keep, name);
    }
    if (linked_ == 0) return kExitOk;
    progress_->Clear();
    return Fail(std::to_string(linked_) + (linked_ == 1 ? " entry was" : " entries were") +
                " not extracted: a symbolic link was on the way");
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
    // test -v says what an update program is made for before its entries,
    // and what a delta update removes.
    if (action == Action::Test && options.verbose) {
        source.ShowIdentity(stdout);
        if (const payload::RemovalList* removals = source.removals()) {
            for (const ListedRemoval& removal : ListedRemovals(*removals, false)) {
                std::printf("removed  %s\n", removal.shown.c_str());
            }
        }
    }
    // Once the archive is open: what an earlier all-or-nothing run left in the destination is
    // put right (or, asked to, discarded) before anything else is done there.
    if (action == Action::Extract && options.allOrNothing && !options.toStdout) {
        const int recovered = RecoverEarlierRuns(options.destination, options.discardJournal);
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
    // A delta update's removals follow its entries, in their columns.
    int32_t removed = 0;
    if (const payload::RemovalList* removals = source.removals()) {
        for (const ListedRemoval& removal : ListedRemovals(*removals, options.storedNames)) {
            if (!selection.Select(removal.name)) continue;
            std::printf("%10s  %-19s  %s\n", "", "removed", removal.shown.c_str());
            ++removed;
        }
    }
    std::printf("%10llu  %d entries", static_cast<unsigned long long>(total), count);
    if (source.removals() != nullptr) std::printf(", %d removals", removed);
    std::printf("\n");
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
