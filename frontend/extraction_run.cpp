// The extraction run over one reader with the default notifications (which print nothing),
// except that an interrupt cancels the entry being decoded.
#include "frontend/extraction_run.h"

#include <cstring>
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
// page 437; as stored when they cannot be converted), its control characters escaped.
void PrintStoredName(const char* format, const char* name) {
    std::vector<char> text(std::strlen(name) * 3 + 1);
    const char* shown = program::OemToConsole(name, text.data(), text.size()) ? text.data() : name;
    Print(format, EscapeControlCharacters(shown).c_str());
}

// A staged archive that ended before its data did (the input's read error) failed as staged:
// message 8 says so.
void ReportArchiveCutShort(const ArchiveReader& reader) {
    if (reader.inputStatus() != StatusReadError) return;
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageExtractionFailed));
}

// The closing line of every failed run: the installed files are as they were.
void ReportNothingChanged() {
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageNothingChanged));
}

// A run that could not start (the archive cannot be opened, the program's directory not be
// found, the journal not be written): message 8 and the closing line.
int FailBeforeStaging(ArchiveReader& reader) {
    reader.Close();
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageExtractionFailed));
    ReportNothingChanged();
    return 0;
}

// Entry index failed: message 10 with its name (printed before Close, which releases it), and
// after the reader is closed the closing line.
int FailEntry(ArchiveReader& reader, ExtractionTransaction& run, int32_t index) {
    run.Abandon();
    ArchiveEntry entry;
    char message[kTextCapacity];
    if (reader.GetEntry(index, &entry) == StatusOk) {
        PrintStoredName(LoadMessage(message, MessageEntryFailed), entry.name);
    }
    reader.Close();
    ReportArchiveCutShort(reader);
    ReportNothingChanged();
    return 0;
}

constexpr const char* kRolledBack =
    "An interrupted update was undone: the installed files are as they were before it.\n";
constexpr const char* kCompleted =
    "An interrupted update had been applied; the files it left behind were removed.\n";
constexpr const char* kJournalRefused =
    "The journal of an earlier update (%s) is damaged or not ours: %s %s; nothing was "
    "changed.\n";
// The way out: the journal files are removed by hand, once the files they name were checked.
constexpr const char* kJournalWayOut =
    "To go on without it, an administrator who has checked the files it names removes %s, %s "
    "and %s from the update program's directory.\n";
constexpr const char* kUndoFailed =
    "An interrupted update could not be undone; its journal (%s) was kept.\n";

}  // namespace

bool RecoverEarlierRun() {
    char directory[kTextCapacity];
    if (program::ProgramPath(directory, kTextCapacity) == 0) return true;
    CutAfterLastBackslash(directory);
    RecoveryRefusal refusal;
    switch (RecoverInterruptedRun(directory, &refusal)) {
        case Recovery::NothingFound:
            return true;
        case Recovery::RolledBack:
            Print(kRolledBack);
            return true;
        case Recovery::Completed:
            Print(kCompleted);
            return true;
        case Recovery::Refused:
            Print(kJournalRefused, kJournalName, EscapeControlCharacters(refusal.name).c_str(),
                  refusal.reason.c_str());
            Print(kJournalWayOut, kJournalName, kJournalDoneName, kJournalDraftName);
            return false;
        case Recovery::Failed:
            Print(kUndoFailed, kJournalName);
            return false;
    }
    return false;
}

int ExtractAll(const char* archivePath) {
    RunReader reader;
    // The staged archive is one file: its end never leads to a further volume, which anyone
    // could have planted beside it.
    reader.singleVolume = true;
    reader.Open(archivePath);
    // Close (in FailBeforeStaging) releases whatever a failed opening acquired, the open
    // archive file included, so that the caller can remove the temporary archive.
    if (reader.status != 0) return FailBeforeStaging(reader);
    char directory[kTextCapacity];
    if (program::ProgramPath(directory, kTextCapacity) == 0) return FailBeforeStaging(reader);
    CutAfterLastBackslash(directory);

    // Every entry is staged and checked before the first installed file is replaced.
    ExtractionTransaction run(reader, directory, CommitMode::AllOrNothing);
    if (run.Begin() != StatusOk) return FailBeforeStaging(reader);
    for (int32_t index = 0; index < reader.entryCount; ++index) {
        if (run.Stage(index) != StatusOk) return FailEntry(reader, run, index);
        ArchiveEntry entry;
        reader.GetEntry(index, &entry);
        PrintStoredName("%s\n", entry.name);
    }
    int32_t failed = 0;
    if (run.Commit(&failed) != StatusOk) return FailEntry(reader, run, failed);
    reader.Close();
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageExtractionSuccessful));
    return 1;
}
