// Undoing what a run recorded in its journal: by the run itself when it fails, and by the next
// start after the process was killed or the machine lost power.
#include "install/recovery.h"

#include "output/output_path.h"
#include "platform/platform.h"

namespace {

using platform::HeldDirectory;
using platform::PathKind;

// The names of the journal files, in the order recovery looks at them.
constexpr const char* kJournalNames[] = {kJournalDraftName, kJournalDoneName, kJournalName};

// Nothing at name, or an entry of kind that belongs to this user.
bool IsOwnOrMissing(const HeldDirectory& directory, const char* name, PathKind kind) {
    return directory.Inspect(name) == PathKind::Missing || directory.IsOwnEntry(name, kind);
}

// Collects the first entry that recovery must not touch, with the reason.
class TrustCheck {
  public:
    explicit TrustCheck(RecoveryRefusal* refusal) : refusal_(refusal) {}
    bool refused() const { return refused_; }

    // name in directory (at where, "" or ending with a backslash) must be missing or be this
    // user's entry of kind.
    void Entry(const HeldDirectory& directory, std::string_view where, const char* name,
               PathKind kind) {
        if (refused_ || IsOwnOrMissing(directory, name, kind)) return;
        Refuse(std::string(where) + name,
               directory.Inspect(name) != kind
                   ? (kind == PathKind::File ? "is not a file" : "is not a directory")
                   : "belongs to another user");
    }
    void Refuse(std::string name, const char* reason) {
        if (refused_) return;
        refused_ = true;
        if (refusal_) *refusal_ = RecoveryRefusal{std::move(name), reason};
    }

  private:
    RecoveryRefusal* refusal_;
    bool refused_ = false;
};

// The directory that holds path, or nullptr; *absent tells whether nothing is there at all
// (a directory on the way is missing), rather than something that cannot be entered.
const HeldDirectory* DirectoryOf(OutputTree& tree, const OutputPath& path, bool* absent) {
    size_t missingFrom = std::string::npos;
    const HeldDirectory* directory = tree.DirectoryOf(path, false, &missingFrom);
    *absent = !directory && missingFrom != std::string::npos;
    return directory;
}

// Checks every entry that undoing (or, when done, completing) journal would rename or remove.
void CheckEntries(OutputTree& tree, const Journal& journal, bool done, TrustCheck& check) {
    for (const JournalFile& file : journal.files) {
        const OutputPath path = SplitOutputPath(file.path);
        bool absent = false;
        const HeldDirectory* directory = DirectoryOf(tree, path, &absent);
        if (!directory) {
            if (!absent) check.Refuse(std::string(path.directories()), "cannot be entered");
            continue;
        }
        const std::string_view where = path.directories();
        check.Entry(*directory, where, file.staged.c_str(), PathKind::File);
        check.Entry(*directory, where, file.backup.c_str(), PathKind::File);
        // A new target is removed by the undo when its staged file has gone: it must be the
        // one the run moved there.
        if (!done && !file.existed) {
            check.Entry(*directory, where, path.leafName(), PathKind::File);
        }
    }
    if (done) return;
    for (const std::string& made : journal.madeDirectories) {
        const OutputPath path = SplitOutputPath(made);
        bool absent = false;
        if (const HeldDirectory* parent = DirectoryOf(tree, path, &absent)) {
            check.Entry(*parent, path.directories(), path.leafName(), PathKind::Directory);
        } else if (!absent) {
            check.Refuse(std::string(path.directories()), "cannot be entered");
        }
    }
}

// Undoes one target's part of the run. false when its backup could not be put back or its
// directory not entered.
bool UndoFile(OutputTree& tree, const JournalFile& file) {
    const OutputPath path = SplitOutputPath(file.path);
    bool absent = false;
    const HeldDirectory* directory = DirectoryOf(tree, path, &absent);
    if (!directory) return absent;
    const char* target = path.leafName();
    const char* staged = file.staged.c_str();
    const char* backup = file.backup.c_str();
    bool undone = true;
    const bool stagedThere = directory->Inspect(staged) != PathKind::Missing;
    if (directory->Inspect(backup) != PathKind::Missing) {
        undone =
            directory->IsOwnEntry(backup, PathKind::File) && directory->Replace(backup, target);
    } else if (!file.existed && !stagedThere && directory->Inspect(target) == PathKind::File) {
        // A new target whose staged file has gone: it was moved there by the run.
        undone = directory->IsOwnEntry(target, PathKind::File) && directory->Remove(target);
    }
    if (stagedThere) {
        undone =
            directory->IsOwnEntry(staged, PathKind::File) && directory->Remove(staged) && undone;
    }
    return undone;
}

// Removes a journal file of this user's from root. false when something stays at its name.
bool RemoveJournalFile(const HeldDirectory& root, const char* name) {
    return root.Inspect(name) == PathKind::Missing ||
           (root.IsOwnEntry(name, PathKind::File) && root.Remove(name));
}

Recovery Refuse(TrustCheck& check, const char* name, JournalRead read) {
    check.Refuse(name, read == JournalRead::NotOurs
                           ? "belongs to another user or others may write it"
                       : read == JournalRead::NotAFile ? "is not a file"
                                                       : "is damaged");
    return Recovery::Refused;
}

}  // namespace

