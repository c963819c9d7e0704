// Undoing what a run recorded in its journal: by the run itself when it fails, and by the next
// start after the process was killed or the machine lost power.
#include "install/recovery.h"

#include <algorithm>

#include "output/output_path.h"
#include "platform/platform.h"

namespace {

using platform::FileIdentity;
using platform::HeldDirectory;
using platform::PathKind;

// The directory that holds path, or nullptr; *absent tells whether nothing is there at all
// (a directory on the way is missing), rather than something that cannot be entered.
const HeldDirectory* DirectoryOf(OutputTree& tree, const OutputPath& path, bool* absent) {
    size_t missingFrom = std::string::npos;
    const HeldDirectory* directory = tree.DirectoryOf(path, false, &missingFrom);
    *absent = !directory && missingFrom != std::string::npos;
    return directory;
}

bool HasIdentity(const HeldDirectory& directory, const char* name, const FileIdentity& expected) {
    FileIdentity identity;
    return directory.IdentityOf(name, &identity) && identity == expected;
}

// Whether the backup of file is what the run left there: the very file that was at the
// target, or (a target that an earlier entry of the run had replaced) a file of the user's own.
bool IsRunsBackup(const HeldDirectory& directory, const JournalFile& file) {
    const char* backup = file.backup.c_str();
    return directory.Inspect(backup) == PathKind::File &&
           ((file.existed && HasIdentity(directory, backup, file.identity)) ||
            directory.IsOwnEntry(backup, PathKind::File));
}

// Undoes one target's part of the run. false when a step of the run's could not be taken.
bool UndoFile(OutputTree& tree, const JournalFile& file) {
    const OutputPath path = SplitOutputPath(file.path);
    bool absent = false;
    const HeldDirectory* directory = DirectoryOf(tree, path, &absent);
    if (!directory) return absent;
    const char* target = path.leafName();
    const char* staged = file.staged.c_str();
    const char* backup = file.backup.c_str();
    bool undone = true;
    const bool stagedThere = !file.removal() && directory->Inspect(staged) != PathKind::Missing;
    if (directory->Inspect(backup) != PathKind::Missing) {
        // A backup that is not the run's is left alone: what it is, the comparison says.
        if (IsRunsBackup(*directory, file)) undone = directory->Replace(backup, target);
    } else if (!file.existed && !stagedThere && directory->IsOwnEntry(target, PathKind::File)) {
        // A new target whose staged file has gone: it was moved there by the run.
        undone = directory->Remove(target);
    }
    // The staged file goes whatever became of the restore.
    if (stagedThere && directory->IsOwnEntry(staged, PathKind::File)) {
        undone = directory->Remove(staged) && undone;
    }
    return undone;
}

// Whether the target of file (its first entry in the run) is as it was before the run: the
// same file, or still nothing of the user's own where there was nothing.
bool IsAsBefore(OutputTree& tree, const JournalFile& file) {
    const OutputPath path = SplitOutputPath(file.path);
    bool absent = false;
    const HeldDirectory* directory = DirectoryOf(tree, path, &absent);
    if (!directory) return absent && !file.existed;
    const char* target = path.leafName();
    if (file.existed) return HasIdentity(*directory, target, file.identity);
    return directory->Inspect(target) == PathKind::Missing ||
           !directory->IsOwnEntry(target, directory->Inspect(target));
}

// Each target once, in the order of the run, with the facts of its first entry.
std::vector<const JournalFile*> FirstEntries(const Journal& journal) {
    std::vector<const JournalFile*> first;
    for (const JournalFile& file : journal.files) {
        const bool seen = std::any_of(first.begin(), first.end(), [&](const JournalFile* known) {
            return known->path == file.path;
        });
        if (!seen) first.push_back(&file);
    }
    return first;
}

// Removes a staged file or backup named by a done journal when it is the run's.
bool RemoveLeftover(const HeldDirectory& directory, const JournalFile& file, bool backup) {
    if (!backup && file.removal()) return true;  // a removal has no staged file
    const char* name = backup ? file.backup.c_str() : file.staged.c_str();
    if (directory.Inspect(name) == PathKind::Missing) return true;
    const bool ours =
        backup ? IsRunsBackup(directory, file) : directory.IsOwnEntry(name, PathKind::File);
    // Someone else's entry at a name of the run's is not the run's to remove.
    return !ours || directory.Remove(name);
}

// A journal file of the user's own in root, read and checked to belong to root; the reason
// when it is not.
enum class Found { Ours, NotOurs, Damaged, Elsewhere };
Found ReadOwnJournal(const HeldDirectory& root, const FileIdentity& here, const std::string& name,
                     const std::string& token, Journal* journal) {
    switch (ReadJournal(root, name, journal)) {
        case JournalRead::NotOurs:
            return Found::NotOurs;
        case JournalRead::Damaged:
            return Found::Damaged;
        case JournalRead::Read:
            break;
    }
    // Written for another directory, or under another name: it means nothing here.
    return journal->token == token && journal->destination == here ? Found::Ours : Found::Elsewhere;
}

// The names of root that are journals' names, in a fixed order.
bool JournalNames(const HeldDirectory& root, std::vector<std::string>* names) {
    std::vector<std::string> all;
    if (!root.ListNames(&all)) return false;
    names->clear();
    for (const std::string& name : all) {
        std::string token;
        JournalState state;
        if (ParseJournalFileName(name, &token, &state)) names->push_back(name);
    }
    std::sort(names->begin(), names->end());
    return true;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        if (std::find(to.begin(), to.end(), name) == to.end()) to.push_back(name);
    }
}

