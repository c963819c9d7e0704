// The journal of an all-or-nothing extraction: written into the destination before the first
// file is staged and flushed to the disk, it names every target, the staged file and the backup
// beside it, and the directories the run makes. While it exists, the run can be undone: by the
// run itself when it fails, or by the next start after the process was killed or the machine
// lost power. Its renaming to the "done" name is the moment the new files count as installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_tree.h"
#include "platform/directory.h"

// The journal's names in the destination: being written, in force, and after the commit.
inline constexpr const char* kJournalDraftName = "~zkupd.tmp";
inline constexpr const char* kJournalName = "~zkupd.jnl";
inline constexpr const char* kJournalDoneName = "~zkupd.end";

// One target: its path below the destination (system code page, backslashes), the names of its
// staged file and of its backup in the same directory, and whether anything was at the path
// when the journal was written.
struct JournalFile {
    std::string path;
    std::string staged;
    std::string backup;
    bool existed = false;
};

struct Journal {
    std::vector<std::string> madeDirectories;  // below the destination, parents first
    std::vector<JournalFile> files;            // in the order of the run
};

// The journal as text, ending with a checksum line over everything before it.
std::string FormatJournal(const Journal& journal);
// Reads text written by FormatJournal. false when it is not a journal of ours, is cut short or
// damaged, or names a path that would leave the destination.
bool ParseJournal(const std::string& text, Journal* journal);

// Writes journal as name into the held destination root (through the draft name, created new
// and private to this user, flushed, then renamed). false on failure, with the draft removed.
bool WriteJournal(const platform::HeldDirectory& root, const Journal& journal, const char* name);

enum class JournalRead {
    Read,
    NotAFile,  // missing, or something else than a file (a link, a directory)
    NotOurs,   // a file of another user, or one that others may write
    Damaged,   // not a journal of ours, cut short or damaged
};
// Reads the journal file name in the held destination root, opened without following a link
// and accepted only when it belongs to this user and no one else may write it.
JournalRead ReadJournal(const platform::HeldDirectory& root, const char* name, Journal* journal);
