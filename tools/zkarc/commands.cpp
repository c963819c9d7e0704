#include "tools/zkarc/commands.h"

#include <cstdio>
#include <filesystem>

#include "archive/cp437.h"
#include "archive/printable_name.h"
#include "archive/status.h"
#include "archive/transaction.h"
#include "codec/engine.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "tools/zkarc/console_reader.h"
#include "tools/zkarc/update_program.h"
#include "tools/zkarc/user_paths.h"

namespace {

// Ctrl-C, SIGTERM and SIGHUP cancel the work in hand, which then removes its temporary file; a
// question for a missing volume returns at once. SIGQUIT keeps its own course.
constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

int Fail(const std::string& message) {
    std::fprintf(stderr, "zkarc: %s\n", message.c_str());
    return kExitFailure;
}

std::string Describe(int32_t code) {
    return std::string(StatusText(code)) + " (" + StatusName(code) + ", status " +
           std::to_string(code) + ")";
}

int FailWithStatus(const std::string& what, int32_t code) {
    if (code == StatusCancelled && platform::Interrupted()) {
        std::fprintf(stderr, "zkarc: interrupted: %s\n", Describe(code).c_str());
        return kExitInterrupted;
    }
    return Fail(what + ": " + Describe(code));
}

// Opens the archive for a command (for an update program, the archive it carries, from source);
// a failure is reported and answers false.
bool OpenArchive(ConsoleReader& reader, const std::string& archive, ArchiveSource& source,
                 int* exitCode) {
    std::string error;
    if (!source.Prepare(archive, &error)) {
        *exitCode = Fail("cannot open " + archive + ": " + error);
        return false;
    }
    reader.singleVolume = reader.singleVolume || source.carried();
    reader.Open(source.path().c_str());
    if (reader.status == StatusOk) return true;
    std::string what = "cannot open " + archive;
    const std::string volume = DisplayPath(reader.missingVolume());
    if (!volume.empty() && volume != DisplayPath(ToSystemPath(archive))) {
        what += " (volume " + volume + ")";
    }
    *exitCode = FailWithStatus(what, reader.status);
    return false;
}

// A stored name or comment as shown: UTF-8, its control characters escaped.
std::string Shown(const char* text) {
    return EscapeControlCharacters(Cp437ToUtf8(text));
}

std::string EntryName(const ArchiveEntry& entry) {
    return Shown(entry.name);
}

// Test and extract: every entry in order, one line each. Extraction stages each entry beside its
// target and commits at the end (archive/transaction.h), all or nothing when mode says so.
int RunEntries(const std::string& archive, const char* verb, bool write,
               const std::string& destination, CommitMode mode = CommitMode::EachEntry) {
    const platform::InterruptGuard interrupts(kInterrupts);
    ArchiveSource source;  // outlives the reader, which may read its file
    ConsoleReader reader(platform::IsTerminal(stdout), platform::IsTerminal(stdin));
    int exitCode = kExitOk;
    if (!OpenArchive(reader, archive, source, &exitCode)) return exitCode;
    ExtractionTransaction run(reader, destination.c_str(), mode);
    if (write && run.Begin() != StatusOk) {
        reader.Close();
        return Fail("cannot write the journal in " + DisplayPath(destination));
    }
    uint64_t bytes = 0;
    for (int32_t i = 0; i < reader.entryCount; ++i) {
        ArchiveEntry entry;
        reader.GetEntry(i, &entry);
        const std::string name = EntryName(entry);
        reader.BeginEntry(name);
        const int32_t result = write ? run.Stage(i) : reader.Test(i);
        reader.EndEntry();
        if (result != StatusOk) {
            // A failed input shows in the decoder only at its next test, often as bad data
            // or a checksum mismatch: name the input's own failure too.
            std::string what = name;
            const int32_t input = InputStatus(TheEngine().input);
            if (input != StatusOk && input != result) what += " (input: " + Describe(input) + ")";
            if (!reader.missingVolume().empty()) {
                what += " (volume " + DisplayPath(reader.missingVolume()) + ")";
            }
            exitCode = FailWithStatus(what, result);
            break;
        }
        std::printf("%s  %s\n", verb, name.c_str());
        bytes += entry.size;
    }
    if (write && (exitCode == kExitOk || mode == CommitMode::EachEntry)) {
        // The entries staged whole are put in place; all or nothing, only when all are.
        int32_t failed = 0;
        if (run.Commit(&failed) != StatusOk && exitCode == kExitOk) {
            ArchiveEntry entry;
            reader.GetEntry(failed, &entry);
            exitCode = FailWithStatus(EntryName(entry), StatusCannotCreateFile);
        }
    }
    run.Abandon();
    if (write && exitCode != kExitOk && mode == CommitMode::AllOrNothing) {
        std::fprintf(stderr, "zkarc: no file was changed\n");
    }
    reader.Close();
    if (exitCode == kExitOk) {
        std::printf("%d entries, %llu bytes: all OK\n", reader.entryCount,
                    static_cast<unsigned long long>(bytes));
    }
    return exitCode;
}

}  // namespace

int RunList(const std::string& archive) {
    platform::PrepareOutput();
    ArchiveSource source;  // outlives the reader, which may read its file
    ConsoleReader reader(false, platform::IsTerminal(stdin));
    int exitCode = kExitOk;
    if (!OpenArchive(reader, archive, source, &exitCode)) return exitCode;
    std::printf("%10s  %-10s %-8s  %s\n", "Size", "Date", "Time", "Name");
    uint64_t total = 0;
    for (int32_t i = 0; i < reader.entryCount; ++i) {
        ArchiveEntry entry;
        reader.GetEntry(i, &entry);
        const int year = 1980 + (entry.dosDate >> 9);
        const int month = (entry.dosDate >> 5) & 0x0F;
        const int day = entry.dosDate & 0x1F;
        const int hour = entry.dosTime >> 11;
        const int minute = (entry.dosTime >> 5) & 0x3F;
        const int second = (entry.dosTime & 0x1F) * 2;
        std::printf("%10lu  %04d-%02d-%02d %02d:%02d:%02d  %s\n",
                    static_cast<unsigned long>(entry.size), year, month, day, hour, minute, second,
                    EntryName(entry).c_str());
        if (entry.commentLength > 0) {
            std::printf("%34s%s\n", "comment: ", Shown(entry.comment).c_str());
        }
        total += entry.size;
    }
    std::printf("%10llu  %d entries\n", static_cast<unsigned long long>(total), reader.entryCount);
    reader.Close();
    return kExitOk;
}

int RunTest(const std::string& archive) {
    platform::PrepareOutput();
    return RunEntries(archive, "ok", false, "");
}

int RunExtract(const std::string& archive, const std::string& destination, bool allOrNothing) {
    platform::PrepareOutput();
    // An empty directory (an unset variable in a script) is the current directory, never the
    // root that joining the stored names to it would give.
    const std::string directory = ToSystemPath(destination.empty() ? "." : destination);
    if (!allOrNothing) return RunEntries(archive, "x ", true, directory);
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
                        DisplayPath(directory) + " is damaged or not ours; nothing was changed");
        case Recovery::Failed:
            return Fail("an interrupted extraction could not be undone; its journal was kept");
    }
    return RunEntries(archive, "x ", true, directory, CommitMode::AllOrNothing);
}
