// The extraction run: every entry of an archive file, in directory order, into the directory
// that holds the running program, with one printed line per file.
#pragma once

// Extracts every entry of the archive at archivePath beside the program, keeping the entries'
// stored directories, all or nothing (install/transaction.h). Prints each entry's stored name
// once its staged file is whole, and MessageExtractionSuccessful after the commit. On failure
// every installed file is left as it was: MessageEntryFailed with the name of the entry that
// failed (MessageExtractionFailed instead when the archive cannot be opened, the program's own
// path cannot be had or the journal cannot be written), then MessageNothingChanged. An
// interrupt (platform/interrupt.h) fails the entry in hand like any other failure. Answers 1
// when every entry was extracted, 0 otherwise.
int ExtractAll(const char* archivePath);

// Puts right what an earlier run killed part way left beside the program (install/journal.h)
// and says so in one line. false, after a line that says why, when a journal is there that is
// damaged or not ours, or its undo failed: nothing else may be done then.
bool RecoverEarlierRun();
