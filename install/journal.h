// The journal of an all-or-nothing extraction: written into the destination before the first
// file is staged and flushed to the disk, it names every target, the staged file and the backup
// beside it, and the directories the run makes. While it exists, the run can be undone: by the
// run itself when it fails, or by the next start after the process was killed or the machine
// lost power. Its renaming to the "done" name is the moment the new files count as installed.
//
// Every name of a run holds the run's token, drawn from the system's random source, so that
// nobody else can take one of them first; the journal records the token and the identity of
// the directory it was written for, so that a journal moved or linked into another directory
// means nothing there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_identity.h"

// The journal's names in the destination: ~zkupd<token>.tmp while it is written,
// ~zkupd<token>.jnl while it is in force, ~zkupd<token>.end after the commit.
enum class JournalState { Draft, InForce, Done };
inline constexpr size_t kRunTokenLength = 16;  // hex digits

std::string JournalFileName(const std::string& token, JournalState state);
// Whether name is a journal's name; then its token and state.
bool ParseJournalFileName(const std::string& name, std::string* token, JournalState* state);
// A new token of kRunTokenLength hex digits. false when the random source fails.
bool NewRunToken(std::string* token);

// One target: its path below the destination (system code page, backslashes), the names of its
// staged file and of its backup in the same directory, whether anything was at the path when
// the journal was written, and then the identity of what was there. A removal has no staged
// file: the file that was there goes to its backup, and nothing takes its place.
struct JournalFile {
    std::string path;
    std::string staged;  // empty for a removal
    std::string backup;
    bool existed = false;
    platform::FileIdentity identity;
    bool removal() const { return staged.empty(); }
};

struct Journal {
    std::string token;                         // the run's, as in the journal's own names
    platform::FileIdentity destination;        // the directory the journal was written into
    std::vector<std::string> madeDirectories;  // below the destination, parents first
    std::vector<JournalFile> files;            // in the order of the run, removals last
    // Directories removed once the run is applied, when the removals left them empty; deepest
    // first.
    std::vector<std::string> prunedDirectories;
};

// The journal as text, ending with a checksum line over everything before it.
std::string FormatJournal(const Journal& journal);
// body with that checksum line after it (for text that is not made from a Journal).
std::string WithJournalChecksum(const std::string& body);
// Reads text written by FormatJournal. false when it is not a journal of ours, is cut short or
// damaged, or names a path that would leave the destination or a name that is not the run's.
bool ParseJournal(const std::string& text, Journal* journal);

// Writes journal into the held destination root under its in-force name (through its draft
// name, created new and private to this user, flushed, then renamed). false on failure, with
// the draft removed.
bool WriteJournal(const platform::HeldDirectory& root, const Journal& journal);

enum class JournalRead {
    Read,
    NotOurs,  // missing, not a plain file of this user's with one link on this device, or a
              // file that others (the group included) may write
    Damaged,  // not a journal of ours, cut short or damaged
};
// Reads the journal file name in the held destination root, opened without following a link
// and accepted only when it is this user's own (platform::HeldDirectory::OpenOwnFile).
JournalRead ReadJournal(const platform::HeldDirectory& root, const std::string& name,
                        Journal* journal);
