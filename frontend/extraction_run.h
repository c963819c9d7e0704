// The extraction run: every entry of an archive file, in directory order, into the directory
// that holds the running program, with one printed line per file.
#pragma once

// Extracts every entry of the archive at archivePath beside the program, keeping the entries'
// stored directories. Prints each entry's stored name after its file is written, then
// MessageExtractionSuccessful; or, for the first entry that fails, MessageEntryFailed with its
// name, and stops. Prints nothing when the archive cannot be opened or the program's own path
// cannot be had. An interrupt (platform/interrupt.h) fails the entry in hand like any other
// failure. Answers 1 when every entry was extracted, 0 otherwise.
int ExtractAll(const char* archivePath);

// Cuts text just after its last backslash, looking from its end back to its second byte, so
// that the backslash stays; text without one there is left as it is.
void CutAfterLastBackslash(char* text);
