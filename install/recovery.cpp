// Undoing what a run recorded in its journal: by the run itself when it fails, and by the next
// start after the process was killed or the machine lost power.
#include "install/recovery.h"

#include "output/output_path.h"
#include "platform/platform.h"

bool UndoJournal(OutputTree& tree, const Journal& journal) {
    bool restored = true;
    // Backwards, so that two entries with one target unwind in the opposite order.
    for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
        const OutputPath path = SplitOutputPath(file->path);
        const platform::HeldDirectory* directory = tree.DirectoryOf(path, false);
        if (!directory) continue;
        const char* target = path.leafName();
        const bool staged = directory->Inspect(file->staged.c_str()) == platform::PathKind::File;
        if (directory->Inspect(file->backup.c_str()) == platform::PathKind::File) {
            restored = directory->Replace(file->backup.c_str(), target) && restored;
        } else if (!file->existed && !staged &&
                   directory->Inspect(target) == platform::PathKind::File) {
            // A new target whose staged file has gone: it was moved there by the run.
            directory->Remove(target);
        }
        if (staged) directory->Remove(file->staged.c_str());
    }
    for (auto made = journal.madeDirectories.rbegin(); made != journal.madeDirectories.rend();
         ++made) {
        // The walk holds the directories above the one removed, never that one itself.
        const OutputPath path = SplitOutputPath(*made);
        if (const platform::HeldDirectory* parent = tree.DirectoryOf(path, false)) {
            parent->RemoveEmptyDirectory(path.leafName());
        }
    }
    return restored;
}

void RemoveLeftovers(OutputTree& tree, const Journal& journal) {
    for (const JournalFile& file : journal.files) {
        const platform::HeldDirectory* directory =
            tree.DirectoryOf(SplitOutputPath(file.path), false);
        if (!directory) continue;
        for (const std::string* name : {&file.backup, &file.staged}) {
            if (directory->Inspect(name->c_str()) == platform::PathKind::File) {
                directory->Remove(name->c_str());
            }
        }
    }
}

Recovery RecoverInterruptedRun(const char* destination) {
    OutputTree tree(destination);
    const platform::HeldDirectory* held = tree.Root(false);
    if (!held) return Recovery::NothingFound;
    const platform::HeldDirectory& root = *held;
    // A draft means the run ended before its journal was complete, before it changed anything.
    if (root.Inspect(kJournalDraftName) == platform::PathKind::File) {
        root.Remove(kJournalDraftName);
    }
    Journal journal;
    const platform::PathKind done = root.Inspect(kJournalDoneName);
    if (done != platform::PathKind::Missing) {
        if (done != platform::PathKind::File ||
            !ReadJournal(destination, kJournalDoneName, &journal)) {
            return Recovery::Refused;
        }
        RemoveLeftovers(tree, journal);
        root.Remove(kJournalDoneName);
        root.FlushVolume();
        return Recovery::Completed;
    }
    const platform::PathKind inForce = root.Inspect(kJournalName);
    if (inForce == platform::PathKind::Missing) return Recovery::NothingFound;
    if (inForce != platform::PathKind::File || !ReadJournal(destination, kJournalName, &journal)) {
        return Recovery::Refused;
    }
    // The undo is on the disk before the journal that allows it to be repeated goes.
    if (!UndoJournal(tree, journal) || !root.FlushVolume()) return Recovery::Failed;
    root.Remove(kJournalName);
    root.FlushVolume();
    return Recovery::RolledBack;
}