// Goes through the journals in destination: recovery (discard false) or the way out.
RecoveryReport Recover(const char* destination, bool discard) {
    RecoveryReport report;
    OutputTree tree(destination);
    const HeldDirectory* held = tree.Root(false);
    if (!held) return report;
    const HeldDirectory& root = *held;
    FileIdentity here;
    std::vector<std::string> names;
    if (!root.Identity(&here) || !JournalNames(root, &names)) {
        report.unreadable = true;
        return report;
    }
    for (const std::string& name : names) {
        std::string token;
        JournalState state = JournalState::Draft;
        ParseJournalFileName(name, &token, &state);
        if (state == JournalState::Draft) {
            // A draft was never in force: the run that wrote it changed nothing.
            if (root.IsOwnEntry(name.c_str(), PathKind::File, true)) root.Remove(name.c_str());
            continue;
        }
        Journal journal;
        const Found found = ReadOwnJournal(root, here, name, token, &journal);
        if (found == Found::NotOurs) continue;
        if (found != Found::Ours) {
            if (discard) {
                root.Remove(name.c_str());
            } else if (found == Found::Damaged) {
                report.damaged.push_back(name);
            }
            continue;
        }
        bool finished = true;
        if (state == JournalState::Done) {
            // Applied already: what is left is removed, and a leftover that cannot be keeps
            // the journal for the next start, without holding anything up.
            finished = RemoveLeftovers(tree, journal);
            if (finished) ++report.completed;
        } else {
            // The undo is on the disk before the journal that allows it to be repeated goes.
            const UndoResult undo = UndoJournal(tree, journal);
            finished = undo.complete && root.FlushVolume();
            Append(report.notAsBefore, undo.notAsBefore);
            if (undo.notAsBefore.empty()) ++report.rolledBack;
            if (!finished && !discard) report.journalKept = true;
        }
        if (finished || discard) {
            root.Remove(name.c_str());
            root.FlushVolume();
        }
    }
    return report;
}

}  // namespace

UndoResult UndoJournal(OutputTree& tree, const Journal& journal) {
    UndoResult result;
    // Backwards, so that two entries with one target unwind in the opposite order; every one is
    // tried, whatever failed before.
    for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
        result.complete = UndoFile(tree, *file) && result.complete;
    }
    for (auto made = journal.madeDirectories.rbegin(); made != journal.madeDirectories.rend();
         ++made) {
        // The walk holds the directories above the one removed, never that one itself. A
        // directory that someone else has put files into since stays: the installed files are
        // as they were all the same.
        const OutputPath path = SplitOutputPath(*made);
        bool absent = false;
        const HeldDirectory* parent = DirectoryOf(tree, path, &absent);
        if (parent && parent->IsOwnEntry(path.leafName(), PathKind::Directory)) {
            parent->RemoveEmptyDirectory(path.leafName());
        }
    }
    for (const JournalFile* file : FirstEntries(journal)) {
        if (!IsAsBefore(tree, *file)) result.notAsBefore.push_back(file->path);
    }
    return result;
}

bool RemoveLeftovers(OutputTree& tree, const Journal& journal, std::vector<std::string>* pruned) {
    bool removed = true;
    for (const JournalFile& file : journal.files) {
        const OutputPath path = SplitOutputPath(file.path);
        bool absent = false;
        const HeldDirectory* directory = DirectoryOf(tree, path, &absent);
        if (!directory) {
            removed = absent && removed;
            continue;
        }
        removed = RemoveLeftover(*directory, file, true) && removed;
        removed = RemoveLeftover(*directory, file, false) && removed;
    }
    // The directories the removals were to leave empty: one that holds anything stays.
    for (const std::string& directory : journal.prunedDirectories) {
        const OutputPath path = SplitOutputPath(directory);
        bool absent = false;
        const HeldDirectory* parent = DirectoryOf(tree, path, &absent);
        if (parent && parent->IsOwnEntry(path.leafName(), PathKind::Directory) &&
            parent->RemoveEmptyDirectory(path.leafName()) && pruned) {
            pruned->push_back(directory);
        }
    }
    return removed;
}

RecoveryReport RecoverInterruptedRun(const char* destination) {
    return Recover(destination, false);
}

RecoveryReport DiscardJournals(const char* destination) {
    return Recover(destination, true);
}
