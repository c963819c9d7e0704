// The extraction run: every entry of an archive file, in directory order, into the directory
// that holds the running program, with one printed line per file; and a delta update's
// removals.
#pragma once

#include "output/output_tree.h"
#include "payload/removal_list.h"

// Extracts every entry of the archive at archivePath into destination (the program's
// directory, held since the product was checked there), keeping the entries' stored
// directories, all or nothing (install/transaction.h). Prints each entry's stored name once its
// staged file is whole, and MessageExtractionSuccessful after the commit. On failure:
// MessageEntryFailed with the name of the entry that failed (MessageExtractionFailed instead
// when the archive cannot be opened or the journal cannot be written), then what is so of the
// installed files: MessageNothingChanged once every one of them was found as it was, else
// MessageNotRestored for each that is not and, when its journal stays for that,
// MessageUndoPending. An interrupt (platform/interrupt.h) fails the entry in hand like any
// other failure. Answers 1 when every entry was extracted, 0 otherwise.
// A delta update (removals not nullptr) removes its files and emptied directories in the same
// transaction, and prints MessageRemoved for each file it removed (not for one that was
// already gone), then for each directory it removed (with a trailing separator), once the
// commit succeeded. A removal that is not a plain file of the user's
// own ends the run before anything changes, with MessageRemovalRefused; one that fails at the
// commit is reported with MessageRemovalFailed, and the whole run is undone.
int ExtractAll(const char* archivePath, OutputTree& destination,
               const payload::RemovalList* removals = nullptr);

// Puts right what earlier runs killed part way left beside the program (install/journal.h)
// and says so. false, after the lines that say why, when a journal of the user's own there is
// damaged, its undo could not be finished, or files are not as they were: nothing else may be
// done then.
bool RecoverEarlierRun();
