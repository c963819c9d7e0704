// Undoing what a run recorded in its journal (install/journal.h), and finding and putting right
// what an earlier run left.
//
// A journal is obeyed only when it is this user's own: a file (never a link) that belongs to
// the user who runs the program and that no one else may write, naming staged files, backups
// and made directories that belong to that user and are of the kind the journal says. Anything
// else, in a directory others may write to, could be a forgery: it is refused, and nothing is
// touched.
#pragma once

#include <string>

#include "install/journal.h"
#include "output/output_tree.h"

// Undoes what a run recorded in journal did below the tree's destination: every backup goes
// back to its target, a target
// that did not exist before is removed once its staged file was moved there, staged files are
// removed, and the directories the run made are removed when empty. Works on any state a run
// can leave, from nothing done to everything replaced, and goes on after a step that fails.
// Each entry is checked through its held directory just before it is renamed or removed, and
// left alone when it is not this user's. false when anything could not be undone, a directory
// on the way that is there but cannot be entered included (the journal must then stay).
bool UndoJournal(OutputTree& tree, const Journal& journal);
// After the commit: removes every backup (and staged file) that journal names and that is this
// user's. false when one of them stays.
bool RemoveLeftovers(OutputTree& tree, const Journal& journal);

enum class Recovery {
    NothingFound,  // no journal: nothing to do
    RolledBack,    // an interrupted run was undone: every target is as it was before it
    Completed,     // a run interrupted after its commit: its leftovers were removed
    Refused,       // a journal that is damaged or not ours: nothing was touched
    Failed,        // the undo failed part way; the journal stays for another attempt
};

// Why a journal was refused: the file (below the destination, system form) and the reason in
// a few words ("belongs to another user").
struct RecoveryRefusal {
    std::string name;
    std::string reason;
};

// Looks for what an earlier run in destination left (a journal in force, one done, a draft)
// and puts things right: see Recovery. With Refused, refusal (when given) says why.
Recovery RecoverInterruptedRun(const char* destination, RecoveryRefusal* refusal = nullptr);

// The way out of a refused journal, for someone who has looked at it: removes the journal
// files (in force, done, draft) from destination without acting on them. false when one of
// them is still there.
bool DiscardJournal(const char* destination);
