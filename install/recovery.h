// Undoing what a run recorded in its journal (install/journal.h), and finding and putting right
// what an earlier run left.
//
// Only the user's own journals of this directory are obeyed: a plain file with one link, on
// the destination's device, that belongs to the user who runs the program and that no one
// else may write, recording the destination's identity and the token of its own name. Anything
// else that looks like a journal (planted by another user, linked or moved in from another
// directory) is left alone and blocks nothing. The entries a journal names are renamed or
// removed only when they are what the run left: a backup that is the very file the target was
// (or a file of the user's own, for a target that an earlier entry of the run replaced), and
// staged files and new targets of the user's own.
#pragma once

#include <string>
#include <vector>

#include "install/journal.h"
#include "output/output_tree.h"

// What an undo achieved.
struct UndoResult {
    // Every step that was the run's to take was taken; otherwise the journal must stay, so
    // that another attempt finishes the undo.
    bool complete = true;
    // The targets (below the destination, system form) that are, once the undo is over, not
    // as they were before the run: checked by identity, each target once.
    std::vector<std::string> notAsBefore;
};

// Undoes what a run recorded in journal did below the tree's destination: every backup goes
// back to its target (a removed file's included), a target that did not exist before is removed
// once its staged file was moved there, staged files are removed, and the directories the run made
// are removed when empty. Works on any state a run can leave, from nothing done to everything
// replaced, and goes on after a step that fails. Then every target is compared with what was there
// before.
UndoResult UndoJournal(OutputTree& tree, const Journal& journal);
// After the commit: removes every backup and staged file that journal names and that is the
// run's, and then the directories it prunes that are left empty (each one removed is added to
// *pruned when given). false when a backup or staged file of the run's stays.
bool RemoveLeftovers(OutputTree& tree, const Journal& journal,
                     std::vector<std::string>* pruned = nullptr);

// What a look for an earlier run found and did.
struct RecoveryReport {
    int rolledBack = 0;  // interrupted runs undone, every target as it was before
    int completed = 0;   // runs interrupted after their commit, their leftovers removed
    // Journals of the user's own that are damaged (their names): not acted on; nothing was
    // touched for them.
    std::vector<std::string> damaged;
    // Targets not as they were before an undone run (see UndoResult).
    std::vector<std::string> notAsBefore;
    // A journal in force stays because its undo could not be finished: the next start tries
    // again.
    bool journalKept = false;
    // The destination could not be looked through for journals.
    bool unreadable = false;

    // Whether the run that asked may go on: nothing refused, kept or left unknown.
    bool clear() const {
        return damaged.empty() && notAsBefore.empty() && !journalKept && !unreadable;
    }
};

// Looks for what earlier runs in destination left (journals in force, done, drafts) and puts
// things right: in-force journals are undone, done ones completed, drafts removed.
RecoveryReport RecoverInterruptedRun(const char* destination);

// The way out past a journal that recovery cannot finish or refuses, for someone who has looked
// at it: the user's own journals in destination are undone as far as they can be (done ones
// completed) and removed, damaged ones and drafts too, so that no staged file or journal of
// the user's own is left. notAsBefore lists the targets the undo could not put back.
RecoveryReport DiscardJournals(const char* destination);
