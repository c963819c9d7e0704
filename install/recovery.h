// Undoing what a run recorded in its journal (install/journal.h), and finding and putting right
// what an earlier run left.
#pragma once

#include "install/journal.h"
#include "output/output_tree.h"

// Undoes what a run recorded in journal did below the tree's destination: every backup goes
// back to its target, a target that did not exist before is removed once its staged file was
// moved there, staged files are removed, and the directories the run made are removed when
// empty. Works on any state a run can leave, from nothing done to everything replaced. false
// when a backup could not be put back (the journal must then stay).
bool UndoJournal(OutputTree& tree, const Journal& journal);
// After the commit: removes every backup (and staged file) that journal names.
void RemoveLeftovers(OutputTree& tree, const Journal& journal);

enum class Recovery {
    NothingFound,  // no journal: nothing to do
    RolledBack,    // an interrupted run was undone: every target is as it was before it
    Completed,     // a run interrupted after its commit: its leftovers were removed
    Refused,       // a journal that is damaged or not ours: nothing was touched
    Failed,        // the undo failed part way; the journal stays for another attempt
};

// Looks for what an earlier run in destination left (a journal in force, one done, a draft)
// and puts things right: see Recovery.
Recovery RecoverInterruptedRun(const char* destination);
