// The extraction run over one reader with the default notifications (which print nothing),
// except that an interrupt cancels the entry being decoded.
#include "frontend/extraction_run.h"

#include <cstring>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "frontend/platform/console.h"
#include "frontend/platform/product.h"
#include "frontend/print.h"
#include "frontend/texts.h"
#include "install/transaction.h"
#include "output/printable_name.h"
#include "platform/interrupt.h"
#include "resources/message_ids.h"

namespace {

// The default notifications, but an interrupt noted by the update's guard (platform/interrupt.h)
// answers 0 at the next progress report: the entry then ends with StatusCancelled, and its
// temporary file is removed while the file it was to replace stays as it was.
class RunReader : public ArchiveReader {
  public:
    int32_t OnProgress(int32_t, int32_t) override { return platform::Interrupted() ? 0 : 1; }
};

// Prints a stored name through format, in the console's encoding (the stored bytes are code
// page 437; as stored when they cannot be converted), with the platform's separators and its
// control characters escaped.
void PrintStoredName(const char* format, const char* name) {
    std::vector<char> text(std::strlen(name) * 3 + 1);
    const char* shown = program::OemToConsole(name, text.data(), text.size()) ? text.data() : name;
    Print(format, EscapeControlCharacters(program::ShownPath(shown)).c_str());
}

// Prints a path below the destination (the system's form) through message id.
void PrintPath(uint32_t id, const std::string& path) {
    char message[kTextCapacity];
    Print(LoadMessage(message, id), EscapeControlCharacters(program::ShownPath(path)).c_str());
}

void PrintMessage(uint32_t id) {
    char message[kTextCapacity];
    Print(LoadMessage(message, id));
}

// A staged archive that ended before its data did (the input's read error) failed as staged:
// message 8 says so.
void ReportArchiveCutShort(const ArchiveReader& reader) {
    if (reader.inputStatus() != StatusReadError) return;
    PrintMessage(MessageExtractionFailed);
}

// The closing lines of every failed run: what is so of the installed files. "Nothing changed"
// only when every target was found as it was before the run.
void ReportInstalledFiles(const UndoResult& undo) {
    if (undo.notAsBefore.empty()) {
        PrintMessage(MessageNothingChanged);
        return;
    }
    for (const std::string& path : undo.notAsBefore) PrintPath(MessageNotRestored, path);
    if (!undo.complete) PrintMessage(MessageUndoPending);
}

// A run that could not start (the archive cannot be opened, the journal not be written):
// message 8 and the closing line.
int FailBeforeStaging(ArchiveReader& reader) {
    reader.Close();
    PrintMessage(MessageExtractionFailed);
    ReportInstalledFiles(UndoResult{});
    return 0;
}

// Entry index failed: message 10 with its name (printed before Close, which releases it), and
// after the reader is closed the closing lines.
int FailEntry(ArchiveReader& reader, ExtractionTransaction& run, int32_t index) {
    run.Abandon();
    ArchiveEntry entry;
    char message[kTextCapacity];
    if (reader.GetEntry(index, &entry) == StatusOk) {
        PrintStoredName(LoadMessage(message, MessageEntryFailed), entry.name);
    }
    reader.Close();
    ReportArchiveCutShort(reader);
    ReportInstalledFiles(run.undo());
    return 0;
}

// A removal failed: Begin refused it (message 32), or the commit could not move it aside
// (message 33, and the run was undone). Then the closing lines.
int FailRemoval(ArchiveReader& reader, ExtractionTransaction& run, uint32_t id) {
    run.Abandon();
    char message[kTextCapacity];
    PrintStoredName(LoadMessage(message, id), run.failedRemoval().c_str());
    reader.Close();
    ReportInstalledFiles(run.undo());
    return 0;
}

}  // namespace

bool RecoverEarlierRun() {
    char directory[kTextCapacity];
    if (program::ProgramPath(directory, kTextCapacity) == 0) return true;
    CutAfterLastBackslash(directory);
    const RecoveryReport report = RecoverInterruptedRun(directory);
    if (report.completed > 0) PrintMessage(MessageEarlierUpdateCompleted);
    if (report.rolledBack > 0) PrintMessage(MessageEarlierUpdateUndone);
    for (const std::string& path : report.notAsBefore) PrintPath(MessageNotRestored, path);
    if (report.journalKept) PrintMessage(MessageUndoPending);
    if (report.unreadable) PrintMessage(MessageDirectoryUnreadable);
    for (const std::string& journal : report.damaged) {
        PrintPath(MessageJournalDamaged, journal);
        PrintPath(MessageJournalWayOut, journal);
    }
    return report.clear();
}

int ExtractAll(const char* archivePath, OutputTree& destination,
               const payload::RemovalList* removals) {
    RunReader reader;
    // The staged archive is one file: its end never leads to a further volume, which anyone
    // could have planted beside it.
    reader.singleVolume = true;
    reader.Open(archivePath);
    // Close (in FailBeforeStaging) releases whatever a failed opening acquired, the open
    // archive file included, so that the caller can remove the temporary archive.
    if (reader.status != 0) return FailBeforeStaging(reader);

    // Every entry is staged and checked before the first installed file is replaced.
    ExtractionTransaction run(reader, destination, CommitMode::AllOrNothing);
    if (removals != nullptr) run.SetRemovals(removals->files, removals->directories);
    if (run.Begin() != StatusOk) {
        if (!run.failedRemoval().empty()) return FailRemoval(reader, run, MessageRemovalRefused);
        return FailBeforeStaging(reader);
    }
    for (int32_t index = 0; index < reader.entryCount; ++index) {
        if (run.Stage(index) != StatusOk) return FailEntry(reader, run, index);
        ArchiveEntry entry;
        reader.GetEntry(index, &entry);
        PrintStoredName("%s\n", entry.name);
    }
    int32_t failed = 0;
    if (run.Commit(&failed) != StatusOk) {
        if (failed < 0) return FailRemoval(reader, run, MessageRemovalFailed);
        return FailEntry(reader, run, failed);
    }
    reader.Close();
    // Only now are the removals done: a file that was gone already is not named.
    char message[kTextCapacity];
    for (const std::string& name : run.removedFiles()) {
        PrintStoredName(LoadMessage(message, MessageRemoved), name.c_str());
    }
    for (const std::string& name : run.prunedDirectories()) {
        PrintStoredName(LoadMessage(message, MessageRemoved), (name + "\\").c_str());
    }
    PrintMessage(MessageExtractionSuccessful);
    return 1;
}