bool UndoJournal(OutputTree& tree, const Journal& journal) {
    bool undone = true;
    // Backwards, so that two entries with one target unwind in the opposite order; every one is
    // tried, whatever failed before.
    for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
        undone = UndoFile(tree, *file) && undone;
    }
    for (auto made = journal.madeDirectories.rbegin(); made != journal.madeDirectories.rend();
         ++made) {
        // The walk holds the directories above the one removed, never that one itself. A
        // directory that someone else has put files into since stays: the installed files are
        // as they were all the same, so it does not keep the journal.
        const OutputPath path = SplitOutputPath(*made);
        bool absent = false;
        const HeldDirectory* parent = DirectoryOf(tree, path, &absent);
        if (parent && parent->IsOwnEntry(path.leafName(), PathKind::Directory)) {
            parent->RemoveEmptyDirectory(path.leafName());
        }
    }
    return undone;
}

bool RemoveLeftovers(OutputTree& tree, const Journal& journal) {
    bool removed = true;
    for (const JournalFile& file : journal.files) {
        const OutputPath path = SplitOutputPath(file.path);
        bool absent = false;
        const HeldDirectory* directory = DirectoryOf(tree, path, &absent);
        if (!directory) {
            removed = absent && removed;
            continue;
        }
        for (const std::string* name : {&file.backup, &file.staged}) {
            if (directory->Inspect(name->c_str()) == PathKind::Missing) continue;
            removed = directory->IsOwnEntry(name->c_str(), PathKind::File) &&
                      directory->Remove(name->c_str()) && removed;
        }
    }
    return removed;
}

Recovery RecoverInterruptedRun(const char* destination, RecoveryRefusal* refusal) {
    OutputTree tree(destination);
    const HeldDirectory* held = tree.Root(false);
    if (!held) return Recovery::NothingFound;
    const HeldDirectory& root = *held;
    TrustCheck check(refusal);
    // A draft means the run ended before its journal was complete, before it changed anything.
    check.Entry(root, "", kJournalDraftName, PathKind::File);
    Journal journal;
    const bool done = root.Inspect(kJournalDoneName) != PathKind::Missing;
    const char* name = done ? kJournalDoneName : kJournalName;
    const bool inForce = done || root.Inspect(kJournalName) != PathKind::Missing;
    if (inForce && !check.refused()) {
        const JournalRead read = ReadJournal(root, name, &journal);
        if (read != JournalRead::Read) return Refuse(check, name, read);
        CheckEntries(tree, journal, done, check);
    }
    if (check.refused()) return Recovery::Refused;
    if (!RemoveJournalFile(root, kJournalDraftName)) return Recovery::Failed;
    if (!inForce) return Recovery::NothingFound;
    if (done) {
        if (!RemoveLeftovers(tree, journal)) return Recovery::Failed;
        root.Remove(kJournalDoneName);
        root.FlushVolume();
        return Recovery::Completed;
    }
    // The undo is on the disk before the journal that allows it to be repeated goes.
    if (!UndoJournal(tree, journal) || !root.FlushVolume()) return Recovery::Failed;
    root.Remove(kJournalName);
    root.FlushVolume();
    return Recovery::RolledBack;
}

bool DiscardJournal(const char* destination) {
    OutputTree tree(destination);
    const HeldDirectory* root = tree.Root(false);
    if (!root) return true;
    bool discarded = true;
    for (const char* name : kJournalNames) {
        // Whoever wrote it: the administrator has chosen to drop it.
        discarded = (root->Inspect(name) == PathKind::Missing || root->Remove(name)) && discarded;
    }
    root->FlushVolume();
    return discarded;
}
